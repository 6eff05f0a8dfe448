#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <json/writer.h>

#include "Config/DetectorConfig.h"
#include "DetectorEventFactory.h"
#include "LpTextMasker.h"
#include "OVN8/Contracts.h"
#include "Pipeline/TrackReport.h"
#include "Properties/PropertyEnums.h"
#include "Reporting/ChannelState.h"
#include "Reporting/DetectionsHistory.h"
#include "Reporting/DirectionEstimator.h"
#include "TargetsReportingHelper.h"

namespace LprVimora {

// Turns the engine's track reports into what the host sees: target lists, plate events
// with their JSON documents, and the statistics' plate count. Used under the detector's lock.
class EventReporter {
public:
    EventReporter(OVN8::Analytics::IDetector* source, OVN8::Analytics::IDetectorEventFactory* hostEventFactory,
                  OVN8::ILogger* logger, OVN8::Analytics::ITargetEnumeratorFactory* targetEnumeratorFactory,
                  std::shared_ptr<const DetectorConfig> config, std::shared_ptr<VMUtils::ChannelState> channelState);

    // The reports of one frame (or of a flush) at the frame's time stamp; frameTime paces
    // the repeated-text window. Throws when the host gives no target list, after the
    // events are raised.
    void Report(const TrackReports& reports, uint64_t time, uint64_t frameTime);

    void SetTargetLifeEvents(bool enabled);
    // Seconds; 0 switches the window off. False for a negative window.
    bool SetDetectionsHistoryLength(int32_t seconds);
    void SetPlateTextMask(std::string_view policy);
    void SetDirectionAlgorithm(DirectionAlgorithm algorithm) noexcept;

private:
    void RaiseEvent(const PlateReport& report, int32_t trackId, uint64_t frameTime);
    void RaisePlateUnrecognizedEvent(const PlateReport& report, int32_t trackId);
    bool IsWanted(Direction direction) const noexcept;
    std::string WriteJson(const Json::Value& document) const;

    OVN8::ILogger* logger;
    OVN8::Framework::CDetectorEventFactory eventFactory;
    OVN8::Analytics::ITargetEnumeratorFactory* targetEnumeratorFactory;
    std::shared_ptr<const DetectorConfig> config;
    std::shared_ptr<VMUtils::ChannelState> channelState;
    std::unique_ptr<Json::StreamWriter> jsonWriter;
    OVN8::Framework::LpTextMasker plateTextMasker;
    std::shared_ptr<OVN8::Framework::TargetsReportingHelper> targetsReportingHelper;
    std::unique_ptr<DetectionsHistory> detectionsHistory;
    DirectionEstimator plateDirectionEstimator;
    DirectionEstimator vehicleDirectionEstimator;
};

} // namespace LprVimora
