// The factory skins read through the platform's XML back end and written
// again give the bytes Linux writes (win32/skin-copies.txt, by digest). The
// skins carry comments and layout the writer does not keep, so the copy is
// held to what TinyXML writes, not to the file itself.

#include "VFoundation/VXMLFile.h"

#include "XmlResultsFile.h"
#include "XmlTestSupport.h"
#include "XmlTreeDump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace XmlSkinCopyTests_ {

namespace {

namespace fs = std::filesystem;

fs::path SkinsFolder()
{
    return fs::path(BRONTEL_FUZZ_FOLDER).parent_path() / "Tvk" / "Resources";
}

fs::path ResultsPath()
{
    return fs::path(__FILE__).parent_path() / "win32" / "skin-copies.txt";
}

// Every factory skin, by its path below the resources folder.
std::map<std::string, std::string> Skins()
{
    std::map<std::string, std::string> skins;
    for (const auto& entry : fs::recursive_directory_iterator(SkinsFolder())) {
        if (!entry.is_regular_file() || entry.path().extension() != ".skin")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        skins[fs::relative(entry.path(), SkinsFolder()).generic_string()] = bytes;
    }
    return skins;
}

// The copy's digest and its length.
std::string Digest(const std::string& text)
{
    return xmlresults::Digest(text) + " " + std::to_string(text.size());
}

TEST(FactorySkins, WrittenAgainTheyGiveTheBytesLinuxWrites)
{
    const std::map<std::string, std::string> expected = xmlresults::Read(ResultsPath());
    const std::map<std::string, std::string> skins = Skins();
    ASSERT_GT(skins.size(), size_t(50));
    for (const auto& [name, bytes] : skins) {
        const std::string copy = xmltree::WrittenAgain(bytes);
        ASSERT_NE("refused", copy) << name;
        ASSERT_NE("not written", copy) << name;
        const auto found = expected.find(name);
        if (found == expected.end())
            ADD_FAILURE() << name << " has no result: write them again (brontel-write-skin-copies)";
        else
            EXPECT_EQ(found->second, Digest(copy)) << name;
    }
    for (const auto& [name, result] : expected)
        EXPECT_TRUE(skins.count(name) != 0) << name << " is gone: write the results again";
}

#ifndef _WIN32
// Developer tool: writes what Linux writes for every skin.
TEST(FactorySkins, DISABLED_WriteTheResults)
{
    std::ofstream out(ResultsPath(), std::ios::binary | std::ios::trunc);
    for (const auto& [name, bytes] : Skins())
        out << name << '\t' << Digest(xmltree::WrittenAgain(bytes)) << '\n';
    ASSERT_TRUE(out.good());
}
#endif

} // namespace

} // namespace XmlSkinCopyTests_
