// The control base: the tree and its root connections, focus and modal
// controls, geometry and hit testing, invalidation, drawing of children,
// searches, Connect, the dictionary form, key names, and animation ticked
// by the GUI timer.

#include "CtrlTestSupport.h"
#include "FakeUIClock.h"
#include "RecordingGraphicsContext.h"
#include "ScriptedDialogs.h"

#include "VCtrl/CTimerPassRunner.h"

#include "VFoundation/VDictionary.h"
#include "VFoundation/VException.h"

#include <stdexcept>

namespace CtrlTreeTests_ {

using namespace ctrltest;

namespace {

// Draws nothing itself; records where the tree drew it.
class DrawProbe : public Ctrl
{
    V_DECLARE_CLASS(DrawProbe)
public:
    static DrawProbe* New() { return new DrawProbe(); }
    // Handing TheClass() to the base makes Class() answer DrawProbe, which the copy test and the
    // name in the drawing alert depend on.
    DrawProbe() : Ctrl(TheClass(), nullptr) {}
    // Logs before it may throw, so a failed drawing still leaves its entry. The base call comes
    // last because it draws the children: parents appear in the log before them, and a throwing
    // probe draws none.
    void Draw(IGraphicsContext& context) override
    {
        if (log != nullptr)
            log->push_back(GetName().Buffer() + std::string(" at ") + std::to_string(context.GetOriginOffset().m_x) +
                           "," + std::to_string(context.GetOriginOffset().m_y) + " visible " +
                           RectText(context.GetVisibleRect()));
        if (throws)
            throw std::runtime_error("drawing failed");
        Ctrl::Draw(context);
    }
    // Not owned; the vector has to outlive the drawing. Null turns logging off.
    std::vector<std::string>* log = nullptr;
    bool throws = false;
};

V_DEFINE_CLASS(DrawProbe, Ctrl)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(DrawProbe)

class OtherCtrl : public Ctrl
{
    V_DECLARE_CLASS(OtherCtrl)
public:
    // Behaves like a plain Ctrl and differs in its class alone, which gives the searches and the
    // copy test a second class to tell apart.
    static OtherCtrl* New() { return new OtherCtrl(); }
    OtherCtrl() : Ctrl(TheClass(), nullptr) {}
};

V_DEFINE_CLASS(OtherCtrl, Ctrl)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(OtherCtrl)

// A control placed under a parent, named, with a rectangle; the parent keeps it.
template <class T = Ctrl>
T* Place(Ctrl* parent, const char* name, const SRect& rect, int id = 0, short zOrder = 1)
{
    // A new control starts with one reference. Init adds it to the parent, which takes its own,
    // and Release gives up the first, so the count ends at 1. The returned pointer is borrowed: it
    // is good as long as the parent keeps the child. The parent must therefore not be null, or
    // Release would drop the last reference. The default z-order is 1 because controls at 0 or
    // below are not hit.
    T* control = new T();
    control->SetName(name);
    control->SetZOrder(zOrder);
    control->Init(id, rect, parent, nullptr);
    control->Release();
    return control;
}

class CtrlTree : public CtrlSuite
{
};

TEST_F(CtrlTree, ReparentingMovesTheChildAndTellsTheRootWhatLeft)
{
    auto root = Make<TestRoot>();
    Ctrl* panelA = Place(root.Get(), "a", SRect(0, 0, 100, 100));
    Ctrl* panelB = Place(root.Get(), "b", SRect(100, 0, 100, 100));
    Ctrl* child = Place(panelA, "child", SRect(10, 10, 20, 20));
    Ctrl* grandchild = Place(child, "grandchild", SRect(1, 1, 5, 5));
    EXPECT_EQ(panelA, child->GetParent());
    EXPECT_EQ(1u, child->RetainCount()) << "only the parent's array holds it";

    // Moving: the old parent drops it, the new one holds it, once.
    EXPECT_TRUE(child->SetParent(panelB));
    EXPECT_EQ(0, panelA->ChildCtrlCount());
    ASSERT_EQ(1, panelB->ChildCtrlCount());
    EXPECT_EQ(child, panelB->GetChildAtIndex(0));
    EXPECT_EQ(panelB, child->GetParent());
    EXPECT_FALSE(panelB->AddChild(child)) << "a child is never added twice";
    // Leaving panel A made the root forget the child and its subtree.
    EXPECT_EQ((std::vector<Ctrl*>{child, grandchild}), root->cleaned);

    // Removing a control that is not a child refuses; null and no array succeed.
    EXPECT_FALSE(panelA->RemoveChild(child));
    EXPECT_TRUE(panelA->RemoveChild(nullptr));
    auto lone = Make<Ctrl>();
    EXPECT_TRUE(lone->RemoveChild(child));

    // Removing detaches it and drops the subtree from the root.
    child->Retain();
    root->cleaned.clear();
    EXPECT_TRUE(panelB->RemoveChild(child));
    EXPECT_EQ(nullptr, child->GetParent());
    // Detaching cuts the way up to the root as well as the parent pointer.
    EXPECT_EQ(nullptr, child->RootCtrlInterface());
    EXPECT_EQ((std::vector<Ctrl*>{child, grandchild}), root->cleaned);
    EXPECT_EQ(grandchild, child->GetChildAtIndex(0)) << "the subtree stays whole";
    child->Release();
}

TEST_F(CtrlTree, RemovingAllChildrenClearsFocusAndModalAndDetachesEveryChild)
{
    auto root = Make<TestRoot>();
    Ctrl* panel = Place(root.Get(), "panel", SRect(0, 0, 100, 100));
    Ctrl* first = Place(panel, "first", SRect(0, 0, 10, 10));
    Ctrl* second = Place(panel, "second", SRect(10, 0, 10, 10));
    // The two children take up all four special roles, focus, modal, hover and highlighted, so the
    // removal has to clear every one of them.
    Ctrl::SetFocusCtrl(first);
    Ctrl::SetModalCtrl(second);
    root->MakeHover(second);
    root->MakeHighlighted(first);
    // With these references both children survive the removal and can be examined afterwards.
    first->Retain();
    second->Retain();

    EXPECT_TRUE(panel->RemoveAllChildren());
    EXPECT_EQ(0, panel->ChildCtrlCount());
    EXPECT_EQ(nullptr, Ctrl::FocusCtrl());
    EXPECT_EQ(nullptr, Ctrl::ModalCtrl());
    EXPECT_EQ(nullptr, first->GetParent());
    EXPECT_EQ(nullptr, second->GetParent());
    // No dropped child stays the root's hover or highlighted control.
    EXPECT_EQ(nullptr, root->GetHoverCtrl());
    EXPECT_EQ(nullptr, root->GetHighlightedCtrl());
    // The test's own reference is the one left, so neither the array nor a role still holds the
    // child.
    EXPECT_EQ(1u, first->RetainCount());
    EXPECT_EQ(1u, second->RetainCount());
    first->Release();
    second->Release();
}

TEST_F(CtrlTree, FocusIsSentOnceAndModalSendsNothing)
{
    auto root = Make<TestRoot>();
    RecordingListener listener;
    Ctrl* a = Place(root.Get(), "a", SRect(0, 0, 10, 10));
    Ctrl* b = Place(root.Get(), "b", SRect(20, 0, 10, 10));
    a->SetListener(&listener);
    b->SetListener(&listener);

    // Sent twice on purpose: the event belongs to the change of focus, not to the call.
    Ctrl::SetFocusCtrl(a);
    Ctrl::SetFocusCtrl(a);
    ASSERT_EQ(1u, listener.events.size()) << "focusing the focused control again sends nothing";
    EXPECT_EQ(CtrlEvent::kGotFocus, listener.events[0].id);
    EXPECT_EQ(a, listener.events[0].source);
    EXPECT_EQ(0, listener.events[0].modifiers);
    EXPECT_TRUE(a->IsFocused());

    // Drops the areas noted so far, so that the list below comes from the focus change alone.
    root->invalidated.clear();
    Ctrl::SetFocusCtrl(b);
    // The old focus hears nothing of its loss; both are redrawn.
    EXPECT_EQ((std::vector<int32_t>{CtrlEvent::kGotFocus, CtrlEvent::kGotFocus}), listener.Ids());
    EXPECT_EQ(b, listener.events[1].source);
    // The old focus is redrawn first, then the new one, each with its full rectangle.
    EXPECT_EQ((std::vector<std::string>{"[0 0 10 10]", "[20 0 10 10]"}), RectTexts(root->invalidated));
    // One reference is the parent's, the other the focus slot's.
    EXPECT_EQ(2u, b->RetainCount()) << "focus retains";

    Ctrl::SetModalCtrl(a);
    EXPECT_TRUE(a->IsModal());
    EXPECT_EQ(2u, listener.events.size());
    Ctrl::SetModalCtrl(nullptr);
    // Both slots have let go of this control: focus when it moved to b, modal when it was set to
    // null.
    EXPECT_EQ(1u, a->RetainCount());
}

TEST_F(CtrlTree, RectangleChangesRefreshTheCachedOffsetsOfTheWholeSubtree)
{
    auto root = Make<TestRoot>(SRect(5, 7, 300, 300));
    Ctrl* panel = Place(root.Get(), "panel", SRect(10, 20, 200, 200));
    Ctrl* inner = Place(panel, "inner", SRect(30, 40, 100, 100));
    Ctrl* leaf = Place(inner, "leaf", SRect(1, 2, 10, 10));
    // The sum along the chain, the root's own position included: 5 + 10 + 30 + 1 = 46 and 7 + 20 +
    // 40 + 2 = 69.
    EXPECT_EQ(SPoint(46, 69), leaf->CachedAbsoluteOffset());

    panel->SetRect(100, 200, 200, 200);
    // Only the panel was changed, yet the leaf two levels down is right at once: 5 + 100 + 30 + 1
    // = 136 and 7 + 200 + 40 + 2 = 249. The offsets are cached, so a change of rectangle has to
    // reach every descendant.
    EXPECT_EQ(SPoint(136, 249), leaf->CachedAbsoluteOffset());
    EXPECT_EQ(SRect(135, 247, 100, 100), inner->AbsRect());

    // Moving invalidates nothing; resizing invalidates the new area only.
    root->invalidated.clear();
    panel->SetPosition(0, 0);
    panel->ShiftBydXY(1, 1);
    EXPECT_TRUE(root->invalidated.empty());
    // The panel went to (0, 0) and then by (1, 1), so x is 5 + 1 + 30 + 1 = 37 and y is 7 + 1 + 40
    // + 2 = 50.
    EXPECT_EQ(SPoint(37, 50), leaf->CachedAbsoluteOffset());
    panel->SetWidth(50);
    // The area is in the root's own coordinates, so the root's offset of (5, 7) does not appear in
    // it.
    EXPECT_EQ((std::vector<std::string>{"[1 1 50 200]"}), RectTexts(root->invalidated));
    root->invalidated.clear();
    panel->SetRect(SRect(1, 1, 50, 200));
    EXPECT_TRUE(root->invalidated.empty()) << "an unchanged rectangle is not redrawn";
}

TEST_F(CtrlTree, HitTestsFollowZOrderAndInclusiveEdges)
{
    // No root is needed: the points are relative to this parent and the search looks at its
    // children alone.
    auto parent = Make<Ctrl>();
    parent->SetRect(0, 0, 200, 200);
    Ctrl* under = Place(parent.Get(), "under", SRect(0, 0, 50, 50));
    Ctrl* over = Place(parent.Get(), "over", SRect(25, 25, 50, 50));
    Ctrl* flat = Place(parent.Get(), "flat", SRect(100, 0, 50, 50), 0, 0);
    Ctrl* sunk = Place(parent.Get(), "sunk", SRect(100, 100, 50, 50), 0, -3);
    // Added before "low" and overlapping it from (150, 150) to (180, 180), so a hit there shows
    // whether z-order or the order of adding decides.
    Ctrl* high = Place(parent.Get(), "high", SRect(150, 150, 40, 40), 0, 2);
    Ctrl* low = Place(parent.Get(), "low", SRect(140, 140, 40, 40));
    Ctrl* hidden = Place(parent.Get(), "hidden", SRect(0, 100, 20, 20));
    hidden->SetVisible(false);
    Ctrl* disabled = Place(parent.Get(), "disabled", SRect(40, 100, 20, 20));
    disabled->SetEnabled(false);
    (void)flat;
    (void)sunk;
    (void)low;

    // Edges count on both sides: "over" starts at 25 and is 50 wide, so 75 still hits and 76 does
    // not. Children with z-order 0 or less, invisible ones and disabled ones are passed over,
    // which leaves null where nothing else lies under the point.
    const struct
    {
        SPoint point;
        Ctrl* expected;
    } cases[] = {
        {SPoint(30, 30), over},   // equal z-order: the later child
        {SPoint(10, 10), under},  //
        {SPoint(50, 50), over},   // inside both, edges included
        {SPoint(0, 50), under},   // the bottom edge hits
        {SPoint(75, 75), over},   // the right-bottom corner hits
        {SPoint(76, 76), nullptr},
        {SPoint(120, 20), nullptr},   // z-order 0
        {SPoint(120, 120), nullptr},  // z-order below 0
        {SPoint(160, 160), high},     // a higher z-order wins although earlier
        {SPoint(10, 110), nullptr},   // invisible
        {SPoint(50, 110), nullptr},   // disabled
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, parent->ChildAtRelativePoint(c.point)) << c.point.m_x << "," << c.point.m_y;
}

TEST_F(CtrlTree, AnActiveAreaLimitsWhereAControlIsHit)
{
    auto style = Make<CtrlStyle>();
    // The area is relative to the control. It runs from 10 to 15 with both edges included, which
    // is why (15, 15) hits and (5, 5) does not, although both lie inside the control.
    style->SetActiveAreaRect(SRect(10, 10, 5, 5));
    auto control = Make<Ctrl>(nullptr, style.Get());
    control->SetRect(0, 0, 50, 50);
    EXPECT_FALSE(control->PointInActiveZone(SPoint(5, 5)));
    EXPECT_TRUE(control->PointInActiveZone(SPoint(15, 15)));
    control->SetEnabled(false);
    // The point is inside the area, so it is the disabled state that refuses it.
    EXPECT_FALSE(control->PointInActiveZone(SPoint(12, 12)));
}

TEST_F(CtrlTree, InvalidationIsClippedToTheControlAndClimbsInParentCoordinates)
{
    // The control lies at (10 + 20, 20 + 20) = (30, 40) in the root. A request from -5 with size
    // 10 is cut to 0 to 5 and arrives as [30 40 5 5]; one at (90, 95) keeps 10 x 5 and arrives at
    // (120, 135). Requests that merely touch the right edge, lie outside or have no width are
    // dropped and never reach the root.
    const struct
    {
        SRect request;
        std::vector<std::string> forwarded;
    } cases[] = {
        {SRect(-5, -5, 10, 10), {"[30 40 5 5]"}},
        {SRect(100, 0, 10, 10), {}},
        {SRect(101, 0, 1, 1), {}},
        {SRect(0, 101, 1, 1), {}},
        {SRect(90, 95, 20, 20), {"[120 135 10 5]"}},
        {SRect(10, 10, 0, 5), {}},
    };
    for (const auto& c : cases) {
        auto root = Make<TestRoot>();
        Ctrl* panel = Place(root.Get(), "panel", SRect(10, 20, 150, 150));
        Ctrl* control = Place(panel, "control", SRect(20, 20, 100, 100));
        // Building the tree may already have invalidated something, so the list is emptied just
        // before the request under test.
        root->invalidated.clear();
        control->Invalidate(c.request, nullptr);
        EXPECT_EQ(c.forwarded, RectTexts(root->invalidated)) << RectText(c.request);
    }

    // An invisible control invalidates nothing; hiding invalidates before
    // the bit goes, showing after it comes back; hiding twice does nothing.
    auto root = Make<TestRoot>();
    Ctrl* control = Place(root.Get(), "control", SRect(20, 20, 100, 100));
    root->invalidated.clear();
    control->SetVisible(false);
    control->SetVisible(false);
    control->Invalidate();
    control->Invalidate(0, 0, 10, 10, nullptr);
    // The single entry comes from the first hide. The second hide and both requests made while
    // hidden add nothing.
    EXPECT_EQ((std::vector<std::string>{"[20 20 100 100]"}), RectTexts(root->invalidated));
    control->SetVisible(true);
    EXPECT_EQ(2u, root->invalidated.size());
}

TEST_F(CtrlTree, ChildrenAreDrawnAtTheirOffsetWithTheirVisibleRectangle)
{
    auto root = Make<TestRoot>(SRect(0, 0, 300, 300));
    std::vector<std::string> log;
    DrawProbe* panel = Place<DrawProbe>(root.Get(), "panel", SRect(10, 10, 200, 200));
    DrawProbe* a = Place<DrawProbe>(panel, "a", SRect(0, 0, 50, 50));
    // Reaches 50 past the panel's right and bottom edges, so it also shows the clipping to the
    // parent.
    DrawProbe* b = Place<DrawProbe>(panel, "b", SRect(150, 150, 100, 100));
    // With z-order -1 it is left out of the normal drawing and appears just when a range asks for
    // it.
    DrawProbe* low = Place<DrawProbe>(panel, "low", SRect(0, 100, 10, 10), 0, -1);
    for (DrawProbe* p : {panel, a, b, low})
        p->log = &log;

    drawtest::RecordingGraphicsContext context;
    // Only b's area needs drawing, and the panel is partly visible.
    context.SetUpdateRect(SRect(180, 180, 20, 20));
    context.SetVisibleRect(SRect(0, 0, 300, 300));
    root->Draw(context);
    // The update rectangle is shifted into each control's coordinates: 180 - 10 = 170 for the
    // panel, and 170 - 150 = 20 for b. Child a ends at 50 in the panel, clear of the area, and is
    // skipped.
    EXPECT_EQ((std::vector<std::string>{"panel at 10,10 visible [170 170 20 20]", "b at 160,160 visible [20 20 20 20]"}),
              log);
    // The offset and visible rectangle set for each child must be undone, or later siblings would
    // be drawn in the wrong place.
    EXPECT_EQ(SPoint(0, 0), context.GetOriginOffset());
    EXPECT_EQ(SRect(0, 0, 300, 300), context.GetVisibleRect());

    // No update rectangle: everything from z-order 0 up, clipped to the parent.
    log.clear();
    context.SetUpdateRect(SRect());
    root->Draw(context);
    // Here b is cut to 50 x 50, since 200 - 150 = 50 is what fits in the panel.
    EXPECT_EQ((std::vector<std::string>{"panel at 10,10 visible [0 0 200 200]", "a at 10,10 visible [0 0 50 50]",
                                        "b at 160,160 visible [0 0 50 50]"}),
              log);
    // The ranged form draws only the children in range.
    log.clear();
    // The qualified call is needed because DrawProbe's own Draw hides the ranged form of the base.
    // It also skips the panel's logging and starts with no panel offset, so "low" appears at 0,100
    // and not at 10,110.
    panel->Ctrl::Draw(context, -1, -1);
    EXPECT_EQ((std::vector<std::string>{"low at 0,100 visible [0 0 10 10]"}), log);
}

TEST_F(CtrlTree, AChildThatThrowsWhileDrawingEndsTheLoopAndIsAlertedOncePerProcess)
{
    dialogs::ScriptedDialogs dialogs;
    // Scripts the answer to the alert, so the test does not stop at a real dialog.
    dialogs.AnswerAlert(0);
    // The flag is shared by the whole process and an earlier test may have set it. It has to be
    // clear here, since once set it suppresses the alert; the last line clears it again for the
    // tests that follow.
    VExceptionManager::SetExceptionHasOccured(false);
    auto root = Make<TestRoot>();
    std::vector<std::string> log;
    DrawProbe* first = Place<DrawProbe>(root.Get(), "first", SRect(0, 0, 10, 10));
    DrawProbe* second = Place<DrawProbe>(root.Get(), "second", SRect(10, 0, 10, 10));
    first->log = second->log = &log;
    first->throws = true;

    drawtest::RecordingGraphicsContext context;
    // The trace goes to stderr, so the capture has to start before the first drawing.
    testing::internal::CaptureStderr();
    root->Draw(context);
    root->Draw(context);
    const std::string traced = testing::internal::GetCapturedStderr();
    // "second" appears in neither drawing, because the exception ends the loop over the children.
    // The next drawing starts afresh and tries "first" again.
    EXPECT_EQ((std::vector<std::string>{"first at 0,0 visible [0 0 10 10]", "first at 0,0 visible [0 0 10 10]"}), log);
    EXPECT_NE(std::string::npos, traced.find("Exception when drawing DrawProbe\n"));
    // Two failed drawings, one alert: the process-wide flag silences the second.
    ASSERT_EQ(1u, dialogs.alerts.size());
    EXPECT_NE(std::string::npos, std::string(dialogs.alerts[0].informativeText.Buffer()).find(
                                     ": Exception when drawing DrawProbe"))
        << dialogs.alerts[0].informativeText.Buffer();
    EXPECT_TRUE(VExceptionManager::ExceptionHasOccured());
    // The exception leaves from the middle of a child's drawing, so equal counts show that the
    // saved state is restored on that path too.
    EXPECT_EQ(context.CallsNamed("SaveState").size(), context.CallsNamed("RestoreState").size());
    EXPECT_EQ(SPoint(0, 0), context.GetOriginOffset());
    VExceptionManager::SetExceptionHasOccured(false);
}

TEST_F(CtrlTree, SearchesGoDepthFirstAndConnectBindsByName)
{
    auto root = Make<Ctrl>();
    Ctrl* a = Place(root.Get(), "a", SRect(), 1);
    // Shares its name and id with the control under b, so which of the two is found tells the
    // search order.
    Ctrl* deep = Place(a, "target", SRect(), 7);
    Ctrl* b = Place(root.Get(), "b", SRect(), 2);
    Ctrl* shallow = Place<OtherCtrl>(b, "target", SRect(), 7);
    deep->SetDisplayName("Deep");
    shallow->SetDisplayName("Shallow");

    EXPECT_EQ(deep, root->GetChildWithName("target", true)) << "a's subtree comes before b";
    // Without the recursive flag just the direct children, a and b, are looked at.
    EXPECT_EQ(nullptr, root->GetChildWithName("target", false));
    EXPECT_EQ(nullptr, root->GetChildWithName("Target", true)) << "names are case-sensitive";
    EXPECT_EQ(shallow, root->GetChildWithDisplayName("Shallow", true));
    // The search stops at the first control with the name, which is a plain Ctrl, and does not go
    // on to the OtherCtrl of the same name under b.
    EXPECT_EQ(nullptr, root->GetChildWithNameAndClass("target", OtherCtrl::TheClass(), true));
    EXPECT_EQ(b, root->GetChildWithID(2));
    // This form looks at direct children; the id 7 is one level further down and needs the
    // recursive one below.
    EXPECT_EQ(nullptr, root->GetChildWithID(7));
    EXPECT_EQ(deep, root->GetChildWithIDRecursive(7));
    auto found = Make<CtrlArray>();
    root->GetChildrenWithClass(Ctrl::TheClass(), found.Get(), true);
    // The four are a, its target, b and its target. The OtherCtrl is counted because a class
    // search accepts derived classes, and the root itself is not part of the result.
    EXPECT_EQ(4, found->Count());
    EXPECT_EQ(deep, found->ObjectAtIndex(1));
    // The search adds to the array it is given, so the array is emptied before it is used again.
    found->RemoveAllObjects();
    root->GetChildrenWithClass(OtherCtrl::TheClass(), found.Get(), true);
    EXPECT_EQ(1, found->Count());

    RecordingListener listener;
    Ctrl* slot = nullptr;
    // On success Connect fills the slot and also gives the control its id and listener, so deep no
    // longer answers to 7 from here on.
    EXPECT_TRUE(Ctrl::Connect(&slot, root.Get(), "target", 42, Ctrl::TheClass(), &listener));
    EXPECT_EQ(deep, slot);
    EXPECT_EQ(42, deep->GetID());
    EXPECT_EQ(&listener, deep->GetListener());
    // A control of the wrong class leaves a null slot; so does a missing one.
    EXPECT_FALSE(Ctrl::Connect(&slot, a, "target", 1, OtherCtrl::TheClass(), &listener));
    EXPECT_EQ(nullptr, slot);
    // Set to something else first, so that the null below must have been written by the failed
    // call.
    slot = a;
    EXPECT_FALSE(Ctrl::Connect(&slot, root.Get(), "missing", 1, nullptr, &listener));
    EXPECT_EQ(nullptr, slot);
    // A null slot or a null parent is refused with false instead of being followed.
    EXPECT_FALSE(Ctrl::Connect(nullptr, root.Get(), "target", 1, nullptr, &listener));
    EXPECT_FALSE(Ctrl::Connect(&slot, nullptr, "target", 1, nullptr, &listener));
}

TEST_F(CtrlTree, TheDictionaryFormReplacesOnlyWhatItNames)
{
    auto style = Make<CtrlStyle>();
    style->SetName("dictStyle");
    auto control = Make<Ctrl>(nullptr, style.Get());
    // Gives every part of the rectangle and the id a value of its own, so that anything the
    // dictionary changes by mistake shows.
    control->Init(3, SRect(1, 2, 30, 40), nullptr, nullptr);
    control->SetName("original");

    auto dictionary = Make<VDictionary>();
    // Values go in as strings, numbers included; the control parses them when it reads the
    // dictionary.
    auto put = [&](VString* key, const char* text) {
        auto value = VObjectRef<VString>(VString::NewString(text), true);
        dictionary->SetObjectForKey(value.Get(), key);
    };
    put(Ctrl::keyString_width, "77");
    put(Ctrl::keyString_zOrder, "0");
    control->SetParamsFromDictionary(dictionary.Get());
    // Width alone was named, so x, y and height keep their old values.
    EXPECT_EQ(SRect(1, 2, 77, 40), control->GetRect());
    // The raise belongs to this way in: SetZOrder itself takes 0 and negative numbers, as the hit
    // tests show.
    EXPECT_EQ(1, control->GetZOrder()) << "a z-order below 1 is raised to 1";
    EXPECT_STREQ("original", control->GetName().Buffer());
    EXPECT_EQ(3, control->GetID());

    // A whole dictionary carries a control over to another.
    control->SetDisplayName("Shown");
    control->SetOverloadClassName("SomeClass");
    // The full form, written after the changes above, so it carries the width of 77 and the raised
    // z-order.
    VObjectRef<VDictionary> all(control->GetParamsAsDictionary(), true);
    auto other = Make<Ctrl>(nullptr, style.Get());
    other->SetParamsFromDictionary(all.Get());
    VObjectRef<VDictionary> again(other->GetParamsAsDictionary(), true);
    // Compares the complete set of settings; the literal below then guards against both sides
    // being wrong in the same way.
    EXPECT_EQ(ParamsText(control.Get()), ParamsText(other.Get()));
    EXPECT_EQ("id=3 name=original x=1 y=2 width=77 height=40 Z Order=1 value= text= overld=SomeClass "
              "styleName=dictStyle dispName=Shown dispDesc=",
              ParamsText(other.Get()));
    EXPECT_STREQ("dictStyle", static_cast<VString*>(again->ObjectForKeyMutable(Ctrl::keyString_styleName))->Buffer());
    EXPECT_STREQ("77", static_cast<VString*>(again->ObjectForKeyMutable(Ctrl::keyString_width))->Buffer());
}

TEST_F(CtrlTree, OverloadClassNameKeepsTheFirstName)
{
    auto control = Make<Ctrl>();
    control->SetOverloadClassName("A");
    control->SetOverloadClassName("B");
    // The second name is ignored while one is set; null is what clears it.
    EXPECT_STREQ("A", control->GetOverloadClassName().Buffer());
    control->SetOverloadClassName(nullptr);
    EXPECT_STREQ("", control->GetOverloadClassName().Buffer());
}

TEST_F(CtrlTree, KeyNamesListModifiersThenTheKey)
{
    // The modifier bits are 1 Shift, 2 Ctrl, 4 Alt and 8 Apple, but the text puts Alt before Ctrl,
    // so 15 reads "Shift+Alt+Ctrl+Apple". Keys count up from a base: 96 is NUM0 and 105 NUM9, 112
    // is F1 and 127 F16. A key without a name is written in hex, 200 as 0xC8.
    const struct
    {
        int key;
        int modifiers;
        const char* text;
    } cases[] = {
        {65, 1 | 2, "Shift+Ctrl+A"},
        {200, 0, "0xC8"},
        {65, 15, "Shift+Alt+Ctrl+Apple+A"},
        {33, 0, "Up"},
        {34, 4, "Alt+Down"},
        {96, 0, "NUM0"},
        {105, 0, "NUM9"},
        {112, 0, "F1"},
        {127, 0, "F16"},
        {48, 8, "Apple+0"},
        {188, 0, ","},
        {13, 1, "Shift+Enter"},
    };
    for (const auto& c : cases) {
        // Filled beforehand, so a call that writes nothing cannot pass for a right answer.
        char buffer[64] = "junk";
        Ctrl::ScancodeAndModifiers2String(c.key, c.modifiers, buffer, sizeof(buffer));
        EXPECT_STREQ(c.text, buffer) << c.key;
    }
    char small[31] = "junk";
    // The size alone decides: "Shift+A" would fit easily into 31 bytes, but a buffer under 32 just
    // gets an empty string. The longest text here takes 23 bytes with its terminator, so 32 has
    // room for it.
    Ctrl::ScancodeAndModifiers2String(65, 1, small, 31);
    EXPECT_STREQ("", small);
    char exact[32];
    Ctrl::ScancodeAndModifiers2String(65, 15, exact, 32);
    EXPECT_STREQ("Shift+Alt+Ctrl+Apple+A", exact);
    // Passes by returning: a null buffer must not be written to, whatever size comes with it.
    Ctrl::ScancodeAndModifiers2String(65, 1, nullptr, 64);
}

TEST_F(CtrlTree, GetObjectAnswersTheControlAndValuesDispatchOnType)
{
    auto control = Make<Ctrl>();
    IComponent* component = control.Get();
    EXPECT_EQ(control.Get(), component->GetObject());
    // StringValue answers a pointer and may give null, whereas GetText answers a reference and so
    // has to have a VString to refer to.
    EXPECT_EQ(nullptr, control->StringValue());
    EXPECT_STREQ("", control->GetText().Buffer());
}

TEST_F(CtrlTree, DefaultHandlersReportHoverAndDragsAsTheFlagsAllow)
{
    RecordingListener listener;
    auto style = Make<CtrlStyle>();
    auto control = Make<Ctrl>(nullptr, style.Get());
    control->SetListener(&listener);
    auto dropped = Make<VString>("dropped");

    // The handlers are called directly, without a root or a real drag, so the results come from
    // the control's own flags and listener.
    EXPECT_TRUE(control->OnMouseEntered(SPoint(), 0));
    EXPECT_TRUE(control->OnMouseExited(SPoint(), 0));
    EXPECT_TRUE(control->OnDroppedObject(SPoint(3, 4), 2, dropped.Get(), nullptr));
    EXPECT_TRUE(control->DragEnter(nullptr, dropped.Get(), SPoint(1, 1), 0));
    EXPECT_TRUE(control->DragMove(nullptr, dropped.Get(), SPoint(1, 2), 0));
    EXPECT_TRUE(control->DragExit(nullptr, dropped.Get()));
    EXPECT_TRUE(control->DragCancelled(nullptr, dropped.Get()));
    // The ids follow the order of the calls: entered 7, exited 8, dropped 16, drag enter 17, move
    // 19, exit 18, cancelled 20.
    EXPECT_EQ((std::vector<int32_t>{7, 8, 16, 17, 19, 18, 20}), listener.Ids());
    EXPECT_EQ(SPoint(3, 4), listener.events[2].point);
    EXPECT_EQ(2, listener.events[2].modifiers);

    listener.events.clear();
    // With this flag entering still counts as handled and returns true; just the event to the
    // listener is dropped.
    style->SetFlags(CtrlStyle::kNoMouseOverEvent);
    // Drags differ from hovering: once switched off, the handlers return false as well as sending
    // nothing.
    control->AllowedToHandleDragEvents(false);
    EXPECT_TRUE(control->OnMouseEntered(SPoint(), 0));
    EXPECT_FALSE(control->OnDroppedObject(SPoint(), 0, dropped.Get(), nullptr));
    EXPECT_FALSE(control->DragEnter(nullptr, dropped.Get(), SPoint(), 0));
    EXPECT_TRUE(listener.events.empty());
    // Disabling outranks the rest: the mouse handlers now return false, even the one for leaving,
    // which answered true before.
    control->SetEnabled(false);
    EXPECT_FALSE(control->OnMouseMove(SPoint(), 0));
    EXPECT_FALSE(control->OnMouseExited(SPoint(), 0));
    EXPECT_FALSE(control->OnMouseLButtonDown(SPoint(), 0));
    EXPECT_FALSE(control->StartDragFromSourceWithObject(nullptr, dropped.Get())) << "no root";
}

TEST_F(CtrlTree, HighlightNeedsTheStylesFlagOrNoStyle)
{
    auto root = Make<TestRoot>();
    auto style = Make<CtrlStyle>();
    Ctrl* styled = Place(root.Get(), "styled", SRect(0, 0, 10, 10));
    // A style without the highlight flag forbids highlighting, while a control with no style at
    // all is free to do it.
    styled->SetStyle(style.Get());
    Ctrl* plain = Place(root.Get(), "plain", SRect(10, 0, 10, 10));
    root->invalidated.clear();
    styled->SetHighlighted(true);
    EXPECT_FALSE(styled->IsHighlighted());
    plain->SetHighlighted(true);
    plain->SetHighlighted(true);
    EXPECT_TRUE(plain->IsHighlighted());
    // One redraw for three calls: the refused one and the repeated one cause none.
    EXPECT_EQ(1u, root->invalidated.size());
    // The flag is set on the style the control already has and takes effect without setting the
    // style again, so the control asks its style at each call.
    style->SetFlags(CtrlStyle::kHighlight);
    styled->SetHighlighted(true);
    EXPECT_TRUE(styled->IsHighlighted());
}

TEST_F(CtrlTree, SortingByZOrderIsStableForTheWholeSubtree)
{
    auto parent = Make<Ctrl>();
    Place(parent.Get(), "c", SRect(), 0, 3);
    Ctrl* a = Place(parent.Get(), "a", SRect(), 0, 1);
    Place(parent.Get(), "b", SRect(), 0, -2);
    // Children of a child, added in the wrong order, to show that the sort goes down into the
    // subtree.
    Place(a, "a2", SRect(), 0, 9);
    Place(a, "a1", SRect(), 0, 0);
    parent->SortChildrenByZOrder();
    // Joins the children's names in their current order, so that one string comparison checks the
    // whole sequence.
    auto names = [](Ctrl* c) {
        std::string text;
        for (int i = 0; i < c->ChildCtrlCount(); ++i)
            text += c->GetChildAtIndex(i)->GetName().Buffer();
        return text;
    };
    // The z-orders are -2 for b, 1 for a and 3 for c, so the lowest comes first.
    EXPECT_EQ("bac", names(parent.Get()));
    EXPECT_EQ("a1a2", names(a));
    // The comparison function gets pointers to the array's slots, not the objects, hence the
    // addresses of pointers. A null slot compares as greater, which puts nulls at the end.
    const VObject* x = a;
    const VObject* none = nullptr;
    EXPECT_EQ(0, Ctrl::CompareFnZOrder(&x, &x));
    EXPECT_EQ(1, Ctrl::CompareFnZOrder(&none, &x));
    EXPECT_EQ(-1, Ctrl::CompareFnZOrder(&x, &none));
}

TEST_F(CtrlTree, ACopyTakesTheSettingsAndTheChildrenMadeBySkins)
{
    auto style = Make<CtrlStyle>();
    auto original = Make<DrawProbe>();
    original->Init(5, SRect(1, 2, 30, 40), nullptr, nullptr);
    original->SetName("original");
    original->SetDisplayName("Shown");
    original->SetZOrder(4);
    original->SetStyle(style.Get());
    Place<OtherCtrl>(original.Get(), "kept", SRect(1, 1, 2, 2), 8);
    Ctrl* dynamic = Place(original.Get(), "dynamic", SRect());
    // Marks the one child that the copy has to leave out.
    dynamic->SetDynamicCtrl(true);

    VObjectRef<VObject> copied(original->Copy(), true);
    ASSERT_NE(nullptr, copied.Get());
    // The copy has the class of the original, not the base class Ctrl, although it is made through
    // the general Copy.
    EXPECT_EQ(DrawProbe::TheClass(), copied->Class());
    auto* copy = static_cast<Ctrl*>(copied.Get());
    EXPECT_EQ(ParamsText(original.Get()), ParamsText(copy));
    // The style is shared between the two, not cloned, so a later change to it affects both.
    EXPECT_EQ(style.Get(), copy->GetStyle());
    ASSERT_EQ(1, copy->ChildCtrlCount());
    Ctrl* child = copy->GetChildAtIndex(0);
    EXPECT_EQ(OtherCtrl::TheClass(), child->Class());
    EXPECT_EQ(copy, child->GetParent());
    EXPECT_EQ(8, child->GetID());
    // Worked out for the new place in the copy: 1 + 1 = 2 and 2 + 1 = 3.
    EXPECT_EQ(SPoint(2, 3), child->CachedAbsoluteOffset());
}

TEST_F(CtrlTree, APopupReplacesTheOneShownAndSitsAboveTheAnchor)
{
    auto root = Make<TestRoot>();
    Ctrl* anchor = Place(root.Get(), "anchor", SRect(30, 40, 10, 10));
    auto first = Make<Ctrl>();
    // The popup's own position acts as an offset from the anchor: (30 + 1, 40 + 2) gives the (31,
    // 42) checked below.
    first->SetRect(1, 2, 20, 20);
    root->SetPopupCtrl(first.Get(), anchor);
    EXPECT_EQ(first.Get(), root->GetPopupCtrl());
    EXPECT_EQ(root.Get(), first->GetParent());
    // Showing the popup raises its z-order from the default, which puts it above ordinary children
    // at 1.
    EXPECT_EQ(20, first->GetZOrder());
    EXPECT_EQ(SRect(31, 42, 20, 20), first->GetRect());
    EXPECT_EQ(2, root->ChildCtrlCount());
    EXPECT_EQ(3u, first->RetainCount()) << "ours, the root's array and the popup slot";

    auto second = Make<Ctrl>();
    root->SetPopupCtrl(second.Get(), nullptr);
    EXPECT_EQ(nullptr, first->GetParent());
    // Replacing the popup took the first one out of both the root's array and the slot, leaving
    // the test's own reference.
    EXPECT_EQ(1u, first->RetainCount());
    root->SetPopupCtrl(nullptr, nullptr);
    EXPECT_EQ(nullptr, root->GetPopupCtrl());
    // The anchor remains; taking the popup away does not touch the other children.
    EXPECT_EQ(1, root->ChildCtrlCount());
    EXPECT_EQ(1u, second->RetainCount());
}

TEST_F(CtrlTree, ReverseOrderDrawsTheLastChildFirstInsideTheParentsClip)
{
    auto parent = Make<Ctrl>();
    parent->SetRect(0, 0, 100, 50);
    std::vector<std::string> log;
    DrawProbe* first = Place<DrawProbe>(parent.Get(), "first", SRect(0, 0, 10, 10));
    DrawProbe* second = Place<DrawProbe>(parent.Get(), "second", SRect(20, 0, 10, 10));
    first->log = second->log = &log;
    drawtest::RecordingGraphicsContext context;
    // Called on the parent directly, so drawing starts at offset (0, 0) and no root is involved.
    parent->DrawReverseOrder(context);
    EXPECT_EQ((std::vector<std::string>{"second at 20,0 visible [0 0 10 10]", "first at 0,0 visible [0 0 10 10]"}),
              log);
    // One clip for the whole parent, not one for each child.
    EXPECT_EQ((std::vector<std::string>{"SetClipRect(0, 0, 100, 50)"}), context.CallsNamed("SetClipRect"));
}

// The animation tests tick the GUI timer by hand; its clock never moves.
class CtrlAnimation : public CtrlSuite
{
protected:
    // The clock has to be in place before a test brings the timer to life, and a refused clock
    // ends the test at once.
    void SetUp() override { ASSERT_TRUE(CTimerPassRunner::SetClock(&m_clock)); }
    void TearDown() override
    {
        // Checked before the clock is taken away. A control that stays registered would keep the
        // timer alive and leak ticks into the next test.
        EXPECT_EQ(nullptr, CStaticTimer::GetIfExists()) << "a test left the timer running";
        // The clock is a member of the fixture and dies with it, so the runner must let go of it
        // here.
        CTimerPassRunner::SetClock(nullptr);
        CtrlSuite::TearDown();
    }
    // Runs one round of the timer's callbacks by hand, so the tests count passes and never wait.
    static void Pass() { CStaticTimer::Get()->ProcessCallbackList(); }

    sandbox::FakeUIClock m_clock;
};

TEST_F(CtrlAnimation, AnAnimatedControlTicksWithTheTimerOnlyWhileUnderTheRoot)
{
    auto root = Make<TestRoot>();
    auto animated = Make<AnimatedCtrl>();
    animated->SetNeedsAnimation(true);
    EXPECT_FALSE(animated->IsRegisteredForAnimation()) << "a detached control only records the wish";
    // This pass finds nothing to tick; the count of 3 further down would be 4 if the detached
    // control had been reached.
    Pass();

    // Coming under a root turns the recorded wish into a registration, with no second call to
    // SetNeedsAnimation.
    animated->Init(0, SRect(0, 0, 10, 10), root.Get(), nullptr);
    EXPECT_TRUE(animated->IsRegisteredForAnimation());
    EXPECT_EQ(1u, root->animated.size());
    Pass();
    Pass();
    Pass();
    EXPECT_EQ(3, animated->ticks);

    root->RemoveChild(animated.Get());
    EXPECT_FALSE(animated->IsRegisteredForAnimation());
    EXPECT_TRUE(root->animated.empty());
    Pass();
    EXPECT_EQ(3, animated->ticks);
    // Neither the root's child list nor the animation list still holds the control.
    EXPECT_EQ(1u, animated->RetainCount());
}

TEST_F(CtrlAnimation, AnimationFollowsTheSubtreeBetweenParentsAndRoots)
{
    auto rootA = Make<TestRoot>();
    auto rootB = Make<TestRoot>();
    Ctrl* panelA1 = Place(rootA.Get(), "a1", SRect(0, 0, 50, 50));
    Ctrl* panelA2 = Place(rootA.Get(), "a2", SRect(50, 0, 50, 50));
    // Built and marked for animation while it has no root, so the registration has to come from
    // the move of its parent.
    auto holder = Make<Ctrl>();
    AnimatedCtrl* animated = Place<AnimatedCtrl>(holder.Get(), "animated", SRect(0, 0, 5, 5));
    animated->SetNeedsAnimation(true);

    // The subtree comes under a root: its animated control registers once.
    holder->SetParent(panelA1);
    EXPECT_EQ((std::vector<Ctrl*>{animated}), rootA->animated);
    // Moving between parents under the same root keeps it registered.
    holder->SetParent(panelA2);
    // Still exactly one entry: the move neither lost the registration nor added a second, which
    // would tick the control twice in a pass.
    EXPECT_EQ((std::vector<Ctrl*>{animated}), rootA->animated);
    Pass();
    EXPECT_EQ(1, animated->ticks);
    // Moving to another root moves the registration.
    holder->SetParent(rootB.Get());
    // The old root has to drop the control, or a pass would tick it through both lists.
    EXPECT_TRUE(rootA->animated.empty());
    EXPECT_EQ((std::vector<Ctrl*>{animated}), rootB->animated);
    Pass();
    EXPECT_EQ(2, animated->ticks) << "one pass ticks each root's list once";
    // Turning animation off under a root unregisters at once.
    animated->SetNeedsAnimation(false);
    // The control stays in the tree; its wish alone has changed.
    EXPECT_TRUE(rootB->animated.empty());
    Pass();
    EXPECT_EQ(2, animated->ticks);
}

TEST_F(CtrlAnimation, TimerEventsCarryTheRootsModifiersOrNoneWithoutARoot)
{
    RecordingListener listener;
    auto root = Make<TestRoot>();
    root->modifiers = kModifierShift | kModifierAlt;
    Ctrl* control = Place(root.Get(), "control", SRect(0, 0, 10, 10));
    control->SetListener(&listener);
    auto detached = Make<Ctrl>();
    detached->SetListener(&listener);

    // Called directly, so no timer is needed. The event takes its modifiers from the root at that
    // moment, and a control without a root reports 0.
    EXPECT_TRUE(control->OnTimer(5));
    EXPECT_TRUE(detached->OnTimer(5));
    // The base class refuses to set a timer and sends no event for it, so the count below stays at
    // two.
    EXPECT_FALSE(control->TimerSet(1, 40, nullptr));
    ASSERT_EQ(2u, listener.events.size());
    EXPECT_EQ(CtrlEvent::kTimer, listener.events[0].id);
    EXPECT_EQ(kModifierShift | kModifierAlt, listener.events[0].modifiers);
    EXPECT_EQ(0, listener.events[1].modifiers);
    EXPECT_EQ(detached.Get(), listener.events[1].source);
}

} // namespace

} // namespace CtrlTreeTests_
