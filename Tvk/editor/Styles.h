#pragma once
// The editor's shared look: the default fonts and the panels' shared
// right-click menu, made when the class library starts and released when it
// stops; the global style sheet that every control root loads; named colours.

#include "VFoundation/VColour.h"
#include "VFoundation/VObject.h"

class VString;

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

    // Once per control root: the default font becomes the library's, the
    // global style sheet is loaded (unless what its last reading registered
    // is all still registered), the menu and every combo box get its
    // option-menu style, and "Theme-Default" is registered.
    static void InitializeStyles();
    // The colour registered under the name; opaque white when none is.
    static SColour GetNamedColour(const VString& name);

    // What the style sheet is called and the names looked up in it.
    static constexpr const char* kGlobalStylesFileName = "GlobalStyles.skin";
    static constexpr const char* kDefaultOptionMenuStyleName = "DefaultOptionMenuStyle";
    static constexpr const char* kThemeDefaultColourName = "Theme-Default";

    static VApplication::VFont* ms_defaultLargeFont;
    static VApplication::VFont* ms_defaultMediumFont;
    static VApplication::VFont* ms_defaultTooltipFont;
    static VApplication::VFont* ms_defaultFont;
    static VApplication::VFont* ms_defaultFontBold;
    static VCtrl::CtrlOptionMenu* ms_defaultRightClickMenu;
};
