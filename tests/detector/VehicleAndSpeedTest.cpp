/*
 * Plays vehicle and plate tracks to a detector frame by frame and checks the events that result:
 * vehicles reported without a plate, and speeds in plate events. Two fixtures prepare the
 * detector, one with vehicle options and a default recognizer answer, the other with a calibrated
 * area and a fixed SDK speed. Options are set before the warm-up, which returns the first frame
 * time a test may use. A test then scripts the answers for its frame times, pushes those frames
 * and reads the events.
 */
#include "DetectorFixture.h"
#include "Engines/VimoraEngine.h"

namespace DetectorTests {
namespace {

using ScriptedSdk::CarTrack;
using VimoraNumbers::BrandModel;
using VimoraNumbers::VehicleType;

class VehicleTest : public DetectorTest {
protected:
    // Vehicle-only events need the vehicle detector; recognition is optional.
    uint64_t Start(bool recognition)
    {
        auto& lpr = Create();
        // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function that
        // returns void.
        EXPECT_EQ(lpr.SetValue("enableUnrecognizedPlates", true), 0);
        EXPECT_EQ(lpr.SetValue("enableVehicleRecognition", recognition), 0);
        EXPECT_EQ(lpr.SetValue("minVehicleQuality", int32_t{30}), 0);
        auto& answer = sdk.RecognizerDefault();
        // The least confident answer comes first, so taking the first without comparing would give
        // Vesta. The two at 0.8 differ in model and type, which shows which of them was taken.
        answer.brandModels = {BrandModel{"Lada", "Vesta", VehicleType::Car, 0.6f},
                              BrandModel{"Kia", "Rio", VehicleType::Sedan, 0.8f},
                              BrandModel{"Kia", "Ceed", VehicleType::Car, 0.8f}};
        answer.color = "white";
        return WarmUp();
    }
};

TEST_F(VehicleTest, VehicleWithoutPlateIsReportedWithRecognition)
{
    const uint64_t t = Start(true);
    const VimoraNumbers::Rect top{100, 50, 200, 150}, bottom{100, 300, 200, 150};
    sdk.VehiclesAt(t).Show(CarTrack(21, {t}, top));
    // The finished track carries both sightings; y goes from 50 to 300, and that is what the
    // direction is judged by.
    sdk.VehiclesAt(t + 40).Finish(CarTrack(21, {t}, top).Seen(t + 40, bottom));
    Frame(t);
    Frame(t + 40);

    const auto events = host.events.Events("plateUnrecognized");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0]->Committed());
    // Time and region come from the last sighting, not the first: t + 40, and y = 300 / 480 =
    // 0.625 as a share of the picture.
    EXPECT_EQ(events[0]->time, t + 40);
    EXPECT_EQ(events[0]->args.Get<int32_t>("ObjectId"), 21);
    const auto& region = events[0]->args.Get<HostKit::RectangleList>("EventRegion").rectangles;
    ASSERT_EQ(region.size(), 1u);
    EXPECT_DOUBLE_EQ(region[0].y, 300.0 / kHeight);
    const std::string json = JsonOf(events[0]);
    // The first of two equally confident answers wins; the vehicle moved down: incoming.
    EXPECT_NE(json.find(R"("Direction":1)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("VehicleBrand":"Kia","VehicleClass":17,"VehicleColor":"white","VehicleModel":"Rio")"),
              std::string::npos)
        << json;
    EXPECT_TRUE(Plates().empty());
}

// Unrecognized plates are switched on here too, but without recognition the vehicle's quality
// stays below the minimum of 30 set in Start.
TEST_F(VehicleTest, VehicleWithoutPlateNeedsRecognitionToBeReported)
{
    const uint64_t t = Start(false);
    sdk.VehiclesAt(t).Show(CarTrack(22, {t}));
    sdk.VehiclesAt(t + 40).Finish(CarTrack(22, {t, t + 40}));
    Frame(t);
    Frame(t + 40);
    EXPECT_TRUE(host.events.Events("plateUnrecognized").empty()) << "its quality stays 0";
    EXPECT_TRUE(sdk.RecognizerCalls().empty());
}

TEST_F(VehicleTest, VehicleWithAPlateIsNotReportedAsUnrecognized)
{
    const uint64_t t = Start(true);
    // The options are those under which a vehicle is reported, so the plate alone keeps the event
    // away.
    sdk.VehiclesAt(t + 40).Finish(CarTrack(23, {t, t + 40}).WithPlate());
    Frame(t);
    Frame(t + 40);
    EXPECT_TRUE(host.events.Events("plateUnrecognized").empty());
}

TEST_F(VehicleTest, SwitchingVehicleWorkOffLetsGoOfItsFramesAndTracks)
{
    uint64_t t = Start(true);
    // A vehicle without a plate stays in view: its state and the colour frames are kept.
    for (int i = 0; i < 5; ++i, t += 40) {
        sdk.VehiclesAt(t).Show(CarTrack(24, {t}));
        Frame(t);
    }
    const LprVimora::VimoraEngine* engine = detector->GetEngine();
    ASSERT_NE(engine, nullptr);
    // Checked to be non-zero first, otherwise the zeros at the end would prove nothing.
    EXPECT_GT(engine->Pipeline().HeldFrames(), 0u);
    EXPECT_EQ(engine->Pipeline().VehicleTrackStates(), 1u);

    ASSERT_EQ(detector->SetValue("enableVehicleRecognition", false), 0);
    ASSERT_EQ(detector->SetValue("enableUnrecognizedPlates", false), 0);
    // The releases are checked only after a frame has gone through with both options off.
    Frame(t);
    // A new engine would start with empty counts and pass the checks below without having released
    // anything.
    ASSERT_EQ(detector->GetEngine(), engine) << "the same engine, its parts released";
    EXPECT_EQ(engine->Pipeline().HeldFrames(), 0u);
    EXPECT_EQ(engine->Pipeline().VehicleTrackStates(), 0u);
}

class SpeedTest : public DetectorTest {
protected:
    void Calibrate(LprDetector& lpr, const char* units)
    {
        ASSERT_EQ(lpr.SetValue("SpeedCalculation", units), 0);
        ASSERT_EQ(lpr.SetValue("SpeedCalcCalibAreaWidth", 3.5), 0);
        ASSERT_EQ(lpr.SetValue("SpeedCalcCalibAreaHeight", 20.0), 0);
        // The corners are given in zigzag order on purpose; KilometresPerHour checks that they
        // reach the SDK sorted. Both objects end with this function, so the detector has to take
        // the points out during the call.
        HostKit::VisualPolyline area("area", {{0.1, 0.9}, {0.9, 0.9}, {0.1, 0.1}, {0.9, 0.1}});
        HostKit::PolylineEnumerator elements({&area});
        ASSERT_EQ(lpr.SetVisualElement("SpeedCalcCalibArea", &elements), 0);
    }

    // A detector reporting at each track's end, calibrated, the SDK answering 10 m/s.
    LprDetector& CreateCalibrated(const char* units)
    {
        auto& lpr = Create();
        EXPECT_EQ(lpr.SetValue("forceReportTimeout", int32_t{0}), 0);
        Calibrate(lpr, units);
        // Set before the warm-up, so the answer is ready whenever the engine starts its velocity
        // calculation.
        sdk.SetVelocityInitAnswer(true);
        sdk.SetSpeed(10.0);
        return lpr;
    }

    // The event of a track seen at t and finished at t + 40.
    std::string JsonOfTrackAt(uint64_t t)
    {
        // Both answers are scripted before the first frame goes in. The track ends with the second
        // frame, which brings the event.
        sdk.PlatesAt(t).Show(PlateTrack(8, "S888SS", 0.9f, {t}));
        sdk.PlatesAt(t + 40).Finish(PlateTrack(8, "S888SS", 0.9f, {t, t + 40}));
        Frame(t);
        Frame(t + 40);
        const auto plates = Plates();
        // The fallback text contains no speed, so the caller's search fails and prints it as the
        // reason.
        return plates.size() == 1 ? JsonOf(plates[0]) : std::string("no single event");
    }

    std::string ReportedJson(const char* units)
    {
        CreateCalibrated(units);
        return JsonOfTrackAt(WarmUp());
    }
};

// 10 m/s times 3.6 gives 36.
TEST_F(SpeedTest, KilometresPerHour)
{
    const std::string json = ReportedJson("Kmph");
    EXPECT_NE(json.find(R"("SpeedKmph":36)"), std::string::npos) << json;
    const auto inits = sdk.VelocityInits();
    ASSERT_FALSE(inits.empty());
    // Points sorted into top-left, top-right, bottom-right, bottom-left pixels.
    const auto& points = inits.back().points;
    ASSERT_EQ(points.size(), 4u);
    // The picture is 640 by 480, so 0.1 gives 64 and 48, and 0.9 gives 576 and 432.
    EXPECT_FLOAT_EQ(points[0].x, 64.f);
    EXPECT_FLOAT_EQ(points[0].y, 48.f);
    EXPECT_FLOAT_EQ(points[2].x, 576.f);
    EXPECT_FLOAT_EQ(points[2].y, 432.f);
    const auto calls = sdk.SpeedCalls();
    // One measurement for the whole track, from its first to its last sighting.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].lastMs - calls[0].firstMs, 40u);
}

// 10 m/s times 2.237 is 22.37, which no double holds exactly; with seventeen digits the difference
// shows in the last place.
TEST_F(SpeedTest, MilesPerHourWithSeventeenDigits)
{
    const std::string json = ReportedJson("Mph");
    EXPECT_NE(json.find(R"("SpeedMph":22.370000000000001)"), std::string::npos) << json;
}

TEST_F(SpeedTest, SpeedSurvivesAnEngineRebuild)
{
    auto& lpr = CreateCalibrated("Kmph");
    // Brings up the first engine, so that the mode change has one to replace.
    WarmUp();
    ASSERT_EQ(lpr.SetValue("mode", "GPU0"), 0); // a new engine
    // The calibration is not set again, so the new engine can only have it from the detector. The
    // start time lies later than the first warm-up's.
    const std::string json = JsonOfTrackAt(WarmUp(50000));
    EXPECT_NE(json.find(R"("SpeedKmph":36)"), std::string::npos) << json;
}

TEST_F(SpeedTest, CalibrationFollowsTheFrameSize)
{
    auto& lpr = Create();
    Calibrate(lpr, "Kmph");
    sdk.SetVelocityInitAnswer(true);
    const uint64_t t = WarmUp();
    ASSERT_FALSE(sdk.VelocityInits().empty());
    // Doubling both sides makes the far corner 0.9 * 1280 = 1152 and 0.9 * 960 = 864. Since back()
    // is the latest initialization, the old 576 and 432 would show that the area was not sent
    // again.
    EXPECT_EQ(Frame(t, 2 * kWidth, 2 * kHeight), 0);
    const auto inits = sdk.VelocityInits();
    ASSERT_FALSE(inits.empty());
    const auto& points = inits.back().points;
    ASSERT_EQ(points.size(), 4u);
    EXPECT_FLOAT_EQ(points[2].x, 2 * 576.f) << "the area is a share of the picture";
    EXPECT_FLOAT_EQ(points[2].y, 2 * 432.f);
}

// Units, area and SDK answer are set as for a live detector, so the missing speed comes from the
// detector kind. The plate itself is still reported.
TEST_F(SpeedTest, ArchiveDetectorsMeasureNoSpeed)
{
    auto& lpr = Create(DetectorKind::Archive);
    Calibrate(lpr, "Kmph");
    sdk.SetVelocityInitAnswer(true);
    const uint64_t t = WarmUp();
    sdk.PlatesAt(t).Finish(PlateTrack(8, "S888SS", 0.9f, {t - 40, t}));
    Frame(t);
    ASSERT_EQ(Plates().size(), 1u);
    EXPECT_EQ(JsonOf(Plates()[0]).find("Speed"), std::string::npos);
    EXPECT_TRUE(sdk.VelocityInits().empty());
}

} // namespace
} // namespace DetectorTests
