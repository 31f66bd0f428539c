/*
 * Keeps the settings that control styles have in common: a name, a word of 32 flags, an optional
 * font and two optional rectangles. Constructing a style also enters it in one shared list, where
 * it can be looked up by name. The settings travel in two forms, XML through SerializeAsXML and a
 * dictionary through GetStyleAsDictionary and SetStyleFromDictionary, and both ask
 * GetStringForFlag for the name of a flag. Derived styles add their own members to the dictionary
 * with the AddMember and RestoreMember helpers. The tag strings are shared statics, so
 * InitializeClass has to run before the tags are used.
 */
#include "VCtrl/CtrlStyle.h"

#include "VCtrl/Ctrl.h"

#include "RetainedMember.h"

#include "application/VFont.h"

#include "VFoundation/VDictionary.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VValue.h"
#include "VFoundation/VXMLFile.h"

namespace VCtrl {

using VApplication::VFontManager;

V_DEFINE_CLASS(CtrlStyle, VObject)

VObjectArrayTmpl<CtrlStyle>* CtrlStyle::ms_knownStyles = nullptr;
VString* CtrlStyle::ms_pchNameTag = nullptr;
VString* CtrlStyle::ms_pchNoDefaultDrawingTag = nullptr;
VString* CtrlStyle::ms_pchHighlightTag = nullptr;
VString* CtrlStyle::ms_pchNoMouseOverEventTag = nullptr;
VString* CtrlStyle::ms_pchFontTag = nullptr;
VString* CtrlStyle::ms_pchActiveAreaRectTag = nullptr;
VString* CtrlStyle::ms_pchClippingRectTag = nullptr;
VString* CtrlStyle::ms_pchColTextTag = nullptr;
VString* CtrlStyle::ms_pchColHighlightTag = nullptr;
VString* CtrlStyle::ms_pchColBorderTag = nullptr;
VString* CtrlStyle::ms_pchColFillTag = nullptr;
VRect* CtrlStyle::ms_scratchRect = nullptr;

namespace {

// A font the skin need not carry: the one a plain VFont starts as.
bool IsDefaultFont(const VFont* font)
{
    return font->GetFontSize() == VFont::kDefaultSize && font->GetRequestedName().IsEmpty();
}

} // namespace

// The name tag doubles as the sign that the class is set up: a second call finds it filled and
// leaves, so nothing is made twice.
void CtrlStyle::InitializeClass()
{
    if (ms_pchNameTag != nullptr)
        return;
    size_t count = 0;
    const ClassString* tags = Tags(count);
    MakeClassStrings(tags, count);
    ms_scratchRect = new VRect();
}

void CtrlStyle::UninitializeClass()
{
    size_t count = 0;
    const ClassString* tags = Tags(count);
    ReleaseClassStrings(tags, count);
    ReleaseRetained(ms_scratchRect);
}

const ClassString* CtrlStyle::Tags(size_t& count)
{
    // Pairs the address of a static pointer with its text, so that making and releasing the tags
    // work from one list. The XML and dictionary code below repeats several of these texts as
    // literals; a renamed entry has to be changed there too.
    static const ClassString tags[] = {
        {&ms_pchNameTag, "name"},
        {&ms_pchNoDefaultDrawingTag, "noDefaultDrawing"},
        {&ms_pchHighlightTag, "highlight"},
        {&ms_pchNoMouseOverEventTag, "noMouseOverEvent"},
        {&ms_pchFontTag, "font"},
        {&ms_pchActiveAreaRectTag, "activeAreaRect"},
        {&ms_pchClippingRectTag, "clippingRect"},
        {&ms_pchColTextTag, "colText"},
        {&ms_pchColHighlightTag, "colHighlight"},
        {&ms_pchColBorderTag, "colBorder"},
        {&ms_pchColFillTag, "colFill"},
    };
    count = sizeof(tags) / sizeof(tags[0]);
    return tags;
}

const VString& CtrlStyle::GetNameTag() { return StringOrEmpty(ms_pchNameTag); }
const VString& CtrlStyle::GetColTextTag() { return StringOrEmpty(ms_pchColTextTag); }
const VString& CtrlStyle::GetColHighlightTag() { return StringOrEmpty(ms_pchColHighlightTag); }
const VString& CtrlStyle::GetColBorderTag() { return StringOrEmpty(ms_pchColBorderTag); }
const VString& CtrlStyle::GetColFillTag() { return StringOrEmpty(ms_pchColFillTag); }

// A derived style passes its own class; null means a plain CtrlStyle. Registration happens here in
// the base, so a style that should stay out of the list has to be unregistered after it is built.
CtrlStyle::CtrlStyle(VClass* pClass, uint32_t flags) : VObject(pClass != nullptr ? pClass : TheClass()), m_ulFlags(flags)
{
    RegisterStyle(this);
}

CtrlStyle::~CtrlStyle()
{
    ReleaseRetained(m_pName);
    ReleaseRetained(m_pFont);
    ReleaseRetained(m_pActiveArea);
    ReleaseRetained(m_pClippingArea);
}

const VString& CtrlStyle::GetName() const
{
    return StringOrEmpty(m_pName);
}

// The string is made on the first call and reused after that. Null is stored as an empty name,
// which FindStyleWithName never finds.
void CtrlStyle::SetName(const char* name)
{
    if (m_pName == nullptr)
        m_pName = VString::New();
    *m_pName = name != nullptr ? name : "";
}

// The result is borrowed and may be the default font, so test m_pFont, not this result, to learn
// whether the style has a font of its own.
VFont* CtrlStyle::GetFont() const
{
    return m_pFont != nullptr ? m_pFont : Ctrl::GetDefaultFont();
}

void CtrlStyle::SetFont(VFont* font)
{
    ExchangeRetained(m_pFont, font);
}

void CtrlStyle::SetActiveAreaRect(const SRect& rect)
{
    if (m_pActiveArea == nullptr)
        m_pActiveArea = new VRect();
    m_pActiveArea->SetRect(rect);
}

void CtrlStyle::SetClippingAreaRect(const SRect& rect)
{
    if (m_pClippingArea == nullptr)
        m_pClippingArea = new VRect();
    m_pClippingArea->SetRect(rect);
}

void CtrlStyle::RemoveActiveAreaRect()
{
    ReleaseRetained(m_pActiveArea);
}

void CtrlStyle::RemoveClippingAreaRect()
{
    ReleaseRetained(m_pClippingArea);
}

// ---------------------------------------------------------------------------
// Flags

const VString& CtrlStyle::GetStringForFlag(uint32_t bit)
{
    // An empty string means the bit has no name. The loops over the flags rely on that: XML skips
    // such a bit, and the dictionary code stops at it.
    switch (bit) {
    case kHighlight:
        return StringOrEmpty(ms_pchHighlightTag);
    case kNoDefaultDrawing:
        return StringOrEmpty(ms_pchNoDefaultDrawingTag);
    case kNoMouseOverEvent:
        return StringOrEmpty(ms_pchNoMouseOverEventTag);
    default:
        return VString::EmptyString();
    }
}

bool CtrlStyle::GetDefaultForFlag(uint32_t)
{
    return false;
}

// Counts from one: index 1 is bit 0 and index 32 is bit 31, so index 5 asks for 1u << 4, which is
// 16. Zero and negative indexes also give bit 0. The value methods below count from zero instead.
const VString& CtrlStyle::GetStringForFlagIndex(int index)
{
    if (index <= 0)
        return GetStringForFlag(1);
    if (index > 32)
        return VString::EmptyString();
    return GetStringForFlag(1u << (index - 1));
}

bool CtrlStyle::GetValueForFlag(uint32_t bit)
{
    return (m_ulFlags & bit) != 0;
}

void CtrlStyle::SetValueForFlag(bool value, uint32_t bit)
{
    if (value)
        m_ulFlags |= bit;
    else
        m_ulFlags &= ~bit;
}

// Counts from zero, so index 5 tests 1u << 5, which is 32. The range test comes first because
// shifting a 32-bit value by a negative amount, or by 32 or more, is undefined in C++.
bool CtrlStyle::GetValueForFlagIndex(int index)
{
    if (index < 0 || index > 31)
        return false;
    return GetValueForFlag(1u << index);
}

void CtrlStyle::SetValueForFlagIndex(bool value, int index)
{
    if (index < 0 || index > 31)
        return;
    SetValueForFlag(value, 1u << index);
}

// ---------------------------------------------------------------------------
// Registry

int CtrlStyle::RegisterStyle(CtrlStyle* style)
{
    if (style == nullptr)
        return 0;
    // Made on demand, so styles can be built without a set-up call for the list, and again after
    // ReleaseStylesKnowledge has dropped it.
    if (ms_knownStyles == nullptr)
        ms_knownStyles = VObjectArrayTmpl<CtrlStyle>::NewTyped();
    const int index = ms_knownStyles->IndexOfObject(style);
    if (index >= 0)
        return index + 1;
    return ms_knownStyles->AddObject(style) ? 1 : 0;
}

void CtrlStyle::UnregisterStyle(CtrlStyle* style)
{
    if (style != nullptr && ms_knownStyles != nullptr)
        ms_knownStyles->RemoveObject(style);
}

// Of two styles with the same name, the one at the lower index is returned. An empty name is
// refused at the start, so unnamed styles are not found by accident.
CtrlStyle* CtrlStyle::FindStyleWithName(const char* name)
{
    if (name == nullptr || name[0] == '\0' || ms_knownStyles == nullptr)
        return nullptr;
    const int count = ms_knownStyles->Count();
    for (int i = 0; i < count; ++i) {
        CtrlStyle* style = ms_knownStyles->ObjectAtIndex(i);
        if (style != nullptr && style->GetName() == name)
            return style;
    }
    return nullptr;
}

VObjectArrayTmpl<CtrlStyle>* CtrlStyle::GetRegisteredStylesArray()
{
    if (ms_knownStyles == nullptr)
        ms_knownStyles = VObjectArrayTmpl<CtrlStyle>::NewTyped();
    return ms_knownStyles;
}

// Empties the list but keeps the array, so a pointer from GetRegisteredStylesArray still leads to
// the list in use.
void CtrlStyle::ClearAllStyles()
{
    if (ms_knownStyles != nullptr)
        ms_knownStyles->RemoveAllObjects();
}

void CtrlStyle::ReleaseStylesKnowledge()
{
    if (ms_knownStyles != nullptr) {
        ms_knownStyles->RemoveAllObjects();
        ms_knownStyles->Release();
        ms_knownStyles = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Skin form

void CtrlStyle::SerializeAsXML(VXMLFile& file)
{
    VObject::SerializeAsXML(file);
    // SerializeAttribute gets the string by reference for loading and saving alike, so one has to
    // exist even for a style without a name.
    if (m_pName == nullptr)
        m_pName = VString::New();
    file.SerializeAttribute("name", *m_pName, VString::EmptyString());

    for (int i = 0; i < 32; ++i) {
        const uint32_t bit = 1u << i;
        const VString& tag = GetStringForFlag(bit);
        // Unlike the dictionary code, this passes over an unnamed bit and goes on to bit 31.
        // Loading puts such a bit back to its default, so an unnamed flag set earlier does not
        // survive a load.
        if (tag.IsEmpty()) {
            if (file.IsLoading())
                SetValueForFlag(GetDefaultForFlag(bit), bit);
            continue;
        }
        file.SerializeBoolFlagAttribute(tag.Buffer(), m_ulFlags, bit, GetDefaultForFlag(bit));
    }

    if (file.IsLoading()) {
        SRect rect;
        if (file.ReadRectAttribute("activeAreaRect", rect))
            SetActiveAreaRect(rect);
        if (file.ReadRectAttribute("clippingRect", rect))
            SetClippingAreaRect(rect);
        // Cleared before reading, so a file with no font entry leaves the style on the default
        // font rather than on the one it had.
        SetFont(nullptr);
        VObject* read = file.ReadAndCreateObject("font", VFont::TheClass());
        if (read != nullptr) {
            // The font read may be exchanged for a substitute, so only the result is used from
            // here on. SetFont takes its own reference, and the one held here is then given up.
            VFont* font = VFontManager::SubstituteNamedFont(static_cast<VFont*>(read));
            SetFont(font);
            font->Release();
        }
    } else if (file.IsSaving()) {
        if (m_pActiveArea != nullptr && !m_pActiveArea->GetRect().IsEmpty())
            file.WriteRectAttribute("activeAreaRect", m_pActiveArea->GetRect());
        if (m_pClippingArea != nullptr && !m_pClippingArea->GetRect().IsEmpty())
            file.WriteRectAttribute("clippingRect", m_pClippingArea->GetRect());
        if (m_pFont != nullptr && !IsDefaultFont(m_pFont))
            file.WriteObject("font", m_pFont);
    }
}

// ---------------------------------------------------------------------------
// Dictionary form

namespace {

void PutInDictionary(VDictionary* dictionary, VObject* value, const char* key)
{
    // Takes over the caller's reference: the value is released once it is stored. Pass a newly
    // made object or a copy, and do not use it afterwards.
    VString keyString(key);
    dictionary->SetObjectForKey(value, &keyString);
    value->Release();
}

VObject* LookUp(const VDictionary* dictionary, const char* key)
{
    VString keyString(key);
    return dictionary->ObjectForKeyMutable(&keyString);
}

} // namespace

VDictionary* CtrlStyle::GetStyleAsDictionary()
{
    VDictionary* dictionary = VDictionary::New();
    PutInDictionary(dictionary, VString::NewString(GetName().Buffer()), "name");
    for (int i = 0; i < 31; ++i) {
        const uint32_t bit = 1u << i;
        const VString& tag = GetStringForFlag(bit);
        // Stops at the first unnamed bit, so flags get into the dictionary only if their names run
        // without a gap from bit 0. With names on bits 0, 1 and 3, bit 3 would be left out.
        if (tag.IsEmpty())
            break;
        PutInDictionary(dictionary, new VValue(GetValueForFlag(bit)), tag.Buffer());
    }
    // Members that are not set are written too, as a plain font and empty rectangles.
    // SetStyleFromDictionary turns those values back into not set.
    PutInDictionary(dictionary, m_pFont != nullptr ? m_pFont->Copy() : new VFont(), "font");
    PutInDictionary(dictionary, new VRect(m_pActiveArea != nullptr ? m_pActiveArea->GetRect() : SRect()),
                    "activeAreaRect");
    PutInDictionary(dictionary, new VRect(m_pClippingArea != nullptr ? m_pClippingArea->GetRect() : SRect()),
                    "clippingRect");
    return dictionary;
}

void CtrlStyle::SetStyleFromDictionary(const VDictionary* dictionary)
{
    // Null changes nothing, whereas an empty dictionary resets the style: no flags, no name, no
    // font and no rectangles.
    if (dictionary == nullptr)
        return;
    m_ulFlags = 0;
    for (int i = 0; i < 30; ++i) {
        const uint32_t bit = 1u << i;
        const VString& tag = GetStringForFlag(bit);
        if (tag.IsEmpty())
            break;
        VObject* entry = LookUp(dictionary, tag.Buffer());
        if (entry != nullptr && entry->IsKindOfClass(VValue::TheClass()))
            SetValueForFlag(static_cast<VValue*>(entry)->GetValue().ValueAsBool(), bit);
    }
    // A dictionary without a name leaves the style without one.
    VObject* name = LookUp(dictionary, "name");
    SetName(name != nullptr && name->IsKindOfClass(VString::TheClass()) ? static_cast<VString*>(name)->Buffer() : "");

    VObject* font = LookUp(dictionary, "font");
    if (font != nullptr && font->IsKindOfClass(VFont::TheClass()) && !IsDefaultFont(static_cast<VFont*>(font))) {
        // The copy keeps the style apart from the font object in the dictionary. Its first
        // reference is released because SetFont has taken one.
        VFont* copy = static_cast<VFont*>(font->Copy());
        SetFont(copy);
        copy->Release();
    } else {
        SetFont(nullptr);
    }

    VObject* active = LookUp(dictionary, "activeAreaRect");
    if (active != nullptr && active->IsKindOfClass(VRect::TheClass()) &&
        !static_cast<VRect*>(active)->GetRect().IsEmpty())
        SetActiveAreaRect(static_cast<VRect*>(active)->GetRect());
    else
        RemoveActiveAreaRect();
    VObject* clipping = LookUp(dictionary, "clippingRect");
    if (clipping != nullptr && clipping->IsKindOfClass(VRect::TheClass()) &&
        !static_cast<VRect*>(clipping)->GetRect().IsEmpty())
        SetClippingAreaRect(static_cast<VRect*>(clipping)->GetRect());
    else
        RemoveClippingAreaRect();
}

void CtrlStyle::AddMemberToDictionary(VDictionary* dictionary, const SColour& value, const VString* key)
{
    if (dictionary == nullptr || key == nullptr)
        return;
    PutInDictionary(dictionary, new VColour(value), key->Buffer());
}

void CtrlStyle::AddMemberToDictionary(VDictionary* dictionary, VImage* value, const VString* key)
{
    if (dictionary == nullptr || key == nullptr)
        return;
    // Only the image's name is stored, as a VString, and a null image gives an empty name.
    // Restoring loads the image again from that name.
    PutInDictionary(dictionary, VString::NewString(value != nullptr ? value->GetName().Buffer() : ""), key->Buffer());
}

void CtrlStyle::AddMemberToDictionary(VDictionary* dictionary, int value, const VString* key)
{
    if (dictionary == nullptr || key == nullptr)
        return;
    PutInDictionary(dictionary, new VValue(value), key->Buffer());
}

void CtrlStyle::AddMemberToDictionary(VDictionary* dictionary, const VString& value, const VString* key)
{
    if (dictionary == nullptr || key == nullptr)
        return;
    PutInDictionary(dictionary, new VValue(value), key->Buffer());
}

void CtrlStyle::AddMemberToDictionary(VDictionary* dictionary, float value, const VString* key)
{
    if (dictionary == nullptr || key == nullptr)
        return;
    PutInDictionary(dictionary, new VValue(value), key->Buffer());
}

namespace {

const SValue* ValueEntry(const VDictionary* dictionary, const VString* key)
{
    // A missing argument, a missing entry and an entry of another class all give null, so callers
    // need one test before they fall back on the default. The pointer leads into the entry and is
    // good only while that entry lives.
    if (dictionary == nullptr || key == nullptr)
        return nullptr;
    VObject* entry = dictionary->ObjectForKeyMutable(key);
    if (entry == nullptr || !entry->IsKindOfClass(VValue::TheClass()))
        return nullptr;
    return &static_cast<VValue*>(entry)->GetValue();
}

} // namespace

int CtrlStyle::RestoreMemberFromDictionary(const VDictionary* dictionary, const VString* key, int defaultValue)
{
    const SValue* value = ValueEntry(dictionary, key);
    return value != nullptr ? value->ValueAsInt() : defaultValue;
}

void CtrlStyle::RestoreMemberFromDictionary(const VDictionary* dictionary, int& value, const VString* key,
                                            int defaultValue)
{
    value = RestoreMemberFromDictionary(dictionary, key, defaultValue);
}

void CtrlStyle::RestoreMemberFromDictionary(const VDictionary* dictionary, VString& value, const VString* key,
                                            const char* defaultValue)
{
    const SValue* entry = ValueEntry(dictionary, key);
    if (entry != nullptr)
        entry->ValueAsString(value);
    else
        value = defaultValue != nullptr ? defaultValue : "";
}

void CtrlStyle::RestoreMemberFromDictionary(const VDictionary* dictionary, float& value, const VString* key,
                                            float defaultValue)
{
    const SValue* entry = ValueEntry(dictionary, key);
    value = entry != nullptr ? entry->ValueAsFloat() : defaultValue;
}

void CtrlStyle::RestoreMemberFromDictionary(const VDictionary* dictionary, double& value, const VString* key,
                                            double defaultValue)
{
    const SValue* entry = ValueEntry(dictionary, key);
    value = entry != nullptr ? entry->ValueAsDouble() : defaultValue;
}

void CtrlStyle::RestoreMemberFromDictionary(const VDictionary* dictionary, SColour& value, const VString* key,
                                            const SColour& defaultValue)
{
    // Colours are stored as VColour objects, not inside a VValue, so the entry is looked up here
    // instead of through ValueEntry.
    VObject* entry = dictionary != nullptr && key != nullptr ? dictionary->ObjectForKeyMutable(key) : nullptr;
    const SColour& source =
        entry != nullptr && entry->IsKindOfClass(VColour::TheClass()) ? *static_cast<VColour*>(entry) : defaultValue;
    value.iSetRGBA(source.iRed(), source.iGreen(), source.iBlue(), source.iAlpha());
}

void CtrlStyle::RestoreMemberFromDictionary(const VDictionary* dictionary, VImage*& value, const VString* key)
{
    // The caller's pointer has to be null or a reference it owns, since it is released here. A
    // missing entry then leaves null rather than the old image.
    if (value != nullptr) {
        value->Release();
        value = nullptr;
    }
    VObject* entry = dictionary != nullptr && key != nullptr ? dictionary->ObjectForKeyMutable(key) : nullptr;
    if (entry != nullptr && entry->IsKindOfClass(VString::TheClass()))
        value = VImage::ImageFromFile(static_cast<VString*>(entry)->Buffer());
}

} // namespace VCtrl
