/*
 * Draws a rectangular panel and passes mouse clicks on to its listener. The look comes from a
 * panel style: a background image, or else a fill and a border, with an optional overlay image on
 * top. Drawing goes from the background through the base control's drawing to the overlay, all
 * clipped to the panel and between one save and restore of the context. The style keeps its own
 * references to its images and travels through XML or a dictionary, whose keys are the tag strings
 * that InitializeClass creates.
 */
#include "VCtrl/CtrlPanel.h"

#include "VCtrl/IGraphicsContext.h"

#include "RetainedMember.h"

#include "application/VMouse.h"

#include "VFoundation/VDictionary.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VXMLFile.h"

namespace VCtrl {

using VApplication::VMouse;

V_DEFINE_CLASS(CtrlPanelStyle, CtrlStyle)
V_DEFINE_CLASS(CtrlPanel, CtrlView)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlPanel)

VString* CtrlPanelStyle::ms_pchImBackgroundTag = nullptr;
VString* CtrlPanelStyle::ms_pchImOverlayTag = nullptr;
VString* CtrlPanelStyle::ms_pchIntSmartTileEdgeSizeTag = nullptr;
VString* CtrlPanelStyle::ms_pchIntRoundedRectRadiusTag = nullptr;
VString* CtrlPanelStyle::ms_pchOptSmartTileTag = nullptr;
VString* CtrlPanelStyle::ms_pchOptNoCursorChangeTag = nullptr;

namespace {

constexpr int32_t kDefaultSmartTileEdge = 5;

const SColour& PanelBlack()
{
    static const SColour black(0, 0, 0, 255);
    return black;
}

const SColour& PanelWhite()
{
    static const SColour white(255, 255, 255, 255);
    return white;
}

} // namespace

// ---------------------------------------------------------------------------
// The style

void CtrlPanelStyle::InitializeClass()
{
    // One existing tag means the set has been made; creating it again would overwrite pointers
    // that are still held.
    if (ms_pchImBackgroundTag != nullptr)
        return;
    size_t count = 0;
    const ClassString* tags = Tags(count);
    MakeClassStrings(tags, count);
}

void CtrlPanelStyle::UninitializeClass()
{
    size_t count = 0;
    const ClassString* tags = Tags(count);
    ReleaseClassStrings(tags, count);
}

// One table serves both creation and release, so a tag added here is covered by both. The count is
// derived from the array and needs no upkeep.
const ClassString* CtrlPanelStyle::Tags(size_t& count)
{
    // Static, because the callers go on using the returned pointer after this function has ended.
    static const ClassString tags[] = {
        {&ms_pchImBackgroundTag, "imBackground"},
        {&ms_pchImOverlayTag, "imOverlay"},
        {&ms_pchIntSmartTileEdgeSizeTag, "intSmartTileEdgeSize"},
        {&ms_pchIntRoundedRectRadiusTag, "intRoundedRectRadius"},
        {&ms_pchOptSmartTileTag, "optSmartTile"},
        {&ms_pchOptNoCursorChangeTag, "optNoCursorChange"},
    };
    count = sizeof(tags) / sizeof(tags[0]);
    return tags;
}

CtrlPanelStyle::CtrlPanelStyle(VClass* pClass) : CtrlStyle(pClass != nullptr ? pClass : TheClass(), 0) {}

// Gives back the references that SetBackgroundImage and SetOverlayImage took through
// ExchangeRetained.
CtrlPanelStyle::~CtrlPanelStyle()
{
    ReleaseRetained(m_pImBackground);
    ReleaseRetained(m_pImOverlay);
}

void CtrlPanelStyle::SetBackgroundImage(VImage* image)
{
    ExchangeRetained(m_pImBackground, image);
}

void CtrlPanelStyle::SetOverlayImage(VImage* image)
{
    ExchangeRetained(m_pImOverlay, image);
}

// Names the two flags this class adds and leaves other bits to the base class. StringOrEmpty
// covers a tag that does not exist yet, since a reference has to be returned.
const VString& CtrlPanelStyle::GetStringForFlag(uint32_t bit)
{
    if (bit == kOptSmartTile)
        return StringOrEmpty(ms_pchOptSmartTileTag);
    if (bit == kOptNoCursorChange)
        return StringOrEmpty(ms_pchOptNoCursorChangeTag);
    return CtrlStyle::GetStringForFlag(bit);
}

void CtrlPanelStyle::SerializeAsXML(VXMLFile& file)
{
    CtrlStyle::SerializeAsXML(file);
    file.SerializeImageAttribute("imBackground", m_pImBackground);
    file.SerializeImageAttribute("imOverlay", m_pImOverlay);
    file.SerializeColourAttribute("colBorder", m_colBorder, PanelBlack());
    file.SerializeColourAttribute("colFill", m_colFill, PanelWhite());
    // The two numbers are written or read by hand, depending on the direction; a file that is
    // neither saving nor loading leaves them out.
    if (file.IsSaving()) {
        file.WriteAttribute("intSmartTileEdgeSize", static_cast<int>(m_liSmartTileEdgeSize));
        file.WriteAttribute("intRoundedRectRadius", static_cast<int>(m_liRoundedRectRadius));
    } else if (file.IsLoading()) {
        // An absent attribute leaves the member as it was.
        int value = 0;
        if (file.ReadAttribute("intSmartTileEdgeSize", value))
            m_liSmartTileEdgeSize = value;
        if (file.ReadAttribute("intRoundedRectRadius", value))
            m_liRoundedRectRadius = value;
    }
}

VDictionary* CtrlPanelStyle::GetStyleAsDictionary()
{
    VDictionary* dictionary = CtrlStyle::GetStyleAsDictionary();
    AddMemberToDictionary(dictionary, m_pImBackground, ms_pchImBackgroundTag);
    AddMemberToDictionary(dictionary, m_pImOverlay, ms_pchImOverlayTag);
    AddMemberToDictionary(dictionary, m_colBorder, &GetColBorderTag());
    AddMemberToDictionary(dictionary, m_colFill, &GetColFillTag());
    AddMemberToDictionary(dictionary, static_cast<int>(m_liSmartTileEdgeSize), ms_pchIntSmartTileEdgeSizeTag);
    AddMemberToDictionary(dictionary, static_cast<int>(m_liRoundedRectRadius), ms_pchIntRoundedRectRadiusTag);
    return dictionary;
}

// Unlike loading from XML, this gives the numbers a default when their key is absent: 5 for the
// tile edge and 0 for the corner radius, which means square corners.
void CtrlPanelStyle::SetStyleFromDictionary(const VDictionary* dictionary)
{
    if (dictionary == nullptr)
        return;
    CtrlStyle::SetStyleFromDictionary(dictionary);
    RestoreMemberFromDictionary(dictionary, m_pImBackground, ms_pchImBackgroundTag);
    RestoreMemberFromDictionary(dictionary, m_pImOverlay, ms_pchImOverlayTag);
    RestoreMemberFromDictionary(dictionary, m_colBorder, &GetColBorderTag(), PanelBlack());
    RestoreMemberFromDictionary(dictionary, m_colFill, &GetColFillTag(), PanelWhite());
    // The helper works on an int, so both members go through this variable, each copied out before
    // the next call reuses it.
    int value = 0;
    RestoreMemberFromDictionary(dictionary, value, ms_pchIntSmartTileEdgeSizeTag, kDefaultSmartTileEdge);
    m_liSmartTileEdgeSize = value;
    RestoreMemberFromDictionary(dictionary, value, ms_pchIntRoundedRectRadiusTag, 0);
    m_liRoundedRectRadius = value;
}

// ---------------------------------------------------------------------------
// The panel

CtrlPanel::CtrlPanel(CtrlStyle* style, VClass* pClass) : CtrlView(pClass != nullptr ? pClass : TheClass(), nullptr)
{
    SetStyle(style);
}

CtrlPanel::~CtrlPanel() = default;

// Callers must expect null, which means no style or one of another family. Derived styles such as
// CtrlPlotStyle pass the test.
CtrlPanelStyle* CtrlPanel::GetPanelStyle() const
{
    // Read as a panel style only when it is one.
    if (m_pStyle != nullptr && m_pStyle->IsKindOfClass(CtrlPanelStyle::TheClass()))
        return static_cast<CtrlPanelStyle*>(m_pStyle);
    return nullptr;
}

// A panel has no text of its own; callers get a pointer to the shared empty string instead of
// null.
const VString* CtrlPanel::StringValue() const
{
    return &VString::EmptyString();
}

void CtrlPanel::Draw(IGraphicsContext& context)
{
    // Tells the trace how far drawing came: 0 means the save itself failed, 1 the clipping, 2 the
    // background, 3 the base control's drawing.
    int stage = 0;
    try {
        context.SaveState();
        stage = 1;
        context.SetClipRect(SPoint(0, 0), SSize(Width(), Height()));
        stage = 2;
        DrawPanel(context);
        stage = 3;
        Ctrl::Draw(context, 0, 32767);
        stage = 4;
        DrawOverlay(context);
        context.RestoreState();
    } catch (...) {
        VLog::Trace("Exception whilst drawing CtrlPanel: stage:%i\n", stage);
        // Keep the caller's state balanced when the failure came after the save.
        if (stage >= 1 && stage <= 3) {
            // A second failure is swallowed here, so that it does not leave Draw in place of the
            // one already logged.
            try {
                context.RestoreState();
            } catch (...) {
            }
        }
    }
}

// The first match decides: no panel style gives a black outline, a background image is drawn
// alone, and only then do fill and border come into play.
void CtrlPanel::DrawPanel(IGraphicsContext& context)
{
    const int width = Width();
    const int height = Height();
    CtrlPanelStyle* style = GetPanelStyle();
    if (style == nullptr) {
        context.DrawRect(0, 0, width, height, PanelBlack(), eLineSolid, 1.0f);
        return;
    }
    if (style->m_pImBackground != nullptr) {
        if (style->HasFlag(CtrlPanelStyle::kOptSmartTile))
            DrawSmartTile(context);
        else
            context.DrawImage(style->m_pImBackground, 0, 0);
        return;
    }
    // Tested after the image, so the flag suppresses fill and border but not a background image.
    if (style->HasFlag(CtrlStyle::kNoDefaultDrawing))
        return;
    const int radius = style->m_liRoundedRectRadius;
    // A fully transparent fill is skipped. The rounded shape is drawn at full size because its
    // corners depend on the panel's bounds, while a square fill need only cover the visible part.
    if (style->m_colFill.iAlpha() > 0) {
        if (radius > 0)
            context.DrawRoundedRectSolid(0, 0, width, height, radius, style->m_colFill);
        else
            context.DrawRectSolid(context.GetVisibleRect(), style->m_colFill);
    }
    // A panel one pixel thick is drawn as a single line, which lets it serve as a separator. Width
    // is tested first, so a 1 by 1 panel takes the vertical line.
    if (width == 1)
        context.DrawLine(0, 0, 0, height, style->m_colBorder, eLineSolid, 1.0f);
    else if (height == 1)
        context.DrawLine(0, 0, width, 0, style->m_colBorder, eLineSolid, 1.0f);
    else if (radius > 0)
        context.DrawRoundedRect(0, 0, width, height, radius, style->m_colBorder, eLineSolid, 1.0f);
    else
        context.DrawRect(0, 0, width, height, style->m_colBorder, eLineSolid, 1.0f);
}

void CtrlPanel::DrawSmartTile(IGraphicsContext& context)
{
    // Checked again although DrawPanel has already done so, so the method does not depend on its
    // caller.
    CtrlPanelStyle* style = GetPanelStyle();
    if (style == nullptr || style->m_pImBackground == nullptr)
        return;
    context.DrawImageEdgeTiled(style->m_pImBackground, style->m_colFill, SRect(0, 0, Width(), Height()),
                               style->m_liSmartTileEdgeSize, 1.0f);
}

void CtrlPanel::DrawOverlay(IGraphicsContext& context)
{
    CtrlPanelStyle* style = GetPanelStyle();
    if (style == nullptr || style->m_pImOverlay == nullptr)
        return;
    // The same rectangle is used in the image and on the panel, so the overlay stays fixed to the
    // panel's corner and unscaled: if only x = 10 to 60 is visible, just those columns of the
    // image are drawn there.
    const SRect& visible = context.GetVisibleRect();
    context.DrawImage(style->m_pImOverlay, visible.m_origin, visible.m_size, visible.m_origin, visible.m_size);
}

// Common path for the click handlers, which differ only in the event id. The point is set before
// the listener is called, so the listener can read it from the event.
bool CtrlPanel::ReportClick(int32_t eventID, const SPoint& point, int modifiers)
{
    if (m_pListener != nullptr) {
        CtrlEvent* event = CtrlEvent::DefaultCtrlEvent(this, eventID, modifiers);
        event->SetPoint(point);
        m_pListener->ControlEvent(event);
    }
    // The click counts as handled even when nobody listens.
    return true;
}

bool CtrlPanel::OnMouseLButtonDown(const SPoint& point, int modifiers)
{
    return ReportClick(CtrlEvent::kMouseLBD, point, modifiers);
}

bool CtrlPanel::OnMouseLButtonUp(const SPoint& point, int modifiers)
{
    return ReportClick(CtrlEvent::kMouseLBU, point, modifiers);
}

bool CtrlPanel::OnMouseLButtonDblClick(const SPoint& point, int modifiers)
{
    return ReportClick(CtrlEvent::kMouseLDC, point, modifiers);
}

bool CtrlPanel::OnMouseRButtonDown(const SPoint& point, int modifiers)
{
    return ReportClick(CtrlEvent::kMouseRBD, point, modifiers);
}

bool CtrlPanel::OnMouseRButtonUp(const SPoint& point, int modifiers)
{
    return ReportClick(CtrlEvent::kMouseRBU, point, modifiers);
}

bool CtrlPanel::OnMouseMove(const SPoint&, int)
{
    CtrlPanelStyle* style = GetPanelStyle();
    // A panel without a panel style also gets the arrow; only the style flag leaves the cursor
    // alone.
    if (style == nullptr || !style->HasFlag(CtrlPanelStyle::kOptNoCursorChange))
        VMouse::SetCursor(VMouseCursor::SystemCursor(VMouseCursor::kArrowCursor));
    return true;
}

} // namespace VCtrl
