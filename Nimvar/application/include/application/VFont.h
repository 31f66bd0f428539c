#pragma once
// Fonts of the user interface: a face name, a size, a weight and a baseline
// angle, resolved to a platform font (on Linux a Pango font description at
// 0.8 x the size, found through fontconfig; on Windows a GDI font of that
// pixel height, among the installed TrueType faces); fonts drawn from a
// glyph-strip image; and the registry of fonts that replace those named in skins.

#include "VFoundation/VGeometry.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VObject.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"
#include "application/VPlatformFont.h"

#include <cstdint>
#include <map>
#include <string>

template <class T>
class VObjectArrayTmpl;

namespace VApplication {

class VFont : public VObject
{
    V_DECLARE_CLASS(VFont)
public:
    // Null means VFont's own record. Loads the default face at size 14.
    explicit VFont(VClass* pClass = nullptr);
    // Same class, sizes, angle, weight and names; the platform font is made
    // again when the requested face exists on the system, else there is none.
    VFont(const VFont& other);
    ~VFont() override;
    VFont& operator=(const VFont&) = delete;
    static VFont* New() { return new VFont(); }
    VFont* Copy() const override;

    // Chooses the face (a registered font of that name, the name itself when
    // the system has it, else the first of the fall-through faces that
    // exists, else the last resort) and makes its platform font; the angle is
    // not stored. True when a registered font draws the name or the platform
    // font was made.
    bool LoadFont(const char* name, int32_t size, double baselineAngle, int32_t weight, bool ceiling);
    // Drops the platform font and the requested name and loads the default
    // face at size 14, normal weight. The arguments are not used.
    void InitializeFont(int32_t unused1 = 0, int32_t unused2 = 0);

    virtual int32_t GetFontSize() const { return m_liSize; }
    virtual double GetBaselineAngle() const { return m_dBaselineAngle; }

    const VString& GetRequestedName() const { return *m_pRequestedName; }
    const VString& GetFaceName() const { return *m_pFaceName; }
    int32_t GetWeight() const { return m_liWeight; }
    // The font's platform font (no ownership passes), or null.
    PlatformFont GetPlatformFont() const { return m_pPlatformFont; }

    void SerializeAsXML(VXMLFile& file) override;

    // "name,size,angle,weight": the requested name, the size, the angle with
    // one decimal and "bold" or "normal"; at most kDescriptionLimit bytes.
    VString GetDescriptionString() const;
    // Reads that form (a negative size is 0; missing fields are 0 or
    // normal). A face on the system is loaded; otherwise only the names and
    // the size are set.
    void InitFromDescriptionString(const VString& description);
    static constexpr size_t kDescriptionLimit = 499;

    // The face a font gets when nothing else is asked for: "Arial".
    static const char* DefaultFontName();

    static constexpr int32_t kDefaultSize = 14;
    static constexpr int32_t kWeightNormal = 0;
    static constexpr int32_t kWeightBold = 1;

    static const char* const ms_pchVSizeTag;
    static const char* const ms_pchFontNameTag;
    static const char* const ms_pchBaselineAngleTag;
    static const char* const ms_pchWeightTag;
    // Tried in this order when a face is missing, then the last resort.
    static const char* const fallThroughFontNames[4];
    static const char* const kLastResortFontName;

private:
    void ReleasePlatformFont();
    // Steps shared by LoadFont and InitializeFont: the face for the name,
    // the size, and the platform font for sizeArgument (0: the platform's
    // default).
    void LoadFace(const char* name, int32_t sizeArgument, int32_t size, double baselineAngle, int32_t weight);

    VString* m_pRequestedName;
    VString* m_pFaceName;
    int32_t m_liSize = kDefaultSize;
    PlatformFont m_pPlatformFont = nullptr;
    double m_dBaselineAngle = 0.0;
    int32_t m_liWeight = kWeightNormal;

    static VString* ms_defaultFontName;
};

// A font drawn from a glyph strip: one image whose height is the font size,
// holding the glyphs of the characters first..last side by side.
class VBitmapFont : public VFont
{
    V_DECLARE_CLASS(VBitmapFont)
public:
    VBitmapFont();
    VBitmapFont(const VBitmapFont& other);
    ~VBitmapFont() override;
    VBitmapFont& operator=(const VBitmapFont&) = delete;
    static VBitmapFont* New() { return new VBitmapFont(); }
    VBitmapFont* Copy() const override;

    VImage* GetImage() const { return m_image.Get(); }

    // The glyph's width; throws VException (by value) for a character
    // outside first..last (compared as signed 8-bit codes).
    int32_t GetWidth(char c) const;
    // The sum of the glyph widths; throws at the first character outside the font.
    int32_t GetWidth(const char* text) const;
    int32_t GetWidth(const VString& text) const;
    // size = (sum of widths, font size); returns the width. Throws as GetWidth.
    int32_t GetTextExtent(const char* text, SSize& size) const;
    int32_t GetTextExtent(const VString& text, SSize& size) const;
    // The glyph's place in the strip: (x offset, 0, width, font size); a
    // character outside the font is drawn as the space.
    void GetRect(char c, SRect& rect) const;

    // Filling the font: the strip (retained), the range and each glyph.
    void SetImage(VImage* image) { m_image.Exchange(image); }
    void SetCharacterRange(char first, char last);
    void SetGlyph(char c, int32_t xOffset, int32_t width);

private:
    bool Holds(char c) const;

    VObjectRef<VImage> m_image;
    signed char m_first = 0;
    signed char m_last = 0;
    int32_t m_xOffsets[256] = {};
    int32_t m_widths[256] = {};
};

// The fonts the application registers under a face name, which replace the
// fonts of that name that skins ask for.
class VFontManager : public VObject
{
    V_DECLARE_CLASS(VFontManager)
public:
    // A face installed on the system: its full name and its face name.
    class VFontReference : public VObject
    {
        V_DECLARE_CLASS(VFontReference)
    public:
        VFontReference();
        VFontReference(const char* fullName, const char* faceName);
        ~VFontReference() override;
        VFontReference(const VFontReference&) = delete;
        VFontReference& operator=(const VFontReference&) = delete;
        static VFontReference* New() { return new VFontReference(); }
        const VString& GetFullName() const { return *m_pFullName; }
        const VString& GetFaceName() const { return *m_pFaceName; }

    private:
        VString* m_pFullName;
        VString* m_pFaceName;
    };

    VFontManager();
    ~VFontManager() override;
    VFontManager(const VFontManager&) = delete;
    VFontManager& operator=(const VFontManager&) = delete;
    static VFontManager* New() { return new VFontManager(); }

    // Adds the font under its face name (the first font of a name stays);
    // null fonts and fonts without a face name are not offered. With
    // handOver the caller's reference is released whenever one was offered.
    static void RegisterFont(VFont* font, bool handOver);
    // The registered font of that name (no reference passes), or null.
    static VFont* FindFontByName(const char* name);
    // The registered font of the given font's face name in its place (the
    // given one released, the registered one retained), else the given one.
    static VFont* SubstituteNamedFont(VFont* font);
    // Linux: whether fontconfig has a face of that family, or a substitute
    // that its configuration names for that family (fonts-liberation's
    // "Liberation Sans" for "Arial"); false for a family it only falls back
    // from. Windows: whether the system font list holds that face name, with
    // case (the list is built first when there is none).
    static bool FontExistsOnSystem(const char* name);
    // Makes the system font list, or empties it, and fills it with the
    // installed faces the platform lists (on Windows the TrueType faces; on
    // Linux none, as fontconfig is asked face by face).
    static void InitialiseFontInfo();
    // The font manager, or null before the first RegisterFont.
    static VFontManager* GetFontManager() { return ms_pFontManager; }
    static VObjectArrayTmpl<VFontReference>* GetSystemFontReferences() { return ms_systemFontReferences; }

    VFont* Find(const char* name);
    // Retains the font under the name; nothing changes when the name is taken.
    void Add(const char* name, VFont* font);
    void Clear();
    int Count() const { return static_cast<int>(m_fonts.size()); }

private:
    std::map<std::string, VFont*> m_fonts;

    static VFontManager* ms_pFontManager;
    static VObjectArrayTmpl<VFontReference>* ms_systemFontReferences;
};

// The logical extent, in pixels, of UTF-8 text set in the font's platform
// font, measured on an off-screen Cairo image surface (no display needed).
// False, and zeros, when the font has no platform font.
bool MeasureTextExtent(const VFont& font, const char* text, double& width, double& height);
// The family the platform draws the font in ("Liberation Sans" for
// "Arial"); empty without a platform font.
VString ResolvedFontFamily(const VFont& font);

} // namespace VApplication
