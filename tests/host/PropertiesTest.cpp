/*
 * Checks how texts and JSON become typed property settings, and which of them raise a ConfigError.
 * ParseSetting takes one name=value text, while LoadConfiguration reads a JSON file that may also
 * name the detector. Both give settings made of a name and a variant value, which the tests read
 * with std::get; that throws on another type, so each read checks the type too. Bad input is
 * listed in tables of text and expected message fragment, and a row that is accepted counts as a
 * failure. Files are written through temporary streams, which close them before they are loaded.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "HostRun.h"
#include "Properties.h"

namespace {

using OvnHost::ConfigError;
using OvnHost::ParseSetting;
using OvnHost::PropertySetting;

TEST(Properties, SetTextsAreTypedByTheTable)
{
    EXPECT_EQ(std::get<bool>(ParseSetting("enableVehicleRecognition=true").value), true);
    // A bool may be written as a digit in a --set text, although a JSON file must use true or
    // false.
    EXPECT_EQ(std::get<bool>(ParseSetting("TargetLifeEvent=0").value), false);
    EXPECT_EQ(std::get<int32_t>(ParseSetting("minPlateAR=-7").value), -7);
    EXPECT_DOUBLE_EQ(std::get<double>(ParseSetting("SpeedCalcCalibAreaWidth=12.5").value), 12.5);
    // Text values are passed whole: separators and blanks are the plug-in's business.
    EXPECT_EQ(std::get<std::string>(ParseSetting("countries=Russia;Latvia ").value), "Russia;Latvia ");
    // Only the first "=" separates name from value; later ones belong to the value.
    EXPECT_EQ(std::get<std::string>(ParseSetting("GdprPolicy=a=b").value), "a=b");
    // One polyline may be given as a bare list of points and is wrapped into a list of one. The
    // case below has one more level of brackets and gives two polylines.
    const auto one = std::get<OvnHost::Polylines>(ParseSetting("cropPolyline=[[0,0],[1,0],[0.5,1]]").value);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].size(), 3u);
    EXPECT_DOUBLE_EQ(one[0][2].x, 0.5);
    const auto two = std::get<OvnHost::Polylines>(
        ParseSetting("cropPolyline=[[[0,0],[1,0],[1,1]],[[0,0],[0,1],[1,1],[0.2,0.2]]]").value);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].size(), 4u);
}

TEST(Properties, BadSetTextsNameThePropertyAndTheCause)
{
    struct Case {
        const char* assignment;
        const char* message;
    };
    // Names are case-sensitive, so minPlateAr is unknown although minPlateAR exists. 99999999999
    // is a whole number but exceeds the int32_t maximum of 2147483647, and must be refused, not
    // wrapped. Polylines fail for too few points, for a coordinate outside 0 to 1, for a point
    // with one coordinate and for a missing bracket.
    const Case cases[] = {
        {"minPlateAr=60", "unknown property \"minPlateAr\""},
        {"minPlateAR", "--set takes name=value"},
        {"=60", "--set takes name=value"},
        {"minPlateAR=60.5", "\"minPlateAR\" takes a int"},
        {"minPlateAR=", "\"minPlateAR\" takes a int"},
        {"minPlateAR=99999999999", "\"minPlateAR\" takes a int"},
        {"enableVehicleRecognition=yes", "takes a bool"},
        {"SpeedCalcCalibAreaHeight=ten", "takes a double"},
        {"cropPolyline=[[0,0],[1,0]]", "3 or more points"},
        {"cropPolyline=[[0,0],[1,0],[1,-0.1]]", "between 0 and 1"},
        {"cropPolyline=[[0,0],[1,0],[1]]", "takes a polylines"},
        {"SpeedCalcCalibArea={}", "takes a polylines"},
        {"SpeedCalcCalibArea=[[0,0],[1,0],[1,1]", "takes a polylines"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.assignment);
        try {
            ParseSetting(item.assignment);
            // Reached only if nothing was thrown. It records the failure without leaving the loop,
            // so the remaining rows still run.
            ADD_FAILURE() << "accepted";
        } catch (const ConfigError& error) {
            EXPECT_NE(std::string(error.what()).find(item.message), std::string::npos) << error.what();
        }
    }
}

TEST(Properties, ConfigurationFileTakesTheDetectorAndJsonTypedProperties)
{
    TemporaryFolder folder;
    std::ofstream(folder / "good.json") << R"({"detector": "LprDetector_VimoraParking", "properties": {
        "countries": "Germany", "minPlateAR": 70, "enableUnrecognizedPlates": true,
        "SpeedCalcCalibAreaWidth": 5, "SpeedCalcCalibArea": [[0.1,0.1],[0.9,0.1],[0.9,0.9],[0.1,0.9]]}})";
    const auto configuration = OvnHost::LoadConfiguration(folder / "good.json");
    EXPECT_EQ(configuration.detectorKind, "LprDetector_VimoraParking");
    ASSERT_EQ(configuration.settings.size(), 5u);
    // Collected by name so that the checks below do not depend on the order in which the settings
    // are returned.
    std::map<std::string, OvnHost::PropertyValue> values;
    for (const auto& setting : configuration.settings)
        values[setting.name] = setting.value;
    EXPECT_EQ(std::get<int32_t>(values["minPlateAR"]), 70);
    EXPECT_EQ(std::get<bool>(values["enableUnrecognizedPlates"]), true);
    EXPECT_DOUBLE_EQ(std::get<double>(values["SpeedCalcCalibAreaWidth"]), 5.0); // an integer is a fine double
    EXPECT_EQ(std::get<OvnHost::Polylines>(values["SpeedCalcCalibArea"])[0].size(), 4u);

    struct Case {
        const char* text;
        const char* message;
    };
    // JSON values must already have the right type: 1 is no bool and "5" is no double. The one
    // widening shown above is from an integer to a double.
    const Case bad[] = {
        {R"({"properties": {"minPlateAR": 70.5}})", "takes a int"},
        {R"({"properties": {"minPlateAR": true}})", "takes a int"},
        {R"({"properties": {"enableUnrecognizedPlates": 1}})", "takes a bool"},
        {R"({"properties": {"countries": ["Germany"]}})", "takes a text"},
        {R"({"properties": {"SpeedCalcCalibAreaWidth": "5"}})", "takes a double"},
        {R"({"properties": {"nothing": 1}})", "unknown property \"nothing\""},
        {R"({"detector": 3})", "\"detector\""},
        {R"([1, 2])", "must be a JSON object"},
    };
    for (const auto& item : bad) {
        SCOPED_TRACE(item.text);
        std::ofstream(folder / "bad.json") << item.text;
        try {
            OvnHost::LoadConfiguration(folder / "bad.json");
            ADD_FAILURE() << "accepted";
        } catch (const ConfigError& error) {
            EXPECT_NE(std::string(error.what()).find(item.message), std::string::npos) << error.what();
        }
    }
}

TEST(Properties, FlatConfigurationIsAPropertyObject)
{
    TemporaryFolder folder;
    // Without a "properties" object, the top-level keys are the properties themselves. "detector"
    // is kept out of them, which leaves one setting.
    std::ofstream(folder / "flat.json") << R"({"detector": "LprDetector_Vimora", "mode": "CPU"})";
    const auto configuration = OvnHost::LoadConfiguration(folder / "flat.json");
    ASSERT_EQ(configuration.settings.size(), 1u);
    EXPECT_EQ(configuration.settings[0].name, "mode");
}

} // namespace
