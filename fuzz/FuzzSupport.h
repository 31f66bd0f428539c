#pragma once
// Shared by the fuzz targets: a private home for the process (so no target
// reads or writes the user's files), the library's start-up as the plug-in's
// load runs it, documents to and from text, and the check that turns a broken
// property into a crash libFuzzer records.

#include <cstddef>
#include <cstdint>
#include <string>

class VObject;

namespace brontel::fuzz {

// HOME, the XDG folders and the machine-wide application support point at a
// fresh folder (in /dev/shm when there is one: targets write files per run).
// Idempotent; returns the folder.
const std::string& Sandbox();

// Sandbox() and the counted library start-up (class records, XML back end,
// DSP tables), once per process.
void StartLibrary();

// Writes bytes to a file of that name inside the sandbox; returns its path.
std::string WriteSandboxFile(const char* name, const uint8_t* data, size_t size);

// The object as the child named name of "root".
std::string SaveDocument(VObject& object, const char* name);
// Reads the child named name of "root" from the document into the object, as
// the readers do; false when the text is no document or the object refused it.
bool LoadDocument(const std::string& document, VObject& object, const char* name);

// Prints what broke and the two texts, then aborts (a crash for libFuzzer).
[[noreturn]] void Fail(const char* what, const std::string& expected = {}, const std::string& actual = {});
inline void Check(bool condition, const char* what, const std::string& expected = {},
                  const std::string& actual = {})
{
    if (!condition)
        Fail(what, expected, actual);
}

} // namespace brontel::fuzz
