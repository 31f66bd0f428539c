// The model-edit handlers of the synth side, driven as the editor drives
// them: messages posted to the synth-bound queue of a headless instrument,
// carried out by its audio blocks, their replies delivered to a recording
// editor handler by the editor-side tick. Also the clipboard's rings, the two
// hand-over roads end to end, and a run of hostile messages of every type.

#include "InstrumentFixture.h"

#include "AllocationCounter.h"
#include "BindingTestSupport.h"

#include "core/FixedString.h"
#include "core/HandOverMessages.h"
#include "core/MessagePort.h"

#include "editor/Binding.h"
#include "editor/BindingMap.h"

#include "effects/AllocationManager.h"
#include "effects/Clipboard.h"
#include "effects/Effect.h"
#include "effects/EffectChain.h"
#include "effects/PatternAllocationMessage.h"

#include "model/GraphEngine.h"
#include "model/Step.h"
#include "model/StepPattern.h"
#include "model/SwingTemplate.h"
#include "model/Track.h"

#include "VFoundation/VRange.h"
#include "VFoundation/VString.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using brontel::test::AllocationCounter;
using brontel::test::InstrumentFixture;
using brontel::test::TestHost;
using MT = MessageType::EMessageType;

namespace {

// What the editor saw of one reply.
struct Reply
{
    // Reply is a plain copy of the message's fields, so a test can examine it after HandleMessage
    // has returned; Recorder takes no reference to the message itself.
    MT type;
    int engine, pad, layer, pattern, track, step;
    int int0, int1, int2;
    // Value 0 is read a second time as a float beside int0, because its meaning depends on the
    // type: the effect replies are checked through int0, the master gain reply through float0.
    float float0;
};

// Stands in for the editor. SetUp registers it for the base Message class, and the editor-side
// tick calls it, so replies gather in the order in which they are delivered until a test or Run
// clears them.
class Recorder : public IMessageHandler
{
public:
    void HandleMessage(Message* message) override
    {
        // Reply is an aggregate, so these initialisers must stay in the order of its members. Ten
        // of the eleven are an enum or plain ints; swapping two of the ints would still compile
        // and would put the wrong index under a name without any warning.
        replies.push_back({message->GetMessageType(), message->GetEngineIndex(), message->GetPadIndex(),
                           message->GetLayerIndex(), message->GetPatternIndex(), message->GetTrackIndex(),
                           message->GetStepIndex(), message->GetValue0().ValueAsInt(),
                           message->GetValue1().ValueAsInt(), message->GetValue2().ValueAsInt(),
                           message->GetValue0().ValueAsFloat()});
    }
    std::vector<Reply> replies;
};

// The three values of a message. Values left out become default SValues, so {SValue(0)} fills v0
// only. The constructor is not explicit, which lets the tests write a bare brace list where Post
// and Run expect a Values.
struct Values
{
    Values(const SValue& a = SValue(), const SValue& b = SValue(), const SValue& c = SValue()) : v0(a), v1(b), v2(c) {}
    SValue v0, v1, v2;
};

// A started instrument with a recorder on its editor side. A request travels from Post into the
// synth-bound queue, is carried out by Block, and its replies reach the recorder in Tick; without
// a Block nothing has been acted on, and without a Tick nothing has been heard.
class Handlers : public InstrumentFixture
{
protected:
    void SetUp() override
    {
        // The base fixture must be set up before Make and Host are used. The recorder is then
        // registered ahead of the first tick, so that no delivery can take place without it.
        InstrumentFixture::SetUp();
        m_kriel = Make();
        ASSERT_NE(nullptr, m_kriel);
        Host().Start(44100.0f, kBlock);
        m_port = m_kriel->GetMessagePort();
        m_port->RegisterEditorHandler(Message::TheClass(), &m_recorder);
        // The first tick opens the editor-bound queue.
        Tick();
        // What the first block sends to the editor is delivered by the tick after it, so it does
        // not stay queued into the test. The recorder is not cleared here; Run does that itself
        // before it posts.
        Block();
        Tick();
    }

    // One audio block; the synth-bound queue is carried out in it. What the
    // audio calls allocated and freed is added to the two counts.
    void Block()
    {
        Host().Render(kBlock);
        // The counts of each render are summed, so a check covers the Blocks since the totals were
        // last zeroed. Tests that do their preparation first set both to 0 just before the part
        // they measure. Renders made directly through Host() are not added.
        m_audioAllocations += Host().AudioAllocations();
        m_audioFrees += Host().AudioFrees();
    }
    void ExpectNothingAllocatedOnTheAudioThread()
    {
        // In a build without a working counter the totals carry no information, so the check is
        // passed over and the rest of the test still counts.
        if (!AllocationCounter::IsAvailable())
            return;
        EXPECT_EQ(0, m_audioAllocations);
        EXPECT_EQ(0, m_audioFrees);
    }

    void Post(MT type, int engine, int pad, int layer, int pattern, int track, int step, const Values& values = {},
              bool fromBinding = false)
    {
        // The message is borrowed from the port, filled in completely, posted, and then let go of
        // with Release. The order matters: after the Release this side has no reference left, so
        // the message must not be touched again.
        Message* message = m_port->GetAllocatableMessageOfClass<Message>();
        message->SetMessageType(type);
        message->SetIndicies(engine, pad, layer, pattern, track, step);
        // All three values are written even when the caller gave fewer, so nothing left in a
        // message from an earlier use can reach the handler.
        message->GetValue0() = values.v0;
        message->GetValue1() = values.v1;
        message->GetValue2() = values.v2;
        message->SetFromBinding(fromBinding);
        m_port->PostMessageToSynth(message);
        message->Release();
    }

    // Posts, renders a block, ticks: the replies of that one message.
    std::vector<Reply> Run(MT type, int engine, int pad, int layer, int pattern, int track, int step,
                           const Values& values = {}, bool fromBinding = false)
    {
        // The tick, block and tick carry out and deliver whatever is still under way, and the
        // clear then drops it. Without them a late reply to an earlier message would be returned
        // as a reply to this one.
        Tick();
        Block();
        Tick();
        m_recorder.replies.clear();
        Post(type, engine, pad, layer, pattern, track, step, values, fromBinding);
        // One block and one tick cover a single round trip. Work that needs an answer from the
        // editor side, such as effect copies for a pasted engine, needs a further block and is not
        // finished when Run returns; tests of that kind use Post, Block and Tick themselves.
        Block();
        Tick();
        return m_recorder.replies;
    }
    std::vector<Reply> RunEngine(MT type, int engine, const Values& values = {})
    {
        // Only the engine is addressed; -1 in the other five places means that no pad, layer,
        // pattern, track or step is named.
        return Run(type, engine, -1, -1, -1, -1, -1, values);
    }

    // The reply types in order, without the mixer's mute and solo pairs that
    // every recomputation sends.
    static std::vector<MT> Types(const std::vector<Reply>& replies)
    {
        // Order and repeats are kept, so comparing the result with a V checks the exact sequence
        // of replies and not just which types occurred.
        std::vector<MT> types;
        for (const Reply& reply : replies)
            if (reply.type != MessageType::e_updateEngineMuteSoloState)
                types.push_back(reply.type);
        return types;
    }
    static int CountOf(const std::vector<Reply>& replies, MT type)
    {
        return static_cast<int>(
            std::count_if(replies.begin(), replies.end(), [type](const Reply& r) { return r.type == type; }));
    }

    // These accessors dereference what they are given back without a check, so they are for
    // indices known to exist: engines 0 to 7 and pattern slots 0 to 23 in these tests.
    // Out-of-range indices are tested through messages instead.
    Engine& EngineAt(int e) { return *m_kriel->GetEngine(e); }
    StepPattern& PatternAt(int e, int slot) { return *m_kriel->GetEngine(e)->GetPattern(static_cast<unsigned>(slot)); }
    Step& StepAt(int e, int slot, int step)
    {
        // Steps are reached through track 0, the one track these tests edit. The pointer is looked
        // up anew on each call, which matters because a delivered pattern replaces the step array
        // behind it.
        return *PatternAt(e, slot).GetMutableTrack(0)->GetMutablePointerToStep(static_cast<unsigned>(step));
    }

    static SValue Object(VObject* object)
    {
        // Takes over the caller's reference: the SValue holds the object, then the creator's
        // reference is released, so Object(new X) needs no further cleaning up. The object must
        // not be null, and a test that wants to use it afterwards has to Retain it first, as the
        // MIDI learn test does.
        SValue value(object);
        object->Release();
        return value;
    }

    // Used both to start the host and to render, so the blocks have the size that the instrument
    // was told to expect.
    static constexpr int kBlock = 128;
    Kriel* m_kriel = nullptr;
    MessagePort* m_port = nullptr;
    Recorder m_recorder;
    long m_audioAllocations = 0;
    long m_audioFrees = 0;
};

using V = std::vector<MT>;
// The reply that closes many of the expected sequences below. An engine row may send it even when
// the value was refused, so its presence alone does not show that the model changed.
constexpr MT kMixer = MessageType::e_updateEngineMixer;

} // namespace

// First in the program: reading a binding document after the library has
// been shut down and started again in the same process touches a class
// record of the earlier start.
TEST_F(Handlers, BindingsAddressingNothingChangeNothingWhenFired)
{
    // Prototypes naming engine 99, effect slot 7, macro 5 and host parameter
    // 40, saved as a binding document and read back into the live map.
    BindingMap& live = *m_kriel->GetBindingMap();
    Binding engine = bindingtest::MakeBinding(MessageType::e_setEngineGain, 99, "Gain", "Gain");
    Binding slot = bindingtest::MakeBinding(MessageType::e_setFXLevel, 1, "FX", "Level", 1);
    // An effect row carries its slot in value 0. A chain has slots 0 to 2, so slot 7 addresses
    // nothing although the engine index 1 is valid.
    slot.GetMessagePrototype()->GetValue0().SetValueToInt(7);
    Binding macro = bindingtest::MakeBinding(MessageType::e_setEngineSourceValue, 1, "Macro", "Value", 0);
    // A macro row carries the new value in value 0 and the macro's index in value 1. Index 5 is
    // beyond macros 0 to 3.
    macro.GetMessagePrototype()->GetValue1().SetValueToInt(5);
    Binding host = bindingtest::MakeBinding(MessageType::e_bindToVSTParameter, -1, "Host", "Bind", 1, 40);
    BindingMap written(m_port, nullptr);
    written.AddHostBinding(0, engine);
    written.AddHostBinding(1, slot);
    written.AddMIDICCBinding(0, 20, macro);
    written.AddMIDICCBinding(0, 21, host);
    const std::string document = bindingtest::SaveDocument(written);
    ASSERT_TRUE(bindingtest::LoadDocument(live, document));
    live.InstallLoadedBindings();
    BindingMap::BindingArray loaded;
    live.CopyBindings(loaded);
    // Checks that all four bindings came through the saving, loading and installing. If one were
    // missing, firing it would change nothing for the wrong reason and the test would still pass.
    ASSERT_EQ(4u, loaded.size());

    // A learn target waits, so a bind to host parameter 40 would act.
    Binding* learn = new Binding(bindingtest::MakeBinding(MessageType::e_setEnginePan, 1, "Pan", "Pan"));
    Run(MessageType::e_setTargetLearnBinding, -1, -1, -1, -1, -1, -1, {Object(learn)});

    // For each engine one gain, four macro values and three effect levels, so 8 x 8 numbers and
    // the master gain, 65 in all. They can be compared exactly, since none of them is meant to be
    // written between the two snapshots.
    auto snapshot = [&] {
        std::vector<float> values;
        for (int e = 0; e < 8; ++e) {
            values.push_back(EngineAt(e).GetGain());
            for (unsigned c = 0; c < 4; ++c)
                values.push_back(EngineAt(e).GetControlValue(c));
            for (unsigned s = 0; s < 3; ++s)
                values.push_back(EngineAt(e).GetEffectChain().GetEffect(s)->GetLevel());
        }
        values.push_back(m_kriel->GetMasterChannel()->GetGain());
        return values;
    };
    Block();
    Tick();
    // The installed bindings are counted after the learn target has been set, so the later
    // comparison shows only what firing the bindings added.
    BindingMap::BindingArray installed;
    live.CopyBindings(installed);
    const std::vector<float> before = snapshot();
    // Host parameters 0 and 1 and controllers 20 and 21 are the places the four bindings were
    // stored under above. Each is driven at both ends and in the middle, and the block that
    // follows carries out whatever messages this posted.
    for (float value : {0.0f, 0.5f, 1.0f}) {
        live.ProcessHostAutomation(0, value);
        live.ProcessHostAutomation(1, value);
        live.ProcessMIDICC(0, 20, value);
        live.ProcessMIDICC(0, 21, value);
        Block();
        Tick();
    }
    EXPECT_EQ(before, snapshot());
    // The array is reused, so it is emptied first; the count then does not depend on whether
    // CopyBindings appends or replaces.
    loaded.clear();
    live.CopyBindings(loaded);
    EXPECT_EQ(installed.size(), loaded.size()) << "no binding was added for host parameter 40";
    // The totals were not zeroed in this test, so this covers each Block since SetUp, the learn
    // message included.
    ExpectNothingAllocatedOnTheAudioThread();
}

// ---------------------------------------------------------------- clipboard

TEST_F(Handlers, ClipboardRingsReplaceReleaseAndRefuse)
{
    Clipboard& clipboard = *m_kriel->GetClipboard();
    Engine* first = Engine::New();
    Engine* second = Engine::New();
    // The retain counts show who holds an engine. New gives the test one reference and the push
    // adds the ring's, which makes 2. When the second engine is pushed at the same index, the
    // first falls back to 1, the test's own.
    ASSERT_TRUE(clipboard.PushLoadingEngine(first, 3));
    EXPECT_EQ(2u, first->RetainCount());
    ASSERT_TRUE(clipboard.PushLoadingEngine(second, 3));
    EXPECT_EQ(1u, first->RetainCount()) << "the waiting engine is released by the push that replaces it";
    // A false result does not mean that nothing happened here: the null push reports failure and
    // still takes the second engine out of the ring, so its count goes from 2 to 1.
    EXPECT_FALSE(clipboard.PushLoadingEngine(nullptr, 3));
    EXPECT_EQ(1u, second->RetainCount()) << "a null push empties the ring";
    // The out-pointer is preset to a known engine, so a pop that fails but still writes to it
    // would be noticed. A caller must go by the returned bool, not by the pointer.
    Engine* out = first;
    EXPECT_FALSE(clipboard.PopLoadingEngine(&out, 3));
    EXPECT_EQ(first, out) << "an empty ring leaves the out-pointer as it was";
    // The engine rings are numbered 0 to 7. The indices just below and just above that range and
    // one far beyond it must be refused without reaching a ring.
    for (int index : {-1, 8, 32767})
        EXPECT_FALSE(clipboard.PushLoadingEngine(first, index)) << index;
    GraphEngine* graph = GraphEngine::New();
    EXPECT_FALSE(clipboard.PushLoadingGraphEngine(graph, 4));
    EXPECT_FALSE(clipboard.PushLoadingGraphEngine(graph, -1));
    EXPECT_TRUE(clipboard.PushLoadingGraphEngine(graph, 3));
    GraphEngine* popped = nullptr;
    EXPECT_FALSE(clipboard.PopLoadingGraphEngine(&popped, 4));
    // Graph engines have rings 0 to 3. Pop passes the ring's reference to the caller, so the
    // popped pointer and the created one each need their own Release although they are the same
    // object.
    EXPECT_TRUE(clipboard.PopLoadingGraphEngine(&popped, 3));
    EXPECT_EQ(graph, popped);
    popped->Release();
    graph->Release();
    first->Release();
    second->Release();
}

TEST_F(Handlers, ClipboardCopiesReuseTheirObjectAndKitLoadsKeepOnlyTheLast)
{
    Clipboard& clipboard = *m_kriel->GetClipboard();
    ASSERT_TRUE(clipboard.CopyEngine(EngineAt(1), 1, m_kriel->GetSongInfo()));
    Engine* held = nullptr;
    // The copy is popped to learn its address and pushed straight back, because the second
    // CopyEngine is to find it waiting in the ring. Each Pop leaves the test with a reference of
    // its own, and the two Releases further down balance them.
    ASSERT_TRUE(clipboard.m_engineCopy.Pop(&held));
    ASSERT_TRUE(clipboard.m_engineCopy.Push(held));
    EngineAt(2).SetName("Second");
    ASSERT_TRUE(clipboard.CopyEngine(EngineAt(2), 2, m_kriel->GetSongInfo()));
    Engine* again = nullptr;
    ASSERT_TRUE(clipboard.m_engineCopy.Pop(&again));
    EXPECT_EQ(held, again) << "the second copy is made into the first copy's object";
    EXPECT_STREQ("Second", again->GetName().GetString());
    ASSERT_TRUE(clipboard.m_engineCopy.Push(again));
    held->Release();
    again->Release();

    // Two kits pushed before the audio thread takes either.
    std::vector<Engine*> kits[2];
    MasterChannel* masters[2];
    // Each kit is one master and eight engines. The second pass pushes into the same rings while
    // the first kit still waits there, as when two kits are loaded before a block is rendered.
    for (int k = 0; k < 2; ++k) {
        masters[k] = MasterChannel::New();
        ASSERT_TRUE(clipboard.PushLoadingMaster(masters[k]));
        for (int e = 0; e < 8; ++e) {
            kits[k].push_back(Engine::New());
            ASSERT_TRUE(clipboard.PushLoadingEngine(kits[k].back(), e));
        }
    }
    // The first master is down to the test's reference, while the second has the ring's as well.
    // The loop below checks the same for the engines and pops each ring to see that the later kit
    // is the one waiting.
    EXPECT_EQ(1u, masters[0]->RetainCount());
    EXPECT_EQ(2u, masters[1]->RetainCount());
    for (int e = 0; e < 8; ++e) {
        EXPECT_EQ(1u, kits[0][e]->RetainCount()) << e;
        Engine* waiting = nullptr;
        ASSERT_TRUE(clipboard.PopLoadingEngine(&waiting, e));
        EXPECT_EQ(kits[1][e], waiting);
        waiting->Release();
    }
    for (int k = 0; k < 2; ++k) {
        masters[k]->Release();
        for (Engine* engine : kits[k])
            engine->Release();
    }
}

// ---------------------------------------------------------------- engines

TEST_F(Handlers, EngineRowsChangeTheModelAndReplyAsTheTableSays)
{
    Engine& engine = EngineAt(3);
    engine.SetTempoNumerator(4);
    // Starting from a known 4, the numerators 0 and 17 are refused and 16 is taken, so 16 is the
    // highest value accepted. The refused 0 is still answered with the multiplier reply, which
    // gives the editor a cue to show the kept value.
    EXPECT_EQ(V{MessageType::e_updateEngineMultiplier}, Types(RunEngine(MessageType::e_setEngineTempoNum, 3, {SValue(0)})));
    EXPECT_EQ(4u, engine.GetTempoNumerator());
    RunEngine(MessageType::e_setEngineTempoNum, 3, {SValue(17)});
    EXPECT_EQ(4u, engine.GetTempoNumerator());
    RunEngine(MessageType::e_setEngineTempoNum, 3, {SValue(16)});
    EXPECT_EQ(16u, engine.GetTempoNumerator());

    // A gain outside 0 to 1 is clamped, not refused: 1.5 becomes 1.0 and -0.2 becomes 0.0. The
    // results are exact limits, so they can be compared without a tolerance.
    EXPECT_EQ(V{kMixer}, Types(RunEngine(MessageType::e_setEngineGain, 3, {SValue(1.5f)})));
    EXPECT_EQ(1.0f, engine.GetGain());
    RunEngine(MessageType::e_setEngineGain, 3, {SValue(-0.2f)});
    EXPECT_EQ(0.0f, engine.GetGain());

    engine.SetName("Kept");
    // A name row without a FixedString in value 0, be it a float or another object, leaves the
    // name alone and sends only the closing mixer reply. The extra selected-pattern reply appears
    // only when the name was really set.
    EXPECT_EQ(V{kMixer}, Types(RunEngine(MessageType::e_setEngineName, 3, {SValue(0.5f)})));
    EXPECT_EQ(V{kMixer}, Types(RunEngine(MessageType::e_setEngineName, 3, {Object(new VRange(1, 2))})))
        << "an object of another class counts as none";
    EXPECT_STREQ("Kept", engine.GetName().GetString());
    // The additional parentheses around V{...} are needed: braces do not protect a comma from the
    // preprocessor, so without them the macro would see too many arguments.
    EXPECT_EQ((V{MessageType::e_updateSelectedPatternChanged, kMixer}),
              Types(RunEngine(MessageType::e_setEngineName, 3, {Object(new FixedString("Renamed"))})));
    EXPECT_STREQ("Renamed", engine.GetName().GetString());

    // The row carries the parameter index, the modulation source and the value, in that order.
    // Index 23 is read back below as e_filterCutoff, so a change in the order of that enum would
    // show up here.
    auto replies = RunEngine(MessageType::e_setEngineParameter, 3, {SValue(23), SValue(2), SValue(0.25f)});
    EXPECT_EQ(V{MessageType::e_updateEngineParameter}, Types(replies)) << "no tail";
    EXPECT_EQ(0.25f, engine.GetEngineParameter(Engine::e_filterCutoff, static_cast<Defines::EModulationSources>(2)));
    EXPECT_EQ(V{MessageType::e_updateEngineInputTransformer},
              Types(RunEngine(MessageType::e_setEngineIPTRate, 3, {SValue(0.7f)})));
    EXPECT_FLOAT_EQ(0.7f, engine.GetTransformerRate());

    EXPECT_EQ(V{kMixer}, Types(RunEngine(MessageType::e_lockAllPads, 3)));
    EXPECT_EQ(V{kMixer}, Types(RunEngine(MessageType::e_setEngineMode, 3)));
    // An engine that does not exist gets no reply at all, unlike an existing engine given a bad
    // value, which still sends the mixer reply.
    EXPECT_TRUE(RunEngine(MessageType::e_setEngineGain, 8, {SValue(0.3f)}).empty()) << "no engine, no reply";
    EXPECT_TRUE(RunEngine(MessageType::e_setEngineGain, -1, {SValue(0.3f)}).empty());

    // -2 is the current engine.
    Run(MessageType::e_selectEngine, 5, -1, -1, -1, -1, -1);
    // The selection was carried out in an earlier block, inside the Run above, so -2 already
    // stands for engine 5 when this message is handled.
    RunEngine(MessageType::e_setEnginePan, -2, {SValue(0.125f)});
    EXPECT_EQ(0.125f, EngineAt(5).GetPan());
}

TEST_F(Handlers, EngineValuesOutsideTheirArraysChangeNothing)
{
    Engine& engine = EngineAt(2);
    // The state is noted before the bad rows are sent, so it can be compared exactly afterwards.
    const float cutoff = engine.GetEngineParameter(Engine::e_filterCutoff, ModulationSources::e_actual);
    const bool lfo0 = engine.RetriggersLFO(0), lfo1 = engine.RetriggersLFO(1);
    struct Case
    {
        MT type;
        Values values;
    };
    // Each row names something beyond its array or range: a parameter, a source, a macro, an LFO,
    // or a step count outside 1 to 32. The place of the index differs by type: source values carry
    // it in value 1 after the new value, while the polar mode carries it in value 0.
    const Case cases[] = {
        {MessageType::e_setEngineParameter, {SValue(55), SValue(0), SValue(0.5f)}},
        {MessageType::e_setEngineParameter, {SValue(-1), SValue(0), SValue(0.5f)}},
        {MessageType::e_setEngineParameter, {SValue(23), SValue(21), SValue(0.5f)}},
        {MessageType::e_setEngineSourceValue, {SValue(0.5f), SValue(4)}},
        {MessageType::e_setEngineSourceValue, {SValue(0.5f), SValue(-1)}},
        {MessageType::e_setEngineSourceName, {Object(new FixedString("X")), SValue(4)}},
        {MessageType::e_setEngineLFOTrigger, {SValue(false), SValue(2)}},
        {MessageType::e_setModSourcePolarMode, {SValue(21), SValue(false)}},
        {MessageType::e_removeModFromParameter, {SValue(55), SValue(-1)}},
        {MessageType::e_removeModDestinations, {SValue(22)}},
        {MessageType::e_setGraphStepCount, {SValue(0)}},
        {MessageType::e_setGraphStepCount, {SValue(33)}},
    };
    for (const Case& c : cases) {
        // Pattern 0 is named for the sake of the graph rows, which need a slot. With a valid
        // engine and slot, the refusal can come only from the values.
        const auto replies = Run(c.type, 2, -1, -1, 0, -1, -1, c.values);
        // Only the general mixer and mute and solo notices are allowed. A reply of a row's own
        // type would tell the editor that something had changed.
        for (const Reply& reply : replies)
            EXPECT_TRUE(reply.type == kMixer || reply.type == MessageType::e_updateEngineMuteSoloState)
                << MessageType::kMessageTypeStrings[c.type] << " replied "
                << MessageType::kMessageTypeStrings[reply.type];
    }
    EXPECT_EQ(cutoff, engine.GetEngineParameter(Engine::e_filterCutoff, ModulationSources::e_actual));
    EXPECT_EQ(lfo0, engine.RetriggersLFO(0));
    EXPECT_EQ(lfo1, engine.RetriggersLFO(1));
    for (unsigned c = 0; c < 4; ++c)
        EXPECT_STRNE("X", engine.GetControlName(c).GetString());
    EXPECT_EQ(32, m_kriel->GetGraphEngine(2)->GetPattern(0)->GetNumberOfSteps());
    // The count 12 is valid, but RunEngine names no pattern, so it must not land in slot 0. The
    // same count sent to slot 4 does take effect, which shows that the row works when it is
    // properly addressed.
    RunEngine(MessageType::e_setGraphStepCount, 2, {SValue(12)});
    EXPECT_EQ(32, m_kriel->GetGraphEngine(2)->GetPattern(0)->GetNumberOfSteps()) << "pattern -1 is no slot";
    Run(MessageType::e_setGraphStepCount, 2, -1, -1, 4, -1, -1, {SValue(12)});
    EXPECT_EQ(12, m_kriel->GetGraphEngine(2)->GetPattern(4)->GetNumberOfSteps());
    // Graph rows name graph engines 0..3 only.
    EXPECT_EQ(V{kMixer}, Types(Run(MessageType::e_setGraphStepCount, 6, -1, -1, 4, -1, -1, {SValue(12)})));
}

TEST_F(Handlers, SwingTemplatePasteAndResetOfEngines)
{
    SwingTemplate* swing = SwingTemplate::New();
    const auto replies = RunEngine(MessageType::e_setEngineSwingTemplate, 1, {Object(swing)});
    // A new swing template is reported for more than its own engine: one mixer reply for each of
    // the eight, then the closing one for engine 1, nine in all.
    std::vector<int> mixerEngines;
    for (const Reply& reply : replies)
        if (reply.type == kMixer)
            mixerEngines.push_back(reply.engine);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 1}), mixerEngines);

    // Paste: nothing on the clipboard, then one engine pasted twice.
    EXPECT_EQ(V{kMixer}, Types(RunEngine(MessageType::e_pasteEngine, 4)));
    Clipboard& clipboard = *m_kriel->GetClipboard();
    EngineAt(6).SetGain(0.25f);
    EngineAt(6).SetChokeGroup(3);
    ASSERT_TRUE(clipboard.CopyEngine(EngineAt(6), 6, m_kriel->GetSongInfo()));
    // Pasting the same copy into two engines shows that a paste does not use it up. Gain and choke
    // group were set to unusual values on engine 6 so that they can be recognised in engines 4 and
    // 5.
    for (int e : {4, 5}) {
        EXPECT_EQ((V{MessageType::e_updateSelectedPatternChanged, kMixer}),
                  Types(RunEngine(MessageType::e_pasteEngine, e)));
        EXPECT_EQ(0.25f, EngineAt(e).GetGain()) << e;
        EXPECT_EQ(3, EngineAt(e).GetChokeGroup()) << e;
        EXPECT_EQ(1, clipboard.m_engineCopy.UsedCount()) << "the clipboard keeps its engine";
    }

    // Reset keeps the playback state.
    Engine& engine = EngineAt(7);
    // The current pattern and the pattern power belong to the playback and must survive, while the
    // choke group belongs to the sound and must go back to 0. All three are set away from their
    // starting values so that either mistake shows.
    engine.GetEngineState().SetCurrentPattern(9);
    engine.GetEngineState().SetPatternPower(false);
    engine.SetChokeGroup(5);
    const auto reset = RunEngine(MessageType::e_resetEngine, 7);
    EXPECT_EQ(0, engine.GetChokeGroup());
    // The reset pitch is the default put on the 127-step grid, as a new engine's is.
    const float pitch = Engine::GetParameterDefaultValue(Engine::e_pitch);
    // A guard for the next check, which could not tell a rounded pitch from an unrounded one if
    // the default already lay on the grid. For example, 0.5 times 127 is 63.5, which rounds to 64,
    // and 64 / 127 is about 0.504.
    EXPECT_NE(std::round(pitch * 127.0f) / 127.0f, pitch) << "the default lies between two steps";
    EXPECT_EQ(std::round(pitch * 127.0f) / 127.0f,
              engine.GetEngineParameter(Engine::e_pitch, ModulationSources::e_actual));
    EXPECT_EQ(9, engine.GetEngineState().GetCurrentPattern());
    EXPECT_FALSE(engine.GetEngineState().IsPatternPowerOn());
    const V expected{MessageType::e_updatePattern,
                     MessageType::e_updateSelectedEngineChanged,
                     MessageType::e_updateSelectedPadChanged,
                     MessageType::e_updateSelectedPatternChanged,
                     MessageType::e_updateEnginePatternPowerChanged,
                     kMixer};
    // Six replies are expected and a seventh may stand in front. It is dropped only when there is
    // exactly one too many, so a missing e_updatePattern of the reset itself is not hidden.
    V types = Types(reset);
    // The once-per-block pattern notice may come first.
    if (!types.empty() && types.front() == MessageType::e_updatePattern && types.size() == expected.size() + 1)
        types.erase(types.begin());
    EXPECT_EQ(expected, types);
}

TEST_F(Handlers, LoadsTakeOnlyTheirOwnClass)
{
    Clipboard& clipboard = *m_kriel->GetClipboard();
    Engine* drum = Engine::New();
    drum->Initialize(2, nullptr);
    drum->SetName("Loaded");
    ASSERT_TRUE(clipboard.PushLoadingEngine(drum, 2));
    // The row carries no object: the engine waits in the clipboard ring of its index, and the
    // message only tells the audio side to fetch it. Push must therefore come before the message.
    const auto replies = RunEngine(MessageType::e_loadEngine, 2);
    EXPECT_STREQ("Loaded", EngineAt(2).GetName().GetString());
    EXPECT_EQ((V{MessageType::e_updateAllPads, kMixer, MessageType::e_updateSelectedPatternChanged,
                 MessageType::e_updateEnginePatternPowerChanged, MessageType::e_updateSelectedPatternChanged,
                 MessageType::e_updateEngineSwing, kMixer}),
              Types(replies));
    // The replies were delivered in Run's tick. This further tick lets the editor side drop the
    // handed-back engine, after which the single reference left is the test's own.
    Tick();
    EXPECT_EQ(1u, drum->RetainCount()) << "the loaded engine went back to the editor side";
    drum->Release();

    // A graph engine in a drum ring is handed back unused.
    GraphEngine* stray = GraphEngine::New();
    stray->SetName("Graph");
    // A GraphEngine can be passed as an Engine pointer, so the ring accepts it and the compiler
    // does not object. The class has to be told apart when the load is carried out, and the live
    // drum keeps its name.
    ASSERT_TRUE(clipboard.PushLoadingEngine(stray, 2));
    EXPECT_EQ(V{kMixer}, Types(RunEngine(MessageType::e_loadEngine, 2)));
    EXPECT_STREQ("Loaded", EngineAt(2).GetName().GetString());
    Tick();
    EXPECT_EQ(1u, stray->RetainCount());
    stray->Release();

    GraphEngine* graph = GraphEngine::New();
    graph->GetPattern(3)->SetNumberOfSteps(7, false);
    ASSERT_TRUE(clipboard.PushLoadingGraphEngine(graph, 1));
    EXPECT_EQ((V{MessageType::e_updateGraphTrack, kMixer}), Types(RunEngine(MessageType::e_loadGraphEngine, 1)));
    EXPECT_EQ(7, m_kriel->GetGraphEngine(1)->GetPattern(3)->GetNumberOfSteps());
    graph->Release();
}

// ---------------------------------------------------------------- effects, master, bindings

TEST_F(Handlers, EffectSlotsSwapMoveAndTakeParameters)
{
    EffectChain& chain = EngineAt(1).GetEffectChain();
    for (unsigned s = 0; s < 3; ++s)
        chain.GetEffect(s)->SetEffectType(Effect::e_delay, m_kriel->GetSongInfo(), true);
    // Moving a slot onto itself changes no order, and one parameter reply is sent in place of the
    // chain and effect replies of a real move.
    EXPECT_EQ(V{MessageType::e_updateEffectParameter},
              Types(Run(MessageType::e_swapFXSlots, 1, -1, -1, -1, -1, -1, {SValue(1), SValue(1)})));

    // A host binding on slot 0 of this chain follows the slot.
    Binding binding = bindingtest::MakeBinding(MessageType::e_setFXLevel, 1, "Level", "Level");
    binding.GetMessagePrototype()->GetValue0().SetValueToInt(0);
    m_kriel->GetBindingMap()->AddHostBinding(5, binding);
    Effect* before[3] = {chain.GetEffect(0), chain.GetEffect(1), chain.GetEffect(2)};
    int layout[3];
    // The layout gives, for each new place k, the slot its effect came from, which is why the loop
    // below compares slot k with before[layout[k]]. The pointers were noted first because the move
    // reorders the same effects and makes no copies.
    EffectChain::GetLayoutWhenEffectIsMoved(0, 2, layout);
    const auto replies = Run(MessageType::e_swapFXSlots, 1, -1, -1, -1, -1, -1, {SValue(0), SValue(2)});
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(before[layout[k]], chain.GetEffect(static_cast<unsigned>(k))) << k;
    EXPECT_EQ((V{MessageType::e_updateEffectChain, MessageType::e_updateEffect, MessageType::e_updateEffect,
                 MessageType::e_updateBindingChanged, MessageType::e_updateEffectChain}),
              Types(replies));
    // Both ends of the move are announced, each with its slot in value 0, so an editor can redraw
    // the two slots concerned.
    EXPECT_EQ(0, replies[1].int0);
    EXPECT_EQ(2, replies[2].int0);
    BindingMap::BindingArray bindings;
    m_kriel->GetBindingMap()->CopyBindings(bindings);
    ASSERT_EQ(1u, bindings.size());
    EXPECT_EQ(2, bindings[0].GetMessagePrototype()->GetValue0().ValueAsInt()) << "the binding's slot moved";

    // Cell 22 is parameter 1, source 1: a depth, nothing pushed. Cell 21
    // while stopped is parameter 1's base value, pushed at once.
    Effect& effect = *chain.GetEffect(0);
    const int port = static_cast<int>(Effect::GetEffectParameterIndexFromLayerParameterIndex(effect.GetEffectType(), 1));
    const float pushed = effect.GetNodeAdaptor().GetParameter(port);
    // A cell number counts 21 sources to each parameter: 22 is 1 x 21 + 1, parameter 1 and source
    // 1, and 21 is 1 x 21 + 0, the base value of parameter 1.
    Run(MessageType::e_setFXParameter, 1, -1, -1, -1, -1, -1, {SValue(0), SValue(22), SValue(0.75f)});
    EXPECT_EQ(0.75f, effect.GetParameter(1, static_cast<ModulationSources::EModulationSources>(1)));
    EXPECT_EQ(pushed, effect.GetNodeAdaptor().GetParameter(port));
    // The target is chosen to differ from what the node holds now, 0 if that is 1 and otherwise 1.
    // A value that happened to be there already would make the check below pass without a push.
    const float target = pushed == 1.0f ? 0.0f : 1.0f;
    Run(MessageType::e_setFXParameter, 1, -1, -1, -1, -1, -1, {SValue(0), SValue(21), SValue(target)});
    EXPECT_EQ(target, effect.GetParameter(1, ModulationSources::e_actual));
    ASSERT_NE(nullptr, effect.GetNodeAdaptor().GetParameterPort(port)) << "every library start registers the modules";
    EXPECT_EQ(target, effect.GetNodeAdaptor().GetParameter(port));

    // Slots and cells outside their arrays reach nothing.
    const float level = effect.GetLevel();
    EXPECT_TRUE(Run(MessageType::e_setFXLevel, 1, -1, -1, -1, -1, -1, {SValue(3), SValue(0.1f)}).empty());
    // Each refused row has one index just past its array, such as source 21 or slot 3, and an
    // effect row refused in this way sends no closing reply.
    EXPECT_TRUE(Run(MessageType::e_setFXParameter, 1, -1, -1, -1, -1, -1, {SValue(0), SValue(126), SValue(0.1f)}).empty());
    EXPECT_TRUE(Run(MessageType::e_setFXMix, 1, -1, -1, -1, -1, -1, {SValue(0), SValue(0.1f), SValue(21)}).empty());
    EXPECT_TRUE(Run(MessageType::e_swapFXSlots, 1, -1, -1, -1, -1, -1, {SValue(0), SValue(3)}).empty());
    EXPECT_TRUE(Run(MessageType::e_setFXLevel, 1, 0, -1, -1, -1, -1, {SValue(0), SValue(0.1f)}).empty())
        << "a pad names no chain";
    EXPECT_EQ(level, effect.GetLevel());
}

TEST_F(Handlers, MasterGainAndTheHostEcho)
{
    const auto gain = Run(MessageType::e_setMasterChannelGain, -1, -1, -1, -1, -1, -1, {SValue(1.4f)});
    // The model clamps 1.4 to 1.0 while the reply repeats the 1.4, so an editor must not take this
    // reply as the stored gain.
    EXPECT_EQ(1.0f, m_kriel->GetMasterChannel()->GetGain());
    ASSERT_EQ(V{MessageType::e_updateMasterGain}, Types(gain));
    EXPECT_FLOAT_EQ(1.4f, gain[0].float0) << "the editor hears the value it sent";

    EXPECT_TRUE(Run(MessageType::e_bindToVSTParameter, -1, -1, -1, -1, -1, -1, {SValue(4)}).empty())
        << "no learn target";

    // Learn: the target binding, then the host parameter it binds to.
    Binding* learn = new Binding(bindingtest::MakeBinding(MessageType::e_setEngineGain, 2, "Gain", "Gain"));
    // Learning takes two messages: the first leaves a binding waiting, the second names the host
    // parameter in value 0 and completes it. Without the first, the second does nothing, as
    // checked just above.
    Run(MessageType::e_setTargetLearnBinding, -1, -1, -1, -1, -1, -1, {Object(learn)});
    const auto bound = Run(MessageType::e_bindToVSTParameter, -1, -1, -1, -1, -1, -1, {SValue(4)});
    EXPECT_EQ((V{MessageType::e_updateBindingChanged, MessageType::e_updateParameterNameChanged,
                 MessageType::e_updateHostParameters}),
              Types(bound));
    char name[64] = {};
    m_kriel->GetBindingMap()->GetHostParameterName(4, name);
    EXPECT_STREQ("Gain", name);

    // The calls are counted from here. The first message is marked as coming from a binding and
    // adds none; the second is not marked and brings the count to 1. Echoing the marked one would
    // report a change back towards where it may have come from.
    Host().ClearCalls();
    Run(MessageType::e_setEngineGain, 2, -1, -1, -1, -1, -1, {SValue(0.5f)}, true);
    EXPECT_EQ(0u, Host().CountOf(audioMasterAutomate)) << "a binding's own message is not echoed";
    Run(MessageType::e_setEngineGain, 2, -1, -1, -1, -1, -1, {SValue(0.5f)});
    EXPECT_EQ(1u, Host().CountOf(audioMasterAutomate)) << "the editor's is";

    // Binding messages without their Binding, or with a host index outside
    // the 32 parameters, change nothing.
    EXPECT_TRUE(Run(MessageType::e_removeBinding, -1, -1, -1, -1, -1, -1, {Object(new FixedString("x"))}).empty());
    // A valid target is set waiting again, so that the refusal of host parameter 32, one past 0 to
    // 31, is due to the index alone. The target is then cleared, and the single binding left is
    // the one made for parameter 4.
    Binding* other = new Binding(bindingtest::MakeBinding(MessageType::e_setEnginePan, 1, "Pan", "Pan"));
    Run(MessageType::e_setTargetLearnBinding, -1, -1, -1, -1, -1, -1, {Object(other)});
    EXPECT_TRUE(Run(MessageType::e_bindToVSTParameter, -1, -1, -1, -1, -1, -1, {SValue(32)}).empty());
    Run(MessageType::e_clearTargetLearnBinding, -1, -1, -1, -1, -1, -1);
    BindingMap::BindingArray bindings;
    m_kriel->GetBindingMap()->CopyBindings(bindings);
    EXPECT_EQ(1u, bindings.size());
}

TEST_F(Handlers, AnEffectDeliveredWithoutPushIsSwitchedOn)
{
    // The effect starts out switched off, so being active at the end can only come from its
    // delivery.
    Effect* effect = Effect::New();
    effect->SetEffectType(Effect::e_delay, m_kriel->GetSongInfo(), true);
    effect->SetActive(false);
    EffectAllocationMessage* message = m_port->GetAllocatableMessageOfClass<EffectAllocationMessage>();
    message->SetIndicies(3, -1, -1, -1, -1, -1);
    message->SetEffect(effect);
    message->SetSlotIndex(2);
    message->SetPushFlag(false);
    // The effect to be replaced is retained beforehand. The chain lets go of it in the block, and
    // without this reference its count could not be read later.
    Effect* replaced = EngineAt(3).GetEffectChain().GetEffect(2);
    replaced->Retain();
    m_port->PostMessageToSynth(message);
    message->Release();
    m_recorder.replies.clear();
    Block();
    Tick();
    EXPECT_EQ(effect, EngineAt(3).GetEffectChain().GetEffect(2));
    EXPECT_TRUE(effect->IsActive());
    EXPECT_TRUE(effect->GetPushedActive());
    EXPECT_EQ((V{MessageType::e_updateEffect, MessageType::e_effectInserted}), Types(m_recorder.replies));
    Tick();
    EXPECT_EQ(1u, replaced->RetainCount()) << "the replaced effect went to the editor side";
    replaced->Release();
    effect->Release();

    // A request whose target is its source asks for nothing.
    const unsigned before = static_cast<unsigned>(m_port->GetEditorQueue()->UsedCount());
    // The effect is still held by slot 2 of engine 3 after the Release above, so it can be passed
    // here. Source and target being the same, no request may appear in the editor-bound queue.
    m_kriel->RequestEffectAllocation(1, effect, effect, 2, 3, -10, -10);
    EXPECT_EQ(before, static_cast<unsigned>(m_port->GetEditorQueue()->UsedCount()));
}

// ---------------------------------------------------------------- patterns

TEST_F(Handlers, SingleStepEditsAndTheirTrackChanges)
{
    // Edits are sent to the slot that is playing, because only a change to the current pattern is
    // announced with a track reply.
    const int S = EngineAt(2).GetEngineState().GetCurrentPattern();
    auto replies = Run(MessageType::e_setStepOn, 2, -1, -1, S, -1, 5, {SValue(0.8f)});
    EXPECT_TRUE(StepAt(2, S, 5).IsStepOn());
    EXPECT_FLOAT_EQ(0.8f, StepAt(2, S, 5).GetGraphStatus(Step::e_velocity));
    ASSERT_EQ(1, CountOf(replies, MessageType::e_updateTrack));
    // The message named no pad and no track, while the reply names pad 0 and track 0. The last two
    // values give the range to redraw: from step 5 up to but not including step 6, so the one step
    // edited.
    const Reply& track = replies[0];
    EXPECT_EQ(MessageType::e_updateTrack, track.type);
    EXPECT_EQ((std::vector<int>{2, 0, -1, S, 0, -1, -1, 5, 6}),
              (std::vector<int>{track.engine, track.pad, track.layer, track.pattern, track.track, track.step,
                                track.int0, track.int1, track.int2}));

    // Picks a slot that is certainly not the current one; the remainder keeps it within 0 to 23,
    // so 23 is followed by 0.
    const int other = (S + 1) % 24;
    replies = Run(MessageType::e_setStepOn, 2, -1, -1, other, -1, 5, {SValue(0.8f)});
    EXPECT_TRUE(StepAt(2, other, 5).IsStepOn());
    EXPECT_TRUE(replies.empty()) << "a slot that is not the current pattern is not redrawn";

    // Off on a selected step clears every selected step.
    for (int s : {1, 3, 7}) {
        StepAt(2, S, s).SetStepOn();
        StepAt(2, S, s).SetSelectedInEditor(true);
    }
    // The message names step 3 alone. Steps 1 and 7 are cleared with it because they share its
    // selection.
    Run(MessageType::e_setStepOff, 2, -1, -1, S, -1, 3);
    for (int s : {1, 3, 7})
        EXPECT_FALSE(StepAt(2, S, s).IsStepOn()) << s;

    // Velocity on a selected step moves every selected one, clamped.
    StepAt(2, S, 0).SetGraphStatus(Step::e_velocity, 0.5f);
    StepAt(2, S, 4).SetGraphStatus(Step::e_velocity, 0.8f);
    StepAt(2, S, 0).SetSelectedInEditor(true);
    StepAt(2, S, 4).SetSelectedInEditor(true);
    // The named step goes from 0.5 to 0.9, a move of +0.4. The same move is added to the other
    // selected steps, so step 4 would go from 0.8 to 1.2 and is held at 1.0.
    Run(MessageType::e_setStepVelocity, 2, -1, -1, S, -1, 0, {SValue(0.9f)});
    EXPECT_FLOAT_EQ(0.9f, StepAt(2, S, 0).GetGraphStatus(Step::e_velocity));
    EXPECT_FLOAT_EQ(1.0f, StepAt(2, S, 4).GetGraphStatus(Step::e_velocity));

    // A locked pattern keeps its steps and is still redrawn.
    PatternAt(2, S).SetLockState(true);
    replies = Run(MessageType::e_setStepOn, 2, -1, -1, S, -1, 9, {SValue(0.8f)});
    EXPECT_FALSE(StepAt(2, S, 9).IsStepOn());
    EXPECT_EQ(1, CountOf(replies, MessageType::e_updateTrack));
    PatternAt(2, S).SetLockState(false);

    // Steps outside the track, graph items outside the three, and an
    // engine given as -2 (the current one).
    PatternAt(2, S).SetNumberOfSteps(8, true);
    // With eight steps in use the valid indices are 0 to 7. Step 8 is the first one outside, even
    // though the pattern had more steps before.
    Run(MessageType::e_setStepOn, 2, -1, -1, S, -1, 8, {SValue(0.8f)});
    EXPECT_FALSE(StepAt(2, S, 8).IsStepOn());
    Run(MessageType::e_setStepGraphState, 2, -1, -1, S, -1, 2, {SValue(3), SValue(0.1f)});
    Run(MessageType::e_selectEngine, 2, -1, -1, -1, -1, -1);
    Run(MessageType::e_setStepOn, -2, -1, -1, S, -1, 6, {SValue(0.3f)});
    EXPECT_TRUE(StepAt(2, S, 6).IsStepOn());

    // A whole step restored from an undo, given as a Step object.
    Step* saved = Step::New();
    // The saved step differs from the one in the track both in being on and in its repeats, so the
    // check shows that the whole state was copied. The test must not use the pointer after Object
    // has taken its reference.
    saved->SetStepOn();
    saved->SetGraphStatus(Step::e_repeats, 0.75f);
    Run(MessageType::e_setStepState, 2, -1, -1, S, -1, 2, {Object(saved)});
    EXPECT_TRUE(StepAt(2, S, 2).IsStepOn());
    EXPECT_FLOAT_EQ(0.75f, StepAt(2, S, 2).GetGraphStatus(Step::e_repeats));
}

// A swap exchanges the two slots of every drum, names and steps, and makes
// no object on the audio thread.
TEST_F(Handlers, ASwapExchangesTheSlotsWithoutMakingObjects)
{
    PatternAt(3, 1).SetNameOfPattern(FixedString("verse"));
    PatternAt(3, 2).SetNameOfPattern(FixedString("chorus"));
    StepAt(3, 1, 4).SetStepOn();
    // The count of objects made on a forbidden thread is static and may not start at 0, so it is
    // compared before and after the swap.
    const unsigned violations = VObject::ForbiddenThreadViolationCount();
    Run(MessageType::e_swapPatterns, 0, -1, -1, 1, -1, -1, {SValue(2)});
    EXPECT_EQ(violations, VObject::ForbiddenThreadViolationCount());
    EXPECT_STREQ("chorus", PatternAt(3, 1).GetNameOfPattern().GetString());
    EXPECT_STREQ("verse", PatternAt(3, 2).GetNameOfPattern().GetString());
    // The length is checked as well as the text: "verse" has 5 characters and "chorus" 6, so a
    // swap that exchanged the text but not the stored length would be caught.
    EXPECT_EQ(5u, PatternAt(3, 2).GetNameOfPattern().GetLength());
    EXPECT_FALSE(StepAt(3, 1, 4).IsStepOn());
    EXPECT_TRUE(StepAt(3, 2, 4).IsStepOn());
}

TEST_F(Handlers, SlotEditsActAcrossTheKit)
{
    // The message names engine 4, yet the change must reach slot 6 of all eight engines, since a
    // pattern slot spans the kit.
    Run(MessageType::e_setPatternStepLength, 4, -1, -1, 6, -1, -1, {SValue(3)});
    for (int e = 0; e < 8; ++e)
        EXPECT_EQ(3, PatternAt(e, 6).GetResolution()) << e;

    // Each engine gets a different step, step e on engine e, so a move that mixed up the engines'
    // patterns would be seen. The emptied source slot is checked too.
    for (int e = 0; e < 8; ++e)
        StepAt(e, 0, e).SetStepOn();
    Run(MessageType::e_movePatternTo, 0, -1, -1, 0, -1, -1, {SValue(3)});
    for (int e = 0; e < 8; ++e) {
        EXPECT_TRUE(StepAt(e, 3, e).IsStepOn()) << e;
        EXPECT_FALSE(StepAt(e, 0, e).IsStepOn()) << e;
    }
    Run(MessageType::e_movePatternTo, 0, -1, -1, 3, -1, -1, {SValue(24)});
    Run(MessageType::e_movePatternTo, 0, -1, -1, 3, -1, -1, {SValue(3)});
    for (int e = 0; e < 8; ++e)
        EXPECT_TRUE(StepAt(e, 3, e).IsStepOn()) << "target 24 and a move onto itself keep the pattern: " << e;

    // Selections are cleared per engine; only current slots are redrawn.
    StepAt(1, 0, 2).SetSelectedInEditor(true);
    StepAt(5, 0, 2).SetSelectedInEditor(true);
    EngineAt(5).GetEngineState().SetCurrentPattern(7);
    const auto cleared = Run(MessageType::e_clearPatternSelections, 0, -1, -1, 0, -1, -1);
    EXPECT_FALSE(StepAt(5, 0, 2).IsSelectedInEditor());
    // Only engine 1 meets both conditions for a redraw: it had a selected step, and slot 0 is its
    // current pattern. Engine 5 had a selection but plays slot 7, and the other engines had no
    // selection.
    std::vector<int> redrawn;
    for (const Reply& reply : cleared)
        if (reply.type == MessageType::e_updateTrack)
            redrawn.push_back(reply.engine);
    EXPECT_EQ(std::vector<int>{1}, redrawn);

    // Slot 24 does nothing at all; paste with empty rings only notifies.
    EXPECT_TRUE(Run(MessageType::e_lockPattern, 0, -1, -1, 24, -1, -1).empty());
    // Slot 24 must be refused and not pulled back to the last valid slot, which would lock pattern
    // 23.
    EXPECT_FALSE(PatternAt(0, 23).IsObjectLocked());
    const V paste = Types(Run(MessageType::e_pastePattern, 0, -1, -1, 1, -1, -1));
    ASSERT_FALSE(paste.empty());
    EXPECT_EQ(MessageType::e_updatePatternStates, paste.front());

    // A track index other than 0, and a step count outside 1..32.
    Run(MessageType::e_lockTrack, 0, -1, -1, 0, 1, -1);
    // A lock sent to track 1 must not fall back to track 0, the pattern's own track.
    EXPECT_FALSE(PatternAt(0, 0).GetTrack(0)->IsObjectLocked());
    Run(MessageType::e_setPatternStepCount, 0, -1, -1, 0, -1, -1, {SValue(0)});
    EXPECT_EQ(32, PatternAt(0, 0).GetNumberOfSteps());
    Run(MessageType::e_setPatternStepCount, 0, -1, -1, 0, -1, -1, {SValue(12)});
    EXPECT_EQ(12, PatternAt(0, 0).GetNumberOfSteps());
}

TEST_F(Handlers, SelectingASlaveRestartSlotAnchorsItsTrigger)
{
    // The selected slot is put in the slave-restart mode on each engine, and the current step is
    // moved to 9, so that the return to step 0 on selection is visible.
    for (int e = 0; e < 8; ++e) {
        PatternAt(e, 5).SetSyncMode(StepPattern::e_syncSlaveRestart);
        EngineAt(e).GetEngineState().SetCurrentStep(9);
    }
    Run(MessageType::e_selectPattern, 0, -1, -1, 5, -1, -1);
    const EngineState& state = EngineAt(3).GetEngineState();
    EXPECT_EQ(5, state.GetCurrentPattern());
    EXPECT_EQ(0, state.GetCurrentStep());
    EXPECT_EQ(0, state.GetCurrentSwingStep());
    // The trigger position must be a whole number of pattern lengths. With a length of 8 quarter
    // notes, for example, a position of 16 leaves 0 and passes, while 17 leaves 1 and fails.
    const double length = PatternAt(3, 5).GetPatternLengthInQN();
    EXPECT_DOUBLE_EQ(0.0, std::fmod(state.GetPatternTriggerPPQPos(), length));
}

TEST_F(Handlers, APatternForALockedTargetGoesBackUnused)
{
    PatternAt(4, 2).SetLockState(true);
    // The address of the step array is kept to show that the locked pattern was not given another
    // one.
    StepArray* steps = PatternAt(4, 2).GetMutableTrack(0)->GetSteps();
    StepPattern* delivered = StepPattern::New();
    delivered->Initialize(nullptr, 0);
    delivered->AllocateSteps(32, nullptr);
    // The delivered pattern uses 16 of its 32 steps, so the live pattern's count of 32 further
    // down proves that nothing was taken over from it.
    delivered->SetNumberOfSteps(16, true);
    PatternAllocationMessage* message = m_port->GetAllocatableMessageOfClass<PatternAllocationMessage>();
    message->SetIndicies(4, -1, -1, 2, -1, -1);
    message->SetPattern(delivered);
    m_port->PostMessageToSynth(message);
    message->Release();
    Block();
    Tick();
    Tick();
    EXPECT_EQ(steps, PatternAt(4, 2).GetMutableTrack(0)->GetSteps());
    EXPECT_EQ(32, PatternAt(4, 2).GetNumberOfSteps());
    EXPECT_EQ(1u, delivered->RetainCount()) << "the delivered pattern went back to the editor side";
    delivered->Release();
}

// ---------------------------------------------------------------- the two hand-over roads

TEST_F(Handlers, APastedChainGetsItsEffectsFromTheEditorSide)
{
    Clipboard& clipboard = *m_kriel->GetClipboard();
    Engine& source = EngineAt(6);
    for (unsigned s = 0; s < 3; ++s)
        source.GetEffectChain().GetEffect(s)->SetEffectType(Effect::e_delay, m_kriel->GetSongInfo(), true);
    ASSERT_TRUE(clipboard.CopyEngine(source, 6, m_kriel->GetSongInfo()));
    Effect* old[3];
    for (unsigned s = 0; s < 3; ++s) {
        old[s] = EngineAt(0).GetEffectChain().GetEffect(s);
        old[s]->Retain();
    }
    Tick();
    // Posted without Run, because the paste needs two round trips. The first block copies the
    // engine and asks for effects, the tick makes the copies on the editor side, and the second
    // block installs them. The counts are zeroed after the preparation so that only this is
    // measured.
    Post(MessageType::e_pasteEngine, 0, -1, -1, -1, -1, -1);
    m_audioAllocations = m_audioFrees = 0;
    Block();
    Tick(); // the requests are answered
    Block(); // the copies are installed
    for (unsigned s = 0; s < 3; ++s) {
        Effect* now = EngineAt(0).GetEffectChain().GetEffect(s);
        // A new address with the source's effect type shows that the slot got another effect, not
        // the old one set to a new type.
        EXPECT_NE(old[s], now) << s;
        EXPECT_EQ(Effect::e_delay, now->GetEffectType()) << s;
    }
    Tick();
    Tick();
    for (unsigned s = 0; s < 3; ++s) {
        EXPECT_EQ(1u, old[s]->RetainCount()) << "replaced effects are let go of on the editor side";
        old[s]->Release();
    }
    ExpectNothingAllocatedOnTheAudioThread();
}

// A drum loaded or pasted is copied into the live engine on the audio thread:
// its names, macro controls, mix, rules and matrix arrive without anything
// made or freed there, and its effects come from the editor side.
TEST_F(Handlers, ALoadedOrPastedDrumIsCopiedInWithoutMakingAnythingOnTheAudioThread)
{
    Clipboard& clipboard = *m_kriel->GetClipboard();
    // Fills in either a fresh engine or a live one, so a load and a paste can be checked against
    // the same values. The macro values rise by 0.1, so macro 3 ends at 0.4, which is the one
    // checked below.
    auto prepare = [&](Engine& drum, const char* name) {
        drum.SetName(name);
        for (unsigned c = 0; c < 4; ++c) {
            drum.SetControlName(c, (std::string(name) + " macro " + std::to_string(c)).c_str());
            drum.SetControlValue(c, 0.1f * static_cast<float>(c + 1));
        }
        drum.SetGain(0.3f);
        drum.SetChokeGroup(2);
        drum.SetEngineParameter(Engine::e_filterCutoff, ModulationSources::e_velocity, 0.4f);
        drum.GetEffectChain().SetPresetName("Loaded chain");
        drum.GetEffectChain().GetEffect(1)->SetEffectType(Effect::e_chorus, m_kriel->GetSongInfo(), true);
    };
    Engine* loaded = Engine::New();
    loaded->Initialize(3, nullptr);
    prepare(*loaded, "Loaded");
    ASSERT_TRUE(clipboard.PushLoadingEngine(loaded, 3));
    Engine& source = EngineAt(6);
    prepare(source, "Copied");
    ASSERT_TRUE(clipboard.CopyEngine(source, 6, m_kriel->GetSongInfo()));

    struct Case
    {
        MT type;
        int engine;
        const char* name;
    };
    // Both roads go through the same steps: the load takes its engine from a loading ring, the
    // paste from the clipboard's copy. The counters are read anew for each case.
    for (const Case& c : {Case{MessageType::e_loadEngine, 3, "Loaded"}, Case{MessageType::e_pasteEngine, 5, "Copied"}}) {
        SCOPED_TRACE(c.name);
        Tick();
        const unsigned violations = VObject::ForbiddenThreadViolationCount();
        m_audioAllocations = m_audioFrees = 0;
        Post(c.type, c.engine, -1, -1, -1, -1, -1);
        Block();
        EXPECT_EQ(violations, VObject::ForbiddenThreadViolationCount()) << "nothing is made on the audio thread";
        // Checked here for the block that copies the engine and again after the block that
        // installs the effects, so a failure tells which of the two allocated.
        ExpectNothingAllocatedOnTheAudioThread();
        Engine& live = EngineAt(c.engine);
        EXPECT_STREQ(c.name, live.GetName().GetString());
        for (unsigned m = 0; m < 4; ++m)
            EXPECT_EQ(std::string(c.name) + " macro " + std::to_string(m), live.GetControlName(m).GetString());
        EXPECT_FLOAT_EQ(0.4f, live.GetControlValue(3));
        EXPECT_FLOAT_EQ(0.3f, live.GetGain());
        EXPECT_EQ(2, live.GetChokeGroup());
        EXPECT_FLOAT_EQ(0.4f, live.GetEngineParameter(Engine::e_filterCutoff, ModulationSources::e_velocity));
        EXPECT_STREQ("Loaded chain", live.GetEffectChain().GetPresetName().GetString());
        Tick(); // the effect copies are made
        Block(); // and installed
        Tick();
        EXPECT_EQ(Effect::e_chorus, live.GetEffectChain().GetEffect(1)->GetEffectType());
        EXPECT_EQ(violations, VObject::ForbiddenThreadViolationCount());
        ExpectNothingAllocatedOnTheAudioThread();
    }
    Tick();
    EXPECT_EQ(1u, loaded->RetainCount()) << "the loaded drum went back to the editor side";
    loaded->Release();

    // A graph engine loaded in the same way leaves the drum of its number alone.
    EngineAt(1).GetEffectChain().GetEffect(0)->SetEffectType(Effect::e_delay, m_kriel->GetSongInfo(), true);
    GraphEngine* graph = GraphEngine::New();
    graph->Initialize(1, nullptr);
    graph->SetName("Curves");
    graph->GetPattern(3)->SetNumberOfSteps(7, false);
    ASSERT_TRUE(clipboard.PushLoadingGraphEngine(graph, 1));
    Tick();
    const unsigned violations = VObject::ForbiddenThreadViolationCount();
    m_audioAllocations = m_audioFrees = 0;
    Post(MessageType::e_loadGraphEngine, 1, -1, -1, -1, -1, -1);
    Block();
    Tick();
    Block();
    Tick();
    EXPECT_EQ(violations, VObject::ForbiddenThreadViolationCount());
    ExpectNothingAllocatedOnTheAudioThread();
    EXPECT_STREQ("Curves", m_kriel->GetGraphEngine(1)->GetName().GetString());
    EXPECT_EQ(7, m_kriel->GetGraphEngine(1)->GetPattern(3)->GetNumberOfSteps());
    // The drum numbered 1 was given a delay before the load. Finding it still there shows that the
    // graph engine's own effect chain did not cause requests for the drum with the same number.
    EXPECT_EQ(Effect::e_delay, EngineAt(1).GetEffectChain().GetEffect(0)->GetEffectType());
    graph->Release();
}

TEST_F(Handlers, APastedPatternSlotGetsStepsOfItsOwn)
{
    Clipboard& clipboard = *m_kriel->GetClipboard();
    for (int e = 0; e < 8; ++e) {
        StepAt(e, 0, e).SetStepOn();
        ASSERT_TRUE(clipboard.CopyPattern(PatternAt(e, 0), e));
    }
    // The step arrays about to be replaced are retained, so their counts can be read once the
    // patterns have let go of them.
    StepArray* replaced[8];
    for (int e = 0; e < 8; ++e) {
        replaced[e] = PatternAt(e, 4).GetMutableTrack(0)->GetSteps();
        replaced[e]->Retain();
    }
    Tick();
    Post(MessageType::e_pastePattern, 0, -1, -1, 4, -1, -1);
    m_audioAllocations = m_audioFrees = 0;
    Block();
    Tick(); // the allocation manager builds the patterns
    Block();
    Tick();
    Tick();
    // The step on engine e is step e, which shows that each engine received its own pattern and
    // not a neighbour's.
    for (int e = 0; e < 8; ++e) {
        EXPECT_TRUE(StepAt(e, 4, e).IsStepOn()) << e;
        EXPECT_NE(replaced[e], PatternAt(e, 4).GetMutableTrack(0)->GetSteps()) << e;
        EXPECT_EQ(1u, replaced[e]->RetainCount()) << "the replaced steps went to the editor side: " << e;
        replaced[e]->Release();
        EXPECT_EQ(1, clipboard.m_patternCopies[e]->UsedCount()) << "the clipboard keeps its patterns";
    }
    // The pasted steps are not the clipboard's.
    StepAt(3, 4, 3).SetStepOff();
    StepPattern* kept = nullptr;
    ASSERT_TRUE(clipboard.m_patternCopies[3]->Pop(&kept));
    EXPECT_TRUE(kept->GetMutableTrack(0)->GetMutablePointerToStep(3)->IsStepOn());
    // Pushed back before the Release, so the pattern has the ring's reference by the time the test
    // gives up the one it got from Pop.
    clipboard.m_patternCopies[3]->Push(kept);
    kept->Release();
    ExpectNothingAllocatedOnTheAudioThread();
}

// ---------------------------------------------------------------- robustness

TEST_F(Handlers, EveryMessageTypeWithHostileIndicesValuesAndObjects)
{
    // The fixed seed gives the same series of numbers on each run. The calls to index() in one
    // Post may be evaluated in a different order by another compiler, so the messages repeat for a
    // given build and not necessarily across builds.
    std::mt19937 random(27);
    // Holds the values around each limit used in this test program, such as 7 and 8 for engines
    // and 23 and 24 for slots, along with -1, -2, the ends of a 16-bit index and one number too
    // large for it.
    const int indices[] = {-32768, -11, -10, -3, -2, -1, 0, 1, 2, 3, 4, 7, 8, 23, 24, 31, 32, 125, 126, 32767, 99999};
    auto index = [&] { return indices[random() % (sizeof indices / sizeof indices[0])]; };
    auto value = [&]() -> SValue {
        // The ninth outcome, 8, falls to the default and gives an empty value. The floats run from
        // -10.0 to 9.99, far outside the 0 to 1 of the clamped rows.
        switch (random() % 9) {
        case 0:
            return SValue(index());
        case 1:
            return SValue(static_cast<float>(random() % 2000) / 100.0f - 10.0f);
        case 2:
            // NaN compares false with everything, so a clamp made of two comparisons lets it
            // through. It must not end up as an array index or upset a handler.
            return SValue(std::numeric_limits<float>::quiet_NaN());
        case 3:
            return SValue(random() % 2 == 0);
        case 4:
            return Object(new FixedString("hostile"));
        case 5:
            return Object(Step::New());
        case 6:
            return Object(new VRange(3, 4));
        case 7:
            return Object(SwingTemplate::New());
        default:
            return SValue();
        }
    };
    m_audioAllocations = m_audioFrees = 0;
    const int lastType = static_cast<int>(MessageType::e_totalNumberOfMessageTypes) - 1;
    for (int round = 0; round < 3; ++round) {
        for (int type = 0; type <= lastType; ++type) {
            const MT t = static_cast<MT>(type);
            // The lock pair is kept out of the random batch, where its order is not arranged, and
            // is posted below with the unlock directly after the lock.
            if (t == MessageType::e_lockSynthThread || t == MessageType::e_unlockSynthThread)
                continue;
            for (int k = 0; k < 4; ++k)
                Post(t, index(), index(), index(), index(), index(), index(), {value(), value(), value()},
                     random() % 4 == 0);
        }
        Block();
        Tick();
        Tick();
        // One block must empty the queue, whatever the messages contained; a handler that stopped
        // halfway would leave the rest waiting.
        EXPECT_EQ(0, m_port->GetSynthQueue()->UsedCount()) << "every batch was handled";
        // A lock in a batch of its own, followed by its unlock.
        Post(MessageType::e_lockSynthThread, -1, -1, -1, -1, -1, -1);
        Post(MessageType::e_unlockSynthThread, -1, -1, -1, -1, -1, -1);
        Block();
        Tick();
        EXPECT_EQ(0, m_port->GetSynthQueue()->UsedCount()) << "the lock batch was handled";
        EXPECT_FALSE(m_kriel->IsSynthLocked());
    }
    EXPECT_EQ(0u, m_port->GetNumberOfOrphansLost());
    ExpectNothingAllocatedOnTheAudioThread();
}



// ---------------------------------------------------------------- a slot measured

TEST_F(Handlers, ADelaySlotSoundsOnlyOnceSwitchedOnThroughMessages)
{
    // This test uses a second instrument with a host of its own, Host(1). The helpers Post, Block
    // and Run work on the one made in SetUp, so messages go through this instrument's port and the
    // host is rendered directly.
    UseBuildTreeFactory();
    Kriel* kit = Make();
    ASSERT_NE(nullptr, kit);
    TestHost& host = Host(1);
    host.Start(44100.0f, 256);
    MessagePort* port = kit->GetMessagePort();
    Tick();
    // A kick at the start of two seconds: the energy of the first 0.1 s and
    // of the last second, where the dry hit has died away.
    auto hit = [&](double& early, double& late, std::vector<float>* samples) {
        // A second is rendered before the note. It carries out messages already posted, such as a
        // new effect or a switch, and lets the previous hit fade, so that neither falls into the
        // measured part.
        host.Render(44100);
        TestHost::MidiEvent note;
        note.bytes[0] = 0x90;
        // Note 36 is struck with velocity 110 at the start of the two seconds, and no note-off is
        // sent.
        note.bytes[1] = 36;
        note.bytes[2] = 110;
        host.Render(2 * 44100, {note});
        Tick();
        const std::vector<float>& left = host.Output(0);
        early = late = 0.0;
        for (size_t i = 0; i < left.size(); ++i) {
            const double energy = static_cast<double>(left[i]) * left[i];
            // At 44100 Hz the first 4410 samples are 0.1 s, and index 44100 begins the second
            // half. What lies between is counted in neither sum, since the dry hit and its echoes
            // could overlap there.
            if (i < 4410)
                early += energy;
            else if (i >= 44100)
                late += energy;
        }
        if (samples != nullptr)
            *samples = left;
    };
    double dryEarly = 0.0, dryLate = 0.0;
    std::vector<float> dry;
    hit(dryEarly, dryLate, &dry);
    // Without a sounding kick the comparisons below would say nothing, so the test stops here if
    // the hit is silent.
    ASSERT_GT(dryEarly, 1e-3) << "the kick sounds";

    // A delay delivered with the push flag clear switches itself on.
    Effect* delay = Effect::New();
    delay->UpdateSongInfo(kit->GetSongInfo());
    delay->SetEffectType(Effect::e_delay, kit->GetSongInfo(), true);
    delay->SetActive(false);
    EffectAllocationMessage* message = port->GetAllocatableMessageOfClass<EffectAllocationMessage>();
    message->SetIndicies(Kriel::kMasterChainIndex, -1, -1, -1, -1, -1);
    message->SetEffect(delay);
    message->SetSlotIndex(0);
    message->SetPushFlag(false);
    port->PostMessageToSynth(message);
    message->Release();
    double wetEarly = 0.0, wetLate = 0.0;
    hit(wetEarly, wetLate, nullptr);
    EXPECT_TRUE(delay->IsActive() && delay->GetPushedActive());
    // Ten times the dry tail is asked for. The added 1e-6 keeps the check meaningful when the dry
    // tail is exactly zero, where any tiny remainder would otherwise pass.
    EXPECT_GT(wetLate, dryLate * 10.0 + 1e-6) << "the echoes sound after the dry hit";

    // Switched off, the kick passes as it was.
    auto post = [&](bool active) {
        Message* set = port->GetAllocatableMessageOfClass<Message>();
        set->SetMessageType(MessageType::e_setFXActive);
        set->SetIndicies(Kriel::kMasterChainIndex, -1, -1, -1, -1, -1);
        // Value 0 is the slot in the master chain, value 1 the switch; value 2 is set to unknown
        // so that no earlier content goes along. The message is carried out in the quiet second at
        // the start of the next hit.
        set->GetValue0().SetValueToInt(0);
        set->GetValue1().SetValueToBool(active);
        set->GetValue2().SetValueToUnknown();
        port->PostMessageToSynth(set);
        set->Release();
    };
    post(false);
    double offEarly = 0.0, offLate = 0.0;
    std::vector<float> off;
    hit(offEarly, offLate, &off);
    EXPECT_FALSE(delay->IsActive());
    // The kick's noise differs from hit to hit by a few per cent of its tail.
    EXPECT_NEAR(dryLate, offLate, 1e-6 + dryLate * 0.2);
    EXPECT_NEAR(dryEarly, offEarly, dryEarly * 0.02);
    post(true);
    double onEarly = 0.0, onLate = 0.0;
    hit(onEarly, onLate, nullptr);
    EXPECT_GT(onLate, dryLate * 10.0 + 1e-6) << "switched on again";
    delay->Release();
}

TEST_F(Handlers, MidiLearnIsCompletedByAController)
{
    struct Case
    {
        Binding::EBindingType type;
        bool firesOnTheLearningValue;
    };
    // Only a continuous binding also applies the value that taught it. The other three types
    // merely store the controller, so the learning movement does not set anything off.
    const Case cases[] = {{Binding::e_continuous, true},
                          {Binding::e_momentary, false},
                          {Binding::e_latching, false},
                          {Binding::e_trigger, false}};
    for (const Case& c : cases) {
        // Each case starts without bindings and with the gain at 0, so the one stored binding and
        // any change of gain come from this case alone.
        Run(MessageType::e_removeAllBindings, -1, -1, -1, -1, -1, -1);
        EngineAt(4).SetGain(0.0f);
        Binding* learn = new Binding(bindingtest::MakeBinding(MessageType::e_setEngineGain, 4, "Gain", "Gain"));
        learn->SetType(c.type);
        // Object gives up the creator's reference, so a second one is taken here; it keeps the
        // binding alive for the RetainCount check and is released at the end of the case.
        learn->Retain();
        Run(MessageType::e_setTargetLearnBinding, -1, -1, -1, -1, -1, -1, {Object(learn)});
        m_recorder.replies.clear();
        TestHost::MidiEvent controller;
        // 0xB2 is a control change on channel index 2, followed by controller 20 and the value
        // 127. The stored binding must show 2 as its major and 20 as its minor index, and the full
        // value 127 corresponds to the gain of 1.0 expected for the continuous type.
        controller.bytes[0] = 0xB2;
        controller.bytes[1] = 20;
        controller.bytes[2] = 127;
        Host().Render(kBlock, {controller});
        // The controller arrives in the block before this one. A further block and two ticks
        // follow before the checks, so that the reply and the handed-back learn binding both reach
        // the editor side.
        Block();
        Tick();
        Tick();
        EXPECT_EQ(1, CountOf(m_recorder.replies, MessageType::e_updateBindingChanged)) << c.type;
        BindingMap::BindingArray stored;
        m_kriel->GetBindingMap()->CopyBindings(stored);
        ASSERT_EQ(1u, stored.size()) << c.type;
        EXPECT_TRUE(stored[0].IsMIDI());
        EXPECT_EQ(2, stored[0].GetMajorIndex());
        EXPECT_EQ(20, stored[0].GetMinorIndex());
        EXPECT_EQ(1u, learn->RetainCount()) << "the learn binding went back to the editor side: " << c.type;
        EXPECT_EQ(c.firesOnTheLearningValue ? 1.0f : 0.0f, EngineAt(4).GetGain()) << c.type;
        learn->Release();
    }
}
