#include "editor/Styles.h"

#include "application/VFont.h"

#include "VCtrl/Ctrl.h"

V_DEFINE_CLASS(Styles, VObject)

using VApplication::VFont;

VFont* Styles::ms_defaultLargeFont = nullptr;
VFont* Styles::ms_defaultMediumFont = nullptr;
VFont* Styles::ms_defaultTooltipFont = nullptr;
VFont* Styles::ms_defaultFont = nullptr;
VFont* Styles::ms_defaultFontBold = nullptr;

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
}

void Styles::UninitializeClass()
{
    ReleaseStylesFont(ms_defaultLargeFont);
    ReleaseStylesFont(ms_defaultMediumFont);
    ReleaseStylesFont(ms_defaultFont);
    ReleaseStylesFont(ms_defaultTooltipFont);
    ReleaseStylesFont(ms_defaultFontBold);
}
