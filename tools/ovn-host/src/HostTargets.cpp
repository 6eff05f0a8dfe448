#include "HostTargets.h"

#include "Contract.h"

namespace OvnHost {

const void* HostTarget::QueryContract(const char* typeName) const
{
    if (OVN8::IsContract<EventArgs>(typeName))
        return &args;
    return AnswerContract<HostTarget, OVN8::Analytics::ITarget, OVN8::Analytics::ITargetAdjuster,
                          OVN8::Analytics::IEventArgsAdjuster>(this, typeName);
}

void HostTarget::SetRectangle(const double* xywh)
{
    if (xywh != nullptr)
        rect = {xywh[0], xywh[1], xywh[2], xywh[3]};
}

int32_t HostTarget::SetValue(const char* name, bool value)
{
    return args.SetValue(name, value);
}

int32_t HostTarget::SetValue(const char* name, int32_t value)
{
    return args.SetValue(name, value);
}

int32_t HostTarget::SetValue(const char* name, double value)
{
    return args.SetValue(name, value);
}

const void* HostTargetEnumerator::QueryContract(const char* typeName) const
{
    return AnswerContract<HostTargetEnumerator, OVN8::Analytics::ITargetEnumerator, OVN8::MFF::IMultimediaBuffer>(
        this, typeName);
}

void HostTargetEnumerator::Release()
{
    if (--references == 0)
        delete this;
}

bool HostTargetEnumerator::MoveNext()
{
    if (cursor + 1 >= static_cast<long>(targets.size())) {
        cursor = static_cast<long>(targets.size());
        return false;
    }
    ++cursor;
    return true;
}

OVN8::IContract* HostTargetEnumerator::Current()
{
    if (cursor < 0 || cursor >= static_cast<long>(targets.size()))
        return nullptr;
    return static_cast<OVN8::Analytics::ITarget*>(targets[static_cast<size_t>(cursor)].get());
}

OVN8::Analytics::ITargetAdjuster* HostTargetEnumerator::AddTarget()
{
    targets.push_back(std::make_unique<HostTarget>(time));
    return targets.back().get();
}

const void* HostTargetEnumeratorFactory::QueryContract(const char* typeName) const
{
    return AnswerContract<HostTargetEnumeratorFactory, OVN8::Analytics::ITargetEnumeratorFactory>(this, typeName);
}

} // namespace OvnHost
