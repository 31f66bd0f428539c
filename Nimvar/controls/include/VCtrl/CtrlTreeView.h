#pragma once
// A tree of nodes shown as indented lines, one per visible node, with an
// expander box before every node that has children, and a scroll bar with
// two step buttons at the right edge. The tree is the view's associated
// object; opening and closing change the tree's own opaque flags.

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlSlider.h"
#include "VCtrl/CtrlView.h"

#include "VFoundation/VString.h"

#include <cstdint>

class VTree;

namespace VCtrl {

class CtrlTreeViewStyle : public CtrlStyle
{
    V_DECLARE_CLASS(CtrlTreeViewStyle)
public:
    // The sub-styles are retained when not null.
    CtrlTreeViewStyle(CtrlSliderStyle* sliderStyle, CtrlButtonStyle* upButtonStyle, CtrlButtonStyle* downButtonStyle,
                      VClass* pClass = nullptr);
    ~CtrlTreeViewStyle() override;
    static CtrlTreeViewStyle* New() { return new CtrlTreeViewStyle(nullptr, nullptr, nullptr); }

    void SerializeAsXML(VXMLFile& file) override;
    VDictionary* GetStyleAsDictionary() override;
    void SetStyleFromDictionary(const VDictionary* dictionary) override;

    void SetSliderStyle(CtrlSliderStyle* style);
    void SetUpButtonStyle(CtrlButtonStyle* style);
    void SetDownButtonStyle(CtrlButtonStyle* style);

    CtrlSliderStyle* m_sliderStyle = nullptr;
    CtrlButtonStyle* m_upButtonStyle = nullptr;
    CtrlButtonStyle* m_downButtonStyle = nullptr;
    SColour m_colBorder{0, 0, 0, 255};
    SColour m_colFill{0, 0, 0, 0};
    SColour m_colText{0, 0, 0, 255};

    static VString* ms_pchSliderStyleTag;
    static VString* ms_pchUpButtonStyleTag;
    static VString* ms_pchDownButtonStyleTag;
};

class CtrlTreeView : public CtrlView, public ICtrlListener
{
    V_DECLARE_CLASS(CtrlTreeView)
public:
    enum eChildIDs { kSliderID = 1, kUpButtonID = 2, kDownButtonID = 3 };

    explicit CtrlTreeView(VClass* pClass = nullptr, CtrlTreeViewStyle* style = nullptr, bool showButtons = true);
    ~CtrlTreeView() override;
    static CtrlTreeView* New() { return new CtrlTreeView(nullptr, nullptr, true); }

    using Ctrl::SerializeAsXML;
    void SerializeAsXML(VXMLFile& file) override;
    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseMove(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonDblClick(const SPoint& point, int modifiers) override;
    bool OnMouseWheel(const SPoint& point, float delta, int modifiers) override;
    bool OnKeyDown(int key, int modifiers) override;
    using Ctrl::Draw;
    void Draw(IGraphicsContext& context) override;
    using Ctrl::SetRect;
    void SetRect(int x, int y, int width, int height) override;
    bool Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener) override;
    void SetStyle(CtrlStyle* style) override;
    // Only null or an object of exactly class VTree; anything else is ignored.
    void SetAssociatedObject(VObject* object) override;
    VObject* AssociatedObject() const override;

    virtual void DrawSubTreeGraphic(IGraphicsContext& context, const SRect& box, VTree* node);
    virtual void DrawLeaf(IGraphicsContext& context, const SRect& rect, VTree* node);
    void ControlEvent(CtrlEvent* event) override;
    virtual void ChangeNodeOpaqueStatus(VTree* node);
    // Called with true after a scroll, with false after an open, a close or a
    // new tree. Does nothing here.
    virtual void VisibleItemsChanged(bool scrolled);

    // The node under a point of the view, and whether the point lies on its text.
    VTree* GetObjectForPoint(const SPoint& point, bool& onText);
    void UpdateSlider();
    void SetupInternalRects(const SRect& rect);
    void AutoInitForTesting();

    VTree* GetTree() const;
    int32_t GetTopIndex() const { return m_topIndex; }
    int32_t GetVisibleLines() const { return m_visibleLines; }
    CtrlSlider* GetSlider() const { return m_slider; }
    CtrlButton* GetUpButton() const { return m_upButton; }
    CtrlButton* GetDownButton() const { return m_downButton; }

protected:
    CtrlTreeViewStyle* GetTreeViewStyle() const;
    // The x where the lines begin: the scroll bar's width when it lies at x 0.
    int ListLeft() const;
    int ScrollBarWidth() const;
    // Reports a mouse event on a node's text to the listener.
    bool ReportOnText(int32_t eventID, const SPoint& point, int modifiers);
    void PressButton(CtrlButton* button, int times);

    int32_t m_topIndex = 0;
    int32_t m_visibleLines = 0;
    int32_t m_rowHeight = 15;
    int32_t m_topMargin = 4;
    int32_t m_leftMargin = 1;
    bool m_drawLines = true;
    CtrlSlider* m_slider = nullptr;
    CtrlButton* m_upButton = nullptr;
    CtrlButton* m_downButton = nullptr;
    bool m_showButtons;

private:
    VString m_scratch;
};

} // namespace VCtrl
