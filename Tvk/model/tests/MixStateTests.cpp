// Lock, mix and output state: gain law and ramps, pan law, mute and solo,
// output locations and names, and their document forms.

#include "ModelDocumentTestSupport.h"

#include "model/AudioOutputObject.h"
#include "model/ICopyableObject.h"
#include "model/LockableObject.h"
#include "model/MixableObject.h"

#include "effects/Convertor.h"

#include "AllocationCounter.h"

#include <cmath>
#include <limits>
#include <vector>

namespace MixStateTests_ {

namespace {

// A strip with every face, stored as a document element of its own.
class Strip : public VObject, public LockableObject, public MixableObject, public AudioOutputObject
{
    V_DECLARE_CLASS(Strip)
public:
    Strip() : VObject(TheClass()) {}
    static Strip* New() { return new Strip(); }
    // The order of these calls sets the attribute order in the document, which DocumentFormGolden
    // compares as exact text.
    void SerializeAsXML(VXMLFile& file) override
    {
        SerializeLockState(file);
        SerializeMixState(file);
        SerializeOutputState(file);
    }

    // Opens up the ramp starts and the raw three-valued mute status. The public IsEffectivelyMuted
    // folds that status into a bool and cannot tell audible from still to be recomputed.
    float LastGain() const { return m_fLastGain; }
    float LastPan() const { return m_fLastPan; }
    int Status() const { return m_liEffectivelyMutedStatus; }
};
V_DEFINE_CLASS(Strip, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(Strip)

// Applies one block to unit samples and gives back the factors applied.
struct Factors
{
    std::vector<float> left;
    std::vector<float> right;
};

Factors Apply(const MixableObject& strip, int frames)
{
    // Both channels start as ones, so what remains after processing is the factor itself for each
    // frame.
    Factors factors{std::vector<float>(static_cast<size_t>(frames), 1.0f),
                    std::vector<float>(static_cast<size_t>(frames), 1.0f)};
    strip.ProcessLinearGain(factors.left.data(), factors.right.data(), frames);
    return factors;
}

float Amplitude(float gain)
{
    return 2.0f * gain * gain * gain;
}

using MixState = modeltest::ModelDocumentTest;

} // namespace

TEST(MixStateBasics, NewStripIsAtUnityCentredAndAudible)
{
    Strip strip;
    EXPECT_FLOAT_EQ(Convertor::kConvertorGainBase, strip.GetGain());
    EXPECT_NEAR(1.0f, Convertor::ConvertGainToAmpScaling(strip.GetGain()), 1e-6f);
    EXPECT_EQ(0.5f, strip.GetPan());
    EXPECT_FALSE(strip.IsMuted());
    EXPECT_FALSE(strip.IsSoloed());
    // A new strip has not had its effective mute worked out yet, and in that state it reads as
    // audible.
    EXPECT_EQ(MixableObject::e_toBeRecomputed, strip.Status());
    EXPECT_FALSE(strip.IsEffectivelyMuted());
    EXPECT_FALSE(strip.IsObjectLocked());
    EXPECT_EQ(AudioOutputs::e_parent, strip.GetOutputLocation());
}

TEST(MixStateBasics, GainAndPanAreLimitedToTheUnitRange)
{
    struct Case
    {
        float requested;
        float stored;
    };
    // Infinities are limited like any other value that is too large or too small; only NaN is
    // refused, as checked further down.
    const Case kCases[] = {{1.3f, 1.0f},  {1.0f, 1.0f},   {0.25f, 0.25f},
                           {0.0f, 0.0f},  {-0.1f, 0.0f},  {std::numeric_limits<float>::infinity(), 1.0f},
                           {-std::numeric_limits<float>::infinity(), 0.0f}};
    for (const Case& c : kCases) {
        Strip strip;
        strip.SetGain(c.requested);
        strip.SetPan(c.requested);
        EXPECT_EQ(c.stored, strip.GetGain()) << c.requested;
        EXPECT_EQ(c.stored, strip.GetPan()) << c.requested;
    }
    Strip strip;
    strip.SetGain(1.3f);
    // The upper limit therefore allows a boost to twice the amplitude: 2 x 1 x 1 x 1.
    EXPECT_FLOAT_EQ(2.0f, Convertor::ConvertGainToAmpScaling(strip.GetGain()));
    // Not a number would reach the audio as NaN: it is refused.
    strip.SetGain(std::numeric_limits<float>::quiet_NaN());
    // A refused value leaves the previous one in place: the gain stays at the 1.0 set above and
    // the pan at its initial centre.
    strip.SetPan(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(1.0f, strip.GetGain());
    EXPECT_EQ(0.5f, strip.GetPan());
}

TEST(MixStateBasics, SwitchesMarkTheEffectiveMuteForRecomputing)
{
    Strip strip;
    // The effective status is set from outside. Any change of the mute or solo switch then
    // discards it and marks it for recomputing, since it may no longer be right.
    strip.SetEffectivelyMutedStatus(true);
    EXPECT_TRUE(strip.IsEffectivelyMuted());
    strip.SetMuteStatus(true);
    EXPECT_TRUE(strip.IsMuted());
    EXPECT_FALSE(strip.IsEffectivelyMuted()) << "status 2 reads as audible";

    // Set to muted again, so that the change below can only come from the solo switch.
    strip.SetEffectivelyMutedStatus(true);
    strip.InvertSoloStatus();
    EXPECT_TRUE(strip.IsSoloed());
    EXPECT_EQ(MixableObject::e_toBeRecomputed, strip.Status());

    strip.InvertMuteStatus();
    strip.InvertSoloStatus();
    EXPECT_FALSE(strip.IsMuted());
    EXPECT_FALSE(strip.IsSoloed());
    // An explicit false stores audible, which is a different status from still to be recomputed
    // even though both read as not muted.
    strip.SetEffectivelyMutedStatus(false);
    EXPECT_EQ(MixableObject::e_audible, strip.Status());
}

TEST(MixStateBasics, UnityBlockPassesUnchanged)
{
    Strip strip;
    // Gain and pan equal their last values in a new strip, so the ramp is flat.
    const Factors factors = Apply(strip, 64);
    for (int i = 0; i < 64; ++i) {
        EXPECT_NEAR(1.0f, factors.left[static_cast<size_t>(i)], 1e-6f);
        EXPECT_NEAR(1.0f, factors.right[static_cast<size_t>(i)], 1e-6f);
    }
}

TEST(MixStateBasics, GainRampStartsAtTheLastGainAndStopsOneStepShort)
{
    Strip strip;
    // Setting the gain to 0 and then resetting the last gain puts the start of the ramp at 0; the
    // next call sets only its target.
    strip.SetGain(0.0f);
    strip.ResetLastGain();
    strip.SetGain(Convertor::kConvertorGainBase);

    const Factors first = Apply(strip, 4);
    const float g = Convertor::kConvertorGainBase;
    // The ramp is linear in the stored gain, and the cubic law is applied to each step. With four
    // frames the steps are 0, 1/4, 1/2 and 3/4 of the target, which give 0, 1/64, 1/8 and 27/64.
    // The target itself first appears in the next block.
    const float expected[4] = {0.0f, Amplitude(g / 4), Amplitude(g / 2), Amplitude(3 * g / 4)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(expected[i], first.left[static_cast<size_t>(i)], 1e-4f) << i;
        EXPECT_NEAR(expected[i], first.right[static_cast<size_t>(i)], 1e-4f) << i;
    }
    EXPECT_NEAR(0.0156f, first.left[1], 1e-4f);
    EXPECT_NEAR(0.125f, first.left[2], 1e-4f);
    EXPECT_NEAR(0.4219f, first.left[3], 1e-4f);
    // The block leaves the ramp's start alone; the caller moves it on.
    EXPECT_EQ(0.0f, strip.LastGain());

    // The caller must do this after each block. Without it the next block would ramp up from 0
    // again; with it start and target agree and the block is flat.
    strip.ResetLastGain();
    strip.ResetLastPan();
    const Factors second = Apply(strip, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(1.0f, second.left[static_cast<size_t>(i)], 1e-6f);
}

TEST(MixStateBasics, PanLawKeepsTheNearSideAtFullLevel)
{
    struct Case
    {
        float pan;
        float left;
        float right;
    };
    // The near side stays at 1 and the far side falls in a straight line: at pan 0.25 the right is
    // 2 x 0.25 = 0.5, at 0.75 the left is 2 x (1 - 0.75) = 0.5, and the centre leaves both at full
    // level.
    const Case kCases[] = {{0.5f, 1.0f, 1.0f}, {0.25f, 1.0f, 0.5f}, {0.0f, 1.0f, 0.0f},
                           {0.75f, 0.5f, 1.0f}, {1.0f, 0.0f, 1.0f}};
    for (const Case& c : kCases) {
        Strip strip;
        strip.SetPan(c.pan);
        // Moves the start of the ramp to the new pan; otherwise the block would slide there from
        // the centre and no single factor would fit all eight frames.
        strip.ResetLastPan();
        const Factors factors = Apply(strip, 8);
        for (int i = 0; i < 8; ++i) {
            EXPECT_NEAR(c.left, factors.left[static_cast<size_t>(i)], 1e-6f) << c.pan;
            EXPECT_NEAR(c.right, factors.right[static_cast<size_t>(i)], 1e-6f) << c.pan;
        }
    }
}

TEST(MixStateBasics, PanRampMovesFrameByFrame)
{
    Strip strip;
    // The last pan is left at the centre on purpose, so four frames cover the way from 0.5 to 1 in
    // steps of 0.125. At 0.625 the left side is 2 x 0.375 = 0.75.
    strip.SetPan(1.0f);
    const Factors factors = Apply(strip, 4);
    // Pan 0.5, 0.625, 0.75, 0.875: the left side falls, the right stays.
    const float left[4] = {1.0f, 0.75f, 0.5f, 0.25f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(left[i], factors.left[static_cast<size_t>(i)], 1e-5f);
        EXPECT_NEAR(1.0f, factors.right[static_cast<size_t>(i)], 1e-5f);
    }
    // As with gain, processing does not move the start of the pan ramp.
    EXPECT_EQ(0.5f, strip.LastPan());
}

TEST(MixStateBasics, EmptyOrMissingBlocksAreLeftAlone)
{
    Strip strip;
    // A gain away from the last one means a ramp is pending, so the sample would change if even
    // one frame were processed.
    strip.SetGain(0.1f);
    float sample = 1.0f;
    // Zero frames with valid pointers and null pointers with 16 frames are two separate cases, and
    // both must return without touching anything.
    strip.ProcessLinearGain(&sample, &sample, 0);
    strip.ProcessLinearGain(nullptr, nullptr, 16);
    EXPECT_EQ(1.0f, sample);
}

TEST(MixStateBasics, BlockProcessingDoesNotAllocate)
{
    if (!brontel::test::AllocationCounter::IsAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";
    // One strip ramps and the other is steady, so both situations are measured. The vectors are
    // created before the counted block because they allocate themselves.
    Strip ramping;
    ramping.SetGain(0.2f);
    ramping.SetPan(0.1f);
    Strip steady;
    std::vector<float> left(256, 0.5f);
    std::vector<float> right(256, 0.5f);
    EXPECT_NO_ALLOCATION({
        ramping.ProcessLinearGain(left.data(), right.data(), 256);
        steady.ProcessLinearGain(left.data(), right.data(), 256);
        ramping.ResetLastGain();
        ramping.ResetLastPan();
    });
}

TEST(MixStateBasics, CopySwapAndResetCoverTheirFields)
{
    Strip a;
    a.SetGain(0.3f);
    a.SetPan(0.2f);
    a.SetMuteStatus(true);
    a.SetSoloStatus(true);
    a.SetEffectivelyMutedStatus(true);
    a.Lock();
    a.SetOutputLocation(AudioOutputs::e_subOutput3);
    // Moves the ramp start of this strip to 0.3, away from the default, so that the checks below
    // can tell whether copying or swapping carries it along.
    a.ResetLastGain();

    Strip b;
    b.CopyMixFrom(a);
    b.CopyLockFrom(a);
    b.CopyOutputsFrom(a);
    EXPECT_EQ(0.3f, b.GetGain());
    EXPECT_EQ(0.2f, b.GetPan());
    EXPECT_TRUE(b.IsMuted());
    EXPECT_TRUE(b.IsSoloed());
    EXPECT_TRUE(b.IsEffectivelyMuted());
    EXPECT_TRUE(b.IsObjectLocked());
    EXPECT_EQ(AudioOutputs::e_subOutput3, b.GetOutputLocation());
    EXPECT_FLOAT_EQ(Convertor::kConvertorGainBase, b.LastGain()) << "the ramp start is not copied";

    // This strip is new, so after the swap the defaults must turn up in the other one.
    Strip c;
    c.SwapMixWith(a);
    c.SwapOutputsWith(a);
    EXPECT_EQ(0.3f, c.GetGain());
    EXPECT_TRUE(c.IsEffectivelyMuted());
    EXPECT_EQ(AudioOutputs::e_subOutput3, c.GetOutputLocation());
    EXPECT_FLOAT_EQ(Convertor::kConvertorGainBase, a.GetGain());
    EXPECT_FALSE(a.IsMuted());
    EXPECT_EQ(AudioOutputs::e_parent, a.GetOutputLocation());
    EXPECT_EQ(0.3f, a.LastGain()) << "the ramp start is not swapped";

    // The ramp start has to differ from the default first, or the reset could not be seen to
    // restore it.
    c.ResetLastGain();
    c.ResetMixState();
    c.ResetOutputState();
    // The lock is reset on the strip that received it through CopyLockFrom; swapping mix and
    // outputs does not bring a lock over.
    b.ResetLockState();
    EXPECT_FLOAT_EQ(Convertor::kConvertorGainBase, c.GetGain());
    EXPECT_FLOAT_EQ(Convertor::kConvertorGainBase, c.LastGain());
    EXPECT_EQ(0.5f, c.GetPan());
    EXPECT_EQ(0.5f, c.LastPan());
    EXPECT_FALSE(c.IsMuted());
    EXPECT_FALSE(c.IsSoloed());
    EXPECT_EQ(MixableObject::e_toBeRecomputed, c.Status());
    EXPECT_EQ(AudioOutputs::e_parent, c.GetOutputLocation());
    EXPECT_FALSE(b.IsObjectLocked());
}

TEST(MixStateBasics, LockGoesThroughTheVirtualOperations)
{
    class CountingLock : public LockableObject
    {
    public:
        void Lock() override
        {
            ++locks;
            // The base class has to be called for the state to change, because InvertLockState
            // depends on the current state to choose its direction.
            LockableObject::Lock();
        }
        void UnLock() override
        {
            ++unlocks;
            LockableObject::UnLock();
        }
        int locks = 0;
        int unlocks = 0;
    };
    CountingLock lock;
    // The four calls alternate: lock, unlock, lock, unlock. That makes two of each, and the object
    // ends unlocked.
    lock.SetLockState(true);
    lock.InvertLockState();
    lock.InvertLockState();
    lock.SetLockState(false);
    EXPECT_EQ(2, lock.locks);
    EXPECT_EQ(2, lock.unlocks);
    EXPECT_FALSE(lock.IsObjectLocked());
}

TEST(OutputLocations, ChannelsAndNamesOfEveryLocation)
{
    struct Case
    {
        int location;
        const char* name;
        unsigned left;
        unsigned right;
    };
    // From location 2 up, the left channel is 2 x (location - 1): location 4 gives 6 and 7,
    // location 9 gives 16 and 17. Parent and Master share channels 0 and 1, and so do numbers
    // outside the range, under the name ERROR.
    const Case kCases[] = {{0, "Parent", 0, 1},        {1, "Master", 0, 1},        {2, "Sub output 1", 2, 3},
                           {4, "Sub output 3", 6, 7},  {9, "Sub output 8", 16, 17}, {10, "ERROR", 0, 1},
                           {-1, "ERROR", 0, 1}};
    for (const Case& c : kCases) {
        // 99 matches no expected channel, so a value that was never written would be noticed.
        unsigned left = 99;
        unsigned right = 99;
        AudioOutputs::GetChannelsForOutputLocation(c.location, left, right);
        EXPECT_EQ(c.left, left) << c.location;
        EXPECT_EQ(c.right, right) << c.location;
        EXPECT_STREQ(c.name, AudioOutputs::GetNameOfOutputLocation(c.location));
        // Only real locations survive the way from number to name and back; ERROR is not a name
        // that can be looked up.
        if (c.location >= 0 && c.location < AudioOutputs::kNumberOfOutputLocations) {
            EXPECT_EQ(c.location, AudioOutputs::GetOutputLocationForName(VString(c.name)));
        }
    }
    EXPECT_EQ(4, AudioOutputs::GetOutputLocationForName(VString("Sub output 3")));
    // Names are matched with their exact case, and anything unknown, including the empty string,
    // falls back to 0, which is Parent.
    EXPECT_EQ(0, AudioOutputs::GetOutputLocationForName(VString("sub output 3")));
    EXPECT_EQ(0, AudioOutputs::GetOutputLocationForName(VString("ERROR")));
    EXPECT_EQ(0, AudioOutputs::GetOutputLocationForName(VString("")));

    int buss = 7;
    // On a false answer the caller's variable keeps its old value.
    EXPECT_FALSE(AudioOutputs::IsOutputBuss(AudioOutputs::e_subOutput1, buss));
    EXPECT_EQ(7, buss);
}

TEST(OutputLocations, PairNames)
{
    struct Case
    {
        unsigned channel;
        const char* longName;
        const char* shortName;
    };
    // Two neighbouring channels share a name, so the pair is channel / 2: channel 5 is pair 2, Sub
    // output 2, and 17 is pair 8. Channel 18 is the first without a name.
    const Case kCases[] = {{0, "Master", "Mstr"},          {1, "Master", "Mstr"},   {2, "Sub output 1", "Sub1"},
                           {5, "Sub output 2", "Sub2"},     {17, "Sub output 8", "Sub8"}, {18, "ERROR", "ERROR"},
                           {0xffffffffu, "ERROR", "ERROR"}};
    for (const Case& c : kCases) {
        EXPECT_STREQ(c.longName, AudioOutputs::GetNameOfOutputPair(c.channel, false)) << c.channel;
        EXPECT_STREQ(c.shortName, AudioOutputs::GetNameOfOutputPair(c.channel, true)) << c.channel;
    }
}

TEST(CopyContract, MoveLeavesTheSourceReset)
{
    struct Value : ICopyableObject<Value>
    {
        int number = 0;
        void CopyFrom(const Value& other, bool) override { number = other.number; }
        void SwapWith(Value& other, bool) override { SwapVariables(number, other.number); }
        // The -1 differs from the initial 0, so the test can tell a source that was reset from one
        // that merely received the target's old number by swapping.
        void ResetState(bool) override { number = -1; }
    };
    Value source;
    source.number = 5;
    Value target;
    target.MoveFrom(source, true);
    EXPECT_EQ(5, target.number);
    EXPECT_EQ(-1, source.number);
}

TEST_F(MixState, DocumentFormGolden)
{
    Strip::TheClass();
    Strip strip;
    strip.SetGain(0.5f);
    strip.SetPan(0.25f);
    strip.SetMuteStatus(true);
    strip.Lock();
    strip.SetOutputLocation(AudioOutputs::e_subOutput2);
    // Exact text pins down the attribute order and the form of the values: switches are written as
    // words and the location by name, not by number.
    EXPECT_EQ("<root><Strip LockState=\"true\" Gain=\"0.5\" Pan=\"0.25\" Mute=\"true\" Solo=\"false\" "
              "OutputLocation=\"Sub output 2\" /></root>",
              Save(strip));

    Strip parent;
    // The default location is written out too instead of being left off.
    EXPECT_NE(std::string::npos, Save(parent).find("OutputLocation=\"Parent\""));
}

TEST_F(MixState, DocumentValuesGoThroughTheLimits)
{
    Strip::TheClass();
    struct Case
    {
        const char* attributes;
        float gain;
        float pan;
        int location;
    };
    // The value expected wherever the text yields no usable gain, since each row starts from a new
    // strip.
    const float base = Convertor::kConvertorGainBase;
    const Case kCases[] = {
        {"Gain=\"0.25\" Pan=\"0.75\" OutputLocation=\"Master\"", 0.25f, 0.75f, 1},
        {"Gain=\"7\" Pan=\"-3\"", 1.0f, 0.0f, 0},
        {"Gain=\"nan\" Pan=\"inf\"", base, 0.5f, 0},
        {"Gain=\"1e999\" Pan=\"\" OutputLocation=\"sub output 1\"", base, 0.5f, 0},
        {"OutputLocation=\"Sub output 8\"", base, 0.5f, 9},
        {"Gain=\"junk\" Pan=\"0.5x\"", base, 0.5f, 0},
    };
    for (const Case& c : kCases) {
        Strip strip;
        // The strip starts away from Parent, so rows without a location, or with a misspelt one,
        // show that loading moves it back to 0.
        strip.SetOutputLocation(AudioOutputs::e_subOutput5);
        // Loading must discard this muted status, since the switches it was worked out from may
        // have changed.
        strip.SetEffectivelyMutedStatus(true);
        ASSERT_TRUE(Load(std::string("<root><Strip ") + c.attributes + " /></root>", strip)) << c.attributes;
        // Numbers out of range are limited, as 7 becomes 1 and -3 becomes 0, while text that is no
        // finite number leaves the field alone. So "inf" keeps the pan at 0.5, although SetPan
        // with infinity stores 1.
        EXPECT_EQ(c.gain, strip.GetGain()) << c.attributes;
        EXPECT_EQ(c.pan, strip.GetPan()) << c.attributes;
        EXPECT_EQ(c.location, strip.GetOutputLocation()) << c.attributes;
        EXPECT_EQ(MixableObject::e_toBeRecomputed, strip.Status()) << c.attributes;
        EXPECT_FALSE(strip.IsObjectLocked());
    }
}

TEST_F(MixState, AbsentKeysLeaveTheStateAlone)
{
    Strip::TheClass();
    Strip strip;
    strip.Lock();
    strip.SetGain(0.3f);
    strip.SetMuteStatus(true);
    strip.SetSoloStatus(true);
    // An element without attributes still loads successfully. The lock, gain and switches set
    // above differ from a new strip, so they show that missing keys are not replaced by defaults.
    ASSERT_TRUE(Load("<root><Strip /></root>", strip));
    EXPECT_TRUE(strip.IsObjectLocked());
    EXPECT_EQ(0.3f, strip.GetGain());
    EXPECT_TRUE(strip.IsMuted());
    EXPECT_TRUE(strip.IsSoloed());
    EXPECT_EQ(AudioOutputs::e_parent, strip.GetOutputLocation()) << "an absent location reads as Parent";
}

} // namespace MixStateTests_
