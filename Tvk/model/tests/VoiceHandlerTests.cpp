/*
 * Checks how a VoiceHandler steals, chokes, terminates and kills voices, and how the VoiceList
 * under it assigns slots. The fixture wires sixteen real voices to a delegate that supplies eight
 * engines and to a manager that records the handler's calls. Tests put voices straight into the
 * active list in a chosen state, call the handler, then compare voice states, list membership and
 * the recorded calls. A voice's identifier is both its index in the fixture and its slot in each
 * list, so expected results can be given as slot numbers.
 */
#include "NeutralVoiceDelegate.h"
#include "model/Engine.h"
#include "model/IVoiceDelegate.h"
#include "model/IVoiceHandlerDelegate.h"
#include "model/Step.h"
#include "model/Voice.h"
#include "model/VoiceHandler.h"
#include "model/VoiceList.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace VoiceHandlerTests_ {

namespace {

// Engines for the choke rules; nothing else of the instrument is needed.
class EnginesOnly : public NeutralVoiceDelegate
{
public:
    // Hands out the address of the array element itself, so a choke group or self-cut flag a test
    // sets on m_engines is what the handler reads. Indices outside 0 to 7 give null.
    Engine* GetEngine(int engine) override { return engine >= 0 && engine < 8 ? &m_engines[engine] : nullptr; }
    bool IsEngineTheCurrentEngine(unsigned) override { return false; }
    bool IsPatternTheCurrentPattern(unsigned, unsigned) override { return false; }
    bool IsEngineGateEnabled(int) override { return false; }

    Engine m_engines[8];
};

// Records the handler's calls and behaves like the voice manager.
class RecordingManager : public IVoiceHandlerDelegate
{
public:
    // Changes the state but no list: a killed voice stays in the active list as a tail.
    void KillVoice(Voice* voice) override
    {
        killed.push_back(voice);
        voice->SetState(Voice::e_tail);
    }
    void RemoveVoiceFromPlayingList(Voice* voice) override { removed.push_back(voice); }
    void KillVoiceWithPrejudice(Voice* voice) override
    {
        // Unlike KillVoice this also queues the voice for termination, which is how the choke test
        // tells an immediate end from a scheduled fade.
        prejudiced.push_back(voice);
        voice->SetState(Voice::e_tail);
        if (handler != nullptr)
            handler->GetTerminationList().PushVoiceToIdentifierSlot(voice);
    }

    // Null until SetUp, because the handler is built after the manager and takes the manager's
    // address.
    VoiceHandler* handler = nullptr;
    std::vector<Voice*> killed;
    std::vector<Voice*> removed;
    std::vector<Voice*> prejudiced;
};

constexpr unsigned kVoices = 16;

class VoiceHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_manager.handler = &m_handler;
        // The records must not allocate inside the allocation checks.
        m_manager.killed.reserve(64);
        // Sixty-four entries are four for each of the 16 voices; a push beyond that would
        // reallocate and fail the allocation test.
        m_manager.removed.reserve(64);
        m_manager.prejudiced.reserve(64);
        for (unsigned i = 0; i < kVoices; ++i) {
            m_voices.push_back(std::make_unique<Voice>(false));
            Voice& voice = *m_voices.back();
            voice.SetIdentifier(static_cast<int>(i));
            voice.SetVoiceDelegate(&m_instrument);
            voice.SetVoiceHandlerDelegate(&m_manager);
        }
    }

    // An active voice of an engine in a given state with a given serial.
    Voice* Activate(unsigned slot, unsigned engine, int state, uint32_t serial, double offset = 0.0)
    {
        Voice* voice = m_voices[slot].get();
        voice->Initialize(m_step, offset, 0.0, engine, Voice::kPadIsFromLiveMIDI, 0, true, 127, -1.0, 0.0);
        // State and serial are set after Initialize so that the test's values are the ones that
        // stand.
        voice->SetState(state);
        voice->SetStartSerial(serial);
        m_handler.GetActiveList().PushVoiceToIdentifierSlot(voice);
        return voice;
    }

    void ExpectTakenAway(Voice* voice)
    {
        EXPECT_EQ(Voice::e_idle, voice->GetState());
        EXPECT_FALSE(m_handler.GetActiveList().Contains(voice));
        EXPECT_FALSE(m_handler.GetTerminationList().Contains(voice));
        // Reading back() of an empty vector is undefined, hence ASSERT, which leaves only this
        // helper. Since the last record is compared, call this right after the steal it checks.
        ASSERT_FALSE(m_manager.removed.empty());
        EXPECT_EQ(voice, m_manager.removed.back());
    }

    // Declaration order matters: m_handler is built with the address of m_manager, and on
    // destruction the voices go before the handler, manager and engines they are tied to.
    EnginesOnly m_instrument;
    RecordingManager m_manager;
    VoiceHandler m_handler{kVoices, &m_manager};
    std::vector<std::unique_ptr<Voice>> m_voices;
    Step m_step;
};

TEST(VoiceListTest, SlotsFollowIdentifiersAndCountEachVoiceOnce)
{
    Voice a(false);
    Voice b(false);
    Voice c(false);
    a.SetIdentifier(5);
    b.SetIdentifier(2);
    c.SetIdentifier(9);
    // Eight slots take identifiers 0 to 7, so 5 and 2 fit and 9 does not.
    VoiceList list(8);
    EXPECT_FALSE(list.PushVoiceToIdentifierSlot(nullptr));
    EXPECT_TRUE(list.PushVoiceToIdentifierSlot(&a));
    EXPECT_TRUE(list.PushVoiceToIdentifierSlot(&a));
    EXPECT_TRUE(list.PushVoiceToIdentifierSlot(&b));
    // An identifier beyond the list is refused rather than written past it.
    EXPECT_FALSE(list.PushVoiceToIdentifierSlot(&c));
    // Pushing a twice succeeded both times but filled one slot, so the count is 2 and not 3.
    EXPECT_EQ(2, list.GetCount());
    EXPECT_EQ(&a, list.GetVoiceAtIndex(5));
    EXPECT_EQ(&b, list.GetVoiceAtIndex(2));

    // Removing a voice that is not there changes nothing.
    c.SetIdentifier(3);
    // Identifier 3 is within range, so this asks for an empty slot, unlike the out-of-range 9
    // earlier.
    list.RemoveVoice(&c);
    list.RemoveVoice(nullptr);
    EXPECT_EQ(2, list.GetCount());

    // Lowest slot first.
    EXPECT_EQ(&b, list.PopVoice());
    list.RemoveVoice(&a);
    EXPECT_EQ(0, list.GetCount());
    EXPECT_EQ(nullptr, list.PopVoice());
    // Popping an empty list must not take the count below zero.
    EXPECT_EQ(0, list.GetCount());

    VoiceList empty(0);
    EXPECT_EQ(nullptr, empty.PopVoice());
}

TEST_F(VoiceHandlerTest, StealPrefersTerminatedThenTailThenOldest)
{
    Voice* oldest = Activate(0, 0, Voice::e_playing, 1);
    Activate(1, 0, Voice::e_playing, 5);
    Voice* tail = Activate(4, 1, Voice::e_tail, 7);
    Voice* lateTail = Activate(6, 1, Voice::e_tail, 2);
    // It has a higher slot than the tail in 4 and the newest serial of all, so neither slot nor
    // age can explain its being taken first.
    Voice* terminated = Activate(5, 2, Voice::e_tail, 8);
    m_handler.GetTerminationList().PushVoiceToIdentifierSlot(terminated);

    EXPECT_EQ(terminated, m_handler.StealVoice(10));
    ExpectTakenAway(terminated);
    // The lowest slot in its tail, not the older tail.
    EXPECT_EQ(tail, m_handler.StealVoice(10));
    ExpectTakenAway(tail);
    EXPECT_EQ(lateTail, m_handler.StealVoice(10));
    // With no tails left age decides: at serial 10 the voice in slot 0 is 9 starts old, the one in
    // slot 1 only 5.
    EXPECT_EQ(oldest, m_handler.StealVoice(10));
    ExpectTakenAway(oldest);
}

TEST_F(VoiceHandlerTest, OldestSurvivesSerialWrapAndTiesGoToTheLowestSlot)
{
    struct Case
    {
        uint32_t serials[3];
        uint32_t current;
        int expectedSlot;
    };
    // Age is current minus serial in unsigned 32-bit arithmetic. In the first case 5 - 0xfffffff0
    // wraps to 21, against 2 and 7, so slot 0 is oldest; in the second the ages are 2, 8 and 8,
    // and the tie goes to slot 1.
    const Case cases[] = {
        // Started before the counter wrapped: the oldest despite the big number.
        {{0xfffffff0u, 3u, 0xfffffffeu}, 5u, 0},
        {{10u, 4u, 4u}, 12u, 1},
        // A voice started at the current serial never qualifies.
        {{7u, 7u, 7u}, 7u, -1},
    };
    for (const Case& test : cases) {
        // Empties the active list so that no voice of the previous case can be stolen in this one.
        while (m_handler.GetActiveList().PopVoice() != nullptr) {
        }
        for (unsigned i = 0; i < 3; ++i)
            Activate(i, 0, Voice::e_playing, test.serials[i]);
        Voice* stolen = m_handler.StealVoice(test.current);
        if (test.expectedSlot < 0)
            EXPECT_EQ(nullptr, stolen);
        else
            EXPECT_EQ(m_voices[test.expectedSlot].get(), stolen) << "current " << test.current;
    }
}

TEST_F(VoiceHandlerTest, TerminateReturnsVoicesToTheFreeList)
{
    Voice* a = Activate(2, 0, Voice::e_tail, 1);
    Voice* b = Activate(3, 0, Voice::e_playing, 2);
    // The voice is now on both the active and the termination list, and TerminateVoices has to
    // clear it from both; b is only active and must be left alone.
    m_handler.GetTerminationList().PushVoiceToIdentifierSlot(a);
    m_handler.TerminateVoices();
    EXPECT_EQ(Voice::e_idle, a->GetState());
    EXPECT_TRUE(m_handler.GetFreeList().Contains(a));
    EXPECT_FALSE(m_handler.GetActiveList().Contains(a));
    EXPECT_EQ(0, m_handler.GetTerminationList().GetCount());
    ASSERT_EQ(1u, m_manager.removed.size());
    EXPECT_EQ(a, m_manager.removed[0]);
    EXPECT_TRUE(m_handler.GetActiveList().Contains(b));
    EXPECT_EQ(Voice::e_playing, b->GetState());
}

TEST_F(VoiceHandlerTest, ChokeRules)
{
    // The choking voice starts at frame 40 of a 128-frame span.
    constexpr int kSpan = 128;
    constexpr double kStartsAt = 40.0;
    struct Case
    {
        const char* name;
        // Engine of the other voice; the choking voice is on engine 0 throughout. Thus
        // chokeStarted is set on engine 0 and chokeOther on engine 1, where it matters only if the
        // other voice plays there.
        unsigned engine;
        int state;
        double offset; // of a waiting voice
        bool cutsSelf;
        int chokeOther;
        int chokeStarted;
        // A cut is a fade scheduled on the voice, while prejudice ends it through the termination
        // list; no case expects both.
        bool expectCut;
        bool expectPrejudice;
    };
    const Case cases[] = {
        {"own tail is terminated", 0, Voice::e_tail, 0.0, false, 0, 0, false, true},
        {"own playing voice fades when the engine cuts itself", 0, Voice::e_playing, 0.0, true, 0, 0, true, false},
        {"own playing voice keeps sounding otherwise", 0, Voice::e_playing, 0.0, false, 0, 0, false, false},
        {"same choke group fades", 1, Voice::e_playing, 0.0, false, 3, 3, true, false},
        {"a tail of the same choke group has nothing to fade", 1, Voice::e_tail, 0.0, false, 3, 3, false, false},
        {"choke group 0 never cuts", 1, Voice::e_playing, 0.0, true, 0, 0, false, false},
        {"other choke group keeps sounding", 1, Voice::e_playing, 0.0, false, 2, 3, false, false},
        {"a voice starting earlier in the span fades", 0, Voice::e_waiting, 10.0, true, 0, 0, true, false},
        {"a voice starting at the same frame before it fades", 0, Voice::e_waiting, kStartsAt, true, 0, 0, true,
         false},
        {"a voice starting later in the span is untouched", 0, Voice::e_waiting, 41.0, true, 0, 0, false, false},
        {"a voice due after the span is untouched", 0, Voice::e_waiting, 500.0, true, 0, 0, false, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The engines outlive each case, so every setting is written again.
        m_instrument.m_engines[0].SetCutsSelf(test.cutsSelf);
        m_instrument.m_engines[0].SetChokeGroup(test.chokeStarted);
        m_instrument.m_engines[1].SetChokeGroup(test.chokeOther);
        m_manager.prejudiced.clear();
        while (m_handler.GetActiveList().PopVoice() != nullptr) {
        }
        // Even slots 0 to 14 leave the odd one above for the choking voice. With eleven cases the
        // slots repeat: case index 8 uses slot 0 again.
        const unsigned slot = 2 * (static_cast<unsigned>(&test - cases) % (kVoices / 2));
        Voice* other = Activate(slot, test.engine, test.state, 1, test.offset);
        Voice* started = Activate(slot + 1, 0, Voice::e_waiting, 2, kStartsAt);
        // The other voice comes first in list order, slot and serial, so when both start at frame
        // 40 it counts as the earlier and is the one to fade.
        Voice* const list[] = {other, started};
        m_handler.ScheduleCuts(list, 2, 0, kSpan);
        m_handler.CutSamples(started);
        EXPECT_EQ(test.expectCut, other->IsCutScheduled());
        // A later start of the engine's in the span chokes it in turn.
        EXPECT_EQ(test.state == Voice::e_waiting && test.offset > kStartsAt && test.offset < kSpan,
                  started->IsCutScheduled());
        EXPECT_EQ(test.expectPrejudice ? 1u : 0u, m_manager.prejudiced.size());
        EXPECT_EQ(test.expectPrejudice, m_handler.GetTerminationList().Contains(other));
        // The loop above drains only the active list. Left here, voice 0 from the first case would
        // still be found when case index 8 reuses it and expects no termination.
        m_handler.GetTerminationList().RemoveVoice(other);
    }
}

TEST_F(VoiceHandlerTest, KillAllSendsEveryActiveVoiceToItsTail)
{
    Voice* waiting = Activate(0, 0, Voice::e_waiting, 1);
    Voice* playing = Activate(3, 2, Voice::e_playing, 2);
    m_handler.KillAllVoices();
    // ASSERT, because the next lines index both entries. They are expected in slot order, 0 then
    // 3.
    ASSERT_EQ(2u, m_manager.killed.size());
    EXPECT_EQ(waiting, m_manager.killed[0]);
    EXPECT_EQ(playing, m_manager.killed[1]);
    // Scheduled voices fade as tails; nothing is freed at once.
    EXPECT_EQ(Voice::e_tail, waiting->GetState());
    EXPECT_EQ(0, m_handler.GetFreeList().GetCount());
}

TEST_F(VoiceHandlerTest, NothingHappensWithoutDelegateOrCapacity)
{
    Voice* voice = Activate(0, 0, Voice::e_playing, 1);
    // The voice is playing with serial 1, so it would qualify for stealing at 100; the missing
    // delegate alone makes the result null.
    VoiceHandler orphan(kVoices, nullptr);
    orphan.GetActiveList().PushVoiceToIdentifierSlot(voice);
    EXPECT_EQ(nullptr, orphan.StealVoice(100));
    orphan.KillAllVoices();
    orphan.TerminateVoices();
    orphan.CutSamples(voice);
    EXPECT_EQ(Voice::e_playing, voice->GetState());

    // The reverse situation: a delegate is present but there are no slots to search.
    VoiceHandler empty(0, &m_manager);
    EXPECT_EQ(nullptr, empty.StealVoice(100));
    empty.KillAllVoices();
    EXPECT_TRUE(m_manager.killed.empty());
}

TEST_F(VoiceHandlerTest, StealingAndChokingAllocateNothing)
{
    for (unsigned i = 0; i < kVoices; ++i)
        Activate(i, i % 2, Voice::e_playing, i + 1);
    // Putting both engines in one choke group makes every voice on either engine a candidate for
    // choking.
    m_instrument.m_engines[1].SetChokeGroup(1);
    m_instrument.m_engines[0].SetChokeGroup(1);
    Voice* const list[] = {m_voices[0].get(), m_voices[1].get(), m_voices[2].get()};
    // Its offset is the default 0.0, so it is due at the first frame of the 128-frame span.
    m_voices[2]->SetState(Voice::e_waiting);
    // KillAllVoices runs last because it turns voices into tails, which would keep the steal from
    // having to search by age.
    EXPECT_NO_ALLOCATION({
        m_handler.ScheduleCuts(list, 3, 0, 128);
        m_handler.CutSamples(m_voices[0].get());
        Voice* stolen = m_handler.StealVoice(100);
        m_handler.TerminateVoices();
        m_handler.KillAllVoices();
        (void)stolen;
    });
}

} // namespace

} // namespace VoiceHandlerTests_
