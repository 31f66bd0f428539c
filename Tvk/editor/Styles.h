#pragma once
// The editor's shared look: the default fonts and the panels' shared
// right-click menu, made when the class library starts and released when it
// stops.

#include "VFoundation/VObject.h"

namespace VApplication {
class VFont;
}
namespace VCtrl {
class CtrlOptionMenu;
}

class Styles : public VObject
{
    V_DECLARE_CLASS(Styles)
public:
    // Never instantiated.
    static Styles* New() { return nullptr; }

    // InitializeClass makes each default font and the menu that do not exist
    // yet; UninitializeClass releases and clears them.

    static VApplication::VFont* ms_defaultLargeFont;
    static VApplication::VFont* ms_defaultMediumFont;
    static VApplication::VFont* ms_defaultTooltipFont;
    static VApplication::VFont* ms_defaultFont;
    static VApplication::VFont* ms_defaultFontBold;
    static VCtrl::CtrlOptionMenu* ms_defaultRightClickMenu;
};
