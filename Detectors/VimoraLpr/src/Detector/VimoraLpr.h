#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "CollectionUtils.h"
#include "Config/ComponentSettings.h"
#include "Config/DetectorConfig.h"
#include "Config/DetectorKind.h"
#include "Detector/ResultCode.h"
#include "OVN8/Contracts.h"
#include "Pipeline/TrackReport.h"
#include "Properties/PropertyTable.h"
#include "Reporting/ChannelState.h"
#include "Reporting/EventReporter.h"

namespace LprVimora {

class VimoraEngine;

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
    const void* QueryContract(const char* typeName) const override;

    // IDetector
    void Destroy() override;

    // IMediaReceiver
    int32_t Receive(OVN8::MFF::IMultimediaBuffer* buffer) override;

    // ISyncAdjuster / IVisualSyncAdjuster
    int32_t SetValue(const char* name, bool value) override;
    int32_t SetValue(const char* name, int32_t value) override;
    int32_t SetValue(const char* name, double value) override;
    int32_t SetValue(const char* name, const char* value) override;
    int32_t SetRectangleArray(const char* name, OVN8::IRectangleEnumerator* value) override;
    int32_t SetMask(const char* name, OVN8::IMask* value) override;
    int32_t SetVisualElement(const char* name, OVN8::IPolylineEnumerator* elements) override;

    // IAdvisingDetector
    void SetAdvisor(OVN8::Analytics::IDetectorAdvisor* advisor) override;

    // Read-only views for tests.
    const DetectorConfig& GetConfig() const noexcept { return *config; }
    const VimoraEngine* GetEngine() const noexcept { return engine.get(); }

    // Statistics are paced by a monotonic clock; tests drive it by hand.
    using MonotonicClock = std::chrono::steady_clock::time_point (*)();
    void SetClockForTesting(MonotonicClock clock) noexcept { monotonicClock = clock; }

private:
    using PolylineCollection = OVN8::CollectionUtils::PolylineCollection;
    // A value as a SetValue operation hands it; a text only for the call.
    using PropertyArgument = std::variant<bool, int32_t, double, std::string_view>;

    int32_t ProcessReceived(OVN8::MFF::IMultimediaBuffer* buffer);
    bool ApplyConfiguration(FrameSize frame);
    void FlushEngine();
    void RetireEngine(std::unique_ptr<VimoraEngine> old);
    void ReleaseRetiredEngines();
    void PublishStatisticsIfDue();
    int32_t SetProperty(const char* name, PropertyType type, PropertyArgument value);
    ResultCode ApplyProperty(const PropertyDeclaration& property, const PropertyArgument& value);
    void UpdateCountries(const PropertyDeclaration& property, std::string_view value);
    // One element of a visual-element update: its id and, while it lives, its copy.
    struct ElementChange {
        std::string id;
        std::optional<OVN8::CollectionUtils::Polyline> polyline;
    };
    // None when the element has more points than a polyline may hold.
    static std::optional<ElementChange> ReadVisualElement(OVN8::IPolyline* element);
    int32_t RefuseVisualElement(const std::string& property, const std::string& reason);

    OVN8::ILogger* logger;
    OVN8::Analytics::IDetectorAdvisor* advisor = nullptr;
    std::unordered_map<std::string, std::unique_ptr<PolylineCollection>> geometryCollections;
    OVN8::Statistics::ISink* statisticsSink;
    std::shared_ptr<VMUtils::ChannelState> channelState;
    std::mutex mutex;
    std::shared_ptr<DetectorConfig> config;
    // What the engine's parts were last set up from, and whether a property changed since.
    ComponentSettings applied;
    bool settingsStale = true;
    EventReporter reporter;
    std::unique_ptr<VimoraEngine> engine;
    // Replaced engines whose builds still run: destroyed once those end, never waited for.
    std::vector<std::unique_ptr<VimoraEngine>> retiredEngines;
    std::array<std::string, 5> countrySlots;
    bool countriesLocked = false;
    uint64_t lastProcessedTime = 0;
    uint64_t currentFrameTime = 0;
    uint64_t lastStatisticsFrameTime = 0;
    std::chrono::steady_clock::time_point lastStatisticsClock{};
    MonotonicClock monotonicClock = &std::chrono::steady_clock::now;
};

} // namespace LprVimora
