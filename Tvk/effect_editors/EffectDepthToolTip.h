#pragma once
// What a smart knob's tip reads while its modulation ring is dragged: the
// depth of the selected source, signed, in percent of the range, not the
// value the knob stands at.

#include "VCtrl/ICtrlToolTipProvider.h"

namespace VCtrl {
class Ctrl;
}

class EffectDepthToolTip
{
public:
    // False unless the control is a smart knob whose ring is being dragged.
    static bool GetText(VCtrl::Ctrl* control, VString& text);
};

// The slot's mix: "Mix: 050%", or its depth while the ring is dragged.
class EffectMixToolTipProvider : public VCtrl::ICtrlToolTipProvider
{
public:
    void GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text, SRect& placement) override;
    static EffectMixToolTipProvider ms_defaultProvider;
};
