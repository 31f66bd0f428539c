#include "VFoundation/VLog.h"
#include "VFoundation/VString.h"

#include <windows.h>

#include <climits>
#include <memory>

// The form lives in the string, so a string that other threads convert at
// the same time needs a private copy first.
const wchar_t* VString::GetUTF16String() const
{
    int count = 0;
    if (m_text != nullptr && m_length > 0 && m_length <= static_cast<uint32_t>(INT_MAX))
        count = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, m_text, static_cast<int>(m_length), nullptr,
                                      0);
    wchar_t* wide = new wchar_t[static_cast<size_t>(count) + 1];
    // Bytes that are not UTF-8 give the empty text rather than a path or name
    // with replacement characters that would name something else.
    if (count > 0 && ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, m_text, static_cast<int>(m_length), wide,
                                           count) != count)
        count = 0;
    wide[count] = 0;
    delete[] m_pWideText;
    m_pWideText = wide;
    return wide;
}

void VString::VStringFromUTF16(const wchar_t* text, VString& target)
{
    // Strict: an unpaired surrogate fails instead of becoming U+FFFD, so a
    // file name the system gives never turns into the name of another file.
    const int size = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        VLog::Trace("VString::VStringFromUTF16: conversion failed @ step 1?\n");
        target = "";
        return;
    }
    std::unique_ptr<char[]> bytes(new char[static_cast<size_t>(size)]);
    if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, bytes.get(), size, nullptr, nullptr) != size) {
        VLog::Trace("VString::VStringFromUTF16: conversion failed @ step 2?\n");
        target = "";
        return;
    }
    target = bytes.get();
}
