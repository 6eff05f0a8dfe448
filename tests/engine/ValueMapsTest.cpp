/*
 * Pins the translation from SDK enum values to the names and numbers given to the host, including
 * the answer for values the tables do not hold. ValueMaps is checked for table sizes, reverse
 * country lookup and device names, ValueNames for the lookups that fall back and log an error.
 * Expected values are written out by hand, so a change to a table entry sampled here needs the
 * same change in the test. Plate state and colour differ in that they are read from a whole track
 * and depend on its country.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "Pipeline/ValueMaps.h"
#include "Pipeline/ValueNames.h"

namespace EngineTests {
namespace {

using namespace VimoraNumbers;
using LprVimora::HostValue;
namespace Maps = LprVimora::ValueMaps;

// The member called engine is a ValueNames that writes to the test logger; no VimoraEngine is
// built here.
class ValueMapsTest : public EngineTest {
protected:
    LprVimora::ValueNames engine{&logger};
};

TEST_F(ValueMapsTest, CountriesFollowTheSdkOrderAndReverseLookupKeepsIt)
{
    // The fallback test uses 67 as a value outside this table, so adding a country means changing
    // both places.
    ASSERT_EQ(Maps::Countries().size(), 67u);
    const std::vector<std::pair<PlateCountry, std::string>> samples = {
        {PlateCountry::UAE, "UAE"},
        {PlateCountry::Belize, "Belize"},
        {PlateCountry::IvoryCoast, "Ivory Coast"},
        {PlateCountry::SriLanka, "Sri Lanka"},
        {PlateCountry::NewZealand, "New Zealand"},
        {PlateCountry::Russia, "Russia"},
        {PlateCountry::Vietnam, "Vietnam"},
        {PlateCountry::Other, "Other"},
        {PlateCountry::NotNumber, "Not number"},
    };
    for (const auto& [country, name] : samples)
        EXPECT_EQ(engine.GetPlateCountry(country), name) << static_cast<int>(country);

    // Names that match nothing are ignored; the result is in SDK order, not name order.
    const auto found = Maps::FindPlateCountries({"Russia", "Belarus", "UAE", "Atlantis", ""});
    // Neither the order asked for, which starts with Russia, nor name order, which would start
    // with Belarus, survives: UAE comes first in the SDK.
    EXPECT_EQ(found, (std::vector<PlateCountry>{PlateCountry::UAE, PlateCountry::Belarus, PlateCountry::Russia}));
    // Matching is case sensitive.
    EXPECT_TRUE(Maps::FindPlateCountries({"russia"}).empty());
}

// Several SDK types may share one host value, so the mapping cannot be reversed: Private and
// PrivateSquare both give 36, Transit and TransitExport both give 50. TransitMilitary stays apart
// as 51.
TEST_F(ValueMapsTest, PlateTypesMapDistinctSdkValuesToSharedHostValues)
{
    ASSERT_EQ(Maps::PlateTypes().size(), 30u);
    const std::vector<std::pair<RussianNumberType, HostValue>> cases = {
        {RussianNumberType::Unknown, {59, "UnknownPlateType"}},
        {RussianNumberType::Private, {36, "PrivateVehicle"}},
        {RussianNumberType::PrivateSquare, {36, "PrivateVehicle"}},
        {RussianNumberType::Snowmobile, {44, "SnowmobileAllTerrainVehicle"}},
        {RussianNumberType::DiplomaticHead, {12, "DiplomaticHeadsCar"}},
        {RussianNumberType::Transit, {50, "Temporary"}},
        {RussianNumberType::TransitMilitary, {51, "TemporaryMilitary"}},
        {RussianNumberType::TransitExport, {50, "Temporary"}},
        {RussianNumberType::Historical, {6, "ClassicalHistorical"}},
        {RussianNumberType::HistoricalSquare, {6, "ClassicalHistorical"}},
        {RussianNumberType::Sports, {45, "SportsCarTruck"}},
        {RussianNumberType::SportsSquare, {45, "SportsCarTruck"}},
        {RussianNumberType::SportsMotorcycle, {46, "SportsMotocycle"}},
    };
    for (const auto& [type, expected] : cases)
        EXPECT_EQ(engine.GetPlateType(type), expected) << static_cast<int>(type);
}

TEST_F(ValueMapsTest, VehicleTypesHeadlightsAndDirections)
{
    const std::vector<std::pair<VehicleType, HostValue>> vehicles = {
        {VehicleType::Unknown, {0, "VehicleClassUnknown"}},
        {VehicleType::LightCommercial, {5, "LightCommercialVehicle"}},
        {VehicleType::Motorcycle, {4, "Motorcycle"}},
        {VehicleType::SUV, {10, "SUV"}},
        {VehicleType::Sedan, {17, "Sedan"}},
        {VehicleType::Other, {0, "VehicleClassUnknown"}},
    };
    for (const auto& [type, expected] : vehicles)
        EXPECT_EQ(engine.GetVehicleType(type), expected) << static_cast<int>(type);

    EXPECT_EQ(engine.GetHeadlightsStatus(HeadlightStatusV2::On), 1);
    EXPECT_EQ(engine.GetHeadlightsStatus(HeadlightStatusV2::HighBeam), 2);
    EXPECT_EQ(engine.GetHeadlightsStatus(HeadlightStatusV2::Unknown), 0);
    EXPECT_EQ(engine.GetDirection(VehicleDirection::Incoming), 1);
    EXPECT_EQ(engine.GetDirection(VehicleDirection::Outgoing), 2);
    // Some of the answers above are 0, which is also what the fallback gives. The absence of an
    // error line shows that those zeros came from the tables.
    EXPECT_TRUE(logger.Find("Unsupported").empty());
}

TEST_F(ValueMapsTest, ValuesOutsideTheTablesFallBackWithAnErrorLine)
{
    // The check is stored as a function so that it runs inside the loop, after the log is cleared.
    // Run while the list is built, its error line would be wiped before it could be examined.
    struct Case {
        std::function<void()> lookUp;
        const char* function;
        const char* text;
    };
    // Both ends are probed: 67, 30, 3 and 4 lie above the values the lookups know, and -1 lies
    // below, so checking only an upper bound would not be enough.
    const std::vector<Case> cases = {
        {[&] { EXPECT_EQ(engine.GetPlateCountry(static_cast<PlateCountry>(67)), "Other"); }, "GetPlateCountry",
         "Unsupported country"},
        {[&] { EXPECT_EQ(engine.GetPlateType(static_cast<RussianNumberType>(30)), HostValue(59, "UnknownPlateType")); },
         "GetPlateType", "Unsupported plate type"},
        {[&] { EXPECT_EQ(engine.GetVehicleType(static_cast<VehicleType>(-1)), HostValue(0, "VehicleClassUnknown")); },
         "GetVehicleType", "Unsupported vehicle type"},
        {[&] { EXPECT_EQ(engine.GetDirection(static_cast<VehicleDirection>(3)), 0); }, "GetDirection",
         "Unsupported vehicle direction"},
        {[&] { EXPECT_EQ(engine.GetHeadlightsStatus(static_cast<HeadlightStatusV2>(4)), 0); }, "GetHeadlightsStatus",
         "Unsupported headlights status"},
    };
    for (const auto& c : cases) {
        logger.Clear();
        c.lookUp();
        const auto lines = logger.Lines();
        ASSERT_EQ(lines.size(), 1u) << c.text;
        EXPECT_EQ(lines[0].level, 3);
        EXPECT_EQ(lines[0].text, c.text);
        EXPECT_EQ(lines[0].function, c.function);
        // The line names the VimoraEngine path although the lookup is a ValueNames method.
        EXPECT_EQ(lines[0].file, "Detectors/VimoraLpr/src/VimoraEngine");
    }
}

// Each track carries a Belize region as well as a UAE emirate and colour, so the country alone
// decides which of them is reported.
TEST_F(ValueMapsTest, PlateStateAndColourDependOnTheCountry)
{
    using ScriptedSdk::PlateTrack;
    const TrackResult belize = PlateTrack(1, "AB12", 0.9f, {1})
                                   .Country(PlateCountry::Belize)
                                   .Belize(BelizeNumberType::Region::Cayo)
                                   .Uae(UAENumberType::Emirate::Dubai, UAENumberType::PlateColor::Red);
    EXPECT_EQ(LprVimora::ValueNames::GetPlateState(belize), "Cayo");
    // Belize reports a region but no colour: the red stored with the UAE data must not show
    // through.
    EXPECT_EQ(LprVimora::ValueNames::GetPlateColor(belize), "");

    const TrackResult uae = PlateTrack(2, "AB12", 0.9f, {1})
                                .Country(PlateCountry::UAE)
                                .Belize(BelizeNumberType::Region::Cayo)
                                .Uae(UAENumberType::Emirate::Dubai, UAENumberType::PlateColor::Red);
    EXPECT_EQ(LprVimora::ValueNames::GetPlateState(uae), "Dubai");
    EXPECT_EQ(LprVimora::ValueNames::GetPlateColor(uae), "Red");

    const TrackResult russia = PlateTrack(3, "AB12", 0.9f, {1})
                                   .Country(PlateCountry::Russia)
                                   .Belize(BelizeNumberType::Region::Cayo)
                                   .Uae(UAENumberType::Emirate::Dubai, UAENumberType::PlateColor::Red);
    // Neither set of data applies to Russia, and the answer is an empty string for both.
    EXPECT_EQ(LprVimora::ValueNames::GetPlateState(russia), "");
    EXPECT_EQ(LprVimora::ValueNames::GetPlateColor(russia), "");
}

TEST(DeviceTypeNames, NameTheKnownDevicesAndKeepUnknownOnesDistinct)
{
    EXPECT_EQ(Maps::DeviceTypeName(1), "NvidiaGPU");
    EXPECT_EQ(Maps::DeviceTypeName(2), "IntelGPU");
    EXPECT_EQ(Maps::DeviceTypeName(3), "CPU");
    // 0 and 4 lie outside the known 1 to 3. Their names must differ from each other, so one shared
    // text for unknown devices would fail here.
    EXPECT_NE(Maps::DeviceTypeName(0), Maps::DeviceTypeName(4));
}

} // namespace
} // namespace EngineTests
