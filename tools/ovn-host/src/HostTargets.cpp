#include "HostTargets.h"

#include "Contract.h"

namespace OvnHost {

void HostTargetEnumerator::Release()
{
    if (--references == 0)
        delete this;
}

const void* HostTargetEnumeratorFactory::QueryContract(const char* typeName) const
{
    return AnswerContract<HostTargetEnumeratorFactory, OVN8::Analytics::ITargetEnumeratorFactory>(this, typeName);
}

} // namespace OvnHost
