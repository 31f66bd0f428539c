/*
 * Draws a strip of three cells and turns mouse input into either a slot selection or a reorder. A
 * press only records where it landed; the move handler promotes it to a drag once the mouse has
 * travelled far enough, and the release handler decides which of the two the delegate hears about.
 * Two sets of rectangles serve this: m_cellRects stays fixed for hit tests and drop detection,
 * while m_drawRects holds the previewed order during a drag. Cells get their size only through
 * SetFXNames, which Init calls once the base class has its rectangle.
 */
#include "effect_editors/EditorEffectPanelScrollbar.h"

#include "editor/EditorUtility.h"
#include "editor/RootControl.h"
#include "editor/Styles.h"
#include "effect_editors/EditorEffectChainPanel.h"
#include "effects/EffectChain.h"

#include "VCtrl/CtrlEvent.h"
#include "VCtrl/IGraphicsContext.h"

#include "application/VFont.h"
#include "application/VMouse.h"
#include "VFoundation/VMethodGuard.h"

#include <algorithm>
#include <cstdlib>

V_DEFINE_CLASS_NAMED(EditorEffectPanelScrollbar, VCtrl::CtrlScrollViewSlider, "EditorEffectPanelScrollbar")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(EditorEffectPanelScrollbar)

EditorEffectPanelScrollbar::EditorEffectPanelScrollbar(VClass* pClass)
    : CtrlScrollViewSlider(nullptr, pClass != nullptr ? pClass : TheClass())
{
    V_GUARD_BEGIN
    m_textColour = Styles::GetNamedColour(VString(kTextColourName));
    EditorUtility::GetImage(m_itemImage, VString("Images/Effects"), VString("ScrollbarItem.png"));
    EditorUtility::GetImage(m_selectedItemImage, VString("Images/Effects"), VString("ScrollbarSelectedItem.png"));
    V_GUARD_END("EditorEffectPanelScrollbar")
}

EditorEffectPanelScrollbar::~EditorEffectPanelScrollbar()
{
    // The cursor was hidden when the drag began, so a strip destroyed before the release has to
    // bring it back itself.
    if (m_dragging)
        VApplication::VMouse::ShowCursor();
}

bool EditorEffectPanelScrollbar::Init(int id, const SRect& rect, VCtrl::Ctrl* parent, VCtrl::ICtrlListener* listener)
{
    V_GUARD_BEGIN
    if (!CtrlScrollViewSlider::Init(id, rect, parent, listener))
        return false;
    SetFXNames({VString("No FX"), VString("No FX"), VString("No FX")});
    SetValue(0.0f);
    return true;
    V_GUARD_END("Init")
}

// A list of any other length is ignored whole, leaving the old names and layout in place.
void EditorEffectPanelScrollbar::SetFXNames(const std::vector<VString>& names)
{
    V_GUARD_BEGIN
    if (names.size() != static_cast<size_t>(kCells))
        return;
    for (int i = 0; i < kCells; ++i) {
        m_names[i] = names[static_cast<size_t>(i)];
        m_names[i].UpperCase();
    }
    LayOutCells();
    Invalidate();
    V_GUARD_END("SetFXNames")
}

void EditorEffectPanelScrollbar::LayOutCells()
{
    const int w = Width();
    const int h = Height();
    for (int i = 0; i < kCells; ++i) {
        // Integer division drops the remainder: a width of 100 gives origins 0, 33 and 66 and
        // cells 33 wide, so the strip's last pixel column is not covered.
        m_cellRects[i] = SRect(i * w / kCells, 0, w / kCells, h);
        m_drawRects[i] = m_cellRects[i];
    }
}

void EditorEffectPanelScrollbar::LayOutPreview(int drop)
{
    // layout[k] names the cell to draw at position k. With {1, 2, 0}, cell 1 goes to x 0, cell 2
    // one cell width along and cell 0 two.
    int layout[kCells] = {0, 1, 2};
    EffectChain::GetLayoutWhenEffectIsMoved(m_dragCell, drop, layout);
    const int cellWidth = m_cellRects[0].m_size.m_width;
    for (int k = 0; k < kCells; ++k) {
        const int cell = Clamp(layout[k]);
        m_drawRects[cell] = SRect(k * cellWidth, m_cellRects[cell].m_origin.m_y, cellWidth,
                                  m_cellRects[cell].m_size.m_height);
    }
}

bool EditorEffectPanelScrollbar::IsLearning() const
{
    for (VCtrl::Ctrl* parent = GetParent(); parent != nullptr; parent = parent->GetParent())
        if (auto* root = dynamic_cast<RootControl*>(parent))
            return root->GetMIDILearnState();
    return false;
}

void EditorEffectPanelScrollbar::SetShownCell(int cell)
{
    if (cell < 0 || cell >= kCells || cell == m_shownCell)
        return;
    m_shownCell = cell;
    Invalidate();
}

// The delegate is told even when the cell is already on show, though SetShownCell then does
// nothing.
void EditorEffectPanelScrollbar::SelectCell(int cell)
{
    SetShownCell(cell);
    if (m_dragDelegate != nullptr)
        m_dragDelegate->HandleSlotSelected(cell);
}

int EditorEffectPanelScrollbar::CellAt(const SPoint& point) const
{
    for (int i = 0; i < kCells; ++i)
        if (m_cellRects[i].ContainsPoint(point))
            return i;
    return -1;
}

bool EditorEffectPanelScrollbar::OnMouseLButtonDown(const SPoint& point, int)
{
    V_GUARD_BEGIN
    // Learning leaves the order alone, but the slots' controls must stay
    // within reach to be learnt.
    if (IsLearning()) {
        // Holds a reference for the duration, as the delegate's reaction could release this
        // control.
        VObjectRef<VCtrl::Ctrl> keep(this);
        const int cell = CellAt(point);
        if (cell >= 0)
            SelectCell(cell);
        return true;
    }
    m_pressPoint = point;
    m_pressedCell = CellAt(point);
    if (m_pressedCell < 0)
        return true;
    // Starting on the pressed cell means a drag released before reaching another one reports the
    // same slot for both positions.
    m_dropCell = m_pressedCell;
    SetModalCtrl(this);
    Invalidate();
    return true;
    V_GUARD_END("OnMouseLButtonDown")
}

bool EditorEffectPanelScrollbar::OnMouseMove(const SPoint& point, int modifiers)
{
    V_GUARD_BEGIN
    if (m_pressedCell < 0 && !m_dragging)
        return true;
    if (!m_dragging) {
        // Both axes must stay below six pixels for a click: 5 across and 5 down is still one, 6 on
        // either axis starts a drag.
        if (std::abs(point.m_x - m_pressPoint.m_x) < kDragThreshold &&
            std::abs(point.m_y - m_pressPoint.m_y) < kDragThreshold)
            return true;
        // Only a drag tells the listener of the press, which records the
        // chain as it stands: a click that shows a slot changes no order.
        VObjectRef<VCtrl::Ctrl> keep(this);
        ReportWithPoint(VCtrl::CtrlEvent::kMouseLBD, m_pressPoint, modifiers);
        m_dragging = true;
        m_dragCell = m_pressedCell;
        m_lastDropCell = m_pressedCell;
        m_floatRect = m_cellRects[m_dragCell];
        // Measured from the present mouse position, so the floating cell starts exactly over its
        // own: with the cell at 100 and the mouse at 130 the offset is 30, and a move to 135 puts
        // it at 105.
        m_grabOffset = point.m_x - m_floatRect.m_origin.m_x;
        VApplication::VMouse::HideCursor();
        Invalidate();
        return true;
    }
    m_floatRect.m_origin.m_x = point.m_x - m_grabOffset;
    const int half = m_cellRects[m_dragCell].m_size.m_width / 2;
    int drop = m_lastDropCell;
    for (int i = 0; i < kCells; ++i) {
        const SRect& cell = m_cellRects[i];
        // With cells 100 wide, a float at x 51 covers cell 1 by 51, above the half of 50, and
        // takes it. At x 50 neither cell passes, so the last drop stays. Disjoint cells give a
        // negative overlap.
        const int overlap = std::min(cell.Right(), m_floatRect.Right()) -
                            std::max(cell.m_origin.m_x, m_floatRect.m_origin.m_x);
        if (overlap > half) {
            drop = i;
            break;
        }
    }
    if (drop != m_lastDropCell) {
        m_lastDropCell = drop;
        m_dropCell = drop;
        LayOutPreview(drop);
    }
    Invalidate();
    return true;
    V_GUARD_END("OnMouseMove")
}

bool EditorEffectPanelScrollbar::OnMouseLButtonUp(const SPoint&, int)
{
    V_GUARD_BEGIN
    VObjectRef<VCtrl::Ctrl> keep(this);
    // The press state is copied and cleared before the callbacks, so a delegate that queries the
    // strip finds it idle. m_dragCell and m_dropCell are kept because the call below still reads
    // them.
    const bool dragged = m_dragging;
    const int clicked = m_pressedCell;
    m_pressedCell = -1;
    m_dragging = false;
    if (IsModal())
        SetModalCtrl(nullptr);
    Invalidate();
    if (dragged)
        VApplication::VMouse::ShowCursor();
    // Last: the delegate's answer may redraw the strip with the new names.
    if (dragged && m_dragDelegate != nullptr)
        m_dragDelegate->HandleSlotChange(m_dragCell, m_dropCell);
    else if (!dragged && clicked >= 0)
        SelectCell(clicked);
    return true;
    V_GUARD_END("OnMouseLButtonUp")
}

void EditorEffectPanelScrollbar::DrawCell(VCtrl::IGraphicsContext& context, VImage* image, const SRect& rect,
                                          const VString& name, float alpha)
{
    if (image != nullptr) {
        const SSize size(image->Width(), image->Height());
        if (alpha < 1.0f)
            context.DrawImageWithAlpha(image, rect.m_origin, size, SPoint(0, 0), size, alpha);
        else
            context.DrawImage(image, rect.m_origin, size, SPoint(0, 0), size);
    }
    VString shown;
    context.ReduceStringToFillTextArea(rect.m_size.m_width - 6, name, shown, VCtrl::eReduceMiddleEllipsis);
    SRect text;
    rect.InsetRect(5, 0, text);
    context.DrawTextCentered(text, shown.Buffer(), m_textColour);
}

void EditorEffectPanelScrollbar::Draw(VCtrl::IGraphicsContext& context)
{
    V_GUARD_BEGIN
    context.SaveState();
    context.SetClipRect(0, 0, Width(), Height());
    context.SetFont(Styles::ms_defaultFont);
    if (m_dragging)
        context.DrawRect(0, 0, Width(), Height(), m_textColour, VCtrl::eLineSolid, 1.0f);
    // The dragged cell is skipped here and drawn afterwards at its floating rectangle, which puts
    // it over the others.
    for (int i = 0; i < kCells; ++i)
        if (!m_dragging || i != m_dragCell)
            DrawCell(context, i == m_shownCell ? m_itemImage.Get() : m_selectedItemImage.Get(),
                     m_dragging ? m_drawRects[i] : m_cellRects[i], m_names[i], 1.0f);
    if (m_dragging)
        DrawCell(context, m_itemImage.Get(), m_floatRect, m_names[m_dragCell], 0.75f);
    context.RestoreState();
    V_GUARD_END("Draw")
}
