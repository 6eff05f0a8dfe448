/*
 * Turns each frame into track reports: the plate detector reads it, live and finished tracks
 * become records, and tracks that stay away are ended. trackStates carries what is known of a
 * plate between frames, vehicleStates does so for vehicles without one, and frameHistory keeps
 * colour frames by label so that a vehicle can be examined in the frame where it was read. Process
 * stores the frame before Recognize runs, and Recognize feeds the plate detector before the other
 * steps, which build on its results. Flush closes what is still open.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <boost/thread/locks.hpp>

#include "Config/SpeedCalibration.h"
#include "Engines/EnginePool.h"
#include "Logging.h"
#include "Pipeline/FramePipeline.h"
#include "Pipeline/SdkFrames.h"

namespace LprVimora {

namespace {

using OVN8::Framework::LogWarning;

constexpr const char* kLogFile = "Detectors/VimoraLpr/src/VimoraEngine";
// Start value for the smallest-label searches: any real label is lower, so std::min replaces it at
// the first reading.
constexpr uint64_t kNoLabel = std::numeric_limits<uint64_t>::max();
constexpr uint64_t kArchiveStaleMs = 300;

// Whole percent, truncated. A float misses the decimal it stands for by up to half a
// unit in the last place (0.9f is 0.89999998), which must not cost a percent.
int32_t Quality(float reliability)
{
    constexpr double kFloatSlack = 100.0 * std::numeric_limits<float>::epsilon();
    const double percent = static_cast<double>(reliability) * 100.0;
    if (!(percent > 0)) // also NaN
        return 0;
    // For 0.9f the product is about 89.999998; the slack of about 0.000012 lifts it over 90, so
    // the floor gives 90. A reliability of 0.899 still gives 89, and anything above 1 is capped at
    // 100.
    return static_cast<int32_t>(std::min(std::floor(percent + kFloatSlack), 100.0));
}

// later - earlier when time moved forward, 0 otherwise.
uint64_t Elapsed(uint64_t later, uint64_t earlier)
{
    return later > earlier ? later - earlier : 0;
}

// A negative limit counts as exceeded at once. Otherwise the limit itself is still within bounds:
// with 2000, an elapsed time of 2000 fails and 2001 passes.
bool Exceeds(uint64_t elapsed, int32_t limit)
{
    return limit < 0 || elapsed > static_cast<uint64_t>(limit);
}

// Unlike Exceeds, reaching the limit is enough, and a limit of 0 or less is met on every call.
bool AtLeast(uint64_t elapsed, int32_t limit)
{
    return limit <= 0 || elapsed >= static_cast<uint64_t>(limit);
}

uint64_t Milliseconds(uint64_t microseconds)
{
    return static_cast<uint64_t>(static_cast<double>(microseconds) / 1000.0);
}

} // namespace

// rules is set from config, not from the parameter already moved away, so config has to be
// declared before rules in the class.
FramePipeline::FramePipeline(OVN8::ILogger* hostLogger, std::shared_ptr<const DetectorConfig> detectorConfig,
                             const EngineComponents& engineComponents)
    : logger(hostLogger), config(std::move(detectorConfig)), rules(KindRules::For(config->GetKind())),
      components(engineComponents), names(hostLogger), frameConverter(hostLogger, OvnCv::PixelFormatBgr24)
{
}

void FramePipeline::DropHeldFrames() noexcept
{
    frameHistory.Clear();
}

// Vehicles still in view start over with fresh attributes at the next VehicleStep.
void FramePipeline::ForgetVehicleTracks() noexcept
{
    vehicleStates.clear();
}

// Decides whether colour frames are made and kept at all. RecognizeVehicle depends on those
// frames, so its callers test this first.
bool FramePipeline::EarlyVehicle() const
{
    return config->GetEnableVehicleRecognition() && rules.recognizesVehicles;
}

// Divides by the plate detector's frame size: at 1920 x 1080 a rectangle at 960, 540 sized 192 x
// 108 becomes 0.5, 0.5, 0.1, 0.1. Without a valid size the result is an empty rectangle, not a
// division by zero.
NormRect FramePipeline::Normalize(const VimoraNumbers::Rect& rect) const
{
    const double width = components.PlateFrameSize().width;
    const double height = components.PlateFrameSize().height;
    if (width <= 0 || height <= 0)
        return {};
    return {rect.x / width, rect.y / height, rect.width / width, rect.height / height};
}

FrameReports FramePipeline::Process(OVN8::MFF::IPlanarBuffer& frame)
{
    const uint64_t now = frame.GetTimeStamp();
    if (!EarlyVehicle())
        return Recognize(MakeNativeFrame(frame), now);
    // The timestamp is the key under which RecognizeVehicle later finds this image through a
    // reading's frameLabel. The history owns the image, and the SDK frame below is made from that
    // stored copy.
    const IFrameBuffer& colour =
        frameHistory.Add(now, ConvertToCpuBuffer(frameConverter, frame, frameHistory.TakeSpare<CpuBuffer>()));
    return Recognize(MakeBgrFrame(colour, now), now);
}

FrameReports FramePipeline::Process(OVN8::MFF::ICompositeBuffer2& frame)
{
    const uint64_t now = frame.GetTimeStamp();
    if (!EarlyVehicle())
        return Recognize(MakeNativeFrame(frame), now);
    const IFrameBuffer& colour = frameHistory.Add(now, ConvertToGpuBuffer(frame, frameHistory.TakeSpare<GpuBuffer>()));
    return Recognize(MakeBgrFrame(colour, now), now);
}

// The build lock, when used, is held until the method returns, so no build can start in the middle
// of a frame. A skipped frame returns before any state changes; in particular, no track is counted
// as missed for it.
FrameReports FramePipeline::Recognize(const VimoraNumbers::Frame& frame, uint64_t now)
{
    // A GPU build must not share the device with recognition: skip the frame instead of waiting.
    boost::shared_lock<boost::shared_mutex> buildLock;
    if (components.UsesBuildLock()) {
        buildLock = boost::shared_lock<boost::shared_mutex>(BuildLock(), boost::try_to_lock);
        if (!buildLock.owns_lock())
            return {};
    }

    FrameReports result;
    auto& plateDetector = *components.PlateDetector();
    // The frame must be pushed before the live tracks are asked for, or they would lack its
    // readings. VehicleStep also relies on this order, since it reads the detector's current
    // plates.
    const std::vector<VimoraNumbers::TrackResult> finished = plateDetector.pushFrame(frame, result.label);
    const std::vector<VimoraNumbers::UnfinalizedTrack> live = plateDetector.unfinalizedTracks();

    TrackReports& records = result.reports;
    uint64_t smallestVehicleLabel = kNoLabel;
    if (config->GetEnableUnrecognizedPlates())
        VehicleStep(frame, now, records, smallestVehicleLabel);

    uint64_t smallestPlateLabel = kNoLabel;
    for (const auto& track : live)
        records.push_back(LiveTrack(track, now, smallestPlateLabel));
    for (const auto& track : finished)
        records.push_back(rules.reportsWhileTracking ? FinishedTrack(track, smallestPlateLabel)
                                                     : FinishedArchiveTrack(track));
    // Runs after the live tracks have set their seen flags and the finished ones have removed
    // their states; any earlier, tracks of this very frame would be counted as missing.
    AbsencePass(records);
    // Frames from the oldest label still in use onwards must stay for later vehicle recognition.
    // With no reading in use the cut-off is kNoLabel, so no frame is asked to be kept.
    if (EarlyVehicle())
        frameHistory.DropBefore(std::min(smallestPlateLabel, smallestVehicleLabel));
    return result;
}

// Updates the state of a track still in progress and tells its position in the record's target.
// The report is added at most once, when the force timeout has passed; until then hypotheses and
// vehicle attributes gather in the state.
TrackReport FramePipeline::LiveTrack(const VimoraNumbers::UnfinalizedTrack& track, uint64_t now,
                                     uint64_t& smallestPlateLabel)
{
    TrackReport record;
    record.trackId = track.trackId;
    auto [entry, inserted] = trackStates.try_emplace(track.trackId);
    TrackState& state = entry->second;
    // A track without readings still gets a state, but it is not marked as seen, so the absence
    // pass counts a miss for it.
    if (track.plates.empty())
        return record;
    // A track met for the first time is entered at its first reading, later calls work with the
    // newest. The label also goes into the minimum, so that this frame is still held when the
    // vehicle is recognized.
    const VimoraNumbers::PlateResult& working = inserted ? track.plates.front() : track.plates.back();
    smallestPlateLabel = std::min(smallestPlateLabel, working.frameLabel);

    // Seen even when its target has ended (an archive track gone stale): the absence pass
    // would otherwise end it again and again until the SDK finishes the track.
    state.seen = true;
    if (state.lifeState != LifeState::Ended) {
        state.lastRect = Normalize(track.plates.back().rect);
        if (!inserted)
            state.lifeState = LifeState::Continues;
        // With now at 10400 and the reading at 10000, 400 is over the limit of 300 and the target
        // ends. This record still carries the ended state; later ones have no target.
        if (rules.endsStaleTargets && Elapsed(now, working.frameLabel) > kArchiveStaleMs)
            state.lifeState = LifeState::Ended;
        record.target = TargetInfo{Normalize(working.rect), state.lifeState};
    }

    const int32_t quality = Quality(track.reliability);
    // Position has been told by now; only the report depends on the kind, on not having been sent
    // before and on the minimum quality.
    if (!rules.reportsWhileTracking || state.reported || quality < config->GetMinPlateAR())
        return record;
    if (!state.report) {
        state.report.emplace();
        // Set once, at the first reading good enough to report, so the force timeout counts from
        // there and not from the start of the track.
        state.report->timeBegin = working.frameLabel;
    }
    UpdateHypotheses(*state.report, track.fullText, quality, track, working);
    if (EarlyVehicle() && AtLeast(Elapsed(now, state.lastVehicleRecognition), config->GetVehicleDetectionPeriod())) {
        // Noted before the attempt, so one that finds no frame or no corners also waits a full
        // period before the next.
        state.lastVehicleRecognition = now;
        RecognizeVehicle(working.frameLabel, state.report->vehicle, &working.points, nullptr, track.plateCountry,
                         track.doubleLine, track.plateType);
    }
    if (Exceeds(Elapsed(now, state.report->timeBegin), config->GetForceReportTimeout())) {
        // The record gets a copy. The state stays until the track ends, and the flag keeps
        // FinishedTrack and Flush from reporting it again.
        record.report = state.report;
        state.reported = true;
    }
    return record;
}

// Ends the target and gives the report unless LiveTrack already did. The last reading can still
// add a hypothesis, but if it is too poor, whatever was gathered before is reported unchanged.
TrackReport FramePipeline::FinishedTrack(const VimoraNumbers::TrackResult& track, uint64_t& smallestPlateLabel)
{
    TrackReport record;
    record.trackId = track.trackId;
    if (!track.plates.empty())
        record.target = TargetInfo{Normalize(track.plates.back().rect), LifeState::Ended};
    const auto found = trackStates.find(track.trackId);
    if (found == trackStates.end() || track.plates.empty()) {
        // Already ended by absence or a flush: its end was told, its report given.
        if (found != trackStates.end())
            trackStates.erase(found);
        return record;
    }
    TrackState& state = found->second;
    if (!state.reported) {
        const VimoraNumbers::PlateResult& last = track.plates.back();
        smallestPlateLabel = std::min(smallestPlateLabel, last.frameLabel);
        const int32_t quality = Quality(last.reliability);
        if (quality >= config->GetMinPlateAR()) {
            if (!state.report)
                state.report.emplace();
            UpdateHypotheses(*state.report, last.text, quality, track, last);
            if (EarlyVehicle())
                RecognizeVehicle(last.frameLabel, state.report->vehicle, &last.points, nullptr, track.plateCountry,
                                 track.doubleLine, track.plateType);
            // Speed needs two readings and is worked out only here, over the whole track, so a
            // report sent early by the force timeout carries none.
            if (config->speedEnabled() && speedEstimator && track.plates.size() >= 2)
                state.report->speed =
                    speedEstimator->CalculateSpeed(track, Milliseconds(track.plates.front().timestampMicrosecond),
                                                   Milliseconds(last.timestampMicrosecond));
        }
        record.report = state.report;
    }
    trackStates.erase(found);
    return record;
}

// Builds the report afresh from the finished track's readings, since archive kinds gather nothing
// while tracking. The track as a whole must reach the minimum quality, and then each reading on
// its own.
TrackReport FramePipeline::FinishedArchiveTrack(const VimoraNumbers::TrackResult& track)
{
    TrackReport record;
    record.trackId = track.trackId;
    trackStates.erase(track.trackId);
    const int32_t minQuality = config->GetMinPlateAR();
    if (track.plates.empty() || Quality(track.reliability) < minQuality)
        return record;

    PlateReport report;
    report.timeBegin = track.plates.front().frameLabel;
    for (const auto& plate : track.plates) {
        // Readings are taken only up to the timeout after the first one: with a limit of 2000 and
        // a start at 5000, a reading at 7000 counts and one at 7001 ends the loop.
        if (Exceeds(Elapsed(plate.frameLabel, report.timeBegin), config->GetForceReportTimeout()))
            break;
        const int32_t quality = Quality(plate.reliability);
        if (quality >= minQuality)
            UpdateHypotheses(report, plate.text, quality, track, plate);
    }
    if (report.hypotheses.empty())
        return record;
    report.direction = names.GetDirection(track.vehicleDirection);
    record.report = std::move(report);
    return record;
}

// Keeps one hypothesis per plate text, holding the details of its best reading. For the same text
// at 80, 85 and 85, the second replaces the first and the third changes nothing. The report's
// timeEnd moves only with such an improvement, not with every reading.
void FramePipeline::UpdateHypotheses(PlateReport& report, const std::string& text, int32_t quality,
                                     const VimoraNumbers::PlateTrackBase& track,
                                     const VimoraNumbers::PlateResult& plate) const
{
    PlateHypothesis& hypothesis = report.hypotheses[text];
    if (hypothesis.quality >= quality)
        return;
    const auto [plateType, plateTypeName] = names.GetPlateType(track.plateType);
    hypothesis.quality = quality;
    hypothesis.country = names.GetPlateCountry(track.plateCountry);
    hypothesis.timeBest = plate.frameLabel;
    hypothesis.rect = Normalize(plate.rect);
    hypothesis.plateType = plateType;
    hypothesis.plateTypeName = plateTypeName;
    hypothesis.plateState = names.GetPlateState(track);
    hypothesis.plateColor = names.GetPlateColor(track);
    report.timeEnd = plate.frameLabel;
}

void FramePipeline::AbsencePass(TrackReports& records)
{
    for (auto entry = trackStates.begin(); entry != trackStates.end();) {
        TrackState& state = entry->second;
        if (state.seen) {
            state.seen = false;
            ++entry;
            continue;
        }
        // The first miss is tolerated and the second ends the target at its last known position.
        // Misses add up over the life of the state.
        if (++state.missCount > 1) {
            TrackReport record;
            record.trackId = entry->first;
            record.target = TargetInfo{state.lastRect, LifeState::Ended};
            records.push_back(std::move(record));
            // Erasing yields the next entry, which keeps the loop valid while the map shrinks.
            entry = trackStates.erase(entry);
        } else {
            ++entry;
        }
    }
}

// Follows vehicles and reports the finished ones that never got a plate; those with a plate are
// left to the plate tracks. The detector gets the current plates along with the frame, and its
// mark is passed on when asking for live tracks, so the push comes first.
void FramePipeline::VehicleStep(const VimoraNumbers::Frame& frame, uint64_t now, TrackReports& records,
                                uint64_t& smallestVehicleLabel)
{
    uint64_t mark = 0;
    const std::vector<VimoraNumbers::VehicleTrack> finished =
        components.VehicleDetector()->pushFrame(frame, components.PlateDetector()->currentPlates(), mark);
    const std::vector<VimoraNumbers::VehicleTrack> live = components.VehicleDetector()->unfinalizedTracks(mark);

    for (const auto& track : live) {
        if (track.vehicles.empty())
            continue;
        const VimoraNumbers::Vehicle& last = track.vehicles.back();
        // Taken before the plate test, so the frames of vehicles with a plate are kept as well.
        smallestVehicleLabel = std::min(smallestVehicleLabel, last.frameLabel);
        if (track.hasTrackLicensePlate)
            continue;
        auto [entry, inserted] = vehicleStates.try_emplace(track.trackVehicleId);
        VehicleState& state = entry->second;
        if (inserted)
            state.attributes.emplace();
        if (EarlyVehicle() &&
            AtLeast(Elapsed(now, state.lastVehicleRecognition), config->GetVehicleDetectionPeriod())) {
            state.lastVehicleRecognition = now;
            RecognizeVehicle(last.frameLabel, state.attributes, nullptr, &last.rect,
                             VimoraNumbers::PlateCountry::NotNumber, false, VimoraNumbers::RussianNumberType::Unknown);
        }
    }

    for (const auto& track : finished) {
        if (track.vehicles.empty()) {
            vehicleStates.erase(track.trackVehicleId);
            continue;
        }
        const VimoraNumbers::Vehicle& first = track.vehicles.front();
        const VimoraNumbers::Vehicle& last = track.vehicles.back();
        smallestVehicleLabel = std::min(smallestVehicleLabel, last.frameLabel);
        if (track.hasTrackLicensePlate) {
            vehicleStates.erase(track.trackVehicleId);
            continue;
        }
        PlateReport report;
        report.timeBegin = first.frameLabel;
        report.timeEnd = last.frameLabel;
        report.unrecognized = UnrecognizedVehicle{Normalize(first.rect), Normalize(last.rect),
                                                  Normalize(track.bestVehicle.rect), track.bestVehicle.frameLabel};
        // Starts from the best attributes seen while the vehicle was live. The look at the last
        // frame below can only improve on them, because RecognizeVehicle overwrites nothing with a
        // lower confidence.
        if (const auto state = vehicleStates.find(track.trackVehicleId); state != vehicleStates.end())
            report.vehicle = state->second.attributes;
        if (EarlyVehicle())
            RecognizeVehicle(last.frameLabel, report.vehicle, nullptr, &last.rect,
                             VimoraNumbers::PlateCountry::NotNumber, false, VimoraNumbers::RussianNumberType::Unknown);
        if (config->speedEnabled() && speedEstimator && track.vehicles.size() >= 2)
            report.speed = speedEstimator->CalculateSpeed(track, Milliseconds(first.timestampMicrosecond),
                                                          Milliseconds(last.timestampMicrosecond));
        const float quality = report.vehicle ? report.vehicle->quality : 0.0f;
        // The quality must be above the minimum, not equal to it: with a minimum of 0, a vehicle
        // whose model was never recognized has quality 0 and is not reported.
        if (quality > config->GetMinVehicleQuality()) {
            TrackReport record;
            record.trackId = track.trackVehicleId;
            record.report = std::move(report);
            records.push_back(std::move(record));
        }
        vehicleStates.erase(track.trackVehicleId);
    }
}

// Examines the vehicle in the stored frame with this label and keeps the result if it beats what
// attributes already holds. Exactly one source of position is needed: plate corners, from which
// the vehicle's rectangle is derived, or vehicleRect, which is dereferenced when the corners are
// null.
void FramePipeline::RecognizeVehicle(uint64_t label, std::optional<VehicleAttributes>& attributes,
                                     const std::vector<VimoraNumbers::Point>* plateCorners,
                                     const VimoraNumbers::Rect* vehicleRect, VimoraNumbers::PlateCountry country,
                                     bool doubleLine, VimoraNumbers::RussianNumberType plateType)
{
    // Null when the history no longer holds this label; the attributes then stay untouched.
    const IFrameBuffer* colour = frameHistory.Find(label);
    const auto& vehicleRecognizer = components.VehicleRecognizer();
    if (colour == nullptr || !vehicleRecognizer)
        return;
    // A reading without corners gives no vehicle position to look at.
    if (plateCorners != nullptr && plateCorners->empty())
        return;
    const VimoraNumbers::Frame frame = MakeBgrFrame(*colour, label);
    const VimoraNumbers::Rect rect =
        plateCorners ? vehicleRecognizer->vehicleRectByPlate(frame, *plateCorners, 0, country, doubleLine, plateType)
                     : *vehicleRect;
    const std::vector<VimoraNumbers::BrandModel> hypotheses = vehicleRecognizer->brandModel(frame, rect, country);
    const VimoraNumbers::BrandModel* best = nullptr;
    for (const auto& hypothesis : hypotheses)
        if (best == nullptr || hypothesis.confidence > best->confidence)
            best = &hypothesis;
    const std::string colourName = vehicleRecognizer->color(frame, rect);
    std::optional<VimoraNumbers::HeadlightStatusV2> headlights;
    if (plateCorners)
        headlights =
            vehicleRecognizer->headlights(frame, *plateCorners, 0, country, doubleLine, plateType, 0.5f, 0.95f, 0.6f);

    if (!attributes)
        attributes.emplace();
    // Class, brand, model, colour and headlights are replaced together, so they describe the same
    // look: 0.5 after 0.6 changes nothing, 0.8 replaces them. Headlights not read this time keep
    // their earlier value. The negated test also turns away NaN.
    if (best == nullptr || !(best->confidence > attributes->quality))
        return;
    const auto [vehicleClass, vehicleClassName] = names.GetVehicleType(best->type);
    attributes->vehicleClass = vehicleClass;
    attributes->vehicleClassName = vehicleClassName;
    attributes->brand = best->brand;
    attributes->model = best->model;
    attributes->quality = best->confidence;
    attributes->color = colourName;
    if (headlights)
        attributes->headlights = names.GetHeadlightsStatus(*headlights);
}

// Finalizes every open track, ending its target and giving a report not yet sent. Kinds that do
// not report while tracking get only the ended targets. No vehicle is recognized and no speed
// estimated here.
FrameReports FramePipeline::Flush()
{
    if (!components.PlateDetector())
        return {};
    boost::shared_lock<boost::shared_mutex> buildLock;
    // Waits for a running build where Recognize would skip, since returning early would leave the
    // tracks open.
    if (components.UsesBuildLock())
        buildLock = boost::shared_lock<boost::shared_mutex>(BuildLock());

    const std::vector<VimoraNumbers::TrackResult> tracks = components.PlateDetector()->finalizeTracks();
    FrameReports result;
    TrackReports& records = result.reports;
    for (const auto& track : tracks) {
        TrackReport record;
        record.trackId = track.trackId;
        if (track.plates.empty()) {
            records.push_back(std::move(record));
            continue;
        }
        const VimoraNumbers::PlateResult& last = track.plates.back();
        result.label = last.frameLabel;
        record.target = TargetInfo{Normalize(last.rect), LifeState::Ended};
        const auto found = trackStates.find(track.trackId);
        if (rules.reportsWhileTracking && found != trackStates.end() && !found->second.reported) {
            TrackState& state = found->second;
            const int32_t quality = Quality(last.reliability);
            if (quality >= config->GetMinPlateAR()) {
                if (!state.report)
                    state.report.emplace();
                UpdateHypotheses(*state.report, last.text, quality, track, last);
            }
            record.report = state.report;
        }
        records.push_back(std::move(record));
    }
    // States without a finalized track go too. Should the SDK return one of these tracks later,
    // FinishedTrack finds no state and sends no second report.
    trackStates.clear();
    return result;
}

void FramePipeline::SetUpSpeed(const SpeedSettings& settings)
{
    if (!rules.estimatesSpeed)
        return;
    // The old estimator goes first, so a failure below leaves speed off instead of measuring with
    // an outdated area. Reports test the pointer before using it.
    speedEstimator.reset();
    const int32_t frameWidth = settings.frame.width;
    const int32_t frameHeight = settings.frame.height;
    const auto points = OrderCalibrationArea(settings.area, frameWidth, frameHeight);
    if (!points) {
        OVN_LOG(logger, LogWarning, kLogFile, "SetUpSpeed",
                "Speed calibration area has fewer than four points; speed estimation is off.");
        return;
    }
    auto estimator = std::make_unique<VimoraNumbers::VehicleVelocity>();
    if (!estimator->InitWithRect(*points, settings.areaWidth, settings.areaHeight, frameWidth, frameHeight,
                                 SpeedExcludeRules())) {
        OVN_LOG(logger, LogWarning, kLogFile, "SetUpSpeed",
                "Speed estimation could not be set up; speed estimation is off.");
        return;
    }
    // Installed only once initialised, so the other methods never meet an estimator that is half
    // set up.
    speedEstimator = std::move(estimator);
}

} // namespace LprVimora
