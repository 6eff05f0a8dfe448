/*
 * Tests the object that owns one begin and end pair and moves through the states idle, raising
 * begin, begun, raising end and ended. The events it hands out drive it: raising enters a
 * transitional state, and the commit or cancel of the event moves it forward or back. Destroying a
 * begun raiser raises and commits the end by itself, while a moved-from one raises nothing.
 * Destruction and moves wait for a pending event, so a test has to settle its events first or let
 * another thread do it.
 */
#include <chrono>
#include <cstdint>
#include <functional>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "FrameworkFixture.h"

using OVN8::Framework::CDetectorEvent;
using OVN8::Framework::CDetectorEventFactory;
using Raiser = OVN8::Framework::CLengthyDetectorEventRaiser;

namespace {

// Milliseconds, the unit of event times, so the result can be compared with the time of an
// automatic end.
uint64_t NowMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

class LengthyRaiserTest : public FrameworkTest::HostFixture {
protected:
    // The base class is built first, so detector and host exist when the factory takes their
    // addresses. The factory, a member of this class, is also destroyed before them.
    LengthyRaiserTest() : factory(MakeFactory()) {}

    // Includes cancelled events, in the order they were raised, so the counts in the tests cover
    // failed attempts as well.
    std::vector<HostKit::RecordingEvent*> Raised() const { return host.events.Events("Life"); }

    CDetectorEventFactory factory;
};

TEST_F(LengthyRaiserTest, BeginThenEndCarryOneUuid)
{
    Raiser raiser(&factory, "Life");
    EXPECT_EQ(raiser.GetState(), Raiser::Idle);
    CDetectorEvent begin = raiser.RaiseBegin(1000);
    EXPECT_EQ(raiser.GetState(), Raiser::RaisingBegin);
    // A pending event still takes properties from the caller. They follow the two that the
    // framework has set, which the order check below confirms.
    begin.SetValue("TrackId", 4);
    EXPECT_TRUE(begin.Commit());
    EXPECT_EQ(raiser.GetState(), Raiser::Begun);
    CDetectorEvent end = raiser.RaiseEnd(6000);
    EXPECT_EQ(raiser.GetState(), Raiser::RaisingEnd);
    EXPECT_TRUE(end.Commit());
    // Ended is final: the transition table below shows that neither a begin nor an end is accepted
    // from here.
    EXPECT_EQ(raiser.GetState(), Raiser::Ended);

    const auto events = Raised();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->phase, 1);
    EXPECT_EQ(events[0]->time, 1000u);
    EXPECT_EQ(events[1]->phase, 2);
    EXPECT_EQ(events[1]->time, 6000u);
    for (const auto* event : events) {
        EXPECT_EQ(event->sender, &detector);
        EXPECT_EQ(Text(event, "DetectorsGroup"), "LprDetector");
        EXPECT_EQ(Text(event, "EventUuid"), raiser.GetUuid());
    }
    EXPECT_EQ(events[0]->args.Order(), (std::vector<std::string>{"DetectorsGroup", "EventUuid", "TrackId"}));
    EXPECT_TRUE(host.logger.Lines().empty());
}

TEST_F(LengthyRaiserTest, CancelledBeginMayBeRaisedAgainWithTheSameUuid)
{
    Raiser raiser(&factory, "Life");
    // The cancel takes the raiser from raising begin back to idle, from where a new begin is
    // allowed.
    raiser.RaiseBegin(1).Cancel();
    EXPECT_EQ(raiser.GetState(), Raiser::Idle);
    {
        CDetectorEvent dropped = raiser.RaiseBegin(2);
    } // dropping cancels too
    EXPECT_EQ(raiser.GetState(), Raiser::Idle);
    EXPECT_TRUE(raiser.RaiseBegin(3).Commit());
    const auto events = Raised();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(events[0]->Cancelled());
    EXPECT_TRUE(events[1]->Cancelled());
    EXPECT_TRUE(events[2]->Committed());
    // The uuid belongs to the raiser and not to a single begin, so attempts after a cancel keep
    // it.
    EXPECT_EQ(Text(events[0], "EventUuid"), Text(events[2], "EventUuid"));
}

TEST_F(LengthyRaiserTest, DroppingAnActiveRaiserEndsItNow)
{
    uint64_t before = 0;
    std::string uuid;
    {
        Raiser raiser(&factory, "Life");
        uuid = raiser.GetUuid();
        EXPECT_TRUE(raiser.RaiseBegin(1000).Commit());
        // The cancelled end puts the raiser back to begun, so its destructor still owes the host
        // an end.
        raiser.RaiseEnd(2000).Cancel();
        EXPECT_EQ(raiser.GetState(), Raiser::Begun);
        // Read just before the scope closes. The automatic end is stamped with the current time
        // and not with one of the small times above, so it must lie between this reading and the
        // one after the scope.
        before = NowMs();
    }
    const uint64_t after = NowMs();
    const auto events = Raised();
    // The begin, the cancelled end and the end raised by the destructor.
    ASSERT_EQ(events.size(), 3u);
    const auto* automatic = events[2];
    EXPECT_EQ(automatic->phase, 2);
    EXPECT_TRUE(automatic->Committed());
    EXPECT_GE(automatic->time, before);
    EXPECT_LE(automatic->time, after);
    EXPECT_EQ(Text(automatic, "EventUuid"), uuid);
    EXPECT_EQ(Text(automatic, "DetectorsGroup"), "LprDetector");
    EXPECT_TRUE(host.logger.Lines().empty());
}

TEST_F(LengthyRaiserTest, DroppingAnIdleOrEndedRaiserRaisesNothing)
{
    {
        Raiser idle(&factory, "Life");
    }
    {
        Raiser ended(&factory, "Life");
        EXPECT_TRUE(ended.RaiseBegin(1).Commit());
        EXPECT_TRUE(ended.RaiseEnd(2).Commit());
    }
    // Both events come from the second raiser. The idle one had nothing to end, and the ended one
    // must not end twice.
    EXPECT_EQ(Raised().size(), 2u);
    EXPECT_TRUE(host.logger.Lines().empty());
}

// Each row calls the raiser out of order; the call is logged and refused.
TEST_F(LengthyRaiserTest, UnexpectedTransitionsAreLoggedAndRefused)
{
    // The prepare function brings the raiser into the starting state and may park an open event in
    // the optional, which keeps the raiser transitional during the refused call. The begin flag
    // selects which call is then made.
    struct TransitionCase {
        std::function<void(Raiser&, std::optional<CDetectorEvent>&)> prepare;
        bool begin;
        const char* message;
    };
    // The messages print states as numbers: 0 is idle, 1 raising begin, 2 begun, 3 raising end and
    // 4 ended. An end on a new raiser is thus "from 0 to 3".
    const TransitionCase cases[] = {
        {[](Raiser&, auto&) {}, false,
         "CLengthyDetectorEventRaiser: Unexpected state transition from 0 to 3 during raising 'end'"},
        {[](Raiser& r, auto&) { r.RaiseBegin(1).Commit(); }, true,
         "CLengthyDetectorEventRaiser: Unexpected state transition from 2 to 1 during raising 'begin'"},
        {[](Raiser& r, auto&) { r.RaiseBegin(1).Commit(), r.RaiseEnd(2).Commit(); }, true,
         "CLengthyDetectorEventRaiser: Unexpected state transition from 4 to 1 during raising 'begin'"},
        {[](Raiser& r, auto&) { r.RaiseBegin(1).Commit(), r.RaiseEnd(2).Commit(); }, false,
         "CLengthyDetectorEventRaiser: Unexpected state transition from 4 to 3 during raising 'end'"},
        {[](Raiser& r, auto& pending) { pending = r.RaiseBegin(1); }, true,
         "CLengthyDetectorEventRaiser: Unexpected state transition from 1 to 1 during raising 'begin'"},
        {[](Raiser& r, auto& pending) { pending = r.RaiseBegin(1); }, false,
         "CLengthyDetectorEventRaiser: Unexpected state transition from 1 to 3 during raising 'end'"},
    };
    for (const auto& [prepare, begin, message] : cases) {
        host.logger.Clear();
        host.events.Clear();
        // Declared before the raiser and so destroyed after it. An event still open at the end of
        // the row would keep the raiser's destructor waiting, which is why it is reset by hand
        // below.
        std::optional<CDetectorEvent> pending;
        Raiser raiser(&factory, "Life");
        prepare(raiser, pending);
        const int32_t stateBefore = raiser.GetState();
        const size_t eventsBefore = host.events.Events().size();
        CDetectorEvent refused = begin ? raiser.RaiseBegin(9) : raiser.RaiseEnd(9);
        EXPECT_TRUE(refused.IsFailed()) << message;
        // A refused call must change nothing: the state stays as it was, and the host is not asked
        // for an event.
        EXPECT_EQ(raiser.GetState(), stateBefore) << message;
        EXPECT_EQ(host.events.Events().size(), eventsBefore) << message;
        const auto lines = host.logger.Lines();
        ASSERT_EQ(lines.size(), 1u) << message;
        EXPECT_EQ(lines[0].text, message);
        EXPECT_EQ(lines[0].level, 3);
        EXPECT_EQ(lines[0].function, "setState");
        EXPECT_EQ(lines[0].file, FrameworkTest::kEventRaisingFile);
        pending.reset(); // settle before the raiser goes
    }
}

TEST_F(LengthyRaiserTest, MovedFromRaiserRaisesNothing)
{
    // Held in an optional so that the source can be destroyed while the target is still alive.
    std::optional<Raiser> source(std::in_place, &factory, "Life");
    EXPECT_TRUE(source->RaiseBegin(1).Commit());
    const std::string uuid = source->GetUuid();
    {
        Raiser target(std::move(*source));
        EXPECT_EQ(source->GetState(), Raiser::MovedFrom);
        EXPECT_EQ(target.GetState(), Raiser::Begun);
        source.reset();
        // Still just the begin: destroying the moved-from source must not end a life that now
        // belongs to the target.
        EXPECT_EQ(Raised().size(), 1u);
        EXPECT_EQ(target.GetUuid(), uuid);
    }
    const auto events = Raised();
    ASSERT_EQ(events.size(), 2u); // one automatic end, from the target only
    EXPECT_EQ(events[1]->phase, 2);
    EXPECT_EQ(Text(events[1], "EventUuid"), uuid);
    EXPECT_TRUE(host.logger.Lines().empty());
}

TEST_F(LengthyRaiserTest, MoveAssignmentDropsTheDestinationsLifeUnended)
{
    Raiser destination(&factory, "Life");
    EXPECT_TRUE(destination.RaiseBegin(1).Commit());
    Raiser source(&factory, "Life");
    // The destination was begun, yet assignment raises no end for it. It takes over the idle state
    // and the uuid of the source.
    destination = std::move(source);
    EXPECT_EQ(destination.GetState(), Raiser::Idle);
    EXPECT_EQ(source.GetState(), Raiser::MovedFrom);
    EXPECT_TRUE(destination.RaiseBegin(2).Commit());
    EXPECT_TRUE(destination.RaiseEnd(3).Commit());
    const auto events = Raised();
    // A begin without an end, then a full pair. An end for the first life would make four.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_NE(Text(events[0], "EventUuid"), Text(events[1], "EventUuid"));
    EXPECT_EQ(Text(events[1], "EventUuid"), Text(events[2], "EventUuid"));
}

// A begin or end that the host never created, or that failed, is treated like a
// cancelled one: the raiser returns to its settled state instead of staying
// transitional, and destruction or a move proceeds.
TEST_F(LengthyRaiserTest, UncommittedEventsSettleLikeCancelledOnes)
{
    // A failure comes either from the host while the event is being built or from a property that
    // the caller sets later. The property name is null in the rows of the first kind.
    struct FailureCase {
        const char* name;
        std::function<void(HostKit::RecordingEventFactory&)> arrange;
        const char* callerProperty; // set by the caller after raising, may fail
    };
    const FailureCase cases[] = {
        {"host gives no event", [](auto& h) { h.nullEvents = true; }, nullptr},
        {"group refused",
         [](auto& h) {
             h.setterAnswers = {{"DetectorsGroup", 1}};
         },
         nullptr},
        {"uuid refused",
         [](auto& h) {
             h.setterAnswers = {{"EventUuid", 1}};
         },
         nullptr},
        {"caller's property refused",
         [](auto& h) {
             h.setterAnswers = {{"TrackId", 1}};
         },
         "TrackId"},
    };
    // Undoes a row's setup, so that the next step can succeed.
    auto healthy = [this] {
        host.events.nullEvents = false;
        host.events.setterAnswers.clear();
    };
    for (const auto& [name, arrange, callerProperty] : cases) {
        // A failed event must settle in both ways: through a Commit that returns false, and
        // through being dropped without one.
        for (bool commit : {true, false}) {
            healthy();
            host.events.Clear();
            // Takes the event by value, so it is destroyed by the end of the call. With commit
            // false, that destruction is what settles the raiser.
            auto raise = [&, callerProperty = callerProperty, name = name](CDetectorEvent event) {
                if (callerProperty != nullptr)
                    event.SetValue(callerProperty, 1);
                if (commit) {
                    EXPECT_FALSE(event.Commit()) << name;
                }
            };
            arrange(host.events);
            // Held by pointer so that a raiser stuck in a transitional state can be leaked on
            // purpose. The test then reports the failure instead of hanging.
            auto raiser = std::make_unique<Raiser>(&factory, "Life");
            raise(raiser->RaiseBegin(1));
            if (raiser->GetState() != Raiser::Idle) {
                ADD_FAILURE() << name << ": begin left the raiser in state " << raiser->GetState();
                (void)raiser.release(); // destroying it would wait forever
                continue;
            }
            // A move waits for a settled state, so getting past this line shows that the failed
            // begin left nothing pending.
            auto moved = std::make_unique<Raiser>(std::move(*raiser));
            raiser.reset();

            healthy();
            // The moved raiser must be fully usable after the failure: a healthy begin takes it to
            // begun, the state that the failing end below has to fall back to.
            EXPECT_TRUE(moved->RaiseBegin(2).Commit()) << name;
            arrange(host.events);
            raise(moved->RaiseEnd(3));
            if (moved->GetState() != Raiser::Begun) {
                ADD_FAILURE() << name << ": end left the raiser in state " << moved->GetState();
                (void)moved.release();
                continue;
            }
            healthy(); // the destructor's own end gets through
        }
        EXPECT_TRUE(host.events.AllSettled()) << name;
        // The events are cleared at the start of each pass, so these checks see the pass with
        // dropped events. Its last event is the end raised by the destructor.
        const auto events = Raised();
        ASSERT_FALSE(events.empty()) << name;
        EXPECT_EQ(events.back()->phase, 2) << name;
        EXPECT_TRUE(events.back()->Committed()) << name;
    }
    // Failed setters may log lines of their own, so just the state transition complaints are
    // counted, over all rows.
    EXPECT_EQ(host.logger.Find("Unexpected").size(), 0u);
}

// The pending begin ends on another thread while the owner drops or moves the
// raiser: both take the state only once it has settled.
TEST_F(LengthyRaiserTest, DropAndMoveWaitForAPendingEventOnAnotherThread)
{
    for (bool move : {false, true}) {
        for (bool commit : {true, false}) {
            host.events.Clear();
            std::optional<Raiser> raiser(std::in_place, &factory, "Life");
            CDetectorEvent begin = raiser->RaiseBegin(1);
            // Makes sure the thread is running before the owner acts. The event may settle before
            // or during the drop or move, and the results must be the same in both cases.
            std::latch started(1);
            std::thread settler([&] {
                started.count_down();
                if (commit)
                    begin.Commit();
                else
                    begin.Cancel();
            });
            started.wait();
            // Matches no state that is expected below.
            int32_t takenState = -1;
            if (move) {
                // The constructor returns once the begin has settled, so the target gets begun or
                // idle and not the transitional state. The target goes at the end of this block
                // and then ends a committed life.
                Raiser target(std::move(*raiser));
                takenState = target.GetState();
                settler.join();
                raiser.reset();
            } else {
                // Runs before the join on purpose, so that the destructor itself has to wait for
                // the other thread.
                raiser.reset();
                settler.join();
            }
            const auto events = Raised();
            // Either way the begin settled first; a committed one is then ended on drop.
            ASSERT_EQ(events.size(), commit ? 2u : 1u) << move << commit;
            if (commit) {
                EXPECT_EQ(events[1]->phase, 2);
                EXPECT_TRUE(events[1]->Committed());
            }
            if (move) {
                EXPECT_EQ(takenState, commit ? Raiser::Begun : Raiser::Idle);
            }
        }
    }
    EXPECT_TRUE(host.logger.Lines().empty());
}

} // namespace
