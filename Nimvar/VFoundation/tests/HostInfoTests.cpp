// Host information: the host report from given facts (its memory units and
// number forms), this machine's names and folders, URLs and how they reach
// the desktop's opener, and starting programs without a shell.

#include "LogTestSupport.h"

#include "DecimalCommaLocale.h"

#include "VFoundation/VHostInfo.h"
#include "VFoundation/VProcessLauncher.h"
#include "VFoundation/VURL.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace HostInfoTests_ {

using VFoundation::VProcessLauncher;

namespace {

// Fixed facts make the report independent of the machine running the test. The half megahertz
// shows the three decimals: 2400.5 is printed as 2400.500.
VHostArchitecture::SHostFacts SampleFacts()
{
    VHostArchitecture::SHostFacts facts;
    facts.hostName = "studio";
    facts.userName = "ada";
    facts.homeFolder = "/home/ada";
    facts.physicalMemoryMegabytes = 4096;
    facts.processorMegahertz = 2400.5;
    facts.processorCount = 8;
    facts.processorName = "Example CPU @ 2.40GHz";
    facts.operatingSystem = "Linux";
    facts.systemMajorVersion = 6;
    facts.systemMinorVersion = 1;
    return facts;
}

// The target starts with text in it, so the exact comparisons also show that the report replaces
// its contents and isn't appended.
std::string Report(const VHostArchitecture::SHostFacts& facts)
{
    VString text("old text");
    VHostArchitecture::FormatHostReport(facts, text);
    return text.Buffer();
}

// Cuts one line out of a full report, from its heading up to but without the line end. If the
// heading were missing, substr would throw and the test would fail.
std::string MemoryLine(uint64_t megabytes)
{
    VHostArchitecture::SHostFacts facts = SampleFacts();
    facts.physicalMemoryMegabytes = megabytes;
    const std::string report = Report(facts);
    const size_t start = report.find("Physical Memory:");
    return report.substr(start, report.find('\n', start) - start);
}

} // namespace

TEST(HostReport, StatesTheFactsLineByLine)
{
    // The byte order is asked of the host because the facts have no field for it; the other lines
    // follow from SampleFacts, such as 4096 MB giving 4.000 GB.
    const std::string expected = std::string("\nDetecting host architecture:\n"
                                             "HostName:           studio\n"
                                             "UserName:           ada\n"
                                             "UserHome:           /home/ada\n"
                                             "Byte order:         ") +
                                 (VHostArchitecture::IsHostBigEndian() ? "Big" : "Little") +
                                 "-endian\n"
                                 "Physical Memory:    4.000 GB\n"
                                 "CPU speed:          2400.500 MHz\n"
                                 "Number of CPUs:     8\n"
                                 "Processor name:     Example CPU @ 2.40GHz\n"
                                 "Operating system:   Linux\n"
                                 "OS major version:   6\n"
                                 "   minor version:   1\n"
                                 "\n";
    EXPECT_EQ(expected, Report(SampleFacts()));

    // A host in a decimal-comma locale gets the same text.
    brontel::test::DecimalCommaLocale comma;
    // Skipping here loses only the locale part, as the plain comparison has already run.
    if (!comma.IsActive())
        GTEST_SKIP() << "no decimal-comma locale installed";
    EXPECT_EQ(expected, Report(SampleFacts()));
}

TEST(HostReport, MemoryTakesTheLargestUnitItLiesStrictlyAbove)
{
    // A value equal to a unit stays in the next smaller one: 1 MB is written as 1024.000 kB and
    // 1024 MB as 1024.000 MB, while 1025 MB is 1.001 GB (1025 / 1024, rounded). Zero lies above no
    // unit and is given in bytes, without decimals.
    const struct
    {
        uint64_t megabytes;
        const char* line;
    } cases[] = {
        {0, "Physical Memory:    0 B"},
        {1, "Physical Memory:    1024.000 kB"},
        {2, "Physical Memory:    2.000 MB"},
        {1024, "Physical Memory:    1024.000 MB"},
        {1025, "Physical Memory:    1.001 GB"},
        {4096, "Physical Memory:    4.000 GB"},
        {1048576, "Physical Memory:    1024.000 GB"},
        {3 * 1048576ull, "Physical Memory:    3.000 TB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.line, MemoryLine(c.megabytes)) << c.megabytes << " MB";
}

TEST(HostReport, NamesAreCutAt119Bytes)
{
    VHostArchitecture::SHostFacts facts = SampleFacts();
    facts.hostName = std::string(300, 'h').c_str();
    facts.userName = std::string(200, 'u').c_str();
    const std::string report = Report(facts);
    // Heading before and line end after pin the length at exactly 119; a longer name would put
    // another letter where the line end is expected.
    EXPECT_NE(std::string::npos, report.find("HostName:           " + std::string(119, 'h') + "\n"));
    EXPECT_NE(std::string::npos, report.find("UserName:           " + std::string(119, 'u') + "\n"));
}

// Values differ between machines, so headings are looked for and the facts are merely checked to
// be filled in. The system's minor version isn't checked, since zero is a valid one.
TEST(HostReport, ThisMachineAnswersEveryLine)
{
    VString text;
    VHostArchitecture::DumpFixedHostPropertiesToString(text);
    const std::string report = text.Buffer();
    for (const char* heading : {"HostName:", "UserName:", "UserHome:", "Byte order:", "Physical Memory:",
                                "CPU speed:", "Number of CPUs:", "Processor name:", "Operating system:   Linux\n",
                                "OS major version:", "   minor version:"})
        EXPECT_NE(std::string::npos, report.find(heading)) << heading;

    VHostArchitecture::SHostFacts facts;
    VHostArchitecture::GetHostFacts(facts);
    EXPECT_GT(facts.physicalMemoryMegabytes, 0u);
    EXPECT_GT(facts.processorCount, 0);
    EXPECT_GT(facts.systemMajorVersion, 0);
    EXPECT_FALSE(facts.userName.IsEmpty());
    EXPECT_FALSE(facts.hostName.IsEmpty());
}

TEST(HostNames, AreCutToTheBufferAndClearItFirst)
{
    char full[256];
    VHostArchitecture::UserName(full, sizeof(full));
    ASSERT_GT(std::strlen(full), 0u);

    // Filled with 'x' to make each write visible. With a size of 4 at most three characters of the
    // name fit before the terminator, the rest of those four bytes must be zero, and bytes 4 to 7
    // must still be 'x'.
    char small[8];
    std::memset(small, 'x', sizeof(small));
    VHostArchitecture::UserName(small, 4);
    EXPECT_EQ(std::string(full).substr(0, 3), std::string(small));
    EXPECT_EQ(0, small[std::strlen(small)]);
    for (size_t i = std::strlen(small); i < 4; ++i)
        EXPECT_EQ(0, small[i]) << i;
    // Nothing beyond the given size is touched.
    for (size_t i = 4; i < sizeof(small); ++i)
        EXPECT_EQ('x', small[i]) << i;

    // A size of zero leaves no room even for a terminator, so the buffer stays as it is; a null
    // buffer is passed over.
    char untouched[4] = {'a', 'b', 'c', 0};
    VHostArchitecture::HostName(untouched, 0);
    VHostArchitecture::UserName(nullptr, 4);
    EXPECT_STREQ("abc", untouched);

    char host[256];
    VHostArchitecture::HostName(host, sizeof(host));
    char expected[256] = {0};
    // Called with one byte less than the array holds: gethostname need not terminate a name it
    // cuts, and the last zero then does.
    ASSERT_EQ(0, ::gethostname(expected, sizeof(expected) - 1));
    EXPECT_STREQ(expected, host);
}

TEST(HostFolders, HomeFollowsTheEnvironmentAndProgramsLiveInOpt)
{
    EXPECT_STREQ("/opt", VHostArchitecture::GetProgramFilesFolder().Buffer());

    const char* saved = std::getenv("HOME");
    // Copied at once, because the pointer from getenv may not survive the setenv calls below. The
    // environment belongs to the whole process, so the old value, or its absence, is restored for
    // later tests.
    const std::string previous = saved != nullptr ? saved : "";
    ::setenv("HOME", "/srv/elsewhere", 1);
    EXPECT_STREQ("/srv/elsewhere", VHostArchitecture::GetUserHomeDirectory().Buffer());
    // A relative value is passed over for the account's own folder.
    ::setenv("HOME", "relative", 1);
    const std::string fallback = VHostArchitecture::GetUserHomeDirectory().Buffer();
    // An account without a known folder gives an empty text; otherwise the path must be absolute.
    EXPECT_TRUE(fallback.empty() || fallback[0] == '/') << fallback;
    if (saved != nullptr)
        ::setenv("HOME", previous.c_str(), 1);
    else
        ::unsetenv("HOME");
}

TEST(HostProcessor, FeaturesComeFromTheProcessor)
{
    // The flags are static and are filled in by this call, so it comes before they are read.
    VHostArchitecture::VCPUInfo::InitializeClass();
#if defined(__x86_64__)
    // Every x86-64 processor has these.
    EXPECT_TRUE(VHostArchitecture::VCPUInfo::ms_bHasFPU);
    EXPECT_TRUE(VHostArchitecture::VCPUInfo::ms_bHasMMX);
    EXPECT_TRUE(VHostArchitecture::VCPUInfo::ms_bHasSSE);
    EXPECT_TRUE(VHostArchitecture::VCPUInfo::ms_bHasSSE2);
#endif
}

// ---------------------------------------------------------------------------
// URLs and the opener

namespace {

// Records the argument vectors instead of starting anything.
class RecordedLaunches : public logtest::LogFixture
{
protected:
    // The function stored in the launcher captures this fixture and answers true, as a successful
    // start would. It is set for the whole process, which is why TearDown must take it out before
    // the fixture is destroyed.
    void SetUp() override
    {
        logtest::LogFixture::SetUp();
        VProcessLauncher::SetLaunchFunction([this](const std::vector<std::string>& arguments) {
            m_launches.push_back(arguments);
            return true;
        });
    }
    void TearDown() override
    {
        VProcessLauncher::SetLaunchFunction(nullptr);
        logtest::LogFixture::TearDown();
    }

    // One entry per launch, with the program's name as its first element.
    std::vector<std::vector<std::string>> m_launches;
};

} // namespace

TEST(URL, FilePathsBecomeFileURLsWithForwardSlashes)
{
    VURL url;
    EXPECT_STREQ("", url.GetURLText().Buffer());
    EXPECT_TRUE(url.InitWithFilePath("C:\\Docs\\Manual.pdf"));
    EXPECT_STREQ("file:///C:/Docs/Manual.pdf", url.GetURLText().Buffer());

    VURL copy(url);
    EXPECT_TRUE(copy == url);
    EXPECT_TRUE(copy.IsEqual(&url));
    VObject* made = url.Copy();
    EXPECT_TRUE(made->IsEqual(&url));
    made->Release();
    // Differs in the last letter alone, so equality has to look at the text to its end.
    copy.SetURLText("file:///C:/Docs/Manual.pdX");
    EXPECT_FALSE(copy == url);
    // The same text in an object of another class is not equal.
    VString sameText("file:///C:/Docs/Manual.pdf");
    EXPECT_FALSE(url.IsEqual(&sameText));
    copy = url;
    EXPECT_TRUE(copy == url);
    EXPECT_STREQ("VURL", url.ClassName());
}

TEST_F(RecordedLaunches, AddressesAndFilesReachTheOpenerAsOneArgument)
{
    logtest::TempFolder folder;
    // Base and file are joined with a single slash: the web base already ends in one, and the
    // folder has none and gets it. Either part may be null. Blanks and semicolons must arrive in
    // the same single argument.
    const struct
    {
        const char* base;
        const char* file;
        std::string opened;
    } cases[] = {
        // A web address passes unchanged.
        {"https://www.example.com/brontel", nullptr, "https://www.example.com/brontel"},
        {"https://www.example.com/", "Manual.pdf", "https://www.example.com/Manual.pdf"},
        // A file in an existing folder opens as a plain path.
        {folder.Path().c_str(), "My Manual.pdf", folder.Path() + "/My Manual.pdf"},
        {nullptr, "/usr/share/doc/a b.txt", "/usr/share/doc/a b.txt"},
        // Shell syntax is only text.
        {"https://x.example/?q=1;rm -rf ~", nullptr, "https://x.example/?q=1;rm -rf ~"},
    };
    for (const auto& c : cases) {
        // Emptied for each row, so the count of 1 below speaks of this call.
        m_launches.clear();
        EXPECT_TRUE(VURL::OpenURLWithDefaultBrowser(c.base, c.file));
        ASSERT_EQ(1u, m_launches.size()) << c.opened;
        EXPECT_EQ((std::vector<std::string>{"xdg-open", c.opened}), m_launches[0]);
    }
}

TEST_F(RecordedLaunches, TheOpenerNeverTakesATargetForAnOption)
{
    // A leading dash would be read by xdg-open as an option; "./" in front turns "--help" into a
    // relative path. The empty and the null target start nothing, so one launch is recorded in
    // total.
    EXPECT_TRUE(VProcessLauncher::OpenWithDefaultApplication("--help"));
    EXPECT_FALSE(VProcessLauncher::OpenWithDefaultApplication(""));
    EXPECT_FALSE(VProcessLauncher::OpenWithDefaultApplication(nullptr));
    ASSERT_EQ(1u, m_launches.size());
    EXPECT_EQ((std::vector<std::string>{"xdg-open", "./--help"}), m_launches[0]);
}

TEST_F(RecordedLaunches, AnExceptionOnTheWayIsLoggedAndAnsweredFalse)
{
    // Replaces the recording function for this test; TearDown removes this one in the same way.
    // The exception must end inside the URL call, and the log must show both arguments, with a
    // null one written as NULL.
    VProcessLauncher::SetLaunchFunction([](const std::vector<std::string>&) -> bool {
        throw std::runtime_error("no desktop");
    });
    StartCapture();
    EXPECT_FALSE(VURL::OpenURLWithDefaultBrowser(nullptr, "/tmp/x.txt"));
    const std::string log = StopCapture();
    EXPECT_NE(std::string::npos, log.find("Exception in VURL::OpenURLWithDefaultBrowser\n"));
    EXPECT_NE(std::string::npos, log.find("  urlBasePath: NULL\n"));
    EXPECT_NE(std::string::npos, log.find("  urlFileName: /tmp/x.txt\n"));
}

namespace {

// Waits (boundedly) until every started child has been collected.
bool AllChildrenCollected()
{
    for (int i = 0; i < 400 && VProcessLauncher::UncollectedChildrenCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return VProcessLauncher::UncollectedChildrenCount() == 0;
}

} // namespace

TEST(ProcessLauncher, StartsProgramsWithTheirArgumentsAsGivenAndCollectsThem)
{
    logtest::TempFolder folder;
    // Started through a shell, this would make the file "injected" instead.
    const std::string literal = folder.File("a b;touch injected;$(touch injected)");
    EXPECT_TRUE(VProcessLauncher::Launch({"touch", literal}));
    ASSERT_TRUE(AllChildrenCollected());
    struct stat status;
    EXPECT_EQ(0, ::stat(literal.c_str(), &status)) << "the argument was not passed whole";

    // Several at once, then the reaper is stopped and started again.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(VProcessLauncher::SpawnAndReap({"true"}));
    ASSERT_TRUE(AllChildrenCollected());
    // The next start has to bring the reaper back, otherwise its child would stay uncollected and
    // the last wait would time out.
    VProcessLauncher::StopReaper();
    EXPECT_TRUE(VProcessLauncher::SpawnAndReap({"true"}));
    EXPECT_TRUE(AllChildrenCollected());
}

// A program that can't be started is reported by Launch itself, not later through an exit status.
// An empty argument list and an empty program name are refused as well.
TEST(ProcessLauncher, AMissingProgramIsAFailureThatLeavesNothingToCollect)
{
    logtest::TempFolder folder;
    EXPECT_FALSE(VProcessLauncher::Launch({folder.File("no-such-program")}));
    EXPECT_FALSE(VProcessLauncher::Launch({}));
    EXPECT_FALSE(VProcessLauncher::Launch({""}));
    EXPECT_EQ(0, VProcessLauncher::UncollectedChildrenCount());
}

TEST(ProcessLauncher, TellsHowAStartedProgramEnded)
{
    // A normal exit passes its code on, so "exit 3" gives 3. In the last row the shell kills
    // itself ($$ is its own process number); there is no exit code then, and -1 is reported.
    const struct
    {
        std::vector<std::string> arguments;
        int status;
    } rows[] = {
        {{"true"}, 0},
        {{"sh", "-c", "exit 3"}, 3},
        {{"sh", "-c", "kill -9 $$"}, -1},
    };
    for (const auto& row : rows) {
        // Shared: the reaper tells after the child has left its list.
        auto told = std::make_shared<std::atomic<int>>(-100);
        // The callback holds its own share of the value, so it may run even after this round has
        // ended. The starting value -100 matches none of the rows and means "not told yet".
        ASSERT_TRUE(VProcessLauncher::Launch(row.arguments, [told](int status) { *told = status; }));
        ASSERT_TRUE(AllChildrenCollected());
        // Collected doesn't yet mean told, so this second wait, at most 400 times 5 ms or two
        // seconds, covers the gap.
        for (int i = 0; i < 400 && *told == -100; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(row.status, told->load()) << row.arguments.back();
    }
}

} // namespace HostInfoTests_
