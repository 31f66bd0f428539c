// The registry store on Windows: values under a key root in either hive,
// absolute paths below "Software", the listing of string values and the
// machine-wide dictionaries. Every test works below a key of its own under
// Software, removed afterwards from both hives.

#include "../../../VFoundation/tests/win32/FileSupportWin32.h"

#include "application/VApplication.h"
#include "application/VRegistry.h"

#include "VFoundation/VDictionary.h"
#include "VFoundation/VValue.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace RegistryTests_ {

using VApplication::VRegistry;

namespace {

using TraceCapture = win32filetest::StderrCapture;

// Registry calls ending in W take UTF-16, while the tests hold UTF-8, so names and texts pass
// through VString here. The result is returned by value, so Wide(x).c_str() stays valid until the
// end of the calling expression but must not be kept beyond it.
std::wstring Wide(const std::string& text)
{
    return VString(text.c_str()).GetUTF16String();
}

// The helpers below go straight to the Windows registry calls and not through VRegistry, so a test
// can check what was really stored, or plant values the store itself would not write. Google Test
// builds a new fixture for each test, which gives each one its own component, root and store.
class Registry : public ::testing::Test
{
protected:
    static std::string UniqueComponent()
    {
        char name[96];
        // The process id separates programs running at the same time, and the tick count separates
        // tests within one. The longest result is 41 characters, well within the 96.
        std::snprintf(name, sizeof(name), "BrontelRegistryTest-%lu-%lu", ::GetCurrentProcessId(), ::GetTickCount());
        return name;
    }
    ~Registry() override
    {
        // The application registry is shared by the whole process, so one left behind would break
        // the next test that expects none. The deletions' results are ignored because a test need
        // not have made its key in either hive.
        VRegistry::ReleaseApplicationRegistry();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, Wide(m_root).c_str());
        ::RegDeleteKeyW(HKEY_CURRENT_USER, Wide(m_root).c_str());
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, Wide(m_root).c_str());
        ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, Wide(m_root).c_str());
    }

    // The value as the registry holds it: "<type>:<text or number>", or "missing".
    static std::string Raw(HKEY hive, const std::string& key, const std::string& name)
    {
        HKEY opened = nullptr;
        // A key that cannot be opened and a value that is not there both give "missing", so
        // callers cannot tell the two apart.
        if (::RegOpenKeyExW(hive, Wide(key).c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
            return "missing";
        BYTE data[8192] = {0};
        // Two bytes are held back from the query, so the zeroed buffer still ends in a null wide
        // character when the stored text has no terminator. A value longer than 8190 bytes fails
        // the query and reads as "missing".
        DWORD size = sizeof(data) - 2;
        DWORD type = 0;
        // On success size changes from the room offered to the bytes stored, which the text form
        // reports below.
        const LONG status = ::RegQueryValueExW(opened, Wide(name).c_str(), nullptr, &type, data, &size);
        ::RegCloseKey(opened);
        if (status != ERROR_SUCCESS)
            return "missing";
        // The cast to a signed number makes a stored -12 print as -12 and not as 4294967284.
        if (type == REG_DWORD)
            return "dword:" + std::to_string(static_cast<int32_t>(*reinterpret_cast<DWORD*>(data)));
        VString text;
        VString::VStringFromUTF16(reinterpret_cast<const wchar_t*>(data), text);
        // Bytes, so that the stored terminator shows in the length.
        return (type == REG_SZ ? "sz(" : "other(") + std::to_string(size) + "):" + text.Buffer();
    }
    static bool KeyExists(HKEY hive, const std::string& key)
    {
        HKEY opened = nullptr;
        // A key that exists but refuses read access also counts as absent.
        if (::RegOpenKeyExW(hive, Wide(key).c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
            return false;
        ::RegCloseKey(opened);
        return true;
    }
    static void CreateKey(HKEY hive, const std::string& key)
    {
        HKEY created = nullptr;
        // Windows also creates the missing parents, so a single call for Root\Child\Grandchild
        // makes all three levels. The ASSERT macro needs a void function and leaves only this
        // helper, not the test that called it.
        ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(hive, Wide(key).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                                   &created, nullptr));
        ::RegCloseKey(created);
    }
    static void SetRawDword(HKEY hive, const std::string& key, const std::string& name, DWORD value)
    {
        // RegSetKeyValueW creates the key when it is missing, so no CreateKey is needed first.
        ASSERT_EQ(ERROR_SUCCESS, ::RegSetKeyValueW(hive, Wide(key).c_str(), Wide(name).c_str(), REG_DWORD, &value,
                                                   sizeof(value)));
    }
    static void SetRawString(HKEY hive, const std::string& key, const std::string& name, const std::string& text)
    {
        const std::wstring wide = Wide(text);
        // The size is in bytes and counts the terminator: "first" stores (5 + 1) * 2 = 12 bytes,
        // and an empty text still stores 2. That keeps it distinct from a value without data.
        ASSERT_EQ(ERROR_SUCCESS,
                  ::RegSetKeyValueW(hive, Wide(key).c_str(), Wide(name).c_str(), REG_SZ, wide.c_str(),
                                    static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))));
    }

    VRegistry& Store() { return m_registry; }
    const std::string& Root() const { return m_root; }
    const std::string& Component() const { return m_component; }

private:
    // Members are initialised in the order they are declared, and each of these three is built
    // from the one before it, so the order must stay.
    std::string m_component = UniqueComponent();
    std::string m_root = "Software\\" + m_component;
    VRegistry m_registry{VString(m_root.c_str())};
};

// The outcome is a function so that its registry work happens when the case is reached, not while
// the list is being built. The expected text, by contrast, is fixed when the list is made.
struct Case
{
    const char* name;
    std::function<std::string()> outcome;
    std::string expected;
};

void RunCases(const std::vector<Case>& cases)
{
    // Cases run in list order and share one registry key, so later ones may rely on what earlier
    // ones wrote. EXPECT lets the rest run after a failure, though one failed write can then make
    // its followers fail too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, c.outcome());
    }
}

} // namespace

// The cases form a sequence: "Name" must be unwritten in the first, and the later type-mismatch
// cases read the "Name" and "Depth" left by earlier ones.
TEST_F(Registry, ValuesUnderTheRootReadBackWithTheirDefaultsAndForms)
{
    // The two lengths straddle the read limit: 259 characters and a terminator make 260 wide
    // characters, and one more character no longer reads back.
    const std::string text259(259, 'x');
    const std::string text260(260, 'y');
    // The sample mixes two-, three- and four-byte UTF-8 sequences; the last becomes a surrogate
    // pair in UTF-16.
    const std::string nonAscii = "Caf\xC3\xA9 \xED\x95\x9C \xF0\x9F\x8E\xB5";
    RunCases({
        {"string never written", [&] { return std::string(Store().ReadStringForKey("Name", "fallback").Buffer()); },
         "fallback"},
        {"string written",
         [&] {
             Store().WriteStringForKey("Name", "abc");
             // Three characters and a terminator at two bytes each give the 8 in "sz(8)".
             return Raw(HKEY_CURRENT_USER, Root(), "Name") + " " + Store().ReadStringForKey("Name", "d").Buffer();
         },
         "sz(8):abc abc"},
        {"non-ASCII string",
         [&] {
             Store().WriteStringForKey("Text", nonAscii.c_str());
             return std::string(Store().ReadStringForKey("Text", "d").Buffer());
         },
         nonAscii},
        {"259 characters fit",
         [&] {
             Store().WriteStringForKey("Long", text259.c_str());
             return std::string(Store().ReadStringForKey("Long", "d").Buffer());
         },
         text259},
        {"260 characters read as the default",
         [&] {
             Store().WriteStringForKey("Longer", text260.c_str());
             // The earlier content shows that an over-long value replaces the output with the
             // default and does not leave it alone.
             VString result("stale");
             Store().ReadStringForKey("Longer", "d", result);
             return std::string(result.Buffer());
         },
         "d"},
        {"integer never written leaves the registry as it was",
         [&] {
             // The raw look afterwards proves that reading with a default does not store that
             // default.
             const int32_t value = Store().ReadIntegerForKey("Depth", 7);
             return std::to_string(value) + " " + Raw(HKEY_CURRENT_USER, Root(), "Depth");
         },
         "7 missing"},
        {"integer written",
         [&] {
             Store().WriteIntegerForKey("Depth", -12);
             return Raw(HKEY_CURRENT_USER, Root(), "Depth") + " " +
                    std::to_string(Store().ReadIntegerForKey("Depth", 7));
         },
         "dword:-12 -12"},
        {"integer read of a string", [&] { return std::to_string(Store().ReadIntegerForKey("Name", 5)); }, "5"},
        {"string read of an integer", [&] { return std::string(Store().ReadStringForKey("Depth", "d").Buffer()); },
         "d"},
        {"double 0.5",
         [&] {
             // Doubles are kept as text with eight decimals: "0.50000000" is 10 characters, so (10
             // + 1) * 2 = 22 bytes.
             Store().WriteDoubleForKey("Gain", 0.5);
             return Raw(HKEY_CURRENT_USER, Root(), "Gain") + " " +
                    std::to_string(Store().ReadDoubleForKey("Gain", 2.0));
         },
         "sz(22):0.50000000 0.500000"},
        {"double never written", [&] { return std::to_string(Store().ReadDoubleForKey("Absent", -1.25)); },
         "-1.250000"},
        {"double of text that is no number",
         [&] {
             // The value exists and is a string, so the default of 3.0 does not apply, and text
             // that is no number converts to 0.
             Store().WriteStringForKey("Word", "loud");
             return std::to_string(Store().ReadDoubleForKey("Word", 3.0));
         },
         "0.000000"},
        {"written for the user, read machine-wide",
         [&] {
             // True selects the current user's hive and false the machine's. "Depth" is -12 for
             // the user by now, yet the machine-wide read gives its default of 3.
             Store().WriteStringForKey("Hive", "user", true);
             return std::string(Store().ReadStringForKey("Hive", "machine default", false).Buffer()) + " " +
                    Store().ReadStringForKey("Hive", "d", true).Buffer() + " " +
                    std::to_string(Store().ReadIntegerForKey("Depth", 3, false));
         },
         "machine default user 3"},
        {"value deleted",
         [&] {
             Store().WriteStringForKey("Gone", "soon");
             // Named results fix the order of the two deletions, which operands of + would not.
             // The first finds the value and the second does not, hence "10".
             const bool first = Store().DeleteValue("Gone");
             const bool second = Store().DeleteValue("Gone");
             return std::to_string(first) + std::to_string(second) + " " + Raw(HKEY_CURRENT_USER, Root(), "Gone");
         },
         "10 missing"},
    });
}

TEST_F(Registry, DeleteKeyRemovesOnlyASubKeyWithoutSubKeys)
{
    CreateKey(HKEY_CURRENT_USER, Root() + "\\Child\\Grandchild");
    RunCases({
        {"with a sub-key", [&] { return std::to_string(Store().DeleteKey("Child")); }, "0"},
        {"the empty name is not the root",
         [&] { return std::to_string(Store().DeleteKey("")) + std::to_string(KeyExists(HKEY_CURRENT_USER, Root())); },
         "01"},
        {"a leaf",
         [&] {
             // The grandchild has to go first, as that is what turns "Child" into a leaf the
             // second call can remove. The digits read: leaf deleted, child deleted, child no
             // longer there.
             const bool leaf = Store().DeleteKey("Child\\Grandchild");
             const bool child = Store().DeleteKey("Child");
             return std::to_string(leaf) + std::to_string(child) +
                    std::to_string(KeyExists(HKEY_CURRENT_USER, Root() + "\\Child"));
         },
         "110"},
        {"missing", [&] { return std::to_string(Store().DeleteKey("Child")); }, "0"},
    });
    // A store whose root does not exist reports failure for both deletions and must not create the
    // root along the way.
    VRegistry absent(VString((Root() + "\\Absent").c_str()));
    EXPECT_FALSE(absent.DeleteKey("Child"));
    EXPECT_FALSE(absent.DeleteValue("Name"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Root() + "\\Absent"));
}

TEST_F(Registry, TheApplicationRegistryIsMadeOnceAndKeepsItsFirstRoot)
{
    // This holds only if no earlier test left an application registry, which the fixture's
    // destructor sees to.
    EXPECT_EQ(nullptr, VRegistry::GetApplicationRegistry());
    EXPECT_TRUE(VRegistry::InitRegistryWithKeyRoot(VString(Root().c_str())));
    // Both ways of initialising are refused while a registry exists, and the first root stays in
    // force. Only a release makes room for another.
    EXPECT_FALSE(VRegistry::InitRegistryWithKeyRoot("Software\\Other"));
    EXPECT_FALSE(VRegistry::InitApplicationRegistry());
    ASSERT_NE(nullptr, VRegistry::GetApplicationRegistry());
    EXPECT_STREQ(Root().c_str(), VRegistry::GetApplicationRegistry()->GetKeyRoot().Buffer());
    VRegistry::ReleaseApplicationRegistry();
    EXPECT_EQ(nullptr, VRegistry::GetApplicationRegistry());

    // The names must be set before the initialisation, which builds the root from them with the
    // manufacturer ahead of the module.
    VApplication::SetModuleAndManufacturer("Brontel", "Orvandel");
    EXPECT_TRUE(VRegistry::InitApplicationRegistry());
    ASSERT_NE(nullptr, VRegistry::GetApplicationRegistry());
    EXPECT_STREQ("Software\\Orvandel\\Brontel", VRegistry::GetApplicationRegistry()->GetKeyRoot().Buffer());
    EXPECT_FALSE(VRegistry::InitApplicationRegistry());
}

TEST_F(Registry, AbsolutePathsNameAValueBelowSoftware)
{
    // Absolute paths use forward slashes, leave out "Software" and end in the value's name. The
    // next line spells the same key in the form the raw helpers need.
    const std::string product = Component() + "/Orvandel/Brontel";
    const std::string productKey = Root() + "\\Orvandel\\Brontel";
    const std::string readKeyMissing = "VRegistry::ReadStringForKeyAbsolute: Registry read error, key not found.";
    const std::string readValueMissing =
        "VRegistry::ReadStringForKeyAbsolute: Registry read error, value not found.";
    RunCases({
        {"written and read back",
         [&] {
             // The capture starts before the calls so that their messages land between the
             // brackets; empty brackets mean nothing was logged.
             TraceCapture trace;
             VRegistry::WriteStringForKeyAbsolute(VString((product + "/Setting").c_str()), "on", true);
             VString result("stale");
             VRegistry::ReadStringForKeyAbsolute(VString((product + "/Setting").c_str()), result, true);
             return Raw(HKEY_CURRENT_USER, productKey, "Setting") + " " + result.Buffer() + " [" + trace.Text() + "]";
         },
         "sz(6):on on []"},
        {"missing key leaves the output",
         [&] {
             TraceCapture trace;
             // Unlike ReadStringForKey, the absolute read takes no default, so on failure the
             // caller's text must survive.
             VString result("kept");
             VRegistry::ReadStringForKeyAbsolute(VString((Component() + "/Nowhere/Setting").c_str()), result, true);
             return std::string(result.Buffer()) + " [" + trace.Text() + "]";
         },
         "kept [" + readKeyMissing + "]"},
        {"an integer is no string",
         [&] {
             SetRawDword(HKEY_CURRENT_USER, productKey, "Count", 4);
             TraceCapture trace;
             VString result("kept");
             VRegistry::ReadStringForKeyAbsolute(VString((product + "/Count").c_str()), result, true);
             return std::string(result.Buffer()) + " [" + trace.Text() + "]";
         },
         "kept [" + readValueMissing + "]"},
        {"an empty text with its terminator is read",
         [&] {
             // The stored data is just the 2-byte terminator, which counts as a value: the output
             // is cleared and nothing is logged.
             SetRawString(HKEY_CURRENT_USER, productKey, "Empty", "");
             TraceCapture trace;
             VString result("stale");
             VRegistry::ReadStringForKeyAbsolute(VString((product + "/Empty").c_str()), result, true);
             return std::string(result.Buffer()) + " [" + trace.Text() + "]";
         },
         " []"},
        {"a string value without data leaves the output",
         [&] {
             ::RegSetKeyValueW(HKEY_CURRENT_USER, Wide(productKey).c_str(), L"NoData", REG_SZ, nullptr, 0);
             // The value just set has no bytes at all, not even a terminator, and is treated as
             // not found.
             TraceCapture trace;
             VString result("kept");
             VRegistry::ReadStringForKeyAbsolute(VString((product + "/NoData").c_str()), result, true);
             return std::string(result.Buffer()) + " [" + trace.Text() + "]";
         },
         "kept [" + readValueMissing + "]"},
        {"the other hive",
         [&] {
             TraceCapture trace;
             VString result("kept");
             VRegistry::ReadStringForKeyAbsolute(VString((product + "/Setting").c_str()), result, false);
             return std::string(result.Buffer()) + " [" + trace.Text() + "]";
         },
         "kept [" + readKeyMissing + "]"},
        {"value deleted",
         [&] {
             // This removes the value written by the first case, so it has to stay behind the
             // cases that use "Setting".
             VRegistry::DeleteValueAbsolute(VString((product + "/Setting").c_str()), true);
             return Raw(HKEY_CURRENT_USER, productKey, "Setting");
         },
         "missing"},
        {"deleting under a missing key makes the key, empty",
         [&] {
             // Here the missing key does get created, unlike with DeleteValue on a store.
             // "Setting" names a value, so no key of that name appears, giving "10".
             VRegistry::DeleteValueAbsolute(VString((Component() + "/Made/Setting").c_str()), true);
             return std::to_string(KeyExists(HKEY_CURRENT_USER, Root() + "\\Made")) +
                    std::to_string(KeyExists(HKEY_CURRENT_USER, Root() + "\\Made\\Setting"));
         },
         "10"},
    });
}

TEST_F(Registry, StringValuesOfAKeyAreListedSortedByName)
{
    const std::string key = Root() + "\\List";
    // The names are written out of order so that the sorted listing cannot be mere insertion
    // order. The number is there to be left out.
    SetRawString(HKEY_CURRENT_USER, key, "zeta", "last");
    SetRawString(HKEY_CURRENT_USER, key, "Alpha", "first");
    SetRawDword(HKEY_CURRENT_USER, key, "number", 3);
    SetRawString(HKEY_CURRENT_USER, key, "m\xC3\xA9tal", "\xED\x95\x9C");
    const std::map<VString, VString> values =
        VRegistry::ReadStringValuesForKeyAbsolute(VString((Component() + "/List").c_str()), true);
    std::string listing;
    for (const auto& entry : values)
        listing += std::string(entry.first.Buffer()) + "=" + entry.second.Buffer() + ";";
    EXPECT_EQ("Alpha=first;m\xC3\xA9tal=\xED\x95\x9C;zeta=last;", listing);
    // The key exists only in the user's hive, and a missing key gives an empty map.
    EXPECT_TRUE(VRegistry::ReadStringValuesForKeyAbsolute(VString((Component() + "/List").c_str()), false).empty());
}

TEST_F(Registry, DictionariesAreWrittenAndReadMachineWide)
{
    const VString name("Name");
    const VString count("Count");
    VDictionary* tree = new VDictionary();
    VDictionary* child = new VDictionary();
    VString* text = VString::NewString("deep \xC3\xA9");
    VValue* number = new VValue(42);
    child->SetObjectForKey(text, &name);
    tree->SetObjectForKey(number, &count);
    const VString childName("Child");
    tree->SetObjectForKey(child, &childName);
    // The dictionaries hold their own references, so the test drops its own here and afterwards
    // releases only the tree.
    text->Release();
    number->Release();
    child->Release();
    const VString base(Root().c_str());
    VRegistry::WriteDictionaryToKey(*tree, base);

    // The write returns no result, so the key's presence tells whether the machine's hive accepted
    // it. The skip leaves the test at once, which is why the tree is released first.
    if (!KeyExists(HKEY_LOCAL_MACHINE, Root())) {
        tree->Release();
        GTEST_SKIP() << "this prefix refuses machine-wide writes";
    }
    EXPECT_EQ("dword:42", Raw(HKEY_LOCAL_MACHINE, Root(), "Count"));
    // The length counts UTF-16 units, not UTF-8 bytes: six characters and a terminator make 14
    // bytes.
    EXPECT_EQ("sz(14):deep \xC3\xA9", Raw(HKEY_LOCAL_MACHINE, Root() + "\\Child", "Name"));

    VDictionary* read = new VDictionary();
    EXPECT_TRUE(VRegistry::ReadKeyIntoDictionary(*read, base));
    // The two entries are the number and the sub-key's dictionary; the asserts stop the test
    // before a missing or wrongly typed entry is dereferenced.
    ASSERT_EQ(2, read->Count());
    // The sub-key's dictionary is stored under its full path.
    const VString childPath((Root() + "\\Child").c_str());
    VDictionary* readChild = dynamic_cast<VDictionary*>(read->ObjectForKeyMutable(&childPath));
    ASSERT_NE(nullptr, readChild);
    const VString* readText = dynamic_cast<const VString*>(readChild->ObjectForKeyMutable(&name));
    ASSERT_NE(nullptr, readText);
    EXPECT_STREQ("deep \xC3\xA9", readText->Buffer());
    const VValue* readNumber = dynamic_cast<const VValue*>(read->ObjectForKeyMutable(&count));
    ASSERT_NE(nullptr, readNumber);
    EXPECT_EQ(42, readNumber->GetValue().ValueAsInt());

    // Both readers must report a missing key and add nothing to the dictionary they were given.
    VDictionary* missing = new VDictionary();
    EXPECT_FALSE(VRegistry::ReadKeyIntoDictionary(*missing, VString((Root() + "\\Absent").c_str())));
    EXPECT_FALSE(VRegistry::ReadValuesIntoDictionary(*missing, VString((Root() + "\\Absent").c_str())));
    EXPECT_EQ(0, missing->Count());
    missing->Release();
    read->Release();
    tree->Release();
}

} // namespace RegistryTests_
