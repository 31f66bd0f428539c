#pragma once
// Typed preference records: a titled value with display flags and extra data
// for its type (a range for numbers, the choices of a selection), kept in
// XML and telling their delegates of changes; the preference manager that
// keeps them in two files (one for all users, one for the user) with the
// groups and categories that arrange them for display; and the preset
// manager's record.

#include "VFoundation/VArray.h"
#include "VFoundation/VObject.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VString.h"
#include "VFoundation/VValue.h"

#include <cstdint>

namespace VApplication {

enum EPreferenceType : int32_t
{
    e_prefBoolean = 0,
    e_prefMidi = 1,
    e_prefInteger = 2,
    e_prefFloating = 3,
    e_prefPath = 4,
    e_prefMultiPath = 5,
    e_prefString = 6,
    e_prefSelection = 7,
    e_prefNotify = 8,
    e_prefKeyboardShortcuts = 9
};

class VPreference;
class VPreferenceManager;

// Told about a preference's changes.
class IVPreferenceDelegate
{
public:
    virtual ~IVPreferenceDelegate() = default;
    virtual void PreferenceChanged(VPreference* preference) = 0;
};

class VPreference : public VObject
{
    V_DECLARE_CLASS(VPreference)
public:
    class VLongMinMax;
    class VFloatMinMax;

    VPreference();
    // A Midi preference starts with the range 0 to 127; a null delegate is
    // not added.
    VPreference(EPreferenceType type, const VString& title, bool visible, bool userLevel, const SValue& defaultValue,
                const SValue& value, IVPreferenceDelegate* delegate);
    ~VPreference() override;
    static VPreference* New() { return new VPreference(); }
    VPreference(const VPreference&) = delete;
    VPreference& operator=(const VPreference&) = delete;

    // The type's text ("Boolean", "Midi", ... "Keyboard Shortcuts"); "" for
    // any other value.
    static VString StringForType(int32_t type);
    // The type whose text is exactly the given one; Boolean for any other.
    static EPreferenceType TypeForString(const VString& text);

    const VString& GetTitle() const { return m_title; }
    void SetTitle(const VString& title) { m_title = title; }
    VValue& GetActualValue() { return m_actualValue; }
    const VValue& GetActualValue() const { return m_actualValue; }
    const SValue& GetDefaultValue() const { return m_value; }
    void SetDefaultValue(const SValue& value) { m_value = value; }
    const VString& GetDescriptionText() const { return m_description; }
    void SetDescriptionText(const VString& text) { m_description = text; }
    EPreferenceType GetType() const { return m_type; }
    void SetType(EPreferenceType type) { m_type = type; }
    bool IsVisible() const { return m_bVisibility; }
    void SetVisible(bool visible) { m_bVisibility = visible; }
    bool IsUserLevel() const { return m_bUserLevel; }
    void SetUserLevel(bool userLevel) { m_bUserLevel = userLevel; }
    // A run-time-only record is never written nor read.
    bool IsRunTimeOnly() const { return m_bRunTimeOnly; }
    void SetRunTimeOnly(bool runTimeOnly) { m_bRunTimeOnly = runTimeOnly; }
    // The type's extra data (a VLongMinMax, a VFloatMinMax or an array of
    // VString), owned; null when there is none.
    VObject* GetUserData() const { return m_pUserData; }
    // Retains the new data and releases the old; a value outside a new
    // integer or floating range is reset (delegates told).
    void SetUserData(VObject* data);

    // Delegates are not owned; null and one already held are not added.
    void AddDelegate(IVPreferenceDelegate* delegate);
    void RemoveDelegate(IVPreferenceDelegate* delegate);
    int GetDelegateCount() const { return m_delegates.Count(); }
    // Path and MultiPath become empty (a text, a list of paths), the others
    // take the default value; the delegates are told when notify is set.
    void ResetValue(bool notify);
    // What a document gives (value, visibility, user level, type, user
    // data), taken from another record; delegates and default stay.
    void TakeValuesFrom(const VPreference& other);

    // Reading a record without extra data makes the type's default: "Midi"
    // 0..127, "Integer" 0..10, "Floating" 0..1, "Selection" no choices.
    void SerializeAsXML(VXMLFile& file) override;

private:
    void ReplaceUserData(VObject* data);
    bool ValueIsInRange() const;
    void TellDelegates();

    VString m_title;
    SValue m_value;
    VValue m_actualValue;
    bool m_bVisibility = false;
    bool m_bUserLevel = false;
    bool m_bRunTimeOnly = false;
    VArray1<IVPreferenceDelegate*> m_delegates;
    EPreferenceType m_type = e_prefBoolean;
    VObject* m_pUserData = nullptr;
    int64_t m_reserved1 = 0;
    VString m_description;
    int64_t m_reserved2 = 0;
};

// An integer range.
class VPreference::VLongMinMax : public VObject
{
    V_DECLARE_CLASS(VLongMinMax)
public:
    VLongMinMax(int32_t minimum, int32_t maximum);
    // 0 to 10.
    static VLongMinMax* New() { return new VLongMinMax(0, 10); }

    int32_t m_liMin;
    int32_t m_liMax;

    void SerializeAsXML(VXMLFile& file) override;
};

// A floating-point range.
class VPreference::VFloatMinMax : public VObject
{
    V_DECLARE_CLASS(VFloatMinMax)
public:
    VFloatMinMax(double minimum, double maximum);
    // 0 to 10.
    static VFloatMinMax* New() { return new VFloatMinMax(0.0, 10.0); }

    double m_dMin;
    double m_dMax;

    void SerializeAsXML(VXMLFile& file) override;
};

// Presets of one class; nothing in this system uses more than its record.
class VPresetManager : public VObject
{
    V_DECLARE_CLASS(VPresetManager)
public:
    explicit VPresetManager(VClass* presetClass);
    ~VPresetManager() override;
    static VPresetManager* New() { return new VPresetManager(nullptr); }
    VPresetManager(const VPresetManager&) = delete;
    VPresetManager& operator=(const VPresetManager&) = delete;

    VClass* GetPresetClass() const { return m_pPresetClass; }

private:
    VObjectArrayTmpl<VString>* m_pPresetNames;
    int32_t m_liIndex = -1;
    VObjectArrayTmpl<VString>* m_pPresetPaths;
    VString m_folder;
    VClass* m_pPresetClass;
};

// Preferences arranged for display; the group retains them.
class VPreferenceGroup : public VObject
{
    V_DECLARE_CLASS(VPreferenceGroup)
public:
    VPreferenceGroup();
    ~VPreferenceGroup() override;
    // Built by its constructor only: not creatable by name.
    static VPreferenceGroup* New() { return nullptr; }
    VPreferenceGroup(const VPreferenceGroup&) = delete;
    VPreferenceGroup& operator=(const VPreferenceGroup&) = delete;

    const VString& GetName() const { return m_name; }
    void SetName(const VString& name) { m_name = name; }

    // index -1 or not below the count appends (a preference held already is
    // not appended again); otherwise inserts at the index.
    bool AddPreference(VPreference* preference, int index = -1);
    bool RemovePreference(VPreference* preference);
    int GetPreferenceCount() const { return m_pPreferences->Count(); }
    // Null outside 0 to count - 1.
    VPreference* GetPreferenceAtIndex(int index) const { return m_pPreferences->ObjectAtIndex(index); }
    // The first one of that title; null when none.
    VPreference* FindPreference(const VString& name) const;

    // The manager's AddPreference, then the preference appended here with
    // its user data (when given) and description. Null without a manager.
    VPreference* CreatePreference(VPreferenceManager* manager, EPreferenceType type, const VString& name, bool visible,
                                  bool userLevel, const SValue& defaultValue, const SValue& value,
                                  IVPreferenceDelegate* delegate, VObject* userData, const VString& description);

private:
    VString m_name;
    VObjectArrayTmpl<VPreference>* m_pPreferences;
};

// Groups under a heading; the category retains them.
class VPreferenceCategory : public VObject
{
    V_DECLARE_CLASS(VPreferenceCategory)
public:
    VPreferenceCategory();
    ~VPreferenceCategory() override;
    // Built by its constructor only: not creatable by name.
    static VPreferenceCategory* New() { return nullptr; }
    VPreferenceCategory(const VPreferenceCategory&) = delete;
    VPreferenceCategory& operator=(const VPreferenceCategory&) = delete;

    const VString& GetName() const { return m_name; }
    void SetName(const VString& name) { m_name = name; }
    VObject* GetAttachedObject() const { return m_pAttachedObject; }
    // Retains the new object and releases the old.
    void SetAttachedObject(VObject* object);
    // Categories sort by ascending order; -1 by default.
    int32_t GetSortOrder() const { return m_liSortOrder; }
    void SetSortOrder(int32_t order) { m_liSortOrder = order; }

    // The group of the same name when there is one; otherwise the group,
    // appended (null when it could not be).
    VPreferenceGroup* AddGroup(VPreferenceGroup* group);
    bool RemoveGroup(VPreferenceGroup* group);
    int GetGroupCount() const { return m_pGroups->Count(); }
    // Null outside 0 to count - 1.
    VPreferenceGroup* GetGroupAtIndex(int index) const { return m_pGroups->ObjectAtIndex(index); }
    VPreferenceGroup* FindGroup(const VString& name) const;
    // Searched group by group, in order.
    VPreference* FindPreference(const VString& name) const;

private:
    VString m_name;
    VObject* m_pAttachedObject = nullptr;
    VObjectArrayTmpl<VPreferenceGroup>* m_pGroups;
    VString m_secondText;
    int32_t m_liSortOrder = -1;
};

// Owns the preferences for all users ("global") and those of the user
// ("local", user level set), each kept in an XML file under the root
// element, in the element named by its tag; learns of their changes as
// their delegate, and saves on destruction when any was changed. Failures
// are traced and answered false, never thrown.
class VPreferenceManager : public IVPreferenceDelegate, public VObject
{
    V_DECLARE_CLASS(VPreferenceManager)
public:
    VPreferenceManager(const VString& globalPath, const VString& localPath, const VString& rootName,
                       const VString& globalTagName, const VString& localTagName);
    ~VPreferenceManager() override;
    // Built by its constructor only: not creatable by name.
    static VPreferenceManager* New() { return nullptr; }
    VPreferenceManager(const VPreferenceManager&) = delete;
    VPreferenceManager& operator=(const VPreferenceManager&) = delete;

    // The preference of that title, given the delegates, default and
    // visibility (another type changes it, resetting the value and clearing
    // the user data); else a new one, local for a user level, else global.
    // The manager keeps it: no reference is handed over.
    VPreference* AddPreference(EPreferenceType type, const VString& name, bool visible, bool userLevel,
                               const SValue& defaultValue, const SValue& value, IVPreferenceDelegate* delegate);
    // Local first, then global.
    VPreference* FindPreference(const VString& name) const;
    VPreference* FindLocalPreference(const VString& name) const;
    VPreference* FindGlobalPreference(const VString& name) const;

    // A missing file is written from memory first; then both are read, a
    // preference of a known title taking over what was read and any other
    // being added. A file that cannot be read changes nothing.
    bool LoadFromDisk();
    // Both files; the manager is clean afterwards, even when a write failed.
    bool SaveToDisk();
    bool LoadAndSave();
    // Global, then local preferences.
    void ResetPreferences(bool notify);
    void LogPreferences();

    void AddCategory(VPreferenceCategory* category);
    int GetCategoryCount() const { return m_pCategories->Count(); }
    VPreferenceCategory* GetCategoryAtIndex(int index) const { return m_pCategories->ObjectAtIndex(index); }
    VPreferenceCategory* FindCategory(const VString& name) const;
    // Ascending order, null entries last.
    void SortCategories();

    // Any change but of a Notify or run-time-only preference makes the
    // manager dirty.
    void PreferenceChanged(VPreference* preference) override;
    bool IsDirty() const { return m_bDirty; }

private:
    bool WritePreferenceFile(const VString& path, const VString& tagName, VObjectArrayTmpl<VPreference>* preferences);
    bool ReadPreferenceFile(const VString& path, const VString& tagName, VObjectArrayTmpl<VPreference>* preferences);
    // Writes the file from memory when none is there; which names it in the trace.
    bool WriteMissingFile(const VString& path, const VString& tagName, VObjectArrayTmpl<VPreference>* preferences,
                          const char* which);
    void LogPreferenceArray(const char* contextName, VObjectArrayTmpl<VPreference>* preferences);

    VObjectArrayTmpl<VPreference>* m_pLocalPreferences;
    VObjectArrayTmpl<VPreference>* m_pGlobalPreferences;
    VObjectArrayTmpl<VPreferenceCategory>* m_pCategories;
    VString m_globalPath;
    VString m_localPath;
    VString m_reservedText1;
    VString m_reservedText2;
    VString m_globalTagName;
    VString m_localTagName;
    VString m_rootName;
    bool m_bDirty = false;
};

} // namespace VApplication
