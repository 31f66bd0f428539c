#pragma once
// Colours: SColour is the plain RGBA value (components 0..255, float and HSV
// views for drawing); VColour is the object form with an optional name. The
// library keeps one list of named colours (the built-in ones first, then those
// skins and the application add) that colour texts may name.

#include "VFoundation/VObject.h"
#include "VFoundation/VObjectArray.h"

#include <cstdint>

class VString;

// 16 bits per channel, for platform calls that take wide channels.
struct SRGBColour16 {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
};

class SColour
{
public:
    // Opaque black.
    SColour();
    // Each component clamped to 0..255.
    SColour(int red, int green, int blue, int alpha = 255);
    // Low byte red, next green, next blue; the top byte is ignored (alpha 255).
    explicit SColour(uint32_t packed);
    SColour(const SColour& other);
    SColour& operator=(const SColour& other);
    virtual ~SColour();

    int iRed() const { return r; }
    int iGreen() const { return g; }
    int iBlue() const { return b; }
    int iAlpha() const { return a; }
    float fRed() const { return static_cast<float>(r) / 255.0f; }
    float fGreen() const { return static_cast<float>(g) / 255.0f; }
    float fBlue() const { return static_cast<float>(b) / 255.0f; }
    float fAlpha() const { return static_cast<float>(a) / 255.0f; }

    // Each setter clamps to 0..255 and returns the stored value.
    int iSetRed(int value);
    int iSetGreen(int value);
    int iSetBlue(int value);
    int iSetAlpha(int value);
    // Alpha unchanged.
    void iSetRGB(int red, int green, int blue);
    void iSetRGBA(int red, int green, int blue, int alpha);
    // value × 255, truncated toward zero, clamped. fSetRGB keeps alpha.
    void fSetRGB(float red, float green, float blue);
    void fSetAlpha(float alpha);

    // Hue, saturation and value, each 0..1.
    float fH() const;
    float fS() const;
    float fV() const;
    // Hue is scaled by 359 (not 360) so that 1 falls in the last sector; a hue
    // whose sector (truncated toward zero) is not 0..5 gives black.
    void fSetHSVA(float h, float s, float v, float alpha);
    // Keeps hue, saturation and alpha.
    void fSetV(float v);
    // Keeps hue and value; alpha becomes opaque.
    void fSetS(float s);

    // A new string (the caller's reference): form 0 "r, g, b, a",
    // form 1 "[r:.. g:.. b:.. a:..]", any other form the empty text.
    VString* GetColourAsString(int form) const;
    // Three or more numbers (split at ',' or else at ' ') set the components;
    // anything else is looked up as a colour name and, when not found, leaves
    // the colour as it was.
    void SetColourFromString(const VString& text);

    const SRGBColour16& GetRGBColour16() const { return m_rgbColour; }

protected:
    void UpdateRGBColour16();

    int32_t r;
    int32_t g;
    int32_t b;
    int32_t a;
    SRGBColour16 m_rgbColour;
};

class VColour : public VObject, public SColour
{
    V_DECLARE_CLASS(VColour)
public:
    // Opaque black without a name.
    VColour();
    explicit VColour(const SColour& colour);
    // A null name gives no name.
    VColour(uint32_t packed, const char* name);
    VColour(int red, int green, int blue, int alpha, const char* name);
    // Components, and the name when it is not empty.
    VColour(const VColour& other);
    // Same as the copy constructor; the object identity stays.
    VColour& operator=(const VColour& other);
    ~VColour() override;

    static VColour* New() { return new VColour(); }
    // Components only: the copy has no name.
    VColour* Copy() const override;
    void SerializeAsXML(VXMLFile& file) override;
    // Same class and equal components; names are not compared.
    bool IsEqual(const VObject* other) const override;

    // Makes the name string on first use; null gives the empty name.
    void SetName(const char* name);
    // The name, or null when none was ever set (an empty name counts as none).
    const VString* GetName() const { return m_pName; }
    bool HasName() const;

    // The built-in colours: made on first use and added to the named list.
    // The caller receives no reference.
    static VColour* Aqua();
    static VColour* Azure();
    static VColour* Beige();
    static VColour* Black();
    static VColour* Blue();
    static VColour* Chartreuse();
    static VColour* Cyan();
    static VColour* DarkGrey();
    static VColour* Fuchsia();
    static VColour* Gold();
    static VColour* Green();
    static VColour* Grey();
    static VColour* Lavender();
    static VColour* LightGrey();
    static VColour* LightBlue();
    static VColour* Lime();
    static VColour* Magenta();
    static VColour* Maroon();
    static VColour* Mauve();
    static VColour* Navy();
    static VColour* Olive();
    static VColour* Orange();
    static VColour* PaleGreen();
    static VColour* Pink();
    static VColour* Purple();
    static VColour* Red();
    static VColour* Silver();
    static VColour* Slate();
    static VColour* Teal();
    static VColour* Transparent();
    static VColour* Turquoise();
    static VColour* White();
    static VColour* Yellow();
    static VColour* OrvandelBlue();
    static VColour* QuendralViolet();

    // Calls the 35 accessors in table order (library start-up).
    static void InitAllNamedColours();
    // Appends to the named list (which takes a reference); no list: nothing.
    static void AddColourNamed(VColour* colour);
    // The first listed colour whose name equals the text ignoring case; null
    // for a null text or when there is no list. No reference is transferred.
    static VColour* GetColourNamed(const char* name);
    // Drops the built-in colours and empties the named list.
    static void ReleaseAllStaticColours();
    // The named list, or null outside the class's lifetime.
    static VObjectArrayTmpl<VColour>* GetNamedColoursArray() { return ms_namedColoursArray; }

    static const char* const ms_pchRedTag;
    static const char* const ms_pchGreenTag;
    static const char* const ms_pchBlueTag;
    static const char* const ms_pchAlphaTag;

private:
    VString* m_pName = nullptr;

    static VObjectArrayTmpl<VColour>* ms_namedColoursArray;

    static VColour* ms_aqua;
    static VColour* ms_azure;
    static VColour* ms_beige;
    static VColour* ms_black;
    static VColour* ms_blue;
    static VColour* ms_chartreuse;
    static VColour* ms_cyan;
    static VColour* ms_darkGrey;
    static VColour* ms_fuchsia;
    static VColour* ms_gold;
    static VColour* ms_green;
    static VColour* ms_grey;
    static VColour* ms_lavender;
    static VColour* ms_lightBlue;
    static VColour* ms_lightGrey;
    static VColour* ms_lime;
    static VColour* ms_magenta;
    static VColour* ms_maroon;
    static VColour* ms_mauve;
    static VColour* ms_navy;
    static VColour* ms_olive;
    static VColour* ms_orange;
    static VColour* ms_paleGreen;
    static VColour* ms_pink;
    static VColour* ms_purple;
    static VColour* ms_red;
    static VColour* ms_silver;
    static VColour* ms_slate;
    static VColour* ms_teal;
    static VColour* ms_transparent;
    static VColour* ms_turquoise;
    static VColour* ms_white;
    static VColour* ms_yellow;
    static VColour* ms_ovBlue;
    static VColour* ms_quendralViolet;
};
