// Undo and redo against a headless instrument: the manager's stacks and
// checkpoint protocol, the undo steps, the allocator's captures and the
// allocation manager's loads. The test's thread stands for the host's GUI
// thread; audio blocks run through the in-process host and the synth's
// answers come back through the editor-side tick.

#include "AllocationCounter.h"
#include "AudioBlocks.h"
#include "InstrumentFixture.h"
#include "ScriptedDialogs.h"

#include "core/HandOverMessages.h"
#include "core/MasterChannel.h"
#include "core/MessagePort.h"
#include "core/Paths.h"
#include "core/ProductDefines.h"

#include "editor/Binding.h"
#include "editor/BindingMap.h"
#include "editor/Options.h"

#include "effects/AllocationManager.h"
#include "effects/Clipboard.h"
#include "effects/Effect.h"
#include "effects/EffectChain.h"
#include "effects/PatternAllocationMessage.h"
#include "effects/UndoAllocator.h"
#include "effects/UndoManager.h"
#include "effects/UndoObject.h"

#include "model/GraphEngine.h"
#include "model/Step.h"
#include "model/StepPattern.h"
#include "model/Track.h"

#include "VFoundation/VFileManager.h"
#include "VFoundation/VXMLFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <cmath>
#include <string>
#include <vector>

using brontel::test::InstrumentFixture;
using MT = MessageType::EMessageType;

namespace {

// What a message posted to the synth said.
struct Sent
{
    MT type;
    int engine;
    int pattern;
    float value0;
    bool operator==(const Sent& o) const
    {
        return type == o.type && engine == o.engine && pattern == o.pattern && value0 == o.value0;
    }
};

// Every message waiting in the synth-bound queue, oldest first; the queue is
// empty afterwards.
std::vector<Sent> DrainSynth(MessagePort& port)
{
    std::vector<Sent> sent;
    Message* message = nullptr;
    while (port.GetSynthQueue()->Pop(&message)) {
        sent.push_back({message->GetMessageType(), message->GetEngineIndex(), message->GetPatternIndex(),
                        message->GetValue0().ValueAsFloat()});
        message->Release();
    }
    return sent;
}

std::vector<MT> TypesOf(const std::vector<Sent>& sent)
{
    std::vector<MT> types;
    for (const Sent& s : sent)
        types.push_back(s.type);
    return types;
}

// A plain step: one e_setEngineGain message for engine 0 with the value.
VObjectRef<UndoObject> GainStep(MessagePort& port, float gain, const char* description,
                                IRedoProvider* provider = nullptr)
{
    VObjectRef<UndoObject> step(UndoObject::New(), true);
    Message* message = port.GetAllocatableMessage(Message::TheClass());
    message->SetMessageType(MessageType::e_setEngineGain);
    message->SetIndicies(0, -1, -1, -1, -1, -1);
    message->GetValue0() = SValue(gain);
    step->m_message = VObjectRef<Message>(message, true);
    step->m_description = description;
    step->m_pRedoProvider = provider;
    return step;
}

// Answers every replay with a plain step named after it.
class NamingProvider : public IRedoProvider
{
public:
    explicit NamingProvider(MessagePort& port) : m_port(port) {}
    VObjectRef<UndoObject> GetRedoObject(const UndoObject& step) override
    {
        ++calls;
        std::string name = std::string("opposite of ") + step.m_description.Buffer();
        return GainStep(m_port, 0.5f, name.c_str(), this);
    }
    int calls = 0;

private:
    MessagePort& m_port;
};

void Answer(UndoManager& manager)
{
    VObjectRef<Message> complete(Message::New(), true);
    complete->Initialize();
    complete->SetMessageType(MessageType::e_undoRedoComplete);
    manager.HandleMessage(complete.Get());
}

// The manager alone, on a port of its own, with the library started so that
// the preferences can be read.
class UndoManagerAlone : public InstrumentFixture
{
protected:
    void SetUp() override
    {
        InstrumentFixture::SetUp();
        StartLibrary();
        m_port.RegisterMessageOfType(Message::TheClass(), 64);
    }
    MessagePort m_port{64};
};

} // namespace

TEST_F(UndoManagerAlone, CapacityComesFromThePreferenceWithTwentyAtLeast)
{
    struct Case
    {
        int stored; // 0: absent
        int capacity;
    };
    for (const Case c : {Case{0, 20}, Case{19, 20}, Case{35, 35}}) {
        if (c.stored != 0) {
            ASSERT_TRUE(Options::WriteInteger(VString(OptionKeys::kOptionKeyMaxUndoSteps), c.stored));
        }
        UndoManager manager(&m_port, nullptr, nullptr);
        EXPECT_EQ(c.capacity, manager.GetStepCapacity());
        // One more than the capacity drops the oldest.
        for (int i = 0; i <= c.capacity; ++i)
            ASSERT_TRUE(manager.AddUndoObject(GainStep(m_port, 0.1f, std::to_string(i).c_str()).Get()));
        EXPECT_EQ(c.capacity, manager.GetNumUndoSteps());
        EXPECT_STREQ("1", manager.GetUndoDescription(static_cast<unsigned>(c.capacity - 1)).Buffer());
        EXPECT_STREQ(std::to_string(c.capacity).c_str(), manager.GetUndoDescription(0).Buffer());
        EXPECT_STREQ("", manager.GetUndoDescription(static_cast<unsigned>(manager.GetNumUndoSteps())).Buffer());
        DrainSynth(m_port);
    }
}

TEST_F(UndoManagerAlone, RecordingEmptiesTheRedoStackAndRedoKeepsWhatLiesBelow)
{
    UndoManager manager(&m_port, nullptr, nullptr);
    NamingProvider provider(m_port);
    for (const char* name : {"a", "b", "c"})
        manager.AddUndoObject(GainStep(m_port, 0.2f, name, &provider).Get());
    manager.DoUndo();
    Answer(manager);
    manager.DoUndo();
    Answer(manager);
    ASSERT_EQ(2, manager.GetNumRedoSteps());
    EXPECT_STREQ("opposite of b", manager.GetRedoDescription(0).Buffer());
    EXPECT_STREQ("opposite of c", manager.GetRedoDescription(1).Buffer());

    // A redo takes only the top step and pushes its opposite on the undo stack.
    manager.DoRedo();
    Answer(manager);
    EXPECT_EQ(1, manager.GetNumRedoSteps());
    EXPECT_STREQ("opposite of c", manager.GetRedoDescription(0).Buffer());
    EXPECT_EQ(2, manager.GetNumUndoSteps());
    EXPECT_STREQ("opposite of opposite of b", manager.GetUndoDescription(0).Buffer());

    manager.AddUndoObject(GainStep(m_port, 0.3f, "d").Get());
    EXPECT_EQ(0, manager.GetNumRedoSteps());
    EXPECT_FALSE(manager.CanRedo());
    EXPECT_EQ(3, manager.GetNumUndoSteps());
    DrainSynth(m_port);
}

TEST_F(UndoManagerAlone, ASecondReplayWaitsForTheCheckpointAnswer)
{
    UndoManager manager(&m_port, nullptr, nullptr);
    manager.AddUndoObject(GainStep(m_port, 0.25f, "first").Get());
    manager.AddUndoObject(GainStep(m_port, 0.75f, "second").Get());

    manager.DoUndo();
    EXPECT_FALSE(manager.IsReady());
    manager.DoUndo();
    manager.DoRedo();
    const std::vector<Sent> expected = {{MessageType::e_setEngineGain, 0, -1, 0.75f},
                                        {MessageType::e_undoRedoCheckpoint, -1, -1, 0.0f}};
    EXPECT_EQ(expected, DrainSynth(m_port));
    EXPECT_EQ(1, manager.GetNumUndoSteps());

    // Other editor-bound messages do not end the wait.
    VObjectRef<Message> other(Message::New(), true);
    other->Initialize();
    other->SetMessageType(MessageType::e_updateUndo);
    manager.HandleMessage(other.Get());
    EXPECT_FALSE(manager.IsReady());

    Answer(manager);
    EXPECT_TRUE(manager.IsReady());
    manager.DoUndo();
    EXPECT_EQ(0.25f, DrainSynth(m_port).at(0).value0);
    EXPECT_EQ(0, manager.GetNumUndoSteps());
}

TEST_F(UndoManagerAlone, CaptionsNameReplayedStepsThatHaveADescription)
{
    UndoManager manager(&m_port, nullptr, nullptr);
    NamingProvider provider(m_port);
    manager.AddUndoObject(GainStep(m_port, 0.1f, "").Get());
    manager.AddUndoObject(GainStep(m_port, 0.2f, "Gain", &provider).Get());
    manager.DoUndo();
    Answer(manager);
    manager.DoRedo();
    Answer(manager);
    manager.DoUndo();
    Answer(manager);
    manager.DoUndo();
    Answer(manager);
    const auto& captions = manager.GetHeadlessCaptionDisplay().GetCaptions();
    ASSERT_EQ(3u, captions.size());
    EXPECT_STREQ("Gain", captions[0].text.Buffer());
    EXPECT_TRUE(captions[0].undo);
    EXPECT_STREQ("opposite of Gain", captions[1].text.Buffer());
    EXPECT_FALSE(captions[1].undo);
    EXPECT_STREQ("opposite of opposite of Gain", captions[2].text.Buffer());
    EXPECT_EQ(0, manager.GetNumUndoSteps());
    DrainSynth(m_port);
}

TEST_F(UndoManagerAlone, ClearingAndRefusals)
{
    UndoManager manager(&m_port, nullptr, nullptr);
    EXPECT_FALSE(manager.AddUndoObject(static_cast<UndoObject*>(nullptr)));
    EXPECT_EQ(0, manager.GetNumUndoSteps());

    VObjectRef<UndoObject> out;
    manager.Peek(out);
    EXPECT_EQ(nullptr, out.Get());
    manager.DoUndo();
    manager.DoRedo();
    EXPECT_TRUE(DrainSynth(m_port).empty());
    EXPECT_TRUE(manager.IsReady());

    // Down to and including the most recent step of the class.
    VObjectRef<MultiMessageUndoObject> multi(MultiMessageUndoObject::New(), true);
    multi->m_description = "multi";
    manager.AddUndoObject(GainStep(m_port, 0.1f, "bottom").Get());
    manager.AddUndoObject(multi.Get());
    manager.AddUndoObject(GainStep(m_port, 0.1f, "top").Get());
    manager.Peek(out);
    EXPECT_STREQ("top", out->m_description.Buffer());
    EXPECT_EQ(&m_port, out->m_pMessagePort);
    manager.DoClearToKindOfClass(MultiMessageUndoObject::TheClass());
    ASSERT_EQ(1, manager.GetNumUndoSteps());
    EXPECT_STREQ("bottom", manager.GetUndoDescription(0).Buffer());
    // A class no step has empties the stack.
    manager.AddUndoObject(GainStep(m_port, 0.1f, "again").Get());
    manager.DoClearToKindOfClass(PresetUndoObject::TheClass());
    EXPECT_EQ(0, manager.GetNumUndoSteps());

    manager.AddUndoObject(GainStep(m_port, 0.1f, "x").Get());
    manager.DoClear();
    EXPECT_FALSE(manager.CanUndo());
    manager.AddUndoObject(GainStep(m_port, 0.1f, "y").Get());
    manager.DoForceClear();
    EXPECT_FALSE(manager.CanUndo());
    EXPECT_TRUE(manager.AddUndoObject(GainStep(m_port, 0.1f, "z").Get()));
}

TEST_F(UndoManagerAlone, UnresponsiveAfterFifteenSecondsUntilTheAnswerComes)
{
    UndoManager manager(&m_port, nullptr, nullptr);
    double now = 100.0;
    manager.SetClock([&now]() { return now; });
    manager.AddUndoObject(GainStep(m_port, 0.1f, "a").Get());
    manager.DoUndo();
    now += 15.0;
    EXPECT_FALSE(manager.IsUnresponsive());
    now += 0.5;
    EXPECT_TRUE(manager.IsUnresponsive());
    Answer(manager);
    EXPECT_FALSE(manager.IsUnresponsive());
    EXPECT_TRUE(manager.IsReady());
    DrainSynth(m_port);
}

TEST_F(UndoManagerAlone, ALostCheckpointLeavesTheManagerReady)
{
    UndoManager manager(&m_port, nullptr, nullptr);
    manager.AddUndoObject(GainStep(m_port, 0.1f, "a").Get());
    manager.AddUndoObject(GainStep(m_port, 0.2f, "b").Get());
    // A full synth-bound queue: the checkpoint cannot be queued.
    size_t queued = 0;
    while (m_port.GetNumberOfSynthPostsLost() == 0 && queued < 100000) {
        Message* filler = m_port.GetAllocatableMessage(Message::TheClass());
        filler->SetMessageType(MessageType::e_updateUndo);
        m_port.PostMessageToSynth(filler);
        filler->Release();
        ++queued;
    }
    ASSERT_EQ(1u, m_port.GetNumberOfSynthPostsLost());
    manager.DoUndo();
    EXPECT_TRUE(manager.IsReady());
    EXPECT_EQ(3u, m_port.GetNumberOfSynthPostsLost());
    EXPECT_EQ(queued - 1, DrainSynth(m_port).size());
    // With room again the next replay waits for its answer.
    manager.DoUndo();
    EXPECT_FALSE(manager.IsReady());
    EXPECT_EQ(2u, DrainSynth(m_port).size());
}

TEST_F(UndoManagerAlone, SingleMessageStepsAreBuiltFromIndicesOrFromAnotherStep)
{
    UndoManager manager(&m_port, nullptr, nullptr);
    EXPECT_TRUE(manager.AddUndoObject(nullptr, VString("Pan"), MessageType::e_setEnginePan, 3, -1, -1, SValue(0.4f),
                                      SValue(), SValue()));
    VObjectRef<UndoObject> top;
    manager.Peek(top);
    ASSERT_NE(nullptr, top->m_message.Get());
    EXPECT_EQ(MessageType::e_setEnginePan, top->m_message->GetMessageType());
    EXPECT_EQ(3, top->m_message->GetEngineIndex());
    EXPECT_EQ(-1, top->m_message->GetPatternIndex());

    VObjectRef<UndoObject> like;
    manager.GetUndoObject(like, nullptr, *top.Get(), SValue(0.9f), SValue(), SValue());
    ASSERT_NE(nullptr, like.Get());
    EXPECT_STREQ("Pan", like->m_description.Buffer());
    EXPECT_EQ(3, like->m_message->GetEngineIndex());
    EXPECT_FLOAT_EQ(0.9f, like->m_message->GetValue0().ValueAsFloat());
    EXPECT_EQ(nullptr, like->m_pMessagePort);

    // Without a port nothing can be built.
    UndoManager portless(nullptr, nullptr, nullptr);
    EXPECT_FALSE(portless.AddUndoObject(nullptr, VString("x"), MessageType::e_setEnginePan, 0, -1, -1, SValue(),
                                        SValue(), SValue()));
}

namespace {

// An instrument started by the in-process host, its editor-bound queue open.
class UndoOnInstrument : public InstrumentFixture
{
protected:
    void SetUp() override
    {
        InstrumentFixture::SetUp();
        UseBuildTreeFactory();
        m_kriel = Make();
        ASSERT_NE(nullptr, m_kriel);
        Host().Start(44100.0f, kBlock);
        m_port = m_kriel->GetMessagePort();
        m_undo = static_cast<UndoManager*>(m_kriel->GetUndoManager());
        Tick();
        Block();
        Tick();
    }
    void Block() { Host().Render(kBlock); }
    // One audio block, then the editor-side pass that delivers its answers.
    void Cycle()
    {
        Block();
        Tick();
    }
    Step& LiveStep(int engine, int pattern, int step)
    {
        return *m_kriel->GetStep(static_cast<unsigned>(step), static_cast<unsigned>(pattern),
                                 static_cast<unsigned>(engine));
    }

    static constexpr int kBlock = 128;
    Kriel* m_kriel = nullptr;
    MessagePort* m_port = nullptr;
    UndoManager* m_undo = nullptr;
};

// Restores one step as a whole: a copy of the step travels in value 0.
class StepRestorer : public IRedoProvider
{
public:
    StepRestorer(Kriel* kriel, int engine, int pattern, int step)
        : m_kriel(kriel), m_engine(engine), m_pattern(pattern), m_step(step)
    {
    }
    VObjectRef<UndoObject> Capture(const char* description)
    {
        Step* live = m_kriel->GetStep(static_cast<unsigned>(m_step), static_cast<unsigned>(m_pattern),
                                      static_cast<unsigned>(m_engine));
        Step* copy = Step::New();
        *copy = *live;
        Message* message = m_kriel->GetMessagePort()->GetAllocatableMessage(Message::TheClass());
        message->SetMessageType(MessageType::e_setStepState);
        message->SetIndicies(m_engine, -1, -1, m_pattern, 0, m_step);
        message->GetValue0() = SValue(copy);
        copy->Release();
        VObjectRef<UndoObject> step(UndoObject::New(), true);
        step->m_message = VObjectRef<Message>(message, true);
        step->m_description = description;
        step->m_pRedoProvider = this;
        return step;
    }
    VObjectRef<UndoObject> GetRedoObject(const UndoObject& step) override
    {
        return Capture(step.m_description.Buffer());
    }

private:
    Kriel* m_kriel;
    int m_engine, m_pattern, m_step;
};

} // namespace

TEST_F(UndoOnInstrument, TheSynthsAnswerMakesTheManagerReadyAgain)
{
    const float before = m_kriel->GetEngine(2)->GetGain();
    // Engine -2 is the current engine at recording time.
    m_kriel->SendMessageToSynth(MessageType::e_selectEngine, 2, -1, -1, -1, -1, -1, SValue(), SValue(), SValue());
    Cycle();
    ASSERT_EQ(2, m_kriel->GetCurrentEngineIndex());
    ASSERT_TRUE(m_undo->AddUndoObject(nullptr, VString("Gain"), MessageType::e_setEngineGain, -2, -1, -1,
                                      SValue(before), SValue(), SValue()));
    m_kriel->SendMessageToSynth(MessageType::e_setEngineGain, 2, -1, -1, -1, -1, -1, SValue(0.125f), SValue(), SValue());
    m_kriel->SendMessageToSynth(MessageType::e_selectEngine, 5, -1, -1, -1, -1, -1, SValue(), SValue(), SValue());
    Cycle();
    ASSERT_FLOAT_EQ(0.125f, m_kriel->GetEngine(2)->GetGain());

    m_undo->DoUndo();
    EXPECT_FALSE(m_undo->IsReady());
    Tick();
    EXPECT_FALSE(m_undo->IsReady());
    Cycle();
    EXPECT_TRUE(m_undo->IsReady());
    EXPECT_FLOAT_EQ(before, m_kriel->GetEngine(2)->GetGain());
    EXPECT_EQ(5, m_kriel->GetCurrentEngineIndex());
}

TEST_F(UndoOnInstrument, AManagerThatGoesLeavesNoHandlerOnThePort)
{
    const int own = m_port->CountEditorRegistrations(Message::TheClass(), m_undo);
    ASSERT_EQ(1, own);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const IMessageHandler* gone = nullptr;
        {
            VCtrl::CUILockScope lock;
            auto other = std::make_unique<UndoManager>(m_port, m_kriel, m_kriel);
            gone = other.get();
            EXPECT_EQ(1, m_port->CountEditorRegistrations(Message::TheClass(), gone));
        }
        EXPECT_EQ(0, m_port->CountEditorRegistrations(Message::TheClass(), gone));
        EXPECT_EQ(own, m_port->CountEditorRegistrations(Message::TheClass(), m_undo));
        // The answer the managers wait for, delivered after one went.
        ASSERT_TRUE(m_port->PostGlobalMessageToEditor(MessageType::e_undoRedoComplete));
        Tick();
        EXPECT_TRUE(m_undo->IsReady());
    }
}

TEST_F(UndoOnInstrument, AWholeStepRestoreSurvivesUndoRedoAndUndoAgain)
{
    const int engine = 1, pattern = 0, index = 3;
    StepRestorer restorer(m_kriel, engine, pattern, index);
    ASSERT_FALSE(LiveStep(engine, pattern, index).IsStepOn());
    const float defaultVelocity = LiveStep(engine, pattern, index).GetGraphStatus(Step::e_velocity);
    ASSERT_TRUE(m_undo->AddUndoObject(restorer.Capture("Step").Get()));

    // The edit: the step on with another velocity, as a whole step.
    VObjectRef<Step> edited(Step::New(), true);
    edited->SetStepOn();
    edited->SetGraphStatus(Step::e_velocity, 0.3f);
    Message* message = m_port->GetAllocatableMessage(Message::TheClass());
    message->SetMessageType(MessageType::e_setStepState);
    message->SetIndicies(engine, -1, -1, pattern, 0, index);
    message->GetValue0() = SValue(edited.Get());
    m_port->PostMessageToSynth(message);
    message->Release();
    Cycle();
    ASSERT_TRUE(LiveStep(engine, pattern, index).IsStepOn());

    for (int round = 0; round < 3; ++round) {
        const bool undo = round != 1;
        if (undo)
            m_undo->DoUndo();
        else
            m_undo->DoRedo();
        Cycle();
        Cycle();
        ASSERT_TRUE(m_undo->IsReady()) << round;
        const Step& live = LiveStep(engine, pattern, index);
        EXPECT_EQ(!undo, live.IsStepOn()) << round;
        EXPECT_FLOAT_EQ(undo ? defaultVelocity : 0.3f, live.GetGraphStatus(Step::e_velocity)) << round;
    }
    EXPECT_EQ(0, m_undo->GetNumUndoSteps());
    EXPECT_EQ(1, m_undo->GetNumRedoSteps());
}

namespace {

VObjectRef<VData> Bytes(const std::string& text)
{
    VObjectRef<VData> data(VData::New(), true);
    data->SetLength(text.size(), false);
    std::copy(text.begin(), text.end(), data->Bytes());
    return data;
}

std::string FileText(const VString& path)
{
    VObjectRef<VData> read = VFileManager::ContentsAtPath(path.Buffer());
    if (read.Get() == nullptr)
        return "<none>";
    return std::string(reinterpret_cast<const char*>(read->Bytes()), static_cast<size_t>(read->Length()));
}

Message* NewMessage(MessagePort& port, MT type, int engine)
{
    Message* message = port.GetAllocatableMessage(Message::TheClass());
    message->SetMessageType(type);
    message->SetIndicies(engine, -1, -1, -1, -1, -1);
    return message;
}

using UndoSteps = UndoManagerAlone;

} // namespace

TEST_F(UndoSteps, AMultiMessageStepPostsItsMessagesInOrderThenTheCheckpoint)
{
    UndoManager manager(&m_port, nullptr, nullptr);
    VObjectRef<MultiMessageUndoObject> step(MultiMessageUndoObject::New(), true);
    const MT types[] = {MessageType::e_setFXChainActive, MessageType::e_setFXChainName, MessageType::e_setEngineGain};
    for (MT type : types) {
        Message* message = NewMessage(m_port, type, 4);
        step->AddMessage(message);
        message->Release();
    }
    step->AddMessage(nullptr);
    EXPECT_EQ(nullptr, step->GetMessage(-1));
    EXPECT_EQ(nullptr, step->GetMessage(step->GetNumberOfMessages()));
    EXPECT_EQ(MessageType::e_setFXChainName, step->GetMessage(1)->GetMessageType());

    // Without a port nothing is posted.
    step->Process();
    EXPECT_FALSE(step->SendCheckpoint());
    EXPECT_TRUE(DrainSynth(m_port).empty());

    manager.AddUndoObject(step.Get());
    manager.DoUndo();
    const std::vector<MT> expected = {MessageType::e_setFXChainActive, MessageType::e_setFXChainName,
                                      MessageType::e_setEngineGain, MessageType::e_undoRedoCheckpoint};
    EXPECT_EQ(expected, TypesOf(DrainSynth(m_port)));
}

TEST_F(UndoSteps, AnAllocationStepHandsItsEngineOverOnce)
{
    Clipboard clipboard;
    struct Case
    {
        bool graph;
        int index;
        MT type;
    };
    for (const Case c : {Case{false, 6, MessageType::e_loadEngine}, Case{true, 2, MessageType::e_loadGraphEngine}}) {
        VObjectRef<AllocationUndoObject> step(AllocationUndoObject::New(), true);
        step->m_pClipboard = &clipboard;
        step->m_pMessagePort = &m_port;
        step->SetIndicies(c.index);
        VObjectRef<Engine> saved(c.graph ? GraphEngine::New() : Engine::New(), true);
        saved->Initialize(static_cast<unsigned>(c.index), nullptr);
        step->m_savedEngine = saved;

        step->Process();
        const std::vector<Sent> expected = {{c.type, c.index, -1, 0.0f}};
        EXPECT_EQ(expected, DrainSynth(m_port)) << c.graph;
        EXPECT_EQ(nullptr, step->m_savedEngine.Get());
        if (c.graph) {
            GraphEngine* waiting = nullptr;
            ASSERT_TRUE(clipboard.PopLoadingGraphEngine(&waiting, c.index));
            EXPECT_EQ(saved.Get(), waiting);
            waiting->Release();
        } else {
            Engine* waiting = nullptr;
            ASSERT_TRUE(clipboard.PopLoadingEngine(&waiting, c.index));
            EXPECT_EQ(saved.Get(), waiting);
            waiting->Release();
        }
        // Processed: nothing more to hand over.
        step->Process();
        EXPECT_TRUE(DrainSynth(m_port).empty());
    }

    // An index the clipboard refuses posts nothing.
    VObjectRef<AllocationUndoObject> refused(AllocationUndoObject::New(), true);
    refused->m_pClipboard = &clipboard;
    refused->m_pMessagePort = &m_port;
    refused->SetIndicies(9);
    refused->m_savedEngine = VObjectRef<Engine>(Engine::New(), true);
    refused->Process();
    EXPECT_TRUE(DrainSynth(m_port).empty());
    EXPECT_NE(nullptr, refused->m_savedEngine.Get());
}

TEST_F(UndoSteps, APresetStepWritesItsBytesToTheTemporaryFile)
{
    for (const bool kit : {true, false}) {
        VString expectedPath = Paths::GetTempPath();
        expectedPath.AppendPathComponent("UndoTemp");
        expectedPath.AddPathExtension(kit ? Defines::kFileExtensionKit : Defines::kFileExtensionPreset);
        EXPECT_STREQ(expectedPath.Buffer(), PresetUndoObject::TemporaryPath(kit).Buffer());
        for (const char* text : {"first document, the longer one", "second"}) {
            VObjectRef<PresetUndoObject> step(PresetUndoObject::New(), true);
            EXPECT_TRUE(step->m_bKit);
            step->m_bKit = kit;
            step->m_savedDocument = Bytes(text);
            step->Process();
            EXPECT_EQ(std::string(text), FileText(expectedPath)) << kit;
            EXPECT_NE(nullptr, step->m_savedDocument.Get());
        }
    }
}

TEST_F(UndoSteps, ANewPatternAllocationMessageKeepsSteps)
{
    VObjectRef<PatternAllocationMessage> message(PatternAllocationMessage::New(), true);
    EXPECT_TRUE(message->GetKeepSteps());
    EXPECT_EQ(-1, message->GetEngineIndex());
    EXPECT_EQ(-1, message->GetPatternIndex());
    EXPECT_EQ(nullptr, message->GetPattern());
    EXPECT_TRUE(message->IsKindOfClass(Message::TheClass()));
}

namespace {

class UndoAllocatorOnInstrument : public UndoOnInstrument
{
protected:
    void SetUp() override
    {
        UndoOnInstrument::SetUp();
        m_allocator = m_kriel->GetUndoAllocator();
        ASSERT_NE(nullptr, m_allocator);
    }
    void Send(MT type, int engine, const SValue& value0 = SValue())
    {
        m_kriel->SendMessageToSynth(type, engine, -1, -1, -1, -1, -1, value0, SValue(), SValue());
    }
    float GainOf(int engine) { return m_kriel->GetEngine(engine)->GetGain(); }
    // Replays and lets the synth answer.
    void Replay(bool undo)
    {
        if (undo)
            m_undo->DoUndo();
        else
            m_undo->DoRedo();
        Cycle();
        Cycle();
        ASSERT_TRUE(m_undo->IsReady());
    }

    UndoAllocator* m_allocator = nullptr;
};

} // namespace

TEST_F(UndoAllocatorOnInstrument, AnEngineCaptureOfTheCurrentEngineKeepsItsAbsoluteIndex)
{
    Send(MessageType::e_selectEngine, 3);
    Send(MessageType::e_setEngineGain, 3, SValue(0.2f));
    Cycle();
    ASSERT_TRUE(m_allocator->CreateEngineUndo(VString("Drum"), -2));
    VObjectRef<UndoObject> top;
    m_undo->Peek(top);
    ASSERT_TRUE(top->IsKindOfClass(AllocationUndoObject::TheClass()));
    EXPECT_EQ(3, static_cast<AllocationUndoObject*>(top.Get())->GetEngineIndex());

    Send(MessageType::e_setEngineGain, 3, SValue(0.9f));
    Send(MessageType::e_selectEngine, 6);
    Cycle();
    const float other = GainOf(6);
    Replay(true);
    EXPECT_FLOAT_EQ(0.2f, GainOf(3));
    EXPECT_FLOAT_EQ(other, GainOf(6));
    ASSERT_EQ(1, m_undo->GetNumRedoSteps());
    Replay(false);
    EXPECT_FLOAT_EQ(0.9f, GainOf(3));
    // The engine a replay took is freed by the editor-side tick.
    Cycle();
}

TEST_F(UndoAllocatorOnInstrument, CapturesThatCannotBeMadeRecordNothing)
{
    EXPECT_FALSE(m_allocator->CreateSinglePatternUndo(VString("Pattern"), 0, 999, false));
    EXPECT_FALSE(m_allocator->CreateEngineUndo(VString("Drum"), 8));
    EXPECT_FALSE(m_allocator->CreateGraphUndo(VString("Graph"), 4));
    EXPECT_EQ(0, m_undo->GetNumUndoSteps());

    VObjectRef<UndoObject> plain(UndoObject::New(), true);
    EXPECT_EQ(nullptr, m_allocator->GetRedoObject(*plain.Get()).Get());
    VObjectRef<AllocationUndoObject> processed(AllocationUndoObject::New(), true);
    EXPECT_EQ(nullptr, m_allocator->GetRedoObject(*processed.Get()).Get());
}

TEST_F(UndoAllocatorOnInstrument, AChainStepRestoresActiveFlagNameAndTheThreeSlotsInOrder)
{
    VObjectRef<UndoObject> step;
    m_allocator->GetEffectChainUndo(step, VString("Chain"), 2, -1, -1);
    ASSERT_NE(nullptr, step.Get());
    ASSERT_TRUE(step->IsKindOfClass(MultiMessageUndoObject::TheClass()));
    auto check = [](const UndoObject& made) {
        const MultiMessageUndoObject& multi = static_cast<const MultiMessageUndoObject&>(made);
        ASSERT_EQ(5, multi.GetNumberOfMessages());
        EXPECT_EQ(MessageType::e_setFXChainActive, multi.GetMessage(0)->GetMessageType());
        EXPECT_EQ(MessageType::e_setFXChainName, multi.GetMessage(1)->GetMessageType());
        for (int slot = 0; slot < 3; ++slot) {
            const Message* message = multi.GetMessage(2 + slot);
            ASSERT_TRUE(message->IsKindOfClass(EffectAllocationMessage::TheClass()));
            const EffectAllocationMessage* effect = static_cast<const EffectAllocationMessage*>(message);
            EXPECT_EQ(static_cast<unsigned>(slot), effect->GetSlotIndex());
            EXPECT_TRUE(effect->GetPushFlag());
            EXPECT_NE(nullptr, effect->GetEffect());
            EXPECT_EQ(2, message->GetEngineIndex());
        }
        EXPECT_STREQ("Chain", made.m_description.Buffer());
    };
    check(*step.Get());
    // The redo of a chain step captures the chain again.
    VObjectRef<UndoObject> redo = m_allocator->GetRedoObject(*step.Get());
    ASSERT_NE(nullptr, redo.Get());
    EXPECT_NE(step.Get(), redo.Get());
    check(*redo.Get());

    // Replayed, the chain's state comes back.
    const bool active = m_kriel->GetEffectChainForIndicies(2, -1, -1)->IsActive();
    ASSERT_TRUE(m_allocator->CreateEffectChainUndo(VString("Chain"), 2, -1, -1));
    Send(MessageType::e_setFXChainActive, 2, SValue(!active));
    Cycle();
    ASSERT_EQ(!active, m_kriel->GetEffectChainForIndicies(2, -1, -1)->IsActive());
    Replay(true);
    EXPECT_EQ(active, m_kriel->GetEffectChainForIndicies(2, -1, -1)->IsActive());
    Cycle();
}

TEST_F(UndoAllocatorOnInstrument, KitCapturesShareTheFileAndKeepTheirOwnBytes)
{
    VObjectRef<UndoObject> first, second;
    Send(MessageType::e_setEngineGain, 0, SValue(0.3f));
    Cycle();
    m_allocator->GetKitUndoRef(first, VString("Kit"));
    Send(MessageType::e_setEngineGain, 0, SValue(0.7f));
    Cycle();
    m_allocator->GetKitUndoRef(second, VString("Kit"));
    ASSERT_NE(nullptr, first.Get());
    ASSERT_NE(nullptr, second.Get());
    const VData& a = *static_cast<PresetUndoObject*>(first.Get())->m_savedDocument.Get();
    const VData& b = *static_cast<PresetUndoObject*>(second.Get())->m_savedDocument.Get();
    EXPECT_TRUE(static_cast<PresetUndoObject*>(first.Get())->m_bKit);
    EXPECT_TRUE(a != b);
    VString path = Paths::GetTempPath();
    path.AppendPathComponent("TempKit");
    path.AddPathExtension(Defines::kFileExtensionKit);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.Bytes()), static_cast<size_t>(b.Length())),
              FileText(path));
}

TEST_F(UndoAllocatorOnInstrument, UndoAndRedoOfAKitChangeBringBackEachKit)
{
    Send(MessageType::e_setEngineGain, 4, SValue(0.35f));
    Cycle();
    ASSERT_TRUE(m_allocator->CreateKitUndo(VString("Loaded kit")));
    Send(MessageType::e_setEngineGain, 4, SValue(0.8f));
    Cycle();

    Replay(true);
    EXPECT_NEAR(0.35f, GainOf(4), 1e-4);
    ASSERT_EQ(1, m_undo->GetNumRedoSteps());
    VObjectRef<UndoObject> redo;
    Replay(false);
    EXPECT_NEAR(0.8f, GainOf(4), 1e-4);
    ASSERT_EQ(1, m_undo->GetNumUndoSteps());
    Replay(true);
    EXPECT_NEAR(0.35f, GainOf(4), 1e-4);
    Cycle();
}

namespace {

class EditorRecorder : public IMessageHandler
{
public:
    void HandleMessage(Message* message) override { types.push_back(message->GetMessageType()); }
    std::vector<MT> types;
};

class AllocationManagerOnInstrument : public UndoAllocatorOnInstrument
{
protected:
    void SetUp() override
    {
        UndoAllocatorOnInstrument::SetUp();
        m_manager = m_kriel->GetAllocationManager();
        m_port->RegisterEditorHandler(Message::TheClass(), &m_recorder);
    }
    VString Document(const char* name) const
    {
        VString path = Paths::GetTempPath();
        path.AppendPathComponent(name);
        return path;
    }
    size_t Count(MT type) const { return std::count(m_recorder.types.begin(), m_recorder.types.end(), type); }

    AllocationManager* m_manager = nullptr;
    EditorRecorder m_recorder;
    dialogs::ScriptedDialogs m_dialogs;
};

} // namespace

TEST_F(AllocationManagerOnInstrument, AnUnknownExtensionLoadsNothingAndStillReportsALoad)
{
    const VString path = Document("notes.txt");
    EXPECT_TRUE(m_manager->DoLoadFile(path, 0));
    Cycle();
    EXPECT_EQ(1u, Count(MessageType::e_updatePresetLoaded));
    EXPECT_FALSE(m_manager->DoSaveFile(path, 0));
    EXPECT_EQ("<none>", FileText(path));
    EXPECT_TRUE(m_dialogs.alerts.empty());
    // The first load after construction opened no step for a path of no kind.
    EXPECT_EQ(0, m_undo->GetNumUndoSteps());
}

TEST_F(AllocationManagerOnInstrument, DrumLoadsGoToTheCurrentEngineAndShareOneUndoStepPerEngine)
{
    const VString drum = Document("one.bronteldrum");
    ASSERT_TRUE(m_manager->DoSaveFile(drum, 1));
    Send(MessageType::e_selectEngine, 5);
    Send(MessageType::e_setEngineGain, 5, SValue(0.2f));
    Send(MessageType::e_setEngineGain, 6, SValue(0.2f));
    Cycle();

    ASSERT_TRUE(m_manager->DoLoadFile(drum, -2));
    Cycle();
    const float loaded = GainOf(5);
    EXPECT_GT(std::fabs(loaded - 0.2f), 1e-3f);
    ASSERT_EQ(1, m_undo->GetNumUndoSteps());
    EXPECT_STREQ("Loaded drum", m_undo->GetUndoDescription(0).Buffer());
    ASSERT_TRUE(m_manager->DoLoadFile(drum, 5));
    Cycle();
    EXPECT_EQ(1, m_undo->GetNumUndoSteps());
    ASSERT_TRUE(m_manager->DoLoadFile(drum, 6));
    Cycle();
    EXPECT_EQ(2, m_undo->GetNumUndoSteps());
    EXPECT_NEAR(loaded, GainOf(6), 1e-4);

    Replay(true);
    EXPECT_NEAR(0.2f, GainOf(6), 1e-4);
    Replay(true);
    EXPECT_NEAR(0.2f, GainOf(5), 1e-4);
    Replay(false);
    EXPECT_NEAR(loaded, GainOf(5), 1e-4);
    // An engine outside 0..7 is refused before anything is built.
    m_dialogs.AnswerAlert(0);
    EXPECT_FALSE(m_manager->DoLoadFile(drum, 8));
    EXPECT_EQ(1u, m_dialogs.alerts.size());
    Cycle();
}

TEST_F(AllocationManagerOnInstrument, TheLaterOfTwoKitLoadsWinsAndOneUndoReturnsToTheStart)
{
    const float start = GainOf(0);
    const VString a = Document("a.brontelkit"), b = Document("b.brontelkit");
    Send(MessageType::e_setEngineGain, 0, SValue(0.3f));
    Cycle();
    ASSERT_TRUE(m_manager->DoSaveFile(a, -1));
    Send(MessageType::e_setEngineGain, 0, SValue(0.6f));
    Cycle();
    ASSERT_TRUE(m_manager->DoSaveFile(b, -1));
    Send(MessageType::e_setEngineGain, 0, SValue(start));
    Cycle();

    // Neither taken by the audio thread before the second arrives.
    ASSERT_TRUE(m_manager->DoLoadFile(a, -1));
    ASSERT_TRUE(m_manager->DoLoadFile(b, -1));
    Cycle();
    Cycle();
    EXPECT_NEAR(0.6f, GainOf(0), 1e-4);
    EXPECT_EQ(1, m_undo->GetNumUndoSteps());
    Replay(true);
    EXPECT_NEAR(start, GainOf(0), 1e-4);
    Replay(false);
    EXPECT_NEAR(0.6f, GainOf(0), 1e-4);
    // After DoForceUndo the next kit load opens a step of its own.
    m_manager->DoForceUndo();
    ASSERT_TRUE(m_manager->DoLoadFile(a, -1));
    EXPECT_EQ(2, m_undo->GetNumUndoSteps());
    Cycle();
    EXPECT_TRUE(m_dialogs.alerts.empty());
}

TEST_F(AllocationManagerOnInstrument, ATrackAllocationWithoutAPatternProducesNothing)
{
    VObjectRef<TrackAllocationMessage> request(TrackAllocationMessage::New(), true);
    request->Initialize();
    request->SetIndicies(2, -1, -1, 1, -1, -1);
    m_manager->HandleMessage(request.Get());
    EXPECT_TRUE(DrainSynth(*m_port).empty());
}

namespace {

std::string Chunk(Kriel* kriel)
{
    void* data = nullptr;
    const VstInt32 length = kriel->getChunk(&data);
    return length > 0 && data != nullptr ? std::string(static_cast<const char*>(data), static_cast<size_t>(length))
                                         : std::string();
}

using brontel::test::AudioBlocks;

// A host binding that sets the metronome level.
void BindMetronomeLevel(BindingMap& map, unsigned parameter)
{
    VObjectRef<Binding> binding(new Binding(), true);
    VObjectRef<Message> prototype(new Message(), true);
    prototype->SetMessageType(MessageType::e_setMetronomeLevel);
    binding->SetMessagePrototype(prototype.Get());
    binding->SetMessageStuffer(&Binding::StuffToValue0);
    binding->SetMessagePopper(&Binding::GetValueFromValue0);
    map.AddHostBinding(parameter, *binding);
}

} // namespace

TEST_F(AllocationManagerOnInstrument, WithoutAudioBlocksAPresetLoadGivesUpAndChangesNothing)
{
    const VString preset = Document("p.brontel");
    Send(MessageType::e_setEngineGain, 0, SValue(0.3f));
    Cycle();
    ASSERT_TRUE(m_manager->DoSaveFile(preset, -1));
    Send(MessageType::e_setEngineGain, 0, SValue(0.6f));
    Cycle();
    const std::string before = Chunk(m_kriel);
    std::vector<std::chrono::milliseconds> pauses;
    m_kriel->SetLockLookSleep([&pauses](std::chrono::milliseconds pause) { pauses.push_back(pause); });

    m_dialogs.AnswerAlert(0);
    EXPECT_FALSE(m_manager->DoLoadFile(preset, -2));
    ASSERT_EQ(1u, m_dialogs.alerts.size());
    EXPECT_STREQ("Unable to lock the synth thread in order to load file",
                 m_dialogs.alerts[0].informativeText.Buffer());
    // Six looks, each followed by a pause of 125 ms.
    EXPECT_EQ(std::vector<std::chrono::milliseconds>(6, std::chrono::milliseconds(125)), pauses);
    // Only the unlock followed the lock: this thread ran none of the queue,
    // which an audio thread may take up at any moment.
    EXPECT_EQ((std::vector<MT>{MessageType::e_lockSynthThread, MessageType::e_unlockSynthThread}),
              TypesOf(DrainSynth(*m_port)));
    Cycle();
    Cycle();
    EXPECT_FALSE(m_kriel->IsSynthLocked());
    EXPECT_NEAR(0.6f, GainOf(0), 1e-4);
    EXPECT_EQ(before, Chunk(m_kriel));
    EXPECT_EQ(0u, Count(MessageType::e_updatePresetLoaded));
}

TEST_F(AllocationManagerOnInstrument, BetweenLockAndUnlockTheAudioThreadHandlesNothing)
{
    const float start = GainOf(2);
    AudioBlocks audio(Host(), kBlock);
    ASSERT_TRUE(m_manager->LockSynthThread());
    EXPECT_TRUE(m_kriel->IsSynthLocked());
    Send(MessageType::e_setEngineGain, 2, SValue(0.45f));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(start, GainOf(2));
    // This thread runs what came in while the synth was locked.
    ASSERT_TRUE(m_manager->UnlockSynthThread());
    EXPECT_FALSE(m_kriel->IsSynthLocked());
    EXPECT_NEAR(0.45f, GainOf(2), 1e-4);
    audio.Stop();
    Cycle();
    EXPECT_EQ(1u, Count(MessageType::e_removeDialog));
    EXPECT_TRUE(m_dialogs.alerts.empty());
}

TEST_F(AllocationManagerOnInstrument, ABindingDocumentReplacesTheBindingsUnderTheSynthLock)
{
    const VString document = Document("b.brontelbinding");
    BindingMap& map = *m_kriel->GetBindingMap();
    BindMetronomeLevel(map, 3);
    ASSERT_TRUE(m_manager->DoSaveFile(document, -1));
    map.RemoveAllBindings();
    BindMetronomeLevel(map, 4);
    const int steps = m_undo->GetNumUndoSteps();

    // Without blocks the lock is never had and the bindings stay.
    m_kriel->SetLockLookSleep([](std::chrono::milliseconds) {});
    m_dialogs.AnswerAlert(0);
    EXPECT_FALSE(m_manager->DoLoadFile(document, -1));
    ASSERT_EQ(1u, m_dialogs.alerts.size());
    Cycle();
    m_kriel->setParameter(4, 0.25f);
    Cycle();
    EXPECT_EQ(0.25f, m_kriel->GetMetronome()->GetGain());

    m_kriel->SetLockLookSleep(nullptr);
    bool loaded = false;
    {
        AudioBlocks audio(Host(), kBlock);
        loaded = m_manager->DoLoadFile(document, -1);
    }
    ASSERT_TRUE(loaded);
    Cycle();
    EXPECT_EQ(steps, m_undo->GetNumUndoSteps());
    EXPECT_EQ(1u, m_dialogs.alerts.size());
    // What the map shows and saves now is the document's: parameter 3 is
    // bound, parameter 4 no more.
    char name[32] = {};
    map.GetHostParameterName(4, name);
    EXPECT_STREQ("None", name);
    map.GetHostParameterName(3, name);
    EXPECT_STRNE("None", name);
    const VString again = Document("again.brontelbinding");
    ASSERT_TRUE(m_manager->DoSaveFile(again, -1));
    EXPECT_EQ(FileText(document), FileText(again));
    // And the loaded bindings are live: the next block installed them.
    m_kriel->setParameter(3, 0.5f);
    Cycle();
    EXPECT_EQ(0.5f, m_kriel->GetMetronome()->GetGain());
    m_kriel->setParameter(4, 0.75f);
    Cycle();
    EXPECT_EQ(0.5f, m_kriel->GetMetronome()->GetGain());
}

TEST_F(AllocationManagerOnInstrument, ReplacedEnginesAndMasterChannelAreFreedByTheEditorSideTick)
{
    const VString kit = Document("k.brontelkit");
    ASSERT_TRUE(m_manager->DoSaveFile(kit, -1));
    Cycle();
    const int engines = Engine::TheClass()->LiveCount();
    const int masters = MasterChannel::TheClass()->LiveCount();
    ASSERT_TRUE(m_manager->DoLoadFile(kit, -1));
    EXPECT_EQ(engines + 8, Engine::TheClass()->LiveCount());
    EXPECT_EQ(masters + 1, MasterChannel::TheClass()->LiveCount());
    // The audio thread frees nothing while it takes them.
    for (int block = 0; block < 2; ++block) {
        Block();
        if (brontel::test::AllocationCounter::IsAvailable()) {
            EXPECT_EQ(0, Host().AudioFrees()) << "block " << block;
        }
    }
    // Taken and copied by the audio thread, then handed back whole.
    EXPECT_EQ(engines + 8, Engine::TheClass()->LiveCount());
    EXPECT_EQ(masters + 1, MasterChannel::TheClass()->LiveCount());
    // The editor side's passes take them over and let them go.
    Tick();
    Tick();
    EXPECT_EQ(engines, Engine::TheClass()->LiveCount());
    EXPECT_EQ(masters, MasterChannel::TheClass()->LiveCount());
}

TEST_F(AllocationManagerOnInstrument, APresetLoadAndItsUndoWithBlocksRunning)
{
    const VString preset = Document("p.brontel");
    Send(MessageType::e_setEngineGain, 0, SValue(0.3f));
    Cycle();
    ASSERT_TRUE(m_manager->DoSaveFile(preset, -1));
    Send(MessageType::e_setEngineGain, 0, SValue(0.6f));
    Cycle();
    const std::string before = Chunk(m_kriel);

    // The load's own undo step writes the whole state while blocks run.
    auto withAudio = [this](const std::function<void()>& work) {
        {
            AudioBlocks audio(Host(), kBlock);
            work();
        }
        Cycle();
        Cycle();
    };
    bool loaded = false;
    withAudio([&] { loaded = m_manager->DoLoadFile(preset, -2); });
    ASSERT_TRUE(loaded);
    EXPECT_NEAR(0.3f, GainOf(0), 1e-4);
    EXPECT_LE(1u, Count(MessageType::e_updatePresetLoaded));
    ASSERT_EQ(1, m_undo->GetNumUndoSteps());
    const std::string after = Chunk(m_kriel);
    EXPECT_NE(before, after);
    // Further preset loads share the step.
    withAudio([&] { loaded = m_manager->DoLoadFile(preset, -2); });
    ASSERT_TRUE(loaded);
    EXPECT_EQ(1, m_undo->GetNumUndoSteps());

    withAudio([&] { m_undo->DoUndo(); });
    EXPECT_TRUE(m_undo->IsReady());
    EXPECT_NEAR(0.6f, GainOf(0), 1e-4);
    EXPECT_EQ(before, Chunk(m_kriel));
    withAudio([&] { m_undo->DoRedo(); });
    EXPECT_TRUE(m_undo->IsReady());
    EXPECT_NEAR(0.3f, GainOf(0), 1e-4);
    EXPECT_EQ(after, Chunk(m_kriel));
    EXPECT_TRUE(m_dialogs.alerts.empty());
}

namespace {

// A drum document whose engine carries the name and, in every effect slot,
// the effect type: the two halves a torn save would disagree on.
void WriteDrum(Kriel* kriel, const VString& path, const char* name, Effect::EEffectType type)
{
    VObjectRef<Engine> engine(Engine::New(), true);
    engine->Initialize(0, nullptr);
    engine->UpdateSongInfo(kriel->GetSongInfo());
    engine->SetName(name);
    for (unsigned slot = 0; slot < static_cast<unsigned>(EffectChain::kNumberOfEffects); ++slot)
        engine->GetEffectChain().GetEffect(slot)->SetEffectType(type, kriel->GetSongInfo(), true);
    VXMLFile file;
    ASSERT_TRUE(file.OpenFileForWrite(path.Buffer(), "root"));
    ASSERT_TRUE(file.WriteObject(engine->ClassName(), *engine));
    ASSERT_TRUE(file.CloseFile());
}

// The name and the effect types of a drum document read back; an empty name
// when it does not read.
struct DrumSeen
{
    std::string name;
    std::vector<Effect::EEffectType> types;
};

DrumSeen ReadDrum(Kriel* kriel, const VString& path)
{
    VObjectRef<Engine> engine(Engine::New(), true);
    engine->Initialize(0, nullptr);
    engine->UpdateSongInfo(kriel->GetSongInfo());
    DrumSeen seen;
    if (!kriel->SerializeEngine(path, false, 0, engine.Get()))
        return seen;
    seen.name = engine->GetName().GetString();
    for (unsigned slot = 0; slot < static_cast<unsigned>(EffectChain::kNumberOfEffects); ++slot)
        seen.types.push_back(engine->GetEffectChain().GetEffect(slot)->GetEffectType());
    return seen;
}

} // namespace

// Saves and host chunks read the live model on this thread while the audio
// thread installs loaded drums and kits and their effects: every document
// shows one load whole, never the name of one with the effects of another.
TEST_F(AllocationManagerOnInstrument, SavesWhileDrumsAndKitsLoadShowOneLoadWhole)
{
    const VString alpha = Document("alpha.bronteldrum"), beta = Document("beta.bronteldrum");
    WriteDrum(m_kriel, alpha, "Alpha", Effect::e_gain);
    WriteDrum(m_kriel, beta, "Beta", Effect::e_delay);
    const VString kit = Document("k.brontelkit"), saved = Document("saved.bronteldrum");
    // A kit of two loads of alpha, so that a kit load also hands over drums.
    ASSERT_TRUE(m_manager->DoLoadFile(alpha, 0));
    for (int i = 0; i < 4; ++i)
        Cycle();
    ASSERT_EQ("Alpha", ReadDrum(m_kriel, alpha).name);
    ASSERT_TRUE(m_manager->DoSaveFile(kit, -1));

    const std::vector<Effect::EEffectType> alphaTypes(EffectChain::kNumberOfEffects, Effect::e_gain);
    const std::vector<Effect::EEffectType> betaTypes(EffectChain::kNumberOfEffects, Effect::e_delay);
    int torn = 0;
    {
        AudioBlocks audio(Host(), kBlock);
        for (int round = 0; round < 12; ++round) {
            if (round % 5 == 4)
                ASSERT_TRUE(m_manager->DoLoadFile(kit, -1));
            else
                ASSERT_TRUE(m_manager->DoLoadFile(round % 2 == 0 ? beta : alpha, 0));
            // Now and then the editor side's pass answers the effect requests.
            if (round % 3 == 0)
                Tick();
            ASSERT_TRUE(m_manager->DoSaveFile(saved, 0));
            EXPECT_FALSE(Chunk(m_kriel).empty());
            const DrumSeen seen = ReadDrum(m_kriel, saved);
            const bool whole = (seen.name == "Alpha" && seen.types == alphaTypes) ||
                               (seen.name == "Beta" && seen.types == betaTypes);
            if (!whole)
                ++torn;
            EXPECT_TRUE(whole) << "round " << round << ": " << seen.name;
        }
    }
    EXPECT_EQ(0, torn);
    Cycle();
    Cycle();
    EXPECT_EQ(0, m_port->GetHandOversInFlight());
    EXPECT_TRUE(m_dialogs.alerts.empty());
}

// A stream that stops between a drum's installation and the answer to its
// effect requests (a host that stalls, a machine under load): the save
// completes the hand-overs itself rather than write the drum's name with the
// effects of the one before.
TEST_F(AllocationManagerOnInstrument, ASaveAfterTheStreamStopsMidLoadShowsTheLoadWhole)
{
    const VString alpha = Document("alpha.bronteldrum"), beta = Document("beta.bronteldrum");
    const VString saved = Document("saved.bronteldrum");
    WriteDrum(m_kriel, alpha, "Alpha", Effect::e_gain);
    WriteDrum(m_kriel, beta, "Beta", Effect::e_delay);
    ASSERT_TRUE(m_manager->DoLoadFile(alpha, 0));
    for (int i = 0; i < 4; ++i)
        Cycle();
    ASSERT_TRUE(m_manager->DoLoadFile(beta, 0));
    // The block installs the drum and asks for its effects; no pass answers.
    Block();
    ASSERT_LT(0, m_port->GetHandOversInFlight());
    std::this_thread::sleep_for(std::chrono::milliseconds(150));

    ASSERT_TRUE(m_manager->DoSaveFile(saved, 0));
    const DrumSeen seen = ReadDrum(m_kriel, saved);
    EXPECT_EQ("Beta", seen.name);
    EXPECT_EQ(std::vector<Effect::EEffectType>(EffectChain::kNumberOfEffects, Effect::e_delay), seen.types);
    EXPECT_EQ(0, m_port->GetHandOversInFlight());
    // The live drum is the one saved, and blocks go on from it.
    Cycle();
    EXPECT_EQ(Effect::e_delay, m_kriel->GetEngine(0)->GetEffectChain().GetEffect(0)->GetEffectType());
    EXPECT_FALSE(m_kriel->IsSynthLocked());
    EXPECT_TRUE(m_dialogs.alerts.empty());
}

namespace {

// Saves engine 0 as a drum document from inside the editor side's pass: when
// that pass delivers the report of a load, as an editor's handler would.
class SavingOnLoadReport : public IMessageHandler
{
public:
    void HandleMessage(Message* message) override
    {
        if (manager == nullptr || message->GetMessageType() != MessageType::e_updatePresetLoaded)
            return;
        const auto start = std::chrono::steady_clock::now();
        saved = manager->DoSaveFile(path, 0);
        took = std::chrono::steady_clock::now() - start;
        manager = nullptr;
    }
    AllocationManager* manager = nullptr;
    VString path;
    bool saved = false;
    std::chrono::steady_clock::duration took{};
};

class SavesOnInstrument : public AllocationManagerOnInstrument
{
protected:
    void SetUp() override
    {
        AllocationManagerOnInstrument::SetUp();
        m_alpha = Document("alpha.bronteldrum");
        m_beta = Document("beta.bronteldrum");
        WriteDrum(m_kriel, m_alpha, "Alpha", Effect::e_gain);
        WriteDrum(m_kriel, m_beta, "Beta", Effect::e_delay);
        ASSERT_TRUE(m_manager->DoLoadFile(m_alpha, 0));
        for (int i = 0; i < 4; ++i)
            Cycle();
        m_port->RegisterEditorHandler(Message::TheClass(), &m_saver);
    }
    void TearDown() override
    {
        Host().SetCallHook(-1, nullptr);
        AllocationManagerOnInstrument::TearDown();
    }
    // The next block of the audio thread stops in its time query until let go.
    void HoldNextBlock()
    {
        m_hold.store(true);
        Host().SetCallHook(audioMasterGetTime, [this] {
            if (!m_hold.load())
                return;
            m_held.store(true);
            while (m_hold.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    // Lets a held block go when a test leaves early, before its blocks are joined.
    struct LetGo
    {
        std::atomic<bool>& hold;
        ~LetGo() { hold.store(false); }
    };
    bool WaitUntilHeld()
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!m_held.load() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return m_held.load();
    }

    VString m_alpha, m_beta;
    SavingOnLoadReport m_saver;
    std::atomic<bool> m_hold{false}, m_held{false};
};

} // namespace

// A save made inside the pass that would answer the effect requests of a
// drum being installed (here: a handler of the load's report) answers them
// itself, instead of waiting for a pass that cannot come before it returns.
TEST_F(SavesOnInstrument, ASaveFromInsideThePassWhileBlocksRunIsQuickAndWhole)
{
    // The same save from outside the pass, as long as the machine makes it.
    std::chrono::steady_clock::duration outside{};
    {
        AudioBlocks audio(Host(), kBlock);
        ASSERT_TRUE(m_manager->DoLoadFile(m_beta, 0));
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(m_manager->DoSaveFile(Document("outside.bronteldrum"), 0));
        outside = std::chrono::steady_clock::now() - start;
    }
    ASSERT_TRUE(m_manager->DoLoadFile(m_alpha, 0));
    for (int i = 0; i < 4; ++i)
        Cycle();

    m_saver.manager = m_manager;
    m_saver.path = Document("inside.bronteldrum");
    {
        AudioBlocks audio(Host(), kBlock);
        ASSERT_TRUE(m_manager->DoLoadFile(m_beta, 0));
        ASSERT_LT(0, m_port->GetHandOversInFlight());
        Tick();
    }
    ASSERT_EQ(nullptr, m_saver.manager) << "the pass delivered the report";
    EXPECT_TRUE(m_saver.saved);
    // A few milliseconds on an idle machine; waiting for a pass that cannot
    // come gave up after two seconds without progress.
    EXPECT_LT(m_saver.took, outside * 2 + std::chrono::milliseconds(1000));
    const DrumSeen seen = ReadDrum(m_kriel, m_saver.path);
    EXPECT_EQ("Beta", seen.name);
    EXPECT_EQ(std::vector<Effect::EEffectType>(EffectChain::kNumberOfEffects, Effect::e_delay), seen.types);

    // The same bytes as a save of the settled model.
    Cycle();
    Cycle();
    const VString settled = Document("settled.bronteldrum");
    ASSERT_TRUE(m_manager->DoSaveFile(settled, 0));
    EXPECT_EQ(FileText(settled), FileText(m_saver.path));
    EXPECT_TRUE(m_dialogs.alerts.empty());
}

// While a block cannot end, a drum's hand-over is never carried out: the
// save fails as a failed write does and the file on disk stays, and the host
// gets no chunk of a model that may be half loaded.
TEST_F(SavesOnInstrument, ASaveThatCannotSettleFailsAndKeepsTheOldFile)
{
    const VString path = Document("kept.bronteldrum");
    ASSERT_TRUE(m_manager->DoSaveFile(path, 0));
    const std::string before = FileText(path);
    ASSERT_NE(std::string::npos, before.find("Alpha"));
    HoldNextBlock();
    {
        AudioBlocks audio(Host(), kBlock);
        LetGo letGo{m_hold};
        ASSERT_TRUE(WaitUntilHeld());
        ASSERT_TRUE(m_manager->DoLoadFile(m_beta, 0));
        m_dialogs.AnswerAlert(0);
        EXPECT_FALSE(m_manager->DoSaveFile(path, 0));
        ASSERT_EQ(1u, m_dialogs.alerts.size());
        EXPECT_EQ("Failed to save " + std::string(path.Buffer()), m_dialogs.alerts[0].informativeText.Buffer());
        EXPECT_EQ(before, FileText(path));
        EXPECT_EQ("", Chunk(m_kriel));
        m_hold.store(false);
    }
    Cycle();
    Cycle();
    ASSERT_TRUE(m_manager->DoSaveFile(path, 0));
    EXPECT_EQ("Beta", ReadDrum(m_kriel, path).name);
    EXPECT_FALSE(Chunk(m_kriel).empty());
}

namespace {

constexpr float kChunkParameter = 0.584961f, kOtherParameter = 0.346571f;
constexpr float kChunkGain = 0.25f, kOtherGain = 0.75f;

} // namespace

// The host's state calls while its audio thread runs blocks, stops them, or
// sits in one that does not end.
class HostChunkOnInstrument : public SavesOnInstrument
{
protected:
    void SetUp() override
    {
        SavesOnInstrument::SetUp();
        m_chunk = StateWith(kChunkParameter, kChunkGain);
        m_other = StateWith(kOtherParameter, kOtherGain);
    }
    // No block runs: this thread stands in for the audio thread.
    std::string StateWith(float parameter, float gain)
    {
        m_kriel->setParameter(0, parameter);
        m_kriel->GetMutableMasterChannel()->SetGain(gain);
        Cycle();
        return Chunk(m_kriel);
    }
    // How long a load of the chunk takes on this machine: no block has run
    // for a while.
    std::chrono::steady_clock::duration QuietLoad()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const auto took = TimedSetChunk(m_other);
        ExpectState(kOtherParameter, kOtherGain, "quiet");
        return took;
    }
    // How long setChunk took.
    std::chrono::steady_clock::duration TimedSetChunk(const std::string& bytes)
    {
        std::string copy = bytes;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(0, m_kriel->setChunk(&copy[0], static_cast<VstInt32>(copy.size())));
        return std::chrono::steady_clock::now() - start;
    }
    void ExpectState(float parameter, float gain, const char* when)
    {
        EXPECT_FLOAT_EQ(parameter, m_kriel->getParameter(0)) << when;
        EXPECT_FLOAT_EQ(gain, m_kriel->GetMasterChannel()->GetGain()) << when;
    }

    std::string m_chunk, m_other;
};

// What a load costs while blocks run is measured in StateBench
// (BM_SetChunkWhileBlocksRun), not here.
TEST_F(HostChunkOnInstrument, WithBlocksOnAnotherThreadTheChunkIsInWhenSetChunkReturns)
{
    {
        AudioBlocks audio(Host(), kBlock);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (int i = 0; i < 4; ++i) {
            const bool chunk = i % 2 == 0;
            TimedSetChunk(chunk ? m_chunk : m_other);
            ExpectState(chunk ? kChunkParameter : kOtherParameter, chunk ? kChunkGain : kOtherGain, "after the call");
            EXPECT_FALSE(m_kriel->IsSynthLocked());
        }
    }
    EXPECT_FALSE(m_kriel->HasPendingHostChunk());
    Cycle();
    ExpectState(kOtherParameter, kOtherGain, "after the blocks");
}

TEST_F(HostChunkOnInstrument, AHostThatStoppedItsBlocksWithoutSuspendingGetsTheChunkAtOnce)
{
    const auto quiet = QuietLoad();
    {
        AudioBlocks audio(Host(), kBlock);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The stream is still marked running, and its last block just ended;
    // asking for a lock that no block would take cost most of a second.
    EXPECT_LT(TimedSetChunk(m_chunk), quiet * 2 + std::chrono::milliseconds(400));
    ExpectState(kChunkParameter, kChunkGain, "stopped");
    EXPECT_FALSE(m_kriel->IsSynthLocked());
    EXPECT_EQ(m_chunk, Chunk(m_kriel));
}

// A block that does not end (a host whose audio thread waits for a lock its
// state call holds) neither keeps setChunk waiting nor loses the chunk.
TEST_F(HostChunkOnInstrument, AChunkSetWhileABlockCannotEndIsLoadedOnceItHas)
{
    const auto quiet = QuietLoad();
    HoldNextBlock();
    AudioBlocks audio(Host(), kBlock);
    LetGo letGo{m_hold};
    ASSERT_TRUE(WaitUntilHeld());
    // Reading the chunk and a few blocks' wait, not the most of a second
    // that asking for the lock took.
    EXPECT_LT(TimedSetChunk(m_chunk), quiet * 2 + std::chrono::milliseconds(400));
    EXPECT_TRUE(m_kriel->HasPendingHostChunk());
    // Asked meanwhile, the host gets back what it gave.
    EXPECT_EQ(m_chunk, Chunk(m_kriel));
    ExpectState(kOtherParameter, kOtherGain, "the block under way reads the old state");
    m_hold.store(false);
    // The editor side's next pass loads it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m_kriel->HasPendingHostChunk() && std::chrono::steady_clock::now() < giveUp)
        Tick();
    audio.Stop();
    EXPECT_FALSE(m_kriel->HasPendingHostChunk());
    ExpectState(kChunkParameter, kChunkGain, "loaded");
    EXPECT_FALSE(m_kriel->IsSynthLocked());
    EXPECT_EQ(m_chunk, Chunk(m_kriel));
}
