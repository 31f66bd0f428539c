/*
 * Formats the signed depth text for a knob whose ring is being dragged, and lets a mix tip
 * provider use it in place of the stock percentage text when it applies.
 */
#include "effect_editors/EffectDepthToolTip.h"

#include "editor/SmartKnob.h"

#include "VCtrl/ToolTipProviders.h"

#include "VFoundation/VCLocale.h"

#include <cmath>

EffectMixToolTipProvider EffectMixToolTipProvider::ms_defaultProvider;

bool EffectDepthToolTip::GetText(VCtrl::Ctrl* control, VString& text)
{
    auto* smart = dynamic_cast<SmartKnob*>(control);
    if (smart == nullptr || smart->GetDragMode() != SmartControl::eDragSecondary)
        return false;
    VFoundation::VCLocaleScope cLocale;
    const float depth = smart->GetValue(ISmartControl::eSecondary);
    // Rounds to the nearest whole percent and keeps the sign: -0.256 reads -26% and zero reads
    // +0%.
    text.Format("%s depth: %+d%%", control->GetDisplayName().Buffer(),
                static_cast<int>(std::lround(static_cast<double>(depth) * 100.0)));
    return true;
}

void EffectMixToolTipProvider::GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text,
                                              SRect& placement)
{
    if (!EffectDepthToolTip::GetText(request.GetCtrl(), text))
        VCtrl::ToolTipLongPercentageProvider::ms_defaultProvider.GetToolTipText(request, text, placement);
}
