/*
 * Keeps one number both as a value and as a position between two bounds, and shows it as text that
 * can be typed over, dragged or wheeled. Typed text goes through SetText to SetValue, which clamps
 * it and derives the position. Mouse input runs the other way: it changes the position, and
 * PositionMoved derives the value. Either way a changed value ends in UpdateDisplay, which formats
 * it for the base text box. A drag needs a button press first, because the press makes the box
 * modal and records the point that moves are measured from.
 */
#include "VCtrl/CtrlValueBox.h"

#include "RetainedMember.h"

#include "application/VMouse.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace VCtrl {

using VApplication::VMouse;

V_DEFINE_CLASS(CtrlValueBox, CtrlTextBox)

CtrlTextBoxStyle* CtrlValueBox::ms_defaultValueBoxStyle = nullptr;
VMouseCursor* CtrlValueBox::ms_defaultCursor = nullptr;

namespace {

constexpr double kValueBoxMinimumRange = 1e-8;
constexpr int kValueTextBytes = 64;
constexpr double kValueBoxWheelStep = 5.0;

// Rounded half away from zero, kept inside int.
int ValueBoxRoundedInt(double value)
{
    const double rounded = std::round(value);
    // Written as a negated test so that NaN, which fails every comparison, also lands here and
    // never reaches the cast.
    if (!(rounded > static_cast<double>(INT_MIN)))
        return INT_MIN;
    if (!(rounded < static_cast<double>(INT_MAX)))
        return INT_MAX;
    return static_cast<int>(rounded);
}

} // namespace

void CtrlValueBox::IntValueToText::ConvertToText(double value, char* buffer, int32_t bufferSize)
{
    if (buffer == nullptr || bufferSize <= 0)
        return;
    std::snprintf(buffer, static_cast<size_t>(bufferSize), "%i", ValueBoxRoundedInt(value));
}

double CtrlValueBox::TextToIntValue::ConvertFromText(const char* text)
{
    if (text == nullptr)
        return 0.0;
    // atoi without its undefined overflow.
    const long value = std::strtol(text, nullptr, 10);
    // The clamp matters where long is wider than int. Text after the digits is ignored, so "12abc"
    // gives 12, and text without a leading number gives 0.
    return static_cast<double>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

void CtrlValueBox::InitializeClass()
{
    if (ms_defaultCursor != nullptr)
        return;
    VMouseCursor* arrow = VMouseCursor::SystemCursor(0);
    ExchangeRetained(ms_defaultCursor, arrow);
}

void CtrlValueBox::UninitializeClass()
{
    ReleaseRetained(ms_defaultValueBoxStyle);
    ReleaseRetained(ms_defaultCursor);
}

CtrlTextBoxStyle* CtrlValueBox::GetDefaultValueBoxStyle()
{
    // Built on the first request; later calls hand out the same object, so a change made through
    // one caller is seen by the others.
    if (ms_defaultValueBoxStyle == nullptr) {
        const SColour black(0, 0, 0, 255);
        const SColour white(255, 255, 255, 255);
        ms_defaultValueBoxStyle = new CtrlTextBoxStyle(black, black, white, black, nullptr, nullptr, nullptr, 0,
                                                       CtrlTextBoxStyle::kCenteredText |
                                                           CtrlTextBoxStyle::kOptEditable);
    }
    return ms_defaultValueBoxStyle;
}

CtrlValueBox::CtrlValueBox(CtrlTextBoxStyle* style, VClass* pClass)
    : CtrlTextBox(style, pClass != nullptr ? pClass : TheClass())
{
    if (GetStyle() == nullptr)
        SetStyle(GetDefaultValueBoxStyle());
}

CtrlValueBox::~CtrlValueBox() = default;

bool CtrlValueBox::Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener)
{
    const bool result = CtrlTextBox::Init(id, rect, parent, listener);
    // SetValue refreshes the text only when the value changes, so the starting value has to be
    // shown here.
    UpdateDisplay();
    return result;
}

void CtrlValueBox::Draw(IGraphicsContext& context)
{
    CtrlTextBox::Draw(context);
}

void CtrlValueBox::UpdateDisplay()
{
    char buffer[kValueTextBytes] = {};
    if (m_pValueToText != nullptr) {
        m_pValueToText->ConvertToText(m_dValue, buffer, kValueTextBytes);
        // A converter may fill the whole buffer, so the end is forced here.
        buffer[kValueTextBytes - 1] = '\0';
    } else {
        // '.' whatever the host's locale: what is shown can be typed back.
        const auto result = std::to_chars(buffer, buffer + kValueTextBytes - 1, m_dValue, std::chars_format::fixed,
                                          static_cast<int>(m_ucDecimals));
        *(result.ec == std::errc() ? result.ptr : buffer) = '\0';
    }
    // The base version is named on purpose: this class's SetText would parse the shown text back
    // into the value. With two decimals, 0.126 would then turn into 0.13.
    CtrlTextBox::SetText(buffer);
    Invalidate();
}

bool CtrlValueBox::SetText(const char* text)
{
    double value = m_pTextToValue != nullptr ? m_pTextToValue->ConvertFromText(text) : ConvertTextToDouble(text);
    // "nan" is no number: the box keeps what it had.
    if (std::isnan(value))
        return true;
    // Moves the nearer bound out to the typed value, so that the clamp in SetValue leaves it
    // alone: typing 12 into a range of 0 to 10 makes it 0 to 12. In a reversed range, such as 10
    // to 0, the same 12 moves m_dMinimum instead.
    if (m_bExtendRange) {
        if (m_dMinimum <= m_dMaximum) {
            if (value < m_dMinimum)
                m_dMinimum = value;
            else if (value > m_dMaximum)
                m_dMaximum = value;
        } else {
            if (value > m_dMinimum)
                m_dMinimum = value;
            else if (value < m_dMaximum)
                m_dMaximum = value;
        }
    }
    SetValue(value);
    return true;
}

void CtrlValueBox::SetMinMax(double minimum, double maximum)
{
    // SetValue divides by the distance between the bounds, so bounds that nearly coincide are
    // spread: 5 and 5 become 5 and 6. A minimum above the maximum is kept and gives a reversed
    // range.
    if (std::fabs(minimum - maximum) < kValueBoxMinimumRange)
        maximum = minimum + 1.0;
    m_dMinimum = minimum;
    m_dMaximum = maximum;
    // Fits the current value into the new bounds and recomputes its position.
    SetValue(m_dValue);
}

void CtrlValueBox::SetValue(double value)
{
    if (std::isnan(value))
        return;
    // std::clamp needs its bounds in order, which a reversed range does not give.
    const double low = std::min(m_dMinimum, m_dMaximum);
    const double high = std::max(m_dMinimum, m_dMaximum);
    value = std::clamp(value, low, high);
    // Set even when the value stays the same, because SetMinMax may have moved the bounds around
    // it. The signs cancel in a reversed range: 2 in 10 to 0 gives -8 / -10, or 0.8.
    m_dPosition = (value - m_dMinimum) / (m_dMaximum - m_dMinimum);
    if (value != m_dValue) {
        m_dValue = value;
        UpdateDisplay();
    }
}

void CtrlValueBox::SetValue(float value)
{
    SetValue(static_cast<double>(value));
}

void CtrlValueBox::SetValue(int value)
{
    SetValue(static_cast<double>(value));
}

void CtrlValueBox::SetValue01(double position)
{
    // The position is stored as given, so keeping it within 0 to 1 is up to the caller. On a range
    // of 20 to 40, 0.25 gives 25.
    m_dPosition = position;
    const double value = m_dMinimum + (m_dMaximum - m_dMinimum) * position;
    if (value != m_dValue) {
        m_dValue = value;
        UpdateDisplay();
    }
}

float CtrlValueBox::FloatValue() const
{
    return static_cast<float>(m_dValue);
}

double CtrlValueBox::DoubleValue() const
{
    return m_dValue;
}

int CtrlValueBox::IntValue() const
{
    return ValueBoxRoundedInt(m_dValue);
}

const VString* CtrlValueBox::StringValue() const
{
    return &GetText();
}

void CtrlValueBox::SetIntMode()
{
    // Both converters change together so that shown and typed text agree. The stored value stays a
    // double: 2.6 is shown as 3, while DoubleValue still returns 2.6.
    m_pValueToText = &m_intValueToText;
    m_pTextToValue = &m_textToIntValue;
}

void CtrlValueBox::SetDragCursor()
{
    CtrlTextBoxStyle* style = GetTextBoxStyle();
    VMouseCursor* cursor = style != nullptr && style->m_pCursor != nullptr ? style->m_pCursor : ms_defaultCursor;
    if (cursor != nullptr)
        VMouse::SetCursor(cursor);
}

bool CtrlValueBox::PositionMoved(double previous)
{
    // The caller has already changed m_dPosition and passes the one from before. A push past a
    // bound is clamped back, so at 1.0 a further move up returns false and OnMouseMove sends
    // nothing.
    m_dPosition = std::clamp(m_dPosition, 0.0, 1.0);
    if (m_dPosition == previous)
        return false;
    const double value = m_dMinimum + (m_dMaximum - m_dMinimum) * m_dPosition;
    if (value != m_dValue) {
        m_dValue = value;
        UpdateDisplay();
    }
    Invalidate();
    return true;
}

bool CtrlValueBox::OnMouseLButtonDown(const SPoint& point, int modifiers)
{
    if (!IsEnabled())
        return true;
    if (HasStyleFlag(CtrlTextBoxStyle::kOptSingleClickEdit) && HasStyleFlag(CtrlTextBoxStyle::kOptEditable))
        StartEdit();
    else
        Ctrl::SetModalCtrl(this);
    m_dragPoint = point;
    NotifyAt(CtrlEvent::kMouseLBD, point, modifiers);
    return true;
}

bool CtrlValueBox::OnMouseMove(const SPoint& point, int modifiers)
{
    if (!IsEnabled())
        return false;
    if (IsToolTipEnabled())
        UpdateToolTip(nullptr);
    // Only the control that a press made modal is dragged; other moves belong to the base class.
    if (!HasStyleFlag(CtrlTextBoxStyle::kDragable) || Ctrl::ModalCtrl() != this)
        return CtrlTextBox::OnMouseMove(point, modifiers);
    SetDragCursor();
    if (m_bFineByShift)
        m_bFine = (modifiers & kModifierShift) != 0;
    const double previous = m_dPosition;
    // Moving up lowers y and so raises the position: 10 pixels up at a scale of 200 adds 0.05.
    m_dPosition -= (point.m_y - m_dragPoint.m_y) / static_cast<double>(m_bFine ? m_fFineScale : m_fScale);
    // Each move is measured from the last one, so switching the fine scale in mid-drag affects
    // only the movement that follows.
    m_dragPoint = point;
    if (PositionMoved(previous) && !HasStyleFlag(CtrlTextBoxStyle::kOptNoDragSendValue))
        NotifyAt(CtrlEvent::kCtrlValCh, point, modifiers);
    return true;
}

bool CtrlValueBox::OnMouseLButtonUp(const SPoint& point, int modifiers)
{
    if (!IsEnabled())
        return true;
    NotifyAt(CtrlEvent::kMouseLBU, point, modifiers);
    Ctrl::SetModalCtrl(nullptr);
    // Sent once, at the release.
    if (HasStyleFlag(CtrlTextBoxStyle::kOptNoDragSendValue))
        NotifyAt(CtrlEvent::kCtrlValCh, point, modifiers);
    return true;
}

bool CtrlValueBox::OnMouseLButtonDblClick(const SPoint& point, int modifiers)
{
    if (HasStyleFlag(CtrlTextBoxStyle::kOptEditable))
        return CtrlTextBox::OnMouseLButtonDblClick(point, modifiers);
    NotifyAt(CtrlEvent::kMouseLDC, point, modifiers);
    return true;
}

bool CtrlValueBox::OnMouseRButtonDown(const SPoint& point, int modifiers)
{
    if (!IsEnabled())
        return true;
    // The right button is the fine drag only when Shift does not already select the fine scale.
    // OnMouseRButtonUp makes the same choice, so the two stay paired.
    if (m_bFineByShift)
        return Ctrl::OnMouseRButtonDown(point, modifiers);
    Ctrl::SetModalCtrl(this);
    m_dragPoint = point;
    m_bFine = true;
    NotifyAt(CtrlEvent::kMouseRBD, point, modifiers);
    return true;
}

bool CtrlValueBox::OnMouseRButtonUp(const SPoint& point, int modifiers)
{
    if (!IsEnabled())
        return true;
    bool handled = true;
    if (m_bFineByShift) {
        handled = Ctrl::OnMouseRButtonUp(point, modifiers);
    } else {
        Ctrl::SetModalCtrl(nullptr);
        m_bFine = false;
    }
    if (HasStyleFlag(CtrlTextBoxStyle::kOptNoDragSendValue))
        NotifyAt(CtrlEvent::kCtrlValCh, point, modifiers);
    return handled;
}

bool CtrlValueBox::OnMouseWheel(const SPoint& point, float delta, int modifiers)
{
    if (IsToolTipEnabled())
        UpdateToolTip(nullptr);
    if (!IsEnabled() || !HasStyleFlag(CtrlTextBoxStyle::kDragable))
        return false;
    SetDragCursor();
    if (m_bFineByShift)
        m_bFine = (modifiers & kModifierShift) != 0;
    const double previous = m_dPosition;
    // One unit of delta counts like a drag of five pixels: at a scale of 200 it adds 0.025.
    m_dPosition += kValueBoxWheelStep * static_cast<double>(delta) / (m_bFine ? m_fFineScale : m_fScale);
    PositionMoved(previous);
    // A wheel step has no release to wait for, so the value is sent at once, whatever
    // kOptNoDragSendValue says and even when a bound stopped the move.
    NotifyAt(CtrlEvent::kCtrlValCh, point, modifiers);
    return true;
}

} // namespace VCtrl
