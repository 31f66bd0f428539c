#pragma once
// The look of a control kept apart from the control: flags, font, active and
// clipping areas, read from skins and shared by every control that names it.
// Every style registers itself when constructed; the registry keeps it alive
// until it is emptied (ClearAllStyles) or released (ReleaseStylesKnowledge).
// Style subclasses number their own flags from 8 upwards.

#include "VFoundation/VColour.h"
#include "VFoundation/VGeometry.h"
#include "VFoundation/VObject.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VString.h"

#include <cstddef>
#include <cstdint>

class VDictionary;
class VImage;

namespace VApplication {
class VFont;
}

namespace VCtrl {

using VApplication::VFont;

struct ClassString;

class CtrlStyle : public VObject
{
    V_DECLARE_CLASS(CtrlStyle)
public:
    enum eStyleFlags : uint32_t {
        kHighlight = 1,
        kNoDefaultDrawing = 2,
        kNoMouseOverEvent = 4,
    };

    // pClass null means CtrlStyle's own record. Registers the new style.
    explicit CtrlStyle(VClass* pClass = nullptr, uint32_t flags = 0);
    ~CtrlStyle() override;
    CtrlStyle(const CtrlStyle&) = delete;
    CtrlStyle& operator=(const CtrlStyle&) = delete;
    static CtrlStyle* New() { return new CtrlStyle(); }

    void SerializeAsXML(VXMLFile& file) override;

    // A new dictionary (the caller's) of the common members.
    virtual VDictionary* GetStyleAsDictionary();
    virtual void SetStyleFromDictionary(const VDictionary* dictionary);
    // The tag of a flag bit; the empty string for a bit the class does not name.
    virtual const VString& GetStringForFlag(uint32_t bit);
    virtual bool GetDefaultForFlag(uint32_t bit);
    // Index 0 and 1 both name bit 1 (index n > 0 names bit 1 << (n - 1)).
    virtual const VString& GetStringForFlagIndex(int index);
    virtual bool GetValueForFlag(uint32_t bit);
    virtual void SetValueForFlag(bool value, uint32_t bit);
    // Index n addresses bit 1 << n.
    virtual bool GetValueForFlagIndex(int index);
    virtual void SetValueForFlagIndex(bool value, int index);

    uint32_t GetFlags() const { return m_ulFlags; }
    void SetFlags(uint32_t flags) { m_ulFlags = flags; }
    bool HasFlag(uint32_t bit) const { return (m_ulFlags & bit) != 0; }

    const VString& GetName() const;
    void SetName(const char* name);
    // The own font, else the controls' shared default font.
    VFont* GetFont() const;
    VFont* GetOwnFont() const { return m_pFont; }
    void SetFont(VFont* font);
    // Null when none is set.
    const VRect* GetActiveAreaRect() const { return m_pActiveArea; }
    const VRect* GetClippingAreaRect() const { return m_pClippingArea; }
    void SetActiveAreaRect(const SRect& rect);
    void SetClippingAreaRect(const SRect& rect);
    void RemoveActiveAreaRect();
    void RemoveClippingAreaRect();

    // The registry. RegisterStyle answers the index plus 1 for a style
    // already there, else whether it was added.
    static int RegisterStyle(CtrlStyle* style);
    // Takes out a style a control keeps for itself (a nested or part style),
    // so that saved skins do not gather unnamed copies of it.
    static void UnregisterStyle(CtrlStyle* style);
    // The first registered style of exactly that name; null for null or "".
    static CtrlStyle* FindStyleWithName(const char* name);
    static VObjectArrayTmpl<CtrlStyle>* GetRegisteredStylesArray();
    static void ClearAllStyles();
    static void ReleaseStylesKnowledge();

    // Dictionary helpers for the subclasses' dictionary forms.
    static void AddMemberToDictionary(VDictionary* dictionary, const SColour& value, const VString* key);
    static void AddMemberToDictionary(VDictionary* dictionary, VImage* value, const VString* key);
    static void AddMemberToDictionary(VDictionary* dictionary, int value, const VString* key);
    static void AddMemberToDictionary(VDictionary* dictionary, const VString& value, const VString* key);
    static void AddMemberToDictionary(VDictionary* dictionary, float value, const VString* key);
    static int RestoreMemberFromDictionary(const VDictionary* dictionary, const VString* key, int defaultValue);
    static void RestoreMemberFromDictionary(const VDictionary* dictionary, int& value, const VString* key,
                                            int defaultValue);
    static void RestoreMemberFromDictionary(const VDictionary* dictionary, VString& value, const VString* key,
                                            const char* defaultValue);
    static void RestoreMemberFromDictionary(const VDictionary* dictionary, float& value, const VString* key,
                                            float defaultValue);
    static void RestoreMemberFromDictionary(const VDictionary* dictionary, double& value, const VString* key,
                                            double defaultValue);
    static void RestoreMemberFromDictionary(const VDictionary* dictionary, SColour& value, const VString* key,
                                            const SColour& defaultValue);
    static void RestoreMemberFromDictionary(const VDictionary* dictionary, VImage*& value, const VString* key);

    // The tags (empty strings before InitializeClass).
    static const VString& GetNameTag();
    static const VString& GetColTextTag();
    static const VString& GetColHighlightTag();
    static const VString& GetColBorderTag();
    static const VString& GetColFillTag();

protected:
    uint32_t m_ulFlags;

private:
    // The class-wide tags with their texts.
    static const ClassString* Tags(size_t& count);

    VString* m_pName = nullptr;
    VFont* m_pFont = nullptr;
    VRect* m_pActiveArea = nullptr;
    VRect* m_pClippingArea = nullptr;

    static VObjectArrayTmpl<CtrlStyle>* ms_knownStyles;
    static VString* ms_pchNameTag;
    static VString* ms_pchNoDefaultDrawingTag;
    static VString* ms_pchHighlightTag;
    static VString* ms_pchNoMouseOverEventTag;
    static VString* ms_pchFontTag;
    static VString* ms_pchActiveAreaRectTag;
    static VString* ms_pchClippingRectTag;
    static VString* ms_pchColTextTag;
    static VString* ms_pchColHighlightTag;
    static VString* ms_pchColBorderTag;
    static VString* ms_pchColFillTag;
    static VRect* ms_scratchRect;
};

// The string or the shared empty one.
inline const VString& StringOrEmpty(const VString* text)
{
    return text != nullptr ? *text : VString::EmptyString();
}

} // namespace VCtrl
