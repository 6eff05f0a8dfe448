// Runs the SDK over generated road scenes (and the real photographs and plate crops when
// present) and prints read rates, detection recall/precision, direction and speed
// accuracy, and the cost of a frame on one core, finder and reader apart.
//
// usage: bench_sdk [--quick] [--scenes N] [--photos DIR] [--crops DIR]
//                  [--fps F] [--first-seed S] [--speed-dump FILE] [--photos-only | --scenes-only | --demo]
//                  [--networks DIR] [--verbose]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Image/FrameImage.h"
#include "Networks/NetworkModels.h"
#include "Plates/PlateFinder.h"
#include "Plates/PlateReader.h"
#include "Plates/PlateVerifier.h"
#include "SceneGen/SceneGenerator.h"
#include "VimoraNumbers/VimoraNumbers.h"

using namespace VimoraNumbers;
using Clock = std::chrono::steady_clock;

namespace {

// Counts the fewest single-character insertions, deletions and substitutions that turn one string
// into the other, keeping only one row of the usual table. "AB12" against "A812" gives 1. An empty
// string costs the length of the other one.
int Distance(const std::string& a, const std::string& b)
{
    std::vector<int> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Holds the cell up and to the left of the one being filled. The row is overwritten in
        // place, so that value must be saved before it is lost, and `up` does this for the next
        // column.
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const int up = row[j];
            // The three choices are dropping a character of a, inserting one of b, and keeping or
            // replacing. Here row[j] is still the previous row's value while row[j - 1] already
            // belongs to this one.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// One less the edit distance per true character: one wrong character of four gives 0.75. The floor
// at 0 matters because a reading much longer than the truth can need more edits than the truth has
// characters.
double CharAccuracy(const std::string& read, const std::string& truth)
{
    return truth.empty() ? 0 : std::max(0.0, 1.0 - static_cast<double>(Distance(read, truth)) / truth.size());
}

// Area shared by two boxes over the area they cover together, from 0 for no overlap to 1 for the
// same box. Two 100x20 boxes shifted by 50 across share 1000 of 3000, so 0.33.
double IoU(const cv::Rect& a, const cv::Rect& b)
{
    const double inter = (a & b).area();
    // The test for a positive intersection also covers empty boxes, whose union could be zero.
    return inter > 0 ? inter / (a.area() + b.area() - inter) : 0;
}

// The fixed rule that keeps part of each data set out of training: FNV-1a of the file name.
uint32_t Fnv1a(const std::string& name)
{
    // The XOR comes before the multiply, and the product wraps modulo 2^32. Any change here moves
    // files between the held-out and trained sets, and the figures would no longer mean what their
    // titles say.
    uint32_t h = 0x811C9DC5u;
    // Bytes are taken as unsigned so that a name with characters above 127 hashes alike whether
    // plain char is signed or not.
    for (unsigned char c : name)
        h = (h ^ c) * 0x01000193u;
    return h;
}

// About half of the photographs have an odd hash and count as held out. The name must be hashed
// just as truth.tsv spells it, without the folder, or the split changes.
bool PhotoHeldOut(const std::string& file)
{
    return Fnv1a(file) % 2 == 1;
}

// About one crop in five is held out, a different share from the photographs, so the two rules
// can't be swapped.
bool CropHeldOut(const std::string& file)
{
    return Fnv1a(file) % 5 == 0;
}

// Share of a US plate crop's width and of its height on each side that lies beyond the plate.
constexpr float cropMarginX = 0.015f, cropMarginY = 0.03f;

// What a host hands the SDK for a picture: its luma in video range, black at 16 and white at 235.
void VideoLuma(const cv::Mat& grey, cv::Mat& luma)
{
    // A linear map with rounding: 0 becomes 16, 255 becomes 235, and 128 becomes 128 * 219 / 255 +
    // 16, about 126.
    grey.convertTo(luma, CV_8U, (Internal::videoWhite - Internal::videoBlack) / 255.0, Internal::videoBlack);
}

cv::Rect ToCv(const Rect& r)
{
    return {r.x, r.y, r.width, r.height};
}

// The scenes' countries by their names in the truth.
const std::map<std::string, PlateCountry>& SceneCountries()
{
    static const std::map<std::string, PlateCountry> known = {
        {"Russia", PlateCountry::Russia}, {"Germany", PlateCountry::Germany},
        {"France", PlateCountry::France}, {"Poland", PlateCountry::Poland},
        {"Spain", PlateCountry::Spain},   {"Netherlands", PlateCountry::Netherlands},
        {"USA", PlateCountry::USA},       {"Brazil", PlateCountry::Brazil}};
    return known;
}

// Names missing from the table are dropped without a word, so a new scene country must be added to
// SceneCountries() before the detector and the reader are told of it.
std::vector<PlateCountry> CountriesByName(const std::vector<std::string>& names)
{
    std::vector<PlateCountry> out;
    for (const auto& n : names)
        if (SceneCountries().count(n))
            out.push_back(SceneCountries().at(n));
    // Sorting by enum value makes the list independent of the order in which the scene names its
    // countries.
    std::sort(out.begin(), out.end());
    return out;
}

// Searches the table backwards, by value. Countries the scenes don't use come out as "other"; the
// result serves only the printed speed notes.
std::string CountryName(PlateCountry country)
{
    for (const auto& [name, value] : SceneCountries())
        if (value == country)
            return name;
    return "other";
}

// The committed networks unless --networks names a folder of candidates (manifests beside their files).
std::string networksDir = OVN_NETWORKS_DIR;

std::shared_ptr<ILicensePlateDetector> MakeDetector(const std::vector<PlateCountry>& countries)
{
    // networksDir is read at the moment of the call, so the command line must have been parsed by
    // then.
    auto engine =
        VimoraRecognitionFactory::buildInferenceEngine(countries, 0, networksDir, "", NNPreferredBackend::CPU, 0, true);
    // prepare() is called before the detector is handed out, which keeps its cost outside the
    // per-frame timings in RunScene.
    auto detector = VimoraRecognitionFactory::buildLicensePlateDetector(engine, 0, RecognizerType::CPU, {});
    detector->prepare();
    return detector;
}

// Share of exact readings among plate readings of each reliability quarter: honest
// reliabilities rise with the share.
struct Calibration {
    int count[4] = {};
    int exact[4] = {};
    void Add(float reliability, bool right)
    {
        // Truncation picks the quarter: 0.49 * 4 = 1.96 goes to bin 1 and 0.5 to bin 2. A
        // reliability of exactly 1 would give 4, which the clamp puts in the last bin.
        const int bin = std::clamp(static_cast<int>(reliability * 4), 0, 3);
        ++count[bin];
        exact[bin] += right;
    }
    std::string Text() const
    {
        std::string out;
        for (int b = 0; b < 4; ++b) {
            // Room to spare: even a ten-digit count makes a piece of only 32 characters.
            char line[64];
            // An empty quarter prints a share of 0.00 with a count of 0, so read the share
            // together with its count.
            std::snprintf(line, sizeof line, " [%.2f-%.2f) %.2f of %d;", b / 4.0, (b + 1) / 4.0,
                          count[b] ? static_cast<double>(exact[b]) / count[b] : 0.0, count[b]);
            out += line;
        }
        return out;
    }
};

// Running sums over all the scenes given the same object. Nothing here is an average; PrintScenes
// does the dividing, so a new field must be something that can be added up from scene to scene.
struct Totals {
    // tracked counts vehicles that got a track of their own. Finished tracks left over are split
    // between duplicates and falseTracks.
    int vehicles = 0, exact = 0, tracked = 0, directionRight = 0, directionKnown = 0, falseTracks = 0, duplicates = 0;
    // Vehicles whose plate shows whole and of readable size on at least one frame fed: a thinned
    // stream may never show a fast vehicle at all.
    int inView = 0, exactInView = 0;
    // Sums of per-vehicle fractions, with the worst single case beside them. Speed errors are
    // relative to the true speed, so 0.1 means ten per cent.
    double charAccuracy = 0, speedErrorSum = 0, speedErrorMax = 0;
    double roadSpeedErrorSum = 0, roadSpeedErrorMax = 0; // as if plates moved on the road: no height allowed for
    int speeds = 0, heightsAssumed = 0;
    std::vector<std::string> speedNotes;
    // The first pair gives recall and counts only plates of readable size; the second gives
    // precision and counts every plate reported on a frame.
    int truthBoxes = 0, foundBoxes = 0, reported = 0, reportedRight = 0;
    // seconds covers the calls to the SDK itself. The finder, verifier and reader times come from
    // a separate repeat of the work, so they need not add up to it.
    double seconds = 0, referenceSeconds = 0, finderSeconds = 0, verifierSeconds = 0, readerSeconds = 0;
    int frames = 0, candidates = 0, keptCandidates = 0;
    // Holds more than wrong readings: vehicles not found, duplicates and false tracks are noted
    // here too, all for the verbose listing.
    std::vector<std::string> misreads;
    Calibration calibration;
    int sure = 0, sureRight = 0;
};

const Internal::PlateNetworks& Networks()
{
    // Loaded once, on the first call, and shared from then on. A later change of networksDir has
    // no effect here, so the first call must follow the parsing of the arguments.
    static const auto networks = Internal::PlateNetworks::Load(networksDir);
    return *networks;
}

// Where each speed-measured track is written for study away from the SDK: the scene's camera and
// calibration, the track as the SDK gave it and the plate's true corners on the same frames.
std::ofstream speedDump;

// feedEvery: only every so many frames reach the SDK, as from a thinned, slow stream.
void RunScene(const SceneGen::SceneConfig& config, Totals& t, int feedEvery = 1)
{
    // Works in three passes: feed the frames while collecting tracks and per-frame detection
    // figures, then give each true vehicle its best track and score text, direction and speed, and
    // last sort the tracks that no vehicle claimed. The later passes need `finished` complete, so
    // they can't be merged into the frame loop.
    SceneGen::SceneGenerator generator(config);
    const auto& truth = generator.Truth();
    const auto countries = CountriesByName(truth.config.countries);
    auto detector = MakeDetector(countries);
    // The same work again, step by step, to tell the finder's, the verifier's and the reader's costs apart.
    Internal::PlateFinder finder(Networks().finder);
    Internal::PlateVerifier verifier(Networks().verifier);
    Internal::PlateReader reader(Networks().reader, countries);
    // The limit grows with the frame: about 54 pixels at a width of 1280 and about 81 at 1920.
    const double minWidth = 0.042 * config.width; // smaller plates are not expected to be read
    const auto readable = [minWidth](const SceneGen::PlateSighting& s) {
        return !s.occluded && s.box.width >= minWidth;
    };

    // The text scored for a vehicle comes from here, not from the finished track. Each frame
    // overwrites the entry, so the last consensus seen while the track was live is what counts.
    std::map<int, std::string> lastText; // track id -> latest consensus
    // Filled both by pushFrame as tracks end and by finalizeTracks after the last frame. Keyed by
    // track id, so a track delivered again would replace its earlier entry.
    std::map<int, TrackResult> finished;
    std::vector<PlateResult> readings; // every frame's, for what a vehicle with no track was read as
    cv::Mat bgr, grey, luma, reference;
    std::vector<Internal::PlateCandidate> kept; // what the verifier passes to the reader, as in the detector
    uint64_t label = 0;
    while (generator.Next(bgr)) {
        const int index = generator.FrameIndex() - 1;
        // Skipped frames are still generated, since the scene has to move on, but they enter no
        // count or timing. With feedEvery at 3, frames 0, 3 and 6 are fed.
        if (index % feedEvery != 0)
            continue;
        cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
        VideoLuma(grey, luma);
        // The time comes from the frame's place in the full scene, so a thinned stream keeps its
        // true intervals and speeds stay right. Readings are later matched to sightings by this
        // same time in milliseconds.
        const uint64_t ms = generator.FrameTimeMs(index);
        const Frame frame(luma.data, luma.cols, luma.rows, static_cast<int32_t>(luma.step), FrameDevice::Host,
                          FrameColor::Native, ms, ms * 1000);
        // The timed stretch holds the push and both queries, the full round of calls made here for
        // each frame. Converting the colours and the range stays outside it.
        auto t0 = Clock::now();
        auto done = detector->pushFrame(frame, label);
        auto live = detector->unfinalizedTracks();
        auto current = detector->currentPlates();
        auto t1 = Clock::now();
        // Reference in the same run: one copy of the frame, the least any reader must do.
        grey.copyTo(reference);
        auto t2 = Clock::now();
        // The repeat runs on the full-range grey picture, while the SDK was given the video-range
        // one.
        const auto& candidates = finder.Find(grey);
        auto t3 = Clock::now();
        kept.clear();
        for (const auto& c : candidates)
            if (verifier.Keeps(grey, c))
                kept.push_back(c);
        auto t4 = Clock::now();
        // The readings are thrown away; only the time they take is wanted. Scores come from the
        // SDK's own results.
        for (const auto& c : kept)
            reader.Read(grey, c);
        auto t5 = Clock::now();
        // Neighbouring time points close one stage and open the next, so a step added between two
        // of them is charged to the stage it falls in.
        t.seconds += std::chrono::duration<double>(t1 - t0).count();
        t.referenceSeconds += std::chrono::duration<double>(t2 - t1).count();
        t.finderSeconds += std::chrono::duration<double>(t3 - t2).count();
        t.verifierSeconds += std::chrono::duration<double>(t4 - t3).count();
        t.readerSeconds += std::chrono::duration<double>(t5 - t4).count();
        t.candidates += static_cast<int>(candidates.size());
        t.keptCandidates += static_cast<int>(kept.size());
        ++t.frames;
        for (auto& d : done)
            finished[d.trackId] = std::move(d);
        for (const auto& u : live)
            lastText[u.trackId] = u.fullText;

        // Detection on this frame.
        std::vector<cv::Rect> expected;
        for (const auto& v : truth.vehicles)
            for (const auto& s : v.sightings)
                if (s.frame == index && readable(s))
                    expected.push_back(s.box);
        // Only whole plates of readable size are owed by the finder. Smaller or hidden ones don't
        // lower recall when missed.
        t.truthBoxes += static_cast<int>(expected.size());
        // A true plate counts as found when some reading overlaps it by at least half, whatever
        // text was read.
        for (const auto& e : expected)
            if (std::any_of(current.begin(), current.end(),
                            [&](const PlateResult& p) { return IoU(ToCv(p.rect), e) >= 0.5; }))
                ++t.foundBoxes;
        for (const auto& p : current) {
            // Any truthful plate counts, readable size or not, hidden in part or not.
            bool right = false, exact = false;
            for (const auto& v : truth.vehicles)
                for (const auto& s : v.sightings)
                    if (s.frame == index && IoU(ToCv(p.rect), s.box) >= 0.5) {
                        right = true;
                        // Reached only when the boxes match, so the right text in the wrong place
                        // is not an exact reading.
                        exact = exact || p.text == v.plate.text;
                    }
            ++t.reported;
            t.reportedRight += right;
            readings.push_back(p);
            t.calibration.Add(p.reliability, exact);
            if (p.reliability >= 0.5f) {
                ++t.sure;
                t.sureRight += right;
            }
        }
    }
    // Tracks still open after the last frame arrive only here. Without this, vehicles in view at
    // the end of the scene would count as not found.
    for (auto& d : detector->finalizeTracks())
        finished[d.trackId] = std::move(d);

    VehicleVelocity velocity;
    std::vector<PointF> corners;
    for (const auto& c : truth.calibration.corners)
        corners.push_back({c.x, c.y});
    velocity.InitWithRect(corners, static_cast<float>(truth.calibration.widthM),
                          static_cast<float>(truth.calibration.lengthM), config.width, config.height,
                          {true, 4.0f, 100, 100000});
    // The calibration's own mapping onto the road, to show what allowing for plate height is worth.
    const auto widthM = static_cast<float>(truth.calibration.widthM),
               lengthM = static_cast<float>(truth.calibration.lengthM);
    // Pairs the corners by position with (0,0), (width,0), (width,length) and (0,length) in
    // metres, so the order of the calibration's corners matters.
    const cv::Mat toRoad = cv::getPerspectiveTransform(
        std::vector<cv::Point2f>(truth.calibration.corners.begin(), truth.calibration.corners.end()),
        std::vector<cv::Point2f>{{0, 0}, {widthM, 0}, {widthM, lengthM}, {0, lengthM}});
    // Straight-line distance on the road between the first and last plate centres, over the time
    // between them: 10 m in 0.5 s gives 20 m/s. A plate above the road is projected to a point
    // beyond it, so this tends to read high: with the camera at 6 m and the plate at 0.5 m, by 6 /
    // 5.5, about 9%. The track needs two readings at different times.
    const auto roadSpeed = [&](const TrackResult& track) {
        const auto centre = [](const Rect& r) { return cv::Point2f(r.x + r.width / 2.f, r.y + r.height / 2.f); };
        std::vector<cv::Point2f> road;
        cv::perspectiveTransform(
            std::vector<cv::Point2f>{centre(track.plates.front().rect), centre(track.plates.back().rect)}, road,
            toRoad);
        const double seconds =
            (track.plates.back().timestampMicrosecond - track.plates.front().timestampMicrosecond) / 1e6;
        return cv::norm(road[1] - road[0]) / seconds;
    };

    // A reading on one of a vehicle's sightings, and how verbose lists it.
    const auto onSighting = [](const PlateResult& p, const SceneGen::PlateSighting& s) {
        // The time must match exactly, while an overlap of 0.3 is enough. This is looser than the
        // 0.5 asked of detections, because here it only has to tell which vehicle a reading
        // belongs to.
        return s.timeMs == p.frameLabel && IoU(ToCv(p.rect), s.box) >= 0.3;
    };
    // Gives the text and the reliability in whole per cent, cut rather than rounded, such as "
    // AB123:87". The leading space lets entries be joined as they are.
    const auto listed = [](const PlateResult& p) {
        return " " + p.text + ":" + std::to_string(static_cast<int>(p.reliability * 100));
    };

    std::map<int, int> trackOwner; // track id -> vehicle index
    for (std::size_t vi = 0; vi < truth.vehicles.size(); ++vi) {
        const auto& v = truth.vehicles[vi];
        ++t.vehicles;
        // Uses the same frame rule as the feeding loop, so a vehicle that was readable only on
        // skipped frames is not counted as in view.
        const bool inView = std::any_of(v.sightings.begin(), v.sightings.end(), [&](const SceneGen::PlateSighting& s) {
            return s.frame % feedEvery == 0 && readable(s);
        });
        t.inView += inView;
        // The track that shares the most sightings with this vehicle is its track.
        int bestTrack = -1, bestShared = 0;
        for (const auto& [id, track] : finished) {
            int shared = 0;
            for (const auto& p : track.plates)
                for (const auto& s : v.sightings)
                    if (onSighting(p, s))
                        ++shared;
            // Starting from 0 with a strict comparison means that a track sharing no sighting is
            // never chosen. On a tie the lower track id stays, as the map is walked in order.
            if (shared > bestShared) {
                bestShared = shared;
                bestTrack = id;
            }
        }
        // A vehicle without a track adds nothing to the sums but is still in `vehicles`, so it
        // lowers the read rate and the mean character accuracy. The note lists any single-frame
        // readings of it, which tells a plate never read from one read but never tracked.
        if (bestTrack < 0) {
            std::string seen;
            for (const auto& p : readings)
                for (const auto& s : v.sightings)
                    if (onSighting(p, s))
                        seen += listed(p) + " (frame " + std::to_string(s.frame) + ")";
            t.misreads.push_back(v.plate.text + " (" + v.plate.country + "): not found" +
                                 (inView ? "" : ", never whole and of readable size on a frame fed") +
                                 (seen.empty() ? "" : ", read on its frames" + seen));
            continue;
        }
        trackOwner[bestTrack] = static_cast<int>(vi);
        ++t.tracked;
        const auto& track = finished.at(bestTrack);
        // A track that was never seen live has no entry, so this makes an empty text, which then
        // counts as a misread with a character accuracy of 0.
        const std::string& text = lastText[bestTrack];
        t.exact += text == v.plate.text;
        t.exactInView += inView && text == v.plate.text;
        if (text != v.plate.text) {
            std::string read;
            for (const auto& p : track.plates)
                read += listed(p);
            t.misreads.push_back(v.plate.text + " (" + v.plate.country + ") read " + text + " from" + read);
        }
        t.charAccuracy += CharAccuracy(text, v.plate.text);
        // Any direction in the truth other than "incoming" is taken as outgoing.
        const auto wanted = v.direction == "incoming" ? VehicleDirection::Incoming : VehicleDirection::Outgoing;
        // An unknown direction is not right either, so it lowers the accuracy, which is taken over
        // all tracked vehicles.
        t.directionKnown += track.vehicleDirection != VehicleDirection::Unknown;
        t.directionRight += track.vehicleDirection == wanted;
        // Speed needs a start and an end; a track with a single reading is left out of the speed
        // figures.
        if (track.plates.size() >= 2) {
            // Timestamps are in microseconds and the estimate is asked for in milliseconds, over
            // the track's whole span.
            const auto estimate = velocity.EstimateSpeed(track, track.plates.front().timestampMicrosecond / 1000,
                                                         track.plates.back().timestampMicrosecond / 1000);
            const double speed = estimate.metersPerSecond;
            // Without a positive speed there is nothing to compare, so the track joins neither the
            // error sums nor their count.
            if (speed > 0) {
                // Relative error: 22 m/s measured against a true 20 gives 0.10.
                const double error = std::abs(speed - v.speedMps) / v.speedMps;
                t.speedErrorSum += error;
                t.speedErrorMax = std::max(t.speedErrorMax, error);
                const double road = roadSpeed(track);
                const double roadError = std::abs(road - v.speedMps) / v.speedMps;
                t.roadSpeedErrorSum += roadError;
                t.roadSpeedErrorMax = std::max(t.roadSpeedErrorMax, roadError);
                t.heightsAssumed += estimate.plateHeightAssumed;
                ++t.speeds;
                char note[240];
                // The percentages keep their sign, unlike the summed errors, so a note shows
                // whether a speed came out too high or too low. A note longer than the buffer is
                // cut, not overrun.
                std::snprintf(note, sizeof note,
                              "speed %s (%s, %s, plate at %.2f m, camera %.1f m): %.2f m/s, %.2f measured (%+.1f%%) "
                              "with the plate at %.2f m%s, %.2f on the road (%+.1f%%)",
                              v.plate.text.c_str(), CountryName(track.plateCountry).c_str(), v.kind.c_str(),
                              v.plateHeightM, generator.Camera().height, v.speedMps, speed,
                              100 * (speed / v.speedMps - 1), estimate.plateHeightMeters,
                              estimate.plateHeightAssumed ? " (assumed)" : "", road, 100 * (road / v.speedMps - 1));
                t.speedNotes.push_back(note);
                // Open only when --speed-dump named a file that could be opened.
                if (speedDump.is_open()) {
                    const auto& cam = generator.Camera();
                    // One "track" line holds the scene, camera, calibration, vehicle truth and
                    // track properties. It ends with the number of readings, which tells a parser
                    // how many lines follow. Fields are split by spaces and have no names, so
                    // their order is the format.
                    speedDump << "track " << config.seed << ' ' << config.width << ' ' << config.height << ' '
                              << cam.height << ' ' << cam.focal << ' ' << cam.tilt << ' ' << truth.calibration.widthM
                              << ' ' << truth.calibration.lengthM;
                    for (const auto& c : truth.calibration.corners)
                        speedDump << ' ' << c.x << ' ' << c.y;
                    speedDump << ' ' << v.plate.text << ' ' << v.plate.country << ' ' << v.kind << ' ' << v.plateHeightM
                              << ' ' << v.speedMps << ' ' << static_cast<int>(track.plateCountry) << ' '
                              << static_cast<int>(track.plateType) << ' ' << track.doubleLine << ' '
                              << track.plates.size() << '\n';
                    for (const auto& p : track.plates) {
                        // Each reading line carries its time, its box, then a count and the SDK's
                        // corner points, then a count and the true corners.
                        speedDump << p.timestampMicrosecond << ' ' << p.rect.x << ' ' << p.rect.y << ' ' << p.rect.width
                                  << ' ' << p.rect.height << ' ' << p.points.size();
                        for (const auto& q : p.points)
                            speedDump << ' ' << q.x << ' ' << q.y;
                        const auto seen = std::find_if(v.sightings.begin(), v.sightings.end(),
                                                       [&](const auto& s) { return s.timeMs == p.frameLabel; });
                        // Writes 0 when the truth has no sighting at this time, so the line can
                        // still be parsed.
                        speedDump << ' ' << (seen != v.sightings.end() ? seen->corners.size() : 0);
                        if (seen != v.sightings.end())
                            for (const auto& q : seen->corners)
                                speedDump << ' ' << q.x << ' ' << q.y;
                        speedDump << '\n';
                    }
                }
            }
        }
    }
    // A track that is no vehicle's own either follows a vehicle again (a duplicate) or none.
    for (const auto& [id, track] : finished) {
        // Tracks claimed by a vehicle were scored above; only the leftovers go on.
        if (trackOwner.count(id))
            continue;
        // One reading on one sighting is enough to tie a track to a vehicle, even if the rest of
        // the track wandered off.
        const auto follows = [&](const SceneGen::VehicleTruth& v) {
            return std::any_of(track.plates.begin(), track.plates.end(), [&](const PlateResult& p) {
                return std::any_of(v.sightings.begin(), v.sightings.end(),
                                   [&](const auto& s) { return onSighting(p, s); });
            });
        };
        const auto vehicle = std::find_if(truth.vehicles.begin(), truth.vehicles.end(), follows);
        const bool onAVehicle = vehicle != truth.vehicles.end();
        // The conditional yields the counter itself, so the increment lands on the chosen one of
        // the two.
        ++(onAVehicle ? t.duplicates : t.falseTracks);
        // The track has been counted by now, but the span below takes the first and last readings,
        // which an empty list doesn't have.
        if (track.plates.empty())
            continue;
        const auto span = [](const TrackResult& r) {
            return std::to_string(r.plates.front().frameLabel) + "-" + std::to_string(r.plates.back().frameLabel) +
                   " ms, " + std::to_string(r.plates.size()) + " readings";
        };
        std::string note = std::string(onAVehicle ? "duplicate " : "false track ") + lastText[id] + " " + span(track);
        if (onAVehicle) {
            // The map runs from track to vehicle, so the vehicle's own track has to be searched
            // for by value. The note then sets both time spans side by side, showing whether the
            // tracks overlap or one follows the other.
            const auto owner = std::find_if(trackOwner.begin(), trackOwner.end(), [&](const auto& entry) {
                return entry.second == static_cast<int>(vehicle - truth.vehicles.begin());
            });
            note += " of " + vehicle->plate.text +
                    (owner == trackOwner.end() ? "" : ", whose own track is " + span(finished.at(owner->first)));
        }
        t.misreads.push_back(note);
    }
}

// Sums for one half of the photographs. RunPhotos keeps two of these, so pictures used in training
// can't raise the figures of the held-out ones.
struct PhotoTotals {
    // found counts pictures whose true plate was located, while reported counts all plates the SDK
    // gave, of which there may be several in one picture.
    int images = 0, found = 0, exact = 0, exactSure = 0, reported = 0, reportedRight = 0, sure = 0, sureRight = 0;
    double chars = 0;
    Calibration calibration;
    std::map<std::string, std::pair<int, int>> exactByCountry; // file prefix -> (exact, images)
};

void PrintPhotos(const std::string& title, const PhotoTotals& t)
{
    // Exact reads and recall are shares of all pictures, but character accuracy is averaged only
    // over plates that were found. The lower limit of 1 on each divisor makes an empty set print
    // zeros.
    std::printf("%s (%d): exact reads %.3f, character accuracy %.3f (of found), detection recall %.3f, "
                "precision %.3f\n",
                title.c_str(), t.images, static_cast<double>(t.exact) / std::max(1, t.images),
                t.chars / std::max(1, t.found), static_cast<double>(t.found) / std::max(1, t.images),
                static_cast<double>(t.reportedRight) / std::max(1, t.reported));
    std::string countries;
    for (const auto& [prefix, counts] : t.exactByCountry)
        countries += " " + prefix + " " + std::to_string(counts.first) + "/" + std::to_string(counts.second);
    std::printf("  exact by country:%s\n", countries.c_str());
    // A still picture makes a track only of a sure reading: what a host's folder mode can report.
    std::printf("  exact and sure (reliability >= 0.5): %.3f (%d)\n",
                static_cast<double>(t.exactSure) / std::max(1, t.images), t.exactSure);
    std::printf("  precision of readings with reliability >= 0.5: %.3f (%d/%d)\n",
                static_cast<double>(t.sureRight) / std::max(1, t.sure), t.sureRight, t.sure);
    std::printf("  exact reads by reliability:%s\n", t.calibration.Text().c_str());
}

void RunPhotos(const std::filesystem::path& dir, bool verbose)
{
    // A missing truth file is no error: the run says so and goes on, since the photographs are
    // optional.
    std::ifstream tsv(dir / "truth.tsv");
    if (!tsv) {
        std::printf("real photographs: none at %s\n", dir.c_str());
        return;
    }
    // Unlike in the scenes, no hint of the country is given. The loop relies on the enum values
    // running from 0 to PlateCountryCount - 1 without gaps.
    std::vector<PlateCountry> all;
    for (int c = 0; c < PlateCountryCount; ++c)
        all.push_back(static_cast<PlateCountry>(c));
    auto detector = MakeDetector(all);
    PhotoTotals heldOut, trained;
    cv::Mat luma;
    std::string line;
    while (std::getline(tsv, line)) {
        std::istringstream in(line);
        std::string file, text;
        cv::Rect box;
        // Lines that don't parse, such as a heading, are skipped. The text is read up to the next
        // white space, so a plate must be written without spaces.
        if (!(in >> file >> box.x >> box.y >> box.width >> box.height >> text))
            continue;
        cv::Mat grey = cv::imread((dir / file).string(), cv::IMREAD_GRAYSCALE);
        // Unreadable pictures are left out before anything is counted, so they don't pass for
        // misses.
        if (grey.empty())
            continue;
        PhotoTotals& t = PhotoHeldOut(file) ? heldOut : trained;
        ++t.images;
        // One detector serves all pictures, and each is pushed with the same timestamp. They are
        // unrelated, so the state is reset before each one.
        detector->reset();
        uint64_t label = 0;
        VideoLuma(grey, luma);
        const Frame frame(luma.data, luma.cols, luma.rows, static_cast<int32_t>(luma.step), FrameDevice::Host,
                          FrameColor::Native, 1, 1000);
        detector->pushFrame(frame, label);
        const auto plates = detector->currentPlates();
        const PlateResult* best = nullptr;
        double bestIoU = 0;
        for (const auto& p : plates) {
            ++t.reported;
            const double iou = IoU(ToCv(p.rect), box);
            t.reportedRight += iou >= 0.5;
            // Exact here means both the right place and the right text; a correct text on a box
            // that overlaps too little does not count.
            t.calibration.Add(p.reliability, iou >= 0.5 && p.text == text);
            if (p.reliability >= 0.5f) {
                ++t.sure;
                t.sureRight += iou >= 0.5 && p.text == text;
            }
            // Keeps the reading that overlaps the true plate most, whatever its reliability. The
            // pointer leads into `plates`, which lives until the end of this round.
            if (iou > bestIoU) {
                bestIoU = iou;
                best = &p;
            }
        }
        // The part of the name before the first dash is the group: "xx-001.jpg" counts under "xx".
        // A name without a dash becomes a group of its own. The picture is counted even when its
        // plate isn't found.
        auto& country = t.exactByCountry[file.substr(0, file.find('-'))];
        ++country.second;
        if (best && bestIoU >= 0.5) {
            ++t.found;
            t.exact += best->text == text;
            t.exactSure += best->text == text && best->reliability >= 0.5f;
            country.first += best->text == text;
            t.chars += CharAccuracy(best->text, text);
            if (verbose && best->text != text)
                std::printf("    %s%s: %s read %s (%.2f)\n", PhotoHeldOut(file) ? "" : "[trained] ", file.c_str(),
                            text.c_str(), best->text.c_str(), best->reliability);
        } else if (verbose) {
            std::printf("    %s%s: %s not found\n", PhotoHeldOut(file) ? "" : "[trained] ", file.c_str(), text.c_str());
        }
    }
    // The halves are printed apart because only the first shows how the networks do on pictures
    // they haven't learned from.
    PrintPhotos("real photographs never trained on", heldOut);
    PrintPhotos("real photographs of the training half (flattering)", trained);
}

// The reader alone on real US plate crops held out from its training: each crop is a plate
// with a little margin, so the plate's box is the crop less that margin.
void RunCrops(const std::filesystem::path& dir, bool verbose)
{
    std::ifstream tsv(dir / "truth.tsv");
    if (!tsv) {
        std::printf("real plate crops: none at %s\n", dir.c_str());
        return;
    }
    // No finder or verifier takes part, and the reader is told the country, so these figures show
    // reading alone.
    Internal::PlateReader reader(Networks().reader, {PlateCountry::USA});
    int crops = 0, exact = 0, sure = 0, sureRight = 0;
    double chars = 0, seconds = 0;
    Calibration calibration;
    std::string line;
    while (std::getline(tsv, line)) {
        std::istringstream in(line);
        std::string file, state, text;
        // A line must parse and its file must be held out. The state column is read only to reach
        // the text after it.
        if (!(in >> file >> state >> text) || !CropHeldOut(file))
            continue;
        cv::Mat grey = cv::imread((dir / file).string(), cv::IMREAD_GRAYSCALE);
        if (grey.empty())
            continue;
        ++crops;
        // A crop of 200x100 gives a plate at (3, 3) of 194x94, the margin being taken off both
        // sides.
        const cv::Rect2f plate(grey.cols * cropMarginX, grey.rows * cropMarginY, grey.cols * (1 - 2 * cropMarginX),
                               grey.rows * (1 - 2 * cropMarginY));
        // The clock covers the reading alone, not the loading and decoding of the picture.
        const auto start = Clock::now();
        const auto reading = reader.Read(grey, {plate, 1.f, false});
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        // No reading is scored as empty text with reliability 0: a miss with no character
        // accuracy, counted in the lowest reliability quarter.
        const std::string read = reading ? reading->text : "";
        const float reliability = reading ? reading->reliability : 0.f;
        exact += read == text;
        chars += CharAccuracy(read, text);
        calibration.Add(reliability, read == text);
        if (reliability >= 0.5f) {
            ++sure;
            sureRight += read == text;
        }
        if (verbose && read != text)
            std::printf("    %s: %s read %s (%.2f)\n", file.c_str(), text.c_str(), read.c_str(), reliability);
    }
    std::printf("real US plate crops never trained on (%d): exact reads %.3f, character accuracy %.3f, "
                "%.2f ms a crop\n",
                crops, static_cast<double>(exact) / std::max(1, crops), chars / std::max(1, crops),
                1000 * seconds / std::max(1, crops));
    std::printf("  precision of readings with reliability >= 0.5: %.3f (%d/%d)\n",
                static_cast<double>(sureRight) / std::max(1, sure), sureRight, sure);
    std::printf("  exact reads by reliability:%s\n", calibration.Text().c_str());
}

void PrintScenes(const std::string& title, const Totals& t, bool verbose)
{
    // Counts only the time spent in the SDK's own calls, so the repeated stages and the drawing of
    // the scenes don't lower the rate. The tiny lower limit avoids dividing by zero when no frame
    // was fed.
    const double fps = t.frames / std::max(1e-9, t.seconds);
    std::printf("%s, %d vehicles, %d frames:\n", title.c_str(), t.vehicles, t.frames);
    std::printf("  exact-plate read rate %.3f (%d/%d), character accuracy %.3f, tracks found %d, false tracks %d, "
                "duplicates %d\n",
                static_cast<double>(t.exact) / std::max(1, t.vehicles), t.exact, t.vehicles,
                t.charAccuracy / std::max(1, t.vehicles), t.tracked, t.falseTracks, t.duplicates);
    std::printf("  vehicles whole and of readable size on a frame fed %d, read exactly %.3f (%d/%d)\n", t.inView,
                static_cast<double>(t.exactInView) / std::max(1, t.inView), t.exactInView, t.inView);
    std::printf("  detection recall %.3f (%d/%d plates of readable size), precision %.3f (%d/%d)\n",
                static_cast<double>(t.foundBoxes) / std::max(1, t.truthBoxes), t.foundBoxes, t.truthBoxes,
                static_cast<double>(t.reportedRight) / std::max(1, t.reported), t.reportedRight, t.reported);
    std::printf("  precision of readings with reliability >= 0.5: %.3f (%d/%d)\n",
                static_cast<double>(t.sureRight) / std::max(1, t.sure), t.sureRight, t.sure);
    std::printf("  per-frame exact reads by reliability:%s\n", t.calibration.Text().c_str());
    std::printf("  direction accuracy %.3f (%d/%d, %d unknown)\n",
                static_cast<double>(t.directionRight) / std::max(1, t.tracked), t.directionRight, t.tracked,
                t.tracked - t.directionKnown);
    // Both means are over the same tracks, those with a positive speed estimate, so their
    // difference shows what allowing for plate height brings.
    std::printf("  speed error mean %.3f, max %.3f (%d tracks, plate height assumed on %d); uncorrected for plate "
                "height: mean %.3f, max %.3f\n",
                t.speedErrorSum / std::max(1, t.speeds), t.speedErrorMax, t.speeds, t.heightsAssumed,
                t.roadSpeedErrorSum / std::max(1, t.speeds), t.roadSpeedErrorMax);
    // Dividing by the time of one frame copy gives a cost that depends less on the machine than
    // milliseconds do: 50 ms a frame with copies of 0.1 ms is 500 copies.
    const double copyMs = 1000 * t.referenceSeconds / std::max(1, t.frames);
    const double frameMs = 1000 * t.seconds / std::max(1, t.frames);
    std::printf("  %.1f frames per second on one core (%.2f of the 25 fps goal), %.1f ms a frame = %.0f frame copies\n",
                fps, fps / 25.0, frameMs, frameMs / std::max(1e-9, copyMs));
    // The verifier's time is shared among all candidates but the reader's only among those kept,
    // since it sees no others. The ratios to frame copies need no frame count, as both sums cover
    // the same frames.
    std::printf("  finder %.1f ms a frame (%.0f copies); %.1f candidates a frame, %.1f kept; verifier %.2f ms a "
                "candidate (%.1f ms a frame, %.0f copies); reader %.2f ms a kept candidate (%.1f ms a frame, %.0f "
                "copies)\n",
                1000 * t.finderSeconds / std::max(1, t.frames), t.finderSeconds / std::max(1e-9, t.referenceSeconds),
                static_cast<double>(t.candidates) / std::max(1, t.frames),
                static_cast<double>(t.keptCandidates) / std::max(1, t.frames),
                1000 * t.verifierSeconds / std::max(1, t.candidates), 1000 * t.verifierSeconds / std::max(1, t.frames),
                t.verifierSeconds / std::max(1e-9, t.referenceSeconds),
                1000 * t.readerSeconds / std::max(1, t.keptCandidates), 1000 * t.readerSeconds / std::max(1, t.frames),
                t.readerSeconds / std::max(1e-9, t.referenceSeconds));
    if (verbose) {
        for (const auto& m : t.misreads)
            std::printf("    %s\n", m.c_str());
        for (const auto& m : t.speedNotes)
            std::printf("    %s\n", m.c_str());
    }
}

} // namespace

// Parses the arguments, loads the networks once, then runs either the demo scene alone or the
// scenes, photographs and crops in turn. The order matters: networksDir has to be final before the
// first call of Networks().
int main(int argc, char** argv)
{
    // Limits OpenCV's own threads, and must come before any OpenCV work for the timings to hold.
    cv::setNumThreads(1); // figures are per core
    // --scenes never goes below 1: a value that isn't a number parses as 0 and is raised to 1.
    int scenes = 3;
    uint32_t firstSeed = 100;
    double fps = 0; // 0: every frame of the scenes
    bool verbose = false, scenesWanted = true, photosWanted = true, demo = false;
    std::filesystem::path photos = std::filesystem::path(OVN_SHARED_DATA_DIR) / "plates-dev";
    std::filesystem::path crops = std::filesystem::path(OVN_SHARED_DATA_DIR) / "plate-crops-us";
    for (int i = 1; i < argc; ++i) {
        // An option that takes a value is accepted only if another argument follows. Given last,
        // it falls through to the usage text like an unknown option.
        const std::string arg = argv[i];
        if (arg == "--quick")
            scenes = 1;
        else if (arg == "--scenes" && i + 1 < argc)
            scenes = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--photos" && i + 1 < argc)
            photos = argv[++i];
        else if (arg == "--crops" && i + 1 < argc)
            crops = argv[++i];
        else if (arg == "--fps" && i + 1 < argc)
            fps = std::atof(argv[++i]);
        else if (arg == "--first-seed" && i + 1 < argc)
            firstSeed = static_cast<uint32_t>(std::atoi(argv[++i]));
        else if (arg == "--speed-dump" && i + 1 < argc)
            speedDump.open(argv[++i]);
        else if (arg == "--networks" && i + 1 < argc)
            networksDir = argv[++i];
        else if (arg == "--verbose")
            verbose = true;
        else if (arg == "--photos-only")
            scenesWanted = false;
        else if (arg == "--scenes-only")
            photosWanted = false;
        else if (arg == "--demo")
            demo = true;
        else {
            std::fprintf(stderr,
                         "usage: bench_sdk [--scenes N] [--quick] [--verbose] [--photos DIR] [--crops DIR] "
                         "[--fps F] [--first-seed S] [--speed-dump FILE] [--photos-only | --scenes-only | --demo] "
                         "[--networks DIR]\n");
            return 2;
        }
    }
    // Loading happens here on purpose of the timing: were the first call left to RunScene or
    // RunCrops, it would fall there unreported.
    const auto loadStart = Clock::now();
    Networks();
    std::printf("networks read in %.3f s (once per process)\n",
                std::chrono::duration<double>(Clock::now() - loadStart).count());
    // The demo replaces everything else: the program ends after it, with no photographs or crops.
    if (demo) {
        // The reference host's embedded demo, so its score can be checked against ours.
        SceneGen::SceneConfig config;
        config.width = 1280;
        config.height = 720;
        config.seed = 1;
        config.frames = 250;
        config.vehicles = 6;
        config.cameraHeightM = SceneGen::demoCameraHeightM;
        Totals t;
        RunScene(config, t);
        PrintScenes("demo scene (ovn-host's default: seed 1, 1280x720, 250 frames, 6 vehicles)", t, verbose);
        return 0;
    }
    // Each frame size gets its own totals, so the figures of the two are never mixed.
    for (const cv::Size size : {cv::Size(1280, 720), cv::Size(1920, 1080)}) {
        if (!scenesWanted)
            break;
        Totals t;
        for (int s = 0; s < scenes; ++s) {
            SceneGen::SceneConfig config;
            config.width = size.width;
            config.height = size.height;
            // Consecutive seeds from the first: 100, 101 and 102 by default. Both frame sizes use
            // the same seeds, and a run can be repeated exactly by giving the same first seed.
            config.seed = firstSeed + static_cast<uint32_t>(s);
            config.frames = 300;
            config.vehicles = 8;
            // The step is a whole number, so the rate reached may differ from the one asked for: a
            // 30 fps scene at 12 gives 2.5, rounded to 3, and so 10 fps. Asking for more than the
            // scene has feeds every frame.
            const int feedEvery = fps > 0 ? std::max(1, static_cast<int>(std::lround(config.fps / fps))) : 1;
            RunScene(config, t, feedEvery);
        }
        // The title shows the rate asked for, not the one the rounded step gives.
        PrintScenes("synthetic " + std::to_string(size.width) + "x" + std::to_string(size.height) + ", " +
                        std::to_string(scenes) + " scenes" +
                        (fps > 0 ? ", thinned to " + std::to_string(fps) + " fps" : ""),
                    t, verbose);
    }
    if (photosWanted) {
        RunPhotos(photos, verbose);
        RunCrops(crops, verbose);
    }
    return 0;
}
