/*
 * Builds the tool tip text for a control, with one provider class for each way of showing its
 * value. A request keeps its control retained while it exists; a provider reads the display name
 * and value from it, and leaves the text empty when there is no control. Most value providers work
 * in two stages: ValueTip supplies the name as a prefix, then an overload taking prefix and value
 * writes the final text. That second stage needs no control, only the prefix and the number.
 */
#include "VCtrl/ToolTipProviders.h"

#include "VCtrl/Ctrl.h"
#include "VCtrl/CtrlTextBox.h"

#include "VFoundation/VCLocale.h"

#include <cmath>

namespace VCtrl {

// Constructed in this order during static initialisation.
ToolTipNameProvider ToolTipNameProvider::ms_defaultProvider;
ToolTipFloatPercentageProvider ToolTipFloatPercentageProvider::ms_defaultProvider;
ToolTipLongPercentageProvider ToolTipLongPercentageProvider::ms_defaultProvider;
ToolTipDBProvider ToolTipDBProvider::ms_defaultProvider;
ToolTipDBUnityProvider ToolTipDBUnityProvider::ms_defaultProvider;
ToolTipDB12Provider ToolTipDB12Provider::ms_defaultProvider;
ToolTipPanProvider ToolTipPanProvider::ms_defaultProvider;
ToolTipBoolProvider ToolTipBoolProvider::ms_defaultProvider;
ToolTipPitchProvider ToolTipPitchProvider::ms_defaultProvider;
ToolTipDepthProvider ToolTipDepthProvider::ms_defaultProvider;
ToolTipTextProvider ToolTipTextProvider::ms_defaultProvider;
ToolTipMidiProvider ToolTipMidiProvider::ms_defaultProvider;
ToolTipATOLProvider ToolTipATOLProvider::ms_defaultProvider;

// Retains the control so that it outlives the request; the destructor releases that same
// reference. Null is allowed and is skipped in both places.
CToolTipProviderRequest::CToolTipProviderRequest(Ctrl* control, const SPoint& point, int modifiers, int reason)
    : m_pCtrl(control), m_liModifiers(modifiers), m_point(point), m_liReason(reason)
{
    if (m_pCtrl != nullptr)
        m_pCtrl->Retain();
}

CToolTipProviderRequest::~CToolTipProviderRequest()
{
    if (m_pCtrl != nullptr)
        m_pCtrl->Release();
}

namespace {

// "name: " from the control's display name.
void DisplayNamePrefix(const Ctrl& control, VString& prefix)
{
    // The name is an argument and not part of the format, so a percent sign in it is printed as it
    // stands. "Gain" becomes "Gain: ".
    prefix.Format("%s: ", control.GetDisplayName().Buffer());
}

// The shared shape of the value providers: empty without a control, else
// the prefix and the value's form.
template <class Format>
void ValueTip(const CToolTipProviderRequest& request, VString& text, Format format)
{
    // The callable receives the control and the finished prefix but not the text, which the
    // lambdas below capture by reference. It is not called without a control.
    Ctrl* control = request.GetCtrl();
    if (control == nullptr) {
        text = VString("");
        return;
    }
    VString prefix;
    DisplayNamePrefix(*control, prefix);
    format(*control, prefix);
}

// A format with one placeholder for the prefix, printing minus infinity in ASCII, as in "Gain:
// -oodB".
const char* const kMinusInfinityDB = "%s-oodB";

} // namespace

namespace {

// A password box shows its mask, never its text.
VString ShownTextOf(Ctrl& control)
{
    // The class check must come before the cast, which is only valid for a text box or a class
    // derived from it.
    if (control.IsKindOfClass(CtrlTextBox::TheClass()))
        return static_cast<CtrlTextBox&>(control).ShownText();
    return control.GetText();
}

} // namespace

void ToolTipNameProvider::GetToolTipText(const CToolTipProviderRequest& request, VString& text, SRect&)
{
    Ctrl* control = request.GetCtrl();
    text = control != nullptr ? control->GetDisplayName() : VString("");
}

void ToolTipTextProvider::GetToolTipText(const CToolTipProviderRequest& request, VString& text, SRect&)
{
    Ctrl* control = request.GetCtrl();
    text = control != nullptr ? ShownTextOf(*control) : VString("");
}

void ToolTipATOLProvider::GetToolTipText(const CToolTipProviderRequest& request, VString& text, SRect&)
{
    Ctrl* control = request.GetCtrl();
    if (control == nullptr) {
        text = VString("");
        return;
    }
    // ShownTextOf returns a temporary that lives until the end of this statement, so its buffer
    // outlasts the formatting.
    text.Format("%s - %s", control->GetDisplayName().Buffer(), ShownTextOf(*control).Buffer());
}

// Defines the request overload of a provider that shows a float. The lambda captures text but not
// this, so the overload it calls with prefix, value and text must be a static member of the named
// class.
#define VCTRL_FLOAT_VALUE_TIP(Name)                                                                  \
    void Name::GetToolTipText(const CToolTipProviderRequest& request, VString& text, SRect&)         \
    {                                                                                                \
        ValueTip(request, text,                                                                      \
                 [&text](Ctrl& control, const VString& prefix) {                                     \
                     GetToolTipText(prefix, control.FloatValue(), text);                             \
                 });                                                                                 \
    }

// Pan and bool are written out below instead, because pan also changes the placement and bool
// reads BoolValue.
VCTRL_FLOAT_VALUE_TIP(ToolTipFloatPercentageProvider)
VCTRL_FLOAT_VALUE_TIP(ToolTipLongPercentageProvider)
VCTRL_FLOAT_VALUE_TIP(ToolTipDBProvider)
VCTRL_FLOAT_VALUE_TIP(ToolTipDBUnityProvider)
VCTRL_FLOAT_VALUE_TIP(ToolTipDB12Provider)
VCTRL_FLOAT_VALUE_TIP(ToolTipPitchProvider)
VCTRL_FLOAT_VALUE_TIP(ToolTipDepthProvider)
VCTRL_FLOAT_VALUE_TIP(ToolTipMidiProvider)

#undef VCTRL_FLOAT_VALUE_TIP

void ToolTipPanProvider::GetToolTipText(const CToolTipProviderRequest& request, VString& text, SRect& placement)
{
    ValueTip(request, text, [&](Ctrl& control, const VString& prefix) {
        GetToolTipText(prefix, control.FloatValue(), text);
        // Set inside the callable, so the placement stays untouched when the request has no
        // control.
        placement.m_origin.m_y = 10;
    });
}

void ToolTipBoolProvider::GetToolTipText(const CToolTipProviderRequest& request, VString& text, SRect&)
{
    ValueTip(request, text,
             [&text](Ctrl& control, const VString& prefix) { GetToolTipText(prefix, control.BoolValue(), text); });
}

// ---- value forms

void ToolTipFloatPercentageProvider::GetToolTipText(const VString& prefix, float value, VString& text)
{
    // The scope object lives until the function returns, so the formatting takes place inside it.
    // The forms that print decimals open one; those that print whole numbers or words do not.
    VFoundation::VCLocaleScope cLocale;
    const float percent = value * 100.0f;
    // A value of 0.5 gives "50.00%". Nothing is clamped, so 1.5 gives "150.00%".
    text.Format("%s%0.02f%%", prefix.Buffer(), static_cast<double>(percent));
}

void ToolTipLongPercentageProvider::GetToolTipText(const VString& prefix, float value, VString& text)
{
    const float percent = value * 100.0f;
    // The cast cuts the fraction off and the number is padded to three digits: 0.125 is 12.5
    // percent and shows as "012%".
    text.Format("%s%03d%%", prefix.Buffer(), static_cast<int>(percent));
}

void ToolTipDBProvider::GetToolTipText(const VString& prefix, float value, VString& text)
{
    // At the first limit the logarithm is -37.1908, and times 120 / 4.4629 that is -1000. This
    // test keeps zero and negative values away from the logarithm.
    VFoundation::VCLocaleScope cLocale;
    // Where the law gives -1000 dB: no logarithm of zero is taken.
    if (value <= std::exp(-37.19083333333334) / 1.25) {
        text.Format(kMinusInfinityDB, prefix.Buffer());
        return;
    }
    // A value of 0.8 makes the product 1 and shows "0.00dB"; 1.0 shows "6.00dB".
    const float db = static_cast<float>(std::log(1.25 * value) * 6.0 / 4.4629 * 20.0);
    // This is the cut that decides for small positive values: it takes effect below roughly 0.019,
    // far above the first limit.
    if (db < -100.0f)
        text.Format(kMinusInfinityDB, prefix.Buffer());
    else
        text.Format("%s%0.2fdB", prefix.Buffer(), static_cast<double>(db));
}

void ToolTipDBUnityProvider::GetToolTipText(const VString& prefix, float value, VString& text)
{
    VFoundation::VCLocaleScope cLocale;
    // Twenty times -50 is -1000, so this limit plays the same part as in the previous form. A
    // value of 1 shows "0.00dB", and the -100 cut below falls at exp(-5), about 0.0067.
    if (value <= std::exp(-50.0)) {
        text.Format(kMinusInfinityDB, prefix.Buffer());
        return;
    }
    const float db = static_cast<float>(20.0 * std::log(static_cast<double>(value)));
    if (db < -100.0f)
        text.Format(kMinusInfinityDB, prefix.Buffer());
    else
        text.Format("%s%0.2fdB", prefix.Buffer(), static_cast<double>(db));
}

void ToolTipDB12Provider::GetToolTipText(const VString& prefix, float value, VString& text)
{
    VFoundation::VCLocaleScope cLocale;
    // Values from 0 to 1 give gains from 0.25 to 4, so the logarithm does not meet zero and no
    // infinity case is needed. They show as "-12.04dB" and "12.04dB", with "0.00dB" at 0.5.
    const float gain = static_cast<float>(std::pow(2.0, (static_cast<double>(value) - 0.5) * 4.0));
    const float db = static_cast<float>(20.0 * std::log10(static_cast<double>(gain)));
    text.Format("%s%0.2fdB", prefix.Buffer(), static_cast<double>(db));
}

void ToolTipPanProvider::GetToolTipText(const VString& prefix, float value, VString& text)
{
    // Held to 0 to 1 first, so the balance stays within -100 to 100.
    const float held = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    // The cast truncates toward zero, which widens the centre: 0.503 gives 0.6, then 0, and shows
    // "C". A value of 0.25 gives -50 and shows " 50% L", the side letter replacing the sign.
    const int balance = static_cast<int>(held * 200.0f - 100.0f);
    if (balance == 0)
        text.Format("%sC", prefix.Buffer());
    else if (balance < 0)
        text.Format("%s%3d%% L", prefix.Buffer(), -balance);
    else
        text.Format("%s%3d%% R", prefix.Buffer(), balance);
}

void ToolTipBoolProvider::GetToolTipText(const VString& prefix, bool value, VString& text)
{
    text.Format("%s%s", prefix.Buffer(), value ? "On" : "Off");
}

void ToolTipPitchProvider::GetToolTipText(const VString& prefix, float value, VString& text)
{
    VFoundation::VCLocaleScope cLocale;
    // Maps 0 to 1 onto -12 to 12. The plus flag prints a sign for zero and positive results as
    // well, so 0.5 shows "+0.00 semitones".
    const float semitones = value * 24.0f - 12.0f;
    text.Format("%s%+0.02f semitones", prefix.Buffer(), static_cast<double>(semitones));
}

void ToolTipDepthProvider::GetToolTipText(const VString& prefix, float value, VString& text)
{
    // Maps 0 to 1 onto -100 to 100. The width of four includes the sign: 0.75 shows "+050%" and 0
    // shows "-100%".
    const float depth = (value + value - 1.0f) * 100.0f;
    text.Format("%s%+04d%%", prefix.Buffer(), static_cast<int>(depth));
}

void ToolTipMidiProvider::GetToolTipText(const VString& prefix, float value, VString& text)
{
    // The fraction is cut off and the result padded to three digits, so 0.5 shows "064".
    const float note = value * 128.0f;
    text.Format("%s%03d", prefix.Buffer(), static_cast<int>(note));
}

} // namespace VCtrl
