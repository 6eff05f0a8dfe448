/*
 * Finds moving regions in each grey frame by background subtraction and joins them into vehicle
 * tracks by how much they overlap from frame to frame. A frame passes through Moving for candidate
 * boxes, then matching, new tracks and plate marking, and last the tracks lost for too long are
 * handed back. The background model and the track list carry over between calls, so frames have to
 * arrive in time order. The public calls on tracks take the same mutex, because callers share that
 * state.
 */
#include "Vehicles/VehicleDetector.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "Image/FrameImage.h"

namespace VimoraNumbers::Internal {

namespace {

constexpr int searchWidth = 320;

double IoU(const Rect& a, const cv::Rect& b)
{
    // Shared area divided by the area of the union. Two 100x100 boxes shifted sideways by 50 share
    // 5000 of 15000 pixels, which gives 0.33. Disjoint boxes give 0 before any division, so two
    // empty boxes cannot cause 0/0.
    const cv::Rect r(a.x, a.y, a.width, a.height);
    const double inter = (r & b).area();
    return inter > 0 ? inter / (r.area() + b.area() - inter) : 0;
}

} // namespace

VehicleDetector::VehicleDetector(bool, RoiStrategy, const std::vector<Polyline>& polylines)
    : background(cv::createBackgroundSubtractorMOG2(300, 25, false))
{
    for (const auto& line : polylines) {
        // Fewer than three points enclose no area, so such a line cannot serve as a region.
        if (line.size() < 3)
            continue;
        std::vector<cv::Point> poly;
        for (const auto& p : line)
            poly.emplace_back(p.x, p.y);
        regions.push_back(std::move(poly));
    }
}

bool VehicleDetector::InRegions(const cv::Rect& box) const
{
    if (regions.empty())
        return true;
    // Only the centre of the box is tested, in full picture coordinates, so a vehicle may stick
    // out of the region. A centre on the border counts as inside (the test returns 0 there).
    const cv::Point2f centre(box.x + box.width / 2.f, box.y + box.height / 2.f);
    return std::any_of(regions.begin(), regions.end(),
                       [&](const auto& poly) { return cv::pointPolygonTest(poly, centre, false) >= 0; });
}

std::vector<cv::Rect> VehicleDetector::Moving(const cv::Mat& grey)
{
    std::vector<cv::Rect> boxes;
    if (grey.size() != frameSize) {
        // A new picture size starts a new background.
        frameSize = grey.size();
        // Rounded up so that the reduced picture is at most searchWidth wide: 1920 gives 6 and 320
        // columns, 1300 gives 5 and 260.
        factor = std::max(1, (grey.cols + searchWidth - 1) / searchWidth);
        background = cv::createBackgroundSubtractorMOG2(300, 25, false);
    }
    cv::resize(grey, small, {std::max(1, grey.cols / factor), std::max(1, grey.rows / factor)}, 0, 0, cv::INTER_AREA);
    // This call both classifies the picture and learns from it, so each frame should go through it
    // once.
    background->apply(small, foreground);
    static const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, {5, 5});
    // Opening comes first to remove specks; closing first would join them to real objects. Closing
    // then fills gaps inside a vehicle.
    cv::morphologyEx(foreground, foreground, cv::MORPH_OPEN, kernel);
    cv::morphologyEx(foreground, foreground, cv::MORPH_CLOSE, kernel, {-1, -1}, 2);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(foreground, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    // On a 320x180 picture this is 230.4 pixels, and the upper limit below is 28800. Both are
    // compared with the bounding box, not with the contour's own area.
    const double minArea = small.total() * 0.004;
    for (const auto& c : contours) {
        const cv::Rect box = cv::boundingRect(c);
        // Half the picture changing at once is light or the camera, not a vehicle.
        if (box.area() < minArea || static_cast<std::size_t>(box.area()) > small.total() / 2)
            continue;
        const cv::Rect full(box.x * factor, box.y * factor, box.width * factor, box.height * factor);
        if (InRegions(full))
            boxes.push_back(full & cv::Rect({0, 0}, grey.size()));
    }
    return boxes;
}

std::vector<VehicleTrack> VehicleDetector::pushFrame(const Frame& frame, const std::vector<PlateResult>& plates,
                                                     uint64_t& mark)
{
    std::lock_guard lock(mutex);
    mark = frame.frameLabel;
    const cv::Mat grey = GreyOf(frame, greyScratch);
    std::vector<cv::Rect> boxes;
    if (!grey.empty() && grey.cols >= 16 && grey.rows >= 16)
        boxes = Moving(grey);

    for (auto& t : tracks)
        t.seenNow = false;
    std::vector<bool> used(boxes.size(), false);
    // Greedy matching: earlier tracks choose first, and a box once taken is closed to the rest.
    // The overlap must exceed 0.2. Calling back() relies on every track holding at least one
    // observation, which its creation below ensures.
    for (auto& t : tracks) {
        double best = 0.2;
        int chosen = -1;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const double overlap = used[i] ? 0 : IoU(t.result.vehicles.back().rect, boxes[i]);
            if (overlap > best) {
                best = overlap;
                chosen = static_cast<int>(i);
            }
        }
        if (chosen < 0)
            continue;
        used[chosen] = true;
        t.seenNow = true;
        t.missed = 0;
        const cv::Rect& b = boxes[chosen];
        Vehicle v{{b.x, b.y, b.width, b.height}, frame.frameLabel, frame.timestampMicrosecond};
        if (b.area() > t.bestArea) {
            t.bestArea = b.area();
            t.result.bestVehicle = v;
        }
        t.result.vehicles.push_back(v);
        // Drops the second entry, not the first, so a long track keeps where it began plus its
        // latest 119 observations.
        if (t.result.vehicles.size() > maxObservations)
            t.result.vehicles.erase(t.result.vehicles.begin() + 1);
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        // With the track list full, an unmatched box is dropped for this frame; it can still start
        // a track later if it keeps moving.
        if (used[i] || tracks.size() >= maxTracks)
            continue;
        Track t;
        t.result.trackVehicleId = nextId;
        // Ids wrap to 1, so they stay positive.
        nextId = nextId == INT32_MAX ? 1 : nextId + 1;
        const cv::Rect& b = boxes[i];
        t.result.vehicles.push_back({{b.x, b.y, b.width, b.height}, frame.frameLabel, frame.timestampMicrosecond});
        t.result.bestVehicle = t.result.vehicles.back();
        t.bestArea = b.area();
        t.seenNow = true;
        tracks.push_back(std::move(t));
    }
    // A plate of this frame inside the vehicle marks the track as one with a plate.
    for (auto& t : tracks) {
        // An unseen track's last box is from an older frame and must not be compared with current
        // plates. Once set, the mark stays for the life of the track.
        if (!t.seenNow)
            continue;
        const Rect& v = t.result.vehicles.back().rect;
        for (const auto& p : plates) {
            const int cx = p.rect.x + p.rect.width / 2, cy = p.rect.y + p.rect.height / 2;
            if (cx >= v.x && cx < v.x + v.width && cy >= v.y && cy < v.y + v.height)
                t.result.hasTrackLicensePlate = true;
        }
    }

    std::vector<VehicleTrack> finished;
    for (auto it = tracks.begin(); it != tracks.end();) {
        // The miss counter grows only for unseen tracks and a match resets it, so a track ends on
        // its fifth miss in a row. Tracks with too few observations vanish without being reported.
        if (!it->seenNow && ++it->missed > maxMissedFrames) {
            if (Confirmed(*it))
                finished.push_back(std::move(it->result));
            it = tracks.erase(it);
        } else {
            ++it;
        }
    }
    return finished;
}

std::vector<VehicleTrack> VehicleDetector::unfinalizedTracks(uint64_t)
{
    // Returns copies; the tracks go on and can be reported again when they finish.
    std::lock_guard lock(mutex);
    std::vector<VehicleTrack> live;
    for (const auto& t : tracks)
        if (Confirmed(t))
            live.push_back(t.result);
    return live;
}

std::vector<VehicleTrack> VehicleDetector::finalizeTracks()
{
    std::lock_guard lock(mutex);
    std::vector<VehicleTrack> finished;
    for (auto& t : tracks)
        if (Confirmed(t))
            finished.push_back(std::move(t.result));
    // The background and the id counter are kept, so tracks started after this continue the
    // numbering.
    tracks.clear();
    return finished;
}

} // namespace VimoraNumbers::Internal
