#pragma once
// What the launcher decides, apart from its windows: the library's path, the
// command line handed over, the version text, the failure texts and the
// name that keeps one copy per user and session.

#include <windows.h>

#include <cstddef>
#include <string>

namespace launcher {

constexpr size_t kCommandLineBytes = 4096;

constexpr const char* kNotFoundText = "Unable to launch because the plugin could not be found";
constexpr const char* kIncompatibleText =
    "Unable to launch because the plugin is incompatible with this 64-bit standalone";
constexpr const char* kLoadFailedText = "Unable to launch because an error occured whilst loading the plugin";
constexpr const char* kCorruptedText = "Unable to launch because the plugin appears corrupted";
constexpr const char* kUnknownVersionText = "A.B.C.D";

// The program's path with its file name's extension replaced by ".dll";
// ".dll" is appended when the file name has none.
std::wstring LibraryPathFor(const std::wstring& programPath);

// The text cut to kCommandLineBytes - 1 characters in a zero-filled buffer,
// so it is always terminated.
void CopyCommandLine(const char* text, char (&buffer)[kCommandLineBytes]);

// "A.B.C.D (64 Bit)" from the library's file version, kUnknownVersionText
// without a readable version resource.
std::string VersionText(const std::wstring& libraryPath);

// The message for LoadLibrary's error.
const char* LoadErrorText(DWORD error);

// The text from the last backslash on (the whole text without one).
std::wstring FileNameOf(const std::wstring& path);
// Whether two paths name a file of the same name, ignoring case.
bool IsSameProgramFile(const std::wstring& a, const std::wstring& b);

// "Local\" + the user's SID + "_" + the upper-cased file name: per user and
// logon session, so no other user can hold it first.
std::wstring InstanceMutexName(const std::wstring& programPath);

} // namespace launcher
