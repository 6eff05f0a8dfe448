/*
 * Exercises the factory's book of lengthy events, which ties an end to its begin by name and gives
 * both one uuid. Raising a begin books the name, and the commit or cancel of each event then runs
 * a handler that updates the entry or logs a warning if the entry is not in the expected state.
 * The tests drive these steps in and out of order and compare the host's recorded events and log
 * lines. The last two tests cover target lists, where the concern is who releases the enumerator
 * and which targets get an id.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FrameworkFixture.h"

using OVN8::Framework::CDetectorEvent;
using OVN8::Framework::CDetectorEventFactory;

namespace {

class LengthyEventBookTest : public FrameworkTest::HostFixture {
protected:
    // True when the name is still booked: a new begin is refused.
    bool IsActive(CDetectorEventFactory& factory, const char* name)
    {
        // Compares counts, so refusals logged earlier do not matter. The probe leaves a trace
        // either way: a further warning when the name is booked, or a cancelled event in the host
        // when it is free. Tests that check exact log lines must therefore copy them before
        // calling this.
        const size_t before = host.logger.Count("there is already active event");
        CDetectorEvent probe = factory.RaiseLengthyEvent(name, true, 1);
        const bool active = host.logger.Count("there is already active event") > before;
        probe.Cancel(); // a probe that got through is taken back
        return active;
    }
};

TEST_F(LengthyEventBookTest, BeginAndEndShareOneUuid)
{
    auto factory = MakeFactory();
    CDetectorEvent begin = factory.RaiseLengthyEvent("Alarm", true, 100);
    EXPECT_TRUE(begin.Commit());
    CDetectorEvent end = factory.RaiseLengthyEvent("Alarm", false, 200);
    EXPECT_TRUE(end.Commit());
    // The committed end removed the entry, so the same name can begin again and gets a new uuid.
    CDetectorEvent next = factory.RaiseLengthyEvent("Alarm", true, 300);
    EXPECT_TRUE(next.Commit());

    const auto events = host.events.Events("Alarm");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]->phase, 1);
    EXPECT_EQ(events[1]->phase, 2);
    EXPECT_EQ(events[0]->time, 100u);
    EXPECT_EQ(events[1]->time, 200u);
    // The factory sets the group and the uuid itself, in this order, before the caller gets the
    // event.
    EXPECT_EQ(events[0]->args.Order(), (std::vector<std::string>{"DetectorsGroup", "EventUuid"}));
    EXPECT_EQ(Text(events[0], "DetectorsGroup"), "LprDetector");
    EXPECT_EQ(Text(events[0], "EventUuid").size(), 36u);
    EXPECT_EQ(Text(events[0], "EventUuid"), Text(events[1], "EventUuid"));
    EXPECT_NE(Text(events[2], "EventUuid"), Text(events[0], "EventUuid"));
    EXPECT_TRUE(host.logger.Lines().empty());
}

TEST_F(LengthyEventBookTest, MisuseGivesAnEmptyEventAndAWarning)
{
    auto factory = MakeFactory();
    CDetectorEvent end = factory.RaiseLengthyEvent("Alarm", false, 1);
    EXPECT_TRUE(end.IsFailed());
    EXPECT_TRUE(factory.RaiseLengthyEvent("Alarm", true, 2).Commit());
    CDetectorEvent second = factory.RaiseLengthyEvent("Alarm", true, 3);
    EXPECT_TRUE(second.IsFailed());
    // Both refused calls stop before the host is asked for an event.
    EXPECT_EQ(host.events.Events().size(), 1u); // the host saw only the valid begin

    const auto lines = host.logger.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "CDetectorEventFactory: there is no active event");
    EXPECT_EQ(lines[1].text, "CDetectorEventFactory: there is already active event");
    for (const auto& line : lines) {
        EXPECT_EQ(line.level, 2);
        EXPECT_EQ(line.file, FrameworkTest::kEventRaisingFile);
        EXPECT_EQ(line.function, "RaiseLengthyEvent");
        EXPECT_GT(line.line, 0);
    }
}

TEST_F(LengthyEventBookTest, DroppedBeginFreesTheName)
{
    auto factory = MakeFactory();
    {
        // Leaving the scope without a commit cancels the event, and the cancel handler removes the
        // entry. The end raised below then has nothing to close.
        CDetectorEvent begin = factory.RaiseLengthyEvent("Alarm", true, 1);
    }
    CDetectorEvent end = factory.RaiseLengthyEvent("Alarm", false, 2);
    EXPECT_TRUE(end.IsFailed());
    EXPECT_TRUE(host.logger.Contains("CDetectorEventFactory: there is no active event"));
    EXPECT_TRUE(host.events.Events().at(0)->Cancelled());
}

TEST_F(LengthyEventBookTest, CancelledEndKeepsTheEventActiveWithItsUuid)
{
    auto factory = MakeFactory();
    EXPECT_TRUE(factory.RaiseLengthyEvent("Alarm", true, 1).Commit());
    // Cancelling an end must not lose the entry: it still holds the uuid of the begin, and the
    // retry below has to carry the same one.
    factory.RaiseLengthyEvent("Alarm", false, 2).Cancel();
    EXPECT_TRUE(IsActive(factory, "Alarm"));
    EXPECT_TRUE(factory.RaiseLengthyEvent("Alarm", false, 3).Commit());
    EXPECT_FALSE(IsActive(factory, "Alarm"));

    const auto events = host.events.Events("Alarm");
    // At least three, because the second IsActive call finds the name free and so adds a cancelled
    // probe event of its own.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(Text(events[1], "EventUuid"), Text(events[0], "EventUuid"));
    EXPECT_EQ(Text(events[2], "EventUuid"), Text(events[0], "EventUuid"));
    EXPECT_TRUE(events[1]->Cancelled());
    EXPECT_TRUE(events[2]->Committed());
    EXPECT_TRUE(host.logger.Find("CDetectorEventFactory").size() == 1u); // only the probe's refusal
}

TEST_F(LengthyEventBookTest, FailedUuidSetterLeavesTheBookAsItWas)
{
    // The host answers the uuid setter with 3, and any answer other than 0 counts as a failure
    // here. The event is latched as failed, so Commit returns false and the host event ends up
    // cancelled.
    host.events.setterAnswers = {{"EventUuid", 3}};
    auto factory = MakeFactory();
    CDetectorEvent begin = factory.RaiseLengthyEvent("Alarm", true, 1);
    EXPECT_TRUE(begin.IsFailed());
    EXPECT_FALSE(begin.Commit());
    EXPECT_TRUE(host.events.Events().at(0)->Cancelled());
    EXPECT_TRUE(host.logger.Contains("CDetectorEvent: Cannot set value EventUuid="));
    // Neither handler ran: the name stays booked until an end is committed.
    EXPECT_TRUE(IsActive(factory, "Alarm"));
}

// The handlers look the name up when their event ends; each row drives the book
// into the state that makes one handler complain.
TEST_F(LengthyEventBookTest, HandlerTable)
{
    // The run function must lead to exactly one log line, the given message. The last field tells
    // whether the name is still booked afterwards, since a handler that complains may still remove
    // the entry.
    struct HandlerCase {
        const char* message;
        std::function<void(CDetectorEventFactory&)> run;
        bool activeAfter;
    };
    // Returns the event by value, so a call such as raise(f, false).Commit() settles it within one
    // statement, while a named local stays pending until the row settles it.
    auto raise = [](CDetectorEventFactory& f, bool begin) { return f.RaiseLengthyEvent("Alarm", begin, 1); };
    const HandlerCase cases[] = {
        {"CDetectorEventFactory: there is no active event after successful begin commit",
         [&](CDetectorEventFactory& f) {
             CDetectorEvent begin = raise(f, true);
             raise(f, false).Commit(); // removes the entry under the pending begin
             begin.Commit();
         },
         false},
        {"CDetectorEventFactory: there is no active event after begin cancel",
         [&](CDetectorEventFactory& f) {
             // Same setup as the row above, but the pending begin is cancelled: there is no entry
             // left to remove, and that is reported.
             CDetectorEvent begin = raise(f, true);
             raise(f, false).Commit();
             begin.Cancel();
         },
         false},
        {"CDetectorEventFactory: there is no active event after end commit",
         [&](CDetectorEventFactory& f) {
             raise(f, true).Commit();
             // A second end is not refused while the first is pending. Both refer to one entry, so
             // the commit of the first removes it and the second finds nothing.
             CDetectorEvent first = raise(f, false);
             CDetectorEvent second = raise(f, false);
             first.Commit();
             second.Commit();
         },
         false},
        {"CDetectorEventFactory: there is no active event after end cancel",
         [&](CDetectorEventFactory& f) {
             raise(f, true).Commit();
             CDetectorEvent first = raise(f, false);
             CDetectorEvent second = raise(f, false);
             first.Commit();
             second.Cancel();
         },
         false},
        {"CDetectorEventFactory: active event begin has been commited twice",
         [&](CDetectorEventFactory& f) {
             CDetectorEvent begin = raise(f, true);
             raise(f, false).Cancel(); // marks the entry committed
             begin.Commit();
         },
         true},
        {"CDetectorEventFactory: canceled begin of already commited event",
         [&](CDetectorEventFactory& f) {
             // The cancelled end has already marked the entry committed, so cancelling the begin
             // contradicts it. The warning does not stop the removal, and the name is free
             // afterwards.
             CDetectorEvent begin = raise(f, true);
             raise(f, false).Cancel();
             begin.Cancel();
         },
         false},
        {"CDetectorEventFactory: active event end has been commited twice",
         [&](CDetectorEventFactory& f) {
             raise(f, true).Commit();
             // Cancelling the first end marks the shared entry committed again. The commit of the
             // second end is reported for that reason, yet it still closes the event and frees the
             // name.
             CDetectorEvent first = raise(f, false);
             CDetectorEvent second = raise(f, false);
             first.Cancel();
             second.Commit();
         },
         false},
        {"CDetectorEventFactory: canceled end of already commited event",
         [&](CDetectorEventFactory& f) {
             raise(f, true).Commit();
             // Neither end was committed, so the event stays active; the second cancel is reported
             // because the first one had already restored the entry.
             CDetectorEvent first = raise(f, false);
             CDetectorEvent second = raise(f, false);
             first.Cancel();
             second.Cancel();
         },
         true},
    };
    for (const auto& [message, run, activeAfter] : cases) {
        // Each row starts with an empty log and a new factory, whose book is empty, so no row
        // depends on the one before.
        host.logger.Clear();
        auto factory = MakeFactory();
        run(factory);
        // Copied before IsActive runs, because its probe logs a warning of its own in the rows
        // that stay active.
        const auto lines = host.logger.Lines();
        ASSERT_EQ(lines.size(), 1u) << message;
        EXPECT_EQ(lines[0].text, message);
        EXPECT_EQ(lines[0].level, 2);
        // The handlers are lambdas, so the logged function is the call operator and not
        // RaiseLengthyEvent.
        EXPECT_EQ(lines[0].function, "operator()");
        EXPECT_EQ(lines[0].file, FrameworkTest::kEventRaisingFile);
        EXPECT_EQ(IsActive(factory, "Alarm"), activeAfter) << message;
    }
    EXPECT_TRUE(host.events.AllSettled());
}

TEST_F(LengthyEventBookTest, CopyKeepsItsOwnBook)
{
    auto original = MakeFactory();
    EXPECT_TRUE(original.RaiseLengthyEvent("Alarm", true, 1).Commit());
    CDetectorEventFactory copy = original;
    // The copy took over the entry made before copying, so it can end the event. Its removal must
    // not reach the book of the original, where the name stays booked.
    EXPECT_TRUE(copy.RaiseLengthyEvent("Alarm", false, 2).Commit());
    EXPECT_FALSE(IsActive(copy, "Alarm"));
    EXPECT_TRUE(IsActive(original, "Alarm"));
}

TEST_F(LengthyEventBookTest, EventOutlivingItsFactoryEndsQuietly)
{
    CDetectorEvent begin;
    {
        auto factory = MakeFactory();
        // The event leaves the scope while the factory and its book are destroyed. The commit must
        // still reach the host, and the handler has to do nothing, without a warning about a
        // missing entry.
        begin = factory.RaiseLengthyEvent("Alarm", true, 1);
    }
    EXPECT_TRUE(begin.Commit());
    EXPECT_TRUE(host.logger.Lines().empty());
}

// The first two flags and the answer set up the host, with the answer going to both list setters.
// The last field is the expected return value of both raise calls.
struct TargetListCase {
    const char* name;
    bool nullEvents;
    bool withoutAdjuster;
    int32_t answer;
    bool committed;
};

// The enumerator is released exactly once on every path, by the host when the
// event took it and by the framework otherwise.
TEST_F(LengthyEventBookTest, TargetListsStampIdsAndReleaseTheEnumeratorOnce)
{
    const TargetListCase cases[] = {
        {"accepted", false, false, 0, true},
        {"refused", false, false, 6, false},
        {"empty event", true, false, 0, false},
        {"no adjuster", false, true, 0, true}, // not latched: committed without the list
    };
    for (const auto& c : cases) {
        HostKit::RecordingTargetEnumeratorFactory targets;
        host.events.Clear();
        host.events.nullEvents = c.nullEvents;
        host.events.withoutAdjuster = c.withoutAdjuster;
        host.events.setterAnswers = {{"TargetList", c.answer}, {"HumanBoneTargetList", c.answer}};
        auto factory = MakeFactory();

        auto* list = static_cast<HostKit::RecordingTargetEnumerator*>(targets.CreateTargetEnumerator(4242));
        // The top bit is dropped when the id is stamped, so 0x80000005 becomes ObjectId 5 and fits
        // a signed 32-bit value; 7 stays 7.
        static_cast<HostKit::RecordingTarget*>(list->AddTarget())->id = 0x80000005u;
        static_cast<HostKit::RecordingTarget*>(list->AddTarget())->id = 7;
        auto* bones = targets.CreateTargetEnumerator(77);
        // The holder takes over the duty to release, but the test goes on reading through the raw
        // pointer. It relies on the recording enumerator outliving its release.
        EXPECT_EQ(factory.RaiseTargetList(OVN8::Framework::TargetEnumeratorHolder(list)), c.committed) << c.name;
        EXPECT_EQ(factory.RaiseHumanBoneTargetList(OVN8::Framework::TargetEnumeratorHolder(bones)), c.committed)
            << c.name;

        EXPECT_TRUE(targets.AllReleasedOnce()) << c.name;
        // Checked in every row: the ids are stamped even when the host gives no event or refuses
        // the list.
        EXPECT_EQ(list->targets[0]->args.Get<int32_t>("ObjectId"), 5) << c.name;
        EXPECT_EQ(list->targets[1]->args.Get<int32_t>("ObjectId"), 7) << c.name;
        EXPECT_TRUE(host.events.AllSettled()) << c.name;
        if (c.nullEvents)
            continue;
        const auto events = host.events.Events();
        ASSERT_EQ(events.size(), 2u) << c.name;
        EXPECT_EQ(events[0]->name, "TargetList");
        EXPECT_TRUE(events[0]->targetsEvent);
        // The time given to the enumerator becomes the time of the event.
        EXPECT_EQ(events[0]->time, 4242u);
        EXPECT_EQ(events[1]->name, "HumanBoneTargetList");
        EXPECT_EQ(events[1]->time, 77u);
        // In the row without an adjuster the event is committed but carries no list, so there is
        // no handle to compare.
        if (c.committed && !c.withoutAdjuster) {
            EXPECT_EQ(events[0]->args.Get<HostKit::BufferHandle>("TargetList").buffer, list);
            EXPECT_EQ(events[1]->args.Get<HostKit::BufferHandle>("HumanBoneTargetList").buffer, bones);
        }
    }
}

TEST_F(LengthyEventBookTest, HumanBoneListLeavesTargetsUntouched)
{
    HostKit::RecordingTargetEnumeratorFactory targets;
    auto factory = MakeFactory();
    auto* bones = static_cast<HostKit::RecordingTargetEnumerator*>(targets.CreateTargetEnumerator(1));
    static_cast<HostKit::RecordingTarget*>(bones->AddTarget())->id = 3;
    EXPECT_TRUE(factory.RaiseHumanBoneTargetList(OVN8::Framework::TargetEnumeratorHolder(bones)));
    EXPECT_FALSE(bones->targets[0]->args.Has("ObjectId"));
    // An empty holder is refused before an event is created, so the count below stays at one.
    EXPECT_FALSE(factory.RaiseTargetList(OVN8::Framework::TargetEnumeratorHolder()));
    EXPECT_EQ(host.events.Events().size(), 1u);
}

} // namespace
