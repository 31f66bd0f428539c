#pragma once
// Reading and writing of the model's document values. Documents are outside
// input: a number that is not finite counts as absent, and counts are kept
// inside the model's limits.

#include "VFoundation/VCLocale.h"
#include "VFoundation/VValue.h"
#include "VFoundation/VXMLFile.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace ModelDocument {

// The whole text as a number, read in the C locale (documents always use '.',
// whatever locale the host set); false for empty text or trailing rubbish.
inline bool ParseDouble(const char* text, double& value)
{
    if (text == nullptr || text[0] == '\0')
        return false;
    char* end = nullptr;
    const double parsed = VFoundation::CLocaleStrtod(text, &end);
    if (end == text || *end != '\0')
        return false;
    value = parsed;
    return true;
}

inline bool ParseLong(const char* text, long long& value)
{
    if (text == nullptr || text[0] == '\0')
        return false;
    char* end = nullptr;
    errno = 0;
    const long long parsed = VFoundation::CLocaleStrtoll(text, &end, 10);
    if (end == text || *end != '\0')
        return false;
    value = parsed; // out of range saturates at LLONG_MIN / LLONG_MAX
    return true;
}

// Values within this distance of their default are left out of documents.
constexpr double kDefaultTolerance = 1e-6;

// False (value unchanged) when the key is absent, empty, not a number or
// not finite (also after narrowing to float).
inline bool ReadFinite(VXMLFile& file, const char* key, double& value)
{
    const char* text = nullptr;
    double read = 0.0;
    if (!file.ReadAttribute(key, text) || !ParseDouble(text, read) || !std::isfinite(read))
        return false;
    value = read;
    return true;
}

inline bool ReadFinite(VXMLFile& file, const char* key, float& value)
{
    double read = 0.0;
    if (!ReadFinite(file, key, read) || !std::isfinite(static_cast<float>(read)))
        return false;
    value = static_cast<float>(read);
    return true;
}

// An integer limited to minimum..maximum; false (value unchanged) when
// absent or not a number.
inline bool ReadLimited(VXMLFile& file, const char* key, int& value, int minimum, int maximum)
{
    const char* text = nullptr;
    long long read = 0;
    if (!file.ReadAttribute(key, text) || !ParseLong(text, read))
        return false;
    value = read < minimum ? minimum : (read > maximum ? maximum : static_cast<int>(read));
    return true;
}

// The readers above for a field another thread reads: through a local, stored
// only when read.
template <typename T>
inline bool ReadFinite(VXMLFile& file, const char* key, VFoundation::VRelaxed<T>& field)
{
    T value = field;
    if (!ReadFinite(file, key, value))
        return false;
    field = value;
    return true;
}

inline bool ReadLimited(VXMLFile& file, const char* key, VFoundation::VRelaxed<int32_t>& field, int minimum,
                        int maximum)
{
    int value = field;
    if (!ReadLimited(file, key, value, minimum, maximum))
        return false;
    field = value;
    return true;
}

// Writes the value only when it differs from the default by the tolerance or more.
inline bool EqualsDefault(float value, float defaultValue)
{
    return !(std::fabs(static_cast<double>(value) - static_cast<double>(defaultValue)) >= kDefaultTolerance);
}

inline void WriteUnlessDefault(VXMLFile& file, const char* key, float value, float defaultValue)
{
    if (!EqualsDefault(value, defaultValue))
        file.WriteAttribute(key, value);
}

// Both directions for a value that is left out when it equals its default and
// reads as the default when absent.
inline float SerializeDefaulted(VXMLFile& file, const char* key, float value, float defaultValue)
{
    if (file.IsSaving()) {
        WriteUnlessDefault(file, key, value, defaultValue);
        return value;
    }
    float read = defaultValue;
    ReadFinite(file, key, read);
    return read;
}

// The class an element stands for: its "class" attribute, else its tag.
inline const char* ElementClassName(VXMLFile& file)
{
    const char* className = nullptr;
    if (file.ReadAttribute("class", className) && className != nullptr)
        return className;
    const char* tag = file.GetNodeName();
    return tag != nullptr ? tag : "";
}

// Enters the first child element of that class whose "name" attribute is the
// given one (both ignoring case, as objects are found); the caller leaves it
// with CloseChild. Reads nothing and makes no object.
inline bool OpenChildObject(VXMLFile& file, const char* className, const char* name)
{
    if (!file.OpenFirstChildElement(nullptr))
        return false;
    do {
        const char* elementName = nullptr;
        if (strcasecmp(ElementClassName(file), className) == 0 && file.ReadAttribute("name", elementName) &&
            elementName != nullptr && strcasecmp(elementName, name) == 0)
            return true;
    } while (file.OpenNextSiblingElement(nullptr));
    file.CloseChild();
    return false;
}

// The current element read as a value ("type" and "value", the form of
// VValue), for the number types only: a text, an object or a value that is
// not a finite number is refused (false, value unchanged), so that a
// document can neither make objects here nor slip in rubbish. The type
// "unknown" reads as an empty value.
inline bool ReadScalarValue(VXMLFile& file, SValue& value)
{
    const char* typeName = nullptr;
    if (!file.ReadAttribute("type", typeName) || typeName == nullptr)
        return false;
    if (std::strcmp(typeName, "unknown") == 0) {
        value.SetValueToUnknown();
        return true;
    }
    if (std::strcmp(typeName, "bool") == 0) {
        const char* text = nullptr;
        if (!file.ReadAttribute("value", text) || text == nullptr || text[0] == '\0')
            return false;
        value.SetValueToBool(strcasecmp(text, "yes") == 0 || strcasecmp(text, "true") == 0);
        return true;
    }
    const bool isChar = std::strcmp(typeName, "char") == 0;
    if (isChar || std::strcmp(typeName, "int") == 0) {
        int read = 0;
        if (!ReadLimited(file, "value", read, isChar ? -128 : INT_MIN, isChar ? 127 : INT_MAX))
            return false;
        if (isChar)
            value.SetValueToChar(static_cast<char>(read));
        else
            value.SetValueToInt(read);
        return true;
    }
    if (std::strcmp(typeName, "float") == 0) {
        float read = 0.0f;
        if (!ReadFinite(file, "value", read))
            return false;
        value.SetValueToFloat(read);
        return true;
    }
    if (std::strcmp(typeName, "double") == 0) {
        double read = 0.0;
        if (!ReadFinite(file, "value", read))
            return false;
        value.SetValueToDouble(read);
        return true;
    }
    return false;
}

// The child value element of that name, read as ReadScalarValue reads it;
// false (value unchanged) when there is none or it is refused.
inline bool ReadScalarValue(VXMLFile& file, const char* name, SValue& value)
{
    if (!OpenChildObject(file, "VValue", name))
        return false;
    const bool read = ReadScalarValue(file, value);
    file.CloseChild();
    return read;
}

} // namespace ModelDocument
