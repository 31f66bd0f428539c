// The synth side's dispatch and its global, selection, recording and
// transport messages, as the editor posts them and the block handles them.

#include "PlayingFixture.h"

#include "AllocationCounter.h"

#include "core/FixedString.h"
#include "core/HandOverMessages.h"

#include "editor/Binding.h"
#include "editor/BindingMap.h"

#include "effects/Convertor.h"

#include "model/GraphEngine.h"
#include "model/StepPattern.h"
#include "model/Track.h"
#include "model/VoiceManager.h"

#include "VFoundation/VLog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace DispatchTests_ {

using brontel::test::PlayingFixture;
using brontel::test::TestHost;

namespace {

// Helpers for messages that reach bindings, the host or all engines at once. State and PatternOf
// number the engines first and the graph engines after them, so one loop can cover both kinds.
class Dispatch : public PlayingFixture
{
protected:
    // A host binding of parameter 5 whose prototype is the given type with
    // all indices -1; its value is value 0.
    static void BindHostParameter(Kriel* kriel, MessageType::EMessageType type)
    {
        VObjectRef<Binding> binding(new Binding(), true);
        VObjectRef<Message> prototype(new Message(), true);
        prototype->SetMessageType(type);
        binding->SetMessagePrototype(prototype.Get());
        binding->SetMessageStuffer(&Binding::StuffToValue0);
        binding->SetMessagePopper(&Binding::GetValueFromValue0);
        // Any name but "None" will do, since the reset test reads "None" as the sign that the
        // binding is gone.
        binding->SetName("Bound");
        kriel->GetBindingMap()->AddHostBinding(5, *binding);
    }

    size_t AutomationCallsOf(VstInt32 index)
    {
        // Counts over all calls recorded since the last ClearCalls, so tests that do not clear in
        // between must expect running totals.
        size_t n = 0;
        for (const TestHost::Call& call : Host().Calls())
            n += call.opcode == audioMasterAutomate && call.index == index ? 1 : 0;
        return n;
    }

    static EngineState& State(Kriel* kriel, int index)
    {
        // Indices from kNumberOfEngines on name graph engines: kNumberOfEngines itself is graph
        // engine 0, the next one graph engine 1.
        return index < Kriel::kNumberOfEngines
                   ? kriel->GetEngine(index)->GetEngineState()
                   : kriel->GetGraphEngine(index - Kriel::kNumberOfEngines)->GetEngineState();
    }

    static StepPattern* PatternOf(Kriel* kriel, int index, int slot)
    {
        // The same numbering as State. The slot is cast to unsigned, so it must not be negative.
        return index < Kriel::kNumberOfEngines
                   ? kriel->GetEngine(index)->GetPattern(static_cast<unsigned>(slot))
                   : kriel->GetGraphEngine(index - Kriel::kNumberOfEngines)->GetPattern(static_cast<unsigned>(slot));
    }
};

} // namespace

TEST_F(Dispatch, EveryPlainMessageReachesTheHostAutomationStepAndAllocationsOfTracksNothing)
{
    Kriel* kriel = MakeStarted();
    ASSERT_NE(nullptr, kriel);
    BindHostParameter(kriel, MessageType::e_setMetronomeLevel);
    // The counts below start from zero, whatever calls starting up and binding caused.
    Host().ClearCalls();

    // A family message: handled, then echoed to the host as automation.
    Send(kriel, MessageType::e_setMetronomeLevel, -1, -1, SValue(0.25f));
    kriel->ProcessMessages();
    EXPECT_FLOAT_EQ(0.25f, kriel->GetMetronome()->GetGain());
    EXPECT_EQ(1u, AutomationCallsOf(5));
    // The host reads back the value it was told, so its display and the instrument agree.
    EXPECT_FLOAT_EQ(0.25f, kriel->getParameter(5));

    // The same value from a binding is not echoed back.
    Message* fromBinding = kriel->GetMessagePort()->GetMessage(Message::TheClass());
    // Messages come from a pool that can run empty, in which case there is none to fill in.
    ASSERT_NE(nullptr, fromBinding);
    fromBinding->SetMessageType(MessageType::e_setMetronomeLevel);
    fromBinding->GetValue0() = SValue(0.5f);
    // This mark breaks a loop: a host parameter becomes a message through its binding, and echoing
    // that message would send the host its own change again. The gain follows the value but the
    // count stays at 1.
    fromBinding->SetFromBinding(true);
    // Handed straight to the handler and not queued, so the test keeps its reference throughout
    // and releases it itself.
    kriel->HandleMessage(fromBinding);
    fromBinding->Release();
    EXPECT_EQ(1u, AutomationCallsOf(5));

    // Types 226 and above have no family but still reach the step.
    BindHostParameter(kriel, MessageType::e_updateAll);
    // All four are sent with the same value, but parameter 5 is now bound to e_updateAll, so only
    // the last one adds a call and the total goes from 1 to 2.
    for (MessageType::EMessageType type : {MessageType::e_noMessage, MessageType::e_voiceStarted,
                                           MessageType::e_previewVoice, MessageType::e_updateAll}) {
        Send(kriel, type, -1, -1, SValue(0.75f));
        kriel->ProcessMessages();
    }
    EXPECT_EQ(1u + 1u, AutomationCallsOf(5)) << "only the bound type 226 is echoed";

    // A track allocation posted to the synth is not handled and not echoed.
    TrackAllocationMessage* track = kriel->GetMessagePort()->GetMessageOfClass<TrackAllocationMessage>();
    ASSERT_NE(nullptr, track);
    // Given the very type that is bound, so only the class of the message can be what keeps it
    // from being echoed.
    track->SetMessageType(MessageType::e_updateAll);
    kriel->HandleMessage(track);
    track->Release();
    EXPECT_EQ(2u, AutomationCallsOf(5));
}

TEST_F(Dispatch, PatternChangesPostOneNoticePerBlockAndACheckpointFollowsEverythingBeforeIt)
{
    Kriel* kriel = MakeStarted();
    Block();
    // Empties the editor queue, so the single pattern notice counted below comes from the two
    // grabs.
    Drain(kriel);
    for (int i = 0; i < 2; ++i)
        Send(kriel, MessageType::e_grabRetroRecording);
    Send(kriel, MessageType::e_setTempo, -1, -1, SValue(133.0f));
    Send(kriel, MessageType::e_undoRedoCheckpoint);
    Block();
    std::vector<Posted> posts = Drain(kriel);
    EXPECT_EQ(1u, CountOf(posts, MessageType::e_updatePattern));
    ASSERT_FALSE(posts.empty());
    // Both positions start at the size of the list, which means not found; the assertions after
    // the loop rule that out before the two are compared.
    size_t tempo = posts.size();
    size_t complete = posts.size();
    for (size_t i = 0; i < posts.size(); ++i) {
        // The value is checked as well as the type, so that only the reply to this test's own
        // tempo counts.
        if (posts[i].type == MessageType::e_updateSetTempo && posts[i].value0 == 133.0f)
            tempo = i;
        if (posts[i].type == MessageType::e_undoRedoComplete)
            complete = i;
    }
    ASSERT_LT(tempo, posts.size());
    ASSERT_LT(complete, posts.size());
    EXPECT_LT(tempo, complete) << "the checkpoint is answered after what came before it";

    // One grab is enough here: the notice held back within a block must be free again in the next
    // one.
    Send(kriel, MessageType::e_grabRetroRecording);
    Block();
    EXPECT_EQ(1u, CountOf(Drain(kriel), MessageType::e_updatePattern)) << "a new block, a new notice";
}

TEST_F(Dispatch, TempoIsStoredOnlyWhenFiniteAndAboveZero)
{
    Kriel* kriel = MakeStarted();
    struct Case
    {
        float sent;
        double stored;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The rows run in order. 140, 1000 and 5 are stored, though the last two lie outside the range
    // accepted from the host. Zero, negative, NaN and infinite values are refused, so the five
    // rows after 5.0 all expect 5.0.
    const Case cases[] = {{140.0f, 140.0},     {1000.0f, 1000.0}, {5.0f, 5.0},  {0.0f, 5.0},
                          {-1.0f, 5.0},        {std::nanf(""), 5.0}, {inf, 5.0}, {-inf, 5.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        Send(kriel, MessageType::e_setTempo, -1, -1, SValue(c.sent));
        kriel->ProcessMessages();
        const TimeInfo& t = *kriel->GetTimeInfo();
        EXPECT_EQ(c.stored, t.m_dTempo);
        EXPECT_EQ(c.stored, t.m_dLastTempo);
        // The inverse is kept beside the tempo and must change with it. A tempo of 0 would leave
        // it without a finite value.
        EXPECT_DOUBLE_EQ(1.0 / c.stored, t.m_dInverseTempo);
        EXPECT_FLOAT_EQ(static_cast<float>(c.stored), kriel->GetConstSongInfo().m_bpm);
        const std::vector<Posted> posts = Drain(kriel);
        // A refused tempo is answered too, with the one still in force, so an editor that already
        // shows the refused number is put right.
        ASSERT_EQ(1u, CountOf(posts, MessageType::e_updateSetTempo));
        EXPECT_FLOAT_EQ(static_cast<float>(c.stored), posts.back().value0) << "the reply reports the tempo in force";
    }
}

TEST_F(Dispatch, PerEngineModesAndOutOfRangeIndices)
{
    Kriel* kriel = MakeStarted();
    const EngineState& state = kriel->GetEngine(2)->GetEngineState();
    // The level is scaled by 127 and cut off, not rounded: 0.5 * 127 = 63.5 gives 63.
    for (auto c : {std::pair<float, int>{0.5f, 63}, {1.0f, 127}, {0.0f, 0}}) {
        Send(kriel, MessageType::e_setFullLevelLevel, 2, -1, SValue(c.first));
        kriel->ProcessMessages();
        EXPECT_EQ(c.second, state.GetFullLevelVelocity()) << c.first;
    }
    Send(kriel, MessageType::e_setNoteRepeatState, 2, -1, SValue(true));
    // This index stands for the engine currently selected, which is engine 0 as nothing else has
    // been chosen.
    Send(kriel, MessageType::e_setNoteEraseState, Kriel::kCurrentIndexAlternative, -1, SValue(true));
    kriel->ProcessMessages();
    EXPECT_TRUE(state.IsNoteRepeatEnabled());
    EXPECT_TRUE(kriel->GetEngine(0)->GetEngineState().IsNoteEraseEnabled());

    // Indices that name nothing change nothing.
    Drain(kriel);
    // The indices lie below zero, just past the end (8 for an engine, 4 for a graph engine) or
    // further out. None may be clamped or wrapped to a valid one.
    Send(kriel, MessageType::e_selectEngine, 9);
    Send(kriel, MessageType::e_selectEngine, -1);
    Send(kriel, MessageType::e_selectPattern, 0, 30);
    Send(kriel, MessageType::e_setFullLevelLevel, 8, -1, SValue(0.25f));
    Send(kriel, MessageType::e_playSound, 12, -1, SValue(100), SValue(0.0f));
    Send(kriel, MessageType::e_setGraphStepLength, 4, 0, SValue(3));
    Send(kriel, MessageType::e_setGraphEngineSlewAmount, -2, -1, SValue(0.5f));
    kriel->ProcessMessages();
    EXPECT_EQ(0, kriel->GetCurrentEngineIndex());
    EXPECT_EQ(0, kriel->GetCurrentPatternIndexOfCurrentEngine());
    // Sound 12 must not be folded into the eight engines, where it would land on 12 - 8 = 4.
    EXPECT_FALSE(kriel->IsVoicePlayingOnEngine(4));
    EXPECT_EQ(0u, CountOf(Drain(kriel), MessageType::e_updateSelectedEngineChanged));

    StepRecordMessage* record = kriel->GetMessagePort()->GetMessageOfClass<StepRecordMessage>();
    ASSERT_NE(nullptr, record);
    // Recording is on, so the steps below cannot be refused merely because it is off.
    Send(kriel, MessageType::e_toggleRecord, -1, -1, SValue(true));
    kriel->ProcessMessages();
    // Each row holds engine, pattern and step. One of the three is out of range each time while
    // the other two are valid, so each check is tried by itself.
    for (auto indices : {std::array<int, 3>{8, 0, 0}, {0, 24, 0}, {0, 0, 40}, {-1, 0, 0}, {0, 0, -1}}) {
        // The same message is filled in again for each row, which works because the test holds its
        // reference until the last use.
        record->SetIndicies(indices[0], 0, -1, indices[1], 0, indices[2]);
        record->GetStep().SetStepOn();
        kriel->HandleMessage(record);
    }
    EXPECT_EQ(0u, CountOf(Drain(kriel), MessageType::e_updatePattern));
    // A real one is written, and a copy goes to the editor.
    record->SetIndicies(1, 0, -1, 3, 0, 5);
    kriel->HandleMessage(record);
    record->Release();
    const std::vector<Posted> posts = Drain(kriel);
    EXPECT_EQ(1u, CountOf(posts, MessageType::e_updatePattern));
    // GetStep takes step, pattern, engine, the reverse of the order in the rows above.
    EXPECT_TRUE(kriel->GetStep(5, 3, 1)->IsStepOn());
}

TEST_F(Dispatch, ResetPostsItsTenNotificationsInOrder)
{
    Kriel* kriel = MakeStarted();
    BindHostParameter(kriel, MessageType::e_setMetronomeLevel);
    // The tempo, the metronome and the binding are moved away from their defaults, so that the
    // reset has something to undo.
    Send(kriel, MessageType::e_setTempo, -1, -1, SValue(90.0f));
    Send(kriel, MessageType::e_toggleMetronome, -1, -1, SValue(true));
    Block();
    Drain(kriel);
    Send(kriel, MessageType::e_resetKriel);
    kriel->ProcessMessages();
    std::vector<MessageType::EMessageType> types = Types(Drain(kriel));
    const std::vector<MessageType::EMessageType> reset = {
        MessageType::e_updateMetronomeLevel,       MessageType::e_updateAll,
        MessageType::e_updateMetronomeButtonState, MessageType::e_updateQuantizeButtonState,
        MessageType::e_updateMasterGain,           MessageType::e_updatePlayButtonState,
        MessageType::e_updatePatternPosition,      MessageType::e_updateRecordButtonState,
        MessageType::e_updateSetTempo,             MessageType::e_updateBindingChanged};
    // Only the last ten posts are compared, since others may come before them. The size check must
    // come first, or the iterator below would point before the beginning.
    ASSERT_GE(types.size(), reset.size());
    EXPECT_EQ(reset, std::vector<MessageType::EMessageType>(types.end() - static_cast<long>(reset.size()), types.end()));
    const TimeInfo& t = *kriel->GetTimeInfo();
    // Back from the 90 set above to the default.
    EXPECT_EQ(120.0, t.m_dTempo);
    EXPECT_FALSE(t.m_bPlaying);
    EXPECT_FALSE(t.m_bRecord);
    EXPECT_TRUE(kriel->GetMetronome()->IsMuted());
    EXPECT_FLOAT_EQ(Convertor::kConvertorGainBase, kriel->GetMetronome()->GetGain());
    EXPECT_EQ(0.0, t.m_dSongPosition);
    char name[64] = {};
    kriel->getParameterName(5, name);
    EXPECT_STREQ("None", name) << "no bindings left";
}

TEST_F(Dispatch, OptionsMessagesStoreTheirFlags)
{
    Kriel* kriel = MakeStarted();
    // The values are, in order, pad selection following MIDI, forced layers falling through and
    // sending active sensing.
    Send(kriel, MessageType::e_registryOptionsChanged, -1, -1, SValue(false), SValue(true), SValue(false));
    Send(kriel, MessageType::e_registryMIDIOptionsChanged, -1, -1, SValue(false), SValue(true));
    kriel->ProcessMessages();
    EXPECT_FALSE(kriel->IsPadSelectionFollowingMIDI());
    EXPECT_TRUE(kriel->GetTheVoiceManager()->GetForcedLayersFallThrough());
    EXPECT_FALSE(kriel->GetSendActiveSensing());
    // Both start as the opposite of what is expected, so a call that left them untouched would
    // fail.
    bool notes = true;
    bool controllers = false;
    kriel->GetMIDISendOptions(notes, controllers);
    EXPECT_FALSE(notes);
    EXPECT_TRUE(controllers);
    // All three are turned round, so each flag is seen both set and cleared.
    Send(kriel, MessageType::e_registryOptionsChanged, -1, -1, SValue(true), SValue(false), SValue(true));
    kriel->ProcessMessages();
    EXPECT_TRUE(kriel->IsPadSelectionFollowingMIDI());
    EXPECT_FALSE(kriel->GetTheVoiceManager()->GetForcedLayersFallThrough());
    EXPECT_TRUE(kriel->GetSendActiveSensing());
}

TEST_F(Dispatch, SyncModesGateTheSlotsOfAllTwelveEngines)
{
    Kriel* kriel = MakeStarted();
    const int slot = 2;
    // Eight engines and four graph engines, twelve in all.
    const int all = Kriel::kNumberOfEngines + Kriel::kNumberOfGraphEngines;
    // The message names engine 0, yet the slot is taken up by all twelve, as the loop checks.
    Send(kriel, MessageType::e_selectPattern, 0, slot);
    kriel->ProcessMessages();
    for (int e = 0; e < all; ++e)
        EXPECT_TRUE(State(kriel, e).IsGateEnabled()) << "a Slave slot selected is open " << e;

    // Stopping a Slave slot changes nothing.
    Send(kriel, MessageType::e_stopPattern, 0, slot, SValue(false));
    kriel->ProcessMessages();
    for (int e = 0; e < all; ++e)
        EXPECT_TRUE(State(kriel, e).IsGateEnabled()) << e;

    // Slave to Gate closes every unlocked engine's gate; a locked pattern keeps its mode.
    PatternOf(kriel, 3, slot)->SetLockState(true);
    Send(kriel, MessageType::e_setPatternSyncMode, 0, slot, SValue(StepPattern::e_syncGateRestart));
    kriel->ProcessMessages();
    for (int e = 0; e < all; ++e) {
        // Engine 3, whose pattern is locked, stays Slave and keeps its gate open. It serves as the
        // exception in all the checks from here on.
        EXPECT_EQ(e == 3 ? StepPattern::e_syncSlave : StepPattern::e_syncGateRestart,
                  PatternOf(kriel, e, slot)->GetSyncMode())
            << e;
        EXPECT_EQ(e == 3, State(kriel, e).IsGateEnabled()) << e;
    }

    // Starting a Gate restart slot opens the gates at step 0; stopping closes them.
    for (int e = 0; e < all; ++e)
        State(kriel, e).SetCurrentStep(7);
    // The second value asks for no phase resync; it is cast because message values carry floats.
    Send(kriel, MessageType::e_startPattern, 0, slot, SValue(false), SValue(static_cast<float>(EngineState::kNoPhaseResync)));
    kriel->ProcessMessages();
    for (int e = 0; e < all; ++e) {
        EXPECT_TRUE(State(kriel, e).IsGateEnabled()) << e;
        // Step 7 was set everywhere beforehand, so a restart shows as 0. The locked Slave pattern
        // has no gate to start and stays at 7.
        EXPECT_EQ(e == 3 ? 7 : 0, State(kriel, e).GetCurrentStep()) << e;
    }
    Send(kriel, MessageType::e_stopPattern, 0, slot, SValue(false));
    kriel->ProcessMessages();
    for (int e = 0; e < all; ++e)
        EXPECT_EQ(e == 3, State(kriel, e).IsGateEnabled()) << e;

    // Back to Slave opens them again.
    Send(kriel, MessageType::e_setPatternSyncMode, 0, slot, SValue(StepPattern::e_syncSlave));
    kriel->ProcessMessages();
    // The check has no exception now: the eleven gates just closed are open again and engine 3's
    // was never closed.
    for (int e = 0; e < all; ++e)
        EXPECT_TRUE(State(kriel, e).IsGateEnabled()) << e;
}

TEST_F(Dispatch, PlaySoundSelectsTheEngineOnlyWhenPadSelectionFollowsMIDI)
{
    Kriel* kriel = MakeStarted();
    Drain(kriel);
    Send(kriel, MessageType::e_playSound, 5, -1, SValue(100), SValue(0.0f));
    kriel->ProcessMessages();
    EXPECT_TRUE(kriel->IsVoicePlayingOnEngine(5));
    // Pad selection follows MIDI until told otherwise, so the played engine becomes the selected
    // one.
    EXPECT_EQ(5, kriel->GetCurrentEngineIndex());
    std::vector<Posted> posts = Drain(kriel);
    ASSERT_EQ(1u, CountOf(posts, MessageType::e_updateSelectedEngineChanged));

    // An audition from the editor plays without selecting.
    Send(kriel, MessageType::e_playSound, 3, -1, SValue(100), SValue(0.0f), SValue(true));
    kriel->ProcessMessages();
    EXPECT_TRUE(kriel->IsVoicePlayingOnEngine(3));
    EXPECT_EQ(5, kriel->GetCurrentEngineIndex());
    EXPECT_EQ(0u, CountOf(Drain(kriel), MessageType::e_updateSelectedEngineChanged));

    // Only the first value matters here: it turns off the following of MIDI. The next sound is not
    // marked as an audition, so that setting alone keeps the selection on 5.
    Send(kriel, MessageType::e_registryOptionsChanged, -1, -1, SValue(false), SValue(false), SValue(true));
    Send(kriel, MessageType::e_playSound, 6, -1, SValue(100), SValue(0.0f));
    kriel->ProcessMessages();
    EXPECT_TRUE(kriel->IsVoicePlayingOnEngine(6));
    EXPECT_EQ(5, kriel->GetCurrentEngineIndex());
    EXPECT_EQ(0u, CountOf(Drain(kriel), MessageType::e_updateSelectedEngineChanged));
}

// A played sound's frame offset comes from the message: one that names no
// frame of this block or a later one plays at the block's start, as 0 does.
TEST_F(Dispatch, PlaySoundWithAnOffsetThatNamesNoFrameStartsAtTheBlocksStart)
{
    // Comes before the first Make, so all the instruments are created under the same setting.
    UseBuildTreeFactory();
    // The first entry is the reference the others are compared with.
    const float offsets[] = {0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), -64.0f};
    std::vector<std::vector<float>> outputs;
    for (size_t i = 0; i < sizeof offsets / sizeof offsets[0]; ++i) {
        // A fresh instrument for each offset, so no tail or generator state carries over from one
        // to the next.
        Kriel* kriel = Make();
        ASSERT_NE(nullptr, kriel);
        Host(i).StartAt120Bpm(kRate, kBlock);
        // Seeded, so that every instance renders the same noise.
        Host(i).Dispatch(effVendorSpecific, VstFourCharCode('O', 'V', 'D', 'L'), VstFourCharCode('S', 'e', 'e', 'd'),
                         reinterpret_cast<void*>(static_cast<uintptr_t>(7)));
        // The values are velocity, frame offset and the audition mark.
        Send(kriel, MessageType::e_playSound, 0, -1, SValue(100), SValue(offsets[i]), SValue(true));
        Host(i).Render(kBlock);
        EXPECT_TRUE(kriel->IsVoicePlayingOnEngine(0)) << offsets[i];
        outputs.push_back(Host(i).Output(0));
    }
    float peak = 0.0f;
    for (float v : outputs[0])
        peak = std::max(peak, std::fabs(v));
    // Without this, five silent blocks would pass the comparison below.
    ASSERT_GT(peak, 1e-3f) << "the drum sounds in the block";
    // Whole outputs are compared for equality, which the common seed allows; a start even one
    // frame late would show.
    for (size_t i = 1; i < outputs.size(); ++i)
        EXPECT_EQ(outputs[0], outputs[i]) << offsets[i];
}

TEST_F(Dispatch, PlaybackStateTakesTheWantedStateAndTheBlockCarriesItOut)
{
    Kriel* kriel = MakeStarted();
    Block();
    // Asking for the state in force changes nothing.
    Send(kriel, MessageType::e_setPlaybackState, -1, -1, SValue(false));
    Block();
    EXPECT_FALSE(kriel->IsTransportRunning());
    // The request must also leave nothing pending, or a later block would start the transport.
    EXPECT_FALSE(kriel->GetTimeInfo()->m_bStartPending);
    Send(kriel, MessageType::e_setPlaybackState, -1, -1, SValue(true));
    Block();
    EXPECT_TRUE(kriel->IsTransportRunning());
    // The wanted state is named outright, so asking twice is harmless; a toggle in its place would
    // stop playback.
    Send(kriel, MessageType::e_setPlaybackState, -1, -1, SValue(true));
    Block();
    EXPECT_TRUE(kriel->IsTransportRunning()) << "no toggle";
    Send(kriel, MessageType::e_togglePlayback);
    Block();
    EXPECT_FALSE(kriel->IsTransportRunning());

    // The position: moving asks every engine to resync, the same position does not.
    Send(kriel, MessageType::e_setCurrentTime, -1, -1, SValue(8.0f));
    kriel->ProcessMessages();
    EXPECT_TRUE(kriel->GetEngine(0)->GetEngineState().NeedsResync());
    EXPECT_EQ(8.0, kriel->GetTimeInfo()->m_dSongPosition);
    EXPECT_TRUE(kriel->GetTimeInfo()->m_bPositionJumped);
    // No block has run to consume the request, so it is cleared by hand. The second message would
    // have to set it again to be noticed.
    kriel->GetEngine(0)->GetEngineState().SetNeedsResync(false);
    Send(kriel, MessageType::e_setCurrentTime, -1, -1, SValue(8.0f));
    kriel->ProcessMessages();
    EXPECT_FALSE(kriel->GetEngine(0)->GetEngineState().NeedsResync());
}

// Changes asked for faster than blocks carry them out (a double click, a
// second toggle arriving before the block that starts playback): each acts
// on the state already asked for, and the last play button state the editor
// is told is the state the transport ends in.
TEST_F(Dispatch, ChangesAskedForBeforeTheBlockActOnTheStateAlreadyAskedFor)
{
    struct Case
    {
        const char* name;
        bool playingBefore;
        std::vector<std::pair<MessageType::EMessageType, bool>> sent;
        bool playingAfter;
    };
    // The false is only there to fill the pair. Three toggles carrying it end in playback, so it
    // is not read as the wanted state.
    const auto toggle = std::make_pair(MessageType::e_togglePlayback, false);
    const auto play = std::make_pair(MessageType::e_setPlaybackState, true);
    const auto stop = std::make_pair(MessageType::e_setPlaybackState, false);
    // Each row can be followed by hand. Three toggles from stopped ask for play, stop, play and
    // end playing; play then toggle asks for play, stop and ends stopped. Were each toggle to look
    // at the transport itself, which has not moved yet, the second would ask for play again.
    const Case kCases[] = {
        {"two toggles while stopped", false, {toggle, toggle}, false},
        {"three toggles while stopped", false, {toggle, toggle, toggle}, true},
        {"two toggles while playing", true, {toggle, toggle}, true},
        {"toggle then stop while stopped", false, {toggle, stop}, false},
        {"play then toggle while stopped", false, {play, toggle}, false},
        {"stop then play while playing", true, {stop, play}, true},
    };
    Kriel* kriel = MakeStarted();
    ASSERT_NE(nullptr, kriel);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Brings the transport to the row's starting state, whatever the previous row left behind,
        // and the assertion makes sure of it before the changes are sent.
        Send(kriel, MessageType::e_setPlaybackState, -1, -1, SValue(c.playingBefore));
        Block();
        ASSERT_EQ(c.playingBefore, kriel->IsTransportRunning());
        Drain(kriel);
        for (const auto& message : c.sent) {
            Send(kriel, message.first, -1, -1, SValue(message.second));
            // Each message is handled by itself with no block in between, so the later ones meet a
            // request not yet carried out.
            kriel->ProcessMessages();
        }
        Block();
        // The first block carries out the request; the second would bring to light one that was
        // left over.
        Block();
        EXPECT_EQ(c.playingAfter, kriel->IsTransportRunning());
        EXPECT_FALSE(kriel->GetTimeInfo()->m_bStartPending);
        // If nothing is posted, the button still shows the state from before, so that is the
        // starting value.
        bool lastShown = c.playingBefore;
        for (const Posted& p : Drain(kriel))
            if (p.type == MessageType::e_updatePlayButtonState)
                lastShown = p.bool0;
        EXPECT_EQ(c.playingAfter, lastShown);
    }
}

namespace {

// Helpers to run the pool of DeallocationMessages dry and fill it again, so the tests can reach
// the fallbacks for handing objects back.
class HandBack : public PlayingFixture
{
protected:
    // Takes every free DeallocationMessage out of its pool; the caller gives them back.
    static std::vector<Message*> EmptyThePool(Kriel* kriel)
    {
        std::vector<Message*> taken;
        MessagePort::MessageRing* pool = kriel->GetMessagePort()->GetPool(DeallocationMessage::TheClass());
        Message* message = nullptr;
        // Each popped message now belongs to the caller, who has to return it through GiveBack.
        while (pool->Pop(&message))
            taken.push_back(message);
        return taken;
    }

    static void GiveBack(Kriel* kriel, std::vector<Message*>& taken)
    {
        MessagePort::MessageRing* pool = kriel->GetMessagePort()->GetPool(DeallocationMessage::TheClass());
        for (Message* message : taken) {
            // Pushed before it is released, so the pool holds the message before the reference
            // gained by popping is dropped.
            pool->Push(message);
            message->Release();
        }
        taken.clear();
    }
};

} // namespace

TEST_F(HandBack, WithNoMessageOrNoRoomObjectsStillReachTheEditorSideAndTheAudioThreadFreesNothing)
{
    Kriel* kriel = MakeStarted();
    Tick();
    std::vector<Message*> taken = EmptyThePool(kriel);
    // If the pool had been empty from the start, the fallback would not be tied to emptying it
    // here.
    ASSERT_FALSE(taken.empty());

    // No message: false, the caller keeps its reference, and letting go of it
    // (as the audio thread does) frees nothing.
    VObjectRef<VObject> kept(new FixedString("kept"), true);
    VObjectRef<VObject> handed(new FixedString("handed"), true);
    VObject* keptObject = kept.Get();
    {
        // The objects are made before this scope opens, so the counter sees only what handing back
        // and letting go do.
        brontel::test::AllocationCounter counter;
        EXPECT_FALSE(kriel->ReturnVObjectToPool(kept));
        EXPECT_EQ(keptObject, kept.Get());
        // Letting go of the last reference does not destroy the object. It goes to the hand-back
        // ring just as the one passed to HandBackObject does, which is why the ring holds 2 below.
        kept.Exchange(nullptr);
        kriel->HandBackObject(handed);
        EXPECT_EQ(nullptr, handed.Get());
        EXPECT_EQ(0, counter.FreeCount());
    }
    EXPECT_EQ(2, kriel->GetHandBackRingCount());
    Tick();
    EXPECT_EQ(0, kriel->GetHandBackRingCount()) << "the editor side took them and let them go";

    // The ring full too: kept alive and counted.
    std::vector<VObjectRef<VObject>> many;
    std::vector<VObject*> raw;
    // Three more than the ring can take. With the pool still empty there is no other way out for
    // them, so exactly these three are counted as leaks.
    for (unsigned i = 0; i < Kriel::kHandBackRingCapacity + 3; ++i) {
        many.emplace_back(new FixedString("x"), true);
        // The raw pointer is kept because handing back clears the reference, and the test needs
        // the last three again.
        raw.push_back(many.back().Get());
        kriel->HandBackObject(many.back());
    }
    EXPECT_EQ(3u, kriel->GetHandBackLeakCount());
    Tick();
    EXPECT_EQ(0, kriel->GetHandBackRingCount());
    // The test lets go of the three kept alive, which outlive no library shut-down.
    for (size_t i = raw.size() - 3; i < raw.size(); ++i) {
        // The ring took the objects in order, so the three that found it full are the last ones.
        // One reference is left on each, and the release below ends it.
        EXPECT_EQ(1u, raw[i]->RetainCount());
        raw[i]->Release();
    }
    // The next part needs messages in the pool, since it is the queue and not the pool that is
    // full there.
    GiveBack(kriel, taken);

    // A full editor queue: the message waits in the port's orphan ring and the
    // object reaches the editor side with it.
    MessagePort* port = kriel->GetMessagePort();
    int filled = 0;
    // Posts until the port refuses, which fills the editor queue without the test having to know
    // its size.
    while (port->PostMessageToEditor(MessageType::e_updateAll, -1, -1, -1, -1, -1, -1))
        ++filled;
    ASSERT_GT(filled, 0);
    VObjectRef<VObject> late(new FixedString("late"), true);
    // True although the queue is full: the message was accepted and has taken over the object, so
    // the caller's reference is empty.
    EXPECT_TRUE(kriel->ReturnVObjectToPool(late));
    EXPECT_EQ(nullptr, late.Get());
    Tick();
    // A second pass, for what the full queue kept waiting in the orphan ring during the first.
    Tick();
    EXPECT_EQ(0, port->GetOrphanQueue()->UsedCount());
}

TEST_F(HandBack, AudioThreadLogLinesAreWrittenByTheEditorSidesPass)
{
    Kriel* kriel = MakeStarted();
    Tick();
    // A pattern index outside the engine's range, asked on the audio thread.
    VLog::GetDefaultLog();
    testing::internal::CaptureStderr();
    // Slot 30 is out of range, so the result is null and a log line is due. Writing it here would
    // make the audio thread do file output, so it must not show up in this first capture.
    EXPECT_EQ(nullptr, kriel->GetEngine(0)->GetPattern(30));
    const std::string during = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string::npos, during.find("outside of range")) << during;
    testing::internal::CaptureStderr();
    Tick();
    const std::string after = testing::internal::GetCapturedStderr();
    // The complete text with its index and line end is looked for, so a line cut short or mixed up
    // on its way to the editor side would fail.
    EXPECT_NE(std::string::npos, after.find("Engine::GetPattern, Failed because index (30) is outside of range\n"))
        << after;
}

namespace {

// Stands in for the editor's handlers: asks the host to re-read the
// parameter names when told they changed, as the product's editor does, and
// fails on a tempo reply when told to.
class EditorSideStandIn : public IMessageHandler
{
public:
    // Runs on whichever thread delivers the editor's messages: the one calling Tick, or the one
    // rendering the block when the process level is offline.
    void HandleMessage(Message* message) override
    {
        if (message->GetMessageType() == MessageType::e_updateParameterNameChanged) {
            ++namesChanged;
            // The pointer is empty until StandIn sets it, so the count works even without an
            // instrument.
            if (kriel != nullptr)
                kriel->updateDisplay();
        }
        if (failOnTempo && message->GetMessageType() == MessageType::e_updateSetTempo) {
            // Counted before the throw, so the test can tell that the failure really happened.
            ++failures;
            throw std::runtime_error("a handler's failure");
        }
    }
    Kriel* kriel = nullptr;
    int namesChanged = 0;
    int failures = 0;
    bool failOnTempo = false;
};

// Lives as long as the process: the port keeps handlers to its end.
EditorSideStandIn& StandIn(Kriel* kriel)
{
    static EditorSideStandIn standIn;
    // Assigning a fresh object clears the counters and switches left by an earlier test, while the
    // address known to earlier ports stays the same.
    standIn = EditorSideStandIn();
    standIn.kriel = kriel;
    kriel->GetMessagePort()->RegisterEditorHandler(Message::TheClass(), &standIn);
    return standIn;
}

bool AllowedWhileProcessing(VstInt32 opcode)
{
    // The time, outgoing events and the process level are what a block may ask of the host; other
    // calls have to wait for the editor side's pass.
    return opcode == audioMasterGetTime || opcode == audioMasterProcessEvents ||
           opcode == audioMasterGetCurrentProcessLevel;
}

} // namespace

TEST_F(Dispatch, TheBlockCallsTheHostOnlyForTimeLevelAndEventsTheRestFollowsOnTheHostsThread)
{
    Kriel* kriel = MakeStarted();
    ASSERT_NE(nullptr, kriel);
    BindHostParameter(kriel, MessageType::e_setMetronomeLevel);
    EditorSideStandIn& standIn = StandIn(kriel);
    const std::thread::id self = std::this_thread::get_id();
    // An offline render delivers the editor's messages on the processing
    // thread; a real-time one leaves them to the editor side's pass.
    for (VstIntPtr level : {kVstProcessLevelOffline, kVstProcessLevelRealtime}) {
        SCOPED_TRACE(level);
        Host().SetProcessLevel(level);
        // Settles the instrument at the new level and delivers what is still waiting, so the calls
        // recorded after the clear belong to this round.
        Block();
        Tick();
        Host().ClearCalls();
        standIn.namesChanged = 0;
        // An edit that is echoed to the host, and a notice that the names
        // changed, with notes going out as MIDI.
        const float value = level == kVstProcessLevelOffline ? 0.25f : 0.75f;
        // The value differs between the two rounds, so the second edit is a real change and the
        // value checked below cannot be left over from the first.
        Send(kriel, MessageType::e_setMetronomeLevel, -1, -1, SValue(value));
        ASSERT_TRUE(kriel->GetMessagePort()->PostGlobalMessageToEditor(MessageType::e_updateParameterNameChanged));
        // A note on at frame 0 and its note off at frame 10, so that MIDI is on its way out while
        // the edit is handled.
        Block(kBlock, {{0, {0x90, 36, 100}}, {10, {0x80, 36, 0}}});
        Block();
        size_t timeCalls = 0;
        for (const TestHost::Call& call : Host().Calls()) {
            // Only calls made from within processing are held to the short list; the others are
            // checked after the pass.
            if (!call.duringProcessing)
                continue;
            EXPECT_TRUE(AllowedWhileProcessing(call.opcode)) << "opcode " << call.opcode << " while processing";
            timeCalls += call.opcode == audioMasterGetTime ? 1 : 0;
        }
        EXPECT_GT(timeCalls, 0u) << "the blocks ask for the time";
        // The edit has been handled, but its echo is only recorded. This holds offline as well,
        // where the block delivers the editor's messages itself.
        EXPECT_EQ(0u, AutomationCallsOf(5));

        // The editor side's next pass on the host's thread makes the calls, once.
        Tick();
        // Offline, the handler has already run inside the block; in real time it runs in this
        // pass. Both ways it runs once, and its updateDisplay reaches the host only now.
        EXPECT_EQ(1, standIn.namesChanged);
        EXPECT_EQ(1u, AutomationCallsOf(5));
        EXPECT_EQ(1u, Host().CountOf(audioMasterUpdateDisplay));
        for (const TestHost::Call& call : Host().Calls()) {
            if (call.opcode == audioMasterAutomate) {
                EXPECT_FLOAT_EQ(value, call.opt);
                EXPECT_EQ(5, call.index);
            }
            if (call.opcode == audioMasterAutomate || call.opcode == audioMasterUpdateDisplay) {
                EXPECT_FALSE(call.duringProcessing);
                // Besides falling outside processing, the calls must come from the thread that
                // runs the pass, which here is the test's own.
                EXPECT_EQ(self, call.thread);
            }
        }
        EXPECT_FALSE(kriel->HasRecordedHostCalls());
        // Another pass must find nothing to repeat, since the recorded calls were used up by the
        // first.
        Tick();
        EXPECT_EQ(1u, AutomationCallsOf(5)) << "made once";
    }
}

TEST_F(Dispatch, AnEditorHandlerThatFailsDuringAnOfflineRenderEndsNeitherTheBlockNorLaterDeliveries)
{
    Kriel* kriel = MakeStarted();
    ASSERT_NE(nullptr, kriel);
    EditorSideStandIn& standIn = StandIn(kriel);
    // Offline, the block itself delivers the editor's messages, which puts the throwing handler
    // inside the process call.
    Host().SetProcessLevel(kVstProcessLevelOffline);
    standIn.failOnTempo = true;
    // The tempo's reply reaches the failing handler in this block.
    Send(kriel, MessageType::e_setTempo, -1, -1, SValue(133.0f));
    EXPECT_NO_THROW(Block());
    // Without a failure on record, a block that does not throw would prove nothing.
    EXPECT_GT(standIn.failures, 0);
    standIn.failOnTempo = false;
    // The pass was given back: the next block delivers again.
    ASSERT_TRUE(kriel->GetMessagePort()->PostGlobalMessageToEditor(MessageType::e_updateParameterNameChanged));
    EXPECT_NO_THROW(Block());
    // No Tick was made, so the count can only come from the block. Had the failed delivery kept
    // its claim on the pass, the block would have left the message in the queue.
    EXPECT_EQ(1, standIn.namesChanged);
}

} // namespace DispatchTests_
