/*
 * Draws and operates a family of linear controls: a slider or scrollbar, a fader, a fader with
 * adjustable opacity and a level meter. Each control keeps its position as a normalised value from
 * 0 to 1, and the style object supplies images, colours, step count, fine scale and option flags.
 * Mouse, wheel and button input ends in SetValue01 or SetValueAndSend01, which clamp, drop tiny
 * changes, notify and invalidate; drawing then recomputes the knob rectangle from the value and
 * paints from it. Init has to run before the geometry means anything, because orientation, knob
 * length and button positions all derive from the control's size.
 */
#include "VCtrl/CtrlSlider.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/IGraphicsContext.h"

#include "DefaultedAttributes.h"
#include "RetainedMember.h"

#include "application/VMouse.h"

#include "VFoundation/VDictionary.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VXMLFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace VCtrl {

using VApplication::VMouse;

V_DEFINE_CLASS(CtrlSliderStyle, CtrlStyle)
V_DEFINE_CLASS(CtrlFaderStyle, CtrlSliderStyle)
V_DEFINE_CLASS(CtrlSlider, Ctrl)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlSlider)
V_DEFINE_CLASS(CtrlFader, CtrlSlider)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlFader)
V_DEFINE_CLASS(CtrlFaderAlpha, CtrlFader)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlFaderAlpha)
V_DEFINE_CLASS(CtrlLevelStrip, CtrlSlider)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlLevelStrip)

VString* CtrlSliderStyle::ms_pchImKnobOffTag = nullptr;
// The tag strings are null until InitializeClass makes them, and they serve as dictionary keys for
// the style members and as names for the option flags.
VString* CtrlSliderStyle::ms_pchImKnobOnTag = nullptr;
VString* CtrlSliderStyle::ms_pchImBackingStripTag = nullptr;
VString* CtrlSliderStyle::ms_pchImAltBackingStripTag = nullptr;
VString* CtrlSliderStyle::ms_pchColBorderTag = nullptr;
VString* CtrlSliderStyle::ms_pchColSliderTag = nullptr;
VString* CtrlSliderStyle::ms_pchColFillTag = nullptr;
VString* CtrlSliderStyle::ms_pchSnapStepsTag = nullptr;
VString* CtrlSliderStyle::ms_pchFineScaleTag = nullptr;
VString* CtrlSliderStyle::ms_pchIncDecButtonModeTag = nullptr;
VString* CtrlSliderStyle::ms_pchOptFlipDirectionTag = nullptr;
VString* CtrlSliderStyle::ms_pchOptHistogramTag = nullptr;
VString* CtrlSliderStyle::ms_pchOptShiftFineBehaviourTag = nullptr;
VString* CtrlSliderStyle::ms_pchOptScaleKnobTag = nullptr;
VString* CtrlSliderStyle::ms_pchOptNoDragTag = nullptr;
VString* CtrlSliderStyle::ms_pchOptXFineBehaviourTag = nullptr;
VString* CtrlSliderStyle::ms_pchOptNoClickOutsideKnobMoveTag = nullptr;
VString* CtrlSliderStyle::ms_pchOptNoClickOutsideKnobPageTag = nullptr;
VString* CtrlSliderStyle::ms_pchOptIsScrollbarTag = nullptr;
VString* CtrlSliderStyle::ms_pchOptDrawVectorHighlightTag = nullptr;
VString* CtrlFaderStyle::ms_pchFaderHeadSizeTag = nullptr;

// These two points are static, so every slider shares them. That works because a press overwrites
// the down point and only the slider that is dragging and modal reads them during a move.
SPoint CtrlSlider::m_mouseDownPoint;
SPoint CtrlSlider::m_mouseMovePoint;

namespace {

const SColour kSliderBlack(0, 0, 0, 255);
const SColour kSliderWhite(255, 255, 255, 255);
// Smaller changes of the normalised value are not changes.
constexpr float kSliderValueEpsilon = 0.000001f;
// The tick count is how many timer ticks pass after a button press before repeating starts; the
// period is the interval handed to TimerSet.
constexpr int kSliderRepeatDelayTicks = 6;
constexpr int kSliderRepeatPeriod = 50;
// Both hold times are counted in OnAnimate calls, so their real length depends on the animation
// rate.
constexpr int kLevelClipHoldTicks = 70;
constexpr int kLevelPeakHoldTicks = 35;

// IncDecMode2String indexes this table with the mode itself, so the order must follow the values
// of the kButtons constants.
const char* const kIncDecModeNames[] = {"off", "top", "split", "bottom"};

// NaN fails both comparisons and comes back unchanged, so callers have to stop it themselves:
// SetSliderPortion tests for it first, and the value setters use a negated comparison.
float SliderClamp01(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// The slider's step buttons press and release as momentary buttons whatever
// their style, telling the slider at both ends: an unstyled button reports no
// press, and the slider steps on the press and stops on the release.
class SliderStepButton : public CtrlButton
{
public:
    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override
    {
        // The listener called below may drop the last other reference to this button, so one is
        // held until the handler has finished with its members.
        VObjectRef<Ctrl> keep(this);
        // Being modal lets the button get the release even when the pointer has left it; without
        // that release the slider's repeat timer would keep running.
        SetModalCtrl(this);
        ReportWithPoint(CtrlEvent::kMouseLBD, point, modifiers);
        SetPressed(true, true);
        return true;
    }
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override
    {
        VObjectRef<Ctrl> keep(this);
        ReportWithPoint(CtrlEvent::kMouseLBU, point, modifiers);
        // Modal state is given up only if this button still holds it, so a control that took over
        // during the report keeps it.
        if (IsModal())
            SetModalCtrl(nullptr);
        SetPressed(false, true);
        return true;
    }
    // The second press of a quick pair arrives as a double click. Running press and release back
    // to back gives the slider one step and ends the repeat timer at once, so fast clicking is not
    // lost.
    bool OnMouseLButtonDblClick(const SPoint& point, int modifiers) override
    {
        OnMouseLButtonDown(point, modifiers);
        return OnMouseLButtonUp(point, modifiers);
    }
};

// A rectangle from positions along and across the track.
SRect SliderAxisRect(bool vertical, int along, int cross, int alongSize, int crossSize)
{
    // Lets geometry be written once for both orientations. Along 30, across 2 becomes x 2, y 30
    // for a vertical track and x 30, y 2 for a horizontal one.
    return vertical ? SRect(cross, along, crossSize, alongSize) : SRect(along, cross, alongSize, crossSize);
}

// Draws part of an image given along and across the track.
void SliderAxisImage(IGraphicsContext& context, VImage* image, bool vertical, int dAlong, int dCross, int dLength,
                     int thickness, int sAlong, int sLength, float alpha)
{
    // The source is read from its edge across the track and with the same thickness as the target,
    // so scaling can happen only along the track, when dLength and sLength differ.
    if (vertical)
        context.DrawImageWithAlpha(image, dCross, dAlong, thickness, dLength, 0, sAlong, thickness, sLength, alpha);
    else
        context.DrawImageWithAlpha(image, dAlong, dCross, dLength, thickness, sAlong, 0, sLength, thickness, alpha);
}

// Draws the part of an image under a rectangle in place.
void SliderImageInPlace(IGraphicsContext& context, VImage* image, int x, int y, int w, int h, float alpha)
{
    // Source and target use the same coordinates, so two images of the control's size stay aligned
    // wherever the boundary between them falls.
    context.DrawImageWithAlpha(image, x, y, w, h, x, y, w, h, alpha);
}

SColour SliderWithAlpha(const SColour& colour, float alpha)
{
    // The alpha is multiplied rather than replaced, so a colour that is already half transparent,
    // drawn at 0.5, ends at 0.25.
    SColour result(colour);
    result.fSetAlpha(colour.fAlpha() * alpha);
    return result;
}

SColour SliderScaledValue(const SColour& colour, float factor)
{
    SColour result(colour);
    // The product is limited to 0 to 1, so brightening 0.9 by 1.2 gives 1.0 and not 1.08.
    result.fSetV(std::max(0.0f, std::min(1.0f, colour.fV() * factor)));
    return result;
}

} // namespace

// ---------------------------------------------------------------------------
// The styles

void CtrlSliderStyle::InitializeClass()
{
    // The first tag stands for the whole set, since all of them are made together; a repeated call
    // therefore creates nothing twice.
    if (ms_pchImKnobOffTag != nullptr)
        return;
    size_t count = 0;
    const ClassString* tags = Tags(count);
    MakeClassStrings(tags, count);
}

void CtrlSliderStyle::UninitializeClass()
{
    size_t count = 0;
    const ClassString* tags = Tags(count);
    ReleaseClassStrings(tags, count);
}

// The table stores the addresses of the static pointers, not their values, so it can be built
// before any string exists and serves both creation and release. SerializeAsXML spells several of
// these names again as literals, so a renamed attribute must be changed in both places.
const ClassString* CtrlSliderStyle::Tags(size_t& count)
{
    static const ClassString tags[] = {
        {&ms_pchImKnobOffTag, "imKnobOff"},
        {&ms_pchImKnobOnTag, "imKnobOn"},
        {&ms_pchImBackingStripTag, "imBackingStrip"},
        {&ms_pchImAltBackingStripTag, "imAltBackingStrip"},
        {&ms_pchColBorderTag, "colBorder"},
        {&ms_pchColSliderTag, "colSlider"},
        {&ms_pchColFillTag, "colFill"},
        {&ms_pchSnapStepsTag, "snapSteps"},
        {&ms_pchFineScaleTag, "fineScale"},
        {&ms_pchIncDecButtonModeTag, "incDecButtonMode"},
        {&ms_pchOptFlipDirectionTag, "optFlipDirection"},
        {&ms_pchOptHistogramTag, "optHistogram"},
        {&ms_pchOptShiftFineBehaviourTag, "optShiftFineBehaviour"},
        {&ms_pchOptScaleKnobTag, "optScaleKnob"},
        {&ms_pchOptNoDragTag, "optNoDrag"},
        {&ms_pchOptXFineBehaviourTag, "optXFineBehaviour"},
        {&ms_pchOptNoClickOutsideKnobMoveTag, "optNoClickOutsideKnobMove"},
        {&ms_pchOptNoClickOutsideKnobPageTag, "optNoClickOutsideKnobPage"},
        {&ms_pchOptIsScrollbarTag, "optIsScrollbar"},
        {&ms_pchOptDrawVectorHighlightTag, "optDrawVectorHighlight"},
    };
    count = sizeof(tags) / sizeof(tags[0]);
    return tags;
}

// The four images are taken through ExchangeRetained and given back in the destructor, while the
// cursor gets neither treatment. Note the argument order: the knob-on image comes last, not beside
// the knob-off image. A null pClass means this class itself, and a derived style passes its own.
CtrlSliderStyle::CtrlSliderStyle(const SColour& border, const SColour& slider, uint32_t flags, VMouseCursor* cursor,
                                 VImage* knobOff, VImage* backingStrip, VImage* altBackingStrip, VImage* knobOn,
                                 VClass* pClass)
    : CtrlStyle(pClass != nullptr ? pClass : TheClass(), flags), m_colBorder(border), m_colSlider(slider),
      m_pCursor(cursor)
{
    ExchangeRetained(m_pImKnobOff, knobOff);
    ExchangeRetained(m_pImBackingStrip, backingStrip);
    ExchangeRetained(m_pImAltBackingStrip, altBackingStrip);
    ExchangeRetained(m_pImKnobOn, knobOn);
}

CtrlSliderStyle::~CtrlSliderStyle()
{
    ReleaseRetained(m_pImKnobOff);
    ReleaseRetained(m_pImKnobOn);
    ReleaseRetained(m_pImBackingStrip);
    ReleaseRetained(m_pImAltBackingStrip);
}

CtrlSliderStyle* CtrlSliderStyle::New()
{
    return new CtrlSliderStyle(kSliderBlack, kSliderBlack, kOptShiftFineBehaviour | kOptScaleKnob, nullptr, nullptr,
                               nullptr, nullptr, nullptr);
}

void CtrlSliderStyle::SetKnobOffImage(VImage* image)
{
    ExchangeRetained(m_pImKnobOff, image);
}

void CtrlSliderStyle::SetKnobOnImage(VImage* image)
{
    ExchangeRetained(m_pImKnobOn, image);
}

void CtrlSliderStyle::SetBackingStrip(VImage* image)
{
    ExchangeRetained(m_pImBackingStrip, image);
}

void CtrlSliderStyle::SetAltBackingStrip(VImage* image)
{
    ExchangeRetained(m_pImAltBackingStrip, image);
}

// Case is ignored, so "Split" and "split" both select the split mode. Null, empty or unknown text
// turns the buttons off instead of failing.
int CtrlSliderStyle::String2IncDecMode(const char* text)
{
    if (text == nullptr)
        return kButtonsOff;
    std::string lower(text);
    // The cast to unsigned char is needed because tolower has undefined behaviour for negative
    // values, which a plain char can hold for non-ASCII bytes.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "top")
        return kButtonsTop;
    if (lower == "split")
        return kButtonsSplit;
    if (lower == "bottom")
        return kButtonsBottom;
    return kButtonsOff;
}

// Relies on the top, split and bottom modes being consecutive. A mode outside that range is
// written as "off" and never reaches the table as an index.
const char* CtrlSliderStyle::IncDecMode2String(int mode)
{
    return (mode >= kButtonsTop && mode <= kButtonsBottom) ? kIncDecModeNames[mode] : kIncDecModeNames[0];
}

// Maps one option bit to its attribute name. A new slider option needs an entry here and in
// GetDefaultForFlag, otherwise both pass the bit on to the base style, which knows nothing of it.
const VString& CtrlSliderStyle::GetStringForFlag(uint32_t bit)
{
    switch (bit) {
    case kOptFlipDirection:
        return StringOrEmpty(ms_pchOptFlipDirectionTag);
    case kOptHistogram:
        return StringOrEmpty(ms_pchOptHistogramTag);
    case kOptShiftFineBehaviour:
        return StringOrEmpty(ms_pchOptShiftFineBehaviourTag);
    case kOptScaleKnob:
        return StringOrEmpty(ms_pchOptScaleKnobTag);
    case kOptNoDrag:
        return StringOrEmpty(ms_pchOptNoDragTag);
    case kOptXFineBehaviour:
        return StringOrEmpty(ms_pchOptXFineBehaviourTag);
    case kOptNoClickOutsideKnobMove:
        return StringOrEmpty(ms_pchOptNoClickOutsideKnobMoveTag);
    case kOptNoClickOutsideKnobPage:
        return StringOrEmpty(ms_pchOptNoClickOutsideKnobPageTag);
    case kOptIsScrollbar:
        return StringOrEmpty(ms_pchOptIsScrollbarTag);
    case kOptDrawVectorHighlight:
        return StringOrEmpty(ms_pchOptDrawVectorHighlightTag);
    default:
        return CtrlStyle::GetStringForFlag(bit);
    }
}

bool CtrlSliderStyle::GetDefaultForFlag(uint32_t bit)
{
    switch (bit) {
    case kOptShiftFineBehaviour:
        return true;
    case kOptFlipDirection:
    case kOptHistogram:
    case kOptScaleKnob:
    case kOptNoDrag:
    case kOptXFineBehaviour:
    case kOptNoClickOutsideKnobMove:
    case kOptNoClickOutsideKnobPage:
    case kOptIsScrollbar:
    case kOptDrawVectorHighlight:
        return false;
    default:
        return CtrlStyle::GetDefaultForFlag(bit);
    }
}

// One routine serves both loading and saving, and the file object decides the direction. The
// defaults given here have to agree with those in SetStyleFromDictionary, or a style would come
// back differently depending on which way it was stored.
void CtrlSliderStyle::SerializeAsXML(VXMLFile& file)
{
    CtrlStyle::SerializeAsXML(file);
    file.SerializeImageAttribute("imKnobOff", m_pImKnobOff);
    file.SerializeImageAttribute("imKnobOn", m_pImKnobOn);
    file.SerializeImageAttribute("imBackingStrip", m_pImBackingStrip);
    file.SerializeImageAttribute("imAltBackingStrip", m_pImAltBackingStrip);
    file.SerializeColourAttribute("colBorder", m_colBorder, kSliderBlack);
    file.SerializeColourAttribute("colSlider", m_colSlider, kSliderBlack);
    file.SerializeColourAttribute("colFill", m_colFill, kSliderWhite);
    SerializeDefaultedNumber(file, "snapSteps", m_liSnapSteps, 0);
    SerializeDefaultedNumber(file, "fineScale", m_dFineScale, 0.05);
    // The mode is a number in memory but text in the file, so the two directions are written out
    // separately. Saving leaves out "off", and loading treats a missing attribute as "off", which
    // also resets a mode set earlier.
    if (file.IsSaving()) {
        if (m_liIncDecButtonMode != kButtonsOff)
            file.WriteAttribute("incDecButtonMode", IncDecMode2String(m_liIncDecButtonMode));
    } else if (file.IsLoading()) {
        const char* text = nullptr;
        m_liIncDecButtonMode = file.ReadAttribute("incDecButtonMode", text) ? String2IncDecMode(text) : kButtonsOff;
    }
}

// The base style supplies the dictionary and this level adds its own members to it. The button
// mode goes in as text, matching what SetStyleFromDictionary expects to parse.
VDictionary* CtrlSliderStyle::GetStyleAsDictionary()
{
    VDictionary* dictionary = CtrlStyle::GetStyleAsDictionary();
    AddMemberToDictionary(dictionary, m_colBorder, ms_pchColBorderTag);
    AddMemberToDictionary(dictionary, m_colSlider, ms_pchColSliderTag);
    AddMemberToDictionary(dictionary, m_colFill, ms_pchColFillTag);
    AddMemberToDictionary(dictionary, m_pImKnobOff, ms_pchImKnobOffTag);
    AddMemberToDictionary(dictionary, m_pImKnobOn, ms_pchImKnobOnTag);
    AddMemberToDictionary(dictionary, m_pImBackingStrip, ms_pchImBackingStripTag);
    AddMemberToDictionary(dictionary, m_pImAltBackingStrip, ms_pchImAltBackingStripTag);
    AddMemberToDictionary(dictionary, VString(IncDecMode2String(m_liIncDecButtonMode)), ms_pchIncDecButtonModeTag);
    AddMemberToDictionary(dictionary, static_cast<int>(m_liSnapSteps), ms_pchSnapStepsTag);
    AddMemberToDictionary(dictionary, static_cast<float>(m_dFineScale), ms_pchFineScaleTag);
    return dictionary;
}

// A null dictionary leaves the style untouched. Otherwise each colour and number is restored with
// a default to fall back on, so this sets a complete style rather than merging a few changed
// entries.
void CtrlSliderStyle::SetStyleFromDictionary(const VDictionary* dictionary)
{
    if (dictionary == nullptr)
        return;
    CtrlStyle::SetStyleFromDictionary(dictionary);
    RestoreMemberFromDictionary(dictionary, m_colBorder, ms_pchColBorderTag, kSliderBlack);
    RestoreMemberFromDictionary(dictionary, m_colSlider, ms_pchColSliderTag, kSliderBlack);
    RestoreMemberFromDictionary(dictionary, m_colFill, ms_pchColFillTag, kSliderWhite);
    RestoreMemberFromDictionary(dictionary, m_pImKnobOff, ms_pchImKnobOffTag);
    RestoreMemberFromDictionary(dictionary, m_pImKnobOn, ms_pchImKnobOnTag);
    RestoreMemberFromDictionary(dictionary, m_pImBackingStrip, ms_pchImBackingStripTag);
    RestoreMemberFromDictionary(dictionary, m_pImAltBackingStrip, ms_pchImAltBackingStripTag);
    VString mode;
    RestoreMemberFromDictionary(dictionary, mode, ms_pchIncDecButtonModeTag, "");
    m_liIncDecButtonMode = String2IncDecMode(mode.Buffer());
    // The step count was stored as an int, so it is read through an int local and then assigned to
    // the member.
    int steps = 0;
    RestoreMemberFromDictionary(dictionary, steps, ms_pchSnapStepsTag, 0);
    m_liSnapSteps = steps;
    RestoreMemberFromDictionary(dictionary, m_dFineScale, ms_pchFineScaleTag, 0.05);
}

// The head size tag is not in the slider's tag table, so it needs its own guard and its own
// release.
void CtrlFaderStyle::InitializeClass()
{
    if (ms_pchFaderHeadSizeTag == nullptr)
        ms_pchFaderHeadSizeTag = VString::NewString("faderHeadSize");
}

void CtrlFaderStyle::UninitializeClass()
{
    ReleaseRetained(ms_pchFaderHeadSizeTag);
}

// Faders flip the direction, which puts the value 1 at the top of a vertical track, where the
// knob's position along the track is 0. The scale-knob option is not set, so a knob image keeps
// its natural length.
CtrlFaderStyle::CtrlFaderStyle(VClass* pClass)
    : CtrlSliderStyle(kSliderBlack, kSliderBlack, kOptFlipDirection | kOptShiftFineBehaviour, nullptr, nullptr,
                      nullptr, nullptr, nullptr, pClass != nullptr ? pClass : TheClass())
{
}

CtrlFaderStyle::~CtrlFaderStyle() = default;

void CtrlFaderStyle::SerializeAsXML(VXMLFile& file)
{
    CtrlSliderStyle::SerializeAsXML(file);
    // The default of 10 also appears in SetStyleFromDictionary, and CtrlFader::Init uses 10 pixels
    // when there is no fader style; keep the three in step.
    SerializeDefaultedNumber(file, "faderHeadSize", m_liFaderHeadSize, 10);
}

VDictionary* CtrlFaderStyle::GetStyleAsDictionary()
{
    VDictionary* dictionary = CtrlSliderStyle::GetStyleAsDictionary();
    AddMemberToDictionary(dictionary, static_cast<int>(m_liFaderHeadSize), ms_pchFaderHeadSizeTag);
    return dictionary;
}

void CtrlFaderStyle::SetStyleFromDictionary(const VDictionary* dictionary)
{
    if (dictionary == nullptr)
        return;
    CtrlSliderStyle::SetStyleFromDictionary(dictionary);
    int size = 10;
    RestoreMemberFromDictionary(dictionary, size, ms_pchFaderHeadSizeTag, 10);
    m_liFaderHeadSize = size;
}

// ---------------------------------------------------------------------------
// The slider: values and geometry

CtrlSlider::CtrlSlider(CtrlStyle* style, VClass* pClass) : Ctrl(pClass != nullptr ? pClass : TheClass(), style) {}

// Gives up the references held since InitIncDecButtons created the buttons. They may exist even if
// the current style shows none, because Init detaches them without releasing them.
CtrlSlider::~CtrlSlider()
{
    ReleaseRetained(m_pIncButton);
    ReleaseRetained(m_pDecButton);
}

// The style may be of another kind, so the class is checked before the cast. Callers must cope
// with null; most of the drawing and geometry code then falls back to a plain white box with a
// black border and knob.
CtrlSliderStyle* CtrlSlider::GetSliderStyle() const
{
    if (m_pStyle != nullptr && m_pStyle->IsKindOfClass(CtrlSliderStyle::TheClass()))
        return static_cast<CtrlSliderStyle*>(m_pStyle);
    return nullptr;
}

bool CtrlSlider::HasFlag(uint32_t bit) const
{
    const CtrlSliderStyle* style = GetSliderStyle();
    return style != nullptr && style->HasFlag(bit);
}

// Orientation follows from the shape alone, so resizing can change it. A square control counts as
// horizontal.
bool CtrlSlider::IsVertical() const
{
    return Width() < Height();
}

int CtrlSlider::MajorDimension() const
{
    return IsVertical() ? Height() : Width();
}

int CtrlSlider::MinorDimension() const
{
    return IsVertical() ? Width() : Height();
}

int CtrlSlider::BorderSize() const
{
    return MinorDimension() > 6 ? 2 : 1;
}

// The buttons are two squares as wide as the control is thick: a track 20 pixels thick gives up 40
// pixels of its length, in whichever mode they are shown.
int CtrlSlider::ButtonSpace() const
{
    const CtrlSliderStyle* style = GetSliderStyle();
    return (style != nullptr && style->m_liIncDecButtonMode != CtrlSliderStyle::kButtonsOff) ? 2 * MinorDimension()
                                                                                               : 0;
}

// The "on" image is used only while this slider is modal, that is, during a drag. If the style has
// a knob-off image the result cannot be null, and the callers rely on that by testing the knob-off
// image first.
VImage* CtrlSlider::CurrentKnobImage() const
{
    const CtrlSliderStyle* style = GetSliderStyle();
    if (style == nullptr)
        return nullptr;
    if (style->m_pImKnobOn != nullptr && ModalCtrl() == this)
        return style->m_pImKnobOn;
    return style->m_pImKnobOff;
}

int CtrlSlider::SliderSize() const
{
    const CtrlSliderStyle* style = GetSliderStyle();
    if (HasFlag(CtrlSliderStyle::kOptHistogram))
        return 0;
    const int major = MajorDimension();
    const int space = ButtonSpace();
    if (style != nullptr && style->m_pImKnobOff != nullptr) {
        VImage* image = style->m_pImKnobOff;
        if (!style->HasFlag(CtrlSliderStyle::kOptScaleKnob))
            return IsVertical() ? image->Height() : image->Width();
        return std::max(std::max(image->Width(), image->Height()),
                        static_cast<int>(static_cast<float>(major - space) * m_fPortion));
    }
    const int size = static_cast<int>((static_cast<float>(major - 2 * BorderSize()) + 0.5f - static_cast<float>(space)) *
                                      m_fPortion);
    // A drawn knob is kept at 10 pixels or more so that it can still be grabbed when the portion
    // is tiny.
    return size < 11 ? 10 : size;
}

// The distance the knob can travel between value 0 and value 1. For a 200 by 20 slider without
// images or buttons and with a 49 pixel knob this is 196.5 - 49, cut to 147. It can be zero or
// negative when the knob or the buttons fill the control, so check it before dividing.
int CtrlSlider::AvailableSpace() const
{
    const CtrlSliderStyle* style = GetSliderStyle();
    const bool imageKnob = style != nullptr && (style->m_pImKnobOff != nullptr || style->m_pImKnobOn != nullptr);
    const double base = imageKnob ? MajorDimension() : MajorDimension() - 2 * BorderSize();
    return static_cast<int>(base + 0.5 - SliderSize()) - ButtonSpace();
}

// Returns the factor from pointer movement to value change; its sign carries the direction, so
// drag and wheel code need no flip test of their own.
float CtrlSlider::GetScale(int cross, int modifiers) const
{
    const CtrlSliderStyle* style = GetSliderStyle();
    float scale = 1.0f;
    // The further the pointer strays sideways, the finer the drag: at 100 pixels the factor is 1 /
    // (10000 * 0.001 + 1), about 0.09.
    if (style != nullptr && style->HasFlag(CtrlSliderStyle::kOptXFineBehaviour))
        scale = 1.0f / (static_cast<float>(cross * cross) * 0.001f + 1.0f);
    // The modifier replaces the sideways factor instead of multiplying it. The style's fine scale
    // applies only with the shift-fine option; otherwise the factor is a fixed 0.05.
    if ((modifiers & 1) != 0) {
        scale = (style != nullptr && style->HasFlag(CtrlSliderStyle::kOptShiftFineBehaviour))
                    ? static_cast<float>(style->m_dFineScale)
                    : 0.05f;
    }
    if (style != nullptr && style->HasFlag(CtrlSliderStyle::kOptFlipDirection))
        scale = -scale;
    return scale;
}

// Only the position along the track counts, so a press beside a thin knob still grabs it. The
// start is included and the end is not. The answer comes from m_knobRect, so CalcKnobRect must
// have run for the current value and size.
bool CtrlSlider::IsWithinKnobLength(const SPoint& point) const
{
    if (IsVertical())
        return point.m_y >= m_knobRect.m_origin.m_y &&
               point.m_y < m_knobRect.m_origin.m_y + m_knobRect.m_size.m_height;
    return point.m_x >= m_knobRect.m_origin.m_x && point.m_x < m_knobRect.m_origin.m_x + m_knobRect.m_size.m_width;
}

void CtrlSlider::CalcKnobRect()
{
    const CtrlSliderStyle* style = GetSliderStyle();
    if (style != nullptr && style->HasFlag(CtrlSliderStyle::kOptHistogram)) {
        CalcKnobRect_Histogram();
        return;
    }
    const bool vertical = IsVertical();
    const int major = MajorDimension();
    const int minor = MinorDimension();
    float v = m_fValue01;
    if (style != nullptr && style->HasFlag(CtrlSliderStyle::kOptFlipDirection))
        v = 1.0f - v;
    if (style != nullptr && style->m_pImKnobOff != nullptr) {
        VImage* image = CurrentKnobImage();
        int length = vertical ? image->Height() : image->Width();
        const int thickness = vertical ? image->Width() : image->Height();
        if (style->HasFlag(CtrlSliderStyle::kOptScaleKnob)) {
            length = std::max(length, static_cast<int>(static_cast<float>(major - ButtonSpace()) * m_fPortion));
            // A knob longer than the control collapses to nothing, and DrawKnob likewise refuses
            // to draw an image that does not fit.
            if (length > major)
                length = 0;
        }
        const int along = static_cast<int>(static_cast<float>(AvailableSpace()) * v);
        m_knobRect = SliderAxisRect(vertical, along, (minor - thickness) / 2, std::max(0, length),
                                    std::max(0, thickness));
    } else {
        const int border = BorderSize();
        const int along =
            static_cast<int>(static_cast<float>(border) + static_cast<float>(AvailableSpace()) * v + 0.5f);
        m_knobRect = SliderAxisRect(vertical, along, border, SliderSize(), minor - 2 * border);
        // The button shift below reads the style, so a slider without one has to leave here.
        if (style == nullptr)
            return;
    }
    // AvailableSpace has already taken the buttons off the travel; what remains is to move the
    // knob past those that come before the track. That is two squares in top mode, one in split
    // mode and none in bottom mode.
    int shift = 0;
    if (style->m_liIncDecButtonMode == CtrlSliderStyle::kButtonsTop)
        shift = 2 * minor;
    else if (style->m_liIncDecButtonMode == CtrlSliderStyle::kButtonsSplit)
        shift = minor;
    if (vertical)
        m_knobRect.m_origin.m_y += shift;
    else
        m_knobRect.m_origin.m_x += shift;
}

void CtrlSlider::CalcKnobRect_Histogram()
{
    const CtrlSliderStyle* style = GetSliderStyle();
    const bool flipped = style != nullptr && style->HasFlag(CtrlSliderStyle::kOptFlipDirection);
    const int border = BorderSize();
    const int minor = MinorDimension();
    const int track = MajorDimension() - 2 * border;
    // The bar grows from one end of the track. With a range of 0 to 1, a value of 0.25 on a 196
    // pixel track gives a length of 49; it starts at the border, 2, or when flipped at 2 + 196 -
    // 49 = 149, so that its far end stays fixed.
    const int length = static_cast<int>(static_cast<float>(track) * FloatValue());
    const int start = flipped ? border + track - length : border;
    if (IsVertical()) {
        m_knobRect = SRect(border, start, minor - 2 * border, length);
        return;
    }
    if (style != nullptr && style->m_pImAltBackingStrip != nullptr)
        return;
    m_knobRect = SRect(start, border, length, minor - 2 * border);
}

// Places a band 20 pixels long around the moving end of the histogram bar: a bar from 2 to 51 gets
// a band from 41 to 61. When flipped, the moving end is the bar's start. The result says whether
// the hover state or the band changed, so the caller redraws only when needed. It reads
// m_knobRect, which must be current.
bool CtrlSlider::CalcGrabArea(const SPoint& point)
{
    const CtrlSliderStyle* style = GetSliderStyle();
    if (style == nullptr)
        return false;
    const bool flipped = style->HasFlag(CtrlSliderStyle::kOptFlipDirection);
    const SRect& bar = m_knobRect;
    SRect band;
    if (IsVertical()) {
        const int edge = flipped ? bar.m_origin.m_y : bar.m_origin.m_y + bar.m_size.m_height;
        band = SRect(bar.m_origin.m_x, edge - 10, bar.m_size.m_width, 20);
    } else {
        const int edge = flipped ? bar.m_origin.m_x : bar.m_origin.m_x + bar.m_size.m_width;
        band = SRect(edge - 10, bar.m_origin.m_y, 20, bar.m_size.m_height);
    }
    const bool hover = band.ContainsPoint(point);
    const bool changed = hover != m_bGrabHover || band != m_grabArea;
    m_bGrabHover = hover;
    m_grabArea = band;
    return changed;
}

// Together with GetIncButtonRect this lays the two squares out without overlap. On a 200 by 20
// slider the decrease and increase buttons start at 0 and 20 in top mode, 0 and 180 in split mode,
// and 160 and 180 in bottom mode. With buttons off both rectangles are empty.
SRect CtrlSlider::GetDecButtonRect() const
{
    const CtrlSliderStyle* style = GetSliderStyle();
    const int mode = style != nullptr ? style->m_liIncDecButtonMode : 0;
    const int m = MinorDimension();
    const int major = MajorDimension();
    int along = 0;
    if (mode == CtrlSliderStyle::kButtonsTop || mode == CtrlSliderStyle::kButtonsSplit)
        along = 0;
    else if (mode == CtrlSliderStyle::kButtonsBottom)
        along = major - 2 * m;
    else
        return SRect();
    return SliderAxisRect(IsVertical(), along, 0, m, m);
}

SRect CtrlSlider::GetIncButtonRect() const
{
    const CtrlSliderStyle* style = GetSliderStyle();
    const int mode = style != nullptr ? style->m_liIncDecButtonMode : 0;
    const int m = MinorDimension();
    const int major = MajorDimension();
    int along = 0;
    if (mode == CtrlSliderStyle::kButtonsTop)
        along = m;
    else if (mode == CtrlSliderStyle::kButtonsSplit || mode == CtrlSliderStyle::kButtonsBottom)
        along = major - m;
    else
        return SRect();
    return SliderAxisRect(IsVertical(), along, 0, m, m);
}

// The buttons are created once and reused, but they are styled and initialised on each call so
// that they follow a new size or mode. The slider is both parent and listener, which is how their
// presses reach ControlEvent, where the ID tells them apart.
void CtrlSlider::InitIncDecButtons()
{
    if (m_pIncButton == nullptr) {
        m_pIncButton = new SliderStepButton();
        // Without flipping, a larger value lies further down the track, so the increasing button
        // points down and the decreasing one up.
        m_pIncButton->SetText("v");
        m_pIncButton->SetDynamicCtrl(true);
    }
    if (m_pDecButton == nullptr) {
        m_pDecButton = new SliderStepButton();
        m_pDecButton->SetText("^");
        m_pDecButton->SetDynamicCtrl(true);
    }
    m_pIncButton->SetStyle(CtrlButtonStyle::GetDefaultStyle());
    m_pDecButton->SetStyle(CtrlButtonStyle::GetDefaultStyle());
    m_pIncButton->Init(kIncButtonID, GetIncButtonRect(), this, this);
    m_pDecButton->Init(kDecButtonID, GetDecButtonRect(), this, this);
}

bool CtrlSlider::Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener)
{
    // The base goes first because the button rectangles are computed from the width and height it
    // sets.
    const bool result = Ctrl::Init(id, rect, parent, listener);
    const CtrlSliderStyle* style = GetSliderStyle();
    if (style != nullptr) {
        if (style->m_liIncDecButtonMode == CtrlSliderStyle::kButtonsOff) {
            // Kept for a later Init with buttons.
            if (m_pIncButton != nullptr && m_pIncButton->GetParent() == this)
                RemoveChild(m_pIncButton);
            if (m_pDecButton != nullptr && m_pDecButton->GetParent() == this)
                RemoveChild(m_pDecButton);
        } else {
            InitIncDecButtons();
        }
    }
    return result;
}

// Maps the normalised value to the caller's range: 0.25 in a range of -10 to 10 reads as -5.
float CtrlSlider::FloatValue() const
{
    return m_fMin + (m_fMax - m_fMin) * m_fValue01;
}

double CtrlSlider::DoubleValue() const
{
    return static_cast<double>(FloatValue());
}

// The normalised value stays as it is, so the knob does not move but FloatValue changes with the
// range. No message is sent for that.
void CtrlSlider::SetMinMax(float minimum, float maximum)
{
    m_fMin = minimum;
    m_fMax = maximum;
    Invalidate();
}

void CtrlSlider::SetSliderPortion(float portion)
{
    // NaN would pass the clamp and differ from any stored portion, so it is refused before it can
    // spoil the geometry.
    if (std::isnan(portion))
        return;
    portion = SliderClamp01(portion);
    if (portion == m_fPortion)
        return;
    m_fPortion = portion;
    CalcKnobRect();
    Invalidate();
}

// Sets the value without raising kCtrlValCh on the listener; message 1 is still sent.
// SetValueAndSend01 is the counterpart for changes made by the user.
void CtrlSlider::SetValue01(float value)
{
    value = SliderClamp01(value);
    // The comparison is negated on purpose: it is false for NaN, so NaN leaves here along with
    // changes too small to count.
    if (!(std::fabs(value - m_fValue01) >= kSliderValueEpsilon))
        return;
    m_fValue01 = value;
    MessageSend(1, SValue(value), SValue());
    Invalidate();
}

void CtrlSlider::SetValueAndSend01(float value, const SPoint& point, int modifiers)
{
    value = SliderClamp01(value);
    if (!(std::fabs(value - m_fValue01) >= kSliderValueEpsilon))
        return;
    // The new value is stored before anyone is told, so a receiver that reads the slider back gets
    // it. Dragging on past an end clamps to the same value and sends nothing. The drag handlers
    // hold a reference, as the listener may let go of the slider.
    m_fValue01 = value;
    MessageSend(1, SValue(value), SValue());
    MessageSend(0, SValue(value), SValue());
    ReportWithPoint(CtrlEvent::kCtrlValCh, point, modifiers);
    Invalidate();
}

void CtrlSlider::SetValue(float value)
{
    // If minimum and maximum are equal this divides by zero: a value above them becomes infinity
    // and is clamped to 1, one below becomes 0, and an equal value gives NaN, which SetValue01
    // ignores.
    SetValue01((value - m_fMin) / (m_fMax - m_fMin));
}

void CtrlSlider::SetValue(double value)
{
    SetValue(static_cast<float>(value));
}

void CtrlSlider::SetValue(const VString& value)
{
    // Text that does not start with a number is read by atof as 0, which is then mapped and
    // clamped like any other value.
    SetValue(static_cast<float>(std::atof(value.Buffer())));
}

void CtrlSlider::SetValueAndSend(float value, const SPoint& point, int modifiers)
{
    SetValueAndSend01((value - m_fMin) / (m_fMax - m_fMin), point, modifiers);
}

void CtrlSlider::SetValueAndSend(float value)
{
    // There is no pointer behind a change made from code, so the listener gets the point 0, 0 and
    // no modifiers.
    SetValueAndSend(value, SPoint(0, 0), 0);
}

void CtrlSlider::ReportWithPoint(int32_t eventID, const SPoint& point, int modifiers)
{
    if (m_pListener == nullptr)
        return;
    CtrlEvent* event = CtrlEvent::DefaultCtrlEvent(this, eventID, modifiers);
    event->SetPoint(point);
    m_pListener->ControlEvent(event);
}

// ---------------------------------------------------------------------------
// The slider: mouse, keys and buttons

void CtrlSlider::StartDrag(const SPoint& point)
{
    // OnMouseMove continues a drag only while the slider is modal, and CurrentKnobImage uses the
    // same state to choose the "on" image.
    SetModalCtrl(this);
    m_bDragging = true;
    // Drag values are computed from this anchor and the value held at that moment, not from move
    // to move, so rounding errors do not add up.
    m_dragStartPoint = point;
    m_fDragStartValue = m_fValue01;
    const CtrlSliderStyle* style = GetSliderStyle();
    if (style != nullptr && style->m_pImKnobOn != nullptr)
        Invalidate();
}

// Reports the press, then decides what it does: grab the histogram edge or the knob, jump to the
// pointed position, snap to a step, or nothing beyond the report. Most of these outcomes also
// start a drag, so the pointer can carry on from there.
bool CtrlSlider::OnMouseLButtonDown(const SPoint& point, int modifiers)
{
    VObjectRef<Ctrl> keep(this);
    const CtrlSliderStyle* style = GetSliderStyle();
    m_mouseDownPoint = point;
    m_liDragModifiers = modifiers;
    ReportWithPoint(CtrlEvent::kMouseLBD, point, modifiers);
    // The value or size may have changed since the last drawing, and the hit tests below need the
    // rectangle as it is now.
    CalcKnobRect();
    const bool vertical = IsVertical();
    const bool flipped = style != nullptr && style->HasFlag(CtrlSliderStyle::kOptFlipDirection);

    if (style != nullptr && style->HasFlag(CtrlSliderStyle::kOptHistogram)) {
        m_bGrabHover = false;
        CalcGrabArea(point);
        // A press near the bar's end takes hold of it without changing the value, so small
        // corrections do not begin with a jump.
        if (m_bGrabHover) {
            Invalidate();
            StartDrag(point);
            return true;
        }
        // Elsewhere the bar jumps to the pointer. On a vertical slider 200 pixels high, y = 50
        // gives 0.25, or 0.75 when flipped.
        float v = vertical ? static_cast<float>(point.m_y) / static_cast<float>(Height())
                           : static_cast<float>(point.m_x) / static_cast<float>(Width());
        if (flipped)
            v = 1.0f - v;
        SetValueAndSend01(v, point, modifiers);
        StartDrag(point);
        return true;
    }
    if (IsWithinKnobLength(point)) {
        StartDrag(point);
        return true;
    }
    if (style != nullptr && style->HasFlag(CtrlSliderStyle::kOptNoClickOutsideKnobMove)) {
        ReportWithPoint(CtrlEvent::kMouseLBD, point, modifiers);
        return true;
    }
    const int steps = style != nullptr ? style->m_liSnapSteps : 0;
    // A single step would make the division by steps - 1 below a division by zero, so snapping
    // starts at two.
    if (steps > 1) {
        const SRect& k = m_knobRect;
        // This rectangle has the knob's centre but twice its size. A press inside it is close
        // enough to count as a near miss and goes on to the ordinary drag below instead of
        // snapping.
        const SRect doubled(k.m_origin.m_x - k.m_size.m_width / 2, k.m_origin.m_y - k.m_size.m_height / 2,
                            2 * k.m_size.m_width, 2 * k.m_size.m_height);
        const int controlLength = MajorDimension();
        const int knobLength = vertical ? k.m_size.m_height : k.m_size.m_width;
        // A knob as long as the control leaves no positions to snap between.
        if (!doubled.ContainsPoint(point) && controlLength > 0 && knobLength > 0 && controlLength > knobLength) {
            int q = vertical ? point.m_y : point.m_x;
            if (flipped)
                q = controlLength - q;
            // Finds the step whose knob position is nearest to the pointer. With a length of 210,
            // a knob of 10, 5 steps and a press at 110, this is 105 * 4 / 200 = 2.1, so the index
            // is 2 and 0.5 is passed on.
            const float fraction = static_cast<float>(q - knobLength / 2) * static_cast<float>(steps - 1) /
                                   static_cast<float>(controlLength - knobLength);
            const int index = static_cast<int>(static_cast<double>(fraction) + 0.5);
            SetValueAndSend(static_cast<float>(index) / static_cast<float>(steps - 1), point, modifiers);
            return true;
        }
    }
    // The anchor is overwritten after StartDrag so that the move below sees the distance from the
    // knob to the pointer. With the knob's centre at 100, a press at 150, a travel of 147 and a
    // value of 0.5, an unmodified press moves it to about 0.84.
    StartDrag(point);
    // Carry the knob's centre to the click as a drag would.
    m_dragStartPoint = SPoint(m_knobRect.m_origin.m_x + m_knobRect.m_size.m_width / 2,
                              m_knobRect.m_origin.m_y + m_knobRect.m_size.m_height / 2);
    OnMouseMove(point, 0);
    return true;
}

// Follows the pointer while dragging and otherwise only tracks the hover over the histogram's grab
// band. A portion of 1 means the knob fills the track, so there is nothing to move.
bool CtrlSlider::OnMouseMove(const SPoint& point, int modifiers)
{
    VObjectRef<Ctrl> keep(this);
    if (!IsEnabled() || m_fPortion == 1.0f)
        return true;
    if (IsToolTipEnabled())
        UpdateToolTip(nullptr);
    const CtrlSliderStyle* style = GetSliderStyle();
    if (style != nullptr && style->HasFlag(CtrlSliderStyle::kOptNoDrag))
        return true;
    if (style != nullptr && style->m_pCursor != nullptr)
        VMouse::SetCursor(style->m_pCursor);
    // If another control has become modal, the drag is over even though no release arrived here;
    // clearing the flag stops it from resuming later.
    if (!m_bDragging || ModalCtrl() != this) {
        if (style != nullptr && style->HasFlag(CtrlSliderStyle::kOptHistogram)) {
            CalcKnobRect();
            if (CalcGrabArea(point))
                Invalidate();
        }
        m_bDragging = false;
        return true;
    }
    // A modifier changes the scale. Applied to the whole distance since the press, it would make
    // the knob jump, so the drag is anchored again here and the new scale affects only further
    // movement.
    if (modifiers != m_liDragModifiers) {
        m_dragStartPoint = point;
        m_mouseDownPoint = point;
        m_liDragModifiers = modifiers;
        m_fDragStartValue = m_fValue01;
    }
    // Remembered for OnKeyDown, which gets no pointer position of its own.
    m_mouseMovePoint = point;
    // No travel, nothing to drag along (and no division by it).
    const int travel = AvailableSpace();
    if (travel <= 0)
        return true;
    int cross = 0;
    int delta = 0;
    if (IsVertical()) {
        cross = m_mouseDownPoint.m_x - point.m_x;
        delta = point.m_y - m_dragStartPoint.m_y;
    } else {
        cross = m_mouseDownPoint.m_y - point.m_y;
        delta = point.m_x - m_dragStartPoint.m_x;
    }
    // The movement becomes a share of the travel and is added to the value at the anchor. With a
    // travel of 160, moving 40 pixels adds 0.25 at full scale and 0.0125 at a fine scale of 0.05.
    // The result may leave the range; SetValueAndSend01 clamps it.
    float v = GetScale(cross, modifiers) * static_cast<float>(delta) / static_cast<float>(travel) + m_fDragStartValue;
    const int steps = style != nullptr ? style->m_liSnapSteps : 0;
    // Rounds to the nearest step: with 5 steps, 0.6 * 4 = 2.4 rounds to 2, which gives 0.5.
    if (steps > 1)
        v = static_cast<float>(std::round(v * static_cast<float>(steps - 1))) / static_cast<float>(steps - 1);
    SetValueAndSend01(v, point, modifiers);
    return true;
}

bool CtrlSlider::OnMouseLButtonUp(const SPoint& point, int modifiers)
{
    VObjectRef<Ctrl> keep(this);
    const CtrlSliderStyle* style = GetSliderStyle();
    // This test must come before the flag is cleared; the redraw brings back the "off" image after
    // a drag that showed the "on" image.
    if (m_bDragging && style != nullptr && style->m_pImKnobOn != nullptr)
        Invalidate();
    m_bDragging = false;
    SetModalCtrl(nullptr);
    // The listener is told last, when the slider is no longer dragging or modal, so it may start
    // something else from this event.
    ReportWithPoint(CtrlEvent::kMouseLBU, point, modifiers);
    return true;
}

bool CtrlSlider::OnMouseLButtonDblClick(const SPoint& point, int modifiers)
{
    ReportWithPoint(CtrlEvent::kMouseLDC, point, modifiers);
    Invalidate();
    return true;
}

bool CtrlSlider::OnMouseRButtonDown(const SPoint& point, int modifiers)
{
    ReportWithPoint(CtrlEvent::kMouseRBD, point, modifiers);
    // Without a listener nobody acts on the right button, so the event is returned as unhandled.
    return m_pListener != nullptr;
}

bool CtrlSlider::OnMouseRButtonUp(const SPoint& point, int modifiers)
{
    ReportWithPoint(CtrlEvent::kMouseRBU, point, modifiers);
    return m_pListener != nullptr;
}

bool CtrlSlider::OnMouseExited(const SPoint& point, int modifiers)
{
    // No more moves arrive once the pointer is outside, so the highlight has to be removed here.
    if (HasFlag(CtrlSliderStyle::kOptHistogram) && m_bGrabHover) {
        m_bGrabHover = false;
        Invalidate();
    }
    return Ctrl::OnMouseExited(point, modifiers);
}

// A scrollbar, or a slider without a slider style, reacts to the wheel at once; others need the
// focus and swallow the event without it. For a vertical slider a positive delta moves the knob
// towards the top whether flipped or not, because GetScale is negative when flipped: from 0.5 with
// a step of 0.1, a flipped one goes to 0.6.
bool CtrlSlider::OnMouseWheel(const SPoint& point, float delta, int modifiers)
{
    const CtrlSliderStyle* style = GetSliderStyle();
    if (style != nullptr && !style->HasFlag(CtrlSliderStyle::kOptIsScrollbar)) {
        if (!IsFocused())
            return true;
        if (!IsVertical())
            delta = -delta;
    }
    SetValueAndSend01(m_fValue01 - GetScale(0, modifiers) * delta * m_fStep, point, modifiers);
    return true;
}

// With the shift-fine option, key 16 changes the drag scale even if the pointer stands still, so
// the drag is anchored again at the last known point. Returning false leaves the key available to
// others. OnKeyUp does the same, since letting go changes the scale back.
bool CtrlSlider::OnKeyDown(int key, int)
{
    if (key == 16 && m_bDragging && HasFlag(CtrlSliderStyle::kOptShiftFineBehaviour)) {
        m_dragStartPoint = m_mouseMovePoint;
        m_mouseDownPoint = m_mouseMovePoint;
        m_fDragStartValue = m_fValue01;
    }
    return false;
}

bool CtrlSlider::OnKeyUp(int key, int modifiers)
{
    return OnKeyDown(key, modifiers);
}

// Receives the step buttons' events. A press steps at once and starts a timer under the button's
// own ID, from which OnTimer learns the direction; the release ends it. The steps use SetValue01,
// so they raise no kCtrlValCh.
void CtrlSlider::ControlEvent(CtrlEvent* event)
{
    if (event == nullptr || event->GetSource() == nullptr)
        return;
    const int id = event->GetSource()->GetID();
    if (id != kIncButtonID && id != kDecButtonID)
        return;
    if (event->EventID() == CtrlEvent::kMouseLBD) {
        SetValue01(m_fValue01 + (id == kIncButtonID ? m_fStep : -m_fStep));
        m_liRepeatTicks = 0;
        TimerSet(id, kSliderRepeatPeriod, this);
    } else if (event->EventID() == CtrlEvent::kMouseLBU) {
        TimerKill(id, this);
    }
}

bool CtrlSlider::OnTimer(int id)
{
    if (id != kIncButtonID && id != kDecButtonID)
        return true;
    // The first six ticks only count; from the seventh on, each tick steps once. This keeps a
    // short click from moving the slider more than one step.
    if (m_liRepeatTicks >= kSliderRepeatDelayTicks)
        SetValue01(m_fValue01 + (id == kIncButtonID ? m_fStep : -m_fStep));
    ++m_liRepeatTicks;
    return true;
}

// ---------------------------------------------------------------------------
// The slider: drawing

void CtrlSlider::Draw(IGraphicsContext& context)
{
    // The order matters: the knob covers the background, the base drawing comes over both, and the
    // grab highlight lies on top. The clip set here is undone by the matching restore at the end.
    context.SaveState();
    context.SetClipRect(context.GetVisibleRect().m_origin, context.GetVisibleRect().m_size);
    DrawBackground(context);
    DrawKnob(context);
    Ctrl::Draw(context, 0, 32767);
    const CtrlSliderStyle* style = GetSliderStyle();
    if (m_bGrabHover && style != nullptr && style->HasFlag(CtrlSliderStyle::kOptDrawVectorHighlight)) {
        SColour fill(style->m_colSlider);
        fill.fSetAlpha(0.5f);
        context.DrawRoundedRectSolid(m_grabArea, 3, fill);
        SColour outline(style->m_colSlider);
        outline.fSetV(1.0f);
        outline.fSetS(1.0f);
        context.DrawRoundedRect(m_grabArea, 3, outline, eLineSolid, 1.0f);
    }
    context.RestoreState();
}

// Splits the control between the two strips: v is the share shown from the alternate one, at the
// bottom when vertical and at the left when horizontal. With a height of 200 and v = 0.25, the
// backing strip covers 0 to 150 and the alternate one the last 50 pixels. The style and its
// backing strip must exist, as neither is checked. Callers that have not tested the alternate
// strip pass skipMissingAlt as true.
void CtrlSlider::DrawTwoImageBar(IGraphicsContext& context, float v, float alpha, bool skipMissingAlt)
{
    const CtrlSliderStyle* style = GetSliderStyle();
    VImage* strip = style->m_pImBackingStrip;
    VImage* lit = style->m_pImAltBackingStrip;
    const int w = Width();
    const int h = Height();
    if (IsVertical()) {
        const int t = static_cast<int>(static_cast<double>(h) * (1.0 - static_cast<double>(v)));
        SliderImageInPlace(context, strip, 0, 0, w, t, alpha);
        if (lit != nullptr || !skipMissingAlt)
            SliderImageInPlace(context, lit, 0, t, w, static_cast<int>(v * static_cast<float>(h)), alpha);
    } else {
        const int x0 = static_cast<int>(static_cast<float>(w) * v);
        SliderImageInPlace(context, strip, x0, 0, w - x0, h, alpha);
        if (lit != nullptr || !skipMissingAlt)
            SliderImageInPlace(context, lit, 0, 0, static_cast<int>(v * static_cast<float>(w)), h, alpha);
    }
}

// Chooses between the two-strip histogram, a tiled backing strip and a plain filled box with a
// border. The box is only a fallback, and the kNoDefaultDrawing flag suppresses it.
void CtrlSlider::DrawBackground(IGraphicsContext& context)
{
    const CtrlSliderStyle* style = GetSliderStyle();
    const float alpha = EnabledAlpha();
    const int w = Width();
    const int h = Height();
    if (style != nullptr && style->m_pImBackingStrip != nullptr) {
        VImage* strip = style->m_pImBackingStrip;
        if (style->HasFlag(CtrlSliderStyle::kOptHistogram) && style->m_pImAltBackingStrip != nullptr) {
            float v = m_fValue01;
            if (style->HasFlag(CtrlSliderStyle::kOptFlipDirection))
                v = 1.0f - v;
            DrawTwoImageBar(context, v, alpha, false);
            return;
        }
        const int edge = IsVertical() ? strip->Height() / 2 + 1 : strip->Width() / 2 + 1;
        context.DrawImageEdgeTiled(strip, style->m_colFill, SRect(0, 0, w, h), edge, alpha);
        return;
    }
    if (style != nullptr && style->HasFlag(CtrlStyle::kNoDefaultDrawing))
        return;
    context.DrawRectSolid(0, 0, w, h, style != nullptr ? style->m_colFill : kSliderWhite);
    context.DrawRect(0, 0, w, h, style != nullptr ? style->m_colBorder : kSliderBlack, eLineSolid, 1.0f);
}

void CtrlSlider::DrawKnob(IGraphicsContext& context)
{
    // The rectangle is recalculated at each drawing, which is why the value setters need do no
    // more than invalidate.
    CalcKnobRect();
    const CtrlSliderStyle* style = GetSliderStyle();
    if (style != nullptr && style->HasFlag(CtrlSliderStyle::kOptHistogram)) {
        DrawKnob_Histogram(context);
        return;
    }
    if (style == nullptr || style->m_pImKnobOff == nullptr) {
        context.DrawRectSolid(m_knobRect, style != nullptr ? style->m_colSlider : kSliderBlack);
        return;
    }
    VImage* image = CurrentKnobImage();
    if (!style->HasFlag(CtrlSliderStyle::kOptScaleKnob)) {
        context.DrawImageWithAlpha(image, m_knobRect.m_origin.m_x, m_knobRect.m_origin.m_y, image->Width(),
                                   image->Height(), 0, 0, image->Width(), image->Height(), EnabledAlpha());
        return;
    }
    if (std::max(image->Width(), image->Height()) > MajorDimension())
        return;
    DrawScaledKnob(context, image, EnabledAlpha());
}

// Stretches a knob image without distorting its ends: each end is copied at its own size and the
// part between them is repeated. It reads m_knobRect and the style unchecked, so callers must have
// run CalcKnobRect and made sure a style exists.
void CtrlSlider::DrawScaledKnob(IGraphicsContext& context, VImage* image, float alpha)
{
    const CtrlSliderStyle* style = GetSliderStyle();
    const bool vertical = IsVertical();
    const int minor = MinorDimension();
    const int imageLength = vertical ? image->Height() : image->Width();
    const int thickness = vertical ? image->Width() : image->Height();
    const int configured = style->m_knobCapLength.ValueAsInt();
    const int cap = configured > 0 ? configured : minor;
    const int knobStart = vertical ? m_knobRect.m_origin.m_y : m_knobRect.m_origin.m_x;
    const int knobLength = vertical ? m_knobRect.m_size.m_height : m_knobRect.m_size.m_width;
    const int knobCross = vertical ? m_knobRect.m_origin.m_x : m_knobRect.m_origin.m_y;
    const int knobEnd = knobStart + knobLength;

    SliderAxisImage(context, image, vertical, knobStart, knobCross, cap, thickness, 0, cap, alpha);
    SliderAxisImage(context, image, vertical, knobEnd - cap, knobCross, cap, thickness, imageLength - cap, cap, alpha);

    int middle = imageLength - 2 * cap;
    const int from = knobStart + cap;
    const int to = knobEnd - cap;
    if (vertical) {
        // The loop below advances by this length, so it must be positive or the loop would never
        // end. A vertical knob falls back to one row, while a horizontal one without a middle is
        // finished with its two ends.
        if (middle < 2)
            middle = 1;
    } else if (middle <= 0 || to <= from) {
        return;
    }
    const int crossOffset = (minor - std::min(image->Width(), image->Height())) / 2;
    for (int at = from; at < to; at += middle) {
        // The last piece may be shorter than the others but still takes the full source length, so
        // it is squeezed rather than cut. With an image of 40, ends of 10 and a knob of 75, the
        // pieces are 20, 20 and 15 pixels long.
        const int length = std::min(middle, to - at);
        SliderAxisImage(context, image, vertical, at, crossOffset, length, thickness, cap, middle, alpha);
    }
}

void CtrlSlider::DrawKnob_Histogram(IGraphicsContext& context)
{
    const CtrlSliderStyle* style = GetSliderStyle();
    const SColour colour = style != nullptr ? style->m_colSlider : kSliderBlack;
    // When both strips are set, DrawBackground has already shown the value with them, and a bar on
    // top would cover it.
    if (style != nullptr && style->m_pImAltBackingStrip != nullptr)
        return;
    const SRect& bar = m_knobRect;
    if (style == nullptr || style->m_pImKnobOff == nullptr) {
        context.SaveState();
        // Clipping to the bar keeps the highlight lines inside it even when the bar is only a
        // pixel or two long.
        context.SetClipRect(bar);
        context.DrawRectSolid(bar, colour);
        if (style != nullptr && style->HasFlag(CtrlSliderStyle::kOptDrawVectorHighlight)) {
            // The bevel consists of two rings, light at the top and left and dark at the right and
            // bottom; the outer ring has the stronger contrast. The right and bottom values lie
            // just past the bar, hence the offsets of 1 and 2.
            const int x = bar.m_origin.m_x;
            const int y = bar.m_origin.m_y;
            const int r = x + bar.m_size.m_width;
            const int btm = y + bar.m_size.m_height;
            SColour light = SliderScaledValue(colour, 1.1f);
            SColour dark = SliderScaledValue(colour, 0.9f);
            context.DrawLine(x + 1, y + 1, r - 1, y + 1, light, eLineSolid, 1.0f);
            context.DrawLine(x + 1, y + 1, x + 1, btm - 1, light, eLineSolid, 1.0f);
            context.DrawLine(r - 2, y + 2, r - 2, btm - 1, dark, eLineSolid, 1.0f);
            context.DrawLine(x + 1, btm - 2, r - 2, btm - 2, dark, eLineSolid, 1.0f);
            light = SliderScaledValue(colour, 1.2f);
            dark = SliderScaledValue(colour, 0.7f);
            context.DrawLine(x, y, r, y, light, eLineSolid, 1.0f);
            context.DrawLine(x, y, x, btm, light, eLineSolid, 1.0f);
            context.DrawLine(r - 1, y + 1, r - 1, btm, dark, eLineSolid, 1.0f);
            context.DrawLine(x, btm - 1, r - 1, btm - 1, dark, eLineSolid, 1.0f);
        }
        context.RestoreState();
        return;
    }
    VImage* image = CurrentKnobImage();
    const bool vertical = IsVertical();
    const int imageLength = vertical ? image->Height() : image->Width();
    const int imageCross = vertical ? image->Width() : image->Height();
    const int n = vertical ? bar.m_size.m_height : bar.m_size.m_width;
    const int d = vertical ? bar.m_size.m_width : bar.m_size.m_height;
    const int thickness = std::min(imageCross, d);
    const int barStart = vertical ? bar.m_origin.m_y : bar.m_origin.m_x;
    const int barCross = vertical ? bar.m_origin.m_x : bar.m_origin.m_y;
    // The ends are as long as the bar is thick, unless the bar is too short for both. With a
    // thickness of 16, a bar of 100 has a middle of 68 and two ends of 16; a bar of 21 has no
    // middle and is divided into 11 and 10, so no pixel is left out.
    const int middle = std::max(0, n - 2 * d);
    const int caps = n - middle;
    const int head = (caps + 1) / 2;
    const int tail = caps / 2;
    const float alpha = EnabledAlpha();
    SliderAxisImage(context, image, vertical, barStart, barCross, head, thickness, 0, head, alpha);
    const int piece = imageLength - caps;
    // Without image material between the ends there is nothing to repeat, and a step of zero or
    // less would keep the loop from ending.
    if (piece > 0) {
        for (int at = 0; at < middle; at += piece) {
            // Here a shorter last piece takes an equally short source, so it is cut off and not
            // squeezed as in DrawScaledKnob.
            const int length = std::min(piece, middle - at);
            SliderAxisImage(context, image, vertical, barStart + head + at, barCross, length, thickness, head, length,
                            alpha);
        }
    }
    SliderAxisImage(context, image, vertical, barStart + head + middle, barCross, tail, thickness,
                    imageLength - tail, tail, alpha);
}

// ---------------------------------------------------------------------------
// The fader and the fader with alpha

CtrlFader::CtrlFader(CtrlStyle* style, VClass* pClass) : CtrlSlider(style, pClass != nullptr ? pClass : TheClass())
{
}

CtrlFader::~CtrlFader() = default;

// Null for a plain slider style as well, since only the fader style carries a head size; Init has
// a fallback for that.
CtrlFaderStyle* CtrlFader::GetFaderStyle() const
{
    if (m_pStyle != nullptr && m_pStyle->IsKindOfClass(CtrlFaderStyle::TheClass()))
        return static_cast<CtrlFaderStyle*>(m_pStyle);
    return nullptr;
}

bool CtrlFader::Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener)
{
    const bool result = CtrlSlider::Init(id, rect, parent, listener);
    const CtrlFaderStyle* style = GetFaderStyle();
    // The height is known only after the base Init. The head size in pixels becomes a portion of
    // it: 10 on a height of 200 gives 0.05. A fader without a fader style assumes 10 pixels, and
    // when the height is zero or too small for that, the portion is a fixed 0.1, which also avoids
    // dividing by zero.
    const int height = Height();
    if (style != nullptr && height > 0)
        SetSliderPortion(static_cast<float>(style->m_liFaderHeadSize) / static_cast<float>(height));
    else if (height > 10)
        SetSliderPortion(10.0f / static_cast<float>(height));
    else
        SetSliderPortion(0.1f);
    return result;
}

CtrlFaderAlpha::CtrlFaderAlpha(CtrlStyle* style, VClass* pClass)
    : CtrlFader(style, pClass != nullptr ? pClass : TheClass())
{
}

CtrlFaderAlpha::~CtrlFaderAlpha() = default;

// The value is stored without clamping, and the drawing code compares it exactly with 1 and 0, so
// pass exactly those for fully opaque and invisible.
void CtrlFaderAlpha::SetAlpha(float alpha)
{
    m_fAlpha = alpha;
    Invalidate();
}

// Full opacity uses the ordinary slider drawing and zero draws nothing. In between, only the
// background and the knob are painted, each applying the opacity itself.
void CtrlFaderAlpha::Draw(IGraphicsContext& context)
{
    if (m_fAlpha == 1.0f) {
        CtrlSlider::Draw(context);
        return;
    }
    if (m_fAlpha == 0.0f)
        return;
    context.SaveState();
    context.SetClipRect(0, 0, Width(), Height());
    DrawBackground(context);
    DrawKnob(context);
    context.RestoreState();
}

void CtrlFaderAlpha::DrawBackground(IGraphicsContext& context)
{
    if (m_fAlpha == 1.0f) {
        CtrlSlider::DrawBackground(context);
        return;
    }
    const CtrlSliderStyle* style = GetSliderStyle();
    const int w = Width();
    const int h = Height();
    if (style != nullptr && style->m_pImBackingStrip != nullptr) {
        VImage* strip = style->m_pImBackingStrip;
        const bool flipped = style->HasFlag(CtrlSliderStyle::kOptFlipDirection);
        const float v = flipped ? m_fValue01 : 1.0f - m_fValue01;
        if (style->HasFlag(CtrlSliderStyle::kOptHistogram)) {
            DrawTwoImageBar(context, v, m_fAlpha, true);
            return;
        }
        const bool vertical = IsVertical();
        const int stripLength = vertical ? strip->Height() : strip->Width();
        // Centres the strip across the track: a strip 12 pixels wide on a fader 20 wide starts at
        // 4. A strip at least as long as the fader is then drawn once at its own size, while a
        // shorter one is tiled to fill it.
        const int offset = (MinorDimension() - std::min(strip->Width(), strip->Height())) / 2;
        if (stripLength >= (vertical ? h : w)) {
            context.DrawImageWithAlpha(strip, vertical ? offset : 0, vertical ? 0 : offset, strip->Width(),
                                       strip->Height(), 0, 0, strip->Width(), strip->Height(), m_fAlpha);
        } else {
            context.DrawImageEdgeTiled(strip, kSliderBlack, SRect(0, 0, w, h),
                                       vertical ? strip->Width() : strip->Height(), 1.0f);
        }
        return;
    }
    if (style != nullptr && style->HasFlag(CtrlStyle::kNoDefaultDrawing))
        return;
    context.DrawRectSolid(0, 0, w, h, SliderWithAlpha(style != nullptr ? style->m_colFill : kSliderWhite, m_fAlpha));
    context.DrawRect(0, 0, w, h, SliderWithAlpha(style != nullptr ? style->m_colBorder : kSliderBlack, m_fAlpha),
                     eLineSolid, 1.0f);
}

void CtrlFaderAlpha::DrawKnob(IGraphicsContext& context)
{
    if (m_fAlpha == 1.0f) {
        CtrlSlider::DrawKnob(context);
        return;
    }
    CalcKnobRect();
    const CtrlSliderStyle* style = GetSliderStyle();
    if (style != nullptr && style->HasFlag(CtrlSliderStyle::kOptHistogram) && style->m_pImAltBackingStrip != nullptr)
        return;
    if (style == nullptr || style->m_pImKnobOff == nullptr) {
        context.DrawRectSolid(m_knobRect,
                              SliderWithAlpha(style != nullptr ? style->m_colSlider : kSliderBlack, m_fAlpha));
        return;
    }
    VImage* image = CurrentKnobImage();
    const bool vertical = IsVertical();
    int length = vertical ? image->Height() : image->Width();
    const int thickness = vertical ? image->Width() : image->Height();
    if (style->HasFlag(CtrlSliderStyle::kOptScaleKnob)) {
        length = std::max(length, static_cast<int>(static_cast<float>(MajorDimension()) * m_fPortion));
        // An image with transparency is built from ends and middle, so its edges keep their shape;
        // an opaque one is simply stretched to the length.
        if (image->HasTransparency()) {
            DrawScaledKnob(context, image, m_fAlpha);
            return;
        }
    }
    const SRect target = SliderAxisRect(vertical, vertical ? m_knobRect.m_origin.m_y : m_knobRect.m_origin.m_x,
                                        vertical ? m_knobRect.m_origin.m_x : m_knobRect.m_origin.m_y, length,
                                        thickness);
    context.DrawImageWithAlpha(image, target.m_origin.m_x, target.m_origin.m_y, target.m_size.m_width,
                               target.m_size.m_height, 0, 0, image->Width(), image->Height(), m_fAlpha);
}

// ---------------------------------------------------------------------------
// The level strip

CtrlLevelStrip::CtrlLevelStrip(CtrlStyle* style, VClass* pClass)
    : CtrlSlider(style, pClass != nullptr ? pClass : TheClass())
{
    // A meter starts empty. The member is set directly, so no message goes out during
    // construction. Animation must be on, because the peak and the clip mark fade only in
    // OnAnimate.
    m_fValue01 = 0.0f;
    SetNeedsAnimation(true);
}

CtrlLevelStrip::~CtrlLevelStrip() = default;

// A level is already normalised, so it bypasses the minimum and maximum that the slider's SetValue
// applies.
void CtrlLevelStrip::SetValue(float level)
{
    SetValue01(level);
}

void CtrlLevelStrip::SetValue01(float level)
{
    // The display rises at once but falls by at most 0.1 per call: after 0.8, a level of 0.2 shows
    // 0.7, then 0.6 on the next call. How fast it falls therefore depends on how often levels
    // arrive.
    const float shown = std::min(1.0f, std::max(level, std::max(0.0f, m_fValue01 - 0.1f)));
    CtrlSlider::SetValue01(shown);
    // Reaching the peak again restarts its hold time, even when the level only equals it.
    if (shown >= m_fPeak) {
        m_fPeak = shown;
        m_liPeakHold = kLevelPeakHoldTicks;
    }
    // Clipping is judged by the incoming level and not by the smoothed one, so a slowly falling
    // display does not prolong the mark.
    if (level >= 0.98f) {
        m_bClip = true;
        m_liClipHold = kLevelClipHoldTicks;
    }
}

// Ages the peak and the clip mark. The peak stands for 35 calls and then drops by 0.01 per call,
// so from 1.0 it needs about 100 more to vanish; the clip mark goes out on the 70th call after the
// last clip. A redraw is requested only when something visible changed.
bool CtrlLevelStrip::OnAnimate(VNotification*)
{
    bool redraw = false;
    if (m_fPeak > 0.0f) {
        if (m_liPeakHold > 0) {
            --m_liPeakHold;
        } else {
            m_fPeak = std::max(0.0f, m_fPeak - 0.01f);
            redraw = true;
        }
    }
    if (m_liClipHold > 0) {
        --m_liClipHold;
        if (m_liClipHold == 0) {
            m_bClip = false;
            redraw = true;
        }
    }
    if (redraw)
        Invalidate();
    return true;
}

void CtrlLevelStrip::ClearClip()
{
    m_bClip = false;
    m_liClipHold = 0;
    Invalidate();
}

bool CtrlLevelStrip::OnMouseLButtonDown(const SPoint& point, int modifiers)
{
    // A click on either of two paired meters clears both. ClearClip does not pass the request on
    // to its own partner, so two strips that refer to each other cannot call back and forth
    // without end.
    if (m_bClip) {
        ClearClip();
        if (m_pPartner != nullptr)
            m_pPartner->ClearClip();
    }
    ReportWithPoint(CtrlEvent::kMouseLBD, point, modifiers);
    return true;
}

// This handler and those that follow consume their events without acting. The slider's versions
// would let the user drag or scroll a meter that is meant only to show a level.
bool CtrlLevelStrip::OnMouseLButtonUp(const SPoint&, int)
{
    return true;
}

bool CtrlLevelStrip::OnMouseRButtonDown(const SPoint&, int)
{
    return true;
}

bool CtrlLevelStrip::OnMouseMove(const SPoint&, int)
{
    return true;
}

bool CtrlLevelStrip::OnMouseWheel(const SPoint&, float, int)
{
    return true;
}

bool CtrlLevelStrip::OnTimer(int)
{
    return true;
}

void CtrlLevelStrip::Draw(IGraphicsContext& context)
{
    const CtrlSliderStyle* style = GetSliderStyle();
    if (style == nullptr)
        return;
    const int w = Width();
    const int h = Height();
    const bool horizontal = h < w;
    context.SaveState();
    context.SetClipRect(0, 0, w, h);
    if (style->m_pImBackingStrip != nullptr && style->m_pImAltBackingStrip != nullptr) {
        context.DrawImage(style->m_pImBackingStrip, 0, 0);
        // The inner save confines the narrower clip to the lit strip; the peak line and the clip
        // mark below need the whole area again.
        context.SaveState();
        if (horizontal)
            context.SetClipRect(0, 0, static_cast<int>(static_cast<float>(w) * m_fValue01), h);
        else {
            // Both strips are drawn in the same place and the clip decides how much of the lit one
            // shows. At a height of 200 and a value of 0.25, the clip starts at 150 and is 50
            // pixels high, so the meter fills from the bottom.
            const int t = static_cast<int>(static_cast<float>(h) * (1.0f - m_fValue01));
            context.SetClipRect(0, t, w, h - t);
        }
        context.DrawImage(style->m_pImAltBackingStrip, 0, 0);
        context.RestoreState();
    } else {
        CtrlSlider::Draw(context);
    }
    if (m_fPeak > 0.0f) {
        // The peak line is green and turns red only when the peak has reached full scale.
        const SColour colour = m_fPeak >= 1.0f ? SColour(255, 0, 0, 255) : SColour(0, 255, 0, 255);
        if (horizontal) {
            const int x = static_cast<int>(static_cast<float>(w) * m_fPeak);
            context.DrawLine(x, 0, x, h, colour, eLineSolid, 1.0f);
        } else {
            const int y = static_cast<int>(static_cast<float>(h) * (1.0f - m_fPeak));
            context.DrawLine(0, y, w, y, colour, eLineSolid, 1.0f);
        }
    }
    // The clip mark is a red bar 2 pixels thick at the full-scale end: the right edge of a
    // horizontal meter or the top of a vertical one.
    if (m_bClip) {
        if (horizontal)
            context.DrawRectSolid(w - 2, 0, 2, h, SColour(255, 0, 0, 255));
        else
            context.DrawRectSolid(0, 0, w, 2, SColour(255, 0, 0, 255));
    }
    context.RestoreState();
}

} // namespace VCtrl
