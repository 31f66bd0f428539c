/*
 * Tests a drum voice manager by driving it with a fake instrument that serves as its delegate,
 * supplying engines, work buffers and output pointers and recording MIDI notes, meter levels and
 * editor messages. The fixture queues hits through NoteOn, renders blocks of 256 frames with
 * ProcessAllVoices, and then reads peaks, voice states and the manager's free, sorted and
 * termination lists. A second rig plays a whole kit and is built in pairs, so that two ways of
 * rendering can be compared bit for bit after the same hits. Instrument and manager point at each
 * other, so the delegate is set before voices are initialised and hits are queued. Buffers 21 and
 * 22 are the master bus, and both they and the host outputs are cleared before each rendered
 * block.
 */
#include "NeutralVoiceDelegate.h"
#include "model/AudioOutputObject.h"
#include "model/Engine.h"
#include "model/IVoiceDelegate.h"
#include "model/Metronome.h"
#include "model/MetronomeVoice.h"
#include "model/Step.h"
#include "model/TimeInfo.h"
#include "model/Voice.h"
#include "model/VoiceManager.h"

#include "core/Message.h"
#include "core/MessagePort.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "RunLength.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace VoiceManagerTests_ {

namespace {

namespace measure = brontel::test::measure;

constexpr float kRate = 44100.0f;
constexpr int kBlock = 256;
// Highest work buffer index plus one; the fake instrument returns null for an index of 27 or more.
constexpr int kNumberOfBuffers = 27;
constexpr unsigned kChannels = AudioOutputs::kNumberOfOutputChannels;

struct MIDINote
{
    // Frame within the block, as a fraction where the hit falls between two frames.
    double offset;
    unsigned engine;
    unsigned velocity;
    bool on;
};

// The instrument as the voice manager sees it: eight engines, the numbered
// work buffers, the host outputs and a record of MIDI and meter calls.
class FakeInstrument : public NeutralVoiceDelegate
{
public:
    // Every buffer is sized to this block, so a rig must not be asked to render more frames than
    // it was built with. The large block tests pass 8192 for that reason.
    explicit FakeInstrument(int block = kBlock) : m_port(new MessagePort(64))
    {
        for (auto& buffer : m_buffers)
            buffer.assign(static_cast<size_t>(block), 0.0f);
        for (unsigned c = 0; c < kChannels; ++c) {
            m_outputData[c].assign(static_cast<size_t>(block), 0.0f);
            // These raw pointers are handed to ProcessAllVoices. They stay valid because the
            // vectors behind them are only filled after this point and not resized.
            m_outputs[c] = m_outputData[c].data();
        }
        m_timeInfo.m_bRecord = false;
        m_timeInfo.m_uiBlockSize = static_cast<unsigned>(block);
        m_port->RegisterMessageOfType(Message::TheClass(), 32);
        m_port->SetEditorMessagingEnabled(true);
        // Reserved up front because notes are recorded inside the section that must not allocate.
        // Its 140 hits send a note-on and a note-off each, 280 notes, well under 1024.
        m_notes.reserve(1024);
        for (Engine& engine : m_engines) {
            // A moderate decay and no choke or link group give a neutral start, so a test that
            // wants grouping must ask for it.
            engine.SetEngineParameter(Engine::e_ampEnvDecay, ModulationSources::e_actual, 0.3f);
            engine.SetChokeGroup(0);
            engine.SetLinkGroup(0);
        }
    }

    Metronome* GetMetronome() override { return &m_metronome; }
    // Any index outside 0 to 7 gives null, which the link group test uses by hitting engine 8.
    Engine* GetEngine(int engine) override { return engine >= 0 && engine < 8 ? &m_engines[engine] : nullptr; }
    float* GetTemporaryAudioBuffer(unsigned index) override
    {
        return index < static_cast<unsigned>(kNumberOfBuffers) ? m_buffers[index].data() : nullptr;
    }
    bool IsEngineEffectivelyMuted(int engine) override { return engine == m_mutedEngine; }
    void SendVoiceMIDINote(double offset, unsigned engine, unsigned, unsigned velocity, unsigned, bool on) override
    {
        // Once the reserve is full, further notes are dropped without a word, since growing the
        // vector would allocate. Long kit runs may get there, but they do not read the notes.
        if (m_notes.size() < m_notes.capacity())
            m_notes.push_back({offset, engine, velocity, on});
    }
    TimeInfo* GetTimeInfo() override { return &m_timeInfo; }
    bool IsEngineTheCurrentEngine(unsigned) override { return false; }
    bool IsPatternTheCurrentPattern(unsigned, unsigned) override { return false; }
    MessagePort* GetMessagePort() override { return m_port.get(); }
    void SetEngineOutputLevel(float leftMaximum, float, float, float, unsigned engine) override
    {
        // Keeps the largest left level since construction; nothing resets it between blocks. Two
        // rigs that are compared therefore have to agree on their whole history, not just on the
        // last block.
        if (engine < 8)
            m_meter[engine] = std::max(m_meter[engine], leftMaximum);
    }
    // Sends the start of a voice back to the manager, so m_pManager must be set before the first
    // voice starts to sound.
    void VoiceDidStart(Voice* voice) override { m_pManager->VoiceDidStart(voice); }
    bool IsEngineGateEnabled(int) override { return false; }

    // Editor messages of one type, taken out of the queue.
    int TakeEditorMessages(MessageType::EMessageType type)
    {
        int count = 0;
        Message* message = nullptr;
        // Drains the whole queue, so messages of other types are released and lost too. A count
        // covers only what arrived since the previous call: the stealing test takes 1 after the
        // first steal, then 3 for the next three.
        while (m_port->GetEditorQueue()->Pop(&message)) {
            if (message != nullptr && message->GetMessageType() == type)
                ++count;
            if (message != nullptr)
                message->Release();
        }
        return count;
    }

    // No range check here, unlike GetTemporaryAudioBuffer; callers pass 21 or 22 for the master
    // bus.
    std::vector<float>& Buffer(unsigned index) { return m_buffers[index]; }
    std::vector<float>& Output(unsigned channel) { return m_outputData[channel]; }

    Engine m_engines[8];
    Metronome m_metronome;
    TimeInfo m_timeInfo;
    std::unique_ptr<MessagePort> m_port;
    // Not owned. It is set after construction, because the manager lives beside the instrument in
    // the fixture or rig.
    VoiceManager* m_pManager = nullptr;
    std::vector<MIDINote> m_notes;
    float m_meter[8] = {};
    // With -1 none of the eight engines is muted.
    int m_mutedEngine = -1;
    float* m_outputs[kChannels] = {};

private:
    std::vector<float> m_buffers[kNumberOfBuffers];
    std::vector<float> m_outputData[kChannels];
};

class VoiceManagerTest : public brontel::test::AudioThreadTest
{
protected:
    void SetUp() override
    {
        brontel::test::AudioThreadTest::SetUp();
        // The back pointer and the delegate are both in place before the voices are initialised,
        // and the sample rate and block size are set by then as well.
        m_instrument.m_pManager = &m_manager;
        m_manager.SetVoiceDelegate(&m_instrument);
        m_manager.SetSampleRate(kRate);
        m_manager.SetBlockSize(kBlock);
        m_manager.InitializeVoices();
    }

    void Hit(unsigned engine, double offset = 0.0, double endOffset = -1.0)
    {
        // An end offset of -1 stands for a hit without length; a real end offset, such as 200,
        // becomes the offset of the note-off.
        m_manager.NoteOn(0, engine, -1, 0, true, 0, 127, offset, endOffset, 0.0, 0.0);
    }

    // One block; the instrument clears the master bus and outputs first.
    void RenderBlock()
    {
        for (unsigned index : {21u, 22u})
            std::fill(m_instrument.Buffer(index).begin(), m_instrument.Buffer(index).end(), 0.0f);
        for (unsigned c = 0; c < kChannels; ++c)
            std::fill(m_instrument.Output(c).begin(), m_instrument.Output(c).end(), 0.0f);
        // The whole block is one sub-block here. Tests that count what happens per sub-block can
        // therefore count calls of this method.
        m_manager.ProcessAllVoices(0, kBlock, m_instrument.m_outputs);
    }

    double MasterPeak() { return std::max(measure::Peak(m_instrument.Buffer(21)), measure::Peak(m_instrument.Buffer(22))); }
    double OutputPeak(unsigned channel) { return measure::Peak(m_instrument.Output(channel)); }

    int FreeCount() { return m_manager.GetVoiceHandler().GetFreeList().GetCount(); }

    // Renders until every voice is free again; the number of blocks it took.
    int RenderUntilAllFree(int maximumBlocks)
    {
        // The count is checked before each block, so 0 means that every voice was free already. If
        // voices are still busy at the last check the result is -1, even if the block rendered
        // after it frees them. Callers assert a result of at least 0.
        for (int block = 0; block < maximumBlocks; ++block) {
            if (FreeCount() == static_cast<int>(VoiceManager::kNumberOfVoices))
                return block;
            RenderBlock();
        }
        return -1;
    }

    // Declared before the manager so that it is destroyed after it; the manager has been given its
    // address as delegate.
    FakeInstrument m_instrument;
    VoiceManager m_manager;
};

TEST_F(VoiceManagerTest, StartsWithEveryVoiceFreeAndIdentified)
{
    EXPECT_EQ(128, FreeCount());
    for (unsigned i = 0; i < VoiceManager::kNumberOfVoices; ++i) {
        ASSERT_NE(nullptr, m_manager.GetVoice(i));
        EXPECT_EQ(static_cast<int>(i), m_manager.GetVoice(i)->GetIdentifier());
        EXPECT_EQ(&m_manager, m_manager.GetVoice(i)->GetVoiceHandlerDelegate());
    }
    // The index one past the last voice gives null instead of reading beyond the pool.
    EXPECT_EQ(nullptr, m_manager.GetVoice(128));
    // Room for every voice from the start lets the list fill up without growing while audio is
    // rendered.
    EXPECT_GE(m_manager.GetSortedList().Capacity(), 128);
}

TEST_F(VoiceManagerTest, HitSoundsThroughItsEngineOutputLocation)
{
    struct Case
    {
        // Both the parent and the master location end up on the master bus. A sub output goes to
        // its own pair of host channels: sub output 1 to channels 2 and 3, sub output 8 to 16 and
        // 17.
        int location;
        bool master;
        unsigned leftChannel;
    };
    const Case cases[] = {
        {AudioOutputs::e_parent, true, 0},
        {AudioOutputs::e_master, true, 0},
        {AudioOutputs::e_subOutput1, false, 2},
        {AudioOutputs::e_subOutput8, false, 16},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.location);
        m_instrument.m_engines[2].SetOutputLocation(test.location);
        Hit(2);
        EXPECT_TRUE(m_manager.IsVoicePlayingOnEngine(2));
        EXPECT_FALSE(m_manager.IsVoicePlayingOnEngine(1));
        RenderBlock();
        // Buffers are cleared before each block, so the peaks below belong to this second block
        // alone.
        RenderBlock();
        if (test.master) {
            EXPECT_GT(MasterPeak(), 0.01);
            // Voices on the master bus leave all host outputs untouched; only sub outputs are
            // written directly.
            for (unsigned c = 0; c < kChannels; ++c)
                EXPECT_EQ(0.0, OutputPeak(c)) << c;
        } else {
            EXPECT_EQ(0.0, MasterPeak());
            EXPECT_GT(OutputPeak(test.leftChannel), 0.01);
            EXPECT_GT(OutputPeak(test.leftChannel + 1), 0.01);
            EXPECT_EQ(0.0, OutputPeak(0));
        }
        EXPECT_EQ(0u, measure::CountBadSamples(m_instrument.Buffer(21)));
        EXPECT_GT(m_instrument.m_meter[2], 0.0f);
        // Drains the pool so that the next location starts without sound left over from this one.
        // Engine 2 is used in every case, and an old voice would still be playing on it.
        m_manager.KillAllVoices();
        ASSERT_GE(RenderUntilAllFree(2000), 0);
    }
    EXPECT_EQ(0, m_manager.GetSortedList().Count());
}

TEST_F(VoiceManagerTest, MutedEngineIsSilentButKeepsPlaying)
{
    // Muting has to silence the output without ending the voice, so the hit must still count as
    // playing after the block.
    m_instrument.m_mutedEngine = 0;
    Hit(0);
    RenderBlock();
    EXPECT_EQ(0.0, MasterPeak());
    EXPECT_TRUE(m_manager.IsVoicePlayingOnEngine(0));
}

TEST_F(VoiceManagerTest, NoteOffOfAHitWithoutLengthFollowsItsNoteOn)
{
    Hit(1, 40.0);
    Hit(2, 10.0, 200.0);
    // Both notes of a hit are sent from NoteOn itself, before anything is rendered. The record
    // thus holds on and off of the first hit at 0 and 1, and of the second at 2 and 3.
    ASSERT_EQ(4u, m_instrument.m_notes.size());
    const MIDINote& on = m_instrument.m_notes[0];
    const MIDINote& off = m_instrument.m_notes[1];
    EXPECT_TRUE(on.on);
    EXPECT_EQ(1u, on.engine);
    EXPECT_EQ(127u, on.velocity);
    EXPECT_EQ(40.0, on.offset);
    // Never before its note-on, or the receiver keeps the note hanging.
    EXPECT_FALSE(off.on);
    // A hit without length has an end offset of -1, yet its note-off is sent at 40, the offset of
    // the note-on.
    EXPECT_EQ(40.0, off.offset);
    EXPECT_EQ(0u, off.velocity);
    EXPECT_EQ(200.0, m_instrument.m_notes[3].offset);
    EXPECT_FALSE(m_instrument.m_notes[3].on);
}

TEST_F(VoiceManagerTest, LinkGroupStartsEveryLinkedEngine)
{
    m_instrument.m_engines[1].SetLinkGroup(2);
    m_instrument.m_engines[4].SetLinkGroup(2);
    m_instrument.m_engines[5].SetLinkGroup(3);
    // Engine 4 shares link group 2 with engine 1, so one hit starts two voices. Engine 5 sits in
    // group 3 and stays out.
    Hit(4);
    ASSERT_EQ(2, m_manager.GetSortedList().Count());
    // The list is ordered by engine, so engine 1 comes first although engine 4 was the one hit.
    EXPECT_EQ(1, m_manager.GetSortedList()[0]->GetEngineIndex());
    EXPECT_EQ(4, m_manager.GetSortedList()[1]->GetEngineIndex());
    EXPECT_TRUE(m_manager.GetSortedList()[0]->IsLive());

    // Link group 0 links nothing, even to other engines in group 0.
    Hit(0);
    EXPECT_EQ(3, m_manager.GetSortedList().Count());
    // Ignored engines and a missing delegate start nothing.
    Hit(8);
    // A manager that was never given a delegate must ignore a hit, not fail on it.
    VoiceManager orphan;
    orphan.NoteOn(0, 0, -1, 0, true, 0, 127, 0.0, -1.0, 0.0, 0.0);
    EXPECT_EQ(0, orphan.GetSortedList().Count());
    EXPECT_EQ(3, m_manager.GetSortedList().Count());
    // Two linked voices and one on engine 0 are in use, so 128 - 3 = 125 remain.
    EXPECT_EQ(125, FreeCount());
}

TEST_F(VoiceManagerTest, StealOrderTerminatedThenTailThenOldest)
{
    // 64 below the wrap of a 32-bit counter. With one serial per hit, the first 64 hits run up to
    // 0xffffffff and the later ones start again from small values. A plain comparison would then
    // take a voice from the second half for the oldest.
    m_manager.SetStartCounter(0xffffffc0u);
    // Sixteen hits on each engine use up the pool exactly. Voice i plays engine i % 8, so voices
    // 90, 40 and 70 below start on engines 2, 0 and 6, and a steal by engine 3 shows in their
    // engine index.
    for (unsigned i = 0; i < VoiceManager::kNumberOfVoices; ++i)
        Hit(i % 8);
    EXPECT_EQ(0, FreeCount());
    // Nothing may be stolen while free voices remain.
    EXPECT_EQ(0, m_instrument.TakeEditorMessages(MessageType::e_updateVoiceStolen));
    Voice* first = m_manager.GetVoice(0);
    EXPECT_EQ(0xffffffc0u, first->GetStartSerial());

    // A voice already marked for termination goes first.
    Voice* marked = m_manager.GetVoice(90);
    Voice* tail = m_manager.GetVoice(40);
    Voice* laterTail = m_manager.GetVoice(70);
    // Slot 70 is killed before slot 40 on purpose: the steals below show that the slot decides
    // between tail voices, not the order in which they were killed.
    m_manager.KillVoice(laterTail);
    m_manager.KillVoice(tail);
    m_manager.KillVoiceWithPrejudice(marked);
    // Read before the hit, because a steal restarts the same Voice object with a new serial. The
    // changed serial shows that this very voice was taken.
    const uint32_t markedSerial = marked->GetStartSerial();
    Hit(3);
    EXPECT_NE(markedSerial, marked->GetStartSerial());
    EXPECT_EQ(3, marked->GetEngineIndex());
    EXPECT_EQ(Voice::e_waiting, marked->GetState());
    // Taking the message here also empties the queue, so the next count starts from zero.
    EXPECT_EQ(1, m_instrument.TakeEditorMessages(MessageType::e_updateVoiceStolen));

    // Then the tail voice in the lowest slot.
    Hit(3);
    EXPECT_EQ(Voice::e_waiting, tail->GetState());
    EXPECT_EQ(Voice::e_tail, laterTail->GetState());
    Hit(3);
    EXPECT_EQ(Voice::e_waiting, laterTail->GetState());

    // Then the oldest: the counter wrapped during the hits, yet voice 0,
    // started at 0xffffffc0, is the one started longest ago.
    Hit(3);
    EXPECT_EQ(3, first->GetEngineIndex());
    EXPECT_EQ(Voice::e_waiting, first->GetState());
    // One message for each of the three steals since the last count: slots 40, 70 and 0.
    EXPECT_EQ(3, m_instrument.TakeEditorMessages(MessageType::e_updateVoiceStolen));
    Hit(3);
    EXPECT_EQ(3, m_manager.GetVoice(1)->GetEngineIndex());

    // Every voice is listed once, sorted.
    const VArray1<Voice*>& sorted = m_manager.GetSortedList();
    ASSERT_EQ(128, sorted.Count());
    for (int i = 1; i < sorted.Count(); ++i) {
        Voice* a = sorted[i - 1];
        Voice* b = sorted[i];
        // The function is called the way a sort calls it, with pointers to list elements; a
        // negative result puts the first before the second. Checking neighbours covers the order
        // of the whole list.
        EXPECT_LE(VoiceManager::VoiceSortingFunction(&a, &b), 0) << i;
        EXPECT_NE(a, b);
    }
}

TEST_F(VoiceManagerTest, SortingOrder)
{
    Voice* a = m_manager.GetVoice(0);
    Voice* b = m_manager.GetVoice(1);
    Voice* none = nullptr;
    // Two hits on engine 0 and one on engine 1 fill the first three slots, so a and b share an
    // engine and c stands alone on the next.
    Hit(0);
    Hit(0);
    Hit(1);
    Voice* c = m_manager.GetVoice(2);
    EXPECT_EQ(0, VoiceManager::VoiceSortingFunction(&a, &a));
    // Null entries sort behind every voice.
    EXPECT_LT(VoiceManager::VoiceSortingFunction(&a, &none), 0);
    EXPECT_GT(VoiceManager::VoiceSortingFunction(&none, &a), 0);
    // Two voices of one engine in the same state are ordered with the earlier hit first.
    EXPECT_LT(VoiceManager::VoiceSortingFunction(&a, &b), 0);
    EXPECT_LT(VoiceManager::VoiceSortingFunction(&b, &c), 0);
    // A tail voice of an engine goes before its other voices.
    b->SetState(Voice::e_tail);
    EXPECT_GT(VoiceManager::VoiceSortingFunction(&a, &b), 0);
    // The engine is compared before the state: even as a tail, b stays ahead of c.
    EXPECT_LT(VoiceManager::VoiceSortingFunction(&b, &c), 0);
    // The second argument is the place the voice took in hit order. The flag comes out true for b
    // and c, the last voices of their engines in that order, and false for a, which b follows on
    // engine 0.
    EXPECT_TRUE(m_manager.GetProcessFlags(c, 2));
    EXPECT_FALSE(m_manager.GetProcessFlags(a, 0));
    EXPECT_TRUE(m_manager.GetProcessFlags(b, 1));
}

TEST_F(VoiceManagerTest, ChokeGroupSilencesTheOtherEngine)
{
    struct Case
    {
        int choke0;
        int choke1;
        bool choked;
    };
    // Only an equal, non-zero group chokes. Group 0 means no group, so two engines in it leave
    // each other alone.
    const Case cases[] = {{1, 1, true}, {0, 0, false}, {1, 2, false}};
    for (const Case& test : cases) {
        // Shows both groups as two digits, so 12 means groups 1 and 2.
        SCOPED_TRACE(test.choke0 * 10 + test.choke1);
        m_instrument.m_engines[0].SetChokeGroup(test.choke0);
        m_instrument.m_engines[1].SetChokeGroup(test.choke1);
        // Separate sub outputs let each engine be measured alone: engine 0 on channels 2 and 3,
        // engine 1 on 4 and 5.
        m_instrument.m_engines[0].SetOutputLocation(AudioOutputs::e_subOutput1);
        m_instrument.m_engines[1].SetOutputLocation(AudioOutputs::e_subOutput2);
        Hit(0);
        RenderBlock();
        EXPECT_GT(OutputPeak(2), 0.01);
        Hit(1);
        // The new voice chokes when it sounds; the fade takes 32 frames of
        // the next block.
        RenderBlock();
        RenderBlock();
        RenderBlock();
        // Only the last of the three blocks is measured. By then a choked voice has had its short
        // fade, while the choking engine must still be heard.
        EXPECT_GT(OutputPeak(4), 0.01);
        if (test.choked) {
            EXPECT_LT(OutputPeak(2), 1e-4);
            EXPECT_LT(OutputPeak(3), 1e-4);
        } else {
            EXPECT_GT(OutputPeak(2), 0.01);
        }
        // Frees the voices of this case, so that none of them sounds into the measurement of the
        // next.
        m_manager.KillAllVoices();
        ASSERT_GE(RenderUntilAllFree(2000), 0);
    }
}

TEST_F(VoiceManagerTest, NewHitOnAnEngineEndsItsOwnTailAndCutsItself)
{
    m_instrument.m_engines[0].SetCutsSelf(true);
    Hit(0);
    RenderBlock();
    Voice* first = m_manager.GetSortedList()[0];
    // The hit begins at frame 10 and the fade of the first voice ends by about frame 42, far
    // inside the 256 frames. One block is enough to see the voice freed.
    Hit(0, 10.0);
    RenderBlock();
    // Faded over the 32 frames from the new hit's frame, within the block;
    // a tail beside a sounding voice of its engine is freed at once.
    EXPECT_EQ(Voice::e_idle, first->GetState());
    EXPECT_TRUE(m_manager.GetVoiceHandler().GetFreeList().Contains(first));
    ASSERT_EQ(1, m_manager.GetSortedList().Count());
    // A tail alone on its engine is freed once the engine's next hit begins.
    Voice* second = m_manager.GetSortedList()[0];
    m_manager.KillVoice(second);
    // A value far beyond the few blocks rendered here, so that the tail does not run out by itself
    // before the next hit arrives.
    second->SetTailCounter(1 << 20);
    RenderBlock();
    EXPECT_EQ(Voice::e_tail, second->GetState());
    Hit(0, 5.0);
    RenderBlock();
    // Either result is valid after this block: the voice may have been freed already or may still
    // wait on the termination list. The following block has to finish the job.
    EXPECT_TRUE(second->GetState() == Voice::e_idle ||
                m_manager.GetVoiceHandler().GetTerminationList().Contains(second));
    RenderBlock();
    EXPECT_EQ(Voice::e_idle, second->GetState());
    EXPECT_TRUE(m_manager.GetVoiceHandler().GetFreeList().Contains(second));

    // Without self cut both hits keep sounding.
    m_manager.KillAllVoices();
    // Empties the pool first, so the count of 2 below can only come from the two new hits.
    ASSERT_GE(RenderUntilAllFree(2000), 0);
    m_instrument.m_engines[0].SetCutsSelf(false);
    Hit(0);
    RenderBlock();
    Hit(0, 10.0);
    RenderBlock();
    RenderBlock();
    EXPECT_EQ(2, m_manager.GetSortedList().Count());
    // The older of the two hits is listed first, and it must still be playing, not fading.
    EXPECT_EQ(Voice::e_playing, m_manager.GetSortedList()[0]->GetState());
}

TEST_F(VoiceManagerTest, FinishedVoicesReturnToTheFreeList)
{
    Hit(0);
    Hit(1);
    // Two voices on one engine, one starting inside the block, so that freeing is tested for
    // shared and single engines alike.
    Hit(1, 64.0);
    EXPECT_EQ(125, FreeCount());
    const int blocks = RenderUntilAllFree(4000);
    // More than two blocks shows that the voices really sounded out and were not freed straight
    // away.
    EXPECT_GT(blocks, 2);
    EXPECT_EQ(0, m_manager.GetSortedList().Count());
    EXPECT_FALSE(m_manager.IsVoicePlayingOnEngine(1));
    // Silent once all voices are gone.
    RenderBlock();
    EXPECT_EQ(0.0, MasterPeak());
}

TEST_F(VoiceManagerTest, TailVoicesOfAnEngineAreFreedNewestFirst)
{
    // Hits at one frame of an engine that cuts itself would choke each other.
    m_instrument.m_engines[0].SetCutsSelf(false);
    Hit(0);
    Hit(0);
    Hit(0);
    Hit(1);
    RenderBlock();
    // A fresh pool hands out voices in slot order, so slots 0 to 2 belong to the three hits on
    // engine 0 from oldest to newest.
    Voice* voices[3] = {m_manager.GetVoice(0), m_manager.GetVoice(1), m_manager.GetVoice(2)};
    for (Voice* voice : voices)
        m_manager.KillVoice(voice);
    // One sub-block frees the newest of the engine's tail voices.
    RenderBlock();
    // Each call of RenderBlock is a single sub-block, so exactly one tail goes per call: slot 2
    // now, slot 1 in the next block. Slot 0 is then alone on its engine and waits for the noise
    // floor.
    EXPECT_EQ(Voice::e_idle, voices[2]->GetState());
    EXPECT_EQ(Voice::e_tail, voices[1]->GetState());
    RenderBlock();
    EXPECT_EQ(Voice::e_idle, voices[1]->GetState());
    EXPECT_EQ(Voice::e_tail, voices[0]->GetState());
    // The last one goes once the engine's output is below the noise floor.
    ASSERT_GE(RenderUntilAllFree(4000), 0);
    EXPECT_EQ(Voice::e_idle, voices[0]->GetState());
}

TEST_F(VoiceManagerTest, MetronomeClickSoundsBesideTheDrums)
{
    VObjectRef<VAudio::VAudioBuffer> click(new VAudio::VAudioBuffer(0, 0), true);
    ASSERT_TRUE(click->Init(VAudio::eAudioFormatFloat, 1, 400, kRate, 32, false, 0));
    // A constant level makes every sounded frame differ from zero, so the frame where the click
    // begins can be read off exactly.
    float* data = click->MutableChanDataAsFloat32s(0);
    for (unsigned i = 0; i < 400; ++i)
        data[i] = 0.5f;
    m_manager.GetMetronomeVoice()->SetSamples(click.Get(), click.Get());
    m_manager.StartMetronomeVoice(true, 16.0);
    EXPECT_EQ(MetronomeVoice::e_scheduled, m_manager.GetMetronomeVoice()->GetState());
    RenderBlock();
    // The click was started at offset 16, so frames 0 to 15 must be exactly silent.
    EXPECT_EQ(0.0, measure::Peak(m_instrument.Buffer(21).data(), 16));
    EXPECT_GT(MasterPeak(), 0.01);
}

TEST_F(VoiceManagerTest, KillThresholdAndModes)
{
    // The two levels bracket the threshold: 4e-05 passes as quiet and 6e-05 does not. The loud
    // sample is single and negative, so the check has to use the magnitude and look at every
    // frame.
    std::vector<float> quiet(64, 4e-05f);
    std::vector<float> loud(64, 0.0f);
    loud[10] = -6e-05f;
    EXPECT_TRUE(m_manager.IsBelowVoiceKillThreshold(quiet.data(), quiet.data(), 64));
    // One loud channel, whichever side it is on, keeps the voice alive.
    EXPECT_FALSE(m_manager.IsBelowVoiceKillThreshold(quiet.data(), loud.data(), 64));
    EXPECT_FALSE(m_manager.IsBelowVoiceKillThreshold(loud.data(), quiet.data(), 64));

    Hit(0);
    Hit(0);
    Voice* a = m_manager.GetVoice(0);
    // A voice that is not in its tail is refused even with e_killAlways; the mode only matters
    // once the state allows a kill.
    EXPECT_FALSE(m_manager.CanVoiceBeKilledWithPrejudice(a, VoiceManager::e_killAlways));
    a->SetState(Voice::e_tail);
    EXPECT_TRUE(m_manager.CanVoiceBeKilledWithPrejudice(a, VoiceManager::e_killAlways));
    // True because the second hit gave engine 0 another voice.
    EXPECT_TRUE(m_manager.CanVoiceBeKilledWithPrejudice(a, VoiceManager::e_killWhenEngineHasOtherVoice));
    EXPECT_FALSE(m_manager.CanVoiceBeKilledWithPrejudice(a, VoiceManager::e_killNever));
    EXPECT_FALSE(m_manager.CanVoiceBeKilledWithPrejudice(nullptr, VoiceManager::e_killAlways));

    float left[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    float right[4] = {};
    std::vector<float> ramp(8, 0.0f);
    std::vector<float> ramp2(8, 0.0f);
    std::vector<float> ones(8, 1.0f);
    // Mixes frames 2 to 5; the end, 6, is not included. The gain starts at 0.5 and grows by 0.25 a
    // frame, so inputs of 1 give 0.5, 0.75, 1.0 and 1.25, while frames 1 and 6 stay at zero.
    m_manager.SumInputsToOutputs(2, 6, ramp.data(), ramp2.data(), ones.data(), ones.data(), 0.5f, 0.25f);
    EXPECT_FLOAT_EQ(0.0f, ramp[1]);
    EXPECT_FLOAT_EQ(0.5f, ramp[2]);
    EXPECT_FLOAT_EQ(1.25f, ramp[5]);
    EXPECT_FLOAT_EQ(0.0f, ramp[6]);
    (void)left;
    (void)right;
}

// A kit played through voices run in stages and one voice at a time: every
// sample of every output, the meters and the voices' fates are the same.
// The kit mixes both filter types, a modulated cutoff, a choke pair, an
// engine that cuts itself, a note repeat (retriggered, shortened slices),
// hits in the middle of sub-blocks and sub-blocks of odd lengths.
class KitRig
{
public:
    // overlapping: two engines that do not cut themselves, with long
    // decays, so that three and more hits of one engine sound at once.
    explicit KitRig(bool staged, bool overlapping = false, int block = kBlock) : m_instrument(block)
    {
        m_instrument.m_pManager = &m_manager;
        // Picks the way of rendering under test; everything after this is the same for both rigs
        // of a pair.
        m_manager.SetVoicesInStages(staged);
        m_manager.SetVoiceDelegate(&m_instrument);
        m_manager.SetSampleRate(kRate);
        m_manager.SetBlockSize(block);
        m_manager.InitializeVoices();
        for (unsigned v = 0; v < VoiceManager::kNumberOfVoices; ++v) {
            Voice* voice = m_manager.GetVoice(v);
            // Fixed seeds that differ from voice to voice but match between rigs. Without them two
            // rigs would draw different random values, and a comparison bit for bit could not
            // hold.
            voice->GetNoise().SetRandomSeed(100u + v);
            voice->GetOscillator().SetRandomSeed(300u + v);
            voice->GetSampleAndHold().SetRandomSeed(500u + v);
            voice->GetRandomiser().SetFixedSeed(700u + v);
        }
        for (int e = 0; e < 8; ++e) {
            Engine& engine = m_instrument.m_engines[e];
            // Sets the base value of a parameter; modulation amounts are set apart from it, with
            // another source.
            const auto set = [&engine](Engine::EEngineParameters p, float value) {
                engine.SetEngineParameter(p, ModulationSources::e_actual, value);
            };
            set(Engine::e_pitch, 0.2f + 0.07f * static_cast<float>(e));
            set(Engine::e_ampEnvDecay, 0.25f + 0.05f * static_cast<float>(e % 4));
            set(Engine::e_noiseLevel, e % 2 == 0 ? 0.2f : 0.7f);
            // Engines 5 and 6 use the state-variable filter, the rest the SH-101 type.
            set(Engine::e_filterType, e == 5 || e == 6 ? 1.0f : 0.0f);
            set(Engine::e_filterCutoff, 0.35f + 0.06f * static_cast<float>(e));
            set(Engine::e_filterRes, 0.1f * static_cast<float>(e));
            set(Engine::e_filterMode, static_cast<float>(e) / 21.0f);
            set(Engine::e_filterDrive, 0.55f + 0.02f * static_cast<float>(e));
            // The amount is 0, 0.05 or 0.1 by engine, so engines 0, 3 and 6 keep a cutoff that the
            // envelope does not move.
            engine.SetEngineParameter(Engine::e_filterCutoff, ModulationSources::e_fastEnv, 0.05f * static_cast<float>(e % 3));
        }
        m_instrument.m_engines[1].SetCutsSelf(true);
        m_instrument.m_engines[2].SetChokeGroup(1);
        m_instrument.m_engines[3].SetChokeGroup(1);
        m_instrument.m_engines[4].SetTransformerCount(0.5f);
        m_instrument.m_engines[4].SetTransformerRate(0.8f);
        m_instrument.m_engines[7].SetOutputLocation(AudioOutputs::e_subOutput1);
        if (overlapping) {
            // One engine of each filter type: 0 runs the SH-101 type and 6 the state-variable one.
            for (int e : {0, 6}) {
                m_instrument.m_engines[e].SetCutsSelf(false);
                m_instrument.m_engines[e].SetEngineParameter(Engine::e_ampEnvDecay, ModulationSources::e_actual, 0.7f);
            }
        }
    }

    void Hit(unsigned engine, double offset) { m_manager.NoteOn(0, engine, -1, 0, true, 0, 100, offset, -1.0, 0.0, 0.0); }

    // One block in three sub-blocks; hits land in the middle one.
    void RenderBlock(int block)
    {
        for (unsigned index : {21u, 22u})
            std::fill(m_instrument.Buffer(index).begin(), m_instrument.Buffer(index).end(), 0.0f);
        for (unsigned c = 0; c < kChannels; ++c)
            std::fill(m_instrument.Output(c).begin(), m_instrument.Output(c).end(), 0.0f);
        // Sub-blocks of 37, 163 and 56 frames. The last cut is kBlock, so this method suits rigs
        // built with the default block; tests with other sizes call ProcessAllVoices themselves.
        const int cuts[] = {0, 37, 200, kBlock};
        for (int s = 0; s < 3; ++s) {
            if (s == 1) {
                // An engine is hit every 4, 6 or 8 blocks, depending on e % 3, and shifted by
                // three blocks per engine. In block 0 that gives engine 0 at offset 0.25 and
                // engine 4 at 52.25. Offsets stay below 150, within the length of the middle
                // sub-block, and depend only on block and engine, so both rigs get the same hits.
                for (unsigned e = 0; e < 8; ++e)
                    if ((block + static_cast<int>(e) * 3) % (4 + static_cast<int>(e % 3) * 2) == 0)
                        Hit(e, static_cast<double>((block * 7 + static_cast<int>(e) * 13) % 150) + 0.25);
            }
            m_manager.ProcessAllVoices(cuts[s], cuts[s + 1], m_instrument.m_outputs);
        }
    }

    // The instrument must outlive the manager that points at it, hence it is declared first.
    FakeInstrument m_instrument;
    VoiceManager m_manager;
};

void ExpectTheSameInStagesAsOneVoiceAtATime(bool overlapping)
{
    brontel::test::AudioThreadFloatingPoint environment;
    auto staged = std::make_unique<KitRig>(true, overlapping);
    auto single = std::make_unique<KitRig>(false, overlapping);
    // Guards against an empty success: two silent rigs would match perfectly.
    double peak = 0.0;
    int mostPlaying = 0;
    // The short form still hits every engine ten times and more.
    const int blocks = brontel::test::FullOrShort(240, 80);
    for (int block = 0; block < blocks; ++block) {
        staged->RenderBlock(block);
        single->RenderBlock(block);
        SCOPED_TRACE(block);
        // Compares bits, not values, so even a zero of the other sign counts as a difference.
        for (unsigned index : {21u, 22u})
            ASSERT_EQ(0, std::memcmp(single->m_instrument.Buffer(index).data(), staged->m_instrument.Buffer(index).data(),
                                     sizeof(float) * kBlock));
        for (unsigned c = 0; c < kChannels; ++c)
            ASSERT_EQ(0, std::memcmp(single->m_instrument.Output(c).data(), staged->m_instrument.Output(c).data(),
                                     sizeof(float) * kBlock));
        for (unsigned e = 0; e < 8; ++e)
            ASSERT_EQ(single->m_instrument.m_meter[e], staged->m_instrument.m_meter[e]);
        const VArray1<Voice*>& list = staged->m_manager.GetSortedList();
        // Checked with an assertion that leaves the function, because the loop below indexes both
        // lists with this one count.
        ASSERT_EQ(single->m_manager.GetSortedList().Count(), list.Count());
        int playing = 0;
        for (int i = 0; i < list.Count(); ++i) {
            // Same voices in the same places and states: the two ways must also agree on which
            // voice was started, stolen or freed, not only on the sound.
            ASSERT_EQ(single->m_manager.GetSortedList()[i]->GetIdentifier(), list[i]->GetIdentifier());
            ASSERT_EQ(single->m_manager.GetSortedList()[i]->GetState(), list[i]->GetState());
            playing += list[i]->GetState() == Voice::e_playing ? 1 : 0;
        }
        // Counted after each block, so it is the largest number of voices still playing at a
        // block's end.
        mostPlaying = std::max(mostPlaying, playing);
        peak = std::max(peak, measure::Peak(staged->m_instrument.Buffer(21)));
    }
    EXPECT_GT(peak, 0.01);
    // Enough voices at once to fill vectors of four.
    EXPECT_GE(mostPlaying, 6);
}

TEST(VoiceStagesTest, KitSoundsTheSameInStagesAsOneVoiceAtATime)
{
    ExpectTheSameInStagesAsOneVoiceAtATime(false);
}

TEST(VoiceStagesTest, OverlappingHitsOfOneEngineSoundTheSameInStages)
{
    ExpectTheSameInStagesAsOneVoiceAtATime(true);
}

// Every engine cutting itself, hit on every sixteenth at 120 BPM, in host
// blocks of 8192 frames: each block holds one or two hits of every engine.
// Where no frame takes more than two voices of an engine they all share one
// run; three hits of one engine within a fade (three voices on its frames)
// need a run for each of the last two. Either way, the same bits as one
// voice at a time.
TEST(VoiceStagesTest, DenseRetriggersInLargeBlocksSoundTheSameInStages)
{
    constexpr int kLarge = 8192;
    constexpr int kBlocks = 10;
    constexpr int kClusterBlock = 6;
    brontel::test::AudioThreadFloatingPoint environment;
    auto staged = std::make_unique<KitRig>(true, false, kLarge);
    auto single = std::make_unique<KitRig>(false, false, kLarge);
    KitRig* rigs[] = {staged.get(), single.get()};
    for (KitRig* rig : rigs)
        for (Engine& engine : rig->m_instrument.m_engines) {
            // Every engine now cuts itself, and the note repeat on engine 4 is turned off, so the
            // number of voices per frame follows from the hits below alone.
            engine.SetCutsSelf(true);
            engine.SetTransformerCount(0.0f);
        }
    // 5512.5 frames at 44100 Hz. Block 0 holds hits at 100.25 and 5612.75, block 1 only the one at
    // 11125.25.
    const double sixteenth = 60.0 / 120.0 / 4.0 * static_cast<double>(kRate);
    double next = 100.25;
    double peak = 0.0;
    for (int block = 0; block < kBlocks; ++block) {
        SCOPED_TRACE(block);
        const double first = static_cast<double>(block) * kLarge;
        for (KitRig* rig : rigs) {
            for (unsigned index : {21u, 22u})
                std::fill(rig->m_instrument.Buffer(index).begin(), rig->m_instrument.Buffer(index).end(), 0.0f);
            for (unsigned c = 0; c < kChannels; ++c)
                std::fill(rig->m_instrument.Output(c).begin(), rig->m_instrument.Output(c).end(), 0.0f);
            // Counts on a copy of next, so that the second rig is given the same hits. The shared
            // value moves on only after both rigs have rendered.
            for (double hit = next; hit < first + kLarge; hit += sixteenth)
                for (unsigned e = 0; e < 8; ++e)
                    rig->Hit(e, hit - first);
            // Two more hits of engine 1 while the voice of its last one fades.
            if (block == kClusterBlock) {
                // Offset of the last regular hit in the block. Block 6 starts at frame 49152 and
                // has hits at offsets 560.75 and 6073.25. The extra ones land at 6078.25 and
                // 6090.25, within the 32 frames of the fades, so three voices share some frames.
                const double last = std::floor((first + kLarge - 1.0 - next) / sixteenth) * sixteenth + next - first;
                rig->Hit(1, last + 5.0);
                rig->Hit(1, last + 17.0);
            }
            rig->m_manager.ProcessAllVoices(0, kLarge, rig->m_instrument.m_outputs);
        }
        while (next < first + kLarge)
            next += sixteenth;
        for (unsigned index : {21u, 22u})
            ASSERT_EQ(0, std::memcmp(single->m_instrument.Buffer(index).data(),
                                     staged->m_instrument.Buffer(index).data(), sizeof(float) * kLarge));
        for (unsigned c = 0; c < kChannels; ++c)
            ASSERT_EQ(0, std::memcmp(single->m_instrument.Output(c).data(), staged->m_instrument.Output(c).data(),
                                     sizeof(float) * kLarge));
        peak = std::max(peak, measure::Peak(staged->m_instrument.Buffer(21)));
        // One run shared by most voices plus one for each of the last two voices of engine 1 makes
        // 3. In the other blocks a new hit only meets the fading voice before it, and a single run
        // is enough.
        if (block == kClusterBlock)
            EXPECT_EQ(3u, staged->m_manager.GetRunsOfLastSpan());
        else
            EXPECT_EQ(1u, staged->m_manager.GetRunsOfLastSpan());
    }
    EXPECT_GT(peak, 0.01);
}

// A drum that cuts itself, hit twice within one host block on a voice whose
// last sound a cut ended: the second hit chokes the first from its frame, in
// stages or not, so that only the second sounds on, as in small blocks.
TEST(VoiceStagesTest, TwoHitsOfASelfCuttingDrumInOneLargeBlockChokeTheFirst)
{
    constexpr int kLarge = 8192;
    brontel::test::AudioThreadFloatingPoint environment;
    for (bool staged : {true, false}) {
        SCOPED_TRACE(staged ? "staged" : "one at a time");
        auto rig = std::make_unique<KitRig>(staged, false, kLarge);
        // A decay this long keeps the first hit from dying away by itself, so only the choke can
        // end it before the block does.
        rig->m_instrument.m_engines[1].SetEngineParameter(Engine::e_ampEnvDecay, ModulationSources::e_actual, 0.95f);
        // The first block ends the first hit's voice by a cut; the third
        // gives that voice the first hit again.
        const std::vector<double> hits[] = {{100.25, 3000.5}, {}, {100.25, 3000.5}};
        // Kept from block to block, so the block without hits checks the same voice again.
        Voice* first = nullptr;
        for (const std::vector<double>& block : hits) {
            for (double hit : block) {
                rig->Hit(1, hit);
                // Only engine 1 is played here, so the newest hit stands last in the sorted list
                // right after it is queued.
                if (hit == block.front())
                    first = rig->m_manager.GetSortedList()[rig->m_manager.GetSortedList().Count() - 1];
            }
            rig->m_manager.ProcessAllVoices(0, kLarge, rig->m_instrument.m_outputs);
            ASSERT_NE(nullptr, first);
            // The second hit comes at 3000.5, which leaves the first over 5000 frames to fade and
            // stop within the block.
            EXPECT_NE(Voice::e_playing, first->GetState());
            int playing = 0;
            for (int i = 0; i < rig->m_manager.GetSortedList().Count(); ++i)
                playing += rig->m_manager.GetSortedList()[i]->GetState() == Voice::e_playing ? 1 : 0;
            // The second hit must sound on alone, also through the block that has no hits.
            EXPECT_EQ(1, playing);
        }
    }
}

// A voice whose sound has ended, by its envelope or by a cut, runs none of
// its drive and filter stages for the rest of the span and adds nothing
// more to the sum, however long the span.
TEST_F(VoiceManagerTest, AVoiceStopsWhereItsSoundEnds)
{
    Engine& engine = m_instrument.m_engines[0];
    for (Engine::EEngineParameters p : {Engine::e_pfBypass, Engine::e_filterBypass, Engine::e_outputBypass})
        engine.SetEngineParameter(p, ModulationSources::e_actual, 1.0f);
    // With zero attack, hold and decay the envelope ends the sound by itself. For the cut, hold
    // and decay are long enough that the sound is still going when the fade starts.
    for (bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "envelope");
        engine.SetEngineParameter(Engine::e_ampEnvAttack, ModulationSources::e_actual, 0.0f);
        for (Engine::EEngineParameters p : {Engine::e_ampEnvHold, Engine::e_ampEnvDecay})
            engine.SetEngineParameter(p, ModulationSources::e_actual, cut ? 0.5f : 0.0f);
        Hit(0);
        Voice* voice = nullptr;
        // The voice of the first pass is still listed, as this test drives voices by hand and the
        // manager does not get to free it. The new one is told apart by its waiting state.
        for (int i = 0; i < m_manager.GetSortedList().Count(); ++i)
            if (m_manager.GetSortedList()[i]->GetState() == Voice::e_waiting)
                voice = m_manager.GetSortedList()[i];
        ASSERT_NE(nullptr, voice);
        // Span by span until the one in which the sound ends.
        std::vector<float> left(kBlock, 0.0f);
        std::vector<float> right(kBlock, 0.0f);
        int endedAt = -1;
        int stagesAfterEnd = 0;
        // Stops after the span in which the sound ends. Both buffers are cleared for every span,
        // so they hold only that last span afterwards, and endedAt counts from its first frame.
        for (int span = 0; span < 8 && endedAt < 0; ++span) {
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            // A span runs from BeginSpan to EndSpan. Within it BeginSlice is called until it
            // returns false, and every slice goes through its stages in the order pre drive,
            // filter, post drive before FinishSlice adds it to the sum.
            voice->BeginSpan(0, kBlock);
            // The cut waits for the second span, so that the sound has played for a whole span
            // when its 32 frames of fade begin.
            if (cut && span == 1)
                voice->DoStartCutPhase(32);
            int frame = 0;
            while (voice->BeginSlice()) {
                const unsigned n = static_cast<unsigned>(voice->GetSliceFrames());
                // A null stage means there is nothing to run. The slice that holds the end is not
                // counted, since endedAt is set only after it has finished.
                if (endedAt >= 0 && (voice->GetSlicePreDrive() != nullptr || voice->GetSliceFilter() != nullptr ||
                                     voice->GetSlicePostDrive() != nullptr))
                    ++stagesAfterEnd;
                if (Distortion* drive = voice->GetSlicePreDrive())
                    drive->Process(voice->GetSliceLeft(), voice->GetSliceRight(), n);
                if (VoiceFilter* filter = voice->GetSliceFilter())
                    filter->ProcessStereo(voice->GetSliceLeft(), voice->GetSliceRight(), n,
                                          1.0f / static_cast<float>(n));
                if (Distortion* drive = voice->GetSlicePostDrive())
                    drive->Process(voice->GetSliceLeft(), voice->GetSliceRight(), n);
                voice->FinishSlice(left.data(), right.data());
                frame += static_cast<int>(n);
                // The change to the tail state marks the end of the sound. The position is rounded
                // up to the end of the slice it happened in.
                if (endedAt < 0 && voice->GetState() == Voice::e_tail)
                    endedAt = frame;
            }
            voice->EndSpan();
        }
        ASSERT_GT(endedAt, 0);
        // Leaves more than 32 frames after the end, so the checks for silence have something to
        // look at.
        ASSERT_LT(endedAt, kBlock - 32);
        EXPECT_GT(measure::Peak(left.data(), static_cast<size_t>(endedAt)), 1e-4);
        EXPECT_EQ(0, stagesAfterEnd);
        // Must be exactly zero from the end onward, not merely quiet.
        EXPECT_EQ(0.0, measure::Peak(left, static_cast<size_t>(endedAt)));
        EXPECT_EQ(0.0, measure::Peak(right, static_cast<size_t>(endedAt)));
    }
}

// A voice that has ended skips the silent slices left in its span once one
// has run, unless what they leave for its next hit follows a moving source.
// Either way the kit sounds as with every slice run: the hits end mid-block,
// the sample and hold sets the pitch, and pan, level, drive, the sample and
// hold's rate and a control change from block to block.
TEST(VoiceStagesTest, SkippedSilentSlicesSoundAsIfTheyRan)
{
    using S = ModulationSources::EModulationSources;
    struct Case
    {
        const char* name;
        Engine::EEngineParameters parameter;
        S source;
        // Whether any slice may be skipped in this case; where it is false, a single skipped slice
        // fails the test.
        bool skips;
    };
    const Case cases[] = {
        {"nothing kept follows a moving source", Engine::e_pitch, S::e_actual, true},
        {"the drive follows a control", Engine::e_filterDrive, S::e_c1, true},
        {"the pan follows an LFO", Engine::e_outputPan, S::e_vlfo1, false},
        {"the level follows the fast envelope", Engine::e_outputLevel, S::e_fastEnv, false},
        {"the drive follows the slow envelope", Engine::e_filterDrive, S::e_slowEnv, false},
        {"the step follows the fast envelope", Engine::e_sandHRate, S::e_fastEnv, false},
        {"the filter follows a global LFO", Engine::e_filterBypass, S::e_glfo1, false},
    };
    brontel::test::AudioThreadFloatingPoint environment;
    // Block length and rendering mode. The lengths run from much longer to much shorter than a
    // sound, and 1000 is tried in both modes.
    const std::pair<int, bool> runs[] = {{8192, true}, {1000, true}, {1000, false}, {128, true}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        for (size_t r = 0; r < std::size(runs); ++r) {
            // The short form plays each case in one run, the runs taken in
            // turn: every case and every run is still played.
            if (!brontel::test::kFullLengthRuns && r != i % std::size(runs))
                continue;
            const auto& [block, staged] = runs[r];
            SCOPED_TRACE(block);
            SCOPED_TRACE(staged ? "staged" : "one at a time");
            auto skipping = std::make_unique<KitRig>(staged, false, block);
            auto running = std::make_unique<KitRig>(staged, false, block);
            KitRig* rigs[] = {skipping.get(), running.get()};
            for (KitRig* rig : rigs)
                for (Engine& engine : rig->m_instrument.m_engines) {
                    engine.SetEngineParameter(Engine::e_pitch, S::e_sandH, 0.3f);
                    engine.SetEngineParameter(Engine::e_sandHRate, S::e_actual, 0.6f);
                    // The first case modulates nothing. Writing to e_actual would replace the base
                    // pitch instead of adding a moving source, so its parameter is left alone.
                    if (c.source != S::e_actual)
                        engine.SetEngineParameter(c.parameter, c.source, 0.4f);
                }
            // 66150 frames, one and a half seconds, rounded up to whole blocks.
            const int frames = 3 * static_cast<int>(kRate) / 2;
            int skipped = 0;
            double peak = 0.0;
            // A fixed start value makes every run draw the same sequence, so a failure can be
            // repeated.
            uint32_t random = 12345u;
            for (int first = 0; first < frames; first += block) {
                SCOPED_TRACE(first);
                const auto next = [&random] {
                    random = random * 1664525u + 1013904223u;
                    // The shift keeps the upper 24 bits, which a float holds exactly. Dividing by
                    // 2 to the power of 24 gives values from 0 up to, but not including, 1.
                    return static_cast<float>(random >> 8) / 16777216.0f;
                };
                for (unsigned e = 0; e < 8; ++e) {
                    // Drawn once per engine, outside the loop over the rigs, so both get the same
                    // settings.
                    const float values[] = {next(), next(), next(), next(), next()};
                    // Each engine every 0.4 to 0.75 s, at a fractional frame.
                    const double spacing = 17640.0 + 2200.0 * e;
                    // The next multiple of the spacing, plus a fraction that differs by engine.
                    // With blocks of 8192, engine 0 in the block from 16384 gets 1 * 17640 + 0.25,
                    // which is offset 1256.25.
                    const double hit = std::ceil((first + 0.5 * e) / spacing) * spacing + 0.5 * e + 0.25;
                    for (KitRig* rig : rigs) {
                        Engine& engine = rig->m_instrument.m_engines[e];
                        engine.SetEngineParameter(Engine::e_outputPan, S::e_actual, values[0]);
                        engine.SetEngineParameter(Engine::e_outputLevel, S::e_actual, 0.5f + 0.5f * values[1]);
                        engine.SetEngineParameter(Engine::e_filterDrive, S::e_actual, values[2]);
                        engine.SetEngineParameter(Engine::e_sandHRate, S::e_actual, values[3]);
                        // The control changes only between blocks and holds still while one is
                        // rendered, which is why the case that follows it may still skip.
                        engine.SetControlValue(0, values[4]);
                        // A hit beyond this block is left for a later one, which works it out
                        // again from its own first frame.
                        if (hit < first + block)
                            rig->Hit(e, hit - first);
                    }
                }
                for (KitRig* rig : rigs) {
                    for (unsigned index : {21u, 22u})
                        std::fill(rig->m_instrument.Buffer(index).begin(), rig->m_instrument.Buffer(index).end(),
                                  0.0f);
                    for (unsigned ch = 0; ch < kChannels; ++ch)
                        std::fill(rig->m_instrument.Output(ch).begin(), rig->m_instrument.Output(ch).end(), 0.0f);
                    // The switch is static and applies to all voices, so it has to be set again
                    // right before each rig renders.
                    Voice::SetSilentSlicesSkipped(rig == skipping.get());
                    rig->m_manager.ProcessAllVoices(0, block, rig->m_instrument.m_outputs);
                }
                // Put back before the assertions, since a failing one leaves the test and would
                // carry the setting into later tests.
                Voice::SetSilentSlicesSkipped(true);
                for (unsigned v = 0; v < VoiceManager::kNumberOfVoices; ++v) {
                    skipped += skipping->m_manager.GetVoice(v)->GetSlicesSkipped();
                    // The reference rig must really have run every slice, or the comparison would
                    // prove nothing.
                    ASSERT_EQ(0, running->m_manager.GetVoice(v)->GetSlicesSkipped());
                }
                for (unsigned index : {21u, 22u})
                    ASSERT_EQ(0, std::memcmp(running->m_instrument.Buffer(index).data(),
                                             skipping->m_instrument.Buffer(index).data(), sizeof(float) * block));
                for (unsigned ch = 0; ch < kChannels; ++ch)
                    ASSERT_EQ(0, std::memcmp(running->m_instrument.Output(ch).data(),
                                             skipping->m_instrument.Output(ch).data(), sizeof(float) * block));
                peak = std::max(peak, measure::Peak(skipping->m_instrument.Buffer(21)));
            }
            EXPECT_GT(peak, 0.01);
            if (c.skips)
                EXPECT_GT(skipped, 0);
            else
                EXPECT_EQ(0, skipped);
        }
    }
}

TEST_F(VoiceManagerTest, StartingStealingAndRenderingAllocateNothing)
{
    m_instrument.m_engines[3].SetOutputLocation(AudioOutputs::e_subOutput2);
    m_instrument.m_engines[1].SetChokeGroup(1);
    m_instrument.m_engines[2].SetChokeGroup(1);
    // A first block before the counting starts, so that anything set up on first use is not
    // counted.
    RenderBlock();
    double peak = 0.0;
    // Covers hits on free voices, steals, choking, two blocks of sound, the panic and the block
    // after it. The peak is only stored here and checked afterwards, which keeps the expectation
    // itself out of the count.
    EXPECT_NO_ALLOCATION({
        for (unsigned i = 0; i < 140; ++i)
            Hit(i % 8, static_cast<double>(i % 200));
        RenderBlock();
        RenderBlock();
        peak = std::max(MasterPeak(), OutputPeak(4));
        m_manager.DoPanic();
        RenderBlock();
    });
    EXPECT_GT(peak, 0.01);
    // 140 hits on 128 voices leave 12 that had to steal one; the panic and the later blocks must
    // not add to that.
    EXPECT_EQ(12, m_instrument.TakeEditorMessages(MessageType::e_updateVoiceStolen));
}

} // namespace

} // namespace VoiceManagerTests_
