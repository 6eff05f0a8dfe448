#include "HostKit/Visual.h"

#include "HostKit/ContractBase.h"

namespace HostKit {

const void* RecordingAdvisor::QueryContract(const char* typeName) const
{
    return Answers<RecordingAdvisor, OVN8::Analytics::IDetectorAdvisor>::Query(this, typeName);
}

} // namespace HostKit
