// The device libraries on Linux: an implementation the process holds
// already (a preloaded one) serves before the system's library.
//
// The sound libraries that PortAudio and PortMidi bring (ALSA, JACK) and
// PortAudio itself write their complaints to the terminal, where a user
// reads them as this program's errors: they are kept quiet unless
// BRONTEL_DEBUG=1 asks for them. The program's own failures are alerts.

#include "../DeviceLibraries.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace {

bool LibraryMessagesWanted()
{
    const char* debug = std::getenv("BRONTEL_DEBUG");
    return debug != nullptr && std::strcmp(debug, "1") == 0;
}

extern "C" void QuietAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
extern "C" void QuietJackMessage(const char*) {}
extern "C" void QuietPortAudioMessage(const char*) {}

// Points each library's message setter, where the process has it, at a
// function that says nothing.
void QuietenSoundLibraries(void* library)
{
    if (LibraryMessagesWanted())
        return;
    auto find = [library](const char* name) {
        void* function = dlsym(RTLD_DEFAULT, name);
        return function != nullptr || library == nullptr ? function : dlsym(library, name);
    };
    using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    using TextHandler = void (*)(const char*);
    if (void* setter = find("snd_lib_error_set_handler"))
        reinterpret_cast<int (*)(AlsaHandler)>(setter)(&QuietAlsaMessage);
    if (void* setter = find("jack_set_error_function"))
        reinterpret_cast<void (*)(TextHandler)>(setter)(&QuietJackMessage);
    if (void* setter = find("jack_set_info_function"))
        reinterpret_cast<void (*)(TextHandler)>(setter)(&QuietJackMessage);
    if (void* setter = find("PaUtil_SetDebugPrintFunction"))
        reinterpret_cast<void (*)(TextHandler)>(setter)(&QuietPortAudioMessage);
}


} // namespace

namespace devicelibraries {

void MapFunctions(ELibrary which, const char* const* names, int count, void** functions)
{
    const char* const soname = which == ELibrary::kPortAudio ? "libportaudio.so.2" : "libportmidi.so.0";
    void* library = nullptr;
    for (int i = 0; i < count; ++i) {
        functions[i] = dlsym(RTLD_DEFAULT, names[i]);
        if (functions[i] != nullptr)
            continue;
        if (library == nullptr)
            library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (library != nullptr)
            functions[i] = dlsym(library, names[i]);
    }
    // Before the first call: PortAudio speaks while it initialises.
    QuietenSoundLibraries(library);
}

} // namespace devicelibraries
