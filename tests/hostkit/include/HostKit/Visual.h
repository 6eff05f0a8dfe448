/*
 * An advisor that reports a chosen capability value and stores the advice requests it receives, in
 * call order, for a test to inspect.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "HostObjects/Visual.h"
#include "OVN8/Contracts.h"

namespace HostKit {

using HostObjects::PolylineEnumerator;
using HostObjects::PropertyBag;
using HostObjects::VisualPolyline;

// Advisor that records its requests.
class RecordingAdvisor final : public OVN8::Analytics::IDetectorAdvisor {
public:
    explicit RecordingAdvisor(uint32_t capabilities = 2) : capabilities(capabilities) {}
    using OVN8::Analytics::IDetectorAdvisor::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    uint32_t GetCapabilities() const override { return capabilities; }
    // Appends without a lock, so read the list only when no Advise call can be running.
    void Advise(const OVN8::Analytics::AdviceRequest& request) override { requests.push_back(request); }

    uint32_t capabilities;
    std::vector<OVN8::Analytics::AdviceRequest> requests;
};

} // namespace HostKit
