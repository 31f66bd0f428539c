/*
 * Renders an eight-engine drum kit offline, one block at a time, and acts as the delegate through
 * which the sequencer and the voices reach engines, patterns, buffers and time. RegisterClasses
 * comes before the first player; drums and patterns are then loaded, Start rewinds the transport,
 * and repeated RenderBlock calls produce the sound. Within a block the sequencer runs first, the
 * voices then fill the work buffers and outputs, and the master channel writes outputs 0 and 1.
 * m_timeInfo and m_songInfo carry the same tempo and position in two forms and have to be kept in
 * step.
 */
#include "KitPlayer.h"

#include "model/EngineState.h"
#include "model/GraphEngine.h"
#include "model/MIDIMap.h"
#include "model/Step.h"
#include "model/StepPattern.h"
#include "model/SwingTemplate.h"
#include "model/Track.h"

#include "core/FixedString.h"
#include "core/Paths.h"

#include "effects/Effect.h"
#include "effects/EffectChain.h"

#include "VDSP/VDSPLibrary.h"

#include "VFoundation/VObjectArray.h"
#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"
#include "VFoundation/VXMLFileIOTinyXml.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

// Longest text SetPattern accepts: 64 characters pass, 65 are refused. At one sixteenth each that
// is four bars of 4/4.
constexpr unsigned kMaximumPatternSteps = 64;

// Kick, snare, closed hat, open hat, clap, rim, low tom, high tom.
const char* const kDemoPatterns[KitPlayer::kNumberOfEngines] = {
    "x.....x...x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", "..............x.",
    "............x...", "...x.....x....x.", "..........x.....", ".............x.x",
};

} // namespace

void KitPlayer::RegisterClasses()
{
    // The flag outlives the call, so a second call returns at once and nothing is registered
    // twice.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    VXMLFile::SetIXMLFileIOFactory(new VXMLFileIOTinyXmlFactory());
    // The readers find classes by name in the registry.
    VXMLFile::TheClass();
    // The calls are made for their side effect and their results are dropped. A class that a
    // document newly names needs its own line here, or the readers cannot find it.
    VString::TheClass();
    VObjectArray::TheClass();
    FixedString::TheClass();
    Step::TheClass();
    Track::TheClass();
    StepPattern::TheClass();
    MIDIMapItem::TheClass();
    MIDIMap::TheClass();
    Effect::TheClass();
    EffectChain::TheClass();
    EngineState::TheClass();
    SwingTemplate::TheClass();
    Engine::TheClass();
    GraphEngine::TheClass();
    VDSP::InitializeLibrary();
}

std::string KitPlayer::DefaultFactoryDrumsFolder()
{
    // The path is copied into a std::string within the same expression, so the result does not
    // depend on how long the returned path object lives.
    return std::string(Paths::GetSystemPresetsPath().Buffer()) + "/Factory/Drums";
}

const char* KitPlayer::DemoPattern(unsigned engine)
{
    // An index of 8 or more gives an empty text, which SetPattern takes as an engine without hits.
    return engine < kNumberOfEngines ? kDemoPatterns[engine] : "";
}

// The sequencer receives this object while the engine pointers are still null and the work
// buffers, declared after it, are not yet built. Its constructor must therefore not call back into
// the delegate methods.
KitPlayer::KitPlayer(float sampleRate, unsigned maximumBlockSize, double tempo)
    : m_fSampleRate(sampleRate), m_uiMaximumBlockSize(maximumBlockSize), m_dTempo(tempo), m_sequencer(this)
{
    for (unsigned e = 0; e < kNumberOfEngines; ++e) {
        m_engines[e].reset(new Engine());
        m_engines[e]->Initialize(e, nullptr);
        m_engines[e]->ClearAllPatterns();
    }
    // A maximum block of 128 gives buffers of 256 samples. They get their full size here, and
    // RenderBlock clears and fills them without resizing.
    for (auto& buffer : m_workBuffers)
        buffer.assign(maximumBlockSize + kWorkBufferSlack, 0.0f);

    m_timeInfo.Initialize();
    m_timeInfo.m_fSampleRate = sampleRate;
    m_timeInfo.m_uiBlockSize = maximumBlockSize;
    m_timeInfo.SetTempo(tempo);
    m_timeInfo.m_dLastTempo = tempo;
    m_timeInfo.m_uiTimeSigNumerator = 4;
    m_timeInfo.m_uiTimeSigDenominator = 4;
    m_timeInfo.m_bMetronome = false;
    m_timeInfo.m_bRecord = false;
    m_timeInfo.m_bPlaying = false;

    // The setter needs its target before the values below are set through it.
    m_songInfoSetter.SetSongInfo(&m_songInfo);
    // The length passed here matches that of the work buffers, slack included; keep the two equal
    // when changing either.
    m_songInfoSetter.Initialize(0, static_cast<int>(VoiceManager::kNumberOfVoices),
                                static_cast<int>(maximumBlockSize + kWorkBufferSlack), 192000.0f);
    m_songInfoSetter.SetOversample(1);
    m_songInfoSetter.SetSampleRate(sampleRate);
    m_songInfoSetter.SetBlockLength(static_cast<int>(maximumBlockSize));
    m_songInfoSetter.SetBpm(static_cast<float>(tempo));
    m_songInfoSetter.SetTimeSig(4, 4);
    m_songInfoSetter.SetTune(440.0f);
    m_songInfoSetter.SetSongGate(0.0f);
    for (auto& engine : m_engines)
        engine->UpdateSongInfo(&m_songInfo);

    // The voices are initialised last, once their delegate, rate and block size are set and the
    // engines and buffers that the delegate hands out exist.
    m_voices.SetVoiceDelegate(this);
    m_voices.SetSampleRate(sampleRate);
    m_voices.SetBlockSize(static_cast<int>(maximumBlockSize));
    m_voices.InitializeVoices();
}

KitPlayer::~KitPlayer()
{
    // Members are destroyed in reverse order of declaration, so the work buffers would go before
    // the voice manager. Killing the voices here happens while the buffers and engines are still
    // alive.
    m_voices.KillAllVoices();
}

// The engine index counts names, not lines: a blank line between two names still puts them on
// engines 0 and 1. A failure part-way does not roll back, so if the third name cannot be loaded,
// engines 0 and 1 keep their new drums.
bool KitPlayer::LoadFactoryDrums(const std::string& drumsFolder, std::string& error)
{
    const std::string listPath = drumsFolder + "/Defaults.ini";
    std::ifstream list(listPath);
    if (!list) {
        error = "cannot read " + listPath;
        return false;
    }
    std::string line;
    unsigned engine = 0;
    while (std::getline(list, line)) {
        // std::getline removes only the line feed, so a file with CRLF endings leaves a carriage
        // return that would become part of the path. The empty test comes first because back() on
        // an empty string is undefined.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        // Tested before the index is used, so a ninth name is refused instead of reaching past the
        // array.
        if (engine >= kNumberOfEngines) {
            error = listPath + " names more than eight drums";
            return false;
        }
        const std::string path = drumsFolder + "/" + line;
        if (!m_engines[engine]->LoadFromFile(VString(path.c_str()))) {
            error = "cannot load " + path;
            return false;
        }
        // The song context is handed over again after each load, as the constructor did for the
        // fresh engine.
        m_engines[engine]->UpdateSongInfo(&m_songInfo);
        ++engine;
    }
    // Too many names have already returned above, so a mismatch here can only mean too few.
    if (engine != kNumberOfEngines) {
        error = listPath + " names fewer than eight drums";
        return false;
    }
    return true;
}

// All checks on the text come before the first change, so a refused text leaves the pattern as it
// was. Pattern 0 is edited whichever pattern the engine currently plays.
bool KitPlayer::SetPattern(unsigned engine, const std::string& text)
{
    if (engine >= kNumberOfEngines || text.size() > kMaximumPatternSteps)
        return false;
    if (text.find_first_not_of("x.") != std::string::npos)
        return false;
    StepPattern* pattern = m_engines[engine]->GetPattern(0);
    if (pattern == nullptr)
        return false;
    Track* track = pattern->GetMutableTrack(0);
    // Clears over the old length, before it changes. Going from sixteen hits to "x..." turns all
    // sixteen steps off, then sets the length to 4 and step 0 on.
    for (int s = 0; s < pattern->GetNumberOfSteps(); ++s)
        if (Step* step = track->GetMutableStep(s))
            step->SetStepOff();
    // Returns before the resize, so an empty text keeps the old length and a length of zero is
    // never set.
    if (text.empty())
        return true;
    pattern->SetNumberOfSteps(static_cast<int>(text.size()), true);
    for (size_t s = 0; s < text.size(); ++s)
        if (text[s] == 'x')
            track->GetMutableStep(static_cast<int>(s))->SetStepOn();
    return true;
}

// Rewinds the song and each engine's play state together; resetting only one would leave the
// engines' last positions at odds with song position 0.
void KitPlayer::Start()
{
    m_timeInfo.m_bPlaying = true;
    m_timeInfo.m_bStartPending = false;
    m_timeInfo.m_bTransportChanged = true;
    m_timeInfo.m_dSongPosition = 0.0;
    m_timeInfo.m_dSubBlockSongPosition = 0.0;
    m_timeInfo.m_dNextBlockPosition = 0.0;
    for (unsigned e = 0; e < kNumberOfEngines; ++e) {
        EngineState& state = m_engines[e]->GetEngineState();
        state.SetProcessOffset(0.0);
        // Positions count up from 0, so -1 marks that nothing has been played yet and differs from
        // the very first position.
        state.SetLastPlayPosition(-1.0);
        state.SetLastNumberOf16ths(-1);
        state.SetCurrentStep(0);
        state.SetCurrentSwingStep(0);
        state.SetIndexOfRecordingStep(0);
        // This is the engine's current pattern, which need not be the pattern 0 that SetPattern
        // edits.
        StepPattern* pattern = m_engines[e]->GetPattern(static_cast<unsigned>(state.GetCurrentPattern()));
        if (pattern == nullptr)
            continue;
        const int mode = pattern->GetSyncMode();
        // Patterns in the two gate modes start with the gate closed. In the other modes the gate
        // opens if the pattern's power is on, and is otherwise left as it was.
        if (mode == StepPattern::e_syncGate || mode == StepPattern::e_syncGateRestart) {
            state.SetGateEnabled(false);
            m_sequencer.SetSyncPatternGateState(false);
        } else if (state.IsPatternPowerOn()) {
            state.SetGateEnabled(true);
            m_sequencer.SetSyncPatternGateState(true);
        }
        // Tested apart from the gate, so a pattern in this mode can have its gate opened above and
        // also be marked for a resync.
        if (mode == StepPattern::e_syncSlaveRestart) {
            m_sequencer.SetSyncPatternNeedsToResyncToHost(true);
            state.SetNeedsResync(true);
        }
    }
    m_songInfoSetter.SetSongGate(1.0f);
}

// A request above the maximum block size is cut: with a maximum of 128, asking for 200 renders 128
// frames and leaves the other 72 samples of each output untouched.
void KitPlayer::RenderBlock(float** outputs, unsigned frames)
{
    frames = std::min(frames, m_uiMaximumBlockSize);
    for (auto& buffer : m_workBuffers)
        std::fill(buffer.begin(), buffer.begin() + frames, 0.0f);
    // Outputs 2 to 17 carry only what the voices put there, so without this an idle output would
    // keep the caller's old samples.
    for (unsigned c = 0; c < kNumberOfOutputs; ++c)
        std::fill(outputs[c], outputs[c] + frames, 0.0f);

    // The time of the block.
    m_timeInfo.m_uiBlockSize = frames;
    // The sub-block position starts at the block's own position and moves on by the sub-block's
    // length after the voices have run.
    m_timeInfo.m_dSubBlockSongPosition = m_timeInfo.m_dSongPosition;
    m_timeInfo.m_bPositionJumped = false;
    m_timeInfo.m_dNextBlockPosition = m_timeInfo.m_dSongPosition + m_timeInfo.BeatsPerSample() * frames;
    m_songInfoSetter.SetBlockLength(static_cast<int>(frames));
    m_songInfoSetter.SetSongPhase(m_timeInfo.m_dSongPosition);
    m_songInfoSetter.SetTimeSig(4, 4);
    m_songInfoSetter.SetBpm(static_cast<float>(m_dTempo));

    // No timed events here, so the block is one sub-block.
    std::fill(m_workBuffers[VoiceManager::e_bufferMasterLeft].begin(),
              m_workBuffers[VoiceManager::e_bufferMasterLeft].begin() + frames, 0.0f);
    std::fill(m_workBuffers[VoiceManager::e_bufferMasterRight].begin(),
              m_workBuffers[VoiceManager::e_bufferMasterRight].begin() + frames, 0.0f);
    const int start = 0;
    const int end = static_cast<int>(frames);
    m_timeInfo.m_dSubBlockStart = start;
    m_timeInfo.m_dSubBlockLength = end - start;
    // The sequencer goes before the voices so that notes it starts in this block can sound in this
    // block.
    m_sequencer.Process(start, end - start, start, end);
    m_voices.ProcessAllVoices(start, end, outputs);
    m_timeInfo.m_dSubBlockSongPosition += m_timeInfo.BeatsPerSample() * (end - start);

    // Advances in quarter-note beats, after the sequencer and voices have used the old position.
    // At 120 BPM and 44100 Hz, 128 frames add 2 * 128 / 44100, about 0.0058 beats; a bar of 88200
    // frames adds 4.
    m_timeInfo.m_dSongPosition += (1.0 / 60.0) * m_timeInfo.m_dTempo / m_fSampleRate * frames;
    // Start sets this flag, so it is seen during the first block only.
    m_timeInfo.m_bTransportChanged = false;
    ProcessMasterChannel(outputs, frames);
}

void KitPlayer::ProcessMasterChannel(float** outputs, unsigned frames)
{
    // Relies on the chain and side-chain buffers having consecutive indices in the enum, since the
    // loop clears the whole range, both ends included.
    for (unsigned index = VoiceManager::e_bufferChainLeft; index <= VoiceManager::e_bufferChainSideRight; ++index)
        std::fill(m_workBuffers[index].begin(), m_workBuffers[index].begin() + frames, 0.0f);
    float* input[2] = {m_workBuffers[VoiceManager::e_bufferMasterLeft].data(),
                       m_workBuffers[VoiceManager::e_bufferMasterRight].data()};
    float* output[2] = {m_workBuffers[VoiceManager::e_bufferChainLeft].data(),
                        m_workBuffers[VoiceManager::e_bufferChainRight].data()};
    float* scratch[2] = {m_workBuffers[VoiceManager::e_bufferChainSideLeft].data(),
                         m_workBuffers[VoiceManager::e_bufferChainSideRight].data()};
    // The chain reads the master pair and writes the separate chain pair; the gain is then applied
    // in place on the chain pair.
    m_master.GetEffectChain().Process(input, output, scratch, frames, &m_songInfo);
    m_master.ProcessLinearGain(output[0], output[1], static_cast<int>(frames));
    m_master.ResetLastPan();
    m_master.ResetLastGain();
    // Copies rather than adds, so anything already in outputs 0 and 1 is replaced by the master
    // bus.
    std::copy(output[0], output[0] + frames, outputs[0]);
    std::copy(output[1], output[1] + frames, outputs[1]);
}

EngineState* KitPlayer::GetEngineState(int engine)
{
    // Indices such as -1 and 8 give null; the test for negatives must precede the array access.
    return engine >= 0 && engine < static_cast<int>(kNumberOfEngines) ? &m_engines[engine]->GetEngineState()
                                                                       : nullptr;
}

Engine* KitPlayer::GetEngine(int engine)
{
    return engine >= 0 && engine < static_cast<int>(kNumberOfEngines) ? m_engines[engine].get() : nullptr;
}

// The argument orders differ: GetStep takes pattern before engine, GetTrack engine before pattern,
// and GetPattern pattern before engine. All are integers, so the compiler will not catch a swap. A
// null from any level is passed up.
Step* KitPlayer::GetStep(unsigned step, unsigned pattern, unsigned engine)
{
    Track* track = GetTrack(engine, pattern);
    return track != nullptr ? track->GetMutableStep(static_cast<int>(step)) : nullptr;
}

Track* KitPlayer::GetTrack(unsigned engine, unsigned pattern)
{
    StepPattern* stepPattern = GetPattern(static_cast<int>(pattern), static_cast<int>(engine));
    return stepPattern != nullptr ? stepPattern->GetMutableTrack(0) : nullptr;
}

StepPattern* KitPlayer::GetPattern(int pattern, int engine)
{
    Engine* owner = GetEngine(engine);
    // GetTrack casts unsigned values to int on the way here, so a huge index arrives negative and
    // is refused by the same test.
    if (owner == nullptr || pattern < 0 || pattern >= Engine::kNumberOfPatterns)
        return nullptr;
    return owner->GetPattern(static_cast<unsigned>(pattern));
}

float* KitPlayer::GetTemporaryAudioBuffer(unsigned index)
{
    // A valid pointer leads to the maximum block size plus the slack in samples, and stays owned
    // by the player.
    return index < kNumberOfWorkBuffers ? m_workBuffers[index].data() : nullptr;
}

bool KitPlayer::IsPatternTheCurrentPattern(unsigned engine, unsigned pattern)
{
    const EngineState* state = GetEngineState(static_cast<int>(engine));
    return state != nullptr && state->GetCurrentPattern() == static_cast<int>(pattern);
}

unsigned KitPlayer::GetCurrentStep(unsigned engine)
{
    const EngineState* state = GetEngineState(static_cast<int>(engine));
    // An unknown engine reports 0, which is the same answer as an engine on its first step.
    return state != nullptr ? static_cast<unsigned>(state->GetCurrentStep()) : 0u;
}

bool KitPlayer::IsEngineGateEnabled(int engine)
{
    const EngineState* state = GetEngineState(engine);
    return state != nullptr && state->IsGateEnabled();
}
