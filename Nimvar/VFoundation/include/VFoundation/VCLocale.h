#pragma once
// Numbers in documents, preferences and shown texts always use '.', whatever
// locale the host set: they are read and written in the C locale.

namespace VFoundation {

// strtod and strtoll (with the base given) in the C locale, with the same
// results and end pointer; the C locale is made once for the process.
double CLocaleStrtod(const char* text, char** end);
long long CLocaleStrtoll(const char* text, char** end, int base);

// Switches the calling thread to the C locale for its lifetime (for
// printf-style formatting).
class VCLocaleScope
{
public:
    VCLocaleScope();
    ~VCLocaleScope();
    VCLocaleScope(const VCLocaleScope&) = delete;
    VCLocaleScope& operator=(const VCLocaleScope&) = delete;

private:
    // What the platform needs to put the thread's locale back.
    void* m_previous = nullptr;
    int m_previousMode = 0;
};

} // namespace VFoundation
