#pragma once
// A table: rows of cells in resizable columns under an optional header,
// scrolled by a scroll view. It holds no data: a data source answers the row
// count and each cell's value and receives edited values; a delegate decides
// what may be edited and hears of selection, header presses, row menus and
// the clipboard keys. A cell of an editable column is edited in place by the
// column's edit control (a slider, a combo box, a button), a child of the
// column only while the edit lasts.

#include "VCtrl/Ctrl.h"

#include "VFoundation/VColour.h"

#include <cstdint>

class VObject;

namespace VCtrl {

class CtrlPanel;
class CtrlScrollView;
class CtrlSlider;
class CtrlTableColumn;
class CtrlTableHeaderCell;
class CtrlTableView;
struct ClassString;

class ICtrlTableViewDataSource
{
public:
    virtual ~ICtrlTableViewDataSource() = default;
    virtual int TableView_NumberOfRowsInTableView(CtrlTableView* table) = 0;
    // Not retained by the table: a VString, a VText or a VImage is drawn.
    virtual VObject* TableView_ObjectValueForTableColumnAndRow(CtrlTableView* table, CtrlTableColumn* column,
                                                               int row) = 0;
    // The value is the edit control, from which the new value is read;
    // finished is true at the release of the mouse button.
    virtual void TableView_SetObjectValueForTableColumnAndRow(CtrlTableView* table, CtrlTableColumn* column, int row,
                                                              VObject* value, bool finished) = 0;
    // True when the edit control starts from this value rather than the cell's.
    virtual bool TableView_FloatValueForTableColumnAndRowWithEditControl(CtrlTableView*, CtrlTableColumn*, int,
                                                                         float&)
    {
        return false;
    }
};

class ICtrlTableViewDelegate
{
public:
    virtual ~ICtrlTableViewDelegate() = default;
    virtual void TableView_DidDragTableColumn(CtrlTableView*, CtrlTableColumn*) {}
    virtual void TableView_ColumnDidMove(CtrlTableView*, CtrlTableColumn*) {}
    virtual void TableView_ColumnDidResize(CtrlTableView*, CtrlTableColumn*) {}
    virtual bool TableView_ShouldSelectRow(CtrlTableView*, int) { return false; }
    virtual bool TableView_ShouldSelectTableColumn(CtrlTableView*, CtrlTableColumn*) { return false; }
    virtual void TableView_SelectionIsChanging(CtrlTableView*) {}
    virtual void TableView_SelectionDidChange(CtrlTableView*) {}
    // The column is null when the header's index lies outside the columns.
    virtual void TableView_MouseDownInHeaderOfTableColumn(CtrlTableView*, CtrlTableColumn*, bool) {}
    virtual void TableView_ShowMenuForRow(CtrlTableView*, int, CtrlTableColumn*) {}
    virtual bool TableView_ShouldEditTableColumnRow(CtrlTableView*, CtrlTableColumn*, int) { return false; }
    virtual void TableView_WillDisplayCellForTableColumnRow(CtrlTableView*, CtrlTableColumn*, int) {}
    virtual void TableView_OnCut(CtrlTableView*) {}
    virtual void TableView_OnCopy(CtrlTableView*) {}
    virtual void TableView_OnPaste(CtrlTableView*) {}
    virtual void TableView_OnDelete(CtrlTableView*) {}
};

class CtrlTableViewStyle : public CtrlStyle
{
    V_DECLARE_CLASS(CtrlTableViewStyle)
public:
    enum eTableViewStyleFlags : uint32_t {
        // Kept and saved; the scroll bars follow the content.
        kOptHSlider = 8,
        kOptVSlider = 16,
        kOptHeader = 32,
        kOptAltRowColours = 64,
        kOptColumnDividers = 128,
        kOptRowDividers = 256,
    };

    explicit CtrlTableViewStyle(uint32_t flags = 0, VClass* pClass = nullptr);
    ~CtrlTableViewStyle() override;
    static CtrlTableViewStyle* New() { return new CtrlTableViewStyle(kOptVSlider | kOptHeader); }

    void SerializeAsXML(VXMLFile& file) override;
    VDictionary* GetStyleAsDictionary() override;
    void SetStyleFromDictionary(const VDictionary* dictionary) override;
    const VString& GetStringForFlag(uint32_t bit) override;

    SColour m_colBorder{0, 0, 0, 255};
    SColour m_colFill{0, 0, 0, 0};
    SColour m_colSelect{192, 192, 192, 255};
    SColour m_colRow{255, 255, 255, 255};
    SColour m_colRowAlt{208, 208, 208, 255};
    SColour m_colHeaderBackground{192, 192, 192, 255};
    SColour m_colHeaderText{0, 0, 0, 255};
    SColour m_colHeaderDivider{128, 128, 128, 255};
    SColour m_colColumnDivider{128, 128, 128, 255};
    SColour m_colColumnText{0, 0, 0, 255};
    SColour m_colHeaderSelBackground{37, 112, 226, 255};

private:
    static const ClassString* Tags(size_t& count);

    static VString* ms_sColSelectTag;
    static VString* ms_sColRowTag;
    static VString* ms_sColRowAltTag;
    static VString* ms_sColHeaderBackgroundTag;
    static VString* ms_sColHeaderTextTag;
    static VString* ms_sColHeaderDividerTag;
    static VString* ms_sColColumnDividerTag;
    static VString* ms_sColColumnTextTag;
    static VString* ms_sColHeaderSelBackgroundTag;
    static VString* ms_sOptHSliderTag;
    static VString* ms_sOptVSliderTag;
    static VString* ms_sOptHeaderTag;
    static VString* ms_sOptAltRowColoursTag;
    static VString* ms_sOptColumnDividersTag;
    static VString* ms_sOptRowDividersTag;
};

// Holds a column's title, which the header view draws.
class CtrlTableHeaderCell : public Ctrl, public ICtrlListener
{
    V_DECLARE_CLASS(CtrlTableHeaderCell)
public:
    explicit CtrlTableHeaderCell(VClass* pClass = nullptr);
    ~CtrlTableHeaderCell() override;
    static CtrlTableHeaderCell* New() { return new CtrlTableHeaderCell(); }

    void ControlEvent(CtrlEvent*) override {}
    void SetTitle(const char* title) { m_title = VString(title != nullptr ? title : ""); }
    const VString& GetTitle() const { return m_title; }

private:
    VString m_title;
};

class CtrlTableHeaderView : public Ctrl, public ICtrlListener
{
    V_DECLARE_CLASS(CtrlTableHeaderView)
public:
    explicit CtrlTableHeaderView(VClass* pClass = nullptr);
    ~CtrlTableHeaderView() override;
    static CtrlTableHeaderView* New() { return new CtrlTableHeaderView(); }

    using Ctrl::SerializeAsXML;
    void SerializeAsXML(VXMLFile& file) override;
    // Over a column, the table hears "mouseLBD", "mouseRBD" or "mouseLDC"
    // with the column's index in the extra code.
    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonDblClick(const SPoint& point, int modifiers) override;
    using Ctrl::Draw;
    void Draw(IGraphicsContext& context) override;
    void ControlEvent(CtrlEvent*) override {}

    void SetTableView(CtrlTableView* table) { m_tableView = table; }
    // The first column whose right edge lies beyond x, or -1.
    int XPosition2ColIndex(int x) const;

private:
    bool ReportPress(int32_t eventID, const SPoint& point, int modifiers);

    CtrlTableView* m_tableView = nullptr;
};

class CtrlTableColumn : public Ctrl, public ICtrlListener
{
    V_DECLARE_CLASS(CtrlTableColumn)
public:
    enum eTextAlign : int32_t { kTextAlignLeft = 0, kTextAlignCentre = 1 };

    explicit CtrlTableColumn(VClass* pClass = nullptr);
    ~CtrlTableColumn() override;
    static CtrlTableColumn* New() { return new CtrlTableColumn(); }

    using Ctrl::SerializeAsXML;
    void SerializeAsXML(VXMLFile& file) override;
    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseMove(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonDblClick(const SPoint& point, int modifiers) override;
    using Ctrl::Draw;
    void Draw(IGraphicsContext& context) override;
    // The edit control's changes, releases and losses of focus.
    void ControlEvent(CtrlEvent* event) override;

    void CreateColumnHeaderWithTitle(const char* title);
    void SetHeaderCell(CtrlTableHeaderCell* cell);
    CtrlTableHeaderCell* HeaderCell() const { return m_headerCell; }

    // Neither changes the current width.
    void SetMinWidth(int width);
    void SetMaxWidth(int width);
    int MinWidth() const { return m_minWidth; }
    int MaxWidth() const { return m_maxWidth; }
    // Limited to the minimum and maximum, and at least 0.
    void SetWidth(int width);
    using Ctrl::Width;

    void SetTextAlignment(eTextAlign alignment) { m_textAlignment = alignment; }
    eTextAlign GetTextAlignment() const { return m_textAlignment; }
    void SetEditable(bool editable) { m_editable = editable; }
    bool IsEditable() const { return m_editable; }
    // Until release: the edit ends at the button's release (sliders), else
    // at the first change (combo boxes, buttons).
    void SetEditCtrl(Ctrl* control, bool editUntilRelease);
    Ctrl* GetEditCtrl() const { return m_editCtrl; }
    bool IsEditing() const { return m_editCtrl != nullptr && m_editCtrl->GetParent() == this; }
    void KillEditor();
    void SetTableView(CtrlTableView* table) { m_tableView = table; }
    CtrlTableView* GetTableView() const { return m_tableView; }
    // Nothing sets it.
    VObject* Identifier() const { return nullptr; }

private:
    int RowHeight() const;
    // The cell's value drawn into row i at y.
    void DrawCell(IGraphicsContext& context, VObject* value, int y, int rowHeight);

    CtrlTableHeaderCell* m_headerCell = nullptr;
    CtrlTableView* m_tableView = nullptr;
    int32_t m_maxWidth = 10000;
    int32_t m_minWidth = 0;
    bool m_editable = false;
    eTextAlign m_textAlignment = kTextAlignLeft;
    bool m_editUntilRelease = false;
    Ctrl* m_editCtrl = nullptr;
    int32_t m_hoverRow = -1;
};

class CtrlTableView : public Ctrl, public ICtrlListener
{
    V_DECLARE_CLASS(CtrlTableView)
public:
    enum { kScrollViewID = 0, kHeaderViewID = 1, kFirstColumnID = 100, kHeaderHeight = 15 };
    enum eTimers { kScrollUpTimer = 1, kScrollDownTimer = 2 };

    explicit CtrlTableView(CtrlTableViewStyle* style = nullptr, VClass* pClass = nullptr);
    ~CtrlTableView() override;
    static CtrlTableView* New() { return new CtrlTableView(); }

    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseWheel(const SPoint& point, float delta, int modifiers) override;
    bool OnKeyDown(int key, int modifiers) override;
    bool OnKeyUp(int key, int modifiers) override;
    using Ctrl::Draw;
    void Draw(IGraphicsContext& context) override;
    bool Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener) override;
    // Timers 1 and 2 scroll up and down while a drag rests near an edge.
    bool OnTimer(int id) override;
    void ControlEvent(CtrlEvent* event) override;

    void SetDataSource(ICtrlTableViewDataSource* dataSource);
    ICtrlTableViewDataSource* GetDataSource() const { return m_dataSource; }
    void SetDelegate(ICtrlTableViewDelegate* delegate);
    ICtrlTableViewDelegate* GetDelegate() const { return m_delegate; }

    void AddTableColumn(CtrlTableColumn* column);
    VObjectArrayTmpl<CtrlTableColumn>* GetTableColumns() const { return m_columns; }
    CtrlSlider* GetMutableVSlider() const;
    CtrlSlider* GetMutableHSlider() const;
    CtrlScrollView* GetScrollView() const { return m_scrollView; }
    CtrlPanel* GetBody() const { return m_body; }
    CtrlTableHeaderView* GetHeaderView() const { return m_headerView; }

    void CalcColumnRects();
    // Re-reads the row count after the rows changed.
    void Update();
    void ContractAllColums();
    void ExpandAllColumns();
    // A column at its minimum goes to its maximum, any other to its minimum.
    void InvertColumnSizeState(CtrlTableColumn* column);

    void SetSelectedRow(int row, bool notify);
    void SetSelectedRowAndScrollToMakeItVisible(int row, bool notify);
    int GetSelectedRow() const { return m_selectedRow; }
    int GetVisibleRows() const { return m_visibleRows; }
    bool IsDragScrolling() const { return m_dragScrollActive; }
    void KillColumnEditors();
    int HeaderHeight() const;
    int RowCount();

    // Set directly by the user.
    int32_t m_rowHeight = 15;
    bool m_isSorted = false;
    bool m_sortArrowDown = true;
    CtrlTableColumn* m_sortColumn = nullptr;

private:
    void StopDragScroll();
    bool DragScrollStep(float step);

    ICtrlTableViewDataSource* m_dataSource = nullptr;
    ICtrlTableViewDelegate* m_delegate = nullptr;
    CtrlScrollView* m_scrollView = nullptr;
    CtrlPanel* m_body = nullptr;
    CtrlTableHeaderView* m_headerView = nullptr;
    VObjectArrayTmpl<CtrlTableColumn>* m_columns = nullptr;
    int32_t m_visibleRows = 0;
    int32_t m_selectedRow = 0;
    bool m_dragScrollActive = false;
};

} // namespace VCtrl
