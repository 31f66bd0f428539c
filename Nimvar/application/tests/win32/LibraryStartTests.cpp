// The application library's counted start and stop on Windows: nested pairs
// only count, the last stop frees the module's string table, and the classes
// the start registers are made in their fixed order (checked in a child
// process, where no earlier test has made any of them).

#include "ChildRunWin32.h"

#include "application/VApplication.h"
#include "application/VMouse.h"
#include "application/VMouseBackEnd.h"
#include "application/VRegistry.h"

#include "VFoundation/VException.h"

#include "VFoundation/VObject.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

namespace LibraryStartTests_ {

using namespace VApplication;

namespace {

// The classes the start registers, in the order it makes their records.
const char* const kClassOrder[] = {
    "VText",    "VPreference", "VPreferenceCategory", "VPreferenceGroup", "VPreferenceManager",
    "VPresetManager", "VLongMinMax", "VFloatMinMax", "VFont", "VRegistry",
    "VBitmapFont", "VClipboard", "FileFilter",
};

int RegistryIndex(const char* name)
{
    for (int i = 0; i < VClass::ClassesCount(); ++i)
        if (std::strcmp(VClass::ClassAtIndex(i)->Name(), name) == 0)
            return i;
    return -1;
}

std::string ThisProgram()
{
    wchar_t path[32768] = {0};
    return ::GetModuleFileNameW(nullptr, path, 32768) > 0 ? win32filetest::Narrow(path) : std::string();
}

TEST(ApplicationLibraryWin32, NestedStartsOnlyCountAndTheLastStopFreesTheTable)
{
    EXPECT_FALSE(UninitializeLibrary()) << "a stop without a start";
    EXPECT_FALSE(IsLibraryInitialized());

    ASSERT_TRUE(InitializeLibrary());
    ASSERT_TRUE(InitializeLibrary());
    SetModuleAndManufacturer("Brontel", "Orvandel");
    ASSERT_EQ("Brontel", std::string(GetModuleString(kModuleNameString).Buffer()));

    EXPECT_FALSE(UninitializeLibrary()) << "one start is still open";
    EXPECT_TRUE(IsLibraryInitialized());
    EXPECT_EQ("Brontel", std::string(GetModuleString(kModuleNameString).Buffer()));

    EXPECT_TRUE(UninitializeLibrary());
    EXPECT_FALSE(IsLibraryInitialized());
    EXPECT_EQ(nullptr, VRegistry::GetApplicationRegistry());
    // The table was freed: a later query starts an empty one.
    EXPECT_EQ("", std::string(GetModuleString(kModuleNameString).Buffer()));
    EXPECT_FALSE(UninitializeLibrary());

    ASSERT_TRUE(InitializeLibrary());
    EXPECT_TRUE(UninitializeLibrary());
}

// Run as a child: exit code 0 when the order holds.
TEST(ApplicationLibraryWin32Child, DISABLED_RegistersItsClassesInOrder)
{
    for (const char* name : kClassOrder)
        ASSERT_EQ(-1, RegistryIndex(name)) << name << " existed before the start";
    ASSERT_TRUE(InitializeLibrary());
    int previous = -1;
    for (const char* name : kClassOrder) {
        const int index = RegistryIndex(name);
        ASSERT_GT(index, previous) << name;
        previous = index;
    }
    ASSERT_TRUE(UninitializeLibrary());
}

TEST(ApplicationLibraryWin32, TheStartRegistersItsClassesInTheirOrder)
{
    const win32apptest::ChildRun run =
        win32apptest::RunChildCase(ThisProgram(), "ApplicationLibraryWin32Child.DISABLED_RegistersItsClassesInOrder",
                                   L"BRONTEL_LIBRARY_START_CHILD", L"1", 120000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0u, run.exitCode);
}

// A pointer back end whose shut-down fails: the first thing the stop tears down.
class FailingMouseBackEnd : public IMouseBackEnd
{
public:
    explicit FailingMouseBackEnd(bool withVException) : m_withVException(withVException) {}
    bool GetPointerPosition(SPoint&) override { return false; }
    void SetPointerPosition(const SPoint&) override {}
    void DefineThemeCursor(uint64_t, int32_t) override {}
    void DefineImageCursor(uint64_t, const VCursorImage&) override {}
    void ForgetImageCursor(uint64_t) override {}
    void HidePointer() override {}
    void ShowPointer() override {}
    void Close() override
    {
        if (m_withVException)
            throw VException(7, nullptr, "probe", 3);
        throw 42;
    }

private:
    bool m_withVException;
};

TEST(ApplicationLibraryWin32, AFailingStopIsPassedOnAsAVException)
{
    struct Case
    {
        bool withVException;
        int code;
        const char* description;
        int stage;
    };
    for (const Case& c : {Case{true, 7, "probe", 3}, Case{false, 0, "VApplication::UninitializeLibrary", -1}}) {
        SCOPED_TRACE(c.description);
        FailingMouseBackEnd failing(c.withVException);
        ASSERT_TRUE(InitializeLibrary());
        IMouseBackEnd* const previous = VMouse::SetBackEnd(&failing);
        bool thrown = false;
        try {
            UninitializeLibrary();
        } catch (const VException& exception) {
            thrown = true;
            EXPECT_EQ(c.code, exception.Code());
            EXPECT_STREQ(c.description, exception.DescriptionText().Buffer());
            EXPECT_EQ(c.stage, exception.Stage());
        }
        VMouse::SetBackEnd(previous);
        EXPECT_TRUE(thrown);
        // A clean start and stop finish the tear-down the failure cut short.
        ASSERT_TRUE(InitializeLibrary());
        EXPECT_TRUE(UninitializeLibrary());
        EXPECT_FALSE(IsLibraryInitialized());
    }
}

} // namespace
} // namespace LibraryStartTests_
