/*
 * Runs the detector for the host: frames enter through Receive, properties and drawn shapes change
 * the configuration, and results leave through the reporter. Setters only store values and mark
 * the settings stale; the next processed frame compares them with the applied ones and sets up the
 * engine parts that differ, after flushing what the engine still holds. Then the engine analyses
 * the frame and its reports go out with the frame's time. Frames, setters and the advisor share
 * one mutex, and failures while handling them become result codes or log lines instead of
 * exceptions.
 */
#include "Detector/VimoraLpr.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include "BufferHolder.h"
#include "Config/PropertyValues.h"
#include "Detector/ProcessingGuard.h"
#include "Engines/VimoraEngine.h"
#include "EnvVar.h"
#include "Logging.h"
#include "Module/ModelFolders.h"
#include "Pipeline/FrameGeometry.h"

namespace LprVimora {

namespace {

using OVN8::Framework::LogDebug;
using OVN8::Framework::LogError;

constexpr const char* kLogFile = "Detectors/VimoraLpr/src/VimoraLpr";
constexpr int32_t kAccepted = HostCode(ResultCode::Accepted);
constexpr int32_t kFailed = HostCode(ResultCode::Failed);
constexpr int32_t kNotHandled = HostCode(ResultCode::NotHandled);
constexpr int32_t kNotAccepted = HostCode(ResultCode::NotAccepted);
constexpr int32_t kInvalid = HostCode(ResultCode::Invalid);
constexpr int32_t kBufferTooSmall = HostCode(ResultCode::BufferTooSmall);
// Has to pass both in frame time and on the real clock before statistics are published.
constexpr int32_t kStatisticsPeriodMs = 15000;
constexpr uint32_t kAdviceCapability = 2;
// Element ids are short names; a host that asks for more is not trusted with a buffer.
constexpr uint32_t kMaxElementIdLength = 64 * 1024;
// Far beyond anything drawn by hand: past them a host enumerator is taken for one that
// never ends.
constexpr size_t kMaxPolylinePoints = 4096;
constexpr size_t kMaxPolylinesPerProperty = 256;
constexpr size_t kMaxVisualElementNames = 256;

OVN8::Statistics::ISink* QuerySink(OVN8::Analytics::IDetectorEventFactory* eventFactory)
{
    return OVN8::QueryAs<OVN8::Statistics::ISink>(eventFactory);
}

// Reads the element's "id" with the two-call protocol; "INVALID" when anything fails.
std::string ReadElementId(OVN8::IPolyline* element)
{
    static const std::string invalid = "INVALID";
    auto* getter = OVN8::QueryAs<OVN8::IPropertiesGetter>(element);
    if (getter == nullptr)
        return invalid;
    uint32_t length = 0;
    // The first call passes no buffer and must answer that it is too small, giving the needed
    // length; any other answer counts as a failure. An id "zone1" with its terminating zero asks
    // for 6 bytes and is trimmed to 5 below.
    if (getter->GetValue("id", nullptr, &length) != kBufferTooSmall || length == 0 || length > kMaxElementIdLength)
        return invalid;
    std::string buffer(length, '\0');
    // A separate copy, because the host may overwrite the count while length must remain the true
    // size of the buffer.
    uint32_t given = length;
    if (getter->GetValue("id", buffer.data(), &given) != kAccepted)
        return invalid;
    // A host that leaves out the terminating zero still gets no read past the buffer.
    buffer.resize(strnlen(buffer.data(), length));
    return buffer;
}

// An element that cannot be asked, or whose answer fails, counts as gone, and its stored polyline
// is then removed.
bool IsAlive(OVN8::IPolyline* element)
{
    auto* getter = OVN8::QueryAs<OVN8::IPropertiesGetter>(element);
    bool alive = false;
    return getter != nullptr && getter->GetValue("is_alive", &alive) == kAccepted && alive;
}

} // namespace

// Later members are built from statisticsSink, config and channelState, so the class must declare
// those three first. No engine is made here, because building one needs the size of a frame.
LprDetector::LprDetector(OVN8::Analytics::IDetectorEventFactory* hostEventFactory, OVN8::ILogger* hostLogger,
                         const std::string& modulePath, OVN8::Analytics::ITargetEnumeratorFactory* enumeratorFactory,
                         DetectorKind kind)
    : logger(hostLogger), statisticsSink(QuerySink(hostEventFactory)),
      channelState(std::make_shared<VMUtils::ChannelState>(statisticsSink, kStatisticsPeriodMs)),
      config(std::make_shared<DetectorConfig>(kind)),
      reporter(static_cast<OVN8::Analytics::IDetector*>(this), hostEventFactory, hostLogger, enumeratorFactory, config,
               channelState)
{
    // Both folders are engine build settings, so they are in place before the first frame builds
    // an engine.
    config->SetGpuCacheDir(OVN8::SafeFramework::GetGpuCacheDir());
    config->SetNetworksDir(GetNetworksDir(modulePath));
}

// Defined here, where VimoraEngine is a complete type, as deleting the owned engines requires.
LprDetector::~LprDetector() = default;

void* LprDetector::QueryContract(const char* typeName)
{
    // The cast to const selects the other overload; without it this function would call itself
    // without end.
    return const_cast<void*>(static_cast<const LprDetector*>(this)->QueryContract(typeName));
}

const void* LprDetector::QueryContract(const char* typeName) const
{
    using namespace OVN8;
    return QueryAnswer<Analytics::IDetector, IDestroyable, Analytics::IMediaReceiver, ISyncAdjuster,
                       Analytics::IVisualSyncAdjuster, Analytics::IAdvisingDetector>(this, typeName);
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
    OVN8::Framework::BufferHolder holder(buffer);
    // Stays Failed if reading the time stamp or taking the lock throws.
    int32_t result = kFailed;
    try {
        const uint64_t frameTime = buffer->GetTimeStamp();
        std::lock_guard lock(mutex);
        // Kept even for a frame that is then skipped; reports, flushes and statistics all use this
        // time.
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
    // For Parking, after a frame at 1000 one at 1100 is skipped and one at 1150 is processed. The
    // difference is unsigned, so a time stamp that jumps back gives a huge value and the frame is
    // processed.
    if (currentFrameTime - lastProcessedTime < static_cast<uint64_t>(config->GetMinFrameInterval()))
        return kAccepted;
    // Set before the work, so a frame that fails also starts a new interval.
    lastProcessedTime = currentFrameTime;
    try {
        // A buffer that offers both forms is read as a composite one throughout.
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
        // While the engine is not ready the frame is still answered as accepted, but it is not
        // analysed.
        if (ApplyConfiguration({width, height})) {
            // Covers the engine call only: it is dismissed before reporting, so an exception from
            // the reporter is not counted as a processing error.
            ProcessingGuard guard(channelState);
            const FrameReports frame = composite ? engine->ProcessFrame(*composite) : engine->ProcessFrame(*planar);
            guard.Dismiss();
            reporter.Report(frame.reports, frame.label, currentFrameTime);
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

// Hands out the results the engine still holds, before a part of it is replaced and they are lost.
// They carry the time of the frame that brought the change. Without an engine that is ready there
// is nothing to flush.
void LprDetector::FlushEngine()
{
    if (!engine || !engine->Init())
        return;
    const FrameReports flushed = engine->Flush();
    reporter.Report(flushed.reports, flushed.label, currentFrameTime);
}

// An engine with builds still pending is set aside instead of being destroyed now. Any other one
// ends with this call, as the parameter owns it.
void LprDetector::RetireEngine(std::unique_ptr<VimoraEngine> old)
{
    if (old && old->BuildsPending())
        retiredEngines.push_back(std::move(old));
}

void LprDetector::ReleaseRetiredEngines()
{
    retiredEngines.erase(std::remove_if(retiredEngines.begin(), retiredEngines.end(),
                                        [](const auto& old) { return !old->BuildsPending(); }),
                         retiredEngines.end());
}

// Brings the engine in line with the configuration and this frame size, and tells whether it is
// ready for the frame. The caller must hold the lock.
bool LprDetector::ApplyConfiguration(FrameSize frame)
{
    ReleaseRetiredEngines();
    // Settings are made and compared only after a property or the frame size changed, not on
    // every frame.
    if (engine && !settingsStale && frame == applied.plateDetector.frame)
        return engine->Init();
    const ComponentSettings wanted = ComponentSettings::From(*config, frame);
    if (!engine || wanted.engine != applied.engine) {
        // Comes first, while the old engine is still in place to give its last reports.
        FlushEngine();
        // Made before the exchange, so if construction throws, the old engine stays and the
        // settings remain stale for another try at the next frame.
        auto rebuilt = std::make_unique<VimoraEngine>(logger, config, frame);
        RetireEngine(std::exchange(engine, std::move(rebuilt)));
        // A new engine is built from all of them, except speed, which it sets up below.
        applied = wanted;
        // Default speed settings are disabled, so enabled ones differ from them and are set up
        // below.
        applied.speed = {};
    }
    // Each part is compared on its own, so a new crop region resets the plate detector without a
    // new engine. Right after a rebuild this finds no difference.
    if (wanted.plateDetector != applied.plateDetector) {
        FlushEngine();
        engine->ResetPlateDetector(wanted.plateDetector);
    }
    if (wanted.vehicleRecognizer != applied.vehicleRecognizer) {
        FlushEngine();
        engine->ReleaseVehicleRecognizer();
    }
    // Switching speed off sets nothing up but is still recorded below, so switching it on again
    // counts as a difference even with the same area.
    if (wanted.speed.enabled && wanted.speed != applied.speed) {
        FlushEngine();
        engine->SetUpSpeed(wanted.speed);
    }
    if (wanted.vehicleDetector != applied.vehicleDetector) {
        FlushEngine();
        engine->ReleaseVehicleDetector();
    }
    // Recorded only after each step has succeeded; if one throws, the settings stay stale and the
    // next processed frame compares them again.
    applied = wanted;
    settingsStale = false;
    return engine->Init();
}

void LprDetector::PublishStatisticsIfDue()
{
    using namespace std::chrono;
    // The cheap test on frame time comes first, so the clock is not read on every frame. As above,
    // time that runs backwards passes it.
    if (currentFrameTime - lastStatisticsFrameTime < static_cast<uint64_t>(kStatisticsPeriodMs))
        return;
    const steady_clock::time_point now = monotonicClock();
    const nanoseconds advance = now - lastStatisticsClock;
    // Recorded video can deliver 15 seconds of frames in one second, so real time must have passed
    // as well.
    if (advance < milliseconds(kStatisticsPeriodMs))
        return;
    // Nanoseconds to milliseconds: 15000000000 becomes 15000.
    channelState->ComputeRates(advance.count() / 1000000);
    channelState->Publish();
    lastStatisticsClock = now;
    lastStatisticsFrameTime = currentFrameTime;
}

// ---------------------------------------------------------------- visual elements

int32_t LprDetector::SetRectangleArray(const char*, OVN8::IRectangleEnumerator*)
{
    return kNotHandled;
}

int32_t LprDetector::SetMask(const char*, OVN8::IMask*)
{
    return kNotHandled;
}

// Gives the element's id with its polyline, or the id alone when the stored polyline is to be
// removed. No value at all means too many points, and the whole update is refused.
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
        // Tested before the point is added, so exactly 4096 points pass and one more is refused.
        if (points.size() == kMaxPolylinePoints)
            return std::nullopt;
        points.push_back(element->Current());
    }
    change.polyline.emplace(kind, closed, std::move(points));
    return change;
}

int32_t LprDetector::RefuseVisualElement(const std::string& property, const std::string& reason)
{
    OVN_LOG(logger, LogError, kLogFile, "SetVisualElement", "Refused visual element " + property + ": " + reason);
    return kNotAccepted;
}

// Works in stages: read the elements, check the limits, store the changes by id, then pass the
// full set to the configuration. An update carries only changes, so polylines it does not mention
// stay.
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
        const PropertyDeclaration* declared = FindProperty(property);
        // Names the detector does not know are still stored and limited below, though the answer
        // is NotHandled.
        const bool handled = declared != nullptr && declared->type == PropertyType::Polylines;
        if (handled && declared->id == PropertyId::SpeedCalcCalibArea) {
            for (const auto& change : changes) {
                // A NaN would break the ordering by which the calibration corners are sorted
                // later.
                if (change.polyline && !AllFinite(change.polyline->GetPoints()))
                    return RefuseVisualElement(property, "a point that is not a finite number");
            }
        }

        const auto found = geometryCollections.find(property);
        // Only a new name is refused at the limit; names already stored can still be updated.
        if (found == geometryCollections.end() && geometryCollections.size() >= kMaxVisualElementNames)
            return RefuseVisualElement(property,
                                       "more than " + std::to_string(kMaxVisualElementNames) + " visual element names");
        std::set<std::string> ids;
        if (found != geometryCollections.end()) {
            for (const auto& [id, polyline] : found->second->Items())
                ids.insert(id);
        }
        // Plays the changes through on the ids alone to learn the final count. With 255 stored,
        // two new and one removed give 256, which is allowed whatever their order.
        for (const auto& change : changes) {
            if (change.polyline)
                ids.insert(change.id);
            else
                ids.erase(change.id);
        }
        if (ids.size() > kMaxPolylinesPerProperty)
            return RefuseVisualElement(property,
                                       "more than " + std::to_string(kMaxPolylinesPerProperty) + " polylines in all");

        // All limits have been checked by now, so storing starts only here.
        auto& slot = geometryCollections[property];
        if (!slot)
            slot = std::make_unique<PolylineCollection>();
        for (auto& change : changes) {
            if (change.polyline)
                slot->Set(change.id, std::move(*change.polyline));
            else
                slot->Erase(change.id);
        }

        if (!handled)
            return kNotHandled;
        // The configuration takes whole lists, so the list is made again from everything stored
        // under this name.
        PolylineList polylines;
        for (const auto& [id, polyline] : slot->Items())
            polylines.push_back(polyline.GetPoints());
        settingsStale = true;
        // The crop region takes all polylines, the calibration area just the first in the
        // collection's order, or none when the last one was removed.
        if (declared->id == PropertyId::CropPolyline)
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
        // An advisor without this capability is treated like none, and the one held before is
        // dropped.
        if (newAdvisor != nullptr && (newAdvisor->GetCapabilities() & kAdviceCapability) != 0) {
            std::lock_guard lock(mutex);
            advisor = newAdvisor;
            OVN8::Analytics::AdviceRequest request{};
            // Follows the device set in the configuration at the moment the advisor arrives.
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
