// The audio block under a scripted host: playing under the host's transport,
// tempo and position taken from the host, transport edges, sub-blocks at
// event frames, the locked synth, the master effects and the export bracket.

#include "PlayingFixture.h"

#include "AllocationCounter.h"

#include "core/MessagePort.h"

#include "editor/Binding.h"
#include "editor/BindingMap.h"

#include "effects/Effect.h"
#include "effects/EffectChain.h"

#include "model/StepPattern.h"
#include "model/Voice.h"
#include "model/VoiceManager.h"

#include <algorithm>

namespace BlockTests_ {

using brontel::test::PlayingFixture;
using brontel::test::TestHost;

namespace {

// Adds nothing to PlayingFixture; it only gives these tests a suite name of their own. The
// instrument, the scripted host and the helpers for sending, rendering and draining come from the
// base.
class AudioBlock : public PlayingFixture
{
};

} // namespace

TEST_F(AudioBlock, PlaysItsPatternsUnderTheHostTransportAndStopsWithIt)
{
    Kriel* kriel = MakeStarted();
    ASSERT_NE(nullptr, kriel);
    SetSteps(kriel, 0, 0, 4);
    SetHostPlaying(true);
    // Renders one second, kRate frames at kRate frames a second, so the levels below are taken
    // over several steps and not over a single hit.
    Block(static_cast<int>(kRate));
    EXPECT_GT(Rms(0), 1e-3);
    EXPECT_GT(Rms(1), 1e-3);
    EXPECT_TRUE(AllFinite(0));
    EXPECT_TRUE(AllFinite(1));
    EXPECT_TRUE(kriel->IsTransportRunning());
    // The two counts are checked only where the counter is available; elsewhere a zero would prove
    // nothing.
    if (brontel::test::AllocationCounter::IsAvailable()) {
        EXPECT_EQ(0, Host().AudioAllocations());
        EXPECT_EQ(0, Host().AudioFrees());
    }

    // Stopped, the kit rings out and then stays silent.
    SetHostPlaying(false);
    Block(static_cast<int>(kRate) * 2);
    EXPECT_FALSE(kriel->IsTransportRunning());
    // Two seconds were rendered and the level is taken with an offset of one, which leaves the
    // tail out. The comparison is with exactly 0.0, so even a very faint remainder fails.
    EXPECT_EQ(0.0, Rms(0, static_cast<size_t>(kRate)));
}

TEST_F(AudioBlock, AZeroFrameBlockHandlesMessagesAndClearsTheTimedEvents)
{
    Kriel* kriel = MakeStarted();
    // Queued, not yet handled. The flag checked at the end can change only if the block without
    // frames still works through its messages.
    Send(kriel, MessageType::e_toggleQuantize, -1, -1, SValue(true));
    VstMidiEvent controller = {};
    // A raw control change, status 0xB0 with controller 7 at value 64, due at frame 0. It is built
    // by hand because this test calls the effect's entry points directly instead of rendering
    // through the host helper.
    controller.type = kVstMidiType;
    controller.byteSize = sizeof(VstMidiEvent);
    controller.deltaFrames = 0;
    controller.midiData[0] = static_cast<char>(0xB0);
    controller.midiData[1] = 7;
    controller.midiData[2] = 64;
    VstEvents list = {};
    list.numEvents = 1;
    // The list holds a pointer and not a copy, so both the controller and the list stay in scope
    // until the process call has returned.
    list.events[0] = reinterpret_cast<VstEvent*>(&controller);
    Host().Dispatch(effProcessEvents, 0, 0, &list);
    // The output pointers are all null: with 0 frames there is no sample to write, so the call
    // must not write through them.
    float* outputs[TestHost::kNumberOfOutputs] = {};
    Host().Effect()->processReplacing(Host().Effect(), nullptr, outputs, 0);
    EXPECT_TRUE(kriel->GetTimeInfo()->m_bQuantise);
    EXPECT_EQ(0u, kriel->GetAutomationManager().GetNumberOfPendingEvents());
    EXPECT_EQ(0u, kriel->GetIncomingCount());
}

TEST_F(AudioBlock, HostTempoIsTakenFromTwentyUpToOneThousand)
{
    Kriel* kriel = MakeStarted();
    Block();
    // Clears what start-up posted, so the first row below counts only its own posts.
    Drain(kriel);
    struct Case
    {
        double host;
        double tempo;
        size_t posts;
    };
    // The rows run in order on one instrument, each starting from the tempo the last one left.
    // 19.9 and 1000.0 are refused and 120 stays, so the lower end is inclusive and the upper
    // exclusive. 20.0 and 999.9 are taken with one post each; 999.9 again is no change and posts
    // nothing.
    const Case cases[] = {{19.9, 120.0, 0}, {1000.0, 120.0, 0}, {20.0, 20.0, 1}, {999.9, 999.9, 1}, {999.9, 999.9, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        Host().TimeInfo().tempo = c.host;
        Block();
        // Compared exactly: 999.9 has no exact float form, so a tempo that went through a float on
        // its way here would fail.
        EXPECT_EQ(c.tempo, kriel->GetTimeInfo()->m_dTempo);
        EXPECT_EQ(c.posts, CountOf(Drain(kriel), MessageType::e_updateSetTempo));
    }
    // Without the valid flag the tempo is not read.
    Host().TimeInfo().tempo = 100.0;
    // The 100.0 just set lies inside the accepted range, so only the cleared flag can keep 999.9
    // in force.
    Host().TimeInfo().flags &= ~kVstTempoValid;
    Block();
    EXPECT_EQ(999.9, kriel->GetTimeInfo()->m_dTempo);
}

TEST_F(AudioBlock, TransportEdgesPostInOrder)
{
    Kriel* kriel = MakeStarted();
    Block();
    // Whatever start-up and the first stopped block posted is dropped, so the counts below belong
    // to the edges alone.
    Drain(kriel);
    SetHostPlaying(true);
    Block();
    EXPECT_TRUE(kriel->IsTransportRunning());
    std::vector<Posted> posts = Drain(kriel);
    EXPECT_EQ(1u, CountOf(posts, MessageType::e_updatePlayButtonState));
    Block(kBlock * 4);
    EXPECT_EQ(0u, CountOf(Drain(kriel), MessageType::e_updatePlayButtonState)) << "no edge while running";

    SetHostPlaying(false);
    Block();
    EXPECT_FALSE(kriel->IsTransportRunning());
    // What a stop must post, in this order: eight pattern positions, four graph positions, then
    // the play button and the record button.
    std::vector<MessageType::EMessageType> expected(8, MessageType::e_updatePatternPosition);
    expected.insert(expected.end(), 4, MessageType::e_updateGraphPosition);
    expected.push_back(MessageType::e_updatePlayButtonState);
    expected.push_back(MessageType::e_updateRecordButtonState);
    // Collects only the four types of interest in the order they were posted. Other messages from
    // the same block are left out, so they cannot upset the comparison.
    std::vector<MessageType::EMessageType> stop;
    for (const Posted& p : Drain(kriel))
        if (p.type == MessageType::e_updatePatternPosition || p.type == MessageType::e_updateGraphPosition ||
            p.type == MessageType::e_updatePlayButtonState || p.type == MessageType::e_updateRecordButtonState)
            stop.push_back(p.type);
    EXPECT_EQ(expected, stop);
}

TEST_F(AudioBlock, StartPendingStartsOrStopsAndAStartWithoutAPositionBeginsAtZero)
{
    Kriel* kriel = MakeStarted();
    Block();
    // Pending while stopped: the next block starts.
    kriel->GetTimeInfo()->m_bStartPending = true;
    // The pending flag asks for a change of state, not for a start: the block acts on it according
    // to whether the transport runs, then clears it. The same flag set again below therefore stops
    // playback.
    Block();
    EXPECT_TRUE(kriel->IsTransportRunning());
    EXPECT_FALSE(kriel->GetTimeInfo()->m_bStartPending);
    // Pending while playing: the next block stops.
    kriel->GetTimeInfo()->m_bStartPending = true;
    Block();
    EXPECT_FALSE(kriel->IsTransportRunning());

    // The host starts without a position: the song starts at 0.
    Send(kriel, MessageType::e_setCurrentTime, -1, -1, SValue(7.0f));
    // Handles the message while stopped, so the song stands at 7 before the host starts.
    Block();
    // The flags are assigned whole and not added to, which leaves out the one that marks the
    // position as valid. The block then sees a playing host with a tempo but no position.
    Host().TimeInfo().flags = kVstTempoValid | kVstTransportPlaying;
    Block();
    EXPECT_TRUE(kriel->IsTransportRunning());
    // Not compared with 0 itself, because the block that starts the song may already have moved it
    // on a little. A song still standing at 7 would fail.
    EXPECT_LT(kriel->GetTimeInfo()->m_dSongPosition, 0.1);
}

TEST_F(AudioBlock, AJumpOfTheHostPositionIsSeenButACycleWrapIsNot)
{
    Kriel* kriel = MakeStarted();
    // A reference into the host's own time info: each change to it is what the next
    // ProcessTimeInfo reads.
    VstTimeInfo& t = Host().TimeInfo();
    SetHostPlaying(true);
    // Quarter notes in one block: kBlock / kRate seconds at 120 / 60 = 2 quarters a second. The
    // 120 has to agree with the host's tempo, or the ordinary step below would itself look like a
    // jump.
    const double perBlock = kBlock * 120.0 / (60.0 * kRate);
    t.ppqPos = 0.0;
    // ProcessTimeInfo is called directly so that the test alone moves the position. This first
    // call only gives the next one a position to compare with, so its result is not checked.
    kriel->ProcessTimeInfo(kBlock);
    t.ppqPos += perBlock;
    kriel->ProcessTimeInfo(kBlock);
    EXPECT_FALSE(kriel->GetTimeInfo()->m_bPositionJumped) << "an ordinary block";
    // Four blocks ahead, where one block's worth was due.
    t.ppqPos += 4.0 * perBlock;
    kriel->ProcessTimeInfo(kBlock);
    EXPECT_TRUE(kriel->GetTimeInfo()->m_bPositionJumped);

    // A cycle [0, 4): the block that reaches its end comes back to its start.
    t.flags |= kVstTransportCycleActive | kVstCyclePosValid;
    t.cycleStartPos = 0.0;
    t.cycleEndPos = 4.0;
    // Half a block before the cycle's end. One block on would be 4 + perBlock / 2, which a cycle
    // of length 4 brings back to perBlock / 2, the position set next. Getting here is itself a
    // jump, so only the cycle flag is checked after this call.
    t.ppqPos = 4.0 - perBlock / 2.0;
    kriel->ProcessTimeInfo(kBlock);
    EXPECT_TRUE(kriel->GetTimeInfo()->m_bCycleActive);
    t.ppqPos = perBlock / 2.0;
    kriel->ProcessTimeInfo(kBlock);
    EXPECT_FALSE(kriel->GetTimeInfo()->m_bPositionJumped);
    // A cycle whose end is not after its start is no cycle.
    t.cycleEndPos = 0.0;
    kriel->ProcessTimeInfo(kBlock);
    EXPECT_FALSE(kriel->GetTimeInfo()->m_bCycleActive);
}

TEST_F(AudioBlock, EventsCutTheBlockWithoutChangingWhatItRenders)
{
    // Two instruments play the same hits; one also gets controllers that
    // nothing is bound to at frames 0 and 100, so its block runs as [0, 100)
    // and [100, 256).
    for (int i = 0; i < 2; ++i) {
        // The first instrument comes started from the fixture. The second is only made, then
        // started by hand at the same rate and block size and given a copy of the first host's
        // time info, so both run under the same tempo and transport.
        ASSERT_NE(nullptr, i == 0 ? MakeStarted() : Make());
        if (i == 1) {
            Host(1).Start(kRate, kBlock);
            Host(1).TimeInfo() = Host(0).TimeInfo();
        }
    }
    // The same noise in both.
    for (size_t i = 0; i < 2; ++i)
        FixSeeds(static_cast<Kriel*>(static_cast<AudioEffect*>(Host(i).Effect()->object)));
    // Frame 300 falls in the second block of 256, at its frame 44, so the hits are spread over two
    // blocks.
    std::vector<TestHost::MidiEvent> hits = {Midi(120, 0x90, 36, 100), Midi(300, 0x90, 38, 90)};
    std::vector<TestHost::MidiEvent> cut = hits;
    // Put in front of the hits so that the list stays in frame order: 0, 100, 120, 300.
    cut.insert(cut.begin(), Midi(0, 0xB0, 3, 10));
    cut.insert(cut.begin() + 1, Midi(100, 0xB0, 3, 20));
    Host(0).Render(kBlock * 16, hits);
    Host(1).Render(kBlock * 16, cut);
    double largest = 0.0;
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < Host(0).Output(c).size(); ++i)
            largest = std::max(largest, std::fabs(static_cast<double>(Host(0).Output(c)[i]) - Host(1).Output(c)[i]));
    EXPECT_LT(largest, 1e-6);
    // Two silent outputs would also agree, so the level shows that the hits were really played.
    EXPECT_GT(Rms(0), 1e-3);
}

TEST_F(AudioBlock, ALockedSynthIsSilentButHostParametersStillReachTheBindings)
{
    Kriel* kriel = MakeStarted();
    Send(kriel, MessageType::e_lockSynthThread);
    Block();
    ASSERT_TRUE(kriel->IsSynthLocked());
    int channel = 0;
    // Takes whatever was last reported, so the 5 read below can only come from the setParameter
    // call that follows.
    kriel->GetLastMIDICCDetails(channel);
    Host().Effect()->setParameter(Host().Effect(), 5, 0.5f);
    // A hit at full velocity shares the block with the parameter, so the silence comes from the
    // lock and not from a lack of notes.
    Block(kBlock, {Midi(0, 0x90, 36, 127)});
    EXPECT_EQ(0.0, Rms(0));
    EXPECT_EQ(5, kriel->GetLastMIDICCDetails(channel));
    // A host parameter is reported through the same call as a controller: its index is the result
    // and the channel is 20, beyond the sixteen MIDI channels.
    EXPECT_EQ(20, channel);
    EXPECT_EQ(-1, kriel->GetLastMIDICCDetails(channel)) << "reported once";
    EXPECT_EQ(-1, channel);
    EXPECT_FALSE(kriel->IsHostParameterDirty(5));

    // The editor side delivers the unlock itself.
    Send(kriel, MessageType::e_unlockSynthThread);
    // No block is rendered here; handling the queue is enough to lift the lock.
    kriel->ProcessMessages();
    EXPECT_FALSE(kriel->IsSynthLocked());
    Block(kBlock * 8, {Midi(0, 0x90, 36, 127)});
    EXPECT_GT(Rms(0), 1e-3);
}

TEST_F(AudioBlock, MasterEffectsFollowOnlyTheGlobalSourcesWithALimitedMix)
{
    Kriel* kriel = MakeStarted();
    Effect* effect = kriel->GetMutableMasterChannel()->GetEffectChain().GetEffect(0);
    ASSERT_NE(nullptr, effect);
    effect->SetEffectType(static_cast<Effect::EEffectType>(1), kriel->GetSongInfo(), false);
    // Makes sure the type was accepted, since the mix checks below need an effect in the slot.
    ASSERT_NE(0u, static_cast<unsigned>(effect->GetEffectType()));
    effect->SetMix(0.8f, ModulationSources::EModulationSources(0));
    // On top of the fixed 0.8, source 15 adds 0.5 times its signal. The test writes that signal
    // into temporary buffer 6, the one the master channel reads for it.
    effect->SetMix(0.5f, ModulationSources::EModulationSources(15));
    std::fill(kriel->GetTemporaryAudioBuffer(6), kriel->GetTemporaryAudioBuffer(6) + kBlock, 0.0f);
    kriel->GetTemporaryAudioBuffer(6)[17] = 1.0f;
    float* outputs[TestHost::kNumberOfOutputs] = {};
    kriel->ProcessMasterChannel(outputs, kBlock);
    // The single sample of 1.0 is the block's maximum: 0.8 + 0.5 * 1.0 = 1.3, limited to 1.0.
    EXPECT_FLOAT_EQ(1.0f, effect->GetTargetMix());
    kriel->GetTemporaryAudioBuffer(6)[17] = -0.5f;
    kriel->ProcessMasterChannel(outputs, kBlock);
    // The other samples are 0, so the maximum is 0 and the mix stays 0.8. Using the sample itself
    // would give 0.55, and its magnitude would give 1.05, limited to 1.0.
    EXPECT_FLOAT_EQ(0.8f, effect->GetTargetMix()) << "the block's maximum, 0 here";
}

TEST_F(AudioBlock, TheExportBracketSavesAndRestoresThePlaybackState)
{
    Kriel* kriel = MakeStarted();
    // Each setting up to the position is moved away from its default, so a restore that merely
    // reset the instrument would be noticed.
    kriel->SetEngineMuteStatus(1, true);
    kriel->SetEngineSoloStatus(6, true);
    kriel->GetEngine(2)->GetEngineState().SetCurrentPattern(4);
    Send(kriel, MessageType::e_toggleMetronome, -1, -1, SValue(true));
    Send(kriel, MessageType::e_setCurrentTime, -1, -1, SValue(12.0f));
    kriel->ProcessMessages();

    // Prepares an export of engine 3 alone: the other engines are muted with their gates closed
    // and the solo on engine 6 is lifted, while the selected patterns stay as they are.
    kriel->PreExportSaveState(false, 3);
    for (int e = 0; e < Kriel::kNumberOfEngines; ++e) {
        EXPECT_EQ(e == 3, kriel->GetEngine(e)->GetEngineState().IsGateEnabled()) << e;
        EXPECT_EQ(e != 3, kriel->GetEngine(e)->IsMuted()) << e;
        EXPECT_FALSE(kriel->GetEngine(e)->IsSoloed()) << e;
    }
    EXPECT_EQ(4, kriel->GetEngine(2)->GetEngineState().GetCurrentPattern());
    EXPECT_TRUE(kriel->IsTransportRunning());
    EXPECT_EQ(0.0, kriel->GetTimeInfo()->m_dSongPosition);
    EXPECT_TRUE(kriel->GetMetronome()->IsMuted());
    // Moves the song on from 0, so the 12.0 expected afterwards has to come from the saved state.
    Block(kBlock * 4);

    kriel->PostExportRestoreState();
    for (int e = 0; e < Kriel::kNumberOfEngines; ++e) {
        EXPECT_EQ(e == 1, kriel->GetEngine(e)->IsMuted()) << e;
        EXPECT_EQ(e == 6, kriel->GetEngine(e)->IsSoloed()) << e;
    }
    EXPECT_FALSE(kriel->IsTransportRunning());
    EXPECT_EQ(12.0, kriel->GetTimeInfo()->m_dSongPosition);
    EXPECT_FALSE(kriel->GetMetronome()->IsMuted());
}

TEST_F(AudioBlock, AThousandBusyBlocksAllocateFreeAndMakeNothing)
{
    Kriel* kriel = MakeStarted();
    ASSERT_NE(nullptr, kriel);
    // A host parameter bound to the metronome level, steps to play, MIDI out on.
    {
        VObjectRef<Binding> binding(new Binding(), true);
        VObjectRef<Message> prototype(new Message(), true);
        prototype->SetMessageType(MessageType::e_setMetronomeLevel);
        binding->SetMessagePrototype(prototype.Get());
        // Stuffer and popper must name the same value slot: one writes the parameter's value into
        // the message, the other reads it back when an edit is echoed to the host.
        binding->SetMessageStuffer(&Binding::StuffToValue0);
        binding->SetMessagePopper(&Binding::GetValueFromValue0);
        kriel->GetBindingMap()->AddHostBinding(5, *binding);
    }
    for (unsigned e = 0; e < 4; ++e)
        SetSteps(kriel, e, 0, 2 + e);
    Send(kriel, MessageType::e_toggleMetronome, -1, -1, SValue(true));
    Block(kBlock * 4);
    Tick();

    // The violation count is not reset here, so the test compares it with its value before the
    // loop.
    const unsigned violations = VObject::ForbiddenThreadViolationCount();
    long allocations = 0;
    long frees = 0;
    for (int b = 0; b < 1000; ++b) {
        // The host plays from block 0, stops at 250, plays again from 500 and stops at 750.
        if (b % 250 == 0)
            SetHostPlaying(b % 500 == 0);
        if (b % 100 == 0)
            Host().TimeInfo().tempo = b % 200 == 0 ? 97.0 : 131.0;
        Host().Effect()->setParameter(Host().Effect(), 5, static_cast<float>(b % 10) / 10.0f);
        // Seven is odd, so successive rounds have even and odd b in turn and note repeat switches
        // on at 0, off at 7, on at 14.
        if (b % 7 == 0) {
            Send(kriel, MessageType::e_setMetronomeLevel, -1, -1, SValue(0.5f));
            Send(kriel, MessageType::e_grabRetroRecording);
            Send(kriel, MessageType::e_setNoteRepeatState, 1, -1, SValue(b % 2 == 0));
        }
        if (b % 333 == 0)
            Send(kriel, MessageType::e_togglePlayback);
        // Built before the block is rendered. The frames are not in ascending order throughout:
        // for b = 3 they are 3, 21 and 15.
        std::vector<TestHost::MidiEvent> events;
        if (b % 3 == 0)
            events = {Midi(b % kBlock, 0x90, static_cast<unsigned char>(36 + b % 8), 100),
                      Midi((b * 7) % kBlock, 0xB0, 7, static_cast<unsigned char>(b % 128)),
                      Midi((b * 5) % kBlock, 0x80, static_cast<unsigned char>(36 + b % 8), 0)};
        Block(kBlock, events);
        allocations += Host().AudioAllocations();
        frees += Host().AudioFrees();
        // The editor side gets its turn only every tenth block, so messages pile up in between as
        // they would behind a slow editor.
        if (b % 10 == 0)
            Tick();
    }
    EXPECT_EQ(violations, VObject::ForbiddenThreadViolationCount());
    if (brontel::test::AllocationCounter::IsAvailable()) {
        EXPECT_EQ(0, allocations);
        EXPECT_EQ(0, frees);
    }
    // Doing nothing also allocates nothing. Counting the host calls shows that the echo and MIDI
    // output paths were really taken.
    size_t automations = 0;
    size_t events = 0;
    for (const TestHost::Call& call : Host().Calls()) {
        automations += call.opcode == audioMasterAutomate ? 1 : 0;
        events += call.opcode == audioMasterProcessEvents ? 1 : 0;
    }
    EXPECT_GT(automations, 0u) << "edits echoed to the host";
    EXPECT_GT(events, 0u) << "MIDI went out";
}

TEST_F(AudioBlock, AHostTempoChangeLetsAMasterDelayRingOnAtTheNewTempo)
{
    Kriel* kriel = MakeStarted();
    Effect* delay = kriel->GetMutableMasterChannel()->GetEffectChain().GetEffect(0);
    ASSERT_NE(nullptr, delay);
    delay->SetEffectType(Effect::e_delay, kriel->GetSongInfo(), false);
    delay->SetMix(1.0f, ModulationSources::EModulationSources(0));
    delay->SetActive(true);
    delay->PushActiveStatus(true);
    // The delay is switched on and its parameters are pushed before the first block, so the hit
    // already passes through it.
    delay->PushAllParameterValues();
    Block(kBlock * 8, {Midi(0, 0x90, 36, 127)});
    ASSERT_GT(Rms(0), 1e-3) << "the hit plays";
    Drain(kriel);
    // The drum stops; only the echoes are left when the tempo changes.
    kriel->GetTheVoiceManager()->KillAllVoices();
    Host().TimeInfo().tempo = 60.0;
    Block(static_cast<int>(kRate));
    EXPECT_EQ(1u, CountOf(Drain(kriel), MessageType::e_updateSetTempo));
    // 60 beats a minute make 60 / 60 = 1 second a beat, up from 0.5 at 120.
    EXPECT_FLOAT_EQ(1.0f, kriel->GetConstSongInfo().m_secondsPerBeat) << "what the delay reads for its time";
    EXPECT_GT(Rms(0), 1e-4) << "the echoes carry on (without the delay nothing is left)";
    EXPECT_TRUE(AllFinite(0));
}

TEST_F(AudioBlock, AnOfflineRenderDeliversEditorMessagesOnlyInPlaceOfTheEditorPass)
{
    Kriel* kriel = MakeStarted();
    Tick();
    Host().SetProcessLevel(kVstProcessLevelOffline);
    Send(kriel, MessageType::e_setTempo, -1, -1, SValue(100.0f));
    Block();
    EXPECT_EQ(0, kriel->GetMessagePort()->GetEditorQueue()->UsedCount()) << "delivered by the audio thread";

    // While the editor side's pass runs, the audio thread leaves the messages to it.
    ASSERT_TRUE(kriel->TryClaimEditorPass());
    Send(kriel, MessageType::e_setTempo, -1, -1, SValue(101.0f));
    Block();
    EXPECT_GT(kriel->GetMessagePort()->GetEditorQueue()->UsedCount(), 0);
    kriel->ReleaseEditorPass();
    // With the claim given back, an ordinary pass can take the pass again and empty the queue.
    Tick();
    EXPECT_EQ(0, kriel->GetMessagePort()->GetEditorQueue()->UsedCount());
}

TEST_F(AudioBlock, ABlockLongerThanTheBlockSizeRendersInPiecesWithItsEvents)
{
    // One host hands over 1024 frames at once after setting 256; the other
    // keeps to 256. Both hear the same hits.
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_NE(nullptr, i == 0 ? MakeStarted() : Make());
        if (i == 1) {
            Host(1).Start(kRate, kBlock);
            Host(1).TimeInfo() = Host(0).TimeInfo();
        }
        // The object pointer is untyped, so it is first cast back to AudioEffect and only then
        // down to Kriel. Equal seeds make the two noise parts comparable sample by sample.
        FixSeeds(static_cast<Kriel*>(static_cast<AudioEffect*>(Host(i).Effect()->object)));
    }
    // With pieces of 256 frames, 100 lies in the first and 700 in the third, at its frame 188. An
    // event kept at its offset from the start of the long block would sound at the wrong place.
    const std::vector<TestHost::MidiEvent> hits = {Midi(100, 0x90, 36, 100), Midi(700, 0x90, 38, 90)};
    Host(0).Render(kBlock * 16, hits);
    Host(1).Start(kRate, kBlock * 4);
    // Tells the instrument 256 while the host goes on handing over 1024, so the instrument has to
    // cut the block itself.
    Host(1).Dispatch(effSetBlockSize, 0, kBlock);
    Host(1).Render(kBlock * 16, hits);
    ASSERT_EQ(Host(0).Output(0).size(), Host(1).Output(0).size());
    double largest = 0.0;
    for (size_t i = 0; i < Host(0).Output(0).size(); ++i)
        largest = std::max(largest, std::fabs(static_cast<double>(Host(0).Output(0)[i]) - Host(1).Output(0)[i]));
    EXPECT_LT(largest, 1e-6);
    EXPECT_GT(Rms(0), 1e-3);
}

} // namespace BlockTests_
