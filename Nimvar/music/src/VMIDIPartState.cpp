/*
 * Keeps a part's controller values and key states, and presents them as the float parameters of a
 * component, controllers and channel data first, keys after them. An incoming message goes from
 * MessageReceive to SetParameterValueAndSend; SetParameterValue applies the parameter's mode and
 * writes the result into the part state, and a message goes out only if the parameter's value
 * moved. The two message lists are shared by all components: a constructor that finds them missing
 * builds them, and UninitializeClass releases them.
 */
#include "VMusic/VMIDIPartState.h"

#include "VFoundation/VMessage.h"
#include "VFoundation/VString.h"

#include <cmath>
#include <cstdio>

// ---- VMIDIPartState

V_DEFINE_CLASS(VMIDIPartState, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VMIDIPartState)

VMIDIPartState::VMIDIPartState() : VObject(TheClass())
{
    for (int16_t& value : m_controllerValues)
        value = 0;
    // Has to follow the loop: pitch bend rests at its centre, and the zero written there would
    // mean a full bend downwards.
    m_controllerValues[kPitchBend] = kPitchBendCentre;
    for (bool& on : m_noteStates)
        on = false;
}

int16_t VMIDIPartState::GetControllerValue(int index) const
{
    return index >= 0 && index < kControllerCount ? m_controllerValues[index] : 0;
}

void VMIDIPartState::SetControllerValue(int index, int16_t value)
{
    if (index < 0 || index >= kControllerCount)
        return;
    m_controllerValues[index] = value;
    // Raised by each write within range, even one that leaves the value as it was.
    m_bControllersChanged = true;
}

bool VMIDIPartState::GetNoteState(int key) const
{
    return key >= 0 && key < kKeyCount && m_noteStates[key];
}

void VMIDIPartState::SetNoteState(int key, bool on)
{
    if (key < 0 || key >= kKeyCount)
        return;
    m_noteStates[key] = on;
    m_bNotesChanged = true;
}

// ---- VMIDIPartStateComponent

V_DEFINE_CLASS(VMIDIPartStateComponent, IComponent)

VMessageArray* VMIDIPartStateComponent::ms_pSendable = nullptr;
VMessageArray* VMIDIPartStateComponent::ms_pReceivable = nullptr;

namespace {

// The largest value MIDI carries for a controller or channel datum.
int MaximumOf(int index)
{
    // Pitch bend is a 14-bit quantity, 0 to 16383; the others are 7-bit, 0 to 127.
    return index == VMIDIPartState::kPitchBend ? 16383 : 127;
}

} // namespace

void VMIDIPartStateComponent::InitializeClass() {}

void VMIDIPartStateComponent::UninitializeClass()
{
    // Both statics are cleared before either list is released, so nothing that runs during a
    // release can pick up a list on its way out. A component constructed later would build new
    // ones.
    VMessageArray* sendable = ms_pSendable;
    VMessageArray* receivable = ms_pReceivable;
    ms_pSendable = nullptr;
    ms_pReceivable = nullptr;
    if (sendable != nullptr)
        sendable->Release();
    if (receivable != nullptr)
        receivable->Release();
}

VMIDIPartStateComponent::VMIDIPartStateComponent() : IComponent(TheClass(), false, -1)
{
    for (int i = 0; i < kParameterCount; ++i) {
        m_values[i] = 0.0f;
        m_inputs[i] = 0.0f;
        m_modes[i] = kModePlain;
    }
    // If just one list is missing, both are rebuilt, because the two must share the same message
    // objects.
    if (ms_pSendable == nullptr || ms_pReceivable == nullptr) {
        VMessageArray* sendable = VMessageArray::NewTyped();
        VMessageArray* receivable = VMessageArray::NewTyped();
        char keyName[16];
        for (int index = 0; index < kParameterCount; ++index) {
            const char* name = nullptr;
            if (index < kControllerParameterCount) {
                name = VMIDI::CtrlName(index);
            } else {
                // Key parameters are named by key number from zero, so the first is "note000".
                std::snprintf(keyName, sizeof keyName, "note%03d", index - kFirstKeyParameter);
                name = keyName;
            }
            // One message object stands at the same position in both lists.
            VMessage* message = new VMessage(index, name, SValue(0.0f), SValue());
            sendable->AddObject(message);
            receivable->AddObject(message);
            // Gives up the creator's reference; the lists keep the message from here on.
            message->Release();
        }
        if (ms_pSendable != nullptr)
            ms_pSendable->Release();
        if (ms_pReceivable != nullptr)
            ms_pReceivable->Release();
        ms_pSendable = sendable;
        ms_pReceivable = receivable;
    }
    AddReceivableMessages(ms_pReceivable);
    AddSendableMessages(ms_pSendable);
    // AddMappedFloat zeroes the slot, so it has to run before SetCCValue brings in the part
    // state's starting value. Only pitch bend starts away from zero.
    for (int index = 0; index < kControllerParameterCount; ++index) {
        AddMappedFloat(index, VMIDI::CtrlName(index), kModePlain);
        SetCCValue(index, m_partState.GetControllerValue(index));
    }
    // Keys start as toggles: one press switches a key on and the next press switches it off.
    for (int index = kFirstKeyParameter; index < kParameterCount; ++index)
        AddMappedFloat(index, "", kModeToggle);
    SetMinConnectionsArraySize(kParameterCount);
}

VMIDIPartStateComponent::~VMIDIPartStateComponent() = default;

void VMIDIPartStateComponent::SetParameterValueAndSend(int index, float value)
{
    // The stored values are compared, not the inputs. Letting go of a toggle changes its input but
    // not its value, so nothing is sent for it.
    const float before = GetParameterValue(index);
    SetParameterValue(index, value);
    const float after = GetParameterValue(index);
    if (std::fabs(after - before) >= 1e-6f)
        MessageSend(index, SValue(after), SValue());
}

bool VMIDIPartStateComponent::GetToggled(int index) const
{
    return IsParameter(index) && m_modes[index] == kModeToggle;
}

void VMIDIPartStateComponent::SetToggled(int index, bool on)
{
    // Switching the toggle off always leads to plain mode, so a parameter that was in switch mode
    // loses that too.
    SetMode(index, on ? kModeToggle : kModePlain);
}

void VMIDIPartStateComponent::SetMode(int index, eMode mode)
{
    if (IsParameter(index))
        m_modes[index] = mode;
}

VMIDIPartStateComponent::eMode VMIDIPartStateComponent::GetMode(int index) const
{
    return IsParameter(index) ? m_modes[index] : kModePlain;
}

void VMIDIPartStateComponent::AddMappedFloat(int index, const char*, eMode mode)
{
    if (!IsParameter(index))
        return;
    m_values[index] = 0.0f;
    // With the last input back at zero, the next input of 0.5 or more counts as a fresh press in
    // toggle mode.
    m_inputs[index] = 0.0f;
    m_modes[index] = mode;
}

bool VMIDIPartStateComponent::MessageReceive(VMessage* message)
{
    // A message's identifier doubles as the parameter index; false tells the caller that the
    // message was not taken.
    if (message == nullptr || !IsParameter(message->GetIdentifier()))
        return false;
    SetParameterValueAndSend(message->GetIdentifier(), message->GetFirstValue().ValueAsFloat());
    return true;
}

void VMIDIPartStateComponent::GetParameterName(int index, VString& name) const
{
    const VMessage* message = IsParameter(index) ? GetSendableMessage(index) : nullptr;
    if (message != nullptr)
        name = message->GetName();
    else
        name = "";
}

float VMIDIPartStateComponent::GetParameterValue(int index) const
{
    return IsParameter(index) ? m_values[index] : 0.0f;
}

void VMIDIPartStateComponent::SetParameterValue(int index, float value)
{
    // A NaN would fail both clamp comparisons below and reach the integer cast, whose result would
    // then be undefined.
    if (!IsParameter(index) || !std::isfinite(value))
        return;
    const float oldInput = m_inputs[index];
    m_inputs[index] = value;
    float current = m_values[index];
    switch (m_modes[index]) {
    case kModeToggle:
        // Flips only when the input rises through 0.5. Starting from off, the inputs 1, 1, 0, 1
        // leave the value at 1, 1, 1, 0.
        if (oldInput < 0.5f && value >= 0.5f)
            current = current > 0.0f ? 0.0f : 1.0f;
        break;
    case kModeSwitch:
        current = value >= 0.5f ? 1.0f : 0.0f;
        break;
    default:
        // Plain values are stored as given, even outside 0 to 1; only the MIDI number derived from
        // them is limited.
        current = value;
        break;
    }
    m_values[index] = current;
    if (index < kControllerParameterCount) {
        // Rounded half away from zero, within what MIDI carries.
        const int maximum = MaximumOf(index);
        // For a 7-bit controller 0.5 gives 63.5, which rounds to 64.
        double scaled = std::round(static_cast<double>(current) * maximum);
        if (scaled < 0.0)
            scaled = 0.0;
        if (scaled > maximum)
            scaled = maximum;
        m_partState.SetControllerValue(index, static_cast<int16_t>(scaled));
    } else {
        m_partState.SetNoteState(index - kFirstKeyParameter, current > 0.0f);
    }
}

void VMIDIPartStateComponent::SetCCValue(int index, int16_t value)
{
    if (index < 0 || index >= kControllerParameterCount)
        return;
    const int maximum = MaximumOf(index);
    if (value > maximum)
        value = static_cast<int16_t>(maximum);
    m_partState.SetControllerValue(index, value);
    // One less than the maximum, matching the 1 taken off the value below, so that the MIDI centre
    // lands exactly on one half: 64 gives 63 / 126 = 0.5, and 127 gives 1. A value of 0 comes out
    // negative and is raised to 0.
    const float range = index == VMIDIPartState::kPitchBend ? 16382.0f : 126.0f;
    float normalised = (static_cast<float>(value) - 1.0f) / range;
    if (normalised < 0.0f)
        normalised = 0.0f;
    SetParameterValueAndSend(index, normalised);
}
