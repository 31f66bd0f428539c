// Real Linux hosts scan the plug-in module: Ardour's VST scanner, run on a
// copy of Brontel.so and its factory content in a sandboxed home, indexes it
// as an instrument by Orvandel with no inputs and 18 outputs; Qtractor's
// scanner, which opens the module twice and unloads it with one instance
// still open, does so run after run without a crash. Skipped where a scanner
// is not installed.

#include "GlobPaths.h"
#include "HomeSandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The attribute's value in the first element that carries it.
std::string Attribute(const std::string& xml, const std::string& name)
{
    const std::string key = " " + name + "=\"";
    const size_t start = xml.find(key);
    if (start == std::string::npos)
        return "<missing>";
    const size_t end = xml.find('"', start + key.size());
    return xml.substr(start + key.size(), end - start - key.size());
}

// A copy of the module with its factory content beside it, in the sandbox;
// answers the copy's path.
std::string CopyOfTheModule(const sandbox::HomeSandbox& sandbox)
{
    const std::string plugins = sandbox.Root() + "/vst";
    ::mkdir(plugins.c_str(), 0700);
    const std::string copy = "cp -R '" + std::string(BRONTEL_PLUGIN_PATH) + "' '" + BRONTEL_BUILD_ROOT +
                             "/Orvandel' '" + plugins + "/'";
    return std::system(copy.c_str()) == 0 ? plugins + "/Brontel.so" : std::string();
}

} // namespace

// Only the standalone application plays through PortAudio and PortMidi: a
// host that loads the module maps neither, nor the JACK client PortAudio
// brings, which would start talking to a JACK server inside the host.
TEST(HostScan, TheModuleNeedsNoAudioOrMidiDeviceLibrary)
{
    const std::string command = "ldd '" + std::string(BRONTEL_PLUGIN_PATH) + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string listing;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        listing += buffer;
    ASSERT_EQ(0, ::pclose(pipe)) << listing;
    ASSERT_NE(std::string::npos, listing.find("libc.so")) << listing;
    for (const char* library : {"libportaudio", "libportmidi", "libjack"})
        EXPECT_EQ(std::string::npos, listing.find(library)) << library << " in\n" << listing;
}

TEST(HostScan, ArdoursScannerIndexesTheInstrument)
{
#if defined(BRONTEL_SANITIZED_MODULE)
    GTEST_SKIP() << "a module built with a sanitizer loads only into a process built with it";
#endif
    const std::vector<std::string> scanners = GlobPaths("/usr/lib/ardour*/ardour-vst-scanner");
    if (scanners.empty())
        GTEST_SKIP() << "Ardour's VST scanner is not installed";
    const std::string scanner = scanners.back();
    const std::string libraryFolder = scanner.substr(0, scanner.rfind('/'));

    sandbox::HomeSandbox sandbox;
    // The module finds its factory content beside itself.
    sandbox.Set(VApplication::VApplicationFolders::kSystemApplicationSupportVariable, nullptr);
    sandbox.Set("XDG_CACHE_HOME", sandbox.Root() + "/cache");
    const std::string library = CopyOfTheModule(sandbox);
    ASSERT_FALSE(library.empty());
    // The scanner trusts its cache only when the cache is newer than the library.
    const struct timeval past[2] = {{1577836800, 0}, {1577836800, 0}};
    ASSERT_EQ(0, ::utimes(library.c_str(), past));

    const std::string log = sandbox.Root() + "/scan.log";
    const std::string command = "LD_LIBRARY_PATH='" + libraryFolder + "' '" + scanner + "' -f '" + library +
                                "' > '" + log + "' 2>&1";
    ASSERT_EQ(0, std::system(command.c_str())) << sandbox::ReadFile(log);

    const std::vector<std::string> caches = GlobPaths(sandbox.Root() + "/cache/ardour*/vst/*.v2i");
    ASSERT_EQ(1u, caches.size()) << sandbox::ReadFile(log);
    const std::string index = sandbox::ReadFile(caches[0]);
    EXPECT_EQ("Brontel", Attribute(index, "name")) << index;
    EXPECT_EQ("Orvandel", Attribute(index, "creator"));
    EXPECT_EQ("Instrument", Attribute(index, "category"));
    EXPECT_EQ("1", Attribute(index, "is_instrument"));
    EXPECT_EQ("0", Attribute(index, "n_inputs"));
    EXPECT_EQ("18", Attribute(index, "n_outputs"));
    EXPECT_EQ("1", Attribute(index, "has_editor"));
    // The identifier the host keeps: "OvBr" read little-endian.
    EXPECT_EQ(std::to_string(0x7242764F), Attribute(index, "id"));
}

TEST(HostScan, QtractorsScannerIndexesTheInstrumentRunAfterRun)
{
#if defined(BRONTEL_SANITIZED_MODULE)
    GTEST_SKIP() << "a module built with a sanitizer loads only into a process built with it";
#endif
    const std::vector<std::string> scanners = GlobPaths("/usr/lib/*/qtractor/qtractor_plugin_scan");
    if (scanners.empty())
        GTEST_SKIP() << "Qtractor's plug-in scanner is not installed";

    sandbox::HomeSandbox sandbox;
    sandbox.Set(VApplication::VApplicationFolders::kSystemApplicationSupportVariable, nullptr);
    const std::string library = CopyOfTheModule(sandbox);
    ASSERT_FALSE(library.empty());

    // Fifty scans, ten at a time (the shell's own report of a crash is
    // dropped: each run's status says it).
    constexpr int kRuns = 50;
    const std::string runs = sandbox.Root() + "/runs";
    ::mkdir(runs.c_str(), 0700);
    const std::string command = "seq " + std::to_string(kRuns) + " | xargs -P 10 -I{} sh -c 'echo \"VST2:" +
                                library + "\" | \"" + scanners.back() + "\" > \"" + runs + "/{}.out\" 2> \"" +
                                runs + "/{}.err\"; echo $? > \"" + runs +
                                "/{}.status\"' 2> /dev/null";
    ASSERT_EQ(0, std::system(command.c_str()));

    int failed = 0;
    std::string firstFailure;
    for (int run = 1; run <= kRuns; ++run) {
        const std::string base = runs + "/" + std::to_string(run);
        const std::string status = sandbox::ReadFile(base + ".status");
        const std::string index = sandbox::ReadFile(base + ".out");
        // Its one line: type, name, inputs:outputs, ..., the path, the identifier.
        const bool indexed = index.rfind("VST|Brontel|0:18|", 0) == 0 && index.find("|" + library + "|") != std::string::npos &&
                             index.find("|0x7242764f") != std::string::npos;
        if (status != "0\n" || !indexed) {
            ++failed;
            if (firstFailure.empty())
                firstFailure = "run " + std::to_string(run) + ": exit status " + status + index +
                               sandbox::ReadFile(base + ".err").substr(0, 2000);
        }
    }
    EXPECT_EQ(0, failed) << failed << " of " << kRuns << " scans failed; the first:\n" << firstFailure;
}
