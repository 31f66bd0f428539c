/*
 * Holds one setting as a default and an actual value, plus optional user data such as a numeric
 * range, and tells its delegates when the value is reset. New user data is checked against the
 * actual value, and a value outside the range falls back through ResetValue. Loading from XML
 * settles the type first, because the type decides which user data object is made to read into.
 * User data is reference counted, while delegates are plain pointers that must be removed before
 * they die.
 */
#include "application/VPreference.h"

#include "VFoundation/VXMLFile.h"

namespace VApplication {

V_DEFINE_CLASS(VPreference, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VPreference)
V_DEFINE_CLASS_NAMED(VPreference::VLongMinMax, VObject, "VLongMinMax")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VPreference::VLongMinMax)
V_DEFINE_CLASS_NAMED(VPreference::VFloatMinMax, VObject, "VFloatMinMax")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VPreference::VFloatMinMax)
V_DEFINE_CLASS(VPresetManager, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VPresetManager)

namespace {

// Indexed by the numeric value of EPreferenceType and also written to files as pref_type, so the
// order must follow the enum and a changed text no longer matches saved documents.
const char* const kTypeTexts[] = {"Boolean", "Midi",      "Integer",   "Floating", "Path",
                                  "MultiPath", "String", "Selection", "Notify",   "Keyboard Shortcuts"};
constexpr int32_t kTypeCount = sizeof(kTypeTexts) / sizeof(kTypeTexts[0]);

// The extra data a record of the type starts with when a document gives none.
VObject* NewDefaultUserData(EPreferenceType type)
{
    switch (type) {
    case e_prefMidi:
        return new VPreference::VLongMinMax(0, 127);
    case e_prefInteger:
        return new VPreference::VLongMinMax(0, 10);
    case e_prefFloating:
        return new VPreference::VFloatMinMax(0.0, 1.0);
    case e_prefSelection:
        return VObjectArrayTmpl<VString>::NewTyped();
    default:
        return nullptr;
    }
}

} // namespace

// ---- VPreference

VPreference::VPreference()
    : VObject(TheClass()), m_title("Unknown"), m_value(false), m_actualValue(false)
{
}

// Only a MIDI preference gets user data here; other types have none until SetUserData or a load
// supplies it. The given value is stored without a range check.
VPreference::VPreference(EPreferenceType type, const VString& title, bool visible, bool userLevel,
                         const SValue& defaultValue, const SValue& value, IVPreferenceDelegate* delegate)
    : VObject(TheClass()), m_title(title), m_value(defaultValue), m_actualValue(value), m_bVisibility(visible),
      m_bUserLevel(userLevel), m_type(type)
{
    if (type == e_prefMidi)
        m_pUserData = new VLongMinMax(0, 127);
    AddDelegate(delegate);
}

VPreference::~VPreference()
{
    if (m_pUserData != nullptr)
        m_pUserData->Release();
}

VString VPreference::StringForType(int32_t type)
{
    if (type < 0 || type >= kTypeCount)
        return VString();
    return VString(kTypeTexts[type]);
}

// Unknown or empty text falls back to Boolean, so a load always ends with a valid type.
EPreferenceType VPreference::TypeForString(const VString& text)
{
    for (int32_t type = 0; type < kTypeCount; ++type)
        if (text == kTypeTexts[type])
            return static_cast<EPreferenceType>(type);
    return e_prefBoolean;
}

void VPreference::ReplaceUserData(VObject* data)
{
    // With the same object there is nothing to swap, and the count stays as it is.
    if (data == m_pUserData)
        return;
    // Retained before the old data is released, since the old object may hold the last other
    // reference to the new one.
    if (data != nullptr)
        data->Retain();
    if (m_pUserData != nullptr)
        m_pUserData->Release();
    m_pUserData = data;
}

// Both bounds are inclusive: with 0 to 127, 127 passes and 128 does not. Missing user data, or
// data of another class such as a selection's array, sets no limit.
bool VPreference::ValueIsInRange() const
{
    const SValue& value = m_actualValue.GetValue();
    if (const auto* range = VObjectCastExact<VLongMinMax>(m_pUserData)) {
        const int32_t number = value.ValueAsInt();
        return number >= range->m_liMin && number <= range->m_liMax;
    }
    if (const auto* range = VObjectCastExact<VFloatMinMax>(m_pUserData)) {
        const double number = value.ValueAsDouble();
        return number >= range->m_dMin && number <= range->m_dMax;
    }
    return true;
}

// The new range is in place before the check. If the range becomes 0 to 10 while the actual value
// is 12, the value is reset and the delegates are told; the default that replaces it is not
// checked again.
void VPreference::SetUserData(VObject* data)
{
    ReplaceUserData(data);
    if (!ValueIsInRange())
        ResetValue(true);
}

// Null is ignored and a delegate is listed once, so callers may add the same one repeatedly
// without it being told twice.
void VPreference::AddDelegate(IVPreferenceDelegate* delegate)
{
    if (delegate == nullptr)
        return;
    for (int i = 0; i < m_delegates.Count(); ++i)
        if (m_delegates[i] == delegate)
            return;
    m_delegates.Append(delegate);
}

void VPreference::RemoveDelegate(IVPreferenceDelegate* delegate)
{
    const int count = m_delegates.Count();
    for (int i = 0; i < count; ++i) {
        if (m_delegates[i] != delegate)
            continue;
        // Closes the gap and keeps the order: removing A from A, B, C gives B, C, C, and the
        // shorter count then drops the last slot.
        for (int j = i + 1; j < count; ++j)
            m_delegates[j - 1] = m_delegates[j];
        m_delegates.SetCount(count - 1);
        return;
    }
}

void VPreference::TellDelegates()
{
    for (int i = 0; i < m_delegates.Count(); ++i)
        m_delegates[i]->PreferenceChanged(this);
}

// Path types do not use m_value: a path becomes an empty string and a multi-path a new empty
// array. Other types copy the default.
void VPreference::ResetValue(bool notify)
{
    if (m_type == e_prefPath) {
        m_actualValue.GetValue().SetValueToString(VString());
    } else if (m_type == e_prefMultiPath) {
        VObjectArrayTmpl<VString>* paths = VObjectArrayTmpl<VString>::NewTyped();
        m_actualValue.GetValue().SetValueToObject(paths);
        // Drops the reference from NewTyped, leaving the array to the value that now holds it.
        paths->Release();
    } else {
        m_actualValue = m_value;
    }
    if (notify)
        TellDelegates();
}

// Title, default value and delegates stay as they are, and nobody is told. The user data is shared
// with the other record, not cloned.
void VPreference::TakeValuesFrom(const VPreference& other)
{
    if (&other == this)
        return;
    m_actualValue = other.m_actualValue;
    m_bVisibility = other.m_bVisibility;
    m_bUserLevel = other.m_bUserLevel;
    m_type = other.m_type;
    ReplaceUserData(other.m_pUserData);
}

void VPreference::SerializeAsXML(VXMLFile& file)
{
    if (m_bRunTimeOnly)
        return;
    file.SerializeAttribute("pref_run_time_only", m_bRunTimeOnly);
    // The flag was false above, so it can only be true here if a document being loaded set it; the
    // remaining fields are then left unread.
    if (m_bRunTimeOnly)
        return;
    // Only the actual value is stored. The default is not part of the document and comes from the
    // code that registers the preference.
    file.SerializeAttribute("pref_title", m_title, VString(""));
    file.SerializeObject("pref_value", m_actualValue);
    file.SerializeAttribute("pref_visibility", m_bVisibility);
    file.SerializeAttribute("pref_user_level", m_bUserLevel);

    if (file.IsSaving()) {
        file.WriteAttribute("pref_type", StringForType(m_type));
        if (m_pUserData != nullptr)
            file.WriteObject("pref_user_data", m_pUserData);
        return;
    }
    VString typeText;
    file.ReadAttribute("pref_type", typeText);
    // The type may also be stored as a child object, which is tried when the attribute gave no
    // text.
    if (typeText.IsEmpty())
        file.ReadObject("pref_type", typeText);
    m_type = TypeForString(typeText);
    // ReadObject below fills an existing object, so one of the right class for the type must be
    // there first. Types without default data skip the step.
    if (m_pUserData == nullptr)
        m_pUserData = NewDefaultUserData(m_type);
    if (m_pUserData != nullptr)
        file.ReadObject("pref_user_data", m_pUserData);
}

// ---- the ranges

VPreference::VLongMinMax::VLongMinMax(int32_t minimum, int32_t maximum)
    : VObject(TheClass()), m_liMin(minimum), m_liMax(maximum)
{
}

void VPreference::VLongMinMax::SerializeAsXML(VXMLFile& file)
{
    VObject::SerializeAsXML(file);
    // The locals carry the bounds through the call in both directions: saving copies back what was
    // there, loading copies back what was read.
    int minimum = m_liMin;
    int maximum = m_liMax;
    file.SerializeAttribute("pref_min", minimum);
    file.SerializeAttribute("pref_max", maximum);
    m_liMin = minimum;
    m_liMax = maximum;
}

VPreference::VFloatMinMax::VFloatMinMax(double minimum, double maximum)
    : VObject(TheClass()), m_dMin(minimum), m_dMax(maximum)
{
}

void VPreference::VFloatMinMax::SerializeAsXML(VXMLFile& file)
{
    VObject::SerializeAsXML(file);
    file.SerializeAttribute("pref_min", m_dMin);
    file.SerializeAttribute("pref_max", m_dMax);
}

// ---- VPresetManager

VPresetManager::VPresetManager(VClass* presetClass)
    : VObject(TheClass()), m_pPresetNames(VObjectArrayTmpl<VString>::NewTyped()),
      m_pPresetPaths(VObjectArrayTmpl<VString>::NewTyped()), m_pPresetClass(presetClass)
{
}

VPresetManager::~VPresetManager()
{
    m_pPresetNames->Release();
    m_pPresetPaths->Release();
}

} // namespace VApplication
