#pragma once
// A binding as the binding map keeps it: every field, and the prototype's
// type, indices and values, as plain data. The audio thread can therefore
// store, move, change and drop bindings without making, sharing or freeing an
// object, and the map can publish them to other threads as plain words.
// Prototype values keep the number types only (bool, char, int, float,
// double); anything else reads back as an empty value.

#include "editor/Binding.h"

#include "VFoundation/VValue.h"

#include <cstdint>
#include <type_traits>

class Message;

struct BindingRecord
{
    static constexpr int kNumberOfIndices = 6;
    static constexpr int kNumberOfValues = 3;
    static constexpr int kTextSize = 64;

    struct Value
    {
        uint32_t type;
        union {
            bool b;
            int8_t c;
            int32_t i;
            float f;
            double d;
            uint64_t raw;
        };
    };

    // ---- taking data in and giving it out (none of these allocates or frees,
    // except where said)

    // Every field of the binding and its prototype's data.
    void Assign(const Binding& binding);
    // Every field but the prototype.
    void CopyFieldsTo(Binding& binding) const;
    // The fields, and the prototype data into the binding's own prototype;
    // without a prototype in the record the binding's is let go, and one is
    // made when the binding has none. Not on the audio thread.
    void CopyTo(Binding& binding) const;
    // Type, indices and values into the message; its binding flag is left alone.
    void WritePrototypeTo(Message& message) const;

    // ---- comparing

    // The identity of bindings: both have a prototype of the same type and
    // indices, and path and name are equal.
    bool HasSameTarget(const BindingRecord& other) const;
    // The prototype exists and has the message's type and six indices.
    bool PrototypeMatches(const Message& message) const;

    SValue GetValue(int index) const;
    void SetValue(int index, const SValue& value);

    // ---- the data

    int32_t messageType;
    int32_t indices[kNumberOfIndices]; // engine, pad, layer, pattern, track, step
    Value values[kNumberOfValues];
    Binding::MessageStuffer stuffer;
    Binding::MessagePopper popper;
    float min;
    float max;
    float lastInput;
    int32_t type;
    int32_t majorIndex;
    int32_t minorIndex;
    bool hasPrototype;
    bool targetMode;
    bool enterTargetMode;
    bool editorOnly;
    bool midi;
    char path[kTextSize];
    char name[kTextSize];
};

static_assert(std::is_trivially_copyable<BindingRecord>::value, "records travel as plain words");
static_assert(sizeof(BindingRecord) % sizeof(uint64_t) == 0, "records travel as whole 64-bit words");
