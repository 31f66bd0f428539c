#pragma once
// Switches the process to a decimal-comma locale for a scope, when one is
// installed, so tests can show that numbers in texts and documents do not
// follow the host's locale. The previous locale comes back at the end of the
// scope or at Restore(), whichever is first.

#include <clocale>
#include <cstring>
#include <string>

namespace brontel::test {

class DecimalCommaLocale
{
public:
    DecimalCommaLocale()
    {
        const char* current = std::setlocale(LC_ALL, nullptr);
        m_previous = current != nullptr ? current : "C";
        // POSIX names first, then the Windows C runtime's.
        static const char* const kCandidates[] = {"de_DE.UTF-8", "de_DE.utf8",  "fr_FR.UTF-8", "fr_FR.utf8",
                                                  "nl_NL.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8", "ru_RU.UTF-8",
                                                  "de_DE",       "fr_FR",       "German_Germany.1252",
                                                  "German",      "French_France.1252"};
        for (const char* name : kCandidates) {
            if (std::setlocale(LC_ALL, name) != nullptr && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
                m_active = true;
                return;
            }
        }
        std::setlocale(LC_ALL, m_previous.c_str());
    }
    ~DecimalCommaLocale() { Restore(); }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    // Whether a decimal-comma locale is in force (tests skip when none is installed).
    bool IsActive() const { return m_active; }

    void Restore()
    {
        if (m_active)
            std::setlocale(LC_ALL, m_previous.c_str());
        m_active = false;
    }

private:
    std::string m_previous;
    bool m_active = false;
};

} // namespace brontel::test
