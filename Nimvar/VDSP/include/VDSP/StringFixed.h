#pragma once
// A text of at most N - 1 characters stored in place. Converters format into
// it and read typed text through it, so no text conversion touches the heap.

#include <cstddef>

namespace VDSP {

// Character tests that never depend on the process locale.
inline bool IsTextWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline char ToUpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

template <int N>
class StringFixed
{
    static_assert(N >= 2, "a fixed string needs room for one character and a terminator");

public:
    static constexpr int kCapacity = N - 1;

    StringFixed() { Clear(); }
    StringFixed(const char* text) { Set(text); }
    StringFixed& operator=(const char* text)
    {
        Set(text);
        return *this;
    }

    void Clear()
    {
        m_text[0] = 0;
        m_length = 0;
    }

    // Copies at most N - 1 characters; a null text gives the empty string.
    void Set(const char* text) { Set(text, kCapacity); }

    // Copies at most min(count, N - 1) characters, never reading past the
    // text's terminator.
    void Set(const char* text, int count)
    {
        if (text == m_text) {
            Truncate(count);
            return;
        }
        if (count > kCapacity)
            count = kCapacity;
        int n = 0;
        if (text != nullptr)
            while (n < count && text[n] != 0) {
                m_text[n] = text[n];
                ++n;
            }
        m_text[n] = 0;
        m_length = n;
    }

    const char* Buffer() const { return m_text; }
    const char* c_str() const { return m_text; }
    int Length() const { return m_length; }
    bool IsEmpty() const { return m_length == 0; }
    char operator[](int index) const { return (index >= 0 && index < m_length) ? m_text[index] : 0; }

    // Shortens to n characters when longer.
    void Truncate(int n)
    {
        if (n < 0)
            n = 0;
        if (n < m_length) {
            m_length = n;
            m_text[n] = 0;
        }
    }

    // Appends while there is room; the rest is dropped.
    void Append(const char* text)
    {
        if (text == nullptr)
            return;
        while (m_length < kCapacity && *text != 0)
            m_text[m_length++] = *text++;
        m_text[m_length] = 0;
    }

    void Append(char c)
    {
        if (c != 0 && m_length < kCapacity) {
            m_text[m_length++] = c;
            m_text[m_length] = 0;
        }
    }

    // Removes space, tab, line feed, vertical tab, form feed and carriage
    // return, closing the gaps.
    void RemoveWhiteSpace()
    {
        int to = 0;
        for (int from = 0; from < m_length; ++from)
            if (!IsTextWhiteSpace(m_text[from]))
                m_text[to++] = m_text[from];
        m_length = to;
        m_text[to] = 0;
    }

    // First index at which needle occurs, comparing upper-cased characters;
    // -1 when it does not occur or this string is empty; 0 for an empty
    // needle in a non-empty string.
    int FindSubStringIgnoringCase(const char* needle) const
    {
        if (m_length == 0)
            return -1;
        if (needle == nullptr || needle[0] == 0)
            return 0;
        for (int start = 0; start < m_length; ++start) {
            int i = 0;
            while (start + i < m_length && needle[i] != 0 &&
                   ToUpperAscii(m_text[start + i]) == ToUpperAscii(needle[i]))
                ++i;
            if (needle[i] == 0)
                return start;
        }
        return -1;
    }

    template <int M>
    int FindSubStringIgnoringCase(const StringFixed<M>& needle) const
    {
        return FindSubStringIgnoringCase(needle.Buffer());
    }

    bool IsEqualIgnoringCase(const char* other) const
    {
        if (other == nullptr)
            return m_length == 0;
        int i = 0;
        for (; i < m_length; ++i)
            if (other[i] == 0 || ToUpperAscii(m_text[i]) != ToUpperAscii(other[i]))
                return false;
        return other[i] == 0;
    }

    bool HasPrefixIgnoringCase(const char* prefix) const
    {
        if (prefix == nullptr)
            return true;
        for (int i = 0; prefix[i] != 0; ++i)
            if (i >= m_length || ToUpperAscii(m_text[i]) != ToUpperAscii(prefix[i]))
                return false;
        return true;
    }

private:
    char m_text[N];
    int m_length = 0;
};

} // namespace VDSP
