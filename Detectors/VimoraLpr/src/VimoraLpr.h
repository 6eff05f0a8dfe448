/*
 * Declares the detector as the host drives it: buffers arrive through Receive, named settings
 * through the setters and an advisor through SetAdvisor. The logger and both host factories come
 * in at construction. One object holds the mutex and config behind these calls.
 */
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "DetectorConfig.h"
#include "DetectorKind.h"
#include "OVN8/Contracts.h"

namespace LprVimora {

// One detector: every host contract of a channel on one object.
class LprDetector final : public OVN8::Analytics::IDetector,
                          public OVN8::Analytics::IMediaReceiver,
                          public OVN8::Analytics::IVisualSyncAdjuster,
                          public OVN8::Analytics::IAdvisingDetector {
public:
    LprDetector(OVN8::Analytics::IDetectorEventFactory* eventFactory, OVN8::ILogger* logger,
                const std::string& modulePath, OVN8::Analytics::ITargetEnumeratorFactory* targetEnumeratorFactory,
                DetectorKind kind);
    ~LprDetector() override;

    // IContract, answered alike from every view.
    void* QueryContract(const char* typeName) override;
    // The result is untyped and base views can differ in address, so cast it only to the interface
    // named.
    const void* QueryContract(const char* typeName) const override;

    // IDetector
    void Destroy() override;

    // IMediaReceiver
    int32_t Receive(OVN8::MFF::IMultimediaBuffer* buffer) override;

    // ISyncAdjuster / IVisualSyncAdjuster
    int32_t SetValue(const char* name, bool value) override;
    // The argument's static type picks the overload: 1 lands here, 1.0 in double, "1" in const
    // char*.
    int32_t SetValue(const char* name, int32_t value) override;
    int32_t SetValue(const char* name, double value) override;
    int32_t SetValue(const char* name, const char* value) override;
    int32_t SetRectangleArray(const char* name, OVN8::IRectangleEnumerator* value) override;
    int32_t SetMask(const char* name, OVN8::IMask* value) override;
    int32_t SetVisualElement(const char* name, OVN8::IPolylineEnumerator* elements) override;

    // IAdvisingDetector
    void SetAdvisor(OVN8::Analytics::IDetectorAdvisor* advisor) override;

    // Read-only view for tests and the owning code.
    const DetectorConfig& GetConfig() const noexcept { return *config; }

private:
    OVN8::ILogger* logger;
    OVN8::Analytics::IDetectorEventFactory* hostEventFactory;
    // Stays null until SetAdvisor supplies one, so check before use.
    OVN8::Analytics::IDetectorAdvisor* advisor = nullptr;
    OVN8::Analytics::ITargetEnumeratorFactory* targetEnumeratorFactory;
    std::mutex mutex;
    // GetConfig dereferences this unchecked, so it must be set before that call.
    std::shared_ptr<DetectorConfig> config;
};

} // namespace LprVimora
