/*
 * Draws a lamp that flashes on and fades out, and keeps the style with its two colours, two
 * optional images and the fade option. StartAnimation raises the level to 1, OnAnimate lowers it
 * tick by tick towards 0, and Draw mixes the off and on looks by that level. A second, shown level
 * records which level the last tick saw, so a lamp at rest asks for no redraws. The style travels
 * both as XML and as a dictionary, and InitializeClass makes the tag strings that serve as
 * dictionary keys.
 */
#include "VCtrl/CtrlIndicator.h"

#include "VCtrl/IGraphicsContext.h"

#include "RetainedMember.h"

#include "VFoundation/VDictionary.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VXMLFile.h"

#include <algorithm>

namespace VCtrl {

V_DEFINE_CLASS(CtrlIndicatorStyle, CtrlStyle)
V_DEFINE_CLASS(CtrlIndicator, Ctrl)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlIndicator)

VString* CtrlIndicatorStyle::ms_sColOffTag = nullptr;
VString* CtrlIndicatorStyle::ms_sColOnTag = nullptr;
VString* CtrlIndicatorStyle::ms_sImOffTag = nullptr;
VString* CtrlIndicatorStyle::ms_sImOnTag = nullptr;
VString* CtrlIndicatorStyle::ms_sOptAnimateTag = nullptr;

namespace {

// A function-local static is built on the first call, so the colour is ready even while globals of
// other files are still being constructed.
const SColour& IndicatorGrey()
{
    static const SColour grey(128, 128, 128, 255);
    return grey;
}

const SColour& IndicatorRed()
{
    static const SColour red(255, 0, 0, 255);
    return red;
}

} // namespace

// ---------------------------------------------------------------------------
// The style

void CtrlIndicatorStyle::InitializeClass()
{
    // The first tag stands for the whole set: once it exists, a second call makes nothing.
    if (ms_sColOffTag != nullptr)
        return;
    size_t count = 0;
    const ClassString* tags = Tags(count);
    MakeClassStrings(tags, count);
}

void CtrlIndicatorStyle::UninitializeClass()
{
    size_t count = 0;
    const ClassString* tags = Tags(count);
    ReleaseClassStrings(tags, count);
}

const ClassString* CtrlIndicatorStyle::Tags(size_t& count)
{
    static const ClassString tags[] = {
        {&ms_sColOffTag, "colOff"}, {&ms_sColOnTag, "colOn"},           {&ms_sImOffTag, "imOff"},
        {&ms_sImOnTag, "imOn"},     {&ms_sOptAnimateTag, "optAnimate"},
    };
    count = sizeof(tags) / sizeof(tags[0]);
    return tags;
}

CtrlIndicatorStyle::CtrlIndicatorStyle(uint32_t flags, VImage* imOff, VImage* imOn, VClass* pClass)
    : CtrlStyle(pClass != nullptr ? pClass : TheClass(), flags)
{
    SetImOff(imOff);
    SetImOn(imOn);
}

CtrlIndicatorStyle::~CtrlIndicatorStyle()
{
    ReleaseRetained(m_pImOff);
    ReleaseRetained(m_pImOn);
}

void CtrlIndicatorStyle::SetImOff(VImage* image)
{
    ExchangeRetained(m_pImOff, image);
}

void CtrlIndicatorStyle::SetImOn(VImage* image)
{
    ExchangeRetained(m_pImOn, image);
}

const VString& CtrlIndicatorStyle::GetStringForFlag(uint32_t bit)
{
    if (bit == kOptAnimate)
        return StringOrEmpty(ms_sOptAnimateTag);
    return CtrlStyle::GetStringForFlag(bit);
}

bool CtrlIndicatorStyle::GetDefaultForFlag(uint32_t bit)
{
    // The fade is on unless a style says otherwise, which matches how OnAnimate treats a lamp
    // without a style.
    if (bit == kOptAnimate)
        return true;
    return CtrlStyle::GetDefaultForFlag(bit);
}

void CtrlIndicatorStyle::SerializeAsXML(VXMLFile& file)
{
    CtrlStyle::SerializeAsXML(file);
    // The names repeat those in Tags, and the default colours repeat those in
    // SetStyleFromDictionary. Change them together, or the XML and dictionary forms drift apart.
    file.SerializeColourAttribute("colOff", m_colOff, IndicatorGrey());
    file.SerializeColourAttribute("colOn", m_colOn, IndicatorRed());
    file.SerializeImageAttribute("imOff", m_pImOff);
    file.SerializeImageAttribute("imOn", m_pImOn);
}

VDictionary* CtrlIndicatorStyle::GetStyleAsDictionary()
{
    VDictionary* dictionary = CtrlStyle::GetStyleAsDictionary();
    AddMemberToDictionary(dictionary, m_colOff, ms_sColOffTag);
    AddMemberToDictionary(dictionary, m_colOn, ms_sColOnTag);
    AddMemberToDictionary(dictionary, m_pImOff, ms_sImOffTag);
    AddMemberToDictionary(dictionary, m_pImOn, ms_sImOnTag);
    return dictionary;
}

void CtrlIndicatorStyle::SetStyleFromDictionary(const VDictionary* dictionary)
{
    if (dictionary == nullptr)
        return;
    CtrlStyle::SetStyleFromDictionary(dictionary);
    RestoreMemberFromDictionary(dictionary, m_colOff, ms_sColOffTag, IndicatorGrey());
    RestoreMemberFromDictionary(dictionary, m_colOn, ms_sColOnTag, IndicatorRed());
    RestoreMemberFromDictionary(dictionary, m_pImOff, ms_sImOffTag);
    RestoreMemberFromDictionary(dictionary, m_pImOn, ms_sImOnTag);
}

// ---------------------------------------------------------------------------
// The lamp

CtrlIndicator::CtrlIndicator(CtrlIndicatorStyle* style, VClass* pClass)
    : Ctrl(pClass != nullptr ? pClass : TheClass(), style)
{
    // Ticks are requested from the start, because the fade and its redraws happen in OnAnimate.
    SetNeedsAnimation(true);
}

CtrlIndicator::~CtrlIndicator() = default;

CtrlIndicatorStyle* CtrlIndicator::GetIndicatorStyle() const
{
    // A style of another class gives null, so callers must be ready for it; they then use grey,
    // red and no images.
    if (m_pStyle != nullptr && m_pStyle->IsKindOfClass(CtrlIndicatorStyle::TheClass()))
        return static_cast<CtrlIndicatorStyle*>(m_pStyle);
    return nullptr;
}

void CtrlIndicator::StartAnimation()
{
    if (m_fLevel >= 1.0f)
        return;
    // Both levels are set because this call already invalidates. The next tick finds them equal,
    // asks for no redraw and only takes the first step of the fade.
    m_fLevel = 1.0f;
    m_fShownLevel = 1.0f;
    Invalidate();
}

void CtrlIndicator::StopAnimation()
{
    if (m_fLevel <= 0.0f)
        return;
    // The shown level stays, so the next tick redraws once more.
    m_fLevel = 0.0f;
    Invalidate();
}

const SColour& CtrlIndicator::GetCurrentColour()
{
    // Blends linearly by the level: at 0.25 the result is three quarters of the off colour and one
    // quarter of the on colour. The reference points to a member that the next call overwrites.
    const CtrlIndicatorStyle* style = GetIndicatorStyle();
    const SColour& off = style != nullptr ? style->m_colOff : IndicatorGrey();
    const SColour& on = style != nullptr ? style->m_colOn : IndicatorRed();
    const float t = m_fLevel;
    const float u = 1.0f - t;
    m_currentColour.fSetRGB(u * off.fRed() + t * on.fRed(), u * off.fGreen() + t * on.fGreen(),
                            u * off.fBlue() + t * on.fBlue());
    return m_currentColour;
}

bool CtrlIndicator::OnAnimate(VNotification*)
{
    // A hidden lamp keeps its level, so its fade resumes when it is visible again.
    if (!IsVisible())
        return true;
    // The comparison comes before the decay, so a step is noticed one tick later. With a decay
    // step of 0.25, the tick that lowers the level to 0 is followed by one that sees 0.25 against
    // 0, redraws and then goes quiet.
    if (m_fShownLevel != m_fLevel) {
        Invalidate();
        m_fShownLevel = m_fLevel;
    }
    const CtrlIndicatorStyle* style = GetIndicatorStyle();
    // With the fade option off, the lamp stays fully lit until StopAnimation.
    if (m_fLevel > 0.0f && (style == nullptr || style->HasFlag(CtrlIndicatorStyle::kOptAnimate)))
        m_fLevel = std::max(0.0f, m_fLevel - m_fDecayStep);
    return true;
}

bool CtrlIndicator::OnMouseLButtonDown(const SPoint& point, int modifiers)
{
    if (m_pListener == nullptr)
        return false;
    CtrlEvent* event = CtrlEvent::DefaultCtrlEvent(this, CtrlEvent::kMouseLBD, modifiers);
    event->SetPoint(point);
    m_pListener->ControlEvent(event);
    return true;
}

namespace {

// An image unscaled from its top-left corner, cut to the lamp.
void DrawLampImage(IGraphicsContext& context, VImage* image, int width, int height, float alpha)
{
    const int partWidth = std::min(image->Width(), width);
    const int partHeight = std::min(image->Height(), height);
    if (alpha < 1.0f)
        context.DrawImageWithAlpha(image, 0, 0, partWidth, partHeight, 0, 0, partWidth, partHeight, alpha);
    else
        context.DrawImage(image, 0, 0, partWidth, partHeight, 0, 0, partWidth, partHeight);
}

} // namespace

void CtrlIndicator::Draw(IGraphicsContext& context)
{
    Ctrl::Draw(context, 0, 32767);
    const int width = Width();
    const int height = Height();
    const CtrlIndicatorStyle* style = GetIndicatorStyle();
    VImage* imOff = style != nullptr ? style->GetImOff() : nullptr;
    VImage* imOn = style != nullptr ? style->GetImOn() : nullptr;
    const float t = m_fLevel;
    // Below full level the off look is the base layer. At full level it is skipped, since the on
    // look is drawn at full strength.
    if (t < 1.0f) {
        if (imOff != nullptr)
            DrawLampImage(context, imOff, width, height, 1.0f);
        else
            context.DrawRectSolid(0, 0, width, height, GetCurrentColour());
    }
    // During the fade the on image lies over the base with the level as its opacity. Without an on
    // image, the blended colour is filled instead.
    if (t > 0.0f && t < 1.0f) {
        if (imOn != nullptr)
            DrawLampImage(context, imOn, width, height, t);
        else
            context.DrawRectSolid(0, 0, width, height, GetCurrentColour());
    }
    if (t >= 1.0f) {
        if (imOn != nullptr)
            DrawLampImage(context, imOn, width, height, 1.0f);
        else
            context.DrawRectSolid(0, 0, width, height, GetCurrentColour());
    }
}

} // namespace VCtrl
