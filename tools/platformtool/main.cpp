// platformtool: a developer's window on the platform services.
//
//   platformtool hostinfo
//       prints the host report (names, home folder, byte order, memory,
//       processor and system).
//   platformtool image in.png|in.jpg|in.tga out.tga
//       decodes an image and writes it as a Targa file.
//   platformtool font "Face" SIZE "text"
//       prints the face chosen and the text's extent in pixels.
//
// The foundation and application libraries are up while a subcommand runs.
// Numbers are read and written in the C locale (the program never takes the
// environment's). Unknown subcommands and bad arguments print the usage and
// exit with status 2.

#include "PlatformCommands.h"
#include "Subcommands.h"

#include "application/VApplication.h"

#include "VFoundation/VFoundationLibrary.h"
#include "VFoundation/VLog.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace platformtool {

namespace {

struct Subcommand
{
    const char* name;
    const char* usage;
    int (*run)(const Arguments& arguments);
};

// The image and font commands take an argument vector that starts with their name.
int Forward(int (*run)(int, char**), const char* name, const Arguments& arguments)
{
    std::vector<std::string> words(1, name);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    return run(static_cast<int>(words.size()), argv.data());
}

int Image(const Arguments& arguments)
{
    return Forward(&RunImageCommand, "image", arguments);
}

int Font(const Arguments& arguments)
{
    return Forward(&RunFontCommand, "font", arguments);
}

const Subcommand kSubcommands[] = {
    {"hostinfo", "platformtool hostinfo", &HostInfo},
    {"image", "platformtool image in.png|in.jpg|in.tga out.tga", &Image},
    {"font", "platformtool font \"Face\" SIZE \"text\"", &Font},
};

} // namespace

int UsageError(const char* problem)
{
    if (problem != nullptr)
        std::fprintf(stderr, "platformtool: %s\n", problem);
    bool first = true;
    for (const Subcommand& subcommand : kSubcommands) {
        std::fprintf(stderr, "%s %s\n", first ? "usage:" : "      ", subcommand.usage);
        first = false;
    }
    return 2;
}

} // namespace platformtool

int main(int argc, char** argv)
{
    using namespace platformtool;
    if (argc < 2)
        return UsageError(nullptr);
    const Subcommand* chosen = nullptr;
    for (const Subcommand& subcommand : kSubcommands)
        if (std::strcmp(subcommand.name, argv[1]) == 0)
            chosen = &subcommand;
    if (chosen == nullptr)
        return UsageError("unknown subcommand");

    VFoundation::InitializeLibrary();
    VApplication::InitializeLibrary();
    const int status = chosen->run(Arguments(argv + 2, argv + argc));
    VApplication::UninitializeLibrary();
    // The shut-down's own log lines are not the tool's output.
    VFoundation::ms_bVerbose = false;
    VFoundation::UninitializeLibrary(true, false, true);
    return status;
}
