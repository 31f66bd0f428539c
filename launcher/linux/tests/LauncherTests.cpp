// The launcher `brontel`: a copy of it runs beside a recording stand-in of
// Brontel.so (or a broken one, or none) in a folder of its own.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A file that does not exist reads as an empty text, which is how a run that recorded no calls
// shows up.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class LauncherTest : public ::testing::Test
{
protected:
    LauncherTest()
    {
        char pattern[] = "/tmp/brontel-launcher-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made != nullptr)
            folder = made;
    }
    ~LauncherTest() override { std::system(("rm -rf '" + folder + "'").c_str()); }

    // Puts the launcher into the folder and the module beside it as Brontel.so. With an empty name
    // no module is put there, and one from an earlier call stays.
    void Place(const std::string& module)
    {
        Copy(BRONTEL_LAUNCHER, folder + "/brontel");
        // The stream creates the copy without execute permission.
        chmod((folder + "/brontel").c_str(), 0755);
        if (!module.empty())
            Copy(module, folder + "/Brontel.so");
    }
    static void Copy(const std::string& from, const std::string& to)
    {
        std::ofstream(to, std::ios::binary) << std::ifstream(from, std::ios::binary).rdbuf();
    }

    // Runs the copy with those arguments; the exit code, stderr in errors.
    int Run(const std::string& arguments, bool withDisplay = true)
    {
        const std::string record = folder + "/record";
        std::string command = "BRONTEL_FAKE_RECORD='" + record + "' ";
        // env has to come before the assignment: it then takes BRONTEL_FAKE_RECORD as one of its
        // own operands and still passes it on to the launcher.
        if (!withDisplay)
            command = "env -u DISPLAY " + command;
        command += "'" + folder + "/brontel' " + arguments + " 2>'" + folder + "/stderr'";
        const int status = std::system(command.c_str());
        errors = ReadAll(folder + "/stderr");
        calls = ReadAll(record);
        // A launcher ended by a signal gives -1, which no expected exit code equals.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string folder;
    std::string errors;
    std::string calls;
};

TEST_F(LauncherTest, CallsTheThreeEntriesInOrderWithTheArgumentsCut)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    Place(FAKE_MODULE);
    const std::string first(2500, 'a');
    const std::string second(2499, 'b');
    ASSERT_EQ(0, Run(first + " " + second));
    // 5000 characters joined, of which 4095 remain: 2500 a's, the space and 1594 b's, so the cut
    // falls inside the second argument.
    const std::string joined = (first + " " + second).substr(0, 4095);
    EXPECT_EQ("PostLoadInitialize\nStandAloneMain 4095 " + joined + "\nPreUnloadUninitialize\n", calls);
    EXPECT_EQ("", errors);
}

TEST_F(LauncherTest, FailuresArePrintedAndExitOne)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    struct Case
    {
        std::string module;  // empty: none
        std::string message;
    };
    const std::string garbage = folder + "/garbage.so";
    std::ofstream(garbage) << "not an ELF file";
    const Case cases[] = {
        {"", "Unable to launch because the plugin could not be found\n"},
        {garbage, "Unable to launch because an error occured whilst loading the plugin: "},
        {FAKE_MODULE_WITHOUT_MAIN, "Unable to launch because the plugin appears corrupted\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Place does not remove a module, so the previous case's file goes first.
        unlink((folder + "/Brontel.so").c_str());
        Place(c.module);
        EXPECT_EQ(1, Run(""));
        // Compares the beginning alone, because more text may follow the colon of the loading
        // error.
        EXPECT_EQ(0u, errors.rfind(c.message, 0)) << errors;
        // The module without StandAloneMain still has its other two entries; an empty record shows
        // that neither was called.
        EXPECT_EQ("", calls);
    }
}

TEST_F(LauncherTest, WithoutADisplayNothingIsLoaded)
{
    Place(FAKE_MODULE);
    EXPECT_EQ(1, Run("", false));
    EXPECT_EQ("Unable to launch because no display could be opened\n", errors);
    EXPECT_EQ("", calls);
}

} // namespace
