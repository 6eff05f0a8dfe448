/*
 * Tests how CDetectorEvent wraps a host event: it forwards values to the host's argument adjuster,
 * latches the first failure, and ends the host event once by commit or cancel. Most tests get
 * events from the factory and then inspect what the recording host and logger saw; others build
 * the wrapper directly to supply callbacks or a faulty host event. The fixture's host is shared by
 * all events within a test, so loops clear its records and set its switches before each case.
 */
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FrameworkFixture.h"
#include "VisualPrimitives.h"

using OVN8::Framework::BufferHolder;
using OVN8::Framework::CDetectorEvent;

namespace {

class DetectorEventTest : public FrameworkTest::HostFixture {};

TEST_F(DetectorEventTest, CreatedEventsCarryTheGroupFirst)
{
    auto factory = MakeFactory("LprDetector,VehicleDetector");
    CDetectorEvent momentary = factory.CreateEvent("plateRecognized", 1234);
    CDetectorEvent targets = factory.CreateTargetsEvent("TargetList", 99);
    EXPECT_TRUE(momentary.IsValid());
    momentary.SetValue("ObjectId", 7);
    EXPECT_TRUE(momentary.Commit());
    EXPECT_TRUE(targets.Commit());

    const auto events = host.events.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->name, "plateRecognized");
    EXPECT_EQ(events[0]->sender, &detector);
    EXPECT_EQ(events[0]->time, 1234u);
    EXPECT_EQ(events[0]->phase, 3);
    EXPECT_FALSE(events[0]->targetsEvent);
    // The factory writes the group while creating the event, so it precedes anything the caller
    // sets.
    EXPECT_EQ(events[0]->args.Order(), (std::vector<std::string>{"DetectorsGroup", "ObjectId"}));
    EXPECT_EQ(Text(events[0], "DetectorsGroup"), "LprDetector,VehicleDetector");
    EXPECT_TRUE(events[1]->targetsEvent);
    EXPECT_EQ(events[1]->time, 99u);
    EXPECT_EQ(Text(events[1], "DetectorsGroup"), "LprDetector,VehicleDetector");
    EXPECT_TRUE(host.events.AllSettled());
    EXPECT_TRUE(events[0]->Committed());
}

// One row of the table below: a label for failure output, the setter call to make, and the exact
// log text expected.
struct SetterCase {
    const char* kind;
    std::function<void(CDetectorEvent&)> set;
    std::string message;
};

// Each setter fails on property "P"; the first failure is logged (short form,
// level 2) and latched, later setters are skipped and Commit cancels.
TEST_F(DetectorEventTest, FailedSetterLogsItsMessageAndLatches)
{
    // The lambdas capture these objects by reference, so they are declared before the table and
    // outlive the loop that calls them.
    OVN8::VisualPrimitives::RectangleEnumerator rectangles;
    OVN8::VisualPrimitives::Mask mask(0, 0, nullptr);
    HostKit::PolylineEnumerator polylines;
    // The messages also fix the number formatting: booleans print as 1 or 0, and doubles keep six
    // significant digits, so 3.14159265 becomes 3.14159 and 1234567890 becomes 1.23457e+09.
    const SetterCase cases[] = {
        {"bool", [](CDetectorEvent& e) { e.SetValue("P", true); }, "CDetectorEvent: Cannot set value P=1"},
        {"bool false", [](CDetectorEvent& e) { e.SetValue("P", false); }, "CDetectorEvent: Cannot set value P=0"},
        {"int", [](CDetectorEvent& e) { e.SetValue("P", int32_t{-42}); }, "CDetectorEvent: Cannot set value P=-42"},
        {"double", [](CDetectorEvent& e) { e.SetValue("P", 3.14159265); },
         "CDetectorEvent: Cannot set value P=3.14159"},
        {"double large", [](CDetectorEvent& e) { e.SetValue("P", 1234567890.0); },
         "CDetectorEvent: Cannot set value P=1.23457e+09"},
        {"text", [](CDetectorEvent& e) { e.SetValue("P", "abc"); }, "CDetectorEvent: Cannot set value P=abc"},
        {"rectangles", [&](CDetectorEvent& e) { e.SetRectangleArray("P", &rectangles); },
         "CDetectorEvent: Cannot set rectangle array 'P'"},
        {"mask", [&](CDetectorEvent& e) { e.SetMask("P", &mask); }, "CDetectorEvent: Cannot set mask 'P'"},
        {"polylines", [&](CDetectorEvent& e) { e.SetPolylineArray("P", &polylines); },
         "CDetectorEvent: Cannot set polyline array 'P'"},
        {"buffer",
         [](CDetectorEvent& e) {
             // Static storage keeps the buffer in existence after the lambda returns, while the
             // recorded event is still being inspected.
             static HostKit::PlainBuffer buffer;
             BufferHolder holder(&buffer);
             e.SetMultimediaBuffer("P", holder);
         },
         "CDetectorEvent: Cannot set multimedia buffer 'P'"},
        {"name only", [](CDetectorEvent& e) { e.SetValue("P"); }, "CDetectorEvent: Cannot set value P"},
    };
    // A nonzero answer means refusal. Only "P" is refused, so the absence of "Later" further down
    // shows that the wrapper skipped the setter, not that the host turned it down.
    host.events.setterAnswers = {{"P", 1}};
    for (const auto& [kind, set, message] : cases) {
        host.logger.Clear();
        host.events.Clear();
        int callbacks = 0;
        // Created on the host directly, not through the factory, so no group is written first and
        // the callbacks can be passed in.
        OVN8::Analytics::IDetectorEvent* raw = host.events.CreateEvent(&detector, "e", 1, 3);
        CDetectorEvent event(
            raw, &host.logger, [&] { ++callbacks; }, [&] { ++callbacks; });
        set(event);
        EXPECT_TRUE(event.IsFailed()) << kind;
        EXPECT_FALSE(event.IsValid()) << kind;
        event.SetValue("Later", 1);
        EXPECT_FALSE(event.Commit()) << kind;

        const auto lines = host.logger.Lines();
        ASSERT_EQ(lines.size(), 1u) << kind;
        EXPECT_EQ(lines[0].level, 2) << kind;
        EXPECT_EQ(lines[0].text, message) << kind;
        EXPECT_EQ(lines[0].file, "") << kind; // the short form of Log
        const auto* recorded = host.events.Events().at(0);
        EXPECT_FALSE(recorded->args.Has("Later")) << kind;
        EXPECT_TRUE(recorded->Cancelled()) << kind;
        // Cancelling because of an earlier failure runs neither the commit nor the cancel
        // callback.
        EXPECT_EQ(callbacks, 0) << kind;
    }
}

TEST_F(DetectorEventTest, NullHostEventIsSilentAndNeverCommits)
{
    // Makes the host return null in place of an event. The wrapper then counts as failed from the
    // start, yet its setters and Commit can still be called.
    host.events.nullEvents = true;
    auto factory = MakeFactory();
    int callbacks = 0;
    CDetectorEvent event = factory.CreateEvent("plateRecognized", 5);
    EXPECT_TRUE(event.IsFailed());
    EXPECT_FALSE(event.IsValid());
    event.SetValue("ObjectId", 1);
    event.SetValue("Json", "{}");
    event.SetValue("Flag");
    EXPECT_FALSE(event.Commit());
    EXPECT_FALSE(event.Commit());
    CDetectorEvent withCallbacks(
        nullptr, &host.logger, [&] { ++callbacks; }, [&] { ++callbacks; });
    // Without a host event there is nothing to end, so neither Commit nor an explicit Cancel runs
    // a callback.
    EXPECT_FALSE(withCallbacks.Commit());
    withCallbacks.Cancel();
    EXPECT_EQ(callbacks, 0);
    EXPECT_TRUE(host.logger.Lines().empty());
}

TEST_F(DetectorEventTest, MissingAdjusterIsLoggedEachTimeButNotLatched)
{
    host.events.withoutAdjuster = true;
    auto factory = MakeFactory();
    CDetectorEvent event = factory.CreateEvent("plateRecognized", 5); // "DetectorsGroup" asks once
    event.SetValue("ObjectId", 1);
    EXPECT_TRUE(event.IsValid());
    const auto lines = host.logger.Find("CDetectorEvent: Cannot get event args adjuster");
    // One line comes from the group set by the factory and one from ObjectId. A missing adjuster
    // loses the value but does not mark the event as failed, so the commit below still goes
    // through.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, 2);
    EXPECT_EQ(lines[0].file, "");
    EXPECT_TRUE(event.Commit());
    EXPECT_TRUE(host.events.Events().at(0)->Committed());
}

TEST_F(DetectorEventTest, CommitCancelAndDestructionRunTheMatchingCallback)
{
    auto factory = MakeFactory();
    struct Counts {
        int commits = 0;
        int cancels = 0;
    };
    // The callbacks hold a reference to the counters, which therefore have to outlive the event;
    // they are declared outside the blocks below because destruction can call back too.
    auto make = [&](Counts& counts) {
        return CDetectorEvent(
            host.events.CreateEvent(&detector, "e", 1, 3), &host.logger, [&counts] { ++counts.commits; },
            [&counts] { ++counts.cancels; });
    };

    Counts committed, cancelled, dropped, moved;
    {
        CDetectorEvent event = make(committed);
        EXPECT_TRUE(event.Commit());
        EXPECT_FALSE(event.Commit()); // ended: holds no host event
        event.Cancel();
    }
    {
        CDetectorEvent event = make(cancelled);
        event.Cancel();
        EXPECT_FALSE(event.Commit());
    }
    {
        // Leaving the block without a commit makes the destructor cancel the host event and run
        // the cancel callback.
        CDetectorEvent event = make(dropped);
    }
    {
        CDetectorEvent source = make(moved);
        // The move takes both the host event and the callbacks, so cancelling or destroying the
        // source must not count; only the target's commit does.
        CDetectorEvent target(std::move(source));
        EXPECT_FALSE(source.Commit()); // NOLINT(bugprone-use-after-move): the source is left empty
        source.Cancel();
        EXPECT_TRUE(target.Commit());
    }
    EXPECT_EQ(committed.commits, 1);
    EXPECT_EQ(committed.cancels, 0);
    EXPECT_EQ(cancelled.commits, 0);
    EXPECT_EQ(cancelled.cancels, 1);
    EXPECT_EQ(dropped.commits, 0);
    EXPECT_EQ(dropped.cancels, 1);
    EXPECT_EQ(moved.commits, 1);
    EXPECT_EQ(moved.cancels, 0);

    const auto events = host.events.Events();
    // The host records events in creation order, which matches the four blocks above.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_TRUE(events[0]->Committed());
    EXPECT_TRUE(events[1]->Cancelled());
    EXPECT_TRUE(events[2]->Cancelled());
    EXPECT_TRUE(events[3]->Committed());
}

TEST_F(DetectorEventTest, MoveAssignmentEndsTheEventItReplaces)
{
    auto factory = MakeFactory();
    CDetectorEvent first = factory.CreateEvent("first", 1);
    // The right side creates the second host event first; the assignment then cancels the one held
    // so far. Without that cancel the first host event would be left neither committed nor
    // cancelled.
    first = factory.CreateEvent("second", 2);
    EXPECT_TRUE(first.Commit());
    const auto events = host.events.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0]->Cancelled());
    EXPECT_TRUE(events[1]->Committed());
}

// Whoever holds the buffer releases it, exactly once: the host once the call is
// made (whatever it answers), the caller's holder otherwise.
TEST_F(DetectorEventTest, MultimediaBufferHasExactlyOneOwner)
{
    // Each case arranges one way for the hand-over to succeed or fail; reachesHost tells whether
    // the host's setter is called at all, which decides who has to release the buffer.
    struct OwnershipCase {
        const char* name;
        bool nullEvents;
        bool withoutAdjuster;
        int32_t answer;
        bool failFirst;
        bool reachesHost;
    } cases[] = {
        {"accepted", false, false, 0, false, true},       {"refused", false, false, 4, false, true},
        {"empty event", true, false, 0, false, false},    {"no adjuster", false, true, 0, false, false},
        {"already failed", false, false, 0, true, false},
    };
    for (const auto& c : cases) {
        host.events.Clear();
        host.events.nullEvents = c.nullEvents;
        host.events.withoutAdjuster = c.withoutAdjuster;
        // "Before" is refused in every case but is set only when failFirst is true, which latches
        // the failure before the buffer is offered.
        host.events.setterAnswers = {{"Buffer", c.answer}, {"Before", 1}};
        auto factory = MakeFactory();
        // Declared outside the inner block so that its counters can still be read after the holder
        // and the event are destroyed.
        HostKit::PlainBuffer buffer;
        {
            BufferHolder holder(&buffer);
            CDetectorEvent event = factory.CreateEvent("e", 1);
            if (c.failFirst)
                event.SetValue("Before", true);
            event.SetMultimediaBuffer("Buffer", holder);
            // An emptied holder marks the transfer. It is emptied for a refusal as well, because
            // the host has then already released the buffer and a second release would follow from
            // the holder.
            EXPECT_EQ(holder.Get() == nullptr, c.reachesHost) << c.name;
            EXPECT_EQ(buffer.releases.load(), c.reachesHost ? 1 : 0) << c.name;
            // The "no adjuster" case stays valid: its answer is 0 and a missing adjuster is not
            // latched.
            EXPECT_EQ(event.IsValid(), c.answer == 0 && !c.nullEvents && !c.failFirst) << c.name;
        }
        // When the host was not reached, the holder's destructor makes the single release, so the
        // total is one on either path.
        EXPECT_EQ(buffer.releases.load(), 1) << c.name;
        // Ownership is handed over, not shared, so no reference is added.
        EXPECT_EQ(buffer.addRefs.load(), 0) << c.name;
    }
}

TEST_F(DetectorEventTest, WarningsRespectTheLoggerLevel)
{
    host.events.setterAnswers = {{"P", 1}};
    // Level 3 filters out the level 2 warning. The failure has to latch all the same, since it
    // must not depend on whether anything was logged.
    host.logger.SetLevel(3);
    auto factory = MakeFactory();
    CDetectorEvent event = factory.CreateEvent("e", 1);
    event.SetValue("P", 1);
    EXPECT_TRUE(event.IsFailed());
    EXPECT_TRUE(host.logger.Lines().empty());

    // With a null logger the warning is dropped, and the failure is still latched.
    OVN8::Framework::CDetectorEventFactory silent(&detector, &host.events, nullptr, "LprDetector");
    CDetectorEvent unlogged = silent.CreateEvent("e", 1);
    unlogged.SetValue("P", 1);
    EXPECT_TRUE(unlogged.IsFailed());
}

} // namespace

namespace {

// A host whose event operations throw: the framework must turn that into a
// failure instead of letting it through.
struct ThrowingArgs final : HostKit::RecordingArgs {
    // Only the integer overload throws, so the test below sets an integer to reach it.
    int32_t SetValue(const char*, int32_t) override { throw std::runtime_error("host setter"); }
    int32_t SetMultimediaBuffer(const char*, OVN8::MFF::IMultimediaBuffer* buffer) override
    {
        // The buffer belongs to the host as soon as the call is made, so it is released before the
        // throw; otherwise the count checked below would stay at zero.
        buffer->Release();
        throw std::runtime_error("host buffer setter");
    }
};

// Host event whose Commit and Cancel both throw. They count the call before throwing, so a test
// can see that the attempt was made even though it failed.
struct ThrowingEvent final : OVN8::Analytics::IDetectorEvent {
    const void* QueryContract(const char*) const override { return nullptr; }
    const char* GetName() const override { return "e"; }
    void Commit() override
    {
        ++commits;
        throw std::runtime_error("host commit");
    }
    void Cancel() override
    {
        ++cancels;
        throw std::runtime_error("host cancel");
    }
    OVN8::Analytics::IEventArgsAdjuster* GetArgsAdjuster() override { return &args; }
    ThrowingArgs args;
    int commits = 0;
    int cancels = 0;
};

TEST(DetectorEventHostFaults, ThrowingHostCallsBecomeFailures)
{
    HostKit::RecordingLogger logger(0);
    int callbacks = 0;
    auto count = [&] { ++callbacks; };

    // Declared outside the block because the wrapper's destructor may still call into it.
    ThrowingEvent failing;
    {
        // All three callbacks share one counter, so a total of 1 shows that exactly one of them
        // ran, whichever it was.
        CDetectorEvent event(&failing, &logger, count, count, count);
        EXPECT_NO_THROW(event.SetValue("ObjectId", 5));
        EXPECT_TRUE(event.IsFailed());
        EXPECT_TRUE(logger.Contains("CDetectorEvent: Cannot set value ObjectId=5"));
        EXPECT_FALSE(event.Commit()); // failed: cancelled, and the throwing cancel is absorbed
    }
    EXPECT_EQ(failing.cancels, 1);
    // The latched failure keeps Commit from ever reaching the host's Commit.
    EXPECT_EQ(failing.commits, 0);
    EXPECT_EQ(callbacks, 1); // only the abandon callback

    ThrowingEvent committing;
    callbacks = 0;
    HostKit::PlainBuffer buffer;
    {
        CDetectorEvent event(&committing, &logger, count, count, count);
        BufferHolder holder(&buffer);
        event.SetMultimediaBuffer("Buffer", holder);
        // The holder gives up the buffer even though the setter threw; had it kept the pointer,
        // its destructor would have released the buffer a second time.
        EXPECT_EQ(holder.Get(), nullptr);
        EXPECT_TRUE(event.IsFailed());
    }
    EXPECT_EQ(buffer.releases.load(), 1);
    EXPECT_EQ(committing.cancels, 1); // dropped: cancelled once, onCancel ran
    EXPECT_EQ(callbacks, 1);

    ThrowingEvent valid;
    callbacks = 0;
    {
        CDetectorEvent event(&valid, &logger, count, count, count);
        EXPECT_FALSE(event.Commit()); // the host's commit threw: nothing is known to be raised
        EXPECT_FALSE(event.Commit());
    }
    EXPECT_EQ(valid.commits, 1);
    // Once the host's Commit has been tried, the wrapper lets go of the event: the second Commit
    // does not repeat the call, and destruction does not cancel it.
    EXPECT_EQ(valid.cancels, 0);
    EXPECT_EQ(callbacks, 1);
}

} // namespace
