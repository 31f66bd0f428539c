// The stored inputs of the document and host-chunk fuzz targets read
// through the platform's XML back end: each is taken or refused, with the
// same tree and the same error, as the results written on Linux say
// (fuzz/win32/document-results.txt). The instrument's readers are the same
// code on both platforms; the back end is where Windows differs.

#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"

#include "SanitizerBuild.h"
#include "XmlResultsFile.h"
#include "XmlTestSupport.h"
#include "XmlTreeDump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace XmlFuzzInputTests_ {

namespace {

// As the fuzz replay cuts them.
constexpr size_t kMostBytes = size_t(1) << 20;

const char* const kTargets[] = {"fuzz_document_bindings", "fuzz_document_chain",   "fuzz_document_drum",
                                "fuzz_document_effect",   "fuzz_document_kit",     "fuzz_document_pattern",
                                "fuzz_document_state",    "fuzz_document_swing",   "fuzz_document_template",
                                "fuzz_host_chunk"};

#ifdef _WIN32
// Documents that declare no encoding and hold bytes that are not UTF-8:
// TinyXML takes each byte as a character, XmlLite refuses the document, and
// the Windows back end refuses what it cannot read as TinyXML does, whole.
const char* const kRefusedOnWindows[] = {"regressions/fuzz_document_template/long-name-blank-run.xml",
                                         "regressions/fuzz_document_template/long-name-trailing-blanks.xml"};
#endif

std::string ResultsPath()
{
    return std::string(BRONTEL_FUZZ_FOLDER) + "/win32/document-results.txt";
}

// Every stored input, by its path below the fuzz folder.
std::map<std::string, std::string> Inputs()
{
    std::map<std::string, std::string> inputs;
    for (const char* set : {"corpus", "regressions"})
        for (const char* target : kTargets) {
            const std::string relative = std::string(set) + "/" + target;
            std::error_code error;
            for (const auto& entry :
                 std::filesystem::directory_iterator(std::string(BRONTEL_FUZZ_FOLDER) + "/" + relative, error)) {
                if (!entry.is_regular_file())
                    continue;
                std::ifstream in(entry.path(), std::ios::binary);
                std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                bytes.resize(std::min(bytes.size(), kMostBytes));
                inputs[relative + "/" + entry.path().filename().string()] = bytes;
            }
        }
    return inputs;
}

// The tree's digest (or "refused") and the error VXMLFile gives for the
// document's "root".
std::string ResultOf(const std::string& bytes)
{
    const std::string tree = xmltree::TreeOf(bytes);
    VXMLFile file;
    file.LoadFile("input", bytes.data(), bytes.size(), "root");
    return (tree == "refused" ? tree : "tree " + xmlresults::Digest(tree)) + " error " + std::to_string(file.GetErrorCode());
}

// What this platform must give, from what Linux gives.
std::string ExpectedHere(const std::string& name, const std::string& onLinux)
{
#ifdef _WIN32
    for (const char* refused : kRefusedOnWindows)
        if (name == refused)
            return "refused error " + std::to_string(VXMLFile::kErrorParsingFailure);
#else
    (void)name;
#endif
    return onLinux;
}

class XmlFuzzInputs : public ::testing::Test
{
protected:
    void SetUp() override { VXMLFile::SetIXMLFileIOFactory(xmltest::NewBackEndFactory()); }
    void TearDown() override { VXMLFile::ClearIXMLFileIOFactory(); }
};

TEST_F(XmlFuzzInputs, EveryInputReadsAsOnLinux)
{
#if defined(BRONTEL_THREAD_SANITIZER)
    GTEST_SKIP() << "one thread: the other builds read every input";
#endif
    const std::map<std::string, std::string> expected = xmlresults::Read(ResultsPath());
    const std::map<std::string, std::string> inputs = Inputs();
    ASSERT_GT(inputs.size(), size_t(300));
    for (const auto& [name, bytes] : inputs) {
        const auto found = expected.find(name);
        if (found == expected.end())
            ADD_FAILURE() << name << " has no result: write them again (brontel-write-fuzz-document-results)";
        else
            EXPECT_EQ(ExpectedHere(name, found->second), ResultOf(bytes)) << name;
    }
    for (const auto& [name, result] : expected)
        EXPECT_TRUE(inputs.count(name) != 0) << name << " is gone: write the results again";
}

#ifndef _WIN32
// Developer tool: writes what Linux gives for every input.
TEST_F(XmlFuzzInputs, DISABLED_WriteTheResults)
{
    std::ofstream out(ResultsPath(), std::ios::binary | std::ios::trunc);
    for (const auto& [name, bytes] : Inputs())
        out << name << '\t' << ResultOf(bytes) << '\n';
    ASSERT_TRUE(out.good());
}
#endif

} // namespace

} // namespace XmlFuzzInputTests_
