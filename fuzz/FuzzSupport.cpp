/*
 * Gives the process a throwaway folder tree, starts the library inside it, and carries objects to
 * XML text and back. StartLibrary asks for the sandbox first, so the environment variables already
 * point there when library code runs. The file and document helpers report a broken step through
 * Fail, which prints to stderr and aborts; LoadDocument instead returns false, since refused input
 * is an ordinary outcome.
 */
#include "FuzzSupport.h"

#include "DocumentDigest.h"

#include "core/EntryPoints.h"

#include "application/VApplicationFolders.h"

#include "VFoundation/VObject.h"
#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace brontel::fuzz {

const std::string& Sandbox()
{
    // The initialiser runs once; later calls return the same folder.
    static const std::string root = [] {
        std::string pattern = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        pattern += "/brontel-fuzz-XXXXXX";
        // mkdtemp overwrites the six X characters in place, so it needs the string's own writable
        // buffer.
        const char* made = ::mkdtemp(&pattern[0]);
        if (made == nullptr)
            Fail("no sandbox folder");
        const std::string folder = made;
        const char* names[][2] = {{"HOME", "/home"},
                                  {"XDG_CONFIG_HOME", "/config"},
                                  {"XDG_DATA_HOME", "/data"},
                                  {"XDG_DOCUMENTS_DIR", "/documents"},
                                  {"XDG_CONFIG_DIRS", "/machine-config"},
                                  {VApplication::VApplicationFolders::kSystemApplicationSupportVariable, "/system"}};
        for (const auto& name : names) {
            const std::string path = folder + name[1];
            ::mkdir(path.c_str(), 0700);
            ::setenv(name[0], path.c_str(), 1);
        }
        // The folder goes when the process ends, however libFuzzer ends it.
        static const std::string removal = "rm -rf '" + folder + "'";
        // atexit takes a plain function pointer, so the lambda captures nothing and reaches the
        // command through the static string, which was built before this registration and so
        // outlives the handler.
        std::atexit([] { (void)!std::system(removal.c_str()); });
        return folder;
    }();
    return root;
}

void StartLibrary()
{
    Sandbox();
    // Skipped when already started, so repeated calls do not add to the library's start-up count.
    if (!IsLibraryLoadInitialized())
        InitializeLibraryOnLoad();
    if (!IsLibraryLoadInitialized())
        Fail("the library did not start");
    InstallDigestBackEnd();
}

std::string WriteSandboxFile(const char* name, const uint8_t* data, size_t size)
{
    const std::string path = Sandbox() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing flushes the buffer, so the test below also sees a write that fails late.
    out.close();
    if (!out)
        Fail("cannot write the input file", path);
    return path;
}

std::string SaveDocument(VObject& object, const char* name)
{
    VString text;
    VXMLFile file;
    Check(file.WriteFileToString(text, "root"), "cannot start a document");
    Check(file.WriteObject(name, object), "cannot write the object");
    Check(file.CloseFile(), "cannot finish the document");
    return text.Buffer() != nullptr ? text.Buffer() : "";
}

bool LoadDocument(const std::string& document, VObject& object, const char* name)
{
    VXMLFile file;
    if (!file.LoadFile("", document.data(), document.size(), "root"))
        return false;
    // The result is held so that the file is closed whether or not the object was read.
    const bool read = file.ReadObject(name, object);
    file.CloseFile();
    return read;
}

void Fail(const char* what, const std::string& expected, const std::string& actual)
{
    std::fprintf(stderr, "\n*** fuzz property broken: %s\n", what);
    if (!expected.empty() || !actual.empty())
        std::fprintf(stderr, "--- before / expected:\n%s\n--- after / actual:\n%s\n", expected.c_str(),
                     actual.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace brontel::fuzz
