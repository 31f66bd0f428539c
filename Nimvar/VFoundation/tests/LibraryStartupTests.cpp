// The foundation library's counted start-up and shut-down. A full shut-down
// ends every class record of the process, so each test runs in a child
// process of its own (a fresh one: nothing installed by other tests).

#include "TestProbes.h"

#include "VFoundation/VColour.h"
#include "VFoundation/VFoundationLibrary.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace LibraryStartupTests_ {

namespace {

// The leak test leaves an instance of LeakedProbe alive and releases that of UnusedProbe, so the
// report has to name the first and leave out the second.
V_TEST_PROBE_CLASS(LeakedProbe)
V_TEST_PROBE_CLASS(UnusedProbe)

// Ends the child with the code when the condition does not hold.
void Require(bool condition, int code)
{
    if (!condition) {
        std::fflush(stderr);
        // The parent sees the child's exit status but not assertions made inside it. Each check in
        // a test therefore has its own nonzero code that tells which one failed, and 0 is kept for
        // a run that reached its end.
        std::exit(code);
    }
}

// Compares the recycled count around one string's life: from 0 it has to read 1 once the string is
// released. A string that was freed instead of kept leaves the count as it was and gives false.
bool StringPoolTakesAString()
{
    const int before = VString::GetRecycledStringsCount();
    VString::NewString("pooled")->Release();
    return VString::GetRecycledStringsCount() == before + 1;
}

void SetUpDeathTests()
{
    // In this style Google Test starts the test program again for the child instead of just
    // forking. The flag goes back to its old value after each test, so a new test has to call this
    // before its EXPECT_EXIT.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
}

// The start count runs 1, 2, 1, 0 here, stays 0 on the extra stop and is 1 after the last start.
// The saved pointer shows that neither the second start nor the inner stop replaced the string
// class's record.
TEST(LibraryStartupDeathTest, NestedStartsNeedAsManyStops)
{
    SetUpDeathTests();
    // The block has to end in std::exit(0), since running off its end fails the test. The inner
    // stop gets the same arguments that print a report in the leak test below, so its silence
    // comes from the start count.
    EXPECT_EXIT(
        {
            VFoundation::InitializeLibrary();
            VClass* stringRecord = VString::ExistingClass();
            Require(VFoundation::ms_bInit && VFoundation::ms_iInitCount == 1, 10);
            VFoundation::InitializeLibrary();
            Require(VFoundation::ms_iInitCount == 2 && VString::ExistingClass() == stringRecord, 11);

            // The inner stop keeps records, pools, colours and the XML back
            // end, and writes nothing.
            ::testing::internal::CaptureStderr();
            VFoundation::UninitializeLibrary(true, true, false);
            const std::string written = ::testing::internal::GetCapturedStderr();
            Require(written.empty(), 12);
            Require(VFoundation::ms_bInit && VFoundation::ms_iInitCount == 1, 13);
            Require(VClass::RegistryExists() && VString::ExistingClass() == stringRecord, 14);
            Require(VClass::ClassForClassName("VColour") == VColour::ExistingClass(), 15);
            Require(VXMLFile::GetIXMLFileIOFactory() != nullptr, 16);
            Require(VColour::GetColourNamed("Red") != nullptr, 17);
            Require(StringPoolTakesAString(), 18);
            Require(VObjectArray::IsRecyclingEnabled(), 19);

            // The matching stop tears everything down.
            VFoundation::UninitializeLibrary(true, false, true);
            Require(!VFoundation::ms_bInit && VFoundation::ms_iInitCount == 0, 20);
            Require(!VClass::RegistryExists() && VString::ExistingClass() == nullptr, 21);
            Require(VXMLFile::GetIXMLFileIOFactory() == nullptr, 22);
            Require(VColour::GetColourNamed("Red") == nullptr, 23);

            // A stop while the library is down does nothing at all.
            ::testing::internal::CaptureStderr();
            VFoundation::UninitializeLibrary(true, true, false);
            Require(::testing::internal::GetCapturedStderr().empty(), 24);
            Require(!VFoundation::ms_bInit && VFoundation::ms_iInitCount == 0, 25);
            Require(!VClass::RegistryExists(), 26);

            // And the next start is a first start again.
            VFoundation::InitializeLibrary();
            Require(VFoundation::ms_iInitCount == 1 && VClass::RegistryExists(), 27);
            Require(VXMLFile::GetIXMLFileIOFactory() != nullptr && StringPoolTakesAString(), 28);
            VFoundation::UninitializeLibrary(true, false, true);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The table rows of the class report: "| num | name | created | existing | ...".
struct ReportRow
{
    std::string name;
    long existing;
};

std::vector<ReportRow> ReportRows(const std::string& report)
{
    std::vector<ReportRow> rows;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        // Room for the 63 characters that %63s may store and the terminator. A longer name leaves
        // characters before the next bar, so the match stops there and the line is passed over.
        char name[64] = {0};
        int number = 0;
        long created = 0;
        long existing = 0;
        // "| 3 | LeakedProbe | 1 | 1 |" converts four values and becomes the row {LeakedProbe, 1}.
        // A heading stops at %d because its first column is no number, so it adds no row.
        if (std::sscanf(line.c_str(), " | %d | %63s | %ld | %ld |", &number, name, &created, &existing) == 4)
            rows.push_back(ReportRow{name, existing});
    }
    return rows;
}

TEST(LibraryStartupDeathTest, LeakReportListsOnlyClassesWithLiveInstances)
{
    SetUpDeathTests();
    // The inner block destroys the stack string before the library stops; still alive, it would
    // count as an instance. After the stop the leaked probe is released before its record is
    // deleted, because the probe still refers to that record.
    EXPECT_EXIT(
        {
            VFoundation::InitializeLibrary();
            LeakedProbe* leaked = LeakedProbe::New();
            UnusedProbe::New()->Release();
            // Work that leaves nothing behind.
            {
                VObjectArray* array = VObjectArray::New();
                array->AddObject(VColour::GetColourNamed("Blue"));
                array->Release();
                VString text("transient");
                text.Append(" text");
            }

            ::testing::internal::CaptureStderr();
            VFoundation::UninitializeLibrary(true, true, false);
            const std::string report = ::testing::internal::GetCapturedStderr();
            const std::vector<ReportRow> rows = ReportRows(report);
            Require(!rows.empty(), 10);
            bool leakedListed = false;
            for (const ReportRow& row : rows) {
                Require(row.existing > 0, 11);
                // UnusedProbe had an instance that is gone, and this test makes no VURL itself.
                // Other classes may be listed as long as they have live instances.
                Require(row.name != "UnusedProbe" && row.name != "VURL", 12);
                leakedListed = leakedListed || (row.name == "LeakedProbe" && row.existing == 1);
            }
            Require(leakedListed, 13);
            Require(report.find("[ VFoundation::UninitializeLibrary - START ]") != std::string::npos, 14);
            Require(report.find("class registry destroyed") != std::string::npos, 15);

            // The leaked instance kept its record alive through the tear-down.
            VClass* record = LeakedProbe::ExistingClass();
            Require(record != nullptr && leaked->Class() == record, 16);
            leaked->Release();
            delete record;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LibraryStartupDeathTest, StartedLibraryReadsNamedColoursAndObjectsByClassName)
{
    SetUpDeathTests();
    // No class is passed to ReadAndCreateObject, so the element name VColour has to select it. The
    // file object is gone before the checks, which shows that the created colour does not depend
    // on it.
    EXPECT_EXIT(
        {
            // Nothing in this process has installed a back end or colours.
            Require(VXMLFile::GetIXMLFileIOFactory() == nullptr, 10);
            VFoundation::InitializeLibrary();
            VObject* made = nullptr;
            {
                VXMLFile file;
                Require(file.ReadFileFromString(VString("<root><VColour name=\"accent\" colour=\"Red\"/></root>"),
                                                "root"),
                        11);
                made = file.ReadAndCreateObject("accent", nullptr);
                file.CloseFile();
            }
            VColour* colour = VObjectCastExact<VColour>(made);
            Require(colour != nullptr, 12);
            Require(colour->iRed() == 255 && colour->iGreen() == 0 && colour->iBlue() == 0 && colour->iAlpha() == 255,
                    13);
            made->Release();
            VFoundation::UninitializeLibrary(true, false, true);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Under AddressSanitizer the child's exit runs the leak check as well.
TEST(LibraryStartupDeathTest, TwoFullCyclesInOneProcessLeaveNothingBehind)
{
    SetUpDeathTests();
    EXPECT_EXIT(
        {
            for (int cycle = 0; cycle < 2; ++cycle) {
                VFoundation::InitializeLibrary();
                // Adding the cycle keeps the codes apart: 10 is this check failing in the first
                // cycle, 11 in the second. Some bases are just 2 apart, so a third cycle would
                // make 12 stand for two different checks.
                Require(VFoundation::ms_bInit && VClass::ClassForClassName("VURL") != nullptr, 10 + cycle);
                // The records and pools of the first cycle are gone: the second
                // has its own, found by name.
                Require(VClass::ClassForClassName("VString") == VString::ExistingClass(), 12 + cycle);
                Require(StringPoolTakesAString(), 14 + cycle);
                {
                    // These objects live in a block of their own so that they are destroyed before
                    // the library stops at the end of the cycle.
                    VString document;
                    VXMLFile writer;
                    VColour colour(1, 2, 3, 4, "Sample");
                    Require(writer.WriteFileToString(document, "root") && writer.WriteObject("c", colour) &&
                                writer.CloseFile(),
                            20 + cycle);
                    VXMLFile reader;
                    Require(reader.ReadFileFromString(document, "root"), 30 + cycle);
                    VObject* back = reader.ReadAndCreateObject("c", VColour::TheClass());
                    // back is a second object made from the text, so the comparison has to go by
                    // content and not by address. It belongs to this test, which releases it
                    // below.
                    Require(back != nullptr && back->IsEqual(&colour), 40 + cycle);
                    back->Release();
                    reader.CloseFile();
                    VObjectArray* array = VObjectArray::New();
                    array->AddObject(VColour::GetColourNamed("Green"));
                    array->Release();
                }
                VFoundation::UninitializeLibrary(true, false, true);
                Require(!VFoundation::ms_bInit && !VClass::RegistryExists(), 50 + cycle);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LibraryStartupDeathTest, AnInstanceOutlivingTheLibraryKeepsItsClassHierarchyForTheNextCycle)
{
    SetUpDeathTests();
    // fresh and survivor come from different cycles, yet both have to be of the kind that
    // TheClass() returns in the second. std::exit runs no destructors for the block's own
    // variables, so the last stop happens with fresh, document and back still alive.
    EXPECT_EXIT(
        {
            VFoundation::InitializeLibrary();
            // Held by a static past the shutdown, as a library's tables may be.
            static VString* survivor = new VString("kept");
            VFoundation::UninitializeLibrary(true, false, true);
            VFoundation::InitializeLibrary();
            VString fresh("read back");
            Require(fresh.IsKindOfClass(VString::TheClass()) && survivor->IsKindOfClass(VString::TheClass()), 12);
            VString document;
            VXMLFile writer;
            Require(writer.WriteFileToString(document, "root") && writer.WriteObject("s", fresh) && writer.CloseFile(),
                    13);
            VXMLFile reader;
            VString back;
            Require(reader.ReadFileFromString(document, "root") && reader.ReadObject("s", back) && back == fresh, 14);
            reader.CloseFile();
            VFoundation::UninitializeLibrary(true, false, true);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

} // namespace LibraryStartupTests_
