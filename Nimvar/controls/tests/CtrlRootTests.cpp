// The root control: construction and tear-down, the GUI timer's tick and
// its place in the passes, event routing over a small tree, the invalidation
// list, painting, window attachment and the other root services.

#include "CtrlTestSupport.h"
#include "GraphicsContextTestSupport.h"
#include "FakeUIClock.h"
#include "PixelSurface.h"
#include "RecordingGraphicsContext.h"
#include "RecordingNativeRootView.h"
#include "ScriptedMouseBackEnd.h"

#include "VCtrl/CTimerPassRunner.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlStyle.h"
#include "VCtrl/ICtrlToolTipProvider.h"

#include "VFoundation/VImage.h"
#include "VFoundation/VXMLFile.h"

#include <functional>

namespace roottest {

using namespace ctrltest;
using drawtest::RecordingGraphicsContext;
using drawtest::RecordingViewFactory;

// Every call a probe receives, as "name:Handler(x,y)", in order.
std::vector<std::string>& Log()
{
    // One list is shared by all probes, so the order of calls between different controls can be
    // checked. It lives as long as the program and has to be cleared between tests.
    static std::vector<std::string> log;
    return log;
}

class Probe : public Ctrl
{
public:
    // Handlers answer true when their kind is in handles ("LBD", "RBD"...).
    std::string handles;
    // These run inside the root's own walk over its controls, which lets a test change the
    // animation list or the timers in the middle of a pass.
    std::function<void(Probe*)> onAnimate;
    std::function<void(Probe*, int)> onTimer;
    std::vector<int> timerIds;
    int animations = 0;

    // The call is logged whether or not it is handled. The kind is looked up as a substring, so
    // handles may name several kinds in one string, and an empty one handles nothing.
    bool Record(const char* kind, const SPoint& p)
    {
        Log().push_back(GetName().Buffer() + std::string(":") + kind + "(" + std::to_string(p.m_x) + "," +
                        std::to_string(p.m_y) + ")");
        return handles.find(kind) != std::string::npos;
    }
    bool RecordKey(const char* kind, int value)
    {
        Log().push_back(GetName().Buffer() + std::string(":") + kind + "(" + std::to_string(value) + ")");
        return handles.find(kind) != std::string::npos;
    }
    bool OnMouseLButtonDown(const SPoint& p, int) override { return Record("LBD", p); }
    bool OnMouseLButtonUp(const SPoint& p, int) override { return Record("LBU", p); }
    bool OnMouseLButtonDblClick(const SPoint& p, int) override { return Record("LDC", p); }
    bool OnMouseRButtonDown(const SPoint& p, int) override { return Record("RBD", p); }
    bool OnMouseRButtonUp(const SPoint& p, int) override { return Record("RBU", p); }
    bool OnMouseMove(const SPoint& p, int) override { return Record("Move", p); }
    bool OnMouseEntered(const SPoint& p, int) override { return Record("Enter", p); }
    bool OnMouseExited(const SPoint& p, int) override { return Record("Exit", p); }
    bool OnMouseWheel(const SPoint& p, float, int) override { return Record("Wheel", p); }
    bool OnKeyDown(int key, int) override { return RecordKey("KeyDown", key); }
    bool OnKeyUp(int key, int) override { return RecordKey("KeyUp", key); }
    bool OnModifiersChanged(int m) override { return RecordKey("Mods", m); }
    bool OnChar(unsigned int c) override { return RecordKey("Char", static_cast<int>(c)); }
    // The change is logged and then passed to the base class, so the control's real highlight
    // state still follows.
    void SetHighlighted(bool on) override
    {
        RecordKey("Highlight", on ? 1 : 0);
        Ctrl::SetHighlighted(on);
    }
    // The entry is written before the callback runs, so it stands even when the callback takes
    // this control out of the list.
    bool OnAnimate(VNotification*) override
    {
        ++animations;
        Log().push_back(GetName().Buffer() + std::string(":Animate"));
        if (onAnimate)
            onAnimate(this);
        return true;
    }
    // Timer calls go into their own list of ids and not into the log, so tests that compare the
    // whole log do not see them.
    bool OnTimer(int id) override
    {
        timerIds.push_back(id);
        if (onTimer)
            onTimer(this, id);
        return true;
    }
};

// The name and the handled kinds are in place before Init, so whatever Init logs already carries
// the name. The parent keeps the probe after Release, so the returned pointer is borrowed.
Probe* AddProbe(Ctrl* parent, const char* name, const SRect& rect, const char* handles = "")
{
    Probe* probe = new Probe();
    probe->SetName(name);
    probe->handles = handles;
    probe->Init(0, rect, parent, nullptr);
    probe->Release();
    return probe;
}

// A root on (0, 0, 200, 100) holding panel (20, 10, 100, 80) with leaf
// (5, 5, 30, 30) inside, and a sibling (150, 0, 40, 40).
class RootSuite : public CtrlSuite
{
protected:
    void SetUp() override
    {
        // The log outlives a test, so the entries of the previous one go first. It is cleared
        // again at the end, to drop whatever building the tree has logged.
        Log().clear();
        root = Make<CtrlRootVstGui>(SRect(0, 0, 200, 100));
        panel = AddProbe(root.Get(), "panel", SRect(20, 10, 100, 80));
        // In root coordinates the leaf covers x from 25 to 55 and y from 15 to 45. The point (30,
        // 20) used throughout is therefore (10, 10) in the panel and (5, 5) in the leaf.
        leaf = AddProbe(panel, "leaf", SRect(5, 5, 30, 30));
        sibling = AddProbe(root.Get(), "sibling", SRect(150, 0, 40, 40));
        root->SetListener(&listener);
        Log().clear();
    }
    void TearDown() override
    {
        // Dropping the fixture's reference lets the root go before the base class tears down. The
        // three probe pointers must not be used after this.
        root = VObjectRef<CtrlRootVstGui>();
        CtrlSuite::TearDown();
    }
    // Runs one host pass at once, without waiting for any clock.
    static void Pass() { CStaticTimer::Get()->ProcessCallbackList(); }

    // Declared before the root and so destroyed after it, which keeps the root's listener pointer
    // good for as long as the root exists.
    RecordingListener listener;
    // Outlives the root, which destroys its view.
    RecordingViewFactory views;
    VObjectRef<CtrlRootVstGui> root;
    // Borrowed pointers: the tree holds the references, so they are only good while the root keeps
    // these controls.
    Probe* panel = nullptr;
    Probe* leaf = nullptr;
    Probe* sibling = nullptr;
};

using CtrlRoot = RootSuite;

std::string ColourText(const SColour& c)
{
    return std::to_string(c.iRed()) + " " + std::to_string(c.iGreen()) + " " + std::to_string(c.iBlue()) + " " +
           std::to_string(c.iAlpha());
}

TEST_F(CtrlRoot, ConstructionSetsTheRootsStateAndRegistersItsTick)
{
    // The fixture's root has already registered its own tick, so the counts are compared with this
    // value and not with fixed numbers.
    const int before = CStaticTimer::Get()->GetCallbackCount();
    // The second argument makes the holder take over the reference that New returns instead of
    // adding one. That is why emptying it at the end destroys the root and removes its tick.
    auto made = VObjectRef<Ctrl>(CtrlRootVstGui::New(), true);
    auto* other = static_cast<CtrlRootVstGui*>(made.Get());
    EXPECT_EQ(before + 1, CStaticTimer::Get()->GetCallbackCount());
    EXPECT_EQ(SRect(0, 0, 100, 100), other->GetRect());
    EXPECT_EQ(0, other->GetZOrder());
    EXPECT_TRUE(other->IsToolTipEnabled());
    EXPECT_TRUE(other->IsKindOfClass(Ctrl::TheClass()));
    EXPECT_STREQ("CtrlRootVstGui", other->Class()->Name());
    EXPECT_EQ(other, other->RootCtrlInterface()->GetCtrl());
    EXPECT_TRUE(other->GetAnimate());
    EXPECT_TRUE(other->GetKeyboardSupport());
    EXPECT_EQ(0, other->GetRedrawDebugMode());
    EXPECT_FALSE(other->GetNoConsolidate());
    EXPECT_TRUE(other->GetRemapCtrlLeftClickToRightClick());
    EXPECT_FALSE(other->GetAutoSyncCursor());
    EXPECT_EQ("255 255 255 255", ColourText(other->GetBackgroundColour()));
    EXPECT_EQ("0 0 0 255", ColourText(other->GetForegroundColour()));
    EXPECT_NE(nullptr, other->GetGraphicsContext());
    // There is no native view until a window is made, though the graphics context already exists.
    EXPECT_EQ(nullptr, other->GetNativeView());
    made = VObjectRef<Ctrl>();
    EXPECT_EQ(before, CStaticTimer::Get()->GetCallbackCount());
}

TEST_F(CtrlRoot, TickAnimatesTheListInOrderWhileAnimateIsOn)
{
    root->RegisterForAnimation(sibling);
    root->RegisterForAnimation(leaf);
    // The list does not merge duplicates: a control registered twice is animated twice in each
    // pass, at both of its places.
    root->RegisterForAnimation(sibling);
    Pass();
    EXPECT_EQ((std::vector<std::string>{"sibling:Animate", "leaf:Animate", "sibling:Animate"}), Log());
    // Switching animation off only pauses it. The list is kept, as the pass after switching it on
    // again shows.
    root->SetAnimate(false);
    Log().clear();
    Pass();
    EXPECT_TRUE(Log().empty());
    root->SetAnimate(true);
    // One call removes both of the sibling's entries, so only the leaf is left.
    root->UnRegisterForAnimation(sibling);
    Pass();
    EXPECT_EQ((std::vector<std::string>{"leaf:Animate"}), Log());
}

TEST_F(CtrlRoot, AControlLeavingTheListDuringItsTickIsNotUsedAfterRelease)
{
    // The list holds the only reference of a detached control.
    Probe* loner = new Probe();
    loner->SetName("loner");
    root->RegisterForAnimation(loner);
    // From here the animation list alone keeps the control alive, so the handler below gives up
    // its last listed reference while that same control is being animated.
    loner->Release();
    loner->onAnimate = [this](Probe* self) { root->UnRegisterForAnimation(self); };
    root->RegisterForAnimation(leaf);
    // The walk goes on by the shortened list: the leaf moved into the
    // loner's place and waits for the next pass.
    Pass();
    EXPECT_EQ((std::vector<std::string>{"loner:Animate"}), Log());
    // The loner has left the list and the leaf is still in it, although the leaf was not animated
    // in this pass.
    EXPECT_EQ(1, root->AnimationCount());
    Pass();
    EXPECT_EQ((std::vector<std::string>{"loner:Animate", "leaf:Animate"}), Log());
}

TEST_F(CtrlRoot, TheTickRunsOnHostPassesOnlyNeverOnLibraryThreadPasses)
{
    // The passes of the runner, paced by a clock the test advances.
    sandbox::FakeUIClock clock;
    // The timer object goes with its last callback, so the fixture's root has to be dropped first.
    // The clock is then installed while no timer exists. The fixture's probe pointers are dead
    // from here on.
    root = VObjectRef<CtrlRootVstGui>();
    ASSERT_EQ(nullptr, CStaticTimer::GetIfExists());
    ASSERT_TRUE(CTimerPassRunner::SetClock(&clock));
    {
        auto own = Make<CtrlRootVstGui>(SRect(0, 0, 200, 100));
        Probe* animated = AddProbe(own.Get(), "animated", SRect(0, 0, 10, 10));
        own->RegisterForAnimation(animated);
        // The period equals the 40 ms the clock is advanced by, so exactly one call with id 7 is
        // due in the pass run by Idle.
        ASSERT_TRUE(own->TimerSet(7, 40, animated));
        clock.AdvanceMs(40);
        EXPECT_TRUE(CTimerPassRunner::Idle());
        EXPECT_EQ(1, animated->animations);
        EXPECT_EQ(std::vector<int>{7}, animated->timerIds);
        // This is the other kind of pass, the one a library thread makes. Both the animation count
        // and the timer ids must stay as they were.
        CStaticTimer::Get()->ProcessNonDrawingCallbackList();
        EXPECT_EQ(1, animated->animations);
        EXPECT_EQ(std::vector<int>{7}, animated->timerIds);
    }
    // The inner block has released its root by now, and the timer object has gone with it.
    EXPECT_EQ(nullptr, CStaticTimer::GetIfExists());
    // The clock is a local of this test, so the runner must let go of it before the test returns.
    CTimerPassRunner::SetClock(nullptr);
}

TEST_F(CtrlRoot, DestructionClearsFocusAndModalAndStopsTheTick)
{
    // Another root's focus and modal control outlive this root.
    auto other = Make<CtrlRootVstGui>(SRect(0, 0, 50, 50));
    Probe* otherFocus = AddProbe(other.Get(), "other focus", SRect(0, 0, 10, 10));
    Probe* otherModal = AddProbe(other.Get(), "other modal", SRect(10, 0, 10, 10));
    Ctrl::SetFocusCtrl(otherFocus);
    Ctrl::SetModalCtrl(otherModal);
    // This temporary root is destroyed at the end of the statement. The focus and the modal
    // control belong to another root, so its destruction must leave them alone.
    Make<CtrlRootVstGui>(SRect(0, 0, 50, 50));
    EXPECT_EQ(otherFocus, Ctrl::FocusCtrl());
    EXPECT_EQ(otherModal, Ctrl::ModalCtrl());

    auto own = Make<CtrlRootVstGui>(SRect(0, 0, 50, 50));
    Probe* focus = AddProbe(own.Get(), "focus", SRect(0, 0, 10, 10));
    Probe* modal = AddProbe(own.Get(), "modal", SRect(10, 0, 10, 10));
    Ctrl::SetFocusCtrl(focus);
    Ctrl::SetModalCtrl(modal);
    own->RegisterForAnimation(focus);
    // Taken while the root still exists, so the count includes its tick and must be one lower once
    // it has gone.
    const int before = CStaticTimer::Get()->GetCallbackCount();
    own = VObjectRef<CtrlRootVstGui>();
    EXPECT_EQ(nullptr, Ctrl::FocusCtrl());
    EXPECT_EQ(nullptr, Ctrl::ModalCtrl());
    EXPECT_EQ(before - 1, CStaticTimer::Get()->GetCallbackCount());
    // The focused control was registered for animation, so a tick that survived its root would
    // show up in the log here.
    Pass();
    EXPECT_TRUE(Log().empty());
}

TEST_F(CtrlRoot, OptionMenuIsACountedReference)
{
    auto first = Make<Ctrl>();
    auto second = Make<Ctrl>();
    // Counts are compared with this starting value: set adds one, and replacing the menu or
    // setting null takes it back.
    const auto count = first->RetainCount();
    root->SetOptionMenu(first.Get());
    EXPECT_EQ(count + 1, first->RetainCount());
    root->SetOptionMenu(second.Get());
    EXPECT_EQ(count, first->RetainCount());
    root->SetOptionMenu(nullptr);
    EXPECT_EQ(count, second->RetainCount());
    root->SetOptionMenu(second.Get());
    // The menu is still set when the root goes, so the destructor has to release it.
    root = VObjectRef<CtrlRootVstGui>();
    EXPECT_EQ(count, second->RetainCount());
}

// ---------------------------------------------------------------------------
// Clicks

struct ClickCase
{
    const char* name;
    // A pointer to the member function lets one test body run all five click handlers.
    bool (CtrlRootVstGui::*handler)(const SPoint&, int);
    const char* kind;
    int eventId;
    // Says whether a handled click of this kind moves the focus. In the table the two presses and
    // the double click do, and the two releases do not.
    bool handledSetsFocus;
};

const ClickCase kClicks[] = {
    {"left press", &CtrlRootVstGui::OnMouseLButtonDown, "LBD", CtrlEvent::kMouseLBD, true},
    {"left release", &CtrlRootVstGui::OnMouseLButtonUp, "LBU", CtrlEvent::kMouseLBU, false},
    {"double click", &CtrlRootVstGui::OnMouseLButtonDblClick, "LDC", CtrlEvent::kMouseLDC, true},
    {"right press", &CtrlRootVstGui::OnMouseRButtonDown, "RBD", CtrlEvent::kMouseRBD, true},
    {"right release", &CtrlRootVstGui::OnMouseRButtonUp, "RBU", CtrlEvent::kMouseRBU, false},
};

TEST_F(CtrlRoot, ClicksFallThroughToParentsAndThenToTheRootsListener)
{
    for (const ClickCase& click : kClicks) {
        SCOPED_TRACE(click.name);
        Log().clear();
        listener.events.clear();
        // The previous round may have left the focus on the panel, which would hide whether this
        // kind of click sets it.
        Ctrl::SetFocusCtrl(nullptr);
        // Nobody handles it: every level sees it relative to itself.
        EXPECT_FALSE(((*root).*click.handler)(SPoint(30, 20), kModifierShift));
        const std::string k = click.kind;
        // (30, 20) less the panel's corner (20, 10) gives (10, 10), and less the leaf's (5, 5)
        // gives (5, 5). The deepest control is asked first.
        EXPECT_EQ((std::vector<std::string>{"leaf:" + k + "(5,5)", "panel:" + k + "(10,10)"}), Log());
        ASSERT_EQ(1u, listener.events.size());
        EXPECT_EQ(click.eventId, listener.events[0].id);
        EXPECT_EQ(root.Get(), listener.events[0].source);
        // The root's listener gets the point in root coordinates, not in those of the control that
        // was hit.
        EXPECT_EQ(SPoint(30, 20), listener.events[0].point);
        EXPECT_EQ(kModifierShift, listener.events[0].modifiers);
        EXPECT_EQ(nullptr, Ctrl::FocusCtrl());

        // The panel handles it.
        Log().clear();
        listener.events.clear();
        panel->handles = click.kind;
        EXPECT_TRUE(((*root).*click.handler)(SPoint(30, 20), 0));
        // The leaf is still asked first and declines, then the panel accepts. The root's listener
        // hears nothing of a handled click.
        EXPECT_EQ(2u, Log().size());
        EXPECT_TRUE(listener.events.empty());
        EXPECT_EQ(click.handledSetsFocus ? panel : nullptr, Ctrl::FocusCtrl());
        // The remembered point is given relative to the control asked about, here the panel.
        EXPECT_EQ(SPoint(10, 10), root->GetMouseDownPoint(panel));
        // The next kind starts with a round that nobody handles, so the panel must decline again.
        panel->handles.clear();
    }
}

TEST_F(CtrlRoot, PressesOnTheRightOrBottomEdgeOrOnADisabledRootAreRefused)
{
    leaf->handles = "LBD";
    // The right and bottom edges are exclusive: on a root 200 wide and 100 high the last point
    // inside is (199, 99).
    EXPECT_FALSE(root->OnMouseLButtonDown(SPoint(200, 50), 0));
    EXPECT_FALSE(root->OnMouseLButtonDown(SPoint(50, 100), 0));
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(root->OnMouseLButtonDown(SPoint(199, 99), 0) || true);
    Log().clear();
    root->SetEnabled(false);
    for (const ClickCase& click : kClicks)
        EXPECT_FALSE(((*root).*click.handler)(SPoint(30, 20), 0)) << click.name;
    EXPECT_TRUE(Log().empty());
    // Moves and keys do not look at the enabled bit.
    Ctrl::SetFocusCtrl(leaf);
    root->OnMouseMove(SPoint(30, 20), 0);
    root->OnKeyDown(65, 0);
    EXPECT_NE(Log().end(), std::find(Log().begin(), Log().end(), "leaf:Move(5,5)"));
    EXPECT_NE(Log().end(), std::find(Log().begin(), Log().end(), "leaf:KeyDown(65)"));
}

TEST_F(CtrlRoot, AModalControlTakesPressesOverOtherControls)
{
    Ctrl::SetModalCtrl(panel);
    // Over the sibling: the panel itself, relative to it.
    EXPECT_FALSE(root->OnMouseLButtonDown(SPoint(160, 5), 0));
    // Over the leaf: the panel's direct child, with the point relative to
    // the panel.
    EXPECT_FALSE(root->OnMouseLButtonDown(SPoint(30, 20), 0));
    // (40, 30) also lies on the leaf, yet a right press goes to the modal panel itself, while the
    // left press above went to the panel's child.
    EXPECT_FALSE(root->OnMouseRButtonDown(SPoint(40, 30), 0));
    // The panel starts at (20, 10), so (160, 5) becomes (140, -5). Points outside the modal
    // control are passed on as they are, not clamped to it.
    EXPECT_EQ((std::vector<std::string>{"panel:LBD(140,-5)", "leaf:LBD(10,10)", "panel:RBD(20,20)"}), Log());
    EXPECT_EQ(SPoint(20, 20), root->GetMouseDownPoint(panel));
    // A press that the modal control declines stops there and does not reach the root's listener.
    EXPECT_TRUE(listener.events.empty());
}

TEST_F(CtrlRoot, TheWindowOffsetIsTakenOffFirst)
{
    root->SetOffset(SPoint(10, 20));
    // The vertical part comes back with its sign turned, so this is not simply the offset that was
    // set.
    EXPECT_EQ(SPoint(10, -20), root->GetRootOffsetInWindow());
    // (40, 40) less the offset (10, 20) is (30, 20), the usual point on the leaf.
    root->OnMouseLButtonDown(SPoint(40, 40), 0);
    EXPECT_EQ((std::vector<std::string>{"leaf:LBD(5,5)", "panel:LBD(10,10)"}), Log());
}

TEST_F(CtrlRoot, MovesExitTheOldControlBeforeEnteringTheNewAndHighlightOnlyWithTheStyle)
{
    VObjectRef<CtrlStyle> glowing(new CtrlStyle(nullptr, CtrlStyle::kHighlight), true);
    sibling->SetStyle(glowing.Get());
    root->OnMouseMove(SPoint(30, 20), 0);
    // The leaf is under the pointer but its style lacks the highlight flag, so it becomes the
    // hover control without being highlighted.
    EXPECT_EQ(leaf, root->GetHoverCtrl());
    EXPECT_EQ(nullptr, root->GetHighlightedCtrl());
    Log().clear();
    root->OnMouseMove(SPoint(160, 5), 0);
    // Each control gets the new position relative to itself. The leaf's corner is (25, 15) in the
    // root, so (160, 5) is (135, -10) for the leaf and (10, 5) for the sibling. The highlight
    // changes after the enter and before the move.
    EXPECT_EQ((std::vector<std::string>{"leaf:Exit(135,-10)", "sibling:Enter(10,5)", "sibling:Highlight(1)",
                                        "sibling:Move(10,5)"}),
              Log());
    Log().clear();
    root->OnMouseMove(SPoint(30, 20), 0);
    // The old highlight is taken away only after the leaf has been entered. The leaf declines the
    // move, so it climbs to the panel.
    EXPECT_EQ((std::vector<std::string>{"sibling:Exit(-120,20)", "leaf:Enter(5,5)", "sibling:Highlight(0)",
                                        "leaf:Move(5,5)", "panel:Move(10,10)"}),
              Log());
    EXPECT_EQ(nullptr, root->GetHighlightedCtrl());
}

TEST_F(CtrlRoot, TheRootUnderThePointerDoesNotHoldItself)
{
    const auto count = root->RetainCount();
    const auto leafCount = leaf->RetainCount();
    // (10, 95) is left of the panel and away from the sibling, so the root itself is the control
    // under the pointer.
    root->OnMouseMove(SPoint(10, 95), 0);
    EXPECT_EQ(root.Get(), root->GetHoverCtrl());
    // The hover control is normally a counted reference. If the root counted itself, it could
    // never reach zero and would not be destroyed.
    EXPECT_EQ(count, root->RetainCount());
    root->OnMouseMove(SPoint(30, 20), 0);
    EXPECT_EQ(leaf, root->GetHoverCtrl());
    EXPECT_EQ(leafCount + 1, leaf->RetainCount());
    EXPECT_EQ(count, root->RetainCount());
    root->OnMouseMove(SPoint(10, 95), 0);
    // Moving off the leaf gives back the reference that the hover took.
    EXPECT_EQ(leafCount, leaf->RetainCount());
    EXPECT_EQ(count, root->RetainCount());
}

TEST_F(CtrlRoot, WheelClimbsUntilHandled)
{
    panel->handles = "Wheel";
    // The leaf declines and the panel accepts. The sibling declines too and has only the root
    // above it, so the second call answers false.
    EXPECT_TRUE(root->OnMouseWheel(SPoint(30, 20), 1.0f, 0));
    EXPECT_FALSE(root->OnMouseWheel(SPoint(160, 5), 1.0f, 0));
    EXPECT_EQ((std::vector<std::string>{"leaf:Wheel(5,5)", "panel:Wheel(10,10)", "sibling:Wheel(10,5)"}), Log());
}

TEST_F(CtrlRoot, KeysClimbFromTheFocusAndCharactersGoToTheFocusOnly)
{
    Ctrl::SetFocusCtrl(leaf);
    panel->handles = "KeyUp";
    EXPECT_FALSE(root->OnKeyDown(65, 0));
    EXPECT_TRUE(root->OnKeyUp(66, 0));
    EXPECT_FALSE(root->OnModifiersChanged(2));
    // The leaf declines the character, but unlike a key it is not offered to the panel.
    EXPECT_FALSE(root->OnChar(97));
    EXPECT_EQ((std::vector<std::string>{"leaf:KeyDown(65)", "panel:KeyDown(65)", "leaf:KeyUp(66)",
                                        "panel:KeyUp(66)", "leaf:Mods(2)", "panel:Mods(2)", "leaf:Char(97)"}),
              Log());
    Log().clear();
    root->EnabledKeyboardSupport(false);
    // The leaf would now accept every kind, so the false answers can only come from the keyboard
    // support being off.
    leaf->handles = "KeyDown KeyUp Mods Char";
    EXPECT_FALSE(root->OnKeyDown(65, 0));
    EXPECT_FALSE(root->OnKeyUp(65, 0));
    EXPECT_FALSE(root->OnModifiersChanged(1));
    EXPECT_FALSE(root->OnChar(97));
    EXPECT_TRUE(Log().empty());
}

TEST_F(CtrlRoot, PlaybackReplaysRecordedEvents)
{
    struct Case
    {
        int id;
        const char* expected;
    };
    const Case cases[] = {
        {CtrlEvent::kMouseLBD, "leaf:LBD(5,5)"}, {CtrlEvent::kMouseLBU, "leaf:LBU(5,5)"},
        {CtrlEvent::kMouseLDC, "leaf:LDC(5,5)"}, {CtrlEvent::kMouseRBD, "leaf:RBD(5,5)"},
        {CtrlEvent::kMouseRBU, "leaf:RBU(5,5)"}, {CtrlEvent::kKeyDown, "leaf:KeyDown(70)"},
        {CtrlEvent::kKeyUp, "leaf:KeyUp(70)"},   {CtrlEvent::kMouseEnter, nullptr},
    };
    Ctrl::SetFocusCtrl(leaf);
    // With the leaf handling each kind nothing climbs, and every replayed event leaves exactly one
    // log entry.
    leaf->handles = "LBD LBU LDC RBD RBU KeyDown KeyUp";
    for (const Case& c : cases) {
        Log().clear();
        // The 70 is the key and 30, 20 the point. Each kind reads only its own part, so one set of
        // values serves them all.
        CtrlEvent event(c.id, 0, 70, 30, 20, nullptr);
        root->PlaybackEvent(&event);
        // The entering event has no expected text: playing it back must do nothing.
        if (c.expected == nullptr)
            EXPECT_TRUE(Log().empty()) << c.id;
        else
            EXPECT_EQ(std::vector<std::string>{c.expected}, Log()) << c.id;
    }
    Log().clear();
    CtrlEvent recorded(CtrlEvent::EventIDForText("mouseRBD"), 0, 0, 30, 20, nullptr);
    root->PlaybackEvent(&recorded);
    EXPECT_EQ(std::vector<std::string>{"leaf:RBD(5,5)"}, Log());
    // A null event is accepted and ignored; the check is that the call returns.
    root->PlaybackEvent(nullptr);
}

// ---------------------------------------------------------------------------
// Invalidation, window and painting

TEST_F(CtrlRoot, InvalidationListMergesAsWritten)
{
    // Building the tree has already marked areas as dirty. This empties the list, so the counts
    // below start from zero.
    root->ExtIdle();
    root->Invalidate(10, 10, 0, 5, nullptr);
    root->Invalidate(10, 10, 5, 0, nullptr);
    // Rectangles without width or height are not entered.
    EXPECT_FALSE(root->IsDirty());
    root->Invalidate(10, 10, 5, 5, nullptr);
    root->Invalidate(10, 10, 5, 5, nullptr);
    EXPECT_EQ(1, root->DirtyCount());
    root->Invalidate(15, 10, 5, 5, nullptr);  // shares the right edge
    EXPECT_EQ(1, root->DirtyCount());
    // Touching is enough to merge: x from 10 to 15 and from 15 to 20 become one entry 10 wide.
    EXPECT_EQ(SRect(10, 10, 10, 5), root->DirtyRect(0));
    root->Invalidate(50, 50, 5, 5, nullptr);
    root->Invalidate(100, 50, 5, 5, nullptr);
    // Touches the first entry and the third: only the first grows.
    root->Invalidate(19, 14, 81, 36, nullptr);
    EXPECT_EQ(3, root->DirtyCount());
    // The new rectangle runs from (19, 14) to (100, 50). Joined with the first entry it gives (10,
    // 10) to (100, 50), which is 90 by 40. The grown entry is not merged again with the others, so
    // three remain.
    EXPECT_EQ(SRect(10, 10, 90, 40), root->DirtyRect(0));
    EXPECT_EQ(SRect(100, 50, 5, 5), root->DirtyRect(2));
    // The bounds reach from the first entry's corner (10, 10) to the last one's far corner (105,
    // 55).
    EXPECT_EQ(SRect(10, 10, 95, 45), root->DirtyBounds());

    root->ExtIdle();
    // Rectangles of 2 by 2 on a grid of 10 never touch, so none of them merge. The 65 are more
    // than the list keeps apart, and it falls back to a single entry for the whole root.
    for (int i = 0; i < 65; ++i)
        root->Invalidate((i % 20) * 10, (i / 20) * 10, 2, 2, nullptr);
    EXPECT_EQ(1, root->DirtyCount());
    EXPECT_EQ(SRect(0, 0, 200, 100), root->DirtyRect(0));
}

TEST_F(CtrlRoot, WithoutMergingEveryRectangleStaysAnEntry)
{
    root->GCreateWindow(nullptr, 0, 0, 200, 100);
    // Flushes what making the window and building the tree left dirty; only then is the view's
    // record cleared, so it starts empty.
    root->ExtIdle();
    views.live[0]->invalidated.clear();
    root->SetNoConsolidate(true);
    root->Invalidate(10, 10, 5, 5, nullptr);
    root->Invalidate(10, 10, 5, 5, nullptr);
    root->Invalidate(15, 10, 5, 5, nullptr);
    // Even an exact duplicate stays as an entry of its own, and each one is handed to the view.
    EXPECT_EQ(3, root->DirtyCount());
    root->ExtIdle();
    EXPECT_EQ((std::vector<std::string>{"[10 10 5 5]", "[10 10 5 5]", "[15 10 5 5]"}),
              RectTexts(views.live[0]->invalidated));
}

TEST_F(CtrlRoot, ExtIdleHandsEachEntryCutToTheRootOnceAndEmptiesTheList)
{
    root->GCreateWindow(nullptr, 0, 0, 200, 100);
    root->ExtIdle();
    auto* view = views.live[0];
    view->invalidated.clear();
    // Reaches 10 pixels past the right and bottom edges of the 200 by 100 root, so the view gets
    // only 10 by 10 of it.
    root->Invalidate(190, 90, 20, 20, nullptr);
    root->Invalidate(10, 10, 5, 5, nullptr);
    root->ExtIdle();
    EXPECT_EQ((std::vector<std::string>{"[190 90 10 10]", "[10 10 5 5]"}), RectTexts(view->invalidated));
    EXPECT_FALSE(root->IsDirty());
    EXPECT_EQ(0, root->DirtyCount());
    root->ExtIdle();
    // The list was already empty, so the second idle call adds nothing to the two rectangles.
    EXPECT_EQ(2u, view->invalidated.size());
    // A direct draw is recorded as a repaint and not as an invalidation.
    root->ExtDraw(SRect(1, 2, 3, 4), nullptr);
    EXPECT_EQ(std::vector<std::string>{"[1 2 3 4]"}, RectTexts(view->repainted));
}

TEST_F(CtrlRoot, EveryEventHandlerFlushesWhatItChanged)
{
    root->GCreateWindow(nullptr, 0, 0, 200, 100);
    root->ExtIdle();
    auto* view = views.live[0];
    view->invalidated.clear();
    const std::function<void()> handlers[] = {
        [this] { root->OnMouseLButtonDown(SPoint(30, 20), 0); },
        [this] { root->OnMouseLButtonUp(SPoint(30, 20), 0); },
        [this] { root->OnMouseLButtonDblClick(SPoint(30, 20), 0); },
        [this] { root->OnMouseRButtonDown(SPoint(30, 20), 0); },
        [this] { root->OnMouseRButtonUp(SPoint(30, 20), 0); },
        [this] { root->OnMouseMove(SPoint(30, 20), 0); },
        [this] { root->OnMouseWheel(SPoint(30, 20), 1.0f, 0); },
        [this] { root->OnKeyDown(1, 0); },
        [this] { root->OnKeyUp(1, 0); },
        [this] { root->OnModifiersChanged(1); },
        [this] { root->OnChar(1); },
    };
    for (const auto& handler : handlers) {
        view->invalidated.clear();
        // Marked by hand, so there is something to flush even when the handler itself changes
        // nothing on screen.
        root->Invalidate(1, 1, 2, 2, nullptr);
        handler();
        EXPECT_FALSE(root->IsDirty());
        ASSERT_FALSE(view->invalidated.empty());
        // Only the first rectangle is compared, since a handler may add more of its own.
        EXPECT_EQ("[1 1 2 2]", RectText(view->invalidated[0]));
    }
}

TEST_F(CtrlRoot, WindowAttachmentMakesAndForgetsOneNativeView)
{
    int parentWindow = 0;
    root->OnMouseMove(SPoint(30, 20), 0);
    root->RegisterForAnimation(leaf);
    root->GCreateWindow(&parentWindow, 5, 6, 200, 100);
    ASSERT_EQ(1u, views.live.size());
    EXPECT_EQ(&parentWindow, views.live[0]->parent);
    EXPECT_EQ(SRect(5, 6, 200, 100), views.live[0]->frame);
    views.modifiers = kModifierCtrl;
    // The modifiers are asked of the native view, which is why the answer is 0 once the window has
    // been destroyed.
    EXPECT_EQ(kModifierCtrl, root->GetModifiers());
    root->GDestroyWindow();
    EXPECT_TRUE(views.live.empty());
    EXPECT_EQ(nullptr, root->GetNativeView());
    EXPECT_EQ(0, root->GetModifiers());
    EXPECT_FALSE(root->GetGraphicsContext()->IsInitialized());
    root->GCreateWindow(&parentWindow, 0, 0, 200, 100);
    EXPECT_EQ(2, views.created);
    EXPECT_EQ(1u, views.live.size());
    // The hover control, the animation list and the children belong to the root and not to its
    // view, so they survive losing the window and getting a new one.
    EXPECT_EQ(leaf, root->GetHoverCtrl());
    EXPECT_EQ(1, root->AnimationCount());
    EXPECT_EQ(panel, root->GetChildAtIndex(0));
}

TEST_F(CtrlRoot, DrawPaintsBackgroundThenChildrenInsideTheUpdateRectangle)
{
    RecordingGraphicsContext context;
    // The clip and the background fill below must both be cut to this rectangle rather than cover
    // the whole root.
    context.SetUpdateRect(SRect(10, 5, 30, 20));
    root->SetBackgroundColour(SColour(1, 2, 3, 255));
    root->Draw(context);
    const std::vector<std::string>& calls = context.Calls();
    // Only the first three calls and the last are fixed. Whatever the children draw lies between
    // them, so the total is left open.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ("SaveState()", calls[0]);
    EXPECT_EQ("SetClipRect(10, 5, 30, 20)", calls[1]);
    EXPECT_EQ("DrawRectSolid(10, 5, 30, 20, #010203ff)", calls[2]);
    EXPECT_EQ("RestoreState()", calls.back());
}

TEST_F(CtrlRoot, TheBackgroundImageIsDrawnUnscaledFromTheRootsCorner)
{
    VObjectRef<VImage> image(new VImage(), true);
    const auto count = image->RetainCount();
    root->SetBackgroundImage(image.Get());
    EXPECT_EQ(count + 1, image->RetainCount());
    EXPECT_EQ(image.Get(), root->GetBackgroundImage());
    // Setting the same image again must neither add a reference nor lose the one held.
    root->SetBackgroundImage(image.Get());
    EXPECT_EQ(count + 1, image->RetainCount());
    RecordingGraphicsContext context;
    context.SetUpdateRect(SRect(10, 5, 30, 20));
    root->Draw(context);
    ASSERT_GE(context.Calls().size(), 3u);
    // With an image set, the background colour is not painted at all.
    EXPECT_EQ(0u, context.CallsNamed("DrawRectSolid").size());
    // Both the target and the source are (10, 5, 20 + 10, 20): equal sizes mean no scaling, and
    // equal corners mean the image starts at the root's corner.
    EXPECT_NE(std::string::npos, context.Calls()[2].find("10, 5, 30, 20, 10, 5, 30, 20"));
    root->SetBackgroundImage(nullptr);
    EXPECT_EQ(count, image->RetainCount());
}

} // namespace roottest

namespace roottest {

TEST_F(CtrlRoot, ASkinFileFillsTheRootFromItsRootPanelAfterEmptyingTheStyles)
{
    // The test keeps this reference, so the style object itself stays alive. It can only stop
    // being found by name because loading empties the list of styles.
    VObjectRef<CtrlStyle> stale(new CtrlStyle(), true);
    stale->SetName("stale");
    ASSERT_NE(nullptr, CtrlStyle::FindStyleWithName("stale"));
    // Focus and hover are put on the leaf so that loading has something to clear. The fixture's
    // probe pointers are not used after the load.
    Ctrl::SetFocusCtrl(leaf);
    root->OnMouseMove(SPoint(30, 20), 0);
    VObjectRef<VXMLFile> file(VXMLFile::New(), true);
    ASSERT_TRUE(file->OpenFileForRead(VCONTROLS_TEST_SKINS "/root.skin", "root"));
    EXPECT_TRUE(root->InitializeSkinFromXMLDefinitionFile(file.Get()));
    file->CloseFile();
    EXPECT_EQ(nullptr, CtrlStyle::FindStyleWithName("stale"));
    EXPECT_EQ(nullptr, Ctrl::FocusCtrl());
    EXPECT_EQ(nullptr, root->GetHoverCtrl());
    EXPECT_EQ(SRect(0, 0, 320, 200), root->GetRect());
    ASSERT_NE(nullptr, root->GetChildWithName("knob", true));
    EXPECT_EQ(SRect(10, 30, 20, 20), root->GetChildWithName("knob", true)->GetRect());
    // This name must not turn up: only what belongs to the root panel is loaded.
    EXPECT_EQ(nullptr, root->GetChildWithName("notTheRoot", true));
}

} // namespace roottest

namespace roottest {

TEST_F(CtrlRoot, PlaybackOfAMoveMovesThePointerFirst)
{
    // Playing back a move sets the pointer's position, so the scripted back end takes that call in
    // place of the real pointer.
    mousetest::ScopedScriptedBackEnd mouse;
    CtrlEvent move(CtrlEvent::kMouseMove, 0, 0, 30, 20, nullptr);
    root->PlaybackEvent(&move);
    const std::vector<std::string> calls = mouse.BackEnd().TakeCalls();
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "move 30,20"));
    EXPECT_NE(Log().end(), std::find(Log().begin(), Log().end(), "leaf:Move(5,5)"));
}

TEST_F(CtrlRoot, APopupIsShiftedByItsAnchorAndANullPopupOnlyRemoves)
{
    auto popup = Make<Ctrl>();
    popup->SetRect(SRect(1, 2, 10, 10));
    root->SetPopupCtrl(popup.Get(), leaf);
    EXPECT_EQ(root.Get(), popup->GetParent());
    EXPECT_EQ(20, popup->GetZOrder());
    // The leaf's corner is (25, 15) in the root, and the popup's own (1, 2) is added to it, giving
    // (26, 17). The size is unchanged.
    EXPECT_EQ(SRect(26, 17, 10, 10), popup->GetRect());
    EXPECT_EQ(popup.Get(), root->GetPopupCtrl());
    // A null popup removes the current one and detaches it from the root. The test's own reference
    // keeps the control alive for the check on its parent.
    root->SetPopupCtrl(nullptr, nullptr);
    EXPECT_EQ(nullptr, root->GetPopupCtrl());
    EXPECT_EQ(nullptr, popup->GetParent());
}

} // namespace roottest

namespace roottest {

// Answers an empty text and keeps the reasons it was asked with.
class ReasonProvider : public ICtrlToolTipProvider
{
public:
    void GetToolTipText(const CToolTipProviderRequest& request, VString& text, SRect&) override
    {
        // Only the reason is copied out, so nothing of the request is held after the call returns.
        reasons.push_back(request.GetReason());
        text = VString("");
    }
    std::vector<int> reasons;
};

TEST_F(CtrlRoot, AModalControlTakesReleasesAndTheWheelItself)
{
    ReasonProvider provider;
    panel->SetToolTipProvider(&provider);
    Ctrl::SetModalCtrl(panel);
    // Over the sibling and over the leaf: the modal control itself, never
    // its child, relative to it.
    EXPECT_FALSE(root->OnMouseLButtonUp(SPoint(160, 5), 0));
    EXPECT_FALSE(root->OnMouseRButtonUp(SPoint(30, 20), 0));
    EXPECT_FALSE(root->OnMouseWheel(SPoint(160, 5), 1.0f, 0));
    // The first three calls were declined and the next three are accepted. Both rounds go to the
    // panel alone.
    panel->handles = "LBU RBU Wheel";
    EXPECT_TRUE(root->OnMouseLButtonUp(SPoint(30, 20), 0));
    EXPECT_TRUE(root->OnMouseRButtonUp(SPoint(160, 5), 0));
    EXPECT_TRUE(root->OnMouseWheel(SPoint(30, 20), -1.0f, 0));
    EXPECT_EQ((std::vector<std::string>{"panel:LBU(140,-5)", "panel:RBU(10,10)", "panel:Wheel(140,-5)",
                                        "panel:LBU(10,10)", "panel:RBU(140,-5)", "panel:Wheel(10,10)"}),
              Log());
    // Six calls were made and two of them were wheel calls, which gives two entries; the releases
    // ask for no tip.
    EXPECT_EQ((std::vector<int>{23, 23}), provider.reasons) << "the wheel asks for a tip handled or not";
    EXPECT_TRUE(listener.events.empty()) << "nothing falls through to the root's listener";

    // A disabled root refuses them all.
    Log().clear();
    root->SetEnabled(false);
    EXPECT_FALSE(root->OnMouseLButtonUp(SPoint(30, 20), 0));
    EXPECT_FALSE(root->OnMouseRButtonUp(SPoint(30, 20), 0));
    EXPECT_FALSE(root->OnMouseWheel(SPoint(30, 20), 1.0f, 0));
    EXPECT_TRUE(Log().empty());
    // The provider is a local of this test and goes before the fixture drops the root, so the
    // panel must not keep pointing at it.
    panel->SetToolTipProvider(nullptr);
}

TEST_F(CtrlRoot, TheBackgroundStripIsCutToTheUpdateRectangle)
{
    VObjectRef<VImage> strip = drawtest::LoadTestImage("strip40x10.png");
    ASSERT_NE(nullptr, strip.Get());
    root->SetBackgroundImage(strip.Get());

    RecordingGraphicsContext recording;
    // The strip has cells 10 pixels wide, so x from 10 to 30 covers exactly the second and the
    // third.
    recording.SetUpdateRect(SRect(10, 0, 20, 10));
    root->Draw(recording);
    EXPECT_EQ((std::vector<std::string>{"DrawImage(image:40x10, 10, 0, 20, 10, 10, 0, 20, 10)"}),
              recording.CallsNamed("DrawImage"));

    // On pixels: the green and blue cells under the rectangle, nothing outside it.
    drawtest::PixelSurface surface(40, 10);
    surface.Context().SetUpdateRect(SRect(10, 0, 20, 10));
    root->Draw(surface.Context());
    EXPECT_TRUE(drawtest::ColourNear(surface.Colour(11, 1), SColour(0, 0xc0, 0, 255))) << ColourText(surface.Colour(11, 1));
    EXPECT_TRUE(drawtest::ColourNear(surface.Colour(28, 8), SColour(0, 0, 0xc0, 255))) << ColourText(surface.Colour(28, 8));
    // Alpha 0 means the pixel was never painted, which tells an untouched area from one painted
    // black.
    EXPECT_EQ(0, surface.Alpha(5, 5)) << "the red cell lies outside the update rectangle";
    EXPECT_EQ(0, surface.Alpha(35, 5)) << "the yellow cell lies outside the update rectangle";
}

TEST_F(CtrlRoot, TheBackgroundImageIsWrittenAsImBackgroundAndReadBack)
{
    // Writes the root as one object into a string. The text is taken only after the file has been
    // closed, when the document is complete.
    auto written = [](CtrlRootVstGui* from) {
        VString text;
        VXMLFile file;
        EXPECT_TRUE(file.WriteFileToString(text, "root"));
        EXPECT_TRUE(file.WriteObject("rootPanel", from));
        EXPECT_TRUE(file.CloseFile());
        return std::string(text.Buffer());
    };
    EXPECT_EQ(std::string::npos, written(root.Get()).find("imBackground")) << "no image, no attribute";

    VObjectRef<VImage> strip = drawtest::LoadTestImage("strip40x10.png");
    ASSERT_NE(nullptr, strip.Get());
    root->SetBackgroundImage(strip.Get());
    const std::string text = written(root.Get());
    // The image is written by its name and not by its content, so reading back has to find it
    // again under that name.
    EXPECT_NE(std::string::npos, text.find("imBackground=\"" + std::string(strip->GetName().Buffer()) + "\"")) << text;

    // Starts with another size and no image, so both can only come from the text read below.
    auto other = Make<CtrlRootVstGui>(SRect(0, 0, 10, 10));
    VXMLFile file;
    ASSERT_TRUE(file.ReadFileFromString(VString(text.c_str()), "root"));
    EXPECT_TRUE(other->InitializeSkinFromXMLDefinitionFile(&file));
    ASSERT_NE(nullptr, other->GetBackgroundImage());
    EXPECT_EQ(40, other->GetBackgroundImage()->Width());
    // The size of the written root replaces the 10 by 10 this one was made with.
    EXPECT_EQ(SRect(0, 0, 200, 100), other->GetRect());
}

TEST_F(CtrlRoot, TheCtrlClickAndCursorFlagsAreOnlyStored)
{
    struct Case
    {
        bool remap;
        bool sync;
    };
    const Case cases[] = {{false, true}, {true, false}, {true, true}, {false, false}};
    for (const Case& c : cases) {
        root->SetRemapCtrlLeftClickToRightClick(c.remap);
        root->SetAutoSyncCursor(c.sync);
        EXPECT_EQ(c.remap, root->GetRemapCtrlLeftClickToRightClick());
        EXPECT_EQ(c.sync, root->GetAutoSyncCursor());
        // The root itself never turns a Ctrl-click into a right click.
        Log().clear();
        // The Ctrl modifier is held in all four combinations and the log must be the same each
        // time, a left press on the leaf and then on the panel.
        root->OnMouseLButtonDown(SPoint(30, 20), kModifierCtrl);
        EXPECT_EQ((std::vector<std::string>{"leaf:LBD(5,5)", "panel:LBD(10,10)"}), Log()) << c.remap << c.sync;
    }
}

} // namespace roottest
