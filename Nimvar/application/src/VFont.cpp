/*
 * Holds fonts as a requested name, a face, a size, an angle and a weight, and gives them a
 * platform font where one is needed. LoadFont first asks VFontManager for a registered font of
 * that name; failing that, LoadFace picks an installed face and has FontPlatform make the font.
 * Fonts can be saved and restored through XML attributes or a short comma-separated text.
 * VBitmapFont measures text from its own tables of offsets and widths. The manager keeps a counted
 * reference to each registered font until it is cleared.
 */
#include "application/VFont.h"

#include "FontPlatform.h"

#include "VFoundation/VCLocale.h"
#include "VFoundation/VException.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VXMLFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace VApplication {

V_DEFINE_CLASS(VFont, VObject)
V_DEFINE_CLASS(VBitmapFont, VFont)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VBitmapFont)
V_DEFINE_CLASS(VFontManager, VObject)
V_DEFINE_CLASS_NAMED(VFontManager::VFontReference, VObject, "VFontReference")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VFontManager::VFontReference)

VString* VFont::ms_defaultFontName = nullptr;
// Saving and loading share these attribute names, so renaming one loses that value from files
// already written.
const char* const VFont::ms_pchVSizeTag = "vSize";
const char* const VFont::ms_pchFontNameTag = "fontName";
const char* const VFont::ms_pchBaselineAngleTag = "baselineAngle";
const char* const VFont::ms_pchWeightTag = "weight";
// LoadFace tries these in order when the requested face is not installed, and the first one
// present wins.
const char* const VFont::fallThroughFontNames[4] = {"Arial", "Helvetica", "Monaco", "Verdana"};
// Used without asking whether it is installed, as the end of the search for a face.
const char* const VFont::kLastResortFontName = "Courier New";

// Null until the first RegisterFont, and owned here until UninitializeClass releases it.
VFontManager* VFontManager::ms_pFontManager = nullptr;
VObjectArrayTmpl<VFontManager::VFontReference>* VFontManager::ms_systemFontReferences = nullptr;

namespace {

constexpr const char* kDefaultFaceName = "Arial";

// The text between commas; a missing field is empty.
std::vector<std::string> SplitAtCommas(const char* text)
{
    // Starting with one field means that null or empty text yields a single empty field.
    // "Arial,12,,bold" yields four, the third of them empty.
    std::vector<std::string> fields(1);
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
        if (*p == ',')
            fields.emplace_back();
        else
            fields.back() += *p;
    }
    return fields;
}

} // namespace

// ---- VFont

void VFont::InitializeClass()
{
    // A repeated set-up keeps the existing string, so no reference is lost.
    if (ms_defaultFontName == nullptr)
        ms_defaultFontName = VString::NewString(kDefaultFaceName);
}

void VFont::UninitializeClass()
{
    VString* name = ms_defaultFontName;
    ms_defaultFontName = nullptr;
    if (name != nullptr)
        name->Release();
}

const char* VFont::DefaultFontName()
{
    // The constant makes this usable before InitializeClass and after UninitializeClass, when no
    // string is held.
    return ms_defaultFontName != nullptr ? ms_defaultFontName->Buffer() : kDefaultFaceName;
}

// A derived class passes its own class record; null means a plain VFont. The strings must exist
// before InitializeFont, which assigns through them.
VFont::VFont(VClass* pClass)
    : VObject(pClass != nullptr ? pClass : TheClass()), m_pRequestedName(VString::New()), m_pFaceName(VString::New())
{
    InitializeFont();
}

// The platform font is not copied, because each font releases its own and a shared one would be
// released twice. The copy makes a new one when the requested name is installed; otherwise only
// the names and numbers come across.
VFont::VFont(const VFont& other)
    : VObject(other), m_pRequestedName(VString::NewString(other.m_pRequestedName->Buffer())),
      m_pFaceName(VString::NewString(other.m_pFaceName->Buffer())), m_liSize(other.m_liSize),
      m_dBaselineAngle(other.m_dBaselineAngle), m_liWeight(other.m_liWeight)
{
    if (VFontManager::FontExistsOnSystem(m_pRequestedName->Buffer())) {
        const std::string requested(m_pRequestedName->Buffer());
        LoadFont(requested.c_str(), m_liSize, m_dBaselineAngle, m_liWeight, false);
    }
}

VFont::~VFont()
{
    ReleasePlatformFont();
    m_pRequestedName->Release();
    m_pFaceName->Release();
}

VFont* VFont::Copy() const
{
    return new VFont(*this);
}

void VFont::ReleasePlatformFont()
{
    PlatformFont font = m_pPlatformFont;
    // Cleared before the release, so a second call finds nothing to release.
    m_pPlatformFont = nullptr;
    if (font != nullptr)
        FontPlatform::ReleaseFont(font);
}

// True means that something can draw the font, not that the requested face was found: a substitute
// face also gives true. The last argument has no effect.
bool VFont::LoadFont(const char* name, int32_t size, double baselineAngle, int32_t weight, bool)
{
    // The name may live in this font's own strings.
    const std::string requested(name != nullptr ? name : "");
    *m_pRequestedName = requested.c_str();
    m_liWeight = weight;
    // Sizes are whole numbers already, so rounding them up changes nothing.
    const int32_t effectiveSize = size != 0 ? size : kDefaultSize;
    if (VFontManager::FindFontByName(requested.c_str()) != nullptr) {
        // A registered font draws it; no platform font of our own.
        *m_pFaceName = requested.c_str();
        m_liSize = effectiveSize;
        return true;
    }
    // Both sizes are needed: with size 0 the platform font gets the platform's default, while
    // m_liSize records kDefaultSize.
    LoadFace(requested.c_str(), size, effectiveSize, baselineAngle, weight);
    return m_pPlatformFont != nullptr;
}

// Settles on the requested face, else the first installed fall-through face, else the last resort.
// If "Foo" and "Arial" are missing but "Helvetica" is there, the face is "Helvetica", while the
// requested name stays "Foo" and is what gets saved. The name must not point into m_pFaceName,
// which is overwritten before MakeFont reads the face.
void VFont::LoadFace(const char* name, int32_t sizeArgument, int32_t size, double baselineAngle, int32_t weight)
{
    const char* face = nullptr;
    if (VFontManager::FontExistsOnSystem(name)) {
        face = name;
    } else {
        for (const char* candidate : fallThroughFontNames) {
            if (VFontManager::FontExistsOnSystem(candidate)) {
                face = candidate;
                break;
            }
        }
        if (face == nullptr)
            face = kLastResortFontName;
    }
    // The old platform font has to go first, since the pointer to it is overwritten below.
    ReleasePlatformFont();
    *m_pFaceName = face;
    m_liSize = size;
    m_pPlatformFont = FontPlatform::MakeFont(face, sizeArgument, baselineAngle, weight);
}

// Ignores both arguments. The requested name becomes empty, which marks a font nobody chose, while
// the face name records what was really loaded.
void VFont::InitializeFont(int32_t, int32_t)
{
    ReleasePlatformFont();
    *m_pRequestedName = "";
    m_liWeight = kWeightNormal;
    const std::string face(DefaultFontName());
    LoadFace(face.c_str(), kDefaultSize, kDefaultSize, 0.0, kWeightNormal);
}

void VFont::SerializeAsXML(VXMLFile& file)
{
    VObject::SerializeAsXML(file);
    if (file.IsSaving()) {
        // Values left out match what loading assumes: a missing angle is meant as 0 and a missing
        // weight as normal.
        if (m_liSize != 0)
            file.WriteAttribute(ms_pchVSizeTag, static_cast<int>(m_liSize));
        file.WriteAttribute(ms_pchFontNameTag, *m_pRequestedName);
        if (m_dBaselineAngle != 0.0)
            file.WriteAttribute(ms_pchBaselineAngleTag, m_dBaselineAngle);
        if (m_liWeight != kWeightNormal)
            file.WriteAttribute(ms_pchWeightTag, m_liWeight == kWeightBold ? "bold" : "normal");
        return;
    }
    if (!file.IsLoading())
        return;

    double angle = 0.0;
    file.ReadAttribute(ms_pchBaselineAngleTag, angle);
    // Stored here because LoadFont only passes the angle on to the platform font.
    m_dBaselineAngle = angle;
    const char* weightText = nullptr;
    // The comparison ignores case, so "Bold" is bold too; a missing or different text means
    // normal.
    m_liWeight = file.ReadAttribute(ms_pchWeightTag, weightText) && weightText != nullptr &&
                         VString::stricmp(weightText, "bold") == 0
                     ? kWeightBold
                     : kWeightNormal;

    VString fontName;
    int size = 0;
    const bool hasName = file.ReadAttribute(ms_pchFontNameTag, fontName);
    const bool hasSize = file.ReadAttribute(ms_pchVSizeTag, size);
    // A platform font is loaded only when name and size are both present. A name alone is just
    // recorded, and a size alone resets the font to the default face and size.
    if (hasName && hasSize) {
        LoadFont(fontName.Buffer(), size, angle, m_liWeight, true);
    } else if (hasName) {
        *m_pRequestedName = fontName;
        *m_pFaceName = fontName;
    } else if (hasSize) {
        InitializeFont();
    }
}

// Gives for example "Arial,12,0.0,bold", the form InitFromDescriptionString reads. It uses the
// requested name, not the substitute face, and rounds the angle to one decimal.
VString VFont::GetDescriptionString() const
{
    char text[kDescriptionLimit + 1];
    {
        // The angle is read back with '.', whatever locale the host set.
        VFoundation::VCLocaleScope cLocale;
        std::snprintf(text, sizeof(text), "%s,%d,%.1lf,%s", m_pRequestedName->Buffer(), static_cast<int>(m_liSize),
                      m_dBaselineAngle, m_liWeight == kWeightBold ? "bold" : "normal");
    }
    return VString(text);
}

// Unlike LoadFont, this does not look for a substitute when the face is not installed: name and
// size are recorded as given and no platform font is made.
void VFont::InitFromDescriptionString(const VString& description)
{
    std::vector<std::string> fields = SplitAtCommas(description.Buffer());
    // A short text such as "Arial" gets empty fields for the rest, so the indexes up to 3 stay in
    // range; fields after the fourth are ignored.
    fields.resize(std::max<size_t>(fields.size(), 4));
    const std::string& name = fields[0];
    const long long readSize = VFoundation::CLocaleStrtoll(fields[1].c_str(), nullptr, 10);
    // Clamped before the cast, which would otherwise wrap: -5 becomes 0 and 3000000000 becomes
    // 2147483647.
    const int32_t size = static_cast<int32_t>(std::clamp<long long>(readSize, 0, std::numeric_limits<int32_t>::max()));
    const double angle = VFoundation::CLocaleStrtod(fields[2].c_str(), nullptr);
    const int32_t weight = VString::stricmp(fields[3].c_str(), "bold") == 0 ? kWeightBold : kWeightNormal;
    if (VFontManager::FontExistsOnSystem(name.c_str())) {
        LoadFont(name.c_str(), size, angle, weight, true);
    } else {
        *m_pRequestedName = name.c_str();
        *m_pFaceName = name.c_str();
        m_liSize = size;
    }
}

// ---- VBitmapFont

VBitmapFont::VBitmapFont() : VFont(TheClass()) {}

VBitmapFont::VBitmapFont(const VBitmapFont& other)
    : VFont(other), m_image(other.m_image), m_first(other.m_first), m_last(other.m_last)
{
    std::memcpy(m_xOffsets, other.m_xOffsets, sizeof(m_xOffsets));
    std::memcpy(m_widths, other.m_widths, sizeof(m_widths));
}

VBitmapFont::~VBitmapFont() = default;

VBitmapFont* VBitmapFont::Copy() const
{
    return new VBitmapFont(*this);
}

// Compares signed codes, as SetCharacterRange stores them, so bytes from 128 up count as negative:
// a range from ' ' to '~' does not hold byte 0xE9, which is -23 here. Both ends belong to the
// range.
bool VBitmapFont::Holds(char c) const
{
    const signed char code = static_cast<signed char>(c);
    return m_first <= code && code <= m_last;
}

int32_t VBitmapFont::GetWidth(char c) const
{
    if (!Holds(c))
        throw VException(0, this, "tried to get bad character from font", -1);
    // The index is unsigned, so a negative character code cannot reach in front of the table.
    return m_widths[static_cast<unsigned char>(c)];
}

// Adds up the single widths, so widths of 5 and 7 give 12. Null or empty text gives 0, and the
// first character outside the range throws.
int32_t VBitmapFont::GetWidth(const char* text) const
{
    int32_t width = 0;
    for (const char* p = text; p != nullptr && *p != '\0'; ++p)
        width += GetWidth(*p);
    return width;
}

int32_t VBitmapFont::GetWidth(const VString& text) const
{
    return GetWidth(text.Buffer());
}

int32_t VBitmapFont::GetTextExtent(const char* text, SSize& size) const
{
    // The height is the font size whatever the text. If a character makes GetWidth throw, size
    // keeps its old value.
    size = SSize(GetWidth(text), GetFontSize());
    return size.m_width;
}

int32_t VBitmapFont::GetTextExtent(const VString& text, SSize& size) const
{
    return GetTextExtent(text.Buffer(), size);
}

void VBitmapFont::GetRect(char c, SRect& rect) const
{
    // A character outside the range takes the entry of the space, where GetWidth would throw.
    const unsigned char index = static_cast<unsigned char>(Holds(c) ? c : ' ');
    rect = SRect(m_xOffsets[index], 0, m_widths[index], GetFontSize());
}

void VBitmapFont::SetCharacterRange(char first, char last)
{
    m_first = static_cast<signed char>(first);
    m_last = static_cast<signed char>(last);
}

// Sets the table entry only; GetWidth still refuses the character unless SetCharacterRange covers
// it.
void VBitmapFont::SetGlyph(char c, int32_t xOffset, int32_t width)
{
    const unsigned char index = static_cast<unsigned char>(c);
    m_xOffsets[index] = xOffset;
    m_widths[index] = width;
}

// ---- VFontManager

void VFontManager::InitializeClass()
{
    InitialiseFontInfo();
}

void VFontManager::UninitializeClass()
{
    VFontManager* manager = ms_pFontManager;
    ms_pFontManager = nullptr;
    if (manager != nullptr)
        manager->Release();
    VObjectArrayTmpl<VFontReference>* references = ms_systemFontReferences;
    ms_systemFontReferences = nullptr;
    if (references != nullptr)
        references->Release();
    // Drops the remembered answers, so the next FaceExists has to ask the system again.
    FontPlatform::ForgetFaces();
}

VFontManager::VFontReference::VFontReference() : VFontReference("", "") {}

VFontManager::VFontReference::VFontReference(const char* fullName, const char* faceName)
    : VObject(TheClass()), m_pFullName(VString::NewString(fullName)), m_pFaceName(VString::NewString(faceName))
{}

VFontManager::VFontReference::~VFontReference()
{
    m_pFullName->Release();
    m_pFaceName->Release();
}

VFontManager::VFontManager() : VObject(TheClass()) {}

VFontManager::~VFontManager()
{
    Clear();
}

// Can be run again to refresh the list: the existing array is emptied and refilled, so a pointer
// to it stays valid.
void VFontManager::InitialiseFontInfo()
{
    if (ms_systemFontReferences == nullptr)
        ms_systemFontReferences = VObjectArrayTmpl<VFontReference>::NewTyped();
    else
        ms_systemFontReferences->RemoveAllObjects();
    VObjectArrayTmpl<VFontReference>* references = ms_systemFontReferences;
    FontPlatform::ListFaces([references](const char* fullName, const char* faceName) {
        VFontReference* reference = new VFontReference(fullName, faceName);
        references->AddObject(reference);
        // Gives up the reference from new, leaving the array as the owner.
        reference->Release();
    });
}

// The manager is made on the first call, even for a null font. The font is registered under its
// face name, not its requested name.
void VFontManager::RegisterFont(VFont* font, bool handOver)
{
    if (ms_pFontManager == nullptr)
        ms_pFontManager = new VFontManager();
    if (font == nullptr || font->GetFaceName().IsEmpty())
        return;
    const std::string face(font->GetFaceName().Buffer());
    ms_pFontManager->Add(face.c_str(), font);
    // Comes after Add, which takes the manager's own reference first. If the name was already
    // taken, the caller's reference is still given up and the earlier font stays registered.
    if (handOver)
        font->Release();
}

// Returns a borrowed pointer, so a caller that keeps it must retain it. The match is exact,
// including case.
VFont* VFontManager::FindFontByName(const char* name)
{
    if (ms_pFontManager == nullptr || name == nullptr || name[0] == '\0')
        return nullptr;
    return ms_pFontManager->Find(name);
}

// Takes over the caller's reference and returns one in its place. Without a registered font of
// that face name, the same font comes back with its reference unchanged.
VFont* VFontManager::SubstituteNamedFont(VFont* font)
{
    if (font == nullptr)
        return nullptr;
    VFont* registered = FindFontByName(font->GetFaceName().Buffer());
    if (registered == nullptr)
        return font;
    // Retained first: the given font may be the registered one.
    registered->Retain();
    font->Release();
    return registered;
}

// Asks the platform, not the list of font references, so fonts known only through RegisterFont do
// not count.
bool VFontManager::FontExistsOnSystem(const char* name)
{
    return name != nullptr && name[0] != '\0' && FontPlatform::FaceExists(name);
}

VFont* VFontManager::Find(const char* name)
{
    VObject__CheckIsNotForbiddenThreadID_Release();
    if (name == nullptr)
        return nullptr;
    const auto found = m_fonts.find(name);
    return found != m_fonts.end() ? found->second : nullptr;
}

// The first font under a name wins: a later one is ignored and not retained. Each entry holds one
// reference, which Clear gives back.
void VFontManager::Add(const char* name, VFont* font)
{
    if (name == nullptr || font == nullptr || m_fonts.count(name) != 0)
        return;
    font->Retain();
    m_fonts.emplace(name, font);
}

void VFontManager::Clear()
{
    VObject__CheckIsNotForbiddenThreadID_Release();
    // The map is emptied before the fonts are released, so code that runs during a release finds
    // no entry for a font already gone.
    std::map<std::string, VFont*> fonts;
    fonts.swap(m_fonts);
    for (auto& entry : fonts)
        entry.second->Release();
}

} // namespace VApplication
