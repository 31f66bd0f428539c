// brontel: starts the standalone application. Loads Brontel.so from the
// launcher's own folder and runs its three standalone entries in order; all
// audio, MIDI and window work happens inside the module.

#include <X11/Xlib.h>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr size_t kCommandLineBytes = 4096;

int Fail(const char* message, const char* detail = nullptr)
{
    if (detail != nullptr)
        std::fprintf(stderr, "%s: %s\n", message, detail);
    else
        std::fprintf(stderr, "%s\n", message);
    return 1;
}

std::string ModulePath()
{
    char self[PATH_MAX + 1];
    const ssize_t length = readlink("/proc/self/exe", self, PATH_MAX);
    if (length <= 0)
        return "Brontel.so";
    std::string path(self, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "Brontel.so";
}

} // namespace

int main(int argc, char** argv)
{
    // Only the main window can end the application's loop: without a display
    // nothing could.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return Fail("Unable to launch because no display could be opened");
    XCloseDisplay(display);

    const std::string path = ModulePath();
    if (access(path.c_str(), F_OK) != 0)
        return Fail("Unable to launch because the plugin could not be found");
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return Fail("Unable to launch because an error occured whilst loading the plugin", dlerror());

    using Entry = void (*)();
    using MainEntry = void (*)(char*);
    auto postLoad = reinterpret_cast<Entry>(dlsym(module, "PostLoadInitialize"));
    auto standAloneMain = reinterpret_cast<MainEntry>(dlsym(module, "StandAloneMain"));
    auto preUnload = reinterpret_cast<Entry>(dlsym(module, "PreUnloadUninitialize"));
    if (postLoad == nullptr || standAloneMain == nullptr || preUnload == nullptr) {
        dlclose(module);
        return Fail("Unable to launch because the plugin appears corrupted");
    }

    // The arguments joined by spaces, in a writable buffer that is always terminated.
    std::string arguments;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            arguments += ' ';
        arguments += argv[i];
    }
    static char commandLine[kCommandLineBytes];
    std::memset(commandLine, 0, sizeof(commandLine));
    std::strncpy(commandLine, arguments.c_str(), kCommandLineBytes - 1);

    postLoad();
    standAloneMain(commandLine);
    preUnload();
    dlclose(module);
    return 0;
}
