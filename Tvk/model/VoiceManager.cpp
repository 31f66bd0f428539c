/*
 * Turns hits into mixed audio through one list of voices sorted by engine. A hit takes a voice
 * from the handler, sets it up and sorts it in; a processing span then walks the list once and
 * gathers neighbouring voices into runs. Each run renders slice by slice into the engine sums,
 * gives the start notices it owes, and only then sends each finished engine group through its
 * effects to the outputs. A voice killed along the way is merely queued, and the termination
 * passes before and after the walk deal with it, so list positions hold during the walk. The
 * delegate must be set first: without one, hits and spans return at once.
 */
#include "model/VoiceManager.h"

#include "model/AudioOutputObject.h"
#include "model/AudioThreadLog.h"
#include "model/Engine.h"
#include "model/EngineState.h"
#include "model/IVoiceDelegate.h"
#include "model/MetronomeVoice.h"
#include "model/TimeInfo.h"
#include "model/Voice.h"
#include "model/voice/VoiceMath.h"

#include "core/Message.h"
#include "core/MessagePort.h"

#include "editor/Options.h"

#include "effects/EffectChain.h"

#include "VFoundation/VFloatBufferOps.h"
#include "VFoundation/VFpuMode.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VMethodGuard.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The handler is built before the body runs, with the same capacity as the voice array, so its
// lists have a slot for each identifier given out below.
VoiceManager::VoiceManager() : m_handler(kNumberOfVoices, this)
{
    V_GUARD_BEGIN
    m_bForcedLayersFallThrough =
        Options::ReadBoolean(VString(OptionKeys::kOptionKeyForcedLayersFallThrough), false);
    // Room for every voice up front, so that inserting never grows the list.
    m_sortedList.Expand(static_cast<int>(kNumberOfVoices));
    // Identifier, index in m_voices and slot in the handler's lists are the same number. Keeping
    // them equal lets the lists store a voice without searching, and all voices start out in the
    // free list.
    for (unsigned i = 0; i < kNumberOfVoices; ++i) {
        Voice* voice = new Voice(false);
        voice->SetVoiceHandlerDelegate(this);
        voice->SetIdentifier(static_cast<int>(i));
        m_voices[i] = voice;
        m_handler.GetFreeList().PushVoiceToIdentifierSlot(voice);
    }
    m_pMetronomeVoice = new MetronomeVoice();
    m_pMetronomeVoice->SetVoiceManager(this);
    V_GUARD_END("VoiceManager::VoiceManager")
}

VoiceManager::~VoiceManager()
{
    // Voices are given up through Release, while the metronome voice belongs to this object alone
    // and is deleted directly.
    for (Voice*& voice : m_voices) {
        if (voice != nullptr)
            voice->Release();
        voice = nullptr;
    }
    delete m_pMetronomeVoice;
    m_pMetronomeVoice = nullptr;
}

// ---- set-up ----------------------------------------------------------------

void VoiceManager::SetRandomSeeds(uint32_t seed)
{
    // The sum is unsigned and wraps, so any seed is valid. With seed 1000, voice 5 gets 1005; the
    // voices differ from one another, yet the same seed gives the same set again.
    for (unsigned v = 0; v < kNumberOfVoices; ++v)
        m_voices[v]->SetRandomSeed(seed + v);
}

void VoiceManager::SetVoiceDelegate(IVoiceDelegate* delegate)
{
    V_GUARD_BEGIN
    m_pDelegate = delegate;
    // Voices and metronome hold their own copy of the pointer, so a change of delegate has to go
    // through here to reach them all.
    for (Voice* voice : m_voices)
        voice->SetVoiceDelegate(delegate);
    m_pMetronomeVoice->SetVoiceDelegate(delegate);
    V_GUARD_END("VoiceManager::SetVoiceDelegate")
}

void VoiceManager::SetBlockSize(int frames)
{
    V_GUARD_BEGIN
    for (Voice* voice : m_voices)
        voice->SetBlockSize(frames);
    // A negative block size counts as 0. The sums are then empty and each span falls back to the
    // shared voice sum.
    m_uiEngineSumFrames = static_cast<unsigned>(std::max(frames, 0));
    // Every engine gets two channels of one block. The zero fill matters because voices add to
    // these buffers, and later clearing covers only the span just processed. This may allocate, so
    // it belongs to set-up.
    m_engineSums.assign(static_cast<size_t>(kNumberOfEngines) * 2u * m_uiEngineSumFrames, 0.0f);
    V_GUARD_END("VoiceManager::SetBlockSize")
}

void VoiceManager::SetSampleRate(float rate)
{
    V_GUARD_BEGIN
    m_fSampleRate = rate;
    for (Voice* voice : m_voices)
        voice->SetSampleRate(rate);
    m_pMetronomeVoice->SetSampleRate(rate);
    V_GUARD_END("VoiceManager::SetSampleRate")
}

void VoiceManager::InitializeVoices()
{
    V_GUARD_BEGIN
    for (Voice* voice : m_voices)
        voice->Initialize();
    V_GUARD_END("VoiceManager::InitializeVoices")
}

// ---- starting --------------------------------------------------------------

void VoiceManager::NoteOn(unsigned /*track*/, unsigned engine, int step, int pattern, bool live, int unused,
                          unsigned velocity, double offset, double endOffset, double extraTime, double /*unused2*/)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr || engine >= static_cast<unsigned>(kNumberOfEngines))
        return;
    // The engine that was hit starts first and so gets the lower start serial; linked engines
    // follow in index order.
    StartVoice(engine, step, pattern, live, unused, velocity, offset, endOffset, extraTime);
    const Engine* theEngine = m_pDelegate->GetEngine(static_cast<int>(engine));
    if (theEngine == nullptr)
        return;
    // Group 0 means the engine is not linked, otherwise all unlinked engines would sound together.
    const int group = theEngine->GetLinkGroup();
    if (group == 0)
        return;
    // Linked engines are started through StartVoice, not NoteOn, so a link is followed once and
    // cannot recurse. They are started as live whatever the flag of the original hit was.
    for (unsigned other = 0; other < static_cast<unsigned>(kNumberOfEngines); ++other) {
        if (other == engine)
            continue;
        const Engine* linked = m_pDelegate->GetEngine(static_cast<int>(other));
        if (linked != nullptr && linked->GetLinkGroup() == group)
            StartVoice(other, step, pattern, true, unused, velocity, offset, endOffset, extraTime);
    }
    V_GUARD_END("VoiceManager::NoteOn")
}

void VoiceManager::StartVoice(unsigned engine, int step, int pattern, bool live, int /*unused*/,
                              unsigned velocity, double offset, double endOffset, double extraTime)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    // Both notes go out before the engine and voice are looked up, so the MIDI output does not
    // depend on a voice being available.
    m_pDelegate->SendVoiceMIDINote(offset, engine, 0, velocity, 0, true);
    // A hit without length ends at once: its note-off goes out after the
    // note-on at the same frame. Frame -1 would be ordered before the note-on
    // and leave the receiver with a hanging note.
    m_pDelegate->SendVoiceMIDINote(endOffset < 0.0 ? offset : endOffset, engine, 0, 0, 0, false);

    if (engine >= static_cast<unsigned>(kNumberOfEngines))
        return;
    Engine* theEngine = m_pDelegate->GetEngine(static_cast<int>(engine));
    if (theEngine == nullptr)
        return;
    const uint32_t tail = theEngine->GetEffectChain().GetLengthOfTail();

    const Step* hitStep = nullptr;
    // A step of -1 means the hit belongs to no stored step. It then plays the default step while
    // the engine's pattern power is on, and the engine's own step otherwise. A step number the
    // delegate cannot resolve also falls back to the default, so hitStep is never null below.
    if (step != -1) {
        hitStep = m_pDelegate->GetStep(static_cast<unsigned>(step), static_cast<unsigned>(pattern), engine);
        if (hitStep == nullptr)
            hitStep = &m_defaultStep;
    } else {
        hitStep = theEngine->GetEngineState().IsPatternPowerOn() ? &m_defaultStep : &m_engineSteps[engine];
    }

    // A free voice is preferred; only when all are taken is one stolen, and the editor is told.
    // Stealing can fail, in which case the hit makes no sound.
    Voice* voice = m_handler.GetFreeList().PopVoice();
    if (voice == nullptr) {
        voice = m_handler.StealVoice(m_uiStartCounter);
        if (MessagePort* port = m_pDelegate->GetMessagePort())
            port->PostGlobalMessageToEditor(MessageType::e_updateVoiceStolen);
        if (voice == nullptr)
            return;
    }

    // The plain reset comes first, so that the serial and tail length set after it are not those
    // of the voice's previous hit.
    voice->Initialize();
    voice->SetStartSerial(m_uiStartCounter);
    ++m_uiStartCounter;
    // The tail is unsigned but the counter is a signed int that is later counted down. Without the
    // limit, a tail above 0x7fffffff would turn negative and look as if it had already run out.
    voice->SetTailCounter(static_cast<int>(std::min<uint32_t>(tail, 0x7fffffffu)));
    voice->Initialize(*hitStep, offset, 0.0, engine, step, static_cast<unsigned>(pattern), live, velocity, endOffset,
                      extraTime);
    // Sorting reads the voice's engine, state, serial and start offset, so the voice must be fully
    // set up before it is inserted.
    AddVoiceToSortedList(voice);
    m_handler.GetActiveList().PushVoiceToIdentifierSlot(voice);
    V_GUARD_END("VoiceManager::StartVoice")
}

void VoiceManager::VoiceDidStart(Voice* voice)
{
    V_GUARD_BEGIN
    CutSamples(voice);
    V_GUARD_END("VoiceManager::VoiceDidStart")
}

void VoiceManager::CutSamples(Voice* voice)
{
    V_GUARD_BEGIN
    if (voice != nullptr)
        m_handler.CutSamples(voice);
    V_GUARD_END("VoiceManager::CutSamples")
}

void VoiceManager::StartMetronomeVoice(bool hard, double offset)
{
    V_GUARD_BEGIN
    m_pMetronomeVoice->Initialize(offset, hard);
    V_GUARD_END("VoiceManager::StartMetronomeVoice")
}

// ---- processing ------------------------------------------------------------

void VoiceManager::ProcessAllVoices(int start, int end, float** outputs)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr || end <= start || start < 0)
        return;
    // The shared sum is required even in staged mode, because a voice with an engine index out of
    // range still adds there.
    float* sumLeft = m_pDelegate->GetTemporaryAudioBuffer(e_bufferVoiceSumLeft);
    float* sumRight = m_pDelegate->GetTemporaryAudioBuffer(e_bufferVoiceSumRight);
    if (sumLeft == nullptr || sumRight == nullptr)
        return;
    const TimeInfo* timeInfo = m_pDelegate->GetTimeInfo();
    const unsigned blockSize = timeInfo != nullptr ? timeInfo->m_uiBlockSize : static_cast<unsigned>(end);
    const unsigned frames = static_cast<unsigned>(end - start);
    ClearBuffers(sumLeft + start, sumRight + start, frames);
    // Staged work needs engine sums that reach the end of the span. After SetBlockSize(256), a
    // span ending at frame 300 would write past them, so it runs voice by voice into the shared
    // sum instead.
    const Span span{start, end, blockSize, outputs, m_pDelegate->GetSongInfo(),
                    m_bVoicesInStages && m_uiEngineSumFrames >= static_cast<unsigned>(end)};

    // Voices queued since the last pass are dealt with first, so that neither the cuts nor the
    // walk below work on them.
    TerminateVoices();
    m_handler.ScheduleCuts(m_sortedList.Data(), m_sortedList.Count(), start, end);

    m_uiSegmentVoices = 0;
    m_uiSegmentStarters = 0;
    m_uiGroupEnds = 0;
    // Both records start afresh for the span: m_engineEnded is also cleared after each run, while
    // m_engineSummed carries over from run to run.
    std::fill(std::begin(m_engineEnded), std::end(m_engineEnded), false);
    std::fill(std::begin(m_engineSummed), std::end(m_engineSummed), Reach{0, 0});
    m_uiRuns = 0;
    Voice* leader = nullptr;
    for (int i = 0; i < m_sortedList.Count(); ++i) {
        Voice* voice = m_sortedList[i];
        if (voice == nullptr || voice->GetState() == Voice::e_idle)
            continue;
        // Without stages the reach stays empty, and nothing reads it for a decision.
        Reach reach{0, 0};
        if (span.staged)
            voice->GetSpanReach(start, end, reach.first, reach.last);
        // The pending run is flushed before this voice is added, so the voice becomes the first of
        // the next run.
        if (NeedsNewSegment(voice, reach, span))
            RunSegment(span);
        m_segmentReach[m_uiSegmentVoices] = reach;
        // Only staged spans defer start notices. Otherwise the flag is false and no notice is owed
        // by RunSegment.
        const bool starts = span.staged && voice->StartsWithin(start, end);
        voice->BeginSpan(start, end, starts);
        if (starts)
            m_segmentStarters[m_uiSegmentStarters++] = voice;
        m_segmentVoices[m_uiSegmentVoices++] = voice;
        // The newest voice of the engine drives the effect modulation.
        if (leader == nullptr || leader->GetEngineIndex() != voice->GetEngineIndex() ||
            leader->GetStartSerial() < voice->GetStartSerial())
            leader = voice;
        // The leader is complete at this point, since all the group's voices have been seen. The
        // effects wait for RunSegment, because the voices have not rendered yet.
        if (GetProcessFlags(voice, static_cast<unsigned>(i))) {
            m_groupEnds[m_uiGroupEnds++] = GroupEnd{voice, leader};
            const int engine = voice->GetEngineIndex();
            if (engine >= 0 && engine < kNumberOfEngines)
                m_engineEnded[engine] = true;
        }
    }
    // Renders the last run, which no later voice came to flush.
    RunSegment(span);
    // The metronome is mixed straight into the outputs, after the engines, and passes through no
    // effect chain.
    m_pMetronomeVoice->Process(start, end, outputs);
    // Deals with the voices queued by the effects' tail checks, so that the activity published
    // next no longer counts them.
    TerminateVoices();
    PublishEngineActivity();
    V_GUARD_END("VoiceManager::ProcessAllVoices")
}

namespace {

// Ranges are half open, so [0, 32) and [32, 64) do not overlap. The last two tests reject empty
// ranges: without them [10, 10) would seem to meet [0, 32).
bool Overlap(int firstA, int lastA, int firstB, int lastB)
{
    return firstA < lastB && firstB < lastA && firstA < lastA && firstB < lastB;
}

} // namespace

// Guards the exactness of the sums. Adding two values to an empty sum rounds the same in either
// order, but with three the order can change the last bit, so a third voice on any frame must wait
// for a run of its own.
bool VoiceManager::NeedsNewSegment(const Voice* voice, const Reach& reach, const Span& span) const
{
    if (m_uiSegmentVoices == 0)
        return false;
    // One voice at a time, all into the shared sum.
    if (!span.staged)
        return true;
    const int engine = voice->GetEngineIndex();
    // A voice without a valid engine uses the shared sum and runs apart. An engine whose group
    // already closed in this run still has to pass its effects and be cleared before more is
    // added.
    if (engine < 0 || engine >= kNumberOfEngines || m_engineEnded[engine])
        return true;
    // A start's fades are given before the span runs, so a voice it chokes
    // may share its run; the start ends only its engine's tails, which sound
    // nothing and come before it in the list.
    if (reach.first >= reach.last)
        return false;
    // The frames this voice shares with each voice of its engine in the run:
    // no two may meet, nor meet what an earlier run added.
    constexpr unsigned kMostShared = 8;
    Reach shared[kMostShared];
    unsigned count = 0;
    const Reach& summed = m_engineSummed[engine];
    // Three voices on one frame show up as two of these shared ranges meeting. With voices at [0,
    // 64) and [32, 128), a third at [48, 128) shares [48, 64) and [48, 128), which overlap, so it
    // opens a new run. A third at [64, 128) meets only the second voice and may stay.
    for (unsigned i = 0; i < m_uiSegmentVoices; ++i) {
        const Reach& other = m_segmentReach[i];
        if (!m_segmentVoices[i]->IsSameEngine(*voice) ||
            !Overlap(other.first, other.last, reach.first, reach.last))
            continue;
        const Reach both{std::max(other.first, reach.first), std::min(other.last, reach.last)};
        // A ninth shared range also opens a new run. That is a matter of array space only: an
        // extra run costs speed, not accuracy.
        if (count == kMostShared || Overlap(both.first, both.last, summed.first, summed.last))
            return true;
        for (unsigned j = 0; j < count; ++j)
            if (Overlap(both.first, both.last, shared[j].first, shared[j].last))
                return true;
        shared[count++] = both;
    }
    return false;
}

float* VoiceManager::EngineSum(const Voice* voice, int channel, const Span& span)
{
    const int engine = voice->GetEngineIndex();
    if (!span.staged || engine < 0 || engine >= kNumberOfEngines)
        return m_pDelegate->GetTemporaryAudioBuffer(channel == 0 ? e_bufferVoiceSumLeft : e_bufferVoiceSumRight);
    // Left and right of an engine lie next to each other. With 256 frames, the right channel of
    // engine 3 starts at (3 * 2 + 1) * 256 = 1792.
    return m_engineSums.data() + (static_cast<size_t>(engine) * 2u + static_cast<size_t>(channel)) * m_uiEngineSumFrames;
}

// Renders the collected voices, then settles what depends on finished audio: start notices,
// visualizer values, effects. An empty run passes through without harm. The run's counters are
// zero again on return, which the caller relies on to begin the next one.
void VoiceManager::RunSegment(const Span& span)
{
    V_GUARD_BEGIN
    const unsigned count = m_uiSegmentVoices;
    if (count > 0) {
        ++m_uiRuns;
        // The rounding object covers the voices' slices only; it goes out of scope before the
        // notices and effects below.
        VFpuModeUnlessSet rounding(VFpuMode::eRoundDown);
        const unsigned mode = VoiceMath::CurrentInputMode();
        // Each round takes one slice from every voice that has one left, so voices that finish
        // early drop out while the others go on. The stages must keep this order, as each works in
        // place on the slice the one before it left.
        for (;;) {
            unsigned round = 0;
            for (unsigned i = 0; i < count; ++i) {
                Voice* voice = m_segmentVoices[i];
                if (voice->BeginSlice(mode))
                    m_roundVoices[round++] = voice;
            }
            if (round == 0)
                break;
            RunSliceStage(
                round, [](Voice* voice) { return voice->GetSliceNoise(); },
                [this](Voice* const* voices, unsigned n, int frames) {
                    for (unsigned i = 0; i < n; ++i) {
                        m_noises[i] = voices[i]->GetSliceNoise();
                        m_driveLeft[i] = voices[i]->GetSliceLeft();
                        m_driveRight[i] = voices[i]->GetSliceRight();
                    }
                    StereoNoiseOscillator::AddMany(m_noises, m_driveLeft, m_driveRight, n, frames);
                });
            RunDrives(round, [](Voice* voice) { return voice->GetSlicePreDrive(); });
            RunSliceStage(
                round, [](Voice* voice) { return voice->GetSliceFilter(); },
                [this](Voice* const* voices, unsigned n, int frames) {
                    for (unsigned i = 0; i < n; ++i)
                        m_filterGroup.Add(voices[i]->GetSliceFilter(), voices[i]->GetSliceLeft(),
                                          voices[i]->GetSliceRight());
                    // The group shares one slice length, so one step size serves all its voices:
                    // for 32 frames it is 0.03125.
                    m_filterGroup.Process(static_cast<unsigned>(frames), 1.0f / static_cast<float>(frames));
                });
            RunDrives(round, [](Voice* voice) { return voice->GetSlicePostDrive(); });
            for (unsigned i = 0; i < round; ++i)
                m_roundVoices[i]->FinishSlice(EngineSum(m_roundVoices[i], 0, span), EngineSum(m_roundVoices[i], 1, span));
        }
        // Records where this run added sound, so that later runs know which frames are no longer
        // empty. The record is one range: [0, 32) and [64, 96) become [0, 96), which can only
        // cause an extra run. Empty reaches are skipped, since {0, 0} would stretch the range down
        // to frame 0.
        for (unsigned i = 0; i < count; ++i) {
            m_segmentVoices[i]->EndSpan();
            const int engine = m_segmentVoices[i]->GetEngineIndex();
            const Reach& reach = m_segmentReach[i];
            if (engine < 0 || engine >= kNumberOfEngines || reach.first >= reach.last)
                continue;
            Reach& summed = m_engineSummed[engine];
            summed = summed.first >= summed.last
                         ? reach
                         : Reach{std::min(summed.first, reach.first), std::max(summed.last, reach.last)};
        }
    }
    // The chokes of the run's starts, in list order, before the effects.
    for (unsigned i = 0; i < m_uiSegmentStarters; ++i)
        m_segmentStarters[i]->GiveStartNotice();
    for (unsigned i = 0; i < count; ++i)
        m_segmentVoices[i]->StoreVisualizerParameters();

    const unsigned start = static_cast<unsigned>(span.start);
    const unsigned end = static_cast<unsigned>(span.end);
    // Groups are handled in list order, each in steps of kEngineSliceFrames. A span from 10 to 80
    // is cut into 10 to 42, 42 to 74 and 74 to 80.
    for (unsigned g = 0; g < m_uiGroupEnds; ++g) {
        const GroupEnd& group = m_groupEnds[g];
        float* left = EngineSum(group.voice, 0, span);
        float* right = EngineSum(group.voice, 1, span);
        for (unsigned slice = start; slice < end; slice += kEngineSliceFrames) {
            const unsigned sliceEnd = std::min(slice + kEngineSliceFrames, end);
            ProcessEngineFX(group.voice, group.leader, slice, sliceEnd, span.blockSize, left, right, span.outputs,
                            span.songInfo);
        }
        // Leaves the sum silent for whoever adds next. In the shared sum that is the following
        // engine, which would otherwise carry this one's sound through its own effects.
        ClearBuffers(left + start, right + start, end - start);
    }
    m_uiSegmentVoices = 0;
    m_uiSegmentStarters = 0;
    m_uiGroupEnds = 0;
    std::fill(std::begin(m_engineEnded), std::end(m_engineEnded), false);
    V_GUARD_END("VoiceManager::RunSegment")
}

template <class Due, class Run>
void VoiceManager::RunSliceStage(unsigned round, Due due, Run run)
{
    // Slices of one length share a vector: most are full, a retriggered one
    // is shorter.
    unsigned remaining = 0;
    // The pointer test picks the voices that need this stage; the others keep their slice as it
    // is.
    for (unsigned i = 0; i < round; ++i)
        if (due(m_roundVoices[i]) != nullptr)
            m_stageVoices[remaining++] = m_roundVoices[i];
    // Each pass takes out all voices as long as the first and packs the rest to the front, in
    // order. Lengths 32, 20, 32 give a group of two and then a group of one. The first voice
    // always matches itself, so every pass shrinks the list and the loop ends.
    while (remaining > 0) {
        const int frames = m_stageVoices[0]->GetSliceFrames();
        unsigned kept = 0;
        unsigned n = 0;
        for (unsigned i = 0; i < remaining; ++i) {
            Voice* voice = m_stageVoices[i];
            if (voice->GetSliceFrames() == frames)
                m_stageGroup[n++] = voice;
            else
                m_stageVoices[kept++] = voice;
        }
        run(m_stageGroup, n, frames);
        remaining = kept;
    }
}

// The same callable chooses the voices and fetches their drive, so no null drive reaches
// ProcessMany. The pointer arrays are shared with the noise stage and refilled for every group.
template <class Due>
void VoiceManager::RunDrives(unsigned round, Due due)
{
    RunSliceStage(round, due, [this, &due](Voice* const* voices, unsigned n, int frames) {
        for (unsigned i = 0; i < n; ++i) {
            m_drives[i] = due(voices[i]);
            m_driveLeft[i] = voices[i]->GetSliceLeft();
            m_driveRight[i] = voices[i]->GetSliceRight();
        }
        Distortion::ProcessMany(m_drives, m_driveLeft, m_driveRight, n, static_cast<unsigned>(frames));
    });
}

bool VoiceManager::GetProcessFlags(Voice* voice, unsigned index) const
{
    const unsigned count = static_cast<unsigned>(m_sortedList.Count());
    if (index + 1 >= count)
        return true;
    const Voice* next = m_sortedList[static_cast<int>(index) + 1];
    // An idle neighbour closes the group even if more voices of the engine follow it. The engine
    // then has two groups in one span, which NeedsNewSegment keeps in separate runs.
    return next == nullptr || next == voice || next->GetState() == Voice::e_idle ||
           next->GetEngineIndex() != voice->GetEngineIndex();
}

void VoiceManager::ClearBuffers(float* left, float* right, unsigned frames) const
{
    if (left != nullptr)
        std::memset(left, 0, frames * sizeof(float));
    if (right != nullptr)
        std::memset(right, 0, frames * sizeof(float));
}

void VoiceManager::SumInputsToOutputs(unsigned start, unsigned end, float* outLeft, float* outRight, float* inLeft,
                                      float* inRight, float gain, float gainStep) const
{
    if (outLeft == nullptr || outRight == nullptr || inLeft == nullptr || inRight == nullptr)
        return;
    // A step this small is treated as constant gain. Otherwise each frame uses the gain before it
    // is stepped: from 1.0 with a step of -0.25, the first frames take 1.0, 0.75 and 0.5.
    if (std::fabs(gainStep) < 1e-6f) {
        for (unsigned i = start; i < end; ++i) {
            outLeft[i] += inLeft[i] * gain;
            outRight[i] += inRight[i] * gain;
        }
        return;
    }
    for (unsigned i = start; i < end; ++i) {
        outLeft[i] += inLeft[i] * gain;
        outRight[i] += inRight[i] * gain;
        gain += gainStep;
    }
}

// Works on one slice of one engine. The leader sets the effect modulation, while the voice that
// closes the group is the one tested for the end of its tail. The two can be different voices.
void VoiceManager::ProcessEngineFX(Voice* voice, Voice* leader, unsigned start, unsigned end,
                                   unsigned /*blockSize*/,
                                   float* inLeft, float* inRight, float** outputs, VDSP::SongInfo* songInfo)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr || voice == nullptr || end <= start)
        return;
    const int engineIndex = voice->GetEngineIndex();
    Engine* engine = m_pDelegate->GetEngine(engineIndex);
    float* chainLeft = m_pDelegate->GetTemporaryAudioBuffer(e_bufferChainLeft);
    float* chainRight = m_pDelegate->GetTemporaryAudioBuffer(e_bufferChainRight);
    float* sideLeft = m_pDelegate->GetTemporaryAudioBuffer(e_bufferChainSideLeft);
    float* sideRight = m_pDelegate->GetTemporaryAudioBuffer(e_bufferChainSideRight);
    if (engine == nullptr || chainLeft == nullptr || chainRight == nullptr || sideLeft == nullptr ||
        sideRight == nullptr)
        return;
    const unsigned frames = end - start;
    if (leader != nullptr)
        leader->UpdateEffectChainParameters();
    // The chain reads and writes only this slice's span; a chain with nothing
    // to run copies its input over the whole span and leaves the side alone.
    EffectChain& chain = engine->GetEffectChain();
    const bool runs = chain.NeedsToProcess();
    if (runs) {
        // The chain buffers are shared by all engines, so they still hold the previous engine's
        // sound.
        ClearBuffers(chainLeft + start, chainRight + start, frames);
        ClearBuffers(sideLeft + start, sideRight + start, frames);
    }

    float* input[2] = {inLeft + start, inRight + start};
    float* output[2] = {chainLeft + start, chainRight + start};
    float* side[2] = {sideLeft + start, sideRight + start};
    const bool muted = m_pDelegate->IsEngineEffectivelyMuted(engineIndex);
    // Without effects the gain copies the input in the same pass.
    if (runs || muted)
        chain.Process(input, output, side, frames, songInfo);
    if (!muted && runs)
        engine->ProcessLinearGain(output[0], output[1], static_cast<int>(frames));
    else if (!muted)
        engine->ProcessLinearGain(input[0], input[1], output[0], output[1], static_cast<int>(frames));
    engine->ResetLastGain();
    engine->ResetLastPan();

    float leftMinimum = 0.0f;
    float leftMaximum = 0.0f;
    float rightMinimum = 0.0f;
    float rightMaximum = 0.0f;
    // Muting enters as a gain of 0 instead of skipping the meters, so the level is still reported
    // for every slice.
    const float meterGain = muted ? 0.0f : 1.0f;
    nimvarSIMD_VectorMulAndMinMax(output[0], meterGain, &leftMinimum, &leftMaximum, static_cast<int>(frames));
    nimvarSIMD_VectorMulAndMinMax(output[1], meterGain, &rightMinimum, &rightMaximum, static_cast<int>(frames));
    m_pDelegate->SetEngineOutputLevel(leftMaximum, leftMinimum, rightMaximum, rightMinimum,
                                      static_cast<unsigned>(engineIndex));

    // Tests the signal after effects and gain, so a long echo keeps its voice alive even when the
    // voice itself is silent.
    DoDetermineKillStatus(voice, e_killAlways, output[0], output[1], frames);

    const int location = engine->GetOutputLocation();
    if (location == AudioOutputs::e_parent || location == AudioOutputs::e_master) {
        // The summing loop indexes from start itself, so it gets the whole chain buffers;
        // output[0] already points at start and would be shifted twice.
        SumInputsToOutputs(start, end, m_pDelegate->GetTemporaryAudioBuffer(e_bufferMasterLeft),
                           m_pDelegate->GetTemporaryAudioBuffer(e_bufferMasterRight), chainLeft, chainRight, 1.0f,
                           0.0f);
    } else if (outputs != nullptr) {
        unsigned left = 0;
        unsigned right = 1;
        AudioOutputs::GetChannelsForOutputLocation(location, left, right);
        SumInputsToOutputs(start, end, outputs[left], outputs[right], chainLeft, chainRight, 1.0f, 0.0f);
    }
    V_GUARD_END("VoiceManager::ProcessEngineFX")
}

// ---- ending ----------------------------------------------------------------

bool VoiceManager::HasOtherActiveVoiceOnEngine(const Voice* voice) const
{
    // Tails count as active here; only idle voices are passed over.
    for (int i = 0; i < m_sortedList.Count(); ++i) {
        const Voice* other = m_sortedList[i];
        if (other != nullptr && other != voice && other->GetState() != Voice::e_idle &&
            other->GetEngineIndex() == voice->GetEngineIndex())
            return true;
    }
    return false;
}

// Decides when a tail is over. A tail with company on its engine is queued at once, as the other
// voice keeps the effects running. A lone tail first counts down and then waits for silence.
void VoiceManager::DoDetermineKillStatus(Voice* voice, unsigned mode, float* left, float* right, unsigned frames)
{
    V_GUARD_BEGIN
    if (voice == nullptr || voice->GetState() != Voice::e_tail)
        return;
    if (HasOtherActiveVoiceOnEngine(voice)) {
        KillVoiceWithPrejudice(voice);
        if (voice->GetState() != Voice::e_tail)
            return;
    }
    // A tail of 100 frames in slices of 32 goes 68, 36, 4, -28, so the fourth slice is the first
    // whose level is checked. The check repeats on each later slice until the sound is quiet.
    voice->SetTailCounter(voice->GetTailCounter() - static_cast<int>(frames));
    if (voice->GetTailCounter() > 0)
        return;
    if (CanVoiceBeKilledWithPrejudice(voice, mode) && IsBelowVoiceKillThreshold(left, right, frames))
        KillVoiceWithPrejudice(voice);
    V_GUARD_END("VoiceManager::DoDetermineKillStatus")
}

bool VoiceManager::CanVoiceBeKilledWithPrejudice(Voice* voice, unsigned mode) const
{
    if (voice == nullptr || voice->GetState() != Voice::e_tail)
        return false;
    if (mode == e_killAlways)
        return true;
    // Mode e_killNever, like any unknown value, ends in false.
    if (mode == e_killWhenEngineHasOtherVoice)
        return HasOtherActiveVoiceOnEngine(voice);
    return false;
}

bool VoiceManager::IsBelowVoiceKillThreshold(float* left, float* right, unsigned frames) const
{
    float leftPeak = 0.0f;
    float rightPeak = 0.0f;
    for (unsigned i = 0; i < frames; ++i) {
        leftPeak = std::max(leftPeak, std::fabs(left[i]));
        rightPeak = std::max(rightPeak, std::fabs(right[i]));
    }
    // Both channels must stay under the floor, so sound left on one side is enough to keep the
    // voice.
    return leftPeak < kVoiceNoiseFloor && rightPeak < kVoiceNoiseFloor;
}

// The gentle way to end a voice: it enters its tail but stays listed, and DoDetermineKillStatus
// finds its end later.
void VoiceManager::KillVoice(Voice* voice)
{
    if (voice != nullptr)
        voice->SetState(Voice::e_tail);
}

void VoiceManager::KillVoiceWithPrejudice(Voice* voice)
{
    if (voice == nullptr)
        return;
    // The voice is queued and not taken out of the sorted list here, because this can run while
    // ProcessAllVoices is walking that list. Queuing it twice is harmless, as its identifier's
    // slot counts it once.
    voice->SetState(Voice::e_tail);
    m_handler.GetTerminationList().PushVoiceToIdentifierSlot(voice);
}

void VoiceManager::RemoveVoiceFromPlayingList(Voice* voice)
{
    V_GUARD_BEGIN
    const int count = m_sortedList.Count();
    for (int i = 0; i < count; ++i) {
        if (m_sortedList[i] != voice)
            continue;
        // Later entries move down one place, which keeps the list sorted without sorting again.
        for (int j = i + 1; j < count; ++j)
            m_sortedList[j - 1] = m_sortedList[j];
        m_sortedList.SetCount(count - 1);
        PublishEngineActivity();
        return;
    }
    // Reached only when the voice was not listed. The event is logged and the list stays
    // unchanged; -1 stands in for the values of a null voice.
    AudioThreadLog::Add(AudioThreadLog::e_voiceNotInList, "VoiceManager::RemoveVoiceFromPlayingList",
                        voice != nullptr ? static_cast<int>(voice->GetIdentifier()) : -1,
                        voice != nullptr ? static_cast<int>(voice->GetEngineIndex()) : -1);
    V_GUARD_END("VoiceManager::RemoveVoiceFromPlayingList")
}

void VoiceManager::TerminateVoices()
{
    V_GUARD_BEGIN
    m_handler.TerminateVoices();
    V_GUARD_END("VoiceManager::TerminateVoices")
}

void VoiceManager::KillAllVoices()
{
    V_GUARD_BEGIN
    m_handler.KillAllVoices();
    PublishEngineActivity();
    V_GUARD_END("VoiceManager::KillAllVoices")
}

void VoiceManager::DoPanic()
{
    V_GUARD_BEGIN
    KillAllVoices();
    V_GUARD_END("VoiceManager::DoPanic")
}

// A listed voice counts as playing until it goes idle.
static bool IsSounding(const Voice* voice)
{
    return voice != nullptr && voice->GetState() != Voice::e_idle;
}

// Reads the live list, so it belongs to the audio thread; other threads use the published flags.
bool VoiceManager::IsVoicePlayingOnEngine(int engine) const
{
    for (int i = 0; i < m_sortedList.Count(); ++i) {
        const Voice* voice = m_sortedList[i];
        if (IsSounding(voice) && voice->GetEngineIndex() == engine)
            return true;
    }
    return false;
}

void VoiceManager::PublishEngineActivity()
{
    // The answer is built in a local array and then stored, so another thread never sees a playing
    // engine's flag dropped for a moment while the list is being scanned.
    bool active[kNumberOfEngines] = {};
    for (int i = 0; i < m_sortedList.Count(); ++i) {
        const Voice* voice = m_sortedList[i];
        if (!IsSounding(voice))
            continue;
        const int engine = voice->GetEngineIndex();
        if (engine >= 0 && engine < kNumberOfEngines)
            active[engine] = true;
    }
    VFoundation::StoreRelaxed(m_engineVoiceActive, active, kNumberOfEngines);
}

// ---- sorted list -----------------------------------------------------------

void VoiceManager::AddVoiceToSortedList(Voice* voice)
{
    V_GUARD_BEGIN
    if (voice == nullptr)
        return;
    // The storage was reserved at construction, so appending does not allocate. Sorting the whole
    // list also moves voices that entered their tail since the last insertion to their new place.
    m_sortedList.Append(voice);
    Voice** first = m_sortedList.Data();
    std::sort(first, first + m_sortedList.Count(),
              [](Voice* a, Voice* b) { return VoiceSortingFunction(&a, &b) < 0; });
    PublishEngineActivity();
    V_GUARD_END("VoiceManager::AddVoiceToSortedList")
}

// Orders by engine, then tails first, then start serial, then start offset, with null entries
// last. Engine 0 playing with serial 5, engine 0 in its tail with serial 7 and engine 1 with
// serial 9 sort as 7, 5, 9. Grouping by engine is what lets ProcessAllVoices finish an engine in
// one stretch.
int VoiceManager::VoiceSortingFunction(Voice** a, Voice** b)
{
    const Voice* x = *a;
    const Voice* y = *b;
    if (x == y)
        return 0;
    if (x == nullptr)
        return 1;
    if (y == nullptr)
        return -1;
    if (x->GetEngineIndex() != y->GetEngineIndex())
        return x->GetEngineIndex() < y->GetEngineIndex() ? -1 : 1;
    const bool xTail = x->GetState() == Voice::e_tail;
    const bool yTail = y->GetState() == Voice::e_tail;
    // Tails come first so that a playing voice closes the group when there is one. A tail then
    // reaches the kill test only when it is last in its group.
    if (xTail != yTail)
        return xTail ? -1 : 1;
    if (x->GetStartSerial() != y->GetStartSerial())
        return x->GetStartSerial() < y->GetStartSerial() ? -1 : 1;
    if (x->GetStartOffset() != y->GetStartOffset())
        return x->GetStartOffset() < y->GetStartOffset() ? -1 : 1;
    return 0;
}
