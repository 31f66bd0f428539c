/*
 * Checks the conversions between MIDI key numbers, frequencies, key names and controller names.
 * Names depend on a naming mode that is shared by all callers, so the helpers set it before each
 * conversion and the fixture puts it back after each test. Keys go to text and back in each of the
 * three modes, and typed text that is not a proper name must still give a key from 0 to 127. The
 * same conversions are then reached through the converter object's two interfaces.
 */
#include "VMusic/VMIDI.h"
#include "VMusic/VMusicLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace MIDIConvertTests_ {

namespace {

class MIDIConvert : public ::testing::Test
{
protected:
    // Runs once before the suite's first test; GetDefault gives null while the library is down.
    static void SetUpTestSuite() { VMusic::InitializeLibrary(); }
    void TearDown() override { VMIDI::SetKeyNamingMode(eMIDIKeyNamingOctaveZero); }

    static std::string Name(int key, eMIDIKeyNamingMode mode)
    {
        VMIDI::SetKeyNamingMode(mode);
        // Five bytes fit the longest names used here, such as "C#-2" with its terminator. The x
        // filling makes sure the terminator comes from the call and not from zeroed memory.
        char buffer[5] = {'x', 'x', 'x', 'x', 'x'};
        VMIDIConvert::IntToKeyName(key, buffer, 5);
        return std::string(buffer);
    }
    static float Key(const char* text, eMIDIKeyNamingMode mode)
    {
        VMIDI::SetKeyNamingMode(mode);
        return VMIDIConvert::KeyNameToFloat(text);
    }
};

TEST_F(MIDIConvert, KeyFrequencies)
{
    // Equal temperament around key 69 at 440 Hz: each 12 keys double the frequency, so key 57 has
    // 220 Hz and key 60 has 440 * 2^(-9/12) = 261.626 Hz.
    EXPECT_FLOAT_EQ(440.0f, VMIDIConvert::MIDIKeyToFrequency(69));
    EXPECT_FLOAT_EQ(220.0f, VMIDIConvert::MIDIKeyToFrequency(57));
    EXPECT_NEAR(261.626f, VMIDIConvert::MIDIKeyToFrequency(60), 0.001f);
    EXPECT_NEAR(8.1758f, VMIDIConvert::MIDIKeyToFrequency(0), 0.0001f);
}

TEST_F(MIDIConvert, KeyNamesInTheThreeModes)
{
    // The octave is key / 12, lowered by 0, 1 or 2 with the mode. Key 70 is 5 * 12 + 10, so it is
    // an A# in octave 5, or 3 in the minus-two mode. Keys outside 0 to 127 give "--".
    const struct {
        int key;
        eMIDIKeyNamingMode mode;
        const char* name;
    } cases[] = {
        {60, eMIDIKeyNamingOctaveZero, "C 5"},     {60, eMIDIKeyNamingOctaveMinusTwo, "C 3"},
        {60, eMIDIKeyNamingOctaveMinusOne, "C 4"}, {1, eMIDIKeyNamingOctaveMinusTwo, "C#-2"},
        {127, eMIDIKeyNamingOctaveZero, "G 10"},   {119, eMIDIKeyNamingOctaveZero, "B 9"},
        {120, eMIDIKeyNamingOctaveZero, "C 10"},   {0, eMIDIKeyNamingOctaveMinusOne, "C -1"},
        {-1, eMIDIKeyNamingOctaveZero, "--"},      {128, eMIDIKeyNamingOctaveMinusOne, "--"},
        {70, eMIDIKeyNamingOctaveMinusTwo, "A#3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.name, Name(c.key, c.mode)) << "key " << c.key << " mode " << c.mode;
}

TEST_F(MIDIConvert, NamesReadBackToTheirKeysInEveryMode)
{
    for (eMIDIKeyNamingMode mode :
         {eMIDIKeyNamingOctaveZero, eMIDIKeyNamingOctaveMinusTwo, eMIDIKeyNamingOctaveMinusOne}) {
        // Covers the names with negative octaves too, where the space before the minus marks it as
        // a sign: "C -1" must not read as "C-1".
        for (int key = 0; key <= 127; ++key) {
            const std::string name = Name(key, mode);
            EXPECT_EQ(static_cast<float>(key), Key(name.c_str(), mode)) << name << " mode " << mode;
        }
    }
}

TEST_F(MIDIConvert, TypedNames)
{
    // Reading takes (octave + mode offset) * 12 + semitone, then clamps to 0 to 127. "c#4" in the
    // minus-one mode gives 5 * 12 + 1 = 61, "ds2" gives 2 * 12 + 3 = 27 with the s as a sharp, and
    // "E" without an octave counts as octave 0, so the minus-two mode gives 2 * 12 + 4 = 28.
    const struct {
        const char* text;
        eMIDIKeyNamingMode mode;
        float key;
    } cases[] = {
        {"c#4", eMIDIKeyNamingOctaveMinusOne, 61.0f},
        {"A-1", eMIDIKeyNamingOctaveZero, 21.0f}, // the minus separates
        {"130", eMIDIKeyNamingOctaveZero, 127.0f},
        {"H3", eMIDIKeyNamingOctaveZero, 36.0f}, // unknown letters count as C
        {"ds2", eMIDIKeyNamingOctaveZero, 27.0f},
        {"C -9", eMIDIKeyNamingOctaveMinusTwo, 0.0f}, // clamped below
        {"C-9", eMIDIKeyNamingOctaveMinusTwo, 127.0f}, // separator, then octave 9: clamped above
        {"G99999999999999", eMIDIKeyNamingOctaveZero, 127.0f},
        {"", eMIDIKeyNamingOctaveZero, 0.0f},
        {"E", eMIDIKeyNamingOctaveMinusTwo, 28.0f},
        {nullptr, eMIDIKeyNamingOctaveZero, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.key, Key(c.text, c.mode)) << (c.text ? c.text : "(null)") << " mode " << c.mode;
    VMIDI::SetKeyNamingMode(eMIDIKeyNamingOctaveZero);
    // "G 10" is key 127, the top of the range, and so maps to 1.
    EXPECT_FLOAT_EQ(1.0f, VMIDIConvert::KeyNameToNormalisedFloat("G 10"));
}

TEST_F(MIDIConvert, ConverterInterfaces)
{
    VMIDIConvert* convert = VMIDIConvert::GetDefault();
    ASSERT_NE(nullptr, convert);
    VConvertDoubleToText& toText = *convert;
    VConvertTextToDouble& fromText = *convert;
    char buffer[8];
    // The fraction is dropped, not rounded: 61.9 is still key 61, five octaves and one semitone.
    toText.ConvertToText(61.9, buffer, sizeof buffer);
    EXPECT_STREQ("C#5", buffer);
    toText.ConvertToText(std::nan(""), buffer, sizeof buffer);
    EXPECT_STREQ("--", buffer);
    // Far beyond the range of an int, so the value has to be checked before it becomes a key
    // number.
    toText.ConvertToText(1.0e300, buffer, sizeof buffer);
    EXPECT_STREQ("--", buffer);
    EXPECT_DOUBLE_EQ(61.0, fromText.ConvertFromText("C#5"));
    VObject* made = VMIDIConvert::TheClass()->NewInstance();
    ASSERT_NE(nullptr, made);
    // Unlike the shared default converter, an instance made through the class belongs to the
    // caller.
    made->Release();
}

TEST_F(MIDIConvert, ControllerNames)
{
    // Numbers without a name of their own give "Controller" and the number; the names run on past
    // the 128 real controllers to 133, and anything outside gives an empty string, not null.
    EXPECT_STREQ("Bank Select", VMIDI::CtrlName(0));
    EXPECT_STREQ("Controller 3", VMIDI::CtrlName(3));
    EXPECT_STREQ("Controller 20", VMIDI::CtrlName(20));
    EXPECT_STREQ("Controller 31", VMIDI::CtrlName(31));
    EXPECT_STREQ("Controller 63", VMIDI::CtrlName(63));
    EXPECT_STREQ("Hold pedal (on/off)", VMIDI::CtrlName(64));
    EXPECT_STREQ("Controller 90", VMIDI::CtrlName(90));
    EXPECT_STREQ("Effects level", VMIDI::CtrlName(91));
    EXPECT_STREQ("Controller 119", VMIDI::CtrlName(119));
    EXPECT_STREQ("All sound off", VMIDI::CtrlName(120));
    EXPECT_STREQ("Poly operationVelocity", VMIDI::CtrlName(127));
    EXPECT_STREQ("PitchBend", VMIDI::CtrlName(131));
    EXPECT_STREQ("PolyPress", VMIDI::CtrlName(133));
    EXPECT_STREQ("", VMIDI::CtrlName(134));
    EXPECT_STREQ("", VMIDI::CtrlName(-1));
    for (int i = 0; i < VMIDI::kControllerNameCount; ++i)
        EXPECT_STRNE("", VMIDI::CtrlName(i)) << i;
}

} // namespace

} // namespace MIDIConvertTests_
