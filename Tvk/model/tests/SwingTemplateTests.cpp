// Swing templates: offsets, the document form with its older keys, and the
// list of template files from the user and factory folders.

#include "ModelDocumentTestSupport.h"

#include "model/SwingTemplate.h"

#include "core/Paths.h"

#include "HomeSandbox.h"

#include "application/VApplicationFolders.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace SwingTemplateTests_ {

namespace {

// Every test gets its own home sandbox as a member of the fixture, but the list of template paths
// is a static of SwingTemplate and outlives a single test. SetUp and TearDown therefore both drop
// the list, so that no test sees paths from the sandbox of another.
class SwingTemplates : public modeltest::ModelDocumentTest
{
protected:
    void SetUp() override
    {
        modeltest::ModelDocumentTest::SetUp();
        // The factory content installed beside the module: the template
        // folders are made when missing only then.
        ASSERT_TRUE(Paths::ConstructFolderAsRequired(VString(FactoryPresets().c_str())));
        // The list is built when the class is registered; build it afresh inside the sandbox.
        SwingTemplate::TheClass();
        // TheClass comes first so that the registration, which builds a list, has already
        // happened. Dropping the list before that would let a later first use build one again
        // behind the test's back.
        SwingTemplate::UninitializeClass();
    }
    void TearDown() override
    {
        // The list goes first, while the sandbox member and the base fixture that it was built
        // under are still there.
        SwingTemplate::UninitializeClass();
        modeltest::ModelDocumentTest::TearDown();
    }

    // Rebuilds the static list from the folders as they are now and copies its paths out as
    // strings, so the result stays valid after the next UninitializeClass. Files must be written
    // before this call to be seen.
    static std::vector<std::string> Listed()
    {
        std::vector<std::string> paths;
        SwingTemplate::UninitializeClass();
        SwingTemplate::InitializeClass();
        const VObjectArrayTmpl<VString>* list = SwingTemplate::ms_swingTemplatePaths;
        EXPECT_NE(nullptr, list);
        // A null list has already been reported by the expectation above; the check in the loop
        // only keeps the test from crashing, and the caller then gets an empty vector.
        for (int i = 0; list != nullptr && i < list->Count(); ++i)
            paths.push_back(list->ObjectAtIndex(i)->Buffer());
        return paths;
    }

    // A template read from attributes of its element.
    static void Read(SwingTemplate& swing, const std::string& attributes, const std::string& children = "")
    {
        // A failed assertion here leaves only this helper. The test itself goes on with whatever
        // the template held, so further failures may follow the first one.
        ASSERT_TRUE(Load("<root><SwingTemplate " + attributes + ">" + children + "</SwingTemplate></root>", swing))
            << attributes;
    }

    // True gives the factory folder and false the user's own.
    static std::string Folder(bool system) { return Paths::GetSwingTemplatePath(system).Buffer(); }
    // This folder marks the factory content as installed. It lies under the sandbox's system root,
    // so removing that root takes the mark away as well.
    std::string FactoryPresets() const { return m_sandbox.System() + "/Orvandel/Brontel/System/Presets"; }

    sandbox::HomeSandbox m_sandbox;
};

} // namespace

TEST_F(SwingTemplates, NewTemplateIsEmpty)
{
    SwingTemplate swing;
    EXPECT_STREQ("Empty Template", swing.GetName().GetString());
    EXPECT_EQ(1, swing.GetNumberOfSteps());
    // Offsets exist for the indices 0 to 127. The larger ones, up to the value that -1 takes as an
    // unsigned number, must be answered with 0 and not read past the end.
    for (unsigned i : {0u, 1u, 127u, 128u, 500u, 0xffffffffu})
        EXPECT_EQ(0.0, swing.GetStepValue(i)) << i;
    EXPECT_STREQ("SwingTemplate", swing.ClassName());
}

TEST_F(SwingTemplates, OffsetsOnlyWhereTheyDifferFromZero)
{
    SwingTemplate swing;
    Read(swing, "NumberOfSteps=\"2\" S0=\"0\" S1=\"0.33\"",
         "<FixedString name=\"SwingTemplateName\" string=\"Shuffle\" />");
    EXPECT_EQ(2, swing.GetNumberOfSteps());
    EXPECT_EQ(0.33, swing.GetStepValue(1));
    // The whole text is compared, so the order of the attributes, the version and the nested name
    // are all fixed here. S0 was read as 0 and is therefore missing from the output.
    EXPECT_EQ("<root><SwingTemplate name=\"SwingTemplate\" Ver=\"2\" NumberOfSteps=\"2\" S1=\"0.33\">"
              "<FixedString name=\"SwingTemplateName\" string=\"Shuffle\" />"
              "</SwingTemplate></root>",
              Save(swing, "SwingTemplate"));

    SwingTemplate tiny;
    // The limit for writing an offset is a magnitude of one millionth: 0.0000009 lies below it and
    // is dropped, while -0.000001 is just large enough and is kept with its sign. S127 is the last
    // offset there is.
    Read(tiny, "S5=\"0.0000009\" S6=\"-0.000001\" S127=\"-0.5\"");
    const std::string saved = Save(tiny);
    EXPECT_EQ(std::string::npos, saved.find("S5=")) << saved;
    EXPECT_NE(std::string::npos, saved.find("S6=\"-1e-06\"")) << saved;
    EXPECT_NE(std::string::npos, saved.find("S127=\"-0.5\"")) << saved;
}

TEST_F(SwingTemplates, OlderStepKeysAreReadAndWrittenAnew)
{
    SwingTemplate swing;
    // Step2 stands after S2 in the element, so a reader that simply took the last match would end
    // with 0.75. Step200 names an offset beyond 127, and the load must still succeed.
    Read(swing, "NumberOfSteps=\"4\" Step3=\"0.25\" S2=\"0.5\" Step2=\"0.75\" Step200=\"1\"");
    EXPECT_EQ(0.25, swing.GetStepValue(3));
    EXPECT_EQ(0.5, swing.GetStepValue(2)) << "the new key wins";
    const std::string saved = Save(swing);
    EXPECT_NE(std::string::npos, saved.find("S3=\"0.25\"")) << saved;
    EXPECT_EQ(std::string::npos, saved.find("Step3")) << saved;
}

TEST_F(SwingTemplates, ReadingReplacesEveryOffset)
{
    SwingTemplate swing;
    Read(swing, "S1=\"0.5\" S9=\"0.2\"");
    // The second read goes into the same object. S9 held 0.2 and its new text is no finite number,
    // so it must fall to 0 and not keep the old offset. The name follows the other rule: when
    // absent it is left as it was.
    Read(swing, "S1=\"0.1\" S9=\"nan\" S10=\"inf\" S11=\"abc\"");
    EXPECT_EQ(0.1, swing.GetStepValue(1));
    EXPECT_EQ(0.0, swing.GetStepValue(9)) << "absent or unreadable offsets are 0";
    EXPECT_EQ(0.0, swing.GetStepValue(10));
    EXPECT_EQ(0.0, swing.GetStepValue(11));
    EXPECT_STREQ("Empty Template", swing.GetName().GetString()) << "an absent name stays";
}

TEST_F(SwingTemplates, NumberOfStepsIsKeptInsideTheCycle)
{
    struct Case
    {
        const char* count;
        int steps;
    };
    // Whole numbers are clamped to 1 to 128, so -3 gives 1 and 129 gives 128. Texts that do not
    // read as a whole number, such as 1e9 or an empty one, leave the count alone.
    const Case kCases[] = {{"16", 16}, {"0", 1}, {"-3", 1}, {"128", 128}, {"129", 128}, {"1e9", 7}, {"", 7}};
    for (const Case& c : kCases) {
        SwingTemplate swing;
        // Starting from 7 and not from the default of 1 tells a count that was kept apart from one
        // that was clamped to 1 or reset.
        Read(swing, "NumberOfSteps=\"7\"");
        Read(swing, std::string("NumberOfSteps=\"") + c.count + "\"");
        EXPECT_EQ(c.steps, swing.GetNumberOfSteps()) << c.count;
    }
}

TEST_F(SwingTemplates, DoublesSurviveSaving)
{
    SwingTemplate swing;
    Read(swing, "NumberOfSteps=\"3\" S0=\"0.1234567890123456\" S2=\"-0.3333333333333333\"");
    SwingTemplate again;
    ASSERT_TRUE(Load(Save(swing), again));
    // The comparisons are exact. A writer that kept only six digits would turn 0.1234567890123456
    // into 0.123457 and fail here, and every save and load would move the groove a little.
    EXPECT_EQ(swing.GetStepValue(0), again.GetStepValue(0));
    EXPECT_EQ(swing.GetStepValue(2), again.GetStepValue(2));
    EXPECT_EQ(0.1234567890123456, again.GetStepValue(0));
}

TEST_F(SwingTemplates, AssignCopySwapAndReset)
{
    SwingTemplate a;
    Read(a, "NumberOfSteps=\"16\" S3=\"0.2\" S127=\"0.9\"", "<FixedString name=\"SwingTemplateName\" string=\"A\" />");
    SwingTemplate b(a);
    EXPECT_EQ(16, b.GetNumberOfSteps());
    EXPECT_EQ(0.9, b.GetStepValue(127));
    EXPECT_STREQ("A", b.GetName().GetString());

    SwingTemplate c;
    // The swap must carry the count, the offsets and the name both ways: afterwards a looks like a
    // new template with one step, and c holds the 16 steps that a had.
    SwapVariables(a, c);
    EXPECT_EQ(1, a.GetNumberOfSteps());
    EXPECT_EQ(0.0, a.GetStepValue(3));
    EXPECT_EQ(16, c.GetNumberOfSteps());
    EXPECT_EQ(0.2, c.GetStepValue(3));

    // A reset clears all offsets and restores the default name but leaves the number of steps at
    // 16. Code that wants a fresh template cannot rely on ResetState alone.
    c.ResetState();
    EXPECT_EQ(16, c.GetNumberOfSteps());
    EXPECT_EQ(0.0, c.GetStepValue(3));
    EXPECT_EQ(0.0, c.GetStepValue(127));
    EXPECT_STREQ("Empty Template", c.GetName().GetString());
}

TEST_F(SwingTemplates, FilesSaveAndLoad)
{
    SwingTemplate swing;
    Read(swing, "NumberOfSteps=\"2\" S1=\"0.2\"", "<FixedString name=\"SwingTemplateName\" string=\"Mine\" />");
    const std::string path = Folder(false) + "/Mine.swingtemplate";
    ASSERT_TRUE(swing.SaveToFile(VString(path.c_str())));

    SwingTemplate read;
    ASSERT_TRUE(read.LoadFromFile(VString(path.c_str())));
    EXPECT_STREQ("Mine", read.GetName().GetString());
    EXPECT_EQ(0.2, read.GetStepValue(1));

    EXPECT_FALSE(read.LoadFromFile(VString((Folder(false) + "/missing.swingtemplate").c_str())));
    // The text breaks off inside the tag after naming 9 steps. The template must still have 2
    // steps and its old name afterwards, so nothing may be taken over before the whole document
    // has been parsed.
    sandbox::WriteFile(Folder(false) + "/broken.swingtemplate", "<root><SwingTemplate NumberOfSteps=\"9\"");
    EXPECT_FALSE(read.LoadFromFile(VString((Folder(false) + "/broken.swingtemplate").c_str())));
    EXPECT_EQ(2, read.GetNumberOfSteps());
    EXPECT_STREQ("Mine", read.GetName().GetString());
}

TEST_F(SwingTemplates, ListHoldsUserFilesFirst)
{
    // Default exists in both folders and must be listed twice, since equal names are not merged.
    // The text file drops out by its extension and the hidden file by its leading dot. The files
    // hold no template at all, so listing goes by file name and not by content.
    sandbox::WriteFile(Folder(true) + "/Default.swingtemplate", "<root/>");
    sandbox::WriteFile(Folder(true) + "/Shuffle.swingtemplate", "<root/>");
    sandbox::WriteFile(Folder(true) + "/notes.txt", "not a template");
    sandbox::WriteFile(Folder(false) + "/Default.swingtemplate", "<root/>");
    sandbox::WriteFile(Folder(false) + "/.hidden.swingtemplate", "<root/>");

    const std::vector<std::string> paths = Listed();
    const std::vector<std::string> expected = {Folder(false) + "/Default.swingtemplate",
                                               Folder(true) + "/Default.swingtemplate",
                                               Folder(true) + "/Shuffle.swingtemplate"};
    EXPECT_EQ(sandbox::Slashed(expected), sandbox::Slashed(paths));

    SwingTemplate::UninitializeClass();
    EXPECT_EQ(nullptr, SwingTemplate::ms_swingTemplatePaths);
    // A second call finds the list already null and must do nothing. TearDown relies on this too,
    // as it calls the same method once more after this test.
    SwingTemplate::UninitializeClass();
}

TEST_F(SwingTemplates, EmptyFoldersGiveAnEmptyList)
{
    // SetUp has made the factory presets folder, so building the list is allowed to create folders
    // here. The next test takes that condition away.
    EXPECT_TRUE(Listed().empty());
    EXPECT_TRUE(sandbox::Exists(Folder(false))) << "the user's folder is made when missing";
}

TEST_F(SwingTemplates, WithoutTheFactoryContentTheListIsEmptyAndNoFolderIsMade)
{
    // This undoes what SetUp prepared and has to come before the list is built. Without the
    // factory content, merely building the list must leave no trace on disk, neither in the system
    // folder nor in the user's data folder.
    sandbox::HomeSandbox::RemoveTree(m_sandbox.System());
    EXPECT_TRUE(Listed().empty());
    EXPECT_FALSE(sandbox::Exists(m_sandbox.System()));
    EXPECT_FALSE(sandbox::Exists(m_sandbox.DataHome()));
}

TEST_F(SwingTemplates, FactoryTemplatesOfTheBuildTreeAreListedAndLoad)
{
    // The system folder is redirected to the build tree, while the user's folder stays in the
    // sandbox and holds no templates yet. Every listed path must therefore start with the factory
    // folder.
    m_sandbox.Set(VApplication::VApplicationFolders::kSystemApplicationSupportVariable, BRONTEL_BUILD_ROOT);
    const std::vector<std::string> paths = Listed();
    ASSERT_FALSE(paths.empty());

    const std::string factory = std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel/System/Swing Templates/";
    bool foundDefault = false;
    for (const std::string& path : paths) {
        EXPECT_EQ(0u, sandbox::Slashed(path).find(factory)) << path;
        SwingTemplate swing;
        ASSERT_TRUE(swing.LoadFromFile(VString(path.c_str()))) << path;
        // Cuts the folder in front and the extension behind, so a path ending in
        // Default.swingtemplate leaves Default. The name stored inside each file must equal this
        // stem.
        const std::string stem = path.substr(factory.size(), path.size() - factory.size() - std::strlen(".swingtemplate"));
        EXPECT_EQ(stem, swing.GetName().GetString()) << path;
        EXPECT_GE(swing.GetNumberOfSteps(), 1) << path;
        // All 128 offsets are checked, also those beyond the template's own number of steps. A NaN
        // would fail as well, because it is never less than 1.
        for (unsigned i = 0; i < 128; ++i)
            EXPECT_LT(std::fabs(swing.GetStepValue(i)), 1.0) << path;
        foundDefault = foundDefault || stem == "Default";
        // The factory files are in exactly the form the template writes.
        const std::string copy = Folder(false) + "/copy.swingtemplate";
        // Each round overwrites the same copy in the user's folder. The paths were collected
        // before the loop, so the copy never turns up among them.
        ASSERT_TRUE(swing.SaveToFile(VString(copy.c_str())));
        EXPECT_EQ(sandbox::ReadFile(path), sandbox::ReadFile(copy)) << path;
    }
    EXPECT_TRUE(foundDefault);
}

TEST_F(SwingTemplates, SharedFileIsParsedOnceAndAgainWhenItChanges)
{
    SwingTemplate written;
    Read(written, "NumberOfSteps=\"3\" S1=\"0.25\" S2=\"-0.125\"",
         "<FixedString name=\"SwingTemplateName\" string=\"Lilt\" />");
    const std::string path = Folder(false) + "/Lilt.swingtemplate";
    ASSERT_TRUE(written.SaveToFile(VString(path.c_str())));

    // The counter is static and may already have moved in earlier tests, so only its growth from
    // here on is compared.
    const unsigned before = SwingTemplate::GetSharedFileReadCount();
    // Every engine of an instance asks for the same file.
    std::vector<SwingTemplate> engines(12);
    for (SwingTemplate& swing : engines) {
        ASSERT_TRUE(swing.CopyFromSharedFile(VString(path.c_str())));
        EXPECT_STREQ("Lilt", swing.GetName().GetString());
        EXPECT_EQ(3, swing.GetNumberOfSteps());
        EXPECT_EQ(0.25, swing.GetStepValue(1));
        EXPECT_EQ(-0.125, swing.GetStepValue(2));
    }
    // Twelve requests for one unchanged file may cost a single parse; the other eleven are served
    // from the shared template.
    EXPECT_EQ(before + 1, SwingTemplate::GetSharedFileReadCount());

    // A copy that an engine edits leaves the shared one alone.
    engines[0].ResetState();
    // engines[0] was just reset. If it shared its offsets with the stored template instead of
    // owning a copy, this request would now get 0 for S1.
    SwingTemplate next;
    ASSERT_TRUE(next.CopyFromSharedFile(VString(path.c_str())));
    EXPECT_EQ(0.25, next.GetStepValue(1));

    // Saved again with other offsets (another size): read anew.
    Read(written, "NumberOfSteps=\"2\" S1=\"0.5\"", "<FixedString name=\"SwingTemplateName\" string=\"Lilt 2\" />");
    ASSERT_TRUE(written.SaveToFile(VString(path.c_str())));
    SwingTemplate changed;
    ASSERT_TRUE(changed.CopyFromSharedFile(VString(path.c_str())));
    EXPECT_STREQ("Lilt 2", changed.GetName().GetString());
    EXPECT_EQ(2, changed.GetNumberOfSteps());
    EXPECT_EQ(0.5, changed.GetStepValue(1));
    EXPECT_EQ(0.0, changed.GetStepValue(2));
    // One read for the first version of the file and one for the second. The request through next
    // in between added none.
    EXPECT_EQ(before + 2, SwingTemplate::GetSharedFileReadCount());

    // A file that cannot be read answers as LoadFromFile does and keeps the template.
    sandbox::WriteFile(path, "<root><SwingTemplate NumberOfSteps=\"9\"");
    // The file's earlier contents were parsed with success, yet they must not be handed out once
    // the file is broken. The caller sees false and keeps its own two steps and name.
    EXPECT_FALSE(changed.CopyFromSharedFile(VString(path.c_str())));
    EXPECT_STREQ("Lilt 2", changed.GetName().GetString());
    EXPECT_FALSE(changed.CopyFromSharedFile(VString((Folder(false) + "/missing.swingtemplate").c_str())));
    EXPECT_EQ(2, changed.GetNumberOfSteps());
}

} // namespace SwingTemplateTests_
