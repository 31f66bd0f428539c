#pragma once
// The chain panel's strip of the three slots: one cell per slot labelled
// with its effect's short name, the cell of the slot on show lit. A click on
// a cell asks the drag delegate to show that slot; dragging a cell onto
// another position tells the listener of the press as the drag starts,
// previews the new order (the other cells move aside, the dragged one
// follows the mouse) and on release tells the drag delegate which slot moved
// where. The slider's value is kept but the mouse and drawing are
// the strip's own.

#include "VCtrl/CtrlScrollView.h"

#include "VFoundation/VColour.h"
#include "VFoundation/VGeometry.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <vector>

class IEffectPanelDragDelegate;

class EditorEffectPanelScrollbar : public VCtrl::CtrlScrollViewSlider
{
    V_DECLARE_CLASS(EditorEffectPanelScrollbar)
public:
    static constexpr int kCells = 3;
    // Movement from the press that starts a drag, either way.
    static constexpr int kDragThreshold = 6;
    static constexpr const char* kTextColourName = "EffectChainScrollBarTextColour";

    explicit EditorEffectPanelScrollbar(VClass* pClass = nullptr);
    ~EditorEffectPanelScrollbar() override;
    static EditorEffectPanelScrollbar* New() { return new EditorEffectPanelScrollbar(); }

    bool Init(int id, const SRect& rect, VCtrl::Ctrl* parent, VCtrl::ICtrlListener* listener) override;
    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseMove(const SPoint& point, int modifiers) override;
    using VCtrl::CtrlSlider::Draw;
    void Draw(VCtrl::IGraphicsContext& context) override;

    // Exactly three names, shown upper case; lays the cells out anew.
    void SetFXNames(const std::vector<VString>& names);
    void SetDragDelegate(IEffectPanelDragDelegate* delegate) { m_dragDelegate = delegate; }
    // The cell drawn lit; redraws.
    void SetShownCell(int cell);
    int GetShownCell() const { return m_shownCell; }

    const VString& GetName(int cell) const { return m_names[Clamp(cell)]; }
    const SRect& GetCellRect(int cell) const { return m_cellRects[Clamp(cell)]; }
    const SRect& GetDrawRect(int cell) const { return m_drawRects[Clamp(cell)]; }
    const SRect& GetFloatRect() const { return m_floatRect; }
    int GetPressedCell() const { return m_pressedCell; }
    int GetDragCell() const { return m_dragCell; }
    int GetDropCell() const { return m_dropCell; }
    bool IsDraggingCell() const { return m_dragging; }

private:
    static int Clamp(int cell) { return cell < 0 ? 0 : (cell >= kCells ? kCells - 1 : cell); }
    bool IsLearning() const;
    // -1 when the point is in none.
    int CellAt(const SPoint& point) const;
    void LayOutCells();
    // The cells drawn where they stand with the dragged one dropped there.
    void LayOutPreview(int drop);
    void SelectCell(int cell);
    void DrawCell(VCtrl::IGraphicsContext& context, VImage* image, const SRect& rect, const VString& name,
                  float alpha);

    IEffectPanelDragDelegate* m_dragDelegate = nullptr;
    VString m_names[kCells];
    SRect m_cellRects[kCells];
    SRect m_drawRects[kCells];
    int32_t m_shownCell = 0;
    int32_t m_pressedCell = -1;
    int32_t m_dragCell = -1;
    int32_t m_dropCell = -1;
    int32_t m_lastDropCell = -1;
    bool m_dragging = false;
    SPoint m_pressPoint;
    SRect m_floatRect;
    int32_t m_grabOffset = 0;
    SColour m_textColour;
    VObjectRef<VImage> m_itemImage;
    VObjectRef<VImage> m_selectedItemImage;
};
