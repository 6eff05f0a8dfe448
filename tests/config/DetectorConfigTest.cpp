/*
 * Checks the defaults and setter rules of DetectorConfig and how its values are grouped by
 * ComponentSettings. The grouping tests take a snapshot with ComponentSettings::From, change the
 * record or the frame size, take another and compare them part by part through Changed. This pins
 * down which parts a change would set up anew, and that unrelated changes leave them alone.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Config/ComponentSettings.h"
#include "Config/DetectorConfig.h"

namespace {

using LprVimora::CountrySet;
using LprVimora::DetectorConfig;
using LprVimora::DetectorKind;

using LprVimora::ComponentSettings;
using LprVimora::FrameSize;

// Which parts of the engine a change sets up anew.
struct Parts {
    // The order matters: the rows below and Changed fill these flags by position.
    bool engine, plateDetector, vehicleRecognizer, vehicleDetector, speed;
    bool operator==(const Parts&) const = default;
};

// Compares the two snapshots group by group; a flag is true when that group differs in any way its
// own comparison sees.
Parts Changed(const ComponentSettings& before, const ComponentSettings& after)
{
    return {before.engine != after.engine, before.plateDetector != after.plateDetector,
            before.vehicleRecognizer != after.vehicleRecognizer, before.vehicleDetector != after.vehicleDetector,
            before.speed != after.speed};
}

// Lets GoogleTest print the flags by name when a comparison fails, instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Parts& p)
{
    return out << "{engine " << p.engine << ", plate " << p.plateDetector << ", recognizer " << p.vehicleRecognizer
               << ", vehicle detector " << p.vehicleDetector << ", speed " << p.speed << "}";
}

TEST(DetectorConfig, NewRecordHasItsDefaults)
{
    for (auto kind : {DetectorKind::Archive, DetectorKind::Live, DetectorKind::Parking}) {
        DetectorConfig config(kind);
        EXPECT_EQ(config.GetKind(), kind);
        // Parking is the one kind here with a minimum interval of its own, 150; Archive and Live
        // start at 0.
        EXPECT_EQ(config.GetMinFrameInterval(), kind == DetectorKind::Parking ? 150 : 0);
        EXPECT_EQ(config.GetDeviceType(), 3);
        EXPECT_EQ(config.GetDeviceIndex(), 0);
        // A new record reads 0, while an explicit SetForceReportTimeout(0) reads back as
        // 2147483647, as the last test shows.
        EXPECT_EQ(config.GetForceReportTimeout(), 0);
        // With no countries chosen the region counts as non-CIS.
        EXPECT_EQ(config.GetNonCisRegion(), 1);
        EXPECT_EQ(config.GetBrandModelNeuralType(), "MediumAccuracyHighPerfomance");
        EXPECT_EQ(config.GetVehicleDetectionPeriod(), 750);
        EXPECT_FLOAT_EQ(config.GetMinVehicleQuality(), 0.3f);
        EXPECT_FALSE(config.speedEnabled());
        EXPECT_TRUE(config.GetCountries().empty());
    }
}

// Each row: a setter applied twice to a record, and the parts whose settings the first
// call changed; the second, with the same values, changes none.
struct SetterRow {
    // Added to the failure message, since the rows share the same assertions.
    const char* name;
    std::function<void(DetectorConfig&)> set;
    Parts changed;
};

// Each row starts from a fresh record, so no setter can hide or cause a change in another row. A
// new setter belongs here with the parts it should affect.
TEST(ComponentSettings, EachSetterChangesTheSettingsOfItsPartOnly)
{
    const std::vector<SetterRow> rows = {
        {"mode", [](DetectorConfig& c) { c.SetMode(1, 1); }, {true, false, false, false, false}},
        {"engine option", [](DetectorConfig& c) { c.SetEngineOption(2); }, {true, false, false, false, false}},
        {"gpu cache dir", [](DetectorConfig& c) { c.SetGpuCacheDir("/cache"); }, {true, false, false, false, false}},
        {"networks dir", [](DetectorConfig& c) { c.SetNetworksDir("/nets"); }, {true, false, false, false, false}},
        {"brand model type",
         [](DetectorConfig& c) { c.SetBrandModelNeuralType("HighAccuracy"); },
         {true, false, false, false, false}},
        {"countries",
         [](DetectorConfig& c) {
             c.SetCountries({"Germany", "France"});
         },
         {true, false, false, false, false}},
        {"plate detector option",
         [](DetectorConfig& c) { c.SetPlateDetectorOption(1); },
         {false, true, false, false, false}},
        {"crop polyline",
         [](DetectorConfig& c) {
             c.SetCropPolyline({{{0.1, 0.1}, {0.9, 0.9}}});
         },
         {false, true, false, false, false}},
        {"vehicle recognition",
         [](DetectorConfig& c) { c.SetEnableVehicleRecognition(true); },
         {false, false, true, false, false}},
        {"unrecognized plates",
         [](DetectorConfig& c) { c.SetEnableUnrecognizedPlates(true); },
         {false, false, false, true, false}},
        {"speed", [](DetectorConfig& c) { c.SetSpeedCalculation(true); }, {false, false, false, false, true}},
        {"plain fields",
         [](DetectorConfig& c) {
             // These values belong to none of the compared groups, so changing all of them at once
             // must leave the five flags false.
             c.SetMinPlateAR(70);
             c.SetDirectionOfMovement(LprVimora::Direction::Outgoing);
             c.SetVehicleDetectionPeriod(100);
             c.SetMinVehicleQuality(0.5f);
             c.SetSpeedUnits(LprVimora::SpeedUnit::Mph);
             c.SetForceReportTimeout(5);
         },
         {false, false, false, false, false}},
    };
    const FrameSize frame{1280, 720};
    for (const auto& row : rows) {
        DetectorConfig config(DetectorKind::Live);
        // The calibration is filled in beforehand so that the speed row can really switch speed
        // on; without it speed stays disabled, as SpeedIsEnabledByAValidSetUpOnly shows.
        config.SetSpeedCalcCalibAreaWidth(3);
        config.SetSpeedCalcCalibAreaHeight(10);
        config.SetSpeedCalcCalibArea({{0.5, 0.5}});
        const ComponentSettings before = ComponentSettings::From(config, frame);
        row.set(config);
        const ComponentSettings first = ComponentSettings::From(config, frame);
        EXPECT_EQ(Changed(before, first), row.changed) << row.name;
        row.set(config);
        // Compares with the snapshot after the first call, not with the initial one. A setter that
        // added to its value instead of replacing it would fail here.
        EXPECT_EQ(Changed(first, ComponentSettings::From(config, frame)), (Parts{false, false, false, false, false}))
            << row.name;
    }
}

// An equal size changes nothing, while a height of 360 instead of 480 is enough to change both
// parts. Speed differs even though speed calculation is off in this record.
TEST(ComponentSettings, AFrameOfAnotherSizeChangesThePlateDetectorAndSpeed)
{
    DetectorConfig config(DetectorKind::Live);
    const ComponentSettings small = ComponentSettings::From(config, {640, 480});
    EXPECT_EQ(Changed(small, ComponentSettings::From(config, {640, 480})), (Parts{false, false, false, false, false}));
    EXPECT_EQ(Changed(small, ComponentSettings::From(config, {640, 360})), (Parts{false, true, false, false, true}));
}

TEST(ComponentSettings, SpeedIsEnabledByAValidSetUpOnly)
{
    DetectorConfig config(DetectorKind::Live);
    // Captures config by reference and takes a new snapshot at each call, so every check sees the
    // setters applied so far.
    const auto enabled = [&config] { return ComponentSettings::From(config, {1000, 500}).speed.enabled; };
    config.SetSpeedCalculation(true);
    EXPECT_FALSE(enabled()) << "no area yet";
    config.SetSpeedCalcCalibAreaWidth(3.5f);
    config.SetSpeedCalcCalibAreaHeight(12.0f);
    EXPECT_FALSE(enabled()) << "still no area";
    config.SetSpeedCalcCalibArea({{0.1, 0.2}});
    EXPECT_TRUE(enabled());
    config.SetSpeedCalculation(false);
    EXPECT_FALSE(enabled());
    config.SetSpeedCalculation(true);
    // Speed is switched on again first, so the zero width alone accounts for the disabled result.
    config.SetSpeedCalcCalibAreaWidth(0);
    EXPECT_FALSE(enabled()) << "a zero size makes the set-up invalid";
}

TEST(DetectorConfig, CisRegionFollowsTheCountries)
{
    DetectorConfig config(DetectorKind::Live);
    config.SetCountries({"Germany"});
    EXPECT_EQ(config.GetNonCisRegion(), 1);
    // One CIS country is enough to turn the flag to 0, even next to a country outside the region.
    config.SetCountries({"Germany", "Kazakhstan"});
    EXPECT_EQ(config.GetNonCisRegion(), 0);
    // SetCountries replaces the earlier list; if it added to it, Kazakhstan would keep the flag at
    // 0.
    config.SetCountries({"France"});
    EXPECT_EQ(config.GetNonCisRegion(), 1) << "no CIS country left";

    DetectorConfig caseSensitive(DetectorKind::Live);
    // Names are matched exactly: different case or a trailing space keeps a name from counting as
    // a CIS country.
    caseSensitive.SetCountries({"russia", "RUSSIA", "Russia "});
    EXPECT_EQ(caseSensitive.GetNonCisRegion(), 1);
}

TEST(DetectorConfig, ForceReportTimeoutZeroMeansNever)
{
    DetectorConfig config(DetectorKind::Live);
    config.SetForceReportTimeout(0);
    // Zero is stored as the largest 32-bit signed value, so a timeout of 0 reads as practically
    // endless, not immediate. Other values such as 1500 come back unchanged.
    EXPECT_EQ(config.GetForceReportTimeout(), 2147483647);
    config.SetForceReportTimeout(1500);
    EXPECT_EQ(config.GetForceReportTimeout(), 1500);
}

} // namespace
