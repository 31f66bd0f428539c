/*
 * Checks what the converters have in common: class records and factories, snap modes, the global
 * list of shared instances, the item lists beneath the modes, and behaviour on extreme input. One
 * table with a row per converter class drives the identity test and the two stress tests, so a row
 * added there is covered by all three. Shared instances come from Get and enter the list once,
 * while New and plain construction leave the list alone. The last test compares texts and readings
 * before and after a change of the process locale.
 */
#include "ConvertTestSupport.h"
#include "DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ConvertFrameworkTests_ {

using namespace converttest;
using namespace VDSP;

namespace {

// Gives each factory the same signature. T::New may return a pointer to the derived class, and a
// function pointer does not convert across return types, so its address could not go into the
// table directly.
template <class T>
VDSPPortConvert* Make()
{
    return T::New();
}

// One expected identity per class. The two function pointers reach the class itself: record
// fetches its class record, and make builds an instance that the caller must release.
struct ClassRow
{
    const char* name;
    const char* parent;
    const char* typeName;
    const char* description;
    VClass* (*record)();
    VDSPPortConvert* (*make)();
};

// The class name is turned into a string exactly as written, so a nested class is expected to be
// registered with its scope, as in "VConvertTimeBeat::ConvertMode".
#define ROW(Cls, Parent, Type, Description) {#Cls, Parent, Type, Description, &Cls::TheClass, &Make<Cls>}

// Names and descriptions are compared character for character, so a change of wording in a
// converter has to be repeated here.
const ClassRow kClasses[] = {
    ROW(VConvertEnum, "VDSPPortConvert", "Enum", "(enumerated list)"),
    ROW(VConvertSwitch, "VConvertEnum", "Switch", "(<=0.5f off,  >0.5f on)"),
    ROW(VConvertInt, "VDSPPortConvert", "Integer", "(integer)"),
    ROW(VConvertFloat, "VDSPPortConvert", "Decimal", "(decimal number)"),
    ROW(VConvertCube, "VDSPPortConvert", "Decimal", "(decimal number)"),
    ROW(VConvertDoubleScaled, "VDSPPortConvert", "Decimal", "(decimal number)"),
    ROW(VConvertDoubleLog, "VDSPPortConvert", "Decimal", "(decimal number)"),
    ROW(VConvertMidiKey, "VDSPPortConvert", "MidiKey", "(69=A4 57=A3 70=A#4)"),
    ROW(VConvertPitch, "VDSPPortConvert", "Pitch", "(0=A4 -1=A3 +1/12=A#4)"),
    ROW(VConvertPitchRelative, "VDSPPortConvert", "Relative Pitch", "1=+12 st -1/12=-1st)"),
    ROW(VConvertPitchRelativeInteger, "VDSPPortConvert", "Relative Pitch Integer", "1=+12 st -1/12=-1st)"),
    ROW(VConvertPitchCube, "VDSPPortConvert", "Relative Pitch", "1=+12 st -1/12=-1st)"),
    ROW(VConvertPercentage, "VDSPPortConvert", "Percentage", "(0=0% 0.5f=50% 1=100%)"),
    ROW(VConvertMix, "VDSPPortConvert", "WetMix", "(0=100/0 0.5f=50/50 1=0/100)"),
    ROW(VConvertPan, "VDSPPortConvert", "Pan", "(0=L 0.5f=C 1=R)"),
    ROW(VConvertAngle, "VDSPPortConvert", "Angle", "(0=0 0.5f=180 1=360)"),
    ROW(VConvertAmp, "VDSPPortConvert", "dB", "(0=-oodB 1=0dB 2=+18dB)"),
    ROW(VConvertAmpLog, "VDSPPortConvert", "dB", "()"),
    ROW(VConvertDecibel, "VDSPPortConvert", "Decibels", "(0=0 dB 30=+30 dB)"),
    ROW(VConvertResistance, "VDSPPortConvert", "Resistance", ""),
    ROW(VConvertResistanceLog, "VDSPPortConvert", "Resistance Log", ""),
    ROW(VConvertFrequency, "VDSPPortConvert", "Frequency", "(0=0 Hz 100=100 Hz)"),
    ROW(VConvertFrequencyTune, "VDSPPortConvert", "Frequency Tune", "(0=0 Hz 100=100 Hz)"),
    ROW(VConvertFrequencyLog, "VDSPPortConvert", "Frequency", "(0=0 Hz 100=100 Hz)"),
    ROW(VConvertFrequencyCube, "VDSPPortConvert", "Frequency", "(0=0 Hz 100=100 Hz)"),
    ROW(VConvertFrequencyPitch, "VDSPPortConvert", "Frequency", "(0=0 Hz 100=100 Hz)"),
    ROW(VConvertTime, "VDSPPortConvert", "Time", "(0.001=1ms 1=1sec)"),
    ROW(VConvertTimeLog, "VDSPPortConvert", "Time", "(0.001=1ms 1=1sec)"),
    ROW(VConvertTimeLogFine, "VDSPPortConvert", "Time", "(0.001=1ms 1=1sec)"),
    ROW(VConvertTimeCube, "VDSPPortConvert", "Time", "(0.001=1ms 1=1sec)"),
    ROW(VConvertBPM, "VDSPPortConvert", "Note", "(0=1 Note -1=1/2 Note)"),
    ROW(VConvertBPMCube, "VDSPPortConvert", "Note", "(0=1 Note -1=1/2 Note)"),
    ROW(VConvertTimeBeat, "VDSPPortConvert", "Time/Beat", "(seconds or beats)"),
    ROW(VConvertTimeBeatCube, "VDSPPortConvert", "Time/Beat Cube", "(seconds or beats)"),
    ROW(VConvertFrequencyBeat, "VDSPPortConvert", "Time/Beat", "(seconds or beats)"),
    ROW(VConvertFrequencyBeatCube, "VDSPPortConvert", "Time/Beat", "(seconds or beats)"),
    ROW(VConvertTimeBeat::ConvertMode, "VConvertEnum", "Enum", "(enumerated list)"),
    ROW(VConvertTimeBeatCube::ConvertMode, "VConvertEnum", "Enum", "(enumerated list)"),
    ROW(VConvertFrequencyBeat::ConvertMode, "VConvertEnum", "Enum", "(enumerated list)"),
    ROW(VConvertFrequencyBeatCube::ConvertMode, "VConvertEnum", "Enum", "(enumerated list)"),
    ROW(VConvertScaleLog, "VDSPPortConvert", "Frequency", "(0=0 Hz 100=100 Hz)"),
    ROW(VConvertPitchRelativeFine, "VDSPPortConvert", "Relative Pitch Fine", "1=+12 st -1/12=-1st)"),
    ROW(VConvertDoubleScaledLog, "VDSPPortConvert", "Decimal", "(decimal number)"),
    ROW(VConvertAngleSwitch, "VDSPPortConvert", "Angle", "(0=0 0.5f=180 1=360)"),
    ROW(VConvertFrequencyDetune, "VDSPPortConvert", "Frequency", "(0=0 Hz 100=100 Hz)"),
    ROW(VConvertBeatDetune, "VDSPPortConvert", "Frequency", "(0=0 Hz 100=100 Hz)"),
    ROW(VConvertFrequencyBeatDetune, "VDSPPortConvert", "Freq/Beat", "(freq or beats)"),
    ROW(VConvertFrequencyBeatDetune::ConvertMode, "VConvertEnum", "Enum", "(enumerated list)"),
};

#undef ROW

// Each class is approached from three sides that must agree on one record: the static TheClass,
// the lookup by name, and the Class of an instance, whether it came from New or from the record.
TEST(ConvertFramework, EveryClassHasItsRecordNamesAndFactory)
{
    for (const ClassRow& row : kClasses) {
        // Adds the class name to a failure message, since the assertions below are the same for
        // every row.
        SCOPED_TRACE(row.name);
        VClass* record = row.record();
        ASSERT_NE(nullptr, record);
        EXPECT_STREQ(row.name, record->Name());
        ASSERT_NE(nullptr, record->Parent());
        EXPECT_STREQ(row.parent, record->Parent()->Name());
        EXPECT_EQ(1, record->Version());
        EXPECT_TRUE(record->IsSubClassOfClass(VDSPPortConvert::TheClass()));
        // The lookup has to return the very same record, so two classes registered under one name
        // would fail here.
        EXPECT_EQ(record, VClass::ClassForClassName(row.name));

        VDSPPortConvert* c = row.make();
        ASSERT_NE(nullptr, c);
        EXPECT_EQ(record, c->Class());
        EXPECT_STREQ(row.typeName, c->GetTypeName());
        EXPECT_STREQ(row.description, c->GetTypeDescription());
        c->Release();

        // Documents create converters by class name.
        VObject* made = record->NewInstance();
        ASSERT_NE(nullptr, made);
        EXPECT_EQ(record, made->Class());
        made->Release();
    }
}

// The base has a record and a name, but both ways of creating an object yield null. A caller that
// creates by class name therefore has to expect null.
TEST(ConvertFramework, TheBaseIsAbstract)
{
    EXPECT_EQ(nullptr, VDSPPortConvert::New());
    EXPECT_STREQ("VDSPPortConvert", VDSPPortConvert::TheClass()->Name());
    EXPECT_EQ(nullptr, VDSPPortConvert::TheClass()->NewInstance());
}

// Even a converter without snap modes of its own has one item, "Off" at index 0, so the current
// mode always names an item.
TEST(ConvertFramework, ANewConverterHasTheSnapModeOff)
{
    VConvertFloat c;
    EXPECT_EQ(1, c.GetSnapModeCount());
    EXPECT_EQ(0, c.GetSnapMode());
    char text[16];
    c.ConvertModeToText(text, sizeof text);
    EXPECT_STREQ("Off", text);
    EXPECT_EQ(0, c.ConvertModeFromText("off"));
    EXPECT_EQ(0, c.ConvertModeFromText("OFF"));
    EXPECT_EQ(-1, c.ConvertModeFromText("Equal"));
    EXPECT_EQ(-1, c.ConvertModeFromText(""));
    // Null is treated like a text that matches no mode.
    EXPECT_EQ(-1, c.ConvertModeFromText(nullptr));
    EXPECT_EQ(0, c.SnapModes().GetUnit());
    EXPECT_EQ(0, c.SnapModes().GetUnitStart());
    // EnumCount counts the items of an enumerated converter, not the snap modes, so it is 0 here
    // although there is one snap mode.
    EXPECT_EQ(0, c.EnumCount());
}

TEST(ConvertFramework, SnapModesAreClampedAndTextsCut)
{
    VConvertPitchRelative c; // "Off", "Just", "Harmonic", "Equal"
    c.SetSnapMode(-5);
    EXPECT_EQ(0, c.GetSnapMode());
    // With four modes the last index is 3, so 4 is the first value that has to be limited.
    c.SetSnapMode(4);
    EXPECT_EQ(3, c.GetSnapMode());
    c.SetSnapMode(1000);
    EXPECT_EQ(3, c.GetSnapMode());

    char text[16];
    // Setting a mode limits the index, but asking for a text does not: an unknown index gives "-"
    // instead of the nearest mode's name.
    c.ConvertModeToText(7, text, sizeof text);
    EXPECT_STREQ("-", text);
    c.ConvertModeToText(-1, text, sizeof text);
    EXPECT_STREQ("-", text);
    // Five bytes hold four characters and the terminator, so "Harmonic" becomes "Harm".
    c.ConvertModeToText(2, text, 5);
    EXPECT_STREQ("Harm", text);
    c.ConvertModeToText(2, text, 1);
    EXPECT_STREQ("", text);
    // Five bytes include the terminator of "keep". With a length of 0 not even a terminator may be
    // written, so the old content has to survive.
    std::memcpy(text, "keep", 5);
    c.ConvertModeToText(7, text, 0);
    EXPECT_STREQ("keep", text);
    c.ConvertModeToText(2, nullptr, 16); // nothing to write into
    EXPECT_EQ(2, c.ConvertModeFromText("harmonic"));
}

TEST(ConvertFramework, BaseDragAndDrawing)
{
    // The base cannot be instantiated, so a plain converter shows its defaults: 1/300 per step of
    // the mouse whatever the flag, and positions and values returned unchanged.
    VConvertFrequency c;
    EXPECT_FLOAT_EQ(0.0033333334f, c.GetMouseScale(false));
    EXPECT_FLOAT_EQ(0.0033333334f, c.GetMouseScale(true));
    EXPECT_EQ(0.25f, c.GetDisplayPosition(100.0f, 0.25f));
    EXPECT_EQ(1.7f, c.GetSnapValue(1.7f));
}

TEST(ConvertFramework, SharedInstancesEnterTheListOnce)
{
    VPtrArrayTmpl<VDSPPortConvert>* list = GetConvertorList();
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(list, GetConvertorList());
    // The list does not own its entries, so removing one or clearing the list does not free a
    // converter.
    EXPECT_FALSE(list->OwnsBlocks());

    // The order matters: entries 0, 6 and 9 are addressed by index further down.
    VDSPPortConvert* shared[] = {
        VConvertTimeLog::Get(),
        VConvertTimeCube::Get(),
        VConvertBPM::Get(),
        VConvertBPMCube::Get(),
        VConvertFrequencyLog::Get(),
        VConvertFrequencyCube::Get(),
        VConvertTimeBeat::ConvertMode::Get(),
        VConvertTimeBeatCube::ConvertMode::Get(),
        VConvertFrequencyBeat::ConvertMode::Get(),
        VConvertFrequencyBeatCube::ConvertMode::Get(),
        VConvertFrequencyDetune::Get(),
        VConvertBeatDetune::Get(),
        VConvertFrequencyBeatDetune::ConvertMode::Get(),
    };
    // Counted only after the Get calls above, because a first Get may itself add an entry.
    const int count = list->Count();
    for (VDSPPortConvert* c : shared) {
        ASSERT_NE(nullptr, c);
        int found = 0;
        // Counting the matches, rather than asking whether the pointer is present, also catches an
        // instance entered twice.
        for (int i = 0; i < list->Count(); ++i)
            found += list->PtrAtIndex(i) == c ? 1 : 0;
        EXPECT_EQ(1, found) << c->ClassName();
    }
    EXPECT_EQ(shared[0], VConvertTimeLog::Get());
    EXPECT_EQ(shared[6], VConvertTimeBeat::ConvertMode::s_ConvertMode);
    EXPECT_EQ(shared[9], VConvertFrequencyBeatCube::ConvertMode::s_ConvertMode);
    EXPECT_STREQ("VConvertTimeBeat::ConvertMode", shared[6]->ClassName());

    // Ordinary construction does not touch the list.
    VConvertTimeLog own;
    // These two live on the stack. If their constructors entered them in the list, it would keep
    // dangling pointers after this test.
    VConvertTimeBeat::ConvertMode ownModes;
    EXPECT_EQ(count, list->Count());

    // A module adds its own shared mode enumeration the same way.
    VConvertEnum* moduleModes = NewListedConvertor<VConvertEnum>();
    // Compared with the earlier count rather than a fixed number, since other tests in the same
    // process may have added entries. The new one goes to the end, at index count.
    EXPECT_EQ(count + 1, list->Count());
    EXPECT_EQ(moduleModes, list->PtrAtIndex(count));
}

// ---------------------------------------------------------------------------
// Item lists

TEST(ConvertEnumList, AppendsOnlyAtTheNextIndex)
{
    // The index passed to AppendItem must equal the current count. A gap, such as 5 with three
    // items, and a repeat, such as 2, both return -1 and leave the list as it was.
    EnumList list;
    EXPECT_EQ(0, list.AppendItem(0, "a"));
    EXPECT_EQ(1, list.AppendItem(1, "b"));
    EXPECT_EQ(2, list.AppendItem(2, "c"));
    EXPECT_EQ(-1, list.AppendItem(5, "f"));
    EXPECT_EQ(-1, list.AppendItem(2, "again"));
    EXPECT_EQ(3, list.GetCount());

    // Selecting is limited to the list, 3 becoming 2 and -2 becoming 0, whereas showing an unknown
    // index gives "-".
    list.Set(3);
    EXPECT_EQ(2, list.Get());
    list.Set(-2);
    EXPECT_EQ(0, list.Get());

    char text[8];
    list.ConvertToText(text, sizeof text, 3);
    EXPECT_STREQ("-", text);
    list.ConvertToText(text, sizeof text, 1);
    EXPECT_STREQ("b", text);
    list.Set(2);
    // Without an index the selected item is shown.
    list.ConvertToText(text, sizeof text);
    EXPECT_STREQ("c", text);
    StringFixed<64> s;
    list.ConvertToText(s, -1);
    EXPECT_STREQ("-", s.Buffer());

    // Starts at a value no lookup returns, so the check proves that the index was written. A
    // failed lookup overwrites it with -1 too, instead of keeping the last match.
    int index = 99;
    list.ConvertFromText(index, "B");
    EXPECT_EQ(1, index);
    list.ConvertFromText(index, StringFixed<64>("nothing"));
    EXPECT_EQ(-1, index);
    // Case is ignored, but the whole text must match; unlike the enumerated converter, this list
    // does not look for contained names.
    list.ConvertFromText(index, "bb");
    EXPECT_EQ(-1, index);

    list.UpdateItem(1, "bee");
    // Neither a null text nor an index past the end changes anything, so "bee" remains.
    list.UpdateItem(1, nullptr);
    list.UpdateItem(7, "ignored");
    list.ConvertToText(text, sizeof text, 1);
    EXPECT_STREQ("bee", text);
}

TEST(ConvertEnumList, CutsLongTextsAndStoresValues)
{
    EnumList list;
    const std::string longText(80, 'q');
    EXPECT_EQ(0, list.AppendItem(0, longText.c_str(), 2.5f));
    EXPECT_EQ(1, list.AppendItem(1, "x", -1.0f));
    StringFixed<64> s;
    list.ConvertToText(s, 0);
    // Of the 80 characters 63 come back, as many as a 64-byte string holds beside its terminator.
    EXPECT_EQ(63, s.Length());
    EXPECT_EQ(2.5f, list.GetValue(0));
    EXPECT_EQ(-1.0f, list.GetValue(1));
    EXPECT_EQ(0.0f, list.GetValue(2));

    // A list grows well past its first block.
    EnumList big;
    // The string behind c_str is gone after each statement, so the list has to copy the text;
    // reading item 99 afterwards relies on that.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(i, big.AppendItem(i, std::to_string(i).c_str()));
    char text[8];
    big.ConvertToText(text, sizeof text, 99);
    EXPECT_STREQ("99", text);
}

// The unit follows the selection only from the unit start upwards. With the start at 1, selecting
// 2 sets the unit to 2, selecting 0 leaves it there, and selecting 1 moves it, since the start
// itself counts.
TEST(ConvertEnumList, TheUnitRemembersTheLastModeAboveItsStart)
{
    EnumListUnit list;
    list.AppendItem(0, "Off");
    list.AppendItem(1, "A");
    list.AppendItem(2, "B");
    list.SetUnitStart(1);
    list.Set(2);
    EXPECT_EQ(2, list.GetUnit());
    list.Set(0);
    EXPECT_EQ(0, list.Get());
    EXPECT_EQ(2, list.GetUnit());
    list.Set(1);
    EXPECT_EQ(1, list.GetUnit());
}

// ---------------------------------------------------------------------------
// Every converter against hostile values, short buffers and garbage text

TEST(ConvertFramework, HostileValuesGiveTerminatedTextsInsideTheBuffer)
{
    const VDSPPortConvert::ConvertType types[] = {kNormal, kExact, kValueOnly};
    // The lengths go down to the edges: 2 leaves room for one character, 1 only for the
    // terminator, and 0 for nothing at all.
    const int lengths[] = {64, 7, 3, 2, 1, 0};
    const float modes[] = {0.0f, 1.0f, kNaN};
    for (const ClassRow& row : kClasses) {
        VDSPPortConvert* c = row.make();
        // A bare enumeration has no items and would only ever show its placeholder, so it gets two
        // to send the values through rounding and limiting.
        if (VConvertEnum* e = dynamic_cast<VConvertEnum*>(c); e != nullptr && e->EnumCount() == 0) {
            e->AppendItem("first");
            e->AppendItem("second");
        }
        for (float value : kHostileValues)
            for (VDSPPortConvert::ConvertType type : types)
                for (int len : lengths)
                    for (float mode : modes) {
                        const std::string text = Text(*c, value, type, mode, len);
                        // A text that begins with '<' counts as a failure, while an empty one is
                        // accepted, as the short lengths can leave nothing else.
                        EXPECT_TRUE(text.empty() || text[0] != '<') << row.name << " " << value << ": " << text;
                        // The text must be shorter than the buffer, which leaves a byte for the
                        // terminator. For length 0 the bound becomes 1, so only an empty text
                        // passes.
                        EXPECT_LT(static_cast<int>(text.size()), len > 0 ? len : 1) << row.name;
                    }
        c->Release();
    }
}

// No result is compared, because garbage has no right value; the test passes when each call
// returns.
TEST(ConvertFramework, GarbageTextNeverCrashes)
{
    for (const ClassRow& row : kClasses) {
        VDSPPortConvert* c = row.make();
        for (const char* text : kGarbage)
            for (float mode : {0.0f, 1.0f}) {
                const float v = c->ConvertFromText(text, mode, kNormal);
                (void)v;
            }
        (void)c->ConvertFromText(nullptr, 0.0f, kNormal);
        // A text longer than any fixed string, without a single space.
        const std::string longText(5000, '9');
        (void)c->ConvertFromText(longText.c_str(), 0.0f, kExact);
        c->Release();
    }
}

// Texts and readings do not change with the process locale.
TEST(ConvertFramework, TextsIgnoreTheProcessLocale)
{
    // The shown value and the typed text are independent, one checking the writing and the other
    // the reading. The converters are held by pointer, so they must outlive the table.
    struct Case
    {
        VDSPPortConvert* c;
        float value;
        const char* typed;
    };
    VConvertFloat f;
    VConvertFrequency hz;
    VConvertTimeLog t;
    VConvertAmp amp;
    VConvertPitchRelative pitch;
    VConvertDoubleScaled scaled;
    // This converter needs its range, unit and decimals before use, so they are set before the
    // first texts are taken.
    scaled.SetMinMax(-30.0f, 20.0f, "dB", 3);
    const Case cases[] = {
        {&f, 3.14159f, "2.5"},
        {&hz, 1500.0f, "1.5 kHz"},
        {&t, -3.5f, "12.5ms"},
        {&amp, 0.5f, "-6.5 dB"},
        {&pitch, 0.25f, "1.5 st"},
        {&scaled, 0.48f, "-6.25 dB"},
    };
    // The reference results are taken before the locale changes, because the comparison below
    // needs both sides.
    std::vector<std::string> texts;
    std::vector<float> values;
    for (const Case& c : cases) {
        texts.push_back(Text(*c.c, c.value, kExact));
        values.push_back(Value(*c.c, c.typed));
    }

    // From here on the C library may write and expect a decimal comma. A conversion that followed
    // it would show 3,14159012 and read "2.5" as 2.
    brontel::test::DecimalCommaLocale locale;
    // Without such a locale the comparison would prove nothing, so the test is reported as skipped
    // rather than passed.
    if (!locale.IsActive())
        GTEST_SKIP() << "no decimal-comma locale installed";
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(texts[i], Text(*cases[i].c, cases[i].value, kExact));
        EXPECT_EQ(values[i], Value(*cases[i].c, cases[i].typed));
    }
    // The ordinary locale is put back before the last checks, which use only the stored results.
    locale.Restore();
    // Pins the reference itself, since two equally wrong results would also compare equal. The
    // float nearest to 3.14159 is about 3.141590118, which gives these eight decimals.
    EXPECT_EQ("3.14159012", texts[0]);
    EXPECT_FLOAT_EQ(2.5f, values[0]);
}

} // namespace

} // namespace ConvertFrameworkTests_
