/*
 * Draws the rows of a VTree as an indented, scrolling list and turns mouse and key input into
 * scrolling, node toggling or events for the listener. m_topIndex, the flat index of the first row
 * drawn, is the scroll state shared by drawing, hit tests and the slider. The slider and the two
 * buttons are child controls that report to ControlEvent, which changes m_topIndex; after a button
 * press UpdateSlider brings the slider in line. Init and SetRect work out how many lines fit, so
 * layout comes before drawing. The style class holds the colours and the nested styles for these
 * children.
 */
#include "VCtrl/CtrlTreeView.h"

#include "VCtrl/CtrlEvent.h"
#include "VCtrl/IGraphicsContext.h"
#include "VCtrl/VCtrlLibrary.h"

#include "RetainedMember.h"

#include "application/VText.h"

#include "VFoundation/VDictionary.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VTree.h"
#include "VFoundation/VXMLFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace VCtrl {

V_DEFINE_CLASS(CtrlTreeViewStyle, CtrlStyle)
V_DEFINE_CLASS(CtrlTreeView, CtrlView)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlTreeView)

VString* CtrlTreeViewStyle::ms_pchSliderStyleTag = nullptr;
VString* CtrlTreeViewStyle::ms_pchUpButtonStyleTag = nullptr;
VString* CtrlTreeViewStyle::ms_pchDownButtonStyleTag = nullptr;

namespace {

const SColour kTreeBlack(0, 0, 0, 255);
const SColour kTreeTransparent(0, 0, 0, 0);
const SColour kTreeWhite(255, 255, 255, 255);
const SColour kTreeGrey(128, 128, 128, 255);

// Used when the slider style has no backing strip image; otherwise the strip's width sets the bar
// width.
constexpr int kTreeScrollBarWidth = 12;
constexpr int kTreeButtonHeight = 12;
constexpr int kTreeIndent = 8;

// The values match the Windows virtual-key codes for these keys.
enum eTreeViewKeys { kTreeKeyPageUp = 33, kTreeKeyPageDown = 34, kTreeKeyUp = 38, kTreeKeyDown = 40 };


// Reads one nested style into a fresh one and hands it to the setter when
// the element was there.
template <class Style, class Setter>
void ReadNestedStyle(VXMLFile& file, const VString* tag, Style* fresh, Setter install)
{
    // held drops its reference on return, so the setter has to keep its own, which the three style
    // setters do through ExchangeRetained.
    VObjectRef<Style> held(fresh, true);
    CtrlStyle::UnregisterStyle(fresh);
    if (tag != nullptr && file.SerializeObject(tag->Buffer(), held.Get()))
        install(held.Get());
}

void WriteNestedStyle(VXMLFile& file, const VString* tag, CtrlStyle* style)
{
    // A null style leaves no element, and ReadNestedStyle leaves the current style in place when
    // the element is missing.
    if (style != nullptr && tag != nullptr)
        file.SerializeObject(tag->Buffer(), style);
}

} // namespace

// ---------------------------------------------------------------------------
// The style

void CtrlTreeViewStyle::InitializeClass()
{
    // The slider tag stands for all three: once it is set, a second call makes no new strings.
    if (ms_pchSliderStyleTag != nullptr)
        return;
    const ClassString tags[] = {
        {&ms_pchSliderStyleTag, "sliderStyle"},
        {&ms_pchUpButtonStyleTag, "upButtonStyle"},
        {&ms_pchDownButtonStyleTag, "downButtonStyle"},
    };
    MakeClassStrings(tags);
}

void CtrlTreeViewStyle::UninitializeClass()
{
    ReleaseRetained(ms_pchSliderStyleTag);
    ReleaseRetained(ms_pchUpButtonStyleTag);
    ReleaseRetained(ms_pchDownButtonStyleTag);
}

CtrlTreeViewStyle::CtrlTreeViewStyle(CtrlSliderStyle* sliderStyle, CtrlButtonStyle* upButtonStyle,
                                     CtrlButtonStyle* downButtonStyle, VClass* pClass)
    : CtrlStyle(pClass != nullptr ? pClass : TheClass(), 0)
{
    // A null slider style is replaced by the default vertical one, while null button styles stay
    // null and are handed to the buttons as they are.
    SetSliderStyle(sliderStyle != nullptr ? sliderStyle : CtrlSliderStyle::GetDefaultVSliderStyle());
    SetUpButtonStyle(upButtonStyle);
    SetDownButtonStyle(downButtonStyle);
}

CtrlTreeViewStyle::~CtrlTreeViewStyle()
{
    ReleaseRetained(m_sliderStyle);
    ReleaseRetained(m_upButtonStyle);
    ReleaseRetained(m_downButtonStyle);
}

void CtrlTreeViewStyle::SetSliderStyle(CtrlSliderStyle* style)
{
    ExchangeRetained(m_sliderStyle, style);
}

void CtrlTreeViewStyle::SetUpButtonStyle(CtrlButtonStyle* style)
{
    ExchangeRetained(m_upButtonStyle, style);
}

void CtrlTreeViewStyle::SetDownButtonStyle(CtrlButtonStyle* style)
{
    ExchangeRetained(m_downButtonStyle, style);
}

void CtrlTreeViewStyle::SerializeAsXML(VXMLFile& file)
{
    CtrlStyle::SerializeAsXML(file);
    file.SerializeColourAttribute("colText", m_colText, kTreeBlack);
    file.SerializeColourAttribute("colBorder", m_colBorder, kTreeBlack);
    file.SerializeColourAttribute("colFill", m_colFill, kTreeTransparent);
    if (file.IsLoading()) {
        // Loading fills a new object, so a style already installed, such as the default slider
        // style, is not written to.
        ReadNestedStyle(file, ms_pchSliderStyleTag,
                        new CtrlSliderStyle(kTreeBlack, kTreeBlack,
                                            CtrlSliderStyle::kOptShiftFineBehaviour | CtrlSliderStyle::kOptScaleKnob,
                                            nullptr, nullptr, nullptr, nullptr, nullptr),
                        [this](CtrlSliderStyle* s) { SetSliderStyle(s); });
        ReadNestedStyle(file, ms_pchUpButtonStyleTag,
                        new CtrlButtonStyle(nullptr, nullptr, nullptr, nullptr, CtrlButtonStyle::kOptMomentary,
                                            nullptr),
                        [this](CtrlButtonStyle* s) { SetUpButtonStyle(s); });
        ReadNestedStyle(file, ms_pchDownButtonStyleTag,
                        new CtrlButtonStyle(nullptr, nullptr, nullptr, nullptr, CtrlButtonStyle::kOptMomentary,
                                            nullptr),
                        [this](CtrlButtonStyle* s) { SetDownButtonStyle(s); });
        return;
    }
    WriteNestedStyle(file, ms_pchSliderStyleTag, m_sliderStyle);
    WriteNestedStyle(file, ms_pchUpButtonStyleTag, m_upButtonStyle);
    WriteNestedStyle(file, ms_pchDownButtonStyleTag, m_downButtonStyle);
}

VDictionary* CtrlTreeViewStyle::GetStyleAsDictionary()
{
    VDictionary* dictionary = CtrlStyle::GetStyleAsDictionary();
    // Only the three colours are added here; the nested slider and button styles are saved through
    // the XML instead.
    AddMemberToDictionary(dictionary, m_colBorder, &GetColBorderTag());
    AddMemberToDictionary(dictionary, m_colText, &GetColTextTag());
    AddMemberToDictionary(dictionary, m_colFill, &GetColFillTag());
    return dictionary;
}

void CtrlTreeViewStyle::SetStyleFromDictionary(const VDictionary* dictionary)
{
    if (dictionary == nullptr)
        return;
    CtrlStyle::SetStyleFromDictionary(dictionary);
    RestoreMemberFromDictionary(dictionary, m_colBorder, &GetColBorderTag(), kTreeBlack);
    RestoreMemberFromDictionary(dictionary, m_colText, &GetColTextTag(), kTreeBlack);
    RestoreMemberFromDictionary(dictionary, m_colFill, &GetColFillTag(), kTreeTransparent);
}

// ---------------------------------------------------------------------------
// The view

CtrlTreeView::CtrlTreeView(VClass* pClass, CtrlTreeViewStyle* style, bool showButtons)
    : CtrlView(pClass != nullptr ? pClass : TheClass(), style), m_showButtons(showButtons)
{
    // The children are created here but get their parent, rectangle and listener only in
    // SetupInternalRects.
    m_slider = new CtrlSlider(style != nullptr ? style->m_sliderStyle : CtrlSliderStyle::GetDefaultVSliderStyle());
    m_upButton = new CtrlButton(style != nullptr ? style->m_upButtonStyle : nullptr);
    m_downButton = new CtrlButton(style != nullptr ? style->m_downButtonStyle : nullptr);
    m_upButton->SetText("^");
    m_downButton->SetText("v");
    m_slider->SetDynamicCtrl(true);
    m_upButton->SetDynamicCtrl(true);
    m_downButton->SetDynamicCtrl(true);
    m_slider->SetName("TreeView_slider");
    m_upButton->SetName("TreeView_up");
    m_downButton->SetName("TreeView_down");
    if (GetAutoInitForTesting())
        AutoInitForTesting();
}

CtrlTreeView::~CtrlTreeView()
{
    // A view that was never laid out has children that do not have it as parent, so the check
    // keeps RemoveChild to real children. Removal comes first, while the view still holds its own
    // references.
    for (Ctrl* child : {static_cast<Ctrl*>(m_slider), static_cast<Ctrl*>(m_upButton),
                        static_cast<Ctrl*>(m_downButton)})
        if (child != nullptr && child->GetParent() == this)
            RemoveChild(child);
    ReleaseRetained(m_slider);
    ReleaseRetained(m_upButton);
    ReleaseRetained(m_downButton);
}

void CtrlTreeView::AutoInitForTesting()
{
    // Builds 50 nodes below the root: 20 nodes with a leaf each, plus 5 more such pairs inside the
    // first. The local references end with each pass, so the tree has to keep its own.
    VObjectRef<VTree> root(new VTree(), true);
    char text[32];
    for (int i = 0; i < 20; ++i) {
        VObjectRef<VTree> node(new VTree(), true);
        std::snprintf(text, sizeof(text), "tree %i", i);
        node->SetNodeData(VObjectRef<VString>(VString::NewString(text), true).Get());
        std::snprintf(text, sizeof(text), "leaf %i", i);
        node->AddDataLeaf(VObjectRef<VString>(VString::NewString(text), true).Get());
        if (i == 0) {
            for (int j = 0; j < 5; ++j) {
                VObjectRef<VTree> inner(new VTree(), true);
                std::snprintf(text, sizeof(text), "tree2 %i", j);
                inner->SetNodeData(VObjectRef<VString>(VString::NewString(text), true).Get());
                std::snprintf(text, sizeof(text), "leaf2 %i", j);
                inner->AddDataLeaf(VObjectRef<VString>(VString::NewString(text), true).Get());
                inner->SetNodeOpaque(true);
                node->AddLeaf(inner.Get());
            }
        }
        node->SetNodeOpaque(true);
        root->AddLeaf(node.Get());
    }
    SetAssociatedObject(root.Get());
}

void CtrlTreeView::SerializeAsXML(VXMLFile& file)
{
    Ctrl::SerializeAsXML(file);
}

CtrlTreeViewStyle* CtrlTreeView::GetTreeViewStyle() const
{
    // m_pStyle may be of another class. Callers then get null and use black text, a black border
    // and no fill.
    if (m_pStyle != nullptr && m_pStyle->IsKindOfClass(CtrlTreeViewStyle::TheClass()))
        return static_cast<CtrlTreeViewStyle*>(m_pStyle);
    return nullptr;
}

VTree* CtrlTreeView::GetTree() const
{
    // The cast rests on SetAssociatedObject, which lets in nothing but a VTree or null.
    return static_cast<VTree*>(CtrlView::AssociatedObject());
}

VObject* CtrlTreeView::AssociatedObject() const
{
    return CtrlView::AssociatedObject();
}

void CtrlTreeView::SetAssociatedObject(VObject* object)
{
    // An object of another class is ignored and the old tree stays. The notification below is sent
    // in either case.
    if (object == nullptr || object->IsMemberOfClass(VTree::TheClass()))
        CtrlView::SetAssociatedObject(object);
    VisibleItemsChanged(false);
}

int CtrlTreeView::ScrollBarWidth() const
{
    return m_slider != nullptr ? m_slider->Width() : 0;
}

int CtrlTreeView::ListLeft() const
{
    // The list starts to the right of the slider when the slider sits at the left edge, and at 0
    // otherwise. Drawing and hit tests both call this, so text and click areas stay in step.
    if (m_slider != nullptr && m_slider->GetParent() == this && m_slider->GetRect().m_origin.m_x == 0)
        return m_slider->Width();
    return 0;
}

// ---------------------------------------------------------------------------
// Layout and scroll state

bool CtrlTreeView::Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener)
{
    // The base call comes first because SetupInternalRects reads Height(), which must already be
    // the new one.
    Ctrl::Init(id, rect, parent, listener);
    SetupInternalRects(rect);
    return true;
}

void CtrlTreeView::SetRect(int x, int y, int width, int height)
{
    Ctrl::SetRect(x, y, width, height);
    SetupInternalRects(SRect(x, y, width, height));
}

void CtrlTreeView::SetupInternalRects(const SRect& r)
{
    int barWidth = kTreeScrollBarWidth;
    const CtrlStyle* sliderStyle = m_slider->GetStyle();
    if (sliderStyle != nullptr && sliderStyle->IsKindOfClass(CtrlSliderStyle::TheClass())) {
        const VImage* strip = static_cast<const CtrlSliderStyle*>(sliderStyle)->m_pImBackingStrip;
        if (strip != nullptr)
            barWidth = strip->Width();
    }
    int buttonHeight = kTreeButtonHeight;
    const CtrlStyle* upStyle = m_upButton->GetStyle();
    if (m_showButtons && upStyle != nullptr && upStyle->IsKindOfClass(CtrlButtonStyle::TheClass())) {
        const VImage* up = static_cast<const CtrlButtonStyle*>(upStyle)->m_pImUp;
        // The image height is capped at the bar width: an image 20 high on a bar 12 wide gives 12.
        if (up != nullptr)
            buttonHeight = std::min(static_cast<int>(up->Height()), barWidth);
    }
    const int width = r.m_size.m_width;
    const int height = r.m_size.m_height;
    // At 200 by 300 with the default sizes and buttons shown, x is 188, the bar is 300 - 1 - 24 =
    // 275 high, and the buttons start at y 276 and 288.
    const int x = width - barWidth;
    const SRect barRect = m_showButtons ? SRect(x, 0, barWidth, height - 1 - 2 * buttonHeight)
                                        : SRect(x, 0, barWidth, height - 1);
    // Whole rows only: height 300, top margin 4 and row height 14 give 296 / 14 = 21. m_rowHeight
    // must not be 0.
    m_visibleLines = (Height() - m_topMargin) / m_rowHeight;
    m_slider->Init(kSliderID, barRect, this, this);
    m_upButton->Init(kUpButtonID, SRect(x, height - 2 * buttonHeight, barWidth, buttonHeight), this, this);
    m_downButton->Init(kDownButtonID, SRect(x, height - buttonHeight, barWidth, buttonHeight), this, this);
    m_upButton->SetUserEnableState(m_showButtons);
    m_downButton->SetUserEnableState(m_showButtons);
    m_slider->SetValue01(0.0f);
    UpdateSlider();
}

void CtrlTreeView::UpdateSlider()
{
    if (m_slider == nullptr)
        return;
    const VTree* tree = GetTree();
    // One is taken off OpaqueSpan to get the number of rows. With 50 rows and 20 visible lines,
    // the portion is 0.4, the step 0.02 and largestTop 30, so m_topIndex 15 puts the slider at
    // 0.5.
    const int visible = tree != nullptr ? tree->OpaqueSpan() - 1 : 0;
    const int largestTop = std::max(visible - m_visibleLines, 0);
    float portion = 1.0f;
    if (visible != 0)
        portion = std::max(0.0f, std::min(1.0f, static_cast<float>(m_visibleLines) / static_cast<float>(visible)));
    m_slider->SetSliderPortion(portion);
    if (visible > 0)
        m_slider->SetStep(1.0f / static_cast<float>(visible));
    // Everything fits, so the view goes back to the first row; this also avoids dividing by zero
    // below.
    if (largestTop < 1) {
        m_topIndex = 0;
        m_slider->SetValue01(0.0f);
    } else {
        m_slider->SetValue01(static_cast<float>(m_topIndex) / static_cast<float>(largestTop));
    }
    m_slider->Invalidate();
}

void CtrlTreeView::ControlEvent(CtrlEvent* event)
{
    if (event == nullptr || event->GetSource() == nullptr)
        return;
    const int32_t id = event->EventID();
    // The range test relies on kMouseEnter being the lowest and kCtrlValCh the highest of the
    // accepted ids.
    if (id < CtrlEvent::kMouseEnter || id > CtrlEvent::kCtrlValCh)
        return;
    if (id != CtrlEvent::kCtrlValCh) {
        if (m_pListener != nullptr) {
            // The listener sees this view as the source, not the child that raised the event.
            event->SetSource(this);
            m_pListener->ControlEvent(event);
        }
        return;
    }
    const VTree* tree = GetTree();
    const int largestTop = std::max((tree != nullptr ? tree->OpaqueSpan() : 0) - m_visibleLines - 1, 0);
    switch (event->GetSource()->GetID()) {
    case kUpButtonID:
        if (m_topIndex <= 0)
            return;
        --m_topIndex;
        UpdateSlider();
        break;
    case kDownButtonID:
        if (m_topIndex >= largestTop)
            return;
        ++m_topIndex;
        UpdateSlider();
        break;
    case kSliderID: {
        const float value = event->GetSource()->FloatValue();
        // Adding 0.5 before floor rounds to the nearest row: largestTop 30 and value 0.52 give
        // 15.6, then 16. The slider is not updated in this branch because it already holds the
        // value.
        const int32_t top = static_cast<int32_t>(std::floor(static_cast<float>(largestTop) * value + 0.5f));
        if (top == m_topIndex)
            return;
        m_topIndex = top;
        break;
    }
    default:
        return;
    }
    VisibleItemsChanged(true);
    Invalidate();
}

void CtrlTreeView::ChangeNodeOpaqueStatus(VTree* node)
{
    if (node == nullptr)
        return;
    if (node->IsNodeOpaque())
        node->SetNodeTransparent(true);
    else
        node->SetNodeOpaque(true);
    // Toggling changes the number of rows, so the slider must be refitted before the repaint;
    // UpdateSlider may also reset m_topIndex to 0.
    UpdateSlider();
    VisibleItemsChanged(false);
    Invalidate();
}

// Does nothing here. ControlEvent passes true after a scroll; SetAssociatedObject and
// ChangeNodeOpaqueStatus pass false.
void CtrlTreeView::VisibleItemsChanged(bool) {}

void CtrlTreeView::SetStyle(CtrlStyle* style)
{
    Ctrl::SetStyle(style);
    if (style == nullptr || !style->IsMemberOfClass(CtrlTreeViewStyle::TheClass()))
        return;
    const CtrlTreeViewStyle* treeStyle = static_cast<const CtrlTreeViewStyle*>(style);
    m_downButton->SetStyle(treeStyle->m_downButtonStyle);
    m_upButton->SetStyle(treeStyle->m_upButtonStyle);
    m_slider->SetStyle(treeStyle->m_sliderStyle);
}

// ---------------------------------------------------------------------------
// Mouse and keys

VTree* CtrlTreeView::GetObjectForPoint(const SPoint& point, bool& onText)
{
    onText = false;
    VTree* tree = GetTree();
    if (tree == nullptr)
        return nullptr;
    const int line = (point.m_y - m_topMargin) / m_rowHeight;
    // Rejects the space below the last whole row, which Draw leaves without text as well.
    if (line < 0 || line >= m_visibleLines || line >= tree->OpaqueSpan())
        return nullptr;
    int level = 0;
    VTree* node = tree->ObjectForVisibleNodeWithFlatIndex(line + m_topIndex, &level);
    if (node == nullptr)
        return nullptr;
    // With ListLeft 0, left margin 2 and level 1 the point must lie beyond x 2 + 8 + 9 = 19;
    // anything further left, indent included, counts as the toggle area.
    onText = point.m_x > ListLeft() + m_leftMargin + kTreeIndent * level + 9;
    return node;
}

bool CtrlTreeView::ReportOnText(int32_t eventID, const SPoint& point, int modifiers)
{
    if (!IsEnabled())
        return false;
    bool onText = false;
    VTree* node = GetObjectForPoint(point, onText);
    // True still means handled: empty space, the toggle area and a missing listener are swallowed
    // without an event. Only a disabled view returns false.
    if (node == nullptr || !onText || m_pListener == nullptr)
        return true;
    CtrlEvent* event = CtrlEvent::DefaultCtrlEvent(this, eventID, modifiers);
    event->SetPoint(point);
    // The listener finds the node under the mouse in the event's dragged object, for plain clicks
    // and moves too.
    event->SetDraggedObject(node);
    m_pListener->ControlEvent(event);
    return true;
}

bool CtrlTreeView::OnMouseLButtonDown(const SPoint& point, int modifiers)
{
    if (!IsEnabled())
        return false;
    bool onText = false;
    VTree* node = GetObjectForPoint(point, onText);
    if (node == nullptr)
        return true;
    // A click left of the text toggles the node and is not reported to the listener as a click.
    if (!onText) {
        ChangeNodeOpaqueStatus(node);
        return true;
    }
    return ReportOnText(CtrlEvent::kMouseLBD, point, modifiers);
}

bool CtrlTreeView::OnMouseLButtonUp(const SPoint& point, int modifiers)
{
    return ReportOnText(CtrlEvent::kMouseLBU, point, modifiers);
}

bool CtrlTreeView::OnMouseRButtonDown(const SPoint& point, int modifiers)
{
    return ReportOnText(CtrlEvent::kMouseRBD, point, modifiers);
}

bool CtrlTreeView::OnMouseRButtonUp(const SPoint& point, int modifiers)
{
    return Ctrl::OnMouseRButtonUp(point, modifiers);
}

bool CtrlTreeView::OnMouseMove(const SPoint& point, int modifiers)
{
    return ReportOnText(CtrlEvent::kMouseMove, point, modifiers);
}

bool CtrlTreeView::OnMouseLButtonDblClick(const SPoint& point, int modifiers)
{
    return ReportOnText(CtrlEvent::kMouseLDC, point, modifiers);
}

bool CtrlTreeView::OnMouseWheel(const SPoint& point, float delta, int modifiers)
{
    if (m_slider == nullptr)
        return Ctrl::OnMouseWheel(point, delta, modifiers);
    // The slider does the scrolling, at three times the wheel delta; a value change it reports
    // comes back through ControlEvent.
    return m_slider->OnMouseWheel(point, 3.0f * delta, modifiers);
}

void CtrlTreeView::PressButton(CtrlButton* button, int times)
{
    // The view may be released by a listener while its buttons report.
    VObjectRef<Ctrl> keep(this);
    // Each press is a full click on the button, so keys obey the same limits in ControlEvent as
    // the mouse. A page is m_visibleLines single steps, and steps past an end do nothing.
    for (int i = 0; i < times; ++i) {
        button->OnMouseLButtonDown(SPoint(0, 0), 0);
        button->OnMouseLButtonUp(SPoint(0, 0), 0);
    }
}

bool CtrlTreeView::OnKeyDown(int key, int modifiers)
{
    switch (key) {
    case kTreeKeyPageUp:
        PressButton(m_upButton, m_visibleLines);
        return true;
    case kTreeKeyPageDown:
        PressButton(m_downButton, m_visibleLines);
        return true;
    case kTreeKeyUp:
        PressButton(m_upButton, 1);
        return true;
    case kTreeKeyDown:
        PressButton(m_downButton, 1);
        return true;
    default:
        (void)modifiers;
        return false;
    }
}

// ---------------------------------------------------------------------------
// Drawing

void CtrlTreeView::Draw(IGraphicsContext& context)
{
    context.SaveState();
    const CtrlTreeViewStyle* style = GetTreeViewStyle();
    if (m_pStyle != nullptr)
        context.SetFont(m_pStyle->GetFont());
    const int left = ListLeft();
    const SRect list(left, 0, std::max(Width() - ScrollBarWidth(), 0), Height());
    if (style != nullptr && style->m_colFill.iAlpha() > 0)
        context.DrawRectSolid(list, style->m_colFill);
    VTree* tree = GetTree();
    if (tree != nullptr) {
        context.SaveState();
        // Long text is cut at the list's edge instead of running under the slider; the matching
        // RestoreState lifts the clip before the border is drawn.
        context.SetClipRect(list);
        VTree::Iterator walk(tree, true, false, false);
        // Walks past the rows above the view one at a time, so the cost of a repaint grows with
        // m_topIndex.
        for (int skipped = 0; skipped < m_topIndex && !walk.IsDone(); ++skipped)
            walk.Next();
        const int x0 = list.m_origin.m_x;
        for (int i = 0; i < m_visibleLines && !walk.IsDone(); ++i, walk.Next()) {
            VTree* node = walk.CurrentNode();
            const int level = walk.Depth() - 1;
            const int y = m_topMargin + i * m_rowHeight;
            const bool hasChildren = node != nullptr && node->HasChildren();
            // At level 2 with x0 0, text starts at 26 beside a box and at 20 without one.
            const int textX = x0 + kTreeIndent * level + (hasChildren ? 10 : 4);
            DrawLeaf(context,
                     SRect(textX, y + 1, list.m_size.m_width - (x0 + kTreeIndent * level + 1), m_rowHeight - 1),
                     node);
            if (hasChildren)
                DrawSubTreeGraphic(context, SRect(x0 + 1 + kTreeIndent * level, y + 3, 9, 9), node);
            // One vertical line per level: level 2 draws at x 5 and 13. Each spans the full row
            // height, so lines of neighbouring rows join up.
            if (level > 0 && m_drawLines)
                for (int k = 1; k <= level; ++k)
                    context.DrawLine(x0 + kTreeIndent * k - 3, y, x0 + kTreeIndent * k - 3, y + m_rowHeight,
                                     kTreeGrey, eLineSolid, 1.0f);
        }
        context.RestoreState();
    }
    if (m_pStyle == nullptr || !m_pStyle->HasFlag(CtrlStyle::kNoDefaultDrawing))
        context.DrawRect(list, style != nullptr ? style->m_colBorder : kTreeBlack, eLineSolid, 1.0f);
    Ctrl::Draw(context, 0, 0x7FFF);
    context.RestoreState();
}

void CtrlTreeView::DrawSubTreeGraphic(IGraphicsContext& context, const SRect& b, VTree* node)
{
    const int x = b.m_origin.m_x;
    const int y = b.m_origin.m_y;
    const int right = x + b.m_size.m_width;
    const int bottom = y + b.m_size.m_height;
    context.DrawRectSolid(b, kTreeWhite);
    context.DrawRect(b, kTreeBlack, eLineSolid, 1.0f);
    const int midY = y + b.m_size.m_height / 2;
    context.DrawLine(x + 2, midY, right - 3, midY, kTreeBlack, eLineSolid, 1.0f);
    // An opaque node gets the second stroke and shows a plus, others a minus. A 9 by 9 box at (1,
    // 7) has its centre lines at x 5 and y 11.
    if (node != nullptr && node->IsNodeOpaque()) {
        const int midX = x + b.m_size.m_width / 2;
        context.DrawLine(midX, y + 2, midX, bottom - 3, kTreeBlack, eLineSolid, 1.0f);
    }
}

void CtrlTreeView::DrawLeaf(IGraphicsContext& context, const SRect& r, VTree* node)
{
    // A node without data draws nothing but still takes up its row.
    if (node == nullptr || node->GetNodeData() == nullptr)
        return;
    const VObject* data = node->GetNodeData();
    const CtrlTreeViewStyle* style = GetTreeViewStyle();
    const SColour colour = style != nullptr ? style->m_colText : kTreeBlack;
    const int x = r.m_origin.m_x;
    const int y = r.m_origin.m_y;
    if (data->IsKindOfClass(VString::TheClass())) {
        context.DrawText(x, y, static_cast<const VString*>(data)->Buffer(), colour);
    } else if (data->IsKindOfClass(VApplication::VText::TheClass())) {
        // VText brings its own colour, which the style's text colour does not override.
        const auto* text = static_cast<const VApplication::VText*>(data);
        context.DrawText(x, y, text->GetText().Buffer(), text->GetColour());
    } else {
        data->GetDescription(m_scratch);
        context.DrawText(x, y, m_scratch.Buffer(), colour);
    }
}

} // namespace VCtrl
