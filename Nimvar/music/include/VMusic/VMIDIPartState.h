#pragma once
// The state of one MIDI channel (controller values and sounding keys), and
// the component that mirrors it as 262 normalised parameters: 0 to 133 the
// controllers and channel data, 134 to 261 the keys.

#include "VMusic/VMIDI.h"

#include "VFoundation/IComponent.h"

#include <cstdint>

class VMIDIPartState : public VObject
{
    V_DECLARE_CLASS(VMIDIPartState)
public:
    static constexpr int kControllerCount = VMIDI::kControllerNameCount;
    static constexpr int kKeyCount = 128;
    static constexpr int kPitchBend = 131;
    static constexpr int16_t kPitchBendCentre = 8192;

    VMIDIPartState();
    static VMIDIPartState* New() { return new VMIDIPartState(); }

    // Indexes outside the table read 0 (false) and are not written.
    int16_t GetControllerValue(int index) const;
    void SetControllerValue(int index, int16_t value);
    bool GetNoteState(int key) const;
    void SetNoteState(int key, bool on);

    bool ControllersChanged() const { return m_bControllersChanged; }
    bool NotesChanged() const { return m_bNotesChanged; }
    void SetControllersChanged(bool changed) { m_bControllersChanged = changed; }
    void SetNotesChanged(bool changed) { m_bNotesChanged = changed; }
    int32_t GetInt32Value1() const { return m_liValue1; }
    int32_t GetInt32Value2() const { return m_liValue2; }

private:
    int16_t m_controllerValues[kControllerCount];
    int32_t m_liValue1 = 0;
    int32_t m_liValue2 = 0;
    bool m_noteStates[kKeyCount];
    bool m_bControllersChanged = true;
    bool m_bNotesChanged = true;
};

class VMIDIPartStateComponent : public IComponent
{
    V_DECLARE_CLASS(VMIDIPartStateComponent)
public:
    enum eMode : int32_t {
        kModePlain = 0,
        // Flips on each rise of its input through 0.5.
        kModeToggle = 1,
        // 1 from an input of 0.5 up, else 0.
        kModeSwitch = 2,
    };
    static constexpr int kControllerParameterCount = VMIDIPartState::kControllerCount;
    static constexpr int kFirstKeyParameter = kControllerParameterCount;
    static constexpr int kParameterCount = kControllerParameterCount + VMIDIPartState::kKeyCount;

    VMIDIPartStateComponent();
    ~VMIDIPartStateComponent() override;
    static VMIDIPartStateComponent* New() { return new VMIDIPartStateComponent(); }

    using IComponent::AddMappedFloat;
    using IComponent::SetParameterValueAndSend;

    // Sets the parameter by its mode and sends its message when the value
    // that results differs from the one before by at least 1e-6.
    virtual void SetParameterValueAndSend(int index, float value);
    virtual bool GetToggled(int index) const;
    virtual void SetToggled(int index, bool on);
    virtual void SetMode(int index, eMode mode);
    // Value and input back to 0, and the mode; the message comes from the
    // shared lists, so the name is not used.
    virtual void AddMappedFloat(int index, const char* name, eMode mode);

    // A message for parameter 0..261; false for any other.
    bool MessageReceive(VMessage* message) override;
    int GetParameterCount() const override { return kParameterCount; }
    // The parameter's message name ("Volume (coarse)", "note066"); empty
    // outside 0..261.
    void GetParameterName(int index, VString& name) const override;
    // 0 outside 0..261.
    float GetParameterValue(int index) const override;
    // Ignored outside 0..261, and for values that are not finite.
    void SetParameterValue(int index, float value) override;
    int GetSubComponentCount() const override { return 0; }
    IComponent* GetSubComponent(int) override { return nullptr; }
    const char* GetComponentName() const override { return "MidiAutomation"; }
    IComponent* GetParentComponent() const override { return nullptr; }

    // A controller (or channel datum) value as MIDI gives it, limited to its
    // range (0..127, pitch bend 0..16383), as parameter index 0..133.
    void SetCCValue(int index, int16_t value);

    eMode GetMode(int index) const;
    const VMIDIPartState& GetPartState() const { return m_partState; }
    const VMIDIPartState& GetInitialPartState() const { return m_initialPartState; }

private:
    static bool IsParameter(int index) { return index >= 0 && index < kParameterCount; }

    float m_values[kParameterCount];
    float m_inputs[kParameterCount];
    eMode m_modes[kParameterCount];
    VMIDIPartState m_partState;
    // Stays as it was made.
    VMIDIPartState m_initialPartState;

    // Shared by every component, from the first construction until the
    // class tear-down.
    static VMessageArray* ms_pSendable;
    static VMessageArray* ms_pReceivable;
};
