// The options: every key with its type and default, the boolean forms, and
// the integer read that stores its default.

#include "HomeSandbox.h"
#include "LogTestSupport.h"

#include "core/ProductDefines.h"
#include "editor/Options.h"

#include "application/VRegistry.h"

#include <gtest/gtest.h>

#include <string>

namespace OptionsTests_ {

namespace {

// Checks the options both through the typed reads and writes of Options and through a raw text
// read of the registry, so what a call returns and what it leaves stored are judged separately. A
// table drives one test over the listed keys; the others cover the text forms of a boolean, an
// integer key that holds text, writes that are lost and the lines of the preference file. The
// sandbox is a member of the fixture, so it is in place before a test body touches the store.
class OptionsInSandbox : public logtest::LogFixture
{
protected:
    // What the store holds under the key, or "<absent>".
    static std::string Stored(const char* key)
    {
        // Goes to the registry directly and not through Options. The fallback is a text that no
        // row uses as a value, so an absent key can be told from one that holds an empty string.
        // An integer comes back as its digits.
        return VApplication::VRegistry(VString(ProductDefines::kRegistryRoot))
            .ReadStringForKey(VString(key), VString("<absent>"))
            .Buffer();
    }

    // gtest makes a new fixture object for each test, so each gets a sandbox of its own.
    sandbox::HomeSandbox m_sandbox;
};

// Chooses the pair of Options calls a key is tested with and how the texts in its row are
// converted.
enum Type
{
    kBoolean,
    kInteger,
    kText
};

// One option per row. The values are text so that one table can hold all three types; those of an
// integer key go through std::stoi and must parse as numbers.
struct Key
{
    const char* constant;
    // The name in the store, spelled out a second time on purpose: if a constant's text changed,
    // values already stored under the old name would no longer be found.
    const char* text;
    Type type;
    const char* defaultValue; // as text: "True"/"False", the number, or the text
    const char* otherValue;   // a value that differs from the default
};

// A constant's name does not always give the stored text: kOptionKeyDeveloperShowRedraw is stored
// as DeveloperRainbowMode. Copy the text from the key's definition when adding a row.
const Key kKeys[] = {
    {OptionKeys::kOptionKeyDeveloperMode, "DeveloperMode", kBoolean, "False", "True"},
    {OptionKeys::kOptionKeyDeveloperShowRedraw, "DeveloperRainbowMode", kInteger, "0", "2"},
    {OptionKeys::kOptionKeyDeveloperDisableConsolidate, "DeveloperNoConsolidate", kBoolean, "False", "True"},
    {OptionKeys::kOptionKeyLocalPath, "LocalDocumentsPath", kText, "", "/data/Brontel Documents"},
    {OptionKeys::kOptionKeyMIDINumbering, "MIDINumbering", kInteger, "1", "2"},
    {OptionKeys::kOptionKeyFirstRunFlag, "FirstRun", kBoolean, "False", "True"},
    {OptionKeys::kOptionKeySaveSamplesWithChunks, "SaveSamplesWithChunks", kBoolean, "False", "True"},
    {OptionKeys::kOptionKeyPadSelectionFollowsNotes, "PadSelectionFollowsMIDI", kBoolean, "True", "False"},
    {OptionKeys::kOptionKeyAuxesArePreFade, "AuxesArePreFade", kBoolean, "False", "True"},
    {OptionKeys::kOptionKeyMaxUndoSteps, "MaxUndoSteps", kInteger, "20", "35"},
    {OptionKeys::kOptionKeyMetronomeSounds, "MetronomeSound", kText, "Default", "Woodblock"},
    {OptionKeys::kOptionKeyBindingsLocked, "BindingsLocked", kBoolean, "False", "True"},
    {OptionKeys::kOptionKeySendActiveSensing, "SendActiveSensing", kBoolean, "False", "True"},
    {OptionKeys::kOptionKeySendMIDINotes, "SendMIDINotes", kBoolean, "True", "False"},
    {OptionKeys::kOptionKeySendMIDICCs, "SendMIDICCs", kBoolean, "True", "False"},
    {OptionKeys::kOptionKeySelectMIDIBinding, "SelectIncomingBindings", kBoolean, "True", "False"},
    {OptionKeys::kOptionKeyDoubleClickMode, "DoubleClickMode", kText, "", "Edit"},
    {OptionKeys::kOptionKeyPatternEditorShadingMode, "PatternEditorShadingMode", kText, "Fixed", "Cyclic"},
    {OptionKeys::kOptionKeyPatternEditorDragEditType, "PatternEditorDragEditType", kText, "Velocity", "Repeats"},
    {OptionKeys::kOptionKeyForcedLayersFallThrough, "ForcedLayersFallThrough", kBoolean, "False", "True"},
};

TEST_F(OptionsInSandbox, EveryKeyReadsItsDefaultAndKeepsWhatIsWritten)
{
    for (const Key& key : kKeys) {
        SCOPED_TRACE(key.text);
        EXPECT_STREQ(key.text, key.constant);
        const VString name(key.constant);
        switch (key.type) {
        case kBoolean: {
            const bool byDefault = std::string(key.defaultValue) == "True";
            EXPECT_EQ(byDefault, Options::ReadBoolean(name, byDefault));
            // A boolean read stores nothing.
            EXPECT_EQ("<absent>", Stored(key.text));
            // Writes the opposite of the default, so that the read below cannot pass by just
            // returning its default. For AuxesArePreFade, true is written, "True" must be stored,
            // and the read must give true although false is passed.
            EXPECT_TRUE(Options::WriteBoolean(name, !byDefault));
            EXPECT_EQ(key.otherValue, Stored(key.text));
            EXPECT_EQ(!byDefault, Options::ReadBoolean(name, byDefault));
            break;
        }
        case kInteger: {
            const int byDefault = std::stoi(key.defaultValue);
            EXPECT_EQ(byDefault, Options::ReadInteger(name, byDefault));
            // The first integer read leaves the default stored.
            EXPECT_EQ(key.defaultValue, Stored(key.text));
            // MaxUndoSteps first read as 20 and now holds it; 35 is written and must win over the
            // default of 20 that is passed again.
            EXPECT_TRUE(Options::WriteInteger(name, std::stoi(key.otherValue)));
            EXPECT_EQ(std::stoi(key.otherValue), Options::ReadInteger(name, byDefault));
            break;
        }
        case kText:
            // A text read behaves like a boolean one: the default is returned, but the key stays
            // absent.
            EXPECT_STREQ(key.defaultValue, Options::ReadString(name, VString(key.defaultValue)).Buffer());
            EXPECT_EQ("<absent>", Stored(key.text));
            EXPECT_TRUE(Options::WriteString(name, VString(key.otherValue)));
            EXPECT_STREQ(key.otherValue, Options::ReadString(name, VString(key.defaultValue)).Buffer());
            break;
        }
    }
}

TEST_F(OptionsInSandbox, BooleanTextForms)
{
    struct Case
    {
        const char* stored;
        bool value;
    };
    // The accepted forms are matched exactly, case and spaces included: "yes" is true, while "YES"
    // and " True" are false. A number other than 1 is false as well.
    const Case kCases[] = {
        {"True", true},   {"true", true},   {"Yes", true},  {"yes", true}, {"1", true},  {"y", true},
        {"TRUE", false},  {"YES", false},   {"on", false},  {"Y", false},  {"0", false}, {"", false},
        {"False", false}, {" True", false}, {"2", false},
    };
    const VString key(OptionKeys::kOptionKeySendMIDINotes);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.stored);
        Options::WriteString(key, VString(c.stored));
        // The stored text decides, whatever default is passed.
        EXPECT_EQ(c.value, Options::ReadBoolean(key, true));
        // Both defaults are tried because a form that fell back to the default would agree with
        // one of them by chance.
        EXPECT_EQ(c.value, Options::ReadBoolean(key, false));
    }
}

TEST_F(OptionsInSandbox, IntegerKeyHoldingTextReadsAndStoresTheDefault)
{
    const VString key(OptionKeys::kOptionKeyMaxUndoSteps);
    Options::WriteString(key, VString("many"));
    // Text that is no number counts as no value. The read returns the 20 it was passed and also
    // writes it, so "many" is gone afterwards.
    EXPECT_EQ(20, Options::ReadInteger(key, 20));
    EXPECT_EQ("20", Stored("MaxUndoSteps"));
    // A negative number comes back as written; neither the write nor the read limits the range.
    Options::WriteInteger(key, -3);
    EXPECT_EQ(-3, Options::ReadInteger(key, 20));
}

TEST_F(OptionsInSandbox, WritesAnswerTrueEvenWhenTheStoreFails)
{
    // The store's folder is taken by a file: every write is lost.
    sandbox::WriteFile(m_sandbox.ConfigHome(), "in the way");
    StartCapture();
    // An answer of true therefore does not mean that the value was kept; a later read is what
    // shows it.
    EXPECT_TRUE(Options::WriteString(VString(OptionKeys::kOptionKeyMetronomeSounds), VString("Cowbell")));
    EXPECT_TRUE(Options::WriteBoolean(VString(OptionKeys::kOptionKeyDeveloperMode), true));
    EXPECT_TRUE(Options::WriteInteger(VString(OptionKeys::kOptionKeyMIDINumbering), 2));
    // 2 was written just before, so reading 1 shows that the default was used. The two reads
    // further down tell a lost write in the same way.
    EXPECT_EQ(1, Options::ReadInteger(VString(OptionKeys::kOptionKeyMIDINumbering), 1));
    StopCapture();
    EXPECT_STREQ("Default",
                 Options::ReadString(VString(OptionKeys::kOptionKeyMetronomeSounds), VString("Default")).Buffer());
    EXPECT_FALSE(Options::ReadBoolean(VString(OptionKeys::kOptionKeyDeveloperMode), false));
}

TEST_F(OptionsInSandbox, ValuesLiveInTheProductsPreferenceFile)
{
    Options::WriteBoolean(VString(OptionKeys::kOptionKeyFirstRunFlag), true);
    Options::WriteInteger(VString(OptionKeys::kOptionKeyMaxUndoSteps), 42);
    // No call to save comes before this read, so each write must have reached the disk by itself.
    const std::string contents =
        sandbox::ReadFile(m_sandbox.ConfigHome() + "/Orvandel/com.Orvandel.Brontel.prefs");
    // An entry is one line of type letter, key and value with tabs between them. The boolean is
    // kept as text and so carries s, the integer i.
    EXPECT_NE(std::string::npos, contents.find("s\tFirstRun\tTrue\n")) << contents;
    EXPECT_NE(std::string::npos, contents.find("i\tMaxUndoSteps\t42\n")) << contents;
}

} // namespace

} // namespace OptionsTests_
