/*
 * Runs an instrument from two sides at once: one thread sets host parameters and renders short
 * blocks without pause, while the calling thread makes editor passes that post edits, run the
 * timer callbacks, read the visible state and take copies. Start prepares the song and launches
 * the block thread, RunPass or RunPassesFor then do the editor work, and Stop joins the thread
 * before it drains what is still in flight. The two threads of the harness share the stop flag,
 * the block count and the allocation totals, all of them atomics. The pass number alone picks the
 * edit, its target and the copy, so a run of passes repeats in the same order. The values read are
 * summed into one number, which gives each read a use.
 */
#include "LiveReadHarness.h"

#include "AllocationCounter.h"
#include "BindingTestSupport.h"

#include "core/FixedString.h"
#include "core/HandOverMessages.h"
#include "core/Kriel.h"
#include "core/MessagePort.h"

#include "editor/BindingMap.h"

#include "effects/Clipboard.h"
#include "effects/Effect.h"
#include "effects/EffectChain.h"
#include "effects/PatternAllocationMessage.h"
#include "effects/UndoAllocator.h"

#include "model/GraphEngine.h"
#include "model/Step.h"
#include "model/StepPattern.h"
#include "model/SwingTemplate.h"
#include "model/Track.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CUILock.h"

#include "VDSP/SongInfo.h"

#include <cstring>
#include <string>
#include <vector>

namespace brontel::test {

namespace {

constexpr float kRate = 44100.0f;
// Short blocks: many of them land inside each editor pass.
constexpr int kBlockFrames = 32;
// A note on and off in this many blocks: a few voices at a time.
constexpr int kNoteEvery = 16;
constexpr int kNumberOfEngines = Kriel::kNumberOfEngines;
constexpr int kNumberOfGraphEngines = Kriel::kNumberOfGraphEngines;
// The learned controller (channel 1, controller 20) and the bound host parameters.
constexpr unsigned char kLearnedController = 20;
// Prepare binds these two indexes and BlocksLoop sets the same two before each block, so both
// places must keep using the constants.
constexpr int kEngineHostParameter = 3;
constexpr int kEffectHostParameter = 4;
// Names of the longest length and of one character, taking turns.
const char* const kLongName = "Sixty-three characters of name, every byte of the buffer in use";
const char* const kShortName = "S";

// The sum of a name's bytes, copied as an editor panel copies it.
double NameSum(const FixedString& name)
{
    // The loop below stops at the first zero byte and not at length, so it depends on CopyTo
    // leaving a terminator inside the buffer. The name "S" gives 1 for its length plus 83 for its
    // byte, so 84.
    char copy[FixedString::kBufferSize];
    const int length = name.CopyTo(copy);
    double sum = length;
    for (const char* c = copy; *c != 0; ++c)
        sum += static_cast<unsigned char>(*c);
    return sum;
}

// An empty slot counts as zero, so callers can pass the result of GetEffect without a check of
// their own.
double EffectSum(const Effect* effect)
{
    if (effect == nullptr)
        return 0.0;
    double sum = effect->IsActive() + effect->GetLevel() + effect->GetCurrentMix() + NameSum(effect->GetPresetName());
    // One array serves GetAllMix and then each GetAllParameters call, so its values have to be
    // added before the next call overwrites them. It starts uninitialised, which means both
    // getters must fill all kNumberOfValues cells.
    float cells[Effect::kNumberOfValues];
    effect->GetAllMix(cells);
    for (float v : cells)
        sum += v;
    for (unsigned p = 0; p < static_cast<unsigned>(Effect::kNumberOfParameters); ++p) {
        effect->GetAllParameters(p, cells);
        for (float v : cells)
            sum += v;
        sum += effect->IsParameterModulated(p);
    }
    return sum;
}

double ChainSum(const EffectChain& chain)
{
    double sum = chain.IsActive() + chain.GetMix() + NameSum(chain.GetPresetName());
    // Slots 0 to 2 are the ones PostEdits and MakeCopies reach with pass % 3.
    for (unsigned slot = 0; slot < 3; ++slot)
        sum += EffectSum(chain.GetEffect(slot));
    return sum;
}

// Accepts null for a pattern that does not exist and reads track 0 only. Without that track the
// sum ends with the pattern's own fields.
double PatternSum(const StepPattern* pattern)
{
    if (pattern == nullptr)
        return 0.0;
    double sum = pattern->GetResolution() + pattern->GetNumberOfSteps() + pattern->GetSyncMode() +
                 pattern->IsMonoModeActive() + pattern->IsObjectLocked() + NameSum(pattern->GetNameOfPattern());
    const Track* track = pattern->GetTrack(0);
    if (track == nullptr)
        return sum;
    sum += track->GetNumberOfSteps() + track->IsObjectLocked();
    for (int item = 0; item < Step::kNumberOfGraphItems; ++item) {
        const auto graphItem = static_cast<Step::EStepGraphItems>(item);
        sum += track->GetRandomisationAmount(graphItem) + track->GetScaleAmount(graphItem) +
               track->GetCompressionAmount(graphItem);
    }
    // The bound is the largest step count and not GetNumberOfSteps, so steps past the current end
    // of the pattern are read as well. A step that is not there is skipped.
    for (int s = 0; s < Defines::kMaxStepsPerPattern; ++s) {
        const Step* step = track->GetStep(s);
        if (step == nullptr)
            continue;
        sum += step->IsStepOn() + step->IsSelectedInEditor();
        for (int item = 0; item < Step::kNumberOfGraphItems; ++item)
            sum += step->GetGraphStatus(static_cast<Step::EStepGraphItems>(item));
    }
    return sum;
}

// Takes the base class, so ReadEverything can use it for graph engines as well as for the synth
// engines. The effect chain of the engine is added last through ChainSum.
double EngineSum(const Engine& engine)
{
    double sum = engine.GetGain() + engine.GetPan() + engine.IsMuted() + engine.IsSoloed() +
                 engine.IsEffectivelyMuted() + engine.GetOutputLocation() +
                 NameSum(engine.GetName());
    float cells[Engine::kNumberOfModulationCells];
    for (int p = 0; p < Engine::kNumberOfEngineParameters; ++p) {
        const auto parameter = static_cast<Engine::EEngineParameters>(p);
        engine.GetAllModulatableParameters(cells, parameter);
        for (float v : cells)
            sum += v;
        sum += engine.IsParameterModulated(parameter);
    }
    // These three arrays start at zero, so a cell the getter leaves alone adds nothing to the sum.
    bool unipolar[Engine::kNumberOfModulationCells] = {};
    float scale[Engine::kNumberOfModulationCells] = {};
    float offset[Engine::kNumberOfModulationCells] = {};
    engine.GetAllModulationSourceUniPolarStates(unipolar, scale, offset);
    for (int c = 0; c < Engine::kNumberOfModulationCells; ++c)
        sum += unipolar[c] + scale[c] + offset[c];
    for (unsigned c = 0; c < static_cast<unsigned>(Engine::kNumberOfControls); ++c)
        sum += engine.GetControlValue(c) + NameSum(engine.GetControlName(c)) + engine.IsSourceControlUsed(c);
    sum += engine.GetTempoNumerator() + engine.GetTempoDenominator() + engine.GetSwingTemplateDepth();
    // The template is held by plain reference with no count taken, so it has to stay alive until
    // the last GetStepValue below, even while PostEdits posts replacements for it.
    const SwingTemplate& swing = engine.GetSwingTemplate();
    sum += swing.GetNumberOfSteps() + NameSum(swing.GetName());
    for (unsigned s = 0; s < 16; ++s)
        sum += swing.GetStepValue(s);
    sum += engine.GetChokeGroup() + engine.GetLinkGroup() + engine.CutsSelf() + engine.RetriggersLFO(0) +
           engine.RetriggersLFO(1) + engine.GetTransformerCount() + engine.GetTransformerRate();
    return sum + ChainSum(engine.GetEffectChain());
}

double StateSum(const EngineState& state)
{
    double sum = state.GetCurrentPattern() + state.GetCurrentStep() + state.IsPatternPowerOn() + state.GetLevel(0) +
                 state.GetLevel(1);
    float values[EngineState::kNumberOfVisualizerParameters];
    state.GetVisualizerParameters(values);
    for (float v : values)
        sum += v;
    return sum;
}

} // namespace

// The instrument and the host must outlive the harness, because the destructor may still run Stop,
// which ticks and renders.
LiveReadHarness::LiveReadHarness(Kriel& kriel, TestHost& host) : m_kriel(kriel), m_host(host) {}

// Destroying a std::thread that is still joinable ends the program, so a harness that was started
// but not stopped is stopped here. After an explicit Stop the thread is no longer joinable and the
// drain does not run a second time.
LiveReadHarness::~LiveReadHarness()
{
    if (m_blocksThread.joinable())
        Stop();
}

// Stands in for one beat of the editor's timer: it runs the callbacks that do not draw, and does
// nothing if no timer was ever created. RunPass calls it with the UI lock already held, so the
// lock must be one that the same thread can take again.
void LiveReadHarness::Tick()
{
    VCtrl::CUILockScope lock;
    if (VCtrl::CStaticTimer* timer = VCtrl::CStaticTimer::GetIfExists())
        timer->ProcessNonDrawingCallbackList();
}

// Everything here runs on the calling thread before the block thread exists, so none of it
// overlaps a block of that thread.
void LiveReadHarness::Prepare()
{
    m_host.StartAt120Bpm(kRate, kBlockFrames);
    m_host.TimeInfo().flags |= kVstTransportPlaying;

    // Each engine gets every fourth of the first 16 steps, shifted by its index: engine 2 plays
    // steps 2, 6, 10 and 14, and engine 4 starts again at step 0. Neighbouring engines therefore
    // sound on different steps. A null step is passed over.
    for (unsigned e = 0; e < static_cast<unsigned>(kNumberOfEngines); ++e)
        for (unsigned s = e % 4; s < 16; s += 4)
            if (Step* step = m_kriel.GetStep(s, 0, e))
                step->SetStepOn();

    BindingMap& bindings = *m_kriel.GetBindingMap();
    Binding gain = bindingtest::MakeBinding(MessageType::e_setEngineGain, 2, "Synth 3", "Gain");
    Binding cutoff =
        bindingtest::MakeBinding(MessageType::e_setEngineParameter, 3, "Synth 4", "Cutoff", 2, Engine::e_filterCutoff);
    Binding effectParameter = bindingtest::MakeBinding(MessageType::e_setFXParameter, 1, "Synth 2", "FX", 2, 0);
    // Channel 0 here goes with the status byte 0xB0 in BlocksLoop, whose low four bits are the
    // channel. If one changes, the other has to follow, or the controller events no longer match
    // this binding.
    bindings.AddMIDICCBinding(0, kLearnedController, gain);
    bindings.AddHostBinding(kEngineHostParameter, cutoff);
    bindings.AddHostBinding(kEffectHostParameter, effectParameter);

    Tick();
    // Posted before the Render below, so that this single block can take the message while there
    // is still only one thread. The tick after it lets the editor side answer.
    m_kriel.SendMessageToSynth(MessageType::e_toggleRecord, -1, -1, -1, -1, -1, -1, SValue(true), SValue(),
                               SValue());
    m_host.Render(kBlockFrames);
    Tick();
}

// Must not be called while the block thread is running: Prepare would render on a second thread,
// and assigning to a joinable std::thread ends the program.
void LiveReadHarness::Start()
{
    Prepare();
    // Cleared before the thread is created, since a flag left over from an earlier Stop would make
    // BlocksLoop return without playing a block.
    m_stop.store(false, std::memory_order_release);
    m_blocksThread = std::thread([this] { BlocksLoop(); });
}

// The audio side of the harness. It runs until Stop raises the flag, which it checks once per
// block, so the block in progress is always finished.
void LiveReadHarness::BlocksLoop()
{
    // Notes on and off, a learned controller and host automation, a
    // different mix each block.
    std::vector<TestHost::MidiEvent> variants[kNoteEvery];
    // Builds all 16 event lists before the loop, with the events in rising frame order. An even
    // entry starts a note and the next odd one ends it: entries 2 and 3 both get 36 + 1 = 37, on
    // at frame 0 and off at frame 16 of the following block. The controller climbs from 0 to 15 *
    // 127 / 16 = 119 and then starts over.
    for (int v = 0; v < kNoteEvery; ++v) {
        auto event = &TestHost::Midi;
        const auto note = static_cast<unsigned char>(36 + v / 2 % 8);
        if (v % 2 == 0)
            variants[v].push_back(event(0, 0x90, note, 100));
        variants[v].push_back(event(4, 0xB0, kLearnedController, static_cast<unsigned char>(v * 127 / kNoteEvery)));
        if (v % 2 == 1)
            variants[v].push_back(event(kBlockFrames / 2, 0x80, note, 0));
    }
    AEffect* effect = m_host.Effect();
    long block = 0;
    while (!m_stop.load(std::memory_order_acquire)) {
        {
            // Covers only the two setParameter calls. Its totals are read before the Render below,
            // whose own allocations and frees are added from the host.
            AllocationCounter counter;
            // The first parameter steps through 0.0 to 0.9 in ten blocks and the second through 0
            // to 6/7 in seven. Together with the 16 event lists the same mix returns only after
            // 560 blocks.
            effect->setParameter(effect, kEngineHostParameter, static_cast<float>(block % 10) * 0.1f);
            effect->setParameter(effect, kEffectHostParameter, static_cast<float>(block % 7) / 7.0f);
            m_audioAllocations.fetch_add(counter.Count(), std::memory_order_relaxed);
            m_audioFrees.fetch_add(counter.FreeCount(), std::memory_order_relaxed);
        }
        m_host.Render(kBlockFrames, variants[block % kNoteEvery]);
        m_audioAllocations.fetch_add(m_host.AudioAllocations(), std::memory_order_relaxed);
        m_audioFrees.fetch_add(m_host.AudioFrees(), std::memory_order_relaxed);
        ++block;
        // Raised after the allocation totals of the block were added. With release order, a reader
        // that acquires this count also sees the totals of the blocks it counts.
        m_blocks.fetch_add(1, std::memory_order_release);
        // The hook runs on this thread, after the block was counted and outside the allocation
        // totals. It is read here without a lock, so it has to be set before Start, and a hook
        // that blocks also delays the check of the stop flag.
        if (m_blockHook)
            m_blockHook();
    }
}

// One lock covers the whole pass, so edits, callbacks, reads and copies form one unit for other
// users of the UI lock. The pass number goes up last because PostEdits and MakeCopies must work
// from the same value. With ten kinds of edit and eight kinds of copy, the pairing of the two
// repeats after 40 passes.
void LiveReadHarness::RunPass()
{
    VCtrl::CUILockScope lock;
    PostEdits(m_passes);
    Tick();
    ReadEverything();
    MakeCopies(m_passes);
    ++m_passes;
}

// The time is checked only between passes, so the last pass may run beyond the duration, and a
// duration of zero makes no pass. The blocks played meanwhile are added to those of earlier calls.
void LiveReadHarness::RunPassesFor(std::chrono::milliseconds duration)
{
    const long before = Blocks();
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end)
        RunPass();
    m_blocksDuringPasses += Blocks() - before;
}

// Posts one kind of edit per pass, with the targets taken from the pass number. Pass 13, for
// example, takes case 3 and gives engine 13 % kNumberOfEngines a swing depth of 0.3 and a new
// template.
void LiveReadHarness::PostEdits(long pass)
{
    const int e = static_cast<int>(pass % kNumberOfEngines);
    const int g = static_cast<int>(pass % kNumberOfGraphEngines);
    const int step = static_cast<int>(pass % 16);
    const int slot = static_cast<int>(pass % 3);
    const bool odd = pass % 2 != 0;
    // Puts engine, pattern and step in the first, fourth and sixth index position and fills the
    // rest with -1. Callers pass -1 themselves for a pattern or step the edit does not need.
    auto send = [&](MessageType::EMessageType type, int engine, int pattern, int stepIndex, const SValue& v0,
                    const SValue& v1 = SValue(), const SValue& v2 = SValue()) {
        m_kriel.SendMessageToSynth(type, engine, -1, -1, pattern, -1, stepIndex, v0, v1, v2);
    };
    // The new text starts with a reference owned by this function. The Release gives it up, so the
    // SValue must hold its own by then, or the returned value would point to a deleted name.
    auto name = [&] {
        FixedString* text = new FixedString(odd ? kLongName : kShortName);
        SValue value(text);
        text->Release();
        return value;
    };
    VDSP::SongInfo* songInfo = m_kriel.GetSongInfo();
    MessagePort& port = *m_kriel.GetMessagePort();

    switch (pass % 10) {
    case 0: // steps
        send(odd ? MessageType::e_setStepOff : MessageType::e_setStepOn, e, 0, step, SValue(0.8f));
        send(MessageType::e_setStepVelocity, e, 0, (step + 3) % 16, SValue(0.25f + 0.05f * static_cast<float>(e)));
        send(MessageType::e_setStepSelectionState, e, 0, step, SValue(!odd));
        break;
    case 1: // names
        send(MessageType::e_setEngineName, e, -1, -1, name());
        send(MessageType::e_setPatternName, e, 0, -1, name());
        break;
    case 2: // mix
        send(MessageType::e_setEngineGain, e, -1, -1, SValue(0.5f + 0.05f * static_cast<float>(e)));
        send(MessageType::e_setEnginePan, e, -1, -1, SValue(odd ? 0.25f : 0.75f));
        send(MessageType::e_muteEngine, (e + 1) % kNumberOfEngines, -1, -1, SValue(odd));
        send(MessageType::e_soloEngine, (e + 2) % kNumberOfEngines, -1, -1, SValue(!odd));
        break;
    case 3: { // swing
        send(MessageType::e_setEngineSwingTemplateDepth, e, -1, -1, SValue(odd ? 0.3f : 0.6f));
        // Follows the same ownership as the names: the value takes over before the local reference
        // is released, and only then is it sent.
        SwingTemplate* swing = SwingTemplate::New();
        SValue value(swing);
        swing->Release();
        send(MessageType::e_setEngineSwingTemplate, e, -1, -1, value);
        break;
    }
    case 4: // step count and resolution
        send(MessageType::e_setPatternStepCount, e, 0, -1, SValue(odd ? 16 : 32));
        send(MessageType::e_setPatternStepLength, e, 0, -1, SValue(static_cast<int>(pass % 4)));
        break;
    case 5: // graph values and slews
        send(MessageType::e_setGraphState, g, 0, step, SValue(0.1f * static_cast<float>(step % 10)));
        send(MessageType::e_setGraphEngineSlewAmount, g, -1, -1, SValue(odd ? 0.2f : 0.7f));
        break;
    case 6: // effect parameters
        send(MessageType::e_setFXParameter, e, -1, -1, SValue(slot), SValue(0), SValue(odd ? 0.3f : 0.6f));
        send(MessageType::e_setFXMix, e, -1, -1, SValue(slot), SValue(odd ? 0.4f : 0.9f), SValue(0));
        break;
    case 7: { // an engine load
        // The engine is set up completely on this thread before it is handed over, so the block
        // thread never meets it half built.
        Engine* drum = Engine::New();
        drum->Initialize(static_cast<unsigned>(e), nullptr);
        drum->UpdateSongInfo(songInfo);
        drum->SetName(odd ? kLongName : kShortName);
        drum->GetEffectChain().GetEffect(1)->SetEffectType(odd ? Effect::e_distortion : Effect::e_gain, songInfo,
                                                            false);
        // The engine travels through the clipboard and the message carries only its index, so the
        // message is sent only if the push was accepted. The Release below runs in both cases, as
        // it gives up just the reference held here.
        if (m_kriel.GetClipboard()->PushLoadingEngine(drum, e))
            send(MessageType::e_loadEngine, e, -1, -1, SValue());
        drum->Release();
        break;
    }
    case 8: { // a pattern paste
        StepPattern* pattern = StepPattern::New();
        pattern->Initialize(nullptr, 0);
        // Room for the largest step count is made first, so the count set on the next line stays
        // within steps that exist.
        pattern->AllocateSteps(static_cast<unsigned>(Defines::kMaxStepsPerPattern), nullptr);
        pattern->SetNumberOfSteps(odd ? 16 : 32, true);
        // The port may have no message to give, and then the paste is left out for this pass.
        // Otherwise message and pattern are both released here after posting, so the port and the
        // message must keep references of their own.
        if (auto* message = port.GetAllocatableMessageOfClass<PatternAllocationMessage>()) {
            message->SetIndicies(e, -1, -1, static_cast<int>(pass % 4), -1, -1);
            message->SetPattern(pattern);
            port.PostMessageToSynth(message);
            message->Release();
        }
        pattern->Release();
        break;
    }
    default: { // an effect type change
        Effect* effect = Effect::New();
        // The type is set before the effect goes into a message; after posting, this thread only
        // releases it.
        effect->SetEffectType(odd ? Effect::e_gain : Effect::e_stereoWidth, songInfo, false);
        if (auto* message = port.GetAllocatableMessageOfClass<EffectAllocationMessage>()) {
            message->SetIndicies(e, -1, -1, -1, -1, -1);
            message->SetEffect(effect);
            message->SetSlotIndex(static_cast<unsigned>(slot));
            message->SetPushFlag(true);
            port.PostMessageToSynth(message);
            message->Release();
        }
        effect->Release();
        break;
    }
    }
}

// Reads through the editor's interface what panels would show, while the block thread keeps
// changing it. Getters that can return null are checked, so a missing engine, state or pattern
// adds nothing.
void LiveReadHarness::ReadEverything()
{
    IEditorDelegate& editor = m_kriel;
    // WasMidiMessageRecieved clears the flag it reports, so anyone else asking during the passes
    // would miss what was taken here.
    double sum = editor.GetCurrentEngineIndex() + editor.GetCurrentPatternOfCurrentEngineIndex() +
                 editor.WasMidiMessageRecieved() + static_cast<double>(editor.GetLastProcessTime() % 7) +
                 editor.IsTransportRunning();
    int channel = 0;
    sum += editor.GetLastMIDICCDetails(channel) + channel;
    int current = 0, count = 0;
    editor.GetSyncPatternStepInfo(current, count);
    bool notes = false, controllers = false;
    editor.GetMIDISendOptions(notes, controllers);
    sum += current + count + notes + controllers;
    for (unsigned lfo = 0; lfo < 2; ++lfo) {
        LFOSettings settings;
        editor.GetLFOInfo(lfo, settings);
        sum += settings.m_fFrequency + settings.m_fShape + settings.m_fPhase + settings.m_bSync;
    }
    float left = 0.0f, right = 0.0f;
    editor.GetMasterChannelOutputLevels(left, right);
    sum += left + right;
    const VDSP::SongInfo& song = *editor.GetSongInfo();
    sum += song.m_bpm + song.m_invBpm + song.m_beatsPerSecond + song.m_secondsPerBeat + song.m_songPhase + song.m_songGate;
    // The tempo comes from a local copy filled by ReadPublishedFields, while the record and
    // playing flags are read straight from the shared object.
    TimeInfo published;
    m_kriel.GetTimeInfo()->ReadPublishedFields(published);
    sum += published.m_dTempo + m_kriel.GetTimeInfo()->m_bRecord + m_kriel.GetTimeInfo()->m_bPlaying;

    for (int e = 0; e < kNumberOfEngines; ++e) {
        if (const Engine* engine = editor.GetEngineUI(e))
            sum += EngineSum(*engine);
        if (const EngineState* state = editor.GetEngineState(e))
            sum += StateSum(*state);
        editor.GetEngineOutputLevels(e, left, right);
        bool full = false;
        int velocity = 0;
        editor.GetFullLevelDetailsForEngine(e, full, velocity);
        sum += left + right + full + velocity + editor.IsVoicePlayingOnEngine(e) +
               editor.IsEnginesPatternPowerEnabled(e);
        // Reads the current pattern and pattern 0; when pattern 0 is the current one, it is simply
        // read twice.
        sum += PatternSum(editor.GetCurrentPatternOfEngineUI(e)) + PatternSum(editor.GetPatternOfEngine(0, e));
        for (unsigned s = 0; s < 16; ++s)
            if (const Step* step = editor.GetStepOfTrack(s, static_cast<unsigned>(e)))
                sum += step->IsStepOn() + step->GetGraphStatus(Step::e_velocity);
        if (const EffectChain* chain = editor.GetEffectChainForIndicies(e, -1, -1))
            sum += ChainSum(*chain);
    }
    for (int g = 0; g < kNumberOfGraphEngines; ++g) {
        const GraphEngine* graph = editor.GetGraphEngine(g);
        if (graph == nullptr)
            continue;
        sum += EngineSum(*graph) + StateSum(graph->GetEngineState());
        for (unsigned p = 0; p < static_cast<unsigned>(Engine::kNumberOfPatterns); ++p)
            sum += graph->GetSlew(p);
        sum += PatternSum(editor.GetPatternOfGraphEngine(0, g));
    }
    const MasterChannel& master = *editor.GetMasterChannel();
    sum += master.GetGain() + master.GetPan() + master.IsMuted() + master.GetOutputLocation() +
           ChainSum(master.GetEffectChain());
    // Written only by the thread that makes the passes, here and in MakeCopies, so a plain
    // addition is enough.
    m_readSum += sum;
}

void LiveReadHarness::MakeCopies(long pass)
{
    IEditorDelegate& editor = m_kriel;
    // Each turn of copies on the next engine.
    const int e = static_cast<int>((pass / 8 + 3) % kNumberOfEngines);
    // Both targets move on once every eight passes but from different starting points: passes 16
    // to 23 use engine 5 % kNumberOfEngines and graph engine 3 % kNumberOfGraphEngines.
    const int g = static_cast<int>((pass / 8 + 1) % kNumberOfGraphEngines);
    UndoAllocator& undo = *editor.GetUndoAllocator();
    Clipboard& clipboard = *editor.GetClipboard();
    VDSP::SongInfo* songInfo = editor.GetSongInfo();
    // Receives the undo object of the first four cases. It goes out of scope when the function
    // returns, so the harness itself keeps no undo steps.
    VObjectRef<UndoObject> step;
    // One copy a pass, taking turns.
    switch (pass % 8) {
    case 0:
        undo.GetSinglePatternChangeUndoRef(step, VString("Pattern"), 0, static_cast<int>(pass % 4), true);
        break;
    case 1:
        undo.GetEngineChangeUndoRef(step, VString("Engine"), e);
        break;
    case 2:
        undo.GetGraphChangeUndoRef(step, VString("Graph"), g);
        break;
    case 3:
        undo.GetEffectChainUndo(step, VString("Chain"), e, -1, -1);
        break;
    case 4:
        if (const Engine* engine = editor.GetEngineUI(e))
            clipboard.CopyEngine(*engine, e, songInfo);
        break;
    case 5:
        if (const StepPattern* pattern = editor.GetPatternOfEngine(0, e))
            clipboard.CopyPattern(*pattern, e);
        break;
    case 6:
        if (const Effect* effect = editor.GetEffectForIndicies(e, -1, -1, static_cast<int>(pass % 3)))
            clipboard.CopyEffect(*effect, songInfo);
        break;
    default:
        // The host's chunk, every other turn: it writes the whole state.
        if (pass % 16 == 7) {
            // Passes 7, 23, 39 and so on get here. The chunk memory belongs to the plug-in, so it
            // is not freed; only the returned size is added to the sum.
            void* data = nullptr;
            AEffect* effect = m_host.Effect();
            m_readSum += static_cast<double>(effect->dispatcher(effect, effGetChunk, 0, 0, &data, 0.0f));
        }
        break;
    }
}

// The join comes before any Render below, because until then the block thread is still rendering
// through the same host. The joinable check lets Stop be called again or without a Start.
void LiveReadHarness::Stop()
{
    m_stop.store(true, std::memory_order_release);
    if (m_blocksThread.joinable())
        m_blocksThread.join();
    // What is still in flight lands with a few more blocks on this thread.
    MessagePort& port = *m_kriel.GetMessagePort();
    // The limit of 50 rounds ends the wait even if a hand-over never lands. Each round needs both
    // halves, a tick for the editor side and a block for the audio side.
    for (int i = 0; i < 50 && port.GetHandOversInFlight() > 0; ++i) {
        Tick();
        m_host.Render(kBlockFrames);
    }
    // The loop ends with a Render, so these ticks give the editor callbacks a turn after the last
    // block.
    Tick();
    Tick();
}

} // namespace brontel::test
