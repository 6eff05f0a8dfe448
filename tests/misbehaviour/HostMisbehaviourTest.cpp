#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DetectorFixture.h"

namespace DetectorTests {
namespace {

class MisbehaviourTest : public DetectorTest {
protected:
    // Shows a plate for two frames and finishes it on the third; answers the frames' results.
    std::vector<int32_t> PlayTrack(int32_t id, const std::string& text, const std::vector<uint64_t>& times)
    {
        sdk.PlatesAt(times[0]).Show(PlateTrack(id, text, 0.9f, {times[0]}));
        sdk.PlatesAt(times[1]).Show(PlateTrack(id, text, 0.9f, {times[0], times[1]}));
        sdk.PlatesAt(times[2]).Finish(PlateTrack(id, text, 0.9f, {times[0], times[1], times[2]}));
        std::vector<int32_t> results;
        for (uint64_t time : times)
            results.push_back(Frame(time));
        return results;
    }

    std::string Log() const
    {
        std::string text;
        for (const auto& line : host.logger.Lines())
            text += "\n  " + std::to_string(line.level) + " " + line.function + ": " + line.text;
        return text;
    }
};

bool Reported(const std::vector<HostKit::RecordingEvent*>& plates, const std::string& text)
{
    for (const auto* plate : plates)
        if (plate->args.Has("Json") &&
            plate->args.Get<std::string>("Json").find("\"PlateFull\":\"" + text + "\"") != std::string::npos)
            return true;
    return false;
}

struct HostFault {
    const char* name;
    std::function<void(HostKit::Host&)> apply;
    bool eventsReach;    // whether the plate event and its text can still be recorded
    int32_t frameResult; // what Receive answers for a frame with results during the fault
};

class HostFaultTest : public MisbehaviourTest, public ::testing::WithParamInterface<HostFault> {};

// While the host fails, frames are still accepted, buffers released and events settled;
// the track started during the fault is reported when the host can take it; once the
// host is sound again the next track is reported as usual.
TEST_P(HostFaultTest, KeepsRunningAndReportsTracks)
{
    const HostFault& fault = GetParam();
    auto& lpr = Create();
    ASSERT_EQ(lpr.SetValue("TargetLifeEvent", true), 0);
    ASSERT_EQ(lpr.SetValue("forceReportTimeout", int32_t{0}), 0);
    uint64_t t = WarmUp();

    fault.apply(host);
    const int32_t r = fault.frameResult;
    EXPECT_EQ(PlayTrack(5, "A111AA", {t, t + 40, t + 80}), (std::vector<int32_t>{r, r, r})) << Log();
    if (fault.eventsReach) {
        EXPECT_TRUE(Reported(Plates(), "A111AA")) << fault.name;
    } else if (!host.events.nullEvents) {
        EXPECT_EQ(Plates().size(), 1u) << "the track was lost: " << fault.name;
    }
    EXPECT_TRUE(host.events.AllSettled()) << fault.name;
    EXPECT_TRUE(host.targets.AllReleasedOnce()) << fault.name;

    // Healed host.
    host.events.nullEvents = false;
    host.events.withoutAdjuster = false;
    host.events.setterAnswer = 0;
    host.events.setterAnswers.clear();
    host.targets.nullEnumerators = false;
    host.targets.refuseTargets = false;
    host.sink.failCreate = false;
    t += 1000;
    EXPECT_EQ(PlayTrack(6, "B222BB", {t, t + 40, t + 80}), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_TRUE(Reported(Plates(), "B222BB")) << fault.name;
    EXPECT_TRUE(host.events.AllSettled()) << fault.name;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, HostFaultTest,
    ::testing::Values(HostFault{"NoEvents", [](HostKit::Host& h) { h.events.nullEvents = true; }, false, 0},
                      HostFault{"NoAdjuster", [](HostKit::Host& h) { h.events.withoutAdjuster = true; }, false, 0},
                      HostFault{"EverySetterFails", [](HostKit::Host& h) { h.events.setterAnswer = 6; }, false, 0},
                      HostFault{"JsonSetterFails",
                                [](HostKit::Host& h) {
                                    h.events.setterAnswers = {{"Json", 10}, {"ObjectId", 4}};
                                },
                                false, 0},
                      HostFault{"NoTargetLists", [](HostKit::Host& h) { h.targets.nullEnumerators = true; }, true, 4},
                      HostFault{"TargetsRefused", [](HostKit::Host& h) { h.targets.refuseTargets = true; }, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MisbehaviourTest, NoStatisticsSinkStillReports)
{
    host.events.sink = nullptr;
    auto& lpr = Create();
    ASSERT_EQ(lpr.SetValue("TargetLifeEvent", true), 0);
    ASSERT_EQ(lpr.SetValue("forceReportTimeout", int32_t{0}), 0);
    const uint64_t t = WarmUp();
    EXPECT_EQ(PlayTrack(8, "C333CC", {t, t + 40, t + 80}), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_TRUE(Reported(Plates(), "C333CC"));
    // Statistics are due after 15 s of frames; with no sink there is nothing to publish to.
    EXPECT_EQ(Frame(t + 20000), 0);
}

TEST_F(MisbehaviourTest, FailingMetricCreationStillReports)
{
    host.sink.failCreate = true;
    auto& lpr = Create();
    ASSERT_EQ(lpr.SetValue("forceReportTimeout", int32_t{0}), 0);
    const uint64_t t = WarmUp();
    EXPECT_EQ(PlayTrack(9, "D444DD", {t, t + 40, t + 80}), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_TRUE(Reported(Plates(), "D444DD"));
    EXPECT_EQ(Frame(t + 20000), 0);
}

// A living, named element whose points never end.
class EndlessPolyline final : public OVN8::IPolyline {
public:
    explicit EndlessPolyline(const std::string& id) : named(id, {}) {}
    using OVN8::IPolyline::QueryContract;
    const void* QueryContract(const char* typeName) const override
    {
        if (OVN8::IsContract<OVN8::IPropertiesGetter>(typeName))
            return named.QueryContract(typeName);
        return OVN8::QueryAnswer<OVN8::IPolyline>(this, typeName);
    }
    bool MoveNext() override
    {
        ++moves;
        return true;
    }
    OVN8::Point2d Current() const override { return {0.5, 0.5}; }
    void Reset() override {}
    int32_t GetKind() const override { return 0; }
    bool IsClosed() const override { return true; }

    size_t moves = 0;

private:
    HostKit::VisualPolyline named;
};

// An enumerator that never ends, a new element each time.
class EndlessEnumerator final : public OVN8::IPolylineEnumerator {
public:
    using OVN8::IPolylineEnumerator::QueryContract;
    const void* QueryContract(const char* typeName) const override
    {
        return OVN8::QueryAnswer<OVN8::IPolylineEnumerator>(this, typeName);
    }
    bool MoveNext() override
    {
        current = std::make_unique<HostKit::VisualPolyline>("e" + std::to_string(moves++),
                                                            std::vector<OVN8::Point2d>{{0.5, 0.5}});
        return true;
    }
    OVN8::IPolyline* Current() override { return current.get(); }
    void Reset() override {}

    size_t moves = 0;

private:
    std::unique_ptr<HostKit::VisualPolyline> current;
};

std::vector<OVN8::Point2d> Points(size_t count)
{
    std::vector<OVN8::Point2d> points(count);
    for (size_t i = 0; i < count; ++i)
        points[i] = {static_cast<double>(i) / static_cast<double>(count), 0.5};
    return points;
}

// Polylines and enumerators past the caps (4096 points, 256 polylines) are refused with
// a log line and leave the geometry as it was; up to the caps they are taken.
TEST_F(MisbehaviourTest, GeometryPastTheCapsIsRefusedAndChangesNothing)
{
    auto& lpr = Create();
    const auto& config = lpr.GetConfig();
    HostKit::VisualPolyline kept("k", {{0.1, 0.1}, {0.9, 0.9}});
    HostKit::PolylineEnumerator first({&kept});
    ASSERT_EQ(lpr.SetVisualElement("cropPolyline", &first), 0);

    HostKit::VisualPolyline overlong("b", Points(4097));
    HostKit::PolylineEnumerator overlongUpdate({&overlong});
    std::vector<std::unique_ptr<HostKit::VisualPolyline>> many;
    for (int i = 0; i < 257; ++i)
        many.push_back(std::make_unique<HostKit::VisualPolyline>("m" + std::to_string(i), Points(2)));
    HostKit::PolylineEnumerator tooMany, oneTooManyInAll;
    for (size_t i = 0; i < many.size(); ++i) {
        tooMany.items.push_back(many[i].get());
        if (i < 256)
            oneTooManyInAll.items.push_back(many[i].get());
    }
    EndlessPolyline endless("b");
    HostKit::PolylineEnumerator endlessUpdate({&endless});
    EndlessEnumerator endlessElements;
    struct Case {
        const char* name;
        OVN8::IPolylineEnumerator* update;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"polyline of 4097 points", &overlongUpdate, "a polyline of more than 4096 points"},
        {"257 polylines in one update", &tooMany, "more than 256 polylines in one update"},
        {"256 new polylines beside the one kept", &oneTooManyInAll, "more than 256 polylines in all"},
        {"polyline that never ends", &endlessUpdate, "a polyline of more than 4096 points"},
        {"enumerator that never ends", &endlessElements, "more than 256 polylines in one update"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.logger.Clear();
        EXPECT_EQ(lpr.SetVisualElement("cropPolyline", c.update), 6);
        EXPECT_EQ(host.logger.Count("Refused visual element cropPolyline: " + std::string(c.logged)), 1u) << Log();
        const auto crop = config.GetCropPolyline();
        ASSERT_EQ(crop.size(), 1u);
        EXPECT_EQ(crop[0].size(), 2u);
    }
    EXPECT_LE(endless.moves, 4097u);
    EXPECT_LE(endlessElements.moves, 257u);

    // At the caps: "k" replaced by 4096 points, beside 255 new polylines.
    HostKit::VisualPolyline longest("k", Points(4096));
    HostKit::PolylineEnumerator atTheCaps({&longest});
    for (int i = 0; i < 255; ++i)
        atTheCaps.items.push_back(many[i].get());
    EXPECT_EQ(lpr.SetVisualElement("cropPolyline", &atTheCaps), 0);
    ASSERT_EQ(config.GetCropPolyline().size(), 256u);
    EXPECT_EQ(config.GetCropPolyline()[0].size(), 4096u);
}

// Each visual element name the host uses is kept; past 256 names a new one is refused
// with a log line, while the names already kept still take updates.
TEST_F(MisbehaviourTest, VisualElementNamesPastTheCapAreRefused)
{
    auto& lpr = Create();
    HostKit::VisualPolyline area("a", {{0.1, 0.9}, {0.9, 0.9}, {0.1, 0.1}, {0.9, 0.1}});
    HostKit::PolylineEnumerator update({&area});
    ASSERT_EQ(lpr.SetVisualElement("SpeedCalcCalibArea", &update), 0);
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(lpr.SetVisualElement(("rois" + std::to_string(i)).c_str(), &update), 5) << i;
    host.logger.Clear();
    EXPECT_EQ(lpr.SetVisualElement("cropPolyline", &update), 6);
    EXPECT_EQ(host.logger.Count("Refused visual element cropPolyline: more than 256 visual element names"), 1u)
        << Log();
    EXPECT_TRUE(lpr.GetConfig().GetCropPolyline().empty());
    EXPECT_EQ(lpr.SetVisualElement("rois7", &update), 5);
    EXPECT_EQ(lpr.SetVisualElement("SpeedCalcCalibArea", &update), 0);
}

class LoggerLevelTest : public MisbehaviourTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(LoggerLevelTest, OddLevelsChangeNothingButTheLines)
{
    host.logger.SetLevel(GetParam());
    auto& lpr = Create();
    ASSERT_EQ(lpr.SetValue("forceReportTimeout", int32_t{0}), 0);
    ASSERT_EQ(lpr.SetValue("GdprPolicy", "bad mask"), 0); // logs at level 3
    const uint64_t t = WarmUp();
    EXPECT_EQ(PlayTrack(4, "E555EE", {t, t + 40, t + 80}), (std::vector<int32_t>{0, 0, 0}));
    ASSERT_EQ(Plates().size(), 1u);
    EXPECT_TRUE(Plates()[0]->Committed());
    // A level above every level the plug-in writes silences it.
    if (GetParam() > 3) {
        EXPECT_TRUE(host.logger.Lines().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, LoggerLevelTest, ::testing::Values(INT_MIN, -1, 4, 99, INT_MAX));

// Time stamps from a host whose clock was reset or jumped: every frame is still taken and
// the track that was running when the clock moved is reported once.
struct TimeJump {
    const char* name;
    uint64_t start;
    std::vector<uint64_t> times; // the track's three frames
};

class TimeJumpTest : public MisbehaviourTest, public ::testing::WithParamInterface<TimeJump> {};

TEST_P(TimeJumpTest, TrackAcrossTheJumpIsReportedOnce)
{
    const TimeJump& jump = GetParam();
    auto& lpr = Create();
    ASSERT_EQ(lpr.SetValue("forceReportTimeout", int32_t{0}), 0);
    WarmUp(jump.start);
    EXPECT_EQ(PlayTrack(11, "F666FF", jump.times), (std::vector<int32_t>{0, 0, 0})) << Log();
    const auto plates = Plates();
    ASSERT_EQ(plates.size(), 1u) << jump.name;
    EXPECT_TRUE(plates[0]->Committed());
    EXPECT_TRUE(host.events.AllSettled());
    EXPECT_TRUE(host.targets.AllReleasedOnce());
    // And the detector carries on after the jump.
    const uint64_t after = jump.times[2] + 40;
    EXPECT_EQ(PlayTrack(12, "G777GG", {after, after + 40, after + 80}), (std::vector<int32_t>{0, 0, 0})) << Log();
    EXPECT_TRUE(Reported(Plates(), "G777GG")) << jump.name;
}

INSTANTIATE_TEST_SUITE_P(Clocks, TimeJumpTest,
                         ::testing::Values(TimeJump{"Backwards", 100000, {500000, 2000, 2040}},
                                           TimeJump{"BackToZero", 100000, {500000, 0, 40}},
                                           TimeJump{"ForwardByYears", 1000, {500000, 500040, 500040 + 100000000000ull}},
                                           TimeJump{"Repeated", 1000, {500000, 500000, 500040}},
                                           TimeJump{
                                               "IntoYear9000", 1000, {500000, 220000000000000ull, 220000000000040ull}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A time no event document can carry (beyond year 9999) fails that frame with 4 and a
// log line; the detector stays usable once the clock is sane again.
TEST_F(MisbehaviourTest, UnwritableTimeFailsTheFrameOnly)
{
    auto& lpr = Create();
    ASSERT_EQ(lpr.SetValue("forceReportTimeout", int32_t{0}), 0);
    WarmUp();
    const uint64_t end = UINT64_MAX - 1000;
    EXPECT_EQ(PlayTrack(13, "H888HH", {end, end + 40, end + 80}), (std::vector<int32_t>{0, 0, 4}));
    EXPECT_TRUE(host.logger.Contains("Error during ProcessFrame: ")) << Log();
    EXPECT_TRUE(host.events.AllSettled());
    EXPECT_EQ(PlayTrack(14, "J999JJ", {5000, 5040, 5080}), (std::vector<int32_t>{0, 0, 0})) << Log();
    EXPECT_TRUE(Reported(Plates(), "J999JJ"));
}

} // namespace
} // namespace DetectorTests
