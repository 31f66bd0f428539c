// The global mix channel: the pre-fade preference, reset, the forwarding to
// its chain, and its document form.

#include "EffectTestSupport.h"

#include "LogTestSupport.h"

#include "editor/Options.h"
#include "effects/GlobalAux.h"

#include <gtest/gtest.h>

#include <string>

namespace GlobalAuxTests_ {

namespace {

using fxtest::TestSong;

// Fixture for the global mix channel. Save and Load use the same root and object names, so a
// document written by one can be read by the other; the hand-written sparse document has to use
// these names too.
class GlobalAuxTest : public logtest::LogFixture
{
protected:
    void SetUp() override
    {
        // GoogleTest calls only this override, so the base fixture's preparation has to be invoked
        // here, before the libraries start.
        logtest::LogFixture::SetUp();
        fxtest::StartLibraries();
        GlobalAux::TheClass();
    }

    bool Save(GlobalAux& aux, const std::string& path)
    {
        VXMLFile file;
        if (!file.OpenFileForWrite(path.c_str(), "root"))
            return false;
        const bool written = file.WriteObject("GlobalAux", aux);
        // CloseFile stands first so that it also runs when writing failed; with the operands
        // swapped, the short circuit would skip it.
        return file.CloseFile() && written;
    }
    bool Load(GlobalAux& aux, const std::string& path)
    {
        VXMLFile file;
        if (!file.OpenFileForRead(path.c_str(), "root"))
            return false;
        return file.ReadObject("GlobalAux", aux);
    }
    std::string File(const char* name) const { return m_sandbox.Root() + "/" + name; }

    sandbox::HomeSandbox m_sandbox;
    TestSong m_song;
};

TEST_F(GlobalAuxTest, PreFadeComesFromThePreferenceAndSurvivesReset)
{
    // Made before the preference is written, so it shows the state without it. The flag is picked
    // up when a channel is created.
    VObjectRef<GlobalAux> plain(GlobalAux::New(), true);
    EXPECT_FALSE(plain->IsPreFade());
    EXPECT_EQ(GlobalAux::TheClass(), plain->Class());

    Options::WriteBoolean(VString(OptionKeys::kOptionKeyAuxesArePreFade), true);
    VObjectRef<GlobalAux> aux(GlobalAux::New(), true);
    EXPECT_TRUE(aux->IsPreFade());

    aux->UpdateSongInfo(m_song.Info());
    EffectChain& chain = aux->GetEffectChain();
    // From here on each setting is moved away from its reset state, so that the checks after
    // DoReset can only pass if the reset restored it.
    chain.GetEffect(0)->SetEffectType(Effect::e_chorus, m_song.Info(), false);
    chain.SetMix(0.3f);
    chain.SetActive(false);
    aux->SetGain(0.2f);
    aux->SetMuteStatus(true);
    aux->SetOutputLocation(AudioOutputs::e_subOutput3);

    aux->DoReset();
    EXPECT_TRUE(aux->IsPreFade()) << "reset keeps the flag";
    EXPECT_TRUE(chain.IsActive());
    EXPECT_EQ(1.0f, chain.GetMix());
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(Effect::e_noEffect, chain.GetEffect(i)->GetEffectType());
        // Reset leaves the slots at half mix, not at the 1.0 that GetDefaultMix gives for "No
        // Effect".
        EXPECT_EQ(0.5f, chain.GetEffect(i)->GetMix(ModulationSources::e_actual));
    }
    // This is the fader position that the level parser returns for "0 dB".
    EXPECT_NEAR(0.7937f, aux->GetGain(), 1e-4f);
    EXPECT_FALSE(aux->IsMuted());
    EXPECT_EQ(AudioOutputs::e_parent, aux->GetOutputLocation());
}

TEST_F(GlobalAuxTest, SongInfoAndPanicReachTheChainsSlots)
{
    VObjectRef<GlobalAux> aux(GlobalAux::New(), true);
    int identity[3];
    aux->GetEffectChain().GetIdentity(identity[0], identity[1], identity[2]);
    EXPECT_EQ(-1, identity[0]);
    EXPECT_EQ(nullptr, aux->GetEffectChain().GetAllocationDelegate());

    aux->UpdateSongInfo(m_song.Info());
    EXPECT_EQ(m_song.Info(), aux->GetEffectChain().GetSongInfo());
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(m_song.Info(), aux->GetEffectChain().GetEffect(i)->GetSongInfo());
    // No song is passed here; the slot already has its info from UpdateSongInfo above. Panic
    // follows without an expectation of its own: it just has to get through a chain with a loaded
    // effect.
    aux->GetEffectChain().GetEffect(2)->SetEffectType(Effect::e_tinCanVerb, nullptr, false);
    aux->Panic();
}

TEST_F(GlobalAuxTest, DocumentRoundTripsAndAbsentKeysKeepTheirValues)
{
    VObjectRef<GlobalAux> aux(GlobalAux::New(), true);
    aux->UpdateSongInfo(m_song.Info());
    aux->SetGain(0.5f);
    aux->SetPan(0.25f);
    aux->SetSoloStatus(true);
    aux->SetOutputLocation(AudioOutputs::e_subOutput2);
    aux->SetPreFade(true);
    Effect* slot = aux->GetEffectChain().GetEffect(1);
    slot->SetEffectType(Effect::e_delay, m_song.Info(), false);
    // The amount is stored for a modulation source and not as the actual value, so the loaded slot
    // must find out by itself that parameter 1 is modulated.
    slot->SetParameter(0.4f, 1, ModulationSources::e_glfo2);
    aux->GetEffectChain().SetMix(0.75f);

    // Not "aux.xml": AUX names a device on Windows.
    const std::string first = File("global-aux.xml");
    ASSERT_TRUE(Save(*aux, first));
    const std::string text = fxtest::ReadFile(first);
    EXPECT_NE(std::string::npos, text.find("Ver=\"2\""));
    EXPECT_NE(std::string::npos, text.find("IsPreFade=\"true\""));
    EXPECT_NE(std::string::npos, text.find("<EffectChain name=\"EffectChain\""));

    VObjectRef<GlobalAux> loaded(GlobalAux::New(), true);
    loaded->UpdateSongInfo(m_song.Info());
    ASSERT_TRUE(Load(*loaded, first));
    // The numbers compared here are exact binary fractions, so they can survive the trip through
    // text unchanged.
    EXPECT_EQ(0.5f, loaded->GetGain());
    EXPECT_EQ(0.25f, loaded->GetPan());
    EXPECT_TRUE(loaded->IsSoloed());
    EXPECT_EQ(AudioOutputs::e_subOutput2, loaded->GetOutputLocation());
    EXPECT_TRUE(loaded->IsPreFade());
    EXPECT_EQ(0.75f, loaded->GetEffectChain().GetMix());
    Effect* read = loaded->GetEffectChain().GetEffect(1);
    EXPECT_EQ(Effect::e_delay, read->GetEffectType());
    EXPECT_TRUE(read->IsParameterModulated(1)) << "flags recomputed after reading";

    const std::string second = File("again.xml");
    ASSERT_TRUE(Save(*loaded, second));
    // Comparing the two texts also covers what is not checked singly above, such as the modulation
    // amount of 0.4.
    EXPECT_EQ(text, fxtest::ReadFile(second));

    // Without "IsPreFade" the flag read from the preference stays; without
    // "OutputLocation" the output is Parent.
    const std::string sparse = File("sparse.xml");
    fxtest::WriteFile(sparse, "<root><GlobalAux name=\"GlobalAux\" Gain=\"0.3\"/></root>");
    Options::WriteBoolean(VString(OptionKeys::kOptionKeyAuxesArePreFade), true);
    VObjectRef<GlobalAux> fromPreference(GlobalAux::New(), true);
    // Moved away from Parent first, so that finding Parent after loading proves that reading set
    // it. The pre-fade flag behaves differently: when its key is absent, the current value stays.
    fromPreference->SetOutputLocation(AudioOutputs::e_subOutput1);
    ASSERT_TRUE(Load(*fromPreference, sparse));
    EXPECT_TRUE(fromPreference->IsPreFade());
    EXPECT_EQ(0.3f, fromPreference->GetGain());
    EXPECT_EQ(AudioOutputs::e_parent, fromPreference->GetOutputLocation());
}

} // namespace

} // namespace GlobalAuxTests_
