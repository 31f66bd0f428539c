// The plug-in's parameters as the unit's: the instrument's 32 with their
// names, ranges and flags; ids past the last refused; other elements left to
// the platform; the range and resolution a plug-in gives through its
// parameter properties; the instrument's automation and edit gestures told
// to the host's listeners in order; and the names made again on the
// plug-in's vendor request.

#include "LoadedLibrary.h"
#include "StatefulUnitFixture.h"

#include "AudioUnitAdapter/AUEntries.h"

#include "core/Kriel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace ParameterTests_ {

using AudioUnitStandIn::ListenerNotice;
using AudioUnitStandIn::NoticeKind;
using brontel::autest::FakeInstrument;
using brontel::autest::ProbedMusicDevice;
using brontel::autest::StatefulPlugin;
using brontel::autest::StatefulSettings;
using brontel::autest::Text;
using brontel::autest::UnitUnderTest;
using Unit = UnitUnderTest<ProbedMusicDevice>;

namespace {

constexpr AudioUnitScope kGlobal = kAudioUnitScope_Global;
// What each parameter carries at least. High resolution is added case by case, and since the tests
// compare for equality, any further flag fails them.
constexpr UInt32 kBaseFlags = kAudioUnitParameterFlag_IsWritable | kAudioUnitParameterFlag_IsReadable |
                              kAudioUnitParameterFlag_HasCFNameString | kAudioUnitParameterFlag_ValuesHaveStrings;

class Parameters : public brontel::autest::StatefulUnitTest
{
};

OSStatus InfoOf(AudioUnit unit, AudioUnitParameterID id, AudioUnitParameterInfo& info)
{
    // Cleared first, so that what a test reads was written by this call and an unfilled field
    // shows as 0 or as an empty name.
    std::memset(&info, 0, sizeof(info));
    UInt32 size = sizeof(info);
    // For this property the element argument carries the parameter id.
    return AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kGlobal, id, &info, &size);
}

// Asks for the size first and then for the ids. The size is in bytes: 32 parameters of 4 bytes
// each give 128, which makes 32 ids.
std::vector<AudioUnitParameterID> ListOf(AudioUnit unit)
{
    UInt32 size = 0;
    Boolean writable = false;
    EXPECT_EQ(noErr, AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kGlobal, 0, &size, &writable));
    std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
    // An empty vector has no storage to point at, so a unit without parameters is not asked for
    // the data.
    if (!ids.empty()) {
        EXPECT_EQ(noErr, AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kGlobal, 0, ids.data(), &size));
    }
    return ids;
}

// The notices about one parameter of the global scope, element 0.
struct ExpectedNotice
{
    NoticeKind kind;
    AudioUnitEventType eventType;
};

// Compares everything recorded since the last clearing, in order, so each test clears the notices
// just before the step it checks. A notice too many fails just as a missing one does.
void ExpectNotices(AudioUnit unit, AudioUnitParameterID id, float value, const std::vector<ExpectedNotice>& expected)
{
    const std::vector<ListenerNotice> notices = AudioUnitStandIn::RecordedNotices();
    // A fatal check, because the loop uses one index for both lists and would run past the end of
    // the shorter one.
    ASSERT_EQ(expected.size(), notices.size());
    for (size_t i = 0; i < notices.size(); ++i) {
        SCOPED_TRACE(i);
        const ListenerNotice& n = notices[i];
        EXPECT_EQ(expected[i].kind, n.kind);
        EXPECT_EQ(expected[i].eventType, n.eventType);
        EXPECT_EQ(unit, n.unit);
        EXPECT_EQ(id, n.parameterOrProperty);
        EXPECT_EQ(kGlobal, n.scope);
        EXPECT_EQ(0u, n.element);
        // No sender is named, so no listener is passed over as the origin of the change.
        EXPECT_EQ(nullptr, n.sendingListener);
        EXPECT_EQ(nullptr, n.sendingObject);
        // Only the set itself has a value, an offset and a result to compare. The other kinds are
        // checked by type and address alone.
        if (n.kind == NoticeKind::ParameterSet) {
            EXPECT_EQ(value, n.value);
            EXPECT_EQ(0u, n.bufferOffset);
            EXPECT_EQ(noErr, n.setResult);
        }
    }
}

// Collects property notices through a plain function pointer. The recorder travels as the user
// data, so it must stay alive until its listener is removed.
struct PropertyNoticeRecorder
{
    static void Listener(void* recorder, AudioUnit, AudioUnitPropertyID id, AudioUnitScope scope,
                         AudioUnitElement element)
    {
        static_cast<PropertyNoticeRecorder*>(recorder)->notices.push_back({id, scope, element});
    }
    struct Notice
    {
        AudioUnitPropertyID id;
        AudioUnitScope scope;
        AudioUnitElement element;
    };
    std::vector<Notice> notices;
};

} // namespace

TEST_F(Parameters, IdsPastTheLastAreRefusedAndOtherElementsAreThePlatforms)
{
    Unit unit;
    AudioUnitParameterInfo info;
    AudioUnitParameterValue value = 0.0f;
    // The fixture's plug-in has four parameters, 0 to 3, so 4 is the first id refused.
    EXPECT_EQ(kAudioUnitErr_InvalidPropertyValue, InfoOf(unit.Instance(), 4, info));
    EXPECT_EQ(kAudioUnitErr_InvalidPropertyValue, AudioUnitGetParameter(unit.Instance(), 4, kGlobal, 0, &value));
    EXPECT_EQ(kAudioUnitErr_InvalidPropertyValue, AudioUnitSetParameter(unit.Instance(), 4, kGlobal, 0, 0.5f, 0));
    // The largest id turns into -1 when it is taken as a signed number, which a check against the
    // count alone would let through.
    EXPECT_EQ(kAudioUnitErr_InvalidPropertyValue,
              AudioUnitSetParameter(unit.Instance(), 0xFFFFFFFFu, kGlobal, 0, 0.5f, 0));

    // Values pass unchanged, the buffer offset unused.
    EXPECT_EQ(noErr, AudioUnitSetParameter(unit.Instance(), 2, kGlobal, 0, 0.625f, 17));
    // The list holds just this one pair, so the refused calls above never reached the plug-in. The
    // value 0.625 is exact in a float and can be compared for equality.
    EXPECT_EQ((std::vector<std::pair<VstInt32, float>>{{2, 0.625f}}), StatefulPlugin::At().sets);
    EXPECT_EQ(noErr, AudioUnitGetParameter(unit.Instance(), 2, kGlobal, 0, &value));
    EXPECT_EQ(0.625f, value);

    // Element 1 and the other scopes never reach the plug-in: the platform
    // answers them, and its global scope has element 0 only.
    EXPECT_EQ(kAudioUnitErr_InvalidElement, AudioUnitSetParameter(unit.Instance(), 0, kGlobal, 1, 0.75f, 0));
    EXPECT_EQ(kAudioUnitErr_InvalidElement, AudioUnitGetParameter(unit.Instance(), 0, kGlobal, 1, &value));
    EXPECT_EQ(noErr, AudioUnitSetParameter(unit.Instance(), 0, kAudioUnitScope_Output, 0, 0.75f, 0));
    // Still the one set from before: the write to the output scope succeeded but went to the
    // platform's own element.
    EXPECT_EQ(1u, StatefulPlugin::At().sets.size());
    EXPECT_EQ(0.0f, StatefulPlugin::At().values[0]);
    // Set to a value that nothing stored, so the 0.75 below must come from the call.
    value = -1.0f;
    EXPECT_EQ(noErr, AudioUnitGetParameter(unit.Instance(), 0, kAudioUnitScope_Output, 0, &value));
    EXPECT_EQ(0.75f, value);
    // The platform lists no parameters of its own there.
    UInt32 count = 99;
    EXPECT_EQ(noErr, unit->GetParameterList(kAudioUnitScope_Input, nullptr, count));
    EXPECT_EQ(0u, count);
}

TEST_F(Parameters, APluginsPropertiesGiveTheNameRangeAndResolution)
{
    // Builds a plug-in that answers the parameter properties request, with flags that say which of
    // the other fields count.
    auto withProperties = [](VstInt32 flags, VstInt32 minimum, VstInt32 maximum, VstInt32 step, float smallStep,
                             const char* label) {
        StatefulSettings settings;
        settings.answersProperties = true;
        settings.properties.flags = flags;
        settings.properties.minInteger = minimum;
        settings.properties.maxInteger = maximum;
        settings.properties.stepInteger = step;
        settings.properties.smallStepFloat = smallStep;
        // Copies no more than the field holds and adds no zero of its own, so the 64-character
        // label fills the field to its last byte and tests reading a text without an end.
        std::memcpy(settings.properties.label, label, std::min(std::strlen(label), sizeof(settings.properties.label)));
        return settings;
    };
    const VstInt32 range = kVstParameterUsesIntegerMinMax;
    const VstInt32 intStep = kVstParameterUsesIntStep;
    const VstInt32 floatStep = kVstParameterUsesFloatStep;
    const std::string longLabel(64, 'x');
    struct InfoCase
    {
        const char* name;
        StatefulSettings settings;
        std::string infoName;
        float minimum;
        float maximum;
        bool highResolution;
    };
    // The cases stand on both sides of the high-resolution limit. 1000 / 1 and 1 / 0.001 give 1000
    // steps and have the flag, while 1000 / 10 and 1 / 0.01 give 100 and do not. With a range
    // alone the width decides: 200 from -100 to 100 has it, 100 does not. An integer step of 0
    // also counts as high resolution.
    const InfoCase cases[] = {
        {"integer range, step 1", withProperties(range | intStep, 0, 1000, 1, 0, "Cutoff"), "Cutoff", 0, 1000, true},
        {"integer range, step 10", withProperties(range | intStep, 0, 1000, 10, 0, "Steps"), "Steps", 0, 1000, false},
        {"integer step 0", withProperties(range | intStep, 0, 10, 0, 0, "Zero"), "Zero", 0, 10, true},
        {"integer range, no step", withProperties(range, -100, 100, 0, 0, "Pan"), "Pan", -100, 100, true},
        {"small range, no step", withProperties(range, 0, 100, 0, 0, "Mix"), "Mix", 0, 100, false},
        {"float step", withProperties(floatStep, 0, 0, 0, 0.001f, "Fine"), "Fine", 0, 1, true},
        {"coarse float step", withProperties(floatStep, 0, 0, 0, 0.01f, "Coarse"), "Coarse", 0, 1, false},
        {"no label", withProperties(0, 0, 0, 0, 0, ""), "  ", 0, 1, false},
        {"unended label", withProperties(0, 0, 0, 0, 0, longLabel.c_str()), std::string(51, 'x'), 0, 1, false},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings apply to plug-ins made after this call, so the unit is created below it. It
        // closes at the end of each round, before the next case installs its own.
        Install(c.settings);
        Unit unit;
        AudioUnitParameterInfo info;
        ASSERT_EQ(noErr, InfoOf(unit.Instance(), 0, info));
        // The name field has 52 bytes, so a long label is cut to 51 characters and the ending
        // zero.
        EXPECT_EQ(c.infoName, std::string(info.name));
        EXPECT_EQ(c.minimum, info.minValue);
        EXPECT_EQ(c.maximum, info.maxValue);
        // The default is 0 for every range here, also for -100 to 100.
        EXPECT_EQ(0.0f, info.defaultValue);
        EXPECT_EQ(kAudioUnitParameterUnit_Generic, info.unit);
        // An exact comparison, so the flag that would ask the host to release the name string must
        // be absent too. A host releasing a string that the adapter still holds would leave the
        // adapter with a dead one.
        EXPECT_EQ(kBaseFlags | (c.highResolution ? kAudioUnitParameterFlag_IsHighResolution : 0u), info.flags);
        // The name string stays the adapter's.
        EXPECT_EQ(unit->m_parameterNames[0], info.cfNameString);
        // A plug-in without a label shows two spaces in the old fixed-size field but an empty
        // CoreFoundation string. For the long label only the first 51 characters are compared,
        // since the string is not bound to the size of that field.
        EXPECT_EQ(c.infoName == "  " ? "" : c.infoName.substr(0, 51), Text(info.cfNameString).substr(0, 51));
    }
}

TEST_F(Parameters, APluginThatFailedToLoadHasNoParameters)
{
    StatefulSettings none;
    // With this setting the entry makes no plug-in, so the unit exists while its plug-in does not.
    none.base.none = true;
    Install(none);
    Unit unit;
    AudioUnitParameterInfo info;
    AudioUnitParameterValue value = 0.0f;
    EXPECT_TRUE(ListOf(unit.Instance()).empty());
    EXPECT_EQ(kAudioUnitErr_InvalidPropertyValue, InfoOf(unit.Instance(), 0, info));
    EXPECT_EQ(kAudioUnitErr_InvalidPropertyValue, AudioUnitGetParameter(unit.Instance(), 0, kGlobal, 0, &value));
    // Nothing to rebuild.
    unit->HostVendorSpecific(123456, 0, nullptr, 0.0f);
    // Without a plug-in to ask, the value is a plain 0.
    EXPECT_EQ(0.0f, unit->GetParameterTranslated(0));
}

TEST_F(Parameters, TheVendorRequestRebuildsTheNamesAsUtf8AndAnnouncesEachParameter)
{
    StatefulSettings settings;
    // Only the first two of the four parameters get a name here and the others keep the N2 and N3
    // checked below. The first one has letters outside ASCII, so it comes back intact only if its
    // bytes are read as UTF-8.
    settings.names = {"Größe", "Two"};
    Install(settings);
    Unit unit;
    PropertyNoticeRecorder recorder;
    ASSERT_EQ(noErr, AudioUnitAddPropertyListener(unit.Instance(), kAudioUnitProperty_ParameterList,
                                                  &PropertyNoticeRecorder::Listener, &recorder));
    // Before the plug-in exists there is nothing to rebuild or announce.
    EXPECT_EQ(0, unit->HostVendorSpecific(123456, 123456, nullptr, 0.0f));
    EXPECT_TRUE(recorder.notices.empty());

    unit->LoadPluginIfNeeded();
    // Made at load from the label where the plug-in gives one.
    EXPECT_EQ("Label 0", Text(unit->m_parameterNames[0]));
    // Taken only after the load, since the list of made plug-ins has no entry before it.
    FakeInstrument& plugin = *FakeInstrument::Made().at(0);
    struct RequestCase
    {
        VstInt32 index;
        size_t notices;
    };
    // The expected counts are totals, as nothing is cleared between the requests, so the one that
    // is answered stands last: 5 and 123457 leave the total at 0 and 123456 brings it to 4.
    for (const RequestCase& c : {RequestCase{5, 0}, RequestCase{123457, 0}, RequestCase{123456, 4}}) {
        SCOPED_TRACE(c.index);
        // Called through the host callback the plug-in was given, the way a plug-in asks. The
        // answer is 0 in each case, so only the notices tell a known request from an unknown one.
        EXPECT_EQ(0, plugin.host(&plugin.effect, audioMasterVendorSpecific, c.index, 0, nullptr, 0.0f));
        ASSERT_EQ(c.notices, recorder.notices.size());
    }
    // The rebuilt names come from the plug-in's parameter names and no longer from its labels:
    // parameter 0 was "Label 0" after the load and is "Größe" now.
    const char* const names[] = {"Größe", "Two", "N2", "N3"};
    for (AudioUnitElement i = 0; i < 4; ++i) {
        EXPECT_EQ(names[i], Text(unit->m_parameterNames[i])) << i;
        EXPECT_EQ(static_cast<AudioUnitPropertyID>(kAudioUnitProperty_ParameterList), recorder.notices[i].id);
        EXPECT_EQ(kGlobal, recorder.notices[i].scope);
        // A full rebuild announces the parameter list once for each parameter, with the
        // parameter's index as the element.
        EXPECT_EQ(i, recorder.notices[i].element);
    }
    AudioUnitParameterInfo info;
    ASSERT_EQ(noErr, InfoOf(unit.Instance(), 0, info));
    // The parameter info hands out the new string as well, so a host that asks again after the
    // notice sees the new name.
    EXPECT_EQ("Größe", Text(info.cfNameString));

    // One name alone: one announcement on element 0.
    recorder.notices.clear();
    unit->UpdateParamName(1);
    ASSERT_EQ(1u, recorder.notices.size());
    EXPECT_EQ(0u, recorder.notices[0].element);
    // Index 4 is one past the last parameter, so nothing is renamed or announced and the count
    // stays at 1.
    unit->UpdateParamName(4);
    EXPECT_EQ(1u, recorder.notices.size());
    // The recorder is declared after the unit and so is destroyed before it. Removing the listener
    // keeps the unit from holding a pointer to a recorder that is gone.
    EXPECT_EQ(noErr, AudioUnitRemovePropertyListenerWithUserData(unit.Instance(), kAudioUnitProperty_ParameterList,
                                                                 &PropertyNoticeRecorder::Listener, &recorder));
}

TEST_F(Parameters, APluginsAutomationReachesTheListenersAndThePluginAgain)
{
    Unit unit;
    unit->LoadPluginIfNeeded();
    FakeInstrument& plugin = *FakeInstrument::Made().at(0);
    // Drops what was recorded while the plug-in loaded, so the list compared below starts with the
    // automation.
    AudioUnitStandIn::ClearRecordedNotices();
    // The plug-in reports the change as automation does: the index says which parameter and the
    // float at the end is its new value.
    plugin.host(&plugin.effect, audioMasterAutomate, 2, 0, nullptr, 0.25f);
    ExpectNotices(unit.Instance(), 2, 0.25f,
                  {{NoticeKind::Event, kAudioUnitEvent_ParameterValueChange},
                   {NoticeKind::ParameterSet, kAudioUnitEvent_ParameterValueChange},
                   {NoticeKind::ParameterNotify, kAudioUnitEvent_ParameterValueChange}});
    // The value comes back to the plug-in through the unit's parameter set, and exactly once, so
    // reporting a change does not start a loop.
    EXPECT_EQ((std::vector<std::pair<VstInt32, float>>{{2, 0.25f}}), StatefulPlugin::At().sets);
}

// ---- the instrument

class InstrumentParameters : public brontel::autest::LoadedLibraryTest
{
protected:
    void SetUp() override
    {
        LoadedLibraryTest::SetUp();
        Load();
    }
};

TEST_F(InstrumentParameters, ThirtyTwoParametersNamedByTheInstrumentFromZeroToOne)
{
    UnitUnderTest<CVST2AUPlugin<CAuEntryPointMusicDeviceBase>> unit(&CVST2AUPluginEntry);
    std::vector<AudioUnitParameterID> expected(32);
    for (UInt32 i = 0; i < 32; ++i)
        expected[i] = i;
    // The list is asked for without an explicit load before it, and it must be complete all the
    // same.
    EXPECT_EQ(expected, ListOf(unit.Instance()));
    VST2AU::CPluginWrapperLite* wrapper = unit->GetWrapper();
    ASSERT_NE(nullptr, wrapper);
    for (AudioUnitParameterID id = 0; id < 32; ++id) {
        SCOPED_TRACE(id);
        AudioUnitParameterInfo info;
        ASSERT_EQ(noErr, InfoOf(unit.Instance(), id, info));
        char name[256] = {};
        wrapper->GetParameterName(static_cast<int32_t>(id), name);
        EXPECT_NE("", std::string(name));
        // The fixed-size field holds the first 51 characters, while the CoreFoundation string
        // checked next must carry the whole name.
        EXPECT_EQ(std::string(name).substr(0, 51), info.name);
        EXPECT_EQ(name, Text(info.cfNameString));
        EXPECT_EQ(0.0f, info.minValue);
        EXPECT_EQ(1.0f, info.maxValue);
        EXPECT_EQ(0.0f, info.defaultValue);
        // Equal to the base flags, so none of the instrument's parameters counts as high
        // resolution.
        EXPECT_EQ(kBaseFlags, info.flags);
    }
    AudioUnitParameterInfo info;
    AudioUnitParameterValue value = 0.0f;
    EXPECT_EQ(kAudioUnitErr_InvalidPropertyValue, InfoOf(unit.Instance(), 32, info));
    EXPECT_EQ(kAudioUnitErr_InvalidPropertyValue, AudioUnitGetParameter(unit.Instance(), 32, kGlobal, 0, &value));
    EXPECT_EQ(kAudioUnitErr_InvalidPropertyValue, AudioUnitSetParameter(unit.Instance(), 32, kGlobal, 0, 0.5f, 0));
}

TEST_F(InstrumentParameters, AutomationAndGesturesReachTheListenersInOrder)
{
    UnitUnderTest<CVST2AUPlugin<CAuEntryPointMusicDeviceBase>> unit(&CVST2AUPluginEntry);
    unit->LoadPluginIfNeeded();
    ASSERT_NE(nullptr, unit->GetWrapper()->Plugin());
    // The object field is an untyped pointer, so it is turned back into AudioEffect first and only
    // then into the derived class. A direct cast would give a wrong address if the AudioEffect
    // part did not lie at the start of the object.
    Kriel* kriel = static_cast<Kriel*>(static_cast<AudioEffect*>(unit->GetWrapper()->Plugin()->object));
    AudioUnitStandIn::ClearRecordedNotices();
    // With false as the last argument the change stands alone. The call with true further down
    // wraps the same three notices in a gesture.
    ASSERT_TRUE(kriel->SendAutomationToHost(5, 0.25f, false));
    ExpectNotices(unit.Instance(), 5, 0.25f,
                  {{NoticeKind::Event, kAudioUnitEvent_ParameterValueChange},
                   {NoticeKind::ParameterSet, kAudioUnitEvent_ParameterValueChange},
                   {NoticeKind::ParameterNotify, kAudioUnitEvent_ParameterValueChange}});
    AudioUnitParameterValue value = 0.0f;
    // The automation went through the unit's parameter set, so reading the parameter back gives
    // the new value.
    EXPECT_EQ(noErr, AudioUnitGetParameter(unit.Instance(), 5, kGlobal, 0, &value));
    EXPECT_EQ(0.25f, value);

    AudioUnitStandIn::ClearRecordedNotices();
    ASSERT_TRUE(kriel->SendAutomationToHost(5, 0.5f, true));
    // The begin notice comes before the value change and the end notice after the set and its
    // notification, so a host that records automation sees the whole change inside one gesture.
    ExpectNotices(unit.Instance(), 5, 0.5f,
                  {{NoticeKind::Event, kAudioUnitEvent_BeginParameterChangeGesture},
                   {NoticeKind::Event, kAudioUnitEvent_ParameterValueChange},
                   {NoticeKind::ParameterSet, kAudioUnitEvent_ParameterValueChange},
                   {NoticeKind::ParameterNotify, kAudioUnitEvent_ParameterValueChange},
                   {NoticeKind::Event, kAudioUnitEvent_EndParameterChangeGesture}});
}

} // namespace ParameterTests_
