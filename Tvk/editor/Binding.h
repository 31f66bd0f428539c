#pragma once
// The binding of one control source (a MIDI controller or one of the 32 host
// parameters) to one target inside the synth. The target is a prototype
// message: the binding turns a source value 0..1 into a target value, writes
// it into a copy of the prototype through its stuffer, and the binding map
// posts the copy. The popper reads the target value back out of a message of
// the same kind, so that a host parameter can follow edits made elsewhere.
//
// A plain value: copies share the prototype (a counted reference), so a copy
// follows a change made to the prototype of the binding it was copied from.

#include "core/FixedString.h"

#include "VFoundation/VObject.h"
#include "VFoundation/VObjectRef.h"

#include <cstdint>

class Message;
class VXMLFile;

class Binding : public VObject
{
    V_DECLARE_CLASS(Binding)
public:
    enum EBindingType : int32_t
    {
        e_continuous = 0,
        e_momentary = 1,
        e_latching = 2,
        e_trigger = 3,
    };
    static constexpr int kNumberOfBindingTypes = 4;

    // Writes a target value into a message; reads one back out of a message.
    typedef void (*MessageStuffer)(float value, Message* message);
    typedef float (*MessagePopper)(const Message* message);

    // "Continuous", Min 0, Max 1, path "None", name "Unbound", a MIDI source
    // with both indices -1, target mode allowed but off; no prototype, no
    // stuffer and no popper.
    Binding();
    // Every field, the prototype shared.
    Binding(const Binding& other);
    ~Binding() override;
    static Binding* New() { return new Binding(); }

    // Every field, LastInput, the source and the indices included; the
    // prototype is shared, not cloned.
    Binding& operator=(const Binding& other);
    // Same target: both have a prototype, the prototypes match by type and
    // the six indices, and path and name are equal byte for byte. Nothing
    // else is compared, and a binding without prototype equals no binding,
    // itself included.
    bool operator==(const Binding& other) const;
    bool operator!=(const Binding& other) const { return !(*this == other); }

    // The type of an exact (case-sensitive) name; any other text, and null,
    // gives "Continuous".
    static EBindingType GetBindingTypeForName(const char* name);
    // The name of a type; a number outside the table gives "Continuous".
    static const char* GetNameOfBindingType(EBindingType type);

    // Stuffers: the value into value 0, 1 or 2 as a float, or into value 0
    // as the boolean value >= 0.5. Nothing without a message.
    static void StuffToValue0(float value, Message* message);
    static void StuffToValue1(float value, Message* message);
    static void StuffToValue2(float value, Message* message);
    static void StuffToValue0AsBool(float value, Message* message);
    // Poppers: value 0, 1 or 2 read as a float, or 1.0/0.0 for value 0 read
    // as a boolean. 0 without a message.
    static float GetValueFromValue0(const Message* message);
    static float GetValueFromValue1(const Message* message);
    static float GetValueFromValue2(const Message* message);
    static float GetValueFromValue0AsBool(const Message* message);

    // The names documents store, exactly "Binding::StuffToValue0" and so on;
    // the empty text for a function that is none of the four.
    static const char* GetNameOfStuffer(MessageStuffer stuffer);
    static const char* GetNameOfPopper(MessagePopper popper);
    // The function of an exact name; null for any other text.
    static MessageStuffer GetStufferForName(const char* name);
    static MessagePopper GetPopperForName(const char* name);

    bool GetTargetMode() const { return m_bTargetMode; }
    void SetTargetMode(bool targetMode) { m_bTargetMode = targetMode; }
    bool GetEnterTargetMode() const { return m_bEnterTargetMode; }
    void SetEnterTargetMode(bool enterTargetMode) { m_bEnterTargetMode = enterTargetMode; }
    bool IsEditorOnly() const { return m_bEditorOnly; }
    void SetEditorOnly(bool editorOnly) { m_bEditorOnly = editorOnly; }
    float GetMin() const { return m_fMin; }
    void SetMin(float min) { m_fMin = min; }
    float GetMax() const { return m_fMax; }
    void SetMax(float max) { m_fMax = max; }
    EBindingType GetType() const { return m_type; }
    void SetType(EBindingType type) { m_type = type; }
    // At most 63 bytes each: a longer text keeps its first 63.
    const FixedString& GetPath() const { return m_path; }
    void SetPath(const char* path) { m_path = path; }
    const FixedString& GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name; }

    Message* GetMessagePrototype() const { return m_prototype.Get(); }
    // Holds the message with a reference of its own (null for none).
    void SetMessagePrototype(Message* prototype);
    MessageStuffer GetMessageStuffer() const { return m_stuffer; }
    void SetMessageStuffer(MessageStuffer stuffer) { m_stuffer = stuffer; }
    MessagePopper GetMessagePopper() const { return m_popper; }
    void SetMessagePopper(MessagePopper popper) { m_popper = popper; }

    // The source value processed last; state of "Momentary" and "Latching".
    float GetLastInput() const { return m_fLastInput; }
    void SetLastInput(float lastInput) { m_fLastInput = lastInput; }
    // A MIDI controller (channel, controller) or a host parameter (parameter, -1).
    bool IsMIDI() const { return m_bMIDI; }
    void SetMIDI(bool midi) { m_bMIDI = midi; }
    int GetMajorIndex() const { return m_liMajorIndex; }
    void SetMajorIndex(int index) { m_liMajorIndex = index; }
    int GetMinorIndex() const { return m_liMinorIndex; }
    void SetMinorIndex(int index) { m_liMinorIndex = index; }

    // Both directions; the binding map stores it under a key of its own.
    // Reading gives the binding a prototype (a default message when the
    // document holds none); LastInput is not stored.
    void SerializeAsXML(VXMLFile& file) override;

private:
    bool m_bTargetMode = false;
    bool m_bEnterTargetMode = true;
    bool m_bEditorOnly = false;
    float m_fMin = 0.0f;
    float m_fMax = 1.0f;
    EBindingType m_type = e_continuous;
    FixedString m_path;
    FixedString m_name;
    VObjectRef<Message> m_prototype;
    MessageStuffer m_stuffer = nullptr;
    MessagePopper m_popper = nullptr;
    float m_fLastInput = 0.0f;
    bool m_bMIDI = true;
    int32_t m_liMajorIndex = -1;
    int32_t m_liMinorIndex = -1;
};
