/*
 * Turns a control's current value into the text of its tool tip. A request passes through
 * EditorValueTip, which builds the label from the control's display name and hands it, with the
 * value, to a small lambda that formats the rest. The decibel and filter-type texts sit in static
 * overloads that take a ready prefix, so they can also be produced without a request or a control.
 * Text is written into the caller's string and nothing is kept between calls.
 */
#include "editor/EditorToolTipProviders.h"

#include "effects/Convertor.h"

#include "VCtrl/Ctrl.h"

#include "VFoundation/VCLocale.h"

#include <algorithm>
#include <cmath>

ToolTipDB15Provider ToolTipDB15Provider::ms_defaultProvider;
ToolTipDB15ProviderRight ToolTipDB15ProviderRight::ms_defaultProvider;
ToolTipFilterTypeProvider ToolTipFilterTypeProvider::ms_defaultProvider;
ToolTipCoarsePitchProvider ToolTipCoarsePitchProvider::ms_defaultProvider;
ToolTipFinePitchProvider ToolTipFinePitchProvider::ms_defaultProvider;
ToolTipOffPercentageProvider ToolTipOffPercentageProvider::ms_defaultProvider;
ToolTipPreDelayProvider ToolTipPreDelayProvider::ms_defaultProvider;
ToolTipTimestretchProvider ToolTipTimestretchProvider::ms_defaultProvider;

namespace {

// Empty without a control; else the label from the display name and the
// control's value handed to the form.
template <class Form>
void EditorValueTip(const VCtrl::CToolTipProviderRequest& request, VString& text, const char* labelFormat, Form form)
{
    VCtrl::Ctrl* control = request.GetCtrl();
    if (control == nullptr) {
        text = VString("");
        return;
    }
    VString label;
    label.Format(labelFormat, control->GetDisplayName().Buffer());
    form(label, control->FloatValue());
}

} // namespace

// The placement rectangle stays as the caller passed it, here and in the providers below.
void ToolTipDB15Provider::GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text, SRect&)
{
    // The inner call picks the static overload by its arguments, which is why the lambda needs no
    // this.
    EditorValueTip(request, text, "%s: ", [&text](const VString& label, float v) { GetToolTipText(label, v, text); });
}

void ToolTipDB15Provider::GetToolTipText(const VString& prefix, float value, VString& text)
{
    // Lives to the end of the function, so the %0.2f below is formatted in the C locale, with a
    // point as decimal separator.
    VFoundation::VCLocaleScope cLocale;
    const float amplitude = Convertor::ConvertGainToAmpScaling(value);
    // Handled before the logarithm, since log10 of zero is minus infinity. The limit of 1e-6
    // corresponds to -120 dB.
    if (std::fabs(amplitude) < 1e-6f) {
        text.Format("%s-oodB", prefix.Buffer());
        return;
    }
    const float db = 20.0f * std::log10(amplitude);
    // Written as a negated comparison so that NaN, which log10 gives for a negative amplitude,
    // also ends up as "-oodB". An amplitude of 0.5 gives "-6.02dB"; 0.000005 gives about -106 dB
    // and falls under the limit.
    if (!(db >= -100.0f))
        text.Format("%s-oodB", prefix.Buffer());
    else
        text.Format("%s%0.2fdB", prefix.Buffer(), static_cast<double>(db));
}

void ToolTipFilterTypeProvider::GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text, SRect&)
{
    EditorValueTip(request, text, "%s: ",
                   [&text](const VString& label, float v) { GetToolTipText(label, v, text, false); });
}

void ToolTipFilterTypeProvider::GetToolTipText(const VString& prefix, float value, VString& text, bool shortForm)
{
    const double v = value;
    // Equals 2v for v in 0..1 and stays at 0 below and 2 above that range, so the shares need no
    // separate clamp. 0 is full low-pass, 1 full band-pass, 2 full high-pass.
    const double b = std::fabs(v) + 1.0 - std::fabs(v - 1.0);
    const int lp = static_cast<int>(std::floor(100.0 * (1.0 - std::min(b, 1.0))));
    // The root makes the band-pass share rise faster than the others fall: v = 0.25 gives b = 0.5
    // and so LP 50, BP 70, HP 0. The max keeps the root's argument from going below zero.
    const int bp = static_cast<int>(std::floor(100.0 * std::sqrt(std::max(0.0, 1.0 - std::fabs(1.0 - b)))));
    const int hp = static_cast<int>(std::floor(100.0 * (std::max(b, 1.0) - 1.0)));
    const char* p = prefix.Buffer();
    // Low-pass needs b below 1 and high-pass b above 1, so the two are never both non-zero. The
    // tests use the floored percentages, so a share under 1% counts as absent. For v = 0.25 the
    // long form reads "LP:050% BP:070% HP:000%" and the short one "L:50% B:70%".
    if (!shortForm)
        text.Format("%sLP:%03d%% BP:%03d%% HP:%03d%%", p, lp, bp, hp);
    else if (lp != 0 && bp == 0 && hp == 0)
        text.Format("%sLP:%d%%", p, lp);
    else if (lp != 0 && bp != 0)
        text.Format("%sL:%d%% B:%d%%", p, lp, bp);
    else if (lp == 0 && bp != 0 && hp == 0)
        text.Format("%sBP:%d%%", p, bp);
    else if (lp == 0 && bp != 0 && hp != 0)
        text.Format("%sB:%d%% H:%d%%", p, bp, hp);
    else if (lp == 0 && bp == 0 && hp != 0)
        text.Format("%sHP:%d%%", p, hp);
    else
        text.Format("%sL:%d%% B:%d%% H:%d%%", p, lp, bp, hp);
}

void ToolTipCoarsePitchProvider::GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text, SRect&)
{
    EditorValueTip(request, text, "%s :", [&text](const VString& label, float v) {
        VFoundation::VCLocaleScope cLocale;
        text.Format("%s%+0.02f%s", label.Buffer(), Convertor::ConvertNormalisedValueToPitch(v), " semitones");
    });
}

void ToolTipFinePitchProvider::GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text, SRect&)
{
    EditorValueTip(request, text, "%s :", [&text](const VString& label, float v) {
        // Narrowing to float before the truncation lets a product such as 28.9999999 become 29
        // rather than 28. Other fractions are cut toward zero, so 12.5 shows as "+12" and -12.5 as
        // "-12".
        const float scaled = static_cast<float>(Convertor::ConvertNormalisedValueToPitchInCents(v) * 100.0);
        text.Format("%s%+03d%s", label.Buffer(), static_cast<int>(std::trunc(scaled)), " cents");
    });
}

void ToolTipOffPercentageProvider::GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text, SRect&)
{
    EditorValueTip(request, text, "%s: ", [&text](const VString& label, float v) {
        // The fraction of a percent is dropped, so 0.509 shows "050%". Zero, negative values and
        // NaN all take the "Off!" branch.
        if (v > 0.0f)
            text.Format("%s%03d%%", label.Buffer(), static_cast<int>(v * 100.0f));
        else
            text.Format("%sOff!", label.Buffer());
    });
}

void ToolTipPreDelayProvider::GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text, SRect&)
{
    EditorValueTip(request, text, "%s :", [&text](const VString& label, float v) {
        const int msec = Convertor::ConvertNormalisedValueToPreDelayInMsec(v);
        // From 1000 on, integer division leaves whole seconds, so 1500 shows "1 sec". Shorter
        // times are padded to three digits: 50 shows "050 msec".
        if (msec > 999)
            text.Format("%s%d%s", label.Buffer(), msec / 1000, " sec");
        else
            text.Format("%s %03d%s", label.Buffer(), msec, " msec");
    });
}

void ToolTipTimestretchProvider::GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text, SRect&)
{
    // The empty form leaves the text alone when there is a control; without one, EditorValueTip
    // still empties it.
    EditorValueTip(request, text, "%s :", [](const VString&, float) {});
}
