/*
 * Brings the engine up against a scripted SDK and checks what gets built, logged, retried and
 * released on the way. A test scripts the SDK and fills in a config first, then constructs the
 * engine and polls Init() until it answers true; only then do the recorded build arguments and
 * call counts mean anything. The engine keeps following the config object it was given, so several
 * tests change a setting on a live engine and ask Init() again. Call counts are absolute, which is
 * why loops that count calls reset the SDK before each case. Live-object counts are read after an
 * inner scope has destroyed the engine.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "Engines/EngineCache.h"
#include "Module/LoggerObject.h"

namespace EngineTests {
namespace {

namespace fs = boost::filesystem;
using LprVimora::VimoraEngine;
using namespace VimoraNumbers;

class VimoraEngineInitTest : public EngineTest {
protected:
    ScriptedSdk::Counts Counts() const { return sdk.GetCounts(); }
};

// One point of the readiness matrix. Both flags are independent of the detector kind, yet the kind
// still decides whether a recognizer is built.
struct Combination {
    DetectorKind kind;
    int32_t device;
    bool recognition;
    bool unrecognized;
};

TEST_F(VimoraEngineInitTest, BecomesReadyInEveryKindAndDeviceCombination)
{
    // 3 kinds x 2 devices x 2 x 2 flag values give 24 combinations, each run with an engine of its
    // own.
    std::vector<Combination> combinations;
    for (auto kind : {DetectorKind::Archive, DetectorKind::Live, DetectorKind::Parking})
        for (int32_t device : {kCpu, kGpu})
            for (bool recognition : {false, true})
                for (bool unrecognized : {false, true})
                    combinations.push_back({kind, device, recognition, unrecognized});

    for (const auto& c : combinations) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << " device " << c.device
                                        << " recognition " << c.recognition << " unrecognized " << c.unrecognized);
        // Must come before the engine is constructed: the expectations below are absolute, so a
        // count of 1 holds only if nothing is left over from the previous combination.
        sdk.Reset();
        logger.Clear();
        auto config = MakeConfig(c.kind, c.device, {"Russia"}, UniqueCacheKey() + std::to_string(combinations.size()));
        config->SetEnableVehicleRecognition(c.recognition);
        config->SetEnableUnrecognizedPlates(c.unrecognized);
        {
            VimoraEngine engine(&logger, config, kFrame);
            ASSERT_TRUE(PollReady(engine));
            // Only the GPU combinations report that they take part in the build lock; the kind and
            // the two flags have no say in it.
            EXPECT_EQ(engine.Components().UsesBuildLock(), c.device == kGpu);
            EXPECT_TRUE(engine.Components().PlateDetector());
            // The vehicle detector depends on the unrecognized-plates setting alone. Vehicle
            // recognition without that setting leaves it empty.
            EXPECT_EQ(static_cast<bool>(engine.Components().VehicleDetector()), c.unrecognized);
            // Archive detectors build the recognizer's engine but never the recognizer.
            EXPECT_EQ(static_cast<bool>(engine.Components().VehicleRecognizer()),
                      c.recognition && c.kind != DetectorKind::Archive);
            EXPECT_EQ(sdk.Calls(Builder::PlateEngine), 1);
            EXPECT_EQ(sdk.Calls(Builder::RecognizerEngine), c.recognition ? 1 : 0);
            EXPECT_EQ(sdk.Calls(Builder::VehicleEngine), c.unrecognized ? 1 : 0);
            // One warm-up for each inference engine built. With both flags on that is 1 + 1 + 1 =
            // 3, for archive detectors too, because their recognizer engine is built even though
            // it goes unused.
            EXPECT_EQ(Counts().warmUps, 1 + (c.recognition ? 1 : 0) + (c.unrecognized ? 1 : 0));
            // Preparing happens once however many inference engines there are, unlike the
            // warm-ups.
            EXPECT_EQ(Counts().prepares, 1);
            // PollReady() has already seen true, so this is a further call. The log counts below
            // include it and therefore also show that a ready engine does not announce itself
            // again.
            EXPECT_TRUE(engine.Init()) << "stays ready";

            EXPECT_EQ(logger.Count("Finished initializing lpr inference engine."), 1u);
            EXPECT_EQ(logger.Count("Finished initializing lpr detector."), 1u);
            EXPECT_EQ(logger.Count("Finished initializing vehicle inference engine."), c.recognition ? 1u : 0u);
            EXPECT_EQ(logger.Count("Finished initializing vehicle detector inference engine."),
                      c.unrecognized ? 1u : 0u);
            EXPECT_EQ(logger.Count("Finished initializing vehicle detector."), c.unrecognized ? 1u : 0u);
            EXPECT_EQ(logger.Count("Finished initializing vehicle recognizer."),
                      c.recognition && c.kind != DetectorKind::Archive ? 1u : 0u);
            for (const auto& line : logger.Find("Finished initializing")) {
                EXPECT_EQ(line.level, 1);
                EXPECT_EQ(line.function, "Init");
            }
        }
        // Read after the inner scope has closed, so zero here means the destructor let go of every
        // object that the SDK handed out.
        EXPECT_EQ(Counts().enginesAlive, 0);
        EXPECT_EQ(Counts().plateDetectorsAlive, 0);
        EXPECT_EQ(Counts().vehicleDetectorsAlive, 0);
        EXPECT_EQ(Counts().recognizersAlive, 0);
    }
}

TEST_F(VimoraEngineInitTest, EngineBuildersGetDeviceCountriesAndFolders)
{
    // The values that differ between the two devices; everything else checked in the loop is
    // expected to be the same for both.
    struct Case {
        int32_t device;
        NNPreferredBackend backend;
        int32_t option;
        RecognizerType recognizerType;
    };
    // The config asks for engine option 7 both times, but the kGpu build must receive 0 while the
    // kCpu build receives 7.
    for (const auto& c : {Case{kGpu, NNPreferredBackend::GPU, 0, RecognizerType::GPU},
                          Case{kCpu, NNPreferredBackend::CPU, 7, RecognizerType::CPU}}) {
        SCOPED_TRACE(c.device);
        sdk.Reset();
        auto config = MakeConfig(DetectorKind::Live, c.device, {"Russia", "Belarus", "Atlantis", "UAE"},
                                 UniqueCacheKey() + std::to_string(c.device));
        // The second argument is the device index. It must reach all three engine builds as
        // deviceIndex 2, on the CPU as well.
        config->SetMode(c.device, 2);
        config->SetEngineOption(7);
        // Deliberately different from the engine option 7, so passing one in place of the other
        // fails the checks on either side.
        config->SetPlateDetectorOption(5);
        config->SetEnableVehicleRecognition(true);
        config->SetEnableUnrecognizedPlates(true);
        VimoraEngine engine(&logger, config, kFrame);
        ASSERT_TRUE(PollReady(engine));

        const auto builds = sdk.EngineBuilds();
        // Plate, recognizer and vehicle engines, one each. Their order is not checked, which is
        // why the ids are looked up by builder further down.
        ASSERT_EQ(builds.size(), 3u);
        for (const auto& build : builds) {
            EXPECT_EQ(build.backend, c.backend);
            EXPECT_EQ(build.option, c.option);
            EXPECT_EQ(build.deviceIndex, 2);
            EXPECT_EQ(build.networksDir, "/module/VimoraSdk/VimoraNetworks");
            EXPECT_EQ(build.cacheDir, "");
            EXPECT_TRUE(build.cacheDirEmpty);
        }
        const auto plate = sdk.EngineBuilds(Builder::PlateEngine).at(0);
        // The comparison is sensitive to order: the builder gets UAE, Belarus, Russia although the
        // config listed Russia first. "Atlantis" matches no plate country and is dropped without
        // failing the build.
        EXPECT_EQ(plate.countries,
                  (std::vector<PlateCountry>{PlateCountry::UAE, PlateCountry::Belarus, PlateCountry::Russia}));

        // The ids prove the wiring: a component built on the wrong one of the three engines would
        // still make Init() succeed, and only these comparisons would show it.
        const int plateEngine = sdk.EngineBuilds(Builder::PlateEngine).at(0).engineId;
        const int vehicleEngine = sdk.EngineBuilds(Builder::VehicleEngine).at(0).engineId;
        const int recognizerEngine = sdk.EngineBuilds(Builder::RecognizerEngine).at(0).engineId;
        const auto plateDetector = sdk.ComponentBuilds(Builder::PlateDetector).at(0);
        EXPECT_EQ(plateDetector.engineId, plateEngine);
        EXPECT_EQ(plateDetector.recognizerType, c.recognizerType);
        EXPECT_EQ(plateDetector.option, 5);
        const auto vehicleDetector = sdk.ComponentBuilds(Builder::VehicleDetector).at(0);
        EXPECT_EQ(vehicleDetector.engineId, vehicleEngine);
        EXPECT_TRUE(vehicleDetector.trackVehicles);
        EXPECT_EQ(vehicleDetector.strategy.mode, 1);
        // Exact comparison is fine here, since 0.5 has an exact float representation.
        EXPECT_EQ(vehicleDetector.strategy.minOverlap, 0.5f);
        EXPECT_EQ(vehicleDetector.strategy.minVisibleShare, 0.5f);
        // The reserved fields go to the SDK along with the rest of the structure, so they have to
        // be zeroed rather than left uninitialized.
        for (int32_t reserved : vehicleDetector.strategy.reserved)
            EXPECT_EQ(reserved, 0);
        EXPECT_EQ(sdk.ComponentBuilds(Builder::Recognizer).at(0).engineId, recognizerEngine);
    }
}

// Two separate choices make up the network type. Kazakhstan anywhere in the set selects the ForSng
// family, even next to Germany; without it the ExcludeSng family is used. The accuracy text then
// selects the variant: "MediumAccuracyHighPerfomance" gives Light and "HighAccuracy" gives Medium.
TEST_F(VimoraEngineInitTest, RecognizerNetworkFamilyFollowsRegionAndAccuracy)
{
    struct Case {
        LprVimora::CountrySet countries;
        std::string accuracy;
        BrandModelNeuralType expected;
    };
    const std::vector<Case> cases = {
        {{"Germany"}, "MediumAccuracyHighPerfomance", BrandModelNeuralType::ExcludeSngLight},
        {{"Germany"}, "HighAccuracy", BrandModelNeuralType::ExcludeSngMedium},
        {{"Germany", "Kazakhstan"}, "MediumAccuracyHighPerfomance", BrandModelNeuralType::ForSngLight},
        {{"Kazakhstan"}, "", BrandModelNeuralType::ForSngMedium},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accuracy);
        sdk.Reset();
        auto config = MakeConfig(DetectorKind::Live, kCpu, c.countries);
        config->SetBrandModelNeuralType(c.accuracy);
        config->SetEnableVehicleRecognition(true);
        VimoraEngine engine(&logger, config, kFrame);
        ASSERT_TRUE(PollReady(engine));
        EXPECT_EQ(sdk.EngineBuilds(Builder::RecognizerEngine).at(0).neuralType, c.expected);
    }
}

// Regions are set as fractions of the frame and handed to both detectors in whole pixels. The
// single-point polylines must come through as well, not be filtered out.
TEST_F(VimoraEngineInitTest, RegionsAreScaledToPixelsAndTruncated)
{
    auto config = MakeConfig(DetectorKind::Live, kCpu);
    config->SetCropPolyline({{{0.5, 0.25}, {0.9999, 0.3333}, {0.0, 1.0}}, {{0.1, 0.1}}, {{-0.0015, 1e300}}});
    config->SetEnableUnrecognizedPlates(true);
    VimoraEngine engine(&logger, config, kFrame);
    ASSERT_TRUE(PollReady(engine));
    // The expected values fit a frame of 1000 x 500. 0.9999 * 1000 = 999.9 becomes 999 and 0.3333
    // * 500 = 166.65 becomes 166, so nothing is rounded up. -0.0015 * 1000 = -1.5 becomes -1,
    // which is truncation toward zero; flooring would give -2. 1e300 does not fit an int32_t and
    // is clamped to the maximum, because converting it directly would be undefined behaviour.
    const std::vector<Polyline> expected = {
        {{500, 125}, {999, 166}, {0, 500}}, {{100, 50}}, {{-1, std::numeric_limits<int32_t>::max()}}};
    const auto plate = sdk.ComponentBuilds(Builder::PlateDetector).at(0).polylines;
    const auto vehicle = sdk.ComponentBuilds(Builder::VehicleDetector).at(0).polylines;
    for (const auto* actual : {&plate, &vehicle}) {
        // Sizes are asserted before indexing, so a missing polyline or point ends the test with a
        // clear message instead of an exception from at() or a read past the end.
        ASSERT_EQ(actual->size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(actual->at(i).size(), expected[i].size());
            for (size_t j = 0; j < expected[i].size(); ++j) {
                EXPECT_EQ(actual->at(i)[j].x, expected[i][j].x) << i << "," << j;
                EXPECT_EQ(actual->at(i)[j].y, expected[i][j].y) << i << "," << j;
            }
        }
    }
}

// A scripted builder outcome together with the full log line it must produce.
struct FailureCase {
    Builder builder;
    Outcome outcome;
    std::string line;
};

// An engine build can fail in three ways: a standard exception, whose text is quoted in the log; a
// null result, reported as "Unable to create IInferenceEngine"; and an exception of unknown type,
// logged without a reason. Lines are compared whole, so the wording and punctuation of each
// builder's message count.
TEST_F(VimoraEngineInitTest, FailedBuildsAreLoggedAndRetriedThroughANewHandle)
{
    const std::vector<FailureCase> cases = {
        {Builder::PlateEngine, Outcome::Throw("out of memory"),
         "Lpr inference engine initialization attempt has failed: out of memory Retrying."},
        {Builder::PlateEngine, Outcome::Null(),
         "Lpr inference engine initialization attempt has failed: Unable to create IInferenceEngine Retrying."},
        {Builder::PlateEngine, Outcome::ThrowUnknown(),
         "Lpr inference engine initialization attempt has failed. Retrying."},
        {Builder::RecognizerEngine, Outcome::Throw("no networks"),
         "Vehicle inference engine initialization attempt has failed: no networks. Retrying."},
        {Builder::RecognizerEngine, Outcome::Null(),
         "Vehicle inference engine initialization attempt has failed: Unable to create IInferenceEngine. Retrying."},
        {Builder::RecognizerEngine, Outcome::ThrowUnknown(),
         "Vehicle inference engine initialization attempt has failed. Retrying."},
        {Builder::VehicleEngine, Outcome::Throw("bad device"),
         "Vehicle detector inference engine initialization attempt has failed: bad device. Retrying."},
        {Builder::VehicleEngine, Outcome::ThrowUnknown(),
         "Vehicle det inference engine initialization attempt has failed. Retrying."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Both devices are tried because GPU builds go through the shared pool while CPU builds do
        // not, and a failed handle has to be replaced on either route.
        for (int32_t device : {kCpu, kGpu}) {
            sdk.Reset();
            logger.Clear();
            // Three failures in a row, then success: there is no retry limit.
            for (int i = 0; i < 3; ++i)
                sdk.Next(c.builder, c.outcome);
            // Both optional features are on, so each of the three builders in the table really
            // gets called.
            auto config = MakeConfig(DetectorKind::Live, device, {"Russia"}, UniqueCacheKey() + c.line);
            config->SetEnableVehicleRecognition(true);
            config->SetEnableUnrecognizedPlates(true);
            VimoraEngine engine(&logger, config, kFrame);
            ASSERT_TRUE(PollReady(engine));
            // Three scripted failures plus the build that succeeds.
            EXPECT_EQ(sdk.Calls(c.builder), 4);
            const auto failures = logger.Find("initialization attempt has failed");
            // The searched text is common to all the messages, so this also catches a failure
            // logged by a builder other than the scripted one.
            ASSERT_EQ(failures.size(), 3u);
            for (const auto& line : failures) {
                EXPECT_EQ(line.text, c.line);
                EXPECT_EQ(line.level, 3);
                EXPECT_EQ(line.function, "Init");
                EXPECT_EQ(line.file, "Detectors/VimoraLpr/src/VimoraEngine");
            }
            // ProcessLogger() receives what the SDK logs. Build failures belong in the logger of
            // the engine that asked for the build.
            EXPECT_EQ(ProcessLogger().Lines().size(), 0u) << "nothing went through the SDK logger";
        }
    }
}

TEST_F(VimoraEngineInitTest, BuildsNoLongerWantedAreNotWaitedFor)
{
    for (const Builder held : {Builder::RecognizerEngine, Builder::VehicleEngine}) {
        SCOPED_TRACE(static_cast<int>(held));
        sdk.Reset();
        auto config = MakeConfig(DetectorKind::Live, kCpu, {"Russia"}, UniqueCacheKey());
        VimoraEngine engine(&logger, config, kFrame);
        // The engine gets ready with both features off first, so the build held below is the only
        // one outstanding.
        ASSERT_TRUE(PollReady(engine));
        // The gate has to close before the feature is switched on; otherwise the build could
        // finish before Init() is checked.
        sdk.CloseGate(held);
        config->SetEnableVehicleRecognition(held == Builder::RecognizerEngine);
        config->SetEnableUnrecognizedPlates(held == Builder::VehicleEngine);
        EXPECT_FALSE(engine.Init()) << "its build is held";
        // Switched off again while its engine is still building: ready without it.
        config->SetEnableVehicleRecognition(false);
        config->SetEnableUnrecognizedPlates(false);
        // Init() judges readiness by the settings of the moment. A build that is still running for
        // a feature now switched off does not count against it.
        EXPECT_TRUE(engine.Init());
        EXPECT_FALSE(engine.Components().VehicleRecognizer());
        EXPECT_FALSE(engine.Components().VehicleDetector());
        sdk.OpenGate(held); // before the engine goes, which waits for its builds
    }
}

TEST_F(VimoraEngineInitTest, NoPlateCountryStartsNoBuildUntilOneIsSet)
{
    // An empty set and a set with nothing but an unknown name come to the same: no plate country
    // is left to build for.
    for (const LprVimora::CountrySet& none : {LprVimora::CountrySet{}, LprVimora::CountrySet{"Atlantis"}}) {
        sdk.Reset();
        logger.Clear();
        auto config = MakeConfig(DetectorKind::Live, kGpu, none, UniqueCacheKey());
        VimoraEngine engine(&logger, config, kFrame);
        // A hundred calls stand for a hundred frames. The notice must still be logged only once,
        // as checked below, or it would flood the log while the host runs without a country.
        for (int frame = 0; frame < 100; ++frame)
            EXPECT_FALSE(engine.Init());
        EXPECT_EQ(sdk.Calls(Builder::PlateEngine), 0);
        // Waiting for a country is a normal state, not a failed attempt.
        EXPECT_FALSE(logger.Contains("has failed"));
        EXPECT_EQ(logger.Count("No plate country is selected; recognition waits for one."), 1u);
        // The live engine notices the change through the shared config and starts its first build
        // with no need to be recreated.
        config->SetCountries({"Russia"});
        EXPECT_TRUE(PollReady(engine));
        EXPECT_EQ(sdk.Calls(Builder::PlateEngine), 1);
    }
}

TEST_F(VimoraEngineInitTest, FailedBuildIsNotAskedForAgainAtOnce)
{
    sdk.Next(Builder::PlateEngine, Outcome::Throw("device lost"));
    VimoraEngine engine(&logger, MakeConfig(DetectorKind::Live, kCpu), kFrame);
    // Init() runs before the log is searched, so polling stops at the very call that picked up the
    // failure. That makes the next Init() the first one after it.
    ASSERT_TRUE(PollUntil([&] { return !engine.Init() && logger.Contains("device lost"); }));
    // A failed build is followed by a pause. This call must return false and start nothing, hence
    // the count stays at 1; without the pause a broken device would be asked again on every frame.
    EXPECT_FALSE(engine.Init()) << "this ask waits";
    EXPECT_EQ(sdk.Calls(Builder::PlateEngine), 1);
    EXPECT_TRUE(PollReady(engine)) << "a later one builds again";
    EXPECT_EQ(sdk.Calls(Builder::PlateEngine), 2);
}

TEST_F(VimoraEngineInitTest, ArchiveRecognitionBuildsTheEngineButNoRecognizer)
{
    auto config = MakeConfig(DetectorKind::Archive, kGpu);
    config->SetEnableVehicleRecognition(true);
    VimoraEngine engine(&logger, config, kFrame);
    ASSERT_TRUE(PollReady(engine));
    EXPECT_EQ(sdk.Calls(Builder::RecognizerEngine), 1);
    EXPECT_EQ(sdk.Calls(Builder::Recognizer), 0);
    // The missing recognizer must not be taken for unfinished work, or an archive detector with
    // recognition on would never become ready.
    EXPECT_TRUE(engine.Init());
}

TEST_F(VimoraEngineInitTest, ReleasedComponentsAreRebuiltOnTheSameEngines)
{
    auto config = MakeConfig(DetectorKind::Live, kCpu);
    config->SetEnableVehicleRecognition(true);
    config->SetEnableUnrecognizedPlates(true);
    VimoraEngine engine(&logger, config, kFrame);

    engine.ResetPlateDetector(PlateOf(*config)); // before anything was built: nothing happens
    // The reset reaches the SDK only if there is a plate detector to reset.
    EXPECT_EQ(Counts().resets, 0);
    ASSERT_TRUE(PollReady(engine));

    // Resets the detector in the SDK and then gives it up, so the live count drops to zero while
    // its inference engine stays.
    engine.ResetPlateDetector(PlateOf(*config));
    EXPECT_EQ(Counts().resets, 1);
    EXPECT_FALSE(engine.Components().PlateDetector());
    EXPECT_EQ(Counts().plateDetectorsAlive, 0);
    engine.ReleaseVehicleRecognizer();
    EXPECT_EQ(Counts().recognizersAlive, 0);
    engine.ReleaseVehicleDetector();
    EXPECT_EQ(Counts().vehicleDetectorsAlive, 0);

    // One call is enough, with no polling: the inference engines are still there, and components
    // are built within Init() itself.
    EXPECT_TRUE(engine.Init());
    EXPECT_EQ(sdk.Calls(Builder::PlateDetector), 2);
    EXPECT_EQ(sdk.Calls(Builder::VehicleDetector), 2);
    EXPECT_EQ(sdk.Calls(Builder::Recognizer), 2);
    EXPECT_EQ(sdk.EngineBuilds().size(), 3u) << "inference engines are kept";
    // Preparing goes with the plate detector, not with the inference engine: once for the first
    // detector and once for its replacement.
    EXPECT_EQ(Counts().prepares, 2);
}

TEST_F(VimoraEngineInitTest, ComponentBuilderAnsweringNullLeavesTheEngineNotReadyUntilItSucceeds)
{
    struct Case {
        Builder builder;
        const char* line;
    };
    for (const auto& c : {Case{Builder::PlateDetector, "Failed to initialize lpr detector."},
                          Case{Builder::VehicleDetector, "Failed to initialize vehicle detector."},
                          Case{Builder::Recognizer, "Failed to initialize vehicle recognizer."}}) {
        SCOPED_TRACE(c.line);
        sdk.Reset();
        logger.Clear();
        // Just one null answer is queued, so the second call to the same builder succeeds.
        sdk.Next(c.builder, Outcome::Null());
        auto config = MakeConfig(DetectorKind::Live, kCpu);
        config->SetEnableVehicleRecognition(true);
        config->SetEnableUnrecognizedPlates(true);
        VimoraEngine engine(&logger, config, kFrame);
        // Stops at the first Init() that either succeeds or has logged the failure. Had it
        // succeeded without the line, at(0) below would throw and fail the test.
        ASSERT_TRUE(PollUntil([&] { return engine.Init() || logger.Contains(c.line); }));
        EXPECT_EQ(logger.Find(c.line).at(0).level, 3);
        // The very next call tries again and succeeds. A failed component is not put off the way a
        // failed inference engine build is.
        EXPECT_TRUE(engine.Init());
        EXPECT_EQ(sdk.Calls(c.builder), 2);
    }
}

TEST_F(VimoraEngineInitTest, ComponentBuilderExceptionsReachTheCallerAndTheNextInitRetries)
{
    sdk.Next(Builder::PlateDetector, Outcome::Throw("detector failed"));
    VimoraEngine engine(&logger, MakeConfig(DetectorKind::Live, kCpu), kFrame);
    bool thrown = false;
    // An exception from a component builder comes out of Init(), whereas one from an inference
    // engine builder is logged and retried. Returning false from the handler keeps the polling
    // going, so the next round is the retry.
    ASSERT_TRUE(PollUntil([&] {
        try {
            return engine.Init();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "detector failed");
            thrown = true;
            return false;
        }
    }));
    EXPECT_TRUE(thrown);
    // The call that threw and the one that succeeded.
    EXPECT_EQ(sdk.Calls(Builder::PlateDetector), 2);
}

TEST_F(VimoraEngineInitTest, DestructionFinalizesAndReleasesEverything)
{
    // The baseline makes the live counts below a check of this engine alone, whatever exists
    // already.
    const auto before = Counts();
    {
        auto config = MakeConfig(DetectorKind::Live, kGpu);
        config->SetEnableVehicleRecognition(true);
        config->SetEnableUnrecognizedPlates(true);
        config->SetSpeedCalculation(true);
        config->SetSpeedCalcCalibArea({{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}});
        config->SetSpeedCalcCalibAreaWidth(3);
        config->SetSpeedCalcCalibAreaHeight(10);
        VimoraEngine engine(&logger, config, kFrame);
        ASSERT_TRUE(PollReady(engine));
        // The velocity object appears with this explicit call, and the destructor has to release
        // it together with the detectors.
        engine.SetUpSpeed(SpeedOf(*config));
        EXPECT_EQ(Counts().velocitiesAlive, before.velocitiesAlive + 1);
    }
    const auto after = Counts();
    EXPECT_EQ(after.plateFinalizes, 1);
    // The test itself never resets the plate detector, so this single reset comes from the
    // destructor.
    EXPECT_EQ(after.resets, 1);
    EXPECT_EQ(after.vehicleFinalizes, 1);
    EXPECT_EQ(after.enginesAlive, before.enginesAlive);
    EXPECT_EQ(after.plateDetectorsAlive, before.plateDetectorsAlive);
    EXPECT_EQ(after.vehicleDetectorsAlive, before.vehicleDetectorsAlive);
    EXPECT_EQ(after.recognizersAlive, before.recognizersAlive);
    EXPECT_EQ(after.velocitiesAlive, before.velocitiesAlive);
}

TEST_F(VimoraEngineInitTest, SdkFailuresWhileTearingDownAreContained)
{
    const auto before = Counts();
    {
        auto config = MakeConfig(DetectorKind::Live, kCpu);
        config->SetEnableUnrecognizedPlates(true);
        VimoraEngine engine(&logger, config, kFrame);
        ASSERT_TRUE(PollReady(engine));
        sdk.FailFinalizing("device gone");
        // An explicit reset passes the SDK's exception on to the caller, but the detector is
        // dropped before the exception leaves. Keeping it would leave a broken detector in use.
        EXPECT_THROW(engine.ResetPlateDetector(PlateOf(*config)), std::runtime_error);
        EXPECT_FALSE(engine.Components().PlateDetector()) << "released all the same";
        // Builds a new plate detector, which gives the destructor something to finalize and reset.
        EXPECT_TRUE(engine.Init());
    } // finalizing and resetting throw here; the destructor must swallow it
    const auto after = Counts();
    EXPECT_EQ(after.plateFinalizes, 1);
    // One reset from the explicit call and one from the destructor. Finalizing is counted once, in
    // the destructor, where a throw from one of the two steps does not keep the other from being
    // tried.
    EXPECT_EQ(after.resets, 2);
    EXPECT_EQ(after.vehicleFinalizes, 1);
    EXPECT_EQ(after.plateDetectorsAlive, before.plateDetectorsAlive);
    EXPECT_EQ(after.vehicleDetectorsAlive, before.vehicleDetectorsAlive);
    EXPECT_EQ(after.enginesAlive, before.enginesAlive);
}

TEST_F(VimoraEngineInitTest, ConstructionAnnouncesSkippedFramesBelowWarningLevel)
{
    for (int32_t level : {0, 1, 2, 3}) {
        // Declared before the engine, so it is destroyed after it and outlives any use the engine
        // makes of it.
        HostKit::RecordingLogger host(level);
        VimoraEngine engine(&host, MakeConfig(DetectorKind::Live, kCpu));
        const auto lines = host.Find("Initializing the engine, frames will be skipped.");
        // The announcement has level 1. Hosts at level 0 or 1 get it, while those at 2 or 3 do
        // not.
        ASSERT_EQ(lines.size(), level < 2 ? 1u : 0u) << level;
        if (!lines.empty()) {
            EXPECT_EQ(lines[0].level, 1);
            EXPECT_EQ(lines[0].function, "LprEngineVimora");
        }
    }
    // An engine may be given no logger at all and must still become ready.
    VimoraEngine withoutLogger(nullptr, MakeConfig(DetectorKind::Live, kCpu));
    EXPECT_TRUE(PollReady(withoutLogger));
}

TEST_F(VimoraEngineInitTest, SdkLoggerIsTheFirstEnginesLoggerForTheProcess)
{
    VimoraEngine later(&logger, MakeConfig(DetectorKind::Live, kCpu));
    // The count stays at 1 although one more engine has just been created: the SDK logger is
    // installed once and not replaced by later engines.
    EXPECT_EQ(sdk.SetLoggerCalls(), 1);
    auto* sdkLogger = sdk.Logger();
    ASSERT_NE(sdkLogger, nullptr);

    // Cleared after construction, so that only the two lines written through the SDK logger remain
    // to be counted.
    ProcessLogger().Clear();
    logger.Clear();
    sdkLogger->log(0, "sdk error");
    sdkLogger->log(2, "sdk detail");
    const auto lines = ProcessLogger().Lines();
    ASSERT_EQ(lines.size(), 2u);
    // The scales run in opposite directions: SDK level 0, an error, becomes host level 3, and SDK
    // level 2 becomes host level 0.
    EXPECT_EQ(lines[0].level, 3);
    EXPECT_EQ(lines[0].text, "sdk error");
    EXPECT_EQ(lines[0].function, "log");
    EXPECT_EQ(lines[1].level, 0);
    EXPECT_EQ(lines[1].text, "sdk detail");
    EXPECT_TRUE(logger.Lines().empty());
}

TEST(LoggerObjectTest, MapsSdkLevelsAndRespectsTheHostLevel)
{
    struct Case {
        int32_t hostLevel;
        int sdkLevel;
        bool written;
        int32_t writtenLevel;
    };
    // SDK level 0 maps to host level 3 and the higher ones tried map to 0; a line is written if
    // the mapped level is at least the host's. So {3, 0} passes as 3 >= 3, {4, 0} is dropped as 3
    // < 4, and {1, 1} is dropped as 0 < 1. The last value is not looked at when nothing is
    // written.
    const std::vector<Case> cases = {{0, 0, true, 3},  {0, 1, true, 0}, {0, 5, true, 0}, {3, 0, true, 3},
                                     {1, 1, false, 0}, {1, 0, true, 3}, {4, 0, false, 0}};
    for (const auto& c : cases) {
        HostKit::RecordingLogger host(c.hostLevel);
        LprVimora::LoggerObject adapter(&host);
        adapter.log(c.sdkLevel, "text");
        const auto lines = host.Lines();
        ASSERT_EQ(lines.size(), c.written ? 1u : 0u) << c.hostLevel << " " << c.sdkLevel;
        if (c.written) {
            EXPECT_EQ(lines[0].level, c.writtenLevel);
            EXPECT_EQ(lines[0].text, "text");
            EXPECT_EQ(lines[0].function, "log");
        }
    }
    LprVimora::LoggerObject withoutHost(nullptr);
    // There is nothing to compare: the check is that logging without a host returns normally.
    withoutHost.log(0, "goes nowhere");
}

} // namespace
} // namespace EngineTests
