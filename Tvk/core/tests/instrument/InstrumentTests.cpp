// The instrument as its host and its editor side see it: what a new
// instance starts with, the factory drums it loads, the set-up the host's
// stream calls make, the host parameters, texts, pins, capabilities and key
// names, the mixer's mute and solo resolution, and the delegate look-ups.

#include "InstrumentFixture.h"

#include "AllocationCounter.h"

#include "core/FixedString.h"
#include "core/MessagePort.h"
#include "core/SynthInfo.h"

#include "editor/BindingMap.h"
#include "editor/Editor.h"

#include "effects/Effect.h"
#include "effects/EffectChain.h"
#include "effects/UndoManager.h"

#include "model/MIDIMap.h"
#include "model/Step.h"
#include "model/StepPattern.h"
#include "model/Track.h"
#include "model/Voice.h"
#include "model/VoiceManager.h"

#include "application/VApplication.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <limits>

namespace InstrumentTests_ {

using brontel::test::InstrumentFixture;
using brontel::test::TestHost;

namespace {

// Drives a real instrument from two sides: host calls go in through the test host's dispatcher and
// the effect record, and the outcome is read there or straight from the Kriel object behind it.
// Make starts the library when needed, so factory folders and default presets have to be on disk
// before it is called. Messages between the editor and synth sides are checked by counting the
// posts in the two queues, and Tick runs the pass that handles the editor's queue. Tests that need
// a fresh library for each case call TearDown and SetUp themselves between cases.
class Instrument : public InstrumentFixture
{
protected:
    // A factory folder in the sandbox whose "Defaults.ini" holds the lines;
    // every line but "Missing.bronteldrum" names a copy of the build tree's
    // kick drum saved under that name.
    void WriteFactory(const std::vector<std::string>& lines)
    {
        // Call this before Make: the list is read when the library starts, and later changes would
        // go unseen.
        const std::string drums = SandboxRoot() + "/System/Presets/Factory/Drums";
        MakeFolder(drums);
        std::ofstream list(drums + "/Defaults.ini");
        for (const std::string& line : lines) {
            // The missing drum is listed like the others but gets no file, and no case ever
            // creates one, so its line stays unresolvable whatever earlier cases wrote.
            list << line << "\n";
            if (line == "Missing.bronteldrum")
                continue;
            std::ifstream kick(std::string(BRONTEL_BUILD_ROOT) +
                               "/Orvandel/Brontel/System/Presets/Factory/Drums/Kicks/Kick.bronteldrum");
            // The temporary stream is closed at the end of the statement and the list when the
            // function returns, so both are complete on disk before the instrument reads them.
            std::ofstream(drums + "/" + line) << kick.rdbuf();
        }
    }

    static void MakeFolder(const std::string& path)
    {
        std::string partial;
        // Makes every parent in turn, as mkdir creates one level only: "/a/b" gives "/a" at i = 2
        // and "/a/b" at i = 4. Starting at 1 skips the leading slash. Results are ignored, because
        // a folder that already exists is fine.
        for (size_t i = 1; i <= path.size(); ++i)
            if (i == path.size() || path[i] == '/')
                ::mkdir(path.substr(0, i).c_str(), 0700);
    }

    // The messages still waiting in a queue. Most checks compare this with a count taken earlier,
    // so that they need not assume the queue was empty at the start.
    static int PostsIn(MessagePort::MessageRing* queue) { return queue->UsedCount(); }
};

} // namespace

TEST_F(Instrument, AFreshInstanceWithoutFactoryContentStartsFromItsSetUp)
{
    // The sandbox's system folder is empty here, so what follows is the instrument's own set-up
    // and no document's.
    Kriel* kriel = Make();
    ASSERT_NE(nullptr, kriel);
    for (int e = 0; e < Kriel::kNumberOfEngines; ++e) {
        ASSERT_NE(nullptr, kriel->GetEngine(e));
        EXPECT_EQ(e, kriel->GetEngine(e)->GetEngineIndex());
        // No drum was loaded, so each engine's path stays empty. The later tests use the same path
        // to tell whether a drum came from a file.
        EXPECT_TRUE(kriel->GetLastLoadPathForEngine(e).IsEmpty());
    }
    for (int g = 0; g < Kriel::kNumberOfGraphEngines; ++g)
        EXPECT_TRUE(kriel->GetGraphEngine(g)->GetEngineState().IsGateEnabled());
    EXPECT_EQ(0, kriel->GetCurrentEngineIndex());
    for (unsigned lfo = 0; lfo < 2; ++lfo) {
        const LFOSettings& settings = kriel->GetGlobalLFOSettings(lfo);
        EXPECT_FLOAT_EQ(0.5f, settings.m_fFrequency);
        EXPECT_FLOAT_EQ(0.5f, settings.m_fShape);
        EXPECT_FLOAT_EQ(0.5f, settings.m_fPhase);
        EXPECT_TRUE(settings.m_bSync);
        EXPECT_TRUE(settings.m_bRetrigger);
    }
    EXPECT_FALSE(kriel->IsSynthLocked());
    EXPECT_TRUE(kriel->IsSetupComplete());
    // The host is told of the editor and its size; without a window of the
    // host's there is none to open into.
    EXPECT_EQ(effFlagsHasEditor, Host().Effect()->flags & effFlagsHasEditor);
    EXPECT_EQ(0, Host().Dispatch(effEditOpen));
    ERect* rect = nullptr;
    // The host passes the address of a pointer and gets back a rectangle that belongs to the
    // instrument, so it is not freed here.
    ASSERT_EQ(1, Host().Dispatch(effEditGetRect, 0, 0, &rect));
    EXPECT_EQ(1135, rect->right - rect->left);
    EXPECT_EQ(640, rect->bottom - rect->top);
}

TEST_F(Instrument, TheRecordDescribesTheInstrument)
{
    Make();
    const AEffect* effect = Host().Effect();
    EXPECT_EQ(0, effect->numInputs);
    // Nine stereo pairs: the master and one sub output for each of the eight engines. The pin test
    // below checks their labels.
    EXPECT_EQ(18, effect->numOutputs);
    EXPECT_EQ(32, effect->numParams);
    EXPECT_EQ(0, effect->numPrograms);
    // The whole flag word is compared, so an additional flag fails the test just as a missing one
    // does.
    EXPECT_EQ(effFlagsHasEditor | effFlagsIsSynth | effFlagsCanReplacing | effFlagsProgramChunks, effect->flags);
    // "OvBr" read little-endian: O in the lowest byte.
    EXPECT_EQ(0x7242764F, effect->uniqueID);
    EXPECT_EQ(kPlugCategSynth, Host().Dispatch(effGetPlugCategory));
    EXPECT_EQ(2400, Host().Dispatch(effGetVstVersion));
    // The same 1.0.0 build 6 that the version texts show, packed with the build number in the
    // lowest byte.
    EXPECT_EQ(0x01000006, Host().Dispatch(effGetVendorVersion));
    char text[64] = {};
    Host().Dispatch(effGetVendorString, 0, 0, text);
    EXPECT_STREQ("Orvandel", text);
    Host().Dispatch(effGetProductString, 0, 0, text);
    EXPECT_STREQ("Brontel", text);
    Host().Dispatch(effGetEffectName, 0, 0, text);
    EXPECT_STREQ("Brontel", text);
}

TEST_F(Instrument, DefaultsIniLoadsOneDrumPerLineIntoTheEnginesInOrder)
{
    struct Case
    {
        std::vector<std::string> lines;
        // Engines that load a drum; the others stay as set up.
        std::vector<int> loaded;
    };
    // A line's position picks the engine. Lines beyond the eighth are ignored, and a drum that
    // cannot be read leaves its engine as set up without moving the later ones: in the last case C
    // still goes to engine 2.
    const Case kCases[] = {
        {{"A.bronteldrum", "B.bronteldrum", "C.bronteldrum"}, {0, 1, 2}},
        {{"A.bronteldrum", "B.bronteldrum", "C.bronteldrum", "D.bronteldrum", "E.bronteldrum", "F.bronteldrum",
          "G.bronteldrum", "H.bronteldrum", "I.bronteldrum", "J.bronteldrum"},
         {0, 1, 2, 3, 4, 5, 6, 7}},
        {{"A.bronteldrum", "Missing.bronteldrum", "C.bronteldrum"}, {0, 2}},
    };
    for (const Case& c : kCases) {
        WriteFactory(c.lines);
        Kriel* kriel = Make();
        ASSERT_NE(nullptr, kriel);
        for (int e = 0; e < Kriel::kNumberOfEngines; ++e) {
            const bool loaded = std::find(c.loaded.begin(), c.loaded.end(), e) != c.loaded.end();
            const std::string last = kriel->GetLastLoadPathForEngine(e).Buffer();
            EXPECT_EQ(loaded, !last.empty()) << "engine " << e << " of " << c.lines.size() << " lines";
            // The two paths agree in both outcomes: the same file after a load, both empty
            // otherwise.
            EXPECT_EQ(last, std::string(kriel->GetDefaultLoadPathForEngine(e).Buffer()));
            if (loaded) {
                EXPECT_EQ(SandboxRoot() + "/System/Presets/Factory/Drums/" + c.lines[static_cast<size_t>(e)], last);
                // The name comes from inside the document: all the copies are called Kick,
                // although their files are named A, B and so on.
                EXPECT_STREQ("Kick", kriel->GetEngine(e)->GetName().GetString()) << e;
            }
            // A drum document leaves the engine's own index alone.
            EXPECT_EQ(e, kriel->GetEngine(e)->GetEngineIndex());
        }
        EXPECT_FALSE(kriel->IsSynthLocked());
        // The database was read when the library started: the next case
        // starts it again.
        TearDown();
        // Balances the TearDown above. The framework calls TearDown once more after the test body,
        // which closes what the last SetUp opened.
        SetUp();
    }
}

TEST_F(Instrument, AnInstanceFromTheBuildTreeStartsWithTheFactoryKit)
{
    UseBuildTreeFactory();
    Kriel* kriel = Make();
    ASSERT_NE(nullptr, kriel);
    // The list is read here independently of the instrument, so the test follows a changed factory
    // kit without being edited.
    std::ifstream list(std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel/System/Presets/Factory/Drums/Defaults.ini");
    std::string line;
    for (int e = 0; e < Kriel::kNumberOfEngines; ++e) {
        // Fails when the list has fewer lines than there are engines.
        ASSERT_TRUE(static_cast<bool>(std::getline(list, line)));
        const std::string last = kriel->GetLastLoadPathForEngine(e).Buffer();
        // The loaded path is absolute and the line relative, so only the path's end is compared.
        // The min keeps substr within bounds when the path is shorter than the line; an empty path
        // then compares as empty and fails.
        EXPECT_EQ(line, last.substr(last.size() - std::min(last.size(), line.size()))) << e;
    }
    // Pad keys are named after the drums (note 36 + engine in the default map).
    MidiKeyName key = {};
    key.thisKeyNumber = 36;
    EXPECT_EQ(1, Host().Dispatch(effGetMidiKeyName, 0, 0, &key));
    EXPECT_STREQ(kriel->GetEngine(0)->GetName().GetString(), key.keyName);
    // Without this, the comparison above would also pass if both names were empty.
    EXPECT_STRNE("", key.keyName);
}

TEST_F(Instrument, StreamSetUpFollowsTheHost)
{
    Kriel* kriel = Make();
    // No block size from the host yet: the song information uses 128 frames
    // and no temporary buffer exists.
    EXPECT_EQ(128, kriel->GetConstSongInfo().m_blockLengthMax);
    EXPECT_EQ(128, kriel->GetConstSongInfo().m_blockLength);
    EXPECT_FLOAT_EQ(44100.0f, kriel->GetConstSongInfo().m_hostSampleRate);
    for (unsigned b = 0; b < 27; ++b)
        EXPECT_EQ(nullptr, kriel->GetTemporaryAudioBuffer(b)) << b;

    // From here on the host has given a block size: the temporary buffers come into being and the
    // song and time information take the new length.
    Host().Dispatch(effSetBlockSize, 0, 256);
    EXPECT_NE(nullptr, kriel->GetTemporaryAudioBuffer(0));
    EXPECT_NE(nullptr, kriel->GetTemporaryAudioBuffer(26));
    // There are 27 buffers, 0 to 26; the index just past them gives null even when the others
    // exist.
    EXPECT_EQ(nullptr, kriel->GetTemporaryAudioBuffer(27));
    EXPECT_EQ(256, kriel->GetConstSongInfo().m_blockLengthMax);
    EXPECT_EQ(256u, kriel->GetTimeInfo()->m_uiBlockSize);

    struct Case
    {
        float rate;
        int interval;
    };
    // The interval is a quarter of the sample rate with a lower bound: 44100 / 4 = 11025 and 48000
    // / 4 = 12000, but at a rate of 100 the quarter would be 25 and 100 is expected.
    for (const Case& c : {Case{44100.0f, 11025}, Case{100.0f, 100}, Case{48000.0f, 12000}}) {
        // The rate travels in the call's float argument; index, value and pointer are unused.
        Host().Dispatch(effSetSampleRate, 0, 0, nullptr, c.rate);
        EXPECT_EQ(c.interval, kriel->GetActiveSensingInterval()) << c.rate;
        EXPECT_FLOAT_EQ(c.rate, kriel->GetTimeInfo()->m_fSampleRate);
        EXPECT_FLOAT_EQ(1.0f / c.rate, kriel->GetInverseSampleRate());
    }

    // resume runs suspend first; the stream runs until the next suspend.
    Host().Dispatch(effMainsChanged, 0, 1);
    EXPECT_TRUE(kriel->IsAudioRunning());
    Host().Dispatch(effMainsChanged, 0, 0);
    EXPECT_FALSE(kriel->IsAudioRunning());
}

TEST_F(Instrument, ProcessReplacingWritesSilenceWithoutAllocating)
{
    Make();
    Host().Start(44100.0f, 128);
    // Eight full blocks of 128 frames, with no note sent before or during them.
    Host().Render(128 * 8);
    for (int c = 0; c < TestHost::kNumberOfOutputs; ++c)
        for (float sample : Host().Output(c))
            ASSERT_EQ(0.0f, sample) << c;
    // Allocations can be counted only where the counter is available; elsewhere the silence check
    // above is all that runs.
    if (brontel::test::AllocationCounter::IsAvailable()) {
        EXPECT_EQ(0, Host().AudioAllocations());
        EXPECT_EQ(0, Host().AudioFrees());
    }
}

TEST_F(Instrument, HostParameterChangesAreRecordedOnlyWhenTheyMove)
{
    Kriel* kriel = Make();
    float value = 0.0f;
    AEffect* effect = Host().Effect();
    // Called through the record's function pointer, the way a host does it.
    effect->setParameter(effect, 3, 0.5f);
    // Taking a change also clears its mark. That is why the same value set again, two lines
    // further down, leaves nothing to take.
    ASSERT_TRUE(kriel->TakeHostParameterChange(3, value));
    EXPECT_FLOAT_EQ(0.5f, value);
    effect->setParameter(effect, 3, 0.5f);
    EXPECT_FALSE(kriel->TakeHostParameterChange(3, value)) << "the same value twice";
    EXPECT_FLOAT_EQ(0.5f, effect->getParameter(effect, 3));

    effect->setParameter(effect, 4, 0.25f);
    // Clears the mark left by the first value. Otherwise the next check would find that change and
    // not the tiny one it is about.
    kriel->TakeHostParameterChange(4, value);
    // Floats just above 0.25 lie about 3e-8 apart, so both this step and the 2e-6 one survive
    // rounding and really test the threshold.
    effect->setParameter(effect, 4, 0.25f + 5e-7f);
    EXPECT_FALSE(kriel->TakeHostParameterChange(4, value)) << "a change below 1e-6";
    // This is over 1e-6 whichever earlier value it is measured from: 2e-6 from 0.25, or 1.5e-6
    // from the small step before it.
    effect->setParameter(effect, 4, 0.25f + 2e-6f);
    EXPECT_TRUE(kriel->TakeHostParameterChange(4, value)) << "a change of 2e-6";
    effect->setParameter(effect, 4, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(kriel->TakeHostParameterChange(4, value)) << "a NaN counts as unchanged";

    // Host indices outside 0..31 never reach the binding map.
    for (VstInt32 index : {-1, 32, 1000}) {
        effect->setParameter(effect, index, 0.75f);
        EXPECT_FALSE(kriel->IsHostParameterDirty(index));
        EXPECT_EQ(0.0f, effect->getParameter(effect, index));
        // Filled beforehand, so that an empty text afterwards proves the call wrote one and did
        // not merely leave the buffer alone.
        char text[16] = "x";
        Host().Dispatch(effGetParamName, index, 0, text);
        EXPECT_STREQ("", text) << index;
        Host().Dispatch(effGetParamDisplay, index, 0, text);
        EXPECT_STREQ("", text) << index;
        VstParameterProperties properties;
        EXPECT_EQ(0, Host().Dispatch(effGetParameterProperties, index, 0, &properties));
        EXPECT_EQ(0, Host().Dispatch(effCanBeAutomated, index));
    }
    // The two sides of the upper limit: 31 is the last of the 32 parameters.
    EXPECT_EQ(1, Host().Dispatch(effCanBeAutomated, 31));
    EXPECT_EQ(0, Host().Dispatch(effCanBeAutomated, 32));

    if (brontel::test::AllocationCounter::IsAvailable()) {
        char text[16];
        // Hosts may make these calls on the audio thread, where an allocation could stall the
        // sound.
        EXPECT_NO_ALLOCATION(effect->setParameter(effect, 5, 0.125f));
        EXPECT_NO_ALLOCATION(effect->getParameter(effect, 5));
        EXPECT_NO_ALLOCATION(Host().Dispatch(effGetParamDisplay, 5, 0, text));
        EXPECT_NO_ALLOCATION(Host().Dispatch(effGetParamName, 5, 0, text));
    }
}

TEST_F(Instrument, ParameterNamesAndDisplays)
{
    Make();
    AEffect* effect = Host().Effect();
    struct Case
    {
        float value;
        const char* display;
    };
    // The display is a three-digit percentage, cut off and not rounded: 0.999 gives 99.9 and shows
    // "099". Values outside 0 to 1 are limited to "000" or "100", even one as large as 1e30, which
    // would not fit an integer after scaling.
    const Case kCases[] = {{0.5f, "050"}, {0.999f, "099"}, {0.0f, "000"}, {1.0f, "100"},
                           {2.5f, "100"}, {-3.0f, "000"}, {1e30f, "100"}};
    for (const Case& c : kCases) {
        effect->setParameter(effect, 7, c.value);
        char text[16] = {};
        Host().Dispatch(effGetParamDisplay, 7, 0, text);
        EXPECT_STREQ(c.display, text) << c.value;
    }
    char name[16] = {};
    Host().Dispatch(effGetParamName, 0, 0, name);
    EXPECT_STREQ("None", name);
    // The record holds an untyped pointer to the AudioEffect part, so the cast goes through that
    // type first; going directly to Kriel could give a wrong address.
    Kriel* kriel = static_cast<Kriel*>(static_cast<AudioEffect*>(effect->object));
    EXPECT_EQ(0, kriel->GetIndexForParameterName("None"));
    // An unknown name gives -1, and the match is case-sensitive: "none" is not "None".
    EXPECT_EQ(-1, kriel->GetIndexForParameterName("Nothing"));
    EXPECT_EQ(-1, kriel->GetIndexForParameterName("none"));
}

TEST_F(Instrument, CapabilitiesPinsAndVendorCalls)
{
    Kriel* kriel = Make();
    struct CanDo
    {
        const char* text;
        VstIntPtr answer;
    };
    // The text must match exactly. One letter too many, a different capital, an empty text or an
    // unsupported ability all answer -1.
    const CanDo kCapabilities[] = {
        {"receiveVstEvents", 1},  {"receiveVstMidiEvent", 1},  {"receiveVstTimeInfo", 1},
        {"midiProgramNames", 1},  {"sendVstMidiEvent", 1},     {"bypass", 1},
        {"sizeWindow", 1},        {"conformsToWindowRules", 1}, {"receiveVstEventss", -1},
        {"ReceiveVstEvents", -1}, {"", -1},                     {"offline", -1},
    };
    for (const CanDo& c : kCapabilities) {
        // A writable copy, because the dispatcher takes a pointer to non-const data. For the empty
        // text, &text[0] is the terminating zero, so this stays valid.
        std::string text = c.text;
        EXPECT_EQ(c.answer, Host().Dispatch(effCanDo, 0, 0, &text[0])) << c.text;
    }
    EXPECT_EQ(0, Host().Dispatch(effSetBypass, 0, 1));

    // Pins, into a host's record of the older 80-byte form with guard bytes
    // before and after it: only label, flags, arrangement and short label
    // are written, and a refused index writes nothing at all.
    constexpr size_t kGuard = 16;
    // The older record ends where the reserved field begins: label 64, flags 4, arrangement 4 and
    // short label 8 make 80 bytes.
    constexpr size_t kShortRecord = offsetof(VstPinProperties, future);
    constexpr unsigned char kSentinel = 0xA5;
    struct PinCase
    {
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr answer;
    };
    // The refused pins. There are no inputs, so every input index is refused, while outputs are
    // refused at 18, 19 and -1. The loop below adds the 18 valid outputs.
    std::vector<PinCase> pinCases = {{effGetInputProperties, 0, 0},   {effGetInputProperties, 1, 0},
                                     {effGetInputProperties, -1, 0},  {effGetOutputProperties, 18, 0},
                                     {effGetOutputProperties, 19, 0}, {effGetOutputProperties, -1, 0}};
    for (VstInt32 index = 0; index < 18; ++index)
        pinCases.push_back({effGetOutputProperties, index, 1});
    for (const PinCase& c : pinCases) {
        // The guard lies in front of the record; the reserved field at the end of the full-size
        // record serves as the guard behind the 80 bytes.
        unsigned char memory[kGuard + sizeof(VstPinProperties)];
        std::memset(memory, kSentinel, sizeof(memory));
        unsigned char* record = memory + kGuard;
        const VstIntPtr answer = Host().Dispatch(c.opcode, c.index, 0, record);
        EXPECT_EQ(c.answer, answer) << "opcode " << c.opcode << ", pin " << c.index;
        // Depends on the answer actually given: a refused call may not touch a single byte.
        const size_t writable = answer != 0 ? kShortRecord : 0;
        std::vector<long> touched;
        // Offsets are kept relative to the record, so a negative one in the failure message means
        // a write before its start.
        for (size_t at = 0; at < sizeof(memory); ++at)
            if ((at < kGuard || at >= kGuard + writable) && memory[at] != kSentinel)
                touched.push_back(static_cast<long>(at) - static_cast<long>(kGuard));
        // The message is evaluated only when the check fails, so front() is never called on an
        // empty list.
        EXPECT_TRUE(touched.empty()) << touched.size() << " bytes from " << touched.front() << " written, opcode "
                                     << c.opcode << ", pin " << c.index;
        // After a refusal the record still holds the fill bytes, so there are no fields to
        // compare.
        if (c.answer == 0 || answer == 0)
            continue;
        VstPinProperties pin;
        // Copied out because the record sits in a plain byte array, which need not be aligned for
        // the structure.
        std::memcpy(&pin, record, sizeof(pin));
        // Both pins of a stereo pair carry the same texts: outputs 0 and 1 are "Master", 2 and 3
        // "Sub output 1", and 16 and 17 "Sub output 8".
        const int pair = c.index / 2;
        const std::string label = pair == 0 ? "Master" : "Sub output " + std::to_string(pair);
        const std::string shortLabel = pair == 0 ? "Mstr" : "Sub" + std::to_string(pair);
        EXPECT_EQ(label, pin.label) << c.index;
        EXPECT_EQ(shortLabel, pin.shortLabel) << c.index;
        EXPECT_EQ(kVstPinIsActive | kVstPinIsStereo, pin.flags);
        EXPECT_EQ(kSpeakerArrStereo, pin.arrangementType);
    }

    // The exchange with the system's own hosts answers 0 whatever it carries.
    const VstInt32 ovdl = VstFourCharCode('O', 'V', 'D', 'L');
    EXPECT_EQ(0, Host().Dispatch(effVendorSpecific, ovdl, VstFourCharCode('O', 'f', 'f', 'X'), nullptr, 12.9f));
    EXPECT_EQ(0, Host().Dispatch(effVendorSpecific, ovdl, VstFourCharCode('M', 'C', 'm', 'd'), nullptr));
    EXPECT_EQ(0, Host().Dispatch(effVendorSpecific, ovdl, VstFourCharCode('M', 'e', 'n', 'u'), nullptr));
    // Another vendor code in the first argument also gets the answer 0.
    EXPECT_EQ(0, Host().Dispatch(effVendorSpecific, VstFourCharCode('F', 't', 'o', 'T'), 1, nullptr));

    // Calls to the host: quit and the adapter's name refresh.
    Host().ClearCalls();
    kriel->SendHostQuit();
    kriel->SendAUUpdate();
    // With true, the value is sent inside a begin and end edit pair; the next call, with false,
    // sends the bare value.
    kriel->SendAutomationToHost(9, 0.75f, true);
    kriel->SendAutomationToHost(10, 0.5f, false);
    const std::vector<TestHost::Call> calls = Host().Calls();
    // One call each for quit and the name refresh, three for the bracketed automation and one for
    // the plain one. The checks below depend on this order.
    ASSERT_EQ(6u, calls.size());
    EXPECT_EQ(audioMasterVendorSpecific, calls[0].opcode);
    EXPECT_EQ(666, calls[0].index);
    EXPECT_EQ(666, calls[0].value);
    EXPECT_EQ(123456, calls[1].index);
    EXPECT_EQ(123456, calls[1].value);
    EXPECT_EQ(audioMasterBeginEdit, calls[2].opcode);
    EXPECT_EQ(audioMasterAutomate, calls[3].opcode);
    EXPECT_FLOAT_EQ(0.75f, calls[3].opt);
    EXPECT_EQ(audioMasterEndEdit, calls[4].opcode);
    for (int i = 2; i <= 4; ++i)
        EXPECT_EQ(9, calls[static_cast<size_t>(i)].index);
    EXPECT_EQ(audioMasterAutomate, calls[5].opcode);
    EXPECT_EQ(10, calls[5].index);
}

TEST_F(Instrument, MidiKeyNamesFollowTheItemKind)
{
    Kriel* kriel = Make();
    MIDIMap* map = kriel->GetMutableMIDIMap();
    auto nameOf = [&](int note, bool* answered = nullptr) {
        MidiKeyName key = {};
        key.thisKeyNumber = note;
        // A name put there by the host beforehand. It shows whether the instrument left the text
        // alone, giving "host", or cleared it, giving an empty string.
        std::strcpy(key.keyName, "host");
        const VstIntPtr answer = Host().Dispatch(effGetMidiKeyName, 0, 0, &key);
        if (answered != nullptr)
            *answered = answer == 1;
        return std::string(key.keyName);
    };
    // In the default map engine 2's pad is note 36 + 2 = 38.
    kriel->GetEngine(2)->SetName("Snap");
    EXPECT_EQ("Snap", nameOf(38));  // a pad of engine 2
    // Pattern selection names the engine's pattern.
    kriel->GetEngine(0)->GetPattern(5)->SetNameOfPattern(FixedString("Verse"));
    // In the default map note 17 selects pattern 5, here on engine 0, which is the current one.
    EXPECT_EQ("Verse", nameOf(17));

    struct Case
    {
        int command;
        const char* name;
    };
    // Commands 1 to 7 have names. The numbers on either side of them, 0 and 8, leave the host's
    // text as it was.
    const Case kFunctions[] = {{1, "Undo"}, {2, "Redo"}, {3, "Repeat"}, {4, "Erase"}, {5, "Retro"},
                               {6, "Play"}, {7, "Record"}, {0, "host"},  {8, "host"}};
    for (const Case& c : kFunctions) {
        // The same map item is rewritten for each command, so note 100 is asked for throughout.
        MIDIMapItem* item = map->GetMidiMapItem(0, 100);
        item->SetKind(MIDIMapItem::e_runCommand);
        item->SetCommand(c.command);
        item->SetEngine(MIDIMapItem::kCurrentEngine);
        EXPECT_EQ(c.name, nameOf(100)) << c.command;
    }
    // A note with nothing assigned clears the host's text, unlike a command without a name, which
    // leaves it standing.
    map->GetMidiMapItem(0, 101)->SetKind(MIDIMapItem::e_nothing);
    EXPECT_EQ("", nameOf(101));
    MIDIMapItem* odd = map->GetMidiMapItem(0, 102);
    // A kind the instrument has no name for: here the answer itself is checked, and it must not be
    // 1.
    odd->SetKind(9);
    odd->SetEngine(0);
    bool answered = true;
    nameOf(102, &answered);
    EXPECT_FALSE(answered);
    MIDIMapItem* nowhere = map->GetMidiMapItem(0, 103);
    nowhere->SetKind(MIDIMapItem::e_triggerEngine);
    // There are only eight engines, so a pad that points at engine 12 gets an empty name.
    nowhere->SetEngine(12);
    EXPECT_EQ("", nameOf(103));
    EXPECT_EQ(0, Host().Dispatch(effGetMidiKeyName, 0, 0, nullptr));
}

TEST_F(Instrument, ProgramNamesAndVersionTexts)
{
    // A module name longer than a program name.
    StartLibrary();
    // Set between the library's start and the making of the instance. Make finds the library
    // started and does not start it again.
    VApplication::SetModuleAndManufacturer("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "Orvandel");
    Kriel* kriel = Make();
    char name[32] = {};
    Host().Dispatch(effGetProgramName, 0, 0, name);
    // The 30-character name is cut to 23, which with the terminating zero fills the 24 bytes of a
    // VST program name.
    EXPECT_STREQ("ABCDEFGHIJKLMNOPQRSTUVW", name);
    Host().Dispatch(effGetProgramNameIndexed, 0, 0, name);
    EXPECT_STREQ("ABCDEFGHIJKLMNOPQRSTUVW", name);
    char rename[] = "Other";
    // The host's attempt to rename the program has no effect: the next query returns the same
    // name.
    Host().Dispatch(effSetProgramName, 0, 0, rename);
    Host().Dispatch(effGetProgramName, 0, 0, name);
    EXPECT_STREQ("ABCDEFGHIJKLMNOPQRSTUVW", name);

    VString text;
    kriel->GetVersionString(true, text);
    // The product name here does not follow the long module name set above.
    EXPECT_STREQ("Brontel v1.0.0 build 6", text.Buffer());
    kriel->GetVersionString(false, text);
    EXPECT_STREQ("Brontel v1.0.0", text.Buffer());
    // The qualified call bypasses Kriel's own version of the method. The base text has no product
    // name and adds the word size instead.
    kriel->SynthBase::GetVersionString(true, text);
    EXPECT_STREQ("v1.0.0 build 6 (64-bit)", text.Buffer());
    kriel->SynthBase::GetVersionString(false, text);
    EXPECT_STREQ("v1.0.0 (64-bit)", text.Buffer());
}

TEST_F(Instrument, MuteAndSoloResolveGloballyAndPostEightPairs)
{
    Kriel* kriel = Make();
    MessagePort* port = kriel->GetMessagePort();
    struct Case
    {
        std::vector<int> muted;
        std::vector<int> soloed;
        std::vector<int> effectivelyMuted;
    };
    // An engine is silent if it is muted itself, or if any engine is soloed and it is not. In the
    // second case engine 4 is both soloed and muted and stays silent, so only engine 1 is heard.
    const Case kCases[] = {
        {{2}, {}, {2}},
        {{4}, {1, 4}, {0, 2, 3, 4, 5, 6, 7}},
        {{}, {6}, {0, 1, 2, 3, 4, 5, 7}},
    };
    for (const Case& c : kCases) {
        // Returns all engines to neither muted nor soloed, so that each status set below is a real
        // change and posts.
        for (int e = 0; e < 8; ++e) {
            kriel->SetEngineMuteStatus(e, false);
            kriel->SetEngineSoloStatus(e, false);
        }
        // Delivers the messages of the reset before the counts are taken.
        Tick();
        const int editorBefore = PostsIn(port->GetEditorQueue());
        const int synthBefore = PostsIn(port->GetSynthQueue());
        for (int e : c.muted)
            kriel->SetEngineMuteStatus(e, true);
        for (int e : c.soloed)
            kriel->SetEngineSoloStatus(e, true);
        // Each change posts one message per engine to both queues, since one solo can alter what
        // all eight engines do. The second case makes 1 + 2 = 3 changes, so each queue grows by
        // 24.
        const int changes = static_cast<int>(c.muted.size() + c.soloed.size());
        EXPECT_EQ(editorBefore + 8 * changes, PostsIn(port->GetEditorQueue()));
        EXPECT_EQ(synthBefore + 8 * changes, PostsIn(port->GetSynthQueue()));
        for (int e = 0; e < 8; ++e) {
            const bool expected =
                std::find(c.effectivelyMuted.begin(), c.effectivelyMuted.end(), e) != c.effectivelyMuted.end();
            EXPECT_EQ(expected, kriel->IsEngineEffectivelyMuted(e)) << e;
        }
        // The same value again changes and posts nothing.
        const int editorNow = PostsIn(port->GetEditorQueue());
        if (!c.soloed.empty())
            kriel->SetEngineSoloStatus(c.soloed[0], true);
        EXPECT_EQ(editorNow, PostsIn(port->GetEditorQueue()));
    }
    // The editor side's pass delivers and empties the editor-bound queue.
    Tick();
    EXPECT_EQ(0, PostsIn(port->GetEditorQueue()));
}

TEST_F(Instrument, DelegateLookUpsAndIndexConversions)
{
    Kriel* kriel = Make();
    // A pattern other than 0 on an engine that is not the current one, so that a look-up resolving
    // against the wrong engine gives a different result.
    kriel->GetEngine(3)->GetEngineState().SetCurrentPattern(7);

    // Both -2 and 32767 stand for the current engine, which is 0 here, whereas -1 and 8 name no
    // engine and give null.
    EXPECT_EQ(kriel->GetEngine(0), kriel->GetEngine(-2));
    EXPECT_EQ(kriel->GetEngine(0), kriel->GetEngine(32767));
    EXPECT_EQ(nullptr, kriel->GetEngine(8));
    EXPECT_EQ(nullptr, kriel->GetEngine(-1));
    EXPECT_EQ(nullptr, kriel->GetGraphEngine(4));
    EXPECT_EQ(nullptr, kriel->GetGraphEngine(-1));
    EXPECT_NE(nullptr, kriel->GetGraphEngine(3));
    EXPECT_EQ(0, kriel->ConvertEngineIndex(-2));
    EXPECT_EQ(0, kriel->ConvertEngineIndex(32767));
    EXPECT_EQ(-1, kriel->ConvertEngineIndex(-1));
    EXPECT_EQ(5, kriel->ConvertEngineIndex(5));

    // The arguments are changed in place. The engine is resolved first and a pattern of -2 then
    // means that engine's current one, so engine 3 yields pattern 7.
    int engine = 3, pad = -1, layer = -1, pattern = -2, track = 0, step = 4;
    kriel->ConvertIndicies(engine, pad, layer, pattern, track, step);
    EXPECT_EQ(3, engine);
    EXPECT_EQ(7, pattern) << "the current pattern of the converted engine";
    EXPECT_EQ(4, step);
    // Engine and pattern are set again because the first call overwrote them. This time 32767 is
    // the marker for the current pattern, and engine 0 has pattern 0.
    engine = -2;
    pattern = 32767;
    kriel->ConvertIndicies(engine, pad, layer, pattern, track, step);
    EXPECT_EQ(0, engine);
    EXPECT_EQ(0, pattern);

    EXPECT_EQ(nullptr, kriel->GetPatternOfEngine(24, 0));
    EXPECT_EQ(kriel->GetEngine(0)->GetPattern(0), kriel->GetPatternOfCurrentEngine(-2));
    EXPECT_EQ(kriel->GetEngine(0)->GetPattern(0), kriel->GetPattern(-2, -2));
    EXPECT_EQ(kriel->GetEngine(3)->GetPattern(7), kriel->GetCurrentPatternOfEngineUI(3));
    EXPECT_EQ(nullptr, kriel->GetTrack(0, 0));

    // An engine index of -3 stands for the master channel, and the other two indices are then
    // ignored.
    EXPECT_EQ(&kriel->GetMutableMasterChannel()->GetEffectChain(), kriel->GetEffectChainForIndicies(-3, 5, 7));
    EXPECT_EQ(&kriel->GetEngine(2)->GetEffectChain(), kriel->GetEffectChainForIndicies(2, -1, -1));
    // An engine's chain is found only with -1 for the remaining indices; a pad of 0 gives null.
    EXPECT_EQ(nullptr, kriel->GetEffectChainForIndicies(2, 0, -1));
    EXPECT_EQ(nullptr, kriel->GetEffectChainForIndicies(9, -1, -1));

    // Sixteenth steps: 16 steps are 4 quarter notes, at tempo multiplier 2 half that.
    Engine* doubled = kriel->GetEngine(1);
    doubled->SetTempoNumerator(2);
    StepPattern* sixteen = doubled->GetPattern(0);
    sixteen->SetNumberOfSteps(16, true);
    // The 4 quarter notes of the pattern pass in 2 at the doubled tempo. An engine that does not
    // exist gives a length of 0.
    EXPECT_DOUBLE_EQ(sixteen->GetPatternLengthInQN() / 2.0, kriel->GetLengthOfPatternIncludingMultiplierInQN(0, 1));
    EXPECT_EQ(0.0, kriel->GetLengthOfPatternIncludingMultiplierInQN(0, 9));

    // Given values other than the defaults first, to prove that the call overwrites them. Only
    // LFOs 0 and 1 exist, so index 2 is answered with the defaults.
    LFOSettings settings;
    settings.m_fFrequency = 0.1f;
    settings.m_bSync = false;
    kriel->GetLFOInfo(2, settings);
    EXPECT_FLOAT_EQ(0.5f, settings.m_fFrequency);
    EXPECT_TRUE(settings.m_bSync);
    EXPECT_EQ(0, settings.m_liExtra);

    EXPECT_EQ(-1, kriel->GetEditorAutomationIndex(0, 0));
    EXPECT_FALSE(kriel->GetEditorAutomationExpansionState(0, 0));
    // Storing an index has no effect on the instrument: the query goes on answering -1.
    kriel->SetEditorAutomationIndex(0, 0, 3);
    EXPECT_EQ(-1, kriel->GetEditorAutomationIndex(0, 0));
    EXPECT_EQ(-1, kriel->GetEditorMultiAutomationIndex(0, 0, 0));

    kriel->GetEngine(3)->GetEngineState().ClearLevels();
    // Levels are kept by magnitude: -0.5 outweighs the smaller values and reads as 0.5, and -0.9
    // reads as 0.9.
    kriel->SetEngineOutputLevel(-0.5f, 0.2f, 0.3f, -0.9f, 3);
    float left = -1.0f, right = -1.0f;
    kriel->GetEngineOutputLevels(3, left, right);
    EXPECT_FLOAT_EQ(0.5f, left);
    EXPECT_FLOAT_EQ(0.9f, right);
    // For an unknown engine the outputs are left as the caller set them, so callers need to
    // initialise both.
    left = right = 7.0f;
    kriel->GetEngineOutputLevels(11, left, right);
    EXPECT_EQ(7.0f, left);
    kriel->ClearAllMeters();
    kriel->GetEngineOutputLevels(3, left, right);
    EXPECT_EQ(0.0f, left);

    // The learn registry is the editor's root.
    ASSERT_NE(nullptr, kriel->GetProductEditor());
    EXPECT_EQ(kriel->GetProductEditor()->GetLearningController(), kriel->GetLearningController());
    EXPECT_NE(nullptr, kriel->GetLearningController());
    EXPECT_EQ(kriel->GetProductEditor(), kriel->GetSynthEditorBase());
    EXPECT_NE(nullptr, kriel->GetSynthEditorBase());
    EXPECT_NE(nullptr, kriel->GetUndoManager());
    EXPECT_NE(nullptr, kriel->GetUndoAllocator());
    EXPECT_NE(nullptr, kriel->GetAllocationManager());
    EXPECT_NE(nullptr, kriel->GetClipboard());
    EXPECT_NE(nullptr, kriel->GetMemoryManager());
    EXPECT_NE(nullptr, kriel->GetTheVoiceManager());
    // The cast picks out the component part of the object, so that the addresses compared are of
    // the same type.
    EXPECT_EQ(static_cast<IComponent*>(kriel), kriel->GetObject());
    EXPECT_STREQ("Synth", kriel->GetComponentName());
    EXPECT_EQ(0, kriel->GetParameterCount());
}

TEST_F(Instrument, ReturnedObjectsAndEffectRequestsTravelToTheEditorSide)
{
    Kriel* kriel = Make();
    MessagePort* port = kriel->GetMessagePort();
    // Handles whatever start-up left in the editor's queue, so the counts below start from a
    // settled state.
    Tick();
    const int before = PostsIn(port->GetEditorQueue());
    VObjectRef<VObject> object(new FixedString("gone"), true);
    EXPECT_TRUE(kriel->ReturnVObjectToPool(object));
    // The reference is emptied by the call: the object now travels with the message and the caller
    // no longer holds it.
    EXPECT_EQ(nullptr, object.Get());
    EXPECT_EQ(before + 1, PostsIn(port->GetEditorQueue()));

    // A request for a slot no chain holds is dropped; one for a chain's own
    // slot is posted for the editor side, which answers with a copy.
    Effect* stray = Effect::New();
    kriel->RequestEffectAllocation(1, stray, nullptr, 0, -10, -10, -10);
    EXPECT_EQ(before + 1, PostsIn(port->GetEditorQueue()));
    Effect* slot = kriel->GetEngine(4)->GetEffectChain().GetEffect(1);
    ASSERT_NE(nullptr, slot);
    kriel->RequestEffectAllocation(slot->GetEffectType(), slot, slot, 1, -10, -10, -10);
    EXPECT_EQ(before + 1, PostsIn(port->GetEditorQueue())) << "target and source are the same object";
    kriel->RequestEffectAllocation(slot->GetEffectType(), slot, stray, 1, -10, -10, -10);
    EXPECT_EQ(before + 2, PostsIn(port->GetEditorQueue()));
    const int synthBefore = PostsIn(port->GetSynthQueue());
    Tick();
    EXPECT_EQ(0, PostsIn(port->GetEditorQueue()));
    // Two messages were waiting for the editor side, but only the effect request produces a reply;
    // the returned object ends its journey there.
    EXPECT_EQ(synthBefore + 1, PostsIn(port->GetSynthQueue())) << "the copy travels back";
    // Released only now, because the editor side made its copy from this effect during the Tick
    // above.
    stray->Release();
}

TEST(SynthInfo, HashAndIdentifierOfTheModuleName)
{
    // These are static functions, so the test needs neither fixture nor instrument.
    EXPECT_EQ(822160044u, SynthInfoBase::RSHash("abc"));
    EXPECT_EQ(VstFourCharCode('x', 'B', 'q', 'Q'), SynthInfoBase::LongToVstID(822160044u));
    // Nothing is added for an empty text, so the hash stays 0, which the identifier shows as four
    // letters A.
    EXPECT_EQ(0u, SynthInfoBase::RSHash(""));
    EXPECT_EQ(VstFourCharCode('A', 'A', 'A', 'A'), SynthInfoBase::LongToVstID(SynthInfoBase::RSHash("")));
    // Bytes read as signed characters.
    EXPECT_NE(SynthInfoBase::RSHash("\xe9"), SynthInfoBase::RSHash("\x69"));
    // The top bit is clear even for a long text, whose sum would overflow 32 bits on the way.
    EXPECT_LT(SynthInfoBase::RSHash("a much longer module name than usual"), 0x80000000u);
}

TEST_F(Instrument, TheUsersDefaultPresetIsLoadedInsteadOfTheFactoryDrums)
{
    // The factory drums are within reach on purpose: the empty drum paths checked below then show
    // that they were passed over, not that they were missing.
    UseBuildTreeFactory();
    struct Case
    {
        const char* document;
        bool loaded;
        int currentEngine;
        bool sendNotes;
        bool sendControllers;
        float lfo1Frequency;
    };
    // A document needs a StateVersion of at least 2 to load. Attributes it leaves out take their
    // defaults: notes and controllers are sent and the LFO frequency is 0.5. An engine index past
    // the last, such as 12, falls back to 0.
    const Case kCases[] = {
        {"<root StateVersion=\"2\" CurrentEngine=\"3\" SendMIDINotes=\"false\" GLFO0Freq=\"0.25\"/>", true, 3, false,
         true, 0.25f},
        {"<root StateVersion=\"2.5\" CurrentEngine=\"12\"/>", true, 0, true, true, 0.5f},
        // Refused: the factory drums are not loaded either, nothing else changes.
        {"<root StateVersion=\"1.9\" CurrentEngine=\"5\"/>", false, 0, true, true, 0.5f},
        {"<root CurrentEngine=\"5\"/>", false, 0, true, true, 0.5f},
        {"not a document", false, 0, true, true, 0.5f},
    };
    for (const Case& c : kCases) {
        const std::string folder = Sandbox().DataHome() + "/Orvandel/Brontel/System";
        MakeFolder(folder);
        // Replaces the file's contents and closes it within the statement, so the whole document
        // is there when Make looks for it.
        std::ofstream(folder + "/DefaultPreset.brontel") << c.document;
        Kriel* kriel = Make();
        ASSERT_NE(nullptr, kriel) << c.document;
        EXPECT_EQ(c.currentEngine, kriel->GetCurrentEngineIndex()) << c.document;
        // Both start out false, so an expected true can only have come from the call.
        bool notes = false, controllers = false;
        kriel->GetMIDISendOptions(notes, controllers);
        EXPECT_EQ(c.sendNotes, notes) << c.document;
        EXPECT_EQ(c.sendControllers, controllers) << c.document;
        EXPECT_FLOAT_EQ(c.lfo1Frequency, kriel->GetGlobalLFOSettings(0).m_fFrequency) << c.document;
        // A preset names no drum files.
        for (int e = 0; e < Kriel::kNumberOfEngines; ++e)
            EXPECT_TRUE(kriel->GetLastLoadPathForEngine(e).IsEmpty()) << c.document;
        EXPECT_FALSE(kriel->IsSynthLocked());
        TearDown();
        SetUp();
    }
}

TEST_F(Instrument, LiveNotesWhilePlayingAreQuantisedForRecording)
{
    Kriel* kriel = Make();
    Host().Start(44100.0f, 128);
    struct Case
    {
        bool playing;
        double songPosition;  // quarter notes after the pattern's start
        // The offset into the step, measured in units of two steps (0.5 quarter notes): 0.1 / 0.5
        // = 0.2. Position 0.35 lies 0.1 into the second step and gives 0.2 too. Past the middle of
        // a step the note belongs to the next one, which makes the value negative: 0.15 / 0.5 -
        // 0.5 = -0.2.
        double delay;
    };
    // Sixteenth steps (0.25 quarter notes each): 0.1 after a step's start
    // gives r = 0.2; 0.15 after it gives r = 0.3, above 0.25, so 0.3 - 0.5.
    const Case kCases[] = {{false, 0.1, 0.0}, {true, 0.1, 0.2}, {true, 0.35, 0.2}, {true, 0.15, -0.2}};
    for (const Case& c : kCases) {
        kriel->GetTheVoiceManager()->KillAllVoices();
        EngineState& state = kriel->GetEngine(2)->GetEngineState();
        // With the pattern starting at 0, the song position is also the position within the
        // pattern.
        state.SetPatternTriggerPPQPos(0.0);
        state.SetIndexOfRecordingStep(5);
        StepPattern* pattern = kriel->GetEngine(2)->GetPattern(static_cast<unsigned>(state.GetCurrentPattern()));
        pattern->SetNumberOfSteps(16, true);
        TimeInfo* time = kriel->GetTimeInfo();
        // The time information is written directly and no block is rendered before the note
        // starts, so the position is exactly the one in the table.
        time->m_bPlaying = c.playing;
        time->m_dSongPosition = c.songPosition;
        // Both trailing times are zero, so any extra time found on the voice comes from the
        // quantising.
        kriel->StartVoiceDelayed(-1, 0, 2, 100, 0.0, 0.0);
        const Voice* started = nullptr;
        for (unsigned v = 0; v < VoiceManager::kNumberOfVoices; ++v) {
            const Voice* voice = kriel->GetTheVoiceManager()->GetVoice(v);
            // The voice the manager chose is not returned, so it is found as the one that is not
            // idle and belongs to engine 2.
            if (voice != nullptr && voice->GetState() != 0 && voice->GetEngineIndex() == 2)
                started = voice;
        }
        ASSERT_NE(nullptr, started) << c.songPosition;
        EXPECT_NEAR(c.delay, started->GetExtraTime(), 1e-9) << c.playing << " " << c.songPosition;
    }
}

} // namespace InstrumentTests_
