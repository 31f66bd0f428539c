/*
 * Checks how an exception describes itself, what making or copying one does to the log and to a
 * global flag, and how an exception and the current log file are turned into an email report. The
 * product name, destination, reporting switch, flag and log are static state shared by the tests,
 * so the fixture resets the exception settings before and after each one. A report is built only
 * once reporting is switched on and a destination is set. Tests that check exact log output start
 * the capture just before the step that should write, since making an exception already logs a
 * line.
 */
#include "LogTestSupport.h"

#include "VFoundation/VEmail.h"
#include "VFoundation/VException.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VLogFile.h"
#include "VFoundation/VString.h"

#include "TestProbes.h"

#include <gtest/gtest.h>

#include <string>

namespace ExceptionTests_ {

using logtest::LogFixture;
using logtest::ReadWholeFile;
using logtest::TempFolder;

namespace {

// Stands in as the object that raised an exception; its class name is what a description shows as
// the source in place of "Unknown".
V_TEST_PROBE_CLASS(ExceptionSource)

std::string DescriptionOf(const VException& exception)
{
    return exception.Description().Buffer();
}

// Gives each test exception settings that are switched off and empty, whatever ran before it.
class Exceptions : public LogFixture
{
protected:
    void SetUp() override
    {
        LogFixture::SetUp();
        // The name and the destination keep the first value they are given, so without this reset
        // a value from an earlier test would win over the one set here.
        VException::UninitializeClass();
        VExceptionManager::SetExceptionReportingEnabled(false);
    }
    void TearDown() override
    {
        VException::UninitializeClass();
        VExceptionManager::SetExceptionReportingEnabled(false);
        // Making an exception raises this flag and it stays up until cleared, so it is lowered
        // here for the tests that follow. The base fixture is torn down last, in the reverse order
        // of SetUp.
        VExceptionManager::SetExceptionHasOccured(false);
        LogFixture::TearDown();
    }

    // Passing null leaves that setting unset, which lets a test ask for a report without a product
    // name.
    void EnableReports(const char* destination, const char* product)
    {
        VExceptionManager::SetExceptionReportingEnabled(true);
        if (destination != nullptr)
            VException::SetExceptionEmailDestination(VString(destination));
        if (product != nullptr)
            VException::SetProductName(VString(product));
    }
};

// A log file whose buffered lines the test can push to disk.
class FlushableLogFile : public VLogFile
{
public:
    explicit FlushableLogFile(const char* path) : VLogFile(path) {}
    // The tests read the file back by its path, which does not show lines still waiting in the
    // stream's buffer.
    void Flush() { std::fflush(m_file); }
};

TEST_F(Exceptions, DescriptionNamesCodeSourceTextAndStage)
{
    ExceptionSource source;
    // Codes 1 to 7 have texts of their own and others fall back to "Unrecognized exception", which
    // is not the same as code 4, "Unknown exception". A stage of -1 means none and is left out,
    // while 0 is a real stage and is shown. The stage follows the closing quote without a space. A
    // null text is treated as an empty one.
    struct Case {
        int code;
        const VObject* source;
        const char* text;
        int stage;
        const char* expected;
    } cases[] = {
        {1, nullptr, "a", -1, "VException: id: \"Out of memory exception\"  src:\"Unknown\"  descr: \"a\""},
        {2, nullptr, "a", -1, "VException: id: \"Null pointer exception\"  src:\"Unknown\"  descr: \"a\""},
        {3, nullptr, "a", -1, "VException: id: \"Error creating a VObject\"  src:\"Unknown\"  descr: \"a\""},
        {4, nullptr, "a", -1, "VException: id: \"Unknown exception\"  src:\"Unknown\"  descr: \"a\""},
        {5, nullptr, "a", -1, "VException: id: \"File not found\"  src:\"Unknown\"  descr: \"a\""},
        {6, nullptr, "a", -1, "VException: id: \"File not readable\"  src:\"Unknown\"  descr: \"a\""},
        {7, nullptr, "a", -1, "VException: id: \"File not writeable\"  src:\"Unknown\"  descr: \"a\""},
        {0, nullptr, "a", -1, "VException: id: \"Unrecognized exception\"  src:\"Unknown\"  descr: \"a\""},
        {-3, nullptr, "a", -1, "VException: id: \"Unrecognized exception\"  src:\"Unknown\"  descr: \"a\""},
        {9, nullptr, "x", -1, "VException: id: \"Unrecognized exception\"  src:\"Unknown\"  descr: \"x\""},
        {9, nullptr, "x", 3, "VException: id: \"Unrecognized exception\"  src:\"Unknown\"  descr: \"x\"stage: 3"},
        {9, nullptr, "x", 0, "VException: id: \"Unrecognized exception\"  src:\"Unknown\"  descr: \"x\"stage: 0"},
        {5, &source, "path", -1, "VException: id: \"File not found\"  src:\"ExceptionSource\"  descr: \"path\""},
        {2, nullptr, nullptr, -1, "VException: id: \"Null pointer exception\"  src:\"Unknown\"  descr: \"\""},
    };
    for (const Case& c : cases) {
        VException exception(c.code, c.source, c.text, c.stage);
        EXPECT_EQ(c.expected, DescriptionOf(exception)) << "code " << c.code << " stage " << c.stage;
        EXPECT_EQ(c.code, exception.Code());
        EXPECT_EQ(c.stage, exception.Stage());
        EXPECT_EQ(c.source, exception.Source());
        EXPECT_STREQ(c.text != nullptr ? c.text : "", exception.DescriptionText().Buffer());
        EXPECT_STREQ("", exception.StackTrace().Buffer());
    }
}

TEST_F(Exceptions, DescriptionOutlivesItsSource)
{
    ExceptionSource* source = new ExceptionSource();
    VException exception(6, source, "gone", -1);
    // The test gives up its reference before the description is asked for, and the copy is made
    // after that. Both must work from a source name recorded when the exception was made.
    source->Release();
    VException copy(exception);
    EXPECT_EQ("VException: id: \"File not readable\"  src:\"ExceptionSource\"  descr: \"gone\"", DescriptionOf(copy));
}

TEST_F(Exceptions, StackTraceGrowsOneLinePerCatchSite)
{
    VException exception(4, nullptr, "x", -1);
    // Calls are appended in order, one line each, and a stage of -1 leaves out the bracketed part.
    // The copy has to carry the lines gathered so far.
    exception.AppendStackTrace("Process", -1);
    exception.AppendStackTrace("Run", 2);
    EXPECT_STREQ("Process()\nRun() [stage: 2]\n", exception.StackTrace().Buffer());
    VException copy(exception);
    EXPECT_STREQ("Process()\nRun() [stage: 2]\n", copy.StackTrace().Buffer());
}

TEST_F(Exceptions, MakingOrCopyingSetsTheFlagAndLogsOneLine)
{
    const std::string line =
        "VException: id: \"Null pointer exception\"  src:\"Unknown\"  descr: \"made\"stage: 1\n";
    StartCapture();
    VException exception(2, nullptr, "made", 1);
    EXPECT_TRUE(VExceptionManager::ExceptionHasOccured());
    EXPECT_EQ(line, StopCapture());

    // The flag is lowered again so that the next check shows the copy raising it and not the
    // original.
    VExceptionManager::SetExceptionHasOccured(false);
    StartCapture();
    VException copy(exception);
    EXPECT_TRUE(VExceptionManager::ExceptionHasOccured());
    EXPECT_EQ(line, StopCapture());

    // Inside a context the line is not indented: it is an object trace.
    VLog::StartLoggingContext("Ctx");
    StartCapture();
    VException inside(2, nullptr, "made", 1);
    EXPECT_EQ(line, StopCapture());
    // The logging context is shared state and would otherwise stay open for the tests that follow.
    VLog::EndLoggingContext();
}

TEST_F(Exceptions, ByValueCatchLogsOnceMore)
{
    // The capture starts before the throw, so it holds the line from making the exception as well
    // as those from copying it. That gives two lines, or three if the throw itself makes a copy.
    StartCapture();
    try {
        throw VException(7, nullptr, "w", -1);
    } catch (const VException& caught) {
        VException byValue(caught);
        EXPECT_EQ(7, byValue.Code());
    }
    const std::string text = StopCapture();
    const std::string line = "VException: id: \"File not writeable\"  src:\"Unknown\"  descr: \"w\"\n";
    // The throw may or may not copy; the explicit copy always adds one.
    EXPECT_TRUE(text == line + line || text == line + line + line) << text;
}

TEST_F(Exceptions, DuringStartUpNothingIsLoggedButTheFlagIsSet)
{
    VLog::ms_bInStartup.store(true);
    StartCapture();
    VException exception(1, nullptr, "early", -1);
    EXPECT_EQ("", StopCapture());
    EXPECT_TRUE(VExceptionManager::ExceptionHasOccured());
    VLog::SetSafeStartup();
}

// A second call to either setter is ignored without an error; only UninitializeClass clears the
// values, after which both getters return null.
TEST_F(Exceptions, ProductNameAndDestinationAreSetOnce)
{
    VException::SetProductName(VString("First"));
    VException::SetProductName(VString("Second"));
    VException::SetExceptionEmailDestination(VString("a@example.org"));
    VException::SetExceptionEmailDestination(VString("b@example.org"));
    ASSERT_NE(nullptr, VException::ProductName());
    EXPECT_STREQ("First", VException::ProductName()->Buffer());
    EXPECT_STREQ("a@example.org", VException::ExceptionEmailDestination()->Buffer());
    VException::UninitializeClass();
    EXPECT_EQ(nullptr, VException::ProductName());
    EXPECT_EQ(nullptr, VException::ExceptionEmailDestination());
}

TEST_F(Exceptions, ReportDoesNothingWhenOffOrWithoutDestination)
{
    struct Case {
        bool enabled;
        const char* destination;
    } cases[] = {{false, "dev@example.org"}, {true, nullptr}, {true, ""}};
    // Made before the capture starts, so its own log line does not count against the silence
    // expected below.
    VException exception(4, nullptr, "quiet", -1);
    for (const Case& c : cases) {
        // The destination can be set only once, so each pass has to clear it; otherwise the
        // address from the first case would still be there in the other two.
        VException::UninitializeClass();
        VExceptionManager::SetExceptionReportingEnabled(c.enabled);
        if (c.destination != nullptr)
            VException::SetExceptionEmailDestination(VString(c.destination));
        VFoundation::SEmailDescription report;
        StartCapture();
        VExceptionManager::ReportException(exception);
        EXPECT_FALSE(VExceptionManager::BuildExceptionReport(exception, report));
        EXPECT_EQ("", StopCapture()) << c.enabled << " " << (c.destination ? c.destination : "null");
        // A refused build must leave the caller's description untouched as well as return false.
        EXPECT_EQ(0u, report.m_message.Length());
    }
}

TEST_F(Exceptions, ReportLogsItsIntentAndDoesNotThrow)
{
    EnableReports("dev@example.org", "Brontel");
    // Made ahead of the capture, so the announcement is the only text the comparison has to match.
    VException exception(4, nullptr, "loud", -1);
    StartCapture();
    EXPECT_NO_THROW(VExceptionManager::ReportException(exception));
    EXPECT_EQ("Nimvar has detected an Exception! Generating an email report to send to the Orvandel "
              "developers...\n",
              StopCapture());
}

TEST_F(Exceptions, ReportTextWithoutALogFile)
{
    EnableReports("dev@example.org", "Brontel");
    VException exception(5, nullptr, "missing.kit", -1);
    exception.AppendStackTrace("Load", 1);
    VFoundation::SEmailDescription report;
    // Set to true beforehand so that finding it false afterwards proves the build writes this
    // field itself.
    report.m_bFlag = true;
    ASSERT_TRUE(VExceptionManager::BuildExceptionReport(exception, report));
    EXPECT_STREQ("dev@example.org", report.m_recipientAddress.Buffer());
    EXPECT_STREQ("Brontel Developer", report.m_recipientName.Buffer());
    EXPECT_STREQ("[Brontel Exception Report]", report.m_subject.Buffer());
    // The stack trace ends with its own line feed, which explains the three in a row before the
    // description. No log file is in use, so the message stops right after the log heading.
    EXPECT_EQ(std::string("EXCEPTION in Brontel!\n\nStack trace:\n\nLoad() [stage: 1]\n\n\nDescription:\n\n") +
                  DescriptionOf(exception) + "\n\nLog file:\n\n",
              report.m_message.Buffer());
    EXPECT_FALSE(report.m_bFlag);
    EXPECT_EQ(0, report.m_attachments.Count());
    // Sending returns false here although the build succeeded: a true result from
    // BuildExceptionReport says only that the text was put together.
    EXPECT_FALSE(VEmail::SendEmail(report));
}

TEST_F(Exceptions, ReportWithoutAProductNameSaysOrvandel)
{
    EnableReports("dev@example.org", nullptr);
    VException exception(4, nullptr, "", -1);
    VFoundation::SEmailDescription report;
    ASSERT_TRUE(VExceptionManager::BuildExceptionReport(exception, report));
    EXPECT_STREQ("Orvandel Developer", report.m_recipientName.Buffer());
    EXPECT_STREQ("[Orvandel Exception Report]", report.m_subject.Buffer());
    // Searching backwards from position 0 can match only at the very start, so this is a test of
    // how the message begins.
    EXPECT_EQ(0, std::string(report.m_message.Buffer()).rfind("EXCEPTION in Orvandel!\n", 0));
}

// The log part of a report: the whole log file up to 65536 bytes, else its
// first and last 32768 characters around a marker.
class ReportLogPart : public Exceptions, public ::testing::WithParamInterface<size_t>
{
};

TEST_P(ReportLogPart, HoldsTheWholeFileOrItsHeadAndTail)
{
    // The parameter is the exact size the log file must have when the report is built; the steps
    // below fill it up to that size and check it.
    const size_t fileSize = GetParam();
    TempFolder folder;
    const std::string path = folder.File("report.log");
    FlushableLogFile* log = new FlushableLogFile(path.c_str());
    ASSERT_TRUE(log->IsOpen());
    VLog::SetLog(log);
    // The log goes on being used through this pointer, which relies on VLog holding its own
    // reference from SetLog until the log is replaced at the end.
    log->Release();
    // Made first: its own trace line goes into the file too.
    VException exception(4, nullptr, "big log", -1);
    log->Flush();
    const size_t dateLineSize = ReadWholeFile(path).size();
    // The file already holds the lines written so far. They must be shorter than the wanted size,
    // or there would be nothing left to fill.
    ASSERT_LT(dateLineSize, fileSize);

    // Recognisable text: each position's character is set by its index.
    std::string filler;
    // The index is the position in the whole file, not in the filler. Positions 0, 1 and 2 would
    // give a, h and o, and neighbouring characters always differ, so a cut that is off by one
    // shows up in the comparison.
    for (size_t i = dateLineSize; i < fileSize; ++i)
        filler.push_back(static_cast<char>('a' + (i * 7) % 26));
    // The text goes in as pieces of at most 1000 characters. The size check below also proves that
    // AddString adds nothing of its own, such as a line feed.
    for (size_t offset = 0; offset < filler.size(); offset += 1000)
        log->AddString(filler.substr(offset, 1000).c_str());
    log->Flush();
    const std::string file = ReadWholeFile(path);
    ASSERT_EQ(fileSize, file.size());

    EnableReports("dev@example.org", "Brontel");
    VFoundation::SEmailDescription report;
    ASSERT_TRUE(VExceptionManager::BuildExceptionReport(exception, report));
    const std::string message = report.m_message.Buffer();
    const std::string marker = "\n\nLog file:\n\n";
    const size_t at = message.find(marker);
    ASSERT_NE(std::string::npos, at);
    const std::string logPart = message.substr(at + marker.size());

    if (fileSize <= 65536) {
        EXPECT_EQ(file, logPart);
    } else {
        // At 65537 bytes the head ends at position 32767 and the tail starts at 32769, so exactly
        // one character is dropped and the marker stands in its place. At 100000 bytes the tail
        // starts at 67232.
        EXPECT_EQ(file.substr(0, 32768) + "\n\n...(Logfile contents too long, cut)...\n\n" +
                      file.substr(file.size() - 32768),
                  logPart);
    }
    // Detaches the log from VLog before the temporary folder goes out of scope.
    VLog::SetLog(nullptr);
}

// 65536 is the largest size still quoted whole and 65537 the smallest that is cut, so the pair
// pins down the limit.
INSTANTIATE_TEST_SUITE_P(Sizes, ReportLogPart, ::testing::Values(size_t(1000), size_t(65536), size_t(65537),
                                                                  size_t(100000)));

TEST_F(Exceptions, ReportOfAVanishedLogFileHasNoLogPart)
{
    TempFolder folder;
    const std::string path = folder.File("vanished.log");
    VLogFile* log = new VLogFile(path.c_str());
    VLog::SetLog(log);
    log->Release();
    // The file's name is removed while its log is still the current one, so the report has a log
    // to ask for but no file to read at that path.
    std::remove(path.c_str());

    EnableReports("dev@example.org", "Brontel");
    VException exception(4, nullptr, "no log", -1);
    VFoundation::SEmailDescription report;
    ASSERT_TRUE(VExceptionManager::BuildExceptionReport(exception, report));
    const std::string message = report.m_message.Buffer();
    // The last occurrence of the heading must start exactly its own length before the end, meaning
    // that nothing follows it.
    EXPECT_EQ(message.size() - std::string("\n\nLog file:\n\n").size(), message.rfind("\n\nLog file:\n\n"));
    EXPECT_NO_THROW(VExceptionManager::ReportException(exception));
    VLog::SetLog(nullptr);
}

} // namespace

} // namespace ExceptionTests_
