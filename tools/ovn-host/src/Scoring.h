#pragma once

#include <string>
#include <vector>

#include <json/value.h>

#include "Channel.h"
#include "FrameSource.h"

namespace OvnHost {

struct TruthVehicle {
    std::string text; // letters and digits, upper case
    std::string country;
    int direction = 0;     // 1 incoming, 2 outgoing, 0 unknown
    double speedKmph = -1; // negative: unknown
    uint64_t beginMs = 0;
    uint64_t endMs = 0;
};

// Ground truth: a scene document of the generator, or a folder of pictures named
// COUNTRY-TEXT.jpg (timed as the host times a folder of pictures).
std::vector<TruthVehicle> LoadTruth(const std::string& path, const SourceOptions& options);
std::vector<TruthVehicle> TruthFromSceneJson(const std::string& text);

// Upper case, letters and digits only.
std::string PlateKey(const std::string& text);

struct Score {
    int vehicles = 0;
    int events = 0;        // plate events scored
    int readCorrectly = 0; // vehicles whose text was read exactly
    int detected = 0;      // vehicles with at least one event
    int matchedEvents = 0; // events that belong to a vehicle
    int directionKnown = 0, directionCorrect = 0;
    int speeds = 0;
    double speedAbsErrorKmph = 0; // sum
    double ReadRate() const { return vehicles ? double(readCorrectly) / vehicles : 0; }
    double Recall() const { return vehicles ? double(detected) / vehicles : 0; }
    double Precision() const { return events ? double(matchedEvents) / events : 0; }
    Json::Value ToJson() const;
};

// Each event is matched to the vehicle in view at its time (with a tolerance) whose
// text is closest to the one read.
Score ScoreEvents(const std::vector<TruthVehicle>& truth, const std::vector<PlateEvent>& events, uint64_t toleranceMs);

// Notes on each event the text of the vehicle it was matched to (empty: none).
void MarkTruth(const std::vector<TruthVehicle>& truth, std::vector<PlateEvent>& events, uint64_t toleranceMs);

} // namespace OvnHost
