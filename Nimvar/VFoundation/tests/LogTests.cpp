/*
 * Checks the default log, its nested contexts and the log file by sending lines through the static
 * VLog calls and comparing what arrives on standard error, in a collecting log or in a file.
 * LogFixture empties the default log slot around each test; a test then lets first use fill it or
 * installs its own log with SetLog. Elapsed times differ from run to run, so lines that carry them
 * are matched by pattern. The last tests add a writer thread that drains the log file's queue, and
 * check that shutting it down loses no line.
 */
#include "LogTestSupport.h"

#include "VFoundation/TRingBuffer.h"
#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VLogFile.h"
#include "VFoundation/VSemaphore.h"
#include "VFoundation/VString.h"
#include "VFoundation/VThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace LogTests_ {

using logtest::LogFixture;
using logtest::ReadWholeFile;
using logtest::TempFolder;

namespace {

// The elapsed-seconds text: four decimals, at least five characters.
const char* const kSeconds = "[ 0-9]*[0-9]\\.[0-9]{4}";

// The pattern has to cover the whole text, not just a part of it, so literal brackets in the
// expected lines are escaped and line ends are spelled out.
bool Matches(const std::string& text, const std::string& pattern)
{
    return std::regex_match(text, std::regex(pattern));
}

// Splits at line ends and drops them. "a\nb\n" gives a and b with no empty line after them,
// "a\n\nb" keeps the empty line in the middle, and a last line without a line end is still
// returned.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// An object whose description is set by the test.
class LogTestObject : public VObject
{
    V_DECLARE_CLASS(LogTestObject)
public:
    // Hands its own class to the base, so that the object is registered as a LogTestObject and not
    // as a plain VObject.
    LogTestObject() : VObject(TheClass()) {}
    static LogTestObject* New() { return new LogTestObject(); }
    void GetDescription(VString& out) const override { out = text.c_str(); }
    std::string text;
};
V_DEFINE_CLASS(LogTestObject, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(LogTestObject)

// A log that keeps its lines instead of writing them, and lends out its lock.
class CollectingLog : public VLog
{
public:
    CollectingLog() : VLog(nullptr) {}
    // Lines are stored as they are handed in, line end included. A null is stored as a visible
    // marker, because a std::string cannot be built from a null pointer.
    void AddString(const char* line) override { lines.push_back(line != nullptr ? line : "<null>"); }
    VCriticalSection* Lock() const { return m_pLock; }
    std::vector<std::string> lines;
};

// Leaves AddString alone, so lines take the real path to standard error with its locking, and just
// opens the lock to the test that has to hold it.
class StandardErrorLog : public VLog
{
public:
    VCriticalSection* Lock() const { return m_pLock; }
};

using TraceLog = LogFixture;
using LogContexts = LogFixture;
using LogFile = LogFixture;

// ---- plain traces

TEST_F(TraceLog, WritesFormattedLinesToStandardErrorAndAddsMissingLineEnds)
{
    StartCapture();
    VLog::Trace("value %d and %s\n", 3, "text");
    VLog::Trace("no line end");
    VLog::Trace("%s", "");
    // 1.5 with four decimals is "1.5000", six characters, so the width of 5 adds no padding.
    VLog::Trace("%5.4lf|\n", 1.5);
    EXPECT_EQ("value 3 and text\nno line end\n" "1.5000|\n", StopCapture());
}

TEST_F(TraceLog, MakesTheDefaultLogOnFirstUse)
{
    // Reading ms_theLog looks at the slot without filling it, whereas GetDefaultLog fills it when
    // it is empty. The fixture has emptied it, so the first read has to be null.
    EXPECT_EQ(nullptr, VLog::ms_theLog.load());
    VLog* log = VLog::GetDefaultLog();
    ASSERT_NE(nullptr, log);
    EXPECT_TRUE(log->IsMemberOfClass(VLog::TheClass()));
    EXPECT_EQ(log, VLog::GetDefaultLog());
    EXPECT_FALSE(log->GetTimestampsFlag());
    EXPECT_TRUE(log->GetSecondLineFormatFlag());
    EXPECT_EQ(0, log->GetIndentation());
}

TEST_F(TraceLog, StartUpAndShutDownWriteStraightToStandardErrorWithoutALog)
{
    // Phase 0 is start-up and phase 1 is shut-down. In both the formatted trace is written, while
    // the object trace, the stacked context and the divider leave nothing in the expected text.
    for (int phase = 0; phase < 2; ++phase) {
        if (phase == 0)
            VLog::ms_bInStartup.store(true);
        else
            VLog::SetSafeShutdown();
        EXPECT_EQ(nullptr, VLog::GetDefaultLog());

        LogTestObject object;
        object.text = "object";
        StartCapture();
        VLog::Trace("count %d\n", 3);
        VLog::Trace(object);
        VLog::StartLoggingContext("Ignored");
        VLog::EndLoggingContext();
        VLog::Divider();
        {
            // The block makes the context end, and so write its END line, before the capture
            // stops.
            VLog::VLogContext context("Plain", nullptr);
            VLog::Trace("inside\n");
        }
        const std::string text = StopCapture();
        // None of the calls above may have made a log on the side.
        EXPECT_EQ(nullptr, VLog::ms_theLog.load()) << "phase " << phase;
        // Contexts still write their lines, but indent nothing.
        EXPECT_TRUE(Matches(text, std::string("count 3\n\\[ Plain - START \\]\ninside\n\\[ Plain - END \\] ") +
                                      kSeconds + "\n"))
            << text;
        // Leaves the phase's state again, so that the second pass tests shut-down alone and the
        // next test finds normal logging.
        VLog::SetSafeStartup();
    }
}

TEST_F(TraceLog, VerboseOffWritesNothing)
{
    VFoundation::ms_bVerbose = false;
    StartCapture();
    VLog::Trace("hidden\n");
    // Start-up bypasses the log and writes straight to standard error, so the flag has to be
    // checked on that path as well.
    VLog::ms_bInStartup.store(true);
    VLog::Trace("hidden too\n");
    VLog::SetSafeStartup();
    EXPECT_EQ("", StopCapture());
}

TEST_F(TraceLog, NullFormatAndDebugTracesWriteNothing)
{
    StartCapture();
    VLog::Trace(static_cast<const char*>(nullptr));
    VLog::TraceDebug("debug %d\n", 1);
    // Null is tried at both levels: as the format given to Trace and as a finished line given to
    // the log itself.
    VLog::GetDefaultLog()->AddString(nullptr);
    EXPECT_EQ("", StopCapture());
}

TEST_F(TraceLog, LongLinesAreCutToTheBufferWithIndentationAndPrefixCounted)
{
    const std::string longText(3000, 'a');
    // The contexts open before the capture and close after it, so their own lines stay out of the
    // text. Two open contexts give an indentation of 2.
    VLog::StartLoggingContext("A");
    VLog::StartLoggingContext("B");
    StartCapture();
    VLog::Trace("%s", longText.c_str());
    VLog::GetDefaultLog()->SetTimestampsFlag(true);
    VLog::Trace("%s", longText.c_str());
    const std::string text = StopCapture();
    VLog::GetDefaultLog()->SetTimestampsFlag(false);
    VLog::EndLoggingContext();
    VLog::EndLoggingContext();

    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(2u, lines.size()) << text;
    // 1023 characters in the buffer; the log adds the line end.
    EXPECT_EQ(std::string(2, ' ') + std::string(1021, 'a'), lines[0]);
    // The time prefix takes its room from the message, not from the limit: with a time such as
    // 0.0001 the line is 2 spaces, 6 characters of time, 1 space and 1014 letters, again 1023.
    EXPECT_EQ(1023u, lines[1].size());
    EXPECT_TRUE(Matches(lines[1], std::string("  ") + kSeconds + " a+")) << lines[1].substr(0, 40);
}

TEST_F(TraceLog, ObjectTraceAddsOneLineEndAndNoIndentation)
{
    struct Case {
        const char* description;
        const char* expected;
    } cases[] = {
        {"plain", "plain\n"},
        {"ends\n", "ends\n"},
        {"", ""},
    };
    // The open context sets an indentation of 1, so an object trace that did indent would show a
    // leading space in the comparison.
    VLog::StartLoggingContext("Outer");
    for (const Case& c : cases) {
        LogTestObject object;
        object.text = c.description;
        StartCapture();
        VLog::Trace(object);
        EXPECT_EQ(c.expected, StopCapture()) << c.description;
    }
    VLog::EndLoggingContext();
}

TEST_F(TraceLog, DividerIsSeventyEightDashes)
{
    StartCapture();
    VLog::Divider();
    EXPECT_EQ(std::string(78, '-') + "\n", StopCapture());
}

TEST_F(TraceLog, SetLogRoutesLinesToTheInstalledLogAndHoldsAReference)
{
    CollectingLog* collector = new CollectingLog();
    VLog::SetLog(collector);
    // One reference is the test's own from new, the other belongs to the default log slot.
    EXPECT_EQ(2u, collector->RetainCount());
    EXPECT_EQ(collector, VLog::GetDefaultLog());
    VLog::Trace("to the collector %d\n", 7);
    ASSERT_EQ(1u, collector->lines.size());
    EXPECT_EQ("to the collector 7\n", collector->lines[0]);

    // Installing the log that is already installed must neither add a reference nor drop the last
    // one, so the count stays at 2.
    VLog::SetLog(collector);
    EXPECT_EQ(2u, collector->RetainCount());

    VLog* replacement = VLog::New();
    VLog::SetLog(replacement);
    // The slot has let go of the old log, which leaves the test's own reference. The test then
    // gives up its reference to the replacement, so that SetLog(nullptr) drops the last one.
    EXPECT_EQ(1u, collector->RetainCount());
    EXPECT_EQ(replacement, VLog::GetDefaultLog());
    replacement->Release();

    VLog::SetLog(nullptr);
    EXPECT_EQ(nullptr, VLog::ms_theLog.load());
    collector->Release();
}

TEST_F(TraceLog, ALineThatCannotTakeTheLockIsDropped)
{
    StandardErrorLog* log = new StandardErrorLog();
    VLog::SetLog(log);
    // From here the slot holds the one reference. The plain pointer stays usable because the log
    // remains installed until the fixture's TearDown.
    log->Release();

    std::atomic<bool> held{false};
    std::atomic<bool> done{false};
    std::thread holder([&] {
        // The lock is held by another thread, so that the trace meets a lock its own thread does
        // not own. held and done make the order certain: the trace starts after the lock is taken,
        // and the lock is freed after the trace has returned.
        log->Lock()->EnterCriticalSection();
        held = true;
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        log->Lock()->LeaveCriticalSection();
    });
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    StartCapture();
    const auto start = std::chrono::steady_clock::now();
    VLog::Trace("dropped\n");
    const auto waited = std::chrono::steady_clock::now() - start;
    done = true;
    holder.join();
    // With the holder joined the lock is free again, so this line has to get through: a dropped
    // line leaves the log usable.
    VLog::Trace("written\n");
    EXPECT_EQ("written\n", StopCapture());
    // The caller is held up for the lock's wait, not indefinitely.
    EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST_F(TraceLog, TracesFromManyThreadsAllArriveWhole)
{
    // Makes the default log before the threads start, so that they share one log from their first
    // line and do not meet in its creation.
    VLog::GetDefaultLog();
    StartCapture();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                VLog::Trace("thread %d line %d\n", t, i);
        });
    // Meanwhile this thread opens and closes contexts: other threads' lines
    // take whatever indentation is current, but stay whole.
    for (int i = 0; i < 20; ++i) {
        VLog::StartLoggingContext("Busy");
        VLog::EndLoggingContext();
    }
    for (std::thread& thread : threads)
        thread.join();
    std::vector<std::string> lines = Lines(StopCapture());
    int traced = 0;
    for (const std::string& line : lines) {
        if (line.find("Busy") != std::string::npos)
            continue;
        ++traced;
        // One context at most is open at a time, so a line has no space or one in front. Text
        // mixed in from another thread would break the pattern.
        EXPECT_TRUE(Matches(line, " ?thread [0-3] line [0-9]+")) << line;
    }
    EXPECT_EQ(200, traced);
    // 4 threads with 50 lines each make 200, and 20 contexts with a START and an END line make 40
    // more.
    EXPECT_EQ(240u, lines.size());
}

// ---- contexts

TEST_F(LogContexts, NamedContextWritesStartAndEndLines)
{
    StartCapture();
    {
        // The constructor writes the START line and the destructor the END line, so the block has
        // to close before the capture is read.
        VLog::VLogContext context("Load", nullptr);
    }
    const std::string text = StopCapture();
    EXPECT_TRUE(Matches(text, std::string("\\[ Load - START \\]\n\\[ Load - END \\] ") + kSeconds + "\n")) << text;
}

TEST_F(LogContexts, UnnamedContextWritesAnEmptyName)
{
    StartCapture();
    {
        VLog::VLogContext context(nullptr, nullptr);
        EXPECT_STREQ("", context.NameText());
    }
    const std::string text = StopCapture();
    EXPECT_TRUE(Matches(text, std::string("\\[  - START \\]\n\\[  - END \\] ") + kSeconds + "\n")) << text;
}

TEST_F(LogContexts, NestedContextsIndentInnerLinesOnly)
{
    StartCapture();
    {
        // A START line is written before the indentation grows and an END line after it has
        // shrunk, so both stand at the level of the surrounding code: Inner's own lines have 1
        // space, the trace inside it 2.
        VLog::VLogContext outer("Outer", nullptr);
        {
            VLog::VLogContext inner("Inner", nullptr);
            VLog::Trace("x\n");
        }
        VLog::Trace("y\n");
    }
    VLog::Trace("z\n");
    const std::vector<std::string> lines = Lines(StopCapture());
    ASSERT_EQ(7u, lines.size());
    EXPECT_EQ("[ Outer - START ]", lines[0]);
    EXPECT_EQ(" [ Inner - START ]", lines[1]);
    EXPECT_EQ("  x", lines[2]);
    EXPECT_TRUE(Matches(lines[3], std::string(" \\[ Inner - END \\] ") + kSeconds)) << lines[3];
    EXPECT_EQ(" y", lines[4]);
    EXPECT_TRUE(Matches(lines[5], std::string("\\[ Outer - END \\] ") + kSeconds)) << lines[5];
    EXPECT_EQ("z", lines[6]);
}

TEST_F(LogContexts, IndentationStopsAtTenAndUnwindsToZero)
{
    VLog* log = VLog::GetDefaultLog();
    for (int i = 0; i < 11; ++i)
        VLog::StartLoggingContext("Deep");
    // The indentation stops at 10 while the depth goes on counting, so the eleventh context is
    // still open and needs its own end.
    EXPECT_EQ(10, log->GetIndentation());
    EXPECT_EQ(11, log->ContextDepth());

    StartCapture();
    VLog::Trace("deep\n");
    EXPECT_EQ(std::string(10, ' ') + "deep\n", StopCapture());

    for (int i = 0; i < 11; ++i)
        VLog::EndLoggingContext();
    // Eleven ends have to bring both back to 0. Taking 1 off the capped 10 at each end, with no
    // lower limit, would arrive at -1.
    EXPECT_EQ(0, log->GetIndentation());
    EXPECT_EQ(0, log->ContextDepth());
}

TEST_F(LogContexts, EndWithoutAnOpenContextDoesNothing)
{
    VLog* log = VLog::GetDefaultLog();
    StartCapture();
    VLog::EndLoggingContext();
    EXPECT_EQ("", StopCapture());
    EXPECT_EQ(0, log->GetIndentation());
}

TEST_F(LogContexts, TimestampsPrefixPlainLinesOfStackedContextsOnly)
{
    VLog* log = VLog::GetDefaultLog();
    log->SetTimestampsFlag(true);
    StartCapture();
    // No context is open yet, so this line gets no time although the flag is on.
    VLog::Trace("before\n");
    VLog::StartLoggingContext("Timed");
    VLog::Trace("message\n");
    {
        // A context on the function's own stack is not the log's innermost.
        VLog::VLogContext local("Local", nullptr);
        VLog::Trace("local\n");
    }
    VLog::EndLoggingContext();
    const std::vector<std::string> lines = Lines(StopCapture());
    log->SetTimestampsFlag(false);

    ASSERT_EQ(7u, lines.size());
    EXPECT_EQ("before", lines[0]);
    EXPECT_EQ("[ Timed - START ]", lines[1]);
    EXPECT_TRUE(Matches(lines[2], std::string(" ") + kSeconds + " message")) << lines[2];
    EXPECT_EQ(" [ Local - START ]", lines[3]);
    // Two spaces come from Timed and Local together. The time is there because Timed is still open
    // on the log; START and END lines get no such prefix.
    EXPECT_TRUE(Matches(lines[4], std::string("  ") + kSeconds + " local")) << lines[4];
    EXPECT_TRUE(Matches(lines[5], std::string(" \\[ Local - END \\] ") + kSeconds)) << lines[5];
    EXPECT_TRUE(Matches(lines[6], std::string("\\[ Timed - END \\] ") + kSeconds)) << lines[6];
}

TEST_F(LogContexts, TimestampsOffAddNoPrefix)
{
    StartCapture();
    VLog::StartLoggingContext("Untimed");
    VLog::Trace("message\n");
    VLog::EndLoggingContext();
    const std::vector<std::string> lines = Lines(StopCapture());
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(" message", lines[1]);
}

TEST_F(LogContexts, DestroyingTheLogEndsItsOpenContexts)
{
    VLog::StartLoggingContext("Left");
    VLog::StartLoggingContext("Open");
    // Starts after both START lines, so that the captured text holds nothing but what the
    // destruction writes: the innermost context ends first, at indentation 1, then the outer one
    // at 0.
    StartCapture();
    VLog::DestroyDefaultLog();
    const std::vector<std::string> lines = Lines(StopCapture());
    EXPECT_EQ(nullptr, VLog::ms_theLog.load());
    ASSERT_EQ(2u, lines.size());
    EXPECT_TRUE(Matches(lines[0], std::string(" \\[ Open - END \\] ") + kSeconds)) << lines[0];
    EXPECT_TRUE(Matches(lines[1], std::string("\\[ Left - END \\] ") + kSeconds)) << lines[1];
}

TEST_F(LogContexts, ContextOnAnotherLogChangesThatLogsIndentation)
{
    VLog* other = VLog::New();
    VLog* defaultLog = VLog::GetDefaultLog();
    {
        VLog::VLogContext context("Other", other);
        EXPECT_EQ(1, other->GetIndentation());
        EXPECT_EQ(0, defaultLog->GetIndentation());
        EXPECT_EQ(other, context.Log());
    }
    EXPECT_EQ(0, other->GetIndentation());
    // The context has ended by now; it refers to this log until then, so the log must not be
    // released earlier.
    other->Release();
}

// ---- the log file

TEST_F(LogFile, OpenWritesTheDateLineThenLinesAsTheyAre)
{
    TempFolder folder;
    const std::string path = folder.File("trace.log");
    VLogFile* log = new VLogFile(path.c_str());
    ASSERT_TRUE(log->IsOpen());
    EXPECT_STREQ(path.c_str(), log->Path());
    VLog::SetLog(log);

    // Unlike standard error, the file gets no line end added, so this text and the next trace join
    // into the single line "abcdef".
    VLog::Trace("abc");
    VLog::Trace("def\n");
    VLog::StartLoggingContext("File");
    VLog::Trace("inner\n");
    VLog::EndLoggingContext();
    // An open log refuses a second Open, even for the same path, and keeps its file. The first
    // Close succeeds and clears the path; the second finds nothing to close.
    EXPECT_FALSE(log->Open(path.c_str()));
    EXPECT_TRUE(log->Close());
    EXPECT_FALSE(log->Close());
    EXPECT_EQ(nullptr, log->Path());

    const std::vector<std::string> lines = Lines(ReadWholeFile(path));
    ASSERT_EQ(5u, lines.size());
    EXPECT_TRUE(Matches(lines[0], "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}"))
        << lines[0];
    EXPECT_EQ("abcdef", lines[1]);
    EXPECT_EQ("[ File - START ]", lines[2]);
    EXPECT_EQ(" inner", lines[3]);
    EXPECT_TRUE(Matches(lines[4], std::string("\\[ File - END \\] ") + kSeconds)) << lines[4];

    // Closed, the log writes to standard error again.
    StartCapture();
    VLog::Trace("back on stderr");
    EXPECT_EQ("back on stderr\n", StopCapture());
    VLog::SetLog(nullptr);
    log->Release();
}

TEST_F(LogFile, OpenInAMissingFolderFailsAndLeavesStandardError)
{
    TempFolder folder;
    VLogFile* log = new VLogFile();
    // The subfolder does not exist and Open does not make it. The log stays usable after the
    // failure and writes to standard error.
    EXPECT_FALSE(log->Open(folder.File("missing/trace.log").c_str()));
    EXPECT_FALSE(log->IsOpen());
    EXPECT_EQ(nullptr, log->Path());
    EXPECT_FALSE(log->Close());
    VLog::SetLog(log);
    StartCapture();
    VLog::Trace("still here\n");
    EXPECT_EQ("still here\n", StopCapture());
    VLog::SetLog(nullptr);
    log->Release();
}

TEST_F(LogFile, PathsUpToTheBufferOpenLongerOnesAreRefused)
{
    TempFolder folder;
    const std::string prefix = folder.Path() + "/";
    // Fills the name up so that the whole path has 259 characters, 260 with its terminator; the
    // other path has one more. With a prefix of 40 that is 219 and 220 letters. The prefix must
    // not be longer than 259, or the unsigned subtraction wraps.
    const std::string fits = prefix + std::string(259 - prefix.size(), 'f');
    const std::string tooLong = prefix + std::string(260 - prefix.size(), 'f');
    VLogFile* log = new VLogFile();
    // Cut to 259 characters, the longer path would name the file that fits.
    EXPECT_FALSE(log->Open(tooLong.c_str()));
    EXPECT_FALSE(log->IsOpen());
    // The refused Open must not have created the file under the shortened name either.
    EXPECT_NE(0, ::access(fits.c_str(), F_OK));
    EXPECT_TRUE(log->Open(fits.c_str()));
    EXPECT_STREQ(fits.c_str(), log->Path());
    log->Release();
}

TEST_F(LogFile, ShutdownWithoutAWriterThreadReportsAndSucceeds)
{
    // This log is not installed as the default one, so the report of its shut-down goes through
    // the default log to standard error.
    VLogFile* log = new VLogFile();
    StartCapture();
    EXPECT_TRUE(log->ShutdownLoggingThread());
    const std::vector<std::string> lines = Lines(StopCapture());
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ("[ ShutdownLoggingThread - START ]", lines[0]);
    EXPECT_EQ(" Writing thread handle exists?: NO", lines[1]);
    EXPECT_EQ(" Writing thread is running?     NO", lines[2]);
    EXPECT_EQ(" Writing thread can continue?   YES", lines[3]);
    EXPECT_TRUE(Matches(lines[4], std::string("\\[ ShutdownLoggingThread - END \\] ") + kSeconds));
    log->Release();
}

// A log file with the writer thread that the library leaves to its users.
class ThreadedLogFile : public VLogFile
{
public:
    explicit ThreadedLogFile(const char* path) : VLogFile(path) {}

    // Returns the thread with a reference for the caller, who joins it.
    VThread* StartWriter()
    {
        m_lineQueue = new VObjectRingBufferTmpl<VString>(64);
        m_bMayContinue = true;
        // Both flags are up before the thread exists: a writer that found the first one down would
        // leave its loop at once, and callers may ask whether it is running as soon as StartWriter
        // returns.
        m_bThreadIsRunning = true;
        // The thread sees only the log file's own parts, which outlive this
        // subclass's part when the log is destroyed.
        WriterState* state = new WriterState{&m_bMayContinue, &m_bThreadIsRunning, m_lineQueue,
                                             m_lineSemaphore, m_shutdownSemaphore, m_file};
        m_writingThread = VThread::StartThread(&ThreadedLogFile::Writer, state, "writer");
        // The log keeps one reference and gives it up during shut-down. This second one lets the
        // caller still join the thread after that, or after the log is gone.
        if (m_writingThread != nullptr)
            m_writingThread->Retain();
        return m_writingThread;
    }
    void Flush() { std::fflush(m_file); }
    bool HasWriter() const { return m_writingThread != nullptr; }

private:
    // The writer's own copy of the pointers it needs. Writer deletes the struct, but the objects
    // behind the pointers belong to the log and have to last until running goes down.
    struct WriterState {
        std::atomic<bool>* mayContinue;
        std::atomic<bool>* running;
        VObjectRingBufferTmpl<VString>* queue;
        VSemaphore* lines;
        VSemaphore* shutdown;
        FILE* file;

        void WriteQueuedLines()
        {
            VString* line = nullptr;
            // Empties the queue completely, so one wake-up may serve several lines. Each popped
            // line comes with a reference, which is released once the text is written.
            while (queue->Pop(&line)) {
                std::fputs(line->Buffer(), file);
                line->Release();
            }
        }
    };

    static void* Writer(void* arg)
    {
        WriterState* state = static_cast<WriterState*>(arg);
        while (state->mayContinue->load()) {
            // The result of the wait is not looked at: the queue is emptied either way, and an
            // empty queue does no harm.
            state->lines->WaitForSemaphore(20);
            state->WriteQueuedLines();
        }
        // Takes the lines that were queued after the last pass through the loop and before the
        // flag was seen down. Without it they would be lost.
        state->WriteQueuedLines();
        state->shutdown->ReleaseSemaphore(1);
        // The flag goes last: once it is down the log may be destroyed.
        std::atomic<bool>* running = state->running;
        // The address of the flag was copied out first, because the struct that held it ends here.
        delete state;
        running->store(false);
        return nullptr;
    }
};

TEST_F(LogFile, WriterThreadTakesQueuedLinesAndShutsDown)
{
    TempFolder folder;
    const std::string path = folder.File("threaded.log");
    ThreadedLogFile* log = new ThreadedLogFile(path.c_str());
    VThread* writer = log->StartWriter();
    ASSERT_NE(nullptr, writer);
    EXPECT_TRUE(log->IsLoggingThreadRunning());
    for (int i = 0; i < 20; ++i) {
        VString line;
        line.Format("queued %d\n", i);
        log->AddString(line.Buffer());
    }

    StartCapture();
    EXPECT_TRUE(log->ShutdownLoggingThread());
    const std::string report = StopCapture();
    EXPECT_FALSE(log->IsLoggingThreadRunning());
    EXPECT_FALSE(log->HasWriter());
    // The log has already let go of the thread, so this works on the reference that StartWriter
    // handed out.
    writer->Join();
    writer->Release();

    // After shut-down, lines go straight to the file, after the queued ones.
    log->AddString("direct\n");
    log->Flush();
    const std::vector<std::string> lines = Lines(ReadWholeFile(path));
    // The date line, 20 queued lines and the direct one. The date line is also why queued line i
    // stands at index i + 1.
    ASSERT_EQ(22u, lines.size());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ("queued " + std::to_string(i), lines[i + 1]);
    EXPECT_EQ("direct", lines[21]);

    const std::vector<std::string> reportLines = Lines(report);
    // The first ten lines have fixed places. How often the shut-down waits depends on timing, so
    // later lines are searched for in the whole report instead of by index.
    ASSERT_GE(reportLines.size(), 14u) << report;
    EXPECT_EQ(" Writing thread handle exists?: YES", reportLines[1]);
    EXPECT_EQ(" Writing thread is running?     YES", reportLines[2]);
    EXPECT_EQ(" Writing thread can continue?   YES", reportLines[3]);
    EXPECT_EQ(" Signalling logging thread to die...", reportLines[4]);
    EXPECT_EQ(" Semaphoring logging thread to die...", reportLines[5]);
    EXPECT_EQ(" Setting logging thread priority to high...", reportLines[6]);
    EXPECT_EQ(" Checking outstanding lines...", reportLines[7]);
    // The writer may have taken some or all of the lines by now, so any number is accepted.
    EXPECT_TRUE(Matches(reportLines[8], " Outstanding lines are: [0-9]+")) << reportLines[8];
    EXPECT_EQ(" waiting for shutdown semaphore...(0/25)", reportLines[9]);
    EXPECT_NE(std::string::npos, report.find(" Logging thread has been shutdown safely\n"));
    EXPECT_NE(std::string::npos, report.find(" Unregistering logging thread...\n Releasing logging thread...\n"));
    EXPECT_EQ(std::string::npos, report.find("WARNING"));
    log->Release();
}

TEST_F(LogFile, DestroyingALogFileShutsItsWriterDownAndKeepsItsLines)
{
    TempFolder folder;
    const std::string path = folder.File("destroyed.log");
    ThreadedLogFile* log = new ThreadedLogFile(path.c_str());
    VThread* writer = log->StartWriter();
    ASSERT_NE(nullptr, writer);
    log->AddString("last words\n");
    StartCapture();
    // The log was never installed, so this drops its last reference and the destructor has to run
    // the shut-down. There is no Flush here: the queued line has to be in the file once the log is
    // gone.
    log->Release();
    const std::string report = StopCapture();
    writer->Join();
    writer->Release();
    EXPECT_NE(std::string::npos, report.find("Logging thread has been shutdown safely")) << report;
    const std::vector<std::string> lines = Lines(ReadWholeFile(path));
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("last words", lines[1]);
}

} // namespace

} // namespace LogTests_
