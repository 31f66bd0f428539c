/*
 * Implements a tagged value, SValue, and VValue, a reference-counted object that wraps one. The
 * type code tells which union member is live, and string and object payloads each own one
 * reference. Setters drop the old payload before storing the new, and the ValueAs methods convert
 * between types without changing the value. VValue adds comparison, copying, and binary and XML
 * storage, where loading first sets the type with an empty payload and then fills it in.
 */
#include "VFoundation/VValue.h"

#include "VFoundation/IAIFile.h"
#include "VFoundation/VXMLFile.h"

#include "NumberTextSupport.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Truncation toward zero that stays defined for NaN and out-of-range values.
int32_t TruncateToInt(double value)
{
    if (!(value == value))
        return 0;
    // Casting a double outside the int32_t range is undefined, so both ends saturate: 1e10 gives
    // 2147483647. In between the cast drops the fraction, so -2.9 gives -2.
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Only these three words count as false, so "no" and "0.0" are true.
bool TextIsFalse(const char* text)
{
    return VString::stricmp(text, "false") == 0 || VString::stricmp(text, "off") == 0 ||
           VString::stricmp(text, "0") == 0;
}

} // namespace

// ---- SValue

const SValue::STypeName SValue::ms_typeNames[SValue::kTypeCount] = {
    {e_unknown, "unknown"}, {e_bool, "bool"},     {e_char, "char"},     {e_int, "int"},     {e_float, "float"},
    {e_double, "double"},   {e_string, "string"}, {e_object, "object"}, {e_image, "image"}, {e_pvoid, "pvoid"},
};

// Returns null for a code that is not in the table. XML loading matches the same names, so
// renaming an entry would make saved documents load as unknown.
const char* SValue::TypeName(uint32_t type)
{
    for (const STypeName& entry : ms_typeNames)
        if (entry.code == type)
            return entry.name;
    return nullptr;
}

SValue::SValue(bool value) : m_type(e_bool)
{
    // Clears the whole union before a narrower member is written, because assignment copies the
    // union as a whole.
    m_value.raw = 0;
    m_value.b = value;
}

SValue::SValue(int value) : m_type(e_int)
{
    m_value.raw = 0;
    m_value.i = value;
}

SValue::SValue(float value) : m_type(e_float)
{
    m_value.raw = 0;
    m_value.f = value;
}

SValue::SValue(VObject* object) : m_type(e_unknown)
{
    // The type starts as unknown so that the setter finds no old payload to release.
    m_value.raw = 0;
    SetValueToObject(object);
}

SValue::SValue(const SValue& other) : m_type(e_unknown)
{
    // Assignment releases the old payload according to m_type, so both members must be set before
    // it runs.
    m_value.raw = 0;
    *this = other;
}

SValue::~SValue()
{
    ReleasePayload();
}

// Gives up the reference held by a string or object; other types own nothing. The pointer is
// cleared before Release, so code run by the release cannot reach it through this value. m_type
// stays as it was, so a caller that keeps the value must set it next.
void SValue::ReleasePayload()
{
    if (m_type == e_string) {
        VString* text = m_value.s;
        m_value.raw = 0;
        if (text != nullptr)
            text->Release();
    } else if (m_type == e_object) {
        VObject* object = m_value.o;
        m_value.raw = 0;
        if (object != nullptr)
            object->Release();
    }
}

// Leaves the value with the given type and a zero payload. A code out of range becomes e_unknown,
// which the loading code relies on. A string gets a new empty VString, while an object starts as
// null.
void SValue::SetTypeWithEmptyPayload(uint32_t type)
{
    if (type >= static_cast<uint32_t>(kTypeCount))
        type = e_unknown;
    ReleasePayload();
    m_value.raw = 0;
    m_type = type;
    if (type == e_string)
        m_value.s = VString::New();
}

SValue& SValue::operator=(const SValue& other)
{
    if (&other == this)
        return *this;
    // Taken first: other may live inside the object this value is about to release.
    const uint32_t type = other.m_type;
    // A plain copy of the union that takes no reference; the setters below make their own copy or
    // retain.
    const auto payload = other.m_value;
    switch (type) {
    case e_string:
        if (payload.s != nullptr) {
            SetValueToString(*payload.s);
        } else {
            // A string value without a VString stays that way in the copy.
            ReleasePayload();
            m_type = e_string;
            m_value.raw = 0;
        }
        break;
    case e_object:
        SetValueToObject(payload.o);
        break;
    default:
        // These types own nothing, so copying the bits is enough. A pvoid copy shares the same
        // pointer.
        ReleasePayload();
        m_type = type;
        m_value = payload;
        break;
    }
    return *this;
}

void SValue::SetValueToUnknown()
{
    SetTypeWithEmptyPayload(e_unknown);
}

void SValue::SetValueToBool(bool value)
{
    SetTypeWithEmptyPayload(e_bool);
    m_value.b = value;
}

void SValue::SetValueToChar(char value)
{
    SetTypeWithEmptyPayload(e_char);
    m_value.c = static_cast<int8_t>(value);
}

void SValue::SetValueToInt(int32_t value)
{
    SetTypeWithEmptyPayload(e_int);
    m_value.i = value;
}

void SValue::SetValueToFloat(float value)
{
    SetTypeWithEmptyPayload(e_float);
    m_value.f = value;
}

void SValue::SetValueToDouble(double value)
{
    SetTypeWithEmptyPayload(e_double);
    m_value.d = value;
}

// The pointer is only stored; this value never frees it.
void SValue::SetValueToVoidPointer(void* pointer)
{
    SetTypeWithEmptyPayload(e_pvoid);
    m_value.p = pointer;
}

void SValue::SetValueToString(const VString& text)
{
    // An existing VString is overwritten in place, so a pointer obtained earlier through
    // ValueAsObject stays valid and shows the new text.
    if (m_type == e_string && m_value.s != nullptr) {
        *m_value.s = text;
        return;
    }
    // The copy is made before the release: the text may belong to the object held.
    VString* copy = VString::NewString(text.Buffer());
    ReleasePayload();
    m_type = e_string;
    m_value.raw = 0;
    m_value.s = copy;
}

void SValue::SetValueToObject(VObject* object)
{
    // Also covers null set over null. Without this test, setting the same object again would
    // retain and release it for nothing.
    if (m_type == e_object && m_value.o == object)
        return;
    // Retained before the release: the old object may be the new one's only owner.
    if (object != nullptr)
        object->Retain();
    SetTypeWithEmptyPayload(e_object);
    m_value.o = object;
}

const VObject* SValue::ValueAsObject() const
{
    return ValueAsMutableObject();
}

// A string is handed out as an object too, since VString is one. The result is not retained: it
// belongs to this value and may end when the value changes, so a caller that keeps it must retain
// it.
VObject* SValue::ValueAsMutableObject() const
{
    if (m_type == e_string)
        return m_value.s;
    if (m_type == e_object)
        return m_value.o;
    return nullptr;
}

// The rules differ by type. An int is true only above zero, so -1 is false, while a float or
// double is true for anything but zero, so -1.0 and NaN are true. A char is false only for 'f',
// 'F' and '0'. A string is true unless it is one of the false words, even when its pointer is
// null.
bool SValue::ValueAsBool() const
{
    switch (m_type) {
    case e_bool:
        return m_value.b;
    case e_char:
        return m_value.c != 'f' && m_value.c != 'F' && m_value.c != '0';
    case e_int:
        return m_value.i > 0;
    case e_float:
        return m_value.f != 0.0f;
    case e_double:
        return m_value.d != 0.0;
    case e_string:
        return m_value.s == nullptr || !TextIsFalse(m_value.s->Buffer() != nullptr ? m_value.s->Buffer() : "");
    case e_object:
        return m_value.o != nullptr;
    case e_pvoid:
        return m_value.p != nullptr;
    default:
        return false;
    }
}

int32_t SValue::ValueAsInt() const
{
    switch (m_type) {
    case e_bool:
        return m_value.b ? 1 : 0;
    case e_char:
        // Gives the character code, not the digit: '7' becomes 55.
        return m_value.c;
    case e_int:
        return m_value.i;
    case e_float:
        return TruncateToInt(m_value.f);
    case e_double:
        return TruncateToInt(m_value.d);
    case e_string:
        return m_value.s != nullptr ? NumberTextSupport::ReadSaturatedInt32(m_value.s->Buffer()) : 0;
    // Objects, images, pointers and unknown values have no number and read as 0.
    default:
        return 0;
    }
}

float SValue::ValueAsFloat() const
{
    // A float is returned as it is. Other types go through double and are then narrowed, which can
    // round: the int 16777217 becomes 16777216.0f.
    if (m_type == e_float)
        return m_value.f;
    return static_cast<float>(ValueAsDouble());
}

double SValue::ValueAsDouble() const
{
    switch (m_type) {
    case e_bool:
        return m_value.b ? 1.0 : 0.0;
    case e_char:
        return m_value.c;
    case e_int:
        return m_value.i;
    case e_float:
        return m_value.f;
    case e_double:
        return m_value.d;
    case e_string:
        // Read with '.' as the decimal point, whatever the process locale.
        return m_value.s != nullptr ? m_value.s->ValueAsDouble() : 0.0;
    default:
        return 0.0;
    }
}

void SValue::ValueAsString(VString& target) const
{
    switch (m_type) {
    case e_unknown:
        target = "<unknown>";
        break;
    case e_bool:
        target = m_value.b ? "true" : "false";
        break;
    case e_char:
        // The cast selects the integer assignment of VString, so 'A' is written as the number 65
        // and not as a letter.
        target = static_cast<int>(m_value.c);
        break;
    case e_int:
        target = static_cast<int>(m_value.i);
        break;
    case e_float:
        target = static_cast<double>(m_value.f);
        break;
    case e_double:
        target = m_value.d;
        break;
    case e_string:
        if (m_value.s != nullptr)
            target = *m_value.s;
        else
            target = "";
        break;
    case e_object:
        if (m_value.o == nullptr) {
            target = "";
        } else if (m_value.o->IsKindOfClass(VString::TheClass())) {
            target = *static_cast<const VString*>(m_value.o);
        } else {
            const char* name = m_value.o->ClassName();
            target = name != nullptr ? name : "";
        }
        break;
    default: // image and pvoid have no text
        // The target keeps whatever text it had before the call.
        break;
    }
}

VString SValue::ValueAsString() const
{
    VString text;
    ValueAsString(text);
    return text;
}

// Values of different types are never equal, so int 1 differs from float 1.0f. Floats and doubles
// compare exactly, so a NaN is not equal even to itself.
bool SValue::operator==(const SValue& other) const
{
    if (m_type != other.m_type)
        return false;
    switch (m_type) {
    case e_bool:
        return m_value.b == other.m_value.b;
    case e_char:
        return m_value.c == other.m_value.c;
    case e_int:
        return m_value.i == other.m_value.i;
    case e_float:
        return m_value.f == other.m_value.f;
    case e_double:
        return m_value.d == other.m_value.d;
    case e_string:
    case e_object: {
        // Strings and objects share this path and compare through IsEqual. A null payload equals
        // only another null one.
        const VObject* mine = ValueAsObject();
        const VObject* theirs = other.ValueAsObject();
        if (mine == nullptr || theirs == nullptr)
            return mine == theirs;
        return mine->IsEqual(theirs);
    }
    case e_pvoid:
        return m_value.p == other.m_value.p;
    default: // unknown and image carry nothing to compare
        return true;
    }
}

// ---- VValue

V_DEFINE_CLASS(VValue, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VValue)

VValue::VValue() : VObject(TheClass()) {}

VValue::VValue(bool value) : VObject(TheClass()), m_value(value) {}

VValue::VValue(int value) : VObject(TheClass()), m_value(value) {}

VValue::VValue(float value) : VObject(TheClass()), m_value(value) {}

VValue::VValue(double value) : VObject(TheClass())
{
    m_value.SetValueToDouble(value);
}

VValue::VValue(const VString& text) : VObject(TheClass())
{
    m_value.SetValueToString(text);
}

VValue::VValue(const SValue& value) : VObject(TheClass())
{
    *this = value;
}

VValue::VValue(const VValue& other) : VObject(other), m_value(other.m_value) {}

VValue::~VValue() = default;

VValue* VValue::New()
{
    return new VValue();
}

VValue& VValue::operator=(const VValue& other)
{
    m_value = other.m_value;
    return *this;
}

VValue& VValue::operator=(const SValue& value)
{
    m_value = value;
    return *this;
}

// A string payload is duplicated, but an object payload is shared: both values then hold a
// reference to the same object.
VValue* VValue::Copy() const
{
    VValue* copy = New();
    copy->m_value = m_value;
    return copy;
}

bool VValue::IsEqual(const VObject* other) const
{
    // The classes must be the same, which also makes the cast below valid.
    if (other == nullptr || other->Class() != Class())
        return false;
    return m_value == static_cast<const VValue*>(other)->m_value;
}

// Stores the type code as a short, followed by a payload whose size depends on that type. Reading
// must take the same items in the same order or the rest of the file would be misread. An int 5 is
// stored as its code and then 5; a string stores only its code and comes back empty.
void VValue::Serialize(IAIFile& file)
{
    VObject::Serialize(file);
    if (file.IsStoring()) {
        file << static_cast<short>(m_value.Type());
        switch (m_value.Type()) {
        case SValue::e_bool:
            file << m_value.ValueAsBool();
            break;
        case SValue::e_char:
            file << static_cast<char>(m_value.ValueAsInt());
            break;
        case SValue::e_int:
            file << static_cast<int>(m_value.ValueAsInt());
            break;
        case SValue::e_float:
            file << m_value.ValueAsFloat();
            break;
        case SValue::e_double:
            file << m_value.ValueAsDouble();
            break;
        default: // strings, objects and pointers have no stored form here
            break;
        }
    } else if (file.IsLoading()) {
        short type = 0;
        file >> type;
        // A negative code is replaced by kTypeCount, which the setter turns into e_unknown. Cast
        // directly, -1 would become a huge unsigned number.
        m_value.SetTypeWithEmptyPayload(type < 0 ? SValue::kTypeCount : static_cast<uint32_t>(type));
        switch (m_value.Type()) {
        case SValue::e_bool:
            file >> m_value.m_value.b;
            break;
        case SValue::e_char: {
            // Read through a plain char, as it was stored, because int8_t is a different type from
            // char and could select another stream operator.
            char value = 0;
            file >> value;
            m_value.m_value.c = static_cast<int8_t>(value);
            break;
        }
        case SValue::e_int: {
            int value = 0;
            file >> value;
            m_value.m_value.i = value;
            break;
        }
        case SValue::e_float:
            file >> m_value.m_value.f;
            break;
        case SValue::e_double:
            file >> m_value.m_value.d;
            break;
        default: // strings, objects and pointers come back empty
            break;
        }
    }
}

// Writes a "type" name and, where the type has one, a "value". Images, pointers, unknown values
// and null objects write no value.
void VValue::SerializeAsXML(VXMLFile& file)
{
    VObject::SerializeAsXML(file);
    if (file.IsSaving()) {
        const char* typeName = SValue::TypeName(m_value.Type());
        file.WriteAttribute("type", typeName != nullptr ? typeName : "unknown");
        switch (m_value.Type()) {
        case SValue::e_bool:
            file.WriteAttribute("value", m_value.ValueAsBool());
            break;
        case SValue::e_char:
        case SValue::e_int:
            // A char is saved as its integer code, and the loading branch reads it back as an int.
            file.WriteAttribute("value", static_cast<int>(m_value.ValueAsInt()));
            break;
        case SValue::e_float:
            file.WriteAttribute("value", m_value.ValueAsFloat());
            break;
        case SValue::e_double:
            file.WriteAttribute("value", m_value.ValueAsDouble());
            break;
        case SValue::e_string: {
            const VObject* text = m_value.ValueAsObject();
            file.WriteAttribute("value", text != nullptr ? *static_cast<const VString*>(text) : VString::EmptyString());
            break;
        }
        case SValue::e_object: {
            VObject* object = m_value.ValueAsMutableObject();
            if (object != nullptr)
                file.WriteObject("value", object);
            break;
        }
        default:
            break;
        }
        return;
    }
    if (!file.IsLoading())
        return;

    const char* typeName = nullptr;
    // Stays unknown if the attribute is missing or its name is not in the table.
    uint32_t type = SValue::e_unknown;
    if (file.ReadAttribute("type", typeName) && typeName != nullptr) {
        for (const SValue::STypeName& entry : SValue::ms_typeNames) {
            if (std::strcmp(entry.name, typeName) == 0) {
                type = entry.code;
                break;
            }
        }
    }
    // Sets a zero payload first, so a missing "value" leaves false, 0, an empty string or a null
    // object.
    m_value.SetTypeWithEmptyPayload(type);
    switch (type) {
    case SValue::e_bool: {
        bool value = false;
        if (file.ReadAttribute("value", value))
            m_value.m_value.b = value;
        break;
    }
    case SValue::e_char: {
        // Only the low eight bits are kept and then read as signed: 200 becomes -56, and 300
        // becomes 44.
        int value = 0;
        if (file.ReadAttribute("value", value))
            m_value.m_value.c = static_cast<int8_t>(static_cast<uint8_t>(value & 0xff));
        break;
    }
    case SValue::e_int: {
        int value = 0;
        if (file.ReadAttribute("value", value))
            m_value.m_value.i = value;
        break;
    }
    case SValue::e_float: {
        float value = 0.0f;
        if (file.ReadAttribute("value", value))
            m_value.m_value.f = value;
        break;
    }
    case SValue::e_double: {
        double value = 0.0;
        if (file.ReadAttribute("value", value))
            m_value.m_value.d = value;
        break;
    }
    case SValue::e_string:
        // The VString was created when the type was set above, so the attribute is read straight
        // into it.
        if (m_value.m_value.s != nullptr)
            file.ReadAttribute("value", *m_value.m_value.s);
        break;
    case SValue::e_object: {
        // Documents are outside input: only objects of the expected class are made.
        VObject* object = file.ReadAndCreateObject("value", VObject::TheClass());
        // The setter retains the object, so the reference from its creation is released afterwards
        // and this value is left holding just its own.
        m_value.SetValueToObject(object);
        if (object != nullptr)
            object->Release();
        break;
    }
    default: // unknown, image and pvoid read nothing more
        break;
    }
}
