/*
 * Draws a progress bar with its percentage as centred text. The setter clamps the value and asks
 * for a repaint; Draw then works out the bar's length from the stored value and the control's
 * current size, so no length is kept between drawings. The bar is filled either flat or line by
 * line with a shaded colour.
 */
#include "VCtrl/VProgressBar.h"

#include "VCtrl/IGraphicsContext.h"

#include <cstdio>

namespace VCtrl {

V_DEFINE_CLASS(VProgressBar, Ctrl)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VProgressBar)

VProgressBar::VProgressBar() : Ctrl(TheClass(), nullptr) {}

VProgressBar::~VProgressBar() = default;

void VProgressBar::setCompletionPercentage(float percentage)
{
    // Not-a-number counts as nothing done: the text and the bar length are
    // made by integer conversion, which a NaN would break.
    if (!(percentage >= 0.0f))
        percentage = 0.0f;
    if (percentage > 100.0f)
        percentage = 100.0f;
    m_fCompletionPercentage = percentage;
    Invalidate();
}

float VProgressBar::getCompletionPercentage() const
{
    return m_fCompletionPercentage;
}

void VProgressBar::setBarColour(const SColour& colour)
{
    // Only the stored colour changes; unlike the percentage setter, this requests no repaint.
    m_barColour.iSetRGBA(colour.iRed(), colour.iGreen(), colour.iBlue(), colour.iAlpha());
}

void VProgressBar::DrawShadedBar(IGraphicsContext& context, int length)
{
    const int lastLine = Height() - 4;
    const int half = lastLine / 2;
    // A control under 6 pixels high has no half to divide by: no steps, and
    // the loop below draws no line there anyway.
    const int redStep = half > 0 ? (255 - m_barColour.iRed()) / half : 0;
    const int greenStep = half > 0 ? (255 - m_barColour.iGreen()) / half : 0;
    const int blueStep = half > 0 ? (255 - m_barColour.iBlue()) / half : 0;
    SColour colour(m_barColour);
    for (int y = 2; y <= lastLine; ++y) {
        context.DrawLine(2, y, length + 1, y, colour, eLineSolid, 1.0f);
        const int direction = y < half ? 1 : -1;
        colour.iSetRed(colour.iRed() + direction * redStep);
        colour.iSetGreen(colour.iGreen() + direction * greenStep);
        colour.iSetBlue(colour.iBlue() + direction * blueStep);
    }
}

void VProgressBar::Draw(IGraphicsContext& context)
{
    const int width = Width();
    const int height = Height();
    const float percentage = m_fCompletionPercentage;
    // Without a style the default background is drawn too. The flag suppresses only background and
    // border; bar and text still follow.
    if (m_pStyle == nullptr || !m_pStyle->HasFlag(CtrlStyle::kNoDefaultDrawing)) {
        context.DrawRectSolid(0, 0, width, height, SColour(255, 255, 255, 255));
        context.DrawRect(0, 0, width, height, SColour(0, 0, 0, 255), eLineSolid, 1.0f);
    }
    if (percentage != 0.0f) {
        const int barSpace = width - 4;
        // The bar keeps 2 pixels free on each side: a width of 104 leaves 100, and 50 percent
        // gives a length of 50.
        int length = static_cast<int>(static_cast<float>(barSpace) * (percentage * 0.01f));
        if (length > barSpace)
            length = barSpace;
        // A control under 4 pixels wide has a negative bar space, which must not reach the drawing
        // calls as a length.
        if (length < 0)
            length = 0;
        if (m_bShaded)
            DrawShadedBar(context, length);
        else
            context.DrawRectSolid(2, 2, length, height - 4, m_barColour);
        context.DrawRect(2, 2, length, height - 4, SColour(0, 0, 0, 255), eLineSolid, 1.0f);
    }
    context.SaveState();
    context.SetFont(GetDefaultFont());
    char text[50];
    // The conversion cuts off the fraction, so 99.9 reads "99%" and "100%" appears only at the
    // full value.
    std::snprintf(text, sizeof(text), "%d%%", static_cast<int>(percentage));
    context.DrawTextCentered(0, 0, width, height, text, SColour(0, 0, 0, 255));
    context.RestoreState();
}

} // namespace VCtrl
