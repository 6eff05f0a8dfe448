/*
 * Takes the track reports of a frame, lists their targets for the host and raises an event for
 * each plate result that passes the filters. Report drives the work: it feeds rectangles to the
 * direction estimators, hands recognized and unrecognized results to their own raising methods,
 * and then erases the track's direction data. A recognized plate must also pass the repeated-text
 * history, which is keyed by the unmasked text. Settings can change between calls without losing
 * the tracks gathered so far.
 */
#include "Reporting/EventReporter.h"

#include <exception>
#include <optional>
#include <sstream>
#include <utility>

#include "Config/PropertyValues.h"
#include "Logging.h"
#include "Reporting/EventDocuments.h"
#include "VisualPrimitives.h"

namespace LprVimora {

namespace {

using OVN8::Framework::LogDebug;

// The texts the detector's log lines have always carried.
constexpr const char* kLogFile = "Detectors/VimoraLpr/src/VimoraLpr";
constexpr const char* kGroup = "LprDetector";
constexpr int32_t kPlateObjectClass = 3;

std::unique_ptr<Json::StreamWriter> MakeCompactWriter()
{
    Json::StreamWriterBuilder builder;
    // An empty indentation makes the writer put the whole document on one line.
    builder["indentation"] = "";
    return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
}

int32_t EventObjectId(int32_t trackId)
{
    // Clearing the sign bit keeps the id non-negative: 5 stays 5, while -1 becomes 2147483647.
    return static_cast<int32_t>(trackId & 0x7FFFFFFF);
}

} // namespace

EventReporter::EventReporter(OVN8::Analytics::IDetector* source,
                             OVN8::Analytics::IDetectorEventFactory* hostEventFactory, OVN8::ILogger* hostLogger,
                             OVN8::Analytics::ITargetEnumeratorFactory* enumeratorFactory,
                             std::shared_ptr<const DetectorConfig> detectorConfig,
                             std::shared_ptr<VMUtils::ChannelState> statistics)
    : logger(hostLogger), eventFactory(source, hostEventFactory, hostLogger, kGroup),
      targetEnumeratorFactory(enumeratorFactory), config(std::move(detectorConfig)),
      channelState(std::move(statistics)), jsonWriter(MakeCompactWriter())
{
    // Report dereferences the helper without a check, so one must exist before the first call.
    SetTargetLifeEvents(false);
}

void EventReporter::SetTargetLifeEvents(bool enabled)
{
    targetsReportingHelper =
        OVN8::Framework::TargetsReportingHelper::Create(targetEnumeratorFactory, eventFactory, kGroup, enabled);
}

bool EventReporter::SetDetectionsHistoryLength(int32_t seconds)
{
    if (seconds == 0) {
        // Switching the window off also forgets the remembered texts, whereas a change from one
        // non-zero length to another keeps them.
        detectionsHistory.reset();
        return true;
    }
    // A negative window would suppress a plate once seen for ever.
    const auto milliseconds = SecondsToMilliseconds(seconds);
    // A refused value leaves the current window and its texts as they were.
    if (!milliseconds)
        return false;
    if (!detectionsHistory)
        detectionsHistory = std::make_unique<DetectionsHistory>();
    detectionsHistory->SetWindow(*milliseconds);
    return true;
}

void EventReporter::SetPlateTextMask(std::string_view policy)
{
    plateTextMasker = OVN8::Framework::LpTextMasker(logger, std::string(policy));
}

void EventReporter::SetDirectionAlgorithm(DirectionAlgorithm algorithm) noexcept
{
    // Only plate tracks follow this setting; the vehicle estimator keeps its default, comparison
    // by coordinates.
    plateDirectionEstimator.SetAlgorithm(algorithm);
}

void EventReporter::Report(const TrackReports& reports, uint64_t time, uint64_t frameTime)
{
    if (reports.empty())
        return;
    // A host without a target list for this frame still gets the plate events; the
    // failure reaches the caller once they are raised.
    std::optional<OVN8::Framework::TargetsReportingHelper::TargetsReport> targets;
    // Held until the loop is over, so that a missing target list costs no plate event.
    std::exception_ptr listFailure;
    try {
        targets.emplace(targetsReportingHelper->BeginReport(time));
    } catch (...) {
        listFailure = std::current_exception();
    }
    for (const TrackReport& record : reports) {
        if (record.target) {
            if (targets)
                targets->AddTarget(static_cast<uint32_t>(record.trackId), kPlateObjectClass, record.target->lifeState,
                                   &record.target->rect);
            // The rectangle at appearance becomes the track's first one. Later states do not
            // update it here, so the direction compares where the plate appeared with where it was
            // when its report came.
            if (record.target->lifeState == LifeState::Appeared)
                plateDirectionEstimator.Update(record.trackId, record.target->rect);
        }
        const bool ended = record.target && record.target->lifeState == LifeState::Ended;
        if (record.report && !record.report->unrecognized) {
            // Archive reports come without a target and carry their own direction.
            if (record.target)
                plateDirectionEstimator.Update(record.trackId, record.target->rect);
            // Counted before RaiseEvent filters anything, so repeated plates and those in an
            // unwanted direction are in the total too.
            channelState->CountRecognizedPlate();
            RaiseEvent(*record.report, record.trackId, frameTime);
            // Must follow RaiseEvent, which reads the track's direction. Erasing lets a later
            // appearance under the same id start from a new first rectangle.
            plateDirectionEstimator.Erase(record.trackId);
        } else if (record.report) {
            if (ended)
                plateDirectionEstimator.Erase(record.trackId);
            // The order matters: the first call creates the entry and the second only moves its
            // last rectangle. The entry lives just long enough for the event below to read its
            // direction.
            vehicleDirectionEstimator.Update(record.trackId, record.report->unrecognized->firstRect);
            vehicleDirectionEstimator.Update(record.trackId, record.report->unrecognized->lastRect);
            RaisePlateUnrecognizedEvent(*record.report, record.trackId);
            vehicleDirectionEstimator.Erase(record.trackId);
        } else if (ended) {
            plateDirectionEstimator.Erase(record.trackId);
        }
    }
    if (listFailure)
        std::rethrow_exception(listFailure);
}

bool EventReporter::IsWanted(Direction direction) const noexcept
{
    const Direction wanted = config->GetDirectionOfMovement();
    // Undecided as the setting lets everything through. With Incoming set, a track whose own
    // direction is Undecided is dropped along with the outgoing ones.
    return wanted == Direction::Undecided || wanted == direction;
}

std::string EventReporter::WriteJson(const Json::Value& document) const
{
    std::ostringstream out;
    jsonWriter->write(document, &out);
    return out.str();
}

void EventReporter::RaiseEvent(const PlateReport& report, int32_t trackId, uint64_t frameTime)
{
    if (report.hypotheses.empty())
        return;
    // The emptiness check above makes this iterator valid to dereference. The references below
    // point into the report, which outlives the call.
    const auto best = BestHypothesis(report);
    const std::string& rawText = best->first;
    const PlateHypothesis& hypothesis = best->second;
    if (detectionsHistory && detectionsHistory->IsRecent(rawText, frameTime)) {
        OVN_LOG(logger, LogDebug, kLogFile, "RaiseEvent",
                "Discarded lpr event, already has been reported not long ago.");
        return;
    }
    // A direction carried by the report wins; the estimator is asked only when there is none.
    const Direction direction =
        report.direction ? static_cast<Direction>(*report.direction) : plateDirectionEstimator.GetDirection(trackId);
    // A plate dropped here is not remembered, so it does not suppress a later report of the same
    // text.
    if (!IsWanted(direction))
        return;

    Json::Value document = PlateRecognizedDocument(report, rawText, hypothesis, direction, *config, plateTextMasker);
    const std::string text = WriteJson(document);
    {
        // The block ends the event's life before the text is remembered. If creating or committing
        // it throws, the history stays unchanged and the plate can be reported again.
        auto event = eventFactory.CreateEvent("plateRecognized", hypothesis.timeBest);
        event.SetValue("ObjectId", EventObjectId(trackId));
        event.SetValue("Json", text);
        event.Commit();
    }
    if (detectionsHistory)
        detectionsHistory->Remember(rawText, frameTime);

    if (OVN8::Framework::ShouldLog(logger, LogDebug)) {
        // The event text is already written, so these changes reach only the log line, which shows
        // type and class names in place of the event's values. The plate text in it stays masked.
        document["PlateType"] = hypothesis.plateTypeName;
        if (document.isMember("VehicleClass"))
            document["VehicleClass"] = report.vehicle->vehicleClassName;
        OVN_LOG(logger, LogDebug, kLogFile, "RaiseEvent", "plateRecognized: " + WriteJson(document));
    }
}

void EventReporter::RaisePlateUnrecognizedEvent(const PlateReport& report, int32_t trackId)
{
    // There is no plate text to compare here, so the repeat history is not consulted and direction
    // is the only filter.
    const Direction direction = vehicleDirectionEstimator.GetDirection(trackId);
    if (!IsWanted(direction))
        return;
    const std::string text = WriteJson(PlateUnrecognizedDocument(report, direction, *config));
    const NormRect& best = report.unrecognized->bestRect;
    // Declared outside the block so that it outlives the event, which receives it by pointer.
    OVN8::VisualPrimitives::RectangleEnumerator region;
    region.Add(OVN8::VisualPrimitives::Rectangle(best.x, best.y, best.width, best.height));
    {
        auto event = eventFactory.CreateEvent("plateUnrecognized", report.unrecognized->timeBest);
        event.SetValue("ObjectId", EventObjectId(trackId));
        event.SetRectangleArray("EventRegion", &region);
        event.SetValue("Json", text);
        event.Commit();
    }
    OVN_LOG(logger, LogDebug, kLogFile, "RaisePlateUnrecognizedEvent", "plateUnrecognized: " + text);
}

} // namespace LprVimora
