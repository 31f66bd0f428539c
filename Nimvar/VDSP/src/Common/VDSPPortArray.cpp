/*
 * Holds a module's ports in six lists, split by direction and by control, audio or event kind, and
 * finds them by position or by name. AddPort appends a port, makes this array its parent and gives
 * it an ID built from its type and an index; the name lookups build their IDs from list positions,
 * so the two agree only when ports are added in index order. On load, SerializeAsXML sets up the
 * array's own ports again and copies settings onto them from a temporary array. The class also
 * keeps a table of shared converters, filled by InitializeClass and emptied by UninitializeClass.
 */
#include "VDSP/VDSPPortArray.h"

#include "VFoundation/VXMLFile.h"

#include <cstring>

namespace VDSP {

V_DEFINE_CLASS(VDSPPortArray, VObject)

VConvertFloat* VDSPPortArray::sc_double = nullptr;
VConvertDoubleLog* VDSPPortArray::sc_double_log = nullptr;
VConvertInt* VDSPPortArray::sc_int = nullptr;
VConvertCube* VDSPPortArray::sc_cube = nullptr;
VConvertAmp* VDSPPortArray::sc_amp = nullptr;
VConvertAmpLog* VDSPPortArray::sc_amp_log = nullptr;
VConvertMidiKey* VDSPPortArray::sc_midikey = nullptr;
VConvertPitch* VDSPPortArray::sc_pitch = nullptr;
VConvertPitchRelative* VDSPPortArray::sc_pitch_relative = nullptr;
VConvertPitchRelativeInteger* VDSPPortArray::sc_pitch_relative_integer = nullptr;
VConvertPitchCube* VDSPPortArray::sc_pitch_cube = nullptr;
VConvertResistance* VDSPPortArray::sc_resistance = nullptr;
VConvertResistanceLog* VDSPPortArray::sc_resistance_log = nullptr;
VConvertSwitch* VDSPPortArray::sc_switch = nullptr;
VConvertDecibel* VDSPPortArray::sc_decibel = nullptr;
VConvertFrequency* VDSPPortArray::sc_frequency = nullptr;
VConvertFrequencyTune* VDSPPortArray::sc_frequency_tune = nullptr;
VConvertFrequencyLog* VDSPPortArray::sc_frequency_log = nullptr;
VConvertFrequencyPitch* VDSPPortArray::sc_frequency_pitch = nullptr;
VConvertTime* VDSPPortArray::sc_time = nullptr;
VConvertTimeLog* VDSPPortArray::sc_time_log = nullptr;
VConvertTimeLogFine* VDSPPortArray::sc_time_log_fine = nullptr;
VConvertTimeCube* VDSPPortArray::sc_time_cube = nullptr;
VConvertBPM* VDSPPortArray::sc_bpm = nullptr;
VConvertBPMCube* VDSPPortArray::sc_bpm_cube = nullptr;
VConvertPercentage* VDSPPortArray::sc_percentage = nullptr;
VConvertMix* VDSPPortArray::sc_mix = nullptr;
VConvertPan* VDSPPortArray::sc_pan = nullptr;
VConvertAngle* VDSPPortArray::sc_angle = nullptr;
VConvertTimeBeat* VDSPPortArray::sc_time_beat = nullptr;
VConvertTimeBeatCube* VDSPPortArray::sc_time_beat_cube = nullptr;
VConvertFrequencyBeat* VDSPPortArray::sc_frequency_beat = nullptr;
VConvertFrequencyBeatCube* VDSPPortArray::sc_frequency_beat_cube = nullptr;

namespace {

template <class T>
void Make(T*& slot)
{
    // Only an empty slot is filled, so a converter that is already there, and may be in use, is
    // not replaced or leaked.
    if (slot == nullptr)
        slot = new T();
}

template <class T>
void Drop(T*& slot)
{
    if (slot != nullptr) {
        slot->Release();
        // Back to null, so that a second UninitializeClass releases nothing twice and a later
        // InitializeClass can fill the slot again.
        slot = nullptr;
    }
}

// Applies f to each shared converter slot, in table order.
template <class F>
void ForEachShared(F&& f)
{
    // Set-up and tear-down both walk this list, so a new shared converter needs a line here as
    // well as its definition above; without it they would neither make nor release it.
    // InitializeClass also takes sc_double as the sign that the table is filled.
    f(VDSPPortArray::sc_double);
    f(VDSPPortArray::sc_double_log);
    f(VDSPPortArray::sc_int);
    f(VDSPPortArray::sc_cube);
    f(VDSPPortArray::sc_amp);
    f(VDSPPortArray::sc_amp_log);
    f(VDSPPortArray::sc_midikey);
    f(VDSPPortArray::sc_pitch);
    f(VDSPPortArray::sc_pitch_relative);
    f(VDSPPortArray::sc_pitch_relative_integer);
    f(VDSPPortArray::sc_pitch_cube);
    f(VDSPPortArray::sc_resistance);
    f(VDSPPortArray::sc_resistance_log);
    f(VDSPPortArray::sc_switch);
    f(VDSPPortArray::sc_decibel);
    f(VDSPPortArray::sc_frequency);
    f(VDSPPortArray::sc_frequency_tune);
    f(VDSPPortArray::sc_frequency_log);
    f(VDSPPortArray::sc_frequency_pitch);
    f(VDSPPortArray::sc_time);
    f(VDSPPortArray::sc_time_log);
    f(VDSPPortArray::sc_time_log_fine);
    f(VDSPPortArray::sc_time_cube);
    f(VDSPPortArray::sc_bpm);
    f(VDSPPortArray::sc_bpm_cube);
    f(VDSPPortArray::sc_percentage);
    f(VDSPPortArray::sc_mix);
    f(VDSPPortArray::sc_pan);
    f(VDSPPortArray::sc_angle);
    f(VDSPPortArray::sc_time_beat);
    f(VDSPPortArray::sc_time_beat_cube);
    f(VDSPPortArray::sc_frequency_beat);
    f(VDSPPortArray::sc_frequency_beat_cube);
}

template <class T>
T* PortAt(const VObjectArrayTmpl<T>& list, int index)
{
    // Callers pass positions unchecked, such as the m_index of an ID or a position counted in
    // another list, and rely on getting null for one outside this list.
    if (index < 0 || index >= list.Count())
        return nullptr;
    return list.ObjectAtIndex(index);
}

template <class T>
int FindByName(const VObjectArrayTmpl<T>& list, const char* name)
{
    // The match is exact, including case, and the first of several ports with the same name wins.
    // The name must not be null, because strcmp reads it; the public lookups test for that first.
    for (int i = 0; i < list.Count(); ++i) {
        const T* port = list.ObjectAtIndex(i);
        if (port != nullptr && std::strcmp(port->Name(), name) == 0)
            return i;
    }
    return -1;
}

// Shared body of the AddPort overloads. The port goes to the end of the list whatever index says,
// as index is used only for the ID: adding a port with index 3 to an empty list puts it at
// position 0 with an ID that says 3. Callers therefore pass the list's current count.
template <class T>
bool Append(VDSPPortArray* array, VObjectArrayTmpl<T>& list, int index, T* port, bool release)
{
    if (port == nullptr)
        return false;
    port->SetParent(array);
    port->SetPortID(VDSPPortID(port->Type(), index));
    list.AddObject(port);
    // With release set, the caller hands over its own reference, which is dropped only after the
    // list has the port. A caller that passes false still has to release it.
    if (release)
        port->Release();
    return true;
}

// Editable names of the module's ports take the document's names, by position.
template <class T>
void TakeEditableNames(const VObjectArrayTmpl<T>& read, const VObjectArrayTmpl<T>& own)
{
    for (int i = 0; i < read.Count(); ++i) {
        T* ownPort = PortAt(own, i);
        const T* readPort = read.ObjectAtIndex(i);
        if (ownPort != nullptr && readPort != nullptr && ownPort->GetHasEditableName())
            ownPort->SetName(readPort->Name());
    }
}

} // namespace

void VDSPPortArray::InitializeClass()
{
    // One slot stands for the whole table, since UninitializeClass empties all of them together.
    if (sc_double != nullptr)
        return;
    ForEachShared([](auto*& slot) { Make(slot); });
}

void VDSPPortArray::UninitializeClass()
{
    ForEachShared([](auto*& slot) { Drop(slot); });
}

// A subclass's record makes this class's record first, whose set-up makes
// the shared converters: they exist before any module's ports ask for them.
VDSPPortArray::VDSPPortArray(VClass* pClass) : VObject(pClass != nullptr ? pClass : TheClass()), m_poly(true) {}

VDSPPortArray::~VDSPPortArray() = default;

VDSPPortArray& VDSPPortArray::operator=(const VDSPPortArray& other)
{
    // Without this test each list would be deep-copied from itself.
    if (this == &other)
        return *this;
    m_poly = other.m_poly;
    m_controlIns.DeepCopyContents(&other.m_controlIns);
    m_audioIns.DeepCopyContents(&other.m_audioIns);
    m_eventIns.DeepCopyContents(&other.m_eventIns);
    m_controlOuts.DeepCopyContents(&other.m_controlOuts);
    m_audioOuts.DeepCopyContents(&other.m_audioOuts);
    m_eventOuts.DeepCopyContents(&other.m_eventOuts);
    // The copied ports have to point to this array, not to the one they were copied from.
    SetParent();
    return *this;
}

// This version only empties the lists. As SerializeAsXML calls it before reading, loading into a
// plain VDSPPortArray finds no ports to give values to, and the lists stay empty.
void VDSPPortArray::InitializePorts()
{
    ClearPorts();
}

void VDSPPortArray::ClearPorts()
{
    m_controlIns.RemoveAllObjects();
    m_audioIns.RemoveAllObjects();
    m_eventIns.RemoveAllObjects();
    m_controlOuts.RemoveAllObjects();
    m_audioOuts.RemoveAllObjects();
    m_eventOuts.RemoveAllObjects();
}

// In this and the other overloads the port's static type picks the list, and the result is false
// only for a null port.
bool VDSPPortArray::AddPort(int index, VDSPPortControlIn* port, bool release)
{
    return Append(this, m_controlIns, index, port, release);
}

bool VDSPPortArray::AddPort(int index, VDSPPortControlOut* port, bool release)
{
    return Append(this, m_controlOuts, index, port, release);
}

bool VDSPPortArray::AddPort(int index, VDSPPortAudioIn* port, bool release)
{
    return Append(this, m_audioIns, index, port, release);
}

bool VDSPPortArray::AddPort(int index, VDSPPortAudioOut* port, bool release)
{
    return Append(this, m_audioOuts, index, port, release);
}

void VDSPPortArray::SetPoly(bool poly)
{
    m_poly = poly;
}

bool VDSPPortArray::IsPoly() const
{
    return m_poly;
}

// The ID is not looked up: the flag holds for the whole array, so even an ID that matches no port
// gets the same answer.
bool VDSPPortArray::IsPoly(const VDSPPortID& id) const
{
    (void)id;
    return m_poly;
}

// Control inputs are searched before audio inputs, so a control input hides an audio input of the
// same name. A null or unknown name gives a default VDSPPortID, which GetPortIDFromName recognises
// in the output lookup by its kPortNone type.
VDSPPortID VDSPPortArray::GetInPortIDFromName(const char* name) const
{
    if (name == nullptr)
        return VDSPPortID();
    int index = FindByName(m_controlIns, name);
    if (index >= 0)
        return VDSPPortID(kPortControlIn, index);
    index = FindByName(m_audioIns, name);
    if (index >= 0)
        return VDSPPortID(kPortAudioIn, index);
    return VDSPPortID();
}

VDSPPortID VDSPPortArray::GetOutPortIDFromName(const char* name) const
{
    if (name == nullptr)
        return VDSPPortID();
    int index = FindByName(m_controlOuts, name);
    if (index >= 0)
        return VDSPPortID(kPortControlOut, index);
    index = FindByName(m_audioOuts, name);
    if (index >= 0)
        return VDSPPortID(kPortAudioOut, index);
    return VDSPPortID();
}

// Outputs come first: if an output and an input are both called "Gain", the result is the output.
// Code that wants the input has to call GetInPortIDFromName.
VDSPPortID VDSPPortArray::GetPortIDFromName(const char* name) const
{
    const VDSPPortID out = GetOutPortIDFromName(name);
    if (out.m_type != kPortNone)
        return out;
    return GetInPortIDFromName(name);
}

// Event kinds and kPortNone fall through to the default case and, like an index outside its list,
// give an empty string.
VString VDSPPortArray::GetNameFromPortID(const VDSPPortID& id) const
{
    const VDSPPort* port = nullptr;
    switch (id.m_type) {
    case kPortControlIn:
        port = PortAt(m_controlIns, id.m_index);
        break;
    case kPortAudioIn:
        port = PortAt(m_audioIns, id.m_index);
        break;
    case kPortControlOut:
        port = PortAt(m_controlOuts, id.m_index);
        break;
    case kPortAudioOut:
        port = PortAt(m_audioOuts, id.m_index);
        break;
    default:
        break;
    }
    return port != nullptr ? VString(port->Name()) : VString();
}

// Turns the texts stored in the control inputs into numbers through each port's own conversion,
// then replaces each text it has used. SerializeAsXML stores such texts without converting them,
// so their numbers take effect only once this has run.
void VDSPPortArray::UpdateValuesFromStrings()
{
    for (int i = 0; i < m_controlIns.Count(); ++i) {
        VDSPPortControlIn* port = m_controlIns.ObjectAtIndex(i);
        if (port == nullptr)
            continue;
        if (port->GetValStr() != nullptr) {
            // The value is set before the range, so that min and max texts, where present, are
            // applied last.
            port->SetValueExtendMinMax(port->ConvertFromText(port->GetValStr()));
            port->SetValStr("");
        }
        if (port->GetMinStr() != nullptr) {
            port->SetMin(port->ConvertFromText(port->GetMinStr()));
            port->SetMinStr("");
        }
        if (port->GetMaxStr() != nullptr) {
            port->SetMax(port->ConvertFromText(port->GetMaxStr()));
            port->SetMaxStr("");
        }
    }
}

// Append sets the parent of a single new port; this does it for whole lists that were filled
// without Append, as in operator=.
void VDSPPortArray::SetParent()
{
    for (int i = 0; i < m_controlIns.Count(); ++i)
        if (VDSPPort* port = m_controlIns.ObjectAtIndex(i))
            port->SetParent(this);
    for (int i = 0; i < m_audioIns.Count(); ++i)
        if (VDSPPort* port = m_audioIns.ObjectAtIndex(i))
            port->SetParent(this);
    for (int i = 0; i < m_controlOuts.Count(); ++i)
        if (VDSPPort* port = m_controlOuts.ObjectAtIndex(i))
            port->SetParent(this);
    for (int i = 0; i < m_audioOuts.Count(); ++i)
        if (VDSPPort* port = m_audioOuts.ObjectAtIndex(i))
            port->SetParent(this);
}

// Null for an index outside the list, as with the three getters below. Loading depends on this
// when a document has more control inputs than the module.
VDSPPortControlIn* VDSPPortArray::GetControlIn(int index) const
{
    return PortAt(m_controlIns, index);
}

VDSPPortAudioIn* VDSPPortArray::GetAudioIn(int index) const
{
    return PortAt(m_audioIns, index);
}

VDSPPortControlOut* VDSPPortArray::GetControlOut(int index) const
{
    return PortAt(m_controlOuts, index);
}

VDSPPortAudioOut* VDSPPortArray::GetAudioOut(int index) const
{
    return PortAt(m_audioOuts, index);
}

void VDSPPortArray::SerializeAsXML(VXMLFile& file)
{
    if (file.IsSaving()) {
        file.WriteAttribute("poly", m_poly);
        file.WriteObject("control_in", m_controlIns);
        file.WriteObject("audio_in", m_audioIns);
        file.WriteObject("event_in", m_eventIns);
        file.WriteObject("control_out", m_controlOuts);
        file.WriteObject("audio_out", m_audioOuts);
        file.WriteObject("event_out", m_eventOuts);
        return;
    }
    // This has to come before InitializePorts, which would otherwise clear the ports for a file
    // that is not being loaded.
    if (!file.IsLoading())
        return;

    // The module's own ports, with their own converters and defaults; the
    // document only supplies values, ranges and editable names. Each list
    // makes only ports of its own kind (others are skipped with a trace).
    InitializePorts();
    VDSPPortArray read;
    // Read straight into this array, and after InitializePorts, so a flag set during set-up does
    // not override the document's.
    file.ReadAttribute("poly", m_poly);
    file.ReadObject("control_in", read.m_controlIns);
    file.ReadObject("audio_in", read.m_audioIns);
    file.ReadObject("event_in", read.m_eventIns);
    file.ReadObject("control_out", read.m_controlOuts);
    file.ReadObject("audio_out", read.m_audioOuts);
    file.ReadObject("event_out", read.m_eventOuts);

    for (int i = 0; i < read.m_controlIns.Count(); ++i) {
        VDSPPortControlIn* from = read.m_controlIns.ObjectAtIndex(i);
        // A proxy passes on neither name nor value, but it still counts as a position, so the
        // ports after it keep theirs.
        if (from == nullptr || from->IsKindOfClass(VDSPPortControlInProxy::TheClass()))
            continue;
        VDSPPortControlIn* own = GetControlIn(i);
        // The rename goes by position and must come before the lookup by name. If the document
        // calls port 3 "Macro A" and the module's editable port 3 is still "Macro 3", the lookup
        // below would miss it without the new name.
        if (own != nullptr && own->GetHasEditableName())
            own->SetName(from->Name());
        const VDSPPortID id = GetPortIDFromName(from->Name());
        if (id.m_type != kPortControlIn)
            continue;
        VDSPPortControlIn* to = GetControlIn(id.m_index);
        if (to == nullptr)
            continue;
        // A text takes precedence over the number and is copied as it is; the same choice is made
        // separately for min and max below.
        if (from->GetValStr() != nullptr) {
            to->SetValStr(from->GetValStr());
        } else {
            to->SetValStr("");
            to->SetValueExtendMinMax(from->GetValue());
        }
        if (from->GetMinStr() != nullptr) {
            to->SetMinStr(from->GetMinStr());
        } else {
            to->SetMinStr("");
            to->SetMin(from->GetMin());
        }
        if (from->GetMaxStr() != nullptr) {
            to->SetMaxStr(from->GetMaxStr());
        } else {
            to->SetMaxStr("");
            to->SetMax(from->GetMax());
        }
    }
    // Control inputs are not in this group because the loop above has already renamed them. For
    // these three lists the document supplies names only.
    TakeEditableNames(read.m_controlOuts, m_controlOuts);
    TakeEditableNames(read.m_audioIns, m_audioIns);
    TakeEditableNames(read.m_audioOuts, m_audioOuts);
}

} // namespace VDSP
