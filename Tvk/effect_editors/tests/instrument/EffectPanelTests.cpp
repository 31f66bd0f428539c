// The effect slot panel on the real instrument, in a stand-in chain panel:
// what a new slot shows, the type menu and type changes with their undo
// steps and sound, which messages refresh a slot, the mix, output and on/off
// messages, the typed-value field, the timer, the clipboard, the knob menu,
// undo and redo, and the learn bindings.

#include "EffectEditorFixture.h"

#include "EffectChainCalls.h"

#include "core/Paths.h"
#include "editor/Binding.h"
#include "editor/Editor.h"
#include "editor/Options.h"
#include "editor/RootControl.h"
#include "effect_editors/EditorEffectPanel.h"
#include "effect_editors/EffectDepthToolTip.h"
#include "effect_editors/EffectEditors.h"
#include "effects/Clipboard.h"
#include "effects/IUndoManager.h"
#include "model/Engine.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlKnob.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/ToolTipProviders.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace EffectPanelTests_ {

using brontel::test::EffectEditorFixture;
using brontel::test::MenuItem;
using brontel::test::SeenAllocation;
using brontel::test::SeenMessage;
using brontel::test::TestChainCalls;

namespace {

// Each test follows the same path: Install puts effects into the instrument, Chain loads the test
// page and shows the slots, Fire or Command plays the user, and Block, Pass or Settle let the
// messages travel before the result is read. Calling Install first means Chain already finds the
// effects and shows them. The bare panels that some tests make with New() skip the page and have
// to be given their slot number and chain by hand.
class EffectPanelTest : public EffectEditorFixture
{
protected:
    // Undoes Chain and AttachToRoot from the outside in: the host leaves the editor's root, the
    // page leaves the host, the page reference goes, and then the base fixture tears down the
    // rest. The order matters because the root belongs to the instrument's editor, so no test
    // control may still hang in it when that goes. The null checks cover tests that never called
    // Chain or AttachToRoot.
    void TearDown() override
    {
        if (m_host.Get() != nullptr && m_host->GetParent() != nullptr) {
            // AddChild and SetParent are two separate calls when the host is attached, so both
            // links are cut here: the parent forgets the child and the child forgets the parent.
            m_host->GetParent()->RemoveChild(m_host.Get());
            m_host->SetParent(nullptr);
        }
        if (m_page.Get() != nullptr && m_page->GetParent() != nullptr)
            m_page->GetParent()->RemoveChild(m_page.Get());
        // Dropped before the base teardown, so the page and the slots in it do not wait for this
        // object's destructor, which runs after the instrument has been taken down.
        m_page = VObjectRef<VCtrl::CtrlPanel>();
        EffectEditorFixture::TearDown();
    }

    // The three slots of the test chain skin, connected and shown for a chain.
    bool Chain(EditorEffectPanel::EGUIEffectType gui = EditorEffectPanel::e_engineSlot, int engine = 0,
               int source = 0)
    {
        m_page = VObjectRef<VCtrl::CtrlPanel>(new VCtrl::CtrlPanel(), true);
        // A skin that fails to load, or a chain that cannot connect to the page, returns false
        // rather than failing here. Callers therefore wrap the call in ASSERT_TRUE, so that a test
        // stops before Slot() reads panels that were not set up.
        const std::string path = std::string(TVK_EFFECT_EDITORS_TEST_SKINS) + "/EffectChainPage.skin";
        if (!m_page->InitializeSkinFromXMLDefinitionFileNamed(VString(path.c_str()), true, false, false))
            return false;
        // The page is put into the host in both directions, child list and parent pointer, before
        // the chain connects to it. Connect is given the loaded page, so the skin has to be read
        // before that call.
        m_host->AddChild(m_page.Get());
        m_page->SetParent(m_host.Get());
        if (!m_chain.Connect(m_page.Get(), nullptr, m_kriel))
            return false;
        // Show comes last because it makes the connected slots display a chain. The source is the
        // modulation source selected at the start: 0 leaves the mix ring hidden, while a number
        // such as 5 makes the ring edit that source's depth.
        m_chain.Show(gui, engine, source);
        return true;
    }
    // The test's panels in the editor's root, where menus open and learn
    // mode is read.
    RootControl* AttachToRoot()
    {
        // Returns null when the instrument has no editor or the editor has no root, and then
        // leaves the host where it was. Callers assert on the result. TearDown takes the host out
        // again.
        RootControl* root = EditorOf(m_kriel) != nullptr ? EditorOf(m_kriel)->GetRoot() : nullptr;
        if (root != nullptr) {
            root->AddChild(m_host.Get());
            m_host->SetParent(root);
        }
        return root;
    }
    // Valid for slots 0 to 2, and only after Chain returned true. There is no check here, so a
    // wrong index or a skipped Chain dereferences a bad pointer.
    EditorEffectPanel& Slot(int slot) { return *m_chain.slots[slot]; }

    static void Fire(EditorEffectPanel& panel, VCtrl::Ctrl* control, int id, int part = 0)
    {
        // Hands the event straight to the panel without touching the control, so a test that
        // simulates a change must set the control's value first. The part of a smart knob travels
        // in the key code; controls without parts use 0.
        VCtrl::CtrlEvent* event = VCtrl::CtrlEvent::DefaultCtrlEvent(control, id, 0);
        event->SetKeyCode(part);
        panel.ControlEvent(event);
    }
    static void Command(EditorEffectPanel& panel, int command, const SValue& value = SValue())
    {
        // The event lives on the stack and is handled before CommandEvent returns. Undo steps
        // recorded by a command can therefore be checked at once, while the effect in the synth
        // changes only after the messages have been processed.
        CmdEvent event(command, value, &panel);
        panel.CommandEvent(&event);
    }
    static std::string Text(const VCtrl::Ctrl* control) { return control != nullptr ? control->GetText().Buffer() : ""; }
    // A missing control counts as hidden. An expectation that something is not shown therefore
    // also passes when the control does not exist, which is why tests that need it to exist assert
    // the pointer separately.
    static bool Shown(const VCtrl::Ctrl* control) { return control != nullptr && control->IsVisible(); }

    IUndoManager& Undo() { return *m_kriel->GetUndoManager(); }
    // The effect the top undo step would put back, or null.
    const Effect* TopStepEffect()
    {
        // Peek leaves the step on the stack. The cast gives null for an empty stack and for steps
        // that carry another kind of message, such as a mix or level value. The pointer handed
        // back is borrowed from the step, so it may be used only while that step stays on the
        // stack.
        VObjectRef<UndoObject> top;
        Undo().Peek(top);
        const auto* message = top.Get() != nullptr ? dynamic_cast<const EffectAllocationMessage*>(top->m_message.Get())
                                                   : nullptr;
        return message != nullptr ? message->GetEffect() : nullptr;
    }
    std::vector<SeenMessage> Sent(int type) const { return m_synthTap.OfType(type); }

    // Left-channel energy of a hit of engine 0 in [from, to) seconds after it.
    double HitEnergy(double from, double to)
    {
        // Half a second, 22050 frames, lets the tail and echoes of an earlier hit fade, so that
        // they do not add to this measurement. The hit itself is then rendered for 1.5 seconds,
        // 66150 frames, with the note on at its very start.
        Block(44100 / 2);
        Block(static_cast<int>(44100 * 1.5), {Midi(0, 0x90, 36, 110)});
        // A reference, not a copy, so the sum has to be finished before the note-off block below
        // renders new output. The other measuring code copies the buffer because it reads it after
        // that block.
        const std::vector<float>& left = m_hosts.at(0)->Output(0);
        double energy = 0.0;
        // Seconds become sample indices from the hit: 0.2 to 0.25 reads samples 8820 up to but not
        // including 11025. The upper end is cut to the buffer's length, so a window that reaches
        // past 1.5 seconds sums fewer samples instead of reading beyond the end.
        for (size_t i = static_cast<size_t>(from * 44100); i < std::min(left.size(), static_cast<size_t>(to * 44100)); ++i)
            energy += static_cast<double>(left[i]) * left[i];
        Block(256, {Midi(0, 0x80, 36, 0)});
        return energy;
    }

    VObjectRef<VCtrl::CtrlPanel> m_page;
    TestChainCalls m_chain;
};

// ---------------------------------------------------------------------------
// A new slot

TEST_F(EffectPanelTest, ANewSlotShowsNoEffectAndHidesItsControls)
{
    // Made with New() and given no delegate, slot number or chain, so nothing but the skin and the
    // panel's own setup decides what is seen here.
    VObjectRef<EditorEffectPanel> panel(EditorEffectPanel::New(), true);
    EXPECT_EQ("No Effect", Text(panel->GetEffectTypeCombo()));
    EXPECT_EQ("NO FX", Text(panel->GetNameLabel()));
    EXPECT_STREQ("No FX", panel->GetDisplayName().Buffer());
    for (VCtrl::Ctrl* control :
         {static_cast<VCtrl::Ctrl*>(panel->GetPresetCombo()), static_cast<VCtrl::Ctrl*>(panel->GetMixKnob()),
          panel->GetOutputKnob(), static_cast<VCtrl::Ctrl*>(panel->GetActiveButton()),
          static_cast<VCtrl::Ctrl*>(panel->GetNextPresetButton()),
          static_cast<VCtrl::Ctrl*>(panel->GetLastPresetButton()), static_cast<VCtrl::Ctrl*>(panel->GetLabel(0)),
          static_cast<VCtrl::Ctrl*>(panel->GetLabel(1))}) {
        ASSERT_NE(nullptr, control);
        // Hidden and disabled are separate states, and an empty slot needs both: a control that
        // was merely hidden could still count as enabled for code that asks for that alone.
        EXPECT_FALSE(control->IsVisible()) << control->GetName().Buffer();
        EXPECT_FALSE(control->IsEnabled()) << control->GetName().Buffer();
    }
    EXPECT_TRUE(Shown(panel->GetEffectTypeCombo()));
    EXPECT_TRUE(Shown(panel->GetNameLabel()));
    EXPECT_FALSE(Shown(panel->GetFieldEditor()));
    EXPECT_EQ(nullptr, panel->GetEditorPanel());
    EXPECT_STREQ("Mix", panel->GetMixKnob()->GetDisplayName().Buffer());
}

// Every control of the factory skin by name, anywhere in the tree.
VCtrl::Ctrl* FindNamed(VCtrl::Ctrl& parent, const char* name)
{
    // Searches depth first: a child is compared before its own children, and its whole subtree is
    // searched before the next sibling. The first match wins, the parent itself is not compared,
    // and null means that the name is nowhere below it.
    for (int i = 0; i < parent.ChildCtrlCount(); ++i) {
        VCtrl::Ctrl* child = parent.GetChildAtIndex(i);
        if (child == nullptr)
            continue;
        if (child->GetName() == VString(name))
            return child;
        if (VCtrl::Ctrl* deeper = FindNamed(*child, name))
            return deeper;
    }
    return nullptr;
}

TEST_F(EffectPanelTest, TheFactorySkinHoldsEveryControlWithItsClassAndIdentifier)
{
    VObjectRef<EditorEffectPanel> panel(EditorEffectPanel::New(), true);
    struct Row
    {
        const char* name;
        const char* className;
        int id;
        bool panelListens;
    };
    // Identifiers are not unique: the type combo and all three labels have 0, and both panels have
    // 666. A handler therefore cannot tell the controls apart by number alone, and this table
    // looks them up by name.
    const Row kRows[] = {
        {"EffectTypeCombo", "CtrlButton", 0, true}, {"PresetCombo", "CtrlButton", 1, true},
        {"MixKnob", "SmartKnob", 2, true},          {"OutputKnob", "CtrlKnob", 3, true},
        {"ActiveButton", "CtrlButton", 4, true},    {"NextPresetButton", "CtrlButton", 5, true},
        {"LastPresetButton", "CtrlButton", 6, true}, {"FieldEditor", "CtrlTextBox", 7, true},
        {"NameLabel", "CtrlLabel", 0, true},      {"Label1", "CtrlLabel", 0, true},
        {"Label2", "CtrlLabel", 0, true},           {"EffectPanel", "CtrlPanel", 666, true},
        {"SetupPanel", "CtrlPanel", 666, true},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        VCtrl::Ctrl* control = FindNamed(*panel, row.name);
        ASSERT_NE(nullptr, control);
        EXPECT_STREQ(row.className, control->Class()->Name());
        // The identifiers are part of the contract between skin and code. The mix knob's 2, for
        // instance, is also the value that the modulation-removal commands carry further down, so
        // renumbering the skin would break more than this table.
        EXPECT_EQ(row.id, control->GetID());
        // The captions below the set-up area report their right clicks.
        EXPECT_EQ(row.panelListens, control->GetListener() == panel.Get());
    }
    EXPECT_STREQ("Mix", FindNamed(*panel, "MixKnob")->GetDisplayName().Buffer());
    // Compares addresses, not tip texts: the controls must use the shared default provider objects
    // themselves.
    EXPECT_EQ(&EffectMixToolTipProvider::ms_defaultProvider, panel->GetMixKnob()->GetToolTipProvider());
    EXPECT_EQ(&VCtrl::ToolTipLongPercentageProvider::ms_defaultProvider, panel->GetOutputKnob()->GetToolTipProvider());
    EXPECT_EQ(&VCtrl::ToolTipBoolProvider::ms_defaultProvider, panel->GetActiveButton()->GetToolTipProvider());
}

TEST_F(EffectPanelTest, ASlotThatGoesHearsNoMoreMessages)
{
    Install(Effect::e_gain, 0, 0);
    MessagePort* port = m_kriel->GetMessagePort();
    {
        // The inner scope ends the panel's life while the instrument goes on. Setting the delegate
        // registers the panel with the message port, and its destruction has to take that
        // registration back, or the answer to the message below would be delivered to a panel that
        // no longer exists.
        VObjectRef<EditorEffectPanel> panel(EditorEffectPanel::New(), true);
        panel->SetDelegate(m_kriel);
        EXPECT_EQ(1, port->CountEditorRegistrations(Message::TheClass(), panel.Get()));
    }
    // A slot's answer after the panel went: delivered to the others only.
    m_kriel->SendMessageToSynth(MessageType::e_setFXLevel, 0, -1, -1, -1, -1, -1, SValue(0), SValue(0.5f), SValue(0));
    Settle();
    // One answer still arrives at the recorder, which shows that the message was really processed
    // and answered, and that the panel's removal did not disturb the other listeners.
    EXPECT_EQ(1u, m_editorRecorder.CountOf(MessageType::e_updateEffectParameter));
}

TEST_F(EffectPanelTest, ASkinWithoutItsCaptionsStillLoads)
{
    // Builds a second support folder in the sandbox with an edited copy of the shipped skin, so
    // that the panel loads through its normal path and the build's own files stay untouched.
    const std::string root = Sandbox().Root() + "/slot-skin";
    const std::string product = root + "/Orvandel/Brontel";
    ASSERT_EQ(0, std::system(("mkdir -p '" + product + "/System/Presets' '" + product + "/Resources/Effects'").c_str()));
    {
        std::ifstream in(std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel/Resources/Effects/EffectPanel.skin");
        std::string skin((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const char* label : {"<CtrlLabel name=\"Label1\"", "<CtrlLabel name=\"Label2\""}) {
            const size_t at = skin.find(label);
            ASSERT_NE(std::string::npos, at);
            // Cuts the whole element, from its opening bracket through the closing mark. With the
            // element at 100 and the mark at 180, it erases 180 + 2 - 100 = 82 characters,
            // positions 100 to 181, and leaves the skin well formed.
            skin.erase(at, skin.find("/>", at) + 2 - at);
        }
        // The unnamed stream is destroyed at the end of this statement, which writes out and
        // closes the file before the panel reads it.
        std::ofstream(product + "/Resources/Effects/EffectPanel.skin") << skin;
    }
    // The folder is switched just for the creation of the panel, since that is when the skin is
    // read, and switched back on the line after it so that nothing else looks into the reduced
    // tree.
    Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, root.c_str());
    VObjectRef<EditorEffectPanel> panel(EditorEffectPanel::New(), true);
    Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, BRONTEL_BUILD_ROOT);
    EXPECT_EQ(nullptr, panel->GetLabel(0));
    EXPECT_EQ(nullptr, panel->GetLabel(1));
    ASSERT_NE(nullptr, panel->GetMixKnob());
    // This call walks over the slot's controls with both captions missing. It has to skip the null
    // labels and still show the rest, which the mix knob stands for.
    panel->UpdateControlVisibility(true);
    EXPECT_TRUE(Shown(panel->GetMixKnob()));
}

// ---------------------------------------------------------------------------
// The type menu and type changes

TEST_F(EffectPanelTest, TheTypeMenuListsEveryTypeByCategoryBelowTheCombo)
{
    ASSERT_TRUE(Chain());
    EditorEffectPanel& slot = Slot(0);
    // A value change on the combo is what opens the menu. The items land in the shared right-click
    // menu, which MenuItems reads back as a flat list with the path of sub-menus for each item.
    Fire(slot, slot.GetEffectTypeCombo(), VCtrl::CtrlEvent::kCtrlValCh);
    struct Row
    {
        const char* text;
        int value; // -1: a sub-menu
        const char* in;
    };
    // The rows follow the flat order: a category's own row, then its types. Distortion appears
    // twice, once as the category with -1 and once as type 14 inside it, so the text alone would
    // not tell them apart; value and path do. The numbers are the values that the change command
    // carries.
    const Row kExpected[] = {
        {"No Effect", 0, ""},
        {"Distortion", -1, ""},      {"Distortion", 14, "Distortion"}, {"Bit Crusher", 15, "Distortion"},
        {"Ring Mod", 16, "Distortion"},
        {"Dynamics", -1, ""},        {"Gain", 1, "Dynamics"},          {"Stereo Width", 2, "Dynamics"},
        {"Channel Compressor", 6, "Dynamics"}, {"Bus Compressor", 7, "Dynamics"}, {"Noise Gate", 8, "Dynamics"},
        {"Envelope Shaper", 9, "Dynamics"},
        {"EQ", -1, ""},              {"Parametric EQ", 3, "EQ"},       {"DJ EQ", 4, "EQ"},
        {"Vari-EQ", 5, "EQ"},
        {"Filters", -1, ""},         {"Filter", 18, "Filters"},        {"Modulated Filter", 19, "Filters"},
        {"Comb Filter", 20, "Filters"}, {"Three Oh! Three Filter", 21, "Filters"}, {"Hoover Filter", 22, "Filters"},
        {"Grandad Filter", 23, "Filters"}, {"Little Fatty Filter", 24, "Filters"},
        {"Child Genius Filter", 25, "Filters"}, {"Japan Filter", 26, "Filters"},
        {"FX", -1, ""},              {"Delay", 10, "FX"},              {"Flanger", 11, "FX"},
        {"Chorus", 12, "FX"},        {"Phaser", 13, "FX"},             {"Frequency Shifter", 17, "FX"},
        {"Audio Freezer", 27, "FX"},
        {"Reverbs", -1, ""},         {"Tin Can Verb", 28, "Reverbs"},
    };
    const std::vector<MenuItem> items = MenuItems();
    ASSERT_EQ(std::size(kExpected), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(kExpected[i].text);
        EXPECT_EQ(kExpected[i].text, items[i].text);
        EXPECT_TRUE(items[i].enabled);
        // The last path element is the sub-menu that directly holds the item; an empty path stands
        // for the top level.
        EXPECT_EQ(kExpected[i].in, items[i].path.empty() ? std::string() : items[i].path.back());
        // Rows of -1 are categories. They open a sub-menu and choose nothing, so their command and
        // value are left unchecked.
        if (kExpected[i].value >= 0) {
            EXPECT_EQ(EditorEffectPanel::e_changeType, items[i].command);
            EXPECT_EQ(kExpected[i].value, items[i].value);
        }
    }
    // Where it opens is checked in a window, where menus have a root.
    EXPECT_FALSE(Styles::ms_defaultRightClickMenu->IsFreeStanding());
}

TEST_F(EffectPanelTest, ChoosingATypeRecordsTheOldEffectThenInstallsTheTypesDefault)
{
    Effect* flanger = Install(Effect::e_flanger, 0, 0);
    ASSERT_NE(nullptr, flanger);
    ASSERT_TRUE(Chain());
    EditorEffectPanel& slot = Slot(0);
    ASSERT_NE(nullptr, dynamic_cast<EditorEffectFlanger*>(slot.GetEditorPanel()));
    // A reference of the test's own keeps the flanger alive after the slot replaces it, so that
    // its retain count can still be read later. Without it the object could be gone by then.
    VObjectRef<Effect> old(flanger);
    Undo().DoForceClear();
    // Forgets the allocation made by Install, and the line before does the same for the undo
    // steps, so that the exact counts below belong to the command alone.
    m_allocationTap.allocations.clear();

    Command(slot, EditorEffectPanel::e_changeType, SValue(static_cast<int>(Effect::e_delay)));
    // Checked before Settle: the step has to exist as soon as the command returns, while the old
    // effect is still in the slot and can be copied. Recorded after the swap, it would hold the
    // new effect and undo would change nothing.
    ASSERT_EQ(1, Undo().GetNumUndoSteps());
    EXPECT_STREQ("Synth 1 FX 1 type", Undo().GetUndoDescription(0).Buffer());
    const Effect* saved = TopStepEffect();
    ASSERT_NE(nullptr, saved);
    // The step holds the flanger although the delay has been chosen: it stores what undo has to
    // bring back, not what was installed.
    EXPECT_EQ(Effect::e_flanger, saved->GetEffectType());
    EXPECT_NE(flanger, saved) << "a copy, not the live effect";
    EXPECT_EQ("Delay", Text(slot.GetEffectTypeCombo())) << "the long name until the synth answers";

    Settle();
    ASSERT_EQ(1u, m_allocationTap.allocations.size());
    const SeenAllocation& seen = m_allocationTap.allocations[0];
    EXPECT_EQ(0, seen.engine);
    EXPECT_EQ(0u, seen.slot);
    EXPECT_EQ(static_cast<int>(Effect::e_delay), seen.type);
    EXPECT_FALSE(seen.push);
    const std::vector<SeenMessage> posted = Sent(MessageType::e_noMessage);
    const Effect* delay = m_kriel->GetEffectForIndicies(0, -1, -1, 0);
    ASSERT_NE(nullptr, delay);
    ASSERT_EQ(Effect::e_delay, delay->GetEffectType());
    // Loads the shipped Default preset separately as the yardstick. The new effect has to match it
    // in two ways: its current parameters, and the defaults it remembers for a later reset.
    // Comparing the current values alone would miss an effect that sounds right but resets to
    // something else.
    VObjectRef<Effect> preset(Effect::New(), true);
    preset->UpdateSongInfo(m_kriel->GetSongInfo());
    ASSERT_TRUE(preset->LoadFromFile(
        VString((std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel/System/Effects/Delay/Default.fxpreset").c_str())));
    float defaults[Effect::kNumberOfParameters] = {};
    delay->GetDefaultParametersForEffect(defaults);
    for (unsigned p = 0; p < Effect::kNumberOfParameters; ++p) {
        EXPECT_FLOAT_EQ(preset->GetParameter(p, ModulationSources::e_actual),
                        delay->GetParameter(p, ModulationSources::e_actual))
            << p;
        EXPECT_FLOAT_EQ(preset->GetParameter(p, ModulationSources::e_actual), defaults[p]) << p;
    }
    EXPECT_EQ("Delay", Text(slot.GetEffectTypeCombo()));
    EXPECT_EQ("DELAY", Text(slot.GetNameLabel()));
    EXPECT_NE(nullptr, dynamic_cast<EditorEffectDelay*>(slot.GetEditorPanel()));
    EXPECT_TRUE(Shown(slot.GetMixKnob()));
    // One reference is left, the test's own. A higher count would mean that the synth, a message
    // or the panel still holds the replaced effect, which would then never be freed.
    EXPECT_EQ(1, old->RetainCount()) << "the replaced flanger came back and was let go on the editor side";

    // The same type again: a step and a fresh effect.
    Command(slot, EditorEffectPanel::e_changeType, SValue(static_cast<int>(Effect::e_delay)));
    Settle();
    // Choosing the type already present is not skipped: it resets the slot to the type's default,
    // so it needs its own undo step to bring the edited settings back.
    EXPECT_EQ(2, Undo().GetNumUndoSteps());
    const Effect* fresh = m_kriel->GetEffectForIndicies(0, -1, -1, 0);
    EXPECT_NE(delay, fresh);
    EXPECT_EQ(Effect::e_delay, fresh->GetEffectType());

    // No effect: the slot empties and hides its controls.
    Command(slot, EditorEffectPanel::e_changeType, SValue(0));
    Settle();
    // Emptying a slot takes the same path as any other type, with value 0, and so records a third
    // step.
    EXPECT_EQ(3, Undo().GetNumUndoSteps());
    EXPECT_EQ(Effect::e_noEffect, m_kriel->GetEffectForIndicies(0, -1, -1, 0)->GetEffectType());
    EXPECT_EQ(nullptr, slot.GetEditorPanel());
    EXPECT_EQ("NO FX", Text(slot.GetNameLabel()));
    EXPECT_FALSE(Shown(slot.GetMixKnob()));
    EXPECT_FALSE(Shown(slot.GetActiveButton()));
}

TEST_F(EffectPanelTest, TheDelaysEchoSoundsUntilTheSwitchGoesOffAndUndoBringsItBack)
{
    ASSERT_TRUE(Chain());
    EditorEffectPanel& slot = Slot(0);
    // The dry hit's tail, and where the echo lands: measured with the slot empty.
    Command(slot, EditorEffectPanel::e_changeType, SValue(static_cast<int>(Effect::e_delay)));
    Settle();
    // An active button on show proves that the delay has arrived and that the panel has followed,
    // before the long renders begin.
    ASSERT_TRUE(Shown(slot.GetActiveButton()));
    // The first echo: the loudest 50 ms after the dry hit's first 100 ms.
    Block(44100 / 2);
    Block(static_cast<int>(44100 * 1.5), {Midi(0, 0x90, 36, 110)});
    const std::vector<float> wet = m_hosts.at(0)->Output(0);
    Block(256, {Midi(0, 0x80, 36, 0)});
    size_t loudest = 0;
    // The search starts at sample 8820, 0.2 seconds after the hit, so that the dry sound at the
    // beginning cannot win.
    for (size_t i = 44100 / 5; i < wet.size(); ++i)
        if (std::fabs(wet[i]) > std::fabs(wet[loudest]))
            loudest = i;
    const double at = static_cast<double>(loudest) / 44100.0;
    // The index starts at 0, so if no later sample were louder than the first one, the time would
    // be 0 and the test would stop here instead of measuring the dry hit as if it were the echo.
    ASSERT_GT(at, 0.2);
    // A window of 50 ms centred on the echo. The same window is measured with the slot off and
    // again after undo, so the three energies can be compared directly.
    const double withEcho = HitEnergy(at - 0.025, at + 0.025);

    Undo().DoForceClear();
    VCtrl::CtrlButton* active = slot.GetActiveButton();
    ASSERT_TRUE(active->BoolValue());
    // The press comes before the change because the press records the undo step, while the switch
    // still shows the old value. The value change that follows sends the new state.
    Fire(slot, active, VCtrl::CtrlEvent::kMouseLBD);
    // Sets the switch without an event of its own, so that the next line delivers exactly one
    // change, as a real click would.
    active->SetValueAndDontSendNotification(false);
    Fire(slot, active, VCtrl::CtrlEvent::kCtrlValCh);
    ASSERT_EQ(1, Undo().GetNumUndoSteps());
    EXPECT_STREQ("Synth 1 DELAY Active", Undo().GetUndoDescription(0).Buffer());
    Settle();
    const std::vector<SeenMessage> sent = Sent(MessageType::e_setFXActive);
    ASSERT_FALSE(sent.empty());
    // The recorded message reads: engine in index 0, slot in value 0, the new state in value 1 and
    // the modulation source in value 2. The mix and output messages share this layout.
    EXPECT_EQ(0, sent.back().indices[0]);
    EXPECT_EQ(0, sent.back().ints[0]);
    EXPECT_FALSE(sent.back().bools[1]);
    EXPECT_EQ(0, sent.back().ints[2]);
    const double off = HitEnergy(at - 0.025, at + 0.025);
    // These are energies, so a factor of 1000 is 10 * log10(1000) = 30 dB, or about 32 times in
    // amplitude.
    EXPECT_GT(withEcho, off * 1000.0) << "30 dB: the echo is gone with the slot off";

    Undo().DoUndo();
    Settle();
    // Undo acts through a message to the synth, and the panel learns of it from the answer. The
    // effect, the switch and the sound are therefore checked separately: each could be wrong while
    // the other two are right.
    EXPECT_TRUE(m_kriel->GetEffectForIndicies(0, -1, -1, 0)->IsActive());
    EXPECT_TRUE(active->BoolValue()) << "the switch follows the synth's answer";
    EXPECT_GT(HitEnergy(at - 0.025, at + 0.025), off * 1000.0);
}

// ---------------------------------------------------------------------------
// Which messages concern a slot

TEST_F(EffectPanelTest, ASlotAnswersOnlyTheMessagesOfItsOwnChainAndSlot)
{
    VObjectRef<EditorEffectPanel> panel(EditorEffectPanel::New(), true);
    struct Case
    {
        EditorEffectPanel::EGUIEffectType gui;
        int panelEngine;
        int slot;
        int messageEngine;
        int value0;
        bool answers;
    };
    // The rows spell out the rules. An engine slot answers its own engine, or -2 in its place, and
    // in both cases the slot number must match. A master slot answers -3 whatever slot number the
    // message names, as the row with value 2 on slot 1 shows. An unknown kind, here 2, does not
    // answer even when engine and slot fit.
    const Case kCases[] = {
        {EditorEffectPanel::e_engineSlot, 2, 1, 2, 1, true},
        {EditorEffectPanel::e_engineSlot, 2, 1, -2, 1, true},
        {EditorEffectPanel::e_engineSlot, 2, 1, 3, 1, false},
        {EditorEffectPanel::e_engineSlot, 2, 1, 2, 0, false},
        {EditorEffectPanel::e_engineSlot, 2, 1, -3, 1, false},
        {EditorEffectPanel::e_masterSlot, -3, 1, -3, 1, true},
        {EditorEffectPanel::e_masterSlot, -3, 1, -3, 2, true},
        {EditorEffectPanel::e_masterSlot, -3, 1, 0, 1, false},
        {EditorEffectPanel::e_masterSlot, -3, 0, -2, 0, false},
        {static_cast<EditorEffectPanel::EGUIEffectType>(2), 2, 1, 2, 1, false},
    };
    VObjectRef<Message> message(new Message(), true);
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.gui << " " << c.panelEngine << " slot " << c.slot << " <- "
                                        << c.messageEngine << " " << c.value0);
        // The slot's number is the control's own ID, while kind and engine are set together as its
        // identity. All three decide the answer, so they are set anew for each row.
        panel->SetID(c.slot);
        panel->SetIdentity(c.gui, c.panelEngine);
        message->SetIndicies(c.messageEngine, -1, -1, -1, -1, -1);
        message->GetValue0() = SValue(c.value0);
        EXPECT_EQ(c.answers, panel->ShouldUpdate(message.Get()));
    }
}

TEST_F(EffectPanelTest, AParameterAnswerRefreshesTheSlotButNotTheControlHeldByTheMouse)
{
    Install(Effect::e_gain, 0, 1);
    ASSERT_TRUE(Chain());
    EditorEffectPanel& slot = Slot(1);
    // Engine 0 is the first index; the values are slot 1, level 0.25 and source 0. The knob is not
    // touched here, so it can reach 0.25 only through the synth's answer.
    m_kriel->SendMessageToSynth(MessageType::e_setFXLevel, 0, -1, -1, -1, -1, -1, SValue(1), SValue(0.25f), SValue(0));
    Settle();
    EXPECT_FLOAT_EQ(0.25f, slot.GetOutputKnob()->FloatValue());
    // The mix knob holds the mouse: a new mix is not shown on it.
    VCtrl::Ctrl::SetModalCtrl(slot.GetMixKnob());
    const float shown = slot.GetMixKnob()->GetValue(ISmartControl::ePrimary);
    m_kriel->SendMessageToSynth(MessageType::e_setFXMix, 0, -1, -1, -1, -1, -1, SValue(1), SValue(0.125f), SValue(0));
    m_kriel->SendMessageToSynth(MessageType::e_setFXLevel, 0, -1, -1, -1, -1, -1, SValue(1), SValue(0.5f), SValue(0));
    Settle();
    // The modal control is shared by all controls, so it is cleared as soon as the messages have
    // been handled and before the checks. Left set, it would keep this knob out of the later
    // refresh as well.
    VCtrl::Ctrl::SetModalCtrl(nullptr);
    EXPECT_FLOAT_EQ(shown, slot.GetMixKnob()->GetValue(ISmartControl::ePrimary));
    // The output knob follows the same answers that the mix knob ignored, which shows that only
    // the held control was left out and not the whole refresh.
    EXPECT_FLOAT_EQ(0.5f, slot.GetOutputKnob()->FloatValue());
    // Another slot's answer leaves this one alone.
    m_kriel->SendMessageToSynth(MessageType::e_setFXLevel, 0, -1, -1, -1, -1, -1, SValue(1), SValue(0.75f), SValue(0));
    Block();
    // Moves the knob away after the synth has processed the message and before the editor passes
    // run. The 0.75 read below can then only have come from the answer refreshing the knob.
    slot.GetOutputKnob()->SetValue(0.0f);
    Pass();
    Pass();
    EXPECT_FLOAT_EQ(0.75f, slot.GetOutputKnob()->FloatValue());
    // This last message changed the level, yet the mix appears too: an answer refreshes the slot's
    // controls together, so a value held back during a drag catches up with the next answer for
    // the slot.
    EXPECT_FLOAT_EQ(0.125f, slot.GetMixKnob()->GetValue(ISmartControl::ePrimary)) << "released, the next answer shows";
}

// ---------------------------------------------------------------------------
// Mix, output and on/off

TEST_F(EffectPanelTest, TheMixOutputAndSwitchSendTheirMessagesForTheSlot)
{
    Install(Effect::e_gain, 0, 2);
    ASSERT_TRUE(Chain(EditorEffectPanel::e_engineSlot, 0, 5));
    EditorEffectPanel& slot = Slot(2);
    SmartKnob* mix = slot.GetMixKnob();
    struct Case
    {
        VCtrl::Ctrl* control;
        int part;
        float value;
        int type;
        float sentValue;
        int sentSource;
    };
    // The part of the mix knob decides the source that is sent. The ring alone sends the selected
    // source, 5; the disc, or both parts together, send source 0, the actual mix. The output knob
    // has no parts and passes the selected source along, although its level is read back without
    // one.
    const Case kCases[] = {
        {mix, ISmartControl::eSecondary, 0.3f, MessageType::e_setFXMix, 0.3f, 5},
        {mix, ISmartControl::ePrimary, 0.6f, MessageType::e_setFXMix, 0.6f, 0},
        {mix, ISmartControl::ePrimaryAndSecondary, 0.4f, MessageType::e_setFXMix, 0.4f, 0},
        {slot.GetOutputKnob(), 0, 0.7f, MessageType::e_setFXLevel, 0.7f, 5},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.type << " part " << c.part);
        // Cleared for each row, so that one message of the type means that this single change sent
        // it, with nothing sent twice.
        m_synthTap.Clear();
        // A value can be set on one part at a time, so the row for both parts sets the disc. The
        // event that follows still names both, which is the case under test.
        if (c.control == mix)
            mix->SetSmartValue(static_cast<ISmartControl::EControlPartID>(c.part == ISmartControl::eSecondary
                                                                               ? ISmartControl::eSecondary
                                                                               : ISmartControl::ePrimary),
                               c.value);
        else
            c.control->SetValue(c.value);
        Fire(slot, c.control, VCtrl::CtrlEvent::kCtrlValCh, c.part);
        Block();
        const std::vector<SeenMessage> sent = Sent(c.type);
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(0, sent[0].indices[0]);
        EXPECT_EQ(2, sent[0].ints[0]);
        EXPECT_FLOAT_EQ(c.sentValue, sent[0].values[1]);
        EXPECT_EQ(c.sentSource, sent[0].ints[2]);
    }
    const Effect* gain = m_kriel->GetEffectForIndicies(0, -1, -1, 2);
    // Two later rows moved the actual mix to 0.6 and then 0.4, but the depth of source 5 stays at
    // the first row's 0.3: the mix keeps a separate number for each source.
    EXPECT_FLOAT_EQ(0.3f, gain->GetMix(static_cast<ModulationSources::EModulationSources>(5)));
    EXPECT_FLOAT_EQ(0.7f, gain->GetLevel());

    // The ring shows only while a source is selected, with that source's depth.
    slot.TransmodIndexWasSelected(0);
    EXPECT_FALSE(mix->GetDrawSecondary());
    slot.TransmodIndexWasSelected(5);
    EXPECT_TRUE(mix->GetDrawSecondary());
    // The depth comes from the effect when the source is selected, so the ring shows the 0.3
    // stored for source 5.
    EXPECT_FLOAT_EQ(0.3f, mix->GetValue(ISmartControl::eSecondary));
}

// While the ring is dragged a tip reads the selected source's depth; before
// and after, the mix's percentage and the parameter's value.
TEST_F(EffectPanelTest, TheMixAndTheEditorsKnobsReadTheirDepthWhileTheirRingIsDragged)
{
    Install(Effect::e_gain, 0, 2);
    ASSERT_TRUE(Chain(EditorEffectPanel::e_engineSlot, 0, 5));
    EditorEffectPanel& slot = Slot(2);
    ASSERT_NE(nullptr, slot.GetEditorPanel());
    SmartKnob* gain = dynamic_cast<SmartKnob*>(slot.GetEditorPanel()->GetControl(0));
    SmartKnob* mix = slot.GetMixKnob();
    ASSERT_TRUE(gain != nullptr && mix != nullptr);
    // Asks the control for its provider on every call, so a provider that is exchanged, or that
    // answers differently during a drag, is noticed. The placement is required by the call but not
    // looked at.
    auto tip = [](VCtrl::Ctrl* control, const SPoint& point) {
        VString text;
        SRect placement;
        control->GetToolTipProvider()->GetToolTipText(VCtrl::CToolTipProviderRequest(control, point, 0, 0), text,
                                                      placement);
        return std::string(text.Buffer());
    };
    struct Case
    {
        SmartKnob* knob;
        float depth;
        const char* dragged;
    };
    // A depth is shown with its sign and as a percentage: 0.25 gives +25% and -0.4 gives -40%. The
    // gain row checks that a knob of the effect's own editor follows the same rule as the slot's
    // mix knob.
    for (const Case& c : {Case{mix, 0.25f, "Mix depth: +25%"}, Case{mix, -0.4f, "Mix depth: -40%"},
                          Case{gain, -0.1f, "Gain depth: -10%"}}) {
        SCOPED_TRACE(c.dragged);
        c.knob->SetSmartValue(ISmartControl::ePrimary, 0.5f);
        c.knob->SetSmartValue(ISmartControl::eSecondary, c.depth);
        // The point stays the same for all three readings, so the text can change only because of
        // the drag and not because the mouse is somewhere else.
        const std::string resting = tip(c.knob, SPoint(2, 15));
        EXPECT_EQ(std::string::npos, resting.find("depth")) << resting;
        if (c.knob == mix) {
            EXPECT_EQ("Mix: 050%", resting);
        }
        // Pressed on the ring, off the inner disc.
        c.knob->OnMouseLButtonDown(SPoint(2, c.knob->Height() / 2), 0);
        EXPECT_EQ(c.dragged, tip(c.knob, SPoint(2, 15)));
        c.knob->OnMouseLButtonUp(SPoint(2, c.knob->Height() / 2), 0);
        // The resting text has to return after the release; otherwise the tip would go on showing
        // a depth while the user turns the disc.
        EXPECT_EQ(resting, tip(c.knob, SPoint(2, 15)));
    }
}

TEST_F(EffectPanelTest, TheTypedValueFieldShowsAndSendsPercentages)
{
    Install(Effect::e_gain, 0, 0);
    ASSERT_TRUE(Chain());
    EditorEffectPanel& slot = Slot(0);
    m_kriel->SendMessageToSynth(MessageType::e_setFXMix, 0, -1, -1, -1, -1, -1, SValue(0), SValue(0.999f), SValue(0));
    Settle();
    // The command carries the control to edit as its value, and the field keeps it as its target
    // until the entry is finished or given up.
    Command(slot, EditorEffectPanel::e_editValue, SValue(static_cast<VCtrl::Ctrl*>(slot.GetMixKnob())));
    ASSERT_TRUE(Shown(slot.GetFieldEditor()));
    // The percentage is cut, not rounded: 0.999 is 99.9 percent and shows as 99%. A mix just below
    // full therefore does not read as full.
    EXPECT_EQ("99%", Text(slot.GetFieldEditor()));
    struct Case
    {
        const char* typed;
        bool sends;
        float value;
    };
    // Spaces and a percent sign around the number are ignored, 150 is limited to 100 percent and
    // sent as 1.0, and text without a number counts as 0. The last one is sent too, so typing a
    // word sets the mix to nothing instead of leaving it alone.
    const Case kCases[] = {{"75 %", true, 0.75f}, {"150", true, 1.0f}, {" 5 ", true, 0.05f}, {"none", true, 0.0f}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.typed);
        Undo().DoForceClear();
        m_synthTap.Clear();
        // The field is opened again for each row, because finishing an entry hides it and clears
        // its target. A second value change without this would have no control to go to.
        Command(slot, EditorEffectPanel::e_editValue, SValue(static_cast<VCtrl::Ctrl*>(slot.GetMixKnob())));
        slot.GetFieldEditor()->SetText(c.typed);
        Fire(slot, slot.GetFieldEditor(), VCtrl::CtrlEvent::kCtrlValCh);
        Block();
        const std::vector<SeenMessage> sent = Sent(MessageType::e_setFXMix);
        EXPECT_FALSE(Shown(slot.GetFieldEditor()));
        EXPECT_EQ(nullptr, slot.GetFieldEditorTarget());
        if (!c.sends) {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(0, Undo().GetNumUndoSteps());
            continue;
        }
        ASSERT_EQ(1u, sent.size());
        EXPECT_FLOAT_EQ(c.value, sent[0].values[1]);
        // Typed values go to the actual mix, source 0.
        EXPECT_EQ(0, sent[0].ints[2]);
        // Opening the field and entering a value must add up to one step, so that a single undo
        // takes the entry back.
        EXPECT_EQ(1, Undo().GetNumUndoSteps());
    }
    // Focus lost: nothing is sent.
    m_synthTap.Clear();
    Command(slot, EditorEffectPanel::e_editValue, SValue(slot.GetOutputKnob()));
    slot.GetFieldEditor()->SetText("10");
    // Losing the focus abandons the entry: the field closes, but the typed 10 goes nowhere. This
    // event has to be kept apart from the value change, or clicking elsewhere would commit a
    // half-typed number.
    Fire(slot, slot.GetFieldEditor(), VCtrl::CtrlEvent::kLostFocus);
    Block();
    EXPECT_FALSE(Shown(slot.GetFieldEditor()));
    EXPECT_TRUE(Sent(MessageType::e_setFXLevel).empty());
}

// ---------------------------------------------------------------------------
// The timer

TEST_F(EffectPanelTest, TheMixMarkerFollowsTheRunningMixWhileAVoicePlaysAndAlwaysOnTheMaster)
{
    Install(Effect::e_gain, 0, 0);
    Install(Effect::e_gain, -3, 0);
    ASSERT_TRUE(Chain());
    EditorEffectPanel& engineSlot = Slot(0);
    VObjectRef<EditorEffectPanel> master(EditorEffectPanel::New(), true);
    // The number, the delegate and the identity together tell the panel which effect is its own,
    // so all three are set before GetEffect is asked. The last call then fills the controls from
    // that effect.
    master->SetID(0);
    master->SetDelegate(m_kriel);
    master->SetIdentity(EditorEffectPanel::e_masterSlot, -3);
    master->UpdateToShowCurrentEffect(master->GetEffect());
    // A running mix no knob shows.
    m_kriel->SendMessageToSynth(MessageType::e_setFXMix, 0, -1, -1, -1, -1, -1, SValue(0), SValue(0.25f), SValue(0));
    m_kriel->SendMessageToSynth(MessageType::e_setFXMix, -3, -1, -1, -1, -1, -1, SValue(0), SValue(0.25f), SValue(0));
    // The effect needs time to run before its current mix is within a thousandth of the new 0.25;
    // 4096 frames are enough for that.
    Block(4096);
    // Gives the knobs a value that differs clearly from the running mix. The marker then tells
    // where it came from: 0.9 is the knob, 0.25 is the effect.
    engineSlot.GetMixKnob()->SetSmartValue(ISmartControl::ePrimary, 0.9f);
    master->GetMixKnob()->SetSmartValue(ISmartControl::ePrimary, 0.9f);
    // The timer is called by hand, so the marker moves at a known moment and the test does not
    // depend on real time.
    engineSlot.ATC_Tick();
    master->ATC_Tick();
    EXPECT_FLOAT_EQ(0.9f, engineSlot.GetMixKnob()->GetModulationPosition()) << "no voice: the knob's own value";
    EXPECT_FLOAT_EQ(master->GetEffect()->GetCurrentMix(), master->GetMixKnob()->GetModulationPosition());
    EXPECT_NEAR(0.25f, master->GetMixKnob()->GetModulationPosition(), 1e-3f);
    // Renders 5512 frames and leaves the note held; its note off comes at the end of the test. The
    // engine therefore still has a playing voice when the timer runs again.
    Block(44100 / 8, {Midi(0, 0x90, 36, 110)});
    ASSERT_TRUE(m_kriel->IsVoicePlayingOnEngine(0));
    engineSlot.ATC_Tick();
    EXPECT_FLOAT_EQ(engineSlot.GetEffect()->GetCurrentMix(), engineSlot.GetMixKnob()->GetModulationPosition());
    EXPECT_NEAR(0.25f, engineSlot.GetMixKnob()->GetModulationPosition(), 1e-3f);
    Block(256, {Midi(0, 0x80, 36, 0)});
}

// ---------------------------------------------------------------------------
// The clipboard

TEST_F(EffectPanelTest, ARightClickOnTheAreasOrACaptionOpensTheCopyAndPasteMenu)
{
    ASSERT_TRUE(Chain());
    EditorEffectPanel& slot = Slot(1);
    // Where it opens is checked in a window, where menus have a root.
    for (VCtrl::Ctrl* source : {static_cast<VCtrl::Ctrl*>(slot.GetEffectArea()),
                                static_cast<VCtrl::Ctrl*>(slot.GetSetupArea()),
                                static_cast<VCtrl::Ctrl*>(slot.GetLabel(0)), static_cast<VCtrl::Ctrl*>(&slot)}) {
        SCOPED_TRACE(source->GetName().Buffer());
        // The menu object is shared and would still hold the items of the previous source. Emptied
        // first, the three items found below prove that this very click built the menu.
        Styles::ms_defaultRightClickMenu->RemoveAllItems();
        if (source == &slot) {
            // A click on the panel's bare area reaches the panel's own mouse handler, while clicks
            // on its children arrive as events through the listener. Both ways have to lead to the
            // same menu.
            EXPECT_TRUE(slot.OnMouseRButtonUp(SPoint(590, 118), 0));
        } else {
            VCtrl::CtrlEvent* event = VCtrl::CtrlEvent::DefaultCtrlEvent(source, VCtrl::CtrlEvent::kMouseRBU, 0);
            event->SetPoint(SPoint(3, 4));
            slot.ControlEvent(event);
        }
        const std::vector<MenuItem> items = MenuItems();
        ASSERT_EQ(3u, items.size());
        EXPECT_EQ("Cut", items[0].text);
        EXPECT_EQ(EditorEffectPanel::e_cut, items[0].command);
        EXPECT_EQ("Copy", items[1].text);
        EXPECT_EQ(EditorEffectPanel::e_copy, items[1].command);
        EXPECT_EQ("Paste", items[2].text);
        EXPECT_EQ(EditorEffectPanel::e_paste, items[2].command);
    }
}

TEST_F(EffectPanelTest, CopiesReuseTheClipboardsEffectAndPastesLeaveItThere)
{
    Install(Effect::e_delay, 0, 0);
    ASSERT_TRUE(Chain());
    Clipboard* clipboard = m_kriel->GetClipboard();
    // An empty slot: nothing to cut or copy, and nothing to paste yet.
    Slot(1).DoShowCopyPasteMenu(SPoint(0, 0));
    std::vector<MenuItem> items = MenuItems();
    // The three entries are listed even when none of them can be used; they are greyed instead of
    // left out, so their positions stay fixed.
    ASSERT_EQ(3u, items.size());
    EXPECT_FALSE(items[0].enabled);
    EXPECT_FALSE(items[1].enabled);
    EXPECT_FALSE(items[2].enabled);

    Undo().DoForceClear();
    // The clipboard holds effects in a ring. A copy into an empty ring makes an object, and a
    // later copy fills that same object again, so the count stays at one.
    Command(Slot(0), EditorEffectPanel::e_copy);
    ASSERT_EQ(1, clipboard->m_effectCopy.UsedCount());
    Effect* first = nullptr;
    // Takes the effect out to learn its address and puts it straight back, which leaves the ring
    // as it was. The release gives up the test's own hold, so afterwards the pointer serves for
    // the comparison with the second copy.
    ASSERT_TRUE(clipboard->m_effectCopy.Pop(&first));
    ASSERT_TRUE(clipboard->m_effectCopy.Push(first));
    first->Release();
    Command(Slot(0), EditorEffectPanel::e_copy);
    ASSERT_EQ(1, clipboard->m_effectCopy.UsedCount());
    Effect* second = nullptr;
    ASSERT_TRUE(clipboard->m_effectCopy.Pop(&second));
    ASSERT_TRUE(clipboard->m_effectCopy.Push(second));
    second->Release();
    EXPECT_EQ(first, second) << "the ring's effect is the next copy's object";
    EXPECT_EQ(Effect::e_delay, second->GetEffectType());
    EXPECT_EQ(0, Undo().GetNumUndoSteps()) << "a copy records nothing";

    Slot(1).DoShowCopyPasteMenu(SPoint(0, 0));
    items = MenuItems();
    // Cut depends on the slot having an effect, and this one is still empty. Paste depends on the
    // clipboard, whichever slot filled it.
    EXPECT_FALSE(items[0].enabled);
    EXPECT_TRUE(items[2].enabled) << "any slot's copy can be pasted";

    m_allocationTap.allocations.clear();
    // Two pastes follow each other before either has been processed. Each needs its own copy of
    // the clipboard's effect: handing over the object itself would leave the second paste with
    // nothing, or put one effect into two slots.
    Command(Slot(1), EditorEffectPanel::e_paste);
    Command(Slot(2), EditorEffectPanel::e_paste);
    Settle();
    ASSERT_EQ(2u, m_allocationTap.allocations.size());
    const Effect* one = m_kriel->GetEffectForIndicies(0, -1, -1, 1);
    const Effect* two = m_kriel->GetEffectForIndicies(0, -1, -1, 2);
    ASSERT_TRUE(one != nullptr && two != nullptr);
    EXPECT_EQ(Effect::e_delay, one->GetEffectType());
    EXPECT_EQ(Effect::e_delay, two->GetEffectType());
    EXPECT_NE(one, two);
    EXPECT_NE(second, one);
    EXPECT_EQ(1, clipboard->m_effectCopy.UsedCount()) << "the clipboard keeps its effect";
    EXPECT_EQ(0, Undo().GetNumUndoSteps()) << "a paste records nothing";
    EXPECT_NE(nullptr, dynamic_cast<EditorEffectDelay*>(Slot(2).GetEditorPanel()));
}

TEST_F(EffectPanelTest, CuttingADelayRecordsItsTypeStepAndUndoBringsItBack)
{
    // Engines and slots count from 0 inside and from 1 in the texts, so engine 2, slot 0 reads as
    // Synth 3 FX 1 in the step's description.
    Install(Effect::e_delay, 2, 0);
    ASSERT_TRUE(Chain(EditorEffectPanel::e_engineSlot, 2));
    // The second value selects the parameter and the third is its new value. 1 * 21 = 21 lands on
    // parameter 1 at its actual value, which is where the 0.625 is read back after undo.
    m_kriel->SendMessageToSynth(MessageType::e_setFXParameter, 2, -1, -1, -1, -1, -1, SValue(0), SValue(1 * 21),
                                SValue(0.625f));
    // The new setting has to be in the live effect before the cut, because the undo step takes its
    // copy from there at the moment of the command.
    Settle();
    Undo().DoForceClear();
    // Cutting counts as a type change to no effect: it records the same step, with the same
    // description, as choosing that entry in the type menu.
    Command(Slot(0), EditorEffectPanel::e_cut);
    ASSERT_EQ(1, Undo().GetNumUndoSteps());
    EXPECT_STREQ("Synth 3 FX 1 type", Undo().GetUndoDescription(0).Buffer());
    Settle();
    EXPECT_EQ(Effect::e_noEffect, m_kriel->GetEffectForIndicies(2, -1, -1, 0)->GetEffectType());
    EXPECT_EQ("NO FX", Text(Slot(0).GetNameLabel()));
    Undo().DoUndo();
    Settle();
    const Effect* back = m_kriel->GetEffectForIndicies(2, -1, -1, 0);
    EXPECT_EQ(Effect::e_delay, back->GetEffectType());
    EXPECT_FLOAT_EQ(0.625f, back->GetParameter(1, ModulationSources::e_actual)) << "with its settings";
    EXPECT_EQ("DELAY", Text(Slot(0).GetNameLabel()));
    // Redo empties it again: the redo step held the empty slot's copy.
    Undo().DoRedo();
    Settle();
    EXPECT_EQ(Effect::e_noEffect, m_kriel->GetEffectForIndicies(2, -1, -1, 0)->GetEffectType());
}

TEST_F(EffectPanelTest, PastingFromAnEmptyClipboardAlertsAndLeavesTheSlot)
{
    Install(Effect::e_delay, 0, 0);
    ASSERT_TRUE(Chain());
    Clipboard* clipboard = m_kriel->GetClipboard();
    Undo().DoForceClear();
    // Nothing to paste.
    m_dialogs.AnswerAlert(0);
    // The alert's answer is prepared beforehand, since the command asks its question and returns
    // only after the answer.
    Command(Slot(1), EditorEffectPanel::e_paste);
    ASSERT_EQ(1u, m_dialogs.alerts.size());
    EXPECT_STREQ("No effect on the clipboard!", m_dialogs.alerts[0].informativeText.Buffer());

    EXPECT_EQ(0, Undo().GetNumUndoSteps());
    EXPECT_EQ(Effect::e_noEffect, m_kriel->GetEffectForIndicies(0, -1, -1, 1)->GetEffectType());
    Settle();
    // Checked again after the messages have run: the slot must not change at once, nor later
    // through something that the failed paste sent.
    EXPECT_EQ(Effect::e_noEffect, m_kriel->GetEffectForIndicies(0, -1, -1, 1)->GetEffectType());
    EXPECT_EQ(0, clipboard->m_effectCopy.UsedCount());
}

// ---------------------------------------------------------------------------
// The knob menu and commands

TEST_F(EffectPanelTest, TheKnobMenuOffersEditResetAndTheMixModulationRemovals)
{
    Install(Effect::e_gain, 0, 1);
    ASSERT_TRUE(Chain());
    EditorEffectPanel& slot = Slot(1);
    struct Case
    {
        int source;
        bool mix;
        std::vector<std::string> texts;
        std::vector<bool> enabled;
    };
    // Takes the name from the same function that supplies the menu's text and then pins it to
    // Velocity below, so both the wording and the source number are checked.
    const std::string velocity = Engine::ModulationParameterToUserString(3).Buffer();
    // The removal entries belong to the mix knob alone; the output offers two items. With source 0
    // selected there is no single modulation to remove, so that entry is greyed, while removing
    // all of them stays possible.
    const Case kCases[] = {
        {0, true, {"Edit value", "Reset control", "", "Remove " + std::string(Engine::ModulationParameterToUserString(0).Buffer()) + " modulation from mix", "Remove all modulation from mix"}, {true, true, false, false, true}},
        {3, true, {"Edit value", "Reset control", "", "Remove " + velocity + " modulation from mix", "Remove all modulation from mix"}, {true, true, false, true, true}},
        {3, false, {"Edit value", "Reset control"}, {true, true}},
    };
    EXPECT_EQ("Velocity", velocity);
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.source << (c.mix ? " mix" : " output"));
        // The source has to be selected before the click, because the menu takes its wording and
        // its enabled state from the selection at the time it is built.
        slot.TransmodIndexWasSelected(c.source);
        Fire(slot, c.mix ? static_cast<VCtrl::Ctrl*>(slot.GetMixKnob()) : slot.GetOutputKnob(),
             VCtrl::CtrlEvent::kMouseRBU);
        const std::vector<MenuItem> items = MenuItems();
        ASSERT_EQ(c.texts.size(), items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            // An empty text stands for the divider, which takes up a place in the count but has no
            // wording or state worth comparing.
            if (c.texts[i].empty())
                continue;
            EXPECT_EQ(c.texts[i], items[i].text);
            EXPECT_EQ(c.enabled[i], items[i].enabled) << items[i].text;
        }
    }
}

TEST_F(EffectPanelTest, ResetSendsTheTypesBaseMixWhateverSourceAndFullOutput)
{
    Install(Effect::e_delay, 0, 0);
    Install(Effect::e_gain, 0, 1);
    Install(Effect::e_tinCanVerb, 0, 2);
    ASSERT_TRUE(Chain(EditorEffectPanel::e_engineSlot, 0, 4));
    struct Case
    {
        int slot;
        float mix;
    };
    // The reset value depends on the type: delay and reverb go back to half wet, gain to fully
    // wet. A single constant for all types would fail one of these rows.
    const Case kCases[] = {{0, 0.5f}, {1, 1.0f}, {2, 0.5f}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.slot);
        EditorEffectPanel& slot = Slot(c.slot);
        m_synthTap.Clear();
        Undo().DoForceClear();
        Command(slot, EditorEffectPanel::e_resetControl, SValue(static_cast<VCtrl::Ctrl*>(slot.GetMixKnob())));
        // Moves the knob off full level first, so that the 1.0 found at the end is the work of the
        // reset and not the starting value.
        slot.GetOutputKnob()->SetValue(0.2f);
        // A double click resets too unless the preference asks for the field.
        Options::WriteString(VString(OptionKeys::kOptionKeyDoubleClickMode), VString("Reset"));
        Fire(slot, slot.GetOutputKnob(), VCtrl::CtrlEvent::kMouseLDC);
        Block();
        // One step for the mix reset by command and one for the output reset by double click.
        EXPECT_EQ(2, Undo().GetNumUndoSteps());
        const std::vector<SeenMessage> mix = Sent(MessageType::e_setFXMix);
        ASSERT_EQ(1u, mix.size());
        EXPECT_FLOAT_EQ(c.mix, mix[0].values[1]);
        // Source 4 is selected, yet the reset goes to source 0. It restores the actual mix, not
        // the selected source's depth.
        EXPECT_EQ(0, mix[0].ints[2]);
        const std::vector<SeenMessage> level = Sent(MessageType::e_setFXLevel);
        ASSERT_EQ(1u, level.size());
        EXPECT_FLOAT_EQ(1.0f, level[0].values[1]);
        EXPECT_FLOAT_EQ(1.0f, slot.GetOutputKnob()->FloatValue());
    }
    // With this preference the same double click opens the typed-value field on the knob instead
    // of resetting it.
    Options::WriteString(VString(OptionKeys::kOptionKeyDoubleClickMode), VString("Edit"));
    Fire(Slot(0), Slot(0).GetMixKnob(), VCtrl::CtrlEvent::kMouseLDC);
    EXPECT_TRUE(Shown(Slot(0).GetFieldEditor()));
    EXPECT_EQ(Slot(0).GetMixKnob(), Slot(0).GetFieldEditorTarget());
    // The preference is kept outside the panel, so leaving Edit in place could change what a
    // double click does in a later test.
    Options::WriteString(VString(OptionKeys::kOptionKeyDoubleClickMode), VString(""));
}

TEST_F(EffectPanelTest, RemovingMixModulationClearsTheSlotsOwnChain)
{
    Install(Effect::e_gain, 1, 0);
    Install(Effect::e_gain, -3, 0);
    Install(Effect::e_gain, 0, 0);
    // The current engine is 0, while the panels belong to the master and to engine 1. The test
    // depends on this difference: a removal that used the current engine instead of the slot's own
    // would hit the wrong chain and show up below.
    ASSERT_EQ(0, m_kriel->GetCurrentEngineIndex());
    VObjectRef<EditorEffectPanel> master(EditorEffectPanel::New(), true);
    master->SetID(0);
    master->SetDelegate(m_kriel);
    master->SetIdentity(EditorEffectPanel::e_masterSlot, -3);
    master->UpdateToShowCurrentEffect(master->GetEffect());
    VObjectRef<EditorEffectPanel> drum(EditorEffectPanel::New(), true);
    drum->SetID(0);
    drum->SetDelegate(m_kriel);
    drum->SetIdentity(EditorEffectPanel::e_engineSlot, 1);
    drum->UpdateToShowCurrentEffect(drum->GetEffect());
    // Six messages give two sources a depth of 0.5 on each of the three chains, all in slot 0, so
    // a removal that strays to another chain or source leaves a visible 0.
    for (int engine : {-3, 0, 1})
        for (int source : {3, 4})
            m_kriel->SendMessageToSynth(MessageType::e_setFXMix, engine, -1, -1, -1, -1, -1, SValue(0), SValue(0.5f),
                                        SValue(source));
    Block();
    auto depth = [&](int engine, int source) {
        return m_kriel->GetEffectForIndicies(engine, -1, -1, 0)->GetMix(
            static_cast<ModulationSources::EModulationSources>(source));
    };
    master->TransmodIndexWasSelected(3);
    // The value 2 is the identifier of the mix knob in the factory skin: the command names the
    // control whose modulation goes. Source 3 was selected just before, so only that depth is
    // meant.
    Command(*master, EditorEffectPanel::e_removeSelectedModulation, SValue(2));
    Command(*drum, EditorEffectPanel::e_removeAllModulation, SValue(2));
    Settle();
    // The master loses source 3 and keeps source 4, since one source was named. Engine 1 loses
    // both, since all were. Engine 0 keeps everything.
    EXPECT_FLOAT_EQ(0.0f, depth(-3, 3));
    EXPECT_FLOAT_EQ(0.5f, depth(-3, 4));
    EXPECT_FLOAT_EQ(0.0f, depth(1, 3));
    EXPECT_FLOAT_EQ(0.0f, depth(1, 4));
    EXPECT_FLOAT_EQ(0.5f, depth(0, 3)) << "the current drum's slot of the same number keeps its depth";
    EXPECT_FLOAT_EQ(0.5f, depth(0, 4));
}

// ---------------------------------------------------------------------------
// Undo and redo

TEST_F(EffectPanelTest, ValueStepsNameTheSlotAndRoundTripThroughUndoAndRedo)
{
    Install(Effect::e_gain, 3, 1);
    Install(Effect::e_gain, -3, 1);
    ASSERT_TRUE(Chain(EditorEffectPanel::e_engineSlot, 3, 6));
    VObjectRef<EditorEffectPanel> master(EditorEffectPanel::New(), true);
    master->SetID(1);
    master->SetDelegate(m_kriel);
    master->SetIdentity(EditorEffectPanel::e_masterSlot, -3);
    master->UpdateToShowCurrentEffect(master->GetEffect());
    master->TransmodIndexWasSelected(6);
    EditorEffectPanel& slot = Slot(1);
    struct Case
    {
        EditorEffectPanel* panel;
        int engine;
        int control;
        int part;
        const char* description;
        int type;
        int source;
        float before;
        float after;
    };
    // The rows share the same effects and run in order. Each ends with an undo, so the value named
    // as before holds again when a later row starts. The ring's row works on source 6, the source
    // selected in both panels.
    const Case kCases[] = {
        {&slot, 3, EditorEffectPanel::e_mixKnob, ISmartControl::ePrimary, "Synth 4 GAIN Mix", MessageType::e_setFXMix,
         0, 1.0f, 0.4f},
        {&slot, 3, EditorEffectPanel::e_mixKnob, ISmartControl::eSecondary, "Synth 4 GAIN Mix",
         MessageType::e_setFXMix, 6, 0.0f, -0.3f},
        {&slot, 3, EditorEffectPanel::e_outputKnob, 0, "Synth 4 GAIN Output", MessageType::e_setFXLevel, 0, 1.0f,
         0.6f},
        {master.Get(), -3, EditorEffectPanel::e_outputKnob, 0, "Master GAIN Output", MessageType::e_setFXLevel, 0,
         1.0f, 0.2f},
        {master.Get(), -3, EditorEffectPanel::e_activeButton, 0, "Master GAIN Active", MessageType::e_setFXActive, 0,
         1.0f, 0.0f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.description);
        EditorEffectPanel& panel = *c.panel;
        // Reads the value from the synth's effect rather than from the knob, so undo is checked
        // where it counts. The on/off state is turned into 1 or 0 to share one comparison with the
        // other values.
        auto present = [&] {
            const Effect* effect = m_kriel->GetEffectForIndicies(c.engine, -1, -1, 1);
            if (c.type == MessageType::e_setFXMix)
                return effect->GetMix(static_cast<ModulationSources::EModulationSources>(c.source));
            if (c.type == MessageType::e_setFXLevel)
                return effect->GetLevel();
            return effect->IsActive() ? 1.0f : 0.0f;
        };
        // Stops the test if an earlier row did not put its value back, since the later comparisons
        // would then mean nothing.
        ASSERT_FLOAT_EQ(c.before, present());
        Undo().DoForceClear();
        VCtrl::Ctrl* control = c.control == EditorEffectPanel::e_mixKnob ? static_cast<VCtrl::Ctrl*>(panel.GetMixKnob())
                               : c.control == EditorEffectPanel::e_outputKnob
                                   ? panel.GetOutputKnob()
                                   : static_cast<VCtrl::Ctrl*>(panel.GetActiveButton());
        // The smart knob's press comes twice: with its part, then with part 0.
        Fire(panel, control, VCtrl::CtrlEvent::kMouseLBD, c.part);
        if (control == panel.GetMixKnob())
            Fire(panel, control, VCtrl::CtrlEvent::kMouseLBD, 0);
        // The second press, with part 0, must not add a step. If it did, one drag would need two
        // undos, and for the ring the second step would hold the mix instead of the depth.
        ASSERT_EQ(1, Undo().GetNumUndoSteps());
        EXPECT_STREQ(c.description, Undo().GetUndoDescription(0).Buffer());
        if (control == panel.GetMixKnob())
            panel.GetMixKnob()->SetSmartValue(static_cast<ISmartControl::EControlPartID>(c.part), c.after);
        else if (control == panel.GetActiveButton())
            panel.GetActiveButton()->SetValueAndDontSendNotification(c.after >= 0.5f);
        else
            control->SetValue(c.after);
        Fire(panel, control, VCtrl::CtrlEvent::kCtrlValCh, c.part);
        Settle();
        ASSERT_FLOAT_EQ(c.after, present());
        Undo().DoUndo();
        Settle();
        EXPECT_FLOAT_EQ(c.before, present());
        ASSERT_EQ(1, Undo().GetNumRedoSteps());
        EXPECT_STREQ(c.description, Undo().GetRedoDescription(0).Buffer());
        // The redo step is made at undo time from the value then present. For the first row, undo
        // goes from 0.4 to 1.0 and stores 0.4, which is what redo brings back.
        Undo().DoRedo();
        Settle();
        EXPECT_FLOAT_EQ(c.after, present()) << "the redo step held the value present at undo time";
        // A second undo after the redo shows that the steps survive a full round, and it restores
        // the starting value for the rows that follow.
        Undo().DoUndo();
        Settle();
        EXPECT_FLOAT_EQ(c.before, present());
    }
}

TEST_F(EffectPanelTest, AnEffectStepsRedoCapturesACopyOfTheSlotsPresentEffect)
{
    Install(Effect::e_flanger, 0, 2);
    ASSERT_TRUE(Chain());
    EditorEffectPanel& slot = Slot(2);
    Undo().DoForceClear();
    Command(slot, EditorEffectPanel::e_changeType, SValue(static_cast<int>(Effect::e_chorus)));
    Settle();
    // Changes parameter 0 after the type change. A redo that merely installed a fresh chorus would
    // lose the 0.875, so the value shows that the present effect was copied with its settings.
    m_kriel->SendMessageToSynth(MessageType::e_setFXParameter, 0, -1, -1, -1, -1, -1, SValue(2), SValue(0),
                                SValue(0.875f));
    Settle();
    const Effect* chorus = m_kriel->GetEffectForIndicies(0, -1, -1, 2);
    VObjectRef<UndoObject> top;
    Undo().Peek(top);
    ASSERT_NE(nullptr, top.Get());
    // Asks for the redo step directly, without running the undo, so that its contents can be
    // looked at while the chorus is still in the slot.
    VObjectRef<UndoObject> redo = slot.GetRedoObject(*top.Get());
    ASSERT_NE(nullptr, redo.Get());
    const auto* message = dynamic_cast<const EffectAllocationMessage*>(redo->m_message.Get());
    ASSERT_NE(nullptr, message);
    ASSERT_NE(nullptr, message->GetEffect());
    // A copy is needed because undo is about to replace the live effect; sharing that object would
    // tie the step to an effect that the synth is still using.
    EXPECT_NE(chorus, message->GetEffect());
    EXPECT_EQ(Effect::e_chorus, message->GetEffect()->GetEffectType());
    EXPECT_FLOAT_EQ(0.875f, message->GetEffect()->GetParameter(0, ModulationSources::e_actual));
    EXPECT_EQ(0, message->GetEngineIndex());
    EXPECT_EQ(2u, message->GetSlotIndex());
    EXPECT_STREQ("Synth 1 FX 3 type", redo->m_description.Buffer());
    redo->ClearMessage();

    Undo().DoUndo();
    Settle();
    EXPECT_EQ(Effect::e_flanger, m_kriel->GetEffectForIndicies(0, -1, -1, 2)->GetEffectType());
    EXPECT_NE(nullptr, dynamic_cast<EditorEffectFlanger*>(slot.GetEditorPanel()));
    Undo().DoRedo();
    Settle();
    // The same change once more through the real undo and redo: the 0.875 survives being copied
    // into the redo step and installed again.
    const Effect* again = m_kriel->GetEffectForIndicies(0, -1, -1, 2);
    EXPECT_EQ(Effect::e_chorus, again->GetEffectType());
    EXPECT_FLOAT_EQ(0.875f, again->GetParameter(0, ModulationSources::e_actual));
}

// ---------------------------------------------------------------------------
// Learn

TEST_F(EffectPanelTest, TheThreeControlsLearnTheSlotsMessagesAndFollowItsIdentity)
{
    ASSERT_TRUE(Chain(EditorEffectPanel::e_engineSlot, 1));
    RootControl* root = EditorOf(m_kriel)->GetRoot();
    ASSERT_NE(nullptr, root);
    EditorEffectPanel& slot = Slot(2);
    struct Case
    {
        VCtrl::Ctrl* control;
        int type;
        const char* name;
        Binding::EBindingType binding;
    };
    // Mix and output take a continuous range, while the switch latches between on and off. All
    // three are learnable as soon as the chain is shown, without the user having touched them.
    const Case kCases[] = {
        {slot.GetMixKnob(), MessageType::e_setFXMix, "Wet dry mix", Binding::e_continuous},
        {slot.GetOutputKnob(), MessageType::e_setFXLevel, "Output level", Binding::e_continuous},
        {slot.GetActiveButton(), MessageType::e_setFXActive, "Active", Binding::e_latching},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(root->IsLearnable(c.control));
        VObjectRef<Binding> binding;
        slot.GetBindingForControl(c.control, binding);
        ASSERT_NE(nullptr, binding.Get());
        EXPECT_STREQ("Synth 2 | Effect 3", binding->GetPath().GetString());
        EXPECT_STREQ(c.name, binding->GetName().GetString());
        EXPECT_EQ(c.binding, binding->GetType());
        EXPECT_EQ(0.0f, binding->GetMin());
        EXPECT_EQ(1.0f, binding->GetMax());
        // An incoming controller value is written into value 1 of the prototype message. That is
        // the place where the mix, output and on/off messages carry their value, while engine and
        // slot are fixed in the prototype.
        EXPECT_EQ(&Binding::StuffToValue1, binding->GetMessageStuffer());
        const Message* prototype = binding->GetMessagePrototype();
        ASSERT_NE(nullptr, prototype);
        EXPECT_EQ(c.type, prototype->GetMessageType());
        // The prototype counts from 0, so engine 1 and slot 2 belong to the path that reads Synth
        // 2 and Effect 3.
        EXPECT_EQ(1, prototype->GetEngineIndex());
        EXPECT_EQ(2, prototype->GetValue0().ValueAsInt());
    }
    // The root asks the slot for a control's binding when it first needs it
    // and again after a rebind: an entry never keeps the old identity's.
    auto registeredPath = [&](const VCtrl::Ctrl* control) {
        for (const RootControl::SLearnableControls& entry : root->GetLearnableControls())
            if (entry.ctrl.Get() == control) {
                // The lambda gives a text for each outcome: the control is not listed, it belongs
                // to another delegate, its binding has not been fetched yet, or the path of the
                // binding held now. A failed comparison then says which one it was.
                if (entry.delegate != &slot)
                    return std::string("another delegate");
                return entry.binding.Get() != nullptr ? std::string(entry.binding->GetPath().GetString())
                                                      : std::string("asked when needed");
            }
        return std::string("not registered");
    };
    for (const Case& c : kCases)
        EXPECT_NE("not registered", registeredPath(c.control));
    // Another chain on show: the slot's bindings follow.
    slot.SetIdentity(EditorEffectPanel::e_masterSlot, -3);
    // The same control asked again after the change of identity has to give a binding for the
    // master, with -3 in its prototype. An old one would send learned movements to the engine
    // shown before.
    VObjectRef<Binding> binding;
    slot.GetBindingForControl(slot.GetMixKnob(), binding);
    EXPECT_STREQ("Master | Effect 3", binding->GetPath().GetString());
    EXPECT_EQ(-3, binding->GetMessagePrototype()->GetEngineIndex());
    for (const Case& c : kCases) {
        // Both outcomes are right: the root may have fetched the new binding already or may still
        // be waiting to. A path that names Synth 2 is the failure this looks for.
        const std::string path = registeredPath(c.control);
        EXPECT_TRUE(path == "Master | Effect 3" || path == "asked when needed") << path;
    }
}


// ---------------------------------------------------------------------------
// Presets of the slot's type

class EffectSlotPresetTest : public EffectPanelTest
{
protected:
    void TearDown() override
    {
        // The shipped folder comes back first, since tests here point the variable elsewhere and
        // the scan below reads the folders again. Then the user's presets go, and the scan forgets
        // them, so that a later test does not find files in the list that no longer exist.
        Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, BRONTEL_BUILD_ROOT);
        std::error_code ignored;
        // The error code keeps a failed removal from throwing, which would skip the rest of this
        // teardown. A folder that was never made is no error either.
        std::filesystem::remove_all(Paths::GetUserEffectsPath().Buffer(), ignored);
        Effect::ScanForAllPresets();
        Options::WriteBoolean(VString(OptionKeys::kOptionKeyDeveloperMode), false);
        EffectPanelTest::TearDown();
    }
    static std::string TypeFolder(const VString& base, Effect::EEffectType type)
    {
        // The folder of a type carries its display text, so the same function that names the type
        // also locates its presets below the user or the factory folder.
        return std::string(base.Buffer()) + "/" + Effect::EffectTypeToString(type, false).Buffer();
    }
    static std::string UserFolder(Effect::EEffectType type) { return TypeFolder(Paths::GetUserEffectsPath(), type); }
    // A preset of `kind` with its first parameter at `first`, saved as
    // `relative` (with extension) below the user folder of `folderType`.
    std::string Preset(Effect::EEffectType folderType, const std::string& relative, float first,
                       Effect::EEffectType kind = Effect::e_noEffect)
    {
        const std::string path = UserFolder(folderType) + "/" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        VObjectRef<Effect> effect(Effect::New(), true);
        effect->UpdateSongInfo(m_kriel->GetSongInfo());
        // Without a kind the effect gets the type of the folder it is stored in. Passing a
        // different one makes a file that lies about its type, which the test of foreign presets
        // needs.
        effect->SetEffectType(kind == Effect::e_noEffect ? folderType : kind, m_kriel->GetSongInfo(), true);
        effect->SetParameter(first, 0, ModulationSources::e_actual);
        EXPECT_TRUE(effect->SaveToFile(VString(path.c_str())));
        // The lists are read by a scan, so a file written after the last scan would be unknown to
        // the menu and to the loading command. Rescanning here makes the preset usable when this
        // returns.
        Effect::ScanForAllPresets();
        return path;
    }
    // A command's path value, as the menu items carry it.
    static SValue PathValue(const std::string& path)
    {
        // The local reference ends with this function, so the value returned has to keep the
        // string alive on its own until the command has read it.
        VObjectRef<VString> text(VString::NewString(path.c_str()), true);
        return SValue(text.Get());
    }
    const Effect* Live(unsigned slot) { return m_kriel->GetEffectForIndicies(0, -1, -1, static_cast<int>(slot)); }
    std::string LiveName(unsigned slot) { return Live(slot)->GetPresetName().GetString(); }
    void Name(unsigned slot, const char* name)
    {
        // Writes the name straight into the live effect without a message. The panel is not told,
        // so this suits tests where the name is read at the next menu or button press and nothing
        // needs to be seen before.
        const_cast<Effect*>(Live(slot))->SetPresetName(name);
    }
    // The loudest sample of a hit of engine 0 after its first 200 ms, in seconds.
    double EchoAt()
    {
        Block(44100 / 2);
        Block(static_cast<int>(44100 * 1.5), {Midi(0, 0x90, 36, 110)});
        const std::vector<float> out = m_hosts.at(0)->Output(0);
        Block(256, {Midi(0, 0x80, 36, 0)});
        // Starts at sample 8820, 0.2 seconds, to pass over the dry hit. The shortest echo measured
        // this way lies at 0.25 seconds, still inside the search. With silence after the hit, the
        // result would be exactly 0.2.
        size_t loudest = 44100 / 5;
        for (size_t i = loudest; i < out.size(); ++i)
            if (std::fabs(out[i]) > std::fabs(out[loudest]))
                loudest = i;
        return static_cast<double>(loudest) / 44100.0;
    }
};

TEST_F(EffectSlotPresetTest, TheMenuListsTheTypesPresetsInSubMenusAndChecksTheCurrentOne)
{
    const std::string bright = Preset(Effect::e_delay, "Drums/Bright.fxpreset", 0.3f);
    const std::string alpha = Preset(Effect::e_delay, "Alpha.fxpreset", 0.2f);
    Preset(Effect::e_delay, "Default.fxpreset", 0.25f);
    Install(Effect::e_delay, 0, 0);
    ASSERT_TRUE(Chain());
    // A preset's name is stored as a reference: a mark for the user's folder, $U$, or the
    // factory's, $S$, then the path below the type's folder without its extension. The menu has to
    // match this to the file in the Drums sub-folder to tick it.
    Name(0, "$U$/Drums/Bright");
    EditorEffectPanel& slot = Slot(0);
    struct Row
    {
        const char* text;
        int command;
        bool enabled;
        bool checked;
        const char* in;
    };
    auto check = [&](const std::vector<Row>& expected) {
        const std::vector<MenuItem> items = MenuItems();
        ASSERT_EQ(expected.size(), items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(expected[i].text, items[i].text);
            // A command of -1 means that the row's command is not compared, as for dividers,
            // sub-menus and the two greyed save entries.
            if (expected[i].command >= 0) {
                EXPECT_EQ(expected[i].command, items[i].command);
            }
            EXPECT_EQ(expected[i].enabled, items[i].enabled);
            EXPECT_EQ(expected[i].checked, items[i].checked);
            EXPECT_EQ(expected[i].in, items[i].path.empty() ? std::string() : items[i].path.back());
        }
    };
    Fire(slot, slot.GetPresetCombo(), VCtrl::CtrlEvent::kCtrlValCh);
    const Row kDivider = {"", -1, false, false, ""};
    // The user's folders come before the user's loose files, so Drums stands above Alpha, and the
    // factory's presets follow. The Default saved above is missing from the list on purpose: it is
    // reached through the revert entry.
    std::vector<Row> expected = {
        {"Save preset", -1, false, false, ""},
        {"Save as default", -1, false, false, ""},
        kDivider,
        {"Revert to default", EditorEffectPanel::e_revertToDefault, true, false, ""},
        kDivider,
        {"Drums", -1, true, false, ""},
        {"Bright", EditorEffectPanel::e_loadPreset, true, true, "Drums"},
        {"Alpha", EditorEffectPanel::e_loadPreset, true, false, ""},
        // The factory's Delay presets follow the user's.
        {"Dotted Eighth", EditorEffectPanel::e_loadPreset, true, false, ""},
        {"Dub Echo", EditorEffectPanel::e_loadPreset, true, false, ""},
        {"Eighth", EditorEffectPanel::e_loadPreset, true, false, ""},
        {"Slapback", EditorEffectPanel::e_loadPreset, true, false, ""},
    };
    check(expected);
    // The items carry the full paths.
    VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
    // Counted from the end, because the last five top-level items are Alpha and the factory's
    // four. The menu has 11 items at the top level here, so this is index 6.
    EXPECT_EQ(alpha, menu->GetItemAtIndex(menu->Count() - 5)->GetClickEvent().GetValue().GetValue().ValueAsString().Buffer());
    VObjectRef<VCtrl::CtrlOptionMenu> drums = menu->FindSubMenuNamed(VString("Drums"));
    ASSERT_NE(nullptr, drums.Get());
    EXPECT_EQ(bright, drums->GetItemAtIndex(0)->GetClickEvent().GetValue().GetValue().ValueAsString().Buffer());

    // Developers also get the rescan.
    Options::WriteBoolean(VString(OptionKeys::kOptionKeyDeveloperMode), true);
    Fire(slot, slot.GetPresetCombo(), VCtrl::CtrlEvent::kCtrlValCh);
    // Position 4 is right after the revert entry and before the second divider; the rest of the
    // list keeps its order.
    expected.insert(expected.begin() + 4, Row{"Rescan presets", EditorEffectPanel::e_rescanPresets, true, false, ""});
    check(expected);
}

TEST_F(EffectSlotPresetTest, NextAndPreviousWrapAndStartFromTheFirstForAnUnlistedName)
{
    Preset(Effect::e_delay, "A.fxpreset", 0.1f);
    Preset(Effect::e_delay, "B.fxpreset", 0.2f);
    Preset(Effect::e_delay, "C.fxpreset", 0.3f);
    Install(Effect::e_delay, 0, 0);
    ASSERT_TRUE(Chain());
    EditorEffectPanel& slot = Slot(0);
    // Seven presets are listed at this point, three of the user's and the factory's four, so there
    // is somewhere to step to and both buttons are on.
    EXPECT_TRUE(slot.GetNextPresetButton()->IsEnabled());
    EXPECT_TRUE(slot.GetLastPresetButton()->IsEnabled());
    struct Case
    {
        const char* from;
        bool next;
        const char* to;
    };
    // The user's presets come first, then the factory's four.
    const Case kCases[] = {
        {"$U$/A", true, "$U$/B"},   {"$U$/C", true, "$S$/Dotted Eighth"}, {"$S$/Slapback", true, "$U$/A"},
        {"$U$/A", false, "$S$/Slapback"}, {"$U$/C", false, "$U$/B"}, {"Default", true, "$U$/A"},
        {"Default", false, "$U$/A"}, {"$U$/Gone", true, "$U$/A"}, {"$U$/Gone", false, "$U$/A"},
    };
    // The order is A, B, C, Dotted Eighth, Dub Echo, Eighth, Slapback. Next from C crosses into
    // the factory's, next from Slapback wraps to A, and previous from A wraps to Slapback. A name
    // outside the list, such as Default or a deleted preset, has no position, so both directions
    // start at A.
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.from) + (c.next ? " next" : " previous"));
        // Sets the starting point by name alone, so each row is independent of the preset that the
        // previous row loaded.
        Name(0, c.from);
        Fire(slot, c.next ? slot.GetNextPresetButton() : slot.GetLastPresetButton(), VCtrl::CtrlEvent::kCtrlValCh);
        // The loaded preset is a new effect that replaces the old one. It has to be live before
        // its name is read, and before the next row writes a name into it.
        Settle();
        EXPECT_EQ(c.to, LiveName(0));
    }
    // Off: both buttons greyed.
    m_kriel->GetMessagePort()->PostMessageToSynth(MessageType::e_setFXActive, 0, -1, -1, -1, -1, -1, SValue(0),
                                                  SValue(false), SValue(0));
    Settle();
    ASSERT_FALSE(Live(0)->IsActive());
    // Refreshes the panel directly instead of relying on an answer to the message, so the button
    // states are taken from the effect as it is now.
    slot.UpdateEffectParameters(true);
    EXPECT_FALSE(slot.GetNextPresetButton()->IsEnabled());
    EXPECT_FALSE(slot.GetLastPresetButton()->IsEnabled());
}

TEST_F(EffectSlotPresetTest, FewerThanTwoPresetsGreyTheButtonsAndNoneAlerts)
{
    Preset(Effect::e_gain, "Only.fxpreset", 0.4f);
    Install(Effect::e_gain, 0, 0);
    ASSERT_TRUE(Chain());
    // A factory root without the shipped Gain presets.
    const std::string root = Sandbox().Root() + "/empty-factory";
    std::filesystem::create_directories(root);
    Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, root.c_str());
    // The scan drops the factory's presets, since the root is now empty, and one of the user's is
    // left. With a single preset there is nowhere to step to, so both buttons must be grey.
    Effect::ScanForAllPresets();
    EditorEffectPanel& slot = Slot(0);
    slot.UpdateEffectParameters(true);
    EXPECT_FALSE(slot.GetNextPresetButton()->IsEnabled());
    EXPECT_FALSE(slot.GetLastPresetButton()->IsEnabled());
    std::filesystem::remove_all(UserFolder(Effect::e_gain));
    Effect::ScanForAllPresets();
    Undo().DoForceClear();
    // With no presets the buttons cannot be pressed, so the two methods are called directly. They
    // have to stop with an alert before they pick an entry from an empty list.
    for (bool next : {true, false}) {
        m_dialogs.AnswerAlert(0);
        if (next)
            slot.DoLoadNextPreset();
        else
            slot.DoLoadPreviousPreset();
    }
    ASSERT_EQ(2u, m_dialogs.alerts.size());
    for (const auto& alert : m_dialogs.alerts)
        EXPECT_STREQ("An internal error has occured whilst scanning the preset list. We recommend that you save your "
                     "work and restart Brontel",
                     alert.informativeText.Buffer());
    // Neither attempt may record a step, since the slot's effect has not changed.
    EXPECT_EQ(0, Undo().GetNumUndoSteps());
}

// The factory's delays, loaded through the slot's menu into the playing
// instrument, put the echo of a hit at their times (120 BPM).
TEST_F(EffectSlotPresetTest, TheFactoryDelaysPutTheEchoAtTheirTimes)
{
    Install(Effect::e_delay, 0, 1);
    ASSERT_TRUE(Chain());
    EditorEffectPanel& slot = Slot(1);
    const std::string factory = TypeFolder(Paths::GetSystemEffectsPath(), Effect::e_delay);
    // At 120 BPM a quarter note lasts 60 / 120 = 0.5 seconds. An eighth is then 0.25 seconds and a
    // dotted eighth one and a half times that, 0.375. The third preset is expected at a full
    // quarter.
    const std::pair<const char*, double> delays[] = {{"Eighth", 0.25}, {"Dotted Eighth", 0.375}, {"Dub Echo", 0.5}};
    for (const auto& [name, seconds] : delays) {
        SCOPED_TRACE(name);
        Command(slot, EditorEffectPanel::e_loadPreset, PathValue(factory + "/" + name + ".fxpreset"));
        Settle();
        EXPECT_EQ(std::string("$S$/") + name, LiveName(1));
        // Within 10 ms, 441 samples. The loudest sample need not be the very first one of the
        // echo, so an exact match would be too strict.
        EXPECT_NEAR(seconds, EchoAt(), 0.01);
    }
}

TEST_F(EffectSlotPresetTest, LoadingRecordsTheTypeStepThenInstallsThePresetWithTheSlotsDefaults)
{
    const std::string bright = Preset(Effect::e_delay, "Drums/Bright.fxpreset", 0.15f);
    Install(Effect::e_delay, 0, 1);
    ASSERT_TRUE(Chain());
    EditorEffectPanel& slot = Slot(1);
    const Effect* before = Live(1);
    // Remembers the defaults of the effect before loading. They are compared with those of the
    // loaded one further down.
    float defaults[Effect::kNumberOfParameters] = {};
    before->GetDefaultParametersForEffect(defaults);
    // A precondition: if the delay started with the preset's value already, finding 0.15 later
    // would prove nothing.
    ASSERT_NE(0.15f, defaults[0]);
    const double echoBefore = EchoAt();
    Undo().DoForceClear();
    m_allocationTap.allocations.clear();

    Command(slot, EditorEffectPanel::e_loadPreset, PathValue(bright));
    ASSERT_EQ(1, Undo().GetNumUndoSteps());
    EXPECT_STREQ("Synth 1 FX 2 type", Undo().GetUndoDescription(0).Buffer());
    Settle();
    ASSERT_EQ(1u, m_allocationTap.allocations.size());
    EXPECT_EQ(0, m_allocationTap.allocations[0].engine);
    EXPECT_EQ(1u, m_allocationTap.allocations[0].slot);
    const Effect* loaded = Live(1);
    // Loading installs a new effect instead of writing parameters into the old one, so the address
    // has to differ, and the old effect can live on in the undo step's copy.
    ASSERT_NE(before, loaded);
    EXPECT_EQ("$U$/Drums/Bright", LiveName(1));
    EXPECT_FLOAT_EQ(0.15f, loaded->GetParameter(0, ModulationSources::e_actual));
    // The preset changes the current values but not the defaults, which are carried over from
    // before. A control that is reset after loading therefore returns to the type's default, not
    // to the preset's value.
    float kept[Effect::kNumberOfParameters] = {};
    loaded->GetDefaultParametersForEffect(kept);
    for (unsigned p = 0; p < Effect::kNumberOfParameters; ++p)
        EXPECT_FLOAT_EQ(defaults[p], kept[p]) << p;
    // The combo shows the last part of the reference, without the folder mark and the sub-folder.
    EXPECT_EQ("Bright", Text(slot.GetPresetCombo()));
    EXPECT_GT(std::fabs(EchoAt() - echoBefore), 0.02) << "the echo moved with the preset's delay time";
}

TEST_F(EffectSlotPresetTest, AForeignOrCorruptOrUnlistedFileChangesNothing)
{
    // A Delay stored among the Flanger's presets, and a broken file.
    const std::string foreign = Preset(Effect::e_flanger, "Echo.fxpreset", 0.3f, Effect::e_delay);
    const std::string broken = UserFolder(Effect::e_flanger) + "/Broken.fxpreset";
    // The text breaks off inside an attribute, so the file is in the list but cannot be read as a
    // preset.
    std::ofstream(broken) << "<root><Effect EffectType=";
    const std::string outside = Sandbox().Root() + "/Elsewhere.fxpreset";
    // A complete preset that lies outside the preset folders, and so appears in no list.
    std::filesystem::copy_file(foreign, outside);
    // Needed once more: the scan made while saving the foreign preset ran before the broken file
    // was written, and without a place in the list that file would be passed over without an
    // alert.
    Effect::ScanForAllPresets();
    Install(Effect::e_flanger, 0, 0);
    ASSERT_TRUE(Chain());
    EditorEffectPanel& slot = Slot(0);
    const Effect* before = Live(0);
    Undo().DoForceClear();
    m_allocationTap.allocations.clear();
    struct Case
    {
        std::string path;
        const char* alert; // null: none
    };
    // The third file is a Delay like the first, yet it raises no alert. A path that is not in the
    // list is turned away before the file's type is looked at.
    const Case kCases[] = {
        {foreign, "The preset chosen is not a Flanger preset, it is a Delay preset!"},
        {broken, "Failed to load the preset from the supplied file - possibly it is corrupt?"},
        {outside, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        m_dialogs.alerts.clear();
        // An answer is prepared only for the rows that expect an alert, so none is left waiting
        // for a later one.
        if (c.alert != nullptr)
            m_dialogs.AnswerAlert(0);
        Command(slot, EditorEffectPanel::e_loadPreset, PathValue(c.path));
        Settle();
        ASSERT_EQ(c.alert != nullptr ? 1u : 0u, m_dialogs.alerts.size());
        if (c.alert != nullptr) {
            EXPECT_STREQ(c.alert, m_dialogs.alerts[0].informativeText.Buffer());
        }
        // The file has to be loaded and checked before a step is recorded or anything is sent. In
        // the other order, a bad file would leave an undo step that changes nothing.
        EXPECT_EQ(0, Undo().GetNumUndoSteps());
        EXPECT_TRUE(m_allocationTap.allocations.empty());
        EXPECT_EQ(before, Live(0));
    }
}

TEST_F(EffectSlotPresetTest, RevertLoadsTheUsersDefaultThenTheFactorysThenNothing)
{
    Preset(Effect::e_delay, "Default.fxpreset", 0.123f);
    Install(Effect::e_delay, 0, 0);
    ASSERT_TRUE(Chain());
    EditorEffectPanel& slot = Slot(0);
    Undo().DoForceClear();
    // The user's own Default wins over the factory's. The value 0.123 is found in no other preset
    // used here, so it shows which file was read.
    Command(slot, EditorEffectPanel::e_revertToDefault);
    Settle();
    EXPECT_FLOAT_EQ(0.123f, Live(0)->GetParameter(0, ModulationSources::e_actual));
    EXPECT_EQ("$U$/Default", LiveName(0));
    EXPECT_EQ(1, Undo().GetNumUndoSteps());

    // No scan follows this removal, so reverting has to notice for itself that the user's file is
    // gone before it falls back to the factory's.
    std::filesystem::remove_all(UserFolder(Effect::e_delay));
    Command(slot, EditorEffectPanel::e_revertToDefault);
    Settle();
    EXPECT_FLOAT_EQ(0.5f, Live(0)->GetParameter(0, ModulationSources::e_actual)) << "the factory's Default";
    EXPECT_EQ("$S$/Default", LiveName(0));
    EXPECT_EQ(2, Undo().GetNumUndoSteps());

    // A factory root without presets.
    const std::string root = Sandbox().Root() + "/empty-factory";
    // With the user's folder removed and an empty factory root, no Default is left to load. The
    // slot then keeps the very same effect, and no step is recorded.
    std::filesystem::create_directories(root);
    Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, root.c_str());
    const Effect* before = Live(0);
    Command(slot, EditorEffectPanel::e_revertToDefault);
    Settle();
    EXPECT_EQ(before, Live(0));
    EXPECT_EQ(2, Undo().GetNumUndoSteps());
}

TEST_F(EffectSlotPresetTest, AReferenceTooLongForTheNameKeepsTheFilesName)
{
    // The full reference would be the mark of 4 characters, a folder of 70 and /Bright with 7,
    // together 81 characters, which is more than a preset name can hold.
    const std::string deep = std::string(70, 'x') + "/Bright.fxpreset";
    const std::string path = Preset(Effect::e_delay, deep, 0.2f);
    Install(Effect::e_delay, 0, 0);
    ASSERT_TRUE(Chain());
    Command(Slot(0), EditorEffectPanel::e_loadPreset, PathValue(path));
    Settle();
    // The whole reference is given up for the plain file name. A reference cut off in the middle
    // would match no file and read as nonsense in the combo. The preset itself still loads.
    EXPECT_EQ("Bright", LiveName(0));
    EXPECT_FLOAT_EQ(0.2f, Live(0)->GetParameter(0, ModulationSources::e_actual));
    EXPECT_EQ("Bright", Text(Slot(0).GetPresetCombo()));
}

TEST_F(EffectSlotPresetTest, LearnModeGreysTheTypeComboAndThePresetControls)
{
    // Two presets: the buttons are on outside learn mode.
    Preset(Effect::e_gain, "One.fxpreset", 0.4f);
    Preset(Effect::e_gain, "Two.fxpreset", 0.6f);
    Install(Effect::e_gain, 0, 0);
    ASSERT_TRUE(Chain());
    // The slot asks the editor's root for learn mode, so the host has to hang below that root or
    // the slot would not find the state.
    RootControl* root = AttachToRoot();
    ASSERT_NE(nullptr, root);
    EditorEffectPanel& slot = Slot(0);
    // As the transport's learn button switches it.
    auto learn = [&](bool on) {
        // The state is set before the message goes out, because the panel reads it from the root
        // when the message arrives. Without the message the panel would have no cause to look.
        root->SetMIDILearnState(on);
        m_kriel->GetMessagePort()->PostGlobalMessageToEditor(MessageType::e_updateMIDILearnStateChanged, SValue(on));
    };
    learn(true);
    // One pass is enough for the type combo. The preset controls are checked after everything has
    // settled, so they may take longer.
    Pass();
    EXPECT_FALSE(slot.GetEffectTypeCombo()->IsEnabled()) << "within one pass";
    Settle();
    for (VCtrl::Ctrl* control : {static_cast<VCtrl::Ctrl*>(slot.GetPresetCombo()),
                                 static_cast<VCtrl::Ctrl*>(slot.GetNextPresetButton()),
                                 static_cast<VCtrl::Ctrl*>(slot.GetLastPresetButton())})
        EXPECT_FALSE(control->IsEnabled()) << control->GetName().Buffer();
    // Leaving learn mode has to bring back the state that fits the slot, not just switch controls
    // on. The buttons come back because two presets exist and the effect is active.
    learn(false);
    Settle();
    EXPECT_TRUE(slot.GetEffectTypeCombo()->IsEnabled());
    for (VCtrl::Ctrl* control : {static_cast<VCtrl::Ctrl*>(slot.GetPresetCombo()),
                                 static_cast<VCtrl::Ctrl*>(slot.GetNextPresetButton()),
                                 static_cast<VCtrl::Ctrl*>(slot.GetLastPresetButton())})
        EXPECT_TRUE(control->IsEnabled()) << control->GetName().Buffer();
}

} // namespace

} // namespace EffectPanelTests_
