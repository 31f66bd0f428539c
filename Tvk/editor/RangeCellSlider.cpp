/*
 * Paints the slider's bar and then, centred over it, a caption fetched anew at each draw, so the
 * text follows the value without being told of changes.
 */
#include "editor/RangeCellSlider.h"

#include "VCtrl/IGraphicsContext.h"

#include "application/VFont.h"

RangeCellSlider::RangeCellSlider(VCtrl::CtrlStyle* style) : VCtrl::CtrlSlider(style) {}

void RangeCellSlider::SetCaptionLook(VApplication::VFont* font, const SColour& colour)
{
    m_font = VObjectRef<VApplication::VFont>(font);
    m_colour = colour;
}

void RangeCellSlider::Draw(VCtrl::IGraphicsContext& context)
{
    VCtrl::CtrlSlider::Draw(context);
    const VString caption = Caption();
    context.SaveState();
    // With no font set, the context's current one stays in use.
    if (m_font.Get() != nullptr)
        context.SetFont(m_font.Get());
    context.DrawText(caption.Buffer(), m_colour, 0, 0, Width(), Height(), VCtrl::eAlignCentre, VCtrl::eAlignMiddle);
    context.RestoreState();
}
