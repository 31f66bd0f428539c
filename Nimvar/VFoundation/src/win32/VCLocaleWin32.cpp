#include "VFoundation/VCLocale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <stdlib.h>

namespace {

// Made once for the process and never freed (threads may still read numbers
// while the module unloads); null only if it cannot be made.
_locale_t CLocale()
{
    static const _locale_t s_locale = ::_create_locale(LC_ALL, "C");
    return s_locale;
}

bool IsCLocale(const char* name)
{
    return name != nullptr && (std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0);
}

// The words strtod reads as C99 gives them ("inf", "infinity", "nan",
// "nan(...)", any case, after blanks and a sign): msvcrt's reads them as 0, so
// a document would give another number on Windows than on Linux.
bool ReadSpecialNumber(const char* text, char** end, double& value)
{
    const char* at = text;
    while (*at == ' ' || (*at >= '\t' && *at <= '\r'))
        ++at;
    const bool negative = *at == '-';
    if (*at == '-' || *at == '+')
        ++at;
    if (::_strnicmp(at, "inf", 3) == 0) {
        at += ::_strnicmp(at, "infinity", 8) == 0 ? 8 : 3;
        value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    } else if (::_strnicmp(at, "nan", 3) == 0) {
        at += 3;
        if (*at == '(') {
            const char* close = at + 1;
            while ((*close >= '0' && *close <= '9') || (*close >= 'a' && *close <= 'z') ||
                   (*close >= 'A' && *close <= 'Z') || *close == '_')
                ++close;
            if (*close == ')')
                at = close + 1;
        }
        value = negative ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
    } else {
        return false;
    }
    if (end != nullptr)
        *end = const_cast<char*>(at);
    return true;
}

} // namespace

namespace VFoundation {

double CLocaleStrtod(const char* text, char** end)
{
    double special = 0.0;
    if (ReadSpecialNumber(text, end, special))
        return special;
    const _locale_t c = CLocale();
    return c != nullptr ? ::_strtod_l(text, end, c) : std::strtod(text, end);
}

long long CLocaleStrtoll(const char* text, char** end, int base)
{
    const _locale_t c = CLocale();
    return c != nullptr ? ::_strtoi64_l(text, end, base, c) : std::strtoll(text, end, base);
}

// The thread takes a locale of its own and sets it to C; the process locale,
// which other threads follow, is never changed. A runtime without per-thread
// locales leaves everything as it is.
VCLocaleScope::VCLocaleScope()
{
    const int previousMode = ::_configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
    if (previousMode == -1)
        return;
    m_previousMode = previousMode;
    const char* current = std::setlocale(LC_ALL, nullptr);
    if (IsCLocale(current))
        return;
    // A thread that already had a locale of its own gets it back by name; one
    // that followed the process locale follows it again when the mode returns.
    if (previousMode == _ENABLE_PER_THREAD_LOCALE && current != nullptr)
        m_previous = ::_strdup(current);
    std::setlocale(LC_ALL, "C");
}

VCLocaleScope::~VCLocaleScope()
{
    if (m_previousMode == 0)
        return;
    if (m_previous != nullptr) {
        std::setlocale(LC_ALL, static_cast<const char*>(m_previous));
        std::free(m_previous);
    }
    if (m_previousMode != _ENABLE_PER_THREAD_LOCALE)
        ::_configthreadlocale(m_previousMode);
}

} // namespace VFoundation
