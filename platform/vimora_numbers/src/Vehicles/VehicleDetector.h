#pragma once

#include <mutex>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/video/background_segm.hpp>

#include "VimoraNumbers/VimoraNumbers.h"

namespace VimoraNumbers::Internal {

// Moving objects from background subtraction on a reduced grey picture, tracked by
// overlap. A track carries a plate when a current plate lies inside its vehicle.
class VehicleDetector : public IVehicleDetector {
public:
    VehicleDetector(bool trackVehicles, RoiStrategy strategy, const std::vector<Polyline>& regions);

    std::vector<VehicleTrack> pushFrame(const Frame& frame, const std::vector<PlateResult>& plates,
                                        uint64_t& mark) override;
    std::vector<VehicleTrack> unfinalizedTracks(uint64_t mark) override;
    std::vector<VehicleTrack> finalizeTracks() override;

    static constexpr int maxMissedFrames = 4;
    // Fewer sightings are a flicker of light, a shadow or a piece of a vehicle: no track.
    static constexpr std::size_t minObservations = 5;
    static constexpr std::size_t maxObservations = 120;
    static constexpr std::size_t maxTracks = 64;

private:
    struct Track {
        VehicleTrack result;
        int missed = 0;
        bool seenNow = false;
        double bestArea = 0;
    };
    static bool Confirmed(const Track& track) { return track.result.vehicles.size() >= minObservations; }

    std::vector<cv::Rect> Moving(const cv::Mat& grey);
    bool InRegions(const cv::Rect& box) const;

    std::mutex mutex;
    std::vector<std::vector<cv::Point>> regions;
    cv::Ptr<cv::BackgroundSubtractorMOG2> background;
    cv::Mat greyScratch, small, foreground;
    cv::Size frameSize;
    int factor = 1;
    std::vector<Track> tracks;
    int32_t nextId = 1;
};

} // namespace VimoraNumbers::Internal
