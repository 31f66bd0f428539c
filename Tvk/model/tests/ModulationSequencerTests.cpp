// The modulation sequencer measured through the buffers it writes: the two
// global LFOs (rate and shape in buffers 6 and 7) and the four graphs (step
// values, slew glides and their timing against the song position in buffers
// 17..20), driven by a stand-in for the instrument.

#include "model/ModulationSequencer.h"

#include "EngineTestSupport.h"

#include "core/Message.h"
#include "core/MessagePort.h"
#include "model/TimeInfo.h"

#include "AllocationCounter.h"
#include "AudioBlockFloatingPoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstring>
#include <vector>

namespace ModulationSequencerTests_ {

namespace {

constexpr float kSampleRate = 48000.0f;
constexpr int kHostBlock = 512;
// Sub-blocks that timed MIDI events would cut a host block into.
const int kCuts[] = {0, 70, 71, 371, kHostBlock};
// Written by nobody: marks frames the sequencer left alone.
constexpr float kUntouched = -7.0f;

// Stands in for the instrument on both of its sides: the sequencer asks it for buffers, settings
// and time, and the message port hands it the reports meant for the editor. Tests change its
// public members directly between calls, and the delegate methods read those members at the moment
// they are asked.
class Instrument : public IModulationSequencerDelegate, public IMessageHandler
{
public:
    static constexpr unsigned kBuffers = 27;

    Instrument() : m_port(1024)
    {
        // The buffers get their full size here and are not resized later, so the pointers handed
        // out stay valid while the instrument lives, and filling them costs no allocation.
        for (auto& buffer : m_buffers)
            buffer.assign(kHostBlock, kUntouched);
        // Gates start open and the last play position lies before the song's start, so a graph can
        // play from frame 0 without a note or a trigger.
        for (unsigned g = 0; g < 4; ++g) {
            m_graphs[g].Initialize(g, nullptr);
            EngineState& state = m_graphs[g].GetEngineState();
            state.SetGateEnabled(true);
            state.SetLastPlayPosition(-1.0);
        }
        // At 48 kHz and 120 BPM a quarter note lasts 24000 frames and a sixteenth 6000; the
        // expected step lengths in the tests rest on these two numbers.
        m_time.m_fSampleRate = kSampleRate;
        m_time.SetTempo(120.0);
        m_time.m_bPlaying = true;
        // Both calls prepare the editor side: the first names this object as the handler for the
        // Message class, the second lets the port take messages for the editor at all.
        m_port.RegisterEditorHandler(Message::TheClass(), this);
        m_port.SetEditorMessagingEnabled(true);
        m_positions.reserve(4096);
    }

    // ---- the delegate
    MessagePort* GetMessagePort() override { return &m_port; }
    float* GetTemporaryAudioBuffer(unsigned index) override
    {
        // Null stands for an index out of range as well as for a buffer a test has marked missing.
        // The index is tested first, so it cannot read past m_missingBuffer.
        return index < kBuffers && !m_missingBuffer[index] ? m_buffers[index].data() : nullptr;
    }
    void GetLFOInfo(unsigned lfo, LFOSettings& settings) override
    {
        // The defaults go in first, so a request for an LFO beyond the two still leaves the caller
        // with defined settings.
        settings = LFOSettings();
        if (lfo < 2)
            settings = m_lfos[lfo];
    }
    TimeInfo* GetTimeInfo() override { return &m_time; }
    GraphEngine* GetGraphEngine(int graph) override
    {
        // The index is signed here, so the lower bound has to be tested too, before it reaches
        // either array.
        return graph >= 0 && graph < 4 && !m_missingGraph[graph] ? &m_graphs[graph] : nullptr;
    }

    // ---- the editor side: e_updateGraphPosition (graph, first value)
    void HandleMessage(Message* message) override
    {
        // A position report concerns a whole graph, so pad, pattern and step must hold -1; the
        // graph travels as the engine index and the step as the first value.
        if (message->GetMessageType() == MessageType::e_updateGraphPosition) {
            EXPECT_EQ(-1, message->GetPadIndex());
            EXPECT_EQ(-1, message->GetPatternIndex());
            EXPECT_EQ(-1, message->GetStepIndex());
            m_positions.emplace_back(message->GetEngineIndex(), message->GetValue0().ValueAsInt());
        }
    }

    // Graph g's pattern 0: one Velocity value per step, its slew, resolution
    // and the engine's tempo multiplier.
    void SetGraph(unsigned g, const std::vector<float>& values, float slew,
                  StepPattern::EPatternResolution resolution = StepPattern::e_resolution16, unsigned numerator = 1,
                  unsigned denominator = 1)
    {
        // The settings go straight into the engine and its pattern and leave the song position
        // alone, so a test may add a sync mode or a resync request afterwards. The tempo
        // multiplier shortens the steps: a 1/16 triplet of 4000 frames at 3/4 lasts 4000 / 0.75 =
        // 5333.3 frames.
        GraphEngine& graph = m_graphs[g];
        StepPattern* pattern = graph.GetPattern(0);
        pattern->SetNumberOfSteps(static_cast<int>(values.size()), true);
        pattern->SetResolution(resolution);
        for (size_t i = 0; i < values.size(); ++i)
            pattern->GetMutableTrack(0)->GetMutableStep(static_cast<int>(i))->SetGraphStatus(Step::e_velocity,
                                                                                             values[i]);
        graph.SetSlewAmount(0, slew);
        graph.SetTempoNumerator(numerator);
        graph.SetTempoDenominator(denominator);
    }

    // Plays host blocks from the current song position, each cut into the
    // sub-blocks above, appending every graph's and LFO's signal to out
    // (already sized: frames from `from`). Allocates nothing itself.
    void Play(ModulationSequencer& sequencer, int frames, std::vector<float> (&out)[6], size_t from = 0)
    {
        brontel::test::AudioThreadFloatingPoint environment;
        for (int done = 0; done < frames; done += kHostBlock) {
            // The marker is put back before each host block. Without this, samples of the previous
            // block would pass for fresh output where the sequencer writes nothing.
            for (auto& buffer : m_buffers)
                std::fill(buffer.begin(), buffer.end(), kUntouched);
            // Set once per host block, before its first sub-block; the sub-blocks tell the
            // sequencer their place through the frame arguments.
            m_time.m_dSubBlockSongPosition = m_time.m_dSongPosition;
            // The cuts give sub-blocks of 70, 1, 300 and 141 frames, so a single frame and odd
            // lengths occur in each host block.
            for (size_t c = 0; c + 1 < sizeof(kCuts) / sizeof(kCuts[0]); ++c)
                sequencer.Process(kCuts[c], kCuts[c + 1] - kCuts[c], kCuts[c], kCuts[c + 1]);
            // The last host block is rendered whole but copied in part. For 60000 frames, 118
            // blocks are played and the last one gives 60000 - 59904 = 96 frames.
            const int n = std::min(kHostBlock, frames - done);
            // This order fixes the layout of out for the tests: 0 to 3 are the graphs, 4 and 5 the
            // two LFOs.
            const unsigned sources[6] = {17, 18, 19, 20, 6, 7};
            for (int s = 0; s < 6; ++s)
                std::copy(m_buffers[sources[s]].begin(), m_buffers[sources[s]].begin() + n,
                          out[s].begin() + static_cast<std::ptrdiff_t>(from) + done);
            // The song moves on by a whole host block, 512 / 24000 = 0.0213 quarter notes at 120
            // BPM, even with m_bPlaying false or after a partial copy. A further call therefore
            // continues at the next host block.
            m_time.m_dSongPosition += kHostBlock * m_time.BeatsPerSample();
        }
    }

    MessagePort m_port;
    std::vector<float> m_buffers[kBuffers];
    // A true entry makes the delegate answer null for that buffer; m_missingGraph does the same
    // for a graph.
    bool m_missingBuffer[kBuffers] = {};
    GraphEngine m_graphs[4];
    bool m_missingGraph[4] = {};
    TimeInfo m_time;
    LFOSettings m_lfos[2];
    // Graph and reported step, in order of arrival. It fills when a test calls
    // ProcessEditorMessages on the port, not while Play runs.
    std::vector<std::pair<int, int>> m_positions;
};

class ModulationSequencerTest : public enginetest::EngineDocumentTest
{
protected:
    void SetUp() override
    {
        EngineDocumentTest::SetUp();
        m_sequencer.SetSampleRate(kSampleRate);
    }

    // Gives the six signals their length, filled with the marker, and returns the same array so
    // that the call can stand inside the argument list of Play. Play copies into existing
    // elements, so this has to happen first.
    static std::vector<float> (&Sized(std::vector<float> (&out)[6], size_t frames))[6]
    {
        for (auto& o : out)
            o.assign(frames, kUntouched);
        return out;
    }

    // The instrument is declared before the sequencer, which takes its address: members are
    // constructed in this order and destroyed in reverse, so the sequencer does not outlive its
    // delegate.
    Instrument m_instrument;
    ModulationSequencer m_sequencer{&m_instrument};
};

// The curve a graph must draw: from the song position p0 (in steps of its
// pattern) at frame 0, step j starts at (j - p0) x framesPerStep and glides
// from its value to the next step's. Each step's first 5 frames are left out
// (a segment starts within a few frames of its step time); the rest must
// follow the curve within what 5 frames of lateness could change.
void ExpectGraphCurve(const std::vector<float>& out, const std::vector<float>& values, float slew, double p0,
                      double framesPerStep)
{
    const long long steps = static_cast<long long>(values.size());
    // The exponent runs from 1 at slew 0 over 3 at slew 0.5 to 5 at slew 1, so a stronger slew
    // also bends the glide more.
    const float exponent = 4.0f * slew + 1.0f;
    int checked = 0;
    // Checking begins at the first step that starts at or after frame 0; the rest of a step
    // already under way is skipped. With p0 = 10.4 and 6000 frames per step, that is step 11 at
    // frame 0.6 x 6000 = 3600.
    for (long long j = static_cast<long long>(std::ceil(p0));; ++j) {
        const double onset = (static_cast<double>(j) - p0) * framesPerStep;
        const double next = onset + framesPerStep;
        if (onset >= static_cast<double>(out.size()))
            break;
        // Step numbers count on through the song and wrap into the pattern, so the last step
        // glides towards the first: step 11 of a pattern of four takes values 3 and 0.
        const float from = values[static_cast<size_t>(j % steps)];
        const float to = values[static_cast<size_t>((j + 1) % steps)];
        const float range = std::fabs(to - from);
        // The steepest slope the glide can have, reached where x is 1. For slew 1, a range of 1
        // and 6000 frames it is 5 / 6000 = 0.00083 per frame, so five frames allow about 0.0042.
        // With slew 0 just the 1e-5 for rounding remains.
        const float slope = slew * range * exponent / static_cast<float>(framesPerStep);
        const float tolerance = 5.0f * slope + 1e-5f;
        for (long long f = static_cast<long long>(std::ceil(onset)) + 5;
             f < static_cast<long long>(std::ceil(next)) && f < static_cast<long long>(out.size()); ++f) {
            const float u = static_cast<float>((static_cast<double>(f) - onset) / framesPerStep);
            // A falling glide is the rising one mirrored in time: it leaves the high value steeply
            // and flattens out at the low one.
            const float x = std::min(1.0f, to > from ? u : 1.0f - u);
            // The glide and the held value are mixed by the slew. From 0 to 1 at slew 0.5, half
            // way through the step: 0.5 x 0.5^3 + 0.5 x 0 = 0.0625. Below slew 1 the step ends
            // short of the next value, and the signal jumps the rest at the boundary.
            const float expected = slew * (std::min(from, to) + range * std::pow(std::max(0.0f, x), exponent)) +
                                   (1.0f - slew) * from;
            // A failed ASSERT leaves this function but not the test that called it, so further
            // checks there still run.
            ASSERT_NEAR(expected, out[static_cast<size_t>(f)], tolerance)
                << "frame " << f << ", step " << j << " (" << from << " to " << to << ")";
            ++checked;
        }
    }
    // Guards against passing with hardly a frame compared, for instance after a wrong p0 or step
    // length.
    EXPECT_GT(checked, static_cast<int>(out.size()) / 2);
}

TEST_F(ModulationSequencerTest, GraphsGlideFromStepToStepWithTheirSlewOnTime)
{
    struct Case
    {
        const char* name;
        std::vector<float> values;
        float slew;
        StepPattern::EPatternResolution resolution;
        unsigned numerator, denominator;
        double framesPerStep; // at 120 BPM and 48 kHz
    };
    // The step lengths follow from the 24000 frames of a quarter note: 6000 for 1/16, 3000 for
    // 1/32, 4000 / 0.75 for the slowed triplet and 1500 / 16 = 93.75 for 1/64 at sixteen times the
    // tempo. The last one puts several steps into one host block and starts them between frames.
    const Case cases[] = {
        {"slew 0 holds each value for its step", {0.2f, 0.8f, 0.2f, 0.8f}, 0.0f, StepPattern::e_resolution16, 1, 1,
         6000},
        {"slew 1 rises and falls as x^5", {0.0f, 1.0f, 1.0f, 1.0f}, 1.0f, StepPattern::e_resolution16, 1, 1, 6000},
        {"slew 0.5 mixes glide and held value", {0.0f, 1.0f, 0.4f, 0.4f}, 0.5f, StepPattern::e_resolution16, 1, 1,
         6000},
        {"equal values stay flat", {0.3f, 0.3f, 0.3f}, 0.7f, StepPattern::e_resolution16, 1, 1, 6000},
        {"1/32 steps", {0.1f, 0.9f, 0.5f, 0.0f, 1.0f}, 0.8f, StepPattern::e_resolution32, 1, 1, 3000},
        {"1/16 triplets at 3/4 tempo", {0.6f, 0.1f, 0.9f}, 0.3f, StepPattern::e_resolution16T, 3, 4, 16000.0 / 3.0},
        {"1/64 at 16x: a step shorter than a host block", {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.5f}, 0.0f,
         StepPattern::e_resolution64, 16, 1, 93.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instrument instrument;
        ModulationSequencer sequencer(&instrument);
        sequencer.SetSampleRate(kSampleRate);
        instrument.SetGraph(0, c.values, c.slew, c.resolution, c.numerator, c.denominator);
        // Graph 2 plays the same pattern on its own, beside two default graphs.
        instrument.SetGraph(2, c.values, c.slew, c.resolution, c.numerator, c.denominator);

        // Two and a half passes through the pattern, so the glide from the last step back to the
        // first is covered twice.
        const int frames = static_cast<int>(c.framesPerStep * static_cast<double>(c.values.size()) * 2.5);
        std::vector<float> out[6];
        instrument.Play(sequencer, frames, Sized(out, static_cast<size_t>(frames)));
        ExpectGraphCurve(out[0], c.values, c.slew, 0.0, c.framesPerStep);
        ExpectGraphCurve(out[2], c.values, c.slew, 0.0, c.framesPerStep);
        // The countdown may rest at kNoSegment but must not fall below it, whether the graph was
        // set up by the test or left at its defaults.
        for (unsigned g = 0; g < 4; ++g)
            EXPECT_GE(sequencer.GetPendingCountdown(g), ModulationSequencer::kNoSegment);
    }
}

// A flat segment writes one value over its whole length: the glide's sum
// with a zero range, bit for bit, through every slice and host block.
TEST_F(ModulationSequencerTest, AFlatSegmentHoldsTheGlidesValueBitForBit)
{
    // With these numbers slew x value + (1 - slew) x value need not round to exactly value, so the
    // expected sample is computed by the same sum instead of being written as 0.3.
    const float slew = 0.7f;
    const float value = 0.3f;
    Instrument instrument;
    ModulationSequencer sequencer(&instrument);
    sequencer.SetSampleRate(kSampleRate);
    instrument.SetGraph(0, {value, value, value}, slew);
    // Three steps take 18000 frames, so the run passes the wrap of the pattern and ends inside a
    // host block.
    const int frames = 20000;
    std::vector<float> out[6];
    instrument.Play(sequencer, frames, Sized(out, static_cast<size_t>(frames)));
    float expected;
    {
        brontel::test::AudioThreadFloatingPoint environment;
        // The volatile zero keeps the compiler from working out the glide term in advance, so it
        // is evaluated in the floating-point mode set up above, the one Play uses.
        volatile float zero = 0.0f;
        expected = slew * (value + zero * zero) + (1.0f - slew) * value;
    }
    // From within the first step on, once its segment has begun.
    for (int i = 100; i < frames; ++i)
        ASSERT_EQ(0, std::memcmp(&expected, &out[0][static_cast<size_t>(i)], sizeof expected)) << "frame " << i;
}

TEST_F(ModulationSequencerTest, PatternPositionFollowsTheSongOrRestartsOnResync)
{
    struct Case
    {
        const char* name;
        int syncMode;
        bool resync;
        double phaseResync;
        double p0; // expected pattern position at frame 0, in steps
    };
    // The song starts at 2.6 quarter notes = 10.4 sixteenths.
    const Case cases[] = {
        {"slave follows the song", StepPattern::e_syncSlave, false, EngineState::kNoPhaseResync, 10.4},
        {"slave restart restarts on resync", StepPattern::e_syncSlaveRestart, true, EngineState::kNoPhaseResync, 0.0},
        {"gate restart restarts on resync", StepPattern::e_syncGateRestart, true, EngineState::kNoPhaseResync, 0.0},
        {"gate keeps following the song", StepPattern::e_syncGate, true, EngineState::kNoPhaseResync, 10.4},
        {"phase resync jumps to its phase", StepPattern::e_syncSlave, false, 2.0, 2.0 - 1e-6},
    };
    // Four different values with slew 0: each step holds a level of its own, so a start at the
    // wrong step fails by far more than the tolerance.
    const std::vector<float> values = {0.1f, 0.4f, 0.7f, 1.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instrument instrument;
        ModulationSequencer sequencer(&instrument);
        sequencer.SetSampleRate(kSampleRate);
        instrument.SetGraph(1, values, 0.0f);
        // The sync mode and both requests have to be in place before Play, since the position at
        // frame 0 is what the cases compare.
        instrument.m_graphs[1].GetPattern(0)->SetSyncMode(c.syncMode);
        EngineState& state = instrument.m_graphs[1].GetEngineState();
        state.SetNeedsResync(c.resync);
        state.SetPhaseResync(c.phaseResync);
        instrument.m_time.m_dSongPosition = 2.6;

        const int frames = 40000;
        std::vector<float> out[6];
        instrument.Play(sequencer, frames, Sized(out, frames));
        // For the phase resync p0 lies a hair before 2, so the first step checked is step 2, value
        // 0.7, starting 0.006 frames in.
        ExpectGraphCurve(out[1], values, 0.0f, c.p0, 6000.0);
        // Both requests must be used up by playing. That holds for the gate mode as well, which
        // clears the flag although its position does not restart.
        EXPECT_FALSE(state.NeedsResync());
        EXPECT_FALSE(state.NeedsPhaseResync());
    }
}

TEST_F(ModulationSequencerTest, PositionsReachTheEditorAndAClosedGateHoldsTheCurve)
{
    m_instrument.SetGraph(0, {0.2f, 0.8f, 0.5f, 0.9f}, 0.0f);
    m_instrument.SetGraph(3, {0.5f, 0.6f, 0.7f}, 0.0f);
    // With its gate closed this graph must stay silent while its position goes on being tracked
    // and reported.
    m_instrument.m_graphs[3].GetEngineState().SetGateEnabled(false);
    // An On flag does not matter to a graph step.
    StepPattern* pattern = m_instrument.m_graphs[0].GetPattern(0);
    pattern->GetMutableTrack(0)->GetMutableStep(1)->SetStepOff();
    pattern->GetMutableTrack(0)->GetMutableStep(1)->SetGraphStatus(Step::e_velocity, 0.8f);

    const int frames = kHostBlock * 70; // song positions 0 .. 5.97 sixteenths
    std::vector<float> out[6];
    m_instrument.Play(m_sequencer, frames, Sized(out, frames));
    m_instrument.m_port.ProcessEditorMessages();

    ExpectGraphCurve(out[0], {0.2f, 0.8f, 0.5f, 0.9f}, 0.0f, 0.0, 6000.0);
    // The buffer must hold real zeros, not the marker: a gated graph still writes its output.
    for (float v : out[3])
        ASSERT_EQ(0.0f, v) << "no segment starts behind a closed gate";

    // Graph 0 should report six changes: the nearest step changes at 0.5, 1.5 and so on up to 5.5
    // sixteenths, all before 5.97, which gives steps 1 to 6, and in a pattern of four 1, 2, 3, 0,
    // 1, 2.
    std::vector<int> graph0, graph3;
    for (const auto& p : m_instrument.m_positions) {
        if (p.first == 0)
            graph0.push_back(p.second);
        if (p.first == 3)
            graph3.push_back(p.second);
    }
    // The reported step is the nearest one (it changes half a step early);
    // step 0 is the state's step already.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 0, 1, 2}), graph0);
    // The closed graph reports at the same six moments, but with -1 in place of a step.
    EXPECT_EQ((std::vector<int>{-1, -1, -1, -1, -1, -1}), graph3);
    // The state keeps the true position even so: the nearest step is 6, and 6 modulo 3 is 0.
    EXPECT_EQ(0, m_instrument.m_graphs[3].GetEngineState().GetCurrentStep()) << "step 6 of 3 steps";
}

TEST_F(ModulationSequencerTest, GlobalLFOsRunAtTheirRateAndShapeWhetherOrNotTheTransportRuns)
{
    struct Case
    {
        const char* name;
        LFOSettings settings;
        double tempo;
        bool playing;
    };
    LFOSettings freeSine;
    freeSine.m_fFrequency = 0.5f; // 16 Hz
    freeSine.m_fShape = 0.5f;
    freeSine.m_bSync = false;
    LFOSettings syncedSquare;
    syncedSquare.m_fFrequency = 0.5f;
    syncedSquare.m_fShape = 0.25f;
    syncedSquare.m_bSync = true;
    LFOSettings freeSaw;
    freeSaw.m_fFrequency = 0.25f; // 2 Hz
    freeSaw.m_fShape = 0.0f;
    freeSaw.m_bSync = false;
    const Case cases[] = {
        {"free sine, transport running", freeSine, 120.0, true},
        {"synced square at 120", syncedSquare, 120.0, false},
        {"synced square at 90", syncedSquare, 90.0, true},
        {"free saw, transport stopped", freeSaw, 140.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instrument instrument;
        ModulationSequencer sequencer(&instrument);
        sequencer.SetSampleRate(kSampleRate);
        instrument.m_lfos[0] = c.settings;
        instrument.m_lfos[1] = c.settings;
        // The second LFO gets the mirrored shape, 0.25 against 0.75 for instance, so output that
        // mixed up the two would show wherever the shapes differ.
        instrument.m_lfos[1].m_fShape = 1.0f - c.settings.m_fShape;
        instrument.m_time.SetTempo(c.tempo);
        instrument.m_time.m_bPlaying = c.playing;

        float rate;
        {
            // The rate is computed in the same floating-point mode as the playing, because the
            // comparison further down demands identical samples.
            brontel::test::AudioThreadFloatingPoint environment;
            rate = LFO::ComputeLFORate(c.settings.m_fFrequency, c.settings.m_bSync, static_cast<float>(c.tempo));
        }
        // In frames: 3000 at 16 Hz and 24000 at 2 Hz. Five cycles of the latter are 120000 frames,
        // so the floor of 400 host blocks, 204800 frames, decides the length there.
        const double period = kSampleRate / rate;
        // At least five cycles, in whole host blocks.
        const int frames = std::max(kHostBlock * 400, (static_cast<int>(period * 5) / kHostBlock + 1) * kHostBlock);
        std::vector<float> out[6];
        instrument.Play(sequencer, frames, Sized(out, static_cast<size_t>(frames)));

        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            const float shape = i == 0 ? c.settings.m_fShape.load() : 1.0f - c.settings.m_fShape;
            // The same LFO driven sub-block by sub-block.
            std::vector<float> expected(static_cast<size_t>(frames));
            {
                brontel::test::AudioThreadFloatingPoint environment;
                LFO reference;
                reference.SetSampleRate(kSampleRate);
                for (int done = 0; done < frames; done += kHostBlock)
                    for (size_t k = 0; k + 1 < sizeof(kCuts) / sizeof(kCuts[0]); ++k) {
                        // Initialize comes before each sub-block and must keep the running phase.
                        // The cuts are those of Play, so rounding builds up in the same way and
                        // the results can be compared exactly.
                        reference.Initialize(rate, shape);
                        reference.Process(expected.data() + done + kCuts[k], kCuts[k + 1] - kCuts[k]);
                    }
            }
            ASSERT_EQ(expected, out[4 + i]);

            // Measured: one cycle per 1/rate seconds; values within 0..1.
            const auto [lo, hi] = std::minmax_element(out[4 + i].begin(), out[4 + i].end());
            EXPECT_GE(*lo, 0.0f);
            EXPECT_LE(*hi, 1.0f);
            double mean = 0;
            for (float v : out[4 + i])
                mean += v;
            mean /= frames;
            // Counts upward passes through the mean, which work as a mark for sine, saw and square
            // alike. A number of n passes spans n - 1 cycles, hence the divisor in the period
            // check.
            int crossings = 0;
            double first = -1, last = -1;
            for (int f = 1; f < frames; ++f) {
                if (out[4 + i][f - 1] < mean && out[4 + i][f] >= mean) {
                    if (first < 0)
                        first = f;
                    last = f;
                    ++crossings;
                }
            }
            // At least three passes, so the division below has two or more whole cycles to average
            // over.
            ASSERT_GT(crossings, 2);
            // The LFO's single-precision phase drifts a little at slow rates.
            EXPECT_NEAR(period, (last - first) / (crossings - 1), period * 0.01);
        }
        for (int g = 0; g < 4; ++g) {
            // Graph buffers are touched just while the transport runs, in contrast to the LFO
            // buffers, which were compared in full above.
            const bool written = std::any_of(out[g].begin(), out[g].end(), [](float v) { return v != kUntouched; });
            EXPECT_EQ(c.playing, written) << "graph " << g;
        }
    }
}

TEST_F(ModulationSequencerTest, UnheardLFOsLeaveTheirBuffersAndComeBackInPhase)
{
    // Two instruments in step; the second one's LFOs go unheard for some
    // blocks, at rates from slow to fast and with the tempo moving on.
    const float frequencies[] = {0.1f, 0.5f, 0.95f};
    for (float frequency : frequencies) {
        SCOPED_TRACE(frequency);
        Instrument heard;
        Instrument quiet;
        ModulationSequencer always(&heard);
        ModulationSequencer sometimes(&quiet);
        for (Instrument* instrument : {&heard, &quiet}) {
            instrument->m_lfos[0].m_fFrequency = frequency;
            instrument->m_lfos[0].m_fShape = 0.5f;
            instrument->m_lfos[1].m_fFrequency = frequency * 0.5f;
            instrument->m_lfos[1].m_fShape = 0.8f;
            instrument->m_time.m_bPlaying = false;
        }
        always.SetSampleRate(kSampleRate);
        sometimes.SetSampleRate(kSampleRate);
        std::vector<float> expected[6];
        std::vector<float> got[6];
        Sized(expected, kHostBlock * 9);
        Sized(got, kHostBlock * 9);
        for (int block = 0; block < 9; ++block) {
            // Blocks 2 to 5 go unheard, frames 1024 to 3071; the three blocks after them show
            // whether the phase kept moving in silence.
            sometimes.SetLFOsHeard(block < 2 || block >= 6);
            const size_t from = static_cast<size_t>(block) * kHostBlock;
            // Both instruments play one host block per call, and `from` puts it at its place in
            // the long signals.
            heard.Play(always, kHostBlock, expected, from);
            quiet.Play(sometimes, kHostBlock, got, from);
            // The tempo changes after both have played, so they stay in step: blocks 0 and 1 run
            // at 120, block 2 at 127 and block 8 at 169.
            for (Instrument* instrument : {&heard, &quiet})
                instrument->m_time.SetTempo(120.0 + 7.0 * block);
        }
        for (int lfo = 4; lfo < 6; ++lfo) {
            SCOPED_TRACE(lfo);
            for (size_t f = 0; f < expected[lfo].size(); ++f) {
                const bool unheard = f >= 2 * kHostBlock && f < 6 * kHostBlock;
                // Unheard frames must keep the marker, not zeros. After the gap the samples must
                // be equal to the last bit, so nearly the right phase is not enough.
                ASSERT_EQ(unheard ? kUntouched : expected[lfo][f], got[lfo][f]) << "frame " << f;
            }
        }
    }
}

TEST_F(ModulationSequencerTest, RetriggerRestartsAnLFOAtItsPhaseOnlyWhenAsked)
{
    struct Case
    {
        const char* name;
        unsigned index;
        bool retrigger;
        bool restarts;
    };
    const Case cases[] = {
        {"LFO 1 retriggers", 0, true, true},
        {"LFO 2 retriggers", 1, true, true},
        {"retrigger off", 0, false, false},
        {"no third LFO", 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instrument instrument;
        ModulationSequencer sequencer(&instrument);
        sequencer.SetSampleRate(kSampleRate);
        LFO references[2];
        for (int i = 0; i < 2; ++i) {
            instrument.m_lfos[i].m_fFrequency = 0.4f;
            instrument.m_lfos[i].m_fShape = 0.5f;
            instrument.m_lfos[i].m_fPhase = 0.25f;
            instrument.m_lfos[i].m_bSync = false;
            instrument.m_lfos[i].m_bRetrigger = c.retrigger;
            references[i].SetSampleRate(kSampleRate);
        }
        // Computed for 120 BPM, the tempo the instrument starts with and keeps in this test.
        const float rate = LFO::ComputeLFORate(0.4f, false, 120.0f);
        std::vector<float> expected(100);
        for (int block = 0; block < 3; ++block) {
            // Two blocks run first, so the phase has moved on before the retrigger. Calling it
            // ahead of Process makes the restart fall on the first frame of the third block.
            if (block == 2) {
                sequencer.Retrigger(c.index);
                // The reference is touched just when a restart is expected, which also keeps index
                // 2 away from an array of two.
                if (c.restarts)
                    references[c.index].Reset(0.25f);
            }
            sequencer.Process(0, 100, 0, 100);
            for (int i = 0; i < 2; ++i) {
                // Initialize follows the Reset without undoing it: the reference starts its third
                // block at phase 0.25.
                references[i].Initialize(rate, 0.5f);
                references[i].Process(expected.data(), 100);
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), instrument.m_buffers[6 + i].begin()))
                    << "LFO " << i << ", block " << block;
            }
        }
    }
}

TEST_F(ModulationSequencerTest, WritesOnlyItsSubBlockAndSurvivesMissingPartsWithoutAllocating)
{
    // Steps of 93.75 frames, shorter than the longer sub-blocks, so one call has to begin several
    // segments.
    m_instrument.SetGraph(0, {0.2f, 0.8f}, 0.5f, StepPattern::e_resolution64, 16, 1);
    m_instrument.SetGraph(1, {0.4f, 0.6f}, 1.0f);
    m_instrument.m_missingGraph[2] = true;
    m_instrument.m_missingBuffer[20] = true;
    m_instrument.m_lfos[0].m_bSync = false;

    // A 70-frame sub-block starting at frame 100 of the host block.
    brontel::test::AudioThreadFloatingPoint environment;
    EXPECT_NO_ALLOCATION(m_sequencer.Process(100, 70, 100, 170));
    // Buffer 19 belongs to graph 2, whose engine is missing, and is written all the same. Buffer
    // 20 is left out because the sequencer gets null for it.
    for (unsigned b : {6u, 7u, 17u, 18u, 19u}) {
        for (int f = 0; f < kHostBlock; ++f) {
            const bool inside = f >= 100 && f < 170;
            ASSERT_EQ(inside, m_instrument.m_buffers[b][static_cast<size_t>(f)] != kUntouched)
                << "buffer " << b << " frame " << f;
        }
    }

    // Minutes of playing, steps shorter than a block, sub-blocks of every size.
    std::vector<float> out[6];
    // Sized outside the measured call, which would otherwise count these allocations too.
    Sized(out, 48000 * 60);
    // The editor's messages are not drained during this run, so reporting positions must not
    // allocate either.
    EXPECT_NO_ALLOCATION(m_instrument.Play(m_sequencer, 48000 * 60, out));
    // The first two seconds hold 16 steps of 6000 frames, enough to see that a neighbour without
    // an engine or a buffer does not disturb graph 1.
    ExpectGraphCurve(std::vector<float>(out[1].begin(), out[1].begin() + 48000 * 2), {0.4f, 0.6f}, 1.0f, 0.0,
                     6000.0);

    // Idle graphs keep their countdown at rest instead of counting down for
    // ever; a running one holds at most the frames to its next step.
    for (GraphEngine& graph : m_instrument.m_graphs)
        graph.GetEngineState().SetGateEnabled(false);
    m_instrument.Play(m_sequencer, 48000, out);
    // (Graph 3, without a buffer, is never rendered and so never counts.)
    for (unsigned g = 0; g < 3; ++g)
        EXPECT_EQ(ModulationSequencer::kNoSegment, m_sequencer.GetPendingCountdown(g)) << g;
    m_instrument.m_graphs[0].GetEngineState().SetGateEnabled(true);
    m_instrument.Play(m_sequencer, 1024, out);
    // After two host blocks the graph runs again. Its steps last 93.75 frames, so at most 93 whole
    // frames can be left to the next one.
    EXPECT_GE(m_sequencer.GetPendingCountdown(0), ModulationSequencer::kNoSegment);
    EXPECT_LT(m_sequencer.GetPendingCountdown(0), 94);
}

} // namespace

} // namespace ModulationSequencerTests_
