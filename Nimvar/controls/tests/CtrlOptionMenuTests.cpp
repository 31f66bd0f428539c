// Option menus and the combo box: item and menu layout measured on fixed text metrics,
// showing and placing inside the root, targeting on hand-ticked timer passes
// with a hand-advanced clock, choosing and dismissing through the root's
// mouse handling, item paths, drawing, the style's skin form, a command
// listener that tears the menu down while the menu is closing, and the combo
// box's entries, selection, list and drawing.

#include "CtrlTestSupport.h"
#include "FakeUIClock.h"
#include "RecordingCanvas.h"
#include "RecordingGraphicsContext.h"
#include "RecordingNativeRootView.h"

#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlToolTip.h"
#include "VCtrl/GraphicsContext.h"

#include "VFoundation/VImage.h"
#include "VFoundation/VXMLFile.h"

#include <functional>
#include <string>
#include <vector>

namespace optionmenutest {

using namespace ctrltest;
using drawtest::RecordingGraphicsContext;

// Text is measured this many pixels per character, 14 high.
double g_characterWidth = 7.0;

// The width is read when a canvas is made, so a test has to set g_characterWidth before it creates
// the GraphicsContext that measures. The caller takes over the new canvas. Ascent 11 and descent 3
// make the height of 14.
PlatformCanvas* NewMenuMeasuringCanvas()
{
    auto* canvas = new drawtest::RecordingCanvas();
    canvas->SetTextMetrics(g_characterWidth, 11.0, 3.0, 0.0, 10.0);
    return canvas;
}

// Colours are compared as text, so a failed check prints the four components.
std::string Rgba(const SColour& c)
{
    return std::to_string(c.iRed()) + " " + std::to_string(c.iGreen()) + " " + std::to_string(c.iBlue()) + " " +
           std::to_string(c.iAlpha());
}

// Records the command ids in the order they arrive and lets a test act inside the command. An
// empty onCommand is skipped, since calling an empty std::function throws.
class CommandLog : public ICmdListener
{
public:
    void CommandEvent(CmdEvent* event) override
    {
        if (onCommand)
            onCommand(event);
        // Read after the listener's work, which may have emptied the menu.
        ids.push_back(event->GetCmdID());
    }
    std::vector<int> ids;
    std::function<void(CmdEvent*)> onCommand;
};

// Records first and calls onEvent afterwards, the reverse of CommandLog. The id is therefore in
// the list even if the callback lets go of the control that sent the event.
class EventLog : public ICtrlListener
{
public:
    void ControlEvent(CtrlEvent* event) override
    {
        ids.push_back(event->EventID());
        modifiers.push_back(event->GetModifiers());
        if (onEvent)
            onEvent(event);
    }
    std::vector<int> ids;
    std::vector<int> modifiers;
    std::function<void(CtrlEvent*)> onEvent;
};

// Fixture for the menu and combo box tests. It puts fixed text metrics and a hand-advanced clock
// in place of the real ones, and gives each test a root with one anchor control for menus to open
// at.
class OptionMenuSuite : public CtrlSuite
{
protected:
    void SetUp() override
    {
        // One of the layout tests changes this global, so it is set back before each test.
        g_characterWidth = 7.0;
        // The factory is shared by the whole program. The previous one is kept here and put back
        // in TearDown.
        m_previous = GraphicsContext::SetMeasuringCanvasFactory(&NewMenuMeasuringCanvas);
        CtrlOptionMenuItem::SetHoverClock(&clock);
        MakeRoot(SRect(0, 0, 800, 600));
    }

    void TearDown() override
    {
        // The focus and modal controls are static pointers. They are cleared while the controls
        // still exist, so that neither is left pointing at a control that goes with the root.
        Ctrl::SetFocusCtrl(nullptr);
        Ctrl::SetModalCtrl(nullptr);
        // The anchor belongs to the root, so the pointer is cleared before the root goes.
        anchor = nullptr;
        root = VObjectRef<CtrlRootVstGui>();
        // The clock is a member of the fixture and ends with it, so the static pointer to it must
        // not stay behind.
        CtrlOptionMenuItem::SetHoverClock(nullptr);
        GraphicsContext::SetMeasuringCanvasFactory(m_previous);
        CtrlSuite::TearDown();
    }

    // Also called in the middle of a test to change the root's size. The old root is dropped and
    // the anchor is a new object, so pointers taken from the old root are no longer valid.
    void MakeRoot(const SRect& rect)
    {
        anchor = nullptr;
        root = Make<CtrlRootVstGui>(rect);
        anchor = new Ctrl();
        anchor->Init(1, SRect(100, 100, 80, 20), root.Get(), nullptr);
        // Gives up the reference from new. From here the root's reference alone keeps the anchor
        // alive.
        anchor->Release();
    }

    CmdEvent Cmd(int id) { return CmdEvent(id, SValue(), &commands); }

    // Command ids count up from 100 in the order of the texts, so the second item of a menu made
    // here sends 101.
    VObjectRef<CtrlOptionMenu> NewMenu(std::initializer_list<const char*> texts, CtrlOptionMenuStyle* style = nullptr)
    {
        auto menu = Make<CtrlOptionMenu>(style);
        int id = 100;
        for (const char* text : texts)
            menu->AddItem(nullptr, text, Cmd(id++), true);
        return menu;
    }

    // The blanking panel: the root's newest child, when it is one.
    CtrlOptionMenuPanel* Panel() const
    {
        const int count = root->ChildCtrlCount();
        if (count == 0)
            return nullptr;
        // Only the newest child is looked at, so a panel with another control added above it is
        // not found. The class is checked before the static_cast, which checks nothing itself.
        Ctrl* last = root->GetChildAtIndex(count - 1);
        return last->IsKindOfClass(CtrlOptionMenuPanel::TheClass()) ? static_cast<CtrlOptionMenuPanel*>(last)
                                                                     : nullptr;
    }

    // A point inside the control in root coordinates, which the root's mouse methods take. The
    // default of (5, 5) lies inside a 20 high menu row.
    static SPoint At(Ctrl* control, int x = 5, int y = 5)
    {
        const SPoint offset = control->AbsoluteOffset();
        return SPoint(offset.m_x + x, offset.m_y + y);
    }

    // Runs one round of the shared timer's callbacks by hand. No real time passes in these tests.
    void Pass() { CStaticTimer::Get()->ProcessCallbackList(); }

    // Moves onto the control, waits and runs one timer pass.
    void Rest(Ctrl* control, int milliseconds)
    {
        // The order matters: the move starts the hover at the clock's present time, the clock then
        // moves on, and the timer pass lets the item see how long the mouse has rested.
        root->OnMouseMove(At(control), 0);
        clock.AdvanceMs(milliseconds);
        Pass();
    }

    // Press and release go through the root, so the modal control and the blanking panel take part
    // as they would for a real mouse.
    void Click(const SPoint& point, int modifiers = 0)
    {
        root->OnMouseLButtonDown(point, modifiers);
        root->OnMouseLButtonUp(point, modifiers);
    }

    static std::string RectText(const SRect& r)
    {
        return std::to_string(r.m_origin.m_x) + " " + std::to_string(r.m_origin.m_y) + " " +
               std::to_string(r.m_size.m_width) + " " + std::to_string(r.m_size.m_height);
    }

    // Members are destroyed in reverse order, so the clock and the command log, declared before
    // the root, are still there when the root is destroyed.
    sandbox::FakeUIClock clock;
    CommandLog commands;
    VObjectRef<CtrlRootVstGui> root;
    // A plain pointer. The root owns the control.
    Ctrl* anchor = nullptr;

private:
    GraphicsContext::MeasuringCanvasFactory m_previous = nullptr;
};

// A missing image is reported as a failure here, but the test goes on with an empty reference.
VObjectRef<VImage> MenuIcon()
{
    VObjectRef<VImage> image(VImage::ImageFromPath(VCONTROLS_TEST_IMAGES, "menuicon16.png"), true);
    EXPECT_NE(nullptr, image.Get()) << "missing test image menuicon16.png";
    return image;
}

// ---------------------------------------------------------------------------
// Layout

using OptionMenuLayout = OptionMenuSuite;

TEST_F(OptionMenuLayout, TextColumnsWidenShortLabelsMoreThanLongOnes)
{
    // The integer steps make a jump at 100: a measured 97 becomes 99 and asks 132, while 98
    // becomes 100 and asks only 103. The longer label thus gets the narrower column.
    struct Case
    {
        double characterWidth;
        int characters;
        SSize asked;
    };
    // (measured + 2) + a third - 30 per hundred, in integer steps.
    const Case cases[] = {
        {1.0, 98, SSize(103, 20)},  // 100 + 33 - 30
        {1.0, 97, SSize(132, 20)},  // 99 + 33 - 0
        {7.0, 14, SSize(103, 20)},
        {7.0, 3, SSize(30, 20)},    // 23 + 7
        {0.0, 5, SSize(2, 20)},     // a label that measures nothing still asks 2
        {7.0, 0, SSize(0, 0)},      // an empty label asks nothing
    };
    for (const Case& c : cases) {
        // Must come before the measurer is made, because the canvas behind it takes its character
        // width when it is created.
        g_characterWidth = c.characterWidth;
        VObjectRef<GraphicsContext> measurer(new GraphicsContext(), true);
        auto item = Make<CtrlOptionMenuItem>();
        item->SetText(std::string(static_cast<size_t>(c.characters), 'x').c_str());
        EXPECT_EQ(c.asked, item->GetRequestedTextSize(*measurer)) << c.characterWidth << " x " << c.characters;
    }
}

TEST_F(OptionMenuLayout, ColumnsAreRunningMaximaAndEveryRowIsTwentyHigh)
{
    VObjectRef<VImage> icon = MenuIcon();
    auto sub = NewMenu({"inner"});
    // Each column is as wide as the largest request among the rows. The checked row sets the icon
    // column with 20, the ten-character row sets the text column: 70 + 2 = 72, plus 24, gives 96.
    auto menu = Make<CtrlOptionMenu>(nullptr);
    menu->AddCheckItem(false, "ab", Cmd(1), true);              // icon 20, text 23 -> 30
    menu->AddItem(icon.Get(), "abcdefghij", Cmd(2), true);      // icon 18, text 72 -> 96
    menu->AddDivider();                                         // asks (0, 10)
    menu->AddSubMenu("more", sub.Get(), true, nullptr);         // text 37, extra 20
    ASSERT_EQ(4, menu->Count());

    // A divider asks for a height of 10 and still gets a row of 20, as the rectangles below show.
    auto divider = Make<CtrlOptionMenuDivider>();
    VObjectRef<GraphicsContext> measurer(new GraphicsContext(), true);
    EXPECT_EQ(SSize(0, 10), divider->GetRequestedTextSize(*measurer));
    EXPECT_EQ(SSize(20, 20), menu->GetItemAtIndex(0)->GetRequestedIconSize()) << "unchecked still reserves";
    EXPECT_EQ(SSize(18, 18), menu->GetItemAtIndex(1)->GetRequestedIconSize());
    EXPECT_EQ(SSize(20, 20), menu->GetItemAtIndex(3)->GetRequestedAdditionalAreaSize());
    EXPECT_EQ(SSize(0, 0), menu->GetItemAtIndex(1)->GetRequestedAdditionalAreaSize());

    // The requests above can be asked of a menu that is not showing. The rectangles below are
    // looked at once the menu has appeared and is laid out.
    menu->Appear(SPoint(0, 20), -1, anchor, 20, 0);
    const int width = 20 + 96 + 20;
    for (int i = 0; i < 4; ++i) {
        CtrlOptionMenuItem* item = menu->GetItemAtIndex(i);
        EXPECT_EQ(RectText(SRect(0, 20 * i, width, 20)), RectText(item->GetRect())) << i;
        // The item's position in the menu is its control ID, numbered from 0.
        EXPECT_EQ(i, item->GetID());
        EXPECT_EQ(menu->GetItemPanel(), item->GetParent());
        // The columns follow one another from x = 2: icon at 2, text at 2 + 20 = 22, extra area at
        // 22 + 96 = 118. The extra column is 4 wider than the 20 that was asked for.
        EXPECT_EQ(RectText(SRect(2, 0, 20, 20)), RectText(item->GetIconRect())) << i;
        EXPECT_EQ(RectText(SRect(22, 0, 96, 20)), RectText(item->GetTextRect())) << i;
        EXPECT_EQ(RectText(SRect(118, 0, 24, 20)), RectText(item->GetExtraRect())) << i;
    }
    EXPECT_TRUE(menu->DoesMenuHasSubMenus());
    // The origin is the anchor's (100, 100) plus the point (0, 20). The menu has a margin of 4 on
    // each side, so its size is 8 more than the rows in both directions.
    EXPECT_EQ(RectText(SRect(100, 120, width + 8, 80 + 8)), RectText(menu->GetRect()));
    EXPECT_EQ(RectText(SRect(4, 4, width + 4, 80)), RectText(menu->GetItemPanel()->GetRect()));
}

TEST_F(OptionMenuLayout, AMenuKeepsToNineTenthsOfTheEditorsHeight)
{
    // 40 rows need 800 pixels; 0.9 x 600 allows 540.
    std::vector<std::string> texts(40, "row");
    auto tall = Make<CtrlOptionMenu>(nullptr);
    for (const std::string& text : texts)
        tall->AddItem(nullptr, text.c_str(), Cmd(1), true);
    tall->Appear(SPoint(0, 0), -1, anchor, 20, 0);
    // 540 for the visible rows plus the margin of 4 above and below.
    EXPECT_EQ(548, tall->Height());
    // Rows of "row" are 30 wide; the vertical bar adds 12.
    EXPECT_EQ(30 + 12 + 8, tall->Width());
    CtrlScrollView* view = tall->GetScrollView();
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(tall.Get(), view->GetParent());
    EXPECT_EQ(RectText(SRect(4, 4, 42, 540)), RectText(view->GetRect()));
    EXPECT_EQ(tall->GetItemPanel(), view->GetScrollCtrl());
    // The item panel keeps its full height of 40 x 20 and moves behind the 540 high view.
    EXPECT_EQ(800, tall->GetItemPanel()->Height());
    // A bar in use is a child of the view, and one that is not needed has no parent. Only the
    // height is too large here, so the horizontal bar stays out.
    EXPECT_EQ(view, view->GetVSlider()->GetParent());
    EXPECT_EQ(nullptr, view->GetHSlider()->GetParent());
    EXPECT_EQ(SPoint(0, 0), view->GetScrollCtrlPosition());
    // The wheel over the rows scrolls them.
    root->OnMouseWheel(At(tall->GetItemAtIndex(2)), -1.0f, 0);
    // The content moves up as it scrolls, so its position in the view becomes negative.
    EXPECT_LT(view->GetScrollCtrlPosition().m_y, 0);
    tall->Disappear();

    // 26 rows need 520, which is within 540. The menu is 528 high, has no room added for a bar,
    // and its scroll view is left without a parent.
    auto fits = Make<CtrlOptionMenu>(nullptr);
    for (int i = 0; i < 26; ++i)
        fits->AddItem(nullptr, "row", Cmd(1), true);
    fits->Appear(SPoint(0, 0), -1, anchor, 20, 0);
    EXPECT_EQ(528, fits->Height());
    EXPECT_EQ(38, fits->Width());
    EXPECT_EQ(nullptr, fits->GetScrollView()->GetParent());

    // Shown again where its rows fit, the menu keeps no bar over them.
    fits->Disappear();
    // With a height of 1000 the limit is 900, so the 800 of the tall menu now fit. The same menu
    // object must undo its earlier scrolling layout, and its item panel goes back to being the
    // menu's direct child.
    MakeRoot(SRect(0, 0, 800, 1000));
    tall->Appear(SPoint(0, 0), -1, anchor, 20, 0);
    EXPECT_EQ(808, tall->Height());
    EXPECT_EQ(nullptr, view->GetParent());
    EXPECT_EQ(tall.Get(), tall->GetItemPanel()->GetParent());
}

// ---------------------------------------------------------------------------
// Showing and placing

using OptionMenuShowing = OptionMenuSuite;

TEST_F(OptionMenuShowing, NothingHappensWithoutAControlOrARoot)
{
    auto menu = NewMenu({"a"});
    auto loose = Make<Ctrl>();
    // A null control and a control without a root both leave the menu as it was. There is nothing
    // to take the position from and no root to put the panel in.
    menu->Appear(SPoint(0, 0), -1, nullptr, 20, 0);
    menu->Appear(SPoint(0, 0), -1, loose.Get(), 20, 0);
    EXPECT_EQ(nullptr, menu->GetParent());
    EXPECT_EQ(nullptr, Panel());
}

TEST_F(OptionMenuShowing, AModalDialogsStartClosesEveryOpenMenu)
{
    auto menu = NewMenu({"a", "b"});
    menu->Appear(SPoint(10, 20), -1, anchor, 20, 0);
    ASSERT_NE(nullptr, Panel());
    ASSERT_EQ(Panel(), menu->GetParent());
    // A static call that takes no root, so it has to find the open panels by itself. The second
    // call below runs with none open.
    CtrlOptionMenuPanel::RemoveAllMenusFromRoots();
    EXPECT_EQ(nullptr, Panel()) << "the blanking panel is gone";
    EXPECT_EQ(nullptr, menu->GetParent()) << "the menu is closed";
    // Nothing open: nothing happens; the menu opens again as before.
    CtrlOptionMenuPanel::RemoveAllMenusFromRoots();
    menu->Appear(SPoint(10, 20), -1, anchor, 20, 0);
    EXPECT_NE(nullptr, Panel());
}

TEST_F(OptionMenuShowing, ATopMenuGetsANewBlankingPanelOverTheWholeRoot)
{
    auto tip = Make<CtrlToolTip>();
    root->SetToolTip(tip.Get());
    tip->Initialise(root.Get(), nullptr);
    // The mouse rests on the anchor, whose tip shows.
    root->OnMouseMove(At(anchor), 0);
    // Shown directly and asserted, because the later check that the tip is gone would prove
    // nothing if it had never been visible.
    tip->ShowToolTip(SRect(10, 10, 40, 20), VString("tip"), nullptr, ICtrlToolTipProvider::eBelowCentred, SRect());
    ASSERT_TRUE(tip->IsShowing());

    auto menu = NewMenu({"a", "b"});
    menu->Appear(SPoint(10, 20), -1, anchor, 20, 0);
    EXPECT_FALSE(tip->IsShowing()) << "showing a menu clears the tool tip";
    CtrlOptionMenuPanel* panel = Panel();
    ASSERT_NE(nullptr, panel);
    EXPECT_EQ(menu.Get(), panel->GetMenu());
    EXPECT_EQ(panel, menu->GetParent());
    // The panel takes the root's full size, not the menu's, so that it catches the clicks beside
    // the menu.
    EXPECT_EQ(RectText(SRect(0, 0, 800, 600)), RectText(panel->GetRect()));
    // Point relative to the anchor at (100, 100).
    EXPECT_EQ(110, menu->GetRect().m_origin.m_x);
    EXPECT_EQ(120, menu->GetRect().m_origin.m_y);
    // Clicks beside the menu land on the panel, not on the anchor below it.
    EXPECT_EQ(panel, root->DrillDownToChildAtPoint(At(anchor), true));
    // Unhooked from the root while the tip still exists.
    root->SetToolTip(nullptr);

    // Every showing has a new panel, whose style stays out of the registry.
    const int styles = CtrlStyle::GetRegisteredStylesArray()->Count();
    // Each round removes the present panel and shows the menu again. If a panel's style entered
    // the registry, the count would grow by one in each round.
    for (int i = 0; i < 3; ++i) {
        Panel()->RemoveMenuFromRoot();
        menu->Appear(SPoint(10, 20), -1, anchor, 20, 0);
    }
    EXPECT_EQ(styles, CtrlStyle::GetRegisteredStylesArray()->Count());
}

TEST_F(OptionMenuShowing, MenusStayInsideTheEditor)
{
    struct Case
    {
        SRect rootRect;
        SPoint point;
        SPoint expected;
    };
    // The menu of two rows is 38 x 48 (text "a" asks 9 + 3 = 12... measured below).
    auto probe = NewMenu({"abc", "abc"});
    // Shown once just to learn the size: "abc" measures 21, asks 23 + 7 = 30, and the margins add
    // 8. Two rows of 20 plus 8 give 48.
    probe->Appear(SPoint(0, 0), -1, anchor, 20, 0);
    const int w = probe->Width();
    const int h = probe->Height();
    probe->Disappear();
    EXPECT_EQ(30 + 8, w);
    EXPECT_EQ(48, h);

    // The first point gives x = 100 + 690 = 790, and 790 + 38 passes 800, so the menu moves back
    // to 800 - 38 - 2 = 760. The second gives y = 580, and 580 + 48 passes 600, so it moves up to
    // 552. In a root too small for the menu the coordinate stops at 0.
    const Case cases[] = {
        {SRect(0, 0, 800, 600), SPoint(690, 0), SPoint(800 - w - 2, 100)},   // right edge: 2 inside
        {SRect(0, 0, 800, 600), SPoint(0, 480), SPoint(100, 600 - h)},       // bottom: meets it
        {SRect(0, 0, 800, 40), SPoint(0, 0), SPoint(100, 0)},                // taller than the editor
        {SRect(0, 0, 20, 600), SPoint(0, 0), SPoint(0, 100)},                // wider: x never negative
    };
    for (const Case& c : cases) {
        // A new root for each case also brings the anchor back at (100, 100), from which the
        // expected positions are worked out.
        MakeRoot(c.rootRect);
        auto menu = NewMenu({"abc", "abc"});
        menu->Appear(c.point, -1, anchor, 20, 0);
        EXPECT_EQ(c.expected, menu->GetRect().m_origin) << RectText(c.rootRect);
    }
}

TEST_F(OptionMenuShowing, SubMenusOpenAtTheItemCornerAndTurnLeftAtTheEdge)
{
    // Built from the inside out, because AddSubMenu takes a finished menu.
    auto deepest = NewMenu({"z"});
    auto inner = Make<CtrlOptionMenu>(nullptr);
    inner->AddItem(nullptr, "y", Cmd(1), true);
    inner->AddSubMenu("deeper", deepest.Get(), true, nullptr);
    auto menu = Make<CtrlOptionMenu>(nullptr);
    menu->AddItem(nullptr, "x", Cmd(2), true);
    menu->AddSubMenu("more", inner.Get(), true, nullptr);

    menu->Appear(SPoint(0, 0), -1, anchor, 20, 0);
    CtrlOptionMenuItem* more = menu->GetItemAtIndex(1);
    // 40 ms is the rest that an item needs in a menu with sub-menus. With less the sub-menu would
    // not open.
    Rest(more, 40);
    ASSERT_TRUE(more->IsTargeted());
    ASSERT_EQ(inner.Get(), menu->GetOpenSubMenu());
    EXPECT_EQ(Panel(), inner->GetParent());
    // The sub-menu sits on the same blanking panel as its parent, not inside the parent. The chain
    // is kept through GetParentMenu.
    EXPECT_EQ(menu.Get(), inner->GetParentMenu());
    // The item's top-right corner, 2 left and 4 up.
    const SPoint corner = At(more, more->Width() - 2, -4);
    EXPECT_EQ(corner, inner->GetRect().m_origin);

    // Near the right edge the chain opens leftwards, and keeps doing so.
    inner->Disappear();
    menu->Disappear();
    anchor->SetRect(SRect(700, 100, 80, 20));
    menu->Appear(SPoint(0, 0), -1, anchor, 20, 0);
    Rest(menu->GetItemAtIndex(1), 40);
    ASSERT_EQ(inner.Get(), menu->GetOpenSubMenu());
    // Opened to the left, the sub-menu's right edge overlaps the parent by 2, as its left edge
    // does when it opens to the right.
    EXPECT_EQ(menu->GetRect().m_origin.m_x - inner->Width() + 2, inner->GetRect().m_origin.m_x);
    Rest(inner->GetItemAtIndex(1), 40);
    ASSERT_EQ(deepest.Get(), inner->GetOpenSubMenu());
    // The third menu turns left as well, measured from its own parent rather than from the first
    // menu.
    EXPECT_EQ(inner->GetRect().m_origin.m_x - deepest->Width() + 2, deepest->GetRect().m_origin.m_x);
}

// ---------------------------------------------------------------------------
// Targeting

using OptionMenuTargeting = OptionMenuSuite;

TEST_F(OptionMenuTargeting, TheRestBeforeTargetingDependsOnSubMenus)
{
    struct Case
    {
        bool withSubMenu;
        int notYet;
        int enough;
    };
    // Plain menus target an item after 10 ms, menus with a sub-menu after 40. Both limits are
    // tested one millisecond before and exactly on the value.
    const Case cases[] = {{false, 9, 10}, {true, 39, 40}};
    for (const Case& c : cases) {
        auto sub = NewMenu({"s"});
        auto menu = NewMenu({"a", "b"});
        if (c.withSubMenu)
            menu->AddSubMenu("sub", sub.Get(), true, nullptr);
        menu->Appear(SPoint(0, 0), -1, anchor, 20, 0);
        CtrlOptionMenuItem* a = menu->GetItemAtIndex(0);
        Rest(a, c.notYet);
        // Hovering begins with the move itself. Targeting waits for the rest.
        EXPECT_TRUE(a->IsHovering());
        EXPECT_FALSE(a->IsTargeted()) << c.withSubMenu;
        // The clock moves on without another mouse move, so the time counts from when the mouse
        // entered the item.
        clock.AdvanceMs(c.enough - c.notYet);
        Pass();
        EXPECT_TRUE(a->IsTargeted()) << c.withSubMenu;

        // Once per entry: another item takes the target, and resting on
        // the first again without leaving it changes nothing.
        CtrlOptionMenuItem* b = menu->GetItemAtIndex(1);
        Rest(b, c.enough);
        EXPECT_TRUE(b->IsTargeted());
        EXPECT_FALSE(a->IsTargeted());
        // Cleared by hand while the mouse stays on the item. The 100 ms that follow are more than
        // either limit, so it would be targeted again if the entry were not already used up.
        b->SetTargeted(false);
        clock.AdvanceMs(100);
        Pass();
        EXPECT_FALSE(b->IsTargeted()) << "targeted once per entry";
        menu->Disappear();
        // Disappear takes the menu off but can leave its blanking panel in the root. The panel
        // would lie over the next round's anchor, so it is removed here.
        if (Panel() != nullptr)
            Panel()->RemoveMenuFromRoot();
    }
}

TEST_F(OptionMenuTargeting, EveryItemIsATimerCallbackForItsWholeLife)
{
    // Compared with the count at the start, since the timer is shared and may already hold other
    // callbacks.
    const int before = CStaticTimer::Get()->GetCallbackCount();
    {
        auto menu = NewMenu({"a", "b", "c"});
        menu->AddDivider();
        // Three items and the divider, registered although the menu was never shown.
        EXPECT_EQ(before + 4, CStaticTimer::Get()->GetCallbackCount());
    }
    EXPECT_EQ(before, CStaticTimer::Get()->GetCallbackCount());
}

TEST_F(OptionMenuTargeting, ASubMenuItemStaysHighlightedWhileTheMouseIsInItsSubMenu)
{
    auto sub = NewMenu({"inner"});
    auto menu = NewMenu({"plain"});
    menu->AddSubMenu("more", sub.Get(), true, nullptr);
    menu->Appear(SPoint(0, 0), -1, anchor, 20, 0);
    CtrlOptionMenuItem* more = menu->GetItemAtIndex(1);
    Rest(more, 40);
    ASSERT_EQ(sub.Get(), menu->GetOpenSubMenu());

    // The mouse has left the item for its sub-menu. The item no longer hovers but stays targeted,
    // which keeps the sub-menu open.
    Rest(sub->GetItemAtIndex(0), 40);
    EXPECT_FALSE(more->IsHovering());
    EXPECT_TRUE(more->IsTargeted());
    EXPECT_TRUE(sub->GetItemAtIndex(0)->IsTargeted());
    EXPECT_EQ(sub.Get(), menu->GetOpenSubMenu());

    // Resting on another item of the parent menu takes the target away from the sub-menu item. Its
    // sub-menu then closes and loses both its place on the panel and its link to the parent menu.
    Rest(menu->GetItemAtIndex(0), 40);
    EXPECT_FALSE(more->IsTargeted());
    EXPECT_EQ(nullptr, menu->GetOpenSubMenu());
    EXPECT_EQ(nullptr, sub->GetParent());
    EXPECT_EQ(nullptr, sub->GetParentMenu());
}

// ---------------------------------------------------------------------------
// Choosing and dismissing

using OptionMenuChoosing = OptionMenuSuite;

TEST_F(OptionMenuChoosing, TheCommandComesFirstThenTheChainAndPanelGo)
{
    auto sub = Make<CtrlOptionMenu>(nullptr);
    sub->AddItem(nullptr, "inner", Cmd(7), true);
    auto menu = NewMenu({"plain"});
    menu->AddSubMenu("more", sub.Get(), true, nullptr);
    menu->Appear(SPoint(0, 0), -1, anchor, 20, 0);
    Rest(menu->GetItemAtIndex(1), 40);
    ASSERT_EQ(sub.Get(), menu->GetOpenSubMenu());
    CtrlOptionMenuPanel* panel = Panel();

    bool chainWasOpen = false;
    // Looks at the chain from inside the command: both menus must still be on the panel and the
    // panel still in the root. The closing is checked after the click.
    commands.onCommand = [&](CmdEvent*) {
        chainWasOpen = menu->GetParent() == panel && sub->GetParent() == panel && panel->GetParent() == root.Get();
    };
    // A click on a sub-menu item chooses nothing.
    Click(At(menu->GetItemAtIndex(1)));
    // The click on the sub-menu item neither sent a command nor closed anything. The same panel is
    // still there.
    EXPECT_TRUE(commands.ids.empty());
    EXPECT_EQ(panel, Panel());

    Click(At(sub->GetItemAtIndex(0)));
    EXPECT_EQ(std::vector<int>{7}, commands.ids);
    EXPECT_TRUE(chainWasOpen);
    EXPECT_EQ(nullptr, menu->GetParent());
    EXPECT_EQ(nullptr, sub->GetParent());
    EXPECT_EQ(nullptr, Panel());
    // The press made the item modal. It must not stay so after the menu has gone, or later mouse
    // events would go to an item that is no longer showing.
    EXPECT_EQ(nullptr, Ctrl::ModalCtrl());
}

TEST_F(OptionMenuChoosing, APressOnOneItemAndAReleaseOnAnotherChoosesNothing)
{
    auto menu = NewMenu({"a", "b"});
    menu->Appear(SPoint(0, 0), -1, anchor, 20, 0);
    CtrlOptionMenuItem* a = menu->GetItemAtIndex(0);
    CtrlOptionMenuItem* b = menu->GetItemAtIndex(1);
    root->OnMouseLButtonDown(At(a), 0);
    // The pressed item is modal, so the root hands it the release too, even though the mouse is
    // over b by then. The item sees that the release is outside it and sends nothing.
    EXPECT_EQ(a, Ctrl::ModalCtrl());
    root->OnMouseLButtonUp(At(b), 0);
    EXPECT_TRUE(commands.ids.empty());
    EXPECT_EQ(nullptr, Ctrl::ModalCtrl());
    EXPECT_NE(nullptr, Panel());
    // The press stays pending on a, so a release over b alone chooses nothing either.
    root->OnMouseLButtonUp(At(b), 0);
    EXPECT_TRUE(commands.ids.empty());
    Click(At(b));
    // Exactly one command, from the complete click on b. The two releases before it added nothing.
    EXPECT_EQ(std::vector<int>{101}, commands.ids);
}

TEST_F(OptionMenuChoosing, AClickBesideTheMenusLosesFocusOnceAndIsNotHandled)
{
    struct Case
    {
        bool withListener;
        bool right;
    };
    // A menu without a listener has to close as well, and the right button does the same as the
    // left.
    for (const Case c : {Case{true, false}, Case{false, false}, Case{true, true}}) {
        EventLog menuEvents;
        EventLog rootEvents;
        root->SetListener(&rootEvents);
        auto menu = NewMenu({"a"});
        if (c.withListener)
            menu->SetListener(&menuEvents);
        menu->Appear(SPoint(0, 0), -1, anchor, 20, 0);
        ASSERT_NE(nullptr, Panel());
        const SPoint beside(600, 500);
        // The shift modifier is passed in to show that it reaches the menu's lost-focus event. The
        // press returns false although it closed the menu.
        const bool handled = c.right ? root->OnMouseRButtonDown(beside, kModifierShift)
                                     : root->OnMouseLButtonDown(beside, kModifierShift);
        EXPECT_FALSE(handled);
        EXPECT_EQ(nullptr, Panel());
        EXPECT_EQ(nullptr, menu->GetParent());
        if (c.withListener) {
            // The whole list is compared, so a second lost-focus event would fail the test.
            EXPECT_EQ(std::vector<int>{CtrlEvent::kLostFocus}, menuEvents.ids);
            EXPECT_EQ(std::vector<int>{kModifierShift}, menuEvents.modifiers);
        }
        // The root's fall-through goes on: its own listener hears the click.
        EXPECT_EQ(std::vector<int>{c.right ? CtrlEvent::kMouseRBD : CtrlEvent::kMouseLBD}, rootEvents.ids);
        EXPECT_TRUE(commands.ids.empty());
        // The root outlives this round but rootEvents does not, so the listener is taken off
        // first.
        root->SetListener(nullptr);
    }
}

// Escape closes the open menus as a click beside them would, and holds the
// keys from the host while they are open; the next click then reaches the
// control under it.
TEST_F(OptionMenuChoosing, EscapeClosesTheMenusAndTheNextClickIsNotEaten)
{
    EventLog menuEvents;
    EventLog rootEvents;
    root->SetListener(&rootEvents);
    auto menu = NewMenu({"a", "b"});
    menu->SetListener(&menuEvents);
    menu->Appear(SPoint(0, 0), -1, anchor, 20, 0);
    ASSERT_NE(nullptr, Panel());
    // True while a menu is open and false again once it has closed, so the host gets its keys
    // back.
    EXPECT_TRUE(root->HoldsKeysFromHost());
    // 27 is the key code of Escape. The key counts as handled because it closed something. The
    // second press below finds no menu and returns false.
    EXPECT_TRUE(root->OnKeyDown(27, 0));
    EXPECT_EQ(nullptr, Panel());
    EXPECT_EQ(nullptr, menu->GetParent());
    EXPECT_EQ(std::vector<int>{CtrlEvent::kLostFocus}, menuEvents.ids);
    EXPECT_FALSE(root->HoldsKeysFromHost());
    EXPECT_FALSE(root->OnKeyDown(27, 0)) << "nothing left to close";
    Click(SPoint(600, 500));
    // Both the press and the release arrive at the root's listener, so no blanking panel was left
    // to take the first of them.
    EXPECT_EQ((std::vector<int>{CtrlEvent::kMouseLBD, CtrlEvent::kMouseLBU}), rootEvents.ids);
    EXPECT_TRUE(commands.ids.empty());
    root->SetListener(nullptr);
}

TEST_F(OptionMenuChoosing, DisabledItemsAndDividersAreNeverTargetedNorChosen)
{
    VObjectRef<VImage> icon = MenuIcon();
    auto sub = NewMenu({"inner"});
    auto menu = Make<CtrlOptionMenu>(nullptr);
    menu->AddItem(icon.Get(), "off", Cmd(1), false);
    menu->AddSubMenu("more", sub.Get(), false, nullptr);
    menu->AddDivider();
    // A divider ignores being enabled. If it did not, it could be targeted and chosen like an
    // item.
    menu->GetItemAtIndex(2)->SetEnabled(true);
    EXPECT_FALSE(menu->GetItemAtIndex(2)->IsEnabled()) << "a divider stays disabled";
    menu->Appear(SPoint(0, 0), -1, anchor, 20, 0);
    for (int i = 0; i < 3; ++i) {
        CtrlOptionMenuItem* item = menu->GetItemAtIndex(i);
        // 100 ms is well past the 40 that this menu needs, so a missing target comes from the item
        // being disabled and not from too short a rest.
        Rest(item, 100);
        EXPECT_FALSE(item->IsTargeted()) << i;
        Click(At(item));
    }
    EXPECT_TRUE(commands.ids.empty());
    EXPECT_EQ(nullptr, menu->GetOpenSubMenu());
    // Clicks on disabled rows do not count as clicks beside the menu, so it stays open.
    EXPECT_NE(nullptr, Panel());

    RecordingGraphicsContext context;
    // The item is drawn by itself, in its own coordinates. A disabled item shows its icon at an
    // alpha of 0.6.
    menu->GetItemAtIndex(0)->Draw(context);
    EXPECT_EQ((std::vector<std::string>{"DrawImageWithAlpha(image:16x16, 1, 2, 16, 16, 0, 0, 16, 16, 0.6)"}),
              context.CallsNamed("DrawImageWithAlpha"));
    ASSERT_EQ(1u, context.CallsNamed("DrawText").size());
    EXPECT_NE(std::string::npos, context.CallsNamed("DrawText")[0].find("\"off\", #000000ff"))
        << "without a style every text is black";
    context.ClearCalls();
    menu->GetItemAtIndex(1)->Draw(context);
    EXPECT_TRUE(context.CallsNamed("DrawPolyLineSolid").empty()) << "no arrow on a disabled sub-menu item";
}

// ---------------------------------------------------------------------------
// Item paths

using OptionMenuPaths = OptionMenuSuite;

// Lists a menu's entries in order, with ">" after those that have a sub-menu. A sub-menu with an
// empty name shows as ">" alone.
std::vector<std::string> Texts(CtrlOptionMenu* menu)
{
    std::vector<std::string> texts;
    for (int i = 0; i < menu->Count(); ++i) {
        CtrlOptionMenuItem* item = menu->GetItemAtIndex(i);
        texts.push_back(std::string(item->GetText().Buffer()) + (item->GetSubMenu() != nullptr ? ">" : ""));
    }
    return texts;
}

TEST_F(OptionMenuPaths, PathsShareTheirSubMenus)
{
    auto menu = Make<CtrlOptionMenu>(nullptr);
    // Has to be on before the items are added, since the path is split as each one is added.
    menu->SetTokenise(true);
    menu->AddItem(nullptr, "A/B/x", Cmd(1), true);
    menu->AddCheckItem(true, "A/B/y", Cmd(2), true);
    menu->AddItem(nullptr, "A/z", Cmd(3), true);
    menu->AddItem(nullptr, "plain", Cmd(4), true);
    menu->AddItem(nullptr, "plain/x", Cmd(5), true);
    menu->AddItem(nullptr, "/lead", Cmd(6), true);
    menu->AddItem(nullptr, "Snare/", Cmd(7), true);

    // "A/B/x", "A/B/y" and "A/z" share one "A". "plain/x" cannot go into the existing "plain",
    // which is an ordinary item, so a sub-menu of the same name is added. "/lead" makes a sub-menu
    // with an empty name, and "Snare/", with nothing after the slash, stays a plain item.
    EXPECT_EQ((std::vector<std::string>{"A>", "plain", "plain>", ">", "Snare/"}), Texts(menu.Get()));
    VObjectRef<CtrlOptionMenu> a = menu->FindSubMenuNamed(VString("A"));
    ASSERT_NE(nullptr, a.Get());
    // Sub-menus made from a path split paths themselves, which is how the rest of "A/B/x" goes one
    // level further down.
    EXPECT_TRUE(a->GetTokenise());
    EXPECT_EQ((std::vector<std::string>{"B>", "z"}), Texts(a.Get()));
    VObjectRef<CtrlOptionMenu> b = a->FindSubMenuNamed(VString("B"));
    ASSERT_NE(nullptr, b.Get());
    EXPECT_EQ((std::vector<std::string>{"x", "y"}), Texts(b.Get()));
    // The last part of a path keeps the kind of item that was added, with its tick and its
    // command. The levels above it are made as sub-menus.
    EXPECT_TRUE(b->GetItemAtIndex(1)->IsKindOfClass(CtrlOptionMenuCheckItem::TheClass()));
    EXPECT_TRUE(static_cast<CtrlOptionMenuCheckItem*>(b->GetItemAtIndex(1))->IsChecked());
    EXPECT_EQ(2, b->GetItemAtIndex(1)->GetClickEvent().GetCmdID());

    EXPECT_EQ((std::vector<std::string>{"x"}), Texts(menu->GetItemAtIndex(2)->GetSubMenu()));
    EXPECT_EQ((std::vector<std::string>{"lead"}), Texts(menu->GetItemAtIndex(3)->GetSubMenu()));
    // The first item named "plain" has no sub-menu, and names compare exactly.
    EXPECT_EQ(nullptr, menu->FindSubMenuNamed(VString("plain")).Get());
    EXPECT_EQ(nullptr, menu->FindSubMenuNamed(VString("a")).Get());
    EXPECT_EQ(nullptr, menu->FindSubMenuNamed(VString("A ")).Get());
}

// ---------------------------------------------------------------------------
// Drawing

using OptionMenuDrawing = OptionMenuSuite;

TEST_F(OptionMenuDrawing, TheBodyIsRoundedAndAnAttachedMenuHasSquareTopCorners)
{
    auto menu = NewMenu({"abc"});
    menu->Appear(SPoint(0, 0), -1, anchor, 20, 0);
    const std::string size = std::to_string(menu->Width()) + ", " + std::to_string(menu->Height());
    RecordingGraphicsContext context;
    menu->Draw(context);
    const std::vector<std::string> calls = context.Calls();
    // Asserted because the checks below read the first four entries by index.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ("SaveState()", calls[0]);
    EXPECT_EQ("SetClipRect(0, 0, " + size + ")", calls[1]);
    EXPECT_EQ("DrawRoundedRectSolid(0, 0, " + size + ", 4, #ffffffff)", calls[2]);
    EXPECT_EQ("DrawRoundedRect(0, 0, " + size + ", 4, #404040ff, 0, 1)", calls[3]);
    EXPECT_EQ("RestoreState()", calls.back());
    EXPECT_TRUE(context.CallsNamed("DrawRectSolid").empty());

    // An attached menu covers its rounded top with plain rectangles. One row gives a height of 28:
    // the first rectangle covers 22 rows, the second covers rows 21 and 22 and is 1 narrower on
    // each side, which leaves the border free. The rounded corners at the bottom stay.
    menu->SetIsAttatchedMenu();
    context.ClearCalls();
    menu->Draw(context);
    const int w = menu->Width();
    const int h = menu->Height();
    EXPECT_EQ((std::vector<std::string>{"DrawRectSolid(0, 0, " + std::to_string(w) + ", " + std::to_string(h - 6) +
                                            ", #ffffffff)",
                                        "DrawRectSolid(1, " + std::to_string(h - 7) + ", " + std::to_string(w - 2) +
                                            ", 2, #ffffffff)"}),
              context.CallsNamed("DrawRectSolid"));
}

TEST_F(OptionMenuDrawing, ItemsDrawHighlightTickArrowTextAndDivider)
{
    // Each colour has a value of its own, so the hex text of a recorded call tells which one was
    // used: 3 is recorded as #030303ff. The highlight is 100 because its lighter shade is worked
    // out from it.
    auto style = Make<CtrlOptionMenuStyle>(SColour(1, 1, 1), SColour(2, 2, 2), SColour(3, 3, 3), SColour(4, 4, 4),
                                           SColour(5, 5, 5), SColour(6, 6, 6), SColour(100, 100, 100),
                                           SColour(8, 8, 8), nullptr);
    EXPECT_TRUE(style->HasFlag(CtrlStyle::kNoDefaultDrawing));
    auto sub = NewMenu({"inner"});
    auto menu = Make<CtrlOptionMenu>(style.Get());
    menu->AddCheckItem(true, "abc", Cmd(1), true);
    menu->AddSubMenu("more", sub.Get(), true, nullptr);
    menu->AddDivider();
    menu->Appear(SPoint(0, 0), -1, anchor, 20, 0);
    CtrlOptionMenuItem* check = menu->GetItemAtIndex(0);
    CtrlOptionMenuItem* more = menu->GetItemAtIndex(1);
    // The width is the sum of the columns: 20 for the tick, 40 for "more", 20 for the arrow, so
    // 80.
    const int w = check->Width();

    RecordingGraphicsContext context;
    check->Draw(context);
    EXPECT_TRUE(context.CallsNamed("DrawRectLinearFill").empty()) << "no highlight before targeting";
    // Icon column 20 x 20: the tick sits at (4, 4) and a half.
    EXPECT_EQ((std::vector<std::string>{"DrawLine(5, 9, 9, 14, #030303ff, 0, 3)",
                                        "DrawLine(8, 14, 15, 5, #030303ff, 0, 3)"}),
              context.CallsNamed("DrawLine"));
    // Text column: "more" asks 30 + 10.
    EXPECT_EQ((std::vector<std::string>{"DrawText(\"abc\", #030303ff, 22, 0, 40, 20, 0, 1)"}),
              context.CallsNamed("DrawText"));

    context.ClearCalls();
    // Targeted directly, with no mouse or clock, since this test is about the drawing.
    check->SetTargeted(true);
    check->Draw(context);
    // Grey 100 raised by 0.075 in value: 100 + 19.
    EXPECT_EQ((std::vector<std::string>{"DrawRectLinearFill(0, 0, " + std::to_string(w) + ", 20, (" +
                                        std::to_string(w / 2) + ", -40), (" + std::to_string(w / 2) +
                                        ", 20), #777777ff, #646464ff)"}),
              context.CallsNamed("DrawRectLinearFill"));
    EXPECT_EQ("DrawRect(0, 0, " + std::to_string(w) + ", 20, #646464ff, 0, 1)", context.CallsNamed("DrawRect")[0]);
    EXPECT_NE(std::string::npos, context.CallsNamed("DrawLine")[0].find("#040404ff")) << "highlighted text colour";

    // The arrow in the extra column (x 62, 24 wide).
    context.ClearCalls();
    // The extra column starts at 2 + 20 + 40 = 62. The arrow begins 4 to the right of that and
    // runs from y = 4 to y = 16, centred in the 20 high row.
    more->Draw(context);
    EXPECT_EQ((std::vector<std::string>{"DrawPolyLineSolid([(66, 4) (78, 10) (66, 16)], #060606ff)"}),
              context.CallsNamed("DrawPolyLineSolid"));
    context.ClearCalls();
    // When targeted, the arrow takes the highlighted text colour instead of its own.
    more->SetTargeted(true);
    more->Draw(context);
    EXPECT_EQ((std::vector<std::string>{"DrawPolyLineSolid([(66, 4) (78, 10) (66, 16)], #040404ff)"}),
              context.CallsNamed("DrawPolyLineSolid"));

    context.ClearCalls();
    // The whole list of calls is compared, so a divider draws one thin rectangle and nothing else:
    // 2 in from each side, at half the height of its 20 high row.
    menu->GetItemAtIndex(2)->Draw(context);
    EXPECT_EQ((std::vector<std::string>{"DrawRect(2, 10, " + std::to_string(w - 4) + ", 1, #080808ff, 0, 1)"}),
              context.Calls());
}

TEST_F(OptionMenuDrawing, WithoutAStyleTheColoursFallBack)
{
    auto menu = Make<CtrlOptionMenu>(nullptr);
    EXPECT_EQ(Rgba(SColour(105, 113, 124)), Rgba(menu->GetHighlightColour()));
    EXPECT_EQ(Rgba(SColour(64, 64, 64)), Rgba(menu->GetSubMenuArrowColour()));
    EXPECT_EQ(Rgba(SColour(192, 192, 192)), Rgba(menu->GetDividerColour()));
    // The arguments are highlighted and enabled. Without a style the answer is black even for a
    // disabled item.
    EXPECT_EQ(Rgba(SColour(0, 0, 0)), Rgba(menu->GetTextColour(true, false)));
    // Addresses are compared, so the menu hands out the shared default font itself and not a copy.
    EXPECT_EQ(Ctrl::GetDefaultFont(), &menu->GetFont());

    auto style = Make<CtrlOptionMenuStyle>(SColour(1, 1, 1), SColour(2, 2, 2), SColour(3, 3, 3), SColour(4, 4, 4),
                                           SColour(5, 5, 5), SColour(6, 6, 6), SColour(7, 7, 7),
                                           SColour(8, 8, 8), nullptr);
    auto styled = Make<CtrlOptionMenu>(style.Get());
    struct Case
    {
        bool highlighted;
        bool enabled;
        SColour expected;
    };
    // Being disabled outweighs the highlight: the two disabled cases give the same colour.
    for (const Case& c : {Case{false, true, SColour(3, 3, 3)}, Case{true, true, SColour(4, 4, 4)},
                          Case{true, false, SColour(5, 5, 5)}, Case{false, false, SColour(5, 5, 5)}})
        EXPECT_EQ(Rgba(c.expected), Rgba(styled->GetTextColour(c.highlighted, c.enabled))) << c.highlighted << c.enabled;
}

// ---------------------------------------------------------------------------
// The style's skin form and the library

using OptionMenuStyleForm = OptionMenuSuite;

TEST_F(OptionMenuStyleForm, WritesTheCommonKeysAndTheColoursThatDifferFromTheSkinDefaults)
{
    VObjectRef<CtrlOptionMenuStyle> style(CtrlOptionMenuStyle::New(), true);
    // A new style starts with border 64, but a skin without the key gives black, as the reading
    // below shows. That difference is why colBorder is written. The highlight of (0, 0, 255) is
    // left out of the text.
    EXPECT_EQ(Rgba(SColour(64, 64, 64)), Rgba(style->m_colBorder));
    EXPECT_EQ(Rgba(SColour(0, 0, 255)), Rgba(style->m_colHighlight));
    style->SetName("menus");
    style->m_colDivider = SColour(10, 20, 30);

    VString text;
    auto writer = VObjectRef<VXMLFile>(VXMLFile::New(), true);
    writer->WriteFileToString(text, "root");
    writer->WriteObject(nullptr, style.Get());
    // Closed before the text is used, so that the root element is complete.
    writer->CloseFile();
    const std::string written = text.Buffer();
    // The menu style's own element, without the nested scroll-view style.
    const std::string own = written.substr(0, written.find("<CtrlScrollViewStyle"));
    EXPECT_NE(std::string::npos, written.find("<CtrlOptionMenuStyle")) << written;
    EXPECT_NE(std::string::npos, written.find("colBorder=\"[r:64 g:64 b:64 a:255]\"")) << written;
    EXPECT_NE(std::string::npos, written.find("ColDivider=\"[r:10 g:20 b:30 a:255]\"")) << written;
    // Searched in the part before the nested style, which may have keys of the same names. The
    // search is case sensitive, so the spelling of each key matters.
    for (const char* absent : {"colFill", "colText", "ColHighlightText", "ColDisabledText", "ColSubMenuArrow",
                               "colHighlight", "intSmartTileEdgeSize", "intRoundedRectRadius", "imBackground"})
        EXPECT_EQ(std::string::npos, own.find(absent)) << absent << " in " << written;
    EXPECT_NE(std::string::npos, written.find("name=\"MenuScrollViewStyle\"")) << written;
    EXPECT_NE(std::string::npos, written.find("alwaysHideHSlider=\"true\"")) << written;

    VObjectRef<CtrlOptionMenuStyle> read(CtrlOptionMenuStyle::New(), true);
    // The flags are cleared so that finding kNoDefaultDrawing further down shows that reading sets
    // it.
    read->SetFlags(0);
    // Kept to compare by address: a skin without a nested style must leave this very object in
    // place.
    CtrlScrollViewStyle* const kept = read->m_scrollViewStyle.Get();
    ASSERT_NE(nullptr, kept);
    EXPECT_TRUE(kept->HasFlag(CtrlScrollViewStyle::kAlwaysHideHSlider));
    VString skin("<root><CtrlOptionMenuStyle name=\"skin\" colHighlight=\"[r:1 g:2 b:3 a:255]\"/></root>");
    auto reader = VObjectRef<VXMLFile>(VXMLFile::New(), true);
    ASSERT_TRUE(reader->ReadFileFromString(skin, "root"));
    ASSERT_TRUE(reader->ReadObject(nullptr, read.Get()));
    reader->CloseFile();
    EXPECT_STREQ("skin", read->GetName().Buffer());
    EXPECT_EQ(Rgba(SColour(1, 2, 3)), Rgba(read->m_colHighlight));
    EXPECT_EQ(Rgba(SColour(0, 0, 0)), Rgba(read->m_colBorder)) << "an absent key takes the skin default";
    EXPECT_EQ(Rgba(SColour(192, 192, 192)), Rgba(read->m_colDivider));
    EXPECT_TRUE(read->HasFlag(CtrlStyle::kNoDefaultDrawing));
    EXPECT_EQ(kept, read->m_scrollViewStyle.Get()) << "no nested style: the scroll-view style stays";

    // The nested style gives an opaque border and says nothing about the horizontal slider. After
    // reading, the border is transparent and the horizontal slider is hidden all the same, because
    // a menu forces both.
    VString nested("<root><CtrlOptionMenuStyle name=\"skin\"><CtrlScrollViewStyle name=\"MenuScrollViewStyle\" "
                   "alwaysShowVSlider=\"true\" colBorder=\"[r:9 g:9 b:9 a:255]\"/></CtrlOptionMenuStyle></root>");
    reader = VObjectRef<VXMLFile>(VXMLFile::New(), true);
    ASSERT_TRUE(reader->ReadFileFromString(nested, "root"));
    ASSERT_TRUE(reader->ReadObject(nullptr, read.Get()));
    reader->CloseFile();
    CtrlScrollViewStyle* replaced = read->m_scrollViewStyle.Get();
    ASSERT_NE(kept, replaced);
    EXPECT_TRUE(replaced->HasFlag(CtrlScrollViewStyle::kAlwaysShowVSlider));
    EXPECT_TRUE(replaced->HasFlag(CtrlScrollViewStyle::kAlwaysHideHSlider));
    EXPECT_EQ(0, replaced->m_colBorder.iAlpha()) << "a transparent border";
    EXPECT_EQ(nullptr, CtrlStyle::FindStyleWithName("MenuScrollViewStyle")) << "kept out of the registry";

    // A styled menu gives its scroll view that style.
    auto menu = Make<CtrlOptionMenu>(read.Get());
    // The command has no listener, which does not matter here since the item is never chosen.
    menu->AddItem(nullptr, "a", CmdEvent(1, SValue(), nullptr), true);
    menu->Appear(SPoint(0, 0), -1, anchor, 20, 0);
    EXPECT_EQ(replaced, menu->GetScrollView()->GetStyle());
}

TEST_F(OptionMenuStyleForm, TheLibraryRegistersTheMenuClasses)
{
    // Looked up by name, as text, so a class that is missing from the registry gives null here
    // instead of failing to compile.
    for (const char* name : {"CtrlOptionMenu", "CtrlOptionMenuItem", "CtrlOptionMenuDivider",
                             "CtrlOptionMenuCheckItem", "CtrlOptionMenuStyle"})
        EXPECT_NE(nullptr, VClass::ClassForClassName(name)) << name;
    EXPECT_TRUE(CtrlOptionMenuCheckItem::TheClass()->IsSubClassOfClass(CtrlOptionMenuItem::TheClass()));
    EXPECT_TRUE(CtrlOptionMenuStyle::TheClass()->IsSubClassOfClass(CtrlPanelStyle::TheClass()));
}

TEST_F(OptionMenuStyleForm, NoToolTipShowsWhileAMenuIsModal)
{
    auto tip = Make<CtrlToolTip>();
    root->SetToolTip(tip.Get());
    tip->Initialise(root.Get(), nullptr);
    auto menu = NewMenu({"a"});
    // Made modal directly without being shown, so it is the modal menu and not a blanking panel
    // that holds the tip back.
    Ctrl::SetModalCtrl(menu.Get());
    tip->ShowToolTip(SRect(10, 10, 40, 20), VString("tip"), nullptr, ICtrlToolTipProvider::eBelowCentred, SRect());
    EXPECT_FALSE(tip->IsShowing());
    // The tip is not put off until later either. The request is dropped.
    EXPECT_FALSE(tip->IsPending());

    // Another kind of modal control does not hold tips back, so the rule looks at what is modal
    // and not just whether something is.
    Ctrl::SetModalCtrl(anchor);
    tip->ShowToolTip(SRect(10, 10, 40, 20), VString("tip"), nullptr, ICtrlToolTipProvider::eBelowCentred, SRect());
    EXPECT_TRUE(tip->IsShowing());
    // Cleared before the test's menu, tip and root go, so no static pointer to them is left.
    Ctrl::SetModalCtrl(nullptr);
    root->SetToolTip(nullptr);
}

// ---------------------------------------------------------------------------
// Listeners that tear the menu down while it closes

using OptionMenuTeardown = OptionMenuSuite;

TEST_F(OptionMenuTeardown, ACommandMayEmptyRefillOrReleaseTheMenu)
{
    // What the command does to the menus while the click that sent it is still being handled. With
    // the two ways of clicking this makes eight rounds.
    enum Action { kEmpty, kRefill, kClose, kRelease };
    // Through the root, which holds the control it hands a click to, and
    // straight to the item, as a host without that hold would.
    for (bool throughRoot : {true, false})
    for (Action action : {kEmpty, kRefill, kClose, kRelease}) {
        auto sub = Make<CtrlOptionMenu>(nullptr);
        sub->AddItem(nullptr, "inner", Cmd(7), true);
        VObjectRef<CtrlOptionMenu> menu = NewMenu({"a"});
        menu->AddSubMenu("more", sub.Get(), true, nullptr);
        menu->Appear(SPoint(0, 0), -1, anchor, 20, 0);
        Rest(menu->GetItemAtIndex(1), 40);
        ASSERT_EQ(sub.Get(), menu->GetOpenSubMenu());
        // The command may drop the references that keep this item alive, so the item, its menus
        // and the panel have to last until the click has been dealt with.
        CtrlOptionMenuItem* inner = sub->GetItemAtIndex(0);
        // Captures by reference, so resetting sub and menu inside the command really lets go of
        // the test's own references.
        commands.onCommand = [&](CmdEvent*) {
            switch (action) {
            case kEmpty:
                sub->RemoveAllItems();
                menu->RemoveAllItems();
                break;
            case kRefill:
                menu->RemoveAllItems();
                menu->AddItem(nullptr, "new", Cmd(9), true);
                break;
            case kClose:
                menu->Disappear();
                break;
            case kRelease:
                // The last outside references: only the open chain holds them now.
                sub->RemoveAllItems();
                menu->RemoveAllItems();
                sub = VObjectRef<CtrlOptionMenu>();
                menu = VObjectRef<CtrlOptionMenu>();
                break;
            }
        };
        if (throughRoot) {
            Click(At(inner));
        } else {
            // Called on the item itself, so the root holds nothing for the length of the call.
            inner->OnMouseLButtonDown(SPoint(2, 2), 0);
            inner->OnMouseLButtonUp(SPoint(2, 2), 0);
        }
        // The lambda refers to this round's local variables and must not stay in the log once they
        // are gone.
        commands.onCommand = nullptr;
        // One command whatever was done to the menus, with the panel gone and no modal control
        // left.
        EXPECT_EQ(std::vector<int>{7}, commands.ids) << action;
        commands.ids.clear();
        EXPECT_EQ(nullptr, Panel()) << action;
        EXPECT_EQ(nullptr, Ctrl::ModalCtrl()) << action;
        // The timer goes on ticking whatever is left.
        clock.AdvanceMs(40);
        // An item that was destroyed but still registered with the timer would be called in this
        // pass.
        Pass();
    }
}

TEST_F(OptionMenuTeardown, ALostFocusListenerMayReleaseTheMenu)
{
    EventLog menuEvents;
    VObjectRef<CtrlOptionMenu> menu = NewMenu({"a", "b"});
    menu->SetListener(&menuEvents);
    // The listener closes and empties the menu and drops the test's reference while the menu is
    // still sending it the event. The closing that goes on afterwards must cope with a menu that
    // has already been taken off.
    menuEvents.onEvent = [&](CtrlEvent*) {
        menu->Disappear();
        menu->RemoveAllItems();
        menu = VObjectRef<CtrlOptionMenu>();
    };
    menu->Appear(SPoint(0, 0), -1, anchor, 20, 0);
    EXPECT_FALSE(root->OnMouseLButtonDown(SPoint(700, 500), 0));
    // A single event, although the listener closed the menu itself while handling it.
    EXPECT_EQ(std::vector<int>{CtrlEvent::kLostFocus}, menuEvents.ids);
    EXPECT_EQ(nullptr, menu.Get());
    EXPECT_EQ(nullptr, Panel());
}

// ---------------------------------------------------------------------------
// The combo box

class ComboBoxSuite : public OptionMenuSuite
{
protected:
    // Entries are named entry0, entry1 and so on, so a title tells the original position even
    // after others have been removed. Nothing is selected yet.
    VObjectRef<CtrlComboBox> NewBox(int entries, CtrlTextBoxStyle* style = nullptr)
    {
        auto box = Make<CtrlComboBox>(style, nullptr, nullptr);
        for (int i = 0; i < entries; ++i)
            box->AddItem(("entry" + std::to_string(i)).c_str(), nullptr, SColour());
        return box;
    }
};

using ComboBoxEntries = ComboBoxSuite;

TEST_F(ComboBoxEntries, ANewBoxShowsNilUntilASelectionIsMade)
{
    auto box = NewBox(0);
    EXPECT_STREQ("nil", box->GetText().Buffer());
    // The index is already 0 although the box has no entries, so it does not show that an entry
    // exists.
    EXPECT_EQ(0, box->GetIndexOfSelectedItem());
    box->AddItem("Kick", nullptr, SColour());
    EXPECT_STREQ("nil", box->GetText().Buffer()) << "selection 0 is kept, not shown";

    auto empty = NewBox(0);
    // Selecting in an empty box fails and leaves -1 with "Error!" as the text. From that state,
    // unlike from the untouched one, the next entry added is selected and shown.
    EXPECT_FALSE(empty->SetCurrentSelection(0));
    EXPECT_EQ(-1, empty->GetIndexOfSelectedItem());
    EXPECT_STREQ("Error!", empty->GetText().Buffer());
    empty->AddItem("Kick", nullptr, SColour());
    EXPECT_EQ(0, empty->GetIndexOfSelectedItem());
    EXPECT_STREQ("Kick", empty->GetText().Buffer());
}

TEST_F(ComboBoxEntries, SelectionByIndexTitleAndValue)
{
    struct Case
    {
        int entries;
        int index;
        bool result;
        int selected;
        const char* shown;
    };
    // An index past the end is moved to the last entry and counts as a success. A negative index,
    // or an empty box, fails and leaves no selection.
    const Case cases[] = {
        {3, 1, true, 1, "entry1"},
        {3, 7, true, 2, "entry2"},   // past the end: the last
        {3, -3, false, -1, "Error!"},
        {0, 0, false, -1, "Error!"},
    };
    for (const Case& c : cases) {
        auto box = NewBox(c.entries);
        EXPECT_EQ(c.result, box->SetCurrentSelection(c.index)) << c.entries << " " << c.index;
        EXPECT_EQ(c.selected, box->GetIndexOfSelectedItem()) << c.entries << " " << c.index;
        EXPECT_STREQ(c.shown, box->GetText().Buffer()) << c.entries << " " << c.index;
    }

    auto five = NewBox(5);
    // A float value from 0 to 1 is spread over the indices 0 to 4: 0.5 x 4 = 2. Reading it back
    // divides by the same 4.
    five->SetValue(0.5f);
    EXPECT_EQ(2, five->IntValue());
    EXPECT_FLOAT_EQ(0.5f, five->FloatValue());
    five->SetValue(0.9f);  // 3.6 rounds to 4
    EXPECT_EQ(4, five->IntValue());
    // The integer overload takes the index itself, so 3 selects the fourth entry and is not read
    // as a fraction.
    five->SetValue(3);
    EXPECT_STREQ("entry3", five->GetTitleOfSelectedItem());
    // With a single entry the last index is 0. The value is 0 and not the result of dividing by
    // zero.
    EXPECT_EQ(0.0f, NewBox(1)->FloatValue());

    auto drums = Make<CtrlComboBox>(nullptr, nullptr, nullptr);
    drums->AddItem("Snare", nullptr, SColour());
    drums->AddItem("Kick", nullptr, SColour());
    // Titles are compared with their case. A text that matches nothing also takes the selection
    // away.
    EXPECT_FALSE(drums->SetCurrentSelectionMatchingText(VString("snare")));
    EXPECT_EQ(-1, drums->GetIndexOfSelectedItem());
    drums->SetValue(VString("Kick"));
    EXPECT_EQ(1, drums->GetIndexOfSelectedItem());
    EXPECT_EQ(-1, drums->GetIndexOfItemWithTitle("kick"));
    EXPECT_EQ(0, drums->GetIndexOfItemWithTitle("Snare"));
    EXPECT_EQ(nullptr, drums->GetTitleOfItemAtIndex(2));
}

TEST_F(ComboBoxEntries, RemovingEntriesMovesTheSelectionAsWritten)
{
    auto box = NewBox(5);
    box->SetCurrentSelection(1);
    // Removing index 3 leaves entry0, entry1, entry2 and entry4. The selection moves from 1 to the
    // removed position, where entry4 now stands.
    box->RemoveItemAtIndex(3);
    EXPECT_EQ(3, box->GetIndexOfSelectedItem()) << "the removed index is selected";
    EXPECT_STREQ("entry4", box->GetText().Buffer());
    box->RemoveItemAtIndex(3);
    EXPECT_EQ(2, box->GetIndexOfSelectedItem()) << "the selected last entry gives way to the new last";
    EXPECT_STREQ("entry2", box->GetText().Buffer());

    box->ReplaceItemAtIndex(0, "first", nullptr);
    EXPECT_STREQ("first", box->GetTitleOfItemAtIndex(0));
    EXPECT_EQ(2, box->GetIndexOfSelectedItem());
    // The shown text is not cleared with the entries: the index goes back to 0 while "entry2" is
    // still displayed.
    box->RemoveAllItems();
    EXPECT_EQ(0, box->GetItemCount());
    EXPECT_EQ(0, box->GetIndexOfSelectedItem());
    EXPECT_STREQ("entry2", box->GetText().Buffer());
}

TEST_F(ComboBoxEntries, EntriesLiveOnlyAsLongAsTheBox)
{
    // Menu items are timer callbacks while they live, so the callback count shows whether any
    // entry or list item outlived its owner.
    const int before = CStaticTimer::Get()->GetCallbackCount();
    EventLog events;
    {
        auto box = NewBox(4);
        box->Init(2, SRect(10, 10, 100, 20), root.Get(), &events);
        box->OnMouseLButtonDown(SPoint(5, 5), 0);
        ASSERT_NE(nullptr, box->GetMenu()->GetParent());
        // The entries are changed while the list is open and holds them too. Each change must let
        // go of them in both places.
        box->RemoveItemAtIndex(0);
        box->ReplaceItemAtIndex(0, "again", nullptr);
        box->RemoveAllItems();
        EXPECT_EQ(before, CStaticTimer::Get()->GetCallbackCount()) << "emptied entries do not hold themselves";
        box->AddItem("open", nullptr, SColour());
        box->OnMouseLButtonDown(SPoint(5, 5), 0);
        ASSERT_NE(nullptr, box->GetMenu()->GetParent());
        // Drops the root's reference, so the box goes at the end of this block.
        root->RemoveChild(box.Get());
    }
    EXPECT_EQ(before, CStaticTimer::Get()->GetCallbackCount()) << "every entry and list item is gone";
    // The panels left behind (the list was closed twice while showing)
    // take the next clicks without calling the listener of the box that is
    // gone.
    int clicks = 0;
    // The limit of three ends the loop even if a panel did not go away when clicked.
    for (; Panel() != nullptr && clicks < 3; ++clicks)
        root->OnMouseLButtonDown(SPoint(700, 500), 0);
    EXPECT_EQ(2, clicks);
    // The events object is still there, and nothing was sent to it for a box that no longer
    // exists.
    EXPECT_TRUE(events.ids.empty());
}

using ComboBoxList = ComboBoxSuite;

TEST_F(ComboBoxList, TheListTicksTheSelectionAndChoosingNotifiesWithTheRootsModifiers)
{
    // The root gets its native view from this factory, and the modifiers of a chosen entry are
    // read from that view. It is declared first so that it outlives the root's window.
    drawtest::RecordingViewFactory views;
    root->GCreateWindow(nullptr, 0, 0, 800, 600);
    EventLog events;
    auto box = NewBox(3);
    // The box covers y 10 to 30, so its bottom row is at 10 + 20 - 1 = 29, where the list's top is
    // expected.
    box->Init(2, SRect(10, 10, 100, 20), root.Get(), &events);
    box->SetCurrentSelection(1);
    EXPECT_TRUE(box->OnMouseLButtonDown(SPoint(5, 5), 0));
    CtrlOptionMenu* menu = box->GetMenu();
    ASSERT_EQ(3, menu->Count());
    // Unselected entries appear in the list as the box's own item objects. The selected one is
    // replaced by a new check item whose command carries the real entry, so choosing it still
    // leads back to the box's item.
    EXPECT_EQ(box->GetItemAtIndex(0), menu->GetItemAtIndex(0));
    CtrlOptionMenuItem* ticked = menu->GetItemAtIndex(1);
    ASSERT_TRUE(ticked->IsKindOfClass(CtrlOptionMenuCheckItem::TheClass()));
    EXPECT_TRUE(static_cast<CtrlOptionMenuCheckItem*>(ticked)->IsChecked());
    EXPECT_EQ(box->GetItemAtIndex(1), ticked->GetClickEvent().GetValue().GetValue().ValueAsObject());
    EXPECT_FALSE(menu->IsFreeStanding());
    // The list shares the box's listener, which is how a click beside the list reaches it as a
    // lost focus.
    EXPECT_EQ(&events, menu->GetListener());
    // Its top on the box's bottom row.
    EXPECT_EQ(SPoint(10, 29), menu->GetRect().m_origin);

    // Click passes 0 as its modifiers, so the Alt found in the event must have come from the view.
    views.modifiers = kModifierAlt;
    Click(At(ticked));
    // Choosing the entry that is already selected sends a value change as well.
    EXPECT_EQ(std::vector<int>{CtrlEvent::kCtrlValCh}, events.ids);
    EXPECT_EQ(std::vector<int>{kModifierAlt}, events.modifiers);
    EXPECT_EQ(nullptr, Panel());

    box->OnMouseLButtonDown(SPoint(5, 5), 0);
    Click(At(box->GetMenu()->GetItemAtIndex(2)));
    EXPECT_EQ(2, box->GetIndexOfSelectedItem());
    EXPECT_STREQ("entry2", box->GetText().Buffer());
    EXPECT_EQ(2u, events.ids.size());

    // Clicking beside the list tells the box's listener.
    box->OnMouseLButtonDown(SPoint(5, 5), 0);
    root->OnMouseLButtonDown(SPoint(700, 500), 0);
    EXPECT_EQ(CtrlEvent::kLostFocus, events.ids.back());
    // The box leaves the root before the window is destroyed and before the listener goes out of
    // scope.
    root->RemoveChild(box.Get());
    root->GDestroyWindow();
}

TEST_F(ComboBoxList, DisabledBoxesOpenNothingAndEditingClosesTheList)
{
    auto box = NewBox(2);
    box->Init(2, SRect(10, 10, 100, 20), root.Get(), nullptr);
    box->SetEnabled(false);
    // Returns false, so the press is left unhandled, and no list appears.
    EXPECT_FALSE(box->OnMouseLButtonDown(SPoint(5, 5), 0));
    EXPECT_EQ(nullptr, box->GetMenu()->GetParent());
    box->SetEnabled(true);
    // The start and the end of editing each have to close a list that is open, so it is opened
    // again for the second round.
    for (bool begin : {true, false}) {
        ASSERT_TRUE(box->OnMouseLButtonDown(SPoint(5, 5), 0));
        ASSERT_NE(nullptr, box->GetMenu()->GetParent());
        if (begin)
            box->OnBeginEdit();
        else
            box->OnEndEdit();
        EXPECT_EQ(nullptr, box->GetMenu()->GetParent()) << begin;
        // Closing the list this way leaves its blanking panel in the root, which is removed by
        // hand before the next round.
        Panel()->RemoveMenuFromRoot();
    }
    root->RemoveChild(box.Get());
}

TEST_F(ComboBoxList, AListenerMayEmptyTheBoxWhileAnEntryIsChosen)
{
    EventLog events;
    auto box = NewBox(3);
    box->Init(2, SRect(10, 10, 100, 20), root.Get(), &events);
    events.onEvent = [&](CtrlEvent* event) {
        // The list reports to the same listener, so other events are passed over and the box is
        // refilled once.
        if (event->EventID() != CtrlEvent::kCtrlValCh)
            return;
        // Runs while the chosen entry is still being handled, so that entry must outlast its
        // removal from the box.
        box->RemoveAllItems();
        box->AddItem("new", nullptr, SColour());
    };
    box->OnMouseLButtonDown(SPoint(5, 5), 0);
    Click(At(box->GetMenu()->GetItemAtIndex(2)));
    EXPECT_EQ(std::vector<int>{CtrlEvent::kCtrlValCh}, events.ids);
    // One entry is left, the one added by the listener. Finishing the choice neither brings back
    // the old entries nor removes the new one.
    EXPECT_EQ(1, box->GetItemCount());
    EXPECT_EQ(nullptr, Panel());
    root->RemoveChild(box.Get());
}

using ComboBoxDrawing = ComboBoxSuite;

TEST_F(ComboBoxDrawing, TitleAndArrowRectangles)
{
    auto plain = NewBox(1);
    // The box has no root here. A rectangle is enough for drawing it.
    plain->SetRect(SRect(0, 0, 100, 20));
    plain->SetCurrentSelection(0);
    RecordingGraphicsContext context;
    plain->Draw(context);
    // The text starts at 2 and is 84 wide, so it ends at 86, just before the place where the arrow
    // is drawn at 87. The space is kept free even without a style, when no arrow is drawn.
    EXPECT_EQ((std::vector<std::string>{"DrawText(\"entry0\", #000000ff, 2, 0, 84, 20, 0, 1)"}),
              context.CallsNamed("DrawText"));
    EXPECT_TRUE(context.CallsNamed("DrawPolyLineSolid").empty());

    // The alpha of 128 makes the fading visible: when disabled, the text goes from 0x80 to 0x3f.
    auto style = Make<CtrlTextBoxStyle>(SColour(10, 20, 30, 128), SColour(), SColour(), SColour(), nullptr, nullptr,
                                        nullptr, 0, CtrlTextBoxStyle::kOptSmartTile |
                                                        CtrlTextBoxStyle::kOptAlphaDisabled);
    auto tiled = NewBox(1, style.Get());
    tiled->SetRect(SRect(0, 0, 100, 20));
    tiled->SetCurrentSelection(0);
    tiled->SetEnabled(false);
    context.ClearCalls();
    tiled->Draw(context);
    // The text fades when disabled; the arrow keeps the stored colour.
    EXPECT_EQ((std::vector<std::string>{"DrawText(\"entry0\", #0a141e3f, 2, 0, 84, 20, 0, 1)"}),
              context.CallsNamed("DrawText"));
    // The arrow is a triangle pointing down, 10 wide and 7 high. Its first point is repeated at
    // the end to close the shape.
    EXPECT_EQ((std::vector<std::string>{"DrawPolyLineSolid([(87, 7) (97, 7) (92, 14) (87, 7)], #0a141e80)"}),
              context.CallsNamed("DrawPolyLineSolid"));
}

TEST_F(ComboBoxDrawing, TheDefaultMenuStyleAndItsReplacement)
{
    CtrlOptionMenuStyle* standard = CtrlComboBox::GetDefaultMenuStyle();
    ASSERT_NE(nullptr, standard);
    ASSERT_NE(nullptr, standard->GetOwnFont());
    EXPECT_EQ(14, standard->GetOwnFont()->GetFontSize());
    EXPECT_EQ(Rgba(SColour(64, 64, 64)), Rgba(standard->m_colBorder));
    EXPECT_EQ(Rgba(SColour(255, 255, 255)), Rgba(standard->m_colHighlightText));
    EXPECT_EQ(Rgba(SColour(0, 0, 255)), Rgba(standard->m_colHighlight));
    EXPECT_EQ(Rgba(SColour(192, 192, 192)), Rgba(standard->m_colDivider));
    auto before = NewBox(0);
    // The box takes the default menu style when it is made, so the later change does not reach
    // boxes that exist already.
    EXPECT_EQ(standard, before->GetMenu()->GetStyle());

    VObjectRef<CtrlOptionMenuStyle> skin(CtrlOptionMenuStyle::New(), true);
    // Holds the standard style while another one is the default, so that it can be put back
    // afterwards.
    VObjectRef<CtrlOptionMenuStyle> keepStandard(standard);
    CtrlComboBox::SetDefaultMenuStyle(skin.Get());
    auto after = NewBox(0);
    EXPECT_EQ(skin.Get(), after->GetMenu()->GetStyle());
    EXPECT_EQ(standard, before->GetMenu()->GetStyle()) << "existing boxes keep theirs";
    // The default is shared by every combo box in the program and is restored for the tests that
    // follow. The checks in between are EXPECTs, which do not leave the function, so a failed one
    // still gets here.
    CtrlComboBox::SetDefaultMenuStyle(standard);
}

} // namespace optionmenutest
