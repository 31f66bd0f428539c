/*
 * Reads numbers by the C locale's rules whatever locale is set, through one shared locale object;
 * if that could not be made, the plain C functions serve instead.
 */
#include "VFoundation/VCLocale.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace {

// Made once for the process; null only if it cannot be made.
locale_t CLocale()
{
    static const locale_t s_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return s_locale;
}

} // namespace

namespace VFoundation {

double CLocaleStrtod(const char* text, char** end)
{
    const locale_t c = CLocale();
    return c != static_cast<locale_t>(nullptr) ? ::strtod_l(text, end, c) : std::strtod(text, end);
}

long long CLocaleStrtoll(const char* text, char** end, int base)
{
    const locale_t c = CLocale();
    return c != static_cast<locale_t>(nullptr) ? ::strtoll_l(text, end, base, c) : std::strtoll(text, end, base);
}

// uselocale changes the calling thread alone, so a scope must end on the thread that began it.
VCLocaleScope::VCLocaleScope()
{
    const locale_t c = CLocale();
    if (c != static_cast<locale_t>(nullptr))
        m_previous = ::uselocale(c);
}

VCLocaleScope::~VCLocaleScope()
{
    if (m_previous != nullptr)
        ::uselocale(static_cast<locale_t>(m_previous));
}

} // namespace VFoundation
