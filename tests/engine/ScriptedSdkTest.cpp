// The scripted SDK is what every engine test stands on: check that it answers what was
// scripted and records what it was asked.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"

namespace EngineTests {
namespace {

using namespace VimoraNumbers;
using ScriptedSdk::CarTrack;
using ScriptedSdk::PlateTrack;

// Gives each test an engine to hand to the component builders. Apart from the track builder test,
// the tests follow one pattern: script answers on sdk, drive a component made by
// VimoraRecognitionFactory, then compare its answers and the calls sdk recorded.
class ScriptedSdkTest : public EngineTest {
protected:
    // Built while the fixture is constructed, before the test body runs, so outcomes scripted
    // inside a test affect only later builds and not this one.
    std::shared_ptr<IInferenceEngine> engine = VimoraRecognitionFactory::buildInferenceEngine(
        {PlateCountry::Russia}, 0, "", "", NNPreferredBackend::CPU, 0, true);
};

// The builder makes one reading per frame label given to the constructor and one more per Read,
// then converts to the SDK track type it is assigned to. Here two labels plus one Read give three
// plates.
TEST_F(ScriptedSdkTest, PlateTrackOneLinerFillsReadingsAndTrackFields)
{
    const TrackResult finished = PlateTrack(7, "A123BC", 0.8f, {1000, 1040})
                                     .Read("A123BE", 0.6f, 1080)
                                     .Country(PlateCountry::UAE)
                                     .Type(RussianNumberType::Taxi)
                                     .DoubleLine()
                                     .Direction(VehicleDirection::Outgoing);
    EXPECT_EQ(finished.trackId, 7);
    ASSERT_EQ(finished.plates.size(), 3u);
    EXPECT_EQ(finished.plates[1].frameLabel, 1040u);
    // The timestamp is derived from the label taken as milliseconds: 1040 becomes 1040000
    // microseconds.
    EXPECT_EQ(finished.plates[1].timestampMicrosecond, 1040000u);
    EXPECT_EQ(finished.plates[2].text, "A123BE");
    EXPECT_EQ(finished.plates[0].points.size(), 4u);
    EXPECT_FLOAT_EQ(finished.reliability, 0.6f) << "the last reading's unless set";
    EXPECT_EQ(finished.plateCountry, PlateCountry::UAE);
    EXPECT_EQ(finished.plateType, RussianNumberType::Taxi);
    EXPECT_TRUE(finished.doubleLine);
    EXPECT_EQ(finished.vehicleDirection, VehicleDirection::Outgoing);

    const UnfinalizedTrack live = PlateTrack(8, "X1", 0.5f, {5}).Reliability(0.9f).WithoutCorners();
    EXPECT_EQ(live.fullText, "X1");
    EXPECT_FLOAT_EQ(live.reliability, 0.9f);
    EXPECT_TRUE(live.plates[0].points.empty());

    const VehicleTrack car = CarTrack(3, {10, 20, 30}).Best(1).WithPlate();
    EXPECT_EQ(car.trackVehicleId, 3);
    EXPECT_EQ(car.vehicles.size(), 3u);
    // Best takes an index into the labels, not a label: 1 picks the second of 10, 20 and 30.
    EXPECT_EQ(car.bestVehicle.frameLabel, 20u);
    EXPECT_TRUE(car.hasTrackLicensePlate);
}

// The detector answers a pushed frame by its label. Show leaves a track live, Finish returns it
// from pushFrame, Fail makes the push throw, and PlatesOnFinalize supplies what finalizeTracks
// hands out.
TEST_F(ScriptedSdkTest, PlateDetectorAnswersByFrameLabel)
{
    sdk.PlatesAt(1000).Show(PlateTrack(1, "A1", 0.9f, {1000}));
    // Setting label on the answer overrides the one reported back, so pushing frame 1040 puts 990
    // in the out parameter.
    sdk.PlatesAt(1040).Finish(PlateTrack(1, "A1", 0.9f, {1000, 1040})).label = 990;
    sdk.PlatesAt(1080).Fail("sdk broke");
    sdk.PlatesOnFinalize({PlateTrack(2, "B2", 0.7f, {1040})});
    auto detector = VimoraRecognitionFactory::buildLicensePlateDetector(engine, 0, RecognizerType::CPU, {});
    ASSERT_TRUE(detector);

    const uint8_t pixels[4] = {};
    uint64_t label = 0;
    EXPECT_TRUE(detector->pushFrame(Frame(pixels, 2, 2, 2, FrameDevice::Host, FrameColor::Native, 1000, 1000000), label)
                    .empty());
    EXPECT_EQ(label, 1000u);
    ASSERT_EQ(detector->unfinalizedTracks().size(), 1u);
    ASSERT_EQ(detector->currentPlates().size(), 1u);
    EXPECT_EQ(detector->currentPlates()[0].text, "A1");

    const auto finished =
        detector->pushFrame(Frame(pixels, 2, 2, 2, FrameDevice::GPU, FrameColor::BGR, 1040, 1040000), label);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(label, 990u);
    EXPECT_TRUE(detector->unfinalizedTracks().empty());

    // Answers are matched by label, not by timestamp: this frame carries timestamp 0 and still
    // meets the failure scripted for 1080.
    EXPECT_THROW(detector->pushFrame(Frame(pixels, 2, 2, 2, FrameDevice::Host, FrameColor::Native, 1080, 0), label),
                 std::runtime_error);
    EXPECT_EQ(detector->finalizeTracks().size(), 1u);
    EXPECT_TRUE(detector->finalizeTracks().empty()) << "finalised tracks are answered once";

    const auto frames = sdk.PlateFrames();
    // The push that threw is recorded too, hence three frames rather than two.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].device, FrameDevice::GPU);
    EXPECT_EQ(frames[1].color, FrameColor::BGR);
    EXPECT_EQ(frames[1].data, pixels);
    EXPECT_EQ(sdk.GetCounts().pushFrames, 3);
    EXPECT_EQ(sdk.GetCounts().plateFinalizes, 2);
}

TEST_F(ScriptedSdkTest, VehicleDetectorAndRecognizerAnswerTheirScripts)
{
    sdk.VehiclesAt(500).Show(CarTrack(4, {500})).Finish(CarTrack(3, {400, 500}));
    auto vehicles = VimoraRecognitionFactory::buildVehicleDetector(engine, true, {}, {});
    const uint8_t pixels[4] = {};
    uint64_t mark = 0;
    const auto finished = vehicles->pushFrame(Frame(pixels, 2, 2, 2, FrameDevice::Host, FrameColor::BGR, 500, 0),
                                              {ScriptedSdk::Plate("P1", 0.9f, 500)}, mark);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].trackVehicleId, 3);
    EXPECT_EQ(vehicles->unfinalizedTracks(mark).at(0).trackVehicleId, 4);
    EXPECT_EQ(sdk.VehicleFrames().at(0).plates.at(0).text, "P1");

    sdk.RecognizerDefault().brandModels = {{"Make", "Model", VehicleType::Car, 0.7f}};
    sdk.RecognizerDefault().color = "red";
    // Label 600 gets its own failing answer, while the frame labelled 500 falls back to the
    // default.
    sdk.RecognizerAt(600).error = "no picture";
    auto recognizer = VimoraRecognitionFactory::buildVehicleRecognizer(engine);
    const Frame frame(pixels, 2, 2, 2, FrameDevice::Host, FrameColor::BGR, 500, 0);
    EXPECT_EQ(recognizer->brandModel(frame, {}, PlateCountry::Russia).at(0).brand, "Make");
    EXPECT_EQ(recognizer->color(frame, {}), "red");
    EXPECT_THROW(recognizer->color(Frame(pixels, 2, 2, 2, FrameDevice::Host, FrameColor::BGR, 600, 0), {}),
                 std::runtime_error);
    recognizer->headlights(frame, {{1, 2}}, 0, PlateCountry::NotNumber, true, RussianNumberType::Police, 0.5f, 0.95f,
                           0.6f);
    const auto calls = sdk.RecognizerCalls();
    // One brandModel, two color calls and one headlights make four. The color call that threw
    // keeps its place, which puts headlights at index 3.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[3].operation, "headlights");
    EXPECT_EQ(calls[3].country, PlateCountry::NotNumber);
    EXPECT_FLOAT_EQ(calls[3].highThreshold, 0.95f);
}

// Outcomes given to Next are used up in order, one per build, and then the Always outcome stands.
// Here the first build returns null, the second throws runtime_error, and the third and fourth
// throw an int.
TEST_F(ScriptedSdkTest, BuilderOutcomesAreQueuedThenStanding)
{
    sdk.Next(Builder::Recognizer, Outcome::Null());
    sdk.Next(Builder::Recognizer, Outcome::Throw("once"));
    sdk.Always(Builder::Recognizer, Outcome::ThrowUnknown());
    EXPECT_EQ(VimoraRecognitionFactory::buildVehicleRecognizer(engine), nullptr);
    EXPECT_THROW(VimoraRecognitionFactory::buildVehicleRecognizer(engine), std::runtime_error);
    EXPECT_THROW(VimoraRecognitionFactory::buildVehicleRecognizer(engine), int);
    EXPECT_THROW(VimoraRecognitionFactory::buildVehicleRecognizer(engine), int);
    EXPECT_EQ(sdk.Calls(Builder::Recognizer), 4);
    // A build is recorded with the id of the engine it was given, although none of the four builds
    // produced a recognizer.
    EXPECT_EQ(sdk.ComponentBuilds(Builder::Recognizer).at(0).engineId, ScriptedSdk::Sdk::EngineId(engine.get()));
}

} // namespace
} // namespace EngineTests
