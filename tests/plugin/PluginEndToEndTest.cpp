/*
 * Runs the whole plug-in on a scripted recognition SDK, from creating a detector to the event and
 * target lists the host receives. The test configures the detector through its contracts, feeds
 * frames until the SDK sees one, then scripts a plate for the next two frames and checks the
 * resulting JSON. The script is looked up by frame time, so it must be in place before the frame
 * with that time is sent. The scripted SDK is a single shared instance, which is why the fixture
 * resets it both before and after a test.
 */
#include <thread>

#include <gtest/gtest.h>

#include "EventTexts.h"
#include "HostKit/Host.h"
#include "ScriptedSdk.h"

namespace {

using ScriptedSdk::PlateTrack;

class PluginEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(plugin.Loaded()) << plugin.Error();
        sdk.Reset();
        ASSERT_EQ(plugin.initializeModule(&host.services, "/opt/plugins"), 0);
    }
    void TearDown() override
    {
        // The detector came from the module, so it has to go before the module is finalized.
        detector.Reset();
        plugin.finalizeModule();
        sdk.Reset();
    }

    // Sends one 1280x720 frame and returns the receiver's status. The buffer lives on this stack
    // frame, so the plug-in must have released it, exactly once, by the time Receive returns.
    int32_t Frame(OVN8::Analytics::IMediaReceiver* receiver, uint64_t time)
    {
        HostKit::PlanarBuffer buffer(1280, 720, time);
        const int32_t result = receiver->Receive(&buffer);
        EXPECT_EQ(buffer.releases.load(), 1);
        return result;
    }

    HostKit::LoadedPlugin plugin;
    HostKit::Host host{1};
    ScriptedSdk::Sdk& sdk = ScriptedSdk::Sdk::Instance();
    HostKit::DetectorOwner detector;
};

TEST_F(PluginEndToEnd, ConfiguresRecognisesAndReportsThroughTheContractsOnly)
{
    detector = HostKit::DetectorOwner(plugin.getModule()->CreateDetector("LprDetector_Vimora", &host.events));
    ASSERT_TRUE(detector);
    auto* adjuster = detector.As<OVN8::Analytics::IVisualSyncAdjuster>();
    auto* receiver = detector.As<OVN8::Analytics::IMediaReceiver>();
    ASSERT_NE(adjuster, nullptr);
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(adjuster->SetValue("countries", "Russia;Latvia"), 0);
    EXPECT_EQ(adjuster->SetValue("forceReportTimeout", int32_t{0}), 0);
    EXPECT_EQ(adjuster->SetValue("minPlateAR", int32_t{60}), 0);

    uint64_t time = 1'700'000'000'000;
    // The SDK may not get the first frames, so empty ones are sent until it does. The limit turns
    // a plug-in that never gets there into a failure instead of a hang, and the yield lets other
    // threads run.
    for (int attempt = 0; attempt < 1000000 && sdk.GetCounts().pushFrames == 0; ++attempt) {
        EXPECT_EQ(Frame(receiver, time), 0);
        time += 40;
        std::this_thread::yield();
    }
    ASSERT_GT(sdk.GetCounts().pushFrames, 0) << "the plug-in did not run on the scripted SDK";
    const auto builds = sdk.EngineBuilds(ScriptedSdk::Builder::PlateEngine);
    ASSERT_FALSE(builds.empty());
    // The directory starts with the path that SetUp gave to initializeModule.
    EXPECT_EQ(builds[0].networksDir, "/opt/plugins/VimoraSdk/VimoraNetworks");
    // The engine gets Latvia first although the setting named Russia first.
    EXPECT_EQ(builds[0].countries, (std::vector<VimoraNumbers::PlateCountry>{VimoraNumbers::PlateCountry::Latvia,
                                                                             VimoraNumbers::PlateCountry::Russia}));

    // The loop advanced the time after its last frame, so t has not been used yet.
    const uint64_t t = time;
    // Pixels become fractions of the frame: the last rectangle spans 128/1280 = 0.1 to 384/1280 =
    // 0.3 across and 360/720 = 0.5 to 432/720 = 0.6 down. The second sighting has the higher
    // confidence, so it supplies the rectangle, TimeBest and the quality, 0.875 being reported as
    // 87.
    const VimoraNumbers::Rect first{128, 72, 128, 36}, last{128, 360, 256, 72};
    sdk.PlatesAt(t).Show(PlateTrack(12, "A123BC77", 0.75f, {t}, first).Country(VimoraNumbers::PlateCountry::Russia));
    sdk.PlatesAt(t + 40).Finish(PlateTrack(12, "A123BC77", 0.875f, {t, t + 40}, last)
                                    .Country(VimoraNumbers::PlateCountry::Russia)
                                    .Type(VimoraNumbers::RussianNumberType::Taxi));
    EXPECT_EQ(Frame(receiver, t), 0);
    EXPECT_EQ(Frame(receiver, t + 40), 0);

    const auto plates = host.events.Events("plateRecognized");
    ASSERT_EQ(plates.size(), 1u);
    EXPECT_TRUE(plates[0]->Committed());
    EXPECT_EQ(plates[0]->sender, detector.get());
    const std::string begin = OVN8::Framework::EventTimeText(t);
    const std::string end = OVN8::Framework::EventTimeText(t + 40);
    EXPECT_EQ(
        plates[0]->args.Get<std::string>("Json"),
        R"({"Direction":1,"Hypotheses":[{"OCRQuality":87,"PlateColorStr":"","PlateCountry":"Russia",)"
        R"("PlateFull":"A123BC77","PlateRectangle":[0.10000000000000001,0.5,0.30000000000000004,0.59999999999999998],)"
        R"("PlateState":"","TimeBest":")" +
            end + R"("}],"PlateType":48,"TimeBegin":")" + begin + R"(","TimeEnd":")" + end + R"("})");

    // Two lists in total means that the plateless frames before t produced none.
    const auto lists = host.targets.Enumerators();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[1]->targets.at(0)->lifeState, 2);
    EXPECT_EQ(lists[1]->targets.at(0)->args.Get<int32_t>("ObjectClassEnum"), 3);
    EXPECT_TRUE(host.targets.AllReleasedOnce());
    EXPECT_TRUE(host.events.AllSettled());
}

} // namespace
