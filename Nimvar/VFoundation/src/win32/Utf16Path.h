#pragma once
// UTF-8 paths of the libraries in the UTF-16 form the wide Win32 and C-runtime
// calls take, and back. Text that is not valid in its encoding converts to
// nothing, so a damaged path never names some other file.

#include <windows.h>

#include <string>

namespace VFoundation {
namespace win32 {

// False (and empty) for null or invalid UTF-8; the empty text converts to empty.
inline bool Utf16FromUtf8(const char* text, std::wstring& wide)
{
    wide.clear();
    if (text == nullptr)
        return false;
    if (text[0] == 0)
        return true;
    const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (units <= 0)
        return false;
    wide.resize(static_cast<size_t>(units));
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, &wide[0], units) != units) {
        wide.clear();
        return false;
    }
    wide.resize(static_cast<size_t>(units) - 1); // the terminator
    return true;
}

inline std::wstring Utf16FromUtf8(const char* text)
{
    std::wstring wide;
    Utf16FromUtf8(text, wide);
    return wide;
}

// Empty for null or an unpaired surrogate.
inline std::string Utf8FromUtf16(const wchar_t* text)
{
    std::string narrow;
    if (text == nullptr || text[0] == 0)
        return narrow;
    const int bytes = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return narrow;
    narrow.resize(static_cast<size_t>(bytes));
    if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, &narrow[0], bytes, nullptr, nullptr) != bytes)
        return std::string();
    narrow.resize(static_cast<size_t>(bytes) - 1);
    return narrow;
}

} // namespace win32
} // namespace VFoundation
