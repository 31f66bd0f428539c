#pragma once
// Numbers in documents, preferences and shown texts always use '.', whatever
// locale the host set: they are read and written in the C locale.

#include <clocale>
#include <locale.h>

namespace VFoundation {

// The C locale, made once for the process; null only if it cannot be made.
inline locale_t CLocale()
{
    static const locale_t s_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return s_locale;
}

// Switches the calling thread to the C locale for its lifetime (for
// printf-style formatting and strtod).
class VCLocaleScope
{
public:
    VCLocaleScope()
    {
        const locale_t c = CLocale();
        if (c != static_cast<locale_t>(nullptr))
            m_previous = ::uselocale(c);
    }
    ~VCLocaleScope()
    {
        if (m_previous != static_cast<locale_t>(nullptr))
            ::uselocale(m_previous);
    }
    VCLocaleScope(const VCLocaleScope&) = delete;
    VCLocaleScope& operator=(const VCLocaleScope&) = delete;

private:
    locale_t m_previous = static_cast<locale_t>(nullptr);
};

} // namespace VFoundation
