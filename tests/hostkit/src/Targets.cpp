#include "HostKit/Targets.h"

#include "HostKit/ContractBase.h"

namespace HostKit {

const void* RecordingTarget::QueryContract(const char* typeName) const
{
    return Answers<RecordingTarget, OVN8::Analytics::ITarget, OVN8::Analytics::ITargetAdjuster,
                   OVN8::Analytics::IEventArgsAdjuster>::Query(this, typeName);
}

const void* RecordingTargetEnumerator::QueryContract(const char* typeName) const
{
    return Answers<RecordingTargetEnumerator, OVN8::Analytics::ITargetEnumerator, OVN8::MFF::IMultimediaBuffer>::Query(
        this, typeName);
}

bool RecordingTargetEnumerator::MoveNext()
{
    if (cursor + 1 >= static_cast<long>(targets.size())) {
        cursor = static_cast<long>(targets.size());
        return false;
    }
    ++cursor;
    return true;
}

OVN8::IContract* RecordingTargetEnumerator::Current()
{
    if (cursor < 0 || cursor >= static_cast<long>(targets.size()))
        return nullptr;
    return static_cast<OVN8::Analytics::ITarget*>(targets[static_cast<size_t>(cursor)].get());
}

OVN8::Analytics::ITargetAdjuster* RecordingTargetEnumerator::AddTarget()
{
    if (refuseTargets)
        return nullptr;
    targets.push_back(std::make_unique<RecordingTarget>());
    targets.back()->timeStamp = time;
    return targets.back().get();
}

const void* RecordingTargetEnumeratorFactory::QueryContract(const char* typeName) const
{
    return Answers<RecordingTargetEnumeratorFactory, OVN8::Analytics::ITargetEnumeratorFactory>::Query(this, typeName);
}

OVN8::Analytics::ITargetEnumerator* RecordingTargetEnumeratorFactory::CreateTargetEnumerator(uint64_t time)
{
    if (nullEnumerators)
        return nullptr;
    auto enumerator = std::make_unique<RecordingTargetEnumerator>(time);
    enumerator->refuseTargets = refuseTargets;
    std::lock_guard lock(mutex);
    enumerators.push_back(std::move(enumerator));
    return enumerators.back().get();
}

std::vector<RecordingTargetEnumerator*> RecordingTargetEnumeratorFactory::Enumerators() const
{
    std::lock_guard lock(mutex);
    std::vector<RecordingTargetEnumerator*> all;
    for (const auto& enumerator : enumerators)
        all.push_back(enumerator.get());
    return all;
}

bool RecordingTargetEnumeratorFactory::AllReleasedOnce() const
{
    std::lock_guard lock(mutex);
    for (const auto& enumerator : enumerators)
        if (enumerator->releases != 1)
            return false;
    return true;
}

void RecordingTargetEnumeratorFactory::Clear()
{
    std::lock_guard lock(mutex);
    enumerators.clear();
}

} // namespace HostKit
