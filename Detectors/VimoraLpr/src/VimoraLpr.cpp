/*
 * Feeds video frames to the plate recognition engine and turns the track reports it returns into
 * target lists and JSON events for the host. Receive takes the mutex and calls ProcessReceived,
 * which skips frames that come too soon, checks the planes and lets ApplyConfiguration bring the
 * engine up to date before ProcessFrame runs. The setters take the same mutex and store settings
 * in the shared config; engine work that follows from them waits for the next processed frame.
 * Before an engine or one of its parts is replaced, FlushEngine reports what the engine still
 * holds.
 */
#include "VimoraLpr.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include "BufferHolder.h"
#include "EnvVar.h"
#include "EventDocuments.h"
#include "FrameGeometry.h"
#include "Logging.h"
#include "ModelFolders.h"
#include "ProcessingGuard.h"
#include "PropertyValues.h"
#include "VimoraEngine.h"
#include "VisualPrimitives.h"

namespace LprVimora {

namespace {

using OVN8::Framework::LogDebug;
using OVN8::Framework::LogError;

constexpr const char* kLogFile = "Detectors/VimoraLpr/src/VimoraLpr";
constexpr const char* kGroup = "LprDetector";
// The setters answer kNotHandled for a property they have no use for, and kNotAccepted for a known
// one with an unusable value or after an exception. kInvalid stands for a null argument or a frame
// that cannot be read.
constexpr int32_t kAccepted = 0;
constexpr int32_t kFailed = 4;
constexpr int32_t kNotHandled = 5;
constexpr int32_t kNotAccepted = 6;
constexpr int32_t kInvalid = 10;
constexpr int32_t kBufferTooSmall = 11;
constexpr int32_t kStatisticsPeriodMs = 15000;
constexpr int32_t kPlateObjectClass = 3;
// A bit mask, tested with & against the advisor's capabilities, not compared for equality.
constexpr uint32_t kAdviceCapability = 2;
// Element ids are short names; a host that asks for more is not trusted with a buffer.
constexpr uint32_t kMaxElementIdLength = 64 * 1024;
// Far beyond anything drawn by hand: past them a host enumerator is taken for one that
// never ends.
constexpr size_t kMaxPolylinePoints = 4096;
constexpr size_t kMaxPolylinesPerProperty = 256;
constexpr size_t kMaxVisualElementNames = 256;

std::unique_ptr<Json::StreamWriter> MakeCompactWriter()
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    // JsonCpp's newStreamWriter passes ownership to the caller, so the raw pointer goes straight
    // into a unique_ptr.
    return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
}

OVN8::Statistics::ISink* QuerySink(OVN8::Analytics::IDetectorEventFactory* eventFactory)
{
    return OVN8::QueryAs<OVN8::Statistics::ISink>(eventFactory);
}

// Reads the element's "id" with the two-call protocol; "INVALID" when anything fails.
std::string ReadElementId(OVN8::IPolyline* element)
{
    // Elements whose id cannot be read all share this one id, so within a property they count as a
    // single polyline.
    static const std::string invalid = "INVALID";
    auto* getter = OVN8::QueryAs<OVN8::IPropertiesGetter>(element);
    if (getter == nullptr)
        return invalid;
    // The size query passes no buffer, so its expected answer is kBufferTooSmall, not kAccepted.
    // If the host gives 3 for the id "a1", the buffer gets three zero bytes and strnlen below cuts
    // the result to 2 characters.
    uint32_t length = 0;
    if (getter->GetValue("id", nullptr, &length) != kBufferTooSmall || length == 0 || length > kMaxElementIdLength)
        return invalid;
    std::string buffer(length, '\0');
    // The host gets a copy to write to, so whatever count it returns, the strnlen bound below
    // stays the allocated size.
    uint32_t given = length;
    if (getter->GetValue("id", buffer.data(), &given) != kAccepted)
        return invalid;
    // A host that leaves out the terminating zero still gets no read past the buffer.
    buffer.resize(strnlen(buffer.data(), length));
    return buffer;
}

bool IsAlive(OVN8::IPolyline* element)
{
    auto* getter = OVN8::QueryAs<OVN8::IPropertiesGetter>(element);
    // Starts false and counts only after an accepted read. A missing getter or a failed read
    // therefore means not alive, which ReadVisualElement turns into a removal.
    bool alive = false;
    return getter != nullptr && getter->GetValue("is_alive", &alive) == kAccepted && alive;
}

} // namespace

LprDetector::LprDetector(OVN8::Analytics::IDetectorEventFactory* hostEventFactory, OVN8::ILogger* hostLogger,
                         const std::string& modulePath, OVN8::Analytics::ITargetEnumeratorFactory* enumeratorFactory,
                         DetectorKind kind)
    : logger(hostLogger),
      eventFactory(static_cast<OVN8::Analytics::IDetector*>(this), hostEventFactory, hostLogger, kGroup),
      jsonWriter(MakeCompactWriter()), targetEnumeratorFactory(enumeratorFactory),
      statisticsSink(QuerySink(hostEventFactory)), config(std::make_shared<DetectorConfig>(kind))
{
    // Starts with the target life flag off; setting "TargetLifeEvent" later replaces this helper
    // with one created for the new value.
    targetsReportingHelper =
        OVN8::Framework::TargetsReportingHelper::Create(targetEnumeratorFactory, eventFactory, kGroup, false);
    config->SetGpuCacheDir(OVN8::SafeFramework::GetGpuCacheDir());
    config->SetNetworksDir(GetNetworksDir(modulePath));
    channelState = std::make_shared<VMUtils::ChannelState>(statisticsSink, kStatisticsPeriodMs);
}

// Defaulted here, where VimoraEngine.h is included, because destroying a unique_ptr to an engine
// needs the complete type.
LprDetector::~LprDetector() = default;

void* LprDetector::QueryContract(const char* typeName)
{
    // The cast to const selects the const overload below; without it this function would call
    // itself without end.
    return const_cast<void*>(static_cast<const LprDetector*>(this)->QueryContract(typeName));
}

const void* LprDetector::QueryContract(const char* typeName) const
{
    using namespace OVN8;
    if (typeName == nullptr)
        return nullptr;
    // With several base interfaces, each one can sit at its own address inside the object. The
    // void pointer must therefore be cast to the very interface asked for, as the caller will use
    // it without further adjustment. The general contracts go through IDetector so that they give
    // one fixed address.
    if (IsContract<IContract>(typeName) || IsContract<IDestroyable>(typeName) ||
        IsContract<Analytics::IDetector>(typeName))
        return static_cast<const Analytics::IDetector*>(this);
    if (IsContract<Analytics::IMediaReceiver>(typeName))
        return static_cast<const Analytics::IMediaReceiver*>(this);
    if (IsContract<ISyncAdjuster>(typeName) || IsContract<Analytics::IVisualSyncAdjuster>(typeName))
        return static_cast<const Analytics::IVisualSyncAdjuster*>(this);
    if (IsContract<Analytics::IAdvisingDetector>(typeName))
        return static_cast<const Analytics::IAdvisingDetector*>(this);
    return nullptr;
}

void LprDetector::Destroy()
{
    delete this; // created by CreateDetector for the host, which ends it here
}

// ---------------------------------------------------------------- frames

int32_t LprDetector::Receive(OVN8::MFF::IMultimediaBuffer* buffer)
{
    if (buffer == nullptr)
        return kInvalid;
    // Declared outside the try block so that it outlives the lock taken there, whichever way the
    // block is left.
    OVN8::Framework::BufferHolder holder(buffer);
    int32_t result = kFailed;
    try {
        const uint64_t frameTime = buffer->GetTimeStamp();
        std::lock_guard lock(mutex);
        // Set under the lock and also for frames that are then skipped. The repeat check in
        // RaiseEvent and the statistics period both measure against this time.
        currentFrameTime = frameTime;
        result = ProcessReceived(buffer);
    } catch (...) {
        // Only a failing lock or time stamp gets here; the buffer is still released.
    }
    holder.Reset(); // after the lock: the host may reuse the buffer at once
    return result;
}

int32_t LprDetector::ProcessReceived(OVN8::MFF::IMultimediaBuffer* buffer)
{
    // With an interval of 100 and a last processed time of 1000, a frame at 1050 is accepted
    // without work and one at 1100 is processed. The comparison is unsigned, so a time stamp that
    // jumps back gives a huge difference and the frame is processed.
    if (currentFrameTime - lastProcessedTime < static_cast<uint64_t>(config->GetMinFrameInterval()))
        return kAccepted;
    // Moved on before the frame is checked, so a frame refused below uses up the interval too.
    lastProcessedTime = currentFrameTime;
    try {
        // A buffer that offers both interfaces is handled as composite, here and in the
        // ProcessFrame call.
        auto* composite = OVN8::QueryAs<OVN8::MFF::ICompositeBuffer2>(buffer);
        auto* planar = OVN8::QueryAs<OVN8::MFF::IPlanarBuffer>(buffer);
        if (composite == nullptr && planar == nullptr)
            return kInvalid;
        const int32_t width = composite ? composite->GetWidth() : planar->GetWidth();
        const int32_t height = composite ? composite->GetHeight() : planar->GetHeight();
        if (width <= 0 || height <= 0) {
            OVN_LOG(logger, LogError, kLogFile, "Receive",
                    "Invalid frame. Width " + std::to_string(width) + ", height " + std::to_string(height));
            return kInvalid;
        }
        // Planes that do not hold the frame they describe would be read past their end.
        if (composite ? !IsReadable(*composite) : !IsReadable(*planar)) {
            OVN_LOG(logger, LogError, kLogFile, "Receive",
                    "Unreadable frame planes. Width " + std::to_string(width) + ", height " + std::to_string(height));
            return kInvalid;
        }
        // Must come before ApplyConfiguration, so that engine work done there already has this
        // frame's size in the config.
        config->SetFrameSize(width, height);
        // While the engine is not ready, the frame is still accepted, only without recognition,
        // and the statistics go on.
        if (ApplyConfiguration()) {
            // If ProcessFrame throws, the guard is destroyed without Dismiss. ReportResults runs
            // after Dismiss, so a failure while raising events does not touch the guard.
            ProcessingGuard guard(channelState);
            // Filled in by the engine and passed on as the time of the target list, so the list
            // goes with the frame the reports belong to.
            uint64_t label = 0;
            TrackReports reports =
                composite ? engine->ProcessFrame(composite, label) : engine->ProcessFrame(planar, label);
            guard.Dismiss();
            ReportResults(reports, label);
        }
        PublishStatisticsIfDue();
        return kAccepted;
    } catch (const std::exception& e) {
        OVN_LOG(logger, LogError, kLogFile, "Receive", std::string("Error during ProcessFrame: ") + e.what());
    } catch (...) {
        OVN_LOG(logger, LogError, kLogFile, "Receive", "Unknown error during receive");
    }
    return kFailed;
}

void LprDetector::FlushEngine()
{
    // An engine that is missing or not fully built is skipped, so a configuration change during
    // start-up goes ahead without a flush.
    if (!engine || !engine->Init())
        return;
    uint64_t label = 0;
    const TrackReports reports = engine->Flush(label);
    ReportResults(reports, label);
}

void LprDetector::RetireEngine(std::unique_ptr<VimoraEngine> old)
{
    // An engine with builds still pending is parked, since it must not be destroyed yet. Otherwise
    // the parameter destroys it on return, and a null pointer, as on the first configuration, does
    // nothing.
    if (old && old->BuildsPending())
        retiredEngines.push_back(std::move(old));
}

void LprDetector::ReleaseRetiredEngines()
{
    // Runs at the start of each ApplyConfiguration call, so a parked engine is destroyed on the
    // first processed frame that finds its builds done.
    retiredEngines.erase(std::remove_if(retiredEngines.begin(), retiredEngines.end(),
                                        [](const auto& old) { return !old->BuildsPending(); }),
                         retiredEngines.end());
}

bool LprDetector::ApplyConfiguration()
{
    ReleaseRetiredEngines();
    // Each step below flushes first, then changes the engine, then clears its flag. If something
    // throws in between, the flag stays set and the step is tried again on the next processed
    // frame.
    if (config->IsEngineChanged()) {
        FlushEngine();
        auto rebuilt = std::make_unique<VimoraEngine>(logger, config);
        // The new engine is complete before the exchange, so a throwing constructor leaves the old
        // one in place.
        RetireEngine(std::exchange(engine, std::move(rebuilt)));
        config->ClearEngineFlags();
        // Placed after the flags are cleared and before the speed check below, so the fresh engine
        // can get its speed set-up within this same call.
        config->RaiseSpeedChangedIfEnabled();
    }
    if (!engine)
        return false;
    if (config->IsPlateDetectorChanged()) {
        FlushEngine();
        engine->ResetPlateDetector();
        config->ClearPlateDetectorChanged();
    }
    if (config->IsVehicleRecognitionChanged()) {
        FlushEngine();
        engine->ReleaseVehicleRecognizer();
        config->ClearVehicleRecognitionChanged();
    }
    if (config->IsSpeedChanged()) {
        FlushEngine();
        engine->SetUpSpeed();
        config->ClearSpeedChanged();
    }
    if (config->IsUnrecognizedPlatesChanged()) {
        FlushEngine();
        engine->ReleaseVehicleDetector();
        config->ClearUnrecognizedPlatesChanged();
    }
    // Called for every processed frame, since engine parts may become ready only some frames after
    // they were asked for.
    return engine->Init();
}

void LprDetector::PublishStatisticsIfDue()
{
    using namespace std::chrono;
    // Frame time and clock must both have advanced by 15000 ms. Frames replayed at triple speed
    // cover that in 5 s, so the clock check then holds publishing back. That exit changes neither
    // mark, so the next processed frame checks again.
    if (currentFrameTime - lastStatisticsFrameTime < static_cast<uint64_t>(kStatisticsPeriodMs))
        return;
    const steady_clock::time_point now = monotonicClock();
    const nanoseconds advance = now - lastStatisticsClock;
    if (advance < milliseconds(kStatisticsPeriodMs))
        return;
    // Converts nanoseconds to milliseconds: 15200000000 becomes 15200. The rates thus cover the
    // time that really passed, not the nominal period.
    channelState->ComputeRates(advance.count() / 1000000);
    channelState->Publish();
    lastStatisticsClock = now;
    lastStatisticsFrameTime = currentFrameTime;
}

// ---------------------------------------------------------------- events

void LprDetector::ReportResults(const TrackReports& reports, uint64_t time)
{
    // Without reports no target list is begun either.
    if (reports.empty())
        return;
    // A host without a target list for this frame still gets the plate events; the
    // failure reaches the caller once they are raised.
    std::optional<OVN8::Framework::TargetsReportingHelper::TargetsReport> targets;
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
            // The estimator needs this rectangle before RaiseEvent asks it for the track's
            // direction further down.
            if (record.target->lifeState == 1)
                plateDirectionEstimator.Update(record.trackId, record.target->rect);
        }
        if (record.report && !record.report->unrecognized) {
            // Archive reports come without a target and carry their own direction.
            if (record.target)
                plateDirectionEstimator.Update(record.trackId, record.target->rect);
            channelState->CountRecognizedPlate();
            RaiseEvent(*record.report, record.trackId);
            // Positions are dropped even if RaiseEvent held the event back as a repeat or for its
            // direction, so a later report of this track starts afresh.
            plateDirectionEstimator.Erase(record.trackId);
        } else if (record.report) {
            // An unrecognized plate does not end the track by itself, so its plate positions stay
            // until life state 2.
            if (record.target && record.target->lifeState == 2)
                plateDirectionEstimator.Erase(record.trackId);
            // These two rectangles are the whole input for the vehicle's direction, so first must
            // go in before last; swapped, the movement would appear reversed. The Erase after the
            // event keeps them out of a later report with the same id.
            vehicleDirectionEstimator.Update(record.trackId, record.report->unrecognized->firstRect);
            vehicleDirectionEstimator.Update(record.trackId, record.report->unrecognized->lastRect);
            RaisePlateUnrecognizedEvent(*record.report, record.trackId);
            vehicleDirectionEstimator.Erase(record.trackId);
        } else if (record.target && record.target->lifeState == 2) {
            // A track that ends without a report still has to give up its stored positions, or
            // they would pile up.
            plateDirectionEstimator.Erase(record.trackId);
        }
    }
    if (listFailure)
        std::rethrow_exception(listFailure);
}

std::string LprDetector::WriteJson(const Json::Value& document) const
{
    // Although the method is const, it writes through the one shared jsonWriter, so it relies on
    // its callers running under the mutex.
    std::ostringstream out;
    jsonWriter->write(document, &out);
    return out.str();
}

void LprDetector::RaiseEvent(const PlateReport& report, int32_t trackId)
{
    // The best hypothesis is dereferenced right below, which needs at least one entry.
    if (report.hypotheses.empty())
        return;
    const auto best = BestHypothesis(report);
    const std::string& rawText = best->first;
    const PlateHypothesis& hypothesis = best->second;
    // The lookup uses the raw text, not the masked one, so two plates that look alike after
    // masking are still told apart. The window is measured at the current frame, not at the
    // plate's best moment.
    if (detectionsHistory && detectionsHistory->IsRecent(rawText, currentFrameTime)) {
        OVN_LOG(logger, LogDebug, kLogFile, "RaiseEvent",
                "Discarded lpr event, already has been reported not long ago.");
        return;
    }
    // A direction carried by the report wins over the estimator's. A wanted direction of 0 means
    // both and lets everything through.
    const int32_t direction = report.direction ? *report.direction : plateDirectionEstimator.GetDirection(trackId);
    const int32_t wanted = config->GetDirectionOfMovement();
    if (wanted != 0 && wanted != direction)
        return;

    Json::Value document = PlateRecognizedDocument(report, rawText, hypothesis, direction, *config, plateTextMasker);
    const std::string text = WriteJson(document);
    {
        auto event = eventFactory.CreateEvent("plateRecognized", hypothesis.timeBest);
        // Clearing the top bit keeps the id from being negative: track -5 becomes 2147483643,
        // while ids from 0 up stay as they are.
        event.SetValue("ObjectId", static_cast<int32_t>(trackId & 0x7FFFFFFF));
        event.SetValue("Json", text);
        event.Commit();
    }
    // Remembered only after the commit, so a plate dropped for its direction, or whose event
    // threw, does not block its next sighting.
    if (detectionsHistory)
        detectionsHistory->Remember(rawText, currentFrameTime);

    if (OVN8::Framework::ShouldLog(logger, LogDebug)) {
        // The event text was written above, so swapping codes for readable names here changes the
        // log line alone.
        document["PlateType"] = hypothesis.plateTypeName;
        if (document.isMember("VehicleClass"))
            document["VehicleClass"] = report.vehicle->vehicleClassName;
        OVN_LOG(logger, LogDebug, kLogFile, "RaiseEvent", "plateRecognized: " + WriteJson(document));
    }
}

void LprDetector::RaisePlateUnrecognizedEvent(const PlateReport& report, int32_t trackId)
{
    // Relies on ReportResults having just fed the first and last rectangles for this track.
    // Repeats are not filtered here, unlike in RaiseEvent.
    const int32_t direction = vehicleDirectionEstimator.GetDirection(trackId);
    const int32_t wanted = config->GetDirectionOfMovement();
    if (wanted != 0 && wanted != direction)
        return;
    const std::string text = WriteJson(PlateUnrecognizedDocument(report, direction, *config));
    const NormRect& best = report.unrecognized->bestRect;
    // Passed to the event by pointer, so it is declared outside the inner block and outlives the
    // event.
    OVN8::VisualPrimitives::RectangleEnumerator region;
    region.Add(OVN8::VisualPrimitives::Rectangle(best.x, best.y, best.width, best.height));
    {
        auto event = eventFactory.CreateEvent("plateUnrecognized", report.unrecognized->timeBest);
        event.SetValue("ObjectId", static_cast<int32_t>(trackId & 0x7FFFFFFF));
        event.SetRectangleArray("EventRegion", &region);
        event.SetValue("Json", text);
        event.Commit();
    }
    OVN_LOG(logger, LogDebug, kLogFile, "RaisePlateUnrecognizedEvent", "plateUnrecognized: " + text);
}

// ---------------------------------------------------------------- properties

int32_t LprDetector::SetValue(const char* name, bool value)
{
    if (name == nullptr)
        return kInvalid;
    try {
        std::lock_guard lock(mutex);
        if (std::strcmp(name, "enableVehicleRecognition") == 0) {
            config->SetEnableVehicleRecognition(value);
            return kAccepted;
        }
        if (std::strcmp(name, "enableUnrecognizedPlates") == 0) {
            config->SetEnableUnrecognizedPlates(value);
            return kAccepted;
        }
        if (std::strcmp(name, "TargetLifeEvent") == 0) {
            // The helper takes the flag at creation, so a change means a new helper. The mutex
            // keeps the swap from happening in the middle of a report.
            targetsReportingHelper =
                OVN8::Framework::TargetsReportingHelper::Create(targetEnumeratorFactory, eventFactory, kGroup, value);
            return kAccepted;
        }
        return kNotHandled;
    } catch (...) {
        return kNotAccepted;
    }
}

int32_t LprDetector::SetValue(const char* name, int32_t value)
{
    if (name == nullptr)
        return kInvalid;
    try {
        std::lock_guard lock(mutex);
        const std::string property(name);
        if (property == "minPlateAR") {
            config->SetMinPlateAR(value);
            return kAccepted;
        }
        if (property == "forceReportTimeout") {
            // A negative timeout would force every report at once; refuse it.
            const auto milliseconds = SecondsToMilliseconds(value);
            if (!milliseconds)
                return kNotAccepted;
            config->SetForceReportTimeout(*milliseconds);
            return kAccepted;
        }
        // Accepted without effect, so a host that sends these settings gets no error.
        if (property == "numOfThreads" || property == "FrameScale")
            return kAccepted;
        if (property == "DetectionsHistoryLength") {
            // Zero switches the repeat check off, as RaiseEvent skips it when there is no history,
            // and forgets the plates seen so far. A change between two non-zero lengths keeps
            // them.
            if (value == 0) {
                detectionsHistory.reset();
                return kAccepted;
            }
            // A negative window would suppress a plate once seen for ever.
            const auto milliseconds = SecondsToMilliseconds(value);
            if (!milliseconds)
                return kNotAccepted;
            if (!detectionsHistory)
                detectionsHistory = std::make_unique<DetectionsHistory>();
            detectionsHistory->SetWindow(*milliseconds);
            return kAccepted;
        }
        if (property == "VehicleDetectionPeriod") {
            config->SetVehicleDetectionPeriod(value);
            return kAccepted;
        }
        if (property == "minVehicleQuality") {
            // The host sends percent and the config holds a fraction: 75 becomes 0.75.
            config->SetMinVehicleQuality(static_cast<float>(static_cast<float>(value) / 100.0));
            return kAccepted;
        }
        return kNotHandled;
    } catch (...) {
        return kNotAccepted;
    }
}

int32_t LprDetector::SetValue(const char* name, double value)
{
    if (name == nullptr)
        return kInvalid;
    try {
        std::lock_guard lock(mutex);
        if (std::strcmp(name, "SpeedCalcCalibAreaWidth") == 0) {
            // An unusable size is refused before the config is touched, so the earlier value
            // stays.
            const auto width = CalibrationSize(value);
            if (!width)
                return kNotAccepted;
            config->SetSpeedCalcCalibAreaWidth(*width);
            return kAccepted;
        }
        if (std::strcmp(name, "SpeedCalcCalibAreaHeight") == 0) {
            const auto height = CalibrationSize(value);
            if (!height)
                return kNotAccepted;
            config->SetSpeedCalcCalibAreaHeight(*height);
            return kAccepted;
        }
        return kNotHandled;
    } catch (...) {
        return kNotAccepted;
    }
}

int32_t LprDetector::SetValue(const char* name, const char* text)
{
    if (name == nullptr || text == nullptr)
        return kInvalid;
    try {
        const std::string property(name);
        const std::string value(text);
        std::lock_guard lock(mutex);
        if (property == "GdprPolicy") {
            // Affects documents written from now on; events already raised keep their text.
            plateTextMasker = OVN8::Framework::LpTextMasker(logger, value);
            return kAccepted;
        }
        if (property == "countries" || HasCountryPrefix(property)) {
            if (property != "countries" && !CountrySlot(property))
                return kNotHandled; // only country_1 .. country_5 exist
            // The answer is kAccepted even when UpdateCountries ignores the value because the list
            // is locked.
            UpdateCountries(property, value);
            return kAccepted;
        }
        if (property == "mode") {
            const auto mode = ParseMode(value);
            if (!mode)
                return kNotAccepted;
            config->SetMode(mode->first, mode->second);
            return kAccepted;
        }
        if (property == "brandModelNeuralType") {
            // Values are matched letter for letter, here and for the direction algorithm below.
            // Changing a spelling would turn settings that work now into kNotAccepted.
            if (value != "MediumAccuracyHighPerfomance" && value != "HighAccuracyMediumPerfomance")
                return kNotAccepted;
            config->SetBrandModelNeuralType(value);
            return kAccepted;
        }
        if (property == "directionDetectionAlg") {
            // Applies to plate tracks only; vehicleDirectionEstimator is left as it is.
            if (value == "ByCooridnates")
                plateDirectionEstimator.SetAlgorithm(DirectionEstimator::ByCoordinates);
            else if (value == "ByScaleChange")
                plateDirectionEstimator.SetAlgorithm(DirectionEstimator::ByScaleChange);
            else
                return kNotAccepted;
            return kAccepted;
        }
        if (property == "directionOfMovement") {
            if (value == "Outgoing")
                config->SetDirectionOfMovement(DirectionEstimator::Outgoing);
            else if (value == "Incoming")
                config->SetDirectionOfMovement(DirectionEstimator::Incoming);
            else if (value == "Both")
                config->SetDirectionOfMovement(0);
            else
                return kNotAccepted;
            return kAccepted;
        }
        if (property == "SpeedCalculation") {
            if (value == "Off") {
                // The units are not touched, so they survive switching the calculation off.
                config->SetSpeedCalculation(false);
            } else if (value == "Kmph") {
                config->SetSpeedCalculation(true);
                config->SetSpeedUnits(0);
            } else if (value == "Mph") {
                config->SetSpeedCalculation(true);
                config->SetSpeedUnits(1);
            } else {
                return kNotAccepted;
            }
            return kAccepted;
        }
        return kNotHandled;
    } catch (...) {
        return kNotAccepted;
    }
}

void LprDetector::UpdateCountries(const std::string& name, const std::string& value)
{
    // Once "countries" has named a list, it wins for the life of the detector: later slot values
    // and later lists are both ignored.
    if (countriesLocked)
        return;
    CountrySet countries;
    if (name == "countries") {
        // "Not used" leaves the set empty and the slots usable. Their stored values remain, so the
        // next country_1 to country_5 value brings the other slots back as well.
        if (value != "Not used") {
            countriesLocked = true;
            countries = SplitCountries(value);
        }
    } else {
        // SetValue has already checked the slot, so value() cannot throw here. Rebuilding the set
        // from all slots makes a new value replace the slot's old one instead of joining it.
        countrySlots[CountrySlot(name).value()] = value;
        countries.insert(countrySlots.begin(), countrySlots.end());
    }
    config->SetCountries(countries);
}

int32_t LprDetector::SetRectangleArray(const char*, OVN8::IRectangleEnumerator*)
{
    return kNotHandled;
}

int32_t LprDetector::SetMask(const char*, OVN8::IMask*)
{
    return kNotHandled;
}

// There are three outcomes: no result for a polyline with too many points, a change without a
// polyline for an element to remove, and a change with one to add or replace.
std::optional<LprDetector::ElementChange> LprDetector::ReadVisualElement(OVN8::IPolyline* element)
{
    ElementChange change{element ? ReadElementId(element) : std::string("INVALID"), std::nullopt};
    if (element == nullptr || !IsAlive(element))
        return change;
    const int32_t kind = element->GetKind();
    const bool closed = element->IsClosed();
    std::vector<OVN8::Point2d> points;
    element->Reset();
    while (element->MoveNext()) {
        // Checked before the push, so 4096 points still pass and the next one refuses the whole
        // update.
        if (points.size() == kMaxPolylinePoints)
            return std::nullopt;
        points.push_back(element->Current());
    }
    change.polyline.emplace(kind, closed, std::move(points));
    return change;
}

int32_t LprDetector::RefuseVisualElement(const std::string& property, const std::string& reason)
{
    // Logs and returns the code in one go, so callers can leave with a single return statement.
    OVN_LOG(logger, LogError, kLogFile, "SetVisualElement", "Refused visual element " + property + ": " + reason);
    return kNotAccepted;
}

int32_t LprDetector::SetVisualElement(const char* name, OVN8::IPolylineEnumerator* elements)
{
    if (name == nullptr || elements == nullptr)
        return kInvalid;
    try {
        const std::string property(name);
        std::lock_guard lock(mutex);
        // Read in full before anything is kept, so a refused update changes nothing.
        std::vector<ElementChange> changes;
        elements->Reset();
        while (elements->MoveNext()) {
            if (changes.size() == kMaxPolylinesPerProperty)
                return RefuseVisualElement(property, "more than " + std::to_string(kMaxPolylinesPerProperty) +
                                                         " polylines in one update");
            auto change = ReadVisualElement(elements->Current());
            if (!change)
                return RefuseVisualElement(property,
                                           "a polyline of more than " + std::to_string(kMaxPolylinePoints) + " points");
            changes.push_back(std::move(*change));
        }
        if (property == "SpeedCalcCalibArea") {
            // Only the calibration area is checked for finite points; other properties are stored
            // as they come.
            for (const auto& change : changes) {
                if (change.polyline && !AllFinite(change.polyline->GetPoints()))
                    return RefuseVisualElement(property, "a point that is not a finite number");
            }
        }

        // Unknown names are stored too, so their number is capped. A name already present may
        // still be updated when the cap is reached.
        const auto found = geometryCollections.find(property);
        if (found == geometryCollections.end() && geometryCollections.size() >= kMaxVisualElementNames)
            return RefuseVisualElement(property,
                                       "more than " + std::to_string(kMaxVisualElementNames) + " visual element names");
        // Plays the changes through on a copy of the ids, so the limit applies to the final
        // result. With 250 stored, removing 10 and adding 16 gives 256 and passes; adding 17 is
        // refused.
        std::set<std::string> ids;
        if (found != geometryCollections.end()) {
            for (const auto& [id, polyline] : found->second->Items())
                ids.insert(id);
        }
        for (const auto& change : changes) {
            if (change.polyline)
                ids.insert(change.id);
            else
                ids.erase(change.id);
        }
        if (ids.size() > kMaxPolylinesPerProperty)
            return RefuseVisualElement(property,
                                       "more than " + std::to_string(kMaxPolylinesPerProperty) + " polylines in all");

        // The entry is created only now, after the checks, because operator[] would otherwise
        // leave an empty one behind for a refused name.
        auto& slot = geometryCollections[property];
        if (!slot)
            slot = std::make_unique<PolylineCollection>();
        for (auto& change : changes) {
            if (change.polyline)
                slot->Set(change.id, std::move(*change.polyline));
            else
                slot->Erase(change.id);
        }

        // The polylines of other names have been stored by now, even though the answer is
        // kNotHandled.
        if (property != "cropPolyline" && property != "SpeedCalcCalibArea")
            return kNotHandled;
        // Built from the whole collection, since an update may carry only the changed elements.
        // The crop takes all polylines, the calibration area just the first in collection order,
        // or an empty list when none is left.
        PolylineList polylines;
        for (const auto& [id, polyline] : slot->Items())
            polylines.push_back(polyline.GetPoints());
        if (property == "cropPolyline")
            config->SetCropPolyline(std::move(polylines));
        else
            config->SetSpeedCalcCalibArea(polylines.empty() ? PointList{} : polylines.front());
        return kAccepted;
    } catch (...) {
        return kNotAccepted;
    }
}

// ---------------------------------------------------------------- advisor

void LprDetector::SetAdvisor(OVN8::Analytics::IDetectorAdvisor* newAdvisor)
{
    try {
        // The null test must come first. An advisor without the needed capability bit is treated
        // like null and clears the stored one.
        if (newAdvisor != nullptr && (newAdvisor->GetCapabilities() & kAdviceCapability) != 0) {
            std::lock_guard lock(mutex);
            advisor = newAdvisor;
            // Value-initialised, so the fields not set here are zero.
            OVN8::Analytics::AdviceRequest request{};
            request.type = config->IsGpu() ? 4 : 1;
            advisor->Advise(request);
            return;
        }
        std::lock_guard lock(mutex);
        advisor = nullptr;
    } catch (const std::exception& e) {
        OVN_LOG(logger, LogError, kLogFile, "SetAdvisor", e.what());
    } catch (...) {
        OVN_LOG(logger, LogError, kLogFile, "SetAdvisor", "Unknown error");
    }
}

} // namespace LprVimora
