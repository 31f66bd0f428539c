/*
 * Implements a rotary knob that the user drags, turns by wheel or sets from code, and the style
 * that holds its images, scales and options. Drags and wheel turns compute a new value and pass it
 * to SetValueAndSend, which stores it, tells the listener and asks for a redraw. For drawing,
 * GetGUINotchPosition turns the stored value into a position from 0 to 1, which picks a frame of
 * an image strip or the angle of a drawn line. A drag makes the knob modal, and SetValue is
 * ignored until that ends.
 */
#include "VCtrl/CtrlKnob.h"

#include "VCtrl/IGraphicsContext.h"

#include "RetainedMember.h"

#include "application/VMouse.h"

#include "VFoundation/VDictionary.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VXMLFile.h"

#include <algorithm>
#include <cmath>

namespace VCtrl {

using VApplication::VMouse;

V_DEFINE_CLASS(CtrlKnobStyle, CtrlStyle)
V_DEFINE_CLASS(CtrlKnob, Ctrl)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlKnob)

CtrlKnobStyle* CtrlKnobStyle::ms_pDefaultStyle = nullptr;
VString* CtrlKnobStyle::ms_pchImKnobBackgroundTag = nullptr;
VString* CtrlKnobStyle::ms_pchImKnobNormalTag = nullptr;
VString* CtrlKnobStyle::ms_pchImKnobFocusedTag = nullptr;
VString* CtrlKnobStyle::ms_pchImNeedleTag = nullptr;
VString* CtrlKnobStyle::ms_pchColNotchTag = nullptr;
VString* CtrlKnobStyle::ms_pchMacroValueScalerTag = nullptr;
VString* CtrlKnobStyle::ms_pchMicroValueScalerTag = nullptr;
VString* CtrlKnobStyle::ms_pchSwitchCountTag = nullptr;
VString* CtrlKnobStyle::ms_pchSwitchStartTag = nullptr;
VString* CtrlKnobStyle::ms_pchSwitchSkipTag = nullptr;
VString* CtrlKnobStyle::ms_pchLongDimTag = nullptr;
VString* CtrlKnobStyle::ms_pchOptVectorBehaviourTag = nullptr;
VString* CtrlKnobStyle::ms_pchOptShiftFineBehaviourTag = nullptr;
VString* CtrlKnobStyle::ms_pchOptHideCursorTag = nullptr;
VString* CtrlKnobStyle::ms_pchOptAlphaBlitTag = nullptr;
VString* CtrlKnobStyle::ms_pchOptStripInvertedTag = nullptr;
VString* CtrlKnobStyle::ms_pchOptRotarySwitchTag = nullptr;
VString* CtrlKnobStyle::ms_pchOptNotchWobbleTag = nullptr;
VString* CtrlKnobStyle::ms_pchOptAnimateHighlightTag = nullptr;
VString* CtrlKnobStyle::ms_pchOptAnimateTag = nullptr;
VString* CtrlKnobStyle::ms_pchOptXFineBehaviourTag = nullptr;

// Both points are shared by all knobs. That works because a press makes its knob modal and sets
// both points, and OnMouseMove ignores a knob that is not modal.
SPoint CtrlKnob::m_mouseDownPoint;
SPoint CtrlKnob::m_mouseLastPoint;

namespace {

const SColour kKnobBlack(0, 0, 0, 255);
// Alpha 0 makes DrawVector leave the disc unfilled unless a style gives another colour.
const SColour kKnobDefaultFill(128, 128, 128, 0);
// The key colour of strips without transparency.
const SColour kKnobKeyGreen(0, 128, 0, 255);

constexpr double kKnobPi = 3.14159265358979323846;
// Smaller changes of the value are not changes.
constexpr double kKnobValueEpsilon = 0.000001;
// The wheel's scales without a style.
constexpr double kKnobWheelCoarse = 2.0;
// These divide the wheel delta: a delta of 1 moves the value by 0.5 at the coarse scale and by
// 0.0005 at the fine one.
constexpr double kKnobWheelFine = 2000.0;

// NaN counts as 0, so that nothing downstream converts it to an integer.
double KnobClamp01(double value)
{
    // The negated test is deliberate: every comparison with NaN is false, so writing value < 0.0
    // instead would let NaN through.
    return !(value >= 0.0) ? 0.0 : (value > 1.0 ? 1.0 : value);
}

// Values that come through setters or skins may be anything: truncated to
// an int within the int range (NaN gives 0).
int KnobTruncate(double value)
{
    // Only NaN differs from itself.
    if (!(value == value))
        return 0;
    // Converting a double outside the int range is undefined behaviour in C++, so both ends are
    // handled before the cast.
    if (value >= 2147483647.0)
        return 2147483647;
    // The smallest int is written as a subtraction because 2147483648 does not fit in an int
    // literal.
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(value);
}

// How a strip divides into frames. A strip whose frame length is 0, or that
// is shorter than one frame, has no frames and counts as no strip.
struct KnobStripFrames
{
    bool vertical = true;
    int frameWidth = 0;
    int frameHeight = 0;
    // A count of 0 is the sign for no usable strip; the frame sizes are then 0 too.
    int count = 0;
};

KnobStripFrames DivideKnobStrip(const VImage* strip, int longDim)
{
    KnobStripFrames frames;
    const int width = strip->Width();
    const int height = strip->Height();
    // Frames are stacked along the longer side, and a square image counts as vertical. Init uses
    // the same rule for its size, so the two must agree.
    frames.vertical = height >= width;
    // Without a given length the frames are squares on the shorter side. A strip of 64 by 640 has
    // 10 frames of 64 by 64; with longDim 40 it has 16 frames of 64 by 40.
    const int frameLength = longDim > 0 ? longDim : (frames.vertical ? width : height);
    const int stripLength = frames.vertical ? height : width;
    if (frameLength <= 0 || stripLength < frameLength)
        return frames;
    // The division drops a remainder, so pixels past the last whole frame are never shown.
    frames.count = stripLength / frameLength;
    frames.frameWidth = frames.vertical ? width : frameLength;
    frames.frameHeight = frames.vertical ? frameLength : height;
    return frames;
}

} // namespace

// ---------------------------------------------------------------------------
// The style

void CtrlKnobStyle::InitializeClass()
{
    // One tag is tested for the whole table, so repeated calls make the strings once.
    if (ms_pchImKnobNormalTag != nullptr)
        return;
    size_t count = 0;
    const ClassString* tags = Tags(count);
    MakeClassStrings(tags, count);
}

void CtrlKnobStyle::UninitializeClass()
{
    size_t count = 0;
    const ClassString* tags = Tags(count);
    ReleaseClassStrings(tags, count);
    // The class holds the default style itself, apart from any knob that uses it, so it is
    // released here with the tags.
    ReleaseRetained(ms_pDefaultStyle);
}

const ClassString* CtrlKnobStyle::Tags(size_t& count)
{
    // Pairs each tag variable with its text, and serves both making and releasing the strings.
    // SerializeAsXML spells several of the names again, so a renamed entry must be changed there
    // as well. The fill and border colours are absent because their tags come from GetColFillTag
    // and GetColBorderTag.
    static const ClassString tags[] = {
        {&ms_pchImKnobBackgroundTag, "imKnobBackground"},
        {&ms_pchImKnobNormalTag, "imKnobNormal"},
        {&ms_pchImKnobFocusedTag, "imKnobFocused"},
        {&ms_pchImNeedleTag, "imNeedle"},
        {&ms_pchColNotchTag, "colNotch"},
        {&ms_pchMacroValueScalerTag, "macroValueScaler"},
        {&ms_pchMicroValueScalerTag, "microValueScaler"},
        {&ms_pchSwitchCountTag, "rotarySwitchPositionCount"},
        {&ms_pchSwitchStartTag, "rotarySwitchPositionStart"},
        {&ms_pchSwitchSkipTag, "rotarySwitchPositionSkip"},
        {&ms_pchLongDimTag, "longDim"},
        {&ms_pchOptVectorBehaviourTag, "optVectorBehaviour"},
        {&ms_pchOptShiftFineBehaviourTag, "optShiftFineBehaviour"},
        {&ms_pchOptHideCursorTag, "optHideCursor"},
        {&ms_pchOptAlphaBlitTag, "optAlphaBlit"},
        {&ms_pchOptStripInvertedTag, "optStripInverted"},
        {&ms_pchOptRotarySwitchTag, "optRotarySwitch"},
        {&ms_pchOptNotchWobbleTag, "optNotchWobble"},
        {&ms_pchOptAnimateHighlightTag, "optAnimateHighlight"},
        {&ms_pchOptAnimateTag, "optAnimate"},
        {&ms_pchOptXFineBehaviourTag, "optXFineBehaviour"},
    };
    count = sizeof(tags) / sizeof(tags[0]);
    return tags;
}

CtrlKnobStyle::CtrlKnobStyle(VClass* pClass)
    : CtrlStyle(pClass != nullptr ? pClass : TheClass(), kOptShiftFineBehaviour)
{
}

CtrlKnobStyle::CtrlKnobStyle(VImage* normal, VImage* focused, VMouseCursor* cursor, const SColour& notch,
                             PositionCurve curve, uint32_t flags, double coarseScale, double fineScale,
                             VClass* pClass)
    : CtrlStyle(pClass != nullptr ? pClass : TheClass(), flags), m_colNotch(notch), m_dCoarseScale(coarseScale),
      m_dFineScale(fineScale), m_pPositionCurve(curve)
{
    // The images and the cursor go through ExchangeRetained and are released in the destructor.
    // The curve is a plain function pointer that needs no release and may be null.
    ExchangeRetained(m_pImNormal, normal);
    ExchangeRetained(m_pImFocused, focused);
    ExchangeRetained(m_pCursor, cursor);
}

CtrlKnobStyle::~CtrlKnobStyle()
{
    ReleaseRetained(m_pImBackground);
    ReleaseRetained(m_pImNormal);
    ReleaseRetained(m_pImFocused);
    ReleaseRetained(m_pImNeedle);
    ReleaseRetained(m_pCursor);
}

CtrlKnobStyle* CtrlKnobStyle::GetDefaultStyle()
{
    // Made on first use and shared by the knobs created without a style, so changing it changes
    // all of them.
    if (ms_pDefaultStyle == nullptr)
        ms_pDefaultStyle = new CtrlKnobStyle();
    return ms_pDefaultStyle;
}

const VString& CtrlKnobStyle::GetStringForFlag(uint32_t bit)
{
    switch (bit) {
    case kOptVectorBehaviour:
        return StringOrEmpty(ms_pchOptVectorBehaviourTag);
    case kOptShiftFineBehaviour:
        return StringOrEmpty(ms_pchOptShiftFineBehaviourTag);
    case kOptHideCursor:
        return StringOrEmpty(ms_pchOptHideCursorTag);
    case kOptAlphaBlit:
        return StringOrEmpty(ms_pchOptAlphaBlitTag);
    case kOptStripInverted:
        return StringOrEmpty(ms_pchOptStripInvertedTag);
    case kOptRotarySwitch:
        return StringOrEmpty(ms_pchOptRotarySwitchTag);
    case kOptNotchWobble:
        return StringOrEmpty(ms_pchOptNotchWobbleTag);
    case kOptAnimateHighlight:
        return StringOrEmpty(ms_pchOptAnimateHighlightTag);
    case kOptAnimate:
        return StringOrEmpty(ms_pchOptAnimateTag);
    case kOptXFineBehaviour:
        return StringOrEmpty(ms_pchOptXFineBehaviourTag);
    default:
        return CtrlStyle::GetStringForFlag(bit);
    }
}

bool CtrlKnobStyle::GetDefaultForFlag(uint32_t bit)
{
    // Every other bit is off by default, those of the base style included. This matches the flags
    // passed by the constructor that takes only a class.
    return bit == kOptShiftFineBehaviour;
}

namespace {

void SerializeKnobDouble(VXMLFile& file, const char* name, double& value, double defaultValue)
{
    if (file.IsSaving()) {
        // Only a value that differs from the default is written. On loading, a missing attribute
        // leaves the member as it was, so the round trip needs a target that still holds its
        // defaults.
        if (value != defaultValue)
            file.WriteAttribute(name, value);
    } else if (file.IsLoading()) {
        // Reading into a local keeps the member untouched when the attribute is missing.
        double read = 0.0;
        if (file.ReadAttribute(name, read))
            value = read;
    }
}

void SerializeKnobInt(VXMLFile& file, const char* name, int32_t& value, int32_t defaultValue)
{
    if (file.IsSaving()) {
        if (value != defaultValue)
            file.WriteAttribute(name, static_cast<int>(value));
    } else if (file.IsLoading()) {
        // The local is a plain int for ReadAttribute, while the member is an int32_t.
        int read = 0;
        if (file.ReadAttribute(name, read))
            value = read;
    }
}

} // namespace

void CtrlKnobStyle::SerializeAsXML(VXMLFile& file)
{
    CtrlStyle::SerializeAsXML(file);
    file.SerializeImageAttribute("imKnobBackground", m_pImBackground);
    file.SerializeImageAttribute("imKnobNormal", m_pImNormal);
    file.SerializeImageAttribute("imKnobFocused", m_pImFocused);
    file.SerializeImageAttribute("imNeedle", m_pImNeedle);
    SerializeKnobDouble(file, "macroValueScaler", m_dCoarseScale, kDefaultCoarseScale);
    SerializeKnobDouble(file, "microValueScaler", m_dFineScale, kDefaultFineScale);
    // The defaults describe a switch of two positions that starts at frame 0 and spreads over the
    // whole strip; a longDim of 0 means square frames.
    SerializeKnobInt(file, "rotarySwitchPositionCount", m_liSwitchCount, 2);
    SerializeKnobInt(file, "rotarySwitchPositionStart", m_liSwitchStart, 0);
    SerializeKnobInt(file, "rotarySwitchPositionSkip", m_liSwitchSkip, 0);
    SerializeKnobInt(file, "longDim", m_liLongDim, 0);
    file.SerializeColourAttribute("colNotch", m_colNotch, kKnobBlack);
    file.SerializeColourAttribute("colFill", m_colFill, kKnobDefaultFill);
    file.SerializeColourAttribute("colBorder", m_colBorder, kKnobBlack);
}

VDictionary* CtrlKnobStyle::GetStyleAsDictionary()
{
    VDictionary* dictionary = CtrlStyle::GetStyleAsDictionary();
    AddMemberToDictionary(dictionary, m_pImBackground, ms_pchImKnobBackgroundTag);
    AddMemberToDictionary(dictionary, m_pImNormal, ms_pchImKnobNormalTag);
    AddMemberToDictionary(dictionary, m_pImFocused, ms_pchImKnobFocusedTag);
    AddMemberToDictionary(dictionary, m_pImNeedle, ms_pchImNeedleTag);
    AddMemberToDictionary(dictionary, m_colNotch, ms_pchColNotchTag);
    AddMemberToDictionary(dictionary, m_colFill, &GetColFillTag());
    AddMemberToDictionary(dictionary, m_colBorder, &GetColBorderTag());
    AddMemberToDictionary(dictionary, static_cast<int>(m_liSwitchCount), ms_pchSwitchCountTag);
    AddMemberToDictionary(dictionary, static_cast<int>(m_liSwitchStart), ms_pchSwitchStartTag);
    AddMemberToDictionary(dictionary, static_cast<int>(m_liSwitchSkip), ms_pchSwitchSkipTag);
    AddMemberToDictionary(dictionary, static_cast<int>(m_liLongDim), ms_pchLongDimTag);
    // The scales are stored as floats, so a double such as 0.1 comes back with float precision
    // only.
    AddMemberToDictionary(dictionary, static_cast<float>(m_dCoarseScale), ms_pchMacroValueScalerTag);
    AddMemberToDictionary(dictionary, static_cast<float>(m_dFineScale), ms_pchMicroValueScalerTag);
    return dictionary;
}

void CtrlKnobStyle::SetStyleFromDictionary(const VDictionary* dictionary)
{
    if (dictionary == nullptr)
        return;
    CtrlStyle::SetStyleFromDictionary(dictionary);
    RestoreMemberFromDictionary(dictionary, m_pImBackground, ms_pchImKnobBackgroundTag);
    RestoreMemberFromDictionary(dictionary, m_pImNormal, ms_pchImKnobNormalTag);
    RestoreMemberFromDictionary(dictionary, m_pImFocused, ms_pchImKnobFocusedTag);
    RestoreMemberFromDictionary(dictionary, m_pImNeedle, ms_pchImNeedleTag);
    // Unlike the numbers below, a missing colour does not keep its value but returns to the
    // default, the same one that SerializeAsXML uses.
    RestoreMemberFromDictionary(dictionary, m_colNotch, ms_pchColNotchTag, kKnobBlack);
    RestoreMemberFromDictionary(dictionary, m_colFill, &GetColFillTag(), kKnobDefaultFill);
    RestoreMemberFromDictionary(dictionary, m_colBorder, &GetColBorderTag(), kKnobBlack);
    // Missing numbers keep their values.
    int value = 0;
    // The current value is passed as the fallback, which is how a missing entry leaves the member
    // unchanged. The detour through an int is there because the members are int32_t.
    RestoreMemberFromDictionary(dictionary, value, ms_pchSwitchCountTag, m_liSwitchCount);
    m_liSwitchCount = value;
    RestoreMemberFromDictionary(dictionary, value, ms_pchSwitchStartTag, m_liSwitchStart);
    m_liSwitchStart = value;
    RestoreMemberFromDictionary(dictionary, value, ms_pchSwitchSkipTag, m_liSwitchSkip);
    m_liSwitchSkip = value;
    RestoreMemberFromDictionary(dictionary, value, ms_pchLongDimTag, m_liLongDim);
    m_liLongDim = value;
    RestoreMemberFromDictionary(dictionary, m_dCoarseScale, ms_pchMacroValueScalerTag, m_dCoarseScale);
    RestoreMemberFromDictionary(dictionary, m_dFineScale, ms_pchMicroValueScalerTag, m_dFineScale);
}

// ---------------------------------------------------------------------------
// The knob

CtrlKnob::CtrlKnob(CtrlStyle* style, VClass* pClass)
    : Ctrl(pClass != nullptr ? pClass : TheClass(), style != nullptr ? style : CtrlKnobStyle::GetDefaultStyle())
{
}

CtrlKnob::~CtrlKnob() = default;

// Null means no style, or a style of another class. The callers then use built-in scales and
// colours and draw the knob without images.
CtrlKnobStyle* CtrlKnob::GetKnobStyle() const
{
    if (m_pStyle != nullptr && m_pStyle->IsKindOfClass(CtrlKnobStyle::TheClass()))
        return static_cast<CtrlKnobStyle*>(m_pStyle);
    return nullptr;
}

float CtrlKnob::FloatValue() const
{
    return static_cast<float>(m_dValue);
}

double CtrlKnob::DoubleValue() const
{
    return m_dValue;
}

int CtrlKnob::IntValue() const
{
    // A rotary switch reports its position number: with 5 positions a value of 0.5 gives round(4 *
    // 0.5) = 2. Any other knob truncates, so 0.9 gives 0. The count becomes a double before 1 is
    // taken off, so an extreme count cannot overflow.
    CtrlKnobStyle* style = GetKnobStyle();
    if (style != nullptr && style->HasFlag(CtrlKnobStyle::kOptRotarySwitch))
        return KnobTruncate(std::round((static_cast<double>(style->m_liSwitchCount) - 1.0) * m_dValue));
    return KnobTruncate(m_dValue);
}

double CtrlKnob::ConvertValueToRotarySwitchValue01() const
{
    CtrlKnobStyle* style = GetKnobStyle();
    // Without a style the knob snaps like a switch of two positions, to 0 or 1.
    if (style == nullptr)
        return std::round(m_dValue);
    const double span = static_cast<double>(style->m_liSwitchCount) - 1.0;
    // A switch of one position (or none) has nowhere else to be.
    if (span <= 0.0)
        return 0.0;
    // Snaps to the nearest position and scales back: with 5 positions a value of 0.6 becomes
    // round(2.4) / 4 = 0.5.
    return std::round(span * m_dValue) / span;
}

double CtrlKnob::GetGUINotchPosition() const
{
    CtrlKnobStyle* style = GetKnobStyle();
    // The order matters: the value is snapped first, then bent by the curve, and the wobble comes
    // last so that neither of them distorts it. The stored value is not changed; this affects only
    // what is drawn.
    double position = m_dValue;
    if (style != nullptr) {
        if (style->HasFlag(CtrlKnobStyle::kOptRotarySwitch))
            position = ConvertValueToRotarySwitchValue01();
        if (style->m_pPositionCurve != nullptr)
            position = style->m_pPositionCurve(position);
        // Swings the notch by up to 0.025 either way. OnAnimate moves the phase by 0.01 a tick, so
        // a full swing takes about 100 ticks.
        if (style->HasFlag(CtrlKnobStyle::kOptNotchWobble))
            position += 0.025 * std::sin(2.0 * kKnobPi * m_fPhase);
    }
    // The curve can return anything and the wobble can pass either end, so the result is forced
    // into 0 to 1 for the drawing code.
    return KnobClamp01(position);
}

void CtrlKnob::SetValue(double value)
{
    // The model's echo must not fight the user's drag.
    if (IsModal())
        return;
    // The value is not clamped here. A NaN fails this comparison and is stored, which is why the
    // drawing code and IntValue guard against it.
    if (std::fabs(value - m_dValue) < kKnobValueEpsilon)
        return;
    m_dValue = value;
    Invalidate();
}

void CtrlKnob::SetValue(float value)
{
    SetValue(static_cast<double>(value));
}

void CtrlKnob::SetValueAndDontSend(float value)
{
    // Unlike SetValue, this takes effect during a drag too, and redraws even when the value is the
    // same.
    m_dValue = value;
    Invalidate();
}

void CtrlKnob::SetValueAndSend(double value, const SPoint& point, int modifiers)
{
    // The value is stored before the report, so a listener that asks the knob for its value gets
    // the new one. The report goes out even when the change is too small to store.
    if (std::fabs(value - m_dValue) >= kKnobValueEpsilon)
        m_dValue = value;
    ReportWithPoint(CtrlEvent::kCtrlValCh, point, modifiers);
    Invalidate();
}

void CtrlKnob::SetValueAndSend(float value)
{
    // A change from code has no mouse position, so the event carries the origin and no modifiers.
    SetValueAndSend(static_cast<double>(value), SPoint(0, 0), 0);
}

void CtrlKnob::ReportWithPoint(int32_t eventID, const SPoint& point, int modifiers)
{
    if (m_pListener == nullptr)
        return;
    CtrlEvent* event = CtrlEvent::DefaultCtrlEvent(this, eventID, modifiers);
    event->SetPoint(point);
    m_pListener->ControlEvent(event);
}

bool CtrlKnob::Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener)
{
    SRect sized = rect;
    if (CtrlKnobStyle* style = GetKnobStyle()) {
        // The strip decides the size and the rectangle gives just the origin. A strip of 64 by 640
        // makes a knob of 64 by 64, or of 64 by 40 with longDim 40.
        if (VImage* strip = style->m_pImNormal) {
            const int width = strip->Width();
            const int height = strip->Height();
            const int longDim = style->m_liLongDim;
            if (longDim > 0)
                sized.m_size = width > height ? SSize(longDim, height) : SSize(width, longDim);
            else
                sized.m_size = SSize(std::min(width, height), std::min(width, height));
        } else if (std::max(rect.m_size.m_width, rect.m_size.m_height) == 0) {
            // Without a strip, only a rectangle with neither width nor height gets this fallback
            // size; any other is kept as given.
            sized.m_size = SSize(32, 32);
        }
    }
    const bool result = Ctrl::Init(id, sized, parent, listener);
    CtrlKnobStyle* style = GetKnobStyle();
    if (style != nullptr && style->HasFlag(CtrlKnobStyle::kOptAnimate))
        SetNeedsAnimation(true);
    return result;
}

void CtrlKnob::SetHighlighted(bool highlighted)
{
    // The level below follows IsHighlighted, not the argument, so it agrees with whatever state
    // the base keeps. Without a root it is left alone.
    Ctrl::SetHighlighted(highlighted);
    // Without animation ticks the overlay would never fade: it jumps.
    ICtrlRoot* root = RootCtrlInterface();
    if (root != nullptr && !root->GetAnimate())
        m_fHighlightLevel = IsHighlighted() ? 1.0f : 0.0f;
}

// ---------------------------------------------------------------------------
// Mouse

bool CtrlKnob::OnMouseLButtonDown(const SPoint& point, int modifiers)
{
    // The listener may let go of the knob during the report, so this reference keeps it alive
    // until the method returns.
    VObjectRef<Ctrl> keep(this);
    // Being modal before the report means that a listener calling SetValue in response to the
    // press is already ignored.
    SetModalCtrl(this);
    // The press point stays fixed for the whole drag and serves the sideways fine control; the
    // last point moves along and gives the vertical steps.
    m_mouseDownPoint = point;
    m_mouseLastPoint = point;
    CtrlKnobStyle* style = GetKnobStyle();
    if (style != nullptr && style->HasFlag(CtrlKnobStyle::kOptHideCursor))
        VMouse::HideCursor();
    ReportWithPoint(CtrlEvent::kMouseLBD, point, modifiers);
    return true;
}

bool CtrlKnob::OnMouseMove(const SPoint& point, int modifiers)
{
    if (!IsEnabled() || !IsModal())
        return true;
    // The listener may drop the knob from its page.
    VObjectRef<Ctrl> keep(this);
    CtrlKnobStyle* style = GetKnobStyle();
    // Shift counts only on its own, so combinations with Alt, Ctrl or Cmd stay coarse. The result
    // is kept in a member that the wheel reads as well.
    if (style == nullptr || style->HasFlag(CtrlKnobStyle::kOptShiftFineBehaviour))
        m_bFine = (modifiers & kModifierShift) != 0 &&
                  (modifiers & (kModifierAlt | kModifierCtrl | kModifierCmd)) == 0;

    double newValue = m_dValue;
    if (style != nullptr && style->HasFlag(CtrlKnobStyle::kOptVectorBehaviour)) {
        // The value follows the angle of the mouse around the centre. Height minus y turns the
        // axis upwards, and the added 45 degrees puts the end of the travel, at lower right, at
        // angle 0. The travel then covers 270 degrees anticlockwise from there: straight up is 135
        // degrees and gives 1 - 135 / 270 = 0.5.
        double angle = std::atan2(Height() / 2.0 - point.m_y, point.m_x - Width() / 2.0) + kKnobPi / 4.0;
        // The 90 degrees at the bottom lie outside the travel. Their right half snaps to 1 here
        // and their left half to 0 below.
        if (angle >= -kKnobPi / 4.0 && angle < 0.0) {
            newValue = 1.0;
        } else if (angle >= -kKnobPi / 2.0 && angle < -kKnobPi / 4.0) {
            newValue = 0.0;
        } else {
            // What is still negative lies just below the left side, where atan2 has wrapped round.
            // A full turn brings it to between 225 and 270 degrees, which gives the values from
            // 1/6 down to 0.
            if (angle < 0.0)
                angle += 2.0 * kKnobPi;
            newValue = static_cast<float>(1.0 - angle / (3.0 * kKnobPi / 2.0));
        }
    } else {
        double factor = 1.0;
        if (style != nullptr && style->HasFlag(CtrlKnobStyle::kOptXFineBehaviour)) {
            // Moving sideways from the press point slows the drag: at 100 pixels the factor is 1 /
            // (1 + 0.001 * 10000), about 0.09.
            const double dx = point.m_x - m_mouseDownPoint.m_x;
            factor = 1.0 / (1.0 + 0.001 * dx * dx);
        }
        // The scale is the number of pixels for the full travel: at 200, moving by 20 pixels
        // changes the value by 0.1. Since y grows downwards, an upward move gives a negative step,
        // and subtracting it raises the value.
        const double scale = style != nullptr ? (m_bFine ? style->m_dFineScale : style->m_dCoarseScale)
                                              : (m_bFine ? CtrlKnobStyle::kDefaultFineScale
                                                         : CtrlKnobStyle::kDefaultCoarseScale);
        // A skin's zero scale would make the value infinite or NaN: no step.
        const double step = scale != 0.0 ? (point.m_y - m_mouseLastPoint.m_y) * factor / scale : 0.0;
        // Steps are relative to the last point, so what is cut off at an end is forgotten and the
        // knob turns back as soon as the mouse does.
        newValue = KnobClamp01(m_dValue - step);
    }
    m_mouseLastPoint = point;
    SetValueAndSend(newValue, point, modifiers);
    return true;
}

bool CtrlKnob::OnMouseLButtonUp(const SPoint& point, int modifiers)
{
    VObjectRef<Ctrl> keep(this);
    // The modal state is given up before the report, so the listener can call SetValue in response
    // to the release. The test avoids clearing it when the knob no longer has it.
    if (IsModal())
        SetModalCtrl(nullptr);
    CtrlKnobStyle* style = GetKnobStyle();
    // A release outside the bounds ends the highlight; a release inside leaves it on.
    if (!point.IsInRect(0, 0, Width(), Height()) && style != nullptr && style->HasFlag(CtrlStyle::kHighlight))
        SetHighlighted(false);
    // Undoes the HideCursor of the press, under the same flag.
    if (style != nullptr && style->HasFlag(CtrlKnobStyle::kOptHideCursor))
        VMouse::ShowCursor();
    ReportWithPoint(CtrlEvent::kMouseLBU, point, modifiers);
    return true;
}

bool CtrlKnob::OnMouseLButtonDblClick(const SPoint& point, int modifiers)
{
    if (m_pListener != nullptr) {
        ReportWithPoint(CtrlEvent::kMouseLDC, point, modifiers);
        VMouse::ShowCursor();
    }
    return true;
}

bool CtrlKnob::OnMouseRButtonDown(const SPoint& point, int modifiers)
{
    // Without a listener the base class decides what a right click does.
    if (m_pListener == nullptr)
        return Ctrl::OnMouseRButtonDown(point, modifiers);
    ReportWithPoint(CtrlEvent::kMouseRBD, point, modifiers);
    return true;
}

bool CtrlKnob::OnMouseRButtonUp(const SPoint& point, int modifiers)
{
    if (m_pListener == nullptr)
        return Ctrl::OnMouseRButtonUp(point, modifiers);
    ReportWithPoint(CtrlEvent::kMouseRBU, point, modifiers);
    return true;
}

bool CtrlKnob::OnMouseWheel(const SPoint& point, float delta, int modifiers)
{
    // A knob without focus hands the wheel to its parent, so turning the wheel over it does not
    // change the value by accident.
    if (!IsFocused())
        return m_pParent != nullptr ? m_pParent->OnMouseWheel(point, delta, modifiers) : false;
    VObjectRef<Ctrl> keep(this);
    CtrlKnobStyle* style = GetKnobStyle();
    // With a style the wheel divides by the same scales as a drag. The fine state is the one left
    // by the last drag, since Shift is not examined here. A scale of 0 gives no step.
    const double scale = style != nullptr ? (m_bFine ? style->m_dFineScale : style->m_dCoarseScale)
                                          : (m_bFine ? kKnobWheelFine : kKnobWheelCoarse);
    const double step = scale != 0.0 ? delta / scale : 0.0;
    SetValueAndSend(KnobClamp01(m_dValue + step), point, modifiers);
    return true;
}

bool CtrlKnob::PointInActiveZone(const SPoint& point)
{
    CtrlKnobStyle* style = GetKnobStyle();
    const VRect* area = m_pStyle != nullptr ? m_pStyle->GetActiveAreaRect() : nullptr;
    const SRect reference = area != nullptr ? area->GetRect() : SRect(0, 0, Width(), Height());
    const int width = reference.m_size.m_width;
    const int height = reference.m_size.m_height;
    // Frames with an explicit length need not be square, so the whole rectangle is active instead
    // of a circle.
    if (style != nullptr && style->m_liLongDim > 0)
        return point.IsInRect(0, 0, width, height);
    // The circle touches the top and left edges of the area: for 40 by 60 the centre is (20, 20)
    // and the radius 20, so the lower 20 pixels do not react. Points on the rim count as inside.
    const double radius = std::min(width, height) / 2.0;
    const double cx = reference.m_origin.m_x + radius;
    const double cy = reference.m_origin.m_y + radius;
    const double dx = point.m_x - cx;
    const double dy = point.m_y - cy;
    return dx * dx + dy * dy <= radius * radius;
}

bool CtrlKnob::OnAnimate(VNotification*)
{
    // The phase wraps at 1, which is one full sine period in GetGUINotchPosition, so the wobble
    // runs on without a jump.
    m_fPhase += 0.01f;
    if (m_fPhase > 1.0f)
        m_fPhase -= 1.0f;
    const float target = IsHighlighted() ? 1.0f : 0.0f;
    // Covers a fifth of the remaining distance each tick, so a highlight rises 0.2, 0.36, 0.488
    // and so on, quickly at first and then ever more slowly.
    m_fHighlightLevel += 0.2f * (target - m_fHighlightLevel);
    // Flushes a level that has all but reached 0 to 0.
    m_fHighlightLevel = (m_fHighlightLevel + 0.0001f) - 0.0001f;
    Invalidate();
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

void CtrlKnob::Draw(IGraphicsContext& context)
{
    CtrlKnobStyle* style = GetKnobStyle();
    VImage* frames = style != nullptr ? style->m_pImNormal : nullptr;
    VImage* overlay = nullptr;
    // The highlight changes the picture in one of two ways: a short image is laid over the strip
    // with the level as its opacity, while a tall one replaces the strip at once.
    if (style != nullptr && m_fHighlightLevel > 0.0001f) {
        VImage* focused = style->m_pImFocused != nullptr ? style->m_pImFocused : frames;
        if (focused != nullptr) {
            // A tall focused image is a highlighted strip of its own.
            if (focused->Height() < 2 * focused->Width())
                overlay = focused;
            else
                frames = focused;
        }
    }
    if (style != nullptr && frames != nullptr) {
        const KnobStripFrames strip = DivideKnobStrip(frames, style->m_liLongDim);
        // An image of a single frame is drawn whole at the origin, whatever the value, and the
        // method ends there without the overlay or the base drawing.
        if (strip.count == 1) {
            context.DrawImage(frames, 0, 0);
            return;
        }
        if (strip.count > 1 && DrawStrip(context, style, frames, overlay)) {
            Ctrl::Draw(context, 0, 32767);
            return;
        }
    }
    // Reached without a knob style, without an image, or when the image is shorter than one frame.
    DrawVector(context, style);
    Ctrl::Draw(context, 0, 32767);
}

namespace {

// An image is blended by its alpha only when some pixel has less than full
// alpha: an opaque one, though its file format says it has transparency,
// is a strip drawn on the green key.
bool IsBlendedImage(const VImage* image)
{
    return image->HasTransparency() && !image->HasOnlyOpaquePixels();
}

void DrawKnobImage(IGraphicsContext& context, VImage* image, int width, int height, int sx, int sy, float opacity)
{
    // The opacity applies to blended images alone. Strips on the green key are drawn without it,
    // so a disabled knob does not dim them.
    if (IsBlendedImage(image))
        context.DrawImageWithAlpha(image, 0, 0, width, height, sx, sy, width, height, opacity);
    else
        context.DrawImageWithTransparency(image, 0, 0, width, height, sx, sy, kKnobKeyGreen);
}

} // namespace

bool CtrlKnob::DrawStrip(IGraphicsContext& context, CtrlKnobStyle* style, VImage* frames, VImage* overlay)
{
    const KnobStripFrames strip = DivideKnobStrip(frames, style->m_liLongDim);
    if (strip.count < 1)
        return false;
    const double position = GetGUINotchPosition();
    // By default positions 0 to 1 cover the whole strip, from the first frame to the last.
    double span = strip.count - 1;
    double start = 0.0;
    // A switch starts at its own frame and may use every nth one: with 5 positions, start 2 and
    // skip 3 the span is 4 * 3 = 12, so position 0.5 gives frame 2 + 6 = 8. A skip of 0 keeps the
    // full span.
    if (style->HasFlag(CtrlKnobStyle::kOptRotarySwitch)) {
        start = style->m_liSwitchStart;
        if (style->m_liSwitchSkip != 0)
            span = static_cast<double>(style->m_liSwitchCount - 1) * style->m_liSwitchSkip;
    }
    // Inverting flips the travel but not the start: in the same example position 0 gives frame 14
    // and position 1 gives frame 2.
    const double along = style->HasFlag(CtrlKnobStyle::kOptStripInverted) ? 1.0 - position : position;
    const float f = static_cast<float>(start + along * span);
    const float whole = std::trunc(f);
    // The limits are applied as floats first, so the cast cannot leave the int range whatever the
    // start and skip are. With 31 frames, 40 becomes 31 here and 30 in the next step.
    int index = static_cast<int>(std::max(-1.0f, std::min(whole, static_cast<float>(strip.count))));
    index = std::max(0, std::min(index, strip.count - 1));
    // How far the position lies towards the next frame. A negative f truncates towards 0 and would
    // give a negative fraction, hence the lower limit.
    const float fraction = std::max(0.0f, f - whole);
    // The last frame has no successor and stands in for it.
    const int next = index + 1 < strip.count ? index + 1 : index;

    const int fw = strip.frameWidth;
    const int fh = strip.frameHeight;
    const int sx = strip.vertical ? 0 : index * fw;
    const int sy = strip.vertical ? index * fh : 0;
    const float opacity = IsEnabled() ? 1.0f : 0.5f;

    // Drawn first so that the frame covers it, at the size of one frame.
    if (style->m_pImBackground != nullptr)
        DrawKnobImage(context, style->m_pImBackground, fw, fh, 0, 0, opacity);
    DrawKnobImage(context, frames, fw, fh, sx, sy, opacity);
    // Blends the next frame over this one by the fraction, so a small wobble moves smoothly: at
    // 12.3 frame 12 is drawn and frame 13 lies over it at 0.3. Images on the green key are not
    // blended and step from frame to frame.
    if (IsBlendedImage(frames) && style->HasFlag(CtrlKnobStyle::kOptNotchWobble))
        context.DrawImageWithAlpha(frames, 0, 0, fw, fh, strip.vertical ? 0 : next * fw,
                                   strip.vertical ? next * fh : 0, fw, fh, opacity * fraction);
    // A disabled knob shows no highlight, even while the level is still fading.
    if (overlay != nullptr && IsEnabled())
        context.DrawImageWithAlpha(overlay, 0, 0, fw, fh, 0, 0, fw, fh, m_fHighlightLevel);
    return true;
}

void CtrlKnob::DrawVector(IGraphicsContext& context, CtrlKnobStyle* style)
{
    const int width = Width();
    const int height = Height();
    const float radius = std::min(width, height) / 2.0f;
    // The half pixel is lost in the casts below: for 40 by 40 the radius is 20 and the centre
    // 20.5, so the circle starts at 0 with diameter 40.
    const float centreX = width / 2.0f + 0.5f;
    const float centreY = height / 2.0f + 0.5f;
    const int x = static_cast<int>(centreX - radius);
    const int y = static_cast<int>(centreY - radius);
    const int diameter = static_cast<int>(2.0f * radius);
    const SColour& fill = style != nullptr ? style->m_colFill : kKnobDefaultFill;
    if (fill.iAlpha() > 0)
        context.DrawEllipseSolid(x, y, diameter, diameter, fill);
    context.DrawEllipse(x, y, diameter, diameter, style != nullptr ? style->m_colBorder : kKnobBlack, eLineSolid,
                        1.0f);

    const double position = GetGUINotchPosition();
    // Position 0 points to 225 degrees at lower left, 0.5 straight up and 1 to -45 degrees at
    // lower right. The vector drag in OnMouseMove uses the inverse of this, so change both
    // together or the line stops following the mouse.
    const double theta = 5.0 * kKnobPi / 4.0 - position * 3.0 * kKnobPi / 2.0;

    VImage* needle = style != nullptr ? style->m_pImNeedle : nullptr;
    // The needle is a vertical strip of square frames, and an image wider than it is high is
    // ignored. The width test also protects the division below from 0.
    if (needle != nullptr && needle->Width() > 0 && needle->Height() >= needle->Width()) {
        const int side = needle->Width();
        const int count = needle->Height() / side;
        // The frame comes from the stored value, without the snapping, curve or wobble: with 11
        // frames, 0.5 gives frame 5. Truncation and limits together make any stored value a valid
        // index.
        int index = KnobTruncate((count - 1) * m_dValue);
        index = std::max(0, std::min(index, count - 1));
        // Half the difference in width centres the needle. A side of 20 in a knob 40 wide gives
        // -10, so the frame is drawn whole at (10, 10); a side of 60 gives 10, so its middle 40
        // pixels are cut out.
        const int offset = (side - width) / 2;
        if (offset < 0)
            context.DrawImage(needle, -offset, -offset, side, side, 0, index * side, side, side);
        else
            context.DrawImage(needle, 0, 0, width, height, offset, index * side + offset, width, height);
        return;
    }
    const int cx = static_cast<int>(width / 2.0f + 0.4f);
    const int cy = static_cast<int>(height / 2.0f + 0.4f);
    const int dx = static_cast<int>(std::cos(theta) * radius + 0.49);
    const int dy = static_cast<int>(std::sin(theta) * radius + 0.49);
    // The sine is subtracted because y grows downwards. For 40 by 40 at position 0.5 the line runs
    // from (20, 20) to (20, 0).
    context.DrawLine(cx, cy, cx + dx, cy - dy, style != nullptr ? style->m_colNotch : kKnobBlack, eLineSolid, 1.0f);
}

} // namespace VCtrl
