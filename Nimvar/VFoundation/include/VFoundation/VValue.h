#pragma once
// A tagged value of one of ten types, convertible to the common scalars and
// to text, and its object form. Messages, parameters and command events carry
// their payloads in these.

#include "VFoundation/VObject.h"
#include "VFoundation/VString.h"

#include <cstdint>

class SValue
{
public:
    enum EValueType : uint32_t {
        e_unknown = 0,
        e_bool = 1,
        e_char = 2,
        e_int = 3,
        e_float = 4,
        e_double = 5,
        e_string = 6, // owned: the value's own string object
        e_object = 7, // shared: one reference held, may be null
        e_image = 8,  // no payload; nothing stores this type
        e_pvoid = 9,  // not owned
    };
    static constexpr int kTypeCount = 10;

    struct STypeName {
        uint32_t code;
        const char* name;
    };
    // The names documents use for the types, in code order.
    static const STypeName ms_typeNames[kTypeCount];
    // The type name of a code, or null outside the table.
    static const char* TypeName(uint32_t type);

    SValue() : m_type(e_unknown) { m_value.raw = 0; }
    SValue(bool value);
    SValue(int value);
    SValue(float value);
    SValue(VObject* object);
    SValue(const SValue& other);
    // A C text would otherwise quietly become a bool.
    SValue(const char*) = delete;
    ~SValue();

    SValue& operator=(const SValue& other);

    void SetValueToUnknown();
    void SetValueToBool(bool value);
    void SetValueToChar(char value);
    void SetValueToInt(int32_t value);
    void SetValueToFloat(float value);
    void SetValueToDouble(double value);
    void SetValueToVoidPointer(void* pointer);
    // Copies the text into the value's own string object.
    void SetValueToString(const VString& text);
    // Holds one reference to the object (none for null).
    void SetValueToObject(VObject* object);

    uint32_t Type() const { return m_type; }

    // The string or object for those two types, null for the others.
    const VObject* ValueAsObject() const;
    VObject* ValueAsMutableObject() const;

    bool ValueAsBool() const;
    int32_t ValueAsInt() const;
    float ValueAsFloat() const;
    double ValueAsDouble() const;
    // Images and pointers leave the target as it was.
    void ValueAsString(VString& target) const;
    VString ValueAsString() const;

    // Different types are unequal; NaN is unequal to everything.
    bool operator==(const SValue& other) const;

private:
    friend class VValue;

    // Drops the string or object held; the type and payload are left to the caller.
    void ReleasePayload();
    // What a stored form without payload reads back as: the type with an empty
    // payload (an empty string, a null object, a null pointer). Unknown outside the table.
    void SetTypeWithEmptyPayload(uint32_t type);

    uint32_t m_type;
    union {
        bool b;
        int8_t c;
        int32_t i;
        float f;
        double d;
        VString* s;
        VObject* o;
        void* p;
        uint64_t raw;
    } m_value;
};

class VValue : public VObject
{
    V_DECLARE_CLASS(VValue)
public:
    VValue();
    VValue(bool value);
    VValue(int value);
    VValue(float value);
    VValue(double value);
    VValue(const VString& text);
    VValue(const SValue& value);
    VValue(const VValue& other);
    // Pointers would otherwise quietly become a bool; wrap objects in an SValue.
    VValue(const char*) = delete;
    VValue(const VObject*) = delete;
    ~VValue() override;
    static VValue* New();

    virtual VValue& operator=(const VValue& other);
    virtual VValue& operator=(const SValue& value);

    VValue* Copy() const override;
    void Serialize(IAIFile& file) override;
    void SerializeAsXML(VXMLFile& file) override;
    bool IsEqual(const VObject* other) const override;

    const SValue& GetValue() const { return m_value; }
    SValue& GetValue() { return m_value; }

private:
    SValue m_value;
};
