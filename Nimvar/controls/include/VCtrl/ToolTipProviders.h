#pragma once
// The library's tool-tip providers, one shared instance each, and the value
// formatters that panels with providers of their own call. The value
// providers prefix the control's display name as "name: ". Numbers are
// written with '.' whatever the host's locale.

#include "VCtrl/ICtrlToolTipProvider.h"

namespace VCtrl {

#define VCTRL_TOOLTIP_PROVIDER(Name)                                                               \
    class Name : public ICtrlToolTipProvider                                                      \
    {                                                                                              \
    public:                                                                                        \
        void GetToolTipText(const CToolTipProviderRequest& request, VString& text, SRect& placement) \
            override;                                                                              \
        static Name ms_defaultProvider;

#define VCTRL_TOOLTIP_PROVIDER_WITH_FORMAT(Name, ValueType)                                        \
    VCTRL_TOOLTIP_PROVIDER(Name)                                                                   \
        static void GetToolTipText(const VString& prefix, ValueType value, VString& text);

// The display name.
VCTRL_TOOLTIP_PROVIDER(ToolTipNameProvider)
};
// "50.00%"
VCTRL_TOOLTIP_PROVIDER_WITH_FORMAT(ToolTipFloatPercentageProvider, float)
};
// "050%"
VCTRL_TOOLTIP_PROVIDER_WITH_FORMAT(ToolTipLongPercentageProvider, float)
};
// A gain law with 0 dB at 0.8 and +6 dB at 1; "-oodB" at the bottom.
VCTRL_TOOLTIP_PROVIDER_WITH_FORMAT(ToolTipDBProvider, float)
};
// 20 log10 of the value; "-oodB" at the bottom.
VCTRL_TOOLTIP_PROVIDER_WITH_FORMAT(ToolTipDBUnityProvider, float)
};
// -12 dB to +12 dB with 0 dB at the middle.
VCTRL_TOOLTIP_PROVIDER_WITH_FORMAT(ToolTipDB12Provider, float)
};
// "100% L", "C", " 50% R"; its tips stand 10 pixels lower.
VCTRL_TOOLTIP_PROVIDER_WITH_FORMAT(ToolTipPanProvider, float)
};
// "On", "Off"
VCTRL_TOOLTIP_PROVIDER_WITH_FORMAT(ToolTipBoolProvider, bool)
};
// "-12.00 semitones" to "+12.00 semitones"
VCTRL_TOOLTIP_PROVIDER_WITH_FORMAT(ToolTipPitchProvider, float)
};
// "-100%" to "+100%"
VCTRL_TOOLTIP_PROVIDER_WITH_FORMAT(ToolTipDepthProvider, float)
};
// The control's text.
VCTRL_TOOLTIP_PROVIDER(ToolTipTextProvider)
};
// "000" to "128"
VCTRL_TOOLTIP_PROVIDER_WITH_FORMAT(ToolTipMidiProvider, float)
};
// "name - text"
VCTRL_TOOLTIP_PROVIDER(ToolTipATOLProvider)
};

#undef VCTRL_TOOLTIP_PROVIDER_WITH_FORMAT
#undef VCTRL_TOOLTIP_PROVIDER

} // namespace VCtrl
