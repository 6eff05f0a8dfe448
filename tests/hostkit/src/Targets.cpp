/*
 * Hands out target enumerators but keeps owning them, so their release counts can be checked after
 * use.
 */
#include "HostKit/Targets.h"

namespace HostKit {

OVN8::Analytics::ITargetEnumerator* RecordingTargetEnumeratorFactory::CreateTargetEnumerator(uint64_t time)
{
    if (nullEnumerators)
        return nullptr;
    auto enumerator = std::make_unique<RecordingTargetEnumerator>(time);
    // Copied at creation, so changing the factory's flag later leaves existing enumerators alone.
    enumerator->refuseTargets = refuseTargets;
    std::lock_guard lock(mutex);
    enumerators.push_back(std::move(enumerator));
    // The pointer survives growth of the vector, which moves only the unique_ptrs; Clear ends its
    // life.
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
    // Catches both a missing release (0) and a double one (2); with no enumerators the result is
    // true.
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
