/*
 * Draws and drives a table whose rows come from a data source and whose selection is reported to a
 * delegate. The table holds a scroll view with a body panel inside it; the columns are children of
 * that body and draw their own cells, while the header view is a separate child moved sideways to
 * follow the body. CalcColumnRects lays these parts out again when columns, source or delegate
 * change. Columns and header send their events to the table's ControlEvent, and an edit control
 * sends its events to its column, which passes the value to the data source.
 */
#include "VCtrl/CtrlTableView.h"

#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlScrollView.h"
#include "VCtrl/CtrlSlider.h"
#include "VCtrl/IGraphicsContext.h"

#include "RetainedMember.h"

#include "application/VText.h"

#include "VFoundation/VDictionary.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VXMLFile.h"

#include <algorithm>

namespace VCtrl {

V_DEFINE_CLASS(CtrlTableViewStyle, CtrlStyle)
V_DEFINE_CLASS(CtrlTableHeaderCell, Ctrl)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlTableHeaderCell)
V_DEFINE_CLASS(CtrlTableHeaderView, Ctrl)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlTableHeaderView)
V_DEFINE_CLASS(CtrlTableColumn, Ctrl)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlTableColumn)
V_DEFINE_CLASS(CtrlTableView, Ctrl)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlTableView)

VString* CtrlTableViewStyle::ms_sColSelectTag = nullptr;
VString* CtrlTableViewStyle::ms_sColRowTag = nullptr;
VString* CtrlTableViewStyle::ms_sColRowAltTag = nullptr;
VString* CtrlTableViewStyle::ms_sColHeaderBackgroundTag = nullptr;
VString* CtrlTableViewStyle::ms_sColHeaderTextTag = nullptr;
VString* CtrlTableViewStyle::ms_sColHeaderDividerTag = nullptr;
VString* CtrlTableViewStyle::ms_sColColumnDividerTag = nullptr;
VString* CtrlTableViewStyle::ms_sColColumnTextTag = nullptr;
VString* CtrlTableViewStyle::ms_sColHeaderSelBackgroundTag = nullptr;
VString* CtrlTableViewStyle::ms_sOptHSliderTag = nullptr;
VString* CtrlTableViewStyle::ms_sOptVSliderTag = nullptr;
VString* CtrlTableViewStyle::ms_sOptHeaderTag = nullptr;
VString* CtrlTableViewStyle::ms_sOptAltRowColoursTag = nullptr;
VString* CtrlTableViewStyle::ms_sOptColumnDividersTag = nullptr;
VString* CtrlTableViewStyle::ms_sOptRowDividersTag = nullptr;

namespace {

// These are the defaults for both the XML and the dictionary form of the style, and most of them
// also serve drawing when the table has no CtrlTableViewStyle. The two forms have to name the same
// default for a member, or a style would depend on how it was stored.
const SColour kTableBlack(0, 0, 0, 255);
const SColour kTableWhite(255, 255, 255, 255);
const SColour kTableTransparent(0, 0, 0, 0);
const SColour kTableLightGrey(192, 192, 192, 255);
const SColour kTableGrey(128, 128, 128, 255);
const SColour kTableRowAlt(208, 208, 208, 255);
const SColour kTableBlue(37, 112, 226, 255);

// The edit control's starting text, from a cell's string or coloured text.
const VString* CellString(VObject* value)
{
    // The string returned lies inside the value, so the value has to outlive its use. Images and
    // other classes give null, and the editor is then left with the value it had.
    if (value == nullptr)
        return nullptr;
    if (value->IsKindOfClass(VString::TheClass()))
        return static_cast<const VString*>(value);
    if (value->IsKindOfClass(VApplication::VText::TheClass()))
        return &static_cast<const VApplication::VText*>(value)->GetText();
    return nullptr;
}

CtrlTableViewStyle* TableStyleOf(const CtrlStyle* style)
{
    // The class is tested before the cast, so a table with a plain CtrlStyle gives null just like
    // one with no style. Callers then use the fallback colours.
    if (style != nullptr && style->IsKindOfClass(CtrlTableViewStyle::TheClass()))
        return static_cast<CtrlTableViewStyle*>(const_cast<CtrlStyle*>(style));
    return nullptr;
}

// A style the table keeps for one of its parts: transparent, no default
// drawing, and out of the registry so saved skins do not gather copies.
template <class Style>
VObjectRef<Style> NewInvisiblePartStyle()
{
    VObjectRef<Style> style(new Style(), true);
    CtrlStyle::UnregisterStyle(style.Get());
    style->m_colBorder = kTableTransparent;
    style->m_colFill = kTableTransparent;
    style->SetFlags(style->GetFlags() | CtrlStyle::kNoDefaultDrawing);
    return style;
}

} // namespace

// ---------------------------------------------------------------------------
// The style

void CtrlTableViewStyle::InitializeClass()
{
    if (ms_sColSelectTag != nullptr)
        return;
    size_t count = 0;
    const ClassString* tags = Tags(count);
    MakeClassStrings(tags, count);
}

void CtrlTableViewStyle::UninitializeClass()
{
    size_t count = 0;
    const ClassString* tags = Tags(count);
    ReleaseClassStrings(tags, count);
}

const ClassString* CtrlTableViewStyle::Tags(size_t& count)
{
    // The colour tags are the dictionary keys used below, and the option tags are what
    // GetStringForFlag returns. SerializeAsXML spells the colour names out again, so a renamed
    // colour has to be changed in both places.
    static const ClassString tags[] = {
        {&ms_sColSelectTag, "colSelect"},
        {&ms_sColRowTag, "colRow"},
        {&ms_sColRowAltTag, "colRowAlt"},
        {&ms_sColHeaderBackgroundTag, "colHeaderBackground"},
        {&ms_sColHeaderTextTag, "colHeaderText"},
        {&ms_sColHeaderDividerTag, "colHeaderDivider"},
        {&ms_sColColumnDividerTag, "colColumnDivider"},
        {&ms_sColColumnTextTag, "colColumnText"},
        {&ms_sColHeaderSelBackgroundTag, "colHeaderSelBackground"},
        {&ms_sOptHSliderTag, "optHSlider"},
        {&ms_sOptVSliderTag, "optVSlider"},
        {&ms_sOptHeaderTag, "optHeader"},
        {&ms_sOptAltRowColoursTag, "optAltRowColours"},
        {&ms_sOptColumnDividersTag, "optColumnDividers"},
        {&ms_sOptRowDividersTag, "optRowDividers"},
    };
    count = sizeof(tags) / sizeof(tags[0]);
    return tags;
}

// Takes the flags first and the class second, the reverse of the base constructor.
CtrlTableViewStyle::CtrlTableViewStyle(uint32_t flags, VClass* pClass)
    : CtrlStyle(pClass != nullptr ? pClass : TheClass(), flags)
{
}

CtrlTableViewStyle::~CtrlTableViewStyle() = default;

const VString& CtrlTableViewStyle::GetStringForFlag(uint32_t bit)
{
    // Options are named here and the other bits are left to the base. The base stores flags by
    // name, which is why the methods below deal with colours only; an option without a case here
    // would not be stored.
    switch (bit) {
    case kOptHSlider:
        return StringOrEmpty(ms_sOptHSliderTag);
    case kOptVSlider:
        return StringOrEmpty(ms_sOptVSliderTag);
    case kOptHeader:
        return StringOrEmpty(ms_sOptHeaderTag);
    case kOptAltRowColours:
        return StringOrEmpty(ms_sOptAltRowColoursTag);
    case kOptColumnDividers:
        return StringOrEmpty(ms_sOptColumnDividersTag);
    case kOptRowDividers:
        return StringOrEmpty(ms_sOptRowDividersTag);
    default:
        return CtrlStyle::GetStringForFlag(bit);
    }
}

void CtrlTableViewStyle::SerializeAsXML(VXMLFile& file)
{
    CtrlStyle::SerializeAsXML(file);
    file.SerializeColourAttribute("colBorder", m_colBorder, kTableBlack);
    file.SerializeColourAttribute("colFill", m_colFill, kTableTransparent);
    file.SerializeColourAttribute("colSelect", m_colSelect, kTableLightGrey);
    file.SerializeColourAttribute("colRow", m_colRow, kTableWhite);
    file.SerializeColourAttribute("colRowAlt", m_colRowAlt, kTableRowAlt);
    file.SerializeColourAttribute("colHeaderBackground", m_colHeaderBackground, kTableLightGrey);
    file.SerializeColourAttribute("colHeaderSelBackground", m_colHeaderSelBackground, kTableBlue);
    file.SerializeColourAttribute("colHeaderText", m_colHeaderText, kTableBlack);
    file.SerializeColourAttribute("colHeaderDivider", m_colHeaderDivider, kTableGrey);
    file.SerializeColourAttribute("colColumnDivider", m_colColumnDivider, kTableGrey);
    file.SerializeColourAttribute("colColumnText", m_colColumnText, kTableBlack);
}

VDictionary* CtrlTableViewStyle::GetStyleAsDictionary()
{
    VDictionary* dictionary = CtrlStyle::GetStyleAsDictionary();
    AddMemberToDictionary(dictionary, m_colBorder, &GetColBorderTag());
    AddMemberToDictionary(dictionary, m_colFill, &GetColFillTag());
    AddMemberToDictionary(dictionary, m_colSelect, ms_sColSelectTag);
    AddMemberToDictionary(dictionary, m_colRow, ms_sColRowTag);
    AddMemberToDictionary(dictionary, m_colRowAlt, ms_sColRowAltTag);
    AddMemberToDictionary(dictionary, m_colHeaderBackground, ms_sColHeaderBackgroundTag);
    AddMemberToDictionary(dictionary, m_colHeaderSelBackground, ms_sColHeaderSelBackgroundTag);
    AddMemberToDictionary(dictionary, m_colHeaderText, ms_sColHeaderTextTag);
    AddMemberToDictionary(dictionary, m_colHeaderDivider, ms_sColHeaderDividerTag);
    AddMemberToDictionary(dictionary, m_colColumnDivider, ms_sColColumnDividerTag);
    AddMemberToDictionary(dictionary, m_colColumnText, ms_sColColumnTextTag);
    return dictionary;
}

void CtrlTableViewStyle::SetStyleFromDictionary(const VDictionary* dictionary)
{
    if (dictionary == nullptr)
        return;
    CtrlStyle::SetStyleFromDictionary(dictionary);
    // A key that is missing puts the member back to its default, so a partial dictionary does not
    // leave older colours in place.
    RestoreMemberFromDictionary(dictionary, m_colBorder, &GetColBorderTag(), kTableBlack);
    RestoreMemberFromDictionary(dictionary, m_colFill, &GetColFillTag(), kTableTransparent);
    RestoreMemberFromDictionary(dictionary, m_colSelect, ms_sColSelectTag, kTableLightGrey);
    RestoreMemberFromDictionary(dictionary, m_colRow, ms_sColRowTag, kTableWhite);
    RestoreMemberFromDictionary(dictionary, m_colRowAlt, ms_sColRowAltTag, kTableRowAlt);
    RestoreMemberFromDictionary(dictionary, m_colHeaderBackground, ms_sColHeaderBackgroundTag, kTableLightGrey);
    RestoreMemberFromDictionary(dictionary, m_colHeaderSelBackground, ms_sColHeaderSelBackgroundTag, kTableBlue);
    RestoreMemberFromDictionary(dictionary, m_colHeaderText, ms_sColHeaderTextTag, kTableBlack);
    RestoreMemberFromDictionary(dictionary, m_colHeaderDivider, ms_sColHeaderDividerTag, kTableGrey);
    RestoreMemberFromDictionary(dictionary, m_colColumnDivider, ms_sColColumnDividerTag, kTableGrey);
    RestoreMemberFromDictionary(dictionary, m_colColumnText, ms_sColColumnTextTag, kTableBlack);
}

// ---------------------------------------------------------------------------
// The header cell and the header view

CtrlTableHeaderCell::CtrlTableHeaderCell(VClass* pClass) : Ctrl(pClass != nullptr ? pClass : TheClass()) {}

CtrlTableHeaderCell::~CtrlTableHeaderCell() = default;

CtrlTableHeaderView::CtrlTableHeaderView(VClass* pClass) : Ctrl(pClass != nullptr ? pClass : TheClass()) {}

CtrlTableHeaderView::~CtrlTableHeaderView() = default;

void CtrlTableHeaderView::SerializeAsXML(VXMLFile& file)
{
    Ctrl::SerializeAsXML(file);
}

int CtrlTableHeaderView::XPosition2ColIndex(int x) const
{
    // Adds up the widths until the right edge passes x. With widths 50 and 80, x 49 gives column
    // 0, x 50 gives column 1 and x 130 gives -1. The x has to be in the header's own coordinates,
    // which move sideways with the body.
    if (m_tableView == nullptr)
        return -1;
    const VObjectArrayTmpl<CtrlTableColumn>* columns = m_tableView->GetTableColumns();
    int right = 0;
    for (int i = 0; i < columns->Count(); ++i) {
        right += columns->ObjectAtIndex(i)->Width();
        if (right > x)
            return i;
    }
    return -1;
}

bool CtrlTableHeaderView::ReportPress(int32_t eventID, const SPoint& point, int modifiers)
{
    const int index = XPosition2ColIndex(point.m_x);
    // A press past the last column, or with nobody listening, is not reported. False then makes
    // the caller hand the press to Ctrl.
    if (index < 0 || m_pListener == nullptr)
        return false;
    CtrlEvent* event = CtrlEvent::DefaultCtrlEvent(this, eventID, modifiers);
    event->SetPoint(point);
    // The column index travels in the extra code, where the table's ControlEvent picks it up to
    // find the column.
    event->SetExtraCode(index);
    m_pListener->ControlEvent(event);
    return true;
}

bool CtrlTableHeaderView::OnMouseLButtonDown(const SPoint& point, int modifiers)
{
    return ReportPress(CtrlEvent::kMouseLBD, point, modifiers) || Ctrl::OnMouseLButtonDown(point, modifiers);
}

bool CtrlTableHeaderView::OnMouseRButtonDown(const SPoint& point, int modifiers)
{
    return ReportPress(CtrlEvent::kMouseRBD, point, modifiers) || Ctrl::OnMouseRButtonDown(point, modifiers);
}

bool CtrlTableHeaderView::OnMouseLButtonDblClick(const SPoint& point, int modifiers)
{
    return ReportPress(CtrlEvent::kMouseLDC, point, modifiers) || Ctrl::OnMouseLButtonDblClick(point, modifiers);
}

void CtrlTableHeaderView::Draw(IGraphicsContext& context)
{
    const CtrlTableViewStyle* style = m_tableView != nullptr ? TableStyleOf(m_tableView->GetStyle()) : nullptr;
    const SColour& text = style != nullptr ? style->m_colHeaderText : kTableBlack;
    const SColour& background = style != nullptr ? style->m_colHeaderBackground : kTableLightGrey;
    const SColour& divider = style != nullptr ? style->m_colHeaderDivider : kTableGrey;
    const SColour& sorted = style != nullptr ? style->m_colHeaderSelBackground : kTableBlue;
    const int height = Height();
    context.DrawRectSolid(0, 0, Width(), height, background);
    if (m_tableView != nullptr) {
        const VObjectArrayTmpl<CtrlTableColumn>* columns = m_tableView->GetTableColumns();
        int x = 0;
        for (int i = 0; i < columns->Count(); ++i) {
            CtrlTableColumn* column = columns->ObjectAtIndex(i);
            const int width = column->Width();
            const bool isSortColumn = m_tableView->m_isSorted && column == m_tableView->m_sortColumn;
            context.SaveState();
            // The clip keeps a long title or the sort arrow from running into the neighbouring
            // columns.
            context.SetClipRect(x, 0, width, height);
            if (isSortColumn)
                context.DrawRectSolid(x + 1, 0, width - 1, height, sorted);
            const CtrlTableHeaderCell* cell = column->HeaderCell();
            const int alignment = column->GetTextAlignment();
            if (cell != nullptr && (alignment == CtrlTableColumn::kTextAlignLeft ||
                                    alignment == CtrlTableColumn::kTextAlignCentre))
                context.DrawText(cell->GetTitle().Buffer(), text, x + 2, 0, width, height,
                                 alignment == CtrlTableColumn::kTextAlignLeft ? eAlignLeft : eAlignCentre,
                                 eAlignMiddle);
            if (isSortColumn) {
                // The arrow sits in an 8 by 8 box that starts 10 before the column's right edge.
                // For x 0, width 100 and height 20 the box starts at 90, 7, so the corners use 90
                // and 98 across with the tip at 94, and 7 and 15 down.
                const SRect r(x + width - 10, height / 2 - 3, 8, 8);
                const int left = r.m_origin.m_x;
                const int right = left + r.m_size.m_width;
                const int centre = left + r.m_size.m_width / 2;
                const int top = r.m_origin.m_y;
                const int bottom = top + r.m_size.m_height;
                const int xs[4] = {left, right, centre, left};
                // The fourth point repeats the first, so the line closes the triangle. The down
                // arrow has its flat side at the top, the up arrow at the bottom.
                const int down[4] = {top, top, bottom, top};
                const int up[4] = {bottom, bottom, top, bottom};
                context.DrawPolyLineSolid(xs, m_tableView->m_sortArrowDown ? down : up, 4, text);
            }
            // x moves on before the divider is drawn, so the line falls on the border with the
            // next column. That place is outside this column's clip, hence the RestoreState first.
            // The last column gets no divider.
            x += width;
            context.RestoreState();
            if (i + 1 < columns->Count())
                context.DrawLine(x, 0, x, height - 1, divider, eLineSolid, 1.0f);
        }
    }
    Ctrl::Draw(context, 0, 0x7FFF);
}

// ---------------------------------------------------------------------------
// The column

CtrlTableColumn::CtrlTableColumn(VClass* pClass) : Ctrl(pClass != nullptr ? pClass : TheClass()) {}

CtrlTableColumn::~CtrlTableColumn()
{
    ReleaseRetained(m_headerCell);
    ReleaseRetained(m_editCtrl);
    // The table is only pointed to and not owned, so the pointer is cleared rather than released.
    m_tableView = nullptr;
}

void CtrlTableColumn::SerializeAsXML(VXMLFile& file)
{
    Ctrl::SerializeAsXML(file);
}

void CtrlTableColumn::CreateColumnHeaderWithTitle(const char* title)
{
    VObjectRef<CtrlTableHeaderCell> cell(new CtrlTableHeaderCell(), true);
    cell->SetTitle(title);
    SetHeaderCell(cell.Get());
}

void CtrlTableColumn::SetHeaderCell(CtrlTableHeaderCell* cell)
{
    ExchangeRetained(m_headerCell, cell);
}

void CtrlTableColumn::SetMinWidth(int width)
{
    // Raising the minimum above the maximum lifts the maximum with it, and SetMaxWidth does the
    // reverse, so the two stay in order. With 20 to 100, SetMinWidth(150) gives 150 to 150. The
    // present width stays as it is until SetWidth is called.
    m_minWidth = width;
    m_maxWidth = std::max(m_maxWidth, width);
}

void CtrlTableColumn::SetMaxWidth(int width)
{
    m_maxWidth = width;
    m_minWidth = std::min(m_minWidth, width);
}

void CtrlTableColumn::SetWidth(int width)
{
    // With limits of 20 to 100, a width of 150 becomes 100 and 5 becomes 20. The next line guards
    // against limits below zero.
    width = width > m_maxWidth ? m_maxWidth : std::max(width, m_minWidth);
    Ctrl::SetWidth(std::max(width, 0));
}

int CtrlTableColumn::RowHeight() const
{
    // At least 1, because the mouse methods divide by it to turn a y position into a row.
    return m_tableView != nullptr ? std::max(1, static_cast<int>(m_tableView->m_rowHeight)) : 1;
}

void CtrlTableColumn::SetEditCtrl(Ctrl* control, bool editUntilRelease)
{
    VObjectRef<Ctrl> keep(m_editCtrl);
    // The old control has to go first: once m_editCtrl changes, KillEditor no longer knows it and
    // it would stay on the column.
    if (m_editCtrl != nullptr && m_editCtrl->GetParent() == this)
        RemoveChild(m_editCtrl);
    ExchangeRetained(m_editCtrl, control);
    if (m_editCtrl != nullptr && m_tableView != nullptr) {
        // Sized to the cell now; a child only while an edit lasts.
        const int rowHeight = RowHeight();
        m_editCtrl->Init(1,
                         SRect(Width() / 2 - m_editCtrl->Width() / 2, rowHeight / 2 - m_editCtrl->Height() / 2,
                               Width(), rowHeight),
                         this, this);
        RemoveChild(m_editCtrl);
    }
    m_editUntilRelease = editUntilRelease;
}

void CtrlTableColumn::KillEditor()
{
    // The parent test tells a running edit from a control that is merely kept for the next one.
    // Without a running edit this does nothing, so it may be called at any time.
    if (ChildCtrlCount() > 0 && m_editCtrl != nullptr && m_editCtrl->GetParent() == this)
        RemoveChild(m_editCtrl);
}

bool CtrlTableColumn::OnMouseMove(const SPoint& point, int modifiers)
{
    const int row = point.m_y / RowHeight();
    // Reports once per row, not once per movement. The event goes out as kMouseEnter with the row
    // in the extra code, and the table passes it on to its own listener.
    if (row != m_hoverRow) {
        m_hoverRow = row;
        if (m_pListener != nullptr) {
            CtrlEvent* event = CtrlEvent::DefaultCtrlEvent(this, CtrlEvent::kMouseEnter, modifiers);
            event->SetPoint(point);
            event->SetExtraCode(row);
            m_pListener->ControlEvent(event);
        }
    }
    return Ctrl::OnMouseMove(point, modifiers);
}

bool CtrlTableColumn::OnMouseRButtonDown(const SPoint& point, int modifiers)
{
    if (m_tableView != nullptr && m_tableView->GetDelegate() != nullptr) {
        const int row = point.m_y / RowHeight();
        m_tableView->SetSelectedRow(row, true);
        // Selecting may have told the delegate to drop the table.
        if (m_tableView != nullptr && m_tableView->GetDelegate() != nullptr)
            m_tableView->GetDelegate()->TableView_ShowMenuForRow(m_tableView, row, this);
    }
    return Ctrl::OnMouseRButtonDown(point, modifiers);
}

bool CtrlTableColumn::OnMouseLButtonDown(const SPoint& point, int modifiers)
{
    if (m_tableView == nullptr)
        return Ctrl::OnMouseLButtonDown(point, modifiers);
    const int rowHeight = RowHeight();
    const int row = point.m_y / rowHeight;
    // SetSelectedRow and the delegate run code from outside that may release this column, so it is
    // held until the method ends.
    VObjectRef<CtrlTableColumn> keep(this);
    CtrlTableView* table = m_tableView;
    table->SetSelectedRow(row, true);
    if (!m_editable || m_editCtrl == nullptr)
        return true;
    ICtrlTableViewDelegate* delegate = table->GetDelegate();
    // m_editCtrl is tested again after the question because the delegate may have called
    // SetEditCtrl while it was asked.
    if (delegate == nullptr || !delegate->TableView_ShouldEditTableColumnRow(table, this, row) ||
        m_editCtrl == nullptr)
        return true;
    VObjectRef<Ctrl> editor(m_editCtrl);
    // Centres the editor on the cell by the size it has now. With column width 100, row height 20
    // and row 3, an editor of 60 by 16 starts at x 50 - 30 = 20 and y 60 + 10 - 8 = 62.
    const SRect rect(Width() / 2 - editor->Width() / 2, row * rowHeight + rowHeight / 2 - editor->Height() / 2,
                     Width(), rowHeight);
    // The column is both parent and listener, which makes the editor a child for the time of the
    // edit and brings its events to ControlEvent below.
    editor->Init(1, rect, this, this);
    ICtrlTableViewDataSource* source = table->GetDataSource();
    if (source != nullptr) {
        const int selected = table->GetSelectedRow();
        float start = 0.0f;
        // The source is asked for a number first. Only if it has none is the cell's object tried
        // as text.
        if (source->TableView_FloatValueForTableColumnAndRowWithEditControl(table, this, selected, start)) {
            editor->SetValue(start);
        } else {
            const VString* text = CellString(source->TableView_ObjectValueForTableColumnAndRow(table, this, selected));
            if (text != nullptr)
                editor->SetValue(*text);
        }
    }
    // The same press grabs the editor at once (a slider's knob).
    editor->OnMouseLButtonDown(SPoint(point.m_x - rect.m_origin.m_x, point.m_y - rect.m_origin.m_y), modifiers);
    Invalidate();
    return true;
}

bool CtrlTableColumn::OnMouseLButtonDblClick(const SPoint& point, int modifiers)
{
    if (!m_editable || m_editCtrl == nullptr || m_tableView == nullptr)
        return Ctrl::OnMouseLButtonDblClick(point, modifiers);
    CtrlTableView* table = m_tableView;
    ICtrlTableViewDelegate* delegate = table->GetDelegate();
    const int selected = table->GetSelectedRow();
    if (delegate != nullptr && delegate->TableView_ShouldEditTableColumnRow(table, this, selected) &&
        m_editCtrl != nullptr) {
        VObjectRef<Ctrl> editor(m_editCtrl);
        const int rowHeight = RowHeight();
        // Here the editor starts at the cell's left and top edge instead of being centred as on a
        // single press. It gets the double click at its own 0, 0, not at the mouse position.
        editor->Init(1, SRect(0, selected * rowHeight, Width(), rowHeight), this, this);
        Invalidate();
        editor->OnMouseLButtonDblClick(SPoint(0, 0), modifiers);
    }
    return true;
}

void CtrlTableColumn::ControlEvent(CtrlEvent* event)
{
    if (event == nullptr || event->GetSource() == nullptr)
        return;
    // The data source may rebuild the table while it is told of the edit.
    VObjectRef<CtrlTableColumn> keep(this);
    // Held as well, since the source is handed the editor after KillEditor may have removed it
    // from the column.
    VObjectRef<Ctrl> editor(m_editCtrl);
    CtrlTableView* table = m_tableView;
    ICtrlTableViewDataSource* source = table != nullptr ? table->GetDataSource() : nullptr;
    const int row = table != nullptr ? table->GetSelectedRow() : 0;
    switch (event->EventID()) {
    case CtrlEvent::kCtrlValCh:
        // Without m_editUntilRelease the first change of value ends the edit. With it the editor
        // stays through further changes until the button comes up. The last argument tells the
        // source which case it is: false for a change, true for the release.
        if (!m_editUntilRelease)
            KillEditor();
        Invalidate();
        if (source != nullptr)
            source->TableView_SetObjectValueForTableColumnAndRow(table, this, row, editor.Get(), false);
        break;
    case CtrlEvent::kMouseLBU:
        if (source != nullptr)
            source->TableView_SetObjectValueForTableColumnAndRow(table, this, row, editor.Get(), true);
        if (m_editUntilRelease)
            KillEditor();
        break;
    case CtrlEvent::kLostFocus:
    case CtrlEvent::kLostModal:
        // Losing the focus closes the editor without a call to the source; changes reported
        // earlier stand.
        KillEditor();
        Invalidate();
        break;
    default:
        break;
    }
}

void CtrlTableColumn::DrawCell(IGraphicsContext& context, VObject* value, int y, int rowHeight)
{
    if (value == nullptr)
        return;
    const int width = Width();
    if (value->IsKindOfClass(VImage::TheClass())) {
        VImage* image = static_cast<VImage*>(value);
        // Centred and not scaled. An image of 120 in a column of 100 starts at 50 - 60 = -10, and
        // the column's clip cuts it off on both sides.
        context.DrawImage(image, width / 2 - image->Width() / 2, y + rowHeight / 2 - image->Height() / 2);
        return;
    }
    const SColour* colour = nullptr;
    const VString* text = nullptr;
    // The column has to belong to a table here. Draw sees to that by returning early when there is
    // no table or no source.
    const CtrlTableViewStyle* style = TableStyleOf(m_tableView->GetStyle());
    if (value->IsKindOfClass(VString::TheClass())) {
        text = static_cast<const VString*>(value);
        colour = style != nullptr ? &style->m_colColumnText : &kTableBlack;
    } else if (value->IsKindOfClass(VApplication::VText::TheClass())) {
        const auto* coloured = static_cast<const VApplication::VText*>(value);
        text = &coloured->GetText();
        // Coloured text brings its own colour, which wins over the one in the style.
        colour = &coloured->GetColour();
    } else {
        return;
    }
    // Left text gets a margin of 2. An alignment other than left or centre draws no text.
    if (m_textAlignment == kTextAlignLeft)
        context.DrawText(text->Buffer(), *colour, 2, y, width - 2, rowHeight, eAlignLeft, eAlignMiddle);
    else if (m_textAlignment == kTextAlignCentre)
        context.DrawText(text->Buffer(), *colour, 0, y, width, rowHeight, eAlignCentre, eAlignMiddle);
}

void CtrlTableColumn::Draw(IGraphicsContext& context)
{
    ICtrlTableViewDataSource* source = m_tableView != nullptr ? m_tableView->GetDataSource() : nullptr;
    if (source == nullptr) {
        Ctrl::Draw(context, 0, 0x7FFF);
        return;
    }
    CtrlTableView* table = m_tableView;
    const CtrlTableViewStyle* style = TableStyleOf(table->GetStyle());
    const SColour& fill = style != nullptr ? style->m_colFill : kTableTransparent;
    const SColour& select = style != nullptr ? style->m_colSelect : kTableGrey;
    const SColour& divider = style != nullptr ? style->m_colColumnDivider : kTableGrey;
    const bool altRows = style != nullptr && style->HasFlag(CtrlTableViewStyle::kOptAltRowColours);
    const bool rowDividers = style != nullptr && style->HasFlag(CtrlTableViewStyle::kOptRowDividers);
    const bool columnDividers = style != nullptr && style->HasFlag(CtrlTableViewStyle::kOptColumnDividers);
    const int width = Width();
    const int rowHeight = RowHeight();
    const SRect visible = context.GetVisibleRect();

    context.SaveState();
    context.SetClipRect(0, 0, width, Height());
    if (fill.iAlpha() != 0)
        context.DrawRectSolid(visible, fill);
    const int rows = source->TableView_NumberOfRowsInTableView(table);
    const int visibleRows = table->GetVisibleRows();
    // Goes one row past the laid-out count if the source has more. Such a row gets its background
    // and dividers but no contents: with 5 rows laid out and 8 in the source, rows 0 to 5 are
    // painted and row 5 has no value.
    const int last = std::min(visibleRows + 1, rows);
    for (int i = 0; i < last; ++i) {
        const int y = i * rowHeight;
        const SRect row(0, y, width, rowHeight);
        // Rows outside the visible area are skipped, so the source is not asked for values that
        // would not be seen.
        if (visible.IntersectionWithRect(row).m_size.m_width <= 0 ||
            visible.IntersectionWithRect(row).m_size.m_height <= 0)
            continue;
        // A select colour with alpha 0 leaves the selected row in its normal colour. altRows is
        // true only when there is a style, so the row colours are read without another null test.
        if (i == table->GetSelectedRow() && select.iAlpha() >= 1)
            context.DrawRectSolid(1, y, width, rowHeight, select);
        else if (altRows)
            context.DrawRectSolid(1, y, width, rowHeight, (i % 2) != 0 ? style->m_colRowAlt : style->m_colRow);
        if (rowDividers) {
            context.DrawRect(0, y, width, 1, divider, eLineSolid, 1.0f);
            context.DrawRect(0, y + rowHeight, width, 1, divider, eLineSolid, 1.0f);
        }
        if (i < visibleRows)
            DrawCell(context, source->TableView_ObjectValueForTableColumnAndRow(table, this, i), y, rowHeight);
    }
    context.RestoreState();
    // Drawn after RestoreState because x equal to width lies just outside the clip set above.
    if (columnDividers)
        context.DrawLine(width, 0, width, Height(), divider, eLineSolid, 1.0f);
    // The children come last, so a running editor covers the cell beneath it.
    Ctrl::Draw(context, 0, 0x7FFF);
}

// ---------------------------------------------------------------------------
// The table

CtrlTableView::CtrlTableView(CtrlTableViewStyle* style, VClass* pClass)
    : Ctrl(pClass != nullptr ? pClass : TheClass()),
      m_columns(VObjectArrayTmpl<CtrlTableColumn>::NewTyped())
{
    // The parts are made here, before any layout, because CalcColumnRects uses the scroll view,
    // the body and the header without testing for null.
    m_scrollView = new CtrlScrollView(NewInvisiblePartStyle<CtrlScrollViewStyle>().Get());
    m_body = new CtrlPanel(NewInvisiblePartStyle<CtrlPanelStyle>().Get());
    m_scrollView->SetScrollCtrl(m_body);
    m_scrollView->m_forwardSliderEvents = true;
    m_headerView = new CtrlTableHeaderView();
    m_headerView->SetTableView(this);
    m_headerView->SetDynamicCtrl(true);
    Ctrl::SetStyle(style);
}

CtrlTableView::~CtrlTableView()
{
    // A column may outlive the table if somebody else holds it, so the pointers back to the table
    // are cleared before the parts are released. The same goes for the header view.
    for (int i = 0; i < m_columns->Count(); ++i)
        m_columns->ObjectAtIndex(i)->SetTableView(nullptr);
    m_headerView->SetTableView(nullptr);
    ReleaseRetained(m_scrollView);
    ReleaseRetained(m_body);
    ReleaseRetained(m_headerView);
    ReleaseRetained(m_columns);
}

int CtrlTableView::HeaderHeight() const
{
    // Zero without a style or without the header option, so callers can subtract it from positions
    // in either case.
    const CtrlStyle* style = GetStyle();
    return style != nullptr && style->HasFlag(CtrlTableViewStyle::kOptHeader) ? kHeaderHeight : 0;
}

int CtrlTableView::RowCount()
{
    return m_dataSource != nullptr ? std::max(0, m_dataSource->TableView_NumberOfRowsInTableView(this)) : 0;
}

CtrlSlider* CtrlTableView::GetMutableVSlider() const
{
    return m_scrollView->GetVSlider();
}

CtrlSlider* CtrlTableView::GetMutableHSlider() const
{
    return m_scrollView->GetHSlider();
}

bool CtrlTableView::Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener)
{
    if (!Ctrl::Init(id, rect, parent, listener))
        return false;
    // Clears what an earlier Init attached. The members still hold the scroll view and the header,
    // so both can be put back below.
    RemoveAllChildren();
    const int header = HeaderHeight();
    m_scrollView->Init(kScrollViewID, SRect(0, header, Width(), Height() - header), this, this);
    m_scrollView->UpdateScrollVisibility();
    m_scrollView->UpdateScrollPosition();
    // Without the header option the header view is not attached, and the scroll view above has
    // already taken the full height.
    if (header != 0) {
        m_headerView->Init(kHeaderViewID, SRect(0, 0, Width(), header), this, this);
        m_headerView->SetZOrder(2);
    }
    CalcColumnRects();
    return true;
}

void CtrlTableView::CalcColumnRects()
{
    const int rows = RowCount();
    const int contentHeight = rows * m_rowHeight;
    int totalWidth = 0;
    for (int i = 0; i < m_columns->Count(); ++i)
        totalWidth += m_columns->ObjectAtIndex(i)->Width();

    const int barSize = m_scrollView->GetMinSliderDim();
    const int viewWidth = m_scrollView->Width();
    const int viewHeight = m_scrollView->Height();
    // The body fills the view or holds the rows, whichever is taller. In a view of 200 by 100 with
    // bars of 16, columns of 300 and rows of 60 in all give 100 - 16 = 84. With rows of 150 both
    // reductions apply, but the std::max still gives 150.
    int bodyHeight = viewHeight;
    if (totalWidth > viewWidth)
        bodyHeight -= barSize;
    if (totalWidth > viewWidth - barSize && contentHeight > viewHeight)
        bodyHeight -= barSize;
    bodyHeight = std::max(bodyHeight, contentHeight);

    // The columns are taken off and set up again from left to right, so their ids and positions
    // match the order in m_columns. The table is passed as their listener, which is how their
    // events reach ControlEvent.
    m_body->RemoveAllChildren();
    m_body->SetRect(SRect(0, 0, totalWidth, bodyHeight));
    int x = 0;
    for (int i = 0; i < m_columns->Count(); ++i) {
        CtrlTableColumn* column = m_columns->ObjectAtIndex(i);
        const int width = column->Width();
        column->Init(kFirstColumnID + i, SRect(x, 0, width, bodyHeight), m_body, this);
        column->SetZOrder(1);
        x += width;
    }

    const SRect& header = m_headerView->GetRect();
    m_headerView->SetRect(SRect(header.m_origin.m_x, header.m_origin.m_y, totalWidth, header.m_size.m_height));
    m_scrollView->UpdateScrollPosition();
    m_scrollView->UpdateScrollVisibility();
    m_scrollView->UpdateSliderPositionFromScrollCtrl();
    // Comes after the scroll updates, which may move the body, so that the titles stand over their
    // columns.
    m_headerView->SetPosition(m_body->GetRect().m_origin.m_x, m_headerView->GetRect().m_origin.m_y);

    SortChildrenByZOrder(false);
    m_scrollView->Invalidate();
    m_body->Invalidate();
    m_headerView->Invalidate();
    // The columns draw contents for this many rows, and SetSelectedRow compares against it to
    // notice rows added since the layout.
    m_visibleRows = rows;
}

void CtrlTableView::Update()
{
    const int rows = RowCount();
    // The layout is redone because the height of the body depends on the number of rows in the
    // source.
    CalcColumnRects();
    m_visibleRows = std::min(m_visibleRows, rows);
    Invalidate();
}

void CtrlTableView::SetDataSource(ICtrlTableViewDataSource* dataSource)
{
    // Lays out again even if the source is the same one, unlike SetDelegate. Null is allowed and
    // gives a table of no rows.
    m_dataSource = dataSource;
    CalcColumnRects();
}

void CtrlTableView::SetDelegate(ICtrlTableViewDelegate* delegate)
{
    if (delegate == m_delegate)
        return;
    m_delegate = delegate;
    CalcColumnRects();
}

void CtrlTableView::AddTableColumn(CtrlTableColumn* column)
{
    if (column == nullptr)
        return;
    column->SetTableView(this);
    // A new column starts at its maximum width. This has to come before CalcColumnRects, which
    // adds up the widths.
    column->SetWidth(column->MaxWidth());
    m_columns->AddObject(column);
    CalcColumnRects();
}

void CtrlTableView::ContractAllColums()
{
    for (int i = 0; i < m_columns->Count(); ++i) {
        CtrlTableColumn* column = m_columns->ObjectAtIndex(i);
        column->SetWidth(column->MinWidth());
    }
    CalcColumnRects();
    Update();
}

void CtrlTableView::ExpandAllColumns()
{
    for (int i = 0; i < m_columns->Count(); ++i) {
        CtrlTableColumn* column = m_columns->ObjectAtIndex(i);
        column->SetWidth(column->MaxWidth());
    }
    CalcColumnRects();
    Update();
}

void CtrlTableView::InvertColumnSizeState(CtrlTableColumn* column)
{
    if (column == nullptr)
        return;
    // Only the exact minimum counts as closed. With limits of 20 to 100, a width of 20 opens to
    // 100, while 60 closes to 20.
    column->SetWidth(column->Width() == column->MinWidth() ? column->MaxWidth() : column->MinWidth());
    CalcColumnRects();
    Update();
}

void CtrlTableView::KillColumnEditors()
{
    for (int i = 0; i < m_columns->Count(); ++i)
        m_columns->ObjectAtIndex(i)->KillEditor();
}

void CtrlTableView::SetSelectedRow(int row, bool notify)
{
    const int rows = RowCount();
    // With 5 rows, -1 becomes 0 and 9 becomes 4; an empty table selects row 0. The arrow keys pass
    // values one out of range and depend on this.
    row = rows == 0 ? 0 : std::min(std::max(row, 0), rows - 1);
    m_selectedRow = row;
    // An empty table, or a row past the last layout, ends here with no redraw and no call to the
    // delegate. With 5 rows laid out and 8 in the source, row 6 becomes the selection and
    // m_visibleRows becomes 8.
    if (rows == 0 || row >= m_visibleRows) {
        m_visibleRows = rows;
        return;
    }
    Invalidate();
    if (notify && m_delegate != nullptr)
        m_delegate->TableView_SelectionDidChange(this);
}

void CtrlTableView::SetSelectedRowAndScrollToMakeItVisible(int row, bool notify)
{
    SetSelectedRow(row, notify);
    const int rowHeight = std::max(1, static_cast<int>(m_rowHeight));
    // The body's origin goes negative as the table scrolls down, so an origin of -60 with rows of
    // 20 makes row 3 the top one.
    const int top = -m_body->GetRect().m_origin.m_y / rowHeight;
    CtrlSlider* bar = GetMutableVSlider();
    if (bar == nullptr || m_body->Height() <= 0)
        return;
    if (row < top || row > top + m_scrollView->Height() / rowHeight) {
        // The bar takes the row's place as a fraction of the body: row 10 with rows of 20 in a
        // body of 400 gives 0.5. The event is then sent by hand so that the bar's listener hears
        // of the new value.
        bar->SetValue(static_cast<float>(row * rowHeight) / static_cast<float>(m_body->Height()));
        if (bar->GetListener() != nullptr)
            bar->GetListener()->ControlEvent(CtrlEvent::DefaultCtrlEvent(bar, CtrlEvent::kCtrlValCh, 0));
        Invalidate();
    }
}

bool CtrlTableView::OnMouseLButtonDown(const SPoint& point, int modifiers)
{
    const int header = HeaderHeight();
    if (point.m_y < header)
        return Ctrl::OnMouseLButtonDown(point, modifiers);
    // The header lies above the rows, so its height comes off first: a press 45 below it with rows
    // of 20 is row 2. The delegate is told only when the row differs from the selected one.
    const int row = (point.m_y - header) / std::max(1, static_cast<int>(m_rowHeight));
    if (row != m_selectedRow) {
        m_selectedRow = row;
        Invalidate();
        if (m_delegate != nullptr)
            m_delegate->TableView_SelectionDidChange(this);
    }
    return true;
}

bool CtrlTableView::OnMouseRButtonDown(const SPoint& point, int modifiers)
{
    return Ctrl::OnMouseRButtonDown(point, modifiers);
}

bool CtrlTableView::OnMouseWheel(const SPoint& point, float delta, int modifiers)
{
    if (m_scrollView == nullptr)
        return Ctrl::OnMouseWheel(point, delta, modifiers);
    // A running edit ends before the view scrolls. The scroll view gets 0, 0 in place of the mouse
    // position.
    KillColumnEditors();
    Invalidate();
    return m_scrollView->OnMouseWheel(SPoint(0, 0), delta, modifiers);
}

bool CtrlTableView::OnKeyDown(int key, int)
{
    switch (key) {
    case 33:  // Page Up
        // Brought up to date first, so that SetSelectedRow does not take its early return when
        // rows were added since the last layout, and the delegate hears of the change.
        m_visibleRows = RowCount();
        SetSelectedRow(0, true);
        return true;
    case 34:  // Page Down
        m_visibleRows = RowCount();
        SetSelectedRow(RowCount() - 1, true);
        return true;
    case 35:  // End
        SetSelectedRow(RowCount() - 1, true);
        return true;
    case 36:  // Home
        SetSelectedRow(0, true);
        return true;
    case 38:  // Up
        SetSelectedRow(m_selectedRow - 1, true);
        return true;
    case 40:  // Down
        SetSelectedRow(m_selectedRow + 1, true);
        return true;
    case 46:  // Delete
        // Deleting is left to the delegate; the table changes nothing itself. The key counts as
        // handled even without a delegate.
        if (m_delegate != nullptr)
            m_delegate->TableView_OnDelete(this);
        return true;
    default:
        return false;
    }
}

bool CtrlTableView::OnKeyUp(int key, int modifiers)
{
    // Cut, copy and paste act when the key comes up and only with Ctrl, but the three keys count
    // as handled without it too.
    const bool ctrl = (modifiers & kModifierCtrl) != 0;
    switch (key) {
    case 88:  // X
        if (ctrl && m_delegate != nullptr)
            m_delegate->TableView_OnCut(this);
        return true;
    case 67:  // C
        if (ctrl && m_delegate != nullptr)
            m_delegate->TableView_OnCopy(this);
        return true;
    case 86:  // V
        if (ctrl && m_delegate != nullptr)
            m_delegate->TableView_OnPaste(this);
        return true;
    default:
        return false;
    }
}

void CtrlTableView::StopDragScroll()
{
    // Both timers are killed because the flag does not record which of them was started.
    TimerKill(kScrollUpTimer, nullptr);
    TimerKill(kScrollDownTimer, nullptr);
    m_dragScrollActive = false;
}

bool CtrlTableView::DragScrollStep(float step)
{
    CtrlSlider* bar = GetMutableVSlider();
    if (!m_dragScrollActive || bar == nullptr)
        return m_dragScrollActive;
    // Kept between 0 and 1: a bar at 0.997 with a step of 0.005 goes to 1, goesOn turns false, and
    // the scroll stops after this last move.
    const float value = step < 0.0f ? std::max(0.0f, bar->FloatValue() + step)
                                     : std::min(1.0f, bar->FloatValue() + step);
    const bool goesOn = step < 0.0f ? value > 0.0f : value < 1.0f;
    bar->SetValue(value);
    if (bar->GetListener() != nullptr)
        bar->GetListener()->ControlEvent(CtrlEvent::DefaultCtrlEvent(bar, CtrlEvent::kCtrlValCh, 0));
    // At the end the timer goes too: left running, it would pull against a
    // later scroll the other way.
    if (!goesOn)
        StopDragScroll();
    return goesOn;
}

bool CtrlTableView::OnTimer(int id)
{
    // At 0.005 a tick, the bar needs about 200 ticks from one end to the other.
    if (id == kScrollUpTimer)
        return DragScrollStep(-0.005f);
    if (id == kScrollDownTimer)
        return DragScrollStep(0.005f);
    return true;
}

void CtrlTableView::ControlEvent(CtrlEvent* event)
{
    if (event == nullptr || event->GetSource() == nullptr)
        return;
    Ctrl* source = event->GetSource();
    const int32_t id = event->EventID();
    // Header presses are known by the sender's id and carry the column index in the extra code. If
    // no column has that index any more, the delegate gets null for the column.
    if ((id == CtrlEvent::kMouseLBD || id == CtrlEvent::kMouseRBD) && source->GetID() == kHeaderViewID &&
        event->GetExtraCode() >= 0) {
        if (m_delegate != nullptr) {
            const int index = event->GetExtraCode();
            CtrlTableColumn* column = index < m_columns->Count() ? m_columns->ObjectAtIndex(index) : nullptr;
            m_delegate->TableView_MouseDownInHeaderOfTableColumn(this, column, id == CtrlEvent::kMouseLBD);
        }
        return;
    }
    const bool fromColumn = source->IsKindOfClass(CtrlTableColumn::TheClass());
    switch (id) {
    case CtrlEvent::kDragMove:
        if (!fromColumn)
            return;
        // A drag within one row height of the column's top or bottom edge starts a timer, which
        // goes on scrolling while the mouse rests. The flag keeps further moves from starting it
        // again, and a move back to the middle stops it.
        if (event->GetPoint().m_y < m_rowHeight) {
            if (!m_dragScrollActive) {
                TimerSet(kScrollUpTimer, 24, nullptr);
                m_dragScrollActive = true;
            }
        } else if (event->GetPoint().m_y > source->Height() - m_rowHeight) {
            if (!m_dragScrollActive) {
                TimerSet(kScrollDownTimer, 24, nullptr);
                m_dragScrollActive = true;
            }
        } else if (m_dragScrollActive) {
            StopDragScroll();
        }
        return;
    case CtrlEvent::kDragExit:
        if (fromColumn)
            StopDragScroll();
        return;
    case CtrlEvent::kMouseEnter:
    case CtrlEvent::kMouseExit:
        // Sent on unchanged, so for a hover the table's listener sees the column as the source and
        // the row in the extra code.
        if (m_pListener != nullptr)
            m_pListener->ControlEvent(event);
        return;
    case CtrlEvent::kCtrlValCh:
        if (source == m_scrollView) {
            // The header is not inside the scroll view, so its x has to be copied from the body
            // after a scroll. Its y stays as it is.
            m_headerView->SetPosition(m_body->GetRect().m_origin.m_x, m_headerView->GetRect().m_origin.m_y);
            Invalidate();
        }
        return;
    default:
        return;
    }
}

void CtrlTableView::Draw(IGraphicsContext& context)
{
    const CtrlTableViewStyle* style = TableStyleOf(GetStyle());
    context.SaveState();
    context.SetClipRect(0, 0, Width(), Height());
    // Set before the children draw, because the columns and the header pass no font with their
    // text and depend on this one.
    if (GetStyle() != nullptr)
        context.SetFont(GetStyle()->GetFont());
    Ctrl::Draw(context, 0, 0x7FFF);
    // Drawn after the children, so that they do not cover the border.
    context.DrawRect(0, 0, Width(), Height(), style != nullptr ? style->m_colBorder : kTableBlack, eLineSolid, 1.0f);
    context.RestoreState();
}

} // namespace VCtrl
