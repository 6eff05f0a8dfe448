#include "Scoring.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <json/reader.h>

#include "ImageFolderSource.h"

namespace OvnHost {

std::string PlateKey(const std::string& text)
{
    std::string key;
    for (unsigned char c : text)
        if (std::isalnum(c))
            key.push_back(static_cast<char>(std::toupper(c)));
    return key;
}

std::vector<TruthVehicle> TruthFromSceneJson(const std::string& text)
{
    Json::Value document;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &document, &errors) || !document.isObject() ||
        !document["vehicles"].isArray())
        throw InputError("the truth is not a scene document with \"vehicles\"");
    std::vector<TruthVehicle> truth;
    for (const auto& vehicle : document["vehicles"]) {
        TruthVehicle item;
        item.text = PlateKey(vehicle.get("text", "").asString());
        item.country = vehicle.get("country", "").asString();
        const std::string direction = vehicle.get("direction", "").asString();
        item.direction = direction == "incoming" ? 1 : direction == "outgoing" ? 2 : 0;
        if (vehicle["speedMps"].isNumeric())
            item.speedKmph = std::abs(vehicle["speedMps"].asDouble()) * 3.6;
        bool first = true;
        for (const auto& sighting : vehicle["sightings"]) {
            const uint64_t time = sighting.get("timeMs", 0).asUInt64();
            item.beginMs = first ? time : std::min(item.beginMs, time);
            item.endMs = first ? time : std::max(item.endMs, time);
            first = false;
        }
        if (!first)
            truth.push_back(item);
    }
    return truth;
}

namespace {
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
        if (fields.size() >= 6)
            texts[fields[0]] = fields[5];
    }
    if (texts.empty())
        throw InputError(path + " holds no truth lines (file, x, y, width, height, text)");
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const ImageFolderSource pictures(folder.empty() ? "." : folder, options.startTimeMs, options.imageFrameRate);
    std::vector<TruthVehicle> truth;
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
        truth.push_back(item);
    }
    return truth;
}
} // namespace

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
        throw InputError(path + ": " + failure.what());
    }
}

namespace {
std::string EventText(const PlateEvent& event)
{
    const auto& hypotheses = event.document["Hypotheses"];
    if (hypotheses.isArray() && !hypotheses.empty())
        return PlateKey(hypotheses[0].get("PlateFull", "").asString());
    return "";
}

size_t EditDistance(const std::string& a, const std::string& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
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

long MatchVehicle(const std::vector<TruthVehicle>& truth, const PlateEvent& event, uint64_t toleranceMs)
{
    // Of the vehicles in view, the one whose text is closest to the reading.
    const std::string text = event.name == "plateRecognized" ? EventText(event) : "";
    long chosen = -1;
    size_t best = 0;
    for (size_t index = 0; index < truth.size(); ++index) {
        const auto& vehicle = truth[index];
        const uint64_t begin = vehicle.beginMs > toleranceMs ? vehicle.beginMs - toleranceMs : 0;
        if (event.time < begin || event.time > vehicle.endMs + toleranceMs)
            continue;
        const size_t distance = text.empty() ? 0 : EditDistance(text, vehicle.text);
        if (chosen < 0 || distance < best) {
            chosen = static_cast<long>(index);
            best = distance;
        }
    }
    return chosen;
}

double EventSpeedKmph(const PlateEvent& event)
{
    if (event.document["SpeedKmph"].isNumeric())
        return event.document["SpeedKmph"].asDouble();
    if (event.document["SpeedMph"].isNumeric())
        return event.document["SpeedMph"].asDouble() / 2.237 * 3.6;
    return -1;
}
} // namespace

Score ScoreEvents(const std::vector<TruthVehicle>& truth, const std::vector<PlateEvent>& events, uint64_t toleranceMs)
{
    Score score;
    score.vehicles = static_cast<int>(truth.size());
    std::vector<bool> detected(truth.size()), read(truth.size());
    for (const auto& event : events) {
        if (event.name != "plateRecognized" && event.name != "plateUnrecognized")
            continue;
        ++score.events;
        const std::string text = event.name == "plateRecognized" ? EventText(event) : "";
        const long chosen = MatchVehicle(truth, event, toleranceMs);
        if (chosen < 0)
            continue;
        const auto& vehicle = truth[static_cast<size_t>(chosen)];
        ++score.matchedEvents;
        detected[static_cast<size_t>(chosen)] = true;
        if (!text.empty() && text == vehicle.text)
            read[static_cast<size_t>(chosen)] = true;
        const int direction = event.document.get("Direction", 0).asInt();
        if (vehicle.direction != 0 && direction != 0) {
            ++score.directionKnown;
            if (direction == vehicle.direction)
                ++score.directionCorrect;
        }
        const double speed = EventSpeedKmph(event);
        if (speed >= 0 && vehicle.speedKmph >= 0) {
            ++score.speeds;
            score.speedAbsErrorKmph += std::abs(speed - vehicle.speedKmph);
        }
    }
    score.detected = static_cast<int>(std::count(detected.begin(), detected.end(), true));
    score.readCorrectly = static_cast<int>(std::count(read.begin(), read.end(), true));
    return score;
}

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
    value["readRate"] = ReadRate();
    value["detectionRecall"] = Recall();
    value["detectionPrecision"] = Precision();
    value["directionDecided"] = directionKnown;
    value["directionAccuracy"] = directionKnown ? double(directionCorrect) / directionKnown : 0.0;
    value["speedsCompared"] = speeds;
    value["speedMeanAbsErrorKmph"] = speeds ? speedAbsErrorKmph / speeds : 0.0;
    return value;
}

} // namespace OvnHost
