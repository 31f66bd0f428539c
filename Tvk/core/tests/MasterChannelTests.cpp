// The master bus: its chain's identity, reset, the three hand-over
// operations and its document form.

#include "../../effects/tests/EffectTestSupport.h"

#include "LogTestSupport.h"

#include "core/MasterChannel.h"
#include "editor/Options.h"

#include <gtest/gtest.h>

#include <string>

namespace MasterChannelTests_ {

namespace {

using fxtest::TestSong;

// Drives a MasterChannel through reset, copy, move, swap and saving, and compares what comes out
// with known states. Tests build channels with Make, push them off their defaults with Dirty, run
// one operation and then read the parts back, using ExpectDefaults for a cleared channel and
// ExpectIdentity for the chain's address. The identity belongs to the channel and not to its
// content, so it has to survive the hand-overs that replace the rest. Save and Load go through XML
// files inside the fixture's sandbox folder.
class MasterChannelTest : public logtest::LogFixture
{
protected:
    void SetUp() override
    {
        // The sandbox member already exists here, because fixture members are constructed before
        // SetUp runs. Registering the effect class scans preset folders, so library start-up has
        // to happen with the sandbox in place.
        logtest::LogFixture::SetUp();
        fxtest::StartLibraries();
        MasterChannel::TheClass();
    }

    VObjectRef<MasterChannel> Make()
    {
        VObjectRef<MasterChannel> master(MasterChannel::New(), true);
        // The song info comes from the fixture's own m_song, which outlives the channels that the
        // tests hold as locals.
        master->UpdateSongInfo(m_song.Info());
        return master;
    }

    // Every part of the state away from its default.
    void Dirty(MasterChannel& master, float gain, int output, Effect::EEffectType type)
    {
        master.SetGain(gain);
        master.SetPan(0.2f);
        master.SetMuteStatus(true);
        master.SetSoloStatus(true);
        master.SetOutputLocation(output);
        EffectChain& chain = master.GetEffectChain();
        // Only the middle of the three slots is filled. Slots 0 and 2 stay empty, so the tests
        // look at index 1 to see whether an effect travelled.
        chain.GetEffect(1)->SetEffectType(type, m_song.Info(), false);
        chain.GetEffect(1)->SetParameter(0.3f, 0, ModulationSources::e_actual);
        chain.SetMix(0.4f);
        chain.SetActive(false);
        chain.SetPresetName("Dirty");
    }

    static void ExpectDefaults(const MasterChannel& master)
    {
        // The expected gain is written to four digits and needs a tolerance. The other defaults
        // are compared exactly.
        EXPECT_NEAR(0.7937f, master.GetGain(), 1e-4f);
        EXPECT_EQ(0.5f, master.GetPan());
        EXPECT_FALSE(master.IsMuted());
        EXPECT_FALSE(master.IsSoloed());
        EXPECT_EQ(AudioOutputs::e_parent, master.GetOutputLocation());
        const EffectChain& chain = master.GetEffectChain();
        EXPECT_TRUE(chain.IsActive());
        EXPECT_EQ(1.0f, chain.GetMix());
        EXPECT_STREQ("Default", chain.GetPresetName().GetString());
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_EQ(Effect::e_noEffect, chain.GetEffect(i)->GetEffectType()) << "slot " << i;
    }

    static void ExpectIdentity(const MasterChannel& master)
    {
        // The zeros differ from the three expected values, so a GetIdentity that left its
        // arguments unwritten would fail here.
        int identity[3] = {0, 0, 0};
        master.GetEffectChain().GetIdentity(identity[0], identity[1], identity[2]);
        EXPECT_EQ(-3, identity[0]);
        EXPECT_EQ(-1, identity[1]);
        EXPECT_EQ(-1, identity[2]);
    }

    bool Save(MasterChannel& master, const std::string& path)
    {
        VXMLFile file;
        if (!file.OpenFileForWrite(path.c_str(), "root"))
            return false;
        const bool written = file.WriteObject("MasterChannel", master);
        // CloseFile stands on the left of the && so that it runs even when the object could not be
        // written. With the operands swapped, a failed write would skip the close.
        return file.CloseFile() && written;
    }
    bool Load(MasterChannel& master, const std::string& path)
    {
        VXMLFile file;
        if (!file.OpenFileForRead(path.c_str(), "root"))
            return false;
        return file.ReadObject("MasterChannel", master);
    }
    std::string File(const char* name) const { return m_sandbox.Root() + "/" + name; }

    // Declared ahead of m_song so that it is built first and destroyed last.
    sandbox::HomeSandbox m_sandbox;
    TestSong m_song;
};

TEST_F(MasterChannelTest, ClassRecordIdentityAndReset)
{
    VObjectRef<MasterChannel> master = Make();
    EXPECT_EQ(MasterChannel::TheClass(), master->Class());
    EXPECT_TRUE(master->IsKindOfClass(GlobalAux::TheClass()));
    ASSERT_NE(nullptr, VClass::ClassForClassName("MasterChannel"));
    EXPECT_EQ(GlobalAux::TheClass(), MasterChannel::TheClass()->Parent());
    ExpectIdentity(*master);

    Dirty(*master, 0.1f, AudioOutputs::e_subOutput4, Effect::e_chorus);
    master->DoReset();
    ExpectDefaults(*master);
    ExpectIdentity(*master);

    // Dirtied again because DoReset has just restored the defaults. Without this, a ResetState
    // that did nothing would pass.
    Dirty(*master, 0.1f, AudioOutputs::e_subOutput4, Effect::e_chorus);
    master->ResetState(true);
    ExpectDefaults(*master);
}

TEST_F(MasterChannelTest, ImmediateCopyAndMoveTakeEveryPart)
{
    VObjectRef<MasterChannel> source = Make();
    Dirty(*source, 0.25f, AudioOutputs::e_subOutput2, Effect::e_delay);

    VObjectRef<MasterChannel> copy = Make();
    // The second argument asks for an immediate copy, so the effect in slot 1 can be checked right
    // after the call with no editor involved.
    copy->CopyFrom(*source, true);
    EXPECT_EQ(0.25f, copy->GetGain());
    EXPECT_EQ(0.2f, copy->GetPan());
    EXPECT_TRUE(copy->IsMuted());
    EXPECT_TRUE(copy->IsSoloed());
    EXPECT_EQ(AudioOutputs::e_subOutput2, copy->GetOutputLocation());
    EXPECT_EQ(Effect::e_delay, copy->GetEffectChain().GetEffect(1)->GetEffectType());
    EXPECT_EQ(0.3f, copy->GetEffectChain().GetEffect(1)->GetParameter(0, ModulationSources::e_actual));
    EXPECT_EQ(0.4f, copy->GetEffectChain().GetMix());
    EXPECT_STREQ("Dirty", copy->GetEffectChain().GetPresetName().GetString());
    EXPECT_EQ(Effect::e_delay, source->GetEffectChain().GetEffect(1)->GetEffectType()) << "a copy leaves the source";
    ExpectIdentity(*copy);

    VObjectRef<MasterChannel> moved = Make();
    // The copy left the source intact, so the same source still has a full state to give away.
    // Unlike the copy, the immediate move must put the source back to its defaults, chain
    // included.
    moved->MoveFrom(*source, true);
    EXPECT_EQ(0.25f, moved->GetGain());
    EXPECT_EQ(AudioOutputs::e_subOutput2, moved->GetOutputLocation());
    EXPECT_EQ(Effect::e_delay, moved->GetEffectChain().GetEffect(1)->GetEffectType());
    EXPECT_EQ(0.4f, moved->GetEffectChain().GetMix());
    ExpectDefaults(*source);
    ExpectIdentity(*moved);

    moved->CopyFrom(*moved, true);
    // A move ends by clearing its source. Done blindly on the channel itself, that would wipe the
    // state just taken, so the gain must still be 0.25 and slot 1 still a delay.
    moved->MoveFrom(*moved, true);
    EXPECT_EQ(0.25f, moved->GetGain()) << "from itself changes nothing";
    EXPECT_EQ(Effect::e_delay, moved->GetEffectChain().GetEffect(1)->GetEffectType());
}

// Without the immediate flag the slots are requested from the editor, which
// copies them later from the source's own slots: the source chain must still
// hold them then.
TEST_F(MasterChannelTest, DeferredMoveRequestsSlotsAndKeepsTheSourceChainForThem)
{
    // Declared before the channels so that it is destroyed after them, since live's chain keeps a
    // pointer to it.
    fxtest::AllocationRecorder recorder;
    VObjectRef<MasterChannel> live = Make();
    live->GetEffectChain().SetAllocationDelegate(&recorder);

    VObjectRef<MasterChannel> source = Make();
    Dirty(*source, 0.6f, AudioOutputs::e_subOutput7, Effect::e_chorus);
    live->MoveFrom(*source, false);

    // Gain, output and chain mix cross over at once even in the deferred form, and the source's
    // own gain and output are already back at their defaults. Only the slots wait.
    EXPECT_EQ(0.6f, live->GetGain());
    EXPECT_EQ(AudioOutputs::e_subOutput7, live->GetOutputLocation());
    EXPECT_EQ(0.4f, live->GetEffectChain().GetMix());
    EXPECT_NEAR(0.7937f, source->GetGain(), 1e-4f);
    EXPECT_EQ(AudioOutputs::e_parent, source->GetOutputLocation());

    // One request is made for each slot, the two empty ones included. Each names the master's
    // identity and points at the slot of the live chain that it will replace.
    ASSERT_EQ(3, recorder.Count());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(-3, recorder.At(i).identity[0]);
        EXPECT_EQ(-1, recorder.At(i).identity[1]);
        EXPECT_EQ(-1, recorder.At(i).identity[2]);
        EXPECT_EQ(live->GetEffectChain().GetEffect(static_cast<unsigned>(i)), recorder.At(i).target);
    }
    EXPECT_EQ(static_cast<unsigned>(Effect::e_chorus), recorder.At(1).type);
    // Building the second request after the move gives a chorus with parameter 0 at 0.3. This
    // works only if the move did not reset the source's chain along with its gain and output.
    VObjectRef<Effect> built(recorder.Build(1, m_song.Info()), true);
    EXPECT_EQ(Effect::e_chorus, built->GetEffectType());
    EXPECT_EQ(0.3f, built->GetParameter(0, ModulationSources::e_actual));
    recorder.Clear();
}

TEST_F(MasterChannelTest, SwapTwiceRestoresBoth)
{
    VObjectRef<MasterChannel> a = Make();
    VObjectRef<MasterChannel> b = Make();
    Dirty(*a, 0.3f, AudioOutputs::e_subOutput1, Effect::e_delay);
    // The second channel differs from the first and from the defaults in both gain and output, so
    // the checks can tell a swap from a reset.
    b->SetGain(0.9f);
    b->SetOutputLocation(AudioOutputs::e_master);

    // No immediate flag is given, yet the effect types are read straight after the call. A swap
    // therefore has to exchange the slots at once here, where no allocation delegate was set.
    a->SwapWith(*b, false);
    EXPECT_EQ(0.9f, a->GetGain());
    EXPECT_EQ(AudioOutputs::e_master, a->GetOutputLocation());
    EXPECT_EQ(Effect::e_noEffect, a->GetEffectChain().GetEffect(1)->GetEffectType());
    EXPECT_EQ(0.3f, b->GetGain());
    EXPECT_TRUE(b->IsMuted());
    EXPECT_EQ(AudioOutputs::e_subOutput1, b->GetOutputLocation());
    EXPECT_EQ(Effect::e_delay, b->GetEffectChain().GetEffect(1)->GetEffectType());
    EXPECT_STREQ("Dirty", b->GetEffectChain().GetPresetName().GetString());

    a->SwapWith(*b, false);
    EXPECT_EQ(0.3f, a->GetGain());
    EXPECT_EQ(0.2f, a->GetPan());
    EXPECT_TRUE(a->IsSoloed());
    EXPECT_EQ(AudioOutputs::e_subOutput1, a->GetOutputLocation());
    EXPECT_EQ(Effect::e_delay, a->GetEffectChain().GetEffect(1)->GetEffectType());
    EXPECT_EQ(0.4f, a->GetEffectChain().GetMix());
    EXPECT_FALSE(a->GetEffectChain().IsActive());
    EXPECT_EQ(0.9f, b->GetGain());
    EXPECT_EQ(AudioOutputs::e_master, b->GetOutputLocation());
    EXPECT_EQ(Effect::e_noEffect, b->GetEffectChain().GetEffect(1)->GetEffectType());
    ExpectIdentity(*a);
    ExpectIdentity(*b);
}

TEST_F(MasterChannelTest, DocumentHoldsMixOutputAndChainButNoPreFadeFlag)
{
    // The aux preference must not leak into the master's form.
    Options::WriteBoolean(VString(OptionKeys::kOptionKeyAuxesArePreFade), true);
    // Created after the preference is written, so a channel that picked the flag up at
    // construction or while saving would show it in the text.
    VObjectRef<MasterChannel> fresh = Make();
    const std::string freshPath = File("fresh.xml");
    ASSERT_TRUE(Save(*fresh, freshPath));
    const std::string freshText = fxtest::ReadFile(freshPath);
    for (const char* key : {"Ver=\"2\"", "Gain=", "Pan=", "Mute=", "Solo=", "OutputLocation=\"Parent\"",
                            "<EffectChain name=\"EffectChain\""})
        EXPECT_NE(std::string::npos, freshText.find(key)) << key << "\n" << freshText;
    EXPECT_EQ(std::string::npos, freshText.find("IsPreFade"));

    VObjectRef<MasterChannel> master = Make();
    Dirty(*master, 0.5f, AudioOutputs::e_subOutput3, Effect::e_delay);
    // Gives parameter 1 a modulation amount from a source other than e_actual, so that after
    // loading there is a modulated flag to find.
    master->GetEffectChain().GetEffect(1)->SetParameter(0.4f, 1, ModulationSources::e_glfo2);
    const std::string path = File("master.xml");
    ASSERT_TRUE(Save(*master, path));

    VObjectRef<MasterChannel> loaded = Make();
    ASSERT_TRUE(Load(*loaded, path));
    EXPECT_EQ(0.5f, loaded->GetGain());
    EXPECT_EQ(0.2f, loaded->GetPan());
    EXPECT_TRUE(loaded->IsMuted());
    EXPECT_TRUE(loaded->IsSoloed());
    EXPECT_EQ(AudioOutputs::e_subOutput3, loaded->GetOutputLocation());
    const Effect* slot = loaded->GetEffectChain().GetEffect(1);
    EXPECT_EQ(Effect::e_delay, slot->GetEffectType());
    EXPECT_TRUE(slot->IsParameterModulated(1)) << "flags recomputed after reading";
    EXPECT_EQ(0.4f, loaded->GetEffectChain().GetMix());
    ExpectIdentity(*loaded);

    const std::string again = File("again.xml");
    ASSERT_TRUE(Save(*loaded, again));
    // Comparing the two files whole catches values that reading drops or alters and that the
    // single checks above do not look at.
    EXPECT_EQ(fxtest::ReadFile(path), fxtest::ReadFile(again));
}

TEST_F(MasterChannelTest, HostileDocumentValuesAreHeldToTheirRanges)
{
    const std::string path = File("hostile.xml");
    fxtest::WriteFile(path, "<root><MasterChannel name=\"MasterChannel\" Ver=\"banana\" Gain=\"nan\" Pan=\"7\""
                            " OutputLocation=\"Sub output 99\"><EffectChain name=\"EffectChain\" ChainMix=\"-inf\">"
                            "<Effect0 name=\"Effect\" Type=\"9999\"/></EffectChain></MasterChannel></root>");
    VObjectRef<MasterChannel> master = Make();
    // Set to something other than the default 0.7937, so that ignoring the bad gain (0.3 stays)
    // can be told apart from resetting it.
    master->SetGain(0.3f);
    Load(*master, path);
    EXPECT_EQ(0.3f, master->GetGain()) << "a gain that is no number is ignored";
    // The 7 is clamped to the upper end of the range and not ignored, which would have left the
    // default 0.5.
    EXPECT_EQ(1.0f, master->GetPan());
    EXPECT_EQ(AudioOutputs::e_parent, master->GetOutputLocation());
    // Comparisons with NaN are false, so the two bounds together also require the mix to be a real
    // number.
    EXPECT_GE(master->GetEffectChain().GetMix(), 0.0f);
    EXPECT_LE(master->GetEffectChain().GetMix(), 1.0f);
    EXPECT_LE(static_cast<int>(master->GetEffectChain().GetEffect(0)->GetEffectType()), 28);

    VObjectRef<MasterChannel> untouched = Make();
    untouched->SetGain(0.6f);
    // The document breaks off inside a tag. Load must report failure, and the gain set beforehand
    // must remain.
    fxtest::WriteFile(path, "<root><MasterChannel");
    EXPECT_FALSE(Load(*untouched, path));
    EXPECT_EQ(0.6f, untouched->GetGain());
}

} // namespace

} // namespace MasterChannelTests_
