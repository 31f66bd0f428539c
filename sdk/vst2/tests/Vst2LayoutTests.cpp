// The VST 2.4 interface must be binary-compatible with what Linux hosts
// speak: every structure offset and number is compared with an independent
// reference header, and the layout and numbers the instrument relies on are
// pinned down where the reference leaves them open.

#include "LayoutTable.h"

#include "vst2/Vst2.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>

namespace Vst2LayoutTests_ {

using vst2layout::Layout;

namespace {

// Finds an entry by name rather than by position, so callers need not know the table's order. The
// pointer goes into the layout's own table. Null means that no entry has the name, and the tests
// assert on that before they read a size.
const vst2layout::StructEntry* FindStruct(const Layout& layout, const char* name)
{
    for (std::size_t i = 0; i < layout.structCount; ++i)
        if (std::strcmp(layout.structs[i].structure, name) == 0)
            return &layout.structs[i];
    return nullptr;
}

} // namespace

// Pins the sizes to literal numbers, so it needs no reference header and also runs where
// BRONTEL_HAVE_FST is not defined. A changed member type or packing in our interface shows up here
// as a wrong total.
TEST(Vst2Layout, OwnStructuresHaveTheHostsSizes)
{
    // x86-64, default alignment: what every Linux VST 2.4 host compiles with.
    static_assert(sizeof(void*) == 8, "the layout below is the 64-bit one");
    struct Case
    {
        const char* name;
        std::size_t size;
    };
    // The sizes fit the offsets pinned in the next test. VstTimeInfo has its flags at 84, and four
    // more bytes end it at 88. VstEvents has its event pointers from 16 on, and a size of 32
    // leaves room for two of eight bytes.
    const Case kCases[] = {
        {"AEffect", 192},      {"VstEvent", 32},    {"VstMidiEvent", 32},     {"VstMidiSysexEvent", 48},
        {"VstEvents", 32},     {"VstTimeInfo", 88}, {"VstPinProperties", 128}, {"ERect", 8},
    };
    for (const Case& c : kCases) {
        const vst2layout::StructEntry* own = FindStruct(vst2layout::OwnLayout(), c.name);
        // A missing entry has to end the test here, because the next line reads through the
        // pointer. The size check is an EXPECT, so one wrong size does not hide the others.
        ASSERT_NE(nullptr, own) << c.name;
        EXPECT_EQ(c.size, own->size) << c.name;
    }
    // These three are measured directly with sizeof instead of being looked up in the shared
    // table. MidiKeyName ends at 80 because its flags sit at 76 and take four bytes.
    EXPECT_EQ(152u, sizeof(VstParameterProperties));
    EXPECT_EQ(8u, sizeof(VstKeyCode));
    EXPECT_EQ(80u, sizeof(MidiKeyName));
}

// Compares offsets in our own structures with literal numbers and, like the size test, works
// without the reference. A right total size is not enough: two swapped members of equal size leave
// it unchanged, while a host would read one for the other.
TEST(Vst2Layout, FieldsTheReferenceDoesNotNameSitWhereHostsReadThem)
{
    struct Case
    {
        const char* what;
        std::size_t offset;
        std::size_t expected;
    };
    // Some offsets follow from the array in front of them: a label of 64 bytes at 12 puts flags at
    // 76, a shortLabel of 8 bytes at 96 puts displayIndex at 104, and a keyName of 64 bytes at 8
    // puts reserved at 72. A changed array length therefore moves the members behind it.
    const Case kCases[] = {
        {"AEffect::flags", offsetof(AEffect, flags), 56},
        {"AEffect::ioRatio", offsetof(AEffect, ioRatio), 92},
        {"AEffect::future", offsetof(AEffect, future), 136},
        {"VstEvents::events", offsetof(VstEvents, events), 16},
        {"VstMidiEvent::noteLength", offsetof(VstMidiEvent, noteLength), 16},
        {"VstMidiEvent::noteOffset", offsetof(VstMidiEvent, noteOffset), 20},
        {"VstMidiEvent::midiData", offsetof(VstMidiEvent, midiData), 24},
        {"VstMidiEvent::detune", offsetof(VstMidiEvent, detune), 28},
        {"VstMidiEvent::noteOffVelocity", offsetof(VstMidiEvent, noteOffVelocity), 29},
        {"VstTimeInfo::smpteOffset", offsetof(VstTimeInfo, smpteOffset), 72},
        {"VstTimeInfo::smpteFrameRate", offsetof(VstTimeInfo, smpteFrameRate), 76},
        {"VstTimeInfo::samplesToNextClock", offsetof(VstTimeInfo, samplesToNextClock), 80},
        {"VstTimeInfo::flags", offsetof(VstTimeInfo, flags), 84},
        {"VstPinProperties::future", offsetof(VstPinProperties, future), 80},
        {"VstParameterProperties::label", offsetof(VstParameterProperties, label), 12},
        {"VstParameterProperties::flags", offsetof(VstParameterProperties, flags), 76},
        {"VstParameterProperties::shortLabel", offsetof(VstParameterProperties, shortLabel), 96},
        {"VstParameterProperties::displayIndex", offsetof(VstParameterProperties, displayIndex), 104},
        {"VstParameterProperties::category", offsetof(VstParameterProperties, category), 106},
        {"VstParameterProperties::categoryLabel", offsetof(VstParameterProperties, categoryLabel), 112},
        {"VstParameterProperties::future", offsetof(VstParameterProperties, future), 136},
        {"VstKeyCode::virt", offsetof(VstKeyCode, virt), 4},
        {"VstKeyCode::modifier", offsetof(VstKeyCode, modifier), 5},
        {"MidiKeyName::thisKeyNumber", offsetof(MidiKeyName, thisKeyNumber), 4},
        {"MidiKeyName::keyName", offsetof(MidiKeyName, keyName), 8},
        {"MidiKeyName::reserved", offsetof(MidiKeyName, reserved), 72},
        {"MidiKeyName::flags", offsetof(MidiKeyName, flags), 76},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.expected, c.offset) << c.what;
}

// Host and plug-in exchange bare integers, so a constant with the wrong value still compiles and
// would be taken for a different request. Literal numbers on the expected side keep the check
// independent of the header under test.
TEST(Vst2Layout, NumbersTheInstrumentReliesOn)
{
    struct Case
    {
        const char* name;
        // Wide enough for all the constants below, so opcodes, flags, lengths and the magic number
        // fit in one table.
        long long value;
        long long expected;
    };
    // Besides opcodes, the table holds flags of one bit each, such as 2 for playing and 8 for
    // recording, which are combined by OR. A flag that moved to its neighbour's bit would report a
    // different state, not an invalid one.
    const Case kCases[] = {
        {"kEffectMagic", kEffectMagic, 0x56737450},
        {"kVstVersion", kVstVersion, 2400},
        {"effFlagsHasEditor", effFlagsHasEditor, 1},
        {"effFlagsCanReplacing", effFlagsCanReplacing, 16},
        {"effFlagsProgramChunks", effFlagsProgramChunks, 32},
        {"effFlagsIsSynth", effFlagsIsSynth, 256},
        {"effMainsChanged", effMainsChanged, 12},
        {"effEditGetRect", effEditGetRect, 13},
        {"effEditOpen", effEditOpen, 14},
        {"effEditIdle", effEditIdle, 19},
        {"effGetChunk", effGetChunk, 23},
        {"effSetChunk", effSetChunk, 24},
        {"effProcessEvents", effProcessEvents, 25},
        {"effGetOutputProperties", effGetOutputProperties, 34},
        {"effSetBypass", effSetBypass, 44},
        {"effVendorSpecific", effVendorSpecific, 50},
        {"effCanDo", effCanDo, 51},
        {"effGetTailSize", effGetTailSize, 52},
        {"effGetParameterProperties", effGetParameterProperties, 56},
        {"effGetVstVersion", effGetVstVersion, 58},
        {"effEditKeyDown", effEditKeyDown, 59},
        {"effEditKeyUp", effEditKeyUp, 60},
        {"effStartProcess", effStartProcess, 71},
        {"effStopProcess", effStopProcess, 72},
        {"effOpen", effOpen, 0},
        {"effClose", effClose, 1},
        {"effSetSampleRate", effSetSampleRate, 10},
        {"effSetBlockSize", effSetBlockSize, 11},
        {"effEditClose", effEditClose, 15},
        {"effCanBeAutomated", effCanBeAutomated, 26},
        {"effGetProgramNameIndexed", effGetProgramNameIndexed, 29},
        {"effGetInputProperties", effGetInputProperties, 33},
        {"effGetPlugCategory", effGetPlugCategory, 35},
        {"effGetEffectName", effGetEffectName, 45},
        {"effGetVendorString", effGetVendorString, 47},
        {"effGetProductString", effGetProductString, 48},
        {"effGetVendorVersion", effGetVendorVersion, 49},
        {"effSetEditKnobMode", effSetEditKnobMode, 61},
        {"effGetMidiKeyName", effGetMidiKeyName, 66},
        {"effBeginSetProgram", effBeginSetProgram, 67},
        {"effEndSetProgram", effEndSetProgram, 68},
        {"effSetProcessPrecision", effSetProcessPrecision, 77},
        {"effGetNumMidiInputChannels", effGetNumMidiInputChannels, 78},
        {"effGetNumMidiOutputChannels", effGetNumMidiOutputChannels, 79},
        {"audioMasterGetVendorString", audioMasterGetVendorString, 32},
        {"audioMasterGetProductString", audioMasterGetProductString, 33},
        {"audioMasterGetVendorVersion", audioMasterGetVendorVersion, 34},
        {"kVstMaxNameLen", kVstMaxNameLen, 64},
        {"kVstMaxLabelLen", kVstMaxLabelLen, 64},
        {"kVstMaxShortLabelLen", kVstMaxShortLabelLen, 8},
        {"audioMasterAutomate", audioMasterAutomate, 0},
        {"audioMasterVersion", audioMasterVersion, 1},
        {"audioMasterIdle", audioMasterIdle, 3},
        {"audioMasterGetTime", audioMasterGetTime, 7},
        {"audioMasterProcessEvents", audioMasterProcessEvents, 8},
        {"audioMasterIOChanged", audioMasterIOChanged, 13},
        {"audioMasterSizeWindow", audioMasterSizeWindow, 15},
        {"audioMasterGetCurrentProcessLevel", audioMasterGetCurrentProcessLevel, 23},
        {"audioMasterGetAutomationState", audioMasterGetAutomationState, 24},
        {"audioMasterVendorSpecific", audioMasterVendorSpecific, 35},
        {"audioMasterCanDo", audioMasterCanDo, 37},
        {"audioMasterUpdateDisplay", audioMasterUpdateDisplay, 42},
        {"audioMasterBeginEdit", audioMasterBeginEdit, 43},
        {"audioMasterEndEdit", audioMasterEndEdit, 44},
        {"kVstProcessLevelUser", kVstProcessLevelUser, 1},
        {"kVstProcessLevelRealtime", kVstProcessLevelRealtime, 2},
        {"kVstProcessLevelOffline", kVstProcessLevelOffline, 4},
        {"kVstMidiType", kVstMidiType, 1},
        {"kVstSysExType", kVstSysExType, 6},
        {"kVstMidiEventIsRealtime", kVstMidiEventIsRealtime, 1},
        {"kVstTransportChanged", kVstTransportChanged, 1},
        {"kVstTransportPlaying", kVstTransportPlaying, 2},
        {"kVstTransportCycleActive", kVstTransportCycleActive, 4},
        {"kVstTransportRecording", kVstTransportRecording, 8},
        {"kVstAutomationWriting", kVstAutomationWriting, 64},
        {"kVstAutomationReading", kVstAutomationReading, 128},
        {"kVstNanosValid", kVstNanosValid, 256},
        {"kVstPpqPosValid", kVstPpqPosValid, 512},
        {"kVstTempoValid", kVstTempoValid, 1024},
        {"kVstBarsValid", kVstBarsValid, 2048},
        {"kVstCyclePosValid", kVstCyclePosValid, 4096},
        {"kVstTimeSigValid", kVstTimeSigValid, 8192},
        {"kVstSmpteValid", kVstSmpteValid, 16384},
        {"kVstClockValid", kVstClockValid, 32768},
        {"kVstPinIsActive", kVstPinIsActive, 1},
        {"kVstPinIsStereo", kVstPinIsStereo, 2},
        {"kVstPinUseSpeaker", kVstPinUseSpeaker, 4},
        {"kVstParameterIsSwitch", kVstParameterIsSwitch, 1},
        {"kVstParameterUsesIntegerMinMax", kVstParameterUsesIntegerMinMax, 2},
        {"kVstParameterUsesFloatStep", kVstParameterUsesFloatStep, 4},
        {"kVstParameterUsesIntStep", kVstParameterUsesIntStep, 8},
        {"kVstParameterSupportsDisplayIndex", kVstParameterSupportsDisplayIndex, 16},
        {"kVstParameterSupportsDisplayCategory", kVstParameterSupportsDisplayCategory, 32},
        {"kVstParameterCanRamp", kVstParameterCanRamp, 64},
        {"kPlugCategSynth", kPlugCategSynth, 2},
        {"kVstMaxProgNameLen", kVstMaxProgNameLen, 24},
        {"kVstMaxParamStrLen", kVstMaxParamStrLen, 8},
        {"kVstMaxVendorStrLen", kVstMaxVendorStrLen, 64},
        {"kVstMaxProductStrLen", kVstMaxProductStrLen, 64},
        {"kVstMaxEffectNameLen", kVstMaxEffectNameLen, 32},
    };
    // A mismatch does not stop the loop, so one run lists all the numbers that are off.
    for (const Case& c : kCases)
        EXPECT_EQ(c.expected, c.value) << c.name;
    // Four-character codes: the first character in the most significant byte.
    EXPECT_EQ(0x4F56444C, VstFourCharCode('O', 'V', 'D', 'L'));
    // The order of the characters matters: 'N' is 0x4E and lands in the top byte, 'f' is 0x66 and
    // lands in the lowest. Packed the other way round, the same four characters would give
    // 0x6645764E.
    EXPECT_EQ(0x4E764566, VstFourCharCode('N', 'v', 'E', 'f'));
}

// Host and plug-in call each other through plain function pointers, where no compiler sees both
// sides. A parameter of another width or in another place would make the callee read the wrong
// argument.
TEST(Vst2Layout, CallbacksHaveTheHostsSignature)
{
    // The dispatcher and the host callback take and give pointer-sized values.
    EXPECT_EQ(sizeof(void*), sizeof(VstIntPtr));
    // VstInt32 has half the width of a pointer here, so an address has to travel in a VstIntPtr or
    // void* argument; in a VstInt32 it would lose its upper half.
    EXPECT_EQ(4u, sizeof(VstInt32));
    // The extra parentheses around the trait keep the comma between its template arguments from
    // splitting the macro's argument in two.
    EXPECT_TRUE((std::is_same<AEffectDispatcherProc, audioMasterCallback>::value));
    EXPECT_TRUE((std::is_same<AEffectDispatcherProc,
                              VstIntPtr (*)(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float)>::value));
    // The two buffer arrays have the same type, so this check cannot tell inputs from outputs; it
    // pins the count's width, the sample type and the missing return value.
    EXPECT_TRUE((std::is_same<AEffectProcessProc, void (*)(AEffect*, float**, float**, VstInt32)>::value));
}

#ifdef BRONTEL_HAVE_FST

// Walks both field tables in step. Entry i has to stand for the same member in both, because the
// loop compares offsets and not names; the names from our table are there for the failure message.
TEST(Vst2Layout, EveryFieldSitsWhereTheReferencePutsIt)
{
    const Layout& own = vst2layout::OwnLayout();
    const Layout& reference = vst2layout::ReferenceLayout();
    // An ASSERT, because the loop indexes the reference table with our count and would run past
    // its end if that table were shorter.
    ASSERT_EQ(reference.fieldCount, own.fieldCount);
    for (std::size_t i = 0; i < own.fieldCount; ++i)
        EXPECT_EQ(reference.fields[i].offset, own.fields[i].offset)
            << own.fields[i].structure << "::" << own.fields[i].field;
    // These three values are stored beside the tables, so the loop above does not reach them and
    // each needs its own comparison.
    EXPECT_EQ(reference.aeffectIoRatioOffset, own.aeffectIoRatioOffset) << "AEffect's unused float";
    EXPECT_EQ(reference.eventsReservedOffset, own.eventsReservedOffset) << "VstEvents' reserved word";
    EXPECT_EQ(reference.midiKeyNameOpcode, own.midiKeyNameOpcode) << "the MIDI key name opcode";
}

// Looks both entries up by name instead of by index, since the rule for comparing the sizes
// differs from structure to structure.
TEST(Vst2Layout, StructureSizesAgreeWithTheReference)
{
    const Layout& own = vst2layout::OwnLayout();
    const Layout& reference = vst2layout::ReferenceLayout();
    // The lookups below do not depend on equal counts; this catches a structure that is present in
    // just one of the tables.
    ASSERT_EQ(reference.structCount, own.structCount);
    // The reference leaves some tails out: the plug-in's record without its
    // reserved bytes, the event head without its payload, the event list as
    // an open array, the pin record without its reserved bytes. Those of
    // ours are longer, never shorter, so every field a host reads is there.
    // The time info is the host's: ours must not read past what the
    // reference's hosts fill.
    struct Rule
    {
        const char* name;
        // e_ownLonger is strict and fails on equal sizes, while e_ownNotLonger accepts them.
        enum { e_equal, e_ownLonger, e_ownNotLonger } rule;
    };
    // A structure without a row here is not compared. Together with the sizes pinned in the first
    // test, the rules ask the reference for an AEffect of less than 192 bytes, a VstTimeInfo of at
    // least 88 and a VstMidiEvent of exactly 32.
    const Rule kRules[] = {
        {"AEffect", Rule::e_ownLonger},          {"VstEvent", Rule::e_ownLonger},
        {"VstMidiEvent", Rule::e_equal},         {"VstMidiSysexEvent", Rule::e_equal},
        {"VstEvents", Rule::e_ownLonger},        {"VstTimeInfo", Rule::e_ownNotLonger},
        {"VstPinProperties", Rule::e_ownLonger}, {"ERect", Rule::e_equal},
    };
    for (const Rule& r : kRules) {
        const vst2layout::StructEntry* mine = FindStruct(own, r.name);
        const vst2layout::StructEntry* theirs = FindStruct(reference, r.name);
        // Both lookups must succeed before the switch reads the sizes; a misspelt name in the
        // rules ends the test here instead of dereferencing null.
        ASSERT_NE(nullptr, mine) << r.name;
        ASSERT_NE(nullptr, theirs) << r.name;
        // Each rule has its own case and there is no default, so a compiler that warns about
        // unhandled enumerators can point at a rule added without a check.
        switch (r.rule) {
        case Rule::e_equal:
            EXPECT_EQ(theirs->size, mine->size) << r.name;
            break;
        case Rule::e_ownLonger:
            EXPECT_GT(mine->size, theirs->size) << r.name;
            break;
        case Rule::e_ownNotLonger:
            EXPECT_LE(mine->size, theirs->size) << r.name;
            break;
        }
    }
}

// Compares the constants by position, as the field test does, so entry i must stand for the same
// constant in both tables. A difference is reported under our name for it.
TEST(Vst2Layout, NumbersAgreeWithTheReference)
{
    const Layout& own = vst2layout::OwnLayout();
    const Layout& reference = vst2layout::ReferenceLayout();
    // Our count drives the loop over both tables, so unequal lengths have to end the test before
    // any entry is read.
    ASSERT_EQ(reference.valueCount, own.valueCount);
    for (std::size_t i = 0; i < own.valueCount; ++i)
        EXPECT_EQ(reference.values[i].value, own.values[i].value) << own.values[i].name;
}

#endif

} // namespace Vst2LayoutTests_
