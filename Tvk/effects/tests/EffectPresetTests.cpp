// Effect and effect-chain presets: the document forms and their round trip,
// outside input that is broken or hostile, stored references, the preset
// lists, the "Default" preset of a type, and the factory defaults.

#include "EffectTestSupport.h"

#include "DecimalCommaLocale.h"
#include "HomeSandbox.h"
#include "LogTestSupport.h"

#include "application/VApplicationFolders.h"
#include "core/Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace EffectPresetTests_ {

namespace {

using fxtest::ModuleExists;
using fxtest::TestSong;
using MS = ModulationSources::EModulationSources;

// An unchecked cast that lets the tests loop over types as plain numbers. Callers keep the number
// within the types that exist, such as 1 to kLastEffectType.
Effect::EEffectType T(uint32_t type)
{
    return static_cast<Effect::EEffectType>(type);
}

// Copies the text into a std::string, so that EXPECT_EQ compares contents and prints them on
// failure. Buffer() must not be null here, because std::string cannot be built from a null
// pointer.
std::string S(const VString& text)
{
    return text.Buffer();
}

// Keeps the list's order, so one EXPECT_EQ against an expected vector checks the order as well as
// the contents.
std::vector<std::string> Strings(const VObjectArrayTmpl<VString>& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list[i]->Buffer());
    return out;
}

// Gives each test its own sandboxed home, a song to take song info from, and log capture through
// the base class. Preset lists are static, however, and would outlive a test, which is why
// TearDown drops them.
class EffectPresets : public logtest::LogFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so library start-up and the release
        // of the preset lists both run inside its lifetime.
        logtest::LogFixture::SetUp();
        fxtest::StartLibraries();
    }
    void TearDown() override
    {
        // The static lists hold paths inside this test's sandbox. Left in place, they would show
        // the next test files that belong to another home. The sandbox itself is a member and is
        // still alive at this point.
        Effect::UninitializeClass();
        EffectChain::UninitializeClass();
        logtest::LogFixture::TearDown();
    }

    // These four ask Paths on each call and store nothing, so they follow a test that redirects
    // the system folder part way through, as the factory tests do.
    std::string UserEffects() const { return S(Paths::GetUserEffectsPath()); }
    std::string SystemEffects() const { return S(Paths::GetSystemEffectsPath()); }
    std::string UserChains() const { return S(Paths::GetUserEffectsChainPath()); }
    std::string SystemChains() const { return S(Paths::GetSystemEffectsChainPath()); }

    // Writes a file, making its folders.
    static void Put(const std::string& path, const std::string& text = "<root/>")
    {
        // Folders that already exist are not an error, so several files can be put in the same
        // one. The default text holds no Effect element, which is enough for the scan tests, since
        // those look only at names.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        fxtest::WriteFile(path, text);
    }

    // The slot gets the song's info before anything else happens to it. The tests pass the same
    // info again to SetEffectType.
    VObjectRef<Effect> NewSlot()
    {
        VObjectRef<Effect> slot(Effect::New(), true);
        slot->UpdateSongInfo(m_song.Info());
        return slot;
    }

    std::string File(const char* name) const { return m_sandbox.Root() + "/" + name; }

    // Declared before the song, so the sandbox is built first and destroyed last, and the song
    // exists only while the sandboxed home does.
    sandbox::HomeSandbox m_sandbox;
    TestSong m_song;
};

// Fills a slot, saves it, loads the file into a second slot and saves that one too. Comparing the
// two texts covers the written attributes that have no check of their own.
TEST_F(EffectPresets, EffectPresetRoundTripsByteForByte)
{
    VObjectRef<Effect> slot = NewSlot();
    slot->SetEffectType(Effect::e_delay, m_song.Info(), false);
    slot->SetActive(true);
    slot->SetLevel(0.8f);
    slot->SetPresetName("$U$/Dub/Echo");
    // Deliberately more digits than a preset keeps. The file gets 0.123457, and that shorter value
    // prints as the same six digits when saved again, so the second file can match although the
    // float has changed slightly.
    slot->SetParameter(0.123456789f, 0, ModulationSources::e_actual);
    // 5e-7 lies under the 1e-6 limit for writing a depth. The key is left out of the file, and the
    // loaded slot reads exactly 0 for it.
    slot->SetParameter(0.0000005f, 2, ModulationSources::e_vlfo1);
    slot->SetParameter(0.25f, 2, ModulationSources::e_vlfo2);
    slot->SetParameter(-0.5f, 5, ModulationSources::e_graph4);
    slot->SetMix(0.3f, ModulationSources::e_c2);

    // Saved in the user's folder of the type, found again by its reference.
    const std::string first = UserEffects() + sandbox::HostSeparated("/Delay/Dub/Echo.fxpreset");
    std::filesystem::create_directories(UserEffects() + "/Delay/Dub");
    ASSERT_TRUE(slot->SaveToFile(VString(first.c_str())));
    VString reference, expanded;
    // The type name is passed along because its folder is not part of the reference:
    // Effects/Delay/Dub/Echo.fxpreset becomes $U$/Dub/Echo, without "Delay" and without the
    // extension. Expanding needs the same type name to put the folder back.
    ASSERT_TRUE(Effect::DoShortenFXPath(VString(first.c_str()), VString("Delay"), reference));
    EXPECT_EQ("$U$/Dub/Echo", S(reference));
    ASSERT_TRUE(Effect::DoExpandFXPath(reference, VString("Delay"), expanded));
    // Read through the expanded path and not through the one saved to, so this also proves that
    // the reference leads back to the same file.
    const std::string text = fxtest::ReadFile(S(expanded));
    EXPECT_NE(std::string::npos, text.find("<Effect name=\"Effect\""));
    EXPECT_NE(std::string::npos, text.find("EffectType=\"Delay\""));
    EXPECT_NE(std::string::npos, text.find("Parameter0=\"0.123457\"")) << "six significant digits";
    EXPECT_NE(std::string::npos, text.find("Parameter2_VLFO2=\"0.25\""));
    EXPECT_NE(std::string::npos, text.find("Parameter5_Graph4=\"-0.5\""));
    EXPECT_EQ(std::string::npos, text.find("Parameter2_VLFO1")) << "a depth below 1e-6 is not written";
    // Unlike parameter depths, which are dropped when they are tiny, a mix depth of zero still
    // gets its key.
    EXPECT_NE(std::string::npos, text.find("Mix20=\"0\"")) << "every mix depth is written";
    EXPECT_NE(std::string::npos, text.find("name=\"PresetName\""));

    VObjectRef<Effect> loaded = NewSlot();
    ASSERT_TRUE(loaded->LoadFromFile(expanded));
    EXPECT_EQ(Effect::e_delay, loaded->GetEffectType());
    // Compared with the rounded value, since the file holds six digits. The values checked with
    // EXPECT_EQ below are short enough to come back from the text as the same float.
    EXPECT_NEAR(0.123457f, loaded->GetParameter(0, ModulationSources::e_actual), 1e-7f);
    EXPECT_EQ(0.25f, loaded->GetParameter(2, ModulationSources::e_vlfo2));
    EXPECT_EQ(0.0f, loaded->GetParameter(2, ModulationSources::e_vlfo1));
    EXPECT_TRUE(loaded->IsParameterModulated(5));
    EXPECT_STREQ("$U$/Dub/Echo", loaded->GetPresetName().GetString());
    EXPECT_EQ(0.8f, loaded->GetPushedLevel());
    EXPECT_TRUE(loaded->GetPushedActive());
    // Only a mix depth was set above, never the base mix, so 0.5 is what the slot took on when it
    // became a Delay, carried through the file.
    EXPECT_EQ(0.5f, loaded->GetTargetMix());
    // The parameter store is checked in any case. The module behind the slot can be asked only
    // where one exists for this type.
    if (ModuleExists(Effect::e_delay)) {
        EXPECT_NEAR(0.123457f, loaded->GetNodeAdaptor().GetParameter(0), 1e-6f) << "base values reach the module";
    }

    const std::string second = File("second.fxpreset");
    ASSERT_TRUE(loaded->SaveToFile(VString(second.c_str())));
    EXPECT_EQ(text, fxtest::ReadFile(second));

    // A host in a decimal-comma locale reads and writes the same text.
    brontel::test::DecimalCommaLocale comma;
    // Skipped without a failure when no such locale could be set. Where it is set, number parsing
    // that follows the locale would stop at the point and read "0.123457" as 0, and printing would
    // write a comma, so both directions are checked.
    if (comma.IsActive()) {
        VObjectRef<Effect> local = NewSlot();
        ASSERT_TRUE(local->LoadFromFile(VString(second.c_str())));
        EXPECT_NEAR(0.123457f, local->GetParameter(0, ModulationSources::e_actual), 1e-7f);
        const std::string third = File("third.fxpreset");
        ASSERT_TRUE(local->SaveToFile(VString(third.c_str())));
        EXPECT_EQ(text, fxtest::ReadFile(third));
    }
}

TEST_F(EffectPresets, ChainPresetWritesOnlyItsUsedSlotsAndRoundTrips)
{
    EffectChain chain;
    chain.UpdateSongInfo(m_song.Info());
    // Slots 0 and 2 are used and slot 1 is left as a gap. A writer that numbered the used slots in
    // sequence would produce Effect0 and Effect1, and the checks on the text below would catch it.
    chain.GetEffect(0)->SetEffectType(Effect::e_delay, m_song.Info(), false);
    chain.GetEffect(2)->SetEffectType(Effect::e_tinCanVerb, m_song.Info(), false);
    chain.GetEffect(2)->SetParameter(0.7f, 1, ModulationSources::e_actual);
    chain.SetMix(0.6f);
    chain.SetActive(false);
    chain.SetPresetName("$S$/Dub/Long");

    const std::string first = SystemChains() + "/Dub/Long.fxchain";
    std::filesystem::create_directories(SystemChains() + "/Dub");
    ASSERT_TRUE(chain.SaveToFile(VString(first.c_str())));
    VString reference;
    ASSERT_TRUE(EffectChain::DoShortenFXPath(VString(first.c_str()), reference));
    EXPECT_EQ("$S$/Dub/Long", S(reference));
    const std::string text = fxtest::ReadFile(first);
    EXPECT_NE(std::string::npos, text.find("name=\"Effect0\""));
    EXPECT_EQ(std::string::npos, text.find("name=\"Effect1\""));
    EXPECT_NE(std::string::npos, text.find("name=\"Effect2\""));
    EXPECT_NE(std::string::npos, text.find("FXVer=\"2.1\""));

    EffectChain loaded;
    loaded.UpdateSongInfo(m_song.Info());
    // Slot 1 starts out filled, so finding it empty afterwards proves that the load cleared it. In
    // a new chain the check would pass even if the load ignored missing slots.
    loaded.GetEffect(1)->SetEffectType(Effect::e_gain, m_song.Info(), false);
    ASSERT_TRUE(loaded.LoadFromFile(VString(first.c_str())));
    EXPECT_EQ(Effect::e_delay, loaded.GetEffect(0)->GetEffectType());
    EXPECT_EQ(Effect::e_noEffect, loaded.GetEffect(1)->GetEffectType()) << "a missing slot loads empty";
    EXPECT_EQ(Effect::e_tinCanVerb, loaded.GetEffect(2)->GetEffectType());
    EXPECT_EQ(0.7f, loaded.GetEffect(2)->GetParameter(1, ModulationSources::e_actual));
    EXPECT_EQ(0.6f, loaded.GetMix());
    EXPECT_FALSE(loaded.IsActive());
    EXPECT_STREQ("$S$/Dub/Long", loaded.GetPresetName().GetString());

    const std::string second = File("second.fxchain");
    ASSERT_TRUE(loaded.SaveToFile(VString(second.c_str())));
    // The loaded chain must write the same text, including the gap at slot 1 and the preset name.
    EXPECT_EQ(text, fxtest::ReadFile(second));
}

TEST_F(EffectPresets, AbsentKeysReadAsTheirDefaults)
{
    const std::string path = File("sparse.fxchain");
    fxtest::WriteFile(path, "<root><EffectChain name=\"EffectChain\">"
                            "<Effect name=\"Effect1\" EffectType=\"Ring Mod\" Parameter0=\"0.5\"/>"
                            "<Effect name=\"Effect2\" EffectType=\"No Such Effect\" Parameter0=\"0.5\"/>"
                            "</EffectChain></root>");
    EffectChain chain;
    chain.UpdateSongInfo(m_song.Info());
    // Set away from 1.0 first, so the 1.0 expected below has to come from the load and cannot be a
    // value left over from before.
    chain.SetMix(0.3f);
    ASSERT_TRUE(chain.LoadFromFile(VString(path.c_str())));
    EXPECT_EQ(1.0f, chain.GetMix()) << "no ChainMix means 1.0";
    Effect* ring = chain.GetEffect(1);
    EXPECT_EQ(Effect::e_ringMod, ring->GetEffectType());
    EXPECT_EQ(1.0f, ring->GetMix(ModulationSources::e_actual)) << "no Mix0 means 1.0";
    // A missing parameter reads as 0, whereas a missing mix reads as 1.0. The two defaults differ,
    // so they cannot share one fallback.
    EXPECT_EQ(0.0f, ring->GetParameter(1, ModulationSources::e_actual));
    // The load as a whole still succeeds: an unknown type name costs only its own slot, and the
    // Ring Mod beside it is kept.
    EXPECT_EQ(Effect::e_noEffect, chain.GetEffect(2)->GetEffectType()) << "an unknown type loads empty";
}

// Documents are outside input: a broken one changes nothing and says so; a
// hostile one is held to the ranges the slot works in.
TEST_F(EffectPresets, BrokenOrHostileDocumentsLeaveTheSlotSound)
{
    VObjectRef<Effect> slot = NewSlot();
    slot->SetEffectType(Effect::e_chorus, m_song.Info(), false);
    // These values differ from what the broken documents would bring, so a load that failed only
    // after changing part of the slot would show up.
    slot->SetParameter(0.4f, 0, ModulationSources::e_actual);
    slot->SetLevel(0.7f);

    // Four ways to fail: no text, a tag that is cut off, text that is not XML, and well-formed XML
    // under the wrong root. The last one shows that parsing alone is not enough for a document to
    // be accepted.
    const char* const broken[] = {"", "<root><Effect name=\"Effect\" EffectType=\"Delay\"", "not xml at all",
                                  "<other><Effect name=\"Effect\" EffectType=\"Delay\"/></other>"};
    for (const char* text : broken) {
        const std::string path = File("broken.fxpreset");
        fxtest::WriteFile(path, text);
        EXPECT_FALSE(slot->LoadFromFile(VString(path.c_str()))) << text;
        EXPECT_EQ(Effect::e_chorus, slot->GetEffectType()) << text;
        EXPECT_EQ(0.4f, slot->GetParameter(0, ModulationSources::e_actual)) << text;
        EXPECT_EQ(0.7f, slot->GetLevel()) << text;
    }
    EXPECT_FALSE(slot->LoadFromFile(VString(File("missing.fxpreset").c_str())));

    const std::string hostile = File("hostile.fxpreset");
    fxtest::WriteFile(hostile, "<root><Effect name=\"Effect\" EffectType=\"Gain\" Level=\"1e30\" Mix0=\"nan\" "
                               "Mix3=\"-40\" Parameter0=\"-5\" Parameter1=\"inf\" Parameter0_C1=\"7\" "
                               "Parameter0_Random=\"abc\"/></root>");
    // Out-of-range values do not make the load fail. Each is brought into range by itself, so the
    // type and the usable values still arrive.
    ASSERT_TRUE(slot->LoadFromFile(VString(hostile.c_str())));
    EXPECT_EQ(Effect::e_gain, slot->GetEffectType());
    EXPECT_LE(slot->GetLevel(), 16.0f);
    // "nan" is not clamped but treated like a missing key, which for the base mix means 1.0.
    EXPECT_EQ(1.0f, slot->GetMix(ModulationSources::e_actual));
    // Depths run from -1 to 1, so -40 ends at -1. The depth of 7 on parameter 0 ends at 1 in the
    // same way.
    EXPECT_EQ(-1.0f, slot->GetMix(ModulationSources::e_velocity));
    EXPECT_EQ(0.0f, slot->GetParameter(0, ModulationSources::e_actual));
    // Infinity gives 0, the value of a missing parameter, and not the top of the range as plain
    // clamping would. The -5 on parameter 0 reaches 0 by clamping to the lower end.
    EXPECT_EQ(0.0f, slot->GetParameter(1, ModulationSources::e_actual));
    EXPECT_EQ(1.0f, slot->GetParameter(0, ModulationSources::e_c1));
    EXPECT_EQ(0.0f, slot->GetParameter(0, ModulationSources::e_random));

    // A chain element may only fill the slots it names.
    const std::string chainPath = File("hostile.fxchain");
    fxtest::WriteFile(chainPath, "<root><EffectChain name=\"EffectChain\" ChainMix=\"9\">"
                                 "<Effect name=\"Effect7\" EffectType=\"Delay\"/>"
                                 "<Effect name=\"Effect-1\" EffectType=\"Delay\"/></EffectChain></root>");
    EffectChain chain;
    chain.UpdateSongInfo(m_song.Info());
    // Elements numbered 7 and -1 match none of the slots 0 to 2. They are passed over and the load
    // still returns true, while the ChainMix of 9 is brought down to 1.
    ASSERT_TRUE(chain.LoadFromFile(VString(chainPath.c_str())));
    EXPECT_EQ(1.0f, chain.GetMix());
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(Effect::e_noEffect, chain.GetEffect(i)->GetEffectType());
}

// References are written with '/' on every platform; the paths they expand
// to use the host's separator.
TEST_F(EffectPresets, ReferencesExpandAndShorten)
{
    using sandbox::HostSeparated;
    const VString delay("Delay");
    VString path;
    ASSERT_TRUE(Effect::DoExpandFXPath(VString("$U$/Sub/Name"), delay, path));
    EXPECT_EQ(UserEffects() + HostSeparated("/Delay/Sub/Name.fxpreset"), S(path));
    VString reference;
    EXPECT_TRUE(Effect::DoShortenFXPath(path, delay, reference));
    EXPECT_EQ("$U$/Sub/Name", S(reference));

    const VString system((SystemEffects() + HostSeparated("/Delay/My Delay.fxpreset")).c_str());
    EXPECT_TRUE(Effect::DoShortenFXPath(system, delay, reference));
    EXPECT_EQ("$S$/My Delay", S(reference));
    ASSERT_TRUE(Effect::DoExpandFXPath(reference, delay, path));
    EXPECT_EQ(S(system), S(path));

    // A marker value: a failed expansion must leave the output as it was. "Default" carries no
    // folder marker and "$X$" is not a known one, so both are refused.
    path = "unchanged";
    EXPECT_FALSE(Effect::DoExpandFXPath(VString("Default"), delay, path));
    EXPECT_FALSE(Effect::DoExpandFXPath(VString("$X$/Name"), delay, path));
    EXPECT_EQ("unchanged", S(path));

    // A path outside both preset folders returns true with an empty reference. The result
    // therefore does not say whether a reference was found; a caller has to look at the text for
    // that.
    EXPECT_TRUE(Effect::DoShortenFXPath(VString(HostSeparated("/elsewhere/Name.fxpreset").c_str()), delay, reference));
    EXPECT_EQ("", S(reference));
    // A sibling folder whose name merely begins with the type's is outside.
    EXPECT_TRUE(Effect::DoShortenFXPath(VString((UserEffects() + HostSeparated("/Delay Extra/x.fxpreset")).c_str()),
                                        delay, reference));
    // Comparing only the leading characters would accept "/Delay Extra" as lying under "/Delay".
    // The match has to end at a folder boundary.
    EXPECT_EQ("", S(reference));

    // The reference would be "$U$/" plus 70 letters, 74 characters in all and over the limit of
    // 63. The call returns false, yet still hands back the full, uncut reference.
    const std::string deep = UserEffects() + HostSeparated("/Delay/" + std::string(70, 'n') + ".fxpreset");
    EXPECT_FALSE(Effect::DoShortenFXPath(VString(deep.c_str()), delay, reference)) << "longer than 63 characters";
    EXPECT_EQ("$U$/" + std::string(70, 'n'), S(reference));

    // Chains have no folder per type, so these overloads take no type name, and the reference
    // begins directly below the chain folder.
    ASSERT_TRUE(EffectChain::DoExpandFXPath(VString("$S$/Dub/Long"), path));
    EXPECT_EQ(SystemChains() + HostSeparated("/Dub/Long.fxchain"), S(path));
    EXPECT_TRUE(EffectChain::DoShortenFXPath(path, reference));
    EXPECT_EQ("$S$/Dub/Long", S(reference));
    EXPECT_TRUE(EffectChain::DoShortenFXPath(VString((UserChains() + HostSeparated("/A.fxchain")).c_str()), reference));
    EXPECT_EQ("$U$/A", S(reference));
}

TEST_F(EffectPresets, ScanListsUserPresetsFirstFoldersFirstAndDepthFirst)
{
    const std::string user = UserEffects() + "/Delay";
    const std::string system = SystemEffects() + "/Delay";
    // The files are created out of their expected order, so a listing that merely followed
    // creation order would not match.
    Put(user + "/b.fxpreset");
    Put(user + "/Default.fxpreset");
    // Two rules in one file: the extension is matched without regard to case, while only the exact
    // spelling "Default" is kept out of an effect's list.
    Put(user + "/default.FXPRESET");
    Put(user + "/notes.txt");
    Put(user + "/Sub/z.fxpreset");
    Put(user + "/Sub/Deeper/y.fxpreset");
    Put(user + "/A.fxpreset");
    Put(system + "/Factory.fxpreset");
    Put(system + "/Default.fxpreset");
    // Belongs to another type, so it must show up in the Gain list alone and not among the Delay
    // presets.
    Put(SystemEffects() + "/Gain/Loud.fxpreset");

    Effect::InitializeClass(); // the registry stays as it is; the lists are scanned
    // At each level the subfolders come before the files, so Sub/Deeper/y precedes Sub/z, and both
    // precede A and b. The system folder's presets follow after all of the user's.
    std::vector<std::string> expected = {user + "/Sub/Deeper/y.fxpreset", user + "/Sub/z.fxpreset",
                                         user + "/A.fxpreset",           user + "/b.fxpreset",
                                         user + "/default.FXPRESET",     system + "/Factory.fxpreset"};
#ifdef _WIN32
    // Windows' file names ignore case: "default.FXPRESET" is "Default.fxpreset" there.
    expected.erase(expected.begin() + 4);
#endif
    ASSERT_NE(nullptr, Effect::ms_effectPaths[Effect::e_delay]);
    EXPECT_EQ(sandbox::Slashed(expected), sandbox::Slashed(Strings(*Effect::ms_effectPaths[Effect::e_delay])));
    // The empty type has a list too, with nothing in it, so its pointer can be followed like the
    // others.
    EXPECT_EQ(0, Effect::ms_effectPaths[Effect::e_noEffect]->Count());
    EXPECT_EQ(1, Effect::ms_effectPaths[Effect::e_gain]->Count());

    VObjectRef<Effect> slot = NewSlot();
    VObjectArrayTmpl<VString> found;
    slot->FindPresets(found);
    EXPECT_EQ(0, found.Count()) << "an empty slot has no presets";
    slot->SetEffectType(Effect::e_delay, m_song.Info(), false);
    slot->FindPresets(found);
    EXPECT_EQ(sandbox::Slashed(expected), sandbox::Slashed(Strings(found)));

    // Lists are not refreshed when a file appears. The new preset is found only after the rescan
    // of its type.
    Put(user + "/New.fxpreset");
    Effect::RescanPresetsForEffectType(Effect::e_delay);
    slot->FindPresets(found);
    // The same array is passed in again without being cleared. One more than before, and not
    // double, shows that FindPresets replaces the contents instead of adding to them.
    EXPECT_EQ(expected.size() + 1, static_cast<size_t>(found.Count()));

    // Chains: the same order, "Default" included.
    Put(UserChains() + "/Default.fxchain");
    Put(UserChains() + "/Dub/Long.fxchain");
    Put(SystemChains() + "/Factory.FXCHAIN");
    Put(SystemChains() + "/Other.fxpreset");
    EffectChain chain;
    // Drops whatever chain list may exist, so that the next search has to scan and sees the files
    // just written.
    EffectChain::UninitializeClass();
    chain.FindPresets(found); // the first search scans
    EXPECT_EQ(sandbox::Slashed({UserChains() + "/Dub/Long.fxchain", UserChains() + "/Default.fxchain",
                                SystemChains() + "/Factory.FXCHAIN"}),
              sandbox::Slashed(Strings(found)));
}

TEST_F(EffectPresets, DefaultPresetOfTheUserWinsAndABrokenOneFallsBack)
{
    const std::string userDefault = UserEffects() + "/Ring Mod/Default.fxpreset";
    const std::string systemDefault = SystemEffects() + "/Ring Mod/Default.fxpreset";
    Put(systemDefault, "<root><Effect name=\"Effect\" EffectType=\"Ring Mod\" Parameter2=\"0.25\"/></root>");

    VObjectRef<Effect> slot = NewSlot();
    // The last argument asks for the type's "Default" preset to be loaded. Tests that pass false
    // get the type without touching a preset file.
    slot->SetEffectType(Effect::e_ringMod, m_song.Info(), true);
    EXPECT_EQ(0.25f, slot->GetParameter(2, ModulationSources::e_actual));
    float defaults[6];
    // Fills six floats whatever the type, so the array must have room for six.
    slot->GetDefaultParametersForEffect(defaults);
    EXPECT_EQ(0.25f, defaults[2]);

    // The two folders hold different values, 0.75 and 0.25, so the number that arrives tells which
    // file was used.
    Put(userDefault, "<root><Effect name=\"Effect\" EffectType=\"Ring Mod\" Parameter2=\"0.75\"/></root>");
    VObjectRef<Effect> second = NewSlot();
    second->SetEffectType(Effect::e_ringMod, m_song.Info(), true);
    EXPECT_EQ(0.75f, second->GetParameter(2, ModulationSources::e_actual));

    // A user default that does not load, or that holds another type, is traced and skipped.
    for (const char* text : {"<root><Effect", "<root><Effect name=\"Effect\" EffectType=\"Delay\" Parameter2=\"0.9\"/></root>"}) {
        // Overwrites the user's default in each round: first a cut-off document, then a valid one
        // for a Delay. Its 0.9 would appear in parameter 2 if the type were not checked before the
        // values are taken.
        Put(userDefault, text);
        VObjectRef<Effect> third = NewSlot();
        // The capture encloses just the one call, so the message looked for below can only come
        // from loading the default.
        StartCapture();
        third->SetEffectType(Effect::e_ringMod, m_song.Info(), true);
        const std::string log = StopCapture();
        EXPECT_NE(std::string::npos,
                  sandbox::Slashed(log).find("Failed to load preset on user path " + sandbox::Slashed(userDefault)))
            << log;
        EXPECT_EQ(Effect::e_ringMod, third->GetEffectType());
        // 0.25 is the system default's value, so a failed user file leads on to the system folder
        // and does not end the search.
        EXPECT_EQ(0.25f, third->GetParameter(2, ModulationSources::e_actual));
    }

    // Neither folder: the slot keeps its values.
    VObjectRef<Effect> fourth = NewSlot();
    fourth->SetEffectType(Effect::e_flanger, m_song.Info(), true);
    EXPECT_EQ(0.0f, fourth->GetParameter(0, ModulationSources::e_actual));
}

// The factory "Default" of every type, as laid out in the build tree.
TEST_F(EffectPresets, FactoryDefaultOfEveryTypeLoadsAndRoundTrips)
{
    // Points only the system folder at the build tree. The user folder stays in the empty sandbox,
    // so no user default can take precedence over the factory one further down.
    m_sandbox.Set(VApplication::VApplicationFolders::kSystemApplicationSupportVariable, BRONTEL_BUILD_ROOT);
    const std::string factory = std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel/System/Effects";
    // Stops here if the redirection did not take effect, since the checks below compare the slot's
    // defaults with files from exactly this folder.
    ASSERT_EQ(factory, sandbox::Slashed(SystemEffects()));
    for (uint32_t type = 1; type <= Effect::kLastEffectType; ++type) {
        const std::string name = S(Effect::EffectTypeToString(T(type), false));
        SCOPED_TRACE(name);
        const std::string path = factory + "/" + name + "/Default.fxpreset";
        ASSERT_TRUE(sandbox::Exists(path));

        VObjectRef<Effect> loaded = NewSlot();
        ASSERT_TRUE(loaded->LoadFromFile(VString(path.c_str())));
        EXPECT_EQ(T(type), loaded->GetEffectType());
        // The name stored in a factory default is the bare word, without a folder marker.
        // DoExpandFXPath refuses that form, so it cannot be treated as an ordinary reference.
        EXPECT_STREQ("Default", loaded->GetPresetName().GetString());
        EXPECT_EQ(Effect::GetDefaultMix(T(type)), loaded->GetMix(ModulationSources::e_actual));
        const std::string copy = File("copy.fxpreset");
        ASSERT_TRUE(loaded->SaveToFile(VString(copy.c_str())));
        EXPECT_EQ(fxtest::ReadFile(path), fxtest::ReadFile(copy)) << "factory files are in the form the slot writes";

        // A new slot of the type takes these values as its defaults.
        VObjectRef<Effect> fresh = NewSlot();
        fresh->SetEffectType(T(type), m_song.Info(), true);
        float defaults[6];
        fresh->GetDefaultParametersForEffect(defaults);
        // Checks both places where the values must arrive: the slot's remembered defaults and its
        // current parameters. Comparison is exact because both sides were read from the same text.
        for (unsigned p = 0; p < 6; ++p) {
            EXPECT_EQ(loaded->GetParameter(p, ModulationSources::e_actual), defaults[p]) << "parameter " << p;
            EXPECT_EQ(loaded->GetParameter(p, ModulationSources::e_actual),
                      fresh->GetParameter(p, ModulationSources::e_actual));
        }
    }
}

// Every factory effect and chain preset, read by the slot's or the chain's
// reader and saved again by its writer, is its own file byte for byte.
TEST_F(EffectPresets, EveryFactoryPresetSavesAsItsOwnFile)
{
    m_sandbox.Set(VApplication::VApplicationFolders::kSystemApplicationSupportVariable, BRONTEL_BUILD_ROOT);
    size_t count = 0;
    for (const char* folder : {"/Orvandel/Brontel/System/Effects", "/Orvandel/Brontel/System/Effect Chains"}) {
        std::vector<std::string> paths;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(BRONTEL_BUILD_ROOT) + folder))
            if (entry.is_regular_file())
                paths.push_back(entry.path().string());
        // The paths are gathered before the first preset is loaded, and the copies go into the
        // sandbox, so nothing is written into the tree being walked.
        for (const std::string& path : paths) {
            SCOPED_TRACE(path);
            const std::string copy = File("copy");
            // Whatever does not end in exactly ".fxchain" goes to the slot's reader, so a stray
            // file of another kind in these folders makes the test fail.
            if (std::filesystem::path(path).extension() == ".fxchain") {
                EffectChain chain;
                chain.UpdateSongInfo(m_song.Info());
                ASSERT_TRUE(chain.LoadFromFile(VString(path.c_str())));
                ASSERT_TRUE(chain.SaveToFile(VString(copy.c_str())));
            } else {
                VObjectRef<Effect> slot = NewSlot();
                ASSERT_TRUE(slot->LoadFromFile(VString(path.c_str())));
                ASSERT_TRUE(slot->SaveToFile(VString(copy.c_str())));
            }
            EXPECT_EQ(fxtest::ReadFile(path), fxtest::ReadFile(copy));
            ++count;
        }
    }
    // Without the count, the loops would also pass on empty folders. Adding or removing a factory
    // preset means changing this number and the text beside it.
    EXPECT_EQ(99u, count) << "the 87 effect and 12 chain presets";
}

// Developer tool: writes the factory "Default" presets into the source tree.
// Run with --gtest_also_run_disabled_tests --gtest_filter='*WriteFactoryDefaults*'.
TEST_F(EffectPresets, DISABLED_WriteFactoryDefaults)
{
    struct Authored
    {
        uint32_t type;
        // Rows may list fewer than six values and the rest become 0. For example, {1, {0.5f}}
        // stands for 0.5 followed by five zeros.
        float values[6];
    };
    // The first number in a row is cast straight to the effect type and also decides the folder
    // name. Renumbering the types would therefore write values into the wrong type's preset unless
    // the rows are changed with it.
    const Authored authored[] = {
        {1, {0.5f}},
        {2, {0.6673f, 1.0f}},
        {3, {0.5693f, 0.6157f, 0.5f, 0.5693f, 0.4531f, 0.5f}},
        {4, {0.5f, 0.5f, 0.4531f, 0.5f}},
        {5, {0.0f, 0.4706f, 0.0f, 0.5f}},
        {6, {0.3333f, 0.901f, 0.2181f, 0.0f, 0.6667f}},
        {7, {0.6f, 0.2f, 0.5f, 0.5f, 0.25f, 1.0f}},
        {8, {0.25f, 0.5f, 0.5f, 0.1952f, 0.4427f, 1.0f}},
        {9, {0.5f, 0.5f, 0.5f, 0.5f, 1.0f}},
        {10, {0.5f, 0.4f, 0.4404f, 0.7789f, 0.0f, 0.0f}},
        {11, {0.02f, 0.2f, 0.0f, 0.2f, 1.0f, 0.5f}},
        {12, {0.02f, 0.5f, 1.0f}},
        {13, {0.25f, 0.0f, 0.5f, 0.5f, 0.2f, 0.5f}},
        {14, {0.0f, 0.1f, 1.0f, 0.0f, 1.0f, 0.0f}},
        {15, {0.1468f, 0.5f, 0.3f, 1.0f, 0.0f, 1.0f}},
        {16, {0.3333f, 0.0f, 0.5f}},
        {17, {0.55f, 0.75f}},
        {18, {0.0f, 0.0f, 1.0f, 0.8f}},
        {19, {0.0f, 0.5f, 0.4167f, 0.25f, 0.5f, 0.75f}},
        {20, {0.3333f, 0.0f, 0.4f, 0.495f}},
        {21, {0.3333f, 0.1304f, 0.5f, 0.4167f}},
        {22, {0.3333f, 0.1304f, 0.5f, 0.4167f}},
        {23, {0.5023f, 0.04762f, 0.5f, 0.4167f}},
        {24, {0.3333f, 0.0f, 0.5f, 0.4167f}},
        {25, {0.3333f, 0.1304f, 0.5f, 0.4167f}},
        {26, {0.5023f, 0.04762f, 0.5f, 0.3846f}},
        {27, {0.0f, 0.2f, 0.8f, 0.1f, 1.0f, 0.0f}},
        {28, {0.3f, 0.5f, 0.1f, 0.0f, 0.0f}},
    };
    // This is the source tree, while the factory tests read the build tree. They see newly written
    // presets only once the build tree has been brought up to date.
    const std::string root = std::string(BRONTEL_SOURCE_ROOT) + "/Tvk/Resources/System/Effects";
    for (const Authored& row : authored) {
        VObjectRef<Effect> slot = NewSlot();
        // False keeps an existing "Default" preset out of the new one. The mix is not part of the
        // table, so it stays as the slot sets it for the type.
        slot->SetEffectType(T(row.type), m_song.Info(), false);
        slot->SetActive(true);
        // Only as many values as the type has parameters are used, so surplus entries in a row
        // would have no effect.
        for (unsigned p = 0; p < Effect::GetNumberOfParametersForEffect(T(row.type)); ++p)
            slot->SetParameter(row.values[p], p, ModulationSources::e_actual);
        const std::string path = root + "/" + S(Effect::EffectTypeToString(T(row.type), false)) + "/Default.fxpreset";
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // Replaces the preset in the source tree. The first failed save ends the run, leaving the
        // rows before it already written.
        ASSERT_TRUE(slot->SaveToFile(VString(path.c_str()))) << path;
    }
}

} // namespace

} // namespace EffectPresetTests_
