#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "VimoraNumbers/Types.h"

namespace VimoraNumbers::Internal {

// One plate read on one frame, with what its format says.
struct PlateObservation {
    PlateResult plate;
    PlateCountry country = PlateCountry::Other;
    RussianNumberType type = RussianNumberType::Unknown;
    bool doubleLine = false;
};

struct TrackerSettings {
    int maxMissedFrames = 4;             // a track absent for more frames than this is finished
    std::size_t maxPlatesPerTrack = 120; // older readings beyond this are thinned out
    std::size_t maxLiveTracks = 64;
};

// Follows plates from frame to frame by position and size; each track's text is the
// reliability-weighted vote of its readings.
class PlateTracker {
public:
    explicit PlateTracker(TrackerSettings settings = {});

    // One call per frame with that frame's readings; returns the tracks this frame finished.
    std::vector<TrackResult> Update(std::vector<PlateObservation> observations);
    std::vector<UnfinalizedTrack> Live() const;
    // Readings of the most recent frame.
    std::vector<PlateResult> Current() const;
    // Finishes every live track.
    std::vector<TrackResult> FinishAll();
    void Reset();

private:
    struct Vote {
        float weight = 0;
        int count = 0;
        PlateCountry country = PlateCountry::Other;
        RussianNumberType type = RussianNumberType::Unknown;
        bool doubleLine = false;
    };
    struct Track {
        int32_t id = 0;
        std::vector<PlateResult> plates;
        std::map<std::string, Vote> votes;
        int missed = 0;
        bool seenNow = false;
        float vx = 0, vy = 0; // pixels per frame, for the next frame's position
    };

    static const std::string* Consensus(const Track& track, float& support, float& total);
    void Fill(const Track& track, PlateTrackBase& out) const;
    TrackResult Finish(const Track& track) const;
    static VehicleDirection DirectionOf(const Track& track);

    TrackerSettings settings;
    std::vector<Track> tracks; // live, oldest first
    std::vector<PlateResult> current;
    int32_t nextId = 1;
};

} // namespace VimoraNumbers::Internal
