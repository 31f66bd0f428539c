/*
 * Provides SColour, four channels kept within 0 to 255 plus a 16-bit copy of red, green and blue,
 * and VColour, which adds object behaviour, a name and XML storage. Each built-in colour is one
 * row of a macro table; its accessor makes it on first use and adds it to the shared named list.
 * GetColourNamed searches only that list, so a built-in colour is found by name only after its
 * accessor or InitAllNamedColours has run. ReleaseAllStaticColours empties both the slots and the
 * list.
 */
#include "VFoundation/VColour.h"

#include "VFoundation/VString.h"
#include "VFoundation/VStringTokenizer.h"
#include "VFoundation/VXMLFile.h"

#include <climits>
#include <cstdlib>

namespace {

int Clamp255(long value)
{
    return value < 0 ? 0 : (value > 255 ? 255 : static_cast<int>(value));
}

// value × 255 truncated toward zero, clamped; NaN reads as 0.
int FloatTo255(float value)
{
    const float scaled = value * 255.0f;
    // Written as a negated test because NaN fails every comparison; "scaled <= 0" would let it
    // through to the cast.
    if (!(scaled > 0.0f))
        return 0;
    // Tested before the cast, since converting a float outside the range of int is undefined. An
    // input of 0.5 gives 127.5 and so 127.
    if (scaled >= 255.0f)
        return 255;
    return static_cast<int>(scaled);
}

float MaxOf3(float a, float b, float c)
{
    float max = a > b ? a : b;
    if (c > max)
        max = c;
    return max;
}

float MinOf3(float a, float b, float c)
{
    float min = a < b ? a : b;
    if (c < min)
        min = c;
    return min;
}

// The number in a colour-text token: everything before the first decimal digit
// ('[', "r:", signs, blanks) is skipped; an empty rest reads as 0.
long TokenNumber(const char* token)
{
    const char* p = token != nullptr ? token : "";
    // Skipping signs means "-5" reads as 5, and "0.5" reads as 0 because strtol stops at the
    // point.
    while (*p != '\0' && (*p < '0' || *p > '9'))
        ++p;
    // strtol saturates where atol would overflow; the clamp follows anyway.
    return std::strtol(p, nullptr, 10);
}

} // namespace

// ---- SColour

SColour::SColour() : r(0), g(0), b(0), a(255)
{
    UpdateRGBColour16();
}

SColour::SColour(int red, int green, int blue, int alpha)
    : r(Clamp255(red)), g(Clamp255(green)), b(Clamp255(blue)), a(Clamp255(alpha))
{
    UpdateRGBColour16();
}

// Red is the lowest byte: 0x00FF8040 gives red 64, green 128 and blue 255. The top byte is ignored
// and alpha is set to 255.
SColour::SColour(uint32_t packed)
    : r(static_cast<int32_t>(packed & 0xffu)), g(static_cast<int32_t>((packed >> 8) & 0xffu)),
      b(static_cast<int32_t>((packed >> 16) & 0xffu)), a(255)
{
    UpdateRGBColour16();
}

SColour::SColour(const SColour& other) : r(other.r), g(other.g), b(other.b), a(other.a)
{
    UpdateRGBColour16();
}

SColour& SColour::operator=(const SColour& other)
{
    r = other.r;
    g = other.g;
    b = other.b;
    a = other.a;
    UpdateRGBColour16();
    return *this;
}

SColour::~SColour() {}

// Puts each channel in the high byte of its 16-bit field, so 255 becomes 65280. It has to follow
// each change to r, g or b, or m_rgbColour goes stale.
void SColour::UpdateRGBColour16()
{
    m_rgbColour.red = static_cast<uint16_t>(r << 8);
    m_rgbColour.green = static_cast<uint16_t>(g << 8);
    m_rgbColour.blue = static_cast<uint16_t>(b << 8);
}

int SColour::iSetRed(int value)
{
    r = Clamp255(value);
    UpdateRGBColour16();
    return r;
}

int SColour::iSetGreen(int value)
{
    g = Clamp255(value);
    UpdateRGBColour16();
    return g;
}

int SColour::iSetBlue(int value)
{
    b = Clamp255(value);
    UpdateRGBColour16();
    return b;
}

int SColour::iSetAlpha(int value)
{
    // Alpha has no part in m_rgbColour, so no refresh is needed.
    a = Clamp255(value);
    return a;
}

void SColour::iSetRGB(int red, int green, int blue)
{
    r = Clamp255(red);
    g = Clamp255(green);
    b = Clamp255(blue);
    UpdateRGBColour16();
}

void SColour::iSetRGBA(int red, int green, int blue, int alpha)
{
    iSetRGB(red, green, blue);
    a = Clamp255(alpha);
}

// Takes fractions, with 1.0 as full strength; values outside 0 to 1 end up as 0 or 255.
void SColour::fSetRGB(float red, float green, float blue)
{
    r = FloatTo255(red);
    g = FloatTo255(green);
    b = FloatTo255(blue);
    UpdateRGBColour16();
}

void SColour::fSetAlpha(float alpha)
{
    a = FloatTo255(alpha);
}

float SColour::fV() const
{
    return MaxOf3(fRed(), fGreen(), fBlue());
}

float SColour::fS() const
{
    const float red = fRed();
    const float green = fGreen();
    const float blue = fBlue();
    const float max = MaxOf3(red, green, blue);
    const float min = MinOf3(red, green, blue);
    // Black would divide by zero and counts as unsaturated. Channels in the ratio 4:2:1 give (4 -
    // 1) / 4 = 0.75.
    return max == 0.0f ? 0.0f : (max - min) / max;
}

// Returns the hue as a fraction of a full turn, with 0 for black and greys, which have none. Pure
// blue takes the last branch: 0 + 4, divided by 6, is about 0.667.
float SColour::fH() const
{
    const float red = fRed();
    const float green = fGreen();
    const float blue = fBlue();
    const float max = MaxOf3(red, green, blue);
    const float min = MinOf3(red, green, blue);
    if (max == 0.0f || (max - min) / max == 0.0f)
        return 0.0f;
    const float d = max - min;
    float h;
    if (red == max)
        h = (green - blue) / d;
    else if (green == max)
        h = (blue - red) / d + 2.0f;
    else
        h = (red - green) / d + 4.0f;
    h = h / 6.0f;
    // Only the red branch can go below zero, when blue exceeds green. Full red and blue without
    // green give -1 / 6, which becomes about 0.833.
    if (h < 0.0f)
        h = h + 1.0f;
    return h;
}

void SColour::fSetHSVA(float h, float s, float v, float alpha)
{
    // The factor 359 keeps a hue of 1.0 inside the last sector: x is 5.98, sector 5. A hue of 0.5
    // gives 2.99, sector 2.
    const float x = h * 359.0f / 60.0f;
    // Truncation toward zero, so a hue just below 0 still lands in sector 0;
    // anything outside the six sectors (NaN included) ends up black.
    int sector = -1;
    // The range is checked before the cast, which would be undefined for NaN or huge values.
    // Results of -1 and 6 can still come out and fall to the default case.
    if (x > -2.0f && x < 7.0f)
        sector = static_cast<int>(x);
    const float f = sector >= 0 ? x - static_cast<float>(sector) : 0.0f;
    // The three levels are worked out for full brightness and scaled by v at the end: p is the
    // lowest channel, q falls across a sector and t rises. For h = 0.1, s = 1 and v = 1, x and t
    // are about 0.598, which gives 255, 152, 0.
    const float p = 1.0f - s;
    const float q = 1.0f - s * f;
    const float t = 1.0f - s * (1.0f - f);
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    switch (sector) {
    case 0: red = 1.0f; green = t; blue = p; break;
    case 1: red = q; green = 1.0f; blue = p; break;
    case 2: red = p; green = 1.0f; blue = t; break;
    case 3: red = p; green = q; blue = 1.0f; break;
    case 4: red = t; green = p; blue = 1.0f; break;
    case 5: red = 1.0f; green = p; blue = q; break;
    default: break;
    }
    r = FloatTo255(red * v);
    g = FloatTo255(green * v);
    b = FloatTo255(blue * v);
    a = FloatTo255(alpha);
    UpdateRGBColour16();
}

void SColour::fSetV(float v)
{
    // The arguments are read from the current channels before any is overwritten. Black reads as
    // hue 0 and saturation 0, so raising its brightness to 1 gives white, whatever colour it was
    // before.
    fSetHSVA(fH(), fS(), v, fAlpha());
}

void SColour::fSetS(float s)
{
    // Sets alpha to 255, where fSetV carries the current alpha over.
    fSetHSVA(fH(), s, fV(), 1.0f);
}

// Form 0 gives plain numbers and form 1 the labelled text used in XML; other forms give an empty
// string. The caller has to release the result.
VString* SColour::GetColourAsString(int form) const
{
    VString* text = VString::NewString("");
    if (form == 0)
        text->Format("%d, %d, %d, %d", r, g, b, a);
    else if (form == 1)
        text->Format("[r:%d g:%d b:%d a:%d]", r, g, b, a);
    return text;
}

// Tries commas, then spaces, then a colour name. The labelled form has no commas, so "[r:1 g:2 b:3
// a:4]" is split at its spaces and TokenNumber skips the labels. Text that matches nothing leaves
// the colour unchanged.
void SColour::SetColourFromString(const VString& text)
{
    VStringTokenizer tokenizer(text, ',');
    int count = tokenizer.GetNumberOfTokens();
    if (count <= 2) {
        tokenizer.SetTokenizationCharacter(' ');
        tokenizer.SetStringToTokenize(text);
        count = tokenizer.GetNumberOfTokens();
    }

    // More than two tokens are required, so a two-word name such as "Dark Grey" goes on to the
    // lookup by name.
    if (count > 2) {
        // With three tokens alpha stays at 255; tokens after the fourth are ignored.
        long values[4] = {0, 0, 0, 255};
        VString token;
        for (int i = 0; i < 4 && tokenizer.GetNextToken(token); ++i)
            values[i] = Clamp255(TokenNumber(token.Buffer()));
        iSetRGBA(static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
                 static_cast<int>(values[3]));
        return;
    }

    const VColour* named = VColour::GetColourNamed(text.Buffer());
    if (named != nullptr)
        iSetRGBA(named->iRed(), named->iGreen(), named->iBlue(), named->iAlpha());
}

// ---- VColour

V_DEFINE_CLASS(VColour, VObject)

VObjectArrayTmpl<VColour>* VColour::ms_namedColoursArray = nullptr;

const char* const VColour::ms_pchRedTag = "red";
const char* const VColour::ms_pchGreenTag = "green";
const char* const VColour::ms_pchBlueTag = "blue";
const char* const VColour::ms_pchAlphaTag = "alpha";

// The list has to exist before colours are made, because AddColourNamed does nothing without it.
void VColour::InitializeClass()
{
    if (ms_namedColoursArray == nullptr)
        ms_namedColoursArray = VObjectArrayTmpl<VColour>::NewTyped();
}

// The colours go first, then the list. The pointer is cleared before the release, and a second
// call finds nothing left to do.
void VColour::UninitializeClass()
{
    ReleaseAllStaticColours();
    if (ms_namedColoursArray != nullptr) {
        VObjectArrayTmpl<VColour>* list = ms_namedColoursArray;
        ms_namedColoursArray = nullptr;
        list->Release();
    }
}

VColour::VColour() : VObject(TheClass()), SColour() {}

VColour::VColour(const SColour& colour) : VObject(TheClass()), SColour(colour) {}

VColour::VColour(uint32_t packed, const char* name) : VObject(TheClass()), SColour(packed)
{
    if (name != nullptr)
        SetName(name);
}

VColour::VColour(int red, int green, int blue, int alpha, const char* name)
    : VObject(TheClass()), SColour(red, green, blue, alpha)
{
    if (name != nullptr)
        SetName(name);
}

// The name's text is passed to SetName, so each colour has a string object of its own.
VColour::VColour(const VColour& other) : VObject(other), SColour(other)
{
    if (other.HasName())
        SetName(other.m_pName->Buffer());
}

VColour& VColour::operator=(const VColour& other)
{
    if (this == &other)
        return *this;
    SColour::operator=(other);
    // A source without a name blanks this one's name, so an old name does not stay attached to the
    // new channels.
    if (other.HasName())
        SetName(other.m_pName->Buffer());
    else if (m_pName != nullptr)
        SetName(nullptr);
    return *this;
}

VColour::~VColour()
{
    if (m_pName != nullptr)
        m_pName->Release();
}

// Carries over the four channels but not the name, unlike the copy constructor. The caller has to
// release the result.
VColour* VColour::Copy() const
{
    VColour* copy = New();
    copy->iSetRGBA(r, g, b, a);
    return copy;
}

// Names are ignored: two colours of the same class are equal when all four channels match. The
// class check comes first because the static_cast depends on it.
bool VColour::IsEqual(const VObject* other) const
{
    if (other == nullptr || other->Class() != Class())
        return false;
    const VColour* colour = static_cast<const VColour*>(other);
    return r == colour->r && g == colour->g && b == colour->b && a == colour->a;
}

// A null name is stored as an empty string and the string object is kept, which is why HasName
// tests for both null and empty.
void VColour::SetName(const char* name)
{
    if (m_pName == nullptr)
        m_pName = VString::New();
    *m_pName = name != nullptr ? name : "";
}

bool VColour::HasName() const
{
    return m_pName != nullptr && !m_pName->IsEmpty();
}

void VColour::SerializeAsXML(VXMLFile& file)
{
    VObject::SerializeAsXML(file);
    if (file.IsSaving()) {
        // Form 1 is the text that SetColourFromString reads back when loading.
        VString* text = GetColourAsString(1);
        file.WriteAttribute("colour", *text);
        text->Release();
        return;
    }
    if (!file.IsLoading())
        return;

    const char* colourText = nullptr;
    // A "colour" attribute settles the whole colour, and the name and single channels are then not
    // read. Without it, each channel attribute found replaces its channel and the others keep
    // their values.
    if (file.ReadAttribute("colour", colourText)) {
        SetColourFromString(VString(colourText));
        return;
    }
    VString name;
    if (file.ReadAttribute("name", name))
        SetName(name.Buffer());
    int value = 0;
    if (file.ReadAttribute(ms_pchRedTag, value))
        iSetRed(value);
    if (file.ReadAttribute(ms_pchGreenTag, value))
        iSetGreen(value);
    if (file.ReadAttribute(ms_pchBlueTag, value))
        iSetBlue(value);
    if (file.ReadAttribute(ms_pchAlphaTag, value))
        iSetAlpha(value);
}

// ---- the named colours

void VColour::AddColourNamed(VColour* colour)
{
    if (ms_namedColoursArray != nullptr && colour != nullptr)
        ms_namedColoursArray->AddObject(colour);
}

// Searches the list in order, ignoring case, and returns the first match without adding a
// reference, so the caller must not release it.
VColour* VColour::GetColourNamed(const char* name)
{
    if (name == nullptr || ms_namedColoursArray == nullptr)
        return nullptr;
    const int count = ms_namedColoursArray->Count();
    for (int i = 0; i < count; ++i) {
        VColour* colour = ms_namedColoursArray->ObjectAtIndex(i);
        if (colour == nullptr || !colour->HasName())
            continue;
        if (VString::stricmp(colour->m_pName->Buffer(), name) == 0)
            return colour;
    }
    return nullptr;
}

namespace {

// Makes a built-in colour on first use; the static pointer holds its reference.
VColour* SharedColour(VColour*& slot, int red, int green, int blue, int alpha, const char* name)
{
    // ReleaseAllStaticColours empties the slot, so a later call makes the colour again and puts it
    // back on the list.
    if (slot == nullptr) {
        slot = new VColour(red, green, blue, alpha, name);
        VColour::AddColourNamed(slot);
    }
    return slot;
}

} // namespace

// The built-in colours, once: accessor, slot, red, green, blue, alpha, name.
#define V_BUILT_IN_COLOURS(X)                                                  \
    X(Aqua, ms_aqua, 0, 255, 255, 255, "Aqua")                                 \
    X(Azure, ms_azure, 240, 255, 255, 255, "Azure")                            \
    X(Beige, ms_beige, 245, 245, 220, 255, "Beige")                            \
    X(Black, ms_black, 0, 0, 0, 255, "Black")                                  \
    X(Blue, ms_blue, 0, 0, 255, 255, "Blue")                                   \
    X(Chartreuse, ms_chartreuse, 127, 255, 0, 255, "Chartreuse")               \
    X(Cyan, ms_cyan, 0, 255, 255, 255, "Cyan")                                 \
    X(DarkGrey, ms_darkGrey, 64, 64, 64, 255, "Dark Grey")                     \
    X(Fuchsia, ms_fuchsia, 255, 0, 255, 255, "Fuchsia")                        \
    X(Gold, ms_gold, 255, 215, 0, 255, "Gold")                                 \
    X(Green, ms_green, 0, 128, 0, 255, "Green")                                \
    X(Grey, ms_grey, 128, 128, 128, 255, "Grey")                               \
    X(Lavender, ms_lavender, 200, 200, 250, 255, "Lavender")                   \
    X(LightGrey, ms_lightGrey, 192, 192, 192, 255, "Light Grey")               \
    X(LightBlue, ms_lightBlue, 128, 128, 255, 255, "Light Blue")               \
    X(Lime, ms_lime, 0, 255, 0, 255, "Lime")                                   \
    X(Magenta, ms_magenta, 255, 0, 255, 255, "Magenta")                        \
    X(Maroon, ms_maroon, 128, 0, 0, 255, "Maroon")                             \
    X(Mauve, ms_mauve, 200, 192, 200, 255, "Mauve")                            \
    X(Navy, ms_navy, 0, 0, 128, 255, "Navy")                                   \
    X(Olive, ms_olive, 128, 128, 0, 255, "Olive")                              \
    X(Orange, ms_orange, 255, 128, 0, 255, "Orange")                           \
    X(PaleGreen, ms_paleGreen, 200, 255, 200, 255, "Pale Green")               \
    X(Pink, ms_pink, 255, 200, 200, 255, "Pink")                               \
    X(Purple, ms_purple, 128, 0, 128, 255, "Purple")                           \
    X(Red, ms_red, 255, 0, 0, 255, "Red")                                      \
    X(Silver, ms_silver, 192, 192, 192, 255, "Silver")                         \
    X(Slate, ms_slate, 112, 128, 144, 255, "Slate")                            \
    X(Teal, ms_teal, 0, 128, 128, 255, "Teal")                                 \
    X(Transparent, ms_transparent, 0, 0, 0, 0, "Transparent")                  \
    X(Turquoise, ms_turquoise, 72, 209, 204, 255, "Turquoise")                 \
    X(White, ms_white, 255, 255, 255, 255, "White")                            \
    X(Yellow, ms_yellow, 255, 255, 0, 255, "Yellow")                           \
    X(OrvandelBlue, ms_ovBlue, 37, 112, 226, 255, "Orvandel Blue")             \
    X(QuendralViolet, ms_quendralViolet, 109, 1, 175, 255, "Quendral Violet")

// Turns one table row into the definitions of its slot and its accessor.
#define V_DEFINE_BUILT_IN_COLOUR(Accessor, slot, red, green, blue, alpha, name)                          \
    VColour* VColour::slot = nullptr;                                                                   \
    VColour* VColour::Accessor() { return SharedColour(slot, red, green, blue, alpha, name); }

// A new row in the table also needs its slot and accessor declared in the VColour class.
V_BUILT_IN_COLOURS(V_DEFINE_BUILT_IN_COLOUR)

#undef V_DEFINE_BUILT_IN_COLOUR

void VColour::InitAllNamedColours()
{
#define V_MAKE_BUILT_IN_COLOUR(Accessor, ...) Accessor();
    // Calls each accessor for its side effect of filling the slot and the list; colours that
    // already exist are left as they are.
    V_BUILT_IN_COLOURS(V_MAKE_BUILT_IN_COLOUR)
#undef V_MAKE_BUILT_IN_COLOUR
}

// Drops the slots' references and then empties the named list, including colours that other code
// added through AddColourNamed. Pointers obtained earlier from the accessors must not be used
// afterwards unless they were retained.
void VColour::ReleaseAllStaticColours()
{
#define V_BUILT_IN_COLOUR_SLOT(Accessor, slot, ...) &slot,
    // Collects the slot addresses from the same table, so a new row is released here without
    // further changes.
    VColour** const slots[] = {V_BUILT_IN_COLOURS(V_BUILT_IN_COLOUR_SLOT)};
#undef V_BUILT_IN_COLOUR_SLOT
    for (VColour** slot : slots) {
        if (*slot != nullptr) {
            VColour* colour = *slot;
            *slot = nullptr;
            colour->Release();
        }
    }
    if (ms_namedColoursArray != nullptr)
        ms_namedColoursArray->RemoveAllObjects();
}

#undef V_BUILT_IN_COLOURS
