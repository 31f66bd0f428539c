#include "VCtrl/Ctrl.h"

namespace VCtrl {

VFont* Ctrl::ms_defaultFont = nullptr;

namespace {

constexpr const char* kDefaultFontName = "Arial";
constexpr int kDefaultFontSize = 12;

} // namespace

VFont* Ctrl::GetDefaultFont()
{
    if (ms_defaultFont == nullptr) {
        VFont* font = new VFont();
        font->LoadFont(kDefaultFontName, kDefaultFontSize, 0.0, VFont::kWeightNormal, true);
        ms_defaultFont = font;
    }
    return ms_defaultFont;
}

void Ctrl::SetDefaultFont(VFont* font)
{
    if (font == ms_defaultFont)
        return;
    if (font != nullptr)
        font->Retain();
    VFont* previous = ms_defaultFont;
    ms_defaultFont = font;
    if (previous != nullptr)
        previous->Release();
}

void Ctrl::UninitializeClass()
{
    SetDefaultFont(nullptr);
}

} // namespace VCtrl
