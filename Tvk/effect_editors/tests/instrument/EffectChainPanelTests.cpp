// The effect chain panel on the real instrument: its slots and identity,
// the chain's on/off and mix, clearing and re-ordering with their undo steps.

#include "EffectEditorFixture.h"
#include "KnobStripFrame.h"

#include "core/Message.h"
#include "core/Paths.h"
#include "editor/Editor.h"
#include "editor/RootControl.h"
#include "effect_editors/EditorEffectChainPanel.h"
#include "effects/EffectChain.h"
#include "effects/IUndoManager.h"
#include "effects/ModulationSources.h"
#include "model/VoiceManager.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlKnob.h"
#include "VCtrl/ICtrlToolTipProvider.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace EffectChainPanelTests_ {

using brontel::test::EffectEditorFixture;
using brontel::test::SeenMessage;

namespace {

// Keeps the flag of each notification in the order it came, so a test can compare the whole
// sequence and see a missing, an extra or a swapped call.
struct RecordingChainDelegate : IEffectChainDelegate
{
    std::vector<bool> calls;
    void ChainVisibilityChanged(bool master) override { calls.push_back(master); }
};

// Holds the panel under test and the helpers that drive it and listen to its result. The panel is
// built at the first call of Panel(), so a test can install its effects beforehand; Hit() and
// DifferenceDb() then turn a change of the chain into a level that can be compared.
class EffectChainPanelTest : public EffectEditorFixture
{
protected:
    void TearDown() override
    {
        // The panel goes before the base teardown, since it was given m_kriel as its delegate and
        // m_host as its parent. The check lets a test pass through here that never built a panel.
        if (m_panel.Get() != nullptr && m_panel->GetParent() != nullptr)
            m_panel->GetParent()->RemoveChild(m_panel.Get());
        m_panel = VObjectRef<EditorEffectChainPanel>();
        EffectEditorFixture::TearDown();
    }
    EditorEffectChainPanel& Panel()
    {
        // Later calls return the same panel, so a test that names it once and then uses Fire()
        // works on one object.
        if (m_panel.Get() == nullptr) {
            m_panel = VObjectRef<EditorEffectChainPanel>(EditorEffectChainPanel::New(), true);
            m_host->AddChild(m_panel.Get());
            m_panel->SetParent(m_host.Get());
            m_panel->SetDelegate(m_kriel);
            m_panel->RegisterChainDelegate(&m_delegate);
            // The identity comes last, after the delegates are in place: this call already tells
            // the chain delegate once, which is the first false a test finds in m_delegate.calls
            // unless it clears the list.
            m_panel->SetIdentity(EditorEffectPanel::e_engineSlot, 0);
        }
        return *m_panel.Get();
    }
    IUndoManager& Undo() { return *m_kriel->GetUndoManager(); }
    // The engine number alone picks the chain here; the tests also pass -3 to the same function
    // for the master chain.
    EffectChain* Chain(int engine = 0) { return m_kriel->GetEffectChainForIndicies(engine, -1, -1); }
    // Reads the types from the instrument's chain rather than from the panel, as plain ints so
    // that a whole chain compares with one list. An empty slot reads as 0.
    std::vector<int> Types(int engine = 0)
    {
        std::vector<int> types;
        for (unsigned i = 0; i < 3; ++i)
            types.push_back(static_cast<int>(Chain(engine)->GetEffect(i)->GetEffectType()));
        return types;
    }
    // Hands the event straight to the panel's ControlEvent. It carries the control and the event
    // number but no new value, so the control has to be set before the call.
    void Fire(VCtrl::Ctrl* control, int id)
    {
        VCtrl::CtrlEvent* event = VCtrl::CtrlEvent::DefaultCtrlEvent(control, id, 0);
        Panel().ControlEvent(event);
    }

    // The object field is an untyped pointer, so it is cast back to AudioEffect first and from
    // there down to Kriel. A direct cast to Kriel would skip the address adjustment that the base
    // class may need.
    Kriel* KrielOf(size_t host) { return static_cast<Kriel*>(static_cast<AudioEffect*>(Host(host).Effect()->object)); }
    // Engine 0's hit (left channel) after a second of silence, every voice's
    // random sources on the same seeds so that two renderings of the hit
    // compare sample for sample whichever voice plays it. The hit before it
    // leaves the voice and the effects as every later hit finds them.
    std::vector<float> Hit(size_t host = 0)
    {
        Kriel* kriel = KrielOf(host);
        std::vector<float> out;
        // Both passes do the same work and the second overwrites out, so the result is always the
        // second hit.
        for (int pass = 0; pass < 2; ++pass) {
            Host(host).Render(44100);
            // The seeds are set after the silence and right before the note, in each pass, so that
            // nothing rendered in between can move the random sources on.
            for (unsigned v = 0; v < VoiceManager::kNumberOfVoices; ++v) {
                Voice* voice = kriel->GetTheVoiceManager()->GetVoice(v);
                voice->GetOscillator().SetRandomSeed(7);
                voice->GetNoise().SetRandomSeed(1007);
                voice->GetSampleAndHold().SetRandomSeed(2007);
                voice->GetRandomiser().SetFixedSeed(3007);
            }
            // Note 36 is struck with velocity 110 and 17640 frames are kept, which is 0.4 seconds
            // at 44100 frames a second.
            Host(host).Render(17640, {Midi(0, 0x90, 36, 110)});
            // The output is copied before the note-off is rendered, as that is a further Render
            // call on the same host.
            out = Host(host).Output(0);
            Host(host).Render(256, {Midi(0, 0x80, 36, 0)});
        }
        return out;
    }
    // The largest sample of a - b in dBFS (-300 for none).
    static double DifferenceDb(const std::vector<float>& a, const std::vector<float>& b)
    {
        // Works on the common length of the two renderings. A largest difference of 0.01 gives 20
        // * log10(0.01) = -40 dB, the level above which the tests call two sounds different; below
        // -90 dB, about 0.00003, they call them the same.
        double peak = 0.0;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            peak = std::max(peak, std::fabs(static_cast<double>(a[i]) - b[i]));
        // Identical input has a peak of 0, whose logarithm would be minus infinity, so it gets the
        // fixed -300 instead.
        return peak > 0.0 ? 20.0 * std::log10(peak) : -300.0;
    }
    // The peak level is the difference from a silence of the same length, so a silent rendering
    // gives -300 as well.
    static double PeakDb(const std::vector<float>& a) { return DifferenceDb(a, std::vector<float>(a.size(), 0.0f)); }

    VObjectRef<EditorEffectChainPanel> m_panel;
    RecordingChainDelegate m_delegate;
};

TEST_F(EffectChainPanelTest, TheIdentityReachesTheSlotsAndTheChainDelegates)
{
    // Engine 0 gets a delay in its first slot and the master chain, -3, a gain in its last, so the
    // effect a slot panel shows tells which chain it reads.
    Install(Effect::e_delay, 0, 0);
    Install(Effect::e_gain, -3, 2);
    EditorEffectChainPanel& panel = Panel();
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(nullptr, panel.GetSlotPanel(i)) << i;
    EXPECT_EQ(panel.GetSlotContainer(), panel.GetSlotPanel(0)->GetParent());
    EXPECT_NE(nullptr, panel.GetActiveButton());
    EXPECT_NE(nullptr, panel.GetMixKnob());
    EXPECT_EQ(Effect::e_delay, panel.GetSlotPanel(0)->GetEffect()->GetEffectType());
    panel.SetIdentity(EditorEffectPanel::e_masterSlot, -3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(EditorEffectPanel::e_masterSlot, panel.GetSlotPanel(i)->GetGUIEffectType());
        EXPECT_EQ(-3, panel.GetSlotPanel(i)->GetEngineIndex());
    }
    EXPECT_EQ(Effect::e_gain, panel.GetSlotPanel(2)->GetEffect()->GetEffectType());
    // The false comes from the identity set while Panel() built the panel and the true from the
    // switch to the master chain, so one SetIdentity makes one call.
    EXPECT_EQ((std::vector<bool>{false, true}), m_delegate.calls);
}

// The generated knob strips hold the knob's top value in their top frame, so
// each knob of the slot and the chain shows its bottom frame at 0 and its top
// one at 1.
TEST_F(EffectChainPanelTest, TheSlotAndChainKnobStripsFollowTheirValues)
{
    VObjectRef<EditorEffectPanel> slot(EditorEffectPanel::New(), true);
    EditorEffectChainPanel& chain = Panel();
    const struct
    {
        const char* what;
        VCtrl::Ctrl* control;
        // The strip offset expected at value 0, here 30 * 30 = 900 for both knobs. At value 1 the
        // offset is 0, because the top frame begins the strip.
        int bottomFrame;
    } kKnobs[] = {
        {"slot output", slot->GetOutputKnob(), 30 * 30},
        {"chain mix", chain.GetMixKnob(), 30 * 30},
    };
    for (const auto& k : kKnobs) {
        SCOPED_TRACE(k.what);
        // The table holds plain controls, so the cast also checks that each really is a knob; a
        // null result ends the test before the strip is drawn.
        auto* knob = dynamic_cast<VCtrl::CtrlKnob*>(k.control);
        ASSERT_NE(nullptr, knob);
        EXPECT_EQ(k.bottomFrame, drawtest::DrawnStripOffset(*knob, 0.0f));
        EXPECT_EQ(0, drawtest::DrawnStripOffset(*knob, 1.0f));
    }
}

TEST_F(EffectChainPanelTest, TheSwitchAndMixSendTheChainsMessagesWithoutUndoSteps)
{
    EditorEffectChainPanel& panel = Panel();
    // Drops whatever the setup recorded, so the count of 0 further down speaks for the switch and
    // the mix alone.
    Undo().DoForceClear();
    // The button is set silently and the event is then fired by hand, so the panel handles one
    // event and the tap can be held to exactly one message.
    panel.GetActiveButton()->SetValueAndDontSendNotification(false);
    Fire(panel.GetActiveButton(), VCtrl::CtrlEvent::kCtrlValCh);
    panel.GetMixKnob()->SetValue(0.25f);
    Fire(panel.GetMixKnob(), VCtrl::CtrlEvent::kCtrlValCh);
    Settle();
    EXPECT_EQ(0, Undo().GetNumUndoSteps());
    const std::vector<SeenMessage> active = m_synthTap.OfType(MessageType::e_setFXChainActive);
    ASSERT_EQ(1u, active.size());
    // The first index of the message is the engine, here 0 as Panel() set it.
    EXPECT_EQ(0, active[0].indices[0]);
    EXPECT_FALSE(Chain()->IsActive());
    EXPECT_FLOAT_EQ(0.25f, Chain()->GetMix());
}

// The chain's own controls tell their values in their tips, which the root
// asks for on every move while one is held, so a dragged mix reads as it goes.
TEST_F(EffectChainPanelTest, TheChainsControlsTellTheirValuesInTheirTips)
{
    EditorEffectChainPanel& panel = Panel();
    // Asks the control's own tip provider, as the root would. A control without one leaves the
    // text as constructed, and the comparison then fails.
    auto tip = [](VCtrl::Ctrl* control) {
        VString text;
        SRect placement;
        if (control->GetToolTipProvider() != nullptr)
            control->GetToolTipProvider()->GetToolTipText(VCtrl::CToolTipProviderRequest(control, SPoint(1, 1), 0, 0),
                                                          text, placement);
        return std::string(text.Buffer());
    };
    panel.GetMixKnob()->SetValue(0.25f);
    // The percentage is padded to three digits: 0.25 reads 025% and 1.0 reads 100%.
    EXPECT_EQ("Chain mix: 025%", tip(panel.GetMixKnob()));
    panel.GetMixKnob()->SetValue(1.0f);
    EXPECT_EQ("Chain mix: 100%", tip(panel.GetMixKnob()));
    panel.GetActiveButton()->SetValueAndDontSendNotification(true);
    EXPECT_EQ("Chain active: On", tip(panel.GetActiveButton()));
    EXPECT_EQ("Next chain preset", tip(panel.GetPresetNextButton()));
    EXPECT_EQ("Previous chain preset", tip(panel.GetPresetPrevButton()));
}

// The three slot panels share one place: a click on a cell of the strip
// shows that slot alone and lights its cell; a moved slot stays on show.
TEST_F(EffectChainPanelTest, OneSlotIsShownAtATimeAndStaysShownWhenItMoves)
{
    Install(Effect::e_gain, 0, 0);
    Install(Effect::e_parametricEQ, 0, 1);
    Install(Effect::e_distortion, 0, 2);
    EditorEffectChainPanel& panel = Panel();
    EditorEffectPanelScrollbar* strip = panel.GetScrollBar();
    ASSERT_NE(nullptr, strip);
    auto shown = [&] {
        std::vector<bool> visible;
        for (int i = 0; i < 3; ++i)
            visible.push_back(panel.GetSlotPanel(i)->IsVisible());
        return visible;
    };
    EXPECT_EQ(0, panel.GetShownSlot());
    EXPECT_EQ((std::vector<bool>{true, false, false}), shown());
    // Equal rectangles mean that visibility alone decides which slot is seen, so two visible
    // panels would cover each other.
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(panel.GetSlotPanel(0)->GetRect(), panel.GetSlotPanel(i)->GetRect());
    // The cells lie side by side from x = 0, so one width plus half a width is the middle of the
    // second cell. With a width of 80 that would be x = 120.
    const int cell = strip->GetCellRect(1).m_size.m_width;
    // A click without a drag on the second cell.
    strip->OnMouseLButtonDown(SPoint(cell + cell / 2, 10), 0);
    // The button goes up at the point where it went down, so the strip takes it as a click and not
    // as a move of the slot.
    strip->OnMouseLButtonUp(SPoint(cell + cell / 2, 10), 0);
    EXPECT_EQ(1, panel.GetShownSlot());
    EXPECT_EQ(1, strip->GetShownCell());
    EXPECT_EQ((std::vector<bool>{false, true, false}), shown());
    // The Para EQ moved to the end is still the one shown; moving another
    // slot over it carries it along.
    panel.HandleSlotChange(1, 2);
    Settle();
    EXPECT_EQ(2, panel.GetShownSlot());
    // Moving slot 1 to 2 turns gain, EQ, distortion into gain, distortion, EQ. The shown EQ has
    // gone from slot 1 to slot 2, and the shown number has to follow it.
    EXPECT_EQ((std::vector<int>{Effect::e_gain, Effect::e_distortion, Effect::e_parametricEQ}), Types());
    EXPECT_EQ(Effect::e_parametricEQ, panel.GetSlotPanel(2)->GetEffect()->GetEffectType());
    panel.HandleSlotChange(0, 2);
    Settle();
    // Now the gain moves from 0 to 2, which gives distortion, EQ, gain. The EQ was not the slot
    // that moved, yet it slid from 2 to 1, so the shown number drops with it.
    EXPECT_EQ(1, panel.GetShownSlot());
    EXPECT_EQ(Effect::e_parametricEQ, panel.GetSlotPanel(1)->GetEffect()->GetEffectType());
    EXPECT_EQ((std::vector<bool>{false, true, false}), shown());
    // Learn mode leaves the order alone but a cell still shows its slot.
    RootControl* root = EditorOf(m_kriel) != nullptr ? EditorOf(m_kriel)->GetRoot() : nullptr;
    ASSERT_NE(nullptr, root);
    // Learn mode is switched on at the root, so the host is hung under it for this part to put the
    // panel inside the root's tree.
    root->AddChild(m_host.Get());
    m_host->SetParent(root);
    root->SetMIDILearnState(true);
    Undo().DoForceClear();
    strip->OnMouseLButtonDown(SPoint(cell / 2, 10), 0);
    strip->OnMouseLButtonUp(SPoint(cell / 2, 10), 0);
    root->SetMIDILearnState(false);
    EXPECT_EQ(0, panel.GetShownSlot());
    // The undo list was cleared before the click, so a step here would mean that the click had
    // changed the order.
    EXPECT_EQ(0, Undo().GetNumUndoSteps());
    // Undoes the hanging from above before the fixture tears down. The checks since then are
    // EXPECTs, so a failed one still reaches this line.
    root->RemoveChild(m_host.Get());
}

TEST_F(EffectChainPanelTest, ClearingEmptiesTheSlotsKeepsOnAndMixAndUndoesInOneStep)
{
    Install(Effect::e_gain, 0, 0);
    Install(Effect::e_parametricEQ, 0, 1);
    Install(Effect::e_distortion, 0, 2);
    Chain()->SetMix(0.6f);
    EditorEffectChainPanel& panel = Panel();
    Undo().DoForceClear();
    CmdEvent clear(EditorEffectChainPanel::e_clearChain, SValue(), &panel);
    panel.CommandEvent(&clear);
    // The step is there before Settle, so it is recorded while the command is handled and not when
    // the chain changes. The ASSERT also guards the read of description 0 below.
    ASSERT_EQ(1, Undo().GetNumUndoSteps());
    EXPECT_STREQ("Cleared effect chain", Undo().GetUndoDescription(0).Buffer());
    Settle();
    EXPECT_EQ((std::vector<int>{0, 0, 0}), Types());
    EXPECT_STREQ("Default", Chain()->GetPresetName().GetString());
    // Clearing empties the slots and resets the preset name, but the switch and the mix belong to
    // the chain and keep their values; the 0.6 was set above to tell a kept mix from a reset one.
    EXPECT_TRUE(Chain()->IsActive());
    EXPECT_FLOAT_EQ(0.6f, Chain()->GetMix());
    Undo().DoUndo();
    Settle();
    // One undo has to bring back three effects, each in its own slot, so the single step must hold
    // the contents of the whole chain.
    EXPECT_EQ((std::vector<int>{Effect::e_gain, Effect::e_parametricEQ, Effect::e_distortion}), Types());
}

TEST_F(EffectChainPanelTest, MovingASlotRecordsTheMoveBackAndUndoAndRedoSwapIt)
{
    Install(Effect::e_gain, 0, 0);
    Install(Effect::e_parametricEQ, 0, 1);
    Install(Effect::e_distortion, 0, 2);
    EditorEffectChainPanel& panel = Panel();
    Undo().DoForceClear();
    m_synthTap.Clear();
    // A slot dropped on its own place is no move: it must leave neither an undo step nor a message
    // behind.
    panel.HandleSlotChange(1, 1);
    Settle();
    EXPECT_EQ(0, Undo().GetNumUndoSteps());
    EXPECT_TRUE(m_synthTap.OfType(MessageType::e_swapFXSlots).empty());

    panel.HandleSlotChange(0, 2);
    ASSERT_EQ(1, Undo().GetNumUndoSteps());
    EXPECT_STREQ("Effect Chain Order", Undo().GetUndoDescription(0).Buffer());
    VObjectRef<UndoObject> top;
    Undo().Peek(top);
    ASSERT_NE(nullptr, top.Get());
    // The step stores the way back, not the move made: the slot went from 0 to 2, so the message
    // kept for undo goes from 2 to 0.
    EXPECT_EQ(MessageType::e_swapFXSlots, top->m_message->GetMessageType());
    EXPECT_EQ(2, top->m_message->GetValue0().ValueAsInt());
    EXPECT_EQ(0, top->m_message->GetValue1().ValueAsInt());
    Settle();
    const std::vector<SeenMessage> sent = m_synthTap.OfType(MessageType::e_swapFXSlots);
    ASSERT_EQ(1u, sent.size());
    // The slot is taken out and put in again, and those between slide up: gain, EQ, distortion
    // becomes EQ, distortion, gain. Exchanging the two ends would give distortion, EQ, gain,
    // whatever the message's name suggests.
    const std::vector<int> moved{Effect::e_parametricEQ, Effect::e_distortion, Effect::e_gain};
    EXPECT_EQ(moved, Types());
    EXPECT_EQ(Effect::e_gain, panel.GetSlotPanel(2)->GetEffect()->GetEffectType());
    Undo().DoUndo();
    Settle();
    EXPECT_EQ((std::vector<int>{Effect::e_gain, Effect::e_parametricEQ, Effect::e_distortion}), Types());
    Undo().DoRedo();
    Settle();
    // Redo has to lead to the moved order again, so undoing must in turn leave the forward move to
    // be redone.
    EXPECT_EQ(moved, Types());
}

TEST_F(EffectChainPanelTest, APresetLoadsInOneStepAsNameSwitchMixAndThreeSlots)
{
    Install(Effect::e_gain, 0, 0);
    Install(Effect::e_parametricEQ, 0, 1);
    Install(Effect::e_distortion, 0, 2);
    Chain()->SetMix(0.4f);
    const std::string folder = std::string(Paths::GetUserEffectsChainPath().Buffer()) + "/Drums";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/Mine.fxchain";
    ASSERT_TRUE(Chain()->SaveToFile(VString(path.c_str())));
    const std::string broken = folder + "/Broken.fxchain";
    // The XML breaks off inside a tag, so it cannot be parsed. The stream is a temporary that
    // closes at the end of the statement, so the file is on disk before the scan.
    std::ofstream(broken) << "<root><EffectChain";
    EffectChain::ScanForAllPresets();
    EditorEffectChainPanel& panel = Panel();
    CmdEvent clear(EditorEffectChainPanel::e_clearChain, SValue(), &panel);
    panel.CommandEvent(&clear);
    Settle();
    // The chain is now empty and its mix is 0.9, so the three effects and the 0.4 found after the
    // load can only come from the file.
    Chain()->SetMix(0.9f);
    Undo().DoForceClear();
    m_synthTap.Clear();
    m_allocationTap.allocations.clear();
    // The preset's path travels as text in the command's value, and the panel is handed the
    // command directly, as if the menu had sent it.
    auto load = [&](const std::string& file) {
        VObjectRef<VString> text(VString::NewString(file.c_str()), true);
        CmdEvent command(EditorEffectChainPanel::e_loadPreset, SValue(text.Get()), &panel);
        panel.CommandEvent(&command);
    };
    // The answer is laid ready before the load, because the alert comes up while the command is
    // still being handled.
    m_dialogs.AnswerAlert(0);
    load(broken);
    ASSERT_EQ(1u, m_dialogs.alerts.size());
    EXPECT_STREQ("Failed to load the preset from the supplied file - possibly it is corrupt?",
                 m_dialogs.alerts[0].informativeText.Buffer());
    // A file that cannot be read must fail before anything is recorded, or undo would offer a step
    // that changed nothing.
    EXPECT_EQ(0, Undo().GetNumUndoSteps());

    load(path);
    ASSERT_EQ(1, Undo().GetNumUndoSteps());
    EXPECT_STREQ("Loaded Effect Chain preset", Undo().GetUndoDescription(0).Buffer());
    Settle();
    ASSERT_EQ(3u, m_allocationTap.allocations.size());
    // The three slots are allocated in rising order, one message for each.
    for (unsigned slot = 0; slot < 3; ++slot)
        EXPECT_EQ(slot, m_allocationTap.allocations[slot].slot);
    EXPECT_EQ((std::vector<int>{Effect::e_gain, Effect::e_parametricEQ, Effect::e_distortion}), Types());
    // The name is kept relative to the user's preset folder and without the extension:
    // Drums/Mine.fxchain there becomes $U$/Drums/Mine.
    EXPECT_STREQ("$U$/Drums/Mine", Chain()->GetPresetName().GetString());
    EXPECT_FLOAT_EQ(0.4f, Chain()->GetMix());
    EXPECT_EQ(1u, m_synthTap.OfType(MessageType::e_setFXChainName).size());
    EXPECT_EQ(1u, m_synthTap.OfType(MessageType::e_setFXChainActive).size());
    EXPECT_EQ(1u, m_synthTap.OfType(MessageType::e_setFXChainMix).size());

    // The menu lists both, the loaded one checked, in the Drums sub-menu.
    panel.DoShowPresetMenu();
    VObjectRef<VCtrl::CtrlOptionMenu> drums = Styles::ms_defaultRightClickMenu->FindSubMenuNamed(VString("Drums"));
    ASSERT_NE(nullptr, drums.Get());
    ASSERT_EQ(2, drums->Count());
    // The broken file is listed too, so the scan goes by the files it finds and not by whether
    // they can be loaded.
    EXPECT_STREQ("Broken", drums->GetItemAtIndex(0)->GetText().Buffer());
    EXPECT_STREQ("Mine", drums->GetItemAtIndex(1)->GetText().Buffer());
    EXPECT_STREQ("Clear chain", Styles::ms_defaultRightClickMenu->GetItemAtIndex(1)->GetText().Buffer());
    std::filesystem::remove_all(folder);
    // The list of presets is shared by the class, so it is read again once the files are gone;
    // later tests would otherwise find entries without a file.
    EffectChain::ScanForAllPresets();
}

// ---------------------------------------------------------------------------
// What the chain's edits do to the sound

TEST_F(EffectChainPanelTest, WithTheChainOffTheDrumSoundsDry)
{
    // Rendered before an effect is installed, so it is the plain drum that the switched-off chain
    // has to match.
    const std::vector<float> dry = Hit();
    // Guards the comparisons below: two silent renderings would agree at -300 dB and pass without
    // showing anything.
    ASSERT_GT(PeakDb(dry), -30.0);
    Install(Effect::e_distortion, 0, 0);
    Install(Effect::e_parametricEQ, 0, 1);
    EditorEffectChainPanel& panel = Panel();
    const std::vector<float> wet = Hit();
    // The effects must be clearly audible while the chain is on, or the match at the end would
    // hold even if the switch did nothing.
    EXPECT_GT(DifferenceDb(wet, dry), -40.0) << "the chain changes the drum";
    panel.GetActiveButton()->SetValueAndDontSendNotification(false);
    Fire(panel.GetActiveButton(), VCtrl::CtrlEvent::kCtrlValCh);
    Settle();
    EXPECT_LT(DifferenceDb(Hit(), dry), -90.0);
}

TEST_F(EffectChainPanelTest, ALoadedChainPresetSoundsAsTheSameChainReadFromItsFile)
{
    Install(Effect::e_gain, 0, 0);
    Install(Effect::e_parametricEQ, 0, 1);
    Install(Effect::e_distortion, 0, 2);
    const auto actual = static_cast<ModulationSources::EModulationSources>(0);
    // The values are set on the effects directly, without messages or undo steps, and before the
    // chain is saved, so they are part of the file.
    Chain()->GetEffect(0)->SetParameter(0.8f, 0, actual);
    Chain()->GetEffect(2)->SetParameter(0.9f, 0, actual);
    Chain()->SetMix(0.7f);
    const std::string path = std::string(Paths::GetUserEffectsChainPath().Buffer()) + "/Sound Check.fxchain";
    // The folder may not exist yet in the test's own tree, and saving needs it.
    std::filesystem::create_directories(Paths::GetUserEffectsChainPath().Buffer());
    ASSERT_TRUE(Chain()->SaveToFile(VString(path.c_str())));
    EffectChain::ScanForAllPresets();
    EditorEffectChainPanel& panel = Panel();
    CmdEvent clear(EditorEffectChainPanel::e_clearChain, SValue(), &panel);
    panel.CommandEvent(&clear);
    Settle();
    // The chain has to be empty before the load, so that what is heard afterwards comes from the
    // preset and not from the effects installed above.
    ASSERT_EQ((std::vector<int>{0, 0, 0}), Types());
    VObjectRef<VString> text(VString::NewString(path.c_str()), true);
    CmdEvent load(EditorEffectChainPanel::e_loadPreset, SValue(text.Get()), &panel);
    panel.CommandEvent(&load);
    Settle();
    const std::vector<float> loaded = Hit();

    // A second instrument whose chain is read from the file directly.
    Kriel* other = Make();
    ASSERT_NE(nullptr, other);
    Host(1).StartAt120Bpm(kRate, kBlock);
    // The second instrument's own dry hit, taken before its chain is filled, shows below that the
    // chain read from the file is at work there.
    const std::vector<float> dry = Hit(1);
    VObjectRef<EffectChain> direct(EffectChain::New(), true);
    // This chain is made outside an instrument, so it is given the second one's song information
    // before it loads its effects.
    direct->UpdateSongInfo(other->GetSongInfo());
    ASSERT_TRUE(direct->LoadFromFile(VString(path.c_str())));
    // The second instrument gets its chain by a plain copy, past the panel and the messages, so
    // the comparison sets the panel's whole way of loading against the file itself.
    other->GetEffectChainForIndicies(0, -1, -1)->CopyFrom(*direct.Get(), true);
    const std::vector<float> read = Hit(1);
    EXPECT_GT(DifferenceDb(read, dry), -40.0) << "the chain changes the drum";
    // The renderings come from two instruments and can still be compared sample by sample, because
    // Hit() puts the voices of both on the same seeds.
    EXPECT_LT(DifferenceDb(loaded, read), -90.0);
    std::filesystem::remove(path);
    EffectChain::ScanForAllPresets();
}

TEST_F(EffectChainPanelTest, ClearingSilencesTheChainAndOneUndoBringsItsSoundBack)
{
    Install(Effect::e_gain, 0, 0);
    Install(Effect::e_parametricEQ, 0, 1);
    Install(Effect::e_distortion, 0, 2);
    EditorEffectChainPanel& panel = Panel();
    const std::vector<float> before = Hit();
    CmdEvent clear(EditorEffectChainPanel::e_clearChain, SValue(), &panel);
    panel.CommandEvent(&clear);
    Settle();
    // Without the effects the drum must sound clearly different, otherwise the undo check below
    // would also pass if undo did nothing.
    EXPECT_GT(DifferenceDb(Hit(), before), -40.0);
    Undo().DoUndo();
    Settle();
    EXPECT_LT(DifferenceDb(Hit(), before), -90.0);
}

TEST_F(EffectChainPanelTest, MovingTheFilterBeforeTheDistortionIsHeardAndUndoAndRedoSwapItBack)
{
    Install(Effect::e_distortion, 0, 0);
    Install(Effect::e_filter, 0, 1);
    // Driven hard and then filtered low, against filtered and then driven.
    const auto actual = static_cast<ModulationSources::EModulationSources>(0);
    Chain()->GetEffect(0)->SetParameter(0.9f, 1, actual); // drive
    Chain()->GetEffect(1)->SetParameter(0.3f, 0, actual);
    EditorEffectChainPanel& panel = Panel();
    const std::vector<float> distortionFirst = Hit();
    // Leaves the move that follows as the one step that undo and redo can act on.
    Undo().DoForceClear();
    panel.HandleSlotChange(1, 0);
    Settle();
    ASSERT_EQ((std::vector<int>{Effect::e_filter, Effect::e_distortion, 0}), Types());
    const std::vector<float> filterFirst = Hit();
    // Distortion is not linear, so its order with a filter can be heard; two linear filters would
    // sound the same either way round and prove nothing.
    EXPECT_GT(DifferenceDb(filterFirst, distortionFirst), -40.0);
    Undo().DoUndo();
    Settle();
    // Undo is held against the first rendering and redo, below, against the second, so a step that
    // left the order alone would fail one of the two.
    EXPECT_LT(DifferenceDb(Hit(), distortionFirst), -90.0);
    Undo().DoRedo();
    Settle();
    EXPECT_LT(DifferenceDb(Hit(), filterFirst), -90.0);
}

// ---------------------------------------------------------------------------
// Which chain the panel shows, and the messages it answers

TEST_F(EffectChainPanelTest, TheMessagesRefreshOrTurnOnlyThePanelTheyConcern)
{
    // One message for the panel: master picks the panel's mode, type and engine make up the
    // message, and refreshes says whether the panel should read its chain again.
    struct Row
    {
        bool master;
        int type;
        int engine;
        bool refreshes;
    };
    // An engine panel on engine 0 answers a chain update for 0 and for -2 but not for 3 or the
    // master's -3, while a master panel answers -3 alone of the three tried on it. The two rows
    // with -1 refresh whatever the mode, and a single parameter's update refreshes nothing here.
    const Row rows[] = {
        {false, MessageType::e_updateEffectChain, 0, true},   {false, MessageType::e_updateEffectChain, -2, true},
        {false, MessageType::e_updateEffectChain, 3, false},  {false, MessageType::e_updateEffectChain, -3, false},
        {true, MessageType::e_updateEffectChain, -3, true},   {true, MessageType::e_updateEffectChain, -2, false},
        {true, MessageType::e_updateEffectChain, 0, false},   {false, MessageType::e_updateAll, -1, true},
        {true, MessageType::e_effectInserted, -1, true},      {false, MessageType::e_updateEffectParameter, 0, false},
    };
    Install(Effect::e_parametricEQ, 0, 0);
    EditorEffectChainPanel& panel = Panel();
    EXPECT_STREQ("PARA EQ", panel.GetScrollBar()->GetName(0).Buffer());
    EXPECT_STREQ("NO FX", panel.GetScrollBar()->GetName(1).Buffer());
    VObjectRef<Message> message(new Message(), true);
    float mix = 0.1f;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.master << " " << row.type << " " << row.engine);
        // The identity is set before the mix changes, so a refresh made by SetIdentity still shows
        // the old mix and cannot pass for one caused by the message.
        panel.SetIdentity(row.master ? EditorEffectPanel::e_masterSlot : EditorEffectPanel::e_engineSlot,
                          row.master ? -3 : 0);
        // Each row gets a mix not used before, from 0.15 in the first to 0.6 in the tenth, so a
        // knob left at an older value never matches by chance.
        mix += 0.05f;
        m_kriel->GetEffectChainForIndicies(row.master ? -3 : 0, -1, -1)->SetMix(mix);
        message->SetMessageType(static_cast<MessageType::EMessageType>(row.type));
        message->SetIndicies(row.engine, -1, -1, -1, -1, -1);
        panel.HandleMessage(message.Get());
        EXPECT_EQ(row.refreshes, std::fabs(panel.GetMixKnob()->FloatValue() - mix) < 1e-6f);
    }

    // A new current engine turns an engine-mode panel only.
    panel.SetIdentity(EditorEffectPanel::e_masterSlot, -3);
    // Cleared after the switch to the master chain, so the list below starts with the messages
    // about the current engine.
    m_delegate.calls.clear();
    Send(m_kriel, MessageType::e_selectEngine, 3);
    Settle();
    message->SetMessageType(MessageType::e_updateSelectedEngineChanged);
    panel.HandleMessage(message.Get());
    EXPECT_EQ(-3, panel.GetEngineIndex());
    panel.SetIdentity(EditorEffectPanel::e_engineSlot, 0);
    // The same message that left the master panel alone now takes the engine panel from 0 to 3,
    // and its slot panels with it.
    panel.HandleMessage(message.Get());
    EXPECT_EQ(3, panel.GetEngineIndex());
    EXPECT_EQ(3, panel.GetSlotPanel(1)->GetEngineIndex());
    // The first false is from SetIdentity and the second from the turn to engine 3; the message
    // ignored in master mode added none.
    EXPECT_EQ((std::vector<bool>{false, false}), m_delegate.calls);

    // Learn mode takes the preset controls away and gives them back.
    message->SetMessageType(MessageType::e_updateMIDILearnStateChanged);
    for (bool learning : {true, false}) {
        // The value is written into the same message through the reference. Learning comes first
        // and its end second, so the preset box is seen both taken away and given back.
        message->GetValue0() = SValue(learning);
        panel.HandleMessage(message.Get());
        EXPECT_EQ(!learning, panel.GetPresetCombo()->IsEnabled()) << learning;
    }
}

TEST_F(EffectChainPanelTest, TheModeButtonsTurnThePanelAndTellTheChainDelegatesTwice)
{
    // Engine 2 is made current while Panel() starts on engine 0, so the way back from the master
    // chain shows which of the two the panel takes.
    Send(m_kriel, MessageType::e_selectEngine, 2);
    Settle();
    EditorEffectChainPanel& panel = Panel();
    VCtrl::CtrlButtonGroup* mode = panel.GetModeGroup();
    ASSERT_NE(nullptr, mode);
    m_delegate.calls.clear();
    // In the mode group 1 stands for the master chain and 0 for the engine's.
    mode->SetValue(1);
    Fire(mode, VCtrl::CtrlEvent::kCtrlValCh);
    EXPECT_EQ(EditorEffectPanel::e_masterSlot, panel.GetGUIEffectType());
    EXPECT_EQ(-3, panel.GetSlotPanel(0)->GetEngineIndex());
    // One press makes two calls with the same flag, where SetIdentity alone makes one. Whoever
    // listens has to cope with being told twice.
    EXPECT_EQ((std::vector<bool>{true, true}), m_delegate.calls);
    m_delegate.calls.clear();
    mode->SetValue(0);
    Fire(mode, VCtrl::CtrlEvent::kCtrlValCh);
    // The button names no engine, so the panel goes to the current one, 2, and not back to the 0
    // it showed before.
    EXPECT_EQ(2, panel.GetEngineIndex());
    EXPECT_EQ((std::vector<bool>{false, false}), m_delegate.calls);
    // SetIdentity shows the mode it sets.
    panel.SetIdentity(EditorEffectPanel::e_masterSlot, -3);
    // The other direction: the buttons follow an identity that was set from code.
    EXPECT_EQ(1, mode->IntValue());
}

// ---------------------------------------------------------------------------
// Chain presets on a tree of their own

TEST_F(EffectChainPanelTest, StepsFollowTheListAndTheArrowsNeedTwoPresetsAndTheChainOn)
{
    const std::string folder = std::string(Paths::GetUserEffectsChainPath().Buffer()) + "/Steps";
    std::filesystem::create_directories(folder);
    const std::vector<std::string> names{"A", "B", "C"};
    std::vector<std::string> references;
    for (const std::string& name : names) {
        Chain()->SetPresetName(name.c_str());
        ASSERT_TRUE(Chain()->SaveToFile(VString((folder + "/" + name + ".fxchain").c_str())));
        references.push_back("$U$/Steps/" + name);
    }
    EditorEffectChainPanel& panel = Panel();
    // A factory root without the shipped chains, so the list is the user's three.
    const std::string factory = Sandbox().Root() + "/empty-factory";
    std::filesystem::create_directories(factory);
    // The factory folder is found through this variable, so the new value counts from the next
    // scan on, which therefore has to come after it.
    Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, factory.c_str());
    EffectChain::ScanForAllPresets();
    struct Row
    {
        const char* current;
        bool next;
        const char* loads;
    };
    // A name that is not in the list leads to the first preset in both directions. From a listed
    // one the steps wrap at the ends: previous from A gives C, and next from C gives A.
    const Row rows[] = {
        {"Default", true, "A"}, {"Default", false, "A"}, {"$U$/Steps/A", true, "B"}, {"$U$/Steps/A", false, "C"},
        {"$U$/Steps/B", true, "C"}, {"$U$/Steps/B", false, "A"}, {"$U$/Steps/C", true, "A"}, {"$U$/Steps/C", false, "B"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.current << (row.next ? " next" : " previous"));
        // Only the name is changed, and that is enough, because a step finds its place in the list
        // by the chain's preset name.
        Chain()->SetPresetName(row.current);
        if (row.next)
            panel.DoLoadNextPreset();
        else
            panel.DoLoadPreviousPreset();
        Settle();
        EXPECT_EQ(std::string("$U$/Steps/") + row.loads, Chain()->GetPresetName().GetString());
    }
    panel.UpdateToShowCurrentChain(Chain());
    // The last row stepped back from C, so B is loaded; the box shows the last part of $U$/Steps/B
    // alone.
    EXPECT_STREQ("B", panel.GetPresetCombo()->GetText().Buffer());

    // With three presets the arrows work while the chain is on.
    struct Count
    {
        int presets;
        bool on;
        bool enabled;
    };
    // The rows must stay in this order, since files are removed and not put back: the first two
    // remove none, and the third removes B and C and leaves A.
    const Count counts[] = {{3, true, true}, {3, false, false}, {1, true, false}};
    for (const Count& count : counts) {
        for (int i = count.presets; i < 3; ++i)
            std::filesystem::remove(folder + "/" + names[static_cast<size_t>(i)] + ".fxchain");
        EffectChain::ScanForAllPresets();
        Chain()->SetActive(count.on);
        // The switch was set on the chain directly, so the panel is told to read the chain again
        // before its arrows are checked.
        panel.UpdateToShowCurrentChain(Chain());
        EXPECT_EQ(count.enabled, panel.GetPresetNextButton()->IsEnabled()) << count.presets << " " << count.on;
        EXPECT_EQ(count.enabled, panel.GetPresetPrevButton()->IsEnabled()) << count.presets << " " << count.on;
    }
    Chain()->SetActive(true);
    std::filesystem::remove_all(folder);
    EffectChain::ScanForAllPresets();
    m_dialogs.AnswerAlert(0);
    // With no preset left the step has nothing to go to, and it has to say so in an alert instead
    // of loading.
    panel.DoLoadNextPreset();
    ASSERT_EQ(1u, m_dialogs.alerts.size());
    EXPECT_STREQ(EditorEffectPanel::kScanFailedText, m_dialogs.alerts[0].informativeText.Buffer());
}

TEST_F(EffectChainPanelTest, TheMenuAndALoadSendTheRecordedSequenceWithTheLiveDefaults)
{
    Install(Effect::e_gain, 0, 0);
    Install(Effect::e_parametricEQ, 0, 1);
    Install(Effect::e_distortion, 0, 2);
    Chain()->SetActive(false);
    Chain()->SetMix(0.45f);
    const std::string folder = std::string(Paths::GetUserEffectsChainPath().Buffer()) + "/Kits";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/Warm.fxchain";
    ASSERT_TRUE(Chain()->SaveToFile(VString(path.c_str())));
    // The file was saved with the chain off and the chain is then switched on, so the "active off"
    // seen later can only come from the file.
    Chain()->SetActive(true);
    EffectChain::ScanForAllPresets();
    // The live slots' defaults, which the loaded effects take over.
    float defaults[3][Effect::kNumberOfParameters] = {};
    for (unsigned slot = 0; slot < 3; ++slot) {
        for (unsigned p = 0; p < Effect::kNumberOfParameters; ++p)
            defaults[slot][p] = 0.1f * static_cast<float>(slot + 1) + 0.01f * static_cast<float>(p);
        Chain()->GetEffect(slot)->SetDefaultParametersForEffect(defaults[slot]);
    }
    EditorEffectChainPanel& panel = Panel();

    panel.DoShowPresetMenu();
    const std::vector<brontel::test::MenuItem> items = MenuItems();
    // Guards the reads of the first two entries below; the presets follow after them.
    ASSERT_GE(items.size(), 4u);
    EXPECT_EQ("Save preset", items[0].text);
    EXPECT_FALSE(items[0].enabled);
    EXPECT_EQ("Clear chain", items[1].text);
    EXPECT_TRUE(items[1].enabled);
    EXPECT_EQ(EditorEffectChainPanel::e_clearChain, items[1].command);
    auto warm = std::find_if(items.begin(), items.end(), [](const brontel::test::MenuItem& i) { return i.text == "Warm"; });
    ASSERT_NE(items.end(), warm);
    EXPECT_EQ(std::vector<std::string>{"Kits"}, warm->path);
    // Nothing is loaded yet, so the entry is unchecked here; after the load the same entry has to
    // be checked.
    EXPECT_FALSE(warm->checked);
    EXPECT_EQ(EditorEffectChainPanel::e_loadPreset, warm->command);

    // What the synth gets, in order, with the defaults each effect carries.
    struct OrderTap : IMessageHandler
    {
        explicit OrderTap(IMessageHandler& next) : next(next) {}
        void HandleMessage(Message* message) override
        {
            if (const auto* allocation = dynamic_cast<const EffectAllocationMessage*>(message)) {
                // Starts at zero, so a message without an effect is noted with zeros and does not
                // match the defaults set above.
                float carried[Effect::kNumberOfParameters] = {};
                if (allocation->GetEffect() != nullptr)
                    allocation->GetEffect()->GetDefaultParametersForEffect(carried);
                seen.push_back("slot " + std::to_string(allocation->GetSlotIndex()));
                defaults.emplace_back(carried, carried + Effect::kNumberOfParameters);
            } else if (message->GetMessageType() == MessageType::e_setFXChainName) {
                seen.emplace_back("name");
            } else if (message->GetMessageType() == MessageType::e_setFXChainActive) {
                seen.push_back(std::string("active ") + (message->GetValue0().ValueAsBool() ? "on" : "off"));
            } else if (message->GetMessageType() == MessageType::e_setFXChainMix) {
                // to_string writes six decimals, so 0.45 becomes 0.450000 and its first four
                // characters give 0.45.
                seen.push_back("mix " + std::to_string(message->GetValue0().ValueAsFloat()).substr(0, 4));
            }
            // Each message is passed on, noted or not, so that the tap behind this one still gets
            // it.
            next.HandleMessage(message);
        }
        IMessageHandler& next;
        std::vector<std::string> seen;
        std::vector<std::vector<float>> defaults;
    } order(m_allocationTap);
    // Put in place just before the load, so the installs and the menu are not among the messages
    // noted.
    m_kriel->SetSynthMessageTap(&order);
    Undo().DoForceClear();
    VObjectRef<VString> text(VString::NewString(path.c_str()), true);
    CmdEvent load(EditorEffectChainPanel::e_loadPreset, SValue(text.Get()), &panel);
    panel.CommandEvent(&load);
    ASSERT_EQ(1, Undo().GetNumUndoSteps());
    EXPECT_STREQ("Loaded Effect Chain preset", Undo().GetUndoDescription(0).Buffer());
    Settle();
    // The fixture's tap is put back here because order is a local and the instrument must not keep
    // a pointer to it.
    m_kriel->SetSynthMessageTap(&m_allocationTap);
    // The chain's name, switch and mix go ahead of the three slots, and the switch and mix carry
    // the values saved in the file.
    EXPECT_EQ((std::vector<std::string>{"name", "active off", "mix 0.45", "slot 0", "slot 1", "slot 2"}), order.seen);
    ASSERT_EQ(3u, order.defaults.size());
    for (unsigned slot = 0; slot < 3; ++slot)
        EXPECT_EQ(std::vector<float>(defaults[slot], defaults[slot] + Effect::kNumberOfParameters),
                  order.defaults[slot])
            << slot;
    EXPECT_STREQ("$U$/Kits/Warm", Chain()->GetPresetName().GetString());
    EXPECT_FALSE(Chain()->IsActive());
    EXPECT_FLOAT_EQ(0.45f, Chain()->GetMix());
    panel.DoShowPresetMenu();
    for (const brontel::test::MenuItem& item : MenuItems())
        if (item.text == "Warm") {
            EXPECT_TRUE(item.checked);
        }
    std::filesystem::remove_all(folder);
    EffectChain::ScanForAllPresets();
}

} // namespace

} // namespace EffectChainPanelTests_
