#pragma once
// The editor's tool-tip providers for values on the instrument's own scales:
// gains in decibels, the morphing filter type, pitch, "Off!" percentages and
// pre-delay times. One shared instance per class, attached by panels; a
// control never owns its provider.

#include "VCtrl/ICtrlToolTipProvider.h"

#include "VFoundation/VString.h"

class ToolTipDB15Provider : public VCtrl::ICtrlToolTipProvider
{
public:
    void GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text, SRect& placement) override;
    // The decibel text of a normalised gain after the prefix; also the
    // editor's decibel formatter.
    static void GetToolTipText(const VString& prefix, float value, VString& text);
    static ToolTipDB15Provider ms_defaultProvider;
};

// The decibel text, with the tip to the right of the control.
class ToolTipDB15ProviderRight : public ToolTipDB15Provider
{
public:
    EToolTipPosition GetToolTipPosition() const override { return eRightMiddle; }
    static ToolTipDB15ProviderRight ms_defaultProvider;
};

class ToolTipFilterTypeProvider : public VCtrl::ICtrlToolTipProvider
{
public:
    void GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text, SRect& placement) override;
    // The low-, band- and high-pass shares of the morph; the short form
    // leaves out the shares that are zero.
    static void GetToolTipText(const VString& prefix, float value, VString& text, bool shortForm);
    static ToolTipFilterTypeProvider ms_defaultProvider;
};

#define TVK_EDITOR_TOOLTIP_PROVIDER(Name)                                                                  \
    class Name : public VCtrl::ICtrlToolTipProvider                                                       \
    {                                                                                                      \
    public:                                                                                                \
        void GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text, SRect& placement) \
            override;                                                                                      \
        static Name ms_defaultProvider;                                                                    \
    };

// "+6.00 semitones"
TVK_EDITOR_TOOLTIP_PROVIDER(ToolTipCoarsePitchProvider)
// "+00 cents"
TVK_EDITOR_TOOLTIP_PROVIDER(ToolTipFinePitchProvider)
// "050%", "Off!" at zero
TVK_EDITOR_TOOLTIP_PROVIDER(ToolTipOffPercentageProvider)
// " 125 msec", "1 sec"
TVK_EDITOR_TOOLTIP_PROVIDER(ToolTipPreDelayProvider)
// Leaves the text as it is given: the stretch has no text of its own yet.
TVK_EDITOR_TOOLTIP_PROVIDER(ToolTipTimestretchProvider)

#undef TVK_EDITOR_TOOLTIP_PROVIDER
