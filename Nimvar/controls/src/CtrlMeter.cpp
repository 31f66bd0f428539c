/*
 * Implements a dial that shows a number as a needle turning about a pivot, and the style that
 * holds its scale, geometry, colours and texts. SetValue limits a reading to the scale and only
 * marks the meter as dirty; OnAnimate turns that mark into a redraw request, and Draw clears it
 * once the whole meter is repainted. Positions are fractions of the control's size and angles are
 * in degrees, counted anticlockwise from the right. They become pixels and radians only while
 * drawing, so one style fits meters of different sizes. Without a meter style, built-in defaults
 * take the place of each setting.
 */
#include "VCtrl/CtrlMeter.h"

#include "VCtrl/IGraphicsContext.h"

#include "DefaultedAttributes.h"
#include "RetainedMember.h"

#include "VFoundation/VDictionary.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VXMLFile.h"

#include <algorithm>
#include <cmath>

namespace VCtrl {

V_DEFINE_CLASS(CtrlMeterStyle, CtrlStyle)
V_DEFINE_CLASS(CtrlMeter, Ctrl)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlMeter)

VString* CtrlMeterStyle::ms_pchImBackgroundTag = nullptr;
VString* CtrlMeterStyle::ms_pchImNeedleTag = nullptr;
VString* CtrlMeterStyle::ms_pchColNeedleTag = nullptr;
VString* CtrlMeterStyle::ms_pchColBackgroundTag = nullptr;
VString* CtrlMeterStyle::ms_pchColBorderTag = nullptr;
VString* CtrlMeterStyle::ms_pchColUnitsTag = nullptr;
VString* CtrlMeterStyle::ms_pchPivotXTag = nullptr;
VString* CtrlMeterStyle::ms_pchPivotYTag = nullptr;
VString* CtrlMeterStyle::ms_pchAngleStartTag = nullptr;
VString* CtrlMeterStyle::ms_pchAngleSizeTag = nullptr;
VString* CtrlMeterStyle::ms_pchRadiusTag = nullptr;
VString* CtrlMeterStyle::ms_pchRadiusStartTag = nullptr;
VString* CtrlMeterStyle::ms_pchMinTag = nullptr;
VString* CtrlMeterStyle::ms_pchMaxTag = nullptr;
VString* CtrlMeterStyle::ms_pchUnitsTag = nullptr;
VString* CtrlMeterStyle::ms_pchLeftRangeTextTag = nullptr;
VString* CtrlMeterStyle::ms_pchRightRangeTextTag = nullptr;
VString* CtrlMeterStyle::ms_pchUnitMarkingsTag = nullptr;

namespace {

const SColour kMeterBlack(0, 0, 0, 255);
const SColour kMeterWhite(255, 255, 255, 255);
constexpr double kMeterPi = 3.14159265358979323846;
// Smaller moves of the value do not redraw.
constexpr float kMeterValueEpsilon = 0.001f;

float MeterRadians(float degrees)
{
    // Works in double and narrows at the end; 135 degrees give about 2.356.
    return static_cast<float>(degrees * kMeterPi / 180.0);
}

// Truncates toward zero; a skin's extreme pivot or radius gives a far-off
// coordinate rather than an undefined conversion.
int MeterInt(float value)
{
    // Infinity and NaN become 0 because neither has an integer value. Finite input loses its
    // fraction: 12.9 gives 12 and -12.9 gives -12.
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::max(-1.0e6f, std::min(1.0e6f, value)));
}

// The point at an angle and a distance from the pivot.
SPoint MeterPoint(const SPoint& pivot, float distance, float angle)
{
    // The sine is subtracted because y grows downwards on the screen while angles turn
    // anticlockwise. From pivot (50, 100) and distance 80, 0 degrees gives (130, 100) and 90
    // degrees gives (50, 20).
    return SPoint(pivot.m_x + MeterInt(distance * std::cos(angle)), pivot.m_y - MeterInt(distance * std::sin(angle)));
}

// A grey of the colour (saturation 0, opaque) at a tenth of full alpha.
SColour MeterFaintGrey(const SColour& colour)
{
    SColour grey(colour);
    grey.fSetS(0.0f);
    grey.fSetAlpha(0.1f);
    return grey;
}

} // namespace

// ---------------------------------------------------------------------------
// The style

void CtrlMeterStyle::InitializeClass()
{
    // One tag is enough to tell that the set exists, since all are made together below.
    if (ms_pchImBackgroundTag != nullptr)
        return;
    size_t count = 0;
    const ClassString* tags = Tags(count);
    MakeClassStrings(tags, count);
}

void CtrlMeterStyle::UninitializeClass()
{
    size_t count = 0;
    const ClassString* tags = Tags(count);
    ReleaseClassStrings(tags, count);
}

const ClassString* CtrlMeterStyle::Tags(size_t& count)
{
    // Each row ties a static pointer to its text, and both creation and release walk this table. A
    // new tag needs a row here, or its pointer stays null.
    static const ClassString tags[] = {
        {&ms_pchImBackgroundTag, "imBackground"},
        {&ms_pchImNeedleTag, "imNeedle"},
        {&ms_pchColNeedleTag, "colNeedle"},
        {&ms_pchColBackgroundTag, "colBackground"},
        {&ms_pchColBorderTag, "colBorder"},
        {&ms_pchColUnitsTag, "colUnits"},
        {&ms_pchPivotXTag, "pivotX"},
        {&ms_pchPivotYTag, "pivotY"},
        {&ms_pchAngleStartTag, "angleStart"},
        {&ms_pchAngleSizeTag, "angleSize"},
        {&ms_pchRadiusTag, "radius"},
        {&ms_pchRadiusStartTag, "radiusStart"},
        {&ms_pchMinTag, "min"},
        {&ms_pchMaxTag, "max"},
        {&ms_pchUnitsTag, "units"},
        {&ms_pchLeftRangeTextTag, "leftRangeText"},
        {&ms_pchRightRangeTextTag, "rightRangeText"},
        {&ms_pchUnitMarkingsTag, "unitMarkings"},
    };
    count = sizeof(tags) / sizeof(tags[0]);
    return tags;
}

CtrlMeterStyle::CtrlMeterStyle(VImage* background, VImage* needle, const SColour& needleColour, uint32_t flags,
                               const SColour& backgroundColour, const SColour& borderColour, VClass* pClass)
    : CtrlStyle(pClass != nullptr ? pClass : TheClass(), flags), m_colNeedle(needleColour),
      m_colBackground(backgroundColour), m_colBorder(borderColour)
{
    // Either image may be null, as New shows. Without a background image the meter falls back to
    // the background and border colours.
    ExchangeRetained(m_pImBackground, background);
    ExchangeRetained(m_pImNeedle, needle);
}

CtrlMeterStyle::~CtrlMeterStyle()
{
    ReleaseRetained(m_pImBackground);
    ReleaseRetained(m_pImNeedle);
}

CtrlMeterStyle* CtrlMeterStyle::New()
{
    return new CtrlMeterStyle(nullptr, nullptr, kMeterBlack, 0, kMeterWhite, kMeterBlack);
}

void CtrlMeterStyle::SetBackgroundImage(VImage* image)
{
    ExchangeRetained(m_pImBackground, image);
}

void CtrlMeterStyle::SetNeedleImage(VImage* image)
{
    ExchangeRetained(m_pImNeedle, image);
}

const VString& CtrlMeterStyle::GetStringForFlag(uint32_t bit)
{
    if (bit == kUnitMarkings)
        return StringOrEmpty(ms_pchUnitMarkingsTag);
    return CtrlStyle::GetStringForFlag(bit);
}

void CtrlMeterStyle::SerializeAsXML(VXMLFile& file)
{
    CtrlStyle::SerializeAsXML(file);
    file.SerializeImageAttribute("imBackground", m_pImBackground);
    file.SerializeImageAttribute("imNeedle", m_pImNeedle);
    file.SerializeColourAttribute("colNeedle", m_colNeedle, kMeterBlack);
    file.SerializeColourAttribute("colBackground", m_colBackground, kMeterWhite);
    file.SerializeColourAttribute("colBorder", m_colBorder, kMeterBlack);
    file.SerializeColourAttribute("colUnits", m_colUnits, kMeterBlack);
    // The numeric defaults appear again in SetStyleFromDictionary and in the meter's fallbacks for
    // a null style. Change them in all three places, or a meter without a style would look
    // different from one with a default style.
    SerializeDefaultedNumber(file, "pivotX", m_fPivotX, 0.5f);
    SerializeDefaultedNumber(file, "pivotY", m_fPivotY, 1.0f);
    SerializeDefaultedNumber(file, "angleStart", m_fAngleStart, 135.0f);
    SerializeDefaultedNumber(file, "angleSize", m_fAngleSize, 90.0f);
    SerializeDefaultedNumber(file, "radius", m_fRadius, 1.0f);
    SerializeDefaultedNumber(file, "radiusStart", m_fRadiusStart, 0.0f);
    SerializeDefaultedNumber(file, "min", m_fMin, 0.0f);
    SerializeDefaultedNumber(file, "max", m_fMax, 1.0f);
    file.SerializeAttribute("units", m_units, VString::EmptyString());
    file.SerializeAttribute("leftRangeText", m_leftRangeText, VString::EmptyString());
    file.SerializeAttribute("rightRangeText", m_rightRangeText, VString::EmptyString());
}

VDictionary* CtrlMeterStyle::GetStyleAsDictionary()
{
    VDictionary* dictionary = CtrlStyle::GetStyleAsDictionary();
    AddMemberToDictionary(dictionary, m_pImBackground, ms_pchImBackgroundTag);
    AddMemberToDictionary(dictionary, m_pImNeedle, ms_pchImNeedleTag);
    AddMemberToDictionary(dictionary, m_colNeedle, ms_pchColNeedleTag);
    AddMemberToDictionary(dictionary, m_colBackground, ms_pchColBackgroundTag);
    AddMemberToDictionary(dictionary, m_colBorder, ms_pchColBorderTag);
    AddMemberToDictionary(dictionary, m_colUnits, ms_pchColUnitsTag);
    AddMemberToDictionary(dictionary, m_fPivotX, ms_pchPivotXTag);
    AddMemberToDictionary(dictionary, m_fPivotY, ms_pchPivotYTag);
    AddMemberToDictionary(dictionary, m_fAngleStart, ms_pchAngleStartTag);
    AddMemberToDictionary(dictionary, m_fAngleSize, ms_pchAngleSizeTag);
    AddMemberToDictionary(dictionary, m_fRadius, ms_pchRadiusTag);
    AddMemberToDictionary(dictionary, m_fRadiusStart, ms_pchRadiusStartTag);
    AddMemberToDictionary(dictionary, m_fMin, ms_pchMinTag);
    AddMemberToDictionary(dictionary, m_fMax, ms_pchMaxTag);
    AddMemberToDictionary(dictionary, m_units, ms_pchUnitsTag);
    AddMemberToDictionary(dictionary, m_leftRangeText, ms_pchLeftRangeTextTag);
    AddMemberToDictionary(dictionary, m_rightRangeText, ms_pchRightRangeTextTag);
    return dictionary;
}

void CtrlMeterStyle::SetStyleFromDictionary(const VDictionary* dictionary)
{
    // A null dictionary leaves the style untouched; it does not reset it to the defaults.
    if (dictionary == nullptr)
        return;
    CtrlStyle::SetStyleFromDictionary(dictionary);
    RestoreMemberFromDictionary(dictionary, m_pImBackground, ms_pchImBackgroundTag);
    RestoreMemberFromDictionary(dictionary, m_pImNeedle, ms_pchImNeedleTag);
    RestoreMemberFromDictionary(dictionary, m_colNeedle, ms_pchColNeedleTag, kMeterWhite);
    RestoreMemberFromDictionary(dictionary, m_colBackground, ms_pchColBackgroundTag, kMeterWhite);
    RestoreMemberFromDictionary(dictionary, m_colBorder, ms_pchColBorderTag, kMeterWhite);
    RestoreMemberFromDictionary(dictionary, m_colUnits, ms_pchColUnitsTag, kMeterBlack);
    RestoreMemberFromDictionary(dictionary, m_fPivotX, ms_pchPivotXTag, 0.5f);
    RestoreMemberFromDictionary(dictionary, m_fPivotY, ms_pchPivotYTag, 1.0f);
    RestoreMemberFromDictionary(dictionary, m_fAngleStart, ms_pchAngleStartTag, 135.0f);
    RestoreMemberFromDictionary(dictionary, m_fAngleSize, ms_pchAngleSizeTag, 90.0f);
    RestoreMemberFromDictionary(dictionary, m_fRadius, ms_pchRadiusTag, 1.0f);
    RestoreMemberFromDictionary(dictionary, m_fRadiusStart, ms_pchRadiusStartTag, 0.0f);
    RestoreMemberFromDictionary(dictionary, m_fMin, ms_pchMinTag, 0.0f);
    RestoreMemberFromDictionary(dictionary, m_fMax, ms_pchMaxTag, 1.0f);
    RestoreMemberFromDictionary(dictionary, m_units, ms_pchUnitsTag, "");
    RestoreMemberFromDictionary(dictionary, m_leftRangeText, ms_pchLeftRangeTextTag, "");
    RestoreMemberFromDictionary(dictionary, m_rightRangeText, ms_pchRightRangeTextTag, "");
}

// ---------------------------------------------------------------------------
// The meter

CtrlMeter::CtrlMeter(CtrlStyle* style, VClass* pClass) : Ctrl(pClass != nullptr ? pClass : TheClass(), style)
{
    // Needed because SetValue does not invalidate by itself: without the animation ticks a new
    // value would wait for some other cause to repaint the meter.
    SetNeedsAnimation(true);
}

CtrlMeter::~CtrlMeter() = default;

CtrlMeterStyle* CtrlMeter::GetMeterStyle() const
{
    // The constructor takes any CtrlStyle, so the kind is tested here. For another kind the result
    // is null, and the meter draws as if it had no style.
    if (m_pStyle != nullptr && m_pStyle->IsKindOfClass(CtrlMeterStyle::TheClass()))
        return static_cast<CtrlMeterStyle*>(m_pStyle);
    return nullptr;
}

bool CtrlMeter::Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener)
{
    return Ctrl::Init(id, rect, parent, listener);
}

float CtrlMeter::GetMin() const
{
    const CtrlMeterStyle* style = GetMeterStyle();
    return style != nullptr ? style->m_fMin : 0.0f;
}

float CtrlMeter::GetMax() const
{
    const CtrlMeterStyle* style = GetMeterStyle();
    return style != nullptr ? style->m_fMax : 1.0f;
}

SPoint CtrlMeter::GetPivotCoord() const
{
    const CtrlMeterStyle* style = GetMeterStyle();
    const float px = style != nullptr ? style->m_fPivotX : 0.5f;
    const float py = style != nullptr ? style->m_fPivotY : 1.0f;
    // The default fractions 0.5 and 1.0 put the pivot in the middle of the bottom edge: (100, 100)
    // in a meter of 200 by 100. Fractions outside 0 to 1 are accepted and place the pivot outside
    // the control.
    return SPoint(MeterInt(px * static_cast<float>(Width())), MeterInt(py * static_cast<float>(Height())));
}

float CtrlMeter::FloatValue() const
{
    return m_fValue;
}

void CtrlMeter::SetValue(float value)
{
    // A reading that is no number moves nothing.
    if (std::isnan(value))
        return;
    // Infinite readings pass the test above and end up at one end of the scale. With min 10 and
    // max 0 the limits are swapped for the clamp, so a reading of 12 becomes 10.
    const float low = GetMin();
    const float high = GetMax();
    // A reversed scale clamps to its own ends.
    value = std::max(std::min(low, high), std::min(std::max(low, high), value));
    // A move that is too small is not stored either, so slow changes add up against the last
    // accepted value: from 0.5, a reading of 0.5006 is dropped but 0.5012 is taken. The step is
    // absolute and does not grow with the scale. The negated test also turns away a difference
    // that is NaN.
    if (!(std::fabs(value - m_fValue) > kMeterValueEpsilon))
        return;
    m_fValue = value;
    // Only the mark is set, so several values between two ticks lead to one redraw request.
    m_bDirty = true;
}

bool CtrlMeter::OnAnimate(VNotification*)
{
    // The mark is not cleared here but in Draw, so the request is repeated on each tick until the
    // whole meter has been repainted.
    if (m_bDirty)
        Invalidate();
    return true;
}

float CtrlMeter::NeedleAngle() const
{
    const CtrlMeterStyle* style = GetMeterStyle();
    const float start = style != nullptr ? style->m_fAngleStart : 135.0f;
    const float size = style != nullptr ? style->m_fAngleSize : 90.0f;
    const float low = GetMin();
    const float high = GetMax();
    // Equal limits would divide by zero, so the needle then rests in the middle. On a reversed
    // scale both differences are negative and the fraction still runs from 0 at min to 1 at max.
    const float fraction = high == low ? 0.5f : (m_fValue - low) / (high - low);
    // The angle falls as the value rises, which turns the needle clockwise. With start 135 and
    // size 90, min points to 135 degrees, a quarter of the scale to 112.5 and max to 45.
    return start - fraction * size;
}

void CtrlMeter::Draw(IGraphicsContext& context)
{
    // A repaint of only part of the meter (a neighbour's damage reaching
    // into it) leaves the old needle in the rest: only a whole drawing
    // settles a moved value, else the next tick invalidates it all.
    const SRect& update = context.GetUpdateRect();
    // An update rectangle of zero size is taken to mean that everything is being drawn.
    const bool everything = update.m_size.m_width == 0 && update.m_size.m_height == 0;
    if (everything || update.ContainsRect(AbsRect()))
        m_bDirty = false;
    CtrlMeterStyle* style = GetMeterStyle();
    context.SaveState();
    // Ticks reach past the radius and the pivot may lie outside the meter, so the clip keeps the
    // drawing within its bounds.
    context.SetClipRect(0, 0, Width(), Height());
    // Later parts paint over earlier ones: the background has to come first, and the needle last
    // so that the markings do not cross it.
    DrawBackground(context, style);
    // A meter without a style shows its markings, whereas a style has to ask for them with the
    // flag.
    if (style == nullptr || style->HasFlag(CtrlMeterStyle::kUnitMarkings))
        DrawMarkings(context, style);
    DrawNeedle(context, style);
    context.RestoreState();
}

void CtrlMeter::DrawBackground(IGraphicsContext& context, CtrlMeterStyle* style)
{
    const int width = Width();
    const int height = Height();
    if (style == nullptr) {
        context.DrawRectSolid(0, 0, width, height, kMeterWhite);
        context.DrawRect(0, 0, width, height, kMeterBlack, eLineSolid, 1.0f);
        return;
    }
    // An image replaces both fill and border, and it is drawn even if the style turns default
    // drawing off.
    if (style->m_pImBackground != nullptr) {
        context.DrawImage(style->m_pImBackground, 0, 0);
        return;
    }
    // With no image and default drawing off, whatever lies behind the meter stays visible.
    if (style->HasFlag(CtrlStyle::kNoDefaultDrawing))
        return;
    context.DrawRectSolid(0, 0, width, height, style->m_colBackground);
    context.DrawRect(0, 0, width, height, style->m_colBorder, eLineSolid, 1.0f);
}

void CtrlMeter::DrawMarkings(IGraphicsContext& context, CtrlMeterStyle* style)
{
    const float start = style != nullptr ? style->m_fAngleStart : 135.0f;
    const float size = style != nullptr ? style->m_fAngleSize : 90.0f;
    const float radiusFraction = style != nullptr ? style->m_fRadius : 1.0f;
    // The radius is measured against the shorter side: a fraction of 1.0 gives 100 pixels in a
    // meter of 200 by 100. DrawNeedle uses the same rule, so needle and scale agree.
    const float radius = radiusFraction * static_cast<float>(std::min(Width(), Height()));
    const SPoint pivot = GetPivotCoord();
    const SColour tickColour = MeterFaintGrey(style != nullptr ? style->m_colNeedle : kMeterBlack);

    // The arc is described by the square around its circle and runs through the inner ends of the
    // ticks. With radius 100 and pivot (100, 100), arcRadius is 95, so the square starts at (5, 5)
    // and is 190 wide.
    const int arcRadius = MeterInt(radius * 0.95f);
    context.DrawArc(pivot.m_x - arcRadius, pivot.m_y - arcRadius, 2 * arcRadius, 2 * arcRadius, MeterRadians(start),
                    MeterRadians(start - size), SColour(0, 0, 0, 50), eLineSolid, 1.0f);

    // True only when a style exists, so the code it guards may use the style without another null
    // test.
    const bool texts = style != nullptr;
    if (texts) {
        context.SetFont(style->GetFont());
        if (!style->m_units.IsEmpty()) {
            // The units stand at the middle angle of the scale, at 0.8 of the radius. The box is
            // as wide as the meter and shifted left by half of that, which centres the text on the
            // point: for pivot (100, 100), radius 100 and the default angles it starts at (0, 20).
            const float middle = MeterRadians(start - size / 2.0f);
            const int left = pivot.m_x + MeterInt(radius * std::cos(middle) * 0.8f) - Width() / 2;
            const int top = pivot.m_y - MeterInt(std::sin(middle) * radius * 0.8f);
            context.DrawTextCentered(left, top, Width(), 12, style->m_units.Buffer(), style->m_colUnits);
        }
    }
    // The outer ends of the first and last tick are kept for the range texts, whose boxes are 20
    // wide and start 10 to the left, so that they are centred on the tick.
    SPoint outerFirst;
    SPoint outerLast;
    for (int i = 0; i <= 4; ++i) {
        // Five ticks cut the scale into quarters; with the default angles they stand at 135,
        // 112.5, 90, 67.5 and 45 degrees. They follow NeedleAngle's direction, so the first tick
        // marks min and the last one max.
        const float angle = MeterRadians(start - static_cast<float>(i) * size / 4.0f);
        const SPoint inner = MeterPoint(pivot, 0.95f * radius, angle);
        const SPoint outer = MeterPoint(pivot, 1.05f * radius, angle);
        context.DrawLine(inner.m_x, inner.m_y, outer.m_x, outer.m_y, tickColour, eLineSolid, 2.0f);
        if (i == 0)
            outerFirst = outer;
        if (i == 4)
            outerLast = outer;
    }
    if (!texts)
        return;
    if (!style->m_units.IsEmpty())
        context.DrawTextCentered(outerFirst.m_x - 10, outerFirst.m_y - 10, 20, 12, style->m_leftRangeText.Buffer(),
                                 style->m_colUnits);
    context.DrawTextCentered(outerLast.m_x - 10, outerLast.m_y - 10, 20, 12, style->m_rightRangeText.Buffer(),
                             style->m_colUnits);
}

void CtrlMeter::DrawNeedle(IGraphicsContext& context, CtrlMeterStyle* style)
{
    const float smaller = static_cast<float>(std::min(Width(), Height()));
    const float radius = (style != nullptr ? style->m_fRadius : 1.0f) * smaller;
    // A start fraction above 0 leaves a gap at the pivot: 0.2 in a meter of 200 by 100 starts the
    // needle 20 pixels out.
    const float startDistance = (style != nullptr ? style->m_fRadiusStart : 0.0f) * smaller;
    const SColour colour = style != nullptr ? style->m_colNeedle : kMeterBlack;
    const float angle = MeterRadians(NeedleAngle());
    const SPoint pivot = GetPivotCoord();
    const SPoint from = MeterPoint(pivot, startDistance, angle);
    const SPoint to = MeterPoint(pivot, radius, angle);
    context.DrawLine(from.m_x, from.m_y, to.m_x, to.m_y, colour, eLineSolid, 2.0f);
    // The same line again, 2 to the right and 4 down in a faint grey, gives the needle a shadow.
    // The shift is in pixels and does not grow with the meter.
    context.DrawLine(from.m_x + 2, from.m_y + 4, to.m_x + 2, to.m_y + 4, MeterFaintGrey(colour), eLineSolid, 2.0f);
}

} // namespace VCtrl
