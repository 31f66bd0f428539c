// One effect slot: stored and pushed values, the mix ramp and level of a
// processed block, modulation flags, copying and exchange, and the module
// of every type run without allocating.

#include "EffectTestSupport.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace EffectSlotTests_ {

namespace {

using fxtest::ModuleExists;
using fxtest::Stereo;
using fxtest::TestSong;
using MS = ModulationSources::EModulationSources;

// A power of two, so dividing by it in float is exact and some ramps land on their target without
// rounding: from 0.5 to 1 the step is 0.5 / 64 = 2^-7. The same number is the song's block length.
constexpr unsigned kFrames = 64;

// Lets tests loop over types as plain numbers, and also pass a number that is no type, such as 29.
Effect::EEffectType T(uint32_t type)
{
    return static_cast<Effect::EEffectType>(type);
}

// Fixture of all the tests here. Its members are constructed before SetUp runs, so the sandbox is
// in place by the time the libraries start.
class EffectSlot : public brontel::test::AudioThreadTest
{
protected:
    void SetUp() override { fxtest::StartLibraries(); }

    // A slot of the type, switched on, with pushed level 1 and the given mixes.
    VObjectRef<Effect> MakeSlot(Effect::EEffectType type)
    {
        VObjectRef<Effect> slot(Effect::New(), true);
        slot->SetEffectType(type, m_song.Info(), false);
        // The stored and the pushed switch are separate states. Processing follows the pushed one,
        // so a slot with only SetActive would not be set up to sound.
        slot->SetActive(true);
        slot->PushActiveStatus(true);
        return slot;
    }

    // The frame count comes from the input block, so the output must hold at least as many frames.
    void Run(Effect& slot, Stereo& in, Stereo& out) { slot.Process(in.In(), out.Out(), in.Frames(), false, m_song.Info()); }

    // Default presets are looked up in folders of the test's own.
    sandbox::HomeSandbox m_sandbox;
    TestSong m_song{44100.0f, static_cast<int>(kFrames)};
};

TEST_F(EffectSlot, ABlockRampsTheMixFromCurrentToTargetAndAppliesTheLevel)
{
    VObjectRef<Effect> reference = MakeSlot(Effect::e_gain);
    VObjectRef<Effect> ramped = MakeSlot(Effect::e_gain);
    // Both slots need the same gain, stored and pushed, or the wet signal recovered from one would
    // not apply to the other.
    for (Effect* slot : {reference.Get(), ramped.Get()}) {
        slot->SetParameter(0.3f, 0, ModulationSources::e_actual);
        slot->PushParameterValue(0.3f, 0);
    }
    // The expected ramp below starts from this value, and the reference must already rest on its
    // target of 0.5 for the half-and-half formula to hold.
    ASSERT_EQ(0.5f, reference->GetCurrentMix());
    reference->SetTargetMix(0.5f);
    ramped->SetTargetMix(0.9f);
    ramped->SetPushedLevel(0.5f);

    Stereo in(kFrames);
    in.FillTestSignal();
    Stereo referenceOut(kFrames), rampedOut(kFrames);
    Run(*reference, in, referenceOut);
    Run(*ramped, in, rampedOut);

    for (int c = 0; c < 2; ++c) {
        for (unsigned k = 0; k < kFrames; ++k) {
            const float dry = in.Channel(c)[k];
            const float wet = 2.0f * referenceOut.Channel(c)[k] - dry; // the reference mixes half and half
            // The ramp advances before a frame is mixed, hence k + 1: frame 0 already uses 0.5 +
            // 0.4 / 64 = 0.50625, and frame 63 uses the target, 0.9.
            const float mix = 0.5f + static_cast<float>(k + 1) * 0.4f / kFrames;
            // The level scales dry and wet alike. The tolerance covers the rounding of the
            // recovered wet signal and of a mix summed up in 64 steps.
            EXPECT_NEAR(0.5f * ((1.0f - mix) * dry + mix * wet), rampedOut.Channel(c)[k], 2e-5f)
                << "channel " << c << " frame " << k;
        }
    }
    EXPECT_NEAR(0.9f, ramped->GetCurrentMix(), 1e-5f) << "up to single-precision accumulation";
    EXPECT_EQ(0.5f, reference->GetCurrentMix());
}

// The level scales the blend as it is written: the same bits as blending wet
// and dry and then scaling, for a settled mix and a moving one.
TEST_F(EffectSlot, TheLevelRoundsAsBlendThenScale)
{
    // At mix 1 and level 1 this slot's output is the bare wet signal. Both slots are fed the same
    // blocks in the same order throughout, so that any state their modules carry stays equal.
    VObjectRef<Effect> wetOnly = MakeSlot(Effect::e_distortion);
    VObjectRef<Effect> slot = MakeSlot(Effect::e_distortion);
    Stereo in(kFrames), wet(kFrames), out(kFrames);
    in.FillTestSignal();
    wetOnly->SetTargetMix(1.0f);
    Run(*wetOnly, in, wet); // ramps up to 1 in steps of 2^-7
    // Must hold exactly: with any dry signal left in the reference, the bit comparison below would
    // fail.
    ASSERT_EQ(1.0f, wetOnly->GetCurrentMix());
    slot->SetTargetMix(0.7f);
    Run(*slot, in, out); // ramps to about 0.7
    slot->SetPushedLevel(0.8f);
    // The settled pass comes first and leaves the mix where it was, so the moving pass starts from
    // the same value of about 0.7 and ramps towards 0.3.
    for (bool settled : {true, false}) {
        SCOPED_TRACE(settled ? "settled" : "moving");
        const float from = slot->GetCurrentMix();
        slot->SetTargetMix(settled ? from : 0.3f);
        // The settled pass gives a step of 0; the moving one about (0.3 - 0.7) / 64 = -0.00625.
        const float step = (slot->GetTargetMix() - from) / static_cast<float>(kFrames);
        Run(*wetOnly, in, wet);
        Run(*slot, in, out);
        // The mix is summed up step by step instead of computed as from + k * step: the two round
        // differently, and the comparison is for equal bits.
        float mix = from;
        for (unsigned k = 0; k < kFrames; ++k) {
            if (!settled)
                mix += step;
            const float dry = 1.0f - mix;
            for (int c = 0; c < 2; ++c) {
                // The level has to stay outside this sum. Scaling the two weights by 0.8 first is
                // the same in algebra but can differ in the last bit.
                const float blended = dry * in.Channel(c)[k] + mix * wet.Channel(c)[k];
                ASSERT_EQ(blended * 0.8f, out.Channel(c)[k]) << "channel " << c << ", frame " << k;
            }
        }
    }
}

// Being off and having no type both bypass the slot completely: neither mix nor level touches the
// samples, so the comparisons are exact.
TEST_F(EffectSlot, InactiveOrEmptySlotPassesItsInputAndKeepsItsMix)
{
    VObjectRef<Effect> slot = MakeSlot(Effect::e_gain);
    slot->SetTargetMix(1.0f);
    slot->SetPushedLevel(0.25f);
    // Only the pushed switch goes off; the stored one is still on from MakeSlot, which shows that
    // processing follows the pushed state.
    slot->PushActiveStatus(false);
    Stereo in(kFrames), out(kFrames);
    in.FillTestSignal();
    Run(*slot, in, out);
    EXPECT_EQ(in.Left(), out.Left());
    EXPECT_EQ(in.Right(), out.Right());
    EXPECT_EQ(0.5f, slot->GetCurrentMix()) << "no ramp while off";

    // Switched on again, the next block ramps on from the value last reached.
    slot->PushActiveStatus(true);
    // The target of 1 set before the slot was off still stands, so this one block covers the whole
    // way from 0.5 to 1.
    Run(*slot, in, out);
    EXPECT_NEAR(1.0f, slot->GetCurrentMix(), 1e-6f);

    VObjectRef<Effect> empty(Effect::New(), true);
    // Stored and pushed level are both set, so that neither can be the one a slot without a type
    // applies.
    empty->SetLevel(0.25f);
    empty->SetPushedLevel(0.25f);
    empty->PushActiveStatus(true);
    empty->SetTargetMix(1.0f);
    Run(*empty, in, out);
    EXPECT_EQ(in.Left(), out.Left()) << "type 0 ignores its level";
    EXPECT_EQ(in.Right(), out.Right());
}

// With current and target mix at 0 the distortion adds nothing, but unlike a slot that is off,
// this one still scales by its level.
TEST_F(EffectSlot, SlotThatIsOnWithBothMixesZeroAppliesOnlyItsLevel)
{
    VObjectRef<Effect> slot = MakeSlot(Effect::e_distortion);
    slot->SetTargetMix(0.0f);
    Stereo in(kFrames), out(kFrames);
    in.FillTestSignal();
    Run(*slot, in, out); // ramps down to 0
    ASSERT_NEAR(0.0f, slot->GetCurrentMix(), 1e-6f);
    slot->SetPushedLevel(0.5f);
    Run(*slot, in, out);
    for (unsigned k = 0; k < kFrames; ++k) {
        // Exact equality is fair here because halving a float of this size only changes its
        // exponent.
        EXPECT_EQ(in.Left()[k] * 0.5f, out.Left()[k]);
        EXPECT_EQ(in.Right()[k] * 0.5f, out.Right()[k]);
    }
}

TEST_F(EffectSlot, StoredValuesAndTheirLimits)
{
    // No type is chosen for this slot, which separates what is kept regardless of type (the mix
    // and its depths) from what needs one (the parameters).
    VObjectRef<Effect> empty(Effect::New(), true);
    EXPECT_EQ(1.0f, empty->GetMix(ModulationSources::e_actual)) << "a new slot mixes fully wet";
    empty->SetParameter(0.7f, 2, ModulationSources::e_actual);
    EXPECT_EQ(0.0f, empty->GetParameter(2, ModulationSources::e_actual)) << "ignored without a type";
    empty->SetMix(0.3f, ModulationSources::e_c3);
    EXPECT_EQ(0.3f, empty->GetMix(ModulationSources::e_c3)) << "the mix is stored without a type";
    // The argument counts from 0, so C3 is control 2. A depth on the mix alone is enough to count
    // as use.
    EXPECT_TRUE(empty->IsSourceControlUsed(2)) << "C3 drives the mix";
    EXPECT_FALSE(empty->IsSourceControlUsed(1));
    EXPECT_FALSE(empty->IsSourceControlUsed(4));

    VObjectRef<Effect> slot = MakeSlot(Effect::e_delay);
    EXPECT_EQ(0.5f, slot->GetMix(ModulationSources::e_actual)) << "the delay's default mix";
    // Out-of-range indices are ignored rather than written past the tables.
    slot->SetParameter(0.5f, 6, ModulationSources::e_actual);
    // Sources run from 0 to 20, so 21 is the first index past the end, and -1 below is the first
    // before the start.
    slot->SetParameter(0.5f, 0, static_cast<MS>(21));
    slot->SetMix(0.5f, static_cast<MS>(-1));

    // Flags: depths below 1e-6 do not count, the mix depths never do.
    slot->SetParameter(0.0000005f, 3, ModulationSources::e_vlfo1);
    EXPECT_FALSE(slot->IsParameterModulated(3));
    // The size of a depth counts, not its sign: -0.25 sets the flag.
    slot->SetParameter(-0.25f, 3, ModulationSources::e_graph4);
    EXPECT_TRUE(slot->IsParameterModulated(3));
    slot->SetMix(0.5f, ModulationSources::e_glfo1);
    EXPECT_FALSE(slot->IsParameterModulated(0));

    // One value per source, indexed by the source's number: e_vlfo1 is 5 and e_graph4 is 20. The
    // tiny depth reads back unchanged, so the 1e-6 limit affects the flag and not the stored
    // value.
    float values[21];
    slot->GetAllParameters(3, values);
    EXPECT_EQ(-0.25f, values[20]);
    EXPECT_EQ(0.0000005f, values[5]);

    slot->SetParameter(0.6f, 3, ModulationSources::e_actual);
    // -1 stands for every modulation source at once. Source 0 is the base value, which has to be
    // named explicitly to be cleared.
    slot->RemoveModulationFromParameter(3, -1);
    EXPECT_FALSE(slot->IsParameterModulated(3));
    EXPECT_EQ(0.6f, slot->GetParameter(3, ModulationSources::e_actual)) << "-1 leaves the base value";
    slot->RemoveModulationFromParameter(3, 0);
    EXPECT_EQ(0.0f, slot->GetParameter(3, ModulationSources::e_actual)) << "source 0 clears the base value";

    // Differs from the parameter version just above: here source 0 does not clear the base value,
    // so the mix stays at the delay's 0.5.
    slot->RemoveModulationFromMix(0);
    EXPECT_EQ(0.5f, slot->GetMix(ModulationSources::e_actual)) << "source 0 leaves the mix";
    slot->RemoveModulationFromMix(ModulationSources::e_glfo1);
    EXPECT_EQ(0.0f, slot->GetMix(ModulationSources::e_glfo1));
    slot->SetMix(0.2f, ModulationSources::e_c1);
    slot->RemoveModulationFromMix(-1);
    EXPECT_EQ(0.0f, slot->GetMix(ModulationSources::e_c1));
    EXPECT_EQ(0.5f, slot->GetMix(ModulationSources::e_actual));
}

TEST_F(EffectSlot, ChoosingTheCurrentTypeAgainChangesNothing)
{
    VObjectRef<Effect> slot = MakeSlot(Effect::e_chorus);
    slot->SetParameter(0.42f, 1, ModulationSources::e_actual);
    slot->SetMix(0.3f, ModulationSources::e_actual);
    // Choosing a type normally loads its defaults; for the type already set the call must return
    // early, or the 0.42 and 0.3 would be lost.
    slot->SetEffectType(Effect::e_chorus, m_song.Info(), true);
    EXPECT_EQ(0.42f, slot->GetParameter(1, ModulationSources::e_actual));
    EXPECT_EQ(0.3f, slot->GetMix(ModulationSources::e_actual));

    // Out of range: refused.
    slot->SetEffectType(T(29), m_song.Info(), false);
    EXPECT_EQ(Effect::e_chorus, slot->GetEffectType());

    // Type 0 clears the values; the module stays for a return to the type.
    const VDSP::VDSPNode* module = slot->GetNodeAdaptor().GetNode();
    slot->SetEffectType(Effect::e_noEffect, nullptr, false);
    EXPECT_EQ(0.0f, slot->GetParameter(1, ModulationSources::e_actual));
    EXPECT_EQ(module, slot->GetNodeAdaptor().GetNode());
    // The return works without song info, as the module kept from before is taken up again.
    slot->SetEffectType(Effect::e_chorus, nullptr, false);
    EXPECT_EQ(module, slot->GetNodeAdaptor().GetNode()) << "reused";
}

// A slot's parameter number need not be its module's port number, so each push is checked at the
// port the type's mapping names.
TEST_F(EffectSlot, PushedValuesReachTheMappedPortOnly)
{
    for (uint32_t type = 1; type <= Effect::kLastEffectType; ++type) {
        if (!ModuleExists(type))
            continue;
        SCOPED_TRACE(Effect::EffectTypeToString(T(type), false).Buffer());
        VObjectRef<Effect> slot = MakeSlot(T(type));
        const unsigned count = Effect::GetNumberOfParametersForEffect(T(type));
        for (unsigned p = 0; p < count; ++p) {
            const int port = static_cast<int>(Effect::GetEffectParameterIndexFromLayerParameterIndex(T(type), p));
            // Both ends are pushed in turn, so a port that ignores the push fails at one of them
            // whatever value it rests at: one stuck at 1 fails here, one stuck at 0 fails below.
            slot->PushParameterValue(0.0f, p);
            EXPECT_NEAR(0.0f, slot->GetNodeAdaptor().GetParameter(port), 1e-6f) << "parameter " << p;
            slot->PushParameterValue(1.0f, p);
            EXPECT_NEAR(1.0f, slot->GetNodeAdaptor().GetParameter(port), 1e-6f) << "parameter " << p;
        }
    }
    // A parameter beyond the type's count is not pushed: the Chorus's port 3 stays fixed.
    VObjectRef<Effect> chorus = MakeSlot(Effect::e_chorus);
    if (ModuleExists(Effect::e_chorus)) {
        // Pushes 0 because the fixed port reads 1; a push that slipped through would show.
        chorus->PushParameterValue(0.0f, 3);
        EXPECT_EQ(1.0f, chorus->GetNodeAdaptor().GetParameter(3));
    }
    VString text;
    chorus->GetStringParameter(0, text, 0.5f);
    EXPECT_EQ(ModuleExists(Effect::e_chorus), !text.IsEmpty());
    VObjectRef<Effect> empty(Effect::New(), true);
    // The string may still hold the Chorus's text, so a slot without a type has to clear it, not
    // just leave it alone.
    empty->GetStringParameter(0, text);
    EXPECT_TRUE(text.IsEmpty());
}

TEST_F(EffectSlot, AnUnchangedPushReachesThePortAgainAfterAnythingElseMayHaveWrittenIt)
{
    if (!ModuleExists(Effect::e_gain))
        GTEST_SKIP() << "no gain module";
    // A repeated value is not pushed again; every way the slot lets its
    // module's ports be written otherwise must make the next push count.
    // The port is written behind the slot's back after each, as a reset or
    // a new module may do.
    struct Case
    {
        const char* name;
        // True when the action must make the slot forget the value it last pushed, so that pushing
        // the same value again writes the port.
        bool forgets;
        // Receives the slot under test first and a second gain slot after it, which only the swap
        // uses.
        std::function<void(Effect&, Effect&)> action;
    };
    const Case cases[] = {
        {"nothing between", false, [](Effect&, Effect&) {}},
        {"panic", true, [](Effect& slot, Effect&) { slot.Panic(); }},
        {"song info", true, [this](Effect& slot, Effect&) { slot.UpdateSongInfo(m_song.Info()); }},
        {"switched off", true, [](Effect& slot, Effect&) { slot.PushActiveStatus(false); }},
        {"type away and back", true,
         [this](Effect& slot, Effect&) {
             // Returning to the type brings the same module back, so the slot can't rely on a new
             // module to notice the change; the type change itself must drop the remembered value.
             slot.SetEffectType(Effect::e_noEffect, m_song.Info(), false);
             slot.SetEffectType(Effect::e_gain, m_song.Info(), false);
         }},
        {"swapped", true, [](Effect& slot, Effect& other) { slot.SwapWith(other, false); }},
    };
    constexpr float kPushed = 0.3f;
    constexpr float kBehind = 0.9f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VObjectRef<Effect> slot = MakeSlot(Effect::e_gain);
        VObjectRef<Effect> other = MakeSlot(Effect::e_gain);
        // The other slot has pushed the same value. If a swap carried remembered values along with
        // the modules, the push after it would be wrongly skipped.
        other->PushParameterValue(kPushed, 0);
        slot->PushParameterValue(kPushed, 0);
        slot->PushParameterValue(kPushed, 0);
        ASSERT_FLOAT_EQ(kPushed, slot->GetNodeAdaptor().GetParameter(0));
        c.action(*slot, *other);
        // Fetched after the action, because a swap hands the slot another module; a port taken
        // earlier would then belong to the other slot.
        VDSP::VDSPPortControlIn* port = slot->GetNodeAdaptor().GetParameterPort(0);
        ASSERT_NE(nullptr, port);
        port->SetValue01(kBehind);
        slot->PushParameterValue(kPushed, 0);
        // If the value was forgotten, the push overwrites 0.9 with 0.3; if it was remembered, the
        // push is skipped and 0.9 stays.
        EXPECT_FLOAT_EQ(c.forgets ? kPushed : kBehind, slot->GetNodeAdaptor().GetParameter(0));
        slot->PushParameterValue(0.5f, 0);
        EXPECT_FLOAT_EQ(0.5f, slot->GetNodeAdaptor().GetParameter(0)) << "a new value always counts";
    }
}

// A reset restores the stored setup but leaves the pushed fields alone. Its mix is 0.5, not the 1
// of a newly made slot.
TEST_F(EffectSlot, ResetLeavesAnEmptySlotWithHalfMix)
{
    VObjectRef<Effect> slot = MakeSlot(Effect::e_delay);
    slot->SetParameter(0.7f, 1, ModulationSources::e_ramp);
    slot->SetLevel(0.2f);
    slot->SetPresetName("$U$/Mine");
    slot->SetTargetMix(0.8f);
    slot->ResetState(false);
    EXPECT_EQ(Effect::e_noEffect, slot->GetEffectType());
    EXPECT_EQ(0.5f, slot->GetMix(ModulationSources::e_actual));
    EXPECT_EQ(1.0f, slot->GetLevel());
    EXPECT_FALSE(slot->IsActive());
    EXPECT_STREQ("Default", slot->GetPresetName().GetString());
    EXPECT_FALSE(slot->IsParameterModulated(1));
    EXPECT_EQ(0.8f, slot->GetTargetMix()) << "pushed fields are kept";
    EXPECT_TRUE(slot->GetPushedActive());
}

// Setups and modules change places by exchange, so the module addresses noted beforehand must turn
// up in the opposite slots. The target mix is not part of the exchange.
TEST_F(EffectSlot, SwapExchangesSetupsAndModulesWithoutAllocating)
{
    VObjectRef<Effect> a = MakeSlot(Effect::e_gain);
    VObjectRef<Effect> b = MakeSlot(Effect::e_tinCanVerb);
    a->SetParameter(0.25f, 0, ModulationSources::e_actual);
    a->SetPresetName("$S$/Loud");
    b->SetParameter(0.75f, 0, ModulationSources::e_c2);
    b->SetLevel(0.4f);
    a->SetTargetMix(0.1f);
    const VDSP::VDSPNode* moduleA = a->GetNodeAdaptor().GetNode();
    const VDSP::VDSPNode* moduleB = b->GetNodeAdaptor().GetNode();

    EXPECT_NO_ALLOCATION(a->SwapWith(*b, false));

    EXPECT_EQ(Effect::e_tinCanVerb, a->GetEffectType());
    EXPECT_EQ(Effect::e_gain, b->GetEffectType());
    EXPECT_EQ(moduleB, a->GetNodeAdaptor().GetNode());
    EXPECT_EQ(moduleA, b->GetNodeAdaptor().GetNode());
    EXPECT_EQ(0.75f, a->GetParameter(0, ModulationSources::e_c2));
    EXPECT_TRUE(a->IsParameterModulated(0));
    EXPECT_EQ(0.4f, a->GetLevel());
    EXPECT_STREQ("$S$/Loud", b->GetPresetName().GetString());
    EXPECT_STREQ("Default", a->GetPresetName().GetString());
    EXPECT_EQ(0.1f, a->GetTargetMix()) << "the target mix stays with its object";
}

TEST_F(EffectSlot, SwapRecomputesTheModulationFlagsOfBothSlots)
{
    // Each slot modulates a parameter the other does not: after the
    // exchange each must follow the depths it now holds, or the owner's
    // modulation skips a 0.5 depth (or pushes one that left).
    VObjectRef<Effect> a = MakeSlot(Effect::e_delay);
    VObjectRef<Effect> b = MakeSlot(Effect::e_distortion);
    a->SetParameter(0.5f, 1, ModulationSources::e_fxVel);
    b->SetParameter(0.5f, 4, ModulationSources::e_c1);
    ASSERT_TRUE(a->IsParameterModulated(1));
    ASSERT_TRUE(b->IsParameterModulated(4));

    a->SwapWith(*b, false);

    for (const Effect* slot : {a.Get(), b.Get()}) {
        for (unsigned p = 0; p < static_cast<unsigned>(Effect::kNumberOfParameters); ++p) {
            bool depth = false;
            // Starts at 1 because source 0 is the base value, which is no modulation. Comparing
            // with 0 agrees with the flag's 1e-6 limit here, as the only depths set are 0.5.
            for (int s = 1; s < Effect::kNumberOfValues; ++s)
                depth = depth || slot->GetParameter(p, static_cast<MS>(s)) != 0.0f;
            EXPECT_EQ(depth, slot->IsParameterModulated(p))
                << Effect::EffectTypeToString(slot->GetEffectType(), true).Buffer() << " parameter " << p;
        }
    }
    // The loop above would also pass if nothing had been exchanged, since flags and depths would
    // still agree. These two lines prove that the depths moved.
    EXPECT_TRUE(b->IsParameterModulated(1)) << "the delay's depth moved to b";
    EXPECT_TRUE(a->IsParameterModulated(4)) << "the distortion's depth moved to a";
}

// Whether a slot's mix follows the sources is kept with the depths: every
// way they change (set, cleared, exchanged, reset, copied, loaded) leaves the
// flag what the depths say.
TEST_F(EffectSlot, MixFlagFollowsEveryWayTheMixDepthsChange)
{
    VObjectRef<Effect> a = MakeSlot(Effect::e_delay);
    VObjectRef<Effect> b = MakeSlot(Effect::e_chorus);
    const std::string preset = m_sandbox.Root() + "/Mixed.fxpreset";
    // Writes a Delay preset whose base mix is 1 and whose source 7 has the given depth, then loads
    // it. The assertion ends only this lambda on failure, not the test.
    auto load = [&](Effect& slot, const char* depth) {
        fxtest::WriteFile(preset, std::string("<root><Effect name=\"Effect\" EffectVersion=\"2\" IsActive=\"true\" "
                                              "Level=\"1\" EffectType=\"Delay\" Mix0=\"1\" Mix7=\"") +
                                      depth + "\" /></root>");
        ASSERT_TRUE(slot.LoadFromFile(VString(preset.c_str())));
    };
    struct Step
    {
        const char* name;
        std::function<void()> change;
        // The flags expected of slots a and b once the step is done.
        bool a, b;
    };
    // The steps build on each other and must stay in order: the exchange moves the depth to b, the
    // reset clears it there, the copy puts one in both, and the first load clears only a's.
    const Step steps[] = {
        {"new slots", [] {}, false, false},
        {"a depth set", [&] { a->SetMix(0.4f, ModulationSources::e_c3); }, true, false},
        {"a depth below 1e-6", [&] { a->SetMix(0.0000005f, ModulationSources::e_c3); }, false, false},
        {"the base mix alone", [&] { a->SetMix(0.2f, ModulationSources::e_actual); }, false, false},
        {"a negative depth", [&] { a->SetMix(-0.3f, ModulationSources::e_glfo1); }, true, false},
        {"that depth cleared", [&] { a->RemoveModulationFromMix(ModulationSources::e_glfo1); }, false, false},
        {"every depth cleared",
         [&] {
             a->SetMix(0.2f, ModulationSources::e_c1);
             a->RemoveModulationFromMix(-1);
         },
         false, false},
        {"exchanged",
         [&] {
             a->SetMix(0.5f, ModulationSources::e_fxVel);
             a->SwapWith(*b, false);
         },
         false, true},
        {"reset", [&] { b->ResetState(false); }, false, false},
        {"copied", [&] {
             b->SetMix(0.6f, ModulationSources::e_ramp);
             a->CopyFrom(*b, true);
         },
         true, true},
        {"loaded without depths", [&] { load(*a, "0"); }, false, true},
        {"loaded with a depth", [&] { load(*b, "-0.5"); }, false, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(step.a, a->IsMixModulated());
        EXPECT_EQ(step.b, b->IsMixModulated());
    }
}

// With the flag set, a copy is complete on return. Without it, the slot only asks its delegate to
// have a copy built, and stays as it was.
TEST_F(EffectSlot, CopyIsImmediateOrRequestedFromTheEditor)
{
    VObjectRef<Effect> source = MakeSlot(Effect::e_flanger);
    source->SetParameter(0.33f, 2, ModulationSources::e_actual);
    source->SetParameter(0.5f, 2, ModulationSources::e_fxVel);
    source->SetMix(0.6f, ModulationSources::e_actual);
    source->SetLevel(0.9f);
    source->SetPushedLevel(0.8f);

    VObjectRef<Effect> copy(Effect::New(), true);
    // Given before the copy, in the same order as AllocationRecorder::Build.
    copy->UpdateSongInfo(m_song.Info());
    copy->CopyFrom(*source, true);
    EXPECT_EQ(Effect::e_flanger, copy->GetEffectType());
    EXPECT_EQ(0.33f, copy->GetParameter(2, ModulationSources::e_actual));
    EXPECT_TRUE(copy->IsParameterModulated(2));
    EXPECT_EQ(0.6f, copy->GetTargetMix());
    // The pushed level is copied as such: 0.8, not the stored 0.9.
    EXPECT_EQ(0.8f, copy->GetPushedLevel());
    EXPECT_TRUE(copy->GetPushedActive());
    if (ModuleExists(Effect::e_flanger)) {
        // The source never pushed its 0.33, so the copy itself must carry stored base values to
        // the module's ports.
        EXPECT_NEAR(0.33f, copy->GetNodeAdaptor().GetParameter(2), 1e-6f);
    }

    // Without the flag: nothing without a delegate, a request with one.
    VObjectRef<Effect> live(Effect::New(), true);
    live->CopyFrom(*source, false);
    EXPECT_EQ(Effect::e_noEffect, live->GetEffectType());
    fxtest::AllocationRecorder recorder;
    live->SetAllocationDelegate(&recorder);
    // The request must not allocate, as it may come from the audio thread; the recorder writes
    // into fixed storage and only retains the source.
    EXPECT_NO_ALLOCATION(live->CopyFrom(*source, false));
    EXPECT_EQ(Effect::e_noEffect, live->GetEffectType());
    ASSERT_EQ(1, recorder.Count());
    EXPECT_EQ(Effect::e_flanger, recorder.At(0).type);
    EXPECT_EQ(live.Get(), recorder.At(0).target);
    EXPECT_EQ(source.Get(), recorder.At(0).source.Get());
    // A slot created on its own, outside a chain, reports slot 0 and -10 for each identity number.
    EXPECT_EQ(0, recorder.At(0).slot);
    EXPECT_EQ(-10, recorder.At(0).identity[0]);
    EXPECT_EQ(-10, recorder.At(0).identity[1]);
    EXPECT_EQ(-10, recorder.At(0).identity[2]);
    // Lets go of the reference the recorder holds on the source.
    recorder.Clear();

    // Moving leaves the source reset.
    VObjectRef<Effect> moved(Effect::New(), true);
    moved->MoveFrom(*source, true);
    EXPECT_EQ(Effect::e_flanger, moved->GetEffectType());
    EXPECT_EQ(Effect::e_noEffect, source->GetEffectType());
    EXPECT_EQ(0.5f, source->GetMix(ModulationSources::e_actual));
}

// Every type processes a block without allocating, at the extremes of its
// parameters, and a type whose module is missing passes its input on.
TEST_F(EffectSlot, PanicAndSwitchingOnSilenceTheOldSound)
{
    // Long echoes, a long reverb, a frozen loop: after a panic, or a slot
    // switched off and on, silence in is silence out from the next block on.
    for (Effect::EEffectType type : {Effect::e_delay, Effect::e_tinCanVerb, Effect::e_audioFreezer}) {
        SCOPED_TRACE(Effect::EffectTypeToString(type, true).Buffer());
        VObjectRef<Effect> slot = MakeSlot(type);
        for (unsigned p = 0; p < 6; ++p) {
            // Both the stored and the pushed value are set, so that a step taking its values from
            // either finds 0.9.
            slot->SetParameter(0.9f, p, ModulationSources::e_actual);
            slot->PushParameterValue(0.9f, p);
        }
        slot->SetTargetMix(1.0f);
        Stereo noise(kFrames), silence(kFrames), out(kFrames);
        noise.FillTestSignal(0.5f);
        // The first pass ends the sound by a panic, the second by switching off and on. The slot
        // is refilled with noise before each.
        for (int reset = 0; reset < 2; ++reset) {
            // Twelve seconds: old sound in every sample of the delay's lines.
            for (unsigned b = 0; b < 12 * 44100 / kFrames; ++b)
                Run(*slot, noise, out);
            if (reset == 0) {
                EXPECT_NO_ALLOCATION(slot->Panic());
            } else {
                // No block is processed between off and on, so the switching itself has to clear
                // the module.
                slot->PushActiveStatus(false);
                EXPECT_NO_ALLOCATION(slot->PushActiveStatus(true));
            }
            // Counts samples instead of checking each one, which would mean nearly 800,000
            // expectations per pass. A NaN counts as loud, because its comparison with 1e-6 is
            // false.
            size_t loud = 0;
            for (unsigned b = 0; b < 9 * 44100 / kFrames; ++b) {
                Run(*slot, silence, out);
                for (int c = 0; c < 2; ++c)
                    for (float x : out.Channel(c))
                        loud += std::fabs(x) < 1e-6f ? 0 : 1;
            }
            EXPECT_EQ(0u, loud) << (reset == 0 ? "after a panic" : "after switching on");
        }
    }
}

TEST_F(EffectSlot, EveryTypeProcessesWithoutAllocatingAndStaysFinite)
{
    Stereo in(kFrames), out(kFrames);
    for (uint32_t type = 0; type <= Effect::kLastEffectType; ++type) {
        SCOPED_TRACE(Effect::EffectTypeToString(T(type), false).Buffer());
        VObjectRef<Effect> slot = MakeSlot(T(type));
        slot->SetTargetMix(1.0f);
        // The same slot goes through all three values, so jumps from one extreme to the other
        // happen on a module that already carries sound.
        for (float value : {0.0f, 1.0f, 0.5f}) {
            for (unsigned p = 0; p < 6; ++p) {
                slot->SetParameter(value, p, ModulationSources::e_actual);
                slot->PushParameterValue(value, p);
            }
            for (int block = 0; block < 8; ++block) {
                // Loud and silent blocks alternate, so decaying tails and sudden onsets are both
                // covered.
                in.FillTestSignal(block % 2 == 0 ? 0.9f : 0.0f);
                EXPECT_NO_ALLOCATION(Run(*slot, in, out));
                ASSERT_TRUE(out.AllFinite()) << "value " << value;
            }
        }
        // The target mix is 1 and long reached by now, so a slot that mixed in an empty wet signal
        // would be silent here.
        if (type != 0 && !ModuleExists(type)) {
            in.FillTestSignal();
            Run(*slot, in, out);
            for (unsigned k = 0; k < kFrames; ++k) {
                EXPECT_NEAR(in.Left()[k], out.Left()[k], 1e-6f) << "no module: the input passes";
                EXPECT_NEAR(in.Right()[k], out.Right()[k], 1e-6f);
            }
        }
    }
}

} // namespace

} // namespace EffectSlotTests_
