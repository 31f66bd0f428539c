// The step sequencer driven by a stand-in instrument: eight engines, a time
// record, a message port and a voice manager that records what it is asked
// to start.

#include "EngineTestSupport.h"

#include "model/IStepSequencerDelegate.h"
#include "model/IVoiceStarter.h"
#include "model/Metronome.h"
#include "model/StepSequencer.h"
#include "model/TimeInfo.h"

#include "core/Message.h"
#include "core/MessagePort.h"
#include "effects/Convertor.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace StepSequencerTests_ {

namespace {

// One recorded NoteOn. The members stand in the order in which RecordingVoices::NoteOn fills the
// aggregate, so moving one without changing that initialiser would swap values of compatible types
// unnoticed.
struct NoteOnCall
{
    unsigned track;
    unsigned engine;
    int step;
    int pattern;
    bool live;
    unsigned velocity;
    double start;
    double end;
    double extra;
    double last;
    // Stamped from RecordingVoices::blockStart. Adding start to it gives the note's frame in the
    // song, which is what the timing tests compare.
    long blockStart;
};

struct ClickCall
{
    bool hard;
    double offset;
    long blockStart;
};

// Fixed storage, so that recording allocates nothing.
class RecordingVoices : public IVoiceStarter
{
public:
    // Calls past the end of the array are dropped and noteCount stays at 4096, so a test that
    // expects exact counts has to stay below that. The unnamed argument is not recorded.
    void NoteOn(unsigned track, unsigned engine, int step, int pattern, bool live, int, unsigned velocity,
                double start, double end, double extra, double last) override
    {
        if (noteCount < notes.size())
            notes[noteCount++] = {track, engine, step, pattern, live, velocity, start, end, extra, last, blockStart};
    }
    void StartMetronomeVoice(bool hard, double offset) override
    {
        if (clickCount < clicks.size())
            clicks[clickCount++] = {hard, offset, blockStart};
    }
    // Only the counts go back to zero. Old entries stay in the arrays, so readers must stop at
    // noteCount and clickCount; blockStart is kept too.
    void Clear() { noteCount = clickCount = 0; }

    std::array<NoteOnCall, 4096> notes{};
    size_t noteCount = 0;
    std::array<ClickCall, 1024> clicks{};
    size_t clickCount = 0;
    // Run sets this before each block. Tests that call ProcessEngine or StartVoice directly leave
    // it at 0, and there start is read on its own.
    long blockStart = 0;
};

// Plain values copied out of a message, so that a test can inspect them without holding on to the
// message itself.
struct EditorUpdate
{
    int type;
    int engine;
    int pattern;
    int step;
    int value;
};

class EditorRecorder : public IMessageHandler
{
public:
    void HandleMessage(Message* message) override
    {
        const int value = message->GetValue0().ValueAsInt();
        updates.push_back({static_cast<int>(message->GetMessageType()), message->GetEngineIndex(),
                           message->GetPatternIndex(), message->GetStepIndex(), value});
    }
    std::vector<EditorUpdate> updates;
};

// Gives the sequencer real engines, time, port and metronome, with only the voices replaced by a
// recorder. Queries that these tests give no answer to return null or do nothing.
class SequencerHost : public IStepSequencerDelegate
{
public:
    SequencerHost() : port(256)
    {
        // Each engine starts with its gate open and a last play position of -1, which the
        // stopped-transport test later expects to find unchanged.
        for (unsigned e = 0; e < 8; ++e) {
            engines[e].Initialize(e, nullptr);
            engines[e].GetEngineState().SetGateEnabled(true);
            engines[e].GetEngineState().SetLastPlayPosition(-1.0);
        }
        timeInfo.Initialize();
        // At 48000 frames a second and 120 BPM a quarter note lasts 24000 frames and a sixteenth
        // 6000, the figure behind most frame numbers in the tests.
        timeInfo.m_fSampleRate = 48000.0f;
        timeInfo.SetTempo(120.0);
        timeInfo.m_bPlaying = true;
        // Clicks end up in the same recorder as the notes, so both carry the blockStart of the
        // block they were started in.
        metronome.SetVoiceManager(&voices);
        port.SetEditorMessagingEnabled(true);
        port.RegisterEditorHandler(Message::TheClass(), &recorder);
    }

    // IStepSequencerDelegate
    EngineState* GetEngineState(int engine) override { return &engines[engine].GetEngineState(); }
    IVoiceStarter* GetVoiceManager() override { return &voices; }
    int GetCurrentEngineIndex() const override { return static_cast<int>(currentEngine); }

    // IVoiceDelegate
    Metronome* GetMetronome() override { return &metronome; }
    ModulationSequencer* GetModulationSequencer() override { return nullptr; }
    Engine* GetEngine(int engine) override { return engine >= 0 && engine < 8 ? &engines[engine] : nullptr; }
    Step* GetStep(unsigned, unsigned, unsigned) override { return nullptr; }
    Track* GetTrack(unsigned, unsigned) override { return nullptr; }
    // Reports a test failure without stopping the test: asking the delegate for a pattern is
    // itself the error.
    StepPattern* GetPattern(int, int) override
    {
        ADD_FAILURE() << "the sequencer reads patterns through its engines";
        return nullptr;
    }
    float* GetTemporaryAudioBuffer(unsigned) override { return nullptr; }
    float GetTempo() override { return static_cast<float>(timeInfo.m_dTempo); }
    float GetMasterPitch() override { return 0.5f; }
    bool IsEngineEffectivelyMuted(int engine) override { return effectivelyMuted[engine]; }
    void SendVoiceMIDINote(double, unsigned, unsigned, unsigned, unsigned, bool) override {}
    void SendVoiceMIDICC(double, unsigned, unsigned, unsigned) override {}
    TimeInfo* GetTimeInfo() override { return &timeInfo; }
    VDSP::SongInfo* GetSongInfo() override { return nullptr; }
    bool IsEngineTheCurrentEngine(unsigned engine) override { return engine == currentEngine; }
    bool IsPatternTheCurrentPattern(unsigned, unsigned) override { return true; }
    void SuppressStep(unsigned, unsigned) override {}
    unsigned GetCurrentStep(unsigned) override { return 0; }
    MessagePort* GetMessagePort() override { return &port; }
    BindingMap* GetBindingMap() override { return nullptr; }
    void SetEngineOutputLevel(float, float, float, float, unsigned) override {}
    void VoiceDidStart(Voice*) override {}
    bool IsEngineGateEnabled(int engine) override { return engines[engine].GetEngineState().IsGateEnabled(); }

    // Declared before the port that it is registered with, so it is destroyed after the port.
    EditorRecorder recorder;
    Engine engines[8];
    TimeInfo timeInfo;
    MessagePort port;
    Metronome metronome;
    RecordingVoices voices;
    unsigned currentEngine = 0;
    // Read by IsEngineEffectivelyMuted. Every engine starts unmuted, and a test sets its entry
    // directly.
    bool effectivelyMuted[8] = {};
};

class StepSequencerTest : public enginetest::EngineDocumentTest
{
protected:
    void SetUp() override
    {
        EngineDocumentTest::SetUp();
        Fresh();
    }
    // A new instrument and sequencer, the random generator at a fixed seed.
    void Fresh()
    {
        // The sequencer was given the host's address, so it goes before the host is replaced.
        // TearDown keeps the same order.
        m_sequencer.reset();
        m_host.reset(new SequencerHost());
        m_sequencer.reset(new StepSequencer(m_host.get()));
        // Comes after construction so that the fixed state is the one in force. It makes the
        // probability tests draw the same numbers on each run.
        m_sequencer->GetRandomiser().m_state = 0x1234567u;
    }
    void TearDown() override
    {
        m_sequencer.reset();
        m_host.reset();
        EngineDocumentTest::TearDown();
    }

    Engine& E(unsigned e) { return m_host->engines[e]; }
    StepPattern& Pattern(unsigned e, unsigned p = 0) { return *E(e).GetPattern(p); }
    // Reaches track 0 only, the one track these tests use.
    Step& StepOf(unsigned e, unsigned p, int s) { return *Pattern(e, p).GetMutableTrack(0)->GetMutableStep(s); }

    // Reads the pattern's length when called, so a test that changes the number of steps does so
    // first.
    void AllStepsOn(unsigned e, unsigned p = 0)
    {
        for (int s = 0; s < Pattern(e, p).GetNumberOfSteps(); ++s)
            StepOf(e, p, s).SetStepOn();
    }

    // Follows the host's current tempo and rate: 60 x 48000 / 120 = 24000 frames with the
    // defaults.
    double SamplesPerQuarter() const { return 60.0 * m_host->timeInfo.m_fSampleRate / m_host->timeInfo.m_dTempo; }

    // Runs whole host blocks (one sub-block each) from frame `from`.
    void Run(long from, long frames, int block)
    {
        // The last block is run in full even if it passes the end: 18000 frames in blocks of 256
        // become 71 blocks, or 18176 frames. Step counts in the tests depend on this.
        for (long at = from; at < from + frames; at += block) {
            // Worked out from the frame number each time rather than added up, so rounding errors
            // do not build up over long runs. The song position counts quarter notes.
            m_host->timeInfo.m_dSongPosition = static_cast<double>(at) / SamplesPerQuarter();
            m_host->timeInfo.m_dSubBlockSongPosition = m_host->timeInfo.m_dSongPosition;
            // Has to be set before Process, because NoteOn copies it into each call it records.
            m_host->voices.blockStart = at;
            m_sequencer->Process(0.0, block, 0, block);
            m_host->metronome.Process(static_cast<unsigned>(block));
        }
    }

    // Returns a copy of the used part of the array, which stays valid after Clear or another Run.
    std::vector<NoteOnCall> Notes() const
    {
        return std::vector<NoteOnCall>(m_host->voices.notes.begin(),
                                       m_host->voices.notes.begin() + static_cast<long>(m_host->voices.noteCount));
    }

    // Updates wait in the port until this call delivers them through the recorder. Clearing first
    // means the result holds just what this call delivered.
    std::vector<EditorUpdate> EditorUpdates()
    {
        m_host->recorder.updates.clear();
        m_host->port.ProcessEditorMessages();
        return m_host->recorder.updates;
    }

    std::unique_ptr<SequencerHost> m_host;
    std::unique_ptr<StepSequencer> m_sequencer;
};

} // namespace

// ---------------------------------------------------------------------------
// Timing

struct TimingCase
{
    const char* name;
    double tempo;
    float rate;
    StepPattern::EPatternResolution resolution;
    // Numerator over denominator multiplies the tempo: 3 and 2 make the pattern run one and a half
    // times as fast.
    unsigned numerator;
    unsigned denominator;
    int block;
    int steps;
};

// The lengths are chosen against a run of about forty steps: the 5-step pattern wraps about eight
// times, the 32-step one once.
const TimingCase kTimingCases[] = {
    {"sixteenths at 120", 120.0, 48000.0f, StepPattern::e_resolution16, 1, 1, 256, 16},
    {"thirty-seconds, 3/2 time", 133.0, 44100.0f, StepPattern::e_resolution32, 3, 2, 128, 12},
    {"eighths, half time", 90.0, 48000.0f, StepPattern::e_resolution8, 1, 2, 512, 5},
    {"64th triplets", 174.0, 96000.0f, StepPattern::e_resolution64T, 1, 1, 64, 32},
};

// Each step k sounds at frame k x period measured from the window start,
// which trails the block start by two frames (one in the first block).
TEST_F(StepSequencerTest, StepsFireAtTheirFramesForTempoResolutionAndMultiplier)
{
    // Each case gets a new instrument, so no play position carries over. Fresh also restores 120
    // BPM and 48 kHz, which is why tempo and rate are set after it.
    for (const TimingCase& c : kTimingCases) {
        Fresh();
        m_host->timeInfo.SetTempo(c.tempo);
        m_host->timeInfo.m_fSampleRate = c.rate;
        Engine& engine = E(2);
        engine.SetTempoNumerator(c.numerator);
        engine.SetTempoDenominator(c.denominator);
        StepPattern& pattern = Pattern(2);
        pattern.SetResolution(c.resolution);
        pattern.SetNumberOfSteps(c.steps, true);
        AllStepsOn(2);

        const double multiplier = double(c.numerator) / c.denominator;
        // 15 x rate / tempo is a sixteenth in frames, a quarter of a beat. The multiplier shortens
        // it and the resolution factor scales it to the pattern's step. For the second case the
        // value before that factor is 15 x 44100 / (133 x 1.5), about 3315.8 frames.
        const double period =
            15.0 * c.rate / (c.tempo * multiplier) / pattern.GetPatternResolutionFloatingPoint();
        const long total = 40 * static_cast<long>(period) + 7 * c.block;
        Run(0, total, c.block);

        std::vector<NoteOnCall> notes = Notes();
        size_t expected = 0;
        // Counts the steps due more than four frames before the end. With a period of 6000 and
        // blocks of 256, total is 241792 and expected is 41. One fewer is accepted below, since a
        // step near the end may not have been reached.
        while (expected * period + 4 < total)
            ++expected;
        ASSERT_GE(notes.size(), expected - 1) << c.name;
        ASSERT_LE(notes.size(), expected) << c.name;
        for (size_t k = 0; k < notes.size(); ++k) {
            const NoteOnCall& n = notes[k];
            const double frame = k * period + (k == 0 ? 1.0 : 2.0);
            EXPECT_NEAR(frame, n.blockStart + n.start, 1e-3) << c.name << " step " << k;
            // The song step k runs on while the pattern's step index wraps: with 5 steps, k = 7
            // plays step 2.
            EXPECT_EQ(static_cast<int>(k % c.steps), n.step) << c.name << " step " << k;
            EXPECT_EQ(2u, n.engine);
            EXPECT_EQ(0u, n.track);
            EXPECT_EQ(0, n.pattern);
            EXPECT_FALSE(n.live);
            // A plain step's note lasts exactly one step.
            EXPECT_NEAR(period, n.end - n.start, 1e-6) << c.name;
            EXPECT_GE(n.start, 0.0);
            // The start is an offset into the block. The small margin allows for rounding when a
            // step falls on the block's end.
            EXPECT_LT(n.start, c.block + 1e-6) << c.name;
        }
    }
}

TEST_F(StepSequencerTest, SwingDelaysTheTemplatesStepsByItsDepth)
{
    // The two-entry template delays every second step by half a step and leaves the others in
    // place.
    ASSERT_TRUE(Load("<root><SwingTemplate NumberOfSteps=\"2\" S0=\"0\" S1=\"0.5\"/></root>", E(0).GetSwingTemplate()));
    AllStepsOn(0);
    for (double depth : {1.0, 0.5}) {
        m_host->voices.Clear();
        E(0).SetSwingTemplateDepth(depth);
        EngineState& state = E(0).GetEngineState();
        // The host is reused for both depths, so the engine's state is put back to what the
        // SequencerHost constructor sets up, or the second run would begin from the first one's
        // position.
        state.Initialize();
        state.SetGateEnabled(true);
        state.SetLastPlayPosition(-1.0);
        // 117000 frames round up to 458 blocks, or 117248 frames. At full depth step 19 sounds at
        // 114000 + 3000 + 2 = 117002 and is just included; step 20, at 120002, is not.
        Run(0, 20 * 6000 - 3000, 256);
        std::vector<NoteOnCall> notes = Notes();
        std::vector<NoteOnCall> own;
        for (const NoteOnCall& n : notes)
            if (n.engine == 0)
                own.push_back(n);
        ASSERT_EQ(20u, own.size()) << depth;
        for (size_t k = 0; k < own.size(); ++k) {
            // Odd steps move by half a step times the depth: 3000 frames at depth 1, 1500 at depth
            // 0.5.
            const double swing = (k % 2 == 1) ? 0.5 * depth * 6000.0 : 0.0;
            const double frame = k * 6000.0 + swing + (k == 0 ? 1.0 : 2.0);
            EXPECT_NEAR(frame, own[k].blockStart + own[k].start, 1e-3) << "depth " << depth << " step " << k;
            // Compared without a modulo, so the default pattern has to hold at least twenty steps.
            EXPECT_EQ(static_cast<int>(k), own[k].step);
        }
    }
}

TEST_F(StepSequencerTest, ProbabilityDrawsOnceForEachCandidateStep)
{
    Pattern(0).SetNumberOfSteps(16, true);
    AllStepsOn(0);
    for (int s = 0; s < 16; ++s)
        StepOf(0, 0, s).SetGraphStatus(Step::e_probability, 0.5f);
    // A copy of the generator in its state before playback. Drawing from it later replays the
    // sequencer's own numbers without disturbing them.
    Randomiser reference = m_sequencer->GetRandomiser();
    // 384000 frames are exactly 1500 blocks. Step 63 sounds at 378002 and step 64 would sound at
    // 384002, so exactly 64 steps are tested.
    Run(0, 64 * 6000, 256);

    std::vector<int> played;
    // Turns a note's frame back into its step number. The first note lies at frame 1 rather than
    // 2, but -1 / 6000 still rounds to 0.
    for (const NoteOnCall& n : Notes())
        if (n.engine == 0)
            played.push_back(static_cast<int>(std::lround((n.blockStart + n.start - 2.0) / 6000.0)));
    std::vector<int> predicted;
    for (int k = 0; k < 64; ++k) {
        const double r = std::min(1.0, std::max(0.0, double(reference.GetWhite(0.0f, 1.0f))));
        // A probability p plays when 0.01 + 0.99 x p is at least the draw, which for 0.5 is a
        // threshold of 0.505.
        if (0.01 + 0.99 * 0.5 >= r)
            predicted.push_back(k);
    }
    EXPECT_EQ(predicted, played);
    // About 32 of 64 steps are likely. The bounds rule out a match between two lists that are
    // almost empty or almost full.
    EXPECT_GT(played.size(), 16u);
    EXPECT_LT(played.size(), 48u);
    EXPECT_EQ(reference.m_state, m_sequencer->GetRandomiser().m_state) << "one draw per tested step";
}

TEST_F(StepSequencerTest, ProbabilityZeroStillPlaysAboutOneInAHundredAndOneAlwaysPlays)
{
    Pattern(0).SetNumberOfSteps(16, true);
    Pattern(1).SetNumberOfSteps(16, true);
    AllStepsOn(0);
    AllStepsOn(1);
    for (int s = 0; s < 16; ++s) {
        StepOf(0, 0, s).SetGraphStatus(Step::e_probability, 0.0f);
        StepOf(1, 0, s).SetGraphStatus(Step::e_probability, 1.0f);
    }
    const int steps = 2000;
    // 12001000 frames reach past step 2000, at frame 12000002, so 2001 steps are tested, counting
    // step 0.
    Run(0, static_cast<long>(steps) * 6000 + 1000, 1024);
    int zero = 0;
    int one = 0;
    // Any note not from engine 0 counts as engine 1's, so a stray note from another engine would
    // break the exact total below.
    for (const NoteOnCall& n : Notes())
        (n.engine == 0 ? zero : one) += 1;
    EXPECT_EQ(steps + 1, one);
    // One in a hundred of 2001 steps is about 20. The wide bounds leave room for chance while
    // still excluding silence and frequent play.
    EXPECT_GE(zero, 5);
    EXPECT_LE(zero, 50);
}

TEST_F(StepSequencerTest, AStepAtTheWindowsEndWaitsForTheNextWindow)
{
    // At 120 BPM and 48 kHz a sixteenth is 6000 frames; a window of 6001
    // frames from position 0 ends exactly at the next step's time.
    StepOf(0, 0, 1).SetStepOn();
    m_host->timeInfo.m_dSongPosition = 0.0;
    m_host->timeInfo.m_dSubBlockSongPosition = 0.0;
    EngineState& state = E(0).GetEngineState();
    state.SetLastPlayPosition(0.0);
    // The window opens one frame before the song position, so 6001 frames from -1 end at 6000,
    // exactly where step 1 is due.
    m_sequencer->ProcessEngine(0, 1.0, 6001.0, 1, 6002);
    EXPECT_EQ(0u, m_host->voices.noteCount) << "x = hi is outside the window";
    // The stored position is the window's end in sixteenths: 6000 frames are 1.0.
    EXPECT_EQ(1.0, state.GetLastPlaybackPosition());
    // Dividing by 6000 gives sixteenths and by 4 gives quarters. Opening one frame earlier, this
    // window starts at frame 6000, so step 1 now plays at offset 0.
    m_host->timeInfo.m_dSongPosition = 6001.0 / 6000.0 / 4.0;
    m_sequencer->ProcessEngine(0, 1.0, 6001.0, 1, 6002);
    ASSERT_EQ(1u, m_host->voices.noteCount);
    EXPECT_EQ(1, m_host->voices.notes[0].step);
    EXPECT_NEAR(0.0, m_host->voices.notes[0].start, 1e-6);
}

TEST_F(StepSequencerTest, PositionsRoundHalfAwayFromZero)
{
    const struct
    {
        double sixteenths;
        int rounded;
    } cases[] = {{-2.5, -3}, {-2.4, -2}, {2.5, 3}, {2.4, 2}, {0.0, 0}};
    for (const auto& c : cases) {
        m_host->timeInfo.m_dSongPosition = c.sixteenths / 4.0;
        // A value none of the cases yields, so a result left over from the previous case cannot
        // pass.
        E(5).GetEngineState().SetLastNumberOf16ths(1000);
        m_sequencer->ProcessEngine(5, 1.0, 64.0, 1, 65);
        EXPECT_EQ(c.rounded, E(5).GetEngineState().GetLastNumberOf16ths()) << c.sixteenths;
    }
}

TEST_F(StepSequencerTest, MovingBackwardsRestartsTheWindowWithoutCatchingUp)
{
    AllStepsOn(0);
    Run(0, 48000, 256);
    const size_t before = m_host->voices.noteCount;
    m_host->voices.Clear();
    // Jumps from beyond frame 48000 back to 12032 and plays to 13056. Step 2 was due at 12002 and
    // step 3 is due at 18002, so no step falls inside.
    Run(12032, 1024, 256);
    std::vector<NoteOnCall> own;
    for (const NoteOnCall& n : Notes())
        if (n.engine == 0)
            own.push_back(n);
    EXPECT_GT(before, 0u);
    EXPECT_TRUE(own.empty()) << "steps 2..7 lie behind the jump; nothing is caught up";
    // Carries on without a gap up to frame 19200, which takes in step 3 but not step 4 at 24002.
    Run(13056, 6000, 256);
    own.clear();
    for (const NoteOnCall& n : Notes())
        if (n.engine == 0)
            own.push_back(n);
    ASSERT_EQ(1u, own.size());
    EXPECT_EQ(3, own[0].step);
    EXPECT_NEAR(18002.0, own[0].blockStart + own[0].start, 1e-3);
}

TEST_F(StepSequencerTest, NothingPlaysOrMovesWhileTheTransportIsStopped)
{
    AllStepsOn(0);
    m_host->timeInfo.m_bPlaying = false;
    // Long enough for five sixteenths, had the transport been running.
    Run(0, 30000, 256);
    EXPECT_EQ(0u, m_host->voices.noteCount);
    EXPECT_TRUE(EditorUpdates().empty());
    EXPECT_EQ(-1.0, E(0).GetEngineState().GetLastPlaybackPosition());
}

TEST_F(StepSequencerTest, AWrapPostsTheCycleThenThePosition)
{
    Pattern(0).SetNumberOfSteps(4, true);
    E(0).GetEngineState().SetCurrentPattern(0);
    // Steps change at 6000, 12000, 18000, 24000 and 30000. That makes five position updates, and
    // the wrap at 24000 adds one cycle update, six in all. Starting on step 0 posts nothing.
    Run(0, 5 * 6000 + 3000, 256);
    std::vector<EditorUpdate> own;
    for (const EditorUpdate& u : EditorUpdates())
        if (u.engine == 0)
            own.push_back(u);
    ASSERT_EQ(6u, own.size());
    const int positions[] = {1, 2, 3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(MessageType::e_updatePatternPosition, own[i].type);
        EXPECT_EQ(positions[i], own[i].value);
        EXPECT_EQ(-1, own[i].step);
    }
    EXPECT_EQ(MessageType::e_updatePatternCycled, own[3].type);
    // The cycle update names the last step of the finished round, 3, and comes before the position
    // update for step 0.
    EXPECT_EQ(3, own[3].step);
    EXPECT_EQ(0, own[3].pattern);
    EXPECT_EQ(MessageType::e_updatePatternPosition, own[4].type);
    EXPECT_EQ(0, own[4].value);
    EXPECT_EQ(1, own[5].value);

    // With the gate closed the position reads -1 and nothing plays.
    AllStepsOn(0);
    m_host->voices.Clear();
    E(0).GetEngineState().SetGateEnabled(false);
    Run(5 * 6000 + 3072, 6000, 256);
    std::vector<EditorUpdate> closed = EditorUpdates();
    bool seen = false;
    for (const EditorUpdate& u : closed)
        if (u.engine == 0 && u.type == MessageType::e_updatePatternPosition) {
            EXPECT_EQ(-1, u.value);
            seen = true;
        }
    // Without this, the loop above would also pass if no position update had arrived at all.
    EXPECT_TRUE(seen);
    for (const NoteOnCall& n : Notes())
        EXPECT_NE(0u, n.engine);
    // The run crosses the sixth sixteenth, and 6 modulo 4 is 2. A closed gate silences the
    // pattern, but its step goes on moving.
    EXPECT_EQ(2, E(0).GetEngineState().GetCurrentStep());
    EXPECT_EQ(2, E(0).GetEngineState().GetIndexOfRecordingStep());
}

TEST_F(StepSequencerTest, AnEmptyMessagePoolOnlyLosesTheEditorUpdates)
{
    AllStepsOn(0);
    std::vector<Message*> taken;
    // Takes messages until the port has none left, and holds them so that the sequencer finds the
    // pool empty during the run.
    while (Message* m = m_host->port.GetMessage(Message::TheClass()))
        taken.push_back(m);
    Run(0, 3 * 6000, 256);
    EXPECT_EQ(3, E(0).GetEngineState().GetCurrentStep());
    EXPECT_GE(m_host->voices.noteCount, 3u);
    for (Message* m : taken) {
        m_host->port.DisposeOfMessage(m);
        m->Release();
    }
}

TEST_F(StepSequencerTest, ResyncRequestsFollowTheSyncMode)
{
    EngineState& state = E(0).GetEngineState();
    const struct
    {
        StepPattern::EPatternSyncMode mode;
        bool restarts;
    } cases[] = {{StepPattern::e_syncSlave, false},
                 {StepPattern::e_syncSlaveRestart, true},
                 {StepPattern::e_syncGate, false},
                 {StepPattern::e_syncGateRestart, true}};
    for (const auto& c : cases) {
        Pattern(0).SetSyncMode(c.mode);
        state.SetLastPlayPosition(-1.0);
        // Neither expected result is 7, so both show that the request was carried out: the
        // non-restarting modes set the offset to 0.
        state.SetProcessOffset(7.0);
        state.SetNeedsResync(true);
        m_host->timeInfo.m_dSongPosition = 2.0; // sixteenth 8
        m_sequencer->ProcessEngine(0, 1.0, 256.0, 1, 257);
        EXPECT_FALSE(state.NeedsResync());
        // Position 8 plus an offset of -8 is 0, so the restarting modes begin the pattern again at
        // its first step.
        EXPECT_NEAR(c.restarts ? -8.0 : 0.0, state.GetProcessOffset(), 1e-9) << c.mode;
    }

    // A phase request puts the pattern at that phase (modulo its length).
    state.SetPhaseResync(3.0);
    // The phase is measured from the sub-block position; m_dSongPosition still stands at sixteenth
    // 8 and would give another offset. Phase 2 plus an offset of 1 gives the requested 3.
    m_host->timeInfo.m_dSubBlockSongPosition = 4.5 + 4.0; // 34 sixteenths, 16-step pattern: 2
    m_sequencer->ProcessEngine(0, 1.0, 256.0, 1, 257);
    EXPECT_FALSE(state.NeedsPhaseResync());
    EXPECT_NEAR(1.0, state.GetProcessOffset(), 1e-9);
}

// ---------------------------------------------------------------------------
// Starting voices

TEST_F(StepSequencerTest, RepeatsSpreadOverTheStep)
{
    Step& step = StepOf(0, 0, 2);
    step.SetStepOn();
    // 3.2 / 7 of the range gives four repeats: 3.2 counts as three extra notes after the first. A
    // value of 1.0 gives seven extra, the eight tested below.
    step.SetGraphStatus(Step::e_repeats, 3.2f / 7.0f);
    step.SetGraphStatus(Step::e_velocity, 0.5f);
    m_sequencer->StartVoice(2, 0, 0, 1000.0, 100.0, 0, 0.0, false, 0.0);
    ASSERT_EQ(4u, m_host->voices.noteCount);
    // The step's 1000 frames are divided by four, so the repeats lie 250 frames apart from the
    // offset of 100.
    const double starts[] = {100.0, 350.0, 600.0, 850.0};
    for (int k = 0; k < 4; ++k) {
        const NoteOnCall& n = m_host->voices.notes[k];
        EXPECT_DOUBLE_EQ(starts[k], n.start);
        // Each repeat keeps the full step length, so repeats overlap.
        EXPECT_DOUBLE_EQ(starts[k] + 1000.0, n.end);
        EXPECT_EQ(63u, n.velocity);
        EXPECT_EQ(2, n.step);
    }

    // A negative offset starts at 0; eight repeats at most.
    m_host->voices.Clear();
    step.SetGraphStatus(Step::e_repeats, 1.0f);
    m_sequencer->StartVoice(2, 0, 0, 800.0, -50.0, 0, 0.0, false, 0.0);
    ASSERT_EQ(8u, m_host->voices.noteCount);
    EXPECT_DOUBLE_EQ(0.0, m_host->voices.notes[0].start);
    // 800 / 8 is 100 frames apart, and 7 x 100 = 700. The offset is therefore raised to 0 before
    // the repeats are spaced; otherwise this one would start at 650.
    EXPECT_DOUBLE_EQ(700.0, m_host->voices.notes[7].start);
}

// A seeded sequencer repeats its randomised repeat counts (drawn from its own
// generator, never the shared one), and another seed draws other counts.
TEST_F(StepSequencerTest, RandomisedRepeatsFollowTheSeed)
{
    Step& step = StepOf(0, 0, 2);
    step.SetStepOn();
    step.SetGraphStatus(Step::e_repeats, 0.0f);
    Pattern(0).GetMutableTrack(0)->SetRandomisationAmount(1.0f, Step::e_repeats);
    // Reseeds, starts the same step 24 times and returns the number of notes each start gave,
    // which is its repeat count.
    const auto counts = [&](uint32_t seed) {
        m_sequencer->SetRandomSeed(seed);
        std::vector<unsigned> played;
        for (int k = 0; k < 24; ++k) {
            m_host->voices.Clear();
            m_sequencer->StartVoice(2, 0, 0, 1000.0, 0.0, 0, 0.0, false, 0.0);
            played.push_back(m_host->voices.noteCount);
        }
        return played;
    };
    // Saved before playing, so the check after it shows that the shared generator did not move.
    const uint32_t shared = Convertor::ms_randomiser.m_state;
    const std::vector<unsigned> seven = counts(7);
    EXPECT_EQ(shared, Convertor::ms_randomiser.m_state);
    // At least two different counts must appear, or equal sequences for equal seeds would prove
    // nothing.
    EXPECT_NE(*std::min_element(seven.begin(), seven.end()), *std::max_element(seven.begin(), seven.end()));
    EXPECT_EQ(seven, counts(7));
    EXPECT_NE(seven, counts(8));
}

TEST_F(StepSequencerTest, LiveNotesUseTheirVelocityAndHaveNoEnd)
{
    Pattern(0).GetMutableTrack(0)->SetMuteStatus(true);
    // Step -1 marks a note that belongs to no pattern step. The velocity is passed in rather than
    // read from a step, and the recorded end is -1 in place of a time.
    m_sequencer->StartVoice(-1, 0, 0, 500.0, 20.0, 99, 0.25, true, 0.75);
    ASSERT_EQ(1u, m_host->voices.noteCount) << "a muted track still plays live notes";
    const NoteOnCall& n = m_host->voices.notes[0];
    EXPECT_EQ(99u, n.velocity);
    EXPECT_TRUE(n.live);
    EXPECT_EQ(-1, n.step);
    EXPECT_DOUBLE_EQ(20.0, n.start);
    EXPECT_DOUBLE_EQ(-1.0, n.end);
    EXPECT_DOUBLE_EQ(0.75, n.extra);
    EXPECT_DOUBLE_EQ(0.25, n.last);

    m_host->voices.Clear();
    StepOf(0, 0, 0).SetStepOn();
    m_sequencer->StartVoice(0, 0, 0, 500.0, 20.0, 99, 0.0, false, 0.0);
    EXPECT_EQ(0u, m_host->voices.noteCount) << "the sequencer does not play a muted track";
}

TEST_F(StepSequencerTest, EffectivelyMutedEnginesPlayOnlyInALinkGroup)
{
    m_host->effectivelyMuted[4] = true;
    m_sequencer->StartVoice(0, 0, 4, 500.0, 0.0, 0, 0.0, false, 0.0);
    EXPECT_EQ(0u, m_host->voices.noteCount);
    E(4).SetLinkGroup(2);
    // The same call as before; only the link group has changed, so that alone lets the muted
    // engine play.
    m_sequencer->StartVoice(0, 0, 4, 500.0, 0.0, 0, 0.0, false, 0.0);
    EXPECT_EQ(1u, m_host->voices.noteCount);
}

TEST_F(StepSequencerTest, SoloOfOneEnginesPatternSilencesThatPatternElsewhere)
{
    Pattern(3, 5).GetMutableTrack(0)->SetSoloStatus(true);
    // The arguments are engine, pattern and track. The solo on engine 3 affects the same pattern
    // number in other engines, but not pattern 6.
    EXPECT_FALSE(m_sequencer->GetTrackPlaybackStatusFromMuteSolo(0, 5, 0));
    EXPECT_TRUE(m_sequencer->GetTrackPlaybackStatusFromMuteSolo(0, 6, 0));
    EXPECT_TRUE(m_sequencer->GetTrackPlaybackStatusFromMuteSolo(3, 5, 0));
    Pattern(0, 5).GetMutableTrack(0)->SetSoloStatus(true);
    EXPECT_TRUE(m_sequencer->GetTrackPlaybackStatusFromMuteSolo(0, 5, 0)) << "a soloed track plays";
    Pattern(0, 5).GetMutableTrack(0)->SetMuteStatus(true);
    EXPECT_FALSE(m_sequencer->GetTrackPlaybackStatusFromMuteSolo(0, 5, 0)) << "mute wins over solo";
    // Pattern 24 is out of range and reported as not playing.
    EXPECT_FALSE(m_sequencer->GetTrackPlaybackStatusFromMuteSolo(0, 24, 0));

    // Through playback.
    Pattern(3, 5).GetMutableTrack(0)->SetSoloStatus(true);
    // Engine 0 moves to pattern 5, whose track is by now both soloed and muted; engine 1 moves to
    // pattern 6, where nothing is soloed. Every note must then come from engine 1.
    E(0).GetEngineState().SetCurrentPattern(5);
    E(1).GetEngineState().SetCurrentPattern(6);
    AllStepsOn(0, 5);
    AllStepsOn(1, 6);
    Run(0, 4 * 6000, 256);
    for (const NoteOnCall& n : Notes())
        EXPECT_EQ(1u, n.engine);
    EXPECT_GE(m_host->voices.noteCount, 4u);
}

TEST_F(StepSequencerTest, AnOutOfRangeCurrentPatternPlaysNothing)
{
    AllStepsOn(0);
    E(0).GetEngineState().SetCurrentPattern(24);
    // Both resync requests are left pending, so that handling them is also tried with no valid
    // pattern to work on.
    E(0).GetEngineState().SetNeedsResync(true);
    E(0).GetEngineState().SetPhaseResync(1.0);
    Run(0, 3 * 6000, 256);
    EXPECT_EQ(0u, m_host->voices.noteCount);
    // A live note, which even a muted track would play, is refused as well when the current
    // pattern does not exist.
    m_sequencer->StartVoice(0, 0, 0, 100.0, 0.0, 100, 0.0, true, 0.0);
    EXPECT_EQ(0u, m_host->voices.noteCount);
}

TEST_F(StepSequencerTest, ProcessingAllocatesNothing)
{
    for (unsigned e = 0; e < 8; ++e) {
        AllStepsOn(e);
        for (int s = 0; s < 16; ++s) {
            // Eight repeats a step and a random draw for each step put the busiest paths inside
            // the measured run.
            StepOf(e, 0, s).SetGraphStatus(Step::e_repeats, 1.0f);
            StepOf(e, 0, s).SetGraphStatus(Step::e_probability, 0.5f);
        }
    }
    m_host->metronome.SetMuteStatus(false);
    // The first block lies outside the measurement, so anything set up once there is not counted.
    Run(0, 256, 256);
    // Editor messages are not delivered here, which matters because EditorRecorder's vector would
    // allocate as it grows.
    EXPECT_NO_ALLOCATION(Run(256, 16 * 6000, 256));
    // Shows that the measured run did real work: 16 steps on 8 engines at about one half, eight
    // notes each, come to roughly 500.
    EXPECT_GT(m_host->voices.noteCount, 100u);
    EXPECT_GT(m_host->voices.clickCount, 2u);
}

// ---------------------------------------------------------------------------
// Metronome clicks

TEST_F(StepSequencerTest, TheMetronomeFollowsTheCurrentEnginesQuarterNotes)
{
    m_host->metronome.SetMuteStatus(false);
    // Ends at frame 188928 after rounding up to whole blocks. Clicks are due every 24000 frames,
    // so the eighth, at 168000, is included and the ninth, at 192000, is not.
    Run(0, 32 * 6000 - 3200, 256);
    ASSERT_EQ(8u, m_host->voices.clickCount);
    for (size_t i = 0; i < 8; ++i) {
        const ClickCall& c = m_host->voices.clicks[i];
        // The first click of every four is the one that is not hard.
        EXPECT_EQ(i % 4 != 0, c.hard) << i;
        // The first click comes one frame late and later ones two, as with the notes; the
        // tolerance covers both.
        EXPECT_NEAR(i * 24000.0 + 1.0, c.blockStart + c.offset, 1.0) << i;
    }

    // Twice the tempo multiplier on the current engine, twice the clicks;
    // another engine's multiplier does not count.
    for (unsigned current : {0u, 1u}) {
        Fresh();
        m_host->metronome.SetMuteStatus(false);
        m_host->currentEngine = current;
        E(0).SetTempoNumerator(2);
        Run(0, 32 * 6000 - 3200, 256);
        // A numerator of 2 on the current engine puts clicks 12000 frames apart, so sixteen fit,
        // the last at 180000. With engine 1 current, engine 0's setting leaves the count at eight.
        EXPECT_EQ(current == 0 ? 16u : 8u, m_host->voices.clickCount) << current;
    }
}

TEST_F(StepSequencerTest, SyncPatternSettersStoreTheirState)
{
    EXPECT_EQ(32u, m_sequencer->GetNumberOfStepsInSyncPattern());
    EXPECT_EQ(0, m_sequencer->GetSyncPatternCurrentStep());
    // Changing the length also moves the current step to -1. Of the gate calls that follow, the
    // one with true leaves it there and the one with false brings it back to 0.
    m_sequencer->SetNumberOfStepsInSyncPattern(12);
    EXPECT_EQ(12u, m_sequencer->GetNumberOfStepsInSyncPattern());
    EXPECT_EQ(-1, m_sequencer->GetSyncPatternCurrentStep());
    m_sequencer->SetSyncPatternGateState(true);
    EXPECT_EQ(-1, m_sequencer->GetSyncPatternCurrentStep());
    m_sequencer->SetSyncPatternGateState(false);
    EXPECT_EQ(0, m_sequencer->GetSyncPatternCurrentStep());
    // Sets the step back to -1 for the second pair of calls, where a resync request of false keeps
    // it and true returns it to 0.
    m_sequencer->SetNumberOfStepsInSyncPattern(8);
    m_sequencer->SetSyncPatternNeedsToResyncToHost(false);
    EXPECT_EQ(-1, m_sequencer->GetSyncPatternCurrentStep());
    m_sequencer->SetSyncPatternNeedsToResyncToHost(true);
    EXPECT_EQ(0, m_sequencer->GetSyncPatternCurrentStep());
    m_sequencer->SyncToSyncPattern(true);
    EXPECT_TRUE(m_sequencer->IsSyncedToSyncPattern());
}

} // namespace StepSequencerTests_
