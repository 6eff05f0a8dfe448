/*
 * Turns frames into plate observations and feeds them to a tracker. A frame becomes a grey
 * picture, the finder proposes boxes, and those centred in a region and kept by the verifier go to
 * the reader; of two overlapping readings the surer stays. pushFrame hands the outcome to the
 * tracker, while ReadFrame returns it and leaves the tracks alone. The networks, the grey scratch
 * picture and the tracker are shared state, so the calls that use them after construction hold one
 * mutex.
 */
#include "LicensePlateDetector.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "Image/FrameImage.h"
#include "SdkLog.h"

namespace VimoraNumbers::Internal {

namespace {

// Share of the smaller box covered by the other: a plate's small print read on its own
// overlaps the plate mostly.
double Overlap(const cv::Rect& a, const cv::Rect& b)
{
    // A 40x10 box inside a 100x20 one shares 400 pixels; over the smaller area, also 400, that
    // gives 1.0, where intersection over union would give only 0.2.
    const double inter = (a & b).area();
    return inter > 0 ? inter / std::max(1, std::min(a.area(), b.area())) : 0;
}

} // namespace

LicensePlateDetector::LicensePlateDetector(const PlateNetworks& networks, std::vector<PlateCountry> countries,
                                           std::vector<Polyline> polylines, TrackerSettings settings)
    : finder(networks.finder), verifier(networks.verifier), reader(networks.reader, std::move(countries)),
      tracker(settings)
{
    for (const auto& line : polylines) {
        if (line.size() < 3)
            continue; // a line or a point encloses nothing
        std::vector<cv::Point> poly;
        for (const auto& p : line)
            poly.emplace_back(p.x, p.y);
        regions.push_back(std::move(poly));
    }
}

void LicensePlateDetector::prepare()
{
    // The networks allocate their buffers on the first run; run them before the first frame.
    cv::Mat blank(720, 1280, CV_8U, cv::Scalar(128));
    std::lock_guard lock(mutex);
    finder.Find(blank);
    verifier.Score(blank, {100.f, 100.f, 200.f, 50.f});
    reader.Read(blank, {{100.f, 100.f, 200.f, 50.f}, 1.f, false});
}

bool LicensePlateDetector::InRegions(const cv::Point2f& point) const
{
    // Without any stored region there is no limit, and the whole picture counts.
    if (regions.empty())
        return true;
    // One polygon is enough, and a point exactly on its edge (result 0) counts as inside.
    return std::any_of(regions.begin(), regions.end(),
                       [&](const auto& poly) { return cv::pointPolygonTest(poly, point, false) >= 0; });
}

std::vector<PlateObservation> LicensePlateDetector::ReadFrame(const Frame& frame)
{
    std::lock_guard lock(mutex);
    return ReadUnlocked(frame);
}

// The caller must hold the mutex. std::mutex is not recursive, so pushFrame, which already holds
// it, cannot go through ReadFrame.
std::vector<PlateObservation> LicensePlateDetector::ReadUnlocked(const Frame& frame)
{
    std::vector<PlateObservation> found;
    // grey shares its pixels with greyScratch, so it is good only until the next frame is read.
    const cv::Mat grey = GreyOf(frame, greyScratch);
    if (grey.empty()) {
        // Logged once per detector, since reset() leaves the flag set; a frame with a zero side
        // gives no plates and no message.
        if (!warnedUnreadable && frame.width != 0 && frame.height != 0) {
            warnedUnreadable = true;
            SdkLog(1, "frame not readable (no pixels in host memory, or sizes out of range); no plates");
        }
        return found;
    }
    for (const auto& candidate : finder.Find(grey)) {
        const cv::Point2f centre(candidate.box.x + candidate.box.width / 2.f,
                                 candidate.box.y + candidate.box.height / 2.f);
        // The polygon test comes first, so candidates centred outside the regions never cost a
        // verifier call.
        if (!InRegions(centre) || !verifier.Keeps(grey, candidate))
            continue;
        auto reading = reader.Read(grey, candidate);
        if (!reading || reading->rect.empty())
            continue;
        // Two candidates on one plate give one reading: keep the surer.
        auto same = std::find_if(found.begin(), found.end(), [&](const PlateObservation& o) {
            const cv::Rect r(o.plate.rect.x, o.plate.rect.y, o.plate.rect.width, o.plate.rect.height);
            return Overlap(r, reading->rect) > 0.3;
        });
        // With 0.8 already found, a second 0.8 is dropped, while a 0.9 takes over the same slot in
        // the list.
        if (same != found.end() && same->plate.reliability >= reading->reliability)
            continue;
        PlateObservation o;
        o.plate.text = reading->text;
        o.plate.reliability = reading->reliability;
        o.plate.rect = {reading->rect.x, reading->rect.y, reading->rect.width, reading->rect.height};
        for (const auto& p : reading->corners)
            o.plate.points.push_back({static_cast<int32_t>(std::lround(p.x)), static_cast<int32_t>(std::lround(p.y))});
        o.plate.frameLabel = frame.frameLabel;
        o.plate.timestampMicrosecond = frame.timestampMicrosecond;
        o.country = reading->country;
        o.type = reading->type;
        o.freePositions = reading->freePositions;
        o.doubleLine = reading->doubleLine;
        if (same != found.end())
            *same = std::move(o);
        else
            found.push_back(std::move(o));
    }
    return found;
}

std::vector<TrackResult> LicensePlateDetector::pushFrame(const Frame& frame, uint64_t& label)
{
    std::lock_guard lock(mutex);
    label = frame.frameLabel;
    // Size and time go to the tracker ahead of the readings they belong to, all under one lock, so
    // that another thread's frame cannot slip in between.
    tracker.SetPictureSize(frame.width, frame.height);
    tracker.SetFrameTime(frame.timestampMicrosecond);
    // An unreadable frame still reaches Update, with an empty list.
    return tracker.Update(ReadUnlocked(frame));
}

std::vector<UnfinalizedTrack> LicensePlateDetector::unfinalizedTracks()
{
    std::lock_guard lock(mutex);
    return tracker.Live();
}

std::vector<PlateResult> LicensePlateDetector::currentPlates()
{
    std::lock_guard lock(mutex);
    return tracker.Current();
}

std::vector<TrackResult> LicensePlateDetector::finalizeTracks()
{
    std::lock_guard lock(mutex);
    return tracker.FinishAll();
}

void LicensePlateDetector::reset()
{
    std::lock_guard lock(mutex);
    tracker.Reset();
}

} // namespace VimoraNumbers::Internal
