// The factory pattern templates: the Euclidean rhythms of two to eight
// steps and four grooves, made from the table below. The disabled test
// writes them into the source tree through the template's own writer; the
// others check the laid-out copies as the pattern editor lists them.

#include "EditorResourcesFixture.h"

#include "pattern_editor/InsertablePatterns.h"

#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace FactoryPatternTemplatesTests_ {

namespace {

// One expected template. The name serves both as the name stored in the pattern and as the file
// name before ".patterntemplate".
struct STemplate
{
    std::string name;
    std::vector<bool> elements;
};

// "Euclid nn-kk": k hits spread over n steps, step i on when (i * k) mod n < k.
std::vector<STemplate> FactoryTemplates()
{
    std::vector<STemplate> templates;
    // Each n gives n - 1 rhythms, so 1 + 2 + ... + 7 = 28, and the four grooves make 32. Two-digit
    // numbers and the alphabetical grooves keep the table in file name order, which the listing
    // test relies on.
    for (int n = 2; n <= 8; ++n)
        for (int k = 1; k < n; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "Euclid %02d-%02d", n, k);
            STemplate t{name, {}};
            for (int i = 0; i < n; ++i)
                t.elements.push_back((i * k) % n < k);
            templates.push_back(t);
        }
    const struct
    {
        const char* name;
        const char* steps;
    } grooves[] = {
        {"Groove Backbeat", "....x.......x..."},
        {"Groove Offbeat", "..x...x...x...x."},
        {"Groove Rumba Clave", "x..x...x..x.x..."},
        {"Groove Son Clave", "x..x..x...x.x..."},
    };
    // One character is one step, so each groove has 16; a character other than 'x' is a step that
    // is off.
    for (const auto& groove : grooves) {
        STemplate t{groove.name, {}};
        for (const char* c = groove.steps; *c != '\0'; ++c)
            t.elements.push_back(*c == 'x');
        templates.push_back(t);
    }
    return templates;
}

InsertablePattern Make(const STemplate& t)
{
    InsertablePattern pattern;
    pattern.SetName(VString(t.name.c_str()));
    for (bool on : t.elements)
        pattern.GetElements().Append(on);
    return pattern;
}

// Reads in binary so that comparisons are byte for byte. A file that cannot be opened yields an
// empty string, so callers first assert that loading or saving worked.
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string SourceFolder()
{
    // Cuts this source file's name off at the last slash and then climbs two folders, from tests
    // past pattern_editor to the folder that holds Resources. It needs a compiler path with
    // forward slashes that still holds at run time.
    std::string here = __FILE__;
    here.erase(here.rfind('/'));
    return here + "/../../Resources/System/Pattern Templates";
}

const std::string kLaidOut = std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel/System/Pattern Templates";

class FactoryPatternTemplates : public editortest::EditorResourcesFixture
{
protected:
    void TearDown() override
    {
        EditorResourcesFixture::TearDown();
        // The list is static and would otherwise carry over into the next test.
        InsertablePatterns::UninitializeClass();
    }
};

// The DISABLED_ prefix keeps this out of normal runs, because it overwrites files in the source
// tree. It has to be asked for with --gtest_also_run_disabled_tests.
TEST_F(FactoryPatternTemplates, DISABLED_WriteTheTemplatesIntoTheSourceTree)
{
    StartLibrary();
    for (const STemplate& t : FactoryTemplates()) {
        const std::string path = SourceFolder() + "/" + t.name + ".patterntemplate";
        ASSERT_TRUE(Make(t).SaveToFile(VString(path.c_str()))) << path;
    }
}

TEST_F(FactoryPatternTemplates, ThePatternEditorListsAllThirtyTwoInFileOrder)
{
    namespace fs = std::filesystem;
    const std::string folder = Sandbox().System() + "/Orvandel/Brontel/System/Pattern Templates";
    fs::create_directories(folder);
    // The copy has to be in the sandbox before StartLibrary, since the list is made when the
    // library starts.
    fs::copy(kLaidOut, folder, fs::copy_options::recursive);
    StartLibrary();
    const std::vector<STemplate> expected = FactoryTemplates();
    // Both sizes are asserted before the loop, so the index below stays inside both lists.
    ASSERT_EQ(32u, expected.size());
    ASSERT_EQ(32, InsertablePatterns::GetNumberOfInsertablePatterns());
    EXPECT_EQ("Euclid 02-01", expected.front().name);
    for (unsigned i = 0; i < expected.size(); ++i) {
        const InsertablePattern& listed = (*InsertablePatterns::ms_insertablePatterns)[static_cast<int>(i)];
        EXPECT_STREQ(expected[i].name.c_str(), listed.GetName().Buffer()) << i;
        const VArray1<bool>* elements = InsertablePatterns::GetPatternAtIndex(i);
        ASSERT_EQ(static_cast<int>(expected[i].elements.size()), elements->Count()) << expected[i].name;
        for (int e = 0; e < elements->Count(); ++e)
            EXPECT_EQ(expected[i].elements[static_cast<size_t>(e)], (*elements)[e]) << expected[i].name << " " << e;
    }
    const std::vector<bool> euclid0803 = {true, false, false, true, false, false, true, false};
    // The rhythms of two to seven steps take the indices 0 to 20, so those of eight steps begin at
    // 21 and "Euclid 08-03" is at 23.
    EXPECT_EQ(euclid0803, expected[23].elements) << expected[23].name;
    EXPECT_EQ("Euclid 08-03", expected[23].name);
}

TEST_F(FactoryPatternTemplates, EachFileIsWhatItsWriterMakesOfIt)
{
    StartLibrary();
    unsigned files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kLaidOut))
        files += entry.path().extension() == ".patterntemplate" ? 1 : 0;
    // The loop below visits only the names in the table, so a surplus file would show up only in
    // this count.
    EXPECT_EQ(32u, files);
    const std::string scratch = Sandbox().System() + "/check.patterntemplate";
    for (const STemplate& t : FactoryTemplates()) {
        const std::string path = kLaidOut + "/" + t.name + ".patterntemplate";
        InsertablePattern loaded;
        ASSERT_TRUE(loaded.LoadFromFile(VString(path.c_str()))) << path;
        // Two routes must give the file's exact bytes: loading and saving it again, and building
        // it afresh from the table. The first shows that nothing is lost in reading, the second
        // that the file matches the table.
        ASSERT_TRUE(loaded.SaveToFile(VString(scratch.c_str())));
        EXPECT_EQ(ReadWhole(path), ReadWhole(scratch)) << "re-saved, " << t.name;
        ASSERT_TRUE(Make(t).SaveToFile(VString(scratch.c_str())));
        EXPECT_EQ(ReadWhole(path), ReadWhole(scratch)) << "from the table, " << t.name;
    }
}

} // namespace

} // namespace FactoryPatternTemplatesTests_
