// Control timers run by the root from the GUI timer's 40 ms passes. Every
// expectation is in passes, never in wall-clock time: a timer's account
// gains 40 ms per pass and it fires once whenever the account reaches its
// period, so periods under 40 ms fire once per pass.

#include "CtrlTestSupport.h"

#include "VCtrl/CtrlRootVstGui.h"

#include <functional>
#include <string>

namespace roottimertest {

using namespace ctrltest;

// Stores each id before running the test's hook, so fired already holds the current call when
// onTimer sets or kills timers.
class TimedCtrl : public Ctrl
{
public:
    bool OnTimer(int id) override
    {
        fired.push_back(id);
        if (onTimer)
            onTimer(id);
        return true;
    }
    std::vector<int> fired;
    std::function<void(int)> onTimer;
};

// Release gives up the reference from new and leaves the control to the tree Init put it in. The
// returned pointer is borrowed: a test that takes the control out of the tree and still needs it
// must hold its own VObjectRef.
TimedCtrl* AddTimed(Ctrl* parent, const SRect& rect)
{
    TimedCtrl* control = new TimedCtrl();
    control->Init(0, rect, parent, nullptr);
    control->Release();
    return control;
}

class CtrlRootTimers : public CtrlSuite
{
protected:
    void SetUp() override
    {
        root = Make<CtrlRootVstGui>(SRect(0, 0, 200, 100));
        panel = new Ctrl();
        panel->Init(0, SRect(10, 10, 100, 80), root.Get(), nullptr);
        panel->Release();
        control = AddTimed(panel, SRect(0, 0, 10, 10));
    }
    void TearDown() override
    {
        // panel and control are raw pointers into this tree, so they must not be used after the
        // root is let go.
        root = VObjectRef<CtrlRootVstGui>();
        CtrlSuite::TearDown();
    }
    // Runs the GUI timer's callbacks by hand, so a test counts passes without waiting for real
    // time.
    static void Pass() { CStaticTimer::Get()->ProcessCallbackList(); }
    // For each of the passes, whether the control's timer fired in it.
    std::string FiringPattern(int passes)
    {
        std::string pattern;
        for (int i = 0; i < passes; ++i) {
            const size_t before = control->fired.size();
            Pass();
            pattern += control->fired.size() > before ? 'x' : '.';
        }
        return pattern;
    }

    VObjectRef<CtrlRootVstGui> root;
    Ctrl* panel = nullptr;
    TimedCtrl* control = nullptr;
};

TEST_F(CtrlRootTimers, TimerSetReachesTheRootThroughTheParentsOrAnswersFalseWithout)
{
    EXPECT_TRUE(control->TimerSet(3, 40, nullptr));
    EXPECT_EQ(1, root->TimerCount());
    auto detached = Make<TimedCtrl>();
    EXPECT_FALSE(detached->TimerSet(3, 40, nullptr));
    Pass();
    EXPECT_EQ(std::vector<int>{3}, control->fired);
    EXPECT_TRUE(detached->fired.empty());
}

TEST_F(CtrlRootTimers, PeriodsAreMetOnThePacingOfFortyMillisecondPasses)
{
    // At 50 ms the account goes 40, then 80, which fires and leaves 30, then 70, 60 and 50, which
    // empties it; the sixth pass is back at 40 and silent. At 500 ms pass 13 reaches 520, and the
    // 20 left over brings the next firing at pass 25.
    struct Case
    {
        int milliseconds;
        const char* pattern;
    };
    const Case cases[] = {
        {40, "xxxxx"},
        {50, ".xxxx.xxxx"},
        // The table view's drag scroll: shorter than a pass, once per pass.
        {24, "xxxxx"},
        {80, ".x.x.x"},
        {500, "............x...........x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.milliseconds);
        ASSERT_TRUE(control->TimerSet(1, c.milliseconds, nullptr));
        EXPECT_EQ(c.pattern, FiringPattern(static_cast<int>(std::string(c.pattern).size())));
        // The cases share id 1, so the kill keeps one case's remainder out of the next.
        EXPECT_TRUE(control->TimerKill(1, nullptr));
    }
}

TEST_F(CtrlRootTimers, AFiveHundredMillisecondTimerFiresEveryTwelveOrThirteenPasses)
{
    control->TimerSet(1, 500, nullptr);
    std::vector<int> gaps;
    int last = 0;
    for (int pass = 1; pass <= 200; ++pass) {
        const size_t before = control->fired.size();
        Pass();
        if (control->fired.size() > before) {
            gaps.push_back(pass - last);
            last = pass;
        }
    }
    // 200 passes credit 8000 ms, which is 16 periods of 500. A period is 12.5 passes, hence the
    // two gap lengths; the first gap is counted from pass 0 and is 13.
    ASSERT_EQ(16u, gaps.size());
    for (int gap : gaps)
        EXPECT_TRUE(gap == 12 || gap == 13) << gap;
}

TEST_F(CtrlRootTimers, KillStopsAndSettingAgainRestartsWithAnEmptyAccount)
{
    control->TimerSet(1, 120, nullptr);
    EXPECT_EQ("..", FiringPattern(2));
    // The account stands at 80 here. If setting the timer again kept it, the next pass would reach
    // 120 and the pattern would start with an x.
    control->TimerSet(1, 120, nullptr);
    EXPECT_EQ("..x", FiringPattern(3));
    EXPECT_TRUE(control->TimerKill(1, nullptr));
    EXPECT_EQ(0, root->TimerCount());
    EXPECT_EQ("......", FiringPattern(6));
    EXPECT_FALSE(control->TimerKill(1, nullptr));
}

TEST_F(CtrlRootTimers, ATimerSetDuringAPassIsFirstCreditedAtTheNextPass)
{
    // The scroll bar's auto-repeat: timer 100 starts the 50 ms timer 101.
    control->onTimer = [this](int id) {
        if (id == 100) {
            control->TimerKill(100, nullptr);
            control->TimerSet(101, 50, nullptr);
        }
    };
    control->TimerSet(100, 40, nullptr);
    Pass();
    EXPECT_EQ(std::vector<int>{100}, control->fired);
    // Had 101 been credited in the pass that set it, it would reach 80 here and fire. It holds 40
    // instead and passes its 50 ms in the third pass.
    Pass();
    EXPECT_EQ(std::vector<int>{100}, control->fired);
    Pass();
    EXPECT_EQ((std::vector<int>{100, 101}), control->fired);
}

TEST_F(CtrlRootTimers, ATimerKilledInsideAnotherTimersCallIsNotCalledAgain)
{
    TimedCtrl* other = AddTimed(panel, SRect(20, 0, 10, 10));
    control->onTimer = [other](int) { other->TimerKill(2, nullptr); };
    // Both timers are due in the first pass. The test relies on the one set first being called
    // first, so that its hook kills the other before that one's turn.
    control->TimerSet(1, 40, nullptr);
    other->TimerSet(2, 40, nullptr);
    Pass();
    Pass();
    EXPECT_EQ((std::vector<int>{1, 1}), control->fired);
    EXPECT_TRUE(other->fired.empty());
}

TEST_F(CtrlRootTimers, TimersRunWhetherOrNotAnimateIsOn)
{
    root->SetAnimate(false);
    control->TimerSet(1, 40, nullptr);
    EXPECT_EQ("xx", FiringPattern(2));
}

TEST_F(CtrlRootTimers, AControlLeavingTheTreeOrDestroyedLosesItsTimers)
{
    // RemoveChild drops the tree's hold on the control, and fired is still read afterwards.
    VObjectRef<Ctrl> keep(control);
    control->TimerSet(1, 40, nullptr);
    panel->RemoveChild(control);
    EXPECT_EQ(0, root->TimerCount());
    EXPECT_EQ("..", FiringPattern(2));

    // A subtree leaving takes its descendants' timers with it.
    TimedCtrl* inner = AddTimed(panel, SRect(0, 0, 10, 10));
    inner->TimerSet(4, 40, nullptr);
    // Holding the panel also keeps inner readable once the subtree has left the root.
    VObjectRef<Ctrl> keepPanel(panel);
    root->RemoveChild(panel);
    EXPECT_EQ(0, root->TimerCount());
    Pass();
    EXPECT_TRUE(inner->fired.empty());
}

TEST_F(CtrlRootTimers, AControlThatLeavesTheTreeInsideItsOwnCallIsHeldUntilTheCallEnds)
{
    bool reached = false;
    // The test holds no reference, and this hook is itself a member of the control being removed.
    // The outcome goes into a local, because control must not be touched after the pass.
    control->onTimer = [this, &reached](int) {
        panel->RemoveChild(control);
        // Still alive: the root holds it for the call.
        reached = control->GetParent() == nullptr;
    };
    control->TimerSet(1, 40, nullptr);
    TimedCtrl* later = AddTimed(panel, SRect(20, 0, 10, 10));
    // Due in the same pass as the removal, this timer shows that the rest of the pass still runs.
    // It is also the one timer counted at the end.
    later->TimerSet(2, 40, nullptr);
    Pass();
    EXPECT_TRUE(reached);
    EXPECT_EQ(std::vector<int>{2}, later->fired);
    EXPECT_EQ(1, root->TimerCount());
}

} // namespace roottimertest
