/*
 * Plays scripted plate tracks through a detector and checks which of them become events and what
 * those events say. Each test sets its properties, warms up the engine, scripts the SDK's answer
 * for chosen frame times and then feeds frames with exactly those times. Show keeps a track open
 * and Finish ends it. Results are read from the recorded events, their JSON text and the target
 * lists. Most tests switch early reports off, so a report can be tied to the end of a track.
 */
#include "DetectorFixture.h"

namespace DetectorTests {
namespace {

using VimoraNumbers::PlateCountry;
using VimoraNumbers::RussianNumberType;

TEST_F(DetectorTest, LiveTrackImprovesAndIsReportedOnceAtItsEnd)
{
    auto& lpr = Create();
    ASSERT_EQ(lpr.SetValue("forceReportTimeout", int32_t{0}), 0); // only finished tracks
    // Scripts come after this call: the warm-up consumes an unknown number of frames, and the
    // first free time is known only when it returns.
    const uint64_t t = WarmUp();
    // Reliabilities exact in binary, so the quality percentages are exact too.
    sdk.PlatesAt(t).Show(PlateTrack(7, "A123BC77", 0.5f, {t}).Country(PlateCountry::Russia));
    // Every reading carries the times of all readings so far, so the track grows while its
    // reliability rises from 0.5 to 0.875.
    sdk.PlatesAt(t + 40).Show(PlateTrack(7, "A123BC77", 0.75f, {t, t + 40}).Country(PlateCountry::Russia));
    sdk.PlatesAt(t + 80).Finish(PlateTrack(7, "A123BC77", 0.875f, {t, t + 40, t + 80})
                                    .Country(PlateCountry::Russia)
                                    .Type(RussianNumberType::Private));
    for (uint64_t time : {t, t + 40, t + 80})
        EXPECT_EQ(Frame(time), 0);

    const auto plates = Plates();
    // The two weaker readings must leave no event of their own.
    ASSERT_EQ(plates.size(), 1u);
    EXPECT_TRUE(plates[0]->Committed());
    EXPECT_EQ(plates[0]->time, t + 80); // time of the best reading
    EXPECT_EQ(plates[0]->args.Get<int32_t>("ObjectId"), 7);
    EXPECT_EQ(plates[0]->args.Get<std::string>("DetectorsGroup"), "LprDetector");
    const std::string json = JsonOf(plates[0]);
    // 0.875 is 87.5 percent, of which the whole part is reported.
    EXPECT_NE(json.find(R"("OCRQuality":87)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("PlateFull":"A123BC77")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("PlateCountry":"Russia")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("PlateType":36)"), std::string::npos) << json;

    // One target list per frame, the track appearing, continuing and ending.
    const auto lists = host.targets.Enumerators();
    ASSERT_EQ(lists.size(), 3u);
    std::vector<int32_t> states;
    for (auto* list : lists) {
        ASSERT_EQ(list->targets.size(), 1u);
        states.push_back(list->targets[0]->lifeState);
    }
    // One life state per frame, in frame order: 1 on appearing, 0 while continuing, 2 on ending.
    EXPECT_EQ(states, (std::vector<int32_t>{1, 0, 2}));
    EXPECT_TRUE(host.targets.AllReleasedOnce());
    EXPECT_TRUE(host.events.AllSettled());
}

// OCRQuality is the whole percent a reliability stands for: a float just below it
// (0.9f is 0.89999998) keeps its percent, and nothing is rounded up.
TEST_F(DetectorTest, OcrQualityIsTheWholePercentTheReliabilityStandsFor)
{
    auto& lpr = Create();
    ASSERT_EQ(lpr.SetValue("forceReportTimeout", int32_t{0}), 0);
    uint64_t t = WarmUp();
    // The last rows guard the upper end: 0.999 must stay 99, and only a full 1.0 may give 100.
    const struct {
        float reliability;
        int32_t quality;
    } rows[] = {{0.9f, 90}, {0.53f, 53}, {0.59f, 59}, {0.875f, 87}, {0.999f, 99}, {1.0f, 100}};
    int32_t trackId = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reliability);
        // Each track gets its own text, "A101BC77" first, so no report can be taken for a
        // repetition of an earlier one.
        const std::string text = "A" + std::to_string(100 + trackId) + "BC77";
        sdk.PlatesAt(t).Show(PlateTrack(trackId, text, row.reliability, {t}));
        sdk.PlatesAt(t + 40).Finish(PlateTrack(trackId, text, row.reliability, {t, t + 40}));
        Frame(t);
        Frame(t + 40);
        const auto plates = Plates();
        // Track ids start at 1 and each track gives one report, so the id is also the number of
        // reports expected so far. The newest is the last.
        ASSERT_EQ(plates.size(), static_cast<size_t>(trackId));
        const std::string json = JsonOf(plates.back());
        // The comma closes the number; without it, 87 would also match 87.5 or 870.
        EXPECT_NE(json.find(R"("OCRQuality":)" + std::to_string(row.quality) + ","), std::string::npos) << json;
        // Moves past both frames of this track, the later one at t + 40, so the next track gets
        // times of its own.
        t += 200;
        ++trackId;
    }
}

TEST_F(DetectorTest, ForcedReportComesEarlyAndOnlyOnce)
{
    auto& lpr = Create();
    ASSERT_EQ(lpr.SetValue("forceReportTimeout", int32_t{1}), 0); // one second
    const uint64_t t = WarmUp();
    // 31 frames, 50 ms apart, keep the track open up to t + 1500, well past the timeout. The first
    // label stays at t, so the age of the track is step * 50.
    for (uint64_t step = 0; step <= 30; ++step) {
        std::initializer_list<uint64_t> labels = {t, t + step * 50};
        sdk.PlatesAt(t + step * 50).Show(PlateTrack(3, "X777XX", 0.8f, labels));
    }
    // The final reading is clearly better than the reported 0.8, which makes it a tempting reason
    // for a second event.
    sdk.PlatesAt(t + 1600).Finish(PlateTrack(3, "X777XX", 0.99f, {t, t + 1600}));
    for (uint64_t step = 0; step <= 30; ++step) {
        Frame(t + step * 50);
        // An age of exactly 1000 ms is still too early, so the first frame that may bring the
        // report is the one at +1050.
        if (t + step * 50 - t <= 1000) {
            EXPECT_TRUE(Plates().empty()) << "reported too early at +" << step * 50;
        }
    }
    ASSERT_EQ(Plates().size(), 1u) << "reported once the track is older than the timeout";
    Frame(t + 1600);
    EXPECT_EQ(Plates().size(), 1u) << "no second report at the track's end";
}

TEST_F(DetectorTest, EqualQualitiesReportTheFirstText)
{
    auto& lpr = Create();
    ASSERT_EQ(lpr.SetValue("forceReportTimeout", int32_t{0}), 0);
    const uint64_t t = WarmUp();
    // Both readings have quality 0.8. "B222BB" is read first, yet "A111AA" is reported: a tie is
    // settled by the order of the texts, not by time.
    sdk.PlatesAt(t).Show(PlateTrack(5, "B222BB", 0.8f, {t}).FullText("B222BB"));
    sdk.PlatesAt(t + 40).Show(PlateTrack(5, "A111AA", 0.8f, {t, t + 40}).FullText("A111AA"));
    // The last reading is the weakest, so ending the track must not replace the better text.
    sdk.PlatesAt(t + 80).Finish(PlateTrack(5, "C333CC", 0.1f, {t, t + 40, t + 80}));
    for (uint64_t time : {t, t + 40, t + 80})
        Frame(time);
    ASSERT_EQ(Plates().size(), 1u);
    EXPECT_NE(JsonOf(Plates()[0]).find(R"("PlateFull":"A111AA")"), std::string::npos) << JsonOf(Plates()[0]);
}

TEST_F(DetectorTest, GdprPolicyMasksThePlateText)
{
    auto& lpr = Create();
    ASSERT_EQ(lpr.SetValue("GdprPolicy", "-"), 0);
    ASSERT_EQ(lpr.SetValue("forceReportTimeout", int32_t{0}), 0);
    const uint64_t t = WarmUp();
    sdk.PlatesAt(t).Show(PlateTrack(1, "A123BC77", 0.9f, {t}));
    sdk.PlatesAt(t + 40).Finish(PlateTrack(1, "A123BC77", 0.9f, {t, t + 40}));
    Frame(t);
    Frame(t + 40);
    ASSERT_EQ(Plates().size(), 1u);
    const std::string json = JsonOf(Plates()[0]);
    // The real text is searched for in the whole JSON, so it may not slip through in any other
    // field either.
    EXPECT_EQ(json.find("A123BC77"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("PlateFull":"GDPR ON")"), std::string::npos) << json;
}

TEST_F(DetectorTest, RepeatedTextIsSuppressedInsideTheWindow)
{
    auto& lpr = Create();
    ASSERT_EQ(lpr.SetValue("forceReportTimeout", int32_t{0}), 0);
    // The window is given in seconds, so 10 means 10000 ms of frame time.
    ASSERT_EQ(lpr.SetValue("DetectionsHistoryLength", int32_t{10}), 0);
    const uint64_t t = WarmUp();
    // The same text on three tracks, ending 1 s, 10 s and 10 s + 1 s after the first end.
    const uint64_t ends[] = {t, t + 1000, t + 10000};
    int32_t id = 1;
    for (uint64_t end : ends) {
        sdk.PlatesAt(end).Finish(PlateTrack(id, "K555KK", 0.9f, {end}));
        // Scripts are found by frame time, so the opening reading can be written after the end.
        // For the first track it lies at t - 40, still later than the last warm-up frame at t -
        // 200.
        sdk.PlatesAt(end - 40).Show(PlateTrack(id, "K555KK", 0.9f, {end - 40}));
        ++id;
    }
    for (uint64_t end : ends) {
        Frame(end - 40);
        Frame(end);
    }
    // The second end is 1 s after the first and is dropped. The third is 10 s after the first but
    // only 9 s after the second, so a dropped report does not extend the window.
    ASSERT_EQ(Plates().size(), 2u) << "the second is inside the window, the third at its edge";
    EXPECT_EQ(Plates()[0]->args.Get<int32_t>("ObjectId"), 1);
    EXPECT_EQ(Plates()[1]->args.Get<int32_t>("ObjectId"), 3);
    EXPECT_EQ(host.logger.Count("Discarded lpr event, already has been reported not long ago."), 1u);
}

TEST_F(DetectorTest, DirectionFilterDropsTheOtherWay)
{
    auto& lpr = Create();
    ASSERT_EQ(lpr.SetValue("forceReportTimeout", int32_t{0}), 0);
    ASSERT_EQ(lpr.SetValue("directionOfMovement", "Incoming"), 0);
    const uint64_t t = WarmUp();
    // The second number is the vertical position, which grows downwards: 400 is near the bottom of
    // the 480 high frame and 100 near the top.
    const VimoraNumbers::Rect low{100, 400, 100, 25}, high{100, 100, 100, 25};
    // Track 1 moves down (incoming), track 2 up (outgoing).
    sdk.PlatesAt(t).Show(PlateTrack(1, "I111II", 0.9f, {t}, high)).Show(PlateTrack(2, "O222OO", 0.9f, {t}, low));
    sdk.PlatesAt(t + 40)
        .Show(PlateTrack(1, "I111II", 0.9f, {t, t + 40}, low))
        .Show(PlateTrack(2, "O222OO", 0.9f, {t, t + 40}, high));
    sdk.PlatesAt(t + 80)
        .Finish(PlateTrack(1, "I111II", 0.9f, {t, t + 40, t + 80}, low))
        .Finish(PlateTrack(2, "O222OO", 0.9f, {t, t + 40, t + 80}, high));
    // Both tracks share the same frames and quality, so only their movement can decide which one
    // is reported.
    for (uint64_t time : {t, t + 40, t + 80})
        Frame(time);
    ASSERT_EQ(Plates().size(), 1u);
    EXPECT_EQ(Plates()[0]->args.Get<int32_t>("ObjectId"), 1);
    EXPECT_NE(JsonOf(Plates()[0]).find(R"("Direction":1)"), std::string::npos);
}

TEST_F(DetectorTest, ArchiveReportsFinishedTracksWithTheirOwnDirection)
{
    auto& lpr = Create(DetectorKind::Archive);
    ASSERT_EQ(lpr.SetValue("forceReportTimeout", int32_t{0}), 0);
    const uint64_t t = WarmUp();
    // The script repeats this single reading time later on, so the reading ages while the SDK
    // still shows the track.
    sdk.PlatesAt(t).Show(PlateTrack(9, "E999EE", 0.9f, {t}));
    // The track's last reading becomes older than 300 ms: it ends for the targets.
    sdk.PlatesAt(t + 400).Show(PlateTrack(9, "E999EE", 0.9f, {t}));
    // The rectangle is never varied, so there is no movement to work a direction out from; the 2
    // expected below comes from the direction set here.
    sdk.PlatesAt(t + 800).Finish(
        PlateTrack(9, "E999EE", 0.9f, {t, t + 40}).Direction(VimoraNumbers::VehicleDirection::Outgoing));
    Frame(t);
    EXPECT_TRUE(Plates().empty()) << "archive detectors report finished tracks only";
    Frame(t + 400);
    auto lists = host.targets.Enumerators();
    ASSERT_EQ(lists.size(), 2u);
    ASSERT_EQ(lists[1]->targets.size(), 1u);
    // At t + 400 the only reading is 400 ms old, over the limit of 300, so the target ends
    // although the plate event is still to come.
    EXPECT_EQ(lists[1]->targets[0]->lifeState, 2);
    Frame(t + 800);
    ASSERT_EQ(Plates().size(), 1u);
    const std::string json = JsonOf(Plates()[0]);
    EXPECT_NE(json.find(R"("Direction":2)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("TimeBegin":")"), std::string::npos) << json;
}

TEST_F(DetectorTest, ArchiveTargetEndsOnceWhileTheSdkStillHoldsItsTrack)
{
    auto& lpr = Create(DetectorKind::Archive);
    ASSERT_EQ(lpr.SetValue("forceReportTimeout", int32_t{0}), 0);
    const uint64_t t = WarmUp();
    sdk.PlatesAt(t).Show(PlateTrack(9, "E999EE", 0.9f, {t}));
    Frame(t);
    // Its last reading grows old while the SDK keeps the track open for many frames.
    for (uint64_t time = t + 400; time <= t + 800; time += 40) {
        // Scripted and fed in turn for 11 frames, each repeating the reading at t. Every one of
        // them is over the age limit, so each could end the target again.
        sdk.PlatesAt(time).Show(PlateTrack(9, "E999EE", 0.9f, {t}));
        Frame(time);
    }
    std::vector<int32_t> states;
    for (const auto* list : host.targets.Enumerators())
        for (const auto& target : list->targets)
            states.push_back(target->lifeState);
    // Counted over all lists: the end must be told once, at the first frame past the limit, and
    // not be repeated while the track stays open.
    EXPECT_EQ(std::count(states.begin(), states.end(), 2), 1) << ::testing::PrintToString(states);
}

} // namespace
} // namespace DetectorTests
