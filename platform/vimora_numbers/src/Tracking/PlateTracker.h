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
    // How little its format tells (see FreePositions).
    int freePositions = 0;
    bool doubleLine = false;
};

struct TrackerSettings {
    int maxMissedFrames = 4;             // a track absent for more frames than this is finished
    std::size_t maxPlatesPerTrack = 120; // older readings beyond this are thinned out
    std::size_t maxLiveTracks = 64;
    // A track is shown (live and finished) only once it has this many readings: a lone
    // stray reading is noise, not a plate.
    std::size_t minReadings = 3;
    // ... and once its readings' reliabilities add up to this: marks the reader hardly
    // believed (a post's edge, a grille, a plate half hidden) are no plate.
    float minTrackWeight = 0.3f;
    // A track with a settled text may be hidden (a post, a passing vehicle) this long
    // while it is still inside the picture, and picked up again by its text.
    int maxHiddenFrames = 30;
    // How far, in plate widths a frame, a track that has not moved yet looks for its text.
    double firstStepReach = 2.0;
    // Frames this far apart or more make a slow stream (snapshots, trigger cameras, 1-5
    // fps): a plate may be seen in one frame only, so one reading this sure makes a track
    // (or two that agree on one text, as the vote takes parts and look-alike glyphs, whose
    // reliabilities add up to it: misreads seldom agree);
    // a reading joins a track only by its text, as plates move far between frames; and a
    // track ends as soon as a frame passes without it (two frames once it was seen twice).
    // The first timed frame cannot tell yet: its sure readings are shown as a slow stream's
    // would be, as a host may stop (or rebuild the detector) right after it.
    uint64_t slowStreamMicroseconds = 200000;
    float sureSingleReading = 0.5f;
    // ... of at least this many characters: fewer are a part of a plate (the rest hidden
    // or cut off) whose whole is read in another frame.
    std::size_t loneReadingLength = 4;
    // A slow stream's plate missed in one frame (hidden, blurred), or a video's plate hidden
    // longer than it is waited for, comes back as a new track after the first was reported:
    // a plate read again this soon after its track ended is that plate, not another, and is
    // not shown again.
    uint64_t repeatMicroseconds = 3000000;
};

// Follows plates from frame to frame by position, size and text; each track's text is
// the reliability-weighted vote of its readings.
class PlateTracker {
public:
    explicit PlateTracker(TrackerSettings settings = {});

    // The picture's size when the caller knows it (0 when not): a plate predicted beyond it
    // has left. Without it the readings so far tell how far the picture reaches.
    void SetPictureSize(int width, int height);
    // The time of the frame whose readings come next: the spacing of frames tells a slow
    // stream from video.
    void SetFrameTime(uint64_t microseconds);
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
        int freePositions = 0;
        bool doubleLine = false;
    };
    struct Track {
        int32_t id = 0;
        std::vector<PlateResult> plates;
        std::size_t readings = 0; // all readings, including thinned-out ones
        float weight = 0;         // their reliabilities summed
        std::map<std::string, Vote> votes;
        int missed = 0;
        bool seenNow = false;
        // Motion per frame: centre velocity in pixels and width growth as a factor.
        double vx = 0, vy = 0, growth = 1;
        // The box of the last reading that agreed with the track's text, and the frames
        // since: readings of other texts (the plate half hidden, a post, a stray mark) are
        // kept by a settled track but neither move nor steer it.
        Rect anchor;
        int sinceAnchor = 0;
        std::size_t agreeing = 0;
        bool anchoredNow = false;
        float surest = 0;    // the highest reliability of its readings long enough to be a plate
        bool repeat = false; // a slow stream's plate whose track ended moments ago
    };
    // A shown track's text when it ended, where it was last read and how it moved.
    struct Ended {
        std::string text;
        uint64_t microseconds = 0;
        Rect anchor;
        double vx = 0, vy = 0;
    };
    struct Prediction {
        double cx = 0, cy = 0, width = 0, height = 0;
    };

    bool Shown(const Track& track) const
    {
        if (track.repeat)
            return false;
        return (track.readings >= settings.minReadings && track.weight >= settings.minTrackWeight) ||
               (MaySeeOnce() && (track.surest >= settings.sureSingleReading || ReadTwiceSurely(track)));
    }
    bool ReadTwiceSurely(const Track& track) const;
    // Whether a plate may be seen in this frame only.
    bool MaySeeOnce() const { return slowStream || timedFrames == 1; }
    int MissesAllowed(const Track& track) const;
    Prediction Predict(const Track& track, const Rect& from, int steps) const;
    enum class Agreement { None, Part, Whole };
    static Agreement Agrees(const Track& track, const std::string* consensus, const std::string& text);
    void Attach(Track& track, PlateObservation& observation, bool agrees);
    void KeepPlate(Track& track, PlateResult plate) const;
    static void DropWeakestTexts(Track& track, std::size_t keep);
    // A settled track, hidden now, that read text and was last seen before later began,
    // with later further along its way.
    Track* HiddenBefore(const Track& later, const std::string& text);
    void TakeUpReturnedPlates();
    static const std::string* Consensus(const Track& track, float& support, float& total, int& count);
    static const std::string* TextOf(const Track& track); // the consensus alone
    void Fill(const Track& track, PlateTrackBase& out) const;
    TrackResult Finish(const Track& track) const;
    static VehicleDirection DirectionOf(const std::vector<PlateResult>& plates);
    float LoneReliability(const PlateResult& plate) const;
    void RememberEnded(const Track& track, const std::string* text);
    bool EndedMomentsAgo(const std::string& text) const;
    bool TellsEndedAgain(const Track& track, const std::string* text) const;
    // A track's text as it ends as a plate of its own: none if it was never shown, or if it
    // is a part told with a live track's plate.
    const std::string* EndsAsPlate(const Track& track) const;
    bool FollowsPartOfLiveTrack(const Track& track, const std::string* text) const;

    TrackerSettings settings;
    std::vector<Track> tracks; // live, oldest first
    std::vector<PlateResult> current;
    int32_t nextId = 1;
    // The picture's extent as far as readings have shown it: a track predicted beyond it
    // has left the picture and is not waited for.
    int extentRight = 0, extentBottom = 0;
    int pictureWidth = 0, pictureHeight = 0;
    uint64_t lastFrameTime = 0;
    int timedFrames = 0; // frames whose time was told, counted up to 2
    bool slowStream = false;
    std::vector<Ended> ended; // a few, newest last
};

} // namespace VimoraNumbers::Internal
