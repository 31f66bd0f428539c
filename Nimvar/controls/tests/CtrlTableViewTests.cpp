// Table views: column widths, the layout of body and columns, the selection
// keys, clicks on cells, rows and headers, editing cells with a slider and a
// combo box, scrolling while a drag rests near an edge over timer passes,
// the wheel, "mouseEnter" with the row, and drawing of cells and header.

#include "CtrlTestSupport.h"
#include "RecordingGraphicsContext.h"

#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlScrollView.h"
#include "VCtrl/CtrlSlider.h"
#include "VCtrl/CtrlTableView.h"

#include "application/VText.h"

#include "VFoundation/VImage.h"

#include <string>
#include <vector>

namespace tableviewtest {

using namespace ctrltest;
using VApplication::VText;

// Answers cells "r<row>c<column id>" and records what it is told.
class FakeSource : public ICtrlTableViewDataSource, public ICtrlTableViewDelegate
{
public:
    int TableView_NumberOfRowsInTableView(CtrlTableView*) override { return rows; }
    VObject* TableView_ObjectValueForTableColumnAndRow(CtrlTableView*, CtrlTableColumn* column, int row) override
    {
        // While cell is set, every row and column answers with that one object, which is how the
        // drawing test puts a coloured text or an image into the cells.
        if (cell != nullptr)
            return cell;
        // The answer lives in one member that the next call overwrites, so the returned pointer
        // shows this cell's text only until another cell is asked for.
        text = VString(("r" + std::to_string(row) + "c" + std::to_string(column->GetID())).c_str());
        return &text;
    }
    void TableView_SetObjectValueForTableColumnAndRow(CtrlTableView*, CtrlTableColumn*, int row, VObject* value,
                                                      bool finished) override
    {
        // The value must be a control, since it is cast without a check: edits hand over the
        // editor itself, not a text. A null value is kept as -1, and the entry then ends in " no
        // value".
        const float v = value != nullptr ? static_cast<Ctrl*>(value)->FloatValue() : -1.0f;
        edits.push_back("row " + std::to_string(row) + (finished ? " done" : " change") +
                        (v >= 0.0f ? "" : " no value"));
        editValues.push_back(v);
    }
    bool TableView_FloatValueForTableColumnAndRowWithEditControl(CtrlTableView*, CtrlTableColumn*, int,
                                                                 float& value) override
    {
        // The value is written even when the answer is false. A negative startValue means there is
        // no number to offer, and the editor then has to start from the cell's text, as the combo
        // box test expects.
        value = startValue;
        return startValue >= 0.0f;
    }
    void TableView_SelectionDidChange(CtrlTableView* table) override
    {
        calls.push_back("selection " + std::to_string(table->GetSelectedRow()));
    }
    void TableView_MouseDownInHeaderOfTableColumn(CtrlTableView*, CtrlTableColumn* column, bool left) override
    {
        // A null column is recorded as "null" instead of being followed, so a report for the empty
        // part of the header would show up in calls.
        calls.push_back(std::string(left ? "header left " : "header right ") +
                        (column != nullptr ? std::to_string(column->GetID()) : "null"));
    }
    void TableView_ShowMenuForRow(CtrlTableView*, int row, CtrlTableColumn* column) override
    {
        calls.push_back("menu " + std::to_string(row) + " " + std::to_string(column->GetID()));
    }
    bool TableView_ShouldEditTableColumnRow(CtrlTableView*, CtrlTableColumn*, int) override { return mayEdit; }
    void TableView_OnCut(CtrlTableView*) override { calls.push_back("cut"); }
    void TableView_OnCopy(CtrlTableView*) override { calls.push_back("copy"); }
    void TableView_OnPaste(CtrlTableView*) override { calls.push_back("paste"); }
    void TableView_OnDelete(CtrlTableView*) override { calls.push_back("delete"); }

    int rows = 30;
    bool mayEdit = true;
    float startValue = -1.0f;
    // Borrowed, not owned: whoever sets it must keep the object alive until it is set back to
    // null.
    VObject* cell = nullptr;
    VString text;
    std::vector<std::string> calls;
    std::vector<std::string> edits;
    std::vector<float> editValues;
};

// Records events with the extra code, where the table puts a row or column.
class IndexListener : public ICtrlListener
{
public:
    // Puts the event's name and its extra code into one string, so that entering row 2 reads
    // "mouseEnter 2".
    void ControlEvent(CtrlEvent* event) override
    {
        events.push_back(std::string(CtrlEvent::TextForEventID(event->EventID())) + " " +
                         std::to_string(event->GetExtraCode()));
    }
    std::vector<std::string> events;
};

// Fixture whose tables all share one source and one listener. The records therefore run on from
// table to table within a test, and a test that adds several tables has to clear them itself.
class TableSuite : public CtrlSuite
{
protected:
    void SetUp() override { root = Make<CtrlRootVstGui>(SRect(0, 0, 600, 400)); }
    void TearDown() override
    {
        // The root goes first, while source and listener still exist, because the tables beneath
        // it hold pointers to both.
        root = VObjectRef<CtrlRootVstGui>();
        CtrlSuite::TearDown();
    }
    // A 300 x 200 table at (10, 10) with a header and columns of the given widths.
    CtrlTableView* AddTable(std::vector<int> widths, int rows, CtrlTableViewStyle* style = nullptr)
    {
        // Set before the table is built, so that its first layout sees the right count. Tables
        // added earlier in the same test read the same number from then on.
        source.rows = rows;
        // Declared outside the if block so that the default style is still alive when the table is
        // constructed from the raw pointer.
        VObjectRef<CtrlTableViewStyle> own;
        if (style == nullptr) {
            own = Make<CtrlTableViewStyle>(CtrlTableViewStyle::kOptVSlider | CtrlTableViewStyle::kOptHeader);
            style = own.Get();
        }
        // The local reference ends with this function. The raw pointer that is returned stays
        // usable because the table was placed under root, so it must not be used after root is
        // released.
        auto table = Make<CtrlTableView>(style);
        table->Init(3, SRect(10, 10, 300, 200), root.Get(), &listener);
        table->SetDataSource(&source);
        table->SetDelegate(&source);
        for (int width : widths) {
            auto column = Make<CtrlTableColumn>();
            // The maximum is set before the column is added because a column takes its maximum as
            // its starting width. This is what turns the widths list into real widths.
            column->SetMaxWidth(width);
            column->CreateColumnHeaderWithTitle(("T" + std::to_string(width)).c_str());
            table->AddTableColumn(column.Get());
        }
        table->Update();
        return table.Get();
    }
    static CtrlTableColumn* Column(CtrlTableView* table, int index)
    {
        return table->GetTableColumns()->ObjectAtIndex(index);
    }
    // Runs the timer callbacks once by hand, so tests count passes instead of waiting for real
    // time.
    static void Pass() { CStaticTimer::Get()->ProcessCallbackList(); }

    VObjectRef<CtrlRootVstGui> root;
    FakeSource source;
    IndexListener listener;
};

TEST_F(TableSuite, ColumnWidthsKeepWithinTheirLimits)
{
    CtrlTableView* table = AddTable({}, 5);
    auto column = Make<CtrlTableColumn>();
    column->SetMinWidth(40);
    column->SetMaxWidth(180);
    table->AddTableColumn(column.Get());
    EXPECT_EQ(180, column->Width()) << "added at its maximum";
    // Each call flips between the two limits: from 180 to 40, then back to 180.
    table->InvertColumnSizeState(column.Get());
    EXPECT_EQ(40, column->Width());
    table->InvertColumnSizeState(column.Get());
    EXPECT_EQ(180, column->Width());
    // Moving a limit does not touch the current width. With the minimum at 200 the column still
    // measures 180, and it stays so until something sets the width again.
    column->SetMinWidth(200);
    EXPECT_EQ(200, column->MaxWidth()) << "the maximum follows a larger minimum";
    EXPECT_EQ(180, column->Width()) << "the width stays";
    column->SetMaxWidth(50);
    EXPECT_EQ(50, column->MinWidth()) << "the minimum follows a smaller maximum";

    // Asked and resulting widths for limits of 20 to 60: 10 and -5 rise to 20, 70 falls to 60, and
    // 40 passes unchanged.
    const struct
    {
        int asked;
        int width;
    } cases[] = {{10, 20}, {70, 60}, {40, 40}, {-5, 20}};
    auto plain = Make<CtrlTableColumn>();
    plain->SetMinWidth(20);
    plain->SetMaxWidth(60);
    for (const auto& c : cases) {
        plain->SetWidth(c.asked);
        EXPECT_EQ(c.width, plain->Width()) << c.asked;
    }
    // Null is ignored by both calls. The count stays 1 because plain was never added to the table.
    table->InvertColumnSizeState(nullptr);
    table->AddTableColumn(nullptr);
    EXPECT_EQ(1, table->GetTableColumns()->Count());
    // Contracting goes to the minimum. After the last SetMaxWidth both limits are 50, so the width
    // drops from 180 to 50.
    table->ContractAllColums();
    EXPECT_EQ(50, column->Width());
}

TEST_F(TableSuite, TheBodyFillsTheViewAndReservesRoomForAHorizontalBar)
{
    // Rows are 15 high and the header takes 15 of the 200, leaving a view of 185. The body is the
    // larger of content and view: 30 rows give 450, while 5 rows give only 75 and are raised to
    // 185. Columns of 200 + 150 exceed 300, so 12 are kept for the bar, leaving 173.
    const struct
    {
        std::vector<int> widths;
        int rows;
        int bodyHeight;
    } cases[] = {
        {{100, 150}, 30, 450},  // taller than the view: the content
        {{100, 150}, 5, 185},   // the visible part
        {{200, 150}, 5, 173},   // wider than the view: room for the bar
        {{100, 190}, 30, 450},  // wider than beside a vertical bar, content taller
        {{}, 0, 185},
    };
    for (const auto& c : cases) {
        CtrlTableView* table = AddTable(c.widths, c.rows);
        EXPECT_EQ("[0 15 300 185]", RectText(table->GetScrollView()->GetRect()));
        EXPECT_EQ(c.bodyHeight, table->GetBody()->Height()) << c.rows;
        EXPECT_EQ(c.rows, table->GetVisibleRows());
        // Columns must lie side by side without gaps, each as high as the body. The running x ends
        // as the sum of the widths, which the header must match: 250 for 100 and 150, and 0
        // without columns.
        int x = 0;
        for (int i = 0; i < static_cast<int>(c.widths.size()); ++i) {
            CtrlTableColumn* column = Column(table, i);
            // Ids count up from 100 in the order of adding and start afresh in each table. Other
            // tests rely on this when they expect "r1c101" or "header left 101".
            EXPECT_EQ(100 + i, column->GetID());
            EXPECT_EQ(table->GetBody(), column->GetParent());
            EXPECT_EQ(RectText(SRect(x, 0, c.widths[i], c.bodyHeight)), RectText(column->GetRect()));
            x += c.widths[i];
        }
        EXPECT_EQ(x, table->GetHeaderView()->Width());
        EXPECT_EQ(table, table->GetHeaderView()->GetParent());
    }
    // Without "optHeader" the view takes the whole height.
    auto bare = Make<CtrlTableViewStyle>(0);
    CtrlTableView* table = AddTable({100}, 3, bare.Get());
    EXPECT_EQ("[0 0 300 200]", RectText(table->GetScrollView()->GetRect()));
    // The header view still exists without the option; it is just not attached to the table. Code
    // that asks for it gets an object either way.
    EXPECT_EQ(nullptr, table->GetHeaderView()->GetParent());
}

TEST_F(TableSuite, SelectionKeysClampAndReportAndClipboardKeysNeedCtrl)
{
    // The down field chooses between OnKeyDown and OnKeyUp. A key that cannot move the selection
    // any further still reports the row again, as with "selection 9" from row 9. Only a table
    // without rows keeps quiet.
    const struct
    {
        int rows;
        int start;
        int key;
        bool down;
        int modifiers;
        int selected;
        std::vector<std::string> calls;
    } cases[] = {
        {10, 9, 40, true, 0, 9, {"selection 9"}},   // Down at the last row stays
        {10, 0, 38, true, 0, 0, {"selection 0"}},   // Up at row 0 stays
        {10, 4, 40, true, 0, 5, {"selection 5"}},
        {10, 4, 38, true, 0, 3, {"selection 3"}},
        {10, 4, 33, true, 0, 0, {"selection 0"}},   // Page Up: the first row
        {10, 4, 34, true, 0, 9, {"selection 9"}},   // Page Down: the last row
        {10, 4, 35, true, 0, 9, {"selection 9"}},
        {10, 4, 36, true, 0, 0, {"selection 0"}},
        {0, 0, 40, true, 0, 0, {}},                 // no rows: row 0, nothing reported
        {0, 0, 34, true, 0, 0, {}},
        {0, 0, 35, true, 0, 0, {}},
        {10, 4, 46, true, 0, 4, {"delete"}},
        {10, 4, 88, false, 2, 4, {"cut"}},
        {10, 4, 67, false, 2, 4, {"copy"}},
        {10, 4, 86, false, 2, 4, {"paste"}},
        {10, 4, 67, false, 0, 4, {}},               // C without Ctrl: handled, nothing called
    };
    for (const auto& c : cases) {
        CtrlTableView* table = AddTable({100}, c.rows);
        table->SetSelectedRow(c.start, false);
        // Building the table and setting the start row may leave entries behind, and so did the
        // previous case. Clearing here leaves only what the key itself causes.
        source.calls.clear();
        const bool handled = c.down ? table->OnKeyDown(c.key, c.modifiers) : table->OnKeyUp(c.key, c.modifiers);
        EXPECT_TRUE(handled) << c.key;
        EXPECT_EQ(c.selected, table->GetSelectedRow()) << c.key << " from " << c.start;
        EXPECT_EQ(c.calls, source.calls) << c.key << " from " << c.start;
    }
    CtrlTableView* table = AddTable({100}, 10);
    EXPECT_FALSE(table->OnKeyDown(65, 0));
    // Delete is the reverse of the clipboard keys: it acts on key-down, and its key-up is not
    // handled.
    EXPECT_FALSE(table->OnKeyUp(46, 0));
    EXPECT_FALSE(table->OnKeyDown(88, 2)) << "the clipboard keys act on key-up";
}

TEST_F(TableSuite, ClicksSelectRowsAndReachTheDelegate)
{
    CtrlTableView* table = AddTable({100, 80}, 30);
    CtrlTableColumn* second = Column(table, 1);
    source.calls.clear();
    // Points are in the column's own coordinates, with row 0 at the top and no header: 47 / 15
    // gives row 3, and 62 below gives row 4.
    EXPECT_TRUE(second->OnMouseLButtonDown(SPoint(10, 47), 0));
    EXPECT_EQ(3, table->GetSelectedRow());
    second->OnMouseRButtonDown(SPoint(10, 62), 0);
    EXPECT_EQ(4, table->GetSelectedRow());
    // Below the header, past the last column, the table itself selects.
    EXPECT_TRUE(table->OnMouseLButtonDown(SPoint(250, 15 + 6 * 15 + 3), 0));
    EXPECT_EQ(6, table->GetSelectedRow());
    // The order matters: a right click selects the row before it asks for the menu, so the
    // delegate already finds row 4 selected. The click past the columns selects without opening a
    // menu. Its y of 108 loses 15 for the header, and 93 / 15 gives row 6.
    EXPECT_EQ((std::vector<std::string>{"selection 3", "selection 4", "menu 4 101", "selection 6"}), source.calls);

    // Header presses over a title; right of the last one no delegate call.
    source.calls.clear();
    CtrlTableHeaderView* header = table->GetHeaderView();
    // A column owns its left edge but not its right one: 0 to 99 is the first, 100 to 179 the
    // second, and 180 is already outside.
    EXPECT_EQ(0, header->XPosition2ColIndex(99));
    EXPECT_EQ(1, header->XPosition2ColIndex(100));
    EXPECT_EQ(-1, header->XPosition2ColIndex(180));
    EXPECT_TRUE(header->OnMouseLButtonDown(SPoint(120, 5), 0));
    EXPECT_TRUE(header->OnMouseRButtonDown(SPoint(5, 5), 0));
    EXPECT_TRUE(header->OnMouseLButtonDblClick(SPoint(5, 5), 0));
    EXPECT_FALSE(header->OnMouseLButtonDown(SPoint(200, 5), 0));
    // Four presses leave two entries. The double click is handled but not passed on, and the press
    // at 200 is neither handled nor reported.
    EXPECT_EQ((std::vector<std::string>{"header left 101", "header right 100"}), source.calls);
}

TEST_F(TableSuite, ASliderEditorStaysUntilReleaseAndReportsEveryChange)
{
    CtrlTableView* table = AddTable({100, 80}, 30);
    CtrlTableColumn* column = Column(table, 0);
    auto slider = Make<CtrlSlider>();
    column->SetEditable(true);
    // The second argument is true here and false for the combo box. With true the editor survives
    // its changes until the release; with false the first change ends the edit.
    column->SetEditCtrl(slider.Get(), true);
    EXPECT_EQ(nullptr, slider->GetParent()) << "a child only while editing";
    // The position comes from the size before the resize: a size of zero gives (100 - 0) / 2 = 50
    // and 15 / 2 = 7. Starting an edit later moves the slider to the cell's corner.
    EXPECT_EQ("[50 7 100 15]", RectText(slider->GetRect())) << "sized to the cell, centred by its old size";

    source.startValue = 0.25f;
    // y is 37, so the row is 2 and the slider is placed at 2 * 15 = 30.
    column->OnMouseLButtonDown(SPoint(25, 2 * 15 + 7), 0);
    ASSERT_EQ(column, slider->GetParent());
    EXPECT_EQ("[0 30 100 15]", RectText(slider->GetRect()));
    EXPECT_EQ(2, table->GetSelectedRow());
    // Read after the press instead of assuming 0.25, so the later comparison holds whether or not
    // the press itself moved the value.
    const float grabbed = slider->FloatValue();
    // The slider gets moves without a press of its own, so the press on the column must already
    // have begun its drag.
    for (int x = 30; x <= 60; x += 10)
        slider->OnMouseMove(SPoint(x, 7), 0);
    EXPECT_EQ(column, slider->GetParent()) << "kept while dragged";
    // Only a lower bound, as the number of changes reported for the four moves is not fixed here.
    // The release, by contrast, must add exactly one entry.
    ASSERT_GE(source.edits.size(), 2u);
    for (const std::string& edit : source.edits)
        EXPECT_EQ("row 2 change", edit);
    EXPECT_GT(slider->FloatValue(), grabbed);
    const size_t changes = source.edits.size();
    slider->OnMouseLButtonUp(SPoint(60, 7), 0);
    ASSERT_EQ(changes + 1, source.edits.size());
    EXPECT_EQ("row 2 done", source.edits.back());
    EXPECT_EQ(nullptr, slider->GetParent()) << "gone at the release";

    // A delegate that refuses leaves the cell alone but selects the row.
    source.mayEdit = false;
    column->OnMouseLButtonDown(SPoint(25, 5 * 15 + 7), 0);
    EXPECT_EQ(nullptr, slider->GetParent());
    EXPECT_EQ(5, table->GetSelectedRow());
}

TEST_F(TableSuite, AComboBoxEditorGoesAtItsFirstChange)
{
    CtrlTableView* table = AddTable({100, 80}, 30);
    CtrlTableColumn* column = Column(table, 1);
    auto combo = Make<CtrlComboBox>();
    // One item matches the cell to be edited: column index 1 has id 101, so row 1 holds "r1c101".
    // The others make sure that the right item is picked.
    for (const char* item : {"r0c101", "r1c101", "r2c101"})
        combo->AddItem(item, nullptr, SColour(0, 0, 0, 255));
    column->SetEditable(true);
    column->SetEditCtrl(combo.Get(), false);
    column->OnMouseLButtonDown(SPoint(5, 15 + 3), 0);
    ASSERT_EQ(column, combo->GetParent());
    EXPECT_STREQ("r1c101", combo->GetText().Buffer()) << "starts from the cell's text";
    // The change is made up and handed straight to the column, which is where the editor's events
    // arrive.
    column->ControlEvent(CtrlEvent::DefaultCtrlEvent(combo.Get(), CtrlEvent::kCtrlValCh, 0));
    // The edit ends with "change" and no "done" after it, unlike the slider. A delegate must not
    // wait for a finished call from this kind of editor.
    EXPECT_EQ((std::vector<std::string>{"row 1 change"}), source.edits);
    EXPECT_EQ(nullptr, combo->GetParent());

    // Losing focus ends an edit too; the wheel removes every editor.
    column->OnMouseLButtonDown(SPoint(5, 3), 0);
    ASSERT_EQ(column, combo->GetParent());
    column->ControlEvent(CtrlEvent::DefaultCtrlEvent(combo.Get(), CtrlEvent::kLostFocus, 0));
    EXPECT_EQ(nullptr, combo->GetParent());
    column->OnMouseLButtonDown(SPoint(5, 3), 0);
    ASSERT_EQ(column, combo->GetParent());
    const float before = table->GetMutableVSlider()->FloatValue();
    // A negative wheel distance moves the bar to a larger value, which is further down the rows.
    EXPECT_TRUE(table->OnMouseWheel(SPoint(50, 50), -1.0f, 0));
    EXPECT_EQ(nullptr, combo->GetParent());
    EXPECT_GT(table->GetMutableVSlider()->FloatValue(), before);
    // Still the single entry from the first edit: neither losing focus nor the wheel reports a
    // value to the source.
    EXPECT_EQ(1u, source.edits.size());
}

TEST_F(TableSuite, ADragNearAnEdgeScrollsOncePerPassUntilTheEndOrTheBandIsLeft)
{
    CtrlTableView* table = AddTable({100}, 30);
    CtrlTableColumn* column = Column(table, 0);
    CtrlSlider* bar = table->GetMutableVSlider();
    ASSERT_NE(nullptr, bar);
    // Four steps of 0.005 from the top, so the scroll runs out within the six passes below.
    bar->SetValue(0.02f);

    // The control timer asks for 24 ms, but the GUI timer passes every 40 ms,
    // so it runs once per pass.
    column->DragMove(nullptr, nullptr, SPoint(5, 3), 0);
    // The drag only starts the scroll. The bar first moves in the next pass, which is why the
    // first recorded value is 0.015 and not 0.010.
    EXPECT_TRUE(table->IsDragScrolling());
    EXPECT_EQ(1, root->TimerCount());
    std::vector<float> values;
    for (int pass = 0; pass < 6; ++pass) {
        Pass();
        values.push_back(bar->FloatValue());
    }
    ASSERT_EQ(6u, values.size());
    EXPECT_NEAR(0.015f, values[0], 1e-6);
    EXPECT_NEAR(0.010f, values[1], 1e-6);
    EXPECT_NEAR(0.005f, values[2], 1e-6);
    // Compared exactly, unlike the steps before it: the end must be a clean zero, not a small
    // remainder of float subtraction or a value below it.
    EXPECT_EQ(0.0f, values[3]) << "stops at the top";
    EXPECT_EQ(0.0f, values[5]);
    EXPECT_FALSE(table->IsDragScrolling());
    EXPECT_EQ(0, root->TimerCount()) << "the timer ends with the scroll";
    EXPECT_EQ(0, table->GetBody()->GetRect().m_origin.m_y) << "the body followed the bar";

    // At the bottom band it scrolls down; the middle band stops it.
    column->DragMove(nullptr, nullptr, SPoint(5, column->Height() - 4), 0);
    // Two passes of 0.005 from zero give 0.01. The body moves up as the bar goes down, so its y
    // turns negative.
    Pass();
    Pass();
    EXPECT_NEAR(0.01f, bar->FloatValue(), 1e-6);
    EXPECT_LT(table->GetBody()->GetRect().m_origin.m_y, 0);
    column->DragMove(nullptr, nullptr, SPoint(5, 200), 0);
    EXPECT_FALSE(table->IsDragScrolling());
    EXPECT_EQ(0, root->TimerCount());
    // A further pass after the stop must change nothing, which shows that the scroll has really
    // ended and not just its flag.
    Pass();
    EXPECT_NEAR(0.01f, bar->FloatValue(), 1e-6);

    // Leaving the column ends it as well.
    column->DragMove(nullptr, nullptr, SPoint(5, 3), 0);
    column->DragExit(nullptr, nullptr);
    EXPECT_FALSE(table->IsDragScrolling());
    EXPECT_EQ(0, root->TimerCount());
}

TEST_F(TableSuite, SelectingARowOutOfViewScrollsTheBodyToIt)
{
    CtrlTableView* table = AddTable({100}, 30);
    // The cases build on each other, each starting from the scroll position the last one left.
    // Rows 0 to 12 show at first, so 5 needs no scrolling and 20 does. Row 18 is then still in
    // view, while 2 lies above it.
    const struct
    {
        int row;
        bool scrolls;
    } cases[] = {{5, false}, {20, true}, {18, false}, {2, true}};
    for (const auto& c : cases) {
        const int before = table->GetBody()->GetRect().m_origin.m_y;
        source.calls.clear();
        table->SetSelectedRowAndScrollToMakeItVisible(c.row, true);
        EXPECT_EQ(c.row, table->GetSelectedRow());
        EXPECT_EQ((std::vector<std::string>{"selection " + std::to_string(c.row)}), source.calls);
        const int y = table->GetBody()->GetRect().m_origin.m_y;
        EXPECT_EQ(c.scrolls, y != before) << c.row;
        // The body's y is zero or negative, so -y / 15 is the topmost row showing. 185 / 15 adds
        // 12 rows, and a row cut off at the lower edge still counts as visible.
        const int top = -y / 15;
        EXPECT_LE(top, c.row) << c.row;
        EXPECT_LE(c.row, top + 185 / 15) << c.row;
        // The header must keep the body's x, or the titles would no longer stand over their
        // columns.
        EXPECT_EQ(table->GetBody()->GetRect().m_origin.m_x, table->GetHeaderView()->GetRect().m_origin.m_x);
    }
}

TEST_F(TableSuite, TheListenerHearsOfEachNewRowUnderTheMouse)
{
    CtrlTableView* table = AddTable({100}, 30);
    CtrlTableColumn* column = Column(table, 0);
    column->OnMouseMove(SPoint(5, 35), 0);
    column->OnMouseMove(SPoint(9, 40), 0);
    column->OnMouseMove(SPoint(9, 3), 0);
    // Three moves give two events: y of 35 and 40 are both in row 2, so the second is silent, and
    // 3 enters row 0.
    EXPECT_EQ((std::vector<std::string>{"mouseEnter 2", "mouseEnter 0"}), listener.events);
}

TEST_F(TableSuite, CellsRowsDividersAndTheHeaderAreDrawn)
{
    auto style = Make<CtrlTableViewStyle>(CtrlTableViewStyle::kOptHeader | CtrlTableViewStyle::kOptAltRowColours |
                                          CtrlTableViewStyle::kOptColumnDividers |
                                          CtrlTableViewStyle::kOptRowDividers);
    style->m_colColumnText = SColour(1, 2, 3, 255);
    CtrlTableView* table = AddTable({100, 80}, 3, style.Get());
    table->SetSelectedRow(1, false);
    CtrlTableColumn* column = Column(table, 0);

    drawtest::RecordingGraphicsContext context;
    context.SetVisibleRect(SRect(0, 0, 100, 185));
    column->Draw(context);
    // Row 1 is odd and would take the alternate colour, but the selection's colour wins. Each
    // rectangle starts at 1, not 0.
    EXPECT_EQ((std::vector<std::string>{"DrawRectSolid(1, 0, 100, 15, #ffffffff)",
                                        "DrawRectSolid(1, 15, 100, 15, #c0c0c0ff)",
                                        "DrawRectSolid(1, 30, 100, 15, #ffffffff)"}),
              context.CallsNamed("DrawRectSolid"))
        << "even, selected, even";
    // Neighbouring rows do not share a divider: three rows with two each make six.
    EXPECT_EQ(6u, context.CallsNamed("DrawRect").size()) << "a divider above and below each row";
    std::vector<std::string> texts = context.CallsNamed("DrawText");
    ASSERT_EQ(3u, texts.size());
    // Text aligned to the left is inset by 2 and loses the same from its width: 100 - 2 = 98. The
    // colour is the one set in the style.
    EXPECT_NE(std::string::npos, texts[1].find("\"r1c100\", #010203ff, 2, 15, 98, 15")) << texts[1];
    EXPECT_EQ((std::vector<std::string>{"DrawLine(100, 0, 100, 185, #808080ff, 0, 1)"}), context.CallsNamed("DrawLine"))
        << "the column divider";

    // Rows outside the visible part are skipped; coloured texts and images.
    context.ClearCalls();
    // The strip from 16 to 26 lies wholly within row 1, which spans 15 to 30, so a single text is
    // expected.
    context.SetVisibleRect(SRect(0, 16, 100, 10));
    VObjectRef<VText> coloured(VText::NewText(), true);
    coloured->SetText("hat");
    coloured->SetColour(SColour(200, 0, 0, 255));
    source.cell = coloured.Get();
    column->SetTextAlignment(CtrlTableColumn::kTextAlignCentre);
    column->Draw(context);
    texts = context.CallsNamed("DrawText");
    ASSERT_EQ(1u, texts.size());
    // The text's own colour replaces the style's: 200 is c8. Centred text uses the full width of
    // 100 without the inset.
    EXPECT_NE(std::string::npos, texts[0].find("\"hat\", #c80000ff, 0, 15, 100, 15, 1, 1")) << texts[0];
    VObjectRef<VImage> image(VImage::ImageFromPath(VCONTROLS_TEST_IMAGES, "cell12.png"), true);
    ASSERT_NE(nullptr, image.Get());
    source.cell = image.Get();
    context.ClearCalls();
    column->Draw(context);
    // The image is centred in its cell: (100 - 12) / 2 = 44 across, and 15 + (15 - 12) / 2 = 16
    // down, with the half pixel dropped.
    EXPECT_EQ((std::vector<std::string>{"DrawImage(image:12x12, 44, 16)"}), context.CallsNamed("DrawImage"));
    // The text and the image go away at the end of this test while source lives on into TearDown,
    // so the borrowed pointer is dropped here.
    source.cell = nullptr;

    // The header: titles (the first one centred now), the sort column's
    // background and its arrow.
    table->m_isSorted = true;
    table->m_sortColumn = Column(table, 1);
    table->m_sortArrowDown = true;
    context.ClearCalls();
    table->GetHeaderView()->Draw(context);
    const std::vector<std::string> solids = context.CallsNamed("DrawRectSolid");
    ASSERT_EQ(2u, solids.size());
    EXPECT_EQ("DrawRectSolid(0, 0, 180, 15, #c0c0c0ff)", solids[0]);
    // The sort column begins at 100, but its background starts one further on and is 79 wide
    // instead of 80, which keeps the divider at 100 clear.
    EXPECT_EQ("DrawRectSolid(101, 0, 79, 15, #2570e2ff)", solids[1]);
    texts = context.CallsNamed("DrawText");
    ASSERT_EQ(2u, texts.size());
    // The title follows the column's alignment, set to centred above, but unlike a centred cell it
    // keeps the inset of 2.
    EXPECT_NE(std::string::npos, texts[0].find("\"T100\", #000000ff, 2, 0, 100, 15, 1, 1")) << texts[0];
    // The arrow hangs from the column's right edge at 180: it runs from 170 to 178 with its tip at
    // 174. The first point is repeated to close the shape, and for the upward arrow only the y
    // values 4 and 12 change places.
    EXPECT_EQ((std::vector<std::string>{"DrawPolyLineSolid([(170, 4) (178, 4) (174, 12) (170, 4)], #000000ff)"}),
              context.CallsNamed("DrawPolyLineSolid"));
    EXPECT_EQ((std::vector<std::string>{"DrawLine(100, 0, 100, 14, #808080ff, 0, 1)"}), context.CallsNamed("DrawLine"))
        << "between titles only";
    table->m_sortArrowDown = false;
    context.ClearCalls();
    table->GetHeaderView()->Draw(context);
    EXPECT_EQ((std::vector<std::string>{"DrawPolyLineSolid([(170, 12) (178, 12) (174, 4) (170, 12)], #000000ff)"}),
              context.CallsNamed("DrawPolyLineSolid"));

    // The table outlines itself in its border colour.
    context.ClearCalls();
    table->Draw(context);
    // The outline must be the last rectangle, so that nothing else drawn with DrawRect covers the
    // border.
    EXPECT_EQ("DrawRect(0, 0, 300, 200, #000000ff, 0, 1)", context.CallsNamed("DrawRect").back());
}

} // namespace tableviewtest
