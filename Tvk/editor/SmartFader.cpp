/*
 * Turns mouse drags on a vertical strip into changes of the main value or the modulation depth,
 * and draws the result from images. A press picks the drag mode from the pointer's place and the
 * modifiers, moves turn the distance from an anchor point into a share of the range, and the
 * release ends the drag. Drawing works from the same two values, so a move shows up once the
 * control is redrawn. Until LoadImages has run there is nothing to show.
 */
#include "editor/SmartFader.h"

#include "editor/EditorUtility.h"

#include "VCtrl/CtrlEvent.h"
#include "VCtrl/GraphicsContext.h"

#include "VFoundation/VString.h"

#include <cmath>

V_DEFINE_CLASS(SmartFader, VCtrl::CtrlSlider)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(SmartFader)

using VCtrl::CtrlEvent;

SmartFader::SmartFader() : CtrlSlider(nullptr, TheClass())
{
    m_modCursorKind = eModCursorUpDown;
}

SmartFader::~SmartFader() {}

void SmartFader::SerializeAsXML(VXMLFile& file)
{
    Ctrl::SerializeAsXML(file);
    // Asked for after the base has handled the file, so that a name set there picks the track
    // folder.
    LoadImages(GetDisplayName());
}

void SmartFader::LoadImages(const VString& name)
{
    VString folder("Images/Smart/Fader/");
    folder += name.Buffer();
    EditorUtility::GetImage(m_faderTrack, folder, "FaderTrack.png");
    EditorUtility::GetImage(m_faderTrackModFill, folder, "FaderTrackModFill.png");
    const VString common("Images/Smart/Fader/Common");
    EditorUtility::GetImage(m_faderCap, common, "FaderCap.png");
    EditorUtility::GetImage(m_faderModCapUp, common, "FaderModCapUp.png");
    EditorUtility::GetImage(m_faderModCapDown, common, "FaderModCapDown.png");
    EditorUtility::GetImage(m_faderCapUp, common, "FaderCapUp.png");
    EditorUtility::GetImage(m_faderCapDown, common, "FaderCapDown.png");
    EditorUtility::GetImage(m_faderModPoint, common, "FaderModPoint.png");
}

bool SmartFader::OnMouseLButtonDown(const SPoint& point, int modifiers)
{
    SetModalCtrl(this);
    BeginDrag(this, FaderZone(point.m_x, point.m_y, Width(), Height(), modifiers), modifiers);
    // Moves measure their whole distance from this anchor, not from the previous move.
    m_mouseDownPoint = point;
    return CtrlSlider::OnMouseLButtonDown(point, modifiers);
}

bool SmartFader::OnMouseMove(const SPoint& point, int modifiers)
{
    if (!IsEnabled())
        return true;
    // During a drag the cursor keeps the drag's mode even outside its zone; otherwise it shows
    // what a press here would do.
    SetCursorForDragMode(m_dragMode != eDragNone ? m_dragMode
                                                 : FaderZone(point.m_x, point.m_y, Width(), Height(), modifiers));
    // Without a new anchor the distance already covered would be rescaled: at height 100, 50
    // pixels count as 0.5, but as 0.05 with Shift.
    if (ReanchorOnModifierChange(modifiers))
        m_mouseDownPoint = point;
    // Shift drags straight past the other end, ten times finer.
    const bool fine = EditorUtility::IsShiftDown(modifiers);
    const float scale = static_cast<float>(fine ? Height() * 10 : Height());
    // Negated because y grows downward: 10 pixels up at height 100 give 0.1.
    MoveBy(-static_cast<float>(point.m_y - m_mouseDownPoint.m_y) / scale, !fine);
    FinishMove(this);
    return true;
}

bool SmartFader::OnMouseLButtonUp(const SPoint& point, int modifiers)
{
    SetModalCtrl(nullptr);
    EndDrag(this);
    return CtrlSlider::OnMouseLButtonUp(point, modifiers);
}

bool SmartFader::OnMouseLButtonDblClick(const SPoint& point, int modifiers)
{
    (void)point;
    return ReportClick(this, CtrlEvent::kMouseLDC, modifiers, false, "OnMouseLButtonDblClick");
}

bool SmartFader::OnMouseRButtonDown(const SPoint& point, int modifiers)
{
    (void)point;
    return ReportClick(this, CtrlEvent::kMouseRBD, modifiers, true, "OnMouseRButtonDown");
}

bool SmartFader::OnMouseRButtonUp(const SPoint& point, int modifiers)
{
    (void)point;
    return ReportClick(this, CtrlEvent::kMouseRBU, modifiers, true, "OnMouseRButtonUp");
}

float SmartFader::FloatValue() const
{
    return GetValue(ePrimary);
}

void SmartFader::Redraw()
{
    Ctrl::Invalidate();
}

void SmartFader::DrawImageAt(VCtrl::IGraphicsContext& context, VImage* image, int x, int y)
{
    if (image != nullptr)
        context.DrawImage(image, x, y);
}

void SmartFader::Draw(VCtrl::IGraphicsContext& context)
{
    const int w = Width();
    const int h = Height();
    // At height 119 the travel is 100, so value 1 puts a cap at y 4, 0.25 at 79 and 0 at 104.
    const float travel = static_cast<float>(h - kTravelInset);
    const float m = Clamp01(m_fPrimary);
    const float s = Clamp01(m_fSecondary);
    // Without a FaderCap the caps stand on the middle column.
    const int capWidth = m_faderCap.Get() != nullptr ? m_faderCap->Width() : 0;
    const int capX = w / 2 - capWidth / 2;
    DrawImageAt(context, m_faderTrack.Get(), 0, 0);
    // Shared by both paths below, since the point must lie over the track or the lit band but
    // under the caps.
    auto drawModPoint = [&] {
        if (VImage* point = m_faderModPoint.Get())
            DrawImageAt(context, point, 0,
                        static_cast<int>(static_cast<float>(h - 9 - point->Height()) * (1.0f - m_fModulationPosition)) +
                            kCapTop);
    };
    if (!m_bDrawSecondary || std::fabs(m - s) < kEpsilon) {
        drawModPoint();
        DrawImageAt(context, m_faderCap.Get(), capX, static_cast<int>(travel * (1.0f - m) + kCapTop));
        return;
    }
    const int yMain = static_cast<int>((1.0f - m) * travel) + kCapTop;
    const int ySec = static_cast<int>((1.0f - s) * travel) + kCapTop;
    bool upward = s >= m;
    // Close to either end the order is fixed, whichever value is larger: m = 0.04 with s = 0.02
    // still counts as upward.
    if (m < 0.05f && s < 0.05f)
        upward = true;
    else if (m > 0.95f && s > 0.95f)
        upward = false;
    const int upper = upward ? ySec : yMain;
    const int lower = upward ? yMain : ySec;
    if (VImage* fill = m_faderTrackModFill.Get()) {
        // At height 119, m = 0.25 and s = 0.75 give lower 79 and upper 29, so the band is 84 - 29
        // + 2 = 57 high. Source and target match, which uncovers the fill in place instead of
        // stretching it.
        const int bandHeight = (lower + kLowerCapDrop) - upper + 2;
        context.DrawImage(fill, 0, upper, fill->Width(), bandHeight, 0, upper, fill->Width(), bandHeight);
    }
    drawModPoint();
    // Either way the lower cap goes first, so the upper one lies on top where they overlap.
    if (upward) {
        DrawImageAt(context, m_faderCapDown.Get(), capX, yMain + kLowerCapDrop);
        DrawImageAt(context, m_faderModCapUp.Get(), capX, ySec);
    } else {
        DrawImageAt(context, m_faderModCapDown.Get(), capX, ySec + kLowerCapDrop);
        DrawImageAt(context, m_faderCapUp.Get(), capX, yMain);
    }
}
