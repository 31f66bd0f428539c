/*
 * Flattens a Binding and its message prototype into one plain record, and writes such a record
 * back into a Binding or a Message. Assign fills the record, taking each prototype value through
 * SetValue, which keeps numbers and drops texts and objects. CopyTo goes the other way:
 * CopyFieldsTo restores the binding's own fields, then WritePrototypeTo rebuilds the message with
 * GetValue. The two comparisons work on the flattened fields, one against another record and one
 * against a live message.
 */
#include "editor/BindingRecord.h"

#include "core/Message.h"

#include <cstring>

namespace {

// At most 63 bytes and a terminator; the rest of the field zero, so that
// equal records are equal words.
void CopyText(char (&target)[BindingRecord::kTextSize], const char* text)
{
    // A null text gives an empty field. A text of 70 bytes is cut to 63, and the zero fill leaves
    // the last byte as its terminator.
    const size_t length = text != nullptr ? strnlen(text, BindingRecord::kTextSize - 1) : 0;
    std::memset(target, 0, sizeof target);
    if (length > 0)
        std::memcpy(target, text, length);
}

const SValue& ValueOf(const Message& message, int index)
{
    // Any index other than 0 or 1 yields the third value, so callers keep the index in range
    // themselves.
    return index == 0 ? message.GetValue0() : (index == 1 ? message.GetValue1() : message.GetValue2());
}

SValue& ValueOf(Message& message, int index)
{
    return index == 0 ? message.GetValue0() : (index == 1 ? message.GetValue1() : message.GetValue2());
}

} // namespace

SValue BindingRecord::GetValue(int index) const
{
    // An index out of range, or a slot stored as e_unknown, returns this default-constructed
    // value.
    SValue value;
    if (index < 0 || index >= kNumberOfValues)
        return value;
    const Value& stored = values[index];
    switch (stored.type) {
    case SValue::e_bool:
        value.SetValueToBool(stored.b);
        break;
    case SValue::e_char:
        value.SetValueToChar(static_cast<char>(stored.c));
        break;
    case SValue::e_int:
        value.SetValueToInt(stored.i);
        break;
    case SValue::e_float:
        value.SetValueToFloat(stored.f);
        break;
    case SValue::e_double:
        value.SetValueToDouble(stored.d);
        break;
    default:
        break;
    }
    return value;
}

void BindingRecord::SetValue(int index, const SValue& value)
{
    if (index < 0 || index >= kNumberOfValues)
        return;
    Value& stored = values[index];
    // Cleared before the typed member is written, so a bool stored over an old double leaves none
    // of the double's bytes behind.
    stored.raw = 0;
    stored.type = value.Type();
    switch (value.Type()) {
    case SValue::e_bool:
        stored.b = value.ValueAsBool();
        break;
    case SValue::e_char:
        stored.c = static_cast<int8_t>(value.ValueAsInt());
        break;
    case SValue::e_int:
        stored.i = value.ValueAsInt();
        break;
    case SValue::e_float:
        stored.f = value.ValueAsFloat();
        break;
    case SValue::e_double:
        stored.d = value.ValueAsDouble();
        break;
    default:
        // Texts and objects are never kept: the audio thread could not let go of them.
        stored.type = SValue::e_unknown;
        break;
    }
}

void BindingRecord::Assign(const Binding& binding)
{
    const Message* prototype = binding.GetMessagePrototype();
    hasPrototype = prototype != nullptr;
    if (prototype != nullptr) {
        messageType = static_cast<int32_t>(prototype->GetMessageType());
        indices[0] = prototype->GetEngineIndex();
        indices[1] = prototype->GetPadIndex();
        indices[2] = prototype->GetLayerIndex();
        indices[3] = prototype->GetPatternIndex();
        indices[4] = prototype->GetTrackIndex();
        indices[5] = prototype->GetStepIndex();
        for (int i = 0; i < kNumberOfValues; ++i)
            SetValue(i, ValueOf(*prototype, i));
    } else {
        // A record may be filled again, so without a prototype the message fields are reset rather
        // than left with the previous binding's target.
        messageType = MessageType::e_noMessage;
        for (int32_t& index : indices)
            index = Message::kIndexNotUsed;
        for (Value& value : values) {
            value.type = SValue::e_unknown;
            value.raw = 0;
        }
    }
    stuffer = binding.GetMessageStuffer();
    popper = binding.GetMessagePopper();
    min = binding.GetMin();
    max = binding.GetMax();
    lastInput = binding.GetLastInput();
    type = static_cast<int32_t>(binding.GetType());
    majorIndex = binding.GetMajorIndex();
    minorIndex = binding.GetMinorIndex();
    targetMode = binding.GetTargetMode();
    enterTargetMode = binding.GetEnterTargetMode();
    editorOnly = binding.IsEditorOnly();
    midi = binding.IsMIDI();
    CopyText(path, binding.GetPath().GetString());
    CopyText(name, binding.GetName().GetString());
}

// Leaves the binding's prototype alone; CopyTo deals with that separately.
void BindingRecord::CopyFieldsTo(Binding& binding) const
{
    binding.SetTargetMode(targetMode);
    binding.SetEnterTargetMode(enterTargetMode);
    binding.SetEditorOnly(editorOnly);
    binding.SetMin(min);
    binding.SetMax(max);
    binding.SetType(static_cast<Binding::EBindingType>(type));
    binding.SetPath(path);
    binding.SetName(name);
    binding.SetMessageStuffer(stuffer);
    binding.SetMessagePopper(popper);
    binding.SetLastInput(lastInput);
    binding.SetMIDI(midi);
    binding.SetMajorIndex(majorIndex);
    binding.SetMinorIndex(minorIndex);
}

void BindingRecord::CopyTo(Binding& binding) const
{
    CopyFieldsTo(binding);
    if (!hasPrototype) {
        binding.SetMessagePrototype(nullptr);
        return;
    }
    // An existing prototype is rewritten in place, so other bindings sharing it see the change.
    // Only a binding without one causes an allocation here.
    Message* prototype = binding.GetMessagePrototype();
    if (prototype == nullptr) {
        prototype = Message::New();
        binding.SetMessagePrototype(prototype);
        // Drops the reference from New, leaving the binding to hold the message.
        prototype->Release();
    }
    WritePrototypeTo(*prototype);
}

// Does not look at hasPrototype, so callers check it first. All value slots are overwritten, and
// one stored as e_unknown replaces the message's old value with a default one.
void BindingRecord::WritePrototypeTo(Message& message) const
{
    message.SetMessageType(static_cast<MessageType::EMessageType>(messageType));
    message.SetIndicies(indices[0], indices[1], indices[2], indices[3], indices[4], indices[5]);
    for (int i = 0; i < kNumberOfValues; ++i)
        ValueOf(message, i) = GetValue(i);
}

// Values, range and MIDI or host source are not compared, so two bindings of one target on
// different controllers are equal here. Records without a prototype equal nothing, not even each
// other. Texts that differ only after their first 63 bytes count as the same.
bool BindingRecord::HasSameTarget(const BindingRecord& other) const
{
    if (!hasPrototype || !other.hasPrototype || messageType != other.messageType)
        return false;
    for (int i = 0; i < kNumberOfIndices; ++i)
        if (indices[i] != other.indices[i])
            return false;
    return std::strcmp(path, other.path) == 0 && std::strcmp(name, other.name) == 0;
}

// Looser than HasSameTarget: path and name are ignored, and the message's values play no part.
bool BindingRecord::PrototypeMatches(const Message& message) const
{
    return hasPrototype && messageType == static_cast<int32_t>(message.GetMessageType()) &&
           indices[0] == message.GetEngineIndex() && indices[1] == message.GetPadIndex() &&
           indices[2] == message.GetLayerIndex() && indices[3] == message.GetPatternIndex() &&
           indices[4] == message.GetTrackIndex() && indices[5] == message.GetStepIndex();
}
