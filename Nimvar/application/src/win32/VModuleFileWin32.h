#pragma once
// What the Windows module services share: a module's full path and the texts
// of the host executable's version block.

#include <windows.h>

#include <string>

namespace VApplication {
namespace Win32 {

// The module's full path, grown past MAX_PATH as needed; null names the host
// executable. Empty when the system has none.
std::wstring ModuleFileName(HMODULE module);

// The host executable's version text of that name ("FileDescription",
// "ProductVersion", ...) for the block's first translation, in UTF-8; false
// when the block, its translation table or the value is missing.
bool HostVersionText(const wchar_t* name, std::string& text);

} // namespace Win32
} // namespace VApplication
