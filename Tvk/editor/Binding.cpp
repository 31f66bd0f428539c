/*
 * Ties a float value to a slot of a message: a stuffer writes the value into the message and a
 * popper reads it back out. A binding holds one function pointer of each kind, a prototype
 * message, a range, a type and the indices of its source. Since function pointers cannot be stored
 * in a document, two tables translate them to names and back. SerializeAsXML handles both
 * directions, choosing by the file's mode, and on loading it keeps the current value of most
 * fields that are absent or unreadable.
 */
#include "editor/Binding.h"

#include "core/Message.h"

#include "model/ModelDocumentSupport.h"

#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"

#include <cstring>

V_DEFINE_CLASS(Binding, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(Binding)

namespace {

// Indexed by EBindingType, so the order must follow the enum. The texts are also written to
// documents: after renaming one, older documents that use it would load as e_continuous.
const char* const kBindingTypeNames[Binding::kNumberOfBindingTypes] = {"Continuous", "Momentary", "Latching",
                                                                        "Trigger"};

struct StufferName
{
    Binding::MessageStuffer function;
    const char* name;
};

struct PopperName
{
    Binding::MessagePopper function;
    const char* name;
};

// These names are the document form of the functions. A new stuffer needs an entry here, or it has
// no name to be saved under and cannot be found on loading; changing a name cuts off documents
// already saved with it.
const StufferName kStuffers[] = {
    {&Binding::StuffToValue0, "Binding::StuffToValue0"},
    {&Binding::StuffToValue1, "Binding::StuffToValue1"},
    {&Binding::StuffToValue2, "Binding::StuffToValue2"},
    {&Binding::StuffToValue0AsBool, "Binding::StuffToValue0AsBool"},
};

const PopperName kPoppers[] = {
    {&Binding::GetValueFromValue0, "Binding::GetValueFromValue0"},
    {&Binding::GetValueFromValue1, "Binding::GetValueFromValue1"},
    {&Binding::GetValueFromValue2, "Binding::GetValueFromValue2"},
    {&Binding::GetValueFromValue0AsBool, "Binding::GetValueFromValue0AsBool"},
};

// A MIDI channel or host parameter, a controller, or -1.
constexpr int kLowestSourceIndex = -1;
constexpr int kHighestSourceIndex = 127;

// Slot 0 and slot 1 pick their own values; any other number ends at value 2. A null message is
// ignored.
void StuffFloat(float value, Message* message, int slot)
{
    if (message == nullptr)
        return;
    SValue& target = slot == 0 ? message->GetValue0() : (slot == 1 ? message->GetValue1() : message->GetValue2());
    target.SetValueToFloat(value);
}

// Uses the same slot rule as StuffFloat. A null message gives 0.0, which the caller cannot tell
// from a stored zero.
float PopFloat(const Message* message, int slot)
{
    if (message == nullptr)
        return 0.0f;
    const SValue& source =
        slot == 0 ? message->GetValue0() : (slot == 1 ? message->GetValue1() : message->GetValue2());
    return source.ValueAsFloat();
}

// Reads into a copy, so the caller's value changes only when the read succeeds, whatever
// ReadAttribute does to its argument on failure.
void ReadBool(VXMLFile& file, const char* key, bool& value)
{
    bool read = value;
    if (file.ReadAttribute(key, read))
        value = read;
}

} // namespace

Binding::Binding() : VObject(TheClass()), m_path("None"), m_name("Unbound") {}

// Leaves the remaining fields to operator=, so a new field has to be added in that one place to be
// copied both ways.
Binding::Binding(const Binding& other) : VObject(other), m_path(other.m_path), m_name(other.m_name)
{
    *this = other;
}

Binding::~Binding() = default;

// Copies field by field: a member added to the class must be added here too, or copies silently
// lose it. The assignment operator of VObject is not called, so state held by the base class stays
// that of the target.
Binding& Binding::operator=(const Binding& other)
{
    V_GUARD_BEGIN
    if (this == &other)
        return *this;
    m_bTargetMode = other.m_bTargetMode;
    m_bEnterTargetMode = other.m_bEnterTargetMode;
    m_bEditorOnly = other.m_bEditorOnly;
    m_fMin = other.m_fMin;
    m_fMax = other.m_fMax;
    m_type = other.m_type;
    m_path = other.m_path;
    m_name = other.m_name;
    m_prototype = other.m_prototype;
    m_stuffer = other.m_stuffer;
    m_popper = other.m_popper;
    // The last input travels with a copy but is not written by SerializeAsXML, so it does not
    // survive saving and loading.
    m_fLastInput = other.m_fLastInput;
    m_bMIDI = other.m_bMIDI;
    m_liMajorIndex = other.m_liMajorIndex;
    m_liMinorIndex = other.m_liMinorIndex;
    return *this;
    V_GUARD_END("operator=")
}

// Compares what a binding addresses, not how it is set up: two bindings that differ only in range,
// type, indices or stuffer are equal. Both sides need a prototype; a binding without one equals
// nothing, not even itself.
bool Binding::operator==(const Binding& other) const
{
    V_GUARD_BEGIN
    const Message* mine = m_prototype.Get();
    const Message* theirs = other.m_prototype.Get();
    return mine != nullptr && theirs != nullptr && mine->MatchesOtherMessage(*theirs) && m_path == other.m_path &&
           m_name == other.m_name;
    V_GUARD_END("operator==")
}

void Binding::SetMessagePrototype(Message* prototype)
{
    m_prototype.Exchange(prototype);
}

// The match is exact, including case: "Latching" gives index 2, while "latching", null or an
// unknown name gives e_continuous.
Binding::EBindingType Binding::GetBindingTypeForName(const char* name)
{
    V_GUARD_BEGIN
    if (name != nullptr)
        for (int i = 0; i < kNumberOfBindingTypes; ++i)
            if (std::strcmp(kBindingTypeNames[i], name) == 0)
                return static_cast<EBindingType>(i);
    return e_continuous;
    V_GUARD_END("GetBindingTypeForName")
}

// A value outside the enum gets the name of e_continuous instead of reading past the table,
// matching the fallback of GetBindingTypeForName.
const char* Binding::GetNameOfBindingType(EBindingType type)
{
    V_GUARD_BEGIN
    const int index = static_cast<int>(type);
    return kBindingTypeNames[index >= 0 && index < kNumberOfBindingTypes ? index : e_continuous];
    V_GUARD_END("GetNameOfBindingType")
}

// ---- stuffers and poppers

void Binding::StuffToValue0(float value, Message* message)
{
    StuffFloat(value, message, 0);
}

void Binding::StuffToValue1(float value, Message* message)
{
    StuffFloat(value, message, 1);
}

void Binding::StuffToValue2(float value, Message* message)
{
    StuffFloat(value, message, 2);
}

void Binding::StuffToValue0AsBool(float value, Message* message)
{
    if (message != nullptr)
        message->GetValue0().SetValueToBool(value >= 0.5f);
}

float Binding::GetValueFromValue0(const Message* message)
{
    return PopFloat(message, 0);
}

float Binding::GetValueFromValue1(const Message* message)
{
    return PopFloat(message, 1);
}

float Binding::GetValueFromValue2(const Message* message)
{
    return PopFloat(message, 2);
}

// Yields only 0.0 or 1.0, so a value does not survive the round trip: 0.7 is stuffed as true and
// comes back as 1.0. A null message reads like false.
float Binding::GetValueFromValue0AsBool(const Message* message)
{
    return message != nullptr && message->GetValue0().ValueAsBool() ? 1.0f : 0.0f;
}

// The returned text belongs to the table or is a literal, so callers must not free it.
const char* Binding::GetNameOfStuffer(MessageStuffer stuffer)
{
    for (const StufferName& entry : kStuffers)
        if (stuffer != nullptr && entry.function == stuffer)
            return entry.name;
    return "";
}

const char* Binding::GetNameOfPopper(MessagePopper popper)
{
    for (const PopperName& entry : kPoppers)
        if (popper != nullptr && entry.function == popper)
            return entry.name;
    return "";
}

// Null means the name is unknown; the loader tests for it before replacing its current stuffer.
Binding::MessageStuffer Binding::GetStufferForName(const char* name)
{
    for (const StufferName& entry : kStuffers)
        if (name != nullptr && std::strcmp(entry.name, name) == 0)
            return entry.function;
    return nullptr;
}

Binding::MessagePopper Binding::GetPopperForName(const char* name)
{
    for (const PopperName& entry : kPoppers)
        if (name != nullptr && std::strcmp(entry.name, name) == 0)
            return entry.function;
    return nullptr;
}

// ---- document form

void Binding::SerializeAsXML(VXMLFile& file)
{
    // The keys in the saving half must match those in the loading half, so change them in pairs.
    V_GUARD_BEGIN
    if (file.IsSaving()) {
        file.WriteAttribute("Min", m_fMin);
        file.WriteAttribute("Max", m_fMax);
        file.WriteAttribute("MIDI", m_bMIDI);
        file.WriteAttribute("MajorIndex", static_cast<int>(m_liMajorIndex));
        file.WriteAttribute("MinorIndex", static_cast<int>(m_liMinorIndex));
        file.WriteAttribute("TargetMode", m_bTargetMode);
        file.WriteAttribute("EnterTargetMode", m_bEnterTargetMode);
        file.WriteAttribute("EditorOnly", m_bEditorOnly);
        file.WriteObject("Path", m_path);
        file.WriteObject("Name", m_name);
        VString stuffer(GetNameOfStuffer(m_stuffer));
        file.WriteObject("MessageStuffer", stuffer);
        VString popper(GetNameOfPopper(m_popper));
        file.WriteObject("MessagePopper", popper);
        // Left out when there is no prototype. Loading allocates one regardless, so a binding
        // saved without a prototype has one after it is loaded.
        if (m_prototype.Get() != nullptr)
            file.WriteObject("MessagePrototype", m_prototype.Get());
        VString type(GetNameOfBindingType(m_type));
        file.WriteObject("Type", type);
        return;
    }
    if (!file.IsLoading())
        return;

    // Documents are outside input: numbers are read checked, and an absent or
    // unreadable one keeps the current value.
    ModelDocument::ReadFinite(file, "Min", m_fMin);
    ModelDocument::ReadFinite(file, "Max", m_fMax);
    ReadBool(file, "MIDI", m_bMIDI);
    // Goes through an int that starts at the current index; the member is assigned only when
    // ReadLimited reports success.
    int index = m_liMajorIndex;
    if (ModelDocument::ReadLimited(file, "MajorIndex", index, kLowestSourceIndex, kHighestSourceIndex))
        m_liMajorIndex = index;
    index = m_liMinorIndex;
    if (ModelDocument::ReadLimited(file, "MinorIndex", index, kLowestSourceIndex, kHighestSourceIndex))
        m_liMinorIndex = index;
    ReadBool(file, "TargetMode", m_bTargetMode);
    ReadBool(file, "EnterTargetMode", m_bEnterTargetMode);
    ReadBool(file, "EditorOnly", m_bEditorOnly);
    file.ReadObject("Path", m_path);
    file.ReadObject("Name", m_name);

    VString text;
    if (file.ReadObject("MessageStuffer", text)) {
        // A name that is not in the table leaves the present stuffer in place instead of clearing
        // it, so a document cannot turn a working binding into one with a null function. The
        // popper below is treated the same way.
        if (MessageStuffer stuffer = GetStufferForName(text.Buffer()))
            m_stuffer = stuffer;
    }
    text = VString();
    if (file.ReadObject("MessagePopper", text)) {
        if (MessagePopper popper = GetPopperForName(text.Buffer()))
            m_popper = popper;
    }

    // ReadObject fills an existing object, so one must be there first. A prototype already present
    // is read into in place, and anyone else holding that same object sees the change.
    if (m_prototype.Get() == nullptr)
        m_prototype.Allocate();
    file.ReadObject("MessagePrototype", m_prototype.Get());

    text = VString();
    file.ReadObject("Type", text);
    // Unlike the other fields, the type does not keep its old value: the result of the read is not
    // checked, and a text that names no type gives e_continuous.
    m_type = GetBindingTypeForName(text.Buffer());
    V_GUARD_END("SerializeAsXML")
}
