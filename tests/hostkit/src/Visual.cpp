/*
 * Lets the recording advisor be found under the IDetectorAdvisor contract name.
 */
#include "HostKit/Visual.h"

#include "OVN8/ContractName.h"

namespace HostKit {

const void* RecordingAdvisor::QueryContract(const char* typeName) const
{
    return OVN8::QueryAnswer<OVN8::Analytics::IDetectorAdvisor>(this, typeName);
}

} // namespace HostKit
