// vstprobe against the plug-in module built here, in a sandboxed home.

#include "VstProbe.h"

#include "HomeSandbox.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

class VstProbe : public sandbox::HomeSandboxTest
{
protected:
    void SetUp() override
    {
        // The module finds its factory content beside itself.
        Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, nullptr);
    }
    int Probe(const std::vector<std::string>& arguments)
    {
        m_out.str("");
        m_err.str("");
        return vstprobe::Run(arguments, m_out, m_err);
    }
    std::ostringstream m_out;
    std::ostringstream m_err;
};

} // namespace

TEST_F(VstProbe, DescribesThePlugInAndUnloadsIt)
{
    ASSERT_EQ(0, Probe({BRONTEL_PLUGIN_PATH})) << m_err.str();
    const std::string report = m_out.str();
    const char* const kLines[] = {
        "category before open: 2\n",
        "name: Brontel\n",
        "vendor: Orvandel\n",
        "version: Brontel v1.0.0 build 6\n",
        "unique id: 0x7242764F\n",
        "vst version: 2400\n",
        "inputs: 0\n",
        "outputs: 18\n",
        "flags: editor synth replacing chunks\n",
        "editor size: 1135 x 640\n",
        "parameters: 32\n",
        "  parameter 0: None = 000\n",
        "  parameter 31: None = 000\n",
        "  output 0: Master / Mstr\n",
        "  output 1: Master / Mstr\n",
        "  output 17: Sub output 8 / Sub8\n",
        "  canDo receiveVstEvents: 1\n",
        "  canDo sendVstMidiEvent: 1\n",
        "  canDo offline: -1\n",
        "session: 8 blocks",
        "unloaded\n",
    };
    for (const char* line : kLines)
        EXPECT_NE(std::string::npos, report.find(line)) << line << "\n" << report;
    EXPECT_EQ(std::string::npos, report.find("  input 0")) << "no inputs are declared";
}

TEST_F(VstProbe, AHostAnsweringVersionZeroGetsNothing)
{
    ASSERT_EQ(0, Probe({"--host-version", "0", BRONTEL_PLUGIN_PATH})) << m_err.str();
    EXPECT_NE(std::string::npos, m_out.str().find("plug-in: none (host version 0)"));
    EXPECT_NE(std::string::npos, m_out.str().find("unloaded"));
}

TEST_F(VstProbe, UsageAndLoadErrors)
{
    EXPECT_EQ(2, Probe({}));
    EXPECT_EQ(2, Probe({"--bogus", "x.so"}));
    EXPECT_EQ(1, Probe({Sandbox().Root() + "/missing.so"}));
    EXPECT_NE(std::string::npos, m_err.str().find("cannot load"));
}

TEST_F(VstProbe, ThePlugInPrintsNothingAndItsDiagnosticsOnlyWhenAskedFor)
{
    // The plug-in's own standard error, not the probe's report streams.
    Sandbox().Set("BRONTEL_DEBUG", nullptr);
    testing::internal::CaptureStderr();
    const int quiet = Probe({BRONTEL_PLUGIN_PATH});
    const std::string normal = testing::internal::GetCapturedStderr();
    ASSERT_EQ(0, quiet) << m_err.str();
    EXPECT_EQ("", normal);

    // Asked for, the log's lines appear, the class table at unload among
    // them; a host driving everything from one thread still makes nothing
    // on the audio thread outside the plug-in's processing calls.
    Sandbox().Set("BRONTEL_DEBUG", "1");
    testing::internal::CaptureStderr();
    const int verbose = Probe({BRONTEL_PLUGIN_PATH});
    const std::string debug = testing::internal::GetCapturedStderr();
    ASSERT_EQ(0, verbose) << m_err.str();
    EXPECT_NE(std::string::npos, debug.find("Total created:")) << debug;
    EXPECT_EQ(std::string::npos, debug.find("made on the audio thread")) << debug;
}

// A processor without AVX runs the baseline path; forcing it reports it,
// and the forced path still describes and plays (the probe's eight blocks).
TEST_F(VstProbe, ForcedBaselineVectorPathIsReportedAndPlays)
{
    Sandbox().Set("BRONTEL_DEBUG", "1");
    const struct {
        const char* asked;
        const char* reported;
    } kCases[] = {
        {"sse2", "Vector path of the voice kernels: sse2 (BRONTEL_SIMD)"},
        {"neon", "(BRONTEL_SIMD not understood)"},
        {nullptr, "(the widest the processor runs)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.asked != nullptr ? c.asked : "unset");
        Sandbox().Set("BRONTEL_SIMD", c.asked);
        testing::internal::CaptureStderr();
        const int status = Probe({BRONTEL_PLUGIN_PATH});
        const std::string debug = testing::internal::GetCapturedStderr();
        ASSERT_EQ(0, status) << m_err.str();
        EXPECT_NE(std::string::npos, debug.find(c.reported)) << debug.substr(0, 2000);
        EXPECT_NE(std::string::npos, m_out.str().find("session: 8 blocks")) << m_out.str();
    }
}
