/*
 * Draws two kinds of button, a ticked box and a radio mark, each with its caption to the right.
 * Both take state, text and style from CtrlButton and replace only the drawing; the mark follows
 * BoolValue, and a shared helper writes the caption.
 */
#include "Standalone/CheckBoxButton.h"

#include "VCtrl/IGraphicsContext.h"

#include "VFoundation/VColour.h"
#include "VFoundation/VString.h"

using namespace VCtrl;

V_DEFINE_CLASS(CheckBoxButton, CtrlButton)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CheckBoxButton)
V_DEFINE_CLASS(RadioBoxButton, CtrlButton)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(RadioBoxButton)

namespace {

const SColour kBlack(0, 0, 0, 255);

SColour DarkGrey()
{
    // Read at each call and returned as a copy, so no static initialisation depends on the
    // library's colour.
    return *VColour::DarkGrey();
}

// The caption right of the 20-pixel mark, in the style's font when there is
// a style (else whatever font the context holds). No text, no caption: a
// bare box is only its mark.
void DrawMarkCaption(IGraphicsContext& context, CtrlButton& button)
{
    if (CtrlButtonStyle* style = button.GetButtonStyle())
        context.SetFont(style->GetFont());
    if (button.GetText().Length() == 0)
        return;
    // Starts at 22 and leaves 2 pixels free on the right: a button 326 wide gives the caption 302.
    context.DrawText(button.GetText().Buffer(), button.TextColour(), 22, 0, button.Width() - 24, button.Height(),
                     eAlignLeft, eAlignMiddle);
}

} // namespace

CheckBoxButton::CheckBoxButton(CtrlButtonStyle* style, VClass* pClass)
    : CtrlButton(style, pClass != nullptr ? pClass : TheClass())
{
}

void CheckBoxButton::Draw(IGraphicsContext& context)
{
    context.SaveState();
    context.DrawRect(4, 4, 12, 12, DarkGrey(), eLineSolid, 1.0f);
    if (BoolValue()) {
        // The two strokes meet at (8, 13) to form the tick.
        context.DrawLine(8, 13, 13, 6, kBlack, eLineSolid, 1.0f);
        context.DrawLine(6, 10, 8, 13, kBlack, eLineSolid, 1.0f);
    }
    DrawMarkCaption(context, *this);
    context.RestoreState();
}

RadioBoxButton::RadioBoxButton(CtrlButtonStyle* style, VClass* pClass)
    : CtrlButton(style, pClass != nullptr ? pClass : TheClass())
{
}

void RadioBoxButton::Draw(IGraphicsContext& context)
{
    context.SaveState();
    context.DrawEllipse(4, 4, 12, 12, DarkGrey(), eLineSolid, 1.0f);
    if (BoolValue())
        context.DrawEllipseSolid(6, 6, 8, 8, DarkGrey());
    DrawMarkCaption(context, *this);
    context.RestoreState();
}
