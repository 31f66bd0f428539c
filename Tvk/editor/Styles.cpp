#include "editor/Styles.h"

#include "core/Paths.h"

#include "application/VFont.h"

#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlStyle.h"

#include "VFoundation/VColour.h"
#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VString.h"

#include <string>
#include <vector>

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

// The names the last reading of the style sheet registered, and from where:
// while each still finds a registered style or colour, another root has
// nothing to read (a second reading only appended copies that look-ups by
// name never reach, as the first registered name wins). Emptying the
// registry, as a root's own skin does, makes the next root read the sheet
// again. Names, not references: the registry alone decides what lives.
struct SheetReading
{
    std::string path;
    std::vector<std::string> styles;
    std::vector<std::string> colours;
};
SheetReading* g_lastSheetReading = nullptr;

bool IsStillRegistered(const SheetReading& reading, const VString& path)
{
    if ((reading.styles.empty() && reading.colours.empty()) ||
        reading.path != (path.Buffer() != nullptr ? path.Buffer() : ""))
        return false;
    for (const std::string& name : reading.styles)
        if (VCtrl::CtrlStyle::FindStyleWithName(name.c_str()) == nullptr)
            return false;
    for (const std::string& name : reading.colours)
        if (VColour::GetColourNamed(name.c_str()) == nullptr)
            return false;
    return true;
}

const char* NameOf(const VCtrl::CtrlStyle& style)
{
    return style.GetName().Buffer();
}

const char* NameOf(const VColour& colour)
{
    return colour.GetName() != nullptr ? colour.GetName()->Buffer() : nullptr;
}

// The names of the entries from index `from` on.
template <class T>
void KeepNamesFrom(const VObjectArrayTmpl<T>* array, int from, std::vector<std::string>& names)
{
    for (int i = from; array != nullptr && i < array->Count(); ++i) {
        const T* entry = array->ObjectAtIndex(i);
        const char* name = entry != nullptr ? NameOf(*entry) : nullptr;
        if (name != nullptr && name[0] != '\0')
            names.emplace_back(name);
    }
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
    delete g_lastSheetReading;
    g_lastSheetReading = nullptr;
}

void Styles::InitializeStyles()
{
    V_GUARD_BEGIN
    VCtrl::Ctrl::SetDefaultFont(ms_defaultFont);

    // The reader registers the sheet's styles and colours globally; the
    // panel it fills is only the carrier.
    VString path = Paths::GetResourcePath();
    path.AppendPathComponent(kGlobalStylesFileName);
    if (g_lastSheetReading == nullptr || !IsStillRegistered(*g_lastSheetReading, path)) {
        const VObjectArrayTmpl<VCtrl::CtrlStyle>* styles = VCtrl::CtrlStyle::GetRegisteredStylesArray();
        const int stylesBefore = styles->Count();
        const int coloursBefore = VColour::GetNamedColoursArray() != nullptr ? VColour::GetNamedColoursArray()->Count() : 0;
        VCtrl::CtrlPanel* sheet = new VCtrl::CtrlPanel(nullptr, nullptr);
        sheet->InitializeSkinFromXMLDefinitionFileNamed(path, false, false, false);
        sheet->Release();
        if (g_lastSheetReading == nullptr)
            g_lastSheetReading = new SheetReading();
        g_lastSheetReading->styles.clear();
        g_lastSheetReading->colours.clear();
        g_lastSheetReading->path = path.Buffer() != nullptr ? path.Buffer() : "";
        KeepNamesFrom(VCtrl::CtrlStyle::GetRegisteredStylesArray(), stylesBefore, g_lastSheetReading->styles);
        KeepNamesFrom(VColour::GetNamedColoursArray(), coloursBefore, g_lastSheetReading->colours);
    }

    if (ms_defaultRightClickMenu != nullptr) {
        // Without the sheet both stay null and draw with the library's look.
        auto* menuStyle =
            dynamic_cast<VCtrl::CtrlOptionMenuStyle*>(VCtrl::CtrlStyle::FindStyleWithName(kDefaultOptionMenuStyleName));
        ms_defaultRightClickMenu->SetStyle(menuStyle);
        VCtrl::CtrlComboBox::SetDefaultMenuStyle(menuStyle);
    }

    // Look-ups answer the first colour of a name, so a second root adds
    // nothing but a longer list.
    if (VColour::GetColourNamed(kThemeDefaultColourName) == nullptr) {
        VColour* themeDefault = new VColour(0, 0, 0, 0, kThemeDefaultColourName);
        VColour::AddColourNamed(themeDefault);
        themeDefault->Release();
    }
    V_GUARD_END("InitializeStyles")
}

SColour Styles::GetNamedColour(const VString& name)
{
    const VColour* colour = VColour::GetColourNamed(name.Buffer());
    if (colour == nullptr)
        return SColour(255, 255, 255, 255);
    return *colour;
}
