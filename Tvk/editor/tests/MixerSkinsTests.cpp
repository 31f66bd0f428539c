// The engine selector's and the mixer strips' skins as they are shipped:
// every image they name is there, and each panel built from its skin finds
// the controls it connects (the selector's buttons by id in their order); a
// selector skin without one meter keeps the other seven.

#include "EditorResourcesFixture.h"

#include "editor/EditorEngineMixerChannel.h"
#include "editor/EditorEngineSelector.h"
#include "editor/EditorMixerMasterChannel.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlSlider.h"
#include "VCtrl/CtrlTextBox.h"

#include "VFoundation/VObjectRef.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace MixerSkinsTests_ {

namespace {

// Checks the shipped mixer skins in two ways: as text, where a regular expression collects the
// image names and each is looked for on disk, and as built panels, whose controls are compared by
// id, listener and order. The text reader returns an empty string for a file it cannot open, so
// the tests assert on what it returned before they rely on it. A test that edits a skin does so
// before StartLibrary and before the panel is made from it.
std::string MixerSkinText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MixerSkinsTest : public editortest::EditorResourcesFixture
{
};

TEST_F(MixerSkinsTest, EveryImageTheMixerSkinsNameIsThere)
{
    // Matches an attribute whose name starts with im, so imUp="a.png" yields a.png as group 1. The
    // word boundary keeps out names that merely contain im.
    const std::regex imageAttribute("\\bim[A-Za-z]*=\"([^\"]+)\"");
    for (const char* skin : {"Engines/EngineSelector.skin", "Synth/EngineMixer.skin", "Synth/MasterMixer.skin",
                             "Synth/EasyMasterMixer.skin"}) {
        const std::string path = Resources() + "/" + skin;
        const std::string text = MixerSkinText(path);
        ASSERT_FALSE(text.empty()) << skin;
        // Image names are resolved against the folder of the skin that names them, so the Engines
        // and Synth skins look in different places.
        const std::string folder = std::filesystem::path(path).parent_path().string();
        int named = 0;
        for (std::sregex_iterator it(text.begin(), text.end(), imageAttribute), end; it != end; ++it) {
            ++named;
            EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/" + (*it)[1].str()))
                << skin << " names " << (*it)[1].str();
        }
        // A skin in which the pattern matched nothing would otherwise pass with no image looked
        // at.
        EXPECT_GT(named, 0) << skin;
    }
}

TEST_F(MixerSkinsTest, EachPanelFindsItsControlsInItsSkin)
{
    StartLibrary();
    VObjectRef<EditorEngineSelector> selector(EditorEngineSelector::New(), true);
    for (int e = 0; e < EditorEngineSelector::kNumberOfEngines; ++e) {
        ASSERT_NE(nullptr, selector->GetMeter(e)) << e;
        EXPECT_EQ(0.0f, selector->GetMeter(e)->GetValue01());
    }
    VCtrl::CtrlButtonGroup* group = selector->GetButtonGroup();
    ASSERT_NE(nullptr, group);
    EXPECT_TRUE(group->GetUseChildIDs());
    ASSERT_EQ(8, group->ButtonCount());
    for (int e = 0; e < 8; ++e) {
        EXPECT_EQ(e, group->ButtonAtIndex(e)->GetID());
        if (e > 0) {
            // Ids in order do not prove the layout, so each button must also start further right
            // than the one before it.
            EXPECT_GT(group->ButtonAtIndex(e)->GetRect().m_origin.m_x,
                      group->ButtonAtIndex(e - 1)->GetRect().m_origin.m_x);
        }
    }

    VObjectRef<EditorEngineMixerChannel> strip(EditorEngineMixerChannel::New(), true);
    const VCtrl::Ctrl* controls[] = {strip->GetGainSlider(), strip->GetMuteButton(), strip->GetSoloButton(),
                                     strip->GetAuditionButton(), strip->GetLeftMeter(), strip->GetRightMeter(),
                                     strip->GetPanKnob(), strip->GetFieldEditor()};
    // The ids skip 4, so from there on index and id differ: controls[4], the left meter, must
    // carry id 5.
    const int ids[] = {0, 1, 2, 3, 5, 6, 7, 8};
    for (int i = 0; i < 8; ++i) {
        ASSERT_NE(nullptr, controls[i]) << i;
        EXPECT_EQ(ids[i], controls[i]->GetID());
        // The cast names the listener base, whose address inside the strip can differ from the
        // strip's own.
        EXPECT_EQ(static_cast<VCtrl::ICtrlListener*>(strip.Get()), controls[i]->GetListener());
    }
    EXPECT_FALSE(strip->GetFieldEditor()->IsVisible());
    EXPECT_EQ(0, strip->GetEngineIndex());

    VObjectRef<EditorMixerMasterChannel> master(EditorMixerMasterChannel::New(), true);
    ASSERT_NE(nullptr, master->GetGainSlider());
    ASSERT_NE(nullptr, master->GetLeftMeter());
    EXPECT_EQ(master->GetRightMeter(), master->GetLeftMeter()->m_pPartner);
    EXPECT_STREQ("OUT", master->GetDisplayName().Buffer());

    VObjectRef<EasyMasterMixerChannel> easy(EasyMasterMixerChannel::New(), true);
    ASSERT_NE(nullptr, easy->GetClickPanel());
    EXPECT_NE(0, easy->GetClickPanel()->GetID()) << "id 0 is the gain's";
    ASSERT_NE(nullptr, easy->GetGainSlider());
    EXPECT_EQ(0, easy->GetGainSlider()->GetID());
    EXPECT_FALSE(easy->IsSelected());
}

TEST_F(MixerSkinsTest, ASelectorSkinWithoutAMeterKeepsTheOthers)
{
    const std::string path = Resources() + "/Engines/EngineSelector.skin";
    const std::string text = MixerSkinText(path);
    // Cuts the VU5 element out of the text. [^>]* cannot run past a closing bracket, so the
    // elements around it stay.
    const std::string thinned = std::regex_replace(text, std::regex("<CtrlLevelStrip name=\"VU5\"[^>]*/>"), "");
    // If the pattern stopped matching, the skin would stay complete and the checks below would
    // test the wrong thing.
    ASSERT_NE(text, thinned);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the selector is made.
    std::ofstream(path, std::ios::trunc) << thinned;
    StartLibrary();
    VObjectRef<EditorEngineSelector> selector(EditorEngineSelector::New(), true);
    for (int e = 0; e < EditorEngineSelector::kNumberOfEngines; ++e)
        EXPECT_EQ(e != 5, selector->GetMeter(e) != nullptr) << e;
    // Its tick without a delegate, and the others' meters, go on.
    selector->ATC_Tick();
    EXPECT_NE(nullptr, selector->GetButtonGroup());
}

} // namespace

} // namespace MixerSkinsTests_
