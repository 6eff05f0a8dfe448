/*
 * Sets detector properties through the typed SetValue operations and SetVisualElement, then reads
 * the configuration back. A result code says whether a name or value was taken, and the
 * configuration shows what it turned into, including that a refused value leaves the former one in
 * place. The declared property table is checked against both the setters and a fresh
 * configuration, so the three cannot drift apart. Calls build on one another inside a test, so
 * their order matters. No test here feeds a frame.
 */
#include <cmath>
#include <string_view>
#include <variant>

#include "DetectorFixture.h"

namespace DetectorTests {
namespace {

using HostKit::PolylineEnumerator;
using HostKit::VisualPolyline;

TEST_F(DetectorTest, PropertyResultCodes)
{
    // The empty text makes Create skip its own countries call, so the table starts from an
    // untouched configuration.
    auto& lpr = Create(DetectorKind::Live, "");
    // The call is stored as a function and runs only in the loop below, one row after another on
    // the same detector.
    struct Row {
        const char* what;
        std::function<int32_t()> call;
        int32_t expected;
    };
    // The codes separate the causes: 0 is accepted, 5 means this operation does not know the name,
    // 6 means the name is known but the value is refused, and 10 means a null argument. The same
    // name can give different codes by type, as minPlateAR does: 0 as an integer, 5 as a bool or
    // double. An invalid GdprPolicy is the exception and still answers 0.
    const std::vector<Row> rows = {
        {"bool vehicle recognition", [&] { return lpr.SetValue("enableVehicleRecognition", true); }, 0},
        {"bool unrecognized plates", [&] { return lpr.SetValue("enableUnrecognizedPlates", false); }, 0},
        {"bool target life", [&] { return lpr.SetValue("TargetLifeEvent", true); }, 0},
        {"bool unknown", [&] { return lpr.SetValue("minPlateAR", true); }, 5},
        {"bool null", [&] { return lpr.SetValue(nullptr, true); }, 10},
        {"int minPlateAR", [&] { return lpr.SetValue("minPlateAR", int32_t{70}); }, 0},
        {"int force report", [&] { return lpr.SetValue("forceReportTimeout", int32_t{5}); }, 0},
        {"int negative force report", [&] { return lpr.SetValue("forceReportTimeout", int32_t{-1}); }, 6},
        {"int threads", [&] { return lpr.SetValue("numOfThreads", int32_t{8}); }, 0},
        {"int frame scale", [&] { return lpr.SetValue("FrameScale", int32_t{2}); }, 0},
        {"int history", [&] { return lpr.SetValue("DetectionsHistoryLength", int32_t{30}); }, 0},
        {"int negative history", [&] { return lpr.SetValue("DetectionsHistoryLength", int32_t{-30}); }, 6},
        {"int vehicle period", [&] { return lpr.SetValue("VehicleDetectionPeriod", int32_t{500}); }, 0},
        {"int vehicle quality", [&] { return lpr.SetValue("minVehicleQuality", int32_t{45}); }, 0},
        {"int unknown", [&] { return lpr.SetValue("enableVehicleRecognition", int32_t{1}); }, 5},
        {"int null", [&] { return lpr.SetValue(nullptr, int32_t{1}); }, 10},
        {"double width", [&] { return lpr.SetValue("SpeedCalcCalibAreaWidth", 12.5); }, 0},
        {"double height", [&] { return lpr.SetValue("SpeedCalcCalibAreaHeight", 30.0); }, 0},
        {"double unknown", [&] { return lpr.SetValue("minPlateAR", 1.0); }, 5},
        {"double null", [&] { return lpr.SetValue(nullptr, 1.0); }, 10},
        {"text gdpr", [&] { return lpr.SetValue("GdprPolicy", "3-"); }, 0},
        {"text invalid gdpr", [&] { return lpr.SetValue("GdprPolicy", "nonsense"); }, 0},
        {"text mode cpu", [&] { return lpr.SetValue("mode", "CPU"); }, 0},
        {"text mode gpu separator", [&] { return lpr.SetValue("mode", "GPU:3"); }, 0},
        {"text mode gpu separator without number", [&] { return lpr.SetValue("mode", "GPU-"); }, 6},
        {"text mode gpu12", [&] { return lpr.SetValue("mode", "GPU12"); }, 0},
        {"text mode lower case", [&] { return lpr.SetValue("mode", "gpu0"); }, 6},
        {"text mode blank", [&] { return lpr.SetValue("mode", "CPU "); }, 6},
        {"text mode empty", [&] { return lpr.SetValue("mode", ""); }, 6},
        {"text brand model", [&] { return lpr.SetValue("brandModelNeuralType", "HighAccuracyMediumPerfomance"); }, 0},
        {"text brand model bad", [&] { return lpr.SetValue("brandModelNeuralType", "Fast"); }, 6},
        {"text algorithm", [&] { return lpr.SetValue("directionDetectionAlg", "ByScaleChange"); }, 0},
        {"text algorithm spelt right", [&] { return lpr.SetValue("directionDetectionAlg", "ByCoordinates"); }, 6},
        {"text direction", [&] { return lpr.SetValue("directionOfMovement", "Outgoing"); }, 0},
        {"text direction bad", [&] { return lpr.SetValue("directionOfMovement", "outgoing"); }, 6},
        {"text speed", [&] { return lpr.SetValue("SpeedCalculation", "Mph"); }, 0},
        {"text speed bad", [&] { return lpr.SetValue("SpeedCalculation", "Knots"); }, 6},
        {"text country slot", [&] { return lpr.SetValue("country_2", "Latvia"); }, 0},
        {"text country slot 0", [&] { return lpr.SetValue("country_0", "Latvia"); }, 5},
        {"text country slot 6", [&] { return lpr.SetValue("country_6", "Latvia"); }, 5},
        {"text country two digits", [&] { return lpr.SetValue("country_12", "Latvia"); }, 5},
        {"text countries", [&] { return lpr.SetValue("countries", "Russia;Latvia"); }, 0},
        {"text unknown", [&] { return lpr.SetValue("cropPolyline", "x"); }, 5},
        {"text null name", [&] { return lpr.SetValue(nullptr, "x"); }, 10},
        {"text null value", [&] { return lpr.SetValue("mode", static_cast<const char*>(nullptr)); }, 10},
        {"rectangles", [&] { return lpr.SetRectangleArray("x", nullptr); }, 5},
        {"mask", [&] { return lpr.SetMask("x", nullptr); }, 5},
        {"visual null", [&] { return lpr.SetVisualElement("cropPolyline", nullptr); }, 10},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.call(), row.expected) << row.what;

    // The rows left their marks in order, so each getter shows the last accepted value and also
    // that the refused rows after it changed nothing.
    const auto& config = lpr.GetConfig();
    EXPECT_EQ(config.GetMinPlateAR(), 70);
    // 5 seconds are stored as 5000 ms; the -1 that followed was refused.
    EXPECT_EQ(config.GetForceReportTimeout(), 5000);
    EXPECT_EQ(config.GetDeviceType(), 1);
    // "GPU:3" was replaced by "GPU12", and the three bad modes after it left that in place.
    EXPECT_EQ(config.GetDeviceIndex(), 12);
    // Set as 45 percent and stored as a fraction.
    EXPECT_FLOAT_EQ(config.GetMinVehicleQuality(), 0.45f);
    EXPECT_FLOAT_EQ(config.GetSpeedCalcCalibAreaWidth(), 12.5f);
    EXPECT_EQ(config.GetBrandModelNeuralType(), "HighAccuracyMediumPerfomance");
    EXPECT_EQ(config.GetDirectionOfMovement(), LprVimora::Direction::Outgoing);
    // A single text sets two things: it switches the calculation on and chooses the unit.
    EXPECT_TRUE(config.GetSpeedCalculation());
    EXPECT_EQ(config.GetSpeedUnits(), LprVimora::SpeedUnit::Mph);
    // The list replaced what country_2 had put there; no empty entry from the unused slots is
    // left.
    EXPECT_EQ(config.GetCountries(), (LprVimora::CountrySet{"Latvia", "Russia"}));
    EXPECT_EQ(config.GetNonCisRegion(), 0);
}

// The declarations the reference host and the fuzzer read are the ones the detector
// applies: each takes its declared default through the operation of its type and no other.
TEST_F(DetectorTest, EveryDeclaredPropertyTakesItsDefaultThroughItsTypeOnly)
{
    using LprVimora::PropertyType;
    // No countries are set in advance, so the declared default is the first value that property
    // receives.
    auto& lpr = Create(DetectorKind::Live, "");
    for (const auto& property : LprVimora::PropertyTable()) {
        // The copy guarantees the closing zero that c_str() needs; a string_view does not promise
        // one.
        const std::string name(property.name);
        SCOPED_TRACE(name);
        int32_t result = 0;
        // The type held by the default value selects the overload, just as a host reading the
        // table would choose it.
        if (const auto* flag = std::get_if<bool>(&property.defaultValue))
            result = lpr.SetValue(name.c_str(), *flag);
        else if (const auto* number = std::get_if<int32_t>(&property.defaultValue))
            result = lpr.SetValue(name.c_str(), *number);
        else if (const auto* real = std::get_if<double>(&property.defaultValue))
            result = lpr.SetValue(name.c_str(), *real);
        else if (const auto* text = std::get_if<std::string_view>(&property.defaultValue))
            result = lpr.SetValue(name.c_str(), std::string(*text).c_str());
        EXPECT_EQ(result, 0);
        // Probes with a wrong type: an integer for bool properties and a bool for all others. The
        // name must be unknown there, whatever the value is.
        EXPECT_EQ(property.type == PropertyType::Bool ? lpr.SetValue(name.c_str(), int32_t{1})
                                                      : lpr.SetValue(name.c_str(), true),
                  5);
        // Text properties are left out, because for them this is the right operation and "1" would
        // be judged as a value.
        if (property.type != PropertyType::Text) {
            EXPECT_EQ(lpr.SetValue(name.c_str(), "1"), 5);
        }
    }
}

// Works on a configuration built directly, without detector or SDK, so what it sees are the
// initial values and not the effect of any setter.
TEST(PropertyDefaults, AFreshConfigurationHoldsTheDeclaredDefaults)
{
    const LprVimora::DetectorConfig config(DetectorKind::Live);
    // The std::get calls below name the expected type and throw if the declaration holds another,
    // so the type is checked along with the value.
    const auto declared = [](std::string_view name) { return LprVimora::FindProperty(name)->defaultValue; };
    EXPECT_EQ(std::get<bool>(declared("enableVehicleRecognition")), config.GetEnableVehicleRecognition());
    EXPECT_EQ(std::get<bool>(declared("enableUnrecognizedPlates")), config.GetEnableUnrecognizedPlates());
    EXPECT_EQ(std::get<int32_t>(declared("minPlateAR")), config.GetMinPlateAR());
    // The setter turns seconds into milliseconds. Zero is the same in both units; any other
    // default would need converting here.
    EXPECT_EQ(std::get<int32_t>(declared("forceReportTimeout")), config.GetForceReportTimeout());
    EXPECT_EQ(std::get<int32_t>(declared("VehicleDetectionPeriod")), config.GetVehicleDetectionPeriod());
    // The declaration is in percent and the configuration holds a fraction, hence the division.
    EXPECT_FLOAT_EQ(static_cast<float>(std::get<int32_t>(declared("minVehicleQuality"))) / 100.0f,
                    config.GetMinVehicleQuality());
    EXPECT_EQ(std::get<double>(declared("SpeedCalcCalibAreaWidth")), config.GetSpeedCalcCalibAreaWidth());
    // Mode, direction and speed are not stored as their texts, so the declared text and the state
    // it stands for are checked side by side.
    EXPECT_EQ(std::get<std::string_view>(declared("mode")), "CPU");
    EXPECT_FALSE(config.IsGpu());
    EXPECT_EQ(std::get<std::string_view>(declared("brandModelNeuralType")), config.GetBrandModelNeuralType());
    EXPECT_EQ(std::get<std::string_view>(declared("directionOfMovement")), "Both");
    // "Both" means that no direction is filtered, which the configuration holds as Undecided.
    EXPECT_EQ(config.GetDirectionOfMovement(), LprVimora::Direction::Undecided);
    EXPECT_EQ(std::get<std::string_view>(declared("SpeedCalculation")), "Off");
    EXPECT_FALSE(config.GetSpeedCalculation());
    EXPECT_TRUE(config.GetCountries().empty());
}

TEST_F(DetectorTest, CountriesLockAndSlots)
{
    // Created without countries, so that the slots can be tried before a list locks them.
    auto& lpr = Create(DetectorKind::Live, "");
    const auto& config = lpr.GetConfig();
    ASSERT_EQ(lpr.SetValue("country_2", "Latvia"), 0);
    // The slots not yet filled count as empty texts, and the set folds them into one "" entry.
    EXPECT_EQ(config.GetCountries(), (LprVimora::CountrySet{"", "Latvia"}));
    ASSERT_EQ(lpr.SetValue("country_1", "Not used"), 0);
    // Given through a slot, "Not used" is an ordinary entry; only the countries property treats it
    // specially.
    EXPECT_EQ(config.GetCountries(), (LprVimora::CountrySet{"", "Latvia", "Not used"}));
    ASSERT_EQ(lpr.SetValue("countries", "Not used"), 0);
    // As a whole list, "Not used" empties the result but does not lock it, as the next call shows.
    EXPECT_TRUE(config.GetCountries().empty());
    ASSERT_EQ(lpr.SetValue("country_3", "Estonia"), 0);
    // Slots 1 and 2 come back although the set was emptied: the slots keep their own contents, and
    // the set is built from all of them again on each slot change.
    EXPECT_EQ(config.GetCountries(), (LprVimora::CountrySet{"", "Estonia", "Latvia", "Not used"}));
    ASSERT_EQ(lpr.SetValue("countries", "A;;B;"), 0);
    EXPECT_EQ(config.GetCountries(), (LprVimora::CountrySet{"", "A", "B"}));
    // Locked from now on.
    ASSERT_EQ(lpr.SetValue("countries", "Latvia"), 0);
    ASSERT_EQ(lpr.SetValue("country_4", "Russia"), 0);
    // Both calls answered 0, so a caller cannot tell from the result that a locked list ignored
    // them.
    EXPECT_EQ(config.GetCountries(), (LprVimora::CountrySet{"", "A", "B"}));
}

TEST_F(DetectorTest, VisualElementsCarryDeltas)
{
    auto& lpr = Create();
    const auto& config = lpr.GetConfig();
    VisualPolyline a("a", {{0.1, 0.1}, {0.2, 0.2}}), b("b", {{0.5, 0.5}, {0.6, 0.6}});
    // Handed over in reverse order, so the check for "a" at index 0 cannot pass by order of
    // arrival.
    PolylineEnumerator both({&b, &a});
    EXPECT_EQ(lpr.SetVisualElement("cropPolyline", &both), 0);
    ASSERT_EQ(config.GetCropPolyline().size(), 2u);
    EXPECT_DOUBLE_EQ(config.GetCropPolyline()[0][0].x, 0.1) << "ordered by id";

    // The last argument marks the element as no longer alive, which asks for its removal; its
    // points do not matter.
    VisualPolyline deadB("b", {}, false);
    PolylineEnumerator onlyB({&deadB});
    EXPECT_EQ(lpr.SetVisualElement("cropPolyline", &onlyB), 0);
    // Only "b" was mentioned, and "a" is still there: an update lists changes, not the full set of
    // elements.
    ASSERT_EQ(config.GetCropPolyline().size(), 1u);
    EXPECT_DOUBLE_EQ(config.GetCropPolyline()[0][1].y, 0.2);

    // Calibration area: the smallest id wins; removing all empties it.
    VisualPolyline z("z", {{0.9, 0.9}}), k("k", {{0.1, 0.9}, {0.9, 0.9}, {0.1, 0.1}, {0.9, 0.1}});
    PolylineEnumerator area({&z, &k});
    EXPECT_EQ(lpr.SetVisualElement("SpeedCalcCalibArea", &area), 0);
    // Four points identify "k", since "z" has a single one. It wins by id although "z" came first.
    EXPECT_EQ(config.GetSpeedCalcCalibArea().size(), 4u);
    VisualPolyline deadZ("z", {}, false), deadK("k", {}, false);
    PolylineEnumerator none({&deadZ, &deadK});
    EXPECT_EQ(lpr.SetVisualElement("SpeedCalcCalibArea", &none), 0);
    EXPECT_TRUE(config.GetSpeedCalcCalibArea().empty());

    // Other names are kept but not applied.
    PolylineEnumerator rois({&a});
    // The elements are taken in, but the result is the code for an unknown name.
    EXPECT_EQ(lpr.SetVisualElement("rois", &rois), 5);
}

// A calibration that is not a finite number is refused and leaves the one before in place.
TEST_F(DetectorTest, NonFiniteCalibrationIsRefusedAndChangesNothing)
{
    auto& lpr = Create();
    const auto& config = lpr.GetConfig();
    // Valid values go in first, so that a refusal which cleared or overwrote them would be
    // noticed.
    ASSERT_EQ(lpr.SetValue("SpeedCalcCalibAreaWidth", 12.5), 0);
    ASSERT_EQ(lpr.SetValue("SpeedCalcCalibAreaHeight", 30.0), 0);
    for (const char* name : {"SpeedCalcCalibAreaWidth", "SpeedCalcCalibAreaHeight"}) {
        // 1e300 is finite as a double but does not fit the float the configuration works with.
        for (double value : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300}) {
            EXPECT_EQ(lpr.SetValue(name, value), 6) << name << ' ' << value;
        }
    }
    EXPECT_EQ(config.GetSpeedCalcCalibAreaWidth(), 12.5f);
    EXPECT_EQ(config.GetSpeedCalcCalibAreaHeight(), 30.0f);

    const std::vector<OVN8::Point2d> area = {{0.1, 0.9}, {0.9, 0.9}, {0.1, 0.1}, {0.9, 0.1}};
    VisualPolyline k("k", area);
    PolylineEnumerator first({&k});
    ASSERT_EQ(lpr.SetVisualElement("SpeedCalcCalibArea", &first), 0);
    // The same update removes the area and brings one with a bad point: neither is taken.
    for (const OVN8::Point2d bad :
         {OVN8::Point2d{std::nan(""), 0.5}, OVN8::Point2d{0.5, HUGE_VAL}, OVN8::Point2d{-HUGE_VAL, 0.5}}) {
        // The removal of "k" comes first in the update, so applying elements one by one would
        // already have lost the old area when the bad point in "a" is met. The points have to be
        // checked before anything is changed.
        VisualPolyline deadK("k", {}, false), a("a", {{0.1, 0.9}, bad, {0.1, 0.1}, {0.9, 0.1}});
        PolylineEnumerator update({&deadK, &a});
        // Cleared in each round, so every refusal has to write its own line and cannot pass on an
        // earlier one.
        host.logger.Clear();
        EXPECT_EQ(lpr.SetVisualElement("SpeedCalcCalibArea", &update), 6) << bad.x << ' ' << bad.y;
        EXPECT_TRUE(
            host.logger.Contains("Refused visual element SpeedCalcCalibArea: a point that is not a finite number"));
        const auto kept = config.GetSpeedCalcCalibArea();
        // Stops the test on a wrong size, because the loop below indexes both lists with the same
        // counter.
        ASSERT_EQ(kept.size(), area.size());
        for (size_t i = 0; i < area.size(); ++i) {
            EXPECT_EQ(kept[i].x, area[i].x);
            EXPECT_EQ(kept[i].y, area[i].y);
        }
    }
    // The crop region takes such points as before.
    VisualPolyline crop("c", {{std::nan(""), 0.5}, {0.5, 0.5}});
    PolylineEnumerator crops({&crop});
    // Accepted with a NaN in it: the finiteness rule belongs to the calibration area and not to
    // every visual element.
    EXPECT_EQ(lpr.SetVisualElement("cropPolyline", &crops), 0);
}

TEST_F(DetectorTest, ElementsWithoutReadableIdShareOneKey)
{
    auto& lpr = Create();
    VisualPolyline first("x", {{0.1, 0.1}}), second("y", {{0.7, 0.7}});
    first.offerProperties = false; // no property bag: id "INVALID", and not alive either
    // This element keeps its property bag and is still alive; only the id is missing, so it is
    // stored under "INVALID".
    second.properties.values.erase("id");
    PolylineEnumerator elements({&second});
    EXPECT_EQ(lpr.SetVisualElement("cropPolyline", &elements), 0);
    ASSERT_EQ(lpr.GetConfig().GetCropPolyline().size(), 1u);
    VisualPolyline third("z", {{0.3, 0.3}});
    third.properties.values.erase("id");
    // A different element, but also without an id, so it lands on the same key and takes the place
    // of the second one.
    PolylineEnumerator again({&third});
    EXPECT_EQ(lpr.SetVisualElement("cropPolyline", &again), 0);
    ASSERT_EQ(lpr.GetConfig().GetCropPolyline().size(), 1u) << "replaced under INVALID";
    // The x of 0.3 instead of 0.7 shows that the newer points replaced the older ones.
    EXPECT_DOUBLE_EQ(lpr.GetConfig().GetCropPolyline()[0][0].x, 0.3);
    // Without a bag neither the id nor the alive flag can be read, so the element counts as a
    // removal under "INVALID" and deletes what the third one stored.
    PolylineEnumerator gone({&first});
    EXPECT_EQ(lpr.SetVisualElement("cropPolyline", &gone), 0);
    EXPECT_TRUE(lpr.GetConfig().GetCropPolyline().empty()) << "an element without bag removes INVALID";
}

} // namespace
} // namespace DetectorTests
