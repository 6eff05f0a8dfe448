/*
 * Drives a TargetsReportingHelper against a recording host and checks the events that reach it:
 * one "TargetList" per report and, when life events are on, a "TargetLifeEvent" where a target's
 * life begins and ends. A report raises its list when it is destroyed, so the inner braces in the
 * tests are part of the sequence: the scope must close before the events are read. The helper
 * carries live targets from one report to the next, and dropping it raises a last list that ends
 * those still live. The recorded events are then read back and compared.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FrameworkFixture.h"
#include "TargetsReportingHelper.h"

using OVN8::Framework::NormRect;
using OVN8::Framework::TargetsReportingHelper;

namespace {

// Life states as AddTarget takes them: 1 opens a life, 0 carries it on, 2 closes it. They are
// separate from the phase of a life event, where 1 marks the begin and 2 the end.
constexpr int32_t kAppeared = 1;
constexpr int32_t kContinues = 0;
constexpr int32_t kEnded = 2;

class TargetsReportingTest : public FrameworkTest::HostFixture {
protected:
    // Ownership is shared with any open report, so resetting the test's pointer finishes the
    // helper only once no report is open.
    std::shared_ptr<TargetsReportingHelper> MakeHelper(bool lifeEvents)
    {
        return TargetsReportingHelper::Create(&host.targets, factory, "LprDetector", lifeEvents);
    }

    // The target list carried by a "TargetList" event.
    static HostKit::RecordingTargetEnumerator* ListOf(const HostKit::RecordingEvent* event)
    {
        // The cast is unchecked; it holds because the enumerators in these tests come from the
        // recording factory.
        return static_cast<HostKit::RecordingTargetEnumerator*>(
            event->args.Get<HostKit::BufferHandle>("TargetList").buffer);
    }
    // Both accessors return a snapshot by value: events raised later show up only in a new call.
    std::vector<HostKit::RecordingEvent*> Lists() const { return host.events.Events("TargetList"); }
    std::vector<HostKit::RecordingEvent*> Lives() const { return host.events.Events("TargetLifeEvent"); }

    OVN8::Framework::CDetectorEventFactory factory = MakeFactory();
};

TEST_F(TargetsReportingTest, EmptyReportStillRaisesATargetList)
{
    auto helper = MakeHelper(false);
    {
        // No target is added, so the end of this scope alone must raise the list, with 500 on both
        // the event and its enumerator.
        auto report = helper->BeginReport(500);
    }
    const auto lists = Lists();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_TRUE(lists[0]->targetsEvent);
    EXPECT_EQ(lists[0]->time, 500u);
    EXPECT_TRUE(lists[0]->Committed());
    EXPECT_EQ(Text(lists[0], "DetectorsGroup"), "LprDetector");
    ASSERT_NE(ListOf(lists[0]), nullptr);
    EXPECT_TRUE(ListOf(lists[0])->targets.empty());
    EXPECT_EQ(ListOf(lists[0])->time, 500u);
    EXPECT_TRUE(host.targets.AllReleasedOnce());
}

TEST_F(TargetsReportingTest, TargetCarriesItsPlaceAndIds)
{
    auto helper = MakeHelper(false);
    {
        auto report = helper->BeginReport(1000);
        const NormRect rect{0.1, 0.2, 0.3, 0.4};
        // The id has its top bit set: 0x80000009 is 2147483657, too large for an int32_t. The list
        // carries it without that bit, 2147483657 - 2147483648 = 9, while IsLive below still takes
        // the full id.
        auto* adjuster = report.AddTarget(0x80000009u, 3, kAppeared, &rect);
        ASSERT_NE(adjuster, nullptr);
    }
    const auto* list = ListOf(Lists().at(0));
    ASSERT_EQ(list->targets.size(), 1u);
    const auto& target = *list->targets[0];
    EXPECT_EQ(target.lifeState, kAppeared);
    EXPECT_EQ(target.rect.x, 0.1);
    EXPECT_EQ(target.rect.y, 0.2);
    EXPECT_EQ(target.rect.width, 0.3);
    EXPECT_EQ(target.rect.height, 0.4);
    EXPECT_EQ(target.args.Get<int32_t>("ObjectId"), 9);
    EXPECT_EQ(target.args.Get<int32_t>("ObjectClassEnum"), 3);
    // With life events off the target is still tracked as live, but its entry gets no life time
    // and no life event is raised.
    EXPECT_FALSE(target.args.Has("TargetLifeTime"));
    EXPECT_TRUE(helper->IsLive(0x80000009u));
    EXPECT_TRUE(Lives().empty());
}

TEST_F(TargetsReportingTest, LifeEventsSpanTheTargetsLife)
{
    auto helper = MakeHelper(true);
    const NormRect rect{0.5, 0.5, 0.1, 0.1};
    const struct {
        uint64_t time;
        int32_t lifeState;
    } steps[] = {{1000, kAppeared}, {3000, kContinues}, {6000, kEnded}};
    for (const auto& step : steps) {
        // Declared inside the loop so that each step's list goes out before the next report
        // begins.
        auto report = helper->BeginReport(step.time);
        report.AddTarget(42, 3, step.lifeState, &rect);
    }
    EXPECT_FALSE(helper->IsLive(42));

    const auto lives = Lives();
    // Three steps give two life events, since the continuing step at 3000 raises none.
    ASSERT_EQ(lives.size(), 2u);
    const auto* begin = lives[0];
    const auto* end = lives[1];
    EXPECT_EQ(begin->phase, 1);
    EXPECT_EQ(begin->time, 1000u);
    // Comparing the whole vector fixes the order of the properties as well as their presence, and
    // shows that a begin carries no "TargetLifeTime".
    EXPECT_EQ(begin->args.Order(), (std::vector<std::string>{"DetectorsGroup", "EventUuid", "TrackId", "ObjectId"}));
    EXPECT_EQ(Property<int32_t>(begin, "TrackId"), 42);
    EXPECT_EQ(Property<int32_t>(begin, "ObjectId"), 42);
    EXPECT_EQ(end->phase, 2);
    EXPECT_EQ(end->time, 6000u);
    EXPECT_EQ(Property<int32_t>(end, "TrackId"), 42);
    // End minus begin: 6000 - 1000 = 5000.
    EXPECT_EQ(Property<int32_t>(end, "TargetLifeTime"), 5000);
    // The shared uuid is what ties an end to its begin.
    EXPECT_EQ(Text(end, "EventUuid"), Text(begin, "EventUuid"));
    EXPECT_TRUE(begin->Committed());
    EXPECT_TRUE(end->Committed());

    // The running life time rides on every list entry after the first.
    const auto lists = Lists();
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_FALSE(ListOf(lists[0])->targets[0]->args.Has("TargetLifeTime"));
    // Measured from the first appearance, not from the previous report: 3000 - 1000 = 2000 here,
    // then 6000 - 1000 = 5000.
    EXPECT_EQ(ListOf(lists[1])->targets[0]->args.Get<int32_t>("TargetLifeTime"), 2000);
    EXPECT_EQ(ListOf(lists[2])->targets[0]->args.Get<int32_t>("TargetLifeTime"), 5000);
    EXPECT_TRUE(host.events.AllSettled());
    EXPECT_TRUE(host.targets.AllReleasedOnce());
}

TEST_F(TargetsReportingTest, ReappearingIdStartsANewLifeAndLeavesTheOldUnended)
{
    auto helper = MakeHelper(true);
    {
        auto report = helper->BeginReport(1000);
        report.AddTarget(7, 3, kAppeared, nullptr);
    }
    {
        auto report = helper->BeginReport(2000);
        // The id is still live from 1000. A second appearance replaces that life without raising
        // an end for it, and the new life gets its own uuid.
        report.AddTarget(7, 3, kAppeared, nullptr);
        report.AddTarget(99, 3, kEnded, nullptr); // never appeared: nothing happens
    }
    {
        auto report = helper->BeginReport(4000);
        report.AddTarget(7, 3, kEnded, nullptr);
    }
    const auto lives = Lives();
    // Begins at 1000 and 2000 and one end at 4000; id 99 adds nothing.
    ASSERT_EQ(lives.size(), 3u);
    EXPECT_EQ(lives[0]->phase, 1);
    EXPECT_EQ(lives[1]->phase, 1);
    EXPECT_EQ(lives[2]->phase, 2);
    EXPECT_NE(Text(lives[0], "EventUuid"), Text(lives[1], "EventUuid"));
    EXPECT_EQ(Text(lives[2], "EventUuid"), Text(lives[1], "EventUuid"));
    // Counted from the second appearance: 4000 - 2000 = 2000. The replaced life would have given
    // 3000.
    EXPECT_EQ(Property<int32_t>(lives[2], "TargetLifeTime"), 2000);
    EXPECT_EQ(helper->LiveCount(), 0u);
    // Nothing is live any more, so finishing must not add a life event.
    helper.reset();
    EXPECT_EQ(Lives().size(), 3u);
}

TEST_F(TargetsReportingTest, DroppingTheHelperEndsTheLiveTargets)
{
    for (bool lifeEvents : {false, true}) {
        // Clears the first round's events so the counts below hold for each round. The enumerators
        // are not cleared, so the release check after the loop covers both rounds.
        host.events.Clear();
        auto helper = MakeHelper(lifeEvents);
        {
            auto report = helper->BeginReport(1000);
            const NormRect rect{0.1, 0.1, 0.2, 0.2};
            report.AddTarget(5, 3, kAppeared, &rect);
            // Added after 5 on purpose: the final list has to come out by id, which differs here
            // from the order of adding.
            report.AddTarget(2, 3, kAppeared, &rect);
        }
        {
            // An empty report leaves unmentioned targets live but moves the helper's last time on,
            // so finishing reports 2500 and not 1000.
            auto report = helper->BeginReport(2500);
        }
        helper.reset();

        const auto lists = Lists();
        // The lists of the reports at 1000 and 2500, then the finishing one.
        ASSERT_EQ(lists.size(), 3u) << lifeEvents;
        EXPECT_EQ(lists[2]->time, 2500u);
        const auto* final = ListOf(lists[2]);
        ASSERT_EQ(final->targets.size(), 2u);
        const uint32_t ids[] = {2, 5}; // smallest id first
        for (size_t i = 0; i < 2; ++i) {
            const auto& target = *final->targets[i];
            EXPECT_EQ(target.args.Get<int32_t>("ObjectId"), static_cast<int32_t>(ids[i]));
            // The finishing entries don't repeat what was last reported: class 3 becomes 0 and the
            // rectangle is all zeros.
            EXPECT_EQ(target.args.Get<int32_t>("ObjectClassEnum"), 0);
            EXPECT_EQ(target.lifeState, kEnded);
            EXPECT_EQ(target.rect.x, 0.0);
            EXPECT_EQ(target.rect.width, 0.0);
            EXPECT_EQ(target.args.Has("TargetLifeTime"), lifeEvents);
        }
        const auto lives = Lives();
        // Two begins and then two ends, the ends in the same id order as the list.
        ASSERT_EQ(lives.size(), lifeEvents ? 4u : 0u);
        if (lifeEvents) {
            EXPECT_EQ(lives[2]->phase, 2);
            EXPECT_EQ(lives[2]->time, 2500u);
            EXPECT_EQ(Property<int32_t>(lives[2], "TrackId"), 2);
            // The finishing time is that of the last report: 2500 - 1000 = 1500.
            EXPECT_EQ(Property<int32_t>(lives[2], "TargetLifeTime"), 1500);
            EXPECT_EQ(Property<int32_t>(lives[3], "TrackId"), 5);
        }
        EXPECT_TRUE(host.events.AllSettled());
    }
    EXPECT_TRUE(host.targets.AllReleasedOnce());
}

TEST_F(TargetsReportingTest, OpenReportKeepsTheHelperAlive)
{
    auto helper = MakeHelper(false);
    // Held by pointer so that the test can end the report after it has let go of the helper.
    auto report = std::make_unique<TargetsReportingHelper::TargetsReport>(helper->BeginReport(1000));
    report->AddTarget(1, 3, kAppeared, nullptr);
    helper.reset();
    EXPECT_TRUE(Lists().empty());
    report.reset(); // the report's list first, then the finishing list
    const auto lists = Lists();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(ListOf(lists[0])->targets.at(0)->lifeState, kAppeared);
    EXPECT_EQ(ListOf(lists[1])->targets.at(0)->lifeState, kEnded);
}

TEST_F(TargetsReportingTest, NoEnumeratorFromTheHost)
{
    auto helper = MakeHelper(false);
    {
        auto report = helper->BeginReport(1000);
        report.AddTarget(1, 3, kAppeared, nullptr);
    }
    // Set only after one good report, so target 1 is live and finishing will also have to ask for
    // an enumerator.
    host.targets.nullEnumerators = true;
    try {
        helper->BeginReport(2000);
        FAIL() << "no error without an enumerator";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Failed to allocate target enumerator adjuster");
    }
    EXPECT_NO_THROW(helper.reset()); // finishing swallows the same error
    // Only the list from 1000: neither the failed report nor the finishing raised another.
    EXPECT_EQ(Lists().size(), 1u);
}

TEST_F(TargetsReportingTest, RefusedTargetsStillKeepTheBooks)
{
    host.targets.refuseTargets = true;
    auto helper = MakeHelper(true);
    {
        auto report = helper->BeginReport(1000);
        // The null answer means the host took no target for the list; the life is opened all the
        // same, and its begin event goes out.
        EXPECT_EQ(report.AddTarget(1, 3, kAppeared, nullptr), nullptr);
    }
    EXPECT_TRUE(helper->IsLive(1));
    EXPECT_EQ(Lives().size(), 1u);
    {
        auto report = helper->BeginReport(3000);
        EXPECT_EQ(report.AddTarget(1, 3, kEnded, nullptr), nullptr);
    }
    EXPECT_FALSE(helper->IsLive(1));
    ASSERT_EQ(Lives().size(), 2u);
    // The life time is right although no list entry was ever made: 3000 - 1000 = 2000.
    EXPECT_EQ(Property<int32_t>(Lives()[1], "TargetLifeTime"), 2000);
}

TEST_F(TargetsReportingTest, LifeWhoseBeginNeverReachedTheHostGetsNoEnd)
{
    auto helper = MakeHelper(true);
    // Makes the host refuse "TrackId", which gets the begin event cancelled. The answer stays in
    // force until cleared, so it is cleared before the ending report; otherwise a missing end
    // could be put down to the refusal.
    host.events.setterAnswers = {{"TrackId", 1}};
    {
        auto report = helper->BeginReport(1000);
        report.AddTarget(8, 3, kAppeared, nullptr);
    }
    host.events.setterAnswers.clear();
    {
        auto report = helper->BeginReport(2000);
        report.AddTarget(8, 3, kEnded, nullptr);
    }
    const auto lives = Lives();
    ASSERT_EQ(lives.size(), 1u);
    EXPECT_TRUE(lives[0]->Cancelled());
    EXPECT_FALSE(helper->IsLive(8));
    // The missing end is an expected outcome and must not be logged as an unexpected one.
    EXPECT_FALSE(host.logger.Contains("Unexpected"));
    EXPECT_TRUE(host.events.AllSettled());
}

// Every enumerator the helper got is released exactly once, whatever the host
// does with the "TargetList" event.
TEST_F(TargetsReportingTest, EnumeratorsAreReleasedOnceOnEveryPath)
{
    const struct {
        const char* name;
        bool nullEvents;
        bool withoutAdjuster;
        int32_t answer;
    } cases[] = {
        {"accepted", false, false, 0},   {"refused", false, false, 5},    {"group refused", false, false, -1},
        {"empty event", true, false, 0}, {"no adjuster", false, true, 0},
    };
    for (const auto& c : cases) {
        // A factory for each case, so that the count of enumerators starts at zero. It is declared
        // before the helper and so outlives it.
        HostKit::RecordingTargetEnumeratorFactory targets;
        host.events.Clear();
        host.events.nullEvents = c.nullEvents;
        host.events.withoutAdjuster = c.withoutAdjuster;
        // One setter gets the scripted answer: -1 goes to "DetectorsGroup", 0 and 5 go to
        // "TargetList". An answer of 0 accepts, which leaves the two event flags as the only
        // disturbance in their cases.
        host.events.setterAnswers = {{c.answer < 0 ? "DetectorsGroup" : "TargetList", c.answer}};
        auto helper = TargetsReportingHelper::Create(&targets, factory, "LprDetector", true);
        for (uint64_t time : {1000, 2000}) {
            auto report = helper->BeginReport(time);
            // The target appears at 1000 and never ends, so there is something left to finish.
            report.AddTarget(1, 3, time == 1000 ? kAppeared : kContinues, nullptr);
        }
        helper.reset(); // finishing adds a third list
        const auto enumerators = targets.Enumerators();
        EXPECT_EQ(enumerators.size(), 3u) << c.name;
        EXPECT_TRUE(targets.AllReleasedOnce()) << c.name;
        EXPECT_TRUE(host.events.AllSettled()) << c.name;
    }
}

} // namespace
