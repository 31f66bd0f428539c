// List boxes: lines that fit, clicks and selection with their events, the
// scroll bar's thumb and position and its events back, the wheel, a list
// that cannot be edited, drawing of text and non-text lines, the drag
// source, and the style's skin form with its nested scroll-bar style.

#include "CtrlTestSupport.h"
#include "RecordingGraphicsContext.h"
#include "StyleXmlSupport.h"

#include "VCtrl/CtrlListBox.h"
#include "VCtrl/CtrlSlider.h"

#include "application/VText.h"

#include "VFoundation/VObjectContainer.h"

#include <string>
#include <vector>

namespace listboxtest {

using namespace ctrltest;
using VApplication::VText;

// The root and the listener are shared by all the lists a test makes. Events from several lists
// therefore land in one record, and a test clears it before counting.
class ListBoxSuite : public CtrlSuite
{
protected:
    // A list of the given height and line count at (10, 10), 100 wide.
    CtrlListBox* AddList(int height, int lines, CtrlListBoxStyle* style = nullptr)
    {
        // The lines go in before Init, so the list already has its final line count when it is set
        // up. No test here relies on adding lines after Init.
        auto list = Make<CtrlListBox>(style);
        for (int i = 0; i < lines; ++i)
            AddLine(list.Get(), ("line " + std::to_string(i)).c_str());
        list->Init(5, SRect(10, 10, 100, height), &root, &listener);
        return list.Get();
    }
    static void AddLine(CtrlListBox* list, const char* text, const SColour& colour = SColour(0, 0, 0, 255))
    {
        VObjectRef<VText> line(VText::NewText(), true);
        line->SetText(text);
        line->SetColour(colour);
        list->GetLines()->AddObject(line.Get());
    }
    // Only value-change events are counted, so a mouse event in the record does not disturb the
    // result. The count runs from the last clear of the listener and does not tell one list from
    // another.
    int ValueChanges() const
    {
        int count = 0;
        for (const RecordedEvent& e : listener.events)
            count += e.id == CtrlEvent::kCtrlValCh ? 1 : 0;
        return count;
    }

    TestRoot root{SRect(0, 0, 400, 400)};
    RecordingListener listener;
};

TEST_F(ListBoxSuite, ClicksSelectTheLineUnderThePointAndReportOnlyChanges)
{
    CtrlListBox* list = AddList(100, 20);
    // A row is 13 pixels high. Seven full rows take 91 of the 100 pixels, and the 9 left over do
    // not count as a visible line.
    EXPECT_EQ(7, list->GetVisibleLines()) << "100 / 13";
    const struct
    {
        int top;
        int y;
        int selected;
        int events;
    } cases[] = {
        {0, 1, 0, 0},   // the top border: nothing
        {0, 15, 1, 1},  // (15 - 2) / 13
        {0, 14, 0, 0},  // the last pixel of line 0, already selected
        {0, 2, 0, 0},   // the selected line again sends nothing
        {5, 15, 6, 1},  // counted from the top line
    };
    for (const auto& c : cases) {
        list->SetSelection(0, false);
        list->SetTopLine(c.top);
        listener.events.clear();
        // The click is reported as handled even on the border and on a line already selected,
        // where nothing changes.
        EXPECT_TRUE(list->OnMouseLButtonDown(SPoint(20, c.y), 0)) << c.y;
        EXPECT_EQ(c.selected, list->IntValue()) << "top " << c.top << " y " << c.y;
        EXPECT_EQ(c.events, ValueChanges()) << "top " << c.top << " y " << c.y;
    }
    // The last case in the table does send an event, so the record still holds one to inspect.
    ASSERT_FALSE(listener.events.empty());
    EXPECT_EQ(list, listener.events.back().source);
    EXPECT_EQ(0, listener.events.back().modifiers);
    EXPECT_FALSE(list->OnMouseLButtonDblClick(SPoint(20, 15), 0));
    EXPECT_FALSE(list->OnKeyDown(40, 0));
}

TEST_F(ListBoxSuite, SetSelectionClampsAndBringsTheLineIntoView)
{
    CtrlListBox* list = AddList(100, 20);
    const struct
    {
        int index;
        int startTop;
        int selected;
        int top;
    } cases[] = {
        {50, 0, 19, 13},  // past the end: the last line, at the last visible row
        {3, 10, 3, 3},    // above the view: at the top
        {6, 0, 6, 0},     // the last row of the view stays
        {7, 0, 7, 1},     // one past it scrolls by one
        {-4, 5, -1, 5},   // negative: cleared, nothing moves
    };
    for (const auto& c : cases) {
        list->SetSelection(0, false);
        list->SetTopLine(c.startTop);
        listener.events.clear();
        list->SetSelection(c.index, true);
        EXPECT_EQ(c.selected, list->IntValue()) << c.index;
        EXPECT_EQ(c.top, list->GetTopLine()) << c.index;
        EXPECT_EQ(c.index < 0 ? 0 : 1, ValueChanges()) << c.index;
    }
    list->SetSelection(4, true);
    listener.events.clear();
    list->SetSelection(4, true);
    EXPECT_EQ(0, ValueChanges()) << "the selected line again";
    // SetValue takes a line index like SetSelection, but it moves the selection without telling
    // the listener.
    list->SetValue(9);
    EXPECT_EQ(9, list->IntValue());
    EXPECT_EQ(0, ValueChanges()) << "SetValue never sends";

    // An empty list selects nothing even when asked for line 0.
    CtrlListBox* empty = AddList(100, 0);
    // Clamping to the last line would give 0 - 1 = -1 here, which is also the value that means no
    // selection.
    empty->SetSelection(2, true);
    EXPECT_EQ(-1, empty->IntValue());
}

TEST_F(ListBoxSuite, TheScrollBarShowsOnlyWhenLinesAreHiddenAndMovesTheTopLine)
{
    CtrlListBox* list = AddList(130, 30);
    CtrlSlider* bar = list->GetScrollBar();
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(list, bar->GetParent());
    EXPECT_TRUE(bar->IsDynamicCtrl());
    // The rectangle is in the list's own coordinates: the bar is 10 wide, so it starts at 100 - 10
    // = 90 and runs the full height.
    EXPECT_EQ("[90 0 10 130]", RectText(bar->GetRect()));
    EXPECT_EQ(10, list->GetVisibleLines());
    EXPECT_TRUE(list->IsScrollable());
    EXPECT_TRUE(bar->IsVisible());
    // The thumb shows the visible share of the lines: 130 / 13 = 10 rows out of 30 lines.
    EXPECT_FLOAT_EQ(1.0f / 3.0f, bar->GetSliderPortion());
    // The top line can run from 0 to 30 - 10 = 20, and the bar's value is its share of that range,
    // so 10 gives 0.5. A request for 99 stops at 20, which keeps the last page full.
    list->SetTopLine(10);
    EXPECT_FLOAT_EQ(0.5f, bar->FloatValue());
    list->SetTopLine(99);
    EXPECT_EQ(20, list->GetTopLine());
    EXPECT_FLOAT_EQ(1.0f, bar->FloatValue());

    // The bar's own changes come back as the top line.
    bar->SetValue(0.26f);
    // The event is handed over directly because SetValue on the bar does not scroll the list by
    // itself. The list reads the bar's value when it gets a value-change event, and 20 x 0.26 =
    // 5.2 is cut down to 5.
    CtrlEvent* event = CtrlEvent::DefaultCtrlEvent(bar, CtrlEvent::kCtrlValCh, 0);
    list->ControlEvent(event);
    EXPECT_EQ(5, list->GetTopLine()) << "int(20 x 0.26)";
    bar->SetValue(1.0f);
    list->ControlEvent(CtrlEvent::DefaultCtrlEvent(bar, CtrlEvent::kMouseLBD, 0));
    EXPECT_EQ(5, list->GetTopLine()) << "other events are ignored";

    // The wheel goes to the visible bar, which scrolls the list.
    list->SetTopLine(5);
    listener.events.clear();
    EXPECT_TRUE(list->OnMouseWheel(SPoint(20, 20), 1.0f, 0));
    EXPECT_LT(list->GetTopLine(), 5);
    EXPECT_GE(list->GetTopLine(), 3);
    EXPECT_EQ(0, ValueChanges()) << "scrolling is not a selection";

    // Lines that fit: no bar, a full thumb, the wheel not taken.
    CtrlListBox* shortList = AddList(130, 4);
    // Four lines fit in ten rows. The bar still exists and can be asked for its values, but it is
    // hidden, and the wheel event is refused so that it can go elsewhere.
    EXPECT_FALSE(shortList->IsScrollable());
    EXPECT_FALSE(shortList->GetScrollBar()->IsVisible());
    EXPECT_FLOAT_EQ(1.0f, shortList->GetScrollBar()->GetSliderPortion());
    EXPECT_FALSE(shortList->OnMouseWheel(SPoint(20, 20), -1.0f, 0));
    CtrlListBox* empty = AddList(130, 0);
    // With no lines the visible share would be a division by zero, so the thumb is expected to be
    // full instead.
    EXPECT_FLOAT_EQ(1.0f, empty->GetScrollBar()->GetSliderPortion());
}

TEST_F(ListBoxSuite, AListThatCannotBeEditedClearsItsSelectionAndLeavesClicks)
{
    auto style = Make<CtrlListBoxStyle>(nullptr, CtrlListBoxStyle::kOptNotEditable);
    CtrlListBox* list = AddList(100, 5, style.Get());
    EXPECT_EQ(-1, list->IntValue());
    EXPECT_FALSE(list->OnMouseLButtonDown(SPoint(20, 15), 0));
    EXPECT_EQ(-1, list->IntValue());
    EXPECT_TRUE(listener.events.empty());
}

TEST_F(ListBoxSuite, DrawingShowsTextLinesInTheirColoursAndSkipsOtherObjects)
{
    auto list = Make<CtrlListBox>();
    AddLine(list.Get(), "kick", SColour(200, 0, 0, 255));
    // An object that is not a VText stands between two text lines, to show that it keeps its place
    // in the row count.
    VObjectRef<VString> notText(VString::NewString("hidden"), true);
    list->GetLines()->AddObject(notText.Get());
    AddLine(list.Get(), "snare", SColour(0, 0, 200, 255));
    list->Init(5, SRect(0, 0, 80, 40), &root, &listener);
    // The row without text is the one selected, so its highlight is drawn although no caption goes
    // on top of it.
    list->SetSelection(1, false);

    drawtest::RecordingGraphicsContext context;
    list->Draw(context);
    // The highlight belongs to row 1: its top is 2 + 13 = 15, it is one pixel shorter than the
    // row, and it starts 2 pixels in, leaving 80 - 2 = 78 of the width.
    const std::vector<std::string> expected = {
        "DrawRectSolid(0, 0, 80, 40, #ffffffff)",
        "SaveState()",
        "SetClipRect(0, 0, 80, 40)",
        "DrawRectSolid(2, 15, 78, 12, #969696ff)",
    };
    const std::vector<std::string>& calls = context.Calls();
    std::vector<std::string> solids = context.CallsNamed("DrawRectSolid");
    EXPECT_EQ((std::vector<std::string>{expected[0], expected[3]}), solids);
    EXPECT_EQ((std::vector<std::string>{"SetClipRect(0, 0, 80, 40)"}), context.CallsNamed("SetClipRect"));
    std::vector<std::string> texts = context.CallsNamed("DrawText");
    ASSERT_EQ(2u, texts.size()) << "the string line takes a row and draws nothing";
    // The text of row n starts at 1 + 13n, so "kick" is at 1 and "snare", in row 2, at 27. Row 1
    // leaves a gap. Searching for a part of the call leaves the alignment arguments unchecked.
    EXPECT_NE(std::string::npos, texts[0].find("\"kick\", #c80000ff, 4, 1, 80, 13")) << texts[0];
    EXPECT_NE(std::string::npos, texts[1].find("\"snare\", #0000c8ff, 4, 27, 80, 13")) << texts[1];
    ASSERT_FALSE(calls.empty());
    // The border has to come last, or the fill and the highlight would paint over it.
    EXPECT_EQ("DrawRect(0, 0, 80, 40, #000000ff, 0, 1)", calls.back());

    // A visible bar narrows the text area; a style gives its colours and options.
    auto style = Make<CtrlListBoxStyle>(nullptr, CtrlListBoxStyle::kOptNoSelection | CtrlListBoxStyle::kOptNoBackFill);
    style->m_colBorder = SColour(1, 2, 3, 255);
    // A height of 39 shows three of the five lines, so the bar is visible and the clip narrows
    // from 100 to 90.
    CtrlListBox* styled = AddList(39, 5, style.Get());
    // A line is selected on purpose, so that the missing highlight below is due to kOptNoSelection
    // and not to an empty selection.
    styled->SetSelection(1, false);
    context.ClearCalls();
    styled->Draw(context);
    // The list's own calls come before the bar draws itself.
    std::vector<std::string> own;
    // The first RestoreState() ends the list's own part. It is not copied, so the six calls
    // counted are the font, the save, the clip and three texts.
    for (const std::string& call : context.Calls()) {
        if (call == "RestoreState()")
            break;
        own.push_back(call);
    }
    EXPECT_EQ((std::vector<std::string>{"SetFont(font:Arial/12)", "SaveState()", "SetClipRect(0, 0, 90, 39)"}),
              std::vector<std::string>(own.begin(), own.begin() + 3));
    EXPECT_EQ(6u, own.size()) << "no fill, no highlight, three lines of text";
    // The last DrawRect is taken because the bar may draw rectangles of its own before it. The
    // border spans the full 100 pixels, bar included.
    EXPECT_EQ("DrawRect(0, 0, 100, 39, #010203ff, 0, 1)", context.CallsNamed("DrawRect").back());
}

// A line's own colour can vanish on the selection bar: the selected line is
// white while the bar is drawn, and keeps its colour where there is no bar.
TEST_F(ListBoxSuite, TheSelectedLineIsWhiteOnTheBar)
{
    auto noBar = Make<CtrlListBoxStyle>(nullptr, CtrlListBoxStyle::kOptNoSelection);
    // The bar colour and the style's text colour both differ from white and from the lines'
    // colour. The table can then tell white apart from either of them, and it shows that lines not
    // selected keep their own colour, c82828.
    auto blueBar = Make<CtrlListBoxStyle>();
    blueBar->m_colHighlight = SColour(37, 112, 226, 255);
    blueBar->m_colText = SColour(20, 24, 32, 255);
    const struct
    {
        const char* name;
        CtrlListBoxStyle* style;
        const char* selected;
    } cases[] = {
        {"no style", nullptr, "#ffffffff"},
        {"a style with a bar", blueBar.Get(), "#ffffffff"},
        {"a style without a bar", noBar.Get(), "#c82828ff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = Make<CtrlListBox>(c.style);
        for (const char* name : {"kick", "snare", "hat"})
            AddLine(list.Get(), name, SColour(200, 40, 40, 255));
        list->Init(5, SRect(0, 0, 80, 60), &root, &listener);
        list->SetSelection(1, false);
        drawtest::RecordingGraphicsContext context;
        list->Draw(context);
        const std::vector<std::string> texts = context.CallsNamed("DrawText");
        ASSERT_EQ(3u, texts.size());
        EXPECT_NE(std::string::npos, texts[0].find("\"kick\", #c82828ff, 4, 1,")) << texts[0];
        EXPECT_NE(std::string::npos, texts[1].find(std::string("\"snare\", ") + c.selected + ", 4, 14,")) << texts[1];
        EXPECT_NE(std::string::npos, texts[2].find("\"hat\", #c82828ff, 4, 27,")) << texts[2];
        // Each pass takes its list out of the shared root, so the lists of earlier cases do not
        // pile up there.
        root.RemoveChild(list.Get());
    }
}

TEST_F(ListBoxSuite, TheListIsItsOwnDragSource)
{
    CtrlListBox* list = AddList(100, 3);
    ICtrlDragSource* source = list;
    EXPECT_EQ(list, source->GetCtrl());
    // A plain control serves as the reference: the list is expected to give the same drag cursor
    // as the base class, whatever that cursor is.
    auto plain = Make<Ctrl>();
    EXPECT_EQ(plain->GetDragCursor(source, nullptr), source->GetDragCursor(source, nullptr));
}

TEST_F(ListBoxSuite, TheStyleReadsItsColoursFlagsAndNestedScrollBarStyle)
{
    // The style sets one option and one colour and leaves the rest out, so a single read covers
    // both given and missing keys. The slider style is a child element rather than a reference by
    // name.
    const char* text = "<root><CtrlListBoxStyle name=\"lb\" optNoSelection=\"true\" colFill=\"[r:10 g:20 b:30 a:255]\">"
                       "<CtrlSliderStyle name=\"sliderStyle\" colSlider=\"[r:0 g:200 b:0 a:255]\"/>"
                       "</CtrlListBoxStyle></root>";
    auto style = Make<CtrlListBoxStyle>();
    ReadStyle(*style, text);
    EXPECT_TRUE(style->HasFlag(CtrlListBoxStyle::kOptNoSelection));
    EXPECT_FALSE(style->HasFlag(CtrlListBoxStyle::kOptNotEditable));
    EXPECT_EQ(10, style->m_colFill.iRed());
    // 150 is the 96 in the #969696ff highlight that a list without a style draws, so a style with
    // no highlight key looks the same.
    EXPECT_EQ(150, style->m_colHighlight.iRed()) << "an absent key takes its default";
    ASSERT_NE(nullptr, style->GetSliderStyle());
    EXPECT_EQ(200, style->GetSliderStyle()->m_colSlider.iGreen());
    // Reading the nested element must not enter its name in the general style lookup. It is
    // reached through GetSliderStyle() alone.
    EXPECT_EQ(nullptr, CtrlStyle::FindStyleWithName("sliderStyle")) << "the nested style stays private";

    auto list = Make<CtrlListBox>(style.Get());
    list->Init(1, SRect(0, 0, 50, 50), &root, nullptr);
    // Pointers are compared, so the bar has to use the very style object nested in the list's
    // style, not a copy of it.
    EXPECT_EQ(style->GetSliderStyle(), list->GetScrollBar()->GetStyle());

    // The written form is searched for fragments, so the order of the attributes is not fixed by
    // this test.
    const std::string written = WriteStyle(*style);
    EXPECT_NE(std::string::npos, written.find("optNoSelection=\"true\"")) << written;
    EXPECT_NE(std::string::npos, written.find("<CtrlSliderStyle")) << written;
    // The name lookup works for a flag that is not set on this style: it maps the flag to its
    // attribute name and does not report the style's state.
    EXPECT_STREQ("optNotEditable", style->GetStringForFlag(CtrlListBoxStyle::kOptNotEditable).Buffer());
}

} // namespace listboxtest
