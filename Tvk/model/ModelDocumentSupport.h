#pragma once
// Reading and writing of the model's document values. Documents are outside
// input: a number that is not finite counts as absent, and counts are kept
// inside the model's limits.

#include "VFoundation/VCLocale.h"
#include "VFoundation/VXMLFile.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace ModelDocument {

// Documents always use '.', whatever locale the host set.
using VFoundation::CLocale;

// The whole text as a number; false for empty text or trailing rubbish.
inline bool ParseDouble(const char* text, double& value)
{
    if (text == nullptr || text[0] == '\0' || CLocale() == static_cast<locale_t>(nullptr))
        return false;
    char* end = nullptr;
    const double parsed = ::strtod_l(text, &end, CLocale());
    if (end == text || *end != '\0')
        return false;
    value = parsed;
    return true;
}

inline bool ParseLong(const char* text, long long& value)
{
    if (text == nullptr || text[0] == '\0' || CLocale() == static_cast<locale_t>(nullptr))
        return false;
    char* end = nullptr;
    errno = 0;
    const long long parsed = ::strtoll_l(text, &end, 10, CLocale());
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

// Writes the value only when it differs from the default by the tolerance or more.
inline void WriteUnlessDefault(VXMLFile& file, const char* key, float value, float defaultValue)
{
    if (std::fabs(static_cast<double>(value) - static_cast<double>(defaultValue)) >= kDefaultTolerance)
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

} // namespace ModelDocument
