#pragma once
// The one check before a text is handed to the system's shell to be opened
// with its default application, wherever that is asked for (documents, help
// pages, web addresses, folders). The shell runs programs as readily as it
// opens documents, so only what cannot run anything passes: "http" and
// "https" addresses, existing folders, and existing files (named by a full
// path) whose extension is not one of the runnable types in
// kRunnableExtensions. Windows ignores full stops and spaces at the end of a
// name, so the extension is read without them, and without regard to case.
//
// On Windows, Open hands what passes to the shell's "open" through one shell
// function: the system's ShellExecuteW until the application library routes
// it through its modal-calls table (tests record it there, or replace the
// function here).

#include <functional>

namespace VFoundation {

class VShellOpen
{
public:
    // True when the target may be opened; otherwise the refusal is traced.
    static bool MayOpen(const char* target);
    // The extension (without the dot) names a type the shell would run.
    static bool IsRunnableExtension(const char* extension);
    // Null-terminated list, lower case, without the dot.
    static const char* const kRunnableExtensions[];

#ifdef _WIN32
    // Opens the UTF-16 target with the verb, shown normally; true when the
    // shell took it.
    using ShellFunction = std::function<bool(const wchar_t* verb, const wchar_t* target)>;
    // Replaces the shell function (empty: the system's); answers the one it
    // replaces (empty for the system's).
    static ShellFunction SetShellFunction(ShellFunction shell);
    // MayOpen, then the shell's "open" with COM set up for this thread:
    // true when the shell took the target.
    static bool Open(const char* target);
#endif
};

} // namespace VFoundation
