// The properties the adapter answers itself, read and written by id, scope
// and element: bypass, render quality, offline render, the instrument
// count, the editor-host interface, latency, tail, presets and the Carbon
// view list; the output buses' names; bypass stopping and starting the
// plug-in; the Cocoa view's bundle and class from the library's path; and
// parameter texts, with the instrument and with plug-ins that answer them
// themselves or failed to load.

#include "LoadedLibrary.h"
#include "StatefulUnitFixture.h"

#include "AudioUnitAdapter/AUEntries.h"

#include "application/VApplication.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace PropertyTests_ {

using brontel::autest::FakeInstrument;
using brontel::autest::ProbedMusicDevice;
using brontel::autest::StatefulPlugin;
using brontel::autest::StatefulSettings;
using brontel::autest::Text;
using brontel::autest::UnitUnderTest;
using Unit = UnitUnderTest<ProbedMusicDevice>;

namespace {

constexpr AudioUnitPropertyID kPluginInterface = 667;
constexpr AudioUnitScope kGlobal = kAudioUnitScope_Global;
constexpr AudioUnitScope kInput = kAudioUnitScope_Input;
constexpr AudioUnitScope kOutput = kAudioUnitScope_Output;

class Properties : public brontel::autest::StatefulUnitTest
{
};

enum class Op
{
    Info,
    Read,
    Write
};

// One request in a sequence on one unit. Info expects the size and the
// writable flag; Read the 32-bit value; Write sends value.
struct PropertyCase
{
    // Shown through SCOPED_TRACE when a row fails. Names that begin with "..." read back what the
    // row before them wrote, so the two belong together.
    const char* name;
    Op op;
    AudioUnitPropertyID id;
    AudioUnitScope scope;
    // The status the call must return. When it is an error, Info and Read rows skip their value
    // checks, so the defaults below can stand.
    OSStatus result;
    UInt32 value = 0;
    UInt32 size = 0;
    bool writable = false;
};

// Gives the file system path of a URL, resolved against its base. A null URL, or a path that does
// not fit the 1024 bytes, comes back as "(none)", so callers can compare strings without testing
// for failure first.
std::string PathOf(CFURLRef url)
{
    UInt8 path[1024] = {};
    if (url == nullptr || !CFURLGetFileSystemRepresentation(url, true, path, sizeof(path)))
        return "(none)";
    return reinterpret_cast<const char*>(path);
}

// Property 33 for a parameter; value null asks for the present value.
std::string ParameterText(AudioUnit unit, AudioUnitParameterID id, const float* value, OSStatus expected = noErr)
{
    // The record is both question and answer: id and value go in, outString comes back. It starts
    // null so that a call which writes no string leaves nothing to release, as CFRelease must not
    // be given null.
    AudioUnitParameterStringFromValue request = {id, value, nullptr};
    UInt32 size = sizeof(request);
    // EXPECT rather than ASSERT, because the fatal form returns without a value and does not
    // compile in a function that returns a string.
    EXPECT_EQ(expected, AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterStringFromValue, kGlobal, 0,
                                             &request, &size));
    // The text is copied before the release below; the caller owns the returned CFString.
    const std::string text = Text(request.outString);
    if (request.outString != nullptr)
        CFRelease(request.outString);
    return text;
}

struct TextCase
{
    const char* name;
    // False sends a null value pointer, which asks for the text of the present value; the value
    // field is then ignored.
    bool hasValue;
    float value;
    std::string text;
};

// Asks for each text in turn on one unit without setting anything in between, so all rows of a
// list are judged against the same present value.
void ExpectTexts(AudioUnit unit, AudioUnitParameterID id, const std::vector<TextCase>& cases)
{
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, ParameterText(unit, id, c.hasValue ? &c.value : nullptr));
    }
}

} // namespace

TEST_F(Properties, AnswerByIdScopeAndElementForReadAndWrite)
{
    Unit unit;
    ASSERT_EQ(noErr, unit.OpenResult());
    // The rows share one unit and their order matters, since a write stays in force for the rows
    // after it: render quality reads 127, still reads 127 after the write on the output scope, and
    // reads 64 only after the global write. The record sizes assume 8-byte pointers: 16 is the
    // Cocoa view's URL and one class, 24 is a 4-byte id, 4 bytes of padding and two pointers.
    const PropertyCase cases[] = {
        {"bypass info", Op::Info, kAudioUnitProperty_BypassEffect, kGlobal, noErr, 0, 4, true},
        {"bypass info, input scope", Op::Info, kAudioUnitProperty_BypassEffect, kInput, kAudioUnitErr_InvalidProperty},
        {"bypass starts off", Op::Read, kAudioUnitProperty_BypassEffect, kGlobal, noErr, 0},
        {"bypass on the input scope: accepted", Op::Write, kAudioUnitProperty_BypassEffect, kInput, noErr, 1},
        {"... and ignored", Op::Read, kAudioUnitProperty_BypassEffect, kGlobal, noErr, 0},
        {"bypass set", Op::Write, kAudioUnitProperty_BypassEffect, kGlobal, noErr, 1},
        {"... and read", Op::Read, kAudioUnitProperty_BypassEffect, kGlobal, noErr, 1},
        {"render quality info", Op::Info, kAudioUnitProperty_RenderQuality, kGlobal, noErr, 0, 4, true},
        {"render quality info, output scope", Op::Info, kAudioUnitProperty_RenderQuality, kOutput,
         kAudioUnitErr_InvalidProperty},
        {"render quality until set", Op::Read, kAudioUnitProperty_RenderQuality, kGlobal, noErr, 127},
        {"render quality on the output scope", Op::Write, kAudioUnitProperty_RenderQuality, kOutput, noErr, 5},
        {"... ignored", Op::Read, kAudioUnitProperty_RenderQuality, kGlobal, noErr, 127},
        {"render quality set", Op::Write, kAudioUnitProperty_RenderQuality, kGlobal, noErr, 64},
        {"... and read", Op::Read, kAudioUnitProperty_RenderQuality, kGlobal, noErr, 64},
        {"offline render info", Op::Info, kAudioUnitProperty_OfflineRender, kOutput, noErr, 0, 4, true},
        {"offline render is write-only", Op::Read, kAudioUnitProperty_OfflineRender, kGlobal,
         kAudioUnitErr_InvalidProperty},
        {"instrument count info", Op::Info, kMusicDeviceProperty_InstrumentCount, kGlobal, noErr, 0, 4, true},
        {"instrument count", Op::Read, kMusicDeviceProperty_InstrumentCount, kGlobal, noErr, 1},
        {"instrument count, output scope", Op::Read, kMusicDeviceProperty_InstrumentCount, kOutput,
         kAudioUnitErr_InvalidProperty},
        {"instrument count not written", Op::Write, kMusicDeviceProperty_InstrumentCount, kGlobal,
         kAudioUnitErr_InvalidProperty, 2},
        {"Cocoa view info", Op::Info, kAudioUnitProperty_CocoaUI, kInput, noErr, 0, 16, false},
        {"Cocoa view not written", Op::Write, kAudioUnitProperty_CocoaUI, kGlobal, kAudioUnitErr_InvalidProperty},
        {"parameter text info", Op::Info, kAudioUnitProperty_ParameterStringFromValue, kGlobal, noErr, 0, 24, false},
        {"parameter text not written", Op::Write, kAudioUnitProperty_ParameterStringFromValue, kGlobal,
         kAudioUnitErr_InvalidProperty},
        {"editor-host interface info", Op::Info, kPluginInterface, kOutput, noErr, 0, 8, false},
        {"editor-host interface not written", Op::Write, kPluginInterface, kGlobal, kAudioUnitErr_InvalidProperty},
        {"Carbon view list: none", Op::Info, kAudioUnitProperty_GetUIComponentList, kGlobal,
         kAudioUnitErr_InvalidProperty},
        {"Carbon view list not writable", Op::Write, kAudioUnitProperty_GetUIComponentList, kGlobal,
         kAudioUnitErr_PropertyNotWritable},
        {"no tail", Op::Info, kAudioUnitProperty_TailTime, kGlobal, kAudioUnitErr_InvalidProperty},
        {"no factory presets", Op::Info, kAudioUnitProperty_FactoryPresets, kGlobal, kAudioUnitErr_InvalidProperty},
    };
    for (const PropertyCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.op == Op::Info) {
            UInt32 size = 0;
            Boolean writable = false;
            // ASSERT ends the whole test at the first wrong status, so later rows do not run on a
            // unit whose state is already in doubt.
            ASSERT_EQ(c.result, AudioUnitGetPropertyInfo(unit.Instance(), c.id, c.scope, 0, &size, &writable));
            if (c.result == noErr) {
                EXPECT_EQ(c.size, size);
                EXPECT_EQ(c.writable, writable != 0);
            }
        } else if (c.op == Op::Read) {
            // Differs from every value the table expects, so a call that reports success but
            // writes nothing fails the comparison.
            UInt32 value = 0xDEADBEEF;
            UInt32 size = sizeof(value);
            ASSERT_EQ(c.result, AudioUnitGetProperty(unit.Instance(), c.id, c.scope, 0, &value, &size));
            if (c.result == noErr) {
                EXPECT_EQ(c.value, value);
            }
        } else {
            // The Cocoa view, text and interface records are larger; what
            // is written does not matter, only that it is refused.
            unsigned char data[24] = {};
            // The value fills the first four bytes and the rest stay zero. All 24 bytes are sent
            // even for 32-bit properties, so the accepted bypass and render quality writes also
            // show that a longer record is taken.
            std::memcpy(data, &c.value, sizeof(c.value));
            EXPECT_EQ(c.result, AudioUnitSetProperty(unit.Instance(), c.id, c.scope, 0, data, sizeof(data)));
        }
    }

    // Offline render: stored as a flag, on any scope.
    for (UInt32 value : {7u, 0u}) {
        EXPECT_EQ(noErr, AudioUnitSetProperty(unit.Instance(), kAudioUnitProperty_OfflineRender, kOutput, 0, &value,
                                              sizeof(value)));
        // 7 must set the flag just as 1 would, and the 0 that follows must clear it again.
        EXPECT_EQ(value != 0, unit->m_offlineRender);
    }
    // Values shorter than 32 bits are refused, not read past.
    const UInt8 shortValue = 1;
    // Only the size is wrong here: one byte is offered for a 32-bit value on a scope that accepts
    // writes.
    EXPECT_EQ(kAudioUnitErr_InvalidPropertyValue,
              AudioUnitSetProperty(unit.Instance(), kAudioUnitProperty_RenderQuality, kGlobal, 0, &shortValue, 1));
    // The reverse case: the size is right but there is no data behind it.
    EXPECT_EQ(kAudioUnitErr_InvalidPropertyValue,
              AudioUnitSetProperty(unit.Instance(), kAudioUnitProperty_BypassEffect, kGlobal, 0, nullptr, 4));

    // Latency in seconds: the fake has no delay.
    Float64 latency = -1.0;
    // Eight bytes, as latency is a Float64 and not one of the 32-bit values handled by the table.
    // The -1.0 shows whether anything was written.
    UInt32 size = sizeof(latency);
    EXPECT_EQ(noErr, AudioUnitGetProperty(unit.Instance(), kAudioUnitProperty_Latency, kGlobal, 0, &latency, &size));
    EXPECT_EQ(0.0, latency);

    // Choosing a preset by number changes nothing in the plug-in.
    const size_t calls = FakeInstrument::Made().at(0)->calls.size();
    // A copy, not a reference: a reference would grow with the list and the comparison below could
    // never fail.
    const std::vector<std::pair<VstInt32, float>> sets = StatefulPlugin::At().sets;
    AUPreset preset = {3, nullptr};
    EXPECT_EQ(noErr, AudioUnitSetProperty(unit.Instance(), kAudioUnitProperty_PresentPreset, kGlobal, 0, &preset,
                                          sizeof(preset)));
    EXPECT_EQ(calls, FakeInstrument::Made().at(0)->calls.size());
    EXPECT_EQ(sets, StatefulPlugin::At().sets);
    // The same preset handed straight to the method, past the property call, must be accepted too.
    EXPECT_EQ(noErr, unit->NewFactoryPresetSet(preset));
}

TEST_F(Properties, TheEditorHostInterfaceIsTheSamePointerEveryTime)
{
    Unit unit;
    CVST2AUPluginInterface* answers[2] = {nullptr, nullptr};
    // The loop variable is a reference to the array slot, so each call writes its pointer directly
    // into answers.
    for (CVST2AUPluginInterface*& answer : answers) {
        UInt32 size = sizeof(answer);
        ASSERT_EQ(noErr, AudioUnitGetProperty(unit.Instance(), kPluginInterface, kGlobal, 0, &answer, &size));
        EXPECT_EQ(sizeof(void*), size);
    }
    // The cast matters: with several base classes the interface part can lie at another address
    // than the object itself. The property carries a bare pointer, so the adapter has to hand out
    // the interface's address for the receiver to use it as one.
    EXPECT_EQ(static_cast<CVST2AUPluginInterface*>(&unit.Unit()), answers[0]);
    EXPECT_EQ(answers[0], answers[1]);
    EXPECT_EQ(unit.Instance(), answers[0]->_GetComponentInstance());
}

TEST_F(Properties, OutputBusesAreNamedByTheAdapterAndOtherElementsByThePlatform)
{
    // Stereo, stereo, mono, three channels (no name), stereo.
    static const int32_t kMixed[] = {2, 2, 1, 3, 2, 0};
    AU_SetPluginInformation(nullptr, nullptr, 0, 0, 10, nullptr, kMixed);
    Unit unit;
    // Reads one element's name and checks the status. Failed requests are expected to give
    // "(none)", so each check below covers both the error and the missing name.
    auto nameOf = [&](AudioUnitScope scope, AudioUnitElement element, OSStatus expected) {
        CFStringRef name = nullptr;
        UInt32 size = sizeof(name);
        EXPECT_EQ(expected, AudioUnitGetProperty(unit.Instance(), kAudioUnitProperty_ElementName, scope, element,
                                                 &name, &size));
        const std::string text = Text(name);
        if (name != nullptr)
            CFRelease(name);
        return text;
    };
    // Before the plug-in exists the buses have no names of their own.
    EXPECT_EQ("(none)", nameOf(kOutput, 0, kAudioUnitErr_InvalidPropertyValue));
    // From here on the buses can be named; the same request for bus 0 failed just before.
    unit->LoadPluginIfNeeded();
    EXPECT_EQ("L0 + L1", nameOf(kOutput, 0, noErr));
    EXPECT_EQ("L4", nameOf(kOutput, 2, noErr));
    // Labels count on from bus to bus: 0 and 1, then 2 and 3, then 4 for the mono bus. The unnamed
    // three-channel bus does not advance the count, so the last bus starts at 5.
    EXPECT_EQ("L5 + L6", nameOf(kOutput, 4, noErr));
    EXPECT_EQ("(none)", nameOf(kOutput, 3, kAudioUnitErr_InvalidPropertyValue));
    EXPECT_EQ("(none)", nameOf(kInput, 0, kAudioUnitErr_InvalidPropertyValue));
    // The two errors differ: bus 3 and input 0 exist but have no name, while element 5 lies past
    // the last bus.
    EXPECT_EQ("(none)", nameOf(kOutput, 5, kAudioUnitErr_InvalidElement));

    // A name the host gives an unnamed bus is the platform's to answer.
    CFStringRef given = CFStringCreateWithCString(kCFAllocatorDefault, "Given", kCFStringEncodingUTF8);
    EXPECT_EQ(noErr, AudioUnitSetProperty(unit.Instance(), kAudioUnitProperty_ElementName, kInput, 0, &given,
                                          sizeof(given)));
    // Released before the name is read back, so the next check relies on what the unit itself
    // kept.
    CFRelease(given);
    EXPECT_EQ("Given", nameOf(kInput, 0, noErr));
}

TEST_F(Properties, BypassStopsAndStartsThePluginOnlyWhenItChangesAndSilencesRendering)
{
    FakeAUHost& host = MakeHost(&ProbedMusicDevice::Entry);
    ASSERT_EQ(noErr, host.Open());
    ASSERT_EQ(noErr, host.Initialize());
    FakeInstrument& plugin = *FakeInstrument::Made().at(0);
    // Valid only because the host was opened with ProbedMusicDevice::Entry above; another entry
    // needs another cast.
    VST2AU::CPluginWrapperLite* wrapper = static_cast<ProbedMusicDevice*>(host.Storage())->GetWrapper();
    ASSERT_TRUE(wrapper->IsStreaming());
    ASSERT_EQ(noErr, host.Render(64));
    // Taken after one real block, so the counts below show a change from a plug-in that is known
    // to be processing.
    const int blocks = plugin.CountOf(FakeInstrument::kProcess);

    struct BypassCase
    {
        UInt32 value;
        bool streaming;
        // How many further effMainsChanged calls this step may cause, not a running total.
        int mainsCalls;
    };
    // Setting the value it has changes nothing.
    const BypassCase cases[] = {{0, true, 0}, {1, false, 1}, {1, false, 0}, {0, true, 1}, {0, true, 0}};
    for (const BypassCase& c : cases) {
        SCOPED_TRACE(c.value);
        const int mains = plugin.CountOf(effMainsChanged);
        EXPECT_EQ(noErr, host.SetPropertyValue(kAudioUnitProperty_BypassEffect, kGlobal, 0, c.value));
        EXPECT_EQ(c.streaming, wrapper->IsStreaming());
        EXPECT_EQ(mains + c.mainsCalls, plugin.CountOf(effMainsChanged));
    }
    ASSERT_EQ(noErr, host.SetPropertyValue(kAudioUnitProperty_BypassEffect, kGlobal, 0, UInt32(1)));
    // Rendering under bypass still succeeds for the host; only the plug-in's process call is left
    // out.
    ASSERT_EQ(noErr, host.Render(64));
    EXPECT_EQ(blocks, plugin.CountOf(FakeInstrument::kProcess));
    ASSERT_EQ(noErr, host.SetPropertyValue(kAudioUnitProperty_BypassEffect, kGlobal, 0, UInt32(0)));
    ASSERT_EQ(noErr, host.Render(64));
    // Exactly one more: the bypassed block is not made up for later.
    EXPECT_EQ(blocks + 1, plugin.CountOf(FakeInstrument::kProcess));
}

TEST_F(Properties, WithoutALibraryPathTheCocoaViewIsNotFound)
{
    // The path belongs to the whole process, not to this fixture, so the precondition is checked
    // instead of assumed.
    ASSERT_STREQ("", VApplication::GetApplicationPath().Buffer());
    Unit unit;
    AudioUnitCocoaViewInfo info = {nullptr, {nullptr}};
    UInt32 size = sizeof(info);
    testing::internal::CaptureStderr();
    // Not an ASSERT: leaving here would skip GetCapturedStderr and keep stderr captured for the
    // tests that follow.
    EXPECT_EQ(fnfErr, AudioUnitGetProperty(unit.Instance(), kAudioUnitProperty_CocoaUI, kGlobal, 0, &info, &size));
    EXPECT_EQ("BUNDLE URL FIND FAILED\n", testing::internal::GetCapturedStderr());
    // On failure the record stays as it was, so the caller has nothing to release.
    EXPECT_EQ(nullptr, info.mCocoaAUViewBundleLocation);
    EXPECT_EQ(nullptr, info.mCocoaAUViewClass[0]);
}

TEST_F(Properties, ParameterTextsOfPluginsThatAnswerThemOrFailedToLoad)
{
    StatefulSettings answering;
    answering.valueText = "own text";
    StatefulSettings labelled;
    labelled.units = "dB";
    StatefulSettings none;
    none.base.none = true;
    struct PluginCase
    {
        const char* name;
        StatefulSettings settings;
        std::vector<TextCase> texts;
    };
    // With a label, the text is the display, two spaces and the unit. Parameter 1 stands at 0.3,
    // so 0.304 still gets the plug-in's text, while 0.25 is turned into a percentage. Without a
    // plug-in the values next to 0 give an empty text and the others a percentage, negative ones
    // included.
    const PluginCase cases[] = {
        {"the plug-in's own answer", answering, {{"present", false, 0, "own text"}, {"other", true, 0.7f, "own text"}}},
        {"a unit label", labelled,
         {{"present", false, 0, "d0.30  dB"}, {"near", true, 0.304f, "d0.30  dB"}, {"away", true, 0.25f, "25 %"}}},
        {"no plug-in", none,
         {{"present", false, 0, ""}, {"near 0", true, 0.004f, ""}, {"negative", true, -0.004f, ""},
          {"away", true, 0.5f, "50 %"}, {"below 0", true, -0.5f, "-50 %"}}},
    };
    for (const PluginCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the unit, whose plug-in is made from the installed settings.
        Install(c.settings);
        Unit unit;
        const float present = 0.3f;
        // With no plug-in the set is refused, yet the text requests after it must still return
        // noErr.
        EXPECT_EQ(c.settings.base.none ? OSStatus(kAudioUnitErr_InvalidPropertyValue) : OSStatus(noErr),
                  AudioUnitSetParameter(unit.Instance(), 1, kGlobal, 0, present, 0));
        ExpectTexts(unit.Instance(), 1, c.texts);
        if (!c.settings.base.none && !c.settings.valueText.empty()) {
            // Asked with the parameter, the value, and a text buffer.
            const FakeInstrument::Call* call = FakeInstrument::Made().at(0)->Last(effVendorSpecific);
            ASSERT_NE(nullptr, call);
            EXPECT_EQ(VstFourCharCode('F', 't', 'o', 'T'), call->index);
            EXPECT_EQ(1, call->value);
            EXPECT_EQ(0.7f, call->opt);
        }
    }
    // No request record: nothing is asked and nothing answered.
    Install(StatefulSettings());
    Unit unit;
    // Loads the plug-in first, so that at(0) finds it and the loading calls are not counted as a
    // reaction to the request.
    unit->LoadPluginIfNeeded();
    const size_t calls = FakeInstrument::Made().at(0)->calls.size();
    EXPECT_EQ(noErr, unit->GetProperty(kAudioUnitProperty_ParameterStringFromValue, kGlobal, 0, nullptr));
    EXPECT_EQ(calls, FakeInstrument::Made().at(0)->calls.size());
}

// ---- with the library loaded as macOS loads it

class LoadedProperties : public brontel::autest::LoadedLibraryTest
{
};

TEST_F(LoadedProperties, TheCocoaViewIsTheModulesVistrelBundleAndViewFactory)
{
    struct ViewCase
    {
        const char* executable;
        const char* bundle;
        const char* factory;
    };
    // Both names come from the executable's own name: for X, MacOS/X is replaced by
    // Resources/XVistrel.bundle, and the class is XViewFactory.
    const ViewCase cases[] = {
        {"/Users/a/X.component/Contents/MacOS/X", "/Users/a/X.component/Contents/Resources/XVistrel.bundle",
         "XViewFactory"},
        {brontel::autest::kBundleExecutable,
         "/Library/Audio/Plug-Ins/Components/Brontel.component/Contents/Resources/BrontelVistrel.bundle",
         "BrontelViewFactory"},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.executable);
        // Must precede InitMachOLibrary, so that the library starts up under this row's path.
        brontel::autest::ListThisLibrary(c.executable);
        InitMachOLibrary();
        ASSERT_TRUE(IsMachOLibraryInitialized());
        {
            // The inner block destroys the unit before ExitMachOLibrary takes down the library it
            // runs in.
            UnitUnderTest<CVST2AUPlugin<CAuEntryPointMusicDeviceBase>> unit(&CVST2AUPluginEntry);
            AudioUnitCocoaViewInfo info = {nullptr, {nullptr}};
            UInt32 size = sizeof(info);
            ASSERT_EQ(noErr,
                      AudioUnitGetProperty(unit.Instance(), kAudioUnitProperty_CocoaUI, kGlobal, 0, &info, &size));
            EXPECT_EQ(c.bundle, PathOf(info.mCocoaAUViewBundleLocation));
            // The URL must not be marked as a directory, although a bundle is one; the path
            // comparison alone would not show this.
            EXPECT_FALSE(CFURLHasDirectoryPath(info.mCocoaAUViewBundleLocation));
            EXPECT_EQ(c.factory, Text(info.mCocoaAUViewClass[0]));
            // The caller owns both the URL and the class name.
            CFRelease(info.mCocoaAUViewBundleLocation);
            CFRelease(info.mCocoaAUViewClass[0]);
        }
        ExitMachOLibrary();
    }
}

TEST_F(LoadedProperties, TheInstrumentsParameterTextsShowItsOwnTextForItsValueAndPercentagesOtherwise)
{
    Load();
    UnitUnderTest<CVST2AUPlugin<CAuEntryPointMusicDeviceBase>> unit(&CVST2AUPluginEntry);
    // Sets the present value the texts are compared with; the wrapper is fetched only after this
    // call.
    ASSERT_EQ(noErr, AudioUnitSetParameter(unit.Instance(), 3, kGlobal, 0, 0.2f, 0));
    VST2AU::CPluginWrapperLite* wrapper = unit->GetWrapper();
    ASSERT_NE(nullptr, wrapper);
    ASSERT_NE(nullptr, wrapper->Plugin());
    char display[256] = {};
    char units[256] = {};
    // The expected text is asked from the instrument itself, so the test does not depend on how it
    // words its values.
    wrapper->GetParameterString(3, display);
    wrapper->GetParameterUnits(3, units);
    // An empty display would let the checks against own pass without showing anything.
    ASSERT_NE("", std::string(display));
    // Joined as the adapter does it: two spaces before the unit, and none when there is no unit.
    const std::string own = std::string(display) + (units[0] != 0 ? std::string("  ") + units : std::string());
    // Percentages are cut off, not rounded: 0.999 gives 99 and 0.256 gives 25. Passing 0.2
    // explicitly must give the same text as asking for the present value.
    ExpectTexts(unit.Instance(), 3,
                {{"present", false, 0, own},
                 {"0.5", true, 0.5f, "50 %"},
                 {"0.999", true, 0.999f, "99 %"},
                 {"0.256", true, 0.256f, "25 %"},
                 {"0.2, the value it stands at", true, 0.2f, own}});
}

} // namespace PropertyTests_
