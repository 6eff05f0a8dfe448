/*
 * Builds the JSON documents that plate events carry and picks the reading a plate event is about.
 * The recognized and unrecognized documents differ in their plate part but share the corner layout
 * and the optional vehicle and speed fields. The functions keep no state: what appears depends on
 * the report, the configuration and, for plate text, the masker.
 */
#include "Reporting/EventDocuments.h"

#include <stdexcept>

#include "EventTexts.h"

namespace LprVimora {

namespace {

// A speed of 10 metres per second is written as 36 km/h or 22.37 mph.
constexpr double kKmphPerMetrePerSecond = 3.6;
constexpr double kMphPerMetrePerSecond = 2.237;

Json::Value Corners(const NormRect& rect)
{
    // The order is left, top, right, bottom: x 0.1, y 0.2, width 0.3 and height 0.4 give 0.1, 0.2,
    // 0.4, 0.6.
    Json::Value corners(Json::arrayValue);
    corners.append(rect.x);
    corners.append(rect.y);
    corners.append(rect.x + rect.width);
    corners.append(rect.y + rect.height);
    return corners;
}

void AddVehicleAndSpeed(Json::Value& document, const PlateReport& report, const DetectorConfig& config)
{
    // Both the setting and the data are needed; otherwise the keys are left out, not written
    // empty. RaiseEvent relies on this when it takes a present "VehicleClass" as proof that the
    // report has a vehicle.
    if (config.GetEnableVehicleRecognition() && report.vehicle) {
        const VehicleAttributes& vehicle = *report.vehicle;
        document["VehicleClass"] = vehicle.vehicleClass;
        document["VehicleColor"] = vehicle.color;
        document["VehicleBrand"] = vehicle.brand;
        document["VehicleModel"] = vehicle.model;
        document["HeadlightsStatus"] = vehicle.headlights;
    }
    if (config.GetSpeedCalculation() && report.speed) {
        switch (config.GetSpeedUnits()) {
        case SpeedUnit::Kmph:
            document["SpeedKmph"] = *report.speed * kKmphPerMetrePerSecond;
            break;
        case SpeedUnit::Mph:
            document["SpeedMph"] = *report.speed * kMphPerMetrePerSecond;
            break;
        default:
            throw std::logic_error("Unexpected speed unit");
        }
    }
}

} // namespace

std::map<std::string, PlateHypothesis>::const_iterator BestHypothesis(const PlateReport& report)
{
    auto best = report.hypotheses.begin();
    // The strict comparison keeps the earlier text on a tie: qualities 80, 90, 90 select the
    // second entry. An empty map returns end(), so callers must check for hypotheses before
    // dereferencing the result.
    for (auto entry = report.hypotheses.begin(); entry != report.hypotheses.end(); ++entry)
        if (entry->second.quality > best->second.quality)
            best = entry;
    return best;
}

Json::Value PlateRecognizedDocument(const PlateReport& report, const std::string& text,
                                    const PlateHypothesis& hypothesis, Direction direction,
                                    const DetectorConfig& config, const OVN8::Framework::LpTextMasker& masker)
{
    using OVN8::Framework::EventTimeText;
    Json::Value best(Json::objectValue);
    // Only the document gets the masked text; the caller keeps the raw one for its repeat check.
    best["PlateFull"] = masker.Apply(text);
    best["PlateState"] = hypothesis.plateState;
    best["PlateColorStr"] = hypothesis.plateColor;
    best["OCRQuality"] = hypothesis.quality;
    best["PlateCountry"] = hypothesis.country;
    best["TimeBest"] = EventTimeText(hypothesis.timeBest);
    best["PlateRectangle"] = Corners(hypothesis.rect);

    Json::Value document(Json::objectValue);
    document["Direction"] = static_cast<int32_t>(direction);
    document["TimeBegin"] = EventTimeText(report.timeBegin);
    document["TimeEnd"] = EventTimeText(report.timeEnd);
    document["PlateType"] = hypothesis.plateType;
    document["Hypotheses"] = Json::Value(Json::arrayValue);
    document["Hypotheses"].append(std::move(best));
    AddVehicleAndSpeed(document, report, config);
    return document;
}

Json::Value PlateUnrecognizedDocument(const PlateReport& report, Direction direction, const DetectorConfig& config)
{
    using OVN8::Framework::EventTimeText;
    // The report must hold an unrecognized vehicle; EventReporter::Report checks this before
    // taking this path.
    const UnrecognizedVehicle& vehicle = report.unrecognized.value();
    Json::Value document(Json::objectValue);
    document["Direction"] = static_cast<int32_t>(direction);
    document["TimeBegin"] = EventTimeText(report.timeBegin);
    document["TimeEnd"] = EventTimeText(report.timeEnd);
    document["TimeBest"] = EventTimeText(vehicle.timeBest);
    document["Rectangle"] = Corners(vehicle.bestRect);
    AddVehicleAndSpeed(document, report, config);
    return document;
}

} // namespace LprVimora
