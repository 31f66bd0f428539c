// The GUI timer ticked by hand: dividers, pauses, completion targets, double
// registration, the instance's lifetime, non-drawing passes, and callbacks
// that change the list (the last entry included) from inside a pass. The
// pass runner's clock never moves here, so its thread stays parked.

#include "TimerTestSupport.h"

#include <cstdint>
#include <memory>

namespace TimerTests_ {

using timertest::Probe;
using VCtrl::CStaticTimer;

namespace {

using Log = std::vector<std::string>;

// Runs the timer's passes by hand over probes that write their name to a shared log when ticked
// and the name with "!" when completed, then compares the log's order and the counters with what
// is expected. A pass walks the registered callbacks first and calls the collected completion
// targets afterwards. The timer instance comes with the first registration and goes with the last
// unregistration, so a test has to leave the list empty or the fixture's teardown fails. Pointers
// taken from the instance hold only as long as something stays registered.
class Timer : public timertest::TimerTest
{
};

// A callback ticks when the timer's own pass count is a multiple of its divider. Over counts 0 to
// 8, divider 3 gives 0, 3 and 6. The probe with divider 2 joins before pass 5 and waits for 6,
// then 8; a phase of its own would have given 5 and 7.
TEST_F(Timer, DividersTickInPhaseWithTheTimersCount)
{
    Probe every(m_log, "E"), third(m_log, "T"), second(m_log, "S");
    third.SetTickDivider(3);
    second.SetTickDivider(2);
    CStaticTimer::RegisterCallback(&every);
    CStaticTimer::RegisterCallback(&third);

    std::vector<int> thirdTicks, secondTicks;
    for (int pass = 0; pass < 9; ++pass) {
        // Registered later, it keeps the timer's phase rather than starting its own.
        if (pass == 5)
            CStaticTimer::RegisterCallback(&second);
        // The counters are read before and after the pass, so a difference names the pass in which
        // the probe ticked.
        const int thirdBefore = third.ticks, secondBefore = second.ticks;
        FullPass();
        if (third.ticks != thirdBefore)
            thirdTicks.push_back(pass);
        if (second.ticks != secondBefore)
            secondTicks.push_back(pass);
    }
    EXPECT_EQ(9, every.ticks);
    EXPECT_EQ((std::vector<int>{0, 3, 6}), thirdTicks);
    EXPECT_EQ((std::vector<int>{6, 8}), secondTicks);
    EXPECT_EQ(9u, TickCount());

    CStaticTimer::UnregisterCallback(&every);
    CStaticTimer::UnregisterCallback(&third);
    CStaticTimer::UnregisterCallback(&second);
}

// Zero, a negative number and the lowest int all read back as 1, and the probe then ticks on both
// passes.
TEST_F(Timer, DividersBelowOneAreKeptAtOne)
{
    Probe probe(m_log, "P");
    for (int divider : {0, -7, INT32_MIN}) {
        probe.SetTickDivider(divider);
        EXPECT_EQ(1, probe.GetTickDivider()) << divider;
    }
    CStaticTimer::RegisterCallback(&probe);
    FullPass();
    FullPass();
    EXPECT_EQ(2, probe.ticks);
    CStaticTimer::UnregisterCallback(&probe);
}

// The walk collects one target per registered callback, without merging equal ones: A and B both
// name T, so T completes twice. T itself is never registered, which shows that a target need not
// be in the list. C's target A completes last because C is walked last.
TEST_F(Timer, CompletionTargetsAreCalledAfterTheWalkInCollectionOrder)
{
    Probe a(m_log, "A"), b(m_log, "B"), c(m_log, "C"), target(m_log, "T");
    a.SetCompletionTarget(&target);
    b.SetCompletionTarget(&target);
    c.SetCompletionTarget(&a);
    // Paused: no tick, but its target is still collected.
    b.SetPaused(true);
    for (Probe* probe : {&a, &b, &c})
        CStaticTimer::RegisterCallback(probe);

    FullPass();
    EXPECT_EQ((Log{"A", "C", "T!", "T!", "A!"}), m_log.Take());

    b.SetPaused(false);
    // Resuming B adds only its tick between A and C; the completions stay as they were.
    FullPass();
    EXPECT_EQ((Log{"A", "B", "C", "T!", "T!", "A!"}), m_log.Take());

    for (Probe* probe : {&a, &b, &c})
        CStaticTimer::UnregisterCallback(probe);
}

// Registering does not look for an existing entry, so the count goes to 3 and W ticks at both of
// its places in the list. One unregister removes both entries, taking the count from 3 to 1.
TEST_F(Timer, ACallbackRegisteredTwiceTicksTwiceUntilOneUnregister)
{
    Probe twice(m_log, "W"), other(m_log, "O");
    CStaticTimer::RegisterCallback(&twice);
    CStaticTimer::RegisterCallback(&other);
    CStaticTimer::RegisterCallback(&twice);
    EXPECT_EQ(3, CStaticTimer::Get()->GetCallbackCount());
    FullPass();
    EXPECT_EQ((Log{"W", "O", "W"}), m_log.Take());

    CStaticTimer::UnregisterCallback(&twice);
    EXPECT_EQ(1, CStaticTimer::Get()->GetCallbackCount());
    FullPass();
    EXPECT_EQ((Log{"O"}), m_log.Take());
    CStaticTimer::UnregisterCallback(&other);
}

TEST_F(Timer, TheLastUnregisterDeletesTheInstanceAndTheNextStartsAgainAtZero)
{
    // With no instance, unregistering makes none (it would start a thread
    // only to stop it again).
    Probe probe(m_log, "P");
    CStaticTimer::UnregisterCallback(&probe);
    EXPECT_EQ(nullptr, CStaticTimer::GetIfExists());
    EXPECT_EQ(0, VCtrl::CTimerPassRunner::ThreadCount());

    CStaticTimer::RegisterCallback(&probe);
    EXPECT_EQ(1, VCtrl::CTimerPassRunner::ThreadCount());
    FullPass();
    FullPass();
    EXPECT_EQ(2u, TickCount());
    CStaticTimer::UnregisterCallback(&probe);
    EXPECT_EQ(nullptr, CStaticTimer::GetIfExists());
    EXPECT_EQ(0, VCtrl::CTimerPassRunner::ThreadCount());

    // A new instance reads 0 here; the count of 2 died with the old one.
    CStaticTimer::RegisterCallback(&probe);
    EXPECT_EQ(0u, TickCount());
    // The destructor unregisters.
    {
        Probe scoped(m_log, "S");
        CStaticTimer::RegisterCallback(&scoped);
        FullPass();
    }
    // The scoped probe is gone from the list without an explicit call, so the count is back to 1
    // and the list keeps no pointer to a destroyed probe.
    EXPECT_EQ(1, CStaticTimer::Get()->GetCallbackCount());
    CStaticTimer::UnregisterCallback(&probe);
}

// A non-drawing pass leaves out both the tick and the completion of a callback that draws, but it
// still advances the count. That is why H, with divider 2, ticks in pass 2 although that pass is a
// non-drawing one. H has no completion target and so never logs "H!".
TEST_F(Timer, NonDrawingPassesSkipDrawingCallbacksAndKeepThePhase)
{
    Probe drawing(m_log, "D"), quiet(m_log, "Q", false), halves(m_log, "H", false);
    EXPECT_TRUE(drawing.TickDraws());
    halves.SetTickDivider(2);
    drawing.SetCompletionTarget(&drawing);
    quiet.SetCompletionTarget(&quiet);
    for (Probe* probe : {&drawing, &quiet, &halves})
        CStaticTimer::RegisterCallback(probe);

    FullPass();       // 0
    NonDrawingPass(); // 1
    NonDrawingPass(); // 2
    FullPass();       // 3
    FullPass();       // 4
    EXPECT_EQ((Log{"D", "Q", "H", "D!", "Q!",  // 0
                   "Q", "Q!",                  // 1
                   "Q", "H", "Q!",             // 2
                   "D", "Q", "D!", "Q!",       // 3
                   "D", "Q", "H", "D!", "Q!"}), // 4
              m_log.Take());
    EXPECT_EQ(5u, TickCount());

    for (Probe* probe : {&drawing, &quiet, &halves})
        CStaticTimer::UnregisterCallback(probe);
}

// Callbacks that change the list from inside a pass. Each case runs two full
// passes over probes A, B and C (registered in that order, each its own
// completion target) after wiring the change into one of them.
struct ChangeCase
{
    const char* name;
    // Called once A, B and C are registered and before the first pass. The hooks it installs may
    // capture the probes and extra by reference, since the test's loop owns them and they outlive
    // this call.
    std::function<void(Probe& a, Probe& b, Probe& c, std::unique_ptr<Probe>& extra, timertest::CallLog& log)> wire;
    // The entry "|" separates the first pass from the second.
    Log expected;
};

TEST_F(Timer, CallbacksMayChangeTheListDuringAPass)
{
    const ChangeCase cases[] = {
        {"registered during a pass ticks from the next one",
         [](Probe& a, Probe&, Probe&, std::unique_ptr<Probe>& extra, timertest::CallLog& log) {
             extra.reset(new Probe(log, "X"));
             extra->SetCompletionTarget(extra.get());
             // The flag lives inside the lambda, hence mutable: A ticks in both passes, and
             // without it the second would register X again.
             a.onTick = [&extra, registered = false]() mutable {
                 if (!registered)
                     CStaticTimer::RegisterCallback(extra.get());
                 registered = true;
             };
         },
         {"A", "B", "C", "A!", "B!", "C!", "|", "A", "B", "C", "X", "A!", "B!", "C!", "X!"}},
        {"a later callback unregistered is neither ticked nor completed",
         [](Probe& a, Probe&, Probe& c, std::unique_ptr<Probe>&, timertest::CallLog&) {
             // C is still ahead in the walk when A removes it. In the second pass the same call
             // finds C already gone and changes nothing.
             a.onTick = [&c] { CStaticTimer::UnregisterCallback(&c); };
         },
         {"A", "B", "A!", "B!", "|", "A", "B", "A!", "B!"}},
        {"an earlier callback unregistered loses its pending completion",
         [](Probe&, Probe&, Probe& c, std::unique_ptr<Probe>& extra, timertest::CallLog& log) {
             extra.reset(new Probe(log, "X"));
             extra->SetCompletionTarget(extra.get());
             // C is taken out and put back so that X stands between B and C, making X an earlier
             // entry than C.
             CStaticTimer::UnregisterCallback(&c);
             CStaticTimer::RegisterCallback(extra.get());
             CStaticTimer::RegisterCallback(&c);
             // X has ticked and its completion is pending when C deletes it.
             c.onTick = [&extra] { extra.reset(); };
         },
         {"A", "B", "X", "C", "A!", "B!", "C!", "|", "A", "B", "C", "A!", "B!", "C!"}},
        {"a callback deleting itself in its tick is done with",
         [](Probe&, Probe&, Probe& c, std::unique_ptr<Probe>& extra, timertest::CallLog& log) {
             extra.reset(new Probe(log, "X"));
             extra->SetCompletionTarget(extra.get());
             // The log entry is written before this hook runs, so "X" appears; "X!" does not,
             // because deletion also drops the completion. C, next in the walk, is still reached.
             extra->onTick = [&extra] { extra.reset(); };
             CStaticTimer::UnregisterCallback(&c);
             CStaticTimer::RegisterCallback(extra.get());
             CStaticTimer::RegisterCallback(&c);
         },
         {"A", "B", "X", "C", "A!", "B!", "C!", "|", "A", "B", "C", "A!", "B!", "C!"}},
        {"a completion target deleted during the walk is not called",
         [](Probe& a, Probe& b, Probe&, std::unique_ptr<Probe>& extra, timertest::CallLog& log) {
             extra.reset(new Probe(log, "X"));
             // X is only a target here and is not registered. A has ticked, so X is already
             // collected when B deletes it.
             a.SetCompletionTarget(extra.get());
             b.onTick = [&a, &extra] {
                 if (extra) {
                     // A is given a new target before X goes, so it never names a deleted probe.
                     // The change comes too late for this pass, which has no "A!", and shows in
                     // the next.
                     a.SetCompletionTarget(&a);
                     extra.reset();
                 }
             };
         },
         {"A", "B", "C", "B!", "C!", "|", "A", "B", "C", "A!", "B!", "C!"}},
        {"a completion deleting another target stops that call",
         [](Probe& a, Probe&, Probe&, std::unique_ptr<Probe>& extra, timertest::CallLog& log) {
             extra.reset(new Probe(log, "X"));
             // X is registered last, so its completion would follow A's, and A's completion can
             // still cancel it.
             CStaticTimer::RegisterCallback(extra.get());
             extra->SetCompletionTarget(extra.get());
             a.onComplete = [&extra] { extra.reset(); };
         },
         {"A", "B", "C", "X", "A!", "B!", "C!", "|", "A", "B", "C", "A!", "B!", "C!"}},
    };

    for (const ChangeCase& change : cases) {
        SCOPED_TRACE(change.name);
        Probe a(m_log, "A"), b(m_log, "B"), c(m_log, "C");
        std::unique_ptr<Probe> extra;
        for (Probe* probe : {&a, &b, &c}) {
            probe->SetCompletionTarget(probe);
            CStaticTimer::RegisterCallback(probe);
        }
        change.wire(a, b, c, extra, m_log);
        FullPass();
        m_log.Add("|");
        FullPass();
        EXPECT_EQ(change.expected, m_log.Take());
        // The hooks refer to extra and to other probes, so they are dropped before extra is
        // released.
        a.onTick = b.onTick = c.onTick = nullptr;
        a.onComplete = nullptr;
        // Where X is still registered, its destructor takes it off the list; otherwise the
        // instance would outlive the case.
        extra.reset();
        for (Probe* probe : {&a, &b, &c})
            CStaticTimer::UnregisterCallback(probe);
        EXPECT_EQ(nullptr, CStaticTimer::GetIfExists());
    }
}

TEST_F(Timer, TheLastCallbackRemovedDuringAPassEndsTheInstanceAfterThePass)
{
    Probe a(m_log, "A"), b(m_log, "B"), next(m_log, "N");
    a.SetCompletionTarget(&b);
    CStaticTimer::RegisterCallback(&a);
    CStaticTimer::RegisterCallback(&b);
    // Kept because Get() returns the new instance once A's hook has registered N, while the pass
    // under test belongs to this one.
    CStaticTimer* first = CStaticTimer::Get();
    FullPass();
    m_log.Take();

    // A empties the list and starts a new instance with N; B still comes
    // later in this pass's walk and must not be reached.
    a.onTick = [&] {
        CStaticTimer::UnregisterCallback(&b);
        // With A gone the list is empty, so the instance no longer counts as existing, even though
        // its pass is still running.
        CStaticTimer::UnregisterCallback(&a);
        EXPECT_EQ(nullptr, CStaticTimer::GetIfExists());
        CStaticTimer::RegisterCallback(&next);
        EXPECT_NE(nullptr, CStaticTimer::GetIfExists());
    };
    first->ProcessCallbackList();
    // A's target B was unregistered during the walk, so neither "B" nor "B!" follows. The old
    // pointer must not be used after this pass.
    EXPECT_EQ((Log{"A"}), m_log.Take());

    // The new instance counts from 0 and N ticks from its first pass.
    EXPECT_EQ(0u, TickCount());
    FullPass();
    EXPECT_EQ((Log{"N"}), m_log.Take());
    CStaticTimer::UnregisterCallback(&next);
}

// Uses no fixture, as nothing is registered. The threadsafe style runs the test again in a fresh
// process instead of only forking this one.
TEST(TimerDeathTest, TheBaseTickStopsTheProgram)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    VCtrl::CAutoTimerCallback bare;
    EXPECT_DEATH(bare.ATC_Tick(), "must be overridden");
}

} // namespace

} // namespace TimerTests_
