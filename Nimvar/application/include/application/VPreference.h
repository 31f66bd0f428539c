#pragma once
// Typed preference records: a titled value with display flags and extra data
// for its type (a range for numbers, the choices of a selection), kept in
// XML; and the class records of the preference manager family and of the
// preset manager, registered so that documents can make them by name.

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

// Told about a preference's changes; nothing in this system implements it.
class IVPreferenceDelegate
{
public:
    virtual ~IVPreferenceDelegate() = default;
};

class VPreference : public VObject
{
    V_DECLARE_CLASS(VPreference)
public:
    class VLongMinMax;
    class VFloatMinMax;

    VPreference();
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
    // Retains the new data and releases the old.
    void SetUserData(VObject* data);

    // Reading a record without extra data makes the type's default: "Midi"
    // 0..127, "Integer" 0..10, "Floating" 0..1, "Selection" no choices.
    void SerializeAsXML(VXMLFile& file) override;

private:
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
    VString m_reservedText;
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

// Class records only: not creatable by name.
class VPreferenceManager : public VObject
{
    V_DECLARE_CLASS(VPreferenceManager)
public:
    static VPreferenceManager* New() { return nullptr; }
};

class VPreferenceGroup : public VObject
{
    V_DECLARE_CLASS(VPreferenceGroup)
public:
    static VPreferenceGroup* New() { return nullptr; }
};

class VPreferenceCategory : public VObject
{
    V_DECLARE_CLASS(VPreferenceCategory)
public:
    static VPreferenceCategory* New() { return nullptr; }
};

} // namespace VApplication
