// MIDI input and output through the VST interface: pad notes, velocity 0,
// controllers, pattern notes, frames, and the staged output handed to the
// host in frame order.

#include "PlayingFixture.h"

#include "AllocationCounter.h"

#include "editor/BindingMap.h"

#include "model/MIDIMap.h"
#include "model/StepPattern.h"
#include "model/VoiceManager.h"

using brontel::test::PlayingFixture;
using brontel::test::TestHost;

namespace {

class MIDIInput : public PlayingFixture
{
};

} // namespace

TEST_F(MIDIInput, ANoteOnPlaysItsPadAtItsFrameAndVelocityZeroIsANoteOff)
{
    Kriel* kriel = MakeStarted();
    ASSERT_NE(nullptr, kriel);
    const unsigned violations = VObject::ForbiddenThreadViolationCount();
    // The drum's own onset after its start, measured from a note at frame 0.
    Block(kBlock * 8, {Midi(0, 0x90, 36, 100)});
    const long onset = Onset(Host().Output(0));
    ASSERT_GE(onset, 0);
    Block(static_cast<int>(kRate) * 3);
    ASSERT_EQ(0.0, Rms(0, static_cast<size_t>(kRate) * 2));

    // At frames 100 and 300 (44 of the second block) the same drum sounds
    // exactly that much later.
    // (The drums' noise moves the onset by a frame from hit to hit.)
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
    Block(kBlock * 8, {Midi(10, 0x90, 37, 0)});
    EXPECT_EQ(-1, FirstSound(Host().Output(0)));
}
