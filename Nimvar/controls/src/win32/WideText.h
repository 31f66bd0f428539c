#pragma once
// A text as the system's wide-character calls take it.

#include "VFoundation/VString.h"

#include <string>

namespace VCtrl {

inline std::wstring WideText(const VString& text)
{
    const wchar_t* wide = text.GetUTF16String();
    return wide != nullptr ? std::wstring(wide) : std::wstring();
}

} // namespace VCtrl
