// The module services: the module string table filled from the identifier
// and the library, the name fall-backs, the per-user folder named but not
// made, the counted start-up and shut-down, the process name, and the alert
// and the two questions through the dialog back end.

#include "HomeSandbox.h"
#include "LogTestSupport.h"
#include "ScriptedDialogs.h"

#include "application/FileDialog.h"
#include "application/VApplication.h"
#include "application/VPreference.h"
#include "application/VRegistry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>

namespace ModuleTests_ {

using namespace VApplication;

namespace {

// Reads a slot as it is stored. The named getters, such as GetModuleName, may fill empty slots
// from fall-backs, so tests that care about what is in the table must come through here.
std::string Slot(int slot)
{
    return GetModuleString(slot).Buffer();
}

// Each test starts with an empty table in a sandbox of its own; stopping the
// library frees the table.
class Module : public logtest::LogFixture
{
protected:
    // Library starts and stops are counted, so a test that restarts the library in its middle must
    // pair its calls. Otherwise the stop in TearDown would not be the last one and the table would
    // live on into the next test.
    void SetUp() override
    {
        logtest::LogFixture::SetUp();
        InitializeLibrary();
    }
    void TearDown() override
    {
        UninitializeLibrary();
        logtest::LogFixture::TearDown();
    }

    std::string UserFolder() const { return m_sandbox.DataHome() + "/Orvandel/Brontel"; }

    sandbox::HomeSandbox m_sandbox;
};

// Kept at namespace scope because the module remembers the pointer it is given, as the address
// comparison in the next test shows.
const SModuleBundle kBrontel = {"com.Orvandel.Brontel", "/opt/hosts/vst/Brontel.so"};

TEST_F(Module, TheIdentifierAndTheLibraryFillTheTable)
{
    SetModuleBundleRef(&kBrontel);
    EXPECT_EQ(&kBrontel, GetModuleBundleRef());
    // The identifier is split at its dots: the second part is the maker and what follows the
    // second dot is the module.
    EXPECT_EQ("Brontel", Slot(kModuleNameString));
    EXPECT_EQ("com.Orvandel.Brontel", Slot(kBundleIdentifierString));
    EXPECT_EQ("Orvandel", Slot(kManufacturerNameString));
    EXPECT_EQ("Orvandel/Brontel", Slot(kManufacturerAndModuleString));
    EXPECT_EQ("Brontel", Slot(kApplicationFilenameString));
    EXPECT_EQ("/opt/hosts/vst/Brontel.so", Slot(kApplicationPathString));
    // Made from both inputs: the library's folder /opt/hosts/vst, two levels up to /opt, then
    // maker and module.
    EXPECT_EQ("/opt/Orvandel/Brontel", Slot(kProgramFolderString));
    EXPECT_EQ(UserFolder(), Slot(kUserApplicationSupportString));
    // Named only: loading the module makes no folder of the user's.
    EXPECT_FALSE(sandbox::Exists(m_sandbox.DataHome()));

    EXPECT_STREQ("Brontel", GetModuleName().Buffer());
    EXPECT_STREQ("Orvandel", GetManufacturerName().Buffer());
    EXPECT_STREQ("Brontel", GetApplicationFilename().Buffer());
    EXPECT_STREQ("/opt/hosts/vst/Brontel.so", GetApplicationPath().Buffer());
    // No version has been set at this point. The version test puts its numbers back to zero at its
    // end, so this holds in whatever order the tests run.
    EXPECT_EQ(0, GetModuleVersionMajorMinorRevision());
    EXPECT_EQ("", Slot(0));
    EXPECT_EQ("", Slot(kModuleStringCount));
}

TEST_F(Module, WithoutALibraryPathTheLibraryHoldingTheCodeIsTheModule)
{
    const SModuleBundle self = {"com.Orvandel.Brontel", nullptr};
    SetModuleBundleRef(&self);
    // This test program carries the library code.
    char executable[PATH_MAX];
    // The buffer has no defined content if realpath fails, so the test must stop here before a
    // string is made from it.
    ASSERT_NE(nullptr, ::realpath("/proc/self/exe", executable));
    const std::string path(executable);
    EXPECT_EQ(path, Slot(kApplicationPathString));
    EXPECT_EQ(path.substr(path.rfind('/') + 1), Slot(kApplicationFilenameString));
}

TEST_F(Module, IdentifiersWithOtherDotCounts)
{
    // With one dot there is no module part. The identifier itself is stored, but it is not split
    // and the library path is not used either.
    const SModuleBundle oneDot = {"com.Orvandel", "/x/Brontel.so"};
    SetModuleBundleRef(&oneDot);
    EXPECT_EQ("com.Orvandel", Slot(kBundleIdentifierString));
    for (int slot : {1, 4, 5, 6, 7, 13, 14})
        EXPECT_EQ("", Slot(slot)) << slot;
    // The module name then comes from the application file name.
    SetApplicationFilename("Brontel.component");
    // The extension is dropped from the file name, so Brontel.component gives Brontel.
    EXPECT_STREQ("Brontel", GetModuleName().Buffer());
    EXPECT_STREQ("Orvandel", GetManufacturerName().Buffer());

    // Stopping and starting again empties the table, so names filled in by the getters above can't
    // leak into the next case.
    UninitializeLibrary();
    InitializeLibrary();
    // Only the first two dots split the identifier; later ones stay in the module name, giving
    // Brontel.Extra.
    const SModuleBundle extra = {"com.Orvandel.Brontel.Extra", "/x/Brontel.so"};
    SetModuleBundleRef(&extra);
    EXPECT_EQ("Brontel.Extra", Slot(kModuleNameString));
    EXPECT_EQ("Orvandel/Brontel.Extra", Slot(kManufacturerAndModuleString));

    UninitializeLibrary();
    InitializeLibrary();
    // Without an identifier the call fills nothing, not even the slots that the library path alone
    // could have supplied.
    const SModuleBundle none = {nullptr, "/x/Brontel.so"};
    SetModuleBundleRef(&none);
    for (int slot = 0; slot < kModuleStringCount; ++slot)
        EXPECT_EQ("", Slot(slot)) << slot;
}

TEST_F(Module, NameFallBacks)
{
    // The maker defaults when the module is known.
    SetModuleAndManufacturer("Brontel", "");
    // Must be read before the getter: the default maker is not in the table until
    // GetManufacturerName is asked, and that call then stores it, as the second look at the slot
    // shows.
    EXPECT_EQ("", Slot(kManufacturerNameString));
    EXPECT_STREQ("Orvandel", GetManufacturerName().Buffer());
    EXPECT_EQ("Orvandel", Slot(kManufacturerNameString));
    EXPECT_EQ("Brontel", Slot(kModuleNameString));

    // The module comes from the file name, with the default maker.
    UninitializeLibrary();
    InitializeLibrary();
    SetApplicationFilename("Brontel.component");
    // This one query does all the work: it stores the module name, the default maker and the
    // joined pair. The two slots below are read without calling another getter, to show that.
    EXPECT_STREQ("Brontel", GetModuleName().Buffer());
    EXPECT_EQ("Orvandel", Slot(kManufacturerNameString));
    EXPECT_EQ("Orvandel/Brontel", Slot(kManufacturerAndModuleString));
}

TEST_F(Module, SlotsHoldAtMost1023Bytes)
{
    const std::string longName(2000, 'n');
    // 2000 characters are well past the capacity; the name is cut to its front part and not
    // refused.
    SetApplicationFilename(longName.c_str());
    EXPECT_EQ(longName.substr(0, kModuleStringCapacity), Slot(kApplicationFilenameString));
}

TEST_F(Module, TheVersionKeepsSevenAndEightBitParts)
{
    struct Case
    {
        int major, minor, revision, build;
        int32_t majorMinorRevision;
        int32_t majorMinor;
        const char* text;
    };
    // In the second case major and minor keep 7 bits, so 200 becomes 72 and 300 becomes 44, and
    // build keeps 8, so 511 becomes 255. The numbers are then joined in decimal: 72 * 1000000 + 44
    // * 1000 + 3 = 72044003, and 72 * 100 + 44 = 7244.
    const Case cases[] = {
        {1, 2, 3, 4, 1002003, 102, "1.2.3.4"},
        {200, 300, 3, 511, 72044003, 7244, "72.44.3.255"},
    };
    for (const Case& c : cases) {
        SetModuleVersion(c.major, c.minor, c.revision, c.build);
        EXPECT_EQ(c.majorMinorRevision, GetModuleVersionMajorMinorRevision()) << c.text;
        EXPECT_EQ(c.majorMinor, GetModuleVersionMajorMinor()) << c.text;
        EXPECT_EQ(c.text, Slot(kModuleVersionString));
    }
    // Puts the version back to zero for the other tests in this process, one of which expects to
    // find none set.
    SetModuleVersion(0, 0, 0, 0);
}

TEST_F(Module, BundleLookUpFailuresKeepTheFileName)
{
    // The remembered bundle no longer matches the stored identifier.
    SetModuleBundleRef(&kBrontel);
    // Setting a bundle without an identifier replaces the remembered bundle but leaves the strings
    // of the earlier one in the table, which is how the two come to disagree.
    const SModuleBundle anonymous = {nullptr, nullptr};
    SetModuleBundleRef(&anonymous);
    StartCapture();
    // Looks up the bundle again, logs that it was not found and still stores the new names; only
    // the application file name stays as it was.
    SetModuleAndManufacturer("Other", "Maker");
    EXPECT_EQ("ThisBundle == 0\n", StopCapture());
    EXPECT_EQ("Brontel", Slot(kApplicationFilenameString));
    EXPECT_EQ("Other", Slot(kModuleNameString));

    // A bundle without a location.
    UninitializeLibrary();
    InitializeLibrary();
    // An empty path is not the same as a null one. Null asks for the library that holds the code,
    // as tested above; empty means that the bundle has no location.
    const SModuleBundle nowhere = {"com.Orvandel.Brontel", ""};
    StartCapture();
    SetModuleBundleRef(&nowhere);
    EXPECT_EQ("bundleURL == 0\n", StopCapture());
    // With no path to take it from, the file name is the module part of the identifier.
    EXPECT_EQ("Brontel", Slot(kApplicationFilenameString));
    EXPECT_EQ("", Slot(kApplicationPathString));
}

TEST_F(Module, ProcessNameIsTheCommandName)
{
    char executable[PATH_MAX];
    ASSERT_NE(nullptr, ::realpath("/proc/self/exe", executable));
    const std::string path(executable);
    // The kernel keeps 15 characters of it.
    EXPECT_EQ(path.substr(path.rfind('/') + 1).substr(0, 15), std::string(GetProcessName().Buffer()));
}

// ---- start-up and shut-down

TEST(ApplicationLibrary, CountedStartAndStop)
{
    // A plain TEST, since the Module fixture would start the library once itself and shift the
    // count that is tested here.
    sandbox::HomeSandbox home;
    ASSERT_TRUE(InitializeLibrary());
    ASSERT_TRUE(InitializeLibrary());
    // Starting the library registers its classes by name, so each of these must be found
    // afterwards.
    for (const char* name : {"VPreference", "VPreferenceCategory", "VPreferenceGroup", "VPreferenceManager",
                             "VPresetManager", "VLongMinMax", "VFloatMinMax", "VRegistry", "FileFilter"})
        EXPECT_NE(nullptr, VClass::ClassForClassName(name)) << name;
    SetModuleBundleRef(&kBrontel);
    EXPECT_TRUE(VRegistry::InitRegistryWithKeyRoot("com.Orvandel.Brontel"));

    // The first of two stops only lowers the count and answers false; the table, the registry and
    // the started state must all survive it.
    EXPECT_FALSE(UninitializeLibrary());
    EXPECT_TRUE(IsLibraryInitialized());
    EXPECT_EQ("Brontel", Slot(kModuleNameString));
    EXPECT_NE(nullptr, VRegistry::GetApplicationRegistry());

    // The last stop answers true and is the one that clears everything, including the registry and
    // the remembered bundle.
    EXPECT_TRUE(UninitializeLibrary());
    EXPECT_FALSE(IsLibraryInitialized());
    EXPECT_EQ(nullptr, VRegistry::GetApplicationRegistry());
    EXPECT_EQ(nullptr, GetModuleBundleRef());
    // A later query starts a fresh table.
    EXPECT_EQ("", Slot(kModuleNameString));
    // One stop too many answers false and must not take the count below zero. If it did, the
    // single start and stop that follow would not end with true.
    EXPECT_FALSE(UninitializeLibrary());

    ASSERT_TRUE(InitializeLibrary());
    EXPECT_TRUE(UninitializeLibrary());
}

// ---- dialogs

class Dialogs : public logtest::LogFixture
{
protected:
    static std::vector<std::string> Buttons(const SAlert& alert) { return alert.buttons; }
};

TEST_F(Dialogs, QuestionsAnswerWithTheChosenButton)
{
    dialogs::ScriptedDialogs script;
    // The answers are button indexes, queued in the order in which the four questions below use
    // them up.
    script.AnswerAlert(0);
    script.AnswerAlert(1);
    script.AnswerAlert(0);
    script.AnswerAlert(1);
    // DialogYesNo answers with the button index, so 0 is yes and the result must not be read as a
    // truth value. ConfirmationDialog does turn index 0 into true.
    EXPECT_EQ(0, DialogYesNo("Quit Brontel?"));
    EXPECT_EQ(1, DialogYesNo("Quit Brontel?"));
    EXPECT_TRUE(ConfirmationDialog("Overwrite the kit?"));
    EXPECT_FALSE(ConfirmationDialog("Overwrite the kit?"));

    // Each dialog is recorded in order: 0 and 1 are the yes/no questions, 2 and 3 the
    // confirmations, so one of each pair is looked at.
    ASSERT_EQ(4u, script.alerts.size());
    EXPECT_STREQ("Confirm", script.alerts[0].messageText.Buffer());
    EXPECT_STREQ("Quit Brontel?", script.alerts[0].informativeText.Buffer());
    EXPECT_EQ((std::vector<std::string>{"Yes", "No"}), Buttons(script.alerts[0]));
    EXPECT_STREQ("Confirm", script.alerts[2].messageText.Buffer());
    EXPECT_STREQ("Overwrite the kit?", script.alerts[2].informativeText.Buffer());
    EXPECT_EQ((std::vector<std::string>{"OK", "Cancel"}), Buttons(script.alerts[2]));
}

TEST_F(Dialogs, YesNoCancelAnswersTwoForAnythingButYesOrNo)
{
    // Pairs of given and expected answer. Indexes that match no button, here -1 and 5, count as
    // Cancel, so a caller has to handle only 0, 1 and 2.
    const std::pair<int, int32_t> cases[] = {{0, 0}, {1, 1}, {2, 2}, {-1, 2}, {5, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // A new script for each case, so the count of one alert below is not disturbed by earlier
        // cases.
        dialogs::ScriptedDialogs script;
        script.AnswerAlert(c.first);
        EXPECT_EQ(c.second, DialogYesNoCancel("Save the kit?"));
        ASSERT_EQ(1u, script.alerts.size());
        EXPECT_STREQ("Save the kit?", script.alerts[0].informativeText.Buffer());
        EXPECT_EQ((std::vector<std::string>{"Yes", "No", "Cancel"}), Buttons(script.alerts[0]));
    }
}

TEST_F(Dialogs, AlertShowsAndLogsAtMost1023Characters)
{
    dialogs::ScriptedDialogs script;
    script.AnswerAlert(0);
    const std::string text(2000, 'a');
    StartCapture();
    // The formatted text has 2001 characters and its only 7 comes last, so finding a 7 in the log
    // would mean that the text was not cut.
    AlertBox("%s%d", text.c_str(), 7);
    const std::string log = StopCapture();

    ASSERT_EQ(1u, script.alerts.size());
    EXPECT_STREQ("ALERT!", script.alerts[0].messageText.Buffer());
    EXPECT_EQ(text.substr(0, 1023), script.alerts[0].informativeText.Buffer());
    EXPECT_EQ((std::vector<std::string>{"OK"}), Buttons(script.alerts[0]));
    // One log line, cut by the log's own line length.
    EXPECT_EQ(0u, log.find("ALERT: aaaa"));
    EXPECT_EQ(std::string::npos, log.find('7'));
    EXPECT_EQ(1u, std::count(log.begin(), log.end(), '\n'));
    // 1023 characters and the newline. The ALERT prefix counts towards that length, so the log
    // holds less of the text than the dialog does.
    EXPECT_LE(log.size(), 1023u + 1u);
}

TEST_F(Dialogs, WithoutABackEndNothingWaitsAndEveryQuestionIsDeclined)
{
    // No ScriptedDialogs is made in this test, so there is no one to answer.
    StartCapture();
    AlertBox("Failed to load %s", "Kit.brontelkit");
    // Each question falls back to its refusing answer: false for the confirmation, 1 for No and 2
    // for Cancel.
    EXPECT_FALSE(ConfirmationDialog("Overwrite?"));
    EXPECT_EQ(1, DialogYesNo("Quit?"));
    EXPECT_EQ(2, DialogYesNoCancel("Quit?"));
    FileDialog::FileFilterArray filters;
    VString result("proposed");
    // The two file dialogs treat the result differently when they fail: opening leaves the
    // proposed text alone, saving clears it. Callers must go by the returned value and not by the
    // text.
    EXPECT_FALSE(FileDialog::RunOpenFileDialog("Open", "", filters, result));
    EXPECT_STREQ("proposed", result.Buffer());
    EXPECT_FALSE(FileDialog::RunSaveFileDialog("Save", "", filters, result));
    EXPECT_STREQ("", result.Buffer());
    // The whole captured text is compared, so this also shows that only the alert is logged; the
    // declined questions and file dialogs write nothing.
    EXPECT_EQ("ALERT: Failed to load Kit.brontelkit\n", StopCapture());
}

} // namespace

} // namespace ModuleTests_
