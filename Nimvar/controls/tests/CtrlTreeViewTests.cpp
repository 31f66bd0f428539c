// Tree views: the layout of lines, scroll bar and step buttons, the scroll
// state against the tree, paging with styled and unstyled buttons, clicks on
// expanders and texts, what a closing node and a replaced tree leave, the
// drawing of lines, expanders, guides and node data, and the style's nested
// sub-styles.

#include "CtrlTestSupport.h"
#include "GraphicsContextTestSupport.h"
#include "RecordingGraphicsContext.h"
#include "StyleXmlSupport.h"

#include "VCtrl/CtrlTreeView.h"

#include "application/VText.h"

#include "VFoundation/VTree.h"

#include <algorithm>
#include <string>
#include <vector>

namespace treeviewtest {

using namespace ctrltest;
using drawtest::LoadTestImage;
using drawtest::RecordingGraphicsContext;

// A tree node of exactly class VTree holding a string.
VObjectRef<VTree> Node(const std::string& text)
{
    // The string's only outside reference is a temporary that ends with this statement, so the
    // text lasts just because the node keeps the data itself. The drawing tests read it back much
    // later.
    auto node = Make<VTree>();
    node->SetNodeData(VObjectRef<VString>(VString::NewString(text.c_str()), true).Get());
    return node;
}

// A root with count closed children "n0".."n<count-1>"; the first gets the
// given number of children "c0"...
VObjectRef<VTree> Root(int count, int firstChildren = 0)
{
    // The root itself stays open, so its children count as lines from the start.
    auto root = Make<VTree>();
    for (int i = 0; i < count; ++i) {
        auto child = Node("n" + std::to_string(i));
        if (i == 0)
            for (int j = 0; j < firstChildren; ++j)
                child->AddLeaf(Node("c" + std::to_string(j)).Get());
        // Closing each child keeps grandchildren out of the line count: Root(20, 3) shows 20 lines
        // until "n0" is opened, and 23 after that.
        child->SetNodeOpaque(true);
        root->AddLeaf(child.Get());
    }
    return root;
}

// A subclass with a class record of its own.
class TreeSubclass : public VTree
{
    // Passing its own class record to the base constructor makes an object that is a VTree in C++
    // yet not of exactly class VTree. The replacement test needs that difference to show that the
    // view refuses it.
    V_DECLARE_CLASS(TreeSubclass)
public:
    TreeSubclass() : VTree(TheClass()) {}
    static TreeSubclass* New() { return new TreeSubclass(); }
};
V_DEFINE_CLASS(TreeSubclass, VTree)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(TreeSubclass)

class TreeViewSuite : public CtrlSuite
{
protected:
    void SetUp() override { root = Make<TestRoot>(SRect(0, 0, 400, 400)); }
    void TearDown() override
    {
        // The views under the root point at the suite's listener. Members are destroyed in reverse
        // order, listener first, so the root is let go here while the listener still exists.
        root = VObjectRef<TestRoot>();
        CtrlSuite::TearDown();
    }
    // A 120 x 100 view at (10, 10): six lines.
    CtrlTreeView* AddView(VTree* tree, CtrlTreeViewStyle* style = nullptr, bool showButtons = true)
    {
        // The local reference ends on return, and callers get a plain pointer that is good only as
        // long as the root keeps the view as its child. The tree is set before Init so that the
        // first layout already counts its lines. Points passed to the view are relative to its own
        // corner, not to (10, 10).
        auto view = Make<CtrlTreeView>(nullptr, style, showButtons);
        view->SetAssociatedObject(tree);
        view->Init(5, SRect(10, 10, 120, 100), root.Get(), &listener);
        return view.Get();
    }
    // A style whose step buttons are styled (they report once per click).
    VObjectRef<CtrlTreeViewStyle> ButtonStyle()
    {
        auto up = Make<CtrlButtonStyle>();
        auto down = Make<CtrlButtonStyle>();
        return Make<CtrlTreeViewStyle>(nullptr, up.Get(), down.Get());
    }
    static std::vector<std::string> Draw(CtrlTreeView* view, const char* name)
    {
        // A fresh context for each call means the result holds one drawing only. Filtering by name
        // keeps the order among equal calls but loses the order between different ones, such as a
        // text and a line.
        RecordingGraphicsContext context;
        view->Draw(context);
        return context.CallsNamed(name);
    }

    VObjectRef<TestRoot> root;
    RecordingListener listener;
};

TEST_F(TreeViewSuite, TheLayoutGivesSixLinesAndPlacesTheScrollBarAndButtons)
{
    auto tree = Root(20);
    CtrlTreeView* view = AddView(tree.Get());
    EXPECT_EQ(6, view->GetVisibleLines());
    EXPECT_EQ("[108 0 12 75]", RectText(view->GetSlider()->GetRect()));
    EXPECT_EQ("[108 76 12 12]", RectText(view->GetUpButton()->GetRect()));
    EXPECT_EQ("[108 88 12 12]", RectText(view->GetDownButton()->GetRect()));
    EXPECT_EQ(view, view->GetSlider()->GetParent());
    EXPECT_STREQ("TreeView_slider", view->GetSlider()->GetName().Buffer());
    EXPECT_STREQ("^", view->GetUpButton()->GetText().Buffer());
    EXPECT_TRUE(view->GetUpButton()->IsDynamicCtrl());
    EXPECT_TRUE(view->GetDownButton()->IsVisible());

    // Without buttons the bar takes the whole height and the buttons hide.
    CtrlTreeView* bare = AddView(tree.Get(), nullptr, false);
    // The one pixel gap stays at the bottom even without buttons: 100 - 1 = 99.
    EXPECT_EQ("[108 0 12 99]", RectText(bare->GetSlider()->GetRect()));
    EXPECT_FALSE(bare->GetUpButton()->IsVisible());
    EXPECT_FALSE(bare->GetDownButton()->IsEnabled());

    // An up image sets the button row's height (at most the bar's width).
    auto upImage = LoadTestImage("treeup12.png");
    auto up = Make<CtrlButtonStyle>();
    // The field is a plain pointer, so assigning it counts nothing. The Retain that follows gives
    // the style a reference of its own beside the one upImage releases at the end of the test.
    up->m_pImUp = upImage.Get();
    upImage->Retain();
    auto style = Make<CtrlTreeViewStyle>(nullptr, up.Get(), nullptr);
    CtrlTreeView* imaged = AddView(tree.Get(), style.Get());
    EXPECT_EQ("[108 76 12 12]", RectText(imaged->GetUpButton()->GetRect()));
}

// The knob covers the visible share, 6 of 20 lines or 0.3, and one step is one line of 20. The
// bar's value runs over the 20 - 6 = 14 possible top positions, so 0.5 gives 7 and 1.0 gives 14,
// where the last line is at the bottom.
TEST_F(TreeViewSuite, TheScrollBarFollowsTheTreeAndTheTopIndex)
{
    auto tree = Root(20);
    CtrlTreeView* view = AddView(tree.Get());
    CtrlSlider* bar = view->GetSlider();
    EXPECT_FLOAT_EQ(0.3f, bar->GetSliderPortion());
    EXPECT_FLOAT_EQ(1.0f / 20.0f, bar->GetStep());
    bar->SetValueAndSend01(0.5f, SPoint(), 0);
    EXPECT_EQ(7, view->GetTopIndex());
    bar->SetValueAndSend01(1.0f, SPoint(), 0);
    EXPECT_EQ(14, view->GetTopIndex());

    // Without a tree, or with an opaque root, the knob is full and nothing scrolls.
    CtrlTreeView* empty = AddView(nullptr);
    EXPECT_FLOAT_EQ(1.0f, empty->GetSlider()->GetSliderPortion());
    auto closed = Root(20);
    // A closed root hides all its children, so the view has no lines to count, scroll or draw,
    // just as if it had no tree.
    closed->SetNodeOpaque(true);
    CtrlTreeView* opaque = AddView(closed.Get());
    EXPECT_FLOAT_EQ(1.0f, opaque->GetSlider()->GetSliderPortion());
    opaque->GetSlider()->SetValueAndSend01(1.0f, SPoint(), 0);
    EXPECT_EQ(0, opaque->GetTopIndex());
    EXPECT_TRUE(Draw(opaque, "DrawText").empty());
}

TEST_F(TreeViewSuite, KeysPressTheStepButtonsWhichScrollOnlyWhenStyled)
{
    auto tree = Root(20);
    auto style = ButtonStyle();
    CtrlTreeView* styled = AddView(tree.Get(), style.Get());
    const struct
    {
        // Each row starts from the top index the row before it left, so the order matters. Key 34
        // moves down by a page of 6 and key 33 up by one, while 38 and 40 move by a single line.
        // Both ends clamp: 12 + 6 stops at 14, and 2 - 6 stops at 0.
        int key, top;
    } steps[] = {{34, 6}, {34, 12}, {34, 14}, {38, 13}, {40, 14}, {40, 14}, {33, 8}, {33, 2}, {33, 0}};
    for (const auto& s : steps) {
        EXPECT_TRUE(styled->OnKeyDown(s.key, 0));
        EXPECT_EQ(s.top, styled->GetTopIndex()) << "after key " << s.key;
    }
    EXPECT_FALSE(styled->OnKeyDown(36, 0));

    CtrlTreeView* unstyled = AddView(tree.Get());
    // The keys still count as handled here, although the top index does not move, so the return
    // value alone does not tell whether the view scrolled.
    EXPECT_TRUE(unstyled->OnKeyDown(34, 0));
    EXPECT_TRUE(unstyled->OnKeyDown(40, 0));
    EXPECT_EQ(0, unstyled->GetTopIndex());
}

TEST_F(TreeViewSuite, ClicksToggleOnTheExpanderAndReportOnTheText)
{
    auto tree = Root(20, 3);
    CtrlTreeView* view = AddView(tree.Get());
    VTree* first = tree->ChildAtIndex(0);
    // On a top-level line x 10 is the last pixel that toggles, and x 11 below is the first that
    // counts as text. Toggling is silent towards the listener, but the bar is updated at once: 20
    // + 3 lines make the knob 6/23.
    EXPECT_TRUE(view->OnMouseLButtonDown(SPoint(10, 6), 0));
    EXPECT_FALSE(first->IsNodeOpaque());
    EXPECT_TRUE(listener.events.empty());
    EXPECT_FLOAT_EQ(6.0f / 23.0f, view->GetSlider()->GetSliderPortion());

    // Line 1 is now the first child "c0" (level 1): its text starts past x 18.
    bool onText = true;
    // Each level moves the border by 8 pixels, from 10 to 18. It does not depend on the node
    // having children: "c0" has none and is drawn from x 12, yet x 12 to 18 still counts as the
    // expander's side.
    EXPECT_EQ(first->ChildAtIndex(0), view->GetObjectForPoint(SPoint(18, 20), onText));
    EXPECT_FALSE(onText);
    EXPECT_EQ(first->ChildAtIndex(0), view->GetObjectForPoint(SPoint(19, 20), onText));
    EXPECT_TRUE(onText);
    // The margin above the first line belongs to it; past the last line is nothing.
    EXPECT_EQ(first, view->GetObjectForPoint(SPoint(50, 0), onText));
    // The y of 94 is the first pixel below the sixth line, as lines cover 4 to 93.
    EXPECT_EQ(nullptr, view->GetObjectForPoint(SPoint(50, 94), onText));

    EXPECT_TRUE(view->OnMouseLButtonDown(SPoint(11, 6), kModifierShift));
    // This has to be an ASSERT, since the checks below index the first event and would read past
    // an empty vector.
    ASSERT_EQ(1u, listener.events.size());
    EXPECT_EQ(CtrlEvent::kMouseLBD, listener.events[0].id);
    EXPECT_EQ(view, listener.events[0].source);
    EXPECT_EQ(kModifierShift, listener.events[0].modifiers);
    EXPECT_EQ(SPoint(11, 6), listener.events[0].point);
    EXPECT_FALSE(first->IsNodeOpaque());

    // Up, move, double click and right press report on the text only.
    listener.events.clear();
    // The last two calls hit the expander's side at x 5. They are still handled, but send no
    // event, and the double click does not toggle, so four ids are expected from six calls and the
    // node stays open.
    EXPECT_TRUE(view->OnMouseLButtonUp(SPoint(40, 6), 0));
    EXPECT_TRUE(view->OnMouseMove(SPoint(40, 6), 0));
    EXPECT_TRUE(view->OnMouseLButtonDblClick(SPoint(40, 6), 0));
    EXPECT_TRUE(view->OnMouseRButtonDown(SPoint(40, 6), 0));
    EXPECT_TRUE(view->OnMouseLButtonDblClick(SPoint(5, 6), 0));
    EXPECT_TRUE(view->OnMouseRButtonDown(SPoint(5, 6), 0));
    EXPECT_EQ((std::vector<int32_t>{CtrlEvent::kMouseLBU, CtrlEvent::kMouseMove, CtrlEvent::kMouseLDC,
                                    CtrlEvent::kMouseRBD}),
              listener.Ids());
    EXPECT_FALSE(first->IsNodeOpaque());

    // A leaf toggles too (nothing visible changes) and a second click closes.
    EXPECT_TRUE(view->OnMouseLButtonDown(SPoint(3, 6), 0));
    EXPECT_TRUE(first->IsNodeOpaque());
}

TEST_F(TreeViewSuite, TheReportedEventCarriesTheNode)
{
    auto tree = Root(4);
    CtrlTreeView* view = AddView(tree.Get());
    struct NodeListener : ICtrlListener
    {
        // The node travels as the event's dragged object, which is how a listener learns which
        // line was hit, as the event's source is the view.
        void ControlEvent(CtrlEvent* event) override { node = event->GetDraggedObject(); }
        VObject* node = nullptr;
    } nodes;
    view->SetListener(&nodes);
    // The y is built from the layout: the margin of 4, two lines of 15, then 3 pixels into the
    // third line, which gives 37 and index 2.
    view->OnMouseLButtonDown(SPoint(30, 4 + 15 * 2 + 3), 0);
    EXPECT_EQ(tree->ChildAtIndex(2), nodes.node);
}

// Returning false is what passes a mouse event on. The press at x 5 would open "n0" in an enabled
// view, so the node still being closed shows that nothing was done before the refusal.
TEST_F(TreeViewSuite, ADisabledViewLeavesTheMouseToItsParentButStillWheels)
{
    auto tree = Root(20);
    CtrlTreeView* view = AddView(tree.Get());
    view->SetEnabled(false);
    EXPECT_FALSE(view->OnMouseLButtonDown(SPoint(5, 6), 0));
    EXPECT_FALSE(view->OnMouseLButtonUp(SPoint(40, 6), 0));
    EXPECT_FALSE(view->OnMouseMove(SPoint(40, 6), 0));
    EXPECT_FALSE(view->OnMouseLButtonDblClick(SPoint(40, 6), 0));
    EXPECT_TRUE(tree->ChildAtIndex(0)->IsNodeOpaque());
    // One wheel unit moves the bar by 3 steps of 1/20: 3 of 14 lines, rounded.
    view->GetSlider()->SetValueAndSend01(0.5f, SPoint(), 0);
    EXPECT_TRUE(view->OnMouseWheel(SPoint(5, 6), -1.0f, 0));
    // The absolute value leaves the wheel's direction open. Both directions give 2 when rounded:
    // 0.65 * 14 = 9.1 becomes 9, and 0.35 * 14 = 4.9 becomes 5. Truncating would turn the latter
    // into 4, a move of 3.
    const int moved = std::abs(view->GetTopIndex() - 7);
    EXPECT_EQ(2, moved) << "0.15 of 14 lines rounds to 2";
}

TEST_F(TreeViewSuite, ClosingKeepsTheTopIndexUntilEverythingFits)
{
    auto tree = Root(20, 4);
    // Opened before the view exists, so the first layout counts 20 + 4 = 24 lines and the last top
    // index is 24 - 6 = 18.
    tree->ChildAtIndex(0)->SetNodeOpaque(false);
    CtrlTreeView* view = AddView(tree.Get());
    view->GetSlider()->SetValueAndSend01(1.0f, SPoint(), 0);
    EXPECT_EQ(18, view->GetTopIndex());
    view->ChangeNodeOpaqueStatus(tree->ChildAtIndex(0));
    EXPECT_EQ(18, view->GetTopIndex());
    EXPECT_FLOAT_EQ(1.0f, view->GetSlider()->GetValue01());
    // Fewer lines show until the next scroll step.
    EXPECT_EQ(2u, Draw(view, "DrawText").size());

    // Here 3 + 5 = 8 lines allow a top index of 2. Closing leaves 3 lines, which fit into six, and
    // only then does the top index go back to 0.
    auto small = Root(3, 5);
    small->ChildAtIndex(0)->SetNodeOpaque(false);
    CtrlTreeView* fits = AddView(small.Get());
    fits->GetSlider()->SetValueAndSend01(1.0f, SPoint(), 0);
    EXPECT_EQ(2, fits->GetTopIndex());
    fits->ChangeNodeOpaqueStatus(small->ChildAtIndex(0));
    EXPECT_EQ(0, fits->GetTopIndex());
}

TEST_F(TreeViewSuite, ReplacingTheTreeNeitherRedrawsNorResetsAndOnlyVTreeIsAccepted)
{
    auto tree = Root(20);
    CtrlTreeView* view = AddView(tree.Get());
    view->GetSlider()->SetValueAndSend01(1.0f, SPoint(), 0);
    // Scrolling just before may have invalidated areas, so the record is emptied to leave only
    // what the replacement itself causes.
    root->invalidated.clear();
    auto other = Root(3);
    view->SetAssociatedObject(other.Get());
    EXPECT_EQ(other.Get(), view->AssociatedObject());
    EXPECT_EQ(14, view->GetTopIndex());
    EXPECT_TRUE(root->invalidated.empty());
    // Setting the same rectangle again is enough to run the layout, which now counts three lines
    // and resets the top index. Until then the index of 14 belongs to the old tree, so code that
    // swaps trees has to trigger a layout itself.
    view->SetRect(10, 10, 120, 100);
    EXPECT_EQ(0, view->GetTopIndex());

    auto sub = Make<TreeSubclass>();
    auto text = VObjectRef<VString>(VString::NewString("x"), true);
    view->SetAssociatedObject(sub.Get());
    view->SetAssociatedObject(text.Get());
    // A refused object leaves the current tree in place instead of clearing it. Null is not
    // refused and does clear it.
    EXPECT_EQ(other.Get(), view->AssociatedObject());
    view->SetAssociatedObject(nullptr);
    EXPECT_EQ(nullptr, view->AssociatedObject());
}

TEST_F(TreeViewSuite, DrawingPlacesLinesExpandersAndGuides)
{
    auto tree = Root(20, 3);
    CtrlTreeView* view = AddView(tree.Get());
    std::vector<std::string> texts = Draw(view, "DrawText");
    ASSERT_EQ(6u, texts.size());
    // Text sits one pixel into its line, at y 4 + 15 * line + 1. It starts at x 4 plus 8 for each
    // level, and 6 further right when the node has children and so an expander: "n0" is at 10, the
    // childless "n1" at 4.
    EXPECT_EQ("DrawText(10, 5, \"n0\", #000000ff)", texts[0]);
    EXPECT_EQ("DrawText(4, 20, \"n1\", #000000ff)", texts[1]);
    std::vector<std::string> boxes = Draw(view, "DrawRectSolid");
    ASSERT_FALSE(boxes.empty());
    // The expander box spans x 1 to 9 and y 7 to 15, so its middle is (5, 11), where the two
    // strokes of the plus cross. It comes first among the solid rectangles because no background
    // fill is drawn without a style.
    EXPECT_EQ("DrawRectSolid(1, 7, 9, 9, #ffffffff)", boxes[0]);
    // Closed: a plus (the minus and the bar).
    EXPECT_EQ((std::vector<std::string>{"DrawLine(3, 11, 7, 11, #000000ff, 0, 1)",
                                        "DrawLine(5, 9, 5, 13, #000000ff, 0, 1)"}),
              Draw(view, "DrawLine"));

    view->ChangeNodeOpaqueStatus(tree->ChildAtIndex(0));
    texts = Draw(view, "DrawText");
    EXPECT_EQ("DrawText(12, 20, \"c0\", #000000ff)", texts[1]);
    EXPECT_EQ("DrawText(12, 50, \"c2\", #000000ff)", texts[3]);
    EXPECT_EQ("DrawText(4, 65, \"n1\", #000000ff)", texts[4]);
    const std::vector<std::string> lines = Draw(view, "DrawLine");
    // Open: only the minus; then one grey guide at x 5 for each child line.
    EXPECT_EQ((std::vector<std::string>{"DrawLine(3, 11, 7, 11, #000000ff, 0, 1)",
                                        "DrawLine(5, 19, 5, 34, #808080ff, 0, 1)",
                                        "DrawLine(5, 34, 5, 49, #808080ff, 0, 1)",
                                        "DrawLine(5, 49, 5, 64, #808080ff, 0, 1)"}),
              lines);
    // The outline of the list area, left of the scroll bar.
    const std::vector<std::string> rects = Draw(view, "DrawRect");
    EXPECT_NE(rects.end(), std::find(rects.begin(), rects.end(), "DrawRect(0, 0, 108, 100, #000000ff, 0, 1)"));
}

// Strings and descriptions take the style's text colour, while a VText brings its own: 10, 20, 30
// is written as 0a141e.
TEST_F(TreeViewSuite, NodeDataIsDrawnAsStringTextOrDescription)
{
    auto tree = Make<VTree>();
    tree->AddDataLeaf(VObjectRef<VString>(VString::NewString("plain"), true).Get());
    VObjectRef<VApplication::VText> text(new VApplication::VText(), true);
    text->SetText("coloured");
    text->SetColour(SColour(10, 20, 30, 255));
    tree->AddDataLeaf(text.Get());
    auto inner = Make<VTree>();
    // The inner tree is the data of a new leaf, not a child node, so it is drawn by its
    // description. The leaf added after it has no data and draws no text, which is why four nodes
    // give three texts.
    tree->AddDataLeaf(inner.Get());
    tree->AddLeaf(Make<VTree>().Get());
    auto style = Make<CtrlTreeViewStyle>(nullptr, nullptr, nullptr);
    style->m_colText = SColour(200, 0, 0, 255);
    style->m_colFill = SColour(0, 0, 255, 255);
    CtrlTreeView* view = AddView(tree.Get(), style.Get());
    view->SetStyle(style.Get());
    const std::vector<std::string> texts = Draw(view, "DrawText");
    ASSERT_EQ(3u, texts.size());
    EXPECT_EQ("DrawText(4, 5, \"plain\", #c80000ff)", texts[0]);
    EXPECT_EQ("DrawText(4, 20, \"coloured\", #0a141eff)", texts[1]);
    EXPECT_EQ("DrawText(4, 35, \"" + std::string(inner->Description().Buffer()) + "\", #c80000ff)", texts[2]);
    // With a fill colour in the style the background is the first solid rectangle, since anything
    // filled before it would be painted over. It covers the list area only, up to the bar at x
    // 108.
    EXPECT_EQ("DrawRectSolid(0, 0, 108, 100, #0000ffff)", Draw(view, "DrawRectSolid").front());
}

TEST_F(TreeViewSuite, TheStyleReadsAndWritesItsColoursAndNestedStyles)
{
    const char* text = "<root><CtrlTreeViewStyle name=\"tv\" colText=\"[r:1 g:2 b:3 a:255]\""
                       " colFill=\"[r:9 g:9 b:9 a:128]\">"
                       "<CtrlSliderStyle name=\"sliderStyle\" colSlider=\"[r:200 g:0 b:0 a:255]\"/>"
                       "<CtrlButtonStyle name=\"upButtonStyle\"/>"
                       "<CtrlButtonStyle name=\"downButtonStyle\"/>"
                       "</CtrlTreeViewStyle></root>";
    auto style = Make<CtrlTreeViewStyle>(nullptr, nullptr, nullptr);
    ReadStyle(*style, text);
    EXPECT_EQ(3, style->m_colText.iBlue());
    EXPECT_EQ(128, style->m_colFill.iAlpha());
    // The border colour is not in the text, so this checks the value that an attribute left out
    // ends up with.
    EXPECT_EQ(0, style->m_colBorder.iRed());
    ASSERT_NE(nullptr, style->m_sliderStyle);
    ASSERT_NE(nullptr, style->m_upButtonStyle);
    ASSERT_NE(nullptr, style->m_downButtonStyle);
    EXPECT_EQ(200, style->m_sliderStyle->m_colSlider.iRed());
    // Nested styles are reached through their owner only. Their names pick the field they belong
    // to and are not entered among the styles found by name, so several tree styles can each have
    // a "sliderStyle".
    EXPECT_EQ(nullptr, CtrlStyle::FindStyleWithName("sliderStyle"));

    CtrlTreeView* view = AddView(Root(2).Get());
    // Setting the view's style passes the nested ones on to the bar and both buttons, as the same
    // objects and not as copies.
    view->SetStyle(style.Get());
    EXPECT_EQ(style->m_sliderStyle, view->GetSlider()->GetStyle());
    EXPECT_EQ(style->m_upButtonStyle, view->GetUpButton()->GetStyle());
    EXPECT_EQ(style->m_downButtonStyle, view->GetDownButton()->GetStyle());

    const std::string written = WriteStyle(*style);
    EXPECT_NE(std::string::npos, written.find("name=\"sliderStyle\"")) << written;
    EXPECT_NE(std::string::npos, written.find("name=\"downButtonStyle\"")) << written;
    // Reading the written text into an empty style checks that both directions agree on names and
    // formats. The dictionary below is a second, separate way through the same values.
    auto copy = Make<CtrlTreeViewStyle>(nullptr, nullptr, nullptr);
    ReadStyle(*copy, written.c_str());
    EXPECT_EQ(2, copy->m_colText.iGreen());
    ASSERT_NE(nullptr, copy->m_sliderStyle);
    EXPECT_EQ(200, copy->m_sliderStyle->m_colSlider.iRed());

    VObjectRef<VDictionary> dictionary(style->GetStyleAsDictionary(), true);
    auto restored = Make<CtrlTreeViewStyle>(nullptr, nullptr, nullptr);
    restored->SetStyleFromDictionary(dictionary.Get());
    EXPECT_EQ(128, restored->m_colFill.iAlpha());
    EXPECT_EQ(1, restored->m_colText.iRed());
}

TEST_F(TreeViewSuite, SubclassesHearWhenTheVisibleItemsChange)
{
    // The flag is true for a change caused by scrolling and false for one caused by layout or by
    // opening and closing a node.
    struct Watching : CtrlTreeView
    {
        void VisibleItemsChanged(bool scrolled) override { calls.push_back(scrolled); }
        std::vector<bool> calls;
    };
    auto tree = Root(20, 2);
    auto view = Make<Watching>();
    view->Init(5, SRect(0, 0, 120, 100), root.Get(), nullptr);
    view->SetAssociatedObject(tree.Get());
    view->GetSlider()->SetValueAndSend01(0.5f, SPoint(), 0);
    // Sending the same value again leaves the top index at 7 and must not report. Setting up the
    // view accounts for one false, the first scroll for the true, and opening the node for the
    // last false.
    view->GetSlider()->SetValueAndSend01(0.5f, SPoint(), 0);
    view->ChangeNodeOpaqueStatus(tree->ChildAtIndex(0));
    EXPECT_EQ((std::vector<bool>{false, true, false}), view->calls);
}

TEST_F(TreeViewSuite, SkinsCreateTheViewAndItsStyleByClassName)
{
    for (const char* name : {"CtrlTreeView", "CtrlTreeViewStyle"}) {
        // Looking a class up by name works only if it is registered, and the object made from the
        // record must name that same record as its class, not that of a base.
        VClass* record = VClass::ClassForClassName(name);
        ASSERT_NE(nullptr, record) << name;
        VObjectRef<VObject> made(record->NewInstance(), true);
        EXPECT_TRUE(made->IsMemberOfClass(record));
    }
}

} // namespace treeviewtest
