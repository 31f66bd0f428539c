// Ardour, headless, plays the instrument: in a sandboxed home with a scanned
// copy of Brontel.so and its factory content, ardour-lua makes a session on
// the dummy backend at 48 kHz with a MIDI track whose instrument is Brontel
// (Ardour takes the master pair of its 18 outputs), a Lua generator before
// it striking note 36 every quarter second, and exports two seconds of the
// master bus. A second script sets a host parameter, saves, reopens the
// session (the state comes back through effSetChunk) and exports again.
// Skipped where Ardour is not installed and in sanitizer builds.

#include "GlobPaths.h"
#include "HomeSandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The value printed as "key=value" on a line of the output, or "<missing>".
std::string Printed(const std::string& output, const std::string& key)
{
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
        if (line.compare(0, key.size() + 1, key + "=") == 0)
            return line.substr(key.size() + 1);
    return "<missing>";
}

// Every line that names the instrument's chunk calls.
std::string ChunkTrace(const std::string& output)
{
    std::istringstream lines(output);
    std::string line, trace;
    while (std::getline(lines, line))
        if (line.find("setChunk") != std::string::npos || line.find("getChunk") != std::string::npos)
            trace += line + "\n";
    return trace.empty() ? "(no chunk call traced)\n" : trace;
}

struct Level
{
    size_t samples = 0;
    size_t notFinite = 0;
    double rms = 0.0;
};

// The samples of a WAV file's data chunk: 16-bit, 24-bit or 32-bit integer,
// or 32-bit float.
Level Measure(const std::string& wav)
{
    Level level;
    const size_t fmt = wav.find("fmt ");
    const size_t data = wav.find("data");
    if (fmt == std::string::npos || data == std::string::npos || fmt + 24 > wav.size() || data + 8 > wav.size())
        return level;
    uint16_t format = 0, bits = 0;
    std::memcpy(&format, wav.data() + fmt + 8, 2);
    std::memcpy(&bits, wav.data() + fmt + 22, 2);
    uint32_t bytes = 0;
    std::memcpy(&bytes, wav.data() + data + 4, 4);
    const size_t width = bits / 8;
    if (width == 0)
        return level;
    const size_t count = std::min<size_t>(bytes, wav.size() - data - 8) / width;
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const char* at = wav.data() + data + 8 + i * width;
        double x = 0.0;
        if (format == 3 && width == 4) {
            float f = 0.0f;
            std::memcpy(&f, at, 4);
            x = f;
        } else if (width == 2) {
            int16_t v = 0;
            std::memcpy(&v, at, 2);
            x = v / 32768.0;
        } else if (width == 3) {
            const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(at[0])) << 8 |
                                                   static_cast<uint32_t>(static_cast<uint8_t>(at[1])) << 16 |
                                                   static_cast<uint32_t>(static_cast<uint8_t>(at[2])) << 24) >>
                              8;
            x = v / 8388608.0;
        } else if (width == 4) {
            int32_t v = 0;
            std::memcpy(&v, at, 4);
            x = v / 2147483648.0;
        }
        if (!std::isfinite(x)) {
            ++level.notFinite;
            continue;
        }
        sum += x * x;
        ++level.samples;
    }
    level.rms = level.samples > 0 ? std::sqrt(sum / static_cast<double>(level.samples)) : 0.0;
    return level;
}

class ArdourSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
#if defined(BRONTEL_SANITIZED_MODULE)
        GTEST_SKIP() << "a module built with a sanitizer loads only into a process built with it";
#endif
        const std::vector<std::string> scanners = GlobPaths("/usr/lib/ardour*/ardour-vst-scanner");
        const std::vector<std::string> interpreters = GlobPaths("/usr/bin/ardour*-lua");
        if (scanners.empty() || interpreters.empty())
            GTEST_SKIP() << "Ardour (its VST scanner and ardour-lua) is not installed";
        m_scanner = scanners.back();
        m_interpreter = interpreters.back();
        const std::string ardourFolder = m_scanner.substr(0, m_scanner.rfind('/'));
        const std::string version = ardourFolder.substr(ardourFolder.rfind('/') + 1);

        // The module finds its factory content beside itself.
        m_sandbox.Set(VApplication::VApplicationFolders::kSystemApplicationSupportVariable, nullptr);
        m_sandbox.Set("XDG_CACHE_HOME", m_sandbox.Root() + "/cache");
        const std::string plugins = m_sandbox.Root() + "/vst";
        ::mkdir(plugins.c_str(), 0700);
        ASSERT_EQ(0, std::system(("cp -R '" + std::string(BRONTEL_PLUGIN_PATH) + "' '" + BRONTEL_BUILD_ROOT +
                                  "/Orvandel' '" + plugins + "/'")
                                     .c_str()));
        m_sandbox.Set("LXVST_PATH", plugins);
        // The scanner trusts its cache only when the cache is newer than the library.
        const std::string library = plugins + "/Brontel.so";
        const struct timeval past[2] = {{1577836800, 0}, {1577836800, 0}};
        ASSERT_EQ(0, ::utimes(library.c_str(), past));
        const std::string log = m_sandbox.Root() + "/scan.log";
        ASSERT_EQ(0, std::system(("LD_LIBRARY_PATH='" + ardourFolder + "' '" + m_scanner + "' -f '" + library +
                                  "' > '" + log + "' 2>&1")
                                     .c_str()))
            << sandbox::ReadFile(log);

        // The pulse generator where Ardour looks for the user's scripts.
        const std::string scripts = m_sandbox.ConfigHome() + "/" + version.substr(0, version.find('-')) + "/scripts";
        ASSERT_EQ(0, std::system(("mkdir -p '" + scripts + "' && cp '" BRONTEL_ARDOUR_SCRIPTS
                                  "/brontel_pulses.lua' '" + scripts + "/'")
                                     .c_str()));
        m_session = m_sandbox.Root() + "/session";
        m_sandbox.Set("BRONTEL_SESSION_DIR", m_session);
        // The module's log, which names its chunk calls, on standard error.
        m_sandbox.Set("BRONTEL_DEBUG", "1");
        WriteDefaultPresetWithGainBinding();
    }

    // A new instance loads the user's default preset, bindings included: this
    // one, a state kitrender plays, binds host parameter 1 to the master gain,
    // so the host reaches the gain through the plug-in.
    void WriteDefaultPresetWithGainBinding()
    {
        const std::string state = m_sandbox.Root() + "/state.brontel";
        const std::string log = m_sandbox.Root() + "/kitrender.log";
        ASSERT_EQ(0, std::system(("'" KITRENDER_PATH "' --demo --bars 1 --save-state '" + state + "' '" +
                                  m_sandbox.Root() + "/kit.wav' > '" + log + "' 2>&1")
                                     .c_str()))
            << sandbox::ReadFile(log);
        std::string text = sandbox::ReadFile(state);
        const std::string head = "<BindingMap name=\"Bindings\"";
        const size_t at = text.find(head);
        const size_t end = text.find("    </BindingMap>");
        ASSERT_TRUE(at != std::string::npos && end != std::string::npos && text.find(head, at + 1) == std::string::npos)
            << "one binding map expected";
        text.insert(end, kGainBinding);
        text.insert(at + head.size(), " HostBindingCount1=\"1\"");
        const std::string system = m_sandbox.DataHome() + "/Orvandel/Brontel/System";
        ASSERT_EQ(0, std::system(("mkdir -p '" + system + "'").c_str()));
        FILE* file = std::fopen((system + "/DefaultPreset.brontel").c_str(), "wb");
        ASSERT_NE(nullptr, file);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }

    static constexpr const char* kGainBinding =
        "        <Binding name=\"Auto1Binding0\" Min=\"0\" Max=\"1\" MIDI=\"false\" MajorIndex=\"1\" "
        "MinorIndex=\"-1\" TargetMode=\"false\" EnterTargetMode=\"false\" EditorOnly=\"false\">\n"
        "            <FixedString name=\"Path\" string=\"Master\" />\n"
        "            <FixedString name=\"Name\" string=\"Gain\" />\n"
        "            <VString name=\"MessageStuffer\">Binding::StuffToValue0</VString>\n"
        "            <VString name=\"MessagePopper\">Binding::GetValueFromValue0</VString>\n"
        "            <Message name=\"MessagePrototype\" EngineIndex=\"-1\" PadIndex=\"-1\" LayerIndex=\"-1\" "
        "PatternIndex=\"-1\" TrackIndex=\"-1\" StepIndex=\"-1\">\n"
        "                <VString name=\"Type\">e_setMasterChannelGain</VString>\n"
        "                <VValue name=\"MessageValue0\" type=\"unknown\" />\n"
        "                <VValue name=\"MessageValue1\" type=\"unknown\" />\n"
        "                <VValue name=\"MessageValue2\" type=\"unknown\" />\n"
        "            </Message>\n"
        "            <VString name=\"Type\" string=\"Continuous\" />\n"
        "        </Binding>\n";

    // Runs a script of the test's folder; its output, and whether it ended well.
    //
    // Ardour 7's headless export now and then corrupts its own heap and
    // aborts ("free(): invalid size", "double free or corruption"...), in the
    // export or when the session closes; it does so just as often with its
    // own synth in place of ours, and on a loaded machine it has also died
    // of other signals or stalled. A script that said it was done has its
    // export and session on disk; one that crashed or stalled before is run
    // again (from a clean folder when it makes the session), a few times at
    // most. Every such attempt is printed with the end of its output, so a
    // crash of ours that repeats fails the test and one that does not is
    // still seen.
    bool RunScript(const char* name, std::string& output, bool makesSession)
    {
        const std::string done = std::string(name).substr(0, std::string(name).find('_')) + "-done";
        for (int attempt = 1; attempt <= kAttempts; ++attempt) {
            if (makesSession)
                std::system(("rm -rf '" + m_session + "'").c_str());
            const std::string log = m_sandbox.Root() + "/" + name + ".log";
            const int status = std::system(("timeout 120 '" + m_interpreter + "' '" BRONTEL_ARDOUR_SCRIPTS "/" +
                                            name + "' > '" + log + "' 2>&1")
                                               .c_str());
            output = sandbox::ReadFile(log);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                return true;
            const std::string how = Crash(status);
            if (how.empty()) {
                std::cout << name << ": Ardour ended with status " << status << "\n";
                return false;
            }
            if (output.find(done) != std::string::npos) {
                std::cout << name << ": Ardour " << how << " while closing the session, after the script's work was done"
                          << (HeapAbort(output) ? " (its heap check)" : "") << "\n";
                return true;
            }
            std::cout << name << ": Ardour " << how << " (attempt " << attempt << "), its output ending:\n"
                      << Tail(output, 6) << "\n";
        }
        return false;
    }

    static constexpr int kAttempts = 5;

    // How a run ended abnormally ("" when it simply failed): a signal, seen
    // directly or through the shell and `timeout` as 128 + signal, or the
    // time limit.
    static std::string Crash(int status)
    {
        int signal = 0;
        if (WIFSIGNALED(status))
            signal = WTERMSIG(status);
        else if (WIFEXITED(status) && WEXITSTATUS(status) == 124)
            return "stalled past its time limit";
        else if (WIFEXITED(status) && WEXITSTATUS(status) > 128)
            signal = WEXITSTATUS(status) - 128;
        for (const int crash : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGKILL, SIGTERM})
            if (signal == crash)
                return std::string("died of signal ") + std::to_string(signal);
        return "";
    }

    static bool HeapAbort(const std::string& output)
    {
        for (const char* message : {"free(): ", "double free or corruption", "corrupted ", "munmap_chunk(): ", "malloc(): ",
                                    "malloc_consolidate(): ", "realloc(): "})
            if (output.find(message) != std::string::npos)
                return true;
        return false;
    }

    static std::string Tail(const std::string& output, size_t lines)
    {
        std::vector<std::string> all;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);)
            all.push_back(line);
        std::string tail;
        for (size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i)
            tail += "  " + all[i] + "\n";
        return tail;
    }

    std::string Export(const std::string& name) { return sandbox::ReadFile(m_session + "/" + name + ".wav"); }

    sandbox::HomeSandbox m_sandbox;
    std::string m_scanner;
    std::string m_interpreter;
    std::string m_session;
};

} // namespace

TEST_F(ArdourSession, PlaysTheInstrumentAndRestoresItsStateWithTheSession)
{
    std::string first;
    ASSERT_TRUE(RunScript("first_session.lua", first, true)) << first;
    EXPECT_EQ("Brontel", Printed(first, "name")) << first;
    EXPECT_EQ("Orvandel", Printed(first, "maker"));
    EXPECT_EQ("32", Printed(first, "parameters"));
    EXPECT_EQ("18", Printed(first, "outputs"));
    EXPECT_EQ("1", Printed(first, "midi-inputs"));
    EXPECT_NE(std::string::npos, first.find("first-done")) << first;
    const Level played = Measure(Export("first"));
    EXPECT_EQ(2u * 2u * 48000u, played.samples) << "two seconds of the master pair";
    EXPECT_EQ(0u, played.notFinite);
    EXPECT_GT(played.rms, 0.005) << "the pulses sound";

    std::string second;
    const bool ran = RunScript("second_session.lua", second, false);
    std::cout << "The instrument's chunk calls:\n" << ChunkTrace(second);
    ASSERT_TRUE(ran) << second;
    EXPECT_NE(std::string::npos, second.find("second-done")) << second;
    EXPECT_EQ("0.750", Printed(second, "parameter")) << ChunkTrace(second);
    EXPECT_EQ("0.250", Printed(second, "gain")) << ChunkTrace(second);
    EXPECT_NE(std::string::npos, second.find("setChunk")) << "the state came back through effSetChunk";
    // The gain set through the plug-in quietened the master; after the
    // reopen the instrument plays at that changed level.
    const Level changed = Measure(Export("changed"));
    EXPECT_EQ(0u, changed.notFinite);
    EXPECT_LT(changed.rms, 0.8 * played.rms) << "the master gain reached through host parameter 1";
    const Level replayed = Measure(Export("second"));
    EXPECT_EQ(0u, replayed.notFinite);
    EXPECT_NEAR(changed.rms, replayed.rms, 0.2 * changed.rms) << ChunkTrace(second);
    std::cout << "levels: first " << played.rms << ", changed " << changed.rms << ", reopened " << replayed.rms
              << "\n";
}
