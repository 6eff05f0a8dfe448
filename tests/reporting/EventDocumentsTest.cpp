/*
 * Checks the JSON documents built from a plate report: their exact text, the masking of the plate,
 * the members that depend on configuration switches, and the choice of the best hypothesis. Most
 * tests take a shared sample report, pick its best hypothesis, and pass both to the document
 * function with a direction, a configuration and a masker. Exact comparison works because JsonCpp
 * keeps object members sorted by name.
 */
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>
#include <json/writer.h>

#include "Reporting/EventDocuments.h"

namespace {

using namespace LprVimora;

// An empty indentation makes JsonCpp write everything on one line without spaces, so the expected
// texts can be plain literals.
std::string Compact(const Json::Value& document)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, document);
}

PlateReport MakeReport()
{
    PlateReport report;
    report.timeBegin = 1000;
    report.timeEnd = 1500;
    PlateHypothesis hypothesis;
    hypothesis.quality = 87;
    hypothesis.country = "Russia";
    hypothesis.timeBest = 1000;
    // Binary fractions print without rounding digits. The document gives edges, not sizes: right
    // is 0.25 + 0.125 = 0.375 and bottom is 0.5 + 0.25 = 0.75.
    hypothesis.rect = {0.25, 0.5, 0.125, 0.25};
    hypothesis.plateType = 36;
    hypothesis.plateTypeName = "PrivateVehicle";
    report.hypotheses["A123BC77"] = hypothesis;
    return report;
}

TEST(EventDocuments, PlateRecognizedIsCompactAndSorted)
{
    DetectorConfig config(DetectorKind::Live);
    const PlateReport report = MakeReport();
    const auto best = BestHypothesis(report);
    // A default masker leaves the plate text as it is.
    const OVN8::Framework::LpTextMasker keepAll;
    // Times are milliseconds since 1970: 1000 prints as 000001 with no fraction, while 1500 gains
    // .500000.
    EXPECT_EQ(Compact(PlateRecognizedDocument(report, best->first, best->second, Direction::Incoming, config, keepAll)),
              R"({"Direction":1,"Hypotheses":[{"OCRQuality":87,"PlateColorStr":"","PlateCountry":"Russia",)"
              R"("PlateFull":"A123BC77","PlateRectangle":[0.25,0.5,0.375,0.75],"PlateState":"",)"
              R"("TimeBest":"19700101T000001"}],"PlateType":36,"TimeBegin":"19700101T000001",)"
              R"("TimeEnd":"19700101T000001.500000"})");
}

TEST(EventDocuments, MaskerHidesThePlateTextOnly)
{
    DetectorConfig config(DetectorKind::Live);
    const PlateReport report = MakeReport();
    const auto best = BestHypothesis(report);
    const OVN8::Framework::LpTextMasker masker(nullptr, "3-");
    const Json::Value document =
        PlateRecognizedDocument(report, best->first, best->second, Direction::Undecided, config, masker);
    // Only the change and the kept length are checked, so the test does not depend on which
    // characters are masked.
    EXPECT_NE(document["Hypotheses"][0]["PlateFull"].asString(), "A123BC77");
    EXPECT_EQ(document["Hypotheses"][0]["PlateFull"].asString().size(), std::string("A123BC77").size());
}

TEST(EventDocuments, VehicleAndSpeedMembersFollowTheSwitches)
{
    DetectorConfig config(DetectorKind::Live);
    PlateReport report = MakeReport();
    report.speed = 10.0;
    report.vehicle = VehicleAttributes{1, "Car", "Lada", "Vesta", "white", 2, 0.9f};
    const auto best = BestHypothesis(report);
    const OVN8::Framework::LpTextMasker keepAll;

    // The report already carries a speed and a vehicle, so their absence here is due to the
    // switches alone.
    Json::Value plain =
        PlateRecognizedDocument(report, best->first, best->second, Direction::Undecided, config, keepAll);
    EXPECT_FALSE(plain.isMember("VehicleClass"));
    EXPECT_FALSE(plain.isMember("SpeedKmph"));

    config.SetEnableVehicleRecognition(true);
    config.SetSpeedCalculation(true);
    config.SetSpeedUnits(SpeedUnit::Mph);
    const std::string text =
        Compact(PlateRecognizedDocument(report, best->first, best->second, Direction::Undecided, config, keepAll));
    EXPECT_NE(text.find(R"("HeadlightsStatus":2)"), std::string::npos) << text;
    // 10 m/s times 2.237 is 22.37; the tail comes from printing a double with 17 digits.
    EXPECT_NE(text.find(R"("SpeedMph":22.370000000000001)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("VehicleBrand":"Lada","VehicleClass":1,"VehicleColor":"white","VehicleModel":"Vesta")"),
              std::string::npos)
        << text;

    // 10 m/s times 3.6 is 36, and the member's name changes along with the unit.
    config.SetSpeedUnits(SpeedUnit::Kmph);
    EXPECT_DOUBLE_EQ(
        PlateRecognizedDocument(report, best->first, best->second, Direction::Undecided, config, keepAll)["SpeedKmph"]
            .asDouble(),
        36.0);
    // A value outside the enumeration must throw rather than yield a document without a speed or
    // with a wrong unit.
    config.SetSpeedUnits(static_cast<SpeedUnit>(7));
    EXPECT_THROW(PlateRecognizedDocument(report, best->first, best->second, Direction::Undecided, config, keepAll),
                 std::logic_error);
}

TEST(EventDocuments, PlateUnrecognized)
{
    DetectorConfig config(DetectorKind::Live);
    PlateReport report;
    report.timeBegin = 1000;
    report.timeEnd = 3000;
    // The third rectangle and the time after it describe the best view: 0.25 + 0.5 gives the 0.75
    // edges, and 2000 gives TimeBest.
    report.unrecognized = UnrecognizedVehicle{{0, 0, 0.5, 0.5}, {0.5, 0.5, 0.25, 0.25}, {0.25, 0.25, 0.5, 0.5}, 2000};
    EXPECT_EQ(Compact(PlateUnrecognizedDocument(report, Direction::Outgoing, config)),
              R"({"Direction":2,"Rectangle":[0.25,0.25,0.75,0.75],"TimeBegin":"19700101T000001",)"
              R"("TimeBest":"19700101T000002","TimeEnd":"19700101T000003"})");
}

TEST(EventDocuments, BestHypothesisPrefersFirstTextOnTies)
{
    // B is inserted before A, so the tie at 80 is settled by text order and not by insertion.
    PlateReport report;
    report.hypotheses["B"].quality = 80;
    report.hypotheses["A"].quality = 80;
    report.hypotheses["C"].quality = 79;
    EXPECT_EQ(BestHypothesis(report)->first, "A");
    // One point more is enough to beat the alphabetically earlier texts.
    report.hypotheses["C"].quality = 81;
    EXPECT_EQ(BestHypothesis(report)->first, "C");
}

} // namespace
