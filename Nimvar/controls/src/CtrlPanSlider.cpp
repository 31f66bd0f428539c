/*
 * Draws a pan control's background with a bar reaching from the middle of the track to the knob,
 * so that side and amount can be read from it. The style adds two colours to the fader style and
 * carries them through XML and dictionaries, after the base class has handled its own values.
 * InitializeClass has to create the tag strings before the dictionary methods use them as keys.
 */
#include "VCtrl/CtrlPanSlider.h"

#include "VCtrl/IGraphicsContext.h"

#include "RetainedMember.h"

#include "VFoundation/VDictionary.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VXMLFile.h"

#include <algorithm>
#include <cstdlib>

namespace VCtrl {

V_DEFINE_CLASS(CtrlPanSliderStyle, CtrlFaderStyle)
V_DEFINE_CLASS(CtrlPanSlider, CtrlFader)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlPanSlider)

VString* CtrlPanSliderStyle::ms_pchColLeftTag = nullptr;
VString* CtrlPanSliderStyle::ms_pchColRightTag = nullptr;

namespace {

const SColour kPanBlue(0, 0, 255, 255);
const SColour kPanRed(255, 0, 0, 255);

} // namespace

void CtrlPanSliderStyle::InitializeClass()
{
    // The first tag stands for the whole set, so a repeated call creates nothing.
    if (ms_pchColLeftTag != nullptr)
        return;
    const ClassString tags[] = {
        {&ms_pchColLeftTag, "colLeft"},
        {&ms_pchColRightTag, "colRight"},
    };
    MakeClassStrings(tags);
}

void CtrlPanSliderStyle::UninitializeClass()
{
    ReleaseRetained(ms_pchColLeftTag);
    ReleaseRetained(ms_pchColRightTag);
}

CtrlPanSliderStyle::CtrlPanSliderStyle(VClass* pClass) : CtrlFaderStyle(pClass != nullptr ? pClass : TheClass()) {}

CtrlPanSliderStyle::~CtrlPanSliderStyle() = default;

void CtrlPanSliderStyle::SerializeAsXML(VXMLFile& file)
{
    CtrlFaderStyle::SerializeAsXML(file);
    file.SerializeColourAttribute("colLeft", m_colLeft, kPanBlue);
    file.SerializeColourAttribute("colRight", m_colRight, kPanRed);
}

VDictionary* CtrlPanSliderStyle::GetStyleAsDictionary()
{
    VDictionary* dictionary = CtrlFaderStyle::GetStyleAsDictionary();
    AddMemberToDictionary(dictionary, m_colLeft, ms_pchColLeftTag);
    AddMemberToDictionary(dictionary, m_colRight, ms_pchColRightTag);
    return dictionary;
}

void CtrlPanSliderStyle::SetStyleFromDictionary(const VDictionary* dictionary)
{
    // Null leaves the whole style as it was, the base part included.
    if (dictionary == nullptr)
        return;
    CtrlFaderStyle::SetStyleFromDictionary(dictionary);
    RestoreMemberFromDictionary(dictionary, m_colLeft, ms_pchColLeftTag, kPanBlue);
    RestoreMemberFromDictionary(dictionary, m_colRight, ms_pchColRightTag, kPanRed);
}

CtrlPanSlider::CtrlPanSlider() : CtrlFader(nullptr, TheClass())
{
    SetSliderPortion(0.1f);
}

CtrlPanSlider::~CtrlPanSlider() = default;

void CtrlPanSlider::DrawBackground(IGraphicsContext& context)
{
    const CtrlSliderStyle* style = GetSliderStyle();
    const int w = Width();
    const int h = Height();
    const float alpha = EnabledAlpha();
    if (style == nullptr || style->m_pImBackingStrip == nullptr) {
        context.DrawRectSolid(0, 0, w, h, SColour(255, 255, 255, 255));
        context.DrawRect(0, 0, w, h, SColour(0, 0, 0, 255), eLineSolid, 1.0f);
    } else {
        VImage* strip = style->m_pImBackingStrip;
        // The strip is cropped, not stretched: a strip 300 wide on a control 200 wide shows its
        // first 200 columns, and a narrower one leaves the rest uncovered.
        const int sw = std::min(w, static_cast<int>(strip->Width()));
        const int sh = std::min(h, static_cast<int>(strip->Height()));
        context.DrawImageWithAlpha(strip, 0, 0, sw, sh, 0, 0, sw, sh, alpha);
    }
    // The bar is measured from m_knobRect, so the knob has to be placed first.
    CalcKnobRect();
    const SColour& colour = FloatValue() <= 0.5f ? kPanBlue : kPanRed;
    const SRect& knob = m_knobRect;
    SRect bar;
    if (!IsVertical()) {
        const int centre = w / 2;
        const int k = knob.m_origin.m_x + knob.m_size.m_width / 2;
        // Taking the minimum lets the bar grow either way: with a centre of 100, a knob centred at
        // 150 gives x = 100 and width 50, one at 40 gives x = 40 and width 60.
        bar = SRect(std::min(centre, k), knob.m_origin.m_y, std::abs(centre - k), knob.m_size.m_height);
    } else {
        const int centre = h / 2;
        const int k = knob.m_origin.m_y + knob.m_size.m_height / 2;
        bar = SRect(knob.m_origin.m_x, std::min(centre, k), knob.m_size.m_width, std::abs(centre - k));
    }
    // With the knob at the centre the bar has no extent, and the plain background is all that
    // shows.
    if (bar.m_size.m_width < 1 || bar.m_size.m_height < 1)
        return;
    // Source and destination are the same rectangle, so the second strip is uncovered in place at
    // its own scale. The plain colour serves only when there is no such image.
    if (style != nullptr && style->m_pImAltBackingStrip != nullptr)
        context.DrawImage(style->m_pImAltBackingStrip, bar.m_origin, bar.m_size, bar.m_origin, bar.m_size);
    else
        context.DrawRectSolid(bar, colour);
}

} // namespace VCtrl
