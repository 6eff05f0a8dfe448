/*
 * Deletes a target list once its last reference is released.
 */
#include "HostTargets.h"

namespace OvnHost {

void HostTargetEnumerator::Release()
{
    if (--references == 0)
        delete this;
}

} // namespace OvnHost
