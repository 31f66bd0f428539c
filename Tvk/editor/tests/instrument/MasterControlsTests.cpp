// The master controls on the real instrument with its root skin built: the
// BPM box from the song tempo and disabled inside other hosts, the tempo it
// sends and the synth's reports that move it, the MIDI and voice lights
// tick by tick, the not-processing warning on a wall clock of the test's,
// and the master meters.

#include "EditorFixture.h"
#include "RecordingNativeRootView.h"
#include "ScriptedDialogs.h"

#include "core/SynthBase.h"
#include "editor/MasterControlsPanel.h"
#include "editor/RootControl.h"
#include "editor/TempoBoxes.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlSlider.h"
#include "VCtrl/CtrlStyle.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace MasterControlsTests_ {

using brontel::test::EditorFixture;
using brontel::test::SeenMessage;

namespace {

// No real window lies behind this value; effEditOpen is simply handed a parent that isn't null.
void* const kMasterControlsParent = reinterpret_cast<void*>(static_cast<uintptr_t>(0x7171));

// SetWallClock takes a plain function, which can't capture the fixture, so the time lives in a
// global. MakeOpened sets it anew, so a time left by one test doesn't reach the next.
time_t g_masterWallClock = 0;
time_t MasterTestWallClock()
{
    return g_masterWallClock;
}

std::string ShownTempo(const TempoBox& box)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%0.2f", static_cast<double>(box.GetTempo()));
    return text;
}

class MasterControls : public EditorFixture
{
protected:
    void TearDown() override
    {
        // The modal control is set through a static call, not through this test's editor, so one
        // left over from a drag could carry into the next test.
        VCtrl::Ctrl::SetModalCtrl(nullptr);
        EditorFixture::TearDown();
    }

    // The host answers with the vendor and product when given; the editor
    // asks when it opens.
    Kriel* MakeOpened(const char* vendor = nullptr, const char* product = nullptr)
    {
        // The order matters: the host's identity must be in place before effEditOpen, and the
        // block has to run before its time is read for the clock. On failure this records a test
        // failure and returns null, so callers assert on the result before touching m_panel.
        Kriel* kriel = MakeWithEditor();
        Editor* editor = EditorOf(kriel);
        // The host gives no tempo: the instrument keeps its own, as in the
        // standalone application.
        Host().TimeInfo().flags &= ~kVstTempoValid;
        // The product is read only along with a vendor; give both or neither.
        if (vendor != nullptr) {
            Host().SetVendor(vendor);
            Host().SetProduct(product);
        }
        if (editor == nullptr || Host().Dispatch(effEditOpen, 0, 0, kMasterControlsParent) != 1) {
            ADD_FAILURE() << "no editor or open failed " << editor;
            return nullptr;
        }
        Pass();
        Block();
        Pass();
        m_kriel = kriel;
        m_panel = static_cast<MasterControlsPanel*>(editor->GetRoot()->GetChildWithNameAndClass(
            "MasterControls", MasterControlsPanel::TheClass(), true));
        if (m_panel == nullptr) {
            ADD_FAILURE() << "no panel; editor root " << editor->GetRoot();
            return nullptr;
        }
        m_panel->SetWallClock(&MasterTestWallClock);
        // Starting the clock at the last block's time makes the elapsed time zero, so no warning
        // shows until a test moves the clock.
        g_masterWallClock = kriel->GetLastProcessTime();
        // Opening the editor and the passes above may leave messages behind. Clearing both records
        // lets a test count exactly what it caused itself.
        m_editorRecorder.Clear();
        m_synthTap.Clear();
        return kriel;
    }

    // Passes until the light goes out (that one included), at most a limit.
    int PassesWhileOn(VCtrl::CtrlButton* light, int limit = 40)
    {
        int passes = 0;
        // The light is read before each pass, so a dark light gives 0. One that never goes out
        // gives the limit, which fails the caller's comparison instead of hanging the test.
        while (light->BoolValue() && passes < limit) {
            Pass();
            ++passes;
        }
        return passes;
    }

    // Needs m_kriel, so MakeOpened comes first. Posting alone changes nothing on the panel; the
    // tests run a Pass to have the message delivered.
    void PostToEditor(MessageType::EMessageType type, const SValue& value)
    {
        m_kriel->GetMessagePort()->PostAllocatableMessageToEditor(type, -1, -1, -1, -1, -1, -1, value);
    }

    // Both pointers stay null until MakeOpened has run; tests that call MakeWithEditor directly
    // can't use them.
    Kriel* m_kriel = nullptr;
    MasterControlsPanel* m_panel = nullptr;
    // Windows that only record, and dialogs answered by script.
    drawtest::RecordingViewFactory m_views;
    dialogs::ScriptedDialogs m_dialogs;
};

TEST_F(MasterControls, TheSkinBindsEveryControlAndTheBoxShows120BeforeADelegate)
{
    ASSERT_NE(nullptr, MakeWithEditor());
    // This panel is made directly and never gets a delegate, so the 120.00 below is the box's own
    // starting value, not a song's tempo.
    VObjectRef<MasterControlsPanel> panel(MasterControlsPanel::New(), true);
    ASSERT_NE(nullptr, panel->GetLeftMeter());
    ASSERT_NE(nullptr, panel->GetRightMeter());
    ASSERT_NE(nullptr, panel->GetTempoBox());
    ASSERT_NE(nullptr, panel->GetTapBox());
    ASSERT_NE(nullptr, panel->GetMIDILight());
    ASSERT_NE(nullptr, panel->GetVoiceLight());
    EXPECT_EQ(panel->GetRightMeter(), panel->GetLeftMeter()->m_pPartner);
    EXPECT_EQ(panel->GetLeftMeter(), panel->GetRightMeter()->m_pPartner);
    EXPECT_EQ("120.00", ShownTempo(*panel->GetTempoBox()));
    EXPECT_TRUE(panel->GetTempoBox()->IsEnabled());
    // The lights are buttons used as indicators: disabled here, while later tests still see their
    // value switch on and off.
    EXPECT_FALSE(panel->GetMIDILight()->IsEnabled());
    EXPECT_FALSE(panel->GetVoiceLight()->IsEnabled());
    EXPECT_EQ(VCtrl::CtrlStyle::FindStyleWithName("MIDIIndiStyle"), panel->GetMIDILight()->GetStyle());
    EXPECT_NE(nullptr, VCtrl::CtrlStyle::FindStyleWithName("MIDIIndiErrorStyle"));
}

struct HostIdentity
{
    const char* vendor;
    const char* product;
    bool enabled;
};

class MasterControlsInHost : public MasterControls, public ::testing::WithParamInterface<HostIdentity>
{
};

TEST_P(MasterControlsInHost, TheBoxTakesTheSongTempoAndIsDisabledOnlyInsideAnotherHost)
{
    const HostIdentity& c = GetParam();
    ASSERT_NE(nullptr, MakeOpened(c.vendor, c.product));
    EXPECT_EQ(c.enabled, m_panel->GetTempoBox()->IsEnabled());
    EXPECT_EQ(c.enabled, !EditorOf(m_kriel)->GetRoot()->InVSTHost());
    EXPECT_EQ(m_kriel, m_panel->GetTapBox()->GetDelegate());

    // The song tempo as the synth holds it.
    Send(m_kriel, MessageType::e_setTempo, -1, -1, SValue(133.25f));
    Block();
    // No Pass has run since the tempo was sent, so it is setting the delegate again that makes the
    // panel read the song tempo, not a report from the synth.
    m_panel->SetDelegate(m_kriel);
    EXPECT_EQ("133.25", ShownTempo(*m_panel->GetTempoBox()));
}

// Vendor and product must both match for the box to be enabled: the third row has only the vendor
// right, the fourth only the product.
INSTANTIATE_TEST_SUITE_P(Hosts, MasterControlsInHost,
                         ::testing::Values(HostIdentity{"Orvandel Tests", "Test Host", false},
                                           HostIdentity{"Orvandel", "Standalone", true},
                                           HostIdentity{"Orvandel", "Another", false},
                                           HostIdentity{"Someone", "Standalone", false}));

TEST_F(MasterControls, BoxChangesSendTheTempoAndTheSynthsReportsMoveTheBoxUnlessItIsHeld)
{
    ASSERT_NE(nullptr, MakeOpened());
    TempoBox* box = m_panel->GetTempoBox();
    box->OnMouseLButtonDown(SPoint(10, 10), 0);
    // Dragging up raises the tempo by 0.3 per pixel: 10 pixels take 120 to 123, and the next 20
    // take it to 129.
    box->OnMouseMove(SPoint(10, 0), 0);
    box->OnMouseMove(SPoint(10, -20), 0);
    // Held: the synth's reports wait.
    PostToEditor(MessageType::e_updateSetTempo, SValue(88.0f));
    Pass();
    EXPECT_EQ("129.00", ShownTempo(*box));
    box->OnMouseLButtonUp(SPoint(10, -20), 0);
    // The block lets the synth take the sent messages, which the tap check and the song info check
    // below both rely on.
    Block();
    std::vector<SeenMessage> sent = m_synthTap.OfType(MessageType::e_setTempo);
    ASSERT_EQ(3u, sent.size()) << "two drag steps and the release";
    for (const SeenMessage& message : sent) {
        EXPECT_EQ((std::array<int, 6>{{-1, -1, -1, -1, -1, -1}}), message.indices);
        EXPECT_EQ(static_cast<int>(SValue::e_float), message.valueTypes[0]);
        EXPECT_EQ(static_cast<int>(SValue::e_int), message.valueTypes[1]);
        EXPECT_EQ(0, message.ints[1]);
        // Only the type of the third value is fixed; its content is left open.
        EXPECT_EQ(static_cast<int>(SValue::e_int), message.valueTypes[2]);
    }
    EXPECT_FLOAT_EQ(123.0f, sent[0].values[0]);
    EXPECT_FLOAT_EQ(129.0f, sent[2].values[0]);
    EXPECT_FLOAT_EQ(129.0f, m_kriel->GetSongInfo()->m_bpm);

    // The synth's answer arrives once the box is free.
    Pass();
    // The 88 that arrived during the drag doesn't surface after the release either.
    EXPECT_EQ("129.00", ShownTempo(*box));
    PostToEditor(MessageType::e_updateSetTempo, SValue(141.5f));
    Pass();
    EXPECT_EQ("141.50", ShownTempo(*box));
}

TEST_F(MasterControls, OneMIDIMessageLightsTheMIDILightForNineTicksAndAStreamKeepsItOn)
{
    ASSERT_NE(nullptr, MakeOpened());
    VCtrl::CtrlButton* light = m_panel->GetMIDILight();
    Pass();
    EXPECT_FALSE(light->BoolValue());
    Block(kBlock, {Midi(0, 0x99, 36, 100)});
    Pass();
    EXPECT_TRUE(light->BoolValue());
    EXPECT_EQ(9, PassesWhileOn(light)) << "on for the tick that saw it and eight more, off on the ninth";

    // A message every fifth tick: never dark.
    for (int i = 0; i < 30; ++i) {
        // Each message has to restart the count. If only the first one counted, the light would go
        // dark at i = 9.
        if (i % 5 == 0)
            Block(kBlock, {Midi(0, 0x99, 38, 90)});
        Pass();
        EXPECT_TRUE(light->BoolValue()) << i;
    }
}

TEST_F(MasterControls, AStolenVoiceLightsTheVoiceLightForTenTicksAndASecondOneRestartsTheCount)
{
    ASSERT_NE(nullptr, MakeOpened());
    VCtrl::CtrlButton* light = m_panel->GetVoiceLight();
    PostToEditor(MessageType::e_updateVoiceStolen, SValue(0));
    Pass();
    ASSERT_TRUE(light->BoolValue());
    // Ten ticks from the one that delivered it.
    EXPECT_EQ(9, PassesWhileOn(light));

    PostToEditor(MessageType::e_updateVoiceStolen, SValue(0));
    // The first of these passes delivers the message, so the light is partway through its count
    // when the second message comes. Without a restart only 4 passes would remain below, not 9.
    Passes(5);
    ASSERT_TRUE(light->BoolValue());
    PostToEditor(MessageType::e_updateVoiceStolen, SValue(0));
    Pass();
    EXPECT_EQ(9, PassesWhileOn(light));
}

TEST_F(MasterControls, ResumedWithoutBlocksForTwoSecondsTheMIDILightWarnsAndTheNextBlockClearsIt)
{
    ASSERT_NE(nullptr, MakeOpened());
    VCtrl::CtrlButton* light = m_panel->GetMIDILight();
    VCtrl::CtrlStyle* normal = VCtrl::CtrlStyle::FindStyleWithName("MIDIIndiStyle");
    VCtrl::CtrlStyle* warning = VCtrl::CtrlStyle::FindStyleWithName("MIDIIndiErrorStyle");
    ASSERT_TRUE(m_kriel->IsAudioRunning());
    // No block runs during the steps, so this stays the time they are all measured from.
    const time_t last = m_kriel->GetLastProcessTime();

    struct Step
    {
        time_t sinceLastBlock;
        bool warning;
    };
    // The warning begins at two seconds, not one. A clock set back by 100 seconds counts as no
    // delay and clears a warning already shown, and the last step proves that it can return.
    const Step steps[] = {{0, false}, {1, false}, {2, true}, {30, true}, {-100, false}, {2, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.sinceLastBlock);
        g_masterWallClock = last + step.sinceLastBlock;
        Pass();
        EXPECT_EQ(step.warning, m_panel->IsProcessingWarningShown());
        EXPECT_EQ(step.warning ? warning : normal, light->GetStyle());
    }

    // Blocks again: the next tick takes the normal style back.
    Block();
    // The time is read again because the block has just renewed it; one second later is still
    // below the limit.
    g_masterWallClock = m_kriel->GetLastProcessTime() + 1;
    Pass();
    EXPECT_FALSE(m_panel->IsProcessingWarningShown());
    EXPECT_EQ(normal, light->GetStyle());

    // Suspended, the light keeps whichever style it has.
    Host().Dispatch(effMainsChanged, 0, 0, nullptr);
    ASSERT_FALSE(m_kriel->IsAudioRunning());
    // Now 61 seconds past the last block, which would warn if audio were running.
    g_masterWallClock += 60;
    Passes(3);
    EXPECT_EQ(normal, light->GetStyle());
    // Resuming doesn't count as a block: the old gap still stands, so the first tick warns.
    Host().Dispatch(effMainsChanged, 0, 1, nullptr);
    Pass();
    EXPECT_EQ(warning, light->GetStyle());
    Host().Dispatch(effMainsChanged, 0, 0, nullptr);
    // The gap is back to zero, which would clear the warning while running. Suspended, the style
    // is frozen in this direction too.
    g_masterWallClock = m_kriel->GetLastProcessTime();
    Passes(3);
    EXPECT_EQ(warning, light->GetStyle());
}

TEST_F(MasterControls, TheMetersShowTheMasterLevelsAtTheirMeterPositions)
{
    ASSERT_NE(nullptr, MakeOpened());
    Passes(3);
    EXPECT_FLOAT_EQ(0.0f, m_panel->GetLeftMeter()->GetValue01());
    float left = 0.0f;
    float right = 0.0f;
    // A played kick raises both meters to the levels' positions.
    Block(kBlock, {Midi(0, 0x99, 36, 127)});
    Block();
    // Read before the Pass, with no block in between, so the panel sees the same levels as the
    // test.
    m_kriel->GetMasterChannelOutputLevels(left, right);
    // Without this, silence would let the left comparison pass with zero on both sides.
    ASSERT_GT(left, 0.0f);
    Pass();
    EXPECT_FLOAT_EQ(SynthBase::LevelToValue(left), m_panel->GetLeftMeter()->GetValue01());
    EXPECT_FLOAT_EQ(SynthBase::LevelToValue(right), m_panel->GetRightMeter()->GetValue01());
}

} // namespace

} // namespace MasterControlsTests_
