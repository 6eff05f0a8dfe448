#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Config/DetectorConfig.h"

namespace {

using LprVimora::CountrySet;
using LprVimora::DetectorConfig;
using LprVimora::DetectorKind;

struct Flags {
    bool engine, plateDetector, vehicleRecognition, speed, unrecognizedPlates;
    bool operator==(const Flags&) const = default;
};

Flags FlagsOf(const DetectorConfig& config)
{
    return {config.IsEngineChanged(), config.IsPlateDetectorChanged(), config.IsVehicleRecognitionChanged(),
            config.IsSpeedChanged(), config.IsUnrecognizedPlatesChanged()};
}

void ClearAll(DetectorConfig& config)
{
    config.ClearEngineFlags();
    config.ClearSpeedChanged();
}

std::ostream& operator<<(std::ostream& out, const Flags& f)
{
    return out << "{engine " << f.engine << ", plate " << f.plateDetector << ", vehicle " << f.vehicleRecognition
               << ", speed " << f.speed << ", unrecognized " << f.unrecognizedPlates << "}";
}

TEST(DetectorConfig, NewRecordAsksForAnEngineAndHasItsDefaults)
{
    for (auto kind : {DetectorKind::Archive, DetectorKind::Live, DetectorKind::Parking}) {
        DetectorConfig config(kind);
        EXPECT_EQ(FlagsOf(config), (Flags{true, true, false, false, false}));
        EXPECT_EQ(config.GetKind(), kind);
        EXPECT_EQ(config.GetMinFrameInterval(), kind == DetectorKind::Parking ? 150 : 0);
        EXPECT_EQ(config.GetDeviceType(), 3);
        EXPECT_EQ(config.GetDeviceIndex(), 0);
        EXPECT_EQ(config.GetForceReportTimeout(), 0);
        EXPECT_EQ(config.GetNonCisRegion(), 1);
        EXPECT_EQ(config.GetBrandModelNeuralType(), "MediumAccuracyHighPerfomance");
        EXPECT_EQ(config.GetVehicleDetectionPeriod(), 750);
        EXPECT_FLOAT_EQ(config.GetMinVehicleQuality(), 0.3f);
        EXPECT_FALSE(config.speedEnabled());
        EXPECT_TRUE(config.GetCountries().empty());
    }
}

// Each row: a setter applied twice to a clean record, and the flags after the first and
// after the second call (flags cleared in between).
struct SetterRow {
    const char* name;
    std::function<void(DetectorConfig&)> set;
    Flags first;
    Flags second;
};

TEST(DetectorConfig, SettersRaiseTheirFlags)
{
    const Flags none{false, false, false, false, false};
    const std::vector<SetterRow> rows = {
        {"mode", [](DetectorConfig& c) { c.SetMode(1, 1); }, {true, false, false, false, false}, none},
        {"engine option", [](DetectorConfig& c) { c.SetEngineOption(2); }, {true, false, false, false, false}, none},
        {"gpu cache dir",
         [](DetectorConfig& c) { c.SetGpuCacheDir("/cache"); },
         {true, false, false, false, false},
         none},
        {"networks dir",
         [](DetectorConfig& c) { c.SetNetworksDir("/nets"); },
         {true, false, false, false, false},
         none},
        {"frame size", [](DetectorConfig& c) { c.SetFrameSize(1920, 1080); }, {false, true, false, false, false}, none},
        {"brand model type",
         [](DetectorConfig& c) { c.SetBrandModelNeuralType("HighAccuracy"); },
         {true, false, false, false, false},
         none},
        {"plate detector option",
         [](DetectorConfig& c) { c.SetPlateDetectorOption(1); },
         {false, true, false, false, false},
         none},
        {"crop polyline (always)",
         [](DetectorConfig& c) {
             c.SetCropPolyline({{{0.1, 0.1}, {0.9, 0.9}}});
         },
         {false, true, false, false, false},
         {false, true, false, false, false}},
        {"vehicle recognition",
         [](DetectorConfig& c) { c.SetEnableVehicleRecognition(true); },
         {false, false, true, false, false},
         none},
        {"unrecognized plates (always)",
         [](DetectorConfig& c) { c.SetEnableUnrecognizedPlates(false); },
         {false, false, false, false, true},
         {false, false, false, false, true}},
        {"countries",
         [](DetectorConfig& c) {
             c.SetCountries({"Germany", "France"});
         },
         {true, false, true, false, false},
         {false, false, true, false, false}},
        {"plain fields",
         [](DetectorConfig& c) {
             c.SetMinPlateAR(70);
             c.SetDirectionOfMovement(LprVimora::Direction::Outgoing);
             c.SetVehicleDetectionPeriod(100);
             c.SetMinVehicleQuality(0.5f);
             c.SetSpeedUnits(LprVimora::SpeedUnit::Mph);
             c.SetForceReportTimeout(5);
         },
         none, none},
    };
    for (const auto& row : rows) {
        DetectorConfig config(DetectorKind::Live);
        ClearAll(config);
        row.set(config);
        EXPECT_EQ(FlagsOf(config), row.first) << row.name;
        ClearAll(config);
        row.set(config);
        EXPECT_EQ(FlagsOf(config), row.second) << row.name;
    }
}

TEST(DetectorConfig, ClearingAfterARebuildKeepsSpeedPending)
{
    DetectorConfig config(DetectorKind::Live);
    config.SetSpeedCalculation(true);
    config.SetSpeedCalcCalibAreaWidth(3);
    config.SetSpeedCalcCalibAreaHeight(10);
    config.SetSpeedCalcCalibArea({{0.5, 0.5}});
    config.SetEnableVehicleRecognition(true);
    config.SetEnableUnrecognizedPlates(true);
    config.ClearEngineFlags();
    EXPECT_EQ(FlagsOf(config), (Flags{false, false, false, true, false}));
}

TEST(DetectorConfig, SpeedFlagFollowsAValidSetUp)
{
    DetectorConfig config(DetectorKind::Live);
    ClearAll(config);
    config.SetSpeedCalculation(false);
    EXPECT_FALSE(config.IsSpeedChanged());
    config.SetSpeedCalculation(true);
    EXPECT_FALSE(config.IsSpeedChanged()) << "no area yet";
    config.SetSpeedCalcCalibAreaWidth(3.5f);
    config.SetSpeedCalcCalibAreaHeight(12.0f);
    EXPECT_FALSE(config.IsSpeedChanged()) << "still no area";
    config.SetSpeedCalcCalibArea({{0.1, 0.2}});
    EXPECT_TRUE(config.IsSpeedChanged());
    EXPECT_TRUE(config.speedEnabled());

    ClearAll(config);
    config.SetSpeedCalculation(false);
    EXPECT_FALSE(config.IsSpeedChanged()) << "switching off raises nothing";
    EXPECT_FALSE(config.speedEnabled());

    ClearAll(config);
    config.SetSpeedCalculation(true);
    EXPECT_TRUE(config.IsSpeedChanged());
    ClearAll(config);
    config.SetSpeedCalcCalibAreaWidth(0);
    EXPECT_FALSE(config.IsSpeedChanged()) << "a zero size makes the set-up invalid";
}

TEST(DetectorConfig, CisRegionFollowsTheCountries)
{
    DetectorConfig config(DetectorKind::Live);
    config.SetCountries({"Germany"});
    EXPECT_EQ(config.GetNonCisRegion(), 1);
    config.SetCountries({"Germany", "Kazakhstan"});
    EXPECT_EQ(config.GetNonCisRegion(), 0);
    config.SetCountries({"France"});
    EXPECT_EQ(config.GetNonCisRegion(), 1) << "no CIS country left";

    DetectorConfig caseSensitive(DetectorKind::Live);
    caseSensitive.SetCountries({"russia", "RUSSIA", "Russia "});
    EXPECT_EQ(caseSensitive.GetNonCisRegion(), 1);
}

TEST(DetectorConfig, ModePairChangesOnce)
{
    DetectorConfig config(DetectorKind::Live);
    ClearAll(config);
    config.SetMode(1, 1);
    EXPECT_TRUE(config.IsEngineChanged());
    EXPECT_TRUE(config.IsGpu());
    ClearAll(config);
    config.SetMode(1, 1);
    EXPECT_FALSE(config.IsEngineChanged());
    config.SetMode(1, 2);
    EXPECT_TRUE(config.IsEngineChanged());
}

TEST(DetectorConfig, ForceReportTimeoutZeroMeansNever)
{
    DetectorConfig config(DetectorKind::Live);
    config.SetForceReportTimeout(0);
    EXPECT_EQ(config.GetForceReportTimeout(), 2147483647);
    config.SetForceReportTimeout(1500);
    EXPECT_EQ(config.GetForceReportTimeout(), 1500);
}

TEST(DetectorConfig, FrameSizeComparesThePair)
{
    DetectorConfig config(DetectorKind::Live);
    config.SetFrameSize(640, 480);
    ClearAll(config);
    config.SetFrameSize(640, 480);
    EXPECT_FALSE(config.IsPlateDetectorChanged());
    config.SetFrameSize(640, 360);
    EXPECT_TRUE(config.IsPlateDetectorChanged());
    EXPECT_EQ(config.GetFrameHeight(), 360);
}

} // namespace
