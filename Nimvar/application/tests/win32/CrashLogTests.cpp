// The crash guard and its crash files: a fault leaving a guarded entry in a
// child run of this program leaves one module log and one minidump in the
// documents folder and still reaches the child's outer handler; later faults
// and those handled inside the entry write nothing. Then the start-up offer
// of unreported logs: the question, copying to the desktop and marking.

#include "ChildRunWin32.h"
#include "FakeShell.h"
#include "TraceFixture.h"
#include "../ScriptedDialogs.h"

#include "application/VApplication.h"
#include "application/VDialogBackEnd.h"
#include "application/VExceptionHandler.h"

#include "VFoundation/VFileManager.h"
#include "VFoundation/VHostInfo.h"

#include <gtest/gtest.h>

#include <excpt.h>
#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace CrashLogTests {

using win32apptest::ChildRun;
using win32apptest::FakeShell;
using win32filetest::Narrow;
using win32filetest::ReadWholeFile;
using win32filetest::TempFolder;
using win32filetest::Wide;

namespace {

// The child reads its documents folder from here.
constexpr wchar_t kDocumentsVariable[] = L"BRONTEL_CRASH_TEST_DOCUMENTS";

// 3 May 2011 14:25:07, a second later at each further reading, and the
// executable's path unless it is unreadable.
class FixedSystem : public VApplication::IExceptionHandlerSystem
{
public:
    explicit FixedSystem(bool pathReadable)
        : m_pathReadable(pathReadable)
    {
        // The module under test gets a plain pointer to this object, and the destructor sets it
        // back to null. It must therefore outlive each guarded call or crash-log check that may
        // ask it for a path or a time, and two at once would not nest: the inner one's end leaves
        // null behind.
        VApplication::VExceptionHandler_SetSystem(this);
    }
    ~FixedSystem() override { VApplication::VExceptionHandler_SetSystem(nullptr); }
    FixedSystem(const FixedSystem&) = delete;
    FixedSystem& operator=(const FixedSystem&) = delete;

    unsigned ExecutablePath(wchar_t* path, unsigned capacity) override
    {
        // Zero is the answer for a path that cannot be read; the crash files are then named
        // "Unknown" instead of after the executable.
        if (!m_pathReadable)
            return 0;
        const DWORD length = ::GetModuleFileNameW(nullptr, path, capacity);
        // GetModuleFileNameW cuts a path that does not fit and returns the full capacity, so a
        // length equal to capacity is reported like a failure rather than passing on half a path.
        return length < capacity ? length : 0;
    }
    void LocalTime(SYSTEMTIME& time) override
    {
        // Clears the milliseconds too, which are not set below.
        time = SYSTEMTIME();
        time.wYear = 2011;
        time.wMonth = 5;
        time.wDay = 3;
        time.wDayOfWeek = 2;
        time.wHour = 14;
        time.wMinute = 25;
        // The first reading gives second 7, the next 8, so files written with a later reading
        // would show it in their names. Nothing carries over into the minute: the 54th reading
        // would give second 60.
        time.wSecond = static_cast<WORD>(7 + m_readings++);
    }

private:
    bool m_pathReadable;
    int m_readings = 0;
};

// Defines the guarded entry the tests call: RunGuarded takes a body and its argument and hands
// back the body's result when the body returns.
V_CRASH_GUARD(RunGuarded, L"CrashLogTests")

intptr_t WriteThroughNull(void*)
{
    *static_cast<volatile int*>(nullptr) = 1;
    // Satisfies the signature. The volatile write above may not be dropped by the compiler, and
    // resuming after it would run the same write and fault again, which is why the case that goes
    // on after a fault uses RaiseAccessViolation instead.
    return 0;
}

// A fault the outer handler may resume from.
intptr_t RaiseAccessViolation(void*)
{
    ::RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
    // Flags of 0 make the exception continuable: when the outer handler resumes it, RaiseException
    // returns and this line ends the body normally, so RunGuarded comes back to the child case.
    return 0;
}

// The body's own frame-based handler takes the fault.
extern "C" {
// The __try1 macro names its handler inside assembly text. C linkage keeps that name unmangled,
// and the used attribute keeps a function that no C++ code refers to from being discarded.
__attribute__((used)) static long CrashLogTests_TakeFault(_EXCEPTION_POINTERS*, void*)
{
    // Tells the system to unwind to the __except1 mark, so the search ends here and the fault does
    // not leave the guarded entry.
    return EXCEPTION_EXECUTE_HANDLER;
}
}
// Volatile, because the compiler knows nothing of the jump from the faulting call to __except1 and
// could otherwise merge or drop the two writes around it.
volatile bool s_faultTaken = false;
// Must not be inlined: the handler is registered for this function's own frame, and the macros'
// assembly belongs in one place.
__attribute__((noinline)) void FaultUnderOwnHandler()
{
    // Reading the target from a volatile pointer keeps the compiler from seeing through the call,
    // so the fault happens in a real callee between the two marks.
    intptr_t (*volatile fault)(void*) = WriteThroughNull;
    // Set before the call and cleared after it. A fault jumps past the clearing line, leaving true
    // and a result of 1 from FaultHandledInside; a call that returned would leave false and 0.
    s_faultTaken = true;
    __try1(CrashLogTests_TakeFault) fault(nullptr);
    s_faultTaken = false;
    __except1
}

intptr_t FaultHandledInside(void*)
{
    FaultUnderOwnHandler();
    return s_faultTaken ? 1 : 0;
}

// Returns 1 on success as FaultHandledInside does, so one loop can check both bodies.
intptr_t ExceptionHandledInside(void*)
{
    try {
        throw std::runtime_error("handled");
    } catch (const std::runtime_error&) {
        return 1;
    }
}

// The child's outer handler: resumes the first (continuable) exception when
// asked to, and ends the process with the code of the one after.
int s_outerHandlerResumes = 0;
LONG WINAPI OuterHandler(EXCEPTION_POINTERS* exception)
{
    // With a count of 1, the first exception takes this branch and resumes, and the second finds 0
    // and ends the process. With 0, the first one ends it. The count must be set before the
    // guarded call.
    if (s_outerHandlerResumes > 0) {
        --s_outerHandlerResumes;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    ::TerminateProcess(::GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    // TerminateProcess on the own process does not come back; the return is there for the
    // signature.
    return EXCEPTION_CONTINUE_SEARCH;
}

std::string ChildDocuments()
{
    wchar_t folder[MAX_PATH + 1] = {0};
    // The result is 0 when the variable is missing, and the size needed when the buffer is too
    // small. With MAX_PATH at 260, a path of 300 characters gives 301, which the check below turns
    // into an empty text instead of reading an unfilled buffer.
    const DWORD length = ::GetEnvironmentVariableW(kDocumentsVariable, folder, MAX_PATH + 1);
    return length > 0 && length <= MAX_PATH ? Narrow(folder) : std::string();
}

std::wstring ExecutablePath()
{
    wchar_t program[MAX_PATH + 1] = {0};
    ::GetModuleFileNameW(nullptr, program, MAX_PATH + 1);
    return program;
}

// This program again, running one disabled child case with the documents
// folder in the environment. A guard against a hung child, not a measure: a
// minidump takes seconds.
ChildRun RunChild(const char* childCase, const std::string& documents)
{
    // The filter must match the case name with its DISABLED_ prefix: "FaultOnce" becomes
    // "CrashGuardChild.DISABLED_FaultOnce". The limit is five minutes.
    return win32apptest::RunChildCase(Narrow(ExecutablePath()), std::string("CrashGuardChild.DISABLED_") + childCase,
                                      kDocumentsVariable, Wide(documents), 300000);
}

// The names in the folder, sorted; empty when it does not exist.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileW((Wide(folder) + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    // The first entry was already delivered by FindFirstFileW, so the body runs before asking for
    // the next.
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(Narrow(name));
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    // The order of a directory listing depends on the file system; sorting lets tests compare
    // whole lists, with .dmp ahead of .txt for the same stem.
    std::sort(names.begin(), names.end());
    return names;
}

std::string CrashFolder(const std::string& documents)
{
    return documents + "\\Orvandel\\Crash Logs";
}

std::string ExecutableName()
{
    // For "C:\bin\AppTests.exe" the last backslash is at 6, so the text from 7 is "AppTests.exe",
    // and cutting at the last dot leaves "AppTests".
    std::wstring name = ExecutablePath();
    name = name.substr(name.rfind(L'\\') + 1);
    return Narrow(name.substr(0, name.rfind(L'.')));
}

// Little-endian UTF-16 bytes as text.
std::wstring FromUTF16LE(const std::string& bytes)
{
    std::wstring text;
    // The casts to unsigned char stop sign extension: bytes FC 00 give 0x00FC, where a signed FC
    // would fill the upper bits with ones. An odd last byte is dropped, so the caller checks for
    // an even size first.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return text;
}

// The text cut into lines at CR LF; false when a line break is anything else.
bool SplitLines(const std::wstring& text, std::vector<std::wstring>& lines)
{
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // "a\r\n\r\nb" yields "a" and "", then returns false because "b" has no line break. The
        // extra step over the LF matters: the next pass would otherwise take it for a lone one.
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
            lines.push_back(text.substr(start, i - start));
            start = i + 2;
            ++i;
        } else if (text[i] == L'\r' || text[i] == L'\n') {
            return false;
        }
    }
    return start == text.size();
}

} // namespace

// The cases the parent runs in a child process; they never pass on their own.
TEST(CrashGuardChild, DISABLED_FaultOnce)
{
    // The fakes must be in place before the fault, since the crash files are written while it is
    // being handled. The child ends in OuterHandler, so their destructors do not run when all goes
    // well.
    FakeShell shell({{CSIDL_PERSONAL, ChildDocuments()}});
    FixedSystem system(true);
    ::SetUnhandledExceptionFilter(OuterHandler);
    RunGuarded(WriteThroughNull, nullptr);
    ADD_FAILURE() << "the fault came back";
}

TEST(CrashGuardChild, DISABLED_FaultTwiceWithoutHostPath)
{
    FakeShell shell({{CSIDL_PERSONAL, ChildDocuments()}});
    FixedSystem system(false);
    ::SetUnhandledExceptionFilter(OuterHandler);
    // The first fault is resumed, so the first RunGuarded returns and the second one is reached;
    // its fault finds the count at 0 and ends the child.
    s_outerHandlerResumes = 1;
    RunGuarded(RaiseAccessViolation, nullptr);
    RunGuarded(WriteThroughNull, nullptr);
    ADD_FAILURE() << "the fault came back";
}

class CrashGuard : public win32apptest::TraceFixture
{
};

TEST_F(CrashGuard, AFaultLeavingTheEntryWritesTheModuleLogAndDumpThenGoesOn)
{
    TempFolder documents;
    ASSERT_FALSE(documents.Path().empty());
    const ChildRun run = RunChild("FaultOnce", documents.Path());
    ASSERT_TRUE(run.finished);
    // The code was set by OuterHandler, so this also proves that the guard passed the fault on
    // after writing its files.
    EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), run.exitCode);

    const std::string stem = "2011.05.03 1425_07 " + ExecutableName() + " Crash";
    const std::string folder = CrashFolder(documents.Path());
    // Comparing the full listing also rules out stray files, and both names carry second 07, the
    // first clock reading.
    ASSERT_EQ((std::vector<std::string>{stem + ".dmp", stem + ".txt"}), Names(folder));
    // A minidump starts with the signature "MDMP".
    EXPECT_EQ("MDMP", ReadWholeFile(folder + "\\" + stem + ".dmp").substr(0, 4));

    const std::string bytes = ReadWholeFile(folder + "\\" + stem + ".txt");
    ASSERT_EQ(0u, bytes.size() % 2);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_FALSE(bytes[0] == '\xFF' && bytes[1] == '\xFE') << "byte-order mark";
    const std::wstring text = FromUTF16LE(bytes);
    // The leading CR LF is the empty line before the end line, so the text contributes two lines
    // to the count below.
    const std::wstring end = L"\r\n===== [end of Crash.txt] =====\r\n";
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(end, text.substr(text.size() - end.size()));
    std::vector<std::wstring> lines;
    ASSERT_TRUE(SplitLines(text, lines)) << "a line ends other than with CR LF";
    // The module blocks, then an empty line and the end line.
    ASSERT_GE(lines.size(), 2u + 7u);
    // Seven lines a module plus the two at the end: three modules make 23 lines, and (23 - 2) / 7
    // = 3.
    ASSERT_EQ(0u, (lines.size() - 2) % 7);

    // One pattern for each line of a block, in order; regex_match must cover the whole line. The
    // file time may be absent, and the seventh line is the empty one between blocks.
    const std::wregex shape[] = {
        std::wregex(L"Module [0-9]+"),
        std::wregex(L"[A-Za-z]:\\\\.+"),
        std::wregex(L"Image Base: 0x[0-9a-f]{16}  Image Size: 0x[0-9a-f]{8}"),
        std::wregex(L"Checksum:   0x[0-9a-f]{8}  Time Stamp: 0x[0-9a-f]{8}"),
        std::wregex(L"File Size:  [0-9 ]{10}  File Time:  ([0-9]{1,2}/[0-9]{1,2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2})?"),
        std::wregex(L"Version Information:"),
        std::wregex(L""),
    };
    const size_t modules = (lines.size() - 2) / 7;
    bool ownModuleListed = false;
    for (size_t m = 0; m < modules; ++m) {
        const std::wstring* block = &lines[m * 7];
        SCOPED_TRACE(Narrow(block[1]));
        EXPECT_EQ(L"Module " + std::to_wstring(m + 1), block[0]);
        for (int line = 0; line < 7; ++line)
            EXPECT_TRUE(std::regex_match(block[line], shape[line])) << Narrow(block[line]);
        const std::wstring own = ExecutablePath();
        // Windows paths ignore case, and the log may spell the path differently from this call.
        if (::_wcsicmp(block[1].c_str(), own.c_str()) == 0) {
            ownModuleListed = true;
            // The executable's base lies above 4 GiB, in all 64 bits.
            EXPECT_EQ(L"Image Base: 0x0000000140000000", block[2].substr(0, 30));
            WIN32_FILE_ATTRIBUTE_DATA facts;
            ASSERT_TRUE(::GetFileAttributesExW(own.c_str(), GetFileExInfoStandard, &facts));
            wchar_t size[32];
            // The size is left-aligned in ten columns: 1234567 is followed by three blanks. Label
            // and number take 12 + 10 = 22 characters, the part compared below.
            std::swprintf(size, 32, L"File Size:  %-10lu", static_cast<unsigned long>(facts.nFileSizeLow));
            EXPECT_EQ(size, block[4].substr(0, 22));
        }
    }
    // Without this, a log that left out the executable would skip the exact checks above and still
    // pass.
    EXPECT_TRUE(ownModuleListed);
    EXPECT_EQ(L"", lines[lines.size() - 2]);
}

TEST_F(CrashGuard, OnlyTheFirstCrashWritesAndAnUnreadableHostPathIsUnknown)
{
    TempFolder documents;
    ASSERT_FALSE(documents.Path().empty());
    // The first fault is resumed by the outer handler; the second ends the child.
    const ChildRun run = RunChild("FaultTwiceWithoutHostPath", documents.Path());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), run.exitCode);
    // A second pair would carry a later second, such as 08, and show up in this list.
    EXPECT_EQ((std::vector<std::string>{"2011.05.03 1425_07 Unknown Crash.dmp", "2011.05.03 1425_07 Unknown Crash.txt"}),
              Names(CrashFolder(documents.Path())));
}

TEST_F(CrashGuard, FaultsAndExceptionsHandledInsideTheEntryWriteNothing)
{
    TempFolder documents;
    ASSERT_FALSE(documents.Path().empty());
    // No child is needed here, as nothing is meant to leave the entry.
    FakeShell shell({{CSIDL_PERSONAL, documents.Path()}});
    FixedSystem system(true);
    const std::pair<const char*, intptr_t (*)(void*)> bodies[] = {
        {"fault", FaultHandledInside},
        {"C++ exception", ExceptionHandledInside},
    };
    for (const auto& body : bodies) {
        SCOPED_TRACE(body.first);
        EXPECT_EQ(1, RunGuarded(body.second, nullptr));
        // Looks at the documents folder itself, so even an empty crash folder created on the way
        // would fail.
        EXPECT_EQ(std::vector<std::string>(), Names(documents.Path()));
    }
}

// The texts of the alerts and questions shown.
std::vector<std::string> Asked(const dialogs::ScriptedDialogs& dialogs)
{
    std::vector<std::string> asked;
    for (const VApplication::SAlert& alert : dialogs.alerts)
        asked.push_back(alert.informativeText.Buffer());
    return asked;
}

// Button indices, as ScriptedDialogs hands them back for an alert.
constexpr int kYes = 0;
constexpr int kNo = 1;

// The 5 is the size of kNewLogs: dumps and texts are counted one by one, and the log already
// marked is left out.
const char* const kQuestion = "An Orvandel product crashed recently, creating 5 crash logs.  We'd appreciate it if you "
                              "would let us know - can we copy the crash logs to a folder on your desktop?";

// A documents folder holding an empty crash-log folder, and a desktop.
struct Folders
{
    Folders()
    {
        crashLogs = CrashFolder(documents.Path());
        // Failures are kept in a flag because gtest's ASSERT macros cannot be used in a
        // constructor; each test asserts it before going on.
        made = !documents.Path().empty() && !desktop.Path().empty() &&
               win32filetest::MakeFolder(documents.File("Orvandel")) && win32filetest::MakeFolder(crashLogs);
    }

    bool Write(const std::vector<std::string>& names) const
    {
        for (const std::string& name : names) {
            // Each file holds its own name, so a copy can later be checked for the right contents.
            if (!win32filetest::WriteWholeFile(crashLogs + "\\" + name, name))
                return false;
        }
        return true;
    }

    TempFolder documents;
    TempFolder desktop;
    std::string crashLogs;
    bool made = false;
};

class CrashLogOffer : public win32apptest::TraceFixture
{
};

// Three crashes, one log of which was offered before.
const std::vector<std::string> kNewLogs = {
    "2011.05.01 0900_01 Host Crash.dmp", "2011.05.01 0900_01 Host Crash.txt", "2011.05.02 1000_02 Host Crash.dmp",
    "2011.05.02 1000_02 Host Crash.txt", "2011.05.03 1425_07 Host Crash.dmp"};
// Belongs to the same crash as the last entry of kNewLogs, whose dump is still new: the mark
// counts for a single file, not for a crash.
const std::string kReportedLog = "2011.05.03 1425_07 Host Crash.ignore.txt";

std::vector<std::string> Marked(const std::vector<std::string>& names)
{
    std::vector<std::string> marked;
    // The last dot is the one to split at, as the date has dots too: "2011.05.01 0900_01 Host
    // Crash.dmp" becomes "2011.05.01 0900_01 Host Crash.ignore.dmp".
    for (const std::string& name : names)
        marked.push_back(name.substr(0, name.rfind('.')) + ".ignore" + name.substr(name.rfind('.')));
    return marked;
}

TEST_F(CrashLogOffer, NewLogsAreOfferedOnceAndCopiedOnlyWhenAgreed)
{
    struct Case
    {
        const char* name;
        int answer;
        bool desktopKnown;
        bool desktopBlocked; // a file where the folder would go
        bool copied;
        const char* alert; // after the question, or null
    };
    const Case cases[] = {
        {"no", kNo, true, false, false, nullptr},
        {"yes", kYes, true, false, true, nullptr},
        {"folder cannot be made", kYes, true, true, false, "Failed to create desktop folder"},
        {"no desktop folder", kYes, false, false, false, "Failed to create desktop folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh folders for each case, because the check renames the logs it has offered.
        const Folders scene;
        ASSERT_TRUE(scene.made);
        ASSERT_TRUE(scene.Write(kNewLogs));
        ASSERT_TRUE(scene.Write({kReportedLog}));
        const std::string target = scene.desktop.File("Orvandel Crash Logs");
        if (c.desktopBlocked) {
            ASSERT_TRUE(win32filetest::WriteWholeFile(target, "in the way"));
        }
        std::map<int, std::string> folders = {{CSIDL_PERSONAL, scene.documents.Path()}};
        if (c.desktopKnown)
            folders[CSIDL_DESKTOPDIRECTORY] = scene.desktop.Path();
        FakeShell shell(folders);
        dialogs::ScriptedDialogs dialogs;
        dialogs.AnswerAlert(c.answer);
        // The failure alert comes as a second dialog and needs its own answer; an unscripted one
        // fails the test.
        if (c.alert != nullptr)
            dialogs.AnswerAlert(0);

        // Starts as the opposite of what is expected, so a call that threw could not pass with a
        // leftover value.
        bool answer = !c.copied;
        EXPECT_NO_THROW(answer = VApplication::VExceptionHandler_CheckForCrashLogs());
        EXPECT_EQ(c.copied, answer);
        std::vector<std::string> asked = {kQuestion};
        if (c.alert != nullptr)
            asked.push_back(c.alert);
        EXPECT_EQ(asked, Asked(dialogs));

        std::vector<std::string> allMarked = Marked(kNewLogs);
        allMarked.push_back(kReportedLog);
        std::sort(allMarked.begin(), allMarked.end());
        // The marks are expected in all four cases, also after a refusal or a failed copy.
        EXPECT_EQ(allMarked, Names(scene.crashLogs));
        if (c.copied) {
            EXPECT_EQ(kNewLogs, Names(target));
            for (const std::string& name : kNewLogs)
                EXPECT_EQ(name, ReadWholeFile(target + "\\" + name));
        } else if (!c.desktopBlocked) {
            // The blocked case is left out, since the file in the way exists under that very name.
            EXPECT_FALSE(win32filetest::Exists(target));
        }

        // Offered once: the next start asks nothing.
        EXPECT_FALSE(VApplication::VExceptionHandler_CheckForCrashLogs());
        EXPECT_EQ(asked, Asked(dialogs));
    }
}

TEST_F(CrashLogOffer, OnlyTheNameBeforeTheExtensionCarriesTheMark)
{
    // "ignore.txt" holds no mark once its extension is gone.
    const Folders scene;
    ASSERT_TRUE(scene.made);
    // Cut at the last dot, the names are "ignore", "x.ignore" and "y.IGNORE". Just the second ends
    // in the mark, which is matched with its dot and by case, so two logs are new.
    ASSERT_TRUE(scene.Write({"ignore.txt", "x.ignore.dmp", "y.IGNORE.txt"}));
    FakeShell shell({{CSIDL_PERSONAL, scene.documents.Path()}});
    dialogs::ScriptedDialogs dialogs;
    dialogs.AnswerAlert(kNo);
    EXPECT_FALSE(VApplication::VExceptionHandler_CheckForCrashLogs());
    const std::vector<std::string> asked = Asked(dialogs);
    ASSERT_EQ(1u, asked.size());
    EXPECT_NE(std::string::npos, asked[0].find("creating 2 crash logs.")) << asked[0];
    EXPECT_EQ((std::vector<std::string>{"ignore.ignore.txt", "x.ignore.dmp", "y.IGNORE.ignore.txt"}),
              Names(scene.crashLogs));
}

TEST_F(CrashLogOffer, NoDocumentsFolderOrNoLogsAsksNothing)
{
    struct Case
    {
        const char* name;
        bool documentsKnown;
    };
    const Case cases[] = {{"no documents folder", false}, {"no logs", true}};
    // Both cases can share one scene, as no log is written and nothing gets renamed.
    const Folders scene;
    ASSERT_TRUE(scene.made);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Left empty, the map gives the fake shell no documents folder to report.
        std::map<int, std::string> folders;
        if (c.documentsKnown)
            folders[CSIDL_PERSONAL] = scene.documents.Path();
        FakeShell shell(folders);
        dialogs::ScriptedDialogs dialogs;
        bool answer = true;
        EXPECT_NO_THROW(answer = VApplication::VExceptionHandler_CheckForCrashLogs());
        EXPECT_FALSE(answer);
        EXPECT_TRUE(dialogs.alerts.empty());
    }
}

} // namespace CrashLogTests
