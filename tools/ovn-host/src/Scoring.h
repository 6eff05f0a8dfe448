#pragma once

#include <string>
#include <vector>

#include <json/value.h>

#include "Channel.h"
#include "FrameSource.h"

namespace OvnHost {

// Where a vehicle's plate was on one frame, in fractions of the picture.
struct TruthSighting {
    uint64_t timeMs = 0;
    double left = 0, top = 0, right = 0, bottom = 0;
};

struct TruthVehicle {
    std::string text; // letters and digits, upper case
    std::string country;
    int direction = 0;     // 1 incoming, 2 outgoing, 0 unknown
    double speedKmph = -1; // negative: unknown
    uint64_t beginMs = 0;
    uint64_t endMs = 0;
    std::vector<TruthSighting> sightings; // empty when the truth has no places (pictures)
};

// Ground truth: a scene document of the generator, or a folder of pictures named
// COUNTRY-TEXT.jpg (timed as the host times a folder of pictures).
std::vector<TruthVehicle> LoadTruth(const std::string& path, const SourceOptions& options);
std::vector<TruthVehicle> TruthFromSceneJson(const std::string& text);

// Upper case, letters and digits only.
std::string PlateKey(const std::string& text);

// The figures use the definitions of the SDK benchmark (bench/sdk), with events in place
// of tracks: an event belongs to the vehicle whose plate it outlines (box overlap of at
// least 0.3 at the event's best frame) or, for truths without places, to the vehicle in
// view whose text is closest; a vehicle is read exactly when it has an event and every
// event of it has its text.
struct Score {
    int vehicles = 0;
    int events = 0;        // plate events scored
    int readCorrectly = 0; // vehicles read exactly
    int detected = 0;      // vehicles with at least one event
    int matchedEvents = 0; // events that belong to a vehicle
    int duplicates = 0;    // events beyond the first of a vehicle
    int directionKnown = 0, directionCorrect = 0;
    int speeds = 0;
    double speedAbsErrorKmph = 0;    // sum
    double speedRelativeError = 0;   // sum of |error| / true speed
    std::vector<std::string> misses; // what went wrong, one line per vehicle or stray event
    double ReadRate() const { return vehicles ? double(readCorrectly) / vehicles : 0; }
    double Recall() const { return vehicles ? double(detected) / vehicles : 0; }
    double Precision() const { return events ? double(matchedEvents) / events : 0; }
    Json::Value ToJson() const;
};

Score ScoreEvents(const std::vector<TruthVehicle>& truth, const std::vector<PlateEvent>& events, uint64_t toleranceMs);

// Notes on each event the text of the vehicle it was matched to (empty: none).
void MarkTruth(const std::vector<TruthVehicle>& truth, std::vector<PlateEvent>& events, uint64_t toleranceMs);

} // namespace OvnHost
