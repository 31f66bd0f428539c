// The unit's saved state: the dictionary's seven keys around the plug-in's
// chunk, the chunk handed back only from a dictionary of this version with
// more than one byte of data, the answers without a place or a dictionary,
// a plug-in without a chunk; and the instrument's state carried into a
// fresh unit.

#include "LoadedLibrary.h"
#include "StatefulUnitFixture.h"

#include "AudioUnitAdapter/AUEntries.h"

#include "core/Kriel.h"
#include "model/Engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace StateTests_ {

using brontel::autest::FakeInstrument;
using brontel::autest::ProbedMusicDevice;
using brontel::autest::StatefulPlugin;
using brontel::autest::StatefulSettings;
using brontel::autest::Text;
using brontel::autest::UnitUnderTest;
using Unit = UnitUnderTest<ProbedMusicDevice>;

namespace {

constexpr AudioUnitScope kGlobal = kAudioUnitScope_Global;

class State : public brontel::autest::StatefulUnitTest
{
};

// The caller owns the returned dictionary and must release it. On failure the result stays null
// unless the unit wrote to it, so the tests check it before use.
CFPropertyListRef Saved(AudioUnit unit)
{
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof(state);
    EXPECT_EQ(noErr, AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kGlobal, 0, &state, &size));
    return state;
}

// The property's value is the reference itself, so its address and the size of a pointer are
// passed. The caller keeps its own reference and still has to release it.
OSStatus Restore(AudioUnit unit, CFPropertyListRef state)
{
    return AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kGlobal, 0, &state, sizeof(state));
}

std::string Bytes(CFTypeRef value)
{
    // Null is tested first because CFGetTypeID may not be called on it. The text returned here
    // keeps a missing or wrongly typed value apart from data of length 0.
    if (value == nullptr || CFGetTypeID(value) != CFDataGetTypeID())
        return "(no data)";
    CFDataRef data = static_cast<CFDataRef>(value);
    // Built from pointer and length, so zero bytes inside the data survive; unique_id ends in four
    // of them.
    return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                       static_cast<size_t>(CFDataGetLength(data)));
}

// Gives -1 for a missing value, for another type and for a number that does not fit 32 bits, so a
// stored -1 cannot be told from these.
SInt32 Number(CFTypeRef value)
{
    SInt32 number = -1;
    if (value == nullptr || CFGetTypeID(value) != CFNumberGetTypeID() ||
        !CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt32Type, &number))
        return -1;
    return number;
}

// The value is borrowed from the dictionary and must not be released, nor used after the
// dictionary is gone. Null means that the key is absent.
CFTypeRef ValueOf(CFPropertyListRef state, const char* key)
{
    CFStringRef name = CFStringCreateWithCString(kCFAllocatorDefault, key, kCFStringEncodingUTF8);
    CFTypeRef value = CFDictionaryGetValue(static_cast<CFDictionaryRef>(state), name);
    CFRelease(name);
    return value;
}

// A dictionary of the given entries: numbers, data or strings.
class Dictionary
{
public:
    // The type callbacks make the dictionary retain what it holds and compare keys by content, so
    // a key string created later with the same text finds its entry.
    Dictionary() : m_dictionary(CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                          &kCFTypeDictionaryValueCallBacks))
    {
    }
    ~Dictionary() { CFRelease(m_dictionary); }
    // A copy would release the same dictionary a second time in its destructor.
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;

    Dictionary& Number(const char* key, SInt32 value)
    {
        return Set(key, CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value));
    }
    Dictionary& Data(const char* key, const std::string& bytes)
    {
        return Set(key, CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bytes.data()),
                                     static_cast<CFIndex>(bytes.size())));
    }
    Dictionary& String(const char* key, const char* text)
    {
        return Set(key, CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8));
    }
    // The reference stays owned by this object and is valid only as long as it lives.
    CFPropertyListRef Get() const { return m_dictionary; }

private:
    // Takes over the reference to value that the callers have just created. A key set twice keeps
    // the later value.
    Dictionary& Set(const char* key, CFTypeRef value)
    {
        CFStringRef name = CFStringCreateWithCString(kCFAllocatorDefault, key, kCFStringEncodingUTF8);
        // The dictionary retains key and value here, so the two releases below leave it as their
        // only owner.
        CFDictionarySetValue(m_dictionary, name, value);
        CFRelease(name);
        CFRelease(value);
        return *this;
    }

    CFMutableDictionaryRef m_dictionary;
};

} // namespace

TEST_F(State, TheDictionaryHoldsTheChunkAndSixIdentifyingValues)
{
    // Two descriptions with the same entry, so type, subtype and manufacturer must come from the
    // description the unit was opened with and cannot be fixed values.
    const ComponentDescription descriptions[] = {FakeAUHost::MusicDeviceDescription(),
                                                 FakeAUHost::EffectDescription()};
    for (const ComponentDescription& description : descriptions) {
        SCOPED_TRACE(description.componentType);
        FakeAUHost& host = MakeHost(&ProbedMusicDevice::Entry, description);
        ASSERT_EQ(noErr, host.Open());
        CFPropertyListRef state = Saved(host.Unit());
        ASSERT_NE(nullptr, state);
        ASSERT_EQ(CFDictionaryGetTypeID(), CFGetTypeID(state));
        // Exactly the seven keys read below; one key more would fail here even if all the others
        // were right.
        EXPECT_EQ(7, CFDictionaryGetCount(static_cast<CFDictionaryRef>(state)));
        EXPECT_EQ(0x3000, Number(ValueOf(state, "version")));
        EXPECT_EQ("chunk bytes", Bytes(ValueOf(state, "data")));
        CFTypeRef name = ValueOf(state, "name");
        ASSERT_NE(nullptr, name);
        ASSERT_EQ(CFStringGetTypeID(), CFGetTypeID(name));
        EXPECT_EQ("Program A", Text(static_cast<CFStringRef>(name)));
        // The identifier 0x7242764F is stored with its lowest byte first, 4F 76 42 72, and widened
        // to 8 bytes with zeros. The length 8 is given because the string would otherwise end at
        // the first zero.
        EXPECT_EQ(std::string("\x4F\x76\x42\x72\0\0\0\0", 8), Bytes(ValueOf(state, "unique_id")));
        EXPECT_EQ(static_cast<SInt32>(description.componentType), Number(ValueOf(state, "type")));
        EXPECT_EQ(static_cast<SInt32>(description.componentSubType), Number(ValueOf(state, "subtype")));
        EXPECT_EQ(static_cast<SInt32>(description.componentManufacturer), Number(ValueOf(state, "manufacturer")));
        CFRelease(state);
        // The unit is closed while its plug-in still exists; installing the next one clears the
        // records that the open unit calls into.
        ASSERT_EQ(noErr, host.Close());
        Install(StatefulSettings());
    }
}

TEST_F(State, OnlyAChunkOfMoreThanOneByteInADictionaryOfThisVersionIsHandedBack)
{
    struct RestoreCase
    {
        const char* name;
        std::function<void(Dictionary&)> fill;
        // The chunks the plug-in is expected to receive, in order; an empty list means it was not
        // handed any.
        std::vector<std::string> restored;
    };
    // The limit lies between one byte and two. The text "12288" is 0x3000 in decimal, so that row
    // has the right value in the wrong type and is still ignored.
    const RestoreCase cases[] = {
        {"version and data", [](Dictionary& d) { d.Number("version", 0x3000).Data("data", "saved"); }, {"saved"}},
        {"two bytes", [](Dictionary& d) { d.Number("version", 0x3000).Data("data", "ab"); }, {"ab"}},
        {"one byte", [](Dictionary& d) { d.Number("version", 0x3000).Data("data", "a"); }, {}},
        {"no bytes", [](Dictionary& d) { d.Number("version", 0x3000).Data("data", ""); }, {}},
        {"version 0", [](Dictionary& d) { d.Number("version", 0).Data("data", "saved"); }, {}},
        {"version as text", [](Dictionary& d) { d.String("version", "12288").Data("data", "saved"); }, {}},
        {"no version", [](Dictionary& d) { d.Data("data", "saved"); }, {}},
        {"data as text", [](Dictionary& d) { d.Number("version", 0x3000).String("data", "saved"); }, {}},
        {"no data", [](Dictionary& d) { d.Number("version", 0x3000); }, {}},
    };
    for (const RestoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        Install(StatefulSettings());
        Unit unit;
        Dictionary dictionary;
        c.fill(dictionary);
        // A dictionary that is ignored is not an error: all nine cases answer noErr, and only the
        // list below tells them apart.
        EXPECT_EQ(noErr, Restore(unit.Instance(), dictionary.Get()));
        // The whole list is compared, so handing over the same chunk twice would fail too.
        EXPECT_EQ(c.restored, StatefulPlugin::At().restored);
    }

    // What the platform hands over as it is: no dictionary at all, or
    // another kind of value.
    Install(StatefulSettings());
    Unit unit;
    // Only a null reference is an error. The string below is a valid object of the wrong kind and
    // is ignored with noErr.
    EXPECT_EQ(kAudioUnitErr_InvalidParameter, unit->RestoreState(nullptr));
    CFStringRef text = CFStringCreateWithCString(kCFAllocatorDefault, "state", kCFStringEncodingUTF8);
    EXPECT_EQ(noErr, unit->RestoreState(text));
    CFRelease(text);
    // At() throws when no plug-in was made, so this also shows that one was loaded although
    // nothing was handed to it.
    EXPECT_TRUE(StatefulPlugin::At().restored.empty());
}

TEST_F(State, ASavedDictionaryGivesAFreshUnitTheSameBytes)
{
    StatefulSettings settings;
    // Starts with a zero byte and holds bytes that are no text, so code that measured the chunk as
    // a C string would carry nothing. The explicit length is needed for the same reason.
    settings.chunk = std::string("\0\x01\xFF binary", 9);
    Install(settings);
    Unit first;
    CFPropertyListRef state = Saved(first.Instance());
    ASSERT_NE(nullptr, state);
    Unit second;
    EXPECT_EQ(noErr, Restore(second.Instance(), state));
    CFRelease(state);
    // Saving loaded the first plug-in and restoring the second. They are listed in the order they
    // were made, so index 1 below is the one that was restored.
    ASSERT_EQ(2u, FakeInstrument::Made().size());
    EXPECT_EQ(std::vector<std::string>{settings.chunk}, StatefulPlugin::At(1).restored);
    const FakeInstrument::Call* call = FakeInstrument::Made().at(1)->Last(effSetChunk);
    ASSERT_NE(nullptr, call);
    // In the plug-in interface index 0 marks the chunk as that of the whole bank; 1 would mean a
    // single program.
    EXPECT_EQ(0, call->index);
}

TEST_F(State, WithoutAPlaceOrAChunkThereIsNoDictionary)
{
    Unit unit;
    EXPECT_EQ(kAudioUnitErr_InvalidParameter, unit->SaveState(nullptr));
    // The missing place is refused before anything else is done, so the plug-in has not even been
    // loaded.
    EXPECT_EQ(nullptr, unit->GetWrapper());

    for (bool loads : {true, false}) {
        SCOPED_TRACE(loads ? "no chunk" : "no plug-in");
        StatefulSettings settings;
        settings.chunk.clear();
        settings.base.none = !loads;
        Install(settings);
        Unit empty;
        // A pointer that is not null and no valid object, used only as a marker: the null found
        // after the call must have been written by SaveState.
        CFPropertyListRef state = reinterpret_cast<CFPropertyListRef>(&settings);
        EXPECT_EQ(-1, empty->SaveState(&state));
        EXPECT_EQ(nullptr, state);
        UInt32 size = sizeof(state);
        // The property call passes on the same -1, so a host sees the failure and not an empty
        // state.
        EXPECT_EQ(-1, AudioUnitGetProperty(empty.Instance(), kAudioUnitProperty_ClassInfo, kGlobal, 0, &state, &size));
    }
}

// ---- the instrument

class InstrumentState : public brontel::autest::LoadedLibraryTest
{
};

TEST_F(InstrumentState, AFreshUnitGetsBackAChangedParameterAndKit)
{
    // The library has to be loaded before the first unit is created, since the units get their
    // plug-in from it.
    Load();
    using MusicDevice = CVST2AUPlugin<CAuEntryPointMusicDeviceBase>;
    // Loads the plug-in first, because a new unit has no wrapper yet. The object pointer is
    // untyped and was stored as an AudioEffect, so it is cast back to that before going down to
    // Kriel. The result is borrowed and valid only while the unit lives.
    auto krielOf = [](UnitUnderTest<MusicDevice>& unit) {
        unit->LoadPluginIfNeeded();
        EXPECT_NE(nullptr, unit->GetWrapper()->Plugin());
        return static_cast<Kriel*>(static_cast<AudioEffect*>(unit->GetWrapper()->Plugin()->object));
    };
    UnitUnderTest<MusicDevice> first(&CVST2AUPluginEntry);
    ASSERT_EQ(noErr, AudioUnitSetParameter(first.Instance(), 3, kGlobal, 0, 0.7f, 0));
    // A name is no parameter, so it can reach the second unit only inside the chunk.
    krielOf(first)->GetEngine(2)->SetName("Round");
    CFPropertyListRef state = Saved(first.Instance());
    ASSERT_NE(nullptr, state);
    EXPECT_EQ("Brontel", Text(static_cast<CFStringRef>(ValueOf(state, "name"))));
    EXPECT_EQ(std::string("\x4F\x76\x42\x72\0\0\0\0", 8), Bytes(ValueOf(state, "unique_id")));

    UnitUnderTest<MusicDevice> second(&CVST2AUPluginEntry);
    Kriel* fresh = krielOf(second);
    // The new instrument must not have this name already, or finding it after the restore would
    // prove nothing.
    ASSERT_STRNE("Round", fresh->GetEngine(2)->GetName().GetString());
    EXPECT_EQ(noErr, Restore(second.Instance(), state));
    EXPECT_STREQ("Round", fresh->GetEngine(2)->GetName().GetString());
    AudioUnitParameterValue value = 0.0f;
    EXPECT_EQ(noErr, AudioUnitGetParameter(second.Instance(), 3, kGlobal, 0, &value));
    EXPECT_NEAR(0.7f, value, 1e-6f);
    // The fresh instrument's own chunk is the one it was given.
    CFPropertyListRef again = Saved(second.Instance());
    ASSERT_NE(nullptr, again);
    // Saving again gives the same bytes, so nothing in the chunk was lost or changed on its way
    // through the second instrument.
    EXPECT_EQ(Bytes(ValueOf(state, "data")), Bytes(ValueOf(again, "data")));
    CFRelease(again);
    CFRelease(state);
}

} // namespace StateTests_
