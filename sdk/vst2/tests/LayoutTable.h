/*
 * Turns three lists of names into constant tables of byte offsets, sizes and numbers, so that two
 * headers which cannot be included together can still be compared. A side includes its own header,
 * applies the entry macros at the bottom to the shared lists and hands the arrays out through a
 * Layout. Only text and integers cross between the sides, never a type from either header. Both
 * sides expand the same lists in the same order, so equal positions in two tables describe the
 * same item. The few items named differently travel as single members of Layout.
 */
#pragma once
// The structure fields and the numbers that both the interface and the
// reference header name the same way. Each side expands these lists in a
// translation unit of its own (the two headers declare the same names), and
// the test compares the two tables entry by entry.

#include <cstddef>

// Fields known to both, with the same name: (structure, field).
#define VST2_SHARED_FIELDS(FIELD)                                                                  \
    FIELD(AEffect, magic)                                                                          \
    FIELD(AEffect, dispatcher)                                                                     \
    FIELD(AEffect, process)                                                                        \
    FIELD(AEffect, setParameter)                                                                   \
    FIELD(AEffect, getParameter)                                                                   \
    FIELD(AEffect, numPrograms)                                                                    \
    FIELD(AEffect, numParams)                                                                      \
    FIELD(AEffect, numInputs)                                                                      \
    FIELD(AEffect, numOutputs)                                                                     \
    FIELD(AEffect, flags)                                                                          \
    FIELD(AEffect, resvd1)                                                                         \
    FIELD(AEffect, resvd2)                                                                         \
    FIELD(AEffect, initialDelay)                                                                   \
    FIELD(AEffect, object)                                                                         \
    FIELD(AEffect, user)                                                                           \
    FIELD(AEffect, uniqueID)                                                                       \
    FIELD(AEffect, version)                                                                        \
    FIELD(AEffect, processReplacing)                                                               \
    FIELD(AEffect, processDoubleReplacing)                                                         \
    FIELD(VstEvent, type)                                                                          \
    FIELD(VstEvent, byteSize)                                                                      \
    FIELD(VstEvent, deltaFrames)                                                                   \
    FIELD(VstEvent, flags)                                                                         \
    FIELD(VstMidiEvent, type)                                                                      \
    FIELD(VstMidiEvent, byteSize)                                                                  \
    FIELD(VstMidiEvent, deltaFrames)                                                               \
    FIELD(VstMidiEvent, flags)                                                                     \
    FIELD(VstMidiEvent, midiData)                                                                  \
    FIELD(VstMidiSysexEvent, type)                                                                 \
    FIELD(VstMidiSysexEvent, byteSize)                                                             \
    FIELD(VstMidiSysexEvent, deltaFrames)                                                          \
    FIELD(VstMidiSysexEvent, flags)                                                                \
    FIELD(VstMidiSysexEvent, dumpBytes)                                                            \
    FIELD(VstMidiSysexEvent, resvd1)                                                               \
    FIELD(VstMidiSysexEvent, sysexDump)                                                            \
    FIELD(VstMidiSysexEvent, resvd2)                                                               \
    FIELD(VstEvents, numEvents)                                                                    \
    FIELD(VstEvents, events)                                                                       \
    FIELD(VstTimeInfo, samplePos)                                                                  \
    FIELD(VstTimeInfo, sampleRate)                                                                 \
    FIELD(VstTimeInfo, nanoSeconds)                                                                \
    FIELD(VstTimeInfo, ppqPos)                                                                     \
    FIELD(VstTimeInfo, tempo)                                                                      \
    FIELD(VstTimeInfo, barStartPos)                                                                \
    FIELD(VstTimeInfo, cycleStartPos)                                                              \
    FIELD(VstTimeInfo, cycleEndPos)                                                                \
    FIELD(VstTimeInfo, timeSigNumerator)                                                           \
    FIELD(VstTimeInfo, timeSigDenominator)                                                         \
    FIELD(VstTimeInfo, samplesToNextClock)                                                         \
    FIELD(VstTimeInfo, flags)                                                                      \
    FIELD(VstPinProperties, label)                                                                 \
    FIELD(VstPinProperties, flags)                                                                 \
    FIELD(VstPinProperties, arrangementType)                                                       \
    FIELD(VstPinProperties, shortLabel)                                                            \
    FIELD(ERect, top)                                                                              \
    FIELD(ERect, left)                                                                             \
    FIELD(ERect, bottom)                                                                           \
    FIELD(ERect, right)

// Structures compared by size.
#define VST2_SHARED_STRUCTS(STRUCT)                                                                \
    STRUCT(AEffect)                                                                                \
    STRUCT(VstEvent)                                                                               \
    STRUCT(VstMidiEvent)                                                                           \
    STRUCT(VstMidiSysexEvent)                                                                      \
    STRUCT(VstEvents)                                                                              \
    STRUCT(VstTimeInfo)                                                                            \
    STRUCT(VstPinProperties)                                                                       \
    STRUCT(ERect)

// Numbers the reference knows (its unexplored ones are left out).
#define VST2_SHARED_VALUES(VALUE)                                                                  \
    VALUE(kEffectMagic)                                                                            \
    VALUE(kVstVersion)                                                                             \
    VALUE(effFlagsHasEditor)                                                                       \
    VALUE(effFlagsCanReplacing)                                                                    \
    VALUE(effFlagsProgramChunks)                                                                   \
    VALUE(effFlagsIsSynth)                                                                         \
    VALUE(effFlagsNoSoundInStop)                                                                   \
    VALUE(effFlagsCanDoubleReplacing)                                                              \
    VALUE(effOpen)                                                                                 \
    VALUE(effClose)                                                                                \
    VALUE(effSetProgram)                                                                           \
    VALUE(effGetProgram)                                                                           \
    VALUE(effSetProgramName)                                                                       \
    VALUE(effGetProgramName)                                                                       \
    VALUE(effGetParamLabel)                                                                        \
    VALUE(effGetParamDisplay)                                                                      \
    VALUE(effGetParamName)                                                                         \
    VALUE(effSetSampleRate)                                                                        \
    VALUE(effSetBlockSize)                                                                         \
    VALUE(effMainsChanged)                                                                         \
    VALUE(effEditGetRect)                                                                          \
    VALUE(effEditOpen)                                                                             \
    VALUE(effEditClose)                                                                            \
    VALUE(effEditIdle)                                                                             \
    VALUE(effIdentify)                                                                             \
    VALUE(effGetChunk)                                                                             \
    VALUE(effSetChunk)                                                                             \
    VALUE(effProcessEvents)                                                                        \
    VALUE(effCanBeAutomated)                                                                       \
    VALUE(effString2Parameter)                                                                     \
    VALUE(effGetProgramNameIndexed)                                                                \
    VALUE(effGetInputProperties)                                                                   \
    VALUE(effGetOutputProperties)                                                                  \
    VALUE(effGetPlugCategory)                                                                      \
    VALUE(effSetSpeakerArrangement)                                                                \
    VALUE(effGetEffectName)                                                                        \
    VALUE(effGetVendorString)                                                                      \
    VALUE(effGetProductString)                                                                     \
    VALUE(effGetVendorVersion)                                                                     \
    VALUE(effVendorSpecific)                                                                       \
    VALUE(effCanDo)                                                                                \
    VALUE(effGetVstVersion)                                                                        \
    VALUE(effGetCurrentMidiProgram)                                                                \
    VALUE(effGetSpeakerArrangement)                                                                \
    VALUE(effShellGetNextPlugin)                                                                   \
    VALUE(effStartProcess)                                                                         \
    VALUE(effStopProcess)                                                                          \
    VALUE(effSetTotalSampleToProcess)                                                              \
    VALUE(effSetProcessPrecision)                                                                  \
    VALUE(audioMasterAutomate)                                                                     \
    VALUE(audioMasterVersion)                                                                      \
    VALUE(audioMasterCurrentId)                                                                    \
    VALUE(audioMasterGetTime)                                                                      \
    VALUE(audioMasterProcessEvents)                                                                \
    VALUE(audioMasterSizeWindow)                                                                   \
    VALUE(audioMasterGetSampleRate)                                                                \
    VALUE(audioMasterGetBlockSize)                                                                 \
    VALUE(audioMasterGetCurrentProcessLevel)                                                       \
    VALUE(audioMasterGetVendorString)                                                              \
    VALUE(audioMasterGetProductString)                                                             \
    VALUE(audioMasterGetVendorVersion)                                                             \
    VALUE(audioMasterCanDo)                                                                        \
    VALUE(audioMasterBeginEdit)                                                                    \
    VALUE(audioMasterEndEdit)                                                                      \
    VALUE(kVstProcessLevelUnknown)                                                                 \
    VALUE(kVstProcessLevelRealtime)                                                                \
    VALUE(kVstProcessLevelOffline)                                                                 \
    VALUE(kVstProcessPrecision32)                                                                  \
    VALUE(kVstProcessPrecision64)                                                                  \
    VALUE(kVstMidiType)                                                                            \
    VALUE(kVstSysExType)                                                                           \
    VALUE(kVstTransportChanged)                                                                    \
    VALUE(kVstTransportPlaying)                                                                    \
    VALUE(kVstTransportCycleActive)                                                                \
    VALUE(kVstTransportRecording)                                                                  \
    VALUE(kVstNanosValid)                                                                          \
    VALUE(kVstPpqPosValid)                                                                         \
    VALUE(kVstTempoValid)                                                                          \
    VALUE(kVstBarsValid)                                                                           \
    VALUE(kVstCyclePosValid)                                                                       \
    VALUE(kVstTimeSigValid)                                                                        \
    VALUE(kVstSmpteValid)                                                                          \
    VALUE(kVstClockValid)                                                                          \
    VALUE(kPlugCategUnknown)                                                                       \
    VALUE(kPlugCategEffect)                                                                        \
    VALUE(kPlugCategSynth)                                                                         \
    VALUE(kPlugCategAnalysis)                                                                      \
    VALUE(kPlugCategMastering)                                                                     \
    VALUE(kPlugCategSpacializer)                                                                   \
    VALUE(kPlugCategRoomFx)                                                                        \
    VALUE(kPlugSurroundFx)                                                                         \
    VALUE(kPlugCategRestoration)                                                                   \
    VALUE(kPlugCategOfflineProcess)                                                                \
    VALUE(kPlugCategShell)                                                                         \
    VALUE(kPlugCategGenerator)                                                                     \
    VALUE(kSpeakerArrMono)                                                                         \
    VALUE(kSpeakerArrStereo)

namespace vst2layout {

// One row of the field table, filled by position from VST2_FIELD_ENTRY, so the member order here
// and in that macro must change together. For example, FIELD(AEffect, magic) becomes {"AEffect",
// "magic", offsetof(AEffect, magic)}. The lists are expanded inside namespace vst2layout, where
// unqualified names are looked up first, so no type declared here may share its name with a listed
// structure.
struct FieldEntry
{
    // Points to a string literal made by the preprocessor, so it lives as long as the program and
    // is never freed.
    const char* structure;
    // Not unique by itself: "flags" occurs in six of the listed structures, "type" in three. A
    // message about a mismatch needs the structure name as well.
    const char* field;
    // Distance in bytes from the start of the structure. It reveals a field that was moved, or one
    // whose changed width pushed later fields along. It does not reveal a changed type of the same
    // width, and a changed last field shows only in the structure's size.
    std::size_t offset;
};

// One row of the size table. Sizes add what offsets cannot show: the width of the last field,
// padding at the end, and members that are not in the field list. ERect::right, for instance, has
// no listed field after it, so a wider type there would leave its offset alone and change only the
// size.
struct StructEntry
{
    const char* structure;
    // As sizeof gives it, trailing padding included. It depends on the target and on the packing
    // in force where the header was included, so the two tables are comparable only when both
    // sides are built for the same target.
    std::size_t size;
};

// One row of the number table: opcodes, flags and other constants, whether a header defines them
// as enumerators or as macros.
struct ValueEntry
{
    // The constant's own name even where a header defines it as a macro, because the # operator
    // takes its argument before expansion.
    const char* name;
    // One wide signed type for constants of unrelated types. The conversion keeps the value and
    // not the bit pattern: an unsigned 32-bit 0xFFFFFFFF becomes 4294967295, while an int of -1
    // stays -1, so the two would count as different.
    long long value;
};

// Everything one side reports. It owns nothing: the pointers refer to arrays that must outlive it,
// which is why ReferenceLayout keeps both the arrays and the Layout static and returns a
// reference. It is initialised by position, so a new member needs its value at the same place in
// each initialiser. Two neighbours of the same type, such as the two offsets at the end, could be
// swapped without a complaint from the compiler.
struct Layout
{
    // First row of an array in the order of VST2_SHARED_FIELDS. Reordering that list is harmless,
    // since both sides follow it.
    const FieldEntry* fields;
    // Number of rows, not bytes. It has to be worked out where the array is defined, because
    // sizeof on the pointer above would give only the size of a pointer.
    std::size_t fieldCount;
    const StructEntry* structs;
    // Whole array size divided by the size of one row. VST2_SHARED_STRUCTS has 8 entries, so the
    // array takes 8 * sizeof(StructEntry) bytes and the count is 8.
    std::size_t structCount;
    const ValueEntry* values;
    // Grows by itself when a name is added to VST2_SHARED_VALUES; there is no number to keep up to
    // date by hand.
    std::size_t valueCount;
    // Fields named differently on the two sides.
    std::size_t aeffectIoRatioOffset;   // AEffect's unused float before `object`
    // The reference calls this word _pad. It cannot go into the shared list, because the entry
    // macro builds the label and the offset from one and the same name, which would have to exist
    // in both headers.
    std::size_t eventsReservedOffset;   // VstEvents' pointer-sized word before `events`
    // The reference calls this opcode fst_effGetMidiNoteName. It is widened to long long like the
    // numbers in the value table, so the enum types of the two headers do not matter.
    long long midiKeyNameOpcode;        // effGetMidiKeyName
};

// Our interface.
const Layout& OwnLayout();
// The reference header (only when it was found at configure time).
const Layout& ReferenceLayout();

} // namespace vst2layout

// Expansions shared by both sides.
#define VST2_FIELD_ENTRY(S, F) {#S, #F, offsetof(S, F)},
// The closing comma separates the rows, since the lists put nothing between their entries; the one
// left after the last row is allowed in a braced initialiser. The interface header has to be
// included before the lists are expanded, not before this file: FstLayout.cpp includes this one
// first. A structure that is only declared there and not defined stops the build, because sizeof
// needs the complete type.
#define VST2_STRUCT_ENTRY(S) {#S, sizeof(S)},
// Uses N twice, once as text and once as a value. A name the included header lacks is a compile
// error and not a skipped row, so two tables built from the same list have the same length. A
// constant known to one side only must therefore stay out of the shared list.
#define VST2_VALUE_ENTRY(N) {#N, static_cast<long long>(N)},
