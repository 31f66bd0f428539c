// Where the program's folders are, which of them are made when asked for,
// and the documents location chosen in the options.

#include "HomeSandbox.h"
#include "LogTestSupport.h"

#include "core/Paths.h"
#include "core/ProductDefines.h"
#include "editor/Options.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

namespace PathsTests_ {

namespace {

class UmaskScope
{
public:
    explicit UmaskScope(mode_t mask) : m_previous(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_previous); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t m_previous;
};

std::string Text(const VString& text)
{
    return text.Buffer();
}

class PathsInSandbox : public logtest::LogFixture
{
};

TEST_F(PathsInSandbox, EveryPathAndWhetherItIsMade)
{
    enum Base
    {
        kRoot,
        kUserRoot,
        kDocuments
    };
    struct Case
    {
        const char* name;
        std::function<VString()> operation;
        Base base;
        const char* tail;
        int madeWithMode; // -1: not made
    };
    const Case kCases[] = {
        {"GetRootPath", [] { return Paths::GetRootPath(); }, kRoot, "", -1},
        {"GetResourcePath", [] { return Paths::GetResourcePath(); }, kRoot, "/Resources", -1},
        {"GetSystemFolderPath", [] { return Paths::GetSystemFolderPath(); }, kRoot, "/System", -1},
        {"GetSystemPresetsPath", [] { return Paths::GetSystemPresetsPath(); }, kRoot, "/System/Presets", -1},
        {"GetSystemEffectsPath", [] { return Paths::GetSystemEffectsPath(); }, kRoot, "/System/Effects", -1},
        {"GetSystemEffectsChainPath", [] { return Paths::GetSystemEffectsChainPath(); }, kRoot,
         "/System/Effect Chains", -1},
        {"GetMetronomesPath", [] { return Paths::GetMetronomesPath(); }, kRoot, "/System/Metronomes", -1},
        {"GetPatternTemplatePath", [] { return Paths::GetPatternTemplatePath(); }, kRoot,
         "/System/Pattern Templates", 0755},
        {"GetSwingTemplatePath(true)", [] { return Paths::GetSwingTemplatePath(true); }, kRoot,
         "/System/Swing Templates", 0755},
        {"GetSwingTemplatePath(false)", [] { return Paths::GetSwingTemplatePath(false); }, kUserRoot,
         "/System/Swing Templates", 0700},
        {"GetDefaultPresetPath", [] { return Paths::GetDefaultPresetPath(); }, kUserRoot,
         "/System/DefaultPreset.brontel", -1},
        {"GetTempPath", [] { return Paths::GetTempPath(); }, kUserRoot, "/Temp", 0700},
        {"GetUserLocalRootPath", [] { return Paths::GetUserLocalRootPath(); }, kUserRoot, "", -1},
        {"GetDefaultKrielUserDocumentsFolder", [] { return Paths::GetDefaultKrielUserDocumentsFolder(); },
         kDocuments, "", -1},
        {"GetUserLocalDocumentsPath", [] { return Paths::GetUserLocalDocumentsPath(); }, kDocuments, "", -1},
        {"GetUserPresetsPath", [] { return Paths::GetUserPresetsPath(); }, kDocuments, "/Presets", -1},
        {"GetUserEffectsPath", [] { return Paths::GetUserEffectsPath(); }, kDocuments, "/Effects", -1},
        {"GetUserEffectsChainPath", [] { return Paths::GetUserEffectsChainPath(); }, kDocuments,
         "/Effect Chains", -1},
    };
    UmaskScope mask(022);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        sandbox::HomeSandbox sandbox;
        const std::string bases[] = {sandbox.System() + "/Orvandel/Brontel", sandbox.DataHome() + "/Orvandel/Brontel",
                                     sandbox.Documents() + "/Orvandel/Brontel"};
        // The factory content installed beside the module.
        ASSERT_TRUE(Paths::ConstructFolderAsRequired(VString((bases[kRoot] + "/System/Presets").c_str())));
        const std::vector<std::string> before = sandbox::ListTree(sandbox.Root());
        const std::string expected = bases[c.base] + c.tail;
        EXPECT_EQ(expected, Text(c.operation()));
        if (c.madeWithMode < 0) {
            EXPECT_EQ(before, sandbox::ListTree(sandbox.Root()));
        } else {
            EXPECT_EQ(c.madeWithMode, sandbox::ModeOf(expected));
            // Missing parents are made with the same bits.
            if (c.base != kRoot)
                EXPECT_EQ(c.madeWithMode, sandbox::ModeOf(bases[c.base]));
        }
    }
}

TEST_F(PathsInSandbox, WithoutTheFactoryContentOnlyTheScratchFolderIsMade)
{
    // A module copied alone: every lookup made while it loads and opens
    // leaves nothing beside it nor in the user's folders. The scratch
    // folder is asked for only to write into it.
    const std::function<VString()> lookups[] = {
        [] { return Paths::GetRootPath(); },
        [] { return Paths::GetResourcePath(); },
        [] { return Paths::GetSystemPresetsPath(); },
        [] { return Paths::GetMetronomesPath(); },
        [] { return Paths::GetPatternTemplatePath(); },
        [] { return Paths::GetSwingTemplatePath(true); },
        [] { return Paths::GetSwingTemplatePath(false); },
        [] { return Paths::GetDefaultPresetPath(); },
        [] { return Paths::GetUserPresetsPath(); },
    };
    sandbox::HomeSandbox sandbox;
    StartCapture();
    for (const auto& lookup : lookups)
        lookup();
    StopCapture();
    EXPECT_TRUE(sandbox::ListTree(sandbox.Root()).empty()) << sandbox::ListTree(sandbox.Root()).front();
    EXPECT_EQ(sandbox.DataHome() + "/Orvandel/Brontel/Temp", Text(Paths::GetTempPath()));
    EXPECT_EQ(0700, sandbox::ModeOf(sandbox.DataHome() + "/Orvandel/Brontel/Temp"));
}

TEST_F(PathsInSandbox, TheFactoryRootIsTheFirstFolderThatHoldsFactoryContent)
{
    sandbox::HomeSandbox sandbox;
    const std::string beside = sandbox.System() + "/Orvandel/Brontel";
    const std::string user = sandbox.DataHome() + "/Orvandel/Brontel";
    const std::string machine = sandbox.MachineData() + "/Orvandel/Brontel";
    const std::string second = sandbox.Root() + "/share2/Orvandel/Brontel";
    sandbox.Set("XDG_DATA_DIRS", sandbox.MachineData() + ":" + sandbox.Root() + "/share2");
    struct Case
    {
        std::vector<std::string> holding;
        std::string root;
    };
    const Case cases[] = {
        {{beside, user, machine}, beside},
        {{user, machine}, user},
        {{second, machine}, machine},
        {{second}, second},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        for (const std::string& folder : c.holding)
            ASSERT_TRUE(Paths::ConstructFolderAsRequired(VString((folder + "/System/Presets").c_str())));
        EXPECT_EQ(c.root, Text(Paths::GetRootPath()));
        EXPECT_EQ(c.root + "/System/Presets", Text(Paths::GetSystemPresetsPath()));
        EXPECT_EQ("", Text(Paths::GetMissingFactoryContentMessage()));
        for (const std::string& folder : c.holding)
            sandbox::HomeSandbox::RemoveTree(folder);
    }

    // Folders of the product's name without its content do not count: the
    // user's own settings, and what a lookup makes beside the module.
    Paths::GetTempPath();
    Paths::GetPatternTemplatePath();
    ASSERT_TRUE(Paths::ConstructFolderAsRequired(VString((second + "/Resources").c_str())));
    EXPECT_EQ(beside, Text(Paths::GetRootPath())) << "the module's own folder when none holds it";
    const std::string message = Text(Paths::GetMissingFactoryContentMessage());
    EXPECT_EQ(0u, message.find("Brontel cannot find its factory content")) << message;
    size_t at = 0;
    for (const std::string& folder : {beside, user, machine, second}) {
        const size_t found = message.find("    " + folder + "\n", at);
        EXPECT_NE(std::string::npos, found) << folder << " in order in: " << message;
        at = found == std::string::npos ? at : found;
    }
}

TEST_F(PathsInSandbox, DocumentsLocationFollowsTheOptionAtEveryCall)
{
    sandbox::HomeSandbox sandbox;
    const VString key(OptionKeys::kOptionKeyLocalPath);
    Options::WriteString(key, "");
    EXPECT_EQ(sandbox.Documents() + "/Orvandel/Brontel/Presets", Text(Paths::GetUserPresetsPath()));
    Options::WriteString(key, "/data/My Sounds");
    EXPECT_EQ("/data/My Sounds/Presets", Text(Paths::GetUserPresetsPath()));
    EXPECT_EQ("/data/My Sounds/Effects", Text(Paths::GetUserEffectsPath()));
    EXPECT_EQ("/data/My Sounds/Effect Chains", Text(Paths::GetUserEffectsChainPath()));
    EXPECT_EQ("/data/My Sounds", Text(Paths::GetUserLocalDocumentsPath()));
    // The default folder does not move with the option.
    EXPECT_EQ(sandbox.Documents() + "/Orvandel/Brontel", Text(Paths::GetDefaultKrielUserDocumentsFolder()));
    Options::WriteString(key, "");
    EXPECT_EQ(sandbox.Documents() + "/Orvandel/Brontel/Effects", Text(Paths::GetUserEffectsPath()));
}

TEST_F(PathsInSandbox, TempFolderIsKeptPrivate)
{
    sandbox::HomeSandbox sandbox;
    UmaskScope mask(0);
    const std::string temp = sandbox.DataHome() + "/Orvandel/Brontel/Temp";
    EXPECT_EQ(temp, Text(Paths::GetTempPath()));
    EXPECT_EQ(0700, sandbox::ModeOf(temp));
    // Opened up by someone: closed again on the next request.
    ASSERT_EQ(0, ::chmod(temp.c_str(), 0777));
    Paths::GetTempPath();
    EXPECT_EQ(0700, sandbox::ModeOf(temp));
}

TEST_F(PathsInSandbox, FolderThatCannotBeMadeIsStillReturned)
{
    sandbox::HomeSandbox sandbox;
    sandbox::WriteFile(sandbox.DataHome(), "a file where the folder should be");
    StartCapture();
    EXPECT_EQ(sandbox.DataHome() + "/Orvandel/Brontel/Temp", Text(Paths::GetTempPath()));
    const std::string log = StopCapture();
    EXPECT_NE(std::string::npos, log.find("Failed to create directory " + sandbox.DataHome() + "\n")) << log;
    EXPECT_EQ("a file where the folder should be", sandbox::ReadFile(sandbox.DataHome()));
}

TEST_F(PathsInSandbox, ConstructFolderAsRequired)
{
    sandbox::HomeSandbox sandbox;
    UmaskScope mask(022);
    const std::string folder = sandbox.Documents() + "/a/b/c";
    EXPECT_TRUE(Paths::ConstructFolderAsRequired(VString(folder.c_str())));
    EXPECT_EQ(0700, sandbox::ModeOf(folder));
    EXPECT_TRUE(Paths::ConstructFolderAsRequired(VString(folder.c_str())));

    sandbox::WriteFile(sandbox.Root() + "/file", "x");
    StartCapture();
    EXPECT_FALSE(Paths::ConstructFolderAsRequired(VString((sandbox.Root() + "/file/sub").c_str())));
    StopCapture();
}

} // namespace

} // namespace PathsTests_
