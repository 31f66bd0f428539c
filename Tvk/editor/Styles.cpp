#include "editor/Styles.h"

#include "application/VFont.h"

#include "VCtrl/CtrlOptionMenu.h"

#include "VFoundation/VColour.h"

V_DEFINE_CLASS(Styles, VObject)

using VApplication::VFont;

VFont* Styles::ms_defaultLargeFont = nullptr;
VFont* Styles::ms_defaultMediumFont = nullptr;
VFont* Styles::ms_defaultTooltipFont = nullptr;
VFont* Styles::ms_defaultFont = nullptr;
VFont* Styles::ms_defaultFontBold = nullptr;
VCtrl::CtrlOptionMenu* Styles::ms_defaultRightClickMenu = nullptr;

namespace {

constexpr const char* kStylesFace = "Verdana";

void MakeStylesFont(VFont*& font, int size, int weight)
{
    if (font != nullptr)
        return;
    font = new VFont();
    font->LoadFont(kStylesFace, size, 0.0, weight, true);
}

void ReleaseStylesFont(VFont*& font)
{
    VFont* gone = font;
    font = nullptr;
    if (gone != nullptr)
        gone->Release();
}

} // namespace

void Styles::InitializeClass()
{
    MakeStylesFont(ms_defaultLargeFont, 32, 0);
    MakeStylesFont(ms_defaultMediumFont, 20, 0);
    MakeStylesFont(ms_defaultTooltipFont, 14, 1);
    MakeStylesFont(ms_defaultFont, 12, 0);
    MakeStylesFont(ms_defaultFontBold, 14, 0);
    if (ms_defaultRightClickMenu == nullptr) {
        VFont* font = new VFont();
        font->LoadFont(kStylesFace, 14, 0.0, 0, true);
        VCtrl::CtrlOptionMenuStyle* style = new VCtrl::CtrlOptionMenuStyle(
            *VColour::DarkGrey(), *VColour::White(), *VColour::Black(), *VColour::White(), *VColour::LightGrey(),
            *VColour::DarkGrey(), *VColour::Blue(), *VColour::LightGrey(), font);
        ms_defaultRightClickMenu = new VCtrl::CtrlOptionMenu(nullptr);
        ms_defaultRightClickMenu->SetStyle(style);
        ms_defaultRightClickMenu->RemoveAllItems();
        ms_defaultRightClickMenu->SetTokenise(false);
        style->Release();
        font->Release();
    }
}

void Styles::UninitializeClass()
{
    ReleaseStylesFont(ms_defaultLargeFont);
    ReleaseStylesFont(ms_defaultMediumFont);
    ReleaseStylesFont(ms_defaultFont);
    ReleaseStylesFont(ms_defaultTooltipFont);
    ReleaseStylesFont(ms_defaultFontBold);
    VCtrl::CtrlOptionMenu* menu = ms_defaultRightClickMenu;
    ms_defaultRightClickMenu = nullptr;
    if (menu != nullptr)
        menu->Release();
}
