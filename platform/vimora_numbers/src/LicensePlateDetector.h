#pragma once

#include <mutex>
#include <vector>

#include <opencv2/core.hpp>

#include "Plates/PlateFinder.h"
#include "Plates/PlateReader.h"
#include "Plates/PlateVerifier.h"
#include "Tracking/PlateTracker.h"
#include "VimoraNumbers/VimoraNumbers.h"

namespace VimoraNumbers::Internal {

// Finds, reads and tracks plates frame by frame, within the regions of interest.
class LicensePlateDetector : public ILicensePlateDetector {
public:
    LicensePlateDetector(const PlateNetworks& networks, std::vector<PlateCountry> countries,
                         std::vector<Polyline> regions, TrackerSettings settings = {});

    void prepare() override;
    std::vector<TrackResult> pushFrame(const Frame& frame, uint64_t& label) override;
    std::vector<UnfinalizedTrack> unfinalizedTracks() override;
    std::vector<PlateResult> currentPlates() override;
    std::vector<TrackResult> finalizeTracks() override;
    void reset() override;

    // Readings of one picture without tracking.
    std::vector<PlateObservation> ReadFrame(const Frame& frame);

private:
    std::vector<PlateObservation> ReadUnlocked(const Frame& frame);
    bool InRegions(const cv::Point2f& point) const;

    std::mutex mutex;
    std::vector<std::vector<cv::Point>> regions; // polylines of three points or more
    PlateFinder finder;
    PlateVerifier verifier;
    PlateReader reader;
    PlateTracker tracker;
    cv::Mat greyScratch;
    bool warnedUnreadable = false;
};

} // namespace VimoraNumbers::Internal
