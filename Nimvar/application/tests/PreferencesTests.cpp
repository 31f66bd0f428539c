// The preference store: values per domain and key, the integer-default rule,
// the application registry, absolute key paths, the per-user and
// machine-wide files, name checks and damaged files.

#include "HomeSandbox.h"
#include "LogTestSupport.h"

#include "application/VApplication.h"
#include "application/VRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace PreferencesTests_ {

using VApplication::VRegistry;

namespace {

// A domain is "com.", the maker and the module joined by dots. The same text names the preference
// file, here com.Orvandel.Brontel.prefs.
const char* const kRoot = "com.Orvandel.Brontel";

// Lets a test compare a folder listing without relying on the order in which the entries were
// found.
std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// Runs each test against its own sandboxed home and machine folders. The path helpers spell out
// where the store is expected to put its files, so tests can prepare or inspect them without going
// through VRegistry.
class Preferences : public logtest::LogFixture
{
protected:
    void TearDown() override
    {
        // The application registry is shared by the whole process. Left in place, it would make
        // the next test's first Init call return false.
        VRegistry::ReleaseApplicationRegistry();
        logtest::LogFixture::TearDown();
    }

    std::string UserFolder() const { return m_sandbox.ConfigHome() + "/Orvandel"; }
    std::string MachineFolder() const { return m_sandbox.MachineConfig() + "/Orvandel"; }
    // For kRoot this gives <config home>/Orvandel/com.Orvandel.Brontel.prefs. The folder is fixed,
    // so it suits only domains of that maker.
    std::string UserFile(const char* domain = kRoot) const { return UserFolder() + "/" + domain + ".prefs"; }
    std::string MachineFile(const char* domain) const { return MachineFolder() + "/" + domain + ".prefs"; }

    // Made anew with the fixture for each test and destroyed after TearDown, so the files are
    // still there while the registry is released.
    sandbox::HomeSandbox m_sandbox;
};

TEST_F(Preferences, AbsentIntegerStoresItsDefaultButAbsentStringDoesNot)
{
    VRegistry registry(kRoot);
    // The first read finds nothing, returns 7 and stores it. The second offers 0 as its default
    // but still gets 7, which proves the value was kept.
    EXPECT_EQ(7, registry.ReadIntegerForKey("Depth", 7));
    EXPECT_EQ(7, registry.ReadIntegerForKey("Depth", 0));

    EXPECT_STREQ("fallback", registry.ReadStringForKey("Name", "fallback").Buffer());
    // The old text shows that the result is overwritten even when the key is absent and the
    // default is empty.
    VString result("stale");
    registry.ReadStringForKey("Name", "", result);
    EXPECT_STREQ("", result.Buffer());
    // Only the integer read wrote anything.
    EXPECT_STREQ("7", registry.ReadStringForKey("Depth", "").Buffer());
    // The file itself is searched, because a read would return the default whether or not it had
    // been stored.
    EXPECT_EQ(std::string::npos, sandbox::ReadFile(UserFile()).find("Name"));
}

TEST_F(Preferences, ValuesOutliveTheObjectAndAreSeenByAnother)
{
    {
        VRegistry writer(kRoot);
        writer.WriteIntegerForKey("Count", 3);
        // The smallest 32-bit integer is written as a subtraction because 2147483648 does not fit
        // an int before the sign is applied.
        writer.WriteIntegerForKey("Negative", -2147483647 - 1);
        writer.WriteStringForKey("Path", "/home/u/My Presets");
    }
    VRegistry reader(kRoot);
    EXPECT_EQ(3, reader.ReadIntegerForKey("Count", 0));
    EXPECT_EQ(-2147483647 - 1, reader.ReadIntegerForKey("Negative", 0));
    EXPECT_STREQ("/home/u/My Presets", reader.ReadStringForKey("Path", "").Buffer());
    // Another domain holds its own values.
    VRegistry other("com.Orvandel.Other");
    // The answer is 9, not the 3 stored under the same key in the first domain.
    EXPECT_EQ(9, other.ReadIntegerForKey("Count", 9));
    // A later write replaces the value.
    reader.WriteStringForKey("Path", "elsewhere");
    // A registry made while the earlier one is still alive sees its write at once, so values can't
    // be held back until an object is destroyed.
    EXPECT_STREQ("elsewhere", VRegistry(kRoot).ReadStringForKey("Path", "").Buffer());
}

TEST_F(Preferences, IntegerReadOfTextThatIsNoNumberStoresTheDefault)
{
    VRegistry registry(kRoot);
    // The whole text must be a number that fits an int: an empty text, trailing letters, a
    // fraction, too many digits and a leading space all fail.
    const char* const kNotNumbers[] = {"twelve", "", "12abc", "1.5", "99999999999", " 4"};
    for (const char* text : kNotNumbers) {
        SCOPED_TRACE(text);
        registry.WriteStringForKey("Depth", text);
        EXPECT_EQ(20, registry.ReadIntegerForKey("Depth", 20));
        // The unusable text is gone from the store, replaced by the default that the integer read
        // returned. "x" would appear only if the key were absent.
        EXPECT_STREQ("20", registry.ReadStringForKey("Depth", "x").Buffer());
    }
    // Text that is a whole number is one.
    registry.WriteStringForKey("Depth", "-35");
    // The value was written as a string, so the kind recorded in the file does not stop an integer
    // read.
    EXPECT_EQ(-35, registry.ReadIntegerForKey("Depth", 20));
}

TEST_F(Preferences, StringsOfAnyContentRoundTrip)
{
    // Tabs and line feeds separate fields and lines in the file, so they have to be escaped, and
    // so does the backslash itself. A literal backslash followed by n must not come back as a line
    // feed, and the last text must not be taken for an entry of its own.
    const char* const kTexts[] = {
        "",
        "plain",
        "two\nlines\r\n",
        "tab\tand back\\slash \\n not a newline",
        "# looks like a comment",
        "  padded  ",
        "\x01\x1f\x7f control bytes",
        "K\xC3\xB6rper \xE2\x99\xAB",
        "i\tkey\t1",
    };
    for (const char* text : kTexts) {
        SCOPED_TRACE(text);
        // Writing and reading use separate short-lived registries, so the text has to pass through
        // the store and not through one object's memory.
        VRegistry(kRoot).WriteStringForKey("Text", text);
        EXPECT_STREQ(text, VRegistry(kRoot).ReadStringForKey("Text", "default").Buffer());
    }
}

TEST_F(Preferences, EachDomainIsOnePrivateFileReplacedWhole)
{
    VRegistry registry(kRoot);
    registry.WriteStringForKey("A", "1");
    registry.WriteIntegerForKey("B", 2);
    // The user's folder and file are closed to group and others, unlike the machine-wide ones,
    // which are 0755 and 0644.
    EXPECT_EQ(0700, sandbox::ModeOf(UserFolder()));
    EXPECT_EQ(0600, sandbox::ModeOf(UserFile()));
    // Nothing but the domain's file is left behind.
    EXPECT_EQ(std::vector<std::string>({"Orvandel", "Orvandel/com.Orvandel.Brontel.prefs"}),
              sandbox::ListTree(m_sandbox.ConfigHome()));
    const std::string contents = sandbox::ReadFile(UserFile());
    // A line holds the kind, the key and the value, separated by tabs: "s" for a string and "i"
    // for an integer.
    EXPECT_NE(std::string::npos, contents.find("s\tA\t1\n"));
    EXPECT_NE(std::string::npos, contents.find("i\tB\t2\n"));
}

TEST_F(Preferences, BadNamesAreRefusedAndNeverBecomePaths)
{
    // Names may not be empty or contain a slash, a backslash, two dots in a row or a control
    // character, DEL included. Single dots are fine, as in "Window.Position.X".
    const char* const kBadNames[] = {"", "a/b", "../escape", "a\\b", "..", "x..y", "line\nbreak", "tab\there",
                                     "del\x7f"};
    for (const char* name : kBadNames) {
        SCOPED_TRACE(name);
        // As a key of a good domain.
        {
            VRegistry registry(kRoot);
            StartCapture();
            registry.WriteStringForKey(name, "value");
            registry.WriteIntegerForKey(name, 5);
            // The default is still returned for a refused key, but here the integer read does not
            // store it.
            EXPECT_EQ(4, registry.ReadIntegerForKey(name, 4));
            EXPECT_STREQ("d", registry.ReadStringForKey(name, "d").Buffer());
            const std::string log = StopCapture();
            EXPECT_NE(std::string::npos, log.find(std::string("Error creating OSX key! [") + name + "]\n"));
        }
        // As a domain.
        {
            // Constructing a registry with a bad domain does not fail. Capture starts after the
            // constructor, so the logged error comes from the calls that use the domain.
            VRegistry registry(name);
            StartCapture();
            registry.WriteStringForKey("Key", "value");
            EXPECT_EQ(4, registry.ReadIntegerForKey("Key", 4));
            const std::string log = StopCapture();
            EXPECT_NE(std::string::npos, log.find(std::string("Error creating OSX key! [") + name + "]\n"));
        }
    }
    // Nothing was written anywhere.
    EXPECT_FALSE(sandbox::Exists(UserFile()));
    // The sandbox root has to be empty, so a refused name must not even cause the maker's folder
    // to be made.
    EXPECT_TRUE(sandbox::ListTree(m_sandbox.Root()).empty());
}

TEST_F(Preferences, LinesThatDoNotParseAreSkippedAndDroppedByTheNextWrite)
{
    struct Case
    {
        // A std::string and not a C string, because one row contains a NUL byte in the middle.
        std::string contents;
        const char* key; // what "Key" reads as
    };
    // The first rows each spoil one thing: the field count, the kind, the number, its range, an
    // escape, a NUL or a bare carriage return. The last three mix good and bad lines, so one bad
    // line must not cost its neighbours. The length 14 counts the NUL and the line feed after it.
    const Case kCases[] = {
        {"garbage", "default"},
        {"s\tKey", "default"},
        {"x\tKey\tvalue\n", "default"},
        {"i\tKey\tseven\n", "default"},
        {"i\tKey\t99999999999\n", "default"},
        {"s\tKey\tbad escape \\q\n", "default"},
        {"s\tKey\tcut escape \\x4\n", "default"},
        {"s\tKey\tnul \\x00 inside\n", "default"},
        {"s\tKey\tcarriage return\r\n", "default"},
        {std::string("s\tKey\tvalue\n\0\n", 14), "value"},
        {"s\tKey\tfine\ns\t../Other\tvalue\n", "fine"},
        {"garbage\ni\tKey\t12\nmore garbage", "12"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.contents);
        // Only the maker's folder is removed between rows. The config home survives from the
        // second row on, so its mkdir may fail and is not checked.
        sandbox::HomeSandbox::RemoveTree(UserFolder());
        ::mkdir(m_sandbox.ConfigHome().c_str(), 0700);
        ASSERT_EQ(0, ::mkdir(UserFolder().c_str(), 0700));
        sandbox::WriteFile(UserFile(), c.contents);

        VRegistry registry(kRoot);
        EXPECT_STREQ(c.key, registry.ReadStringForKey("Key", "default").Buffer());
        // A string read leaves the damaged file untouched, byte for byte. Only a write cleans it.
        EXPECT_EQ(c.contents, sandbox::ReadFile(UserFile()));

        // A write rewrites the file whole: the values it read and its own, nothing else.
        registry.WriteStringForKey("Other", "new");
        EXPECT_STREQ("new", registry.ReadStringForKey("Other", "").Buffer());
        EXPECT_STREQ(c.key, registry.ReadStringForKey("Key", "default").Buffer());
        const std::string header = std::string("# Preferences of ") + kRoot + "\n";
        // Builds the line expected to survive: none if the key read as its default, an "i" line
        // for 12, otherwise an "s" line. For "fine" that is s, Key and fine separated by tabs.
        const std::string kept = std::strcmp(c.key, "default") == 0
                                     ? std::string()
                                     : (std::strcmp(c.key, "12") == 0 ? "i\tKey\t12\n" : std::string("s\tKey\t") + c.key + "\n");
        EXPECT_EQ(header + kept + "s\tOther\tnew\n", sandbox::ReadFile(UserFile()));
    }
}

TEST_F(Preferences, AWriteKeepsEveryValueAndLeavesOneLinePerKey)
{
    ASSERT_EQ(0, ::mkdir(m_sandbox.ConfigHome().c_str(), 0700));
    ASSERT_EQ(0, ::mkdir(UserFolder().c_str(), 0700));
    // The file mixes a comment, an unknown kind, binary bytes and a repeated key with good lines,
    // to show which of them outlive a rewrite.
    sandbox::WriteFile(UserFile(), "# written by hand\n"
                                   "s\tSkin\tDark\n"
                                   "i\tZoom\t150\n"
                                   "f\tRatio\t0.75\n" // a kind of value this store does not know
                                   "\x01\xfe\xff binary\n"
                                   "s\tLastFolder\t/home/u/My Kits\n"
                                   "i\tZoom\t175\n");

    // The last line of a key counts.
    VRegistry registry(kRoot);
    // Zoom is given as 150 and later as 175, and the read returns 175.
    EXPECT_EQ(175, registry.ReadIntegerForKey("Zoom", 100));
    // Reading an absent integer stores its default: every value read stays.
    EXPECT_EQ(4, registry.ReadIntegerForKey("Meters", 4));
    const std::string header = std::string("# Preferences of ") + kRoot + "\n";
    // The two Zoom lines become one, in the place of the first but with the value of the last. The
    // new key goes to the end; the comment and the lines that did not parse are gone.
    EXPECT_EQ(header + "s\tSkin\tDark\ni\tZoom\t175\ns\tLastFolder\t/home/u/My Kits\ni\tMeters\t4\n",
              sandbox::ReadFile(UserFile()));

    // Changing one value rewrites its own line in place.
    registry.WriteIntegerForKey("Zoom", 200);
    EXPECT_EQ(header + "s\tSkin\tDark\ni\tZoom\t200\ns\tLastFolder\t/home/u/My Kits\ni\tMeters\t4\n",
              sandbox::ReadFile(UserFile()));
    EXPECT_STREQ("Dark", registry.ReadStringForKey("Skin", "").Buffer());
    EXPECT_STREQ("/home/u/My Kits", registry.ReadStringForKey("LastFolder", "").Buffer());
}

TEST_F(Preferences, AFileThatCannotBeReadIsNeverReplaced)
{
    ASSERT_EQ(0, ::mkdir(m_sandbox.ConfigHome().c_str(), 0700));
    ASSERT_EQ(0, ::mkdir(UserFolder().c_str(), 0700));
    // Far larger than any preference file: not read, so not rewritten.
    const std::string huge = "s\tKey\tkept\n" + std::string(5 * 1024 * 1024, '#');
    sandbox::WriteFile(UserFile(), huge);
    VRegistry registry(kRoot);
    EXPECT_STREQ("default", registry.ReadStringForKey("Key", "default").Buffer());
    // The default is returned although it can't be stored. Storing it would replace a file whose
    // contents were never read.
    EXPECT_EQ(6, registry.ReadIntegerForKey("Depth", 6));
    registry.WriteStringForKey("Other", "new");
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
    EXPECT_TRUE(sandbox::ReadFile(UserFile()) == huge);
    EXPECT_EQ(std::vector<std::string>({"com.Orvandel.Brontel.prefs"}), sandbox::ListTree(UserFolder()));
}

TEST_F(Preferences, AFailedWriteChangesNothing)
{
    // The store's folder is taken by a file: nothing can be written there.
    ASSERT_EQ(0, ::mkdir(m_sandbox.ConfigHome().c_str(), 0700));
    // A plain file stands where the folder should be, so the folder can't be made and no
    // preference file can be opened beneath it.
    sandbox::WriteFile(UserFolder(), "in the way");
    VRegistry registry(kRoot);
    registry.WriteStringForKey("Key", "value");
    // After a failed write the value must not linger in memory: the same registry that tried to
    // write it reads the default.
    EXPECT_STREQ("none", registry.ReadStringForKey("Key", "none").Buffer());
    EXPECT_EQ(5, registry.ReadIntegerForKey("Depth", 5));
    EXPECT_EQ("in the way", sandbox::ReadFile(UserFolder()));
}

TEST_F(Preferences, ApplicationRegistryIsMadeOnce)
{
    // Holds only because TearDown releases the registry after each test.
    EXPECT_EQ(nullptr, VRegistry::GetApplicationRegistry());
    EXPECT_TRUE(VRegistry::InitRegistryWithKeyRoot(kRoot));
    VRegistry* first = VRegistry::GetApplicationRegistry();
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ(kRoot, first->GetKeyRoot().Buffer());
    // A second Init returns false and leaves the first registry in place, with the same pointer
    // and key root, even though another domain was asked for.
    EXPECT_FALSE(VRegistry::InitRegistryWithKeyRoot("com.Orvandel.Other"));
    EXPECT_EQ(first, VRegistry::GetApplicationRegistry());
    EXPECT_STREQ(kRoot, VRegistry::GetApplicationRegistry()->GetKeyRoot().Buffer());
    VRegistry::ReleaseApplicationRegistry();
    EXPECT_EQ(nullptr, VRegistry::GetApplicationRegistry());
    // After a release the registry can be made again, this time for a different domain.
    EXPECT_TRUE(VRegistry::InitRegistryWithKeyRoot("com.Orvandel.Other"));
}

TEST_F(Preferences, ApplicationRegistryFromTheNamesIsTheMakersDomainForTheModule)
{
    // The module comes first in the arguments, but the maker comes first in the domain. The names
    // must be set before the registry is made from them.
    VApplication::SetModuleAndManufacturer("Brontel", "Orvandel");
    EXPECT_TRUE(VRegistry::InitApplicationRegistry());
    ASSERT_NE(nullptr, VRegistry::GetApplicationRegistry());
    EXPECT_STREQ(kRoot, VRegistry::GetApplicationRegistry()->GetKeyRoot().Buffer());
    EXPECT_FALSE(VRegistry::InitApplicationRegistry());
    // Both Init functions share the one registry, so whichever succeeds first blocks the other.
    EXPECT_FALSE(VRegistry::InitRegistryWithKeyRoot("com.Orvandel.Other"));
}

TEST_F(Preferences, AbsolutePathsNameDomainAndKey)
{
    struct Case
    {
        const char* path;
        const char* domain;
        const char* key;
    };
    // The first two components become the domain, and the rest are joined with dots to form the
    // key. A/B/C/D splits into com.A.B and C.D.
    const Case kCases[] = {
        {"A/B/C", "com.A.B", "C"},
        {"A/B/C/D", "com.A.B", "C.D"},
        {"Orvandel/Brontel/Window/Position/X", "com.Orvandel.Brontel", "Window.Position.X"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        VString domain;
        VString key;
        ASSERT_TRUE(VRegistry::SplitAbsoluteKeyPath(c.path, domain, key));
        EXPECT_STREQ(c.domain, domain.Buffer());
        EXPECT_STREQ(c.key, key.Buffer());

        VString result("stale");
        // The last argument chooses the store: true for the user's, false for the machine's. An
        // absent key empties the result instead of leaving the old text.
        VRegistry::ReadStringForKeyAbsolute(c.path, result, true);
        EXPECT_STREQ("", result.Buffer());
        VRegistry::WriteStringForKeyAbsolute(c.path, "value", true);
        // Reading through an ordinary registry shows that an absolute path is just another way to
        // name the same domain and key.
        EXPECT_STREQ("value", VRegistry(c.domain).ReadStringForKey(c.key, "").Buffer());
        VRegistry::ReadStringForKeyAbsolute(c.path, result, true);
        EXPECT_STREQ("value", result.Buffer());
    }

    // Too few components, or too long: refused.
    const std::string tooLong = "A/B/" + std::string(2044, 'k');
    const std::string longest = "A/B/" + std::string(2043, 'k');
    VString domain;
    VString key;
    // Two components name a domain but leave nothing for the key.
    EXPECT_FALSE(VRegistry::SplitAbsoluteKeyPath("A/B", domain, key));
    EXPECT_FALSE(VRegistry::SplitAbsoluteKeyPath("A", domain, key));
    EXPECT_FALSE(VRegistry::SplitAbsoluteKeyPath(tooLong.c_str(), domain, key));
    EXPECT_TRUE(VRegistry::SplitAbsoluteKeyPath(longest.c_str(), domain, key));
    StartCapture();
    VRegistry::WriteStringForKeyAbsolute("A/B", "value", true);
    VString result("stale");
    VRegistry::ReadStringForKeyAbsolute("A/B", result, true);
    StopCapture();
    EXPECT_STREQ("", result.Buffer());
    // Only the domains of the good paths have files.
    EXPECT_EQ(std::vector<std::string>({"com.A.B.prefs", "com.Orvandel.Brontel.prefs"}),
              Sorted(sandbox::ListTree(UserFolder())));

    // Components that would leave the folder are refused like any bad name.
    StartCapture();
    // Here the bad components end up in the domain; in the next call they end up in the key, which
    // becomes "...x". Both contain two dots in a row, so the usual name check refuses them.
    VRegistry::WriteStringForKeyAbsolute("../../etc/x", "value", true);
    VRegistry::WriteStringForKeyAbsolute("A/B/../x", "value", false);
    StopCapture();
    EXPECT_FALSE(sandbox::Exists(m_sandbox.ConfigHome() + "/etc"));
    EXPECT_FALSE(sandbox::Exists(MachineFolder()));
}

TEST_F(Preferences, MachineWideValuesAreSeparateAndBackTheUsersValues)
{
    VRegistry::WriteStringForKeyAbsolute("Orvandel/Brontel/Shared", "machine", false);
    // Other users have to be able to read the machine's values, so the folder and file are
    // readable by everyone but writable only by their owner.
    EXPECT_EQ(0755, sandbox::ModeOf(MachineFolder()));
    EXPECT_EQ(0644, sandbox::ModeOf(MachineFile(kRoot)));
    // A machine-wide write must not create a file for the user as well.
    EXPECT_FALSE(sandbox::Exists(UserFile()));

    VString result;
    VRegistry::ReadStringForKeyAbsolute("Orvandel/Brontel/Shared", result, false);
    EXPECT_STREQ("machine", result.Buffer());
    // The user has no value of his own: the machine's shows through.
    VRegistry::ReadStringForKeyAbsolute("Orvandel/Brontel/Shared", result, true);
    EXPECT_STREQ("machine", result.Buffer());
    // The fallback applies to ordinary registry reads too, not just to absolute paths.
    EXPECT_STREQ("machine", VRegistry(kRoot).ReadStringForKey("Shared", "").Buffer());

    // The user's own value wins for him and leaves the machine's alone.
    VRegistry::WriteStringForKeyAbsolute("Orvandel/Brontel/Shared", "mine", true);
    VRegistry::ReadStringForKeyAbsolute("Orvandel/Brontel/Shared", result, true);
    EXPECT_STREQ("mine", result.Buffer());
    VRegistry::ReadStringForKeyAbsolute("Orvandel/Brontel/Shared", result, false);
    EXPECT_STREQ("machine", result.Buffer());

    // A user's value never shows as the machine's.
    VRegistry(kRoot).WriteStringForKey("Private", "x");
    VRegistry::ReadStringForKeyAbsolute("Orvandel/Brontel/Private", result, false);
    EXPECT_STREQ("", result.Buffer());
}

TEST_F(Preferences, MachineWideWritesNeedAPlaceTheProcessMayWrite)
{
    // Where the machine's folder cannot be made, the write is lost quietly.
    sandbox::WriteFile(m_sandbox.MachineConfig(), "a file, not a folder");
    StartCapture();
    VRegistry::WriteStringForKeyAbsolute("Orvandel/Brontel/Shared", "machine", false);
    StopCapture();
    VString result("stale");
    // The write returns no result, so reading the key back is how the test sees that nothing was
    // stored.
    VRegistry::ReadStringForKeyAbsolute("Orvandel/Brontel/Shared", result, false);
    EXPECT_STREQ("", result.Buffer());
    EXPECT_EQ("a file, not a folder", sandbox::ReadFile(m_sandbox.MachineConfig()));
}

TEST_F(Preferences, ConcurrentWritersLoseNoValue)
{
    // Gives each writer its own keys, such as W2K7, so a missing value can only mean a lost write
    // and not a overwritten one.
    const auto keyOf = [](int w, int k) {
        return VString(("W" + std::to_string(w) + "K" + std::to_string(k)).c_str());
    };
    // Class records are made on the main thread, as the application does.
    VRegistry(kRoot).WriteIntegerForKey("Before", 1);
    constexpr int kWriters = 3;
    constexpr int kKeysEach = 8;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        // The writer number is copied because the loop goes on changing it. The key helper is
        // taken by reference and outlives the threads, which are joined below.
        writers.emplace_back([w, &keyOf] {
            // Each thread has its own registry but they share one file. Every write replaces the
            // file whole, so a writer working from an outdated copy would erase what the others
            // had added.
            VRegistry registry(kRoot);
            for (int k = 0; k < kKeysEach; ++k)
                registry.WriteIntegerForKey(keyOf(w, k), w * 100 + k);
        });
    }
    // All writers must finish before the check, because an integer read of a missing key would
    // itself write to the file.
    for (std::thread& writer : writers)
        writer.join();
    // The values run from 0 to 207, so the default of -1 can't be mistaken for one. Writer 2's key
    // 7 must hold 207.
    VRegistry registry(kRoot);
    for (int w = 0; w < kWriters; ++w)
        for (int k = 0; k < kKeysEach; ++k)
            EXPECT_EQ(w * 100 + k, registry.ReadIntegerForKey(keyOf(w, k), -1));
}

} // namespace

} // namespace PreferencesTests_
