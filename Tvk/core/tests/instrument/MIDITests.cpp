// MIDI input and output through the VST interface: pad notes, velocity 0,
// controllers, pattern notes, frames, and the staged output handed to the
// host in frame order.

#include "PlayingFixture.h"

#include "AllocationCounter.h"

#include "editor/BindingMap.h"

#include "model/MIDIMap.h"
#include "model/StepPattern.h"
#include "model/Voice.h"
#include "model/VoiceManager.h"

namespace MIDITests_ {

using brontel::test::PlayingFixture;
using brontel::test::TestHost;

namespace {

// Adds nothing to the playing fixture. TEST_F takes the suite name from the class, so the input
// tests are listed apart from the output ones.
class MIDIInput : public PlayingFixture
{
};

} // namespace

TEST_F(MIDIInput, ANoteOnPlaysItsPadAtItsFrameAndVelocityZeroIsANoteOff)
{
    Kriel* kriel = MakeStarted();
    ASSERT_NE(nullptr, kriel);
    // Read after the start, so objects made while the instrument is set up do not count. The check
    // at the end compares against this figure instead of against zero.
    const unsigned violations = VObject::ForbiddenThreadViolationCount();
    FixSeeds(kriel);
    // The drum's own onset after its start, measured from a note at frame 0.
    Block(kBlock * 8, {Midi(0, 0x90, 36, 100)});
    const long onset = Onset(Host().Output(0));
    ASSERT_GE(onset, 0);
    Block(static_cast<int>(kRate) * 3);
    // Exact silence is required, not merely a low level, because a tail left from the first hit
    // could be taken for the onset of the next one.
    ASSERT_EQ(0.0, Rms(0, static_cast<size_t>(kRate) * 2));

    // At frames 100 and 300 (44 of the second block) the same drum sounds
    // exactly that much later.
    // (The noise of each hit differs, which may move the crossing by a frame.)
    for (int frame : {100, 300}) {
        Block(kBlock * 8, {Midi(frame, 0x90, 36, 100)});
        EXPECT_NEAR(static_cast<double>(onset + frame), static_cast<double>(Onset(Host().Output(0))), 1.0) << frame;
        Block(static_cast<int>(kRate) * 3);
    }
    Block(kBlock * 8, {Midi(100, 0x90, 36, 100)});
    EXPECT_GT(Rms(0), 1e-3);
    EXPECT_TRUE(AllFinite(0));
    EXPECT_EQ(violations, VObject::ForbiddenThreadViolationCount()) << "no object is made on the audio thread";
    if (brontel::test::AllocationCounter::IsAvailable()) {
        EXPECT_EQ(0, Host().AudioAllocations());
        EXPECT_EQ(0, Host().AudioFrees());
    }

    // A note-on of velocity 0 is a note-off: nothing starts.
    Block(static_cast<int>(kRate) * 3);
    // Pad 37 has not been struck before and three seconds have passed since the last hit, so sound
    // found here could only come from this event. FirstSound gives -1 when there is none.
    Block(kBlock * 8, {Midi(10, 0x90, 37, 0)});
    EXPECT_EQ(-1, FirstSound(Host().Output(0)));
}

namespace {

VstMidiEvent MidiRecord(VstInt32 delta, unsigned char status, unsigned char data1, unsigned char data2)
{
    VstMidiEvent e = {};
    e.type = kVstMidiType;
    e.byteSize = sizeof(VstMidiEvent);
    e.deltaFrames = delta;
    // Status bytes such as 0x90 lie above 127 and turn negative where char is signed, so code that
    // reads midiData has to cast back to unsigned char before comparing.
    e.midiData[0] = static_cast<char>(status);
    e.midiData[1] = static_cast<char>(data1);
    e.midiData[2] = static_cast<char>(data2);
    return e;
}

// Hands the events to the instrument as one processEvents call.
void HandOver(TestHost& host, std::vector<VstMidiEvent>& events)
{
    // VstEvents ends in a short declared array of pointers, so the buffer is enlarged by one
    // pointer per event. The list points into the caller's vector and is freed on return, so it is
    // valid only during the dispatch.
    std::vector<char> memory(sizeof(VstEvents) + sizeof(VstEvent*) * events.size());
    VstEvents* list = reinterpret_cast<VstEvents*>(memory.data());
    list->numEvents = static_cast<VstInt32>(events.size());
    for (size_t i = 0; i < events.size(); ++i)
        list->events[i] = reinterpret_cast<VstEvent*>(&events[i]);
    host.Dispatch(effProcessEvents, 0, 0, list);
}

} // namespace

TEST_F(MIDIInput, EventsAreSortedByFrameWithControllersFirstExceptAllNotesOffAndOmni)
{
    Kriel* kriel = MakeStarted();
    std::vector<VstMidiEvent> events = {MidiRecord(10, 0x90, 40, 100), MidiRecord(10, 0xB0, 123, 0),
                                        MidiRecord(10, 0xB1, 7, 64),   MidiRecord(10, 0xB0, 124, 0),
                                        MidiRecord(10, 0xB0, 1, 3),    MidiRecord(5, 0x80, 40, 0)};
    HandOver(Host(), events);
    struct Expected
    {
        VstInt32 delta;
        unsigned char status;
        unsigned char data1;
    };
    // The frame decides first, so the note-off at 5 leads although it was handed over last. At
    // frame 10 controllers 7 and 1 pass the note-on and keep their own order, whatever their
    // channel. 123 and 124 stay behind the note, also in the order they came.
    const Expected order[] = {{5, 0x80, 40}, {10, 0xB1, 7}, {10, 0xB0, 1},
                              {10, 0x90, 40}, {10, 0xB0, 123}, {10, 0xB0, 124}};
    ASSERT_EQ(6u, kriel->GetIncomingCount());
    for (unsigned i = 0; i < 6; ++i) {
        const VstMidiEvent* e = kriel->GetIncomingEvent(i);
        EXPECT_EQ(order[i].delta, e->deltaFrames) << i;
        EXPECT_EQ(order[i].status, static_cast<unsigned char>(e->midiData[0])) << i;
        EXPECT_EQ(order[i].data1, static_cast<unsigned char>(e->midiData[1])) << i;
    }
    // More than 511 in one block: the surplus is dropped.
    std::vector<VstMidiEvent> many(600, MidiRecord(3, 0xB0, 2, 1));
    HandOver(Host(), many);
    // Of the 600 events at least 89 are lost. No block has run since the first hand-over, so 511
    // is the count after both calls; the block that follows empties the list.
    EXPECT_EQ(511u, kriel->GetIncomingCount());
    Block();
    EXPECT_EQ(0u, kriel->GetIncomingCount());
}

TEST_F(MIDIInput, DeltaFramesOfTheBlockLengthPlayOnItsLastFrameAndOthersOutsideNotAtAll)
{
    Kriel* kriel = MakeStarted();
    struct Case
    {
        VstInt32 delta;
        bool plays;
    };
    // In a block of 256 frames the last one is 255. A delta of 256 is one past it and still plays,
    // while 257 and -1 start nothing.
    for (const Case& c : {Case{kBlock, true}, Case{kBlock + 1, false}, Case{-1, false}}) {
        SCOPED_TRACE(c.delta);
        std::vector<VstMidiEvent> events = {MidiRecord(c.delta, 0x90, 36, 100)};
        HandOver(Host(), events);
        Block(kBlock * 4);
        EXPECT_EQ(c.plays, kriel->IsVoicePlayingOnEngine(0));
        EXPECT_EQ(c.plays, Rms(0) > 1e-4);
        // Ends the voice of the case that plays. Otherwise engine 0 could still be sounding when
        // the next case expects silence.
        Send(kriel, MessageType::e_panic);
        Block(kBlock);
    }
}

TEST_F(MIDIInput, FullLevelReplacesTheVelocity)
{
    Kriel* kriel = MakeStarted();
    // The velocity of the voice that plays engine 0.
    auto hit = [&](unsigned char velocity) {
        Block(kBlock, {Midi(0, 0x90, 36, velocity)});
        int played = -1;
        // The test does not assume which voice takes the note, so all of them are searched for one
        // that is busy on engine 0. If none is found, -1 is returned and matches no expected
        // velocity.
        for (unsigned v = 0; v < VoiceManager::kNumberOfVoices; ++v) {
            const Voice* voice = kriel->GetTheVoiceManager()->GetVoice(v);
            if (voice->GetState() != Voice::e_idle && voice->GetEngineIndex() == 0)
                played = voice->GetVelocity();
        }
        Send(kriel, MessageType::e_panic);
        Block(kBlock);
        return played;
    };
    EXPECT_EQ(10, hit(10));
    Send(kriel, MessageType::e_setFullLevelState, 0, -1, SValue(true));
    // The level is a fraction of 127. The added 0.0001 is worth about 0.013 of a velocity step, so
    // the product is near 100.013 and gives 100 whether it is truncated or rounded, instead of
    // slipping to 99.
    Send(kriel, MessageType::e_setFullLevelLevel, 0, -1, SValue(100.0f / 127.0f + 1e-4f));
    kriel->ProcessMessages();
    EXPECT_EQ(100, hit(10));
    // Together with the line before, this shows a replacement and not a limit: 10 is raised to 100
    // and 127 is lowered to it.
    EXPECT_EQ(100, hit(127));
}

TEST_F(MIDIInput, PatternNotesSelectAndStartTheirSlotAtTheirFrameAndStopItOnNoteOff)
{
    Kriel* kriel = MakeStarted();
    MIDIMapItem* item = kriel->GetMutableMIDIMap()->GetMidiMapItem(0, 60);
    ASSERT_NE(nullptr, item);
    item->SetKind(MIDIMapItem::e_selectPattern);
    // The item names the current engine, yet the loops below expect each engine to switch to
    // pattern 6 and to open its gate.
    item->SetEngine(MIDIMapItem::kCurrentEngine);
    item->SetPattern(6);
    // The gate mode is what lets the note-off end the pattern, so it is set on every engine before
    // the note arrives.
    for (int e = 0; e < Kriel::kNumberOfEngines; ++e)
        kriel->GetEngine(e)->GetPattern(6)->SetSyncMode(StepPattern::e_syncGate);
    Block();
    Block(kBlock, {Midi(100, 0x90, 60, 100)});
    for (int e = 0; e < Kriel::kNumberOfEngines; ++e) {
        EXPECT_EQ(6, kriel->GetEngine(e)->GetEngineState().GetCurrentPattern()) << e;
        EXPECT_TRUE(kriel->GetEngine(e)->GetEngineState().IsGateEnabled()) << e;
    }
    Block(kBlock, {Midi(30, 0x80, 60, 0)});
    for (int e = 0; e < Kriel::kNumberOfEngines; ++e)
        EXPECT_FALSE(kriel->GetEngine(e)->GetEngineState().IsGateEnabled()) << e;
}

TEST_F(MIDIInput, ControllersReachTheBindingsAndAreReportedOnce)
{
    Kriel* kriel = MakeStarted();
    Block(kBlock, {Midi(40, 0xB3, 21, 127)});
    int channel = 0;
    // Returns the controller number and writes the channel through the argument, counted from
    // zero: status 0xB3 gives 3.
    EXPECT_EQ(21, kriel->GetLastMIDICCDetails(channel));
    EXPECT_EQ(3, channel);
    EXPECT_TRUE(kriel->WasMidiMessageRecieved());
    // The first query clears the flag, so a second one without a new block in between is false.
    EXPECT_FALSE(kriel->WasMidiMessageRecieved());
    // 123 and 124 are not controllers here.
    Block(kBlock, {Midi(40, 0xB3, 123, 0)});
    EXPECT_EQ(-1, kriel->GetLastMIDICCDetails(channel));
}

namespace {

class MIDIOutput : public PlayingFixture
{
protected:
    // Sizes of the event lists passed to the host, in call order. An empty list shows up as 0, so
    // it can be told from no call at all.
    std::vector<VstInt32> HandOverSizes()
    {
        std::vector<VstInt32> sizes;
        for (const TestHost::Call& call : Host().Calls())
            if (call.opcode == audioMasterProcessEvents)
                sizes.push_back(call.index);
        return sizes;
    }

    // A started instrument with its options set and the host's records cleared, so a test sees
    // only what it causes itself. The third option is the one the active sensing test turns on;
    // here it stays off. Returns null if the start failed.
    Kriel* MakeQuiet()
    {
        Kriel* kriel = MakeStarted();
        if (kriel == nullptr)
            return nullptr;
        Send(kriel, MessageType::e_registryOptionsChanged, -1, -1, SValue(true), SValue(false), SValue(false));
        kriel->ProcessMessages();
        Host().ClearCalls();
        Host().ClearSentEvents();
        return kriel;
    }
};

} // namespace

TEST_F(MIDIOutput, StagedEventsGoOutInFrameOrderWithLaterOnesCarriedOver)
{
    Kriel* kriel = MakeQuiet();
    ASSERT_NE(nullptr, kriel);
    // The second argument is added to 36 to give the note: 2 goes out as 38 and 1 as 37.
    EXPECT_TRUE(kriel->StageVoiceMIDINote(300.0, 2, 100, true));
    // The frame is cut to 20, equal to that of the controller staged next. Sorting by the uncut
    // 20.7 would put the controller first.
    EXPECT_TRUE(kriel->StageVoiceMIDINote(20.7, 1, 90, true));
    EXPECT_TRUE(kriel->StageVoiceMIDICC(20.0, 4, 7, 99));
    EXPECT_TRUE(kriel->StageVoiceMIDINote(5.0, 1, 0, false));
    // Frames 5, 20 and 20 fall inside the 256 of this block and go out. The event at 300 stays
    // staged, and its frame is lowered by 256 to 44 for the next pass.
    kriel->ProcessVSTMIDIEventsSend(kBlock);
    std::vector<TestHost::SentEvent> sent = Host().SentEvents();
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ(5, sent[0].deltaFrames);
    EXPECT_EQ(0x80, sent[0].bytes[0]);
    EXPECT_EQ(37, sent[0].bytes[1]);
    EXPECT_EQ(20, sent[1].deltaFrames);
    EXPECT_EQ(0x90, sent[1].bytes[0]) << "equal frames keep the staging order";
    EXPECT_EQ(90, sent[1].bytes[2]);
    EXPECT_EQ(0xB4, sent[2].bytes[0]);
    EXPECT_EQ(1u, kriel->GetOutgoingCount());
    Host().ClearSentEvents();
    kriel->ProcessVSTMIDIEventsSend(kBlock);
    sent = Host().SentEvents();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(44, sent[0].deltaFrames) << "300 in blocks of 256";
    EXPECT_EQ(38, sent[0].bytes[1]);
    EXPECT_EQ(0u, kriel->GetOutgoingCount());
}

TEST_F(MIDIOutput, FortyDueEventsGoOutAsThirtyTwoEightAndAnEmptyCall)
{
    Kriel* kriel = MakeQuiet();
    // The frames run 0 to 6 over and over, so staging order is not frame order and the pass has to
    // sort across both batches.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(kriel->StageVoiceMIDINote(static_cast<double>(i % 7), 0, 100, true));
    Host().ClearCalls();
    kriel->ProcessVSTMIDIEventsSend(kBlock);
    EXPECT_EQ((std::vector<VstInt32>{32, 8, 0}), HandOverSizes());
    std::vector<TestHost::SentEvent> sent = Host().SentEvents();
    ASSERT_EQ(40u, sent.size());
    for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_LE(sent[i - 1].deltaFrames, sent[i].deltaFrames) << i;
}

TEST_F(MIDIOutput, TheStagingHoldsFiveHundredElevenAndTheOptionsDecideWhatIsStaged)
{
    Kriel* kriel = MakeQuiet();
    for (int i = 0; i < 511; ++i)
        ASSERT_TRUE(kriel->StageVoiceMIDICC(1.0, 0, 1, 2)) << i;
    EXPECT_FALSE(kriel->StageVoiceMIDINote(1.0, 0, 100, true));
    // Control surface messages share the same 511 places, so they are refused as well.
    EXPECT_FALSE(kriel->SendControlSurfaceShortMIDIMessage(1.0, 0xB0, 1, 1));
    Send(kriel, MessageType::e_registryMIDIOptionsChanged, -1, -1, SValue(false), SValue(false));
    kriel->ProcessMessages();
    EXPECT_FALSE(kriel->StageVoiceMIDICC(1.0, 0, 1, 2)) << "full, even with controllers off";
    // A note checks its option before the room and a controller checks the room first, hence the
    // different answers from the same full staging. True therefore does not mean that something
    // was staged, as the count of 0 at the end shows.
    EXPECT_TRUE(kriel->StageVoiceMIDINote(1.0, 0, 100, true)) << "notes off: nothing to stage";
    kriel->ProcessVSTMIDIEventsSend(kBlock);
    EXPECT_EQ(0u, kriel->GetOutgoingCount());
    EXPECT_TRUE(kriel->StageVoiceMIDINote(1.0, 0, 100, true));
    EXPECT_TRUE(kriel->StageVoiceMIDICC(1.0, 0, 1, 2));
    EXPECT_EQ(0u, kriel->GetOutgoingCount());
}

TEST_F(MIDIOutput, ActiveSensingGoesOutInEveryBlockFromTheSecondWithoutOtherMIDI)
{
    Kriel* kriel = MakeQuiet();
    Send(kriel, MessageType::e_registryOptionsChanged, -1, -1, SValue(true), SValue(false), SValue(true));
    kriel->ProcessMessages();
    // A send pass reloads the countdown.
    ASSERT_TRUE(kriel->StageVoiceMIDINote(0.0, 0, 100, true));
    kriel->ProcessVSTMIDIEventsSend(kBlock);
    Host().ClearSentEvents();
    std::vector<size_t> perBlock;
    for (int b = 0; b < 4; ++b) {
        const size_t before = Host().SentEvents().size();
        kriel->ProcessVSTMIDIEventsSend(kBlock);
        perBlock.push_back(Host().SentEvents().size() - before);
    }
    // The pass with the note reloaded the countdown, so the first quiet pass sends nothing and
    // each later one sends a single 0xFE, the active sensing byte.
    EXPECT_EQ((std::vector<size_t>{0, 1, 1, 1}), perBlock);
    for (const TestHost::SentEvent& e : Host().SentEvents())
        EXPECT_EQ(0xFE, e.bytes[0]);
}

TEST_F(MIDIOutput, PlayedVoicesSendTheirNotesOnChannelOne)
{
    Kriel* kriel = MakeQuiet();
    // Unlike the tests that stage events directly, this one goes through a played voice. The list
    // covers four blocks and may hold other events, so the note is searched for and not expected
    // at a fixed place.
    Block(kBlock * 4, {Midi(50, 0x90, 38, 100)});
    bool on = false;
    for (const TestHost::SentEvent& e : Host().SentEvents())
        if (e.bytes[0] == 0x90 && e.bytes[1] == 38 && e.bytes[2] == 100 && e.deltaFrames == 50)
            on = true;
    EXPECT_TRUE(on);
    EXPECT_NE(nullptr, kriel);
}

} // namespace MIDITests_
