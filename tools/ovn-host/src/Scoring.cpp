/*
 * Reads what should have been seen, from a scene document, a photo table or picture names, and
 * compares it with the events a run produced. Each form of truth ends as a list of vehicles with a
 * text in PlateKey form and a time span, and sometimes places. ScoreEvents and MarkTruth both
 * assign events through MatchVehicle, so with the same arguments the score and the marks in the
 * report agree. Times are in milliseconds and must share one clock with the events, which is why
 * picture times are worked out from the start time and rate in the options.
 */
#include "Scoring.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include <json/reader.h>

#include "EventText.h"
#include "ImageFolderSource.h"

namespace OvnHost {

// Brings a plate's text to the form used for comparing: "ab-12 cd" becomes "AB12CD", so spacing,
// dashes and case never count as misreadings. The loop takes unsigned char because isalnum and
// toupper are undefined for negative values.
std::string PlateKey(const std::string& text)
{
    std::string key;
    for (unsigned char c : text)
        if (std::isalnum(c))
            key.push_back(static_cast<char>(std::toupper(c)));
    return key;
}

// Throws InputError when the text does not parse or has no "vehicles" array. Other missing fields
// fall back to empty or 0, which the scoring treats as unknown.
std::vector<TruthVehicle> TruthFromSceneJson(const std::string& text)
{
    Json::Value document;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &document, &errors) || !document.isObject() ||
        !document["vehicles"].isArray())
        throw InputError("the truth is not a scene document with \"vehicles\"");
    // Places need the picture's size to be put in fractions of it, as events give them.
    const double width = document.get("width", 0).asDouble(), height = document.get("height", 0).asDouble();
    std::vector<TruthVehicle> truth;
    for (const auto& vehicle : document["vehicles"]) {
        TruthVehicle item;
        item.text = PlateKey(vehicle.get("text", "").asString());
        item.country = vehicle.get("country", "").asString();
        const std::string direction = vehicle.get("direction", "").asString();
        // The numbers are those an event's "Direction" is compared with; 0 means unknown and is
        // left out of the direction score.
        item.direction = direction == "incoming" ? 1 : direction == "outgoing" ? 2 : 0;
        // The sign is dropped because the direction is kept apart: -12.5 m/s gives 45 km/h.
        if (vehicle["speedMps"].isNumeric())
            item.speedKmph = std::abs(vehicle["speedMps"].asDouble()) * 3.6;
        bool first = true;
        for (const auto& sighting : vehicle["sightings"]) {
            const uint64_t time = sighting.get("timeMs", 0).asUInt64();
            // The first sighting sets both ends, and later ones only widen the span, in whatever
            // order they come: 900, 860, 940 give 860 to 940.
            item.beginMs = first ? time : std::min(item.beginMs, time);
            item.endMs = first ? time : std::max(item.endMs, time);
            first = false;
            const auto& box = sighting["box"];
            // The scene's box is x, y, width, height in pixels, and is stored as left, top, right,
            // bottom in fractions: x 640 and width 128 in a picture 1280 wide give 0.5 and 0.6. A
            // sighting with an unusable box still counts for the time span.
            if (width > 0 && height > 0 && box.isArray() && box.size() == 4 && box[0].isNumeric() &&
                box[1].isNumeric() && box[2].isNumeric() && box[3].isNumeric())
                item.sightings.push_back({time, box[0].asDouble() / width, box[1].asDouble() / height,
                                          (box[0].asDouble() + box[2].asDouble()) / width,
                                          (box[1].asDouble() + box[3].asDouble()) / height});
        }
        // A vehicle that was never in view is dropped, as no detector could have found it and it
        // would only lower the recall.
        if (!first)
            truth.push_back(item);
    }
    return truth;
}

namespace {
// Longest gap, in milliseconds, between two pictures of one plate that still count as a single
// passage.
constexpr uint64_t kSamePassageMs = 3000;

// truth.tsv of a photo set: file, x, y, width, height, text; the pictures lie beside it
// and are timed as the host times that folder.
std::vector<TruthVehicle> TruthFromPhotoTable(const std::string& path, const SourceOptions& options)
{
    std::ifstream file(path);
    if (!file)
        throw InputError("cannot read the truth file " + path);
    std::map<std::string, std::string> texts;
    std::string line;
    while (std::getline(file, line)) {
        std::vector<std::string> fields;
        std::stringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');)
            fields.push_back(cell);
        // The text is the sixth field. Shorter lines are passed over, and a second line for the
        // same file replaces the first.
        if (fields.size() >= 6)
            texts[fields[0]] = fields[5];
    }
    if (texts.empty())
        throw InputError(path + " holds no truth lines (file, x, y, width, height, text)");
    // A bare file name has an empty parent path, which here means the current folder.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const ImageFolderSource pictures(folder.empty() ? "." : folder, options.startTimeMs, options.imageFrameRate);
    std::vector<TruthVehicle> truth;
    std::map<std::string, size_t> lastOfText;
    // The index runs over all pictures, also those the table does not list, because a picture's
    // time follows from its place in the folder: at 2 per second, index 3 lies 1500 ms after the
    // start.
    for (size_t index = 0; index < pictures.Files().size(); ++index) {
        const std::string name = std::filesystem::path(pictures.Files()[index]).filename().string();
        const auto found = texts.find(name);
        if (found == texts.end())
            continue;
        TruthVehicle item;
        item.text = PlateKey(found->second);
        item.country = name.substr(0, name.find('-'));
        item.beginMs = item.endMs =
            options.startTimeMs + static_cast<uint64_t>(std::llround(index * 1000.0 / options.imageFrameRate));
        // Pictures of one plate moments apart are one passage (a snapshot camera's burst, a
        // car waiting at a gate), which a host reports once.
        const auto earlier = lastOfText.find(item.text);
        // Measured from the end of the passage so far, which moves along with each picture: the
        // same plate at 0, 2500 and 5000 ms is one vehicle from 0 to 5000. Indexes only rise, so
        // the unsigned difference does not wrap.
        if (earlier != lastOfText.end() && item.beginMs - truth[earlier->second].endMs <= kSamePassageMs) {
            truth[earlier->second].endMs = item.endMs;
            continue;
        }
        // A plate that comes back after a longer gap is a new vehicle, and later pictures are then
        // compared with this one.
        lastOfText[item.text] = truth.size();
        truth.push_back(item);
    }
    return truth;
}
} // namespace

// Tries the forms in order: a folder holding truth.tsv, a .tsv file, a folder whose picture names
// are the truth, and at last a scene document. The first test must precede the third, or a photo
// set with a table would be read by its file names.
std::vector<TruthVehicle> LoadTruth(const std::string& path, const SourceOptions& options)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error) &&
        std::filesystem::exists(std::filesystem::path(path) / "truth.tsv", error))
        return TruthFromPhotoTable((std::filesystem::path(path) / "truth.tsv").string(), options);
    if (std::filesystem::path(path).extension() == ".tsv")
        return TruthFromPhotoTable(path, options);
    if (std::filesystem::is_directory(path, error)) {
        const ImageFolderSource folder(path, options.startTimeMs, options.imageFrameRate);
        std::vector<TruthVehicle> truth;
        for (size_t index = 0; index < folder.Files().size(); ++index) {
            const std::string stem = std::filesystem::path(folder.Files()[index]).stem().string();
            // Only the first dash divides: "D-M-AB12.jpg" gives country "D" and text "MAB12". A
            // name without a dash is all plate text, with no country.
            const auto dash = stem.find('-');
            TruthVehicle item;
            item.country = dash == std::string::npos ? "" : stem.substr(0, dash);
            item.text = PlateKey(dash == std::string::npos ? stem : stem.substr(dash + 1));
            item.beginMs = item.endMs =
                options.startTimeMs + static_cast<uint64_t>(std::llround(index * 1000.0 / options.imageFrameRate));
            truth.push_back(item);
        }
        return truth;
    }
    std::ifstream file(path);
    if (!file)
        throw InputError("cannot read the truth file " + path);
    std::stringstream text;
    text << file.rdbuf();
    try {
        return TruthFromSceneJson(text.str());
    } catch (const InputError& failure) {
        // Thrown again with the path in front, since the parser sees only the text and cannot name
        // the file.
        throw InputError(path + ": " + failure.what());
    }
}

namespace {
// The first hypothesis stands for the event's reading. An event without hypotheses gives an empty
// text, which the callers take as unreadable.
std::string EventText(const PlateEvent& event)
{
    const auto& hypotheses = event.document["Hypotheses"];
    if (hypotheses.isArray() && !hypotheses.empty())
        return PlateKey(hypotheses[0].get("PlateFull", "").asString());
    return "";
}

// Counts the single-character insertions, deletions and replacements that turn one text into the
// other: "AB1" and "A81" are 1 apart. One row of the usual table is enough, as each row needs only
// the one before it.
size_t EditDistance(const std::string& a, const std::string& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // Keeps the previous row's value to the left, which the loop is about to overwrite; it is
        // the cost before a match or a replacement.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Where the event saw its plate: the best reading's rectangle and time ("plateRecognized")
// or the vehicle's best rectangle ("plateUnrecognized").
bool EventPlace(const PlateEvent& event, TruthSighting& place)
{
    const Json::Value& document = event.document;
    // The event's own rectangle and time are the starting values. A hypothesis replaces the
    // rectangle, and replaces the time only if its "TimeBest" can be read.
    Json::Value rectangle = document["Rectangle"];
    place.timeMs = event.time;
    const auto& hypotheses = document["Hypotheses"];
    if (hypotheses.isArray() && !hypotheses.empty()) {
        rectangle = hypotheses[0]["PlateRectangle"];
        uint64_t best = 0;
        if (ParseTimeText(hypotheses[0].get("TimeBest", "").asString(), best))
            place.timeMs = best;
    }
    if (!rectangle.isArray() || rectangle.size() != 4)
        return false;
    for (Json::ArrayIndex i = 0; i < 4; ++i)
        if (!rectangle[i].isNumeric())
            return false;
    // Events give edges, not a width and height as the scene's boxes do, so these four are taken
    // over unchanged.
    place.left = rectangle[0].asDouble();
    place.top = rectangle[1].asDouble();
    place.right = rectangle[2].asDouble();
    place.bottom = rectangle[3].asDouble();
    return true;
}

// From when to when the event's plate was in view: its document's "TimeBegin" and
// "TimeEnd" where they read, its own time otherwise.
std::pair<uint64_t, uint64_t> EventSpan(const PlateEvent& event)
{
    uint64_t begin = 0, end = 0;
    if (!ParseTimeText(event.document.get("TimeBegin", "").asString(), begin) ||
        !ParseTimeText(event.document.get("TimeEnd", "").asString(), end) || begin > end)
        return {event.time, event.time};
    // Widened to take in the event's own time: a plate in view from 1000 to 2000 and reported at
    // 2400 spans 1000 to 2400.
    return {std::min(begin, event.time), std::max(end, event.time)};
}

// Shared area divided by the area the two cover together, from 0 for apart or just touching to 1
// for equal. Two boxes of 0.2 x 0.1, one shifted sideways by 0.1, share 0.01 of 0.03, about 0.33.
double Overlap(const TruthSighting& a, const TruthSighting& b)
{
    const double width = std::min(a.right, b.right) - std::max(a.left, b.left);
    const double height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    if (width <= 0 || height <= 0)
        return 0;
    const double inter = width * height;
    const double areas = (a.right - a.left) * (a.bottom - a.top) + (b.right - b.left) * (b.bottom - b.top);
    return inter / (areas - inter);
}

// Returns the index of the vehicle the event belongs to, or -1. Vehicles are not used up by a
// match, so several events may get the same one; ScoreEvents counts those as duplicates.
long MatchVehicle(const std::vector<TruthVehicle>& truth, const PlateEvent& event, uint64_t toleranceMs)
{
    // One vehicle with places is enough to match by place for the whole list. The tolerance and
    // the text then play no part, so a misread plate still finds its vehicle.
    const bool placed =
        std::any_of(truth.begin(), truth.end(), [](const TruthVehicle& vehicle) { return !vehicle.sightings.empty(); });
    TruthSighting place;
    if (placed) {
        // The vehicle whose plate the event outlines, on the frame nearest its best time.
        if (!EventPlace(event, place))
            return -1;
        // At 25 frames per second the frames are 40 ms apart, so 20 ms allows for rounded times
        // without reaching the next frame.
        constexpr uint64_t sameFrameMs = 20;
        long chosen = -1;
        // The least overlap that counts as the same plate; from there on it rises to the best
        // found so far.
        double best = 0.3;
        for (size_t index = 0; index < truth.size(); ++index)
            for (const auto& sighting : truth[index].sightings) {
                const uint64_t apart =
                    sighting.timeMs > place.timeMs ? sighting.timeMs - place.timeMs : place.timeMs - sighting.timeMs;
                const double overlap = apart <= sameFrameMs ? Overlap(sighting, place) : 0;
                if (overlap >= best) {
                    best = overlap;
                    chosen = static_cast<long>(index);
                }
            }
        return chosen;
    }
    // Of the vehicles in view while the event's plate was, the one whose text is closest to
    // the reading, then the one nearest its time: a plate seen again in the next picture
    // still belongs to its own.
    const std::string text = event.name == "plateRecognized" ? EventText(event) : "";
    const auto [seenFrom, seenTo] = EventSpan(event);
    long chosen = -1;
    size_t best = 0;
    uint64_t bestApart = 0;
    for (size_t index = 0; index < truth.size(); ++index) {
        const auto& vehicle = truth[index];
        // The times are unsigned, so a vehicle that begins at 200 with a tolerance of 500 starts
        // at 0 instead of wrapping to a huge number.
        const uint64_t begin = vehicle.beginMs > toleranceMs ? vehicle.beginMs - toleranceMs : 0;
        if (seenTo < begin || seenFrom > vehicle.endMs + toleranceMs)
            continue;
        // An unreadable event is equally far from each text, which leaves the choice to the time
        // alone.
        const size_t distance = text.empty() ? 0 : EditDistance(text, vehicle.text);
        // How far the event's time lies outside the vehicle's span, and 0 inside it.
        const uint64_t apart = event.time < vehicle.beginMs ? vehicle.beginMs - event.time
                               : event.time > vehicle.endMs ? event.time - vehicle.endMs
                                                            : 0;
        // Text goes before time: a vehicle one letter off beats one three letters off that is
        // nearer in time. On a full tie the earlier one in the list stays.
        if (chosen < 0 || distance < best || (distance == best && apart < bestApart)) {
            chosen = static_cast<long>(index);
            best = distance;
            bestApart = apart;
        }
    }
    return chosen;
}

double EventSpeedKmph(const PlateEvent& event)
{
    if (event.document["SpeedKmph"].isNumeric())
        return event.document["SpeedKmph"].asDouble();
    // 2.237 miles per hour are one metre per second, so 60 mph is about 26.8 m/s or 96.6 km/h.
    if (event.document["SpeedMph"].isNumeric())
        return event.document["SpeedMph"].asDouble() / 2.237 * 3.6;
    // Negative for "no speed given", which the caller's test for a speed above 0 leaves out.
    return -1;
}
} // namespace

// Goes through the events first and counts per vehicle, then through the vehicles, because whether
// one was read correctly is known only when all its events have been seen.
Score ScoreEvents(const std::vector<TruthVehicle>& truth, const std::vector<PlateEvent>& events, uint64_t toleranceMs)
{
    Score score;
    score.vehicles = static_cast<int>(truth.size());
    std::vector<int> eventCount(truth.size(), 0), wrongCount(truth.size(), 0);
    std::vector<std::string> readings(truth.size());
    for (const auto& event : events) {
        // Other kinds of event say nothing about a plate being found and must not lower the
        // precision.
        if (event.name != "plateRecognized" && event.name != "plateUnrecognized")
            continue;
        ++score.events;
        const std::string text = event.name == "plateRecognized" ? EventText(event) : "";
        const long chosen = MatchVehicle(truth, event, toleranceMs);
        if (chosen < 0) {
            // An event with no vehicle counts among the events but not the matched ones, and is
            // listed with its time so it can be looked up.
            score.misses.push_back("event " + (text.empty() ? std::string("(unreadable)") : text) + " at " +
                                   TimeText(event.time) + ": no vehicle there");
            continue;
        }
        const auto index = static_cast<size_t>(chosen);
        const auto& vehicle = truth[index];
        ++score.matchedEvents;
        // The count is tested before it goes up, so a vehicle's first event is free: three events
        // make two duplicates.
        if (eventCount[index]++ > 0)
            ++score.duplicates;
        // One wrong or unreadable event is enough to spoil a vehicle: "AB12" followed by "A812"
        // does not count as read correctly.
        if (text.empty() || text != vehicle.text)
            ++wrongCount[index];
        readings[index] += (readings[index].empty() ? "" : ", ") + (text.empty() ? std::string("(unreadable)") : text);
        const int direction = event.document.get("Direction", 0).asInt();
        // Compared only where both sides know the direction; an undecided one is neither right nor
        // wrong.
        if (vehicle.direction != 0 && direction != 0) {
            ++score.directionKnown;
            if (direction == vehicle.direction)
                ++score.directionCorrect;
        }
        const double speed = EventSpeedKmph(event);
        if (speed > 0 && vehicle.speedKmph > 0) { // 0: the plug-in could not tell
            // Sums are kept here and divided by the count later. With 54 km/h measured and 50
            // true, 4 is added to the absolute error and 0.08 to the relative one.
            ++score.speeds;
            score.speedAbsErrorKmph += std::abs(speed - vehicle.speedKmph);
            score.speedRelativeError += std::abs(speed - vehicle.speedKmph) / vehicle.speedKmph;
        }
    }
    for (size_t index = 0; index < truth.size(); ++index) {
        // No event at all is a miss in detection, and is kept apart from a vehicle that was found
        // but misread.
        if (eventCount[index] == 0) {
            score.misses.push_back("vehicle " + truth[index].text + ": no event");
            continue;
        }
        ++score.detected;
        if (wrongCount[index] == 0)
            ++score.readCorrectly;
        else
            score.misses.push_back("vehicle " + truth[index].text + ": read " + readings[index]);
    }
    return score;
}

// Writes the true text into each event. An event with no vehicle gets an empty text, and the
// scored flag tells it from one that was never compared.
void MarkTruth(const std::vector<TruthVehicle>& truth, std::vector<PlateEvent>& events, uint64_t toleranceMs)
{
    for (auto& event : events) {
        const long chosen = MatchVehicle(truth, event, toleranceMs);
        event.truthText = chosen < 0 ? "" : truth[static_cast<size_t>(chosen)].text;
        event.scored = true;
    }
}

Json::Value Score::ToJson() const
{
    Json::Value value;
    value["vehicles"] = vehicles;
    value["events"] = events;
    value["readCorrectly"] = readCorrectly;
    value["detected"] = detected;
    value["matchedEvents"] = matchedEvents;
    value["duplicateEvents"] = duplicates;
    value["readRate"] = ReadRate();
    value["detectionRecall"] = Recall();
    value["detectionPrecision"] = Precision();
    value["directionDecided"] = directionKnown;
    // The cast prevents a whole-number division, which would turn 3 of 4 into 0 instead of 0.75.
    // This and the speed averages are 0 when nothing was compared, so read them together with
    // their counts.
    value["directionAccuracy"] = directionKnown ? double(directionCorrect) / directionKnown : 0.0;
    value["speedsCompared"] = speeds;
    value["speedMeanAbsErrorKmph"] = speeds ? speedAbsErrorKmph / speeds : 0.0;
    value["speedMeanRelativeError"] = speeds ? speedRelativeError / speeds : 0.0;
    Json::Value list(Json::arrayValue);
    for (const auto& miss : misses)
        list.append(miss);
    value["misses"] = list;
    return value;
}

} // namespace OvnHost
