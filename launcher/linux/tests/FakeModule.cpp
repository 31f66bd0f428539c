// A stand-in for Brontel.so that records its standalone entries' calls, one
// line each, in the file $BRONTEL_FAKE_RECORD.

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Record(const char* what, const char* detail = nullptr)
{
    const char* path = std::getenv("BRONTEL_FAKE_RECORD");
    if (path == nullptr)
        return;
    FILE* file = std::fopen(path, "a");
    if (file == nullptr)
        return;
    if (detail != nullptr)
        std::fprintf(file, "%s %zu %s\n", what, std::strlen(detail), detail);
    else
        std::fprintf(file, "%s\n", what);
    std::fclose(file);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void PostLoadInitialize()
{
    Record("PostLoadInitialize");
}

#ifndef FAKE_WITHOUT_MAIN
__attribute__((visibility("default"))) void StandAloneMain(char* commandLine)
{
    // The buffer is the module's to write.
    if (commandLine[0] != '\0')
        commandLine[0] = commandLine[0];
    Record("StandAloneMain", commandLine);
}
#endif

__attribute__((visibility("default"))) void PreUnloadUninitialize()
{
    Record("PreUnloadUninitialize");
}

} // extern "C"
