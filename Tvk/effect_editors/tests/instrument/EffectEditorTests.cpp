// The effect editors on the real instrument: every type's class, skin and
// connections; the value path of each control kind into the effect's cell;
// the named item lists; the tool tips in physical units; menus, double
// clicks and the typed-value field; undo steps and learn bindings.

#include "EffectEditorFixture.h"

#include "DecimalCommaLocale.h"

#include "editor/Binding.h"
#include "editor/Editor.h"
#include "editor/Options.h"
#include "editor/RootControl.h"
#include "effect_editors/EffectEditors.h"
#include "effects/IUndoManager.h"
#include "model/Engine.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlKnob.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlMeter.h"
#include "VCtrl/CtrlPlot.h"
#include "VCtrl/CtrlTextBox.h"

#include "VMusic/VMIDI.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace EffectEditorTests_ {

using brontel::test::EffectEditorFixture;
using brontel::test::MenuItem;
using brontel::test::SeenAllocation;
using brontel::test::SeenMessage;

namespace {

// Tests that send this message themselves and tests that read it back share one layout: the slot
// in the first value, parameter * 21 + source in the second, the new value in the third. Parameter
// 1 with source 5 is 26, and 26 % 21 gives the source back. Source 0 is the parameter's own value;
// the others hold modulation depths.
constexpr int kSet = MessageType::e_setFXParameter;

// Editors made through these helpers come from Editor() and so land in m_editors, which lets
// TearDown drop them before the library stops. The raw pointers handed out are good until
// DropEditors() runs, so a test that calls it in a loop has to fetch its editor and controls again
// for each row.
class EffectEditorTest : public EffectEditorFixture
{
protected:
    // The editor of a type built from a test skin of the type's file name
    // holding plain knobs named "Control<n>" with ids n - 1: the skin sits in
    // a factory root of its own while the editor is made.
    EditorEffectEditorPanel* EditorFromKnobSkin(Effect::EEffectType type, const char* skinFile,
                                                const std::vector<unsigned>& knobs)
    {
        const std::string root = Sandbox().Root() + "/knob-skins";
        const std::string product = root + "/Orvandel/Brontel";
        // With -p the command also succeeds when the folders are already there, so a test can
        // build several skins in one run, as the mode list test does for its six rows. The quotes
        // keep a root with spaces in one piece.
        const std::string command = "mkdir -p '" + product + "/System/Presets' '" + product + "/Resources/Effects'";
        EXPECT_EQ(0, std::system(command.c_str()));
        {
            // The braces around the stream end its life before the editor is made, so the skin is
            // flushed and closed by the time it is read. Opening the file again for the same name
            // replaces the earlier skin.
            std::ofstream skin(product + "/Resources/Effects/" + skinFile);
            skin << "<?xml version=\"1.0\" ?>\n<root>\n<CtrlPanel name=\"Test\" rect=\"[x:0 y:0 w:440 h:110]\">\n";
            // Names count from one and ids from zero, as the editor expects them: parameter 1
            // becomes "Control2" with id 1 at x = 8 + 60 * 1 = 68.
            for (unsigned parameter : knobs)
                skin << "<CtrlKnob name=\"Control" << parameter + 1 << "\" id=\"" << parameter << "\" rect=\"[x:"
                     << 8 + 60 * parameter << " y:28 w:40 h:40]\" />\n";
            skin << "</CtrlPanel>\n</root>\n";
        }
        // The factory root is switched just around the making of the editor and put back straight
        // after, so that editors made later find the real skins. Editor() reports a failure and
        // returns null instead of leaving the test, so the second Set runs in that case too.
        Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, root.c_str());
        // The slot is fixed to engine 0, slot 0, and nothing is installed here: the caller first
        // puts an effect of the same type there.
        EditorEffectEditorPanel* editor = Editor(type, 0, 0);
        Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, BRONTEL_BUILD_ROOT);
        return editor;
    }
    // Sets the value on the control and asks the editor for its tip without playing an event, so
    // the text is made from the value shown and not from one the synth has taken. The control
    // keeps the value afterwards. A control without a tip leaves the text empty, which gives "".
    std::string Tip(EditorEffectEditorPanel& editor, VCtrl::Ctrl* control, float value)
    {
        // A smart knob holds a value and a depth, so the part has to be named; the tips tested
        // here describe the primary one.
        if (auto* smart = dynamic_cast<SmartKnob*>(control))
            smart->SetSmartValue(ISmartControl::ePrimary, value);
        else
            control->SetValue(value);
        VCtrl::CToolTipProviderRequest request(control, SPoint(0, 0), 0, 0);
        VString text;
        SRect placement;
        editor.GetToolTipText(request, text, placement);
        return text.Buffer();
    }
    // Takes the spelling from the library, so the expected tips don't fix how a key and its octave
    // are written. The buffer starts zeroed and reads as an empty string if nothing is written to
    // it.
    static std::string KeyName(int key)
    {
        char name[128] = {};
        VMIDIConvert::IntToKeyName(key, name, sizeof(name));
        return name;
    }
    // Gives null both for a parameter without a control and for one whose control is of another
    // class, so a test that asserts on the result also checks the skin's choice of control.
    static VCtrl::CtrlComboBox* Combo(EditorEffectEditorPanel& editor, unsigned parameter)
    {
        return dynamic_cast<VCtrl::CtrlComboBox*>(editor.GetControl(parameter));
    }
};

// ---------------------------------------------------------------------------
// Every type

struct TypeRow
{
    Effect::EEffectType type;
    const char* className;
    // The parent as the library's class record gives it, which can differ from the C++ base: the
    // plotted types below cast to EditorEffectPlotPanel, yet their records name
    // EditorEffectEditorPanel.
    const char* parent;
};

// A new effect type needs a row here, and an entry in ExpectedClass for each of its controls that
// is not a SmartKnob. e_noEffect has no row because no editor is made for it; the test that walks
// this table checks that apart.
const TypeRow kTypes[] = {
    {Effect::e_gain, "EditorEffectGain", "EditorEffectEditorPanel"},
    {Effect::e_stereoWidth, "EditorEffectWidth", "EditorEffectEditorPanel"},
    {Effect::e_parametricEQ, "EditorEffectParaEQ", "EditorEffectEditorPanel"},
    {Effect::e_djEQ, "EditorEffectDJEQ", "EditorEffectEditorPanel"},
    {Effect::e_channelCompressor, "EditorEffectChannelComp", "EditorEffectEditorPanel"},
    {Effect::e_busCompressor, "EditorEffectBusComp", "EditorEffectEditorPanel"},
    {Effect::e_noiseGate, "EditorEffectNoiseGate", "EditorEffectEditorPanel"},
    {Effect::e_envelopeShaper, "EditorEffectTransientDesigner", "EditorEffectEditorPanel"},
    {Effect::e_delay, "EditorEffectDelay", "EditorEffectEditorPanel"},
    {Effect::e_flanger, "EditorEffectFlanger", "EditorEffectEditorPanel"},
    {Effect::e_chorus, "EditorEffectChorus", "EditorEffectEditorPanel"},
    {Effect::e_phaser, "EditorEffectPhaser", "EditorEffectEditorPanel"},
    {Effect::e_distortion, "EditorEffectDistortion", "EditorEffectEditorPanel"},
    {Effect::e_bitCrusher, "EditorEffectCrusher", "EditorEffectEditorPanel"},
    {Effect::e_ringMod, "EditorEffectRingSting", "EditorEffectEditorPanel"},
    {Effect::e_frequencyShifter, "EditorEffectShifter", "EditorEffectEditorPanel"},
    {Effect::e_filter, "EditorEffectFilter", "EditorEffectEditorPanel"},
    {Effect::e_modulatedFilter, "EditorEffectModFilter", "EditorEffectEditorPanel"},
    {Effect::e_combFilter, "EditorEffectComb", "EditorEffectEditorPanel"},
    {Effect::e_filter303, "EditorEffectFilter303", "EditorEffectFilterBase"},
    {Effect::e_filterHoover, "EditorEffectFilterJuno106", "EditorEffectFilterBase"},
    {Effect::e_filterGrandad, "EditorEffectFilterLadder", "EditorEffectFilterBase"},
    {Effect::e_filterFatty, "EditorEffectFilterMS20", "EditorEffectFilterBase"},
    {Effect::e_filterGenius, "EditorEffectFilterProdigy", "EditorEffectFilterBase"},
    {Effect::e_filterJapan, "EditorEffectFilterSH101", "EditorEffectFilterBase"},
    {Effect::e_audioFreezer, "EditorEffectFreeze", "EditorEffectEditorPanel"},
    {Effect::e_tinCanVerb, "EditorEffectTinCan", "EditorEffectEditorPanel"},
    {Effect::e_variEQ, "EditorEffectVariEQ", "EditorEffectEditorPanel"},
};

// The skin contract beyond the knobs: which controls are lists and switches.
std::string ExpectedClass(Effect::EEffectType type, unsigned parameter)
{
    struct Special
    {
        Effect::EEffectType type;
        unsigned parameter;
        const char* className;
    };
    // Just the exceptions stand here. Delay parameter 5 is found and gives "CtrlButton"; delay
    // parameter 1 is not found and falls through to "SmartKnob".
    static const Special kSpecial[] = {
        {Effect::e_distortion, 0, "CtrlComboBox"},    {Effect::e_ringMod, 1, "CtrlComboBox"},
        {Effect::e_modulatedFilter, 0, "CtrlComboBox"}, {Effect::e_phaser, 1, "CtrlComboBox"},
        {Effect::e_filter303, 1, "CtrlComboBox"},     {Effect::e_filterHoover, 1, "CtrlComboBox"},
        {Effect::e_filterGrandad, 1, "CtrlComboBox"}, {Effect::e_filterFatty, 1, "CtrlComboBox"},
        {Effect::e_filterGenius, 1, "CtrlComboBox"},  {Effect::e_filterJapan, 1, "CtrlComboBox"},
        {Effect::e_filter, 0, "CtrlButton"},          {Effect::e_filter, 2, "CtrlButton"},
        {Effect::e_delay, 5, "CtrlButton"},           {Effect::e_envelopeShaper, 4, "CtrlButton"},
        {Effect::e_combFilter, 1, "CtrlButton"},     {Effect::e_channelCompressor, 3, "CtrlComboBox"},
        {Effect::e_variEQ, 0, "CtrlComboBox"},
    };
    for (const Special& one : kSpecial)
        if (one.type == type && one.parameter == parameter)
            return one.className;
    return "SmartKnob";
}

// Walks the whole tree below the panel, so captions inside nested panels count too, while the
// panel itself does not. Both counters are added to and not reset, which is what makes the
// recursion work; the caller must start them at zero.
void CountLabels(VCtrl::Ctrl& panel, int& labels, int& enabled)
{
    for (int i = 0; i < panel.ChildCtrlCount(); ++i) {
        VCtrl::Ctrl* child = panel.GetChildAtIndex(i);
        if (child == nullptr)
            continue;
        // The test is by kind, so a control of a class derived from CtrlLabel is counted as well.
        if (child->IsKindOfClass(VCtrl::CtrlLabel::TheClass())) {
            ++labels;
            enabled += child->IsEnabled() ? 1 : 0;
        }
        CountLabels(*child, labels, enabled);
    }
}

// Install() posts the message and runs two blocks, so both allocations have passed the tap when it
// returns, in the order they were made. The exact count of two also shows that nothing else hands
// over an effect once the tap is in place. The negative engine index must arrive unchanged.
TEST_F(EffectEditorTest, TheSynthIsHandedEachInstalledEffectWithItsType)
{
    Install(Effect::e_delay, 0, 1);
    Install(Effect::e_filterJapan, -3, 0);
    ASSERT_EQ(2u, m_allocationTap.allocations.size());
    const SeenAllocation& delay = m_allocationTap.allocations[0];
    EXPECT_EQ(0, delay.engine);
    EXPECT_EQ(1u, delay.slot);
    EXPECT_EQ(static_cast<int>(Effect::e_delay), delay.type);
    EXPECT_TRUE(delay.push);
    EXPECT_EQ(-3, m_allocationTap.allocations[1].engine);
    EXPECT_EQ(static_cast<int>(Effect::e_filterJapan), m_allocationTap.allocations[1].type);
}

// The editors come straight from MakeEditorForType, with no slot, no host and none of the slot
// panel's later calls. What is checked here must therefore be true once an editor is made: skin
// loaded, controls connected, listener set, field editor present but hidden. A step moved into
// Init would make this test fail.
TEST_F(EffectEditorTest, EveryTypeBuildsItsClassFromItsSkinAndConnectsItsParameters)
{
    EXPECT_EQ(nullptr, EditorEffectEditorPanel::MakeEditorForType(Effect::e_noEffect));
    for (const TypeRow& row : kTypes) {
        SCOPED_TRACE(row.className);
        // The reference lives for one turn of the loop, so each editor goes before the next type's
        // is made. It is not in m_editors, and DropEditors() knows nothing of it.
        VObjectRef<EditorEffectEditorPanel> editor(EditorEffectEditorPanel::MakeEditorForType(row.type), true);
        ASSERT_NE(nullptr, editor.Get());
        EXPECT_STREQ(row.className, editor->Class()->Name());
        ASSERT_NE(nullptr, editor->Class()->Parent());
        EXPECT_STREQ(row.parent, editor->Class()->Parent()->Name());
        EXPECT_EQ(nullptr, editor->Class()->NewInstance()) << "made by the slot panel only";
        const unsigned count = Effect::GetNumberOfParametersForEffect(row.type);
        EXPECT_EQ(count, editor->GetNumControls());
        EXPECT_EQ(row.type, editor->GetEffectType());
        EXPECT_GT(editor->ChildCtrlCount(), 0) << "the skin loaded";
        // Runs to six for each type, past the end of the shorter ones, so the slots beyond the
        // count are checked as well: for a type with three parameters, indices 3 to 5 must give
        // null.
        for (unsigned i = 0; i < 6; ++i) {
            VCtrl::Ctrl* control = editor->GetControl(i);
            if (i >= count) {
                EXPECT_EQ(nullptr, control) << i;
                continue;
            }
            ASSERT_NE(nullptr, control) << i;
            EXPECT_EQ(static_cast<int>(i), control->GetID());
            // Compares the exact class name, where a kind-of check would also let a derived class
            // through.
            EXPECT_EQ(ExpectedClass(row.type, i), control->ClassName()) << i;
            EXPECT_EQ(editor.Get(), control->GetListener());
            if (!control->IsKindOfClass(VCtrl::CtrlComboBox::TheClass())) {
                EXPECT_STREQ(Effect::GetParameterNameForEffect(row.type, i).Buffer(),
                             control->GetDisplayName().Buffer());
            }
        }
        ASSERT_NE(nullptr, editor->GetFieldEditor());
        EXPECT_EQ(EditorEffectEditorPanel::kFieldEditorID, editor->GetFieldEditor()->GetID());
        EXPECT_FALSE(editor->GetFieldEditor()->IsVisible());
        EXPECT_FALSE(editor->GetFieldEditor()->IsEnabled());
        int labels = 0, enabled = 0;
        CountLabels(*editor, labels, enabled);
        // One caption a parameter; the comb's mode switch also names its two signs.
        EXPECT_EQ(static_cast<int>(count) + (row.type == Effect::e_combFilter ? 2 : 0), labels);
        EXPECT_EQ(0, enabled);
        // The plots and meters beside the parameter controls.
        const bool plotted = row.type == Effect::e_filter || row.type == Effect::e_parametricEQ ||
                             row.type == Effect::e_djEQ || row.type == Effect::e_variEQ;
        // The cast tells whether the editor is built on the plot panel, and it must agree with the
        // list of plotted types in both directions: a plot on another type fails as surely as a
        // missing one.
        auto* plotEditor = dynamic_cast<EditorEffectPlotPanel*>(editor.Get());
        EXPECT_EQ(plotted, plotEditor != nullptr);
        if (plotEditor != nullptr) {
            ASSERT_NE(nullptr, plotEditor->GetPlot());
            // The plot has id 0, the same as the control of parameter 0. Having no listener keeps
            // its events from reaching the editor, where the id could not tell the two apart.
            EXPECT_EQ(0, plotEditor->GetPlot()->GetID());
            EXPECT_EQ(nullptr, plotEditor->GetPlot()->GetListener());
        }
        // Stays null unless one of the two compressor classes fits; each has its own GetMeter(),
        // hence two casts. An editor is of one class, so the second cast cannot overwrite what the
        // first found.
        VCtrl::CtrlMeter* meter = nullptr;
        if (auto* channel = dynamic_cast<EditorEffectChannelComp*>(editor.Get()))
            meter = channel->GetMeter();
        if (auto* bus = dynamic_cast<EditorEffectBusComp*>(editor.Get()))
            meter = bus->GetMeter();
        const bool metered = row.type == Effect::e_channelCompressor || row.type == Effect::e_busCompressor;
        EXPECT_EQ(metered, meter != nullptr);
        if (meter != nullptr) {
            // The meter's id lies outside 0 to 5, the ids of the parameter controls.
            EXPECT_EQ(666, meter->GetID());
        }
        if (auto* vari = dynamic_cast<EditorEffectVariEQ*>(editor.Get())) {
            EXPECT_NE(nullptr, vari->GetGainLabel());
        }
    }
}

TEST_F(EffectEditorTest, AControlBeyondTheParameterCountIsLeftAlone)
{
    // Chorus has three parameters: a skin's "Control4" is not looked up.
    Install(Effect::e_chorus, 0, 0);
    EditorEffectEditorPanel* editor = EditorFromKnobSkin(Effect::e_chorus, "Chorus.skin", {0, 1, 2, 3});
    ASSERT_NE(nullptr, editor);
    EXPECT_NE(nullptr, editor->GetControl(2));
    EXPECT_EQ(nullptr, editor->GetControl(3));
    VCtrl::Ctrl* extra = nullptr;
    // Looks the fourth knob up by name to show that the skin did load it. The null from
    // GetControl(3) is then due to the parameter count and not to a missing knob, and the empty
    // display name shows that the editor did not set the knob up, unlike its neighbour "Control3".
    VCtrl::Ctrl::Connect(&extra, editor, "Control4", 3, VCtrl::Ctrl::TheClass(), nullptr);
    ASSERT_NE(nullptr, extra);
    EXPECT_STREQ("", extra->GetDisplayName().Buffer());
    EXPECT_STRNE("", editor->GetControl(2)->GetDisplayName().Buffer());
}

// ---------------------------------------------------------------------------
// The value path

TEST_F(EffectEditorTest, EachControlKindSendsItsValueAndTheCellTakesIt)
{
    // One change event for parameter 1 of a delay in slot 1. The part says which half of the smart
    // knob moved, and that decides both the index and the value that go out.
    struct Row
    {
        // -3 is the master slot. -2 stands for the current engine: it travels in the message as it
        // is and is resolved when the value is read back.
        int engine;
        bool smart;
        int part;
        // The modulation source selected in the editor before the event; it enters the index just
        // when a depth is sent.
        int source;
        float primary, depth;
        int expectedCombined;
        float expectedValue;
    };
    // In the second row the depth moves with source 5 selected, so the index is 21 + 5 = 26 and
    // the value 0.4, not the knob's 0.25. In the third row the part names both halves: one message
    // goes out, for the primary value at index 21, although source 5 is selected.
    const Row rows[] = {
        {0, true, ISmartControl::ePrimary, 0, 0.25f, 0.0f, 1 * 21 + 0, 0.25f},
        {0, true, ISmartControl::eSecondary, 5, 0.25f, 0.4f, 1 * 21 + 5, 0.4f},
        {0, true, ISmartControl::ePrimaryAndSecondary, 5, 0.75f, 0.0f, 1 * 21 + 0, 0.75f},
        {-2, true, ISmartControl::ePrimary, 0, 0.6f, 0.0f, 1 * 21 + 0, 0.6f},
        {-3, true, ISmartControl::ePrimary, 0, 0.3f, 0.0f, 1 * 21 + 0, 0.3f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.engine) + " part " + std::to_string(row.part));
        DropEditors();
        EditorEffectEditorPanel* editor = InstallWithEditor(
            Effect::e_delay, row.engine, 1,
            row.engine == -3 ? EditorEffectEditorPanel::e_masterSlot : EditorEffectEditorPanel::e_engineSlot);
        ASSERT_NE(nullptr, editor);
        editor->TransmodIndexWasSelected(row.source);
        auto* knob = dynamic_cast<SmartKnob*>(editor->GetControl(1));
        ASSERT_NE(nullptr, knob);
        knob->SetSmartValue(ISmartControl::ePrimary, row.primary);
        knob->SetSmartValue(ISmartControl::eSecondary, row.depth);
        // Cleared after the source and both values are set, so that the one message counted below
        // can come from the event alone.
        m_synthTap.Clear();
        Event(*editor, knob, VCtrl::CtrlEvent::kCtrlValCh, row.part);
        Block();
        const std::vector<SeenMessage> sent = SentParameters();
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(row.engine, sent[0].indices[0]);
        // An effect parameter is addressed by engine, slot and combined index; the message's other
        // indices must stay at -1.
        for (int i = 1; i < 6; ++i)
            EXPECT_EQ(-1, sent[0].indices[i]);
        EXPECT_EQ(1, sent[0].ints[0]);
        EXPECT_EQ(row.expectedCombined, sent[0].ints[1]);
        EXPECT_FLOAT_EQ(row.expectedValue, sent[0].values[2]);
        // Reads the cell the message was meant for. For -2 that is the current engine's, and the
        // remainder by 21 picks the source: 26 % 21 = 5 reads the depth, 21 % 21 = 0 the value
        // itself.
        EXPECT_FLOAT_EQ(row.expectedValue, Cell(row.engine == -2 ? m_kriel->GetCurrentEngineIndex() : row.engine, 1,
                                                1, row.expectedCombined % 21));
    }
}

// Two events are played and one message may come out. The button has no parts and sends 1.0 at 5 *
// 21 = 105. The smart knob's event carries part 0, which names neither its value nor its depth,
// and is dropped.
TEST_F(EffectEditorTest, APlainControlSendsItsFloatValueAndAnUnknownPartNothing)
{
    EditorEffectEditorPanel* editor = InstallWithEditor(Effect::e_delay, 0, 0);
    ASSERT_NE(nullptr, editor);
    auto* sync = dynamic_cast<VCtrl::CtrlButton*>(editor->GetControl(5));
    ASSERT_NE(nullptr, sync);
    sync->SetValue(true);
    m_synthTap.Clear();
    Event(*editor, sync, VCtrl::CtrlEvent::kCtrlValCh);
    Event(*editor, editor->GetControl(0), VCtrl::CtrlEvent::kCtrlValCh, 0); // a smart knob without a part
    Block();
    const std::vector<SeenMessage> sent = SentParameters();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(5 * 21, sent[0].ints[1]);
    EXPECT_FLOAT_EQ(1.0f, sent[0].values[2]);
}

// A skin with a plain knob where the type lists its modes: the list types
// send nothing for it, the ring mod sends its value as any control does.
TEST_F(EffectEditorTest, AKnobInAModeListsPlaceSendsNothingButOnTheRingMod)
{
    struct Row
    {
        Effect::EEffectType type;
        // The file the type loads its skin from, which need not resemble the type's name:
        // e_filterJapan loads Filter101.skin. The name must match, as the knob skin is found by
        // it.
        const char* skin;
        unsigned parameter;
        bool sends;
    };
    const Row rows[] = {
        {Effect::e_distortion, "Distortion.skin", 0, false},
        {Effect::e_modulatedFilter, "ModFilter.skin", 0, false},
        {Effect::e_filter303, "Filter303.skin", 1, false},
        {Effect::e_filterJapan, "Filter101.skin", 1, false},
        {Effect::e_channelCompressor, "ChanComp.skin", 3, false},
        {Effect::e_ringMod, "RingSting.skin", 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.skin);
        // Each row's effect replaces the last.
        Install(row.type, 0, 0);
        EditorEffectEditorPanel* editor = EditorFromKnobSkin(row.type, row.skin, {row.parameter});
        ASSERT_NE(nullptr, editor);
        VCtrl::Ctrl* knob = editor->GetControl(row.parameter);
        ASSERT_NE(nullptr, knob);
        // Makes sure the test skin was used. With the type's own skin a combo box would stand
        // here, and the rows that expect silence would prove nothing about knobs.
        ASSERT_TRUE(knob->IsKindOfClass(VCtrl::CtrlKnob::TheClass()));
        knob->SetValue(0.7f);
        m_synthTap.Clear();
        Event(*editor, knob, VCtrl::CtrlEvent::kCtrlValCh);
        Block();
        const std::vector<SeenMessage> sent = SentParameters();
        if (!row.sends) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(static_cast<int>(row.parameter * 21), sent[0].ints[1]);
        EXPECT_FLOAT_EQ(0.7f, sent[0].values[2]);
    }
}

// The editor outlives its effect here: installing e_noEffect empties the slot while the editor and
// its controls stay. A press would record a step, a change would send a value and a double click
// would act on the control, so each is played once and one look at the tap and the undo count
// covers them together.
TEST_F(EffectEditorTest, AnEmptiedSlotSendsResetsTipsAndRecordsNothing)
{
    EditorEffectEditorPanel* editor = InstallWithEditor(Effect::e_delay, 0, 0);
    ASSERT_NE(nullptr, editor);
    auto* knob = dynamic_cast<SmartKnob*>(editor->GetControl(1));
    ASSERT_NE(nullptr, knob);
    Install(Effect::e_noEffect, 0, 0);
    ASSERT_EQ(nullptr, editor->GetEditedEffect());
    IUndoManager* undo = m_kriel->GetUndoManager();
    // The undo list is emptied after the slot, so the zero expected below counts just the events
    // played on the editor.
    undo->DoForceClear();
    m_synthTap.Clear();
    Event(*editor, knob, VCtrl::CtrlEvent::kMouseLBD, ISmartControl::ePrimary);
    knob->SetSmartValue(ISmartControl::ePrimary, 0.8f);
    Event(*editor, knob, VCtrl::CtrlEvent::kCtrlValCh, ISmartControl::ePrimary);
    Options::WriteString(VString(OptionKeys::kOptionKeyDoubleClickMode), VString(""));
    Event(*editor, knob, VCtrl::CtrlEvent::kMouseLDC);
    Block();
    EXPECT_TRUE(SentParameters().empty());
    EXPECT_EQ(0, undo->GetNumUndoSteps());
    // The tip still names the parameter, but there is no effect to put the value into words, so
    // the text ends after the colon.
    EXPECT_EQ("Feedback: ", Tip(*editor, knob, 0.5f));
}

// ---------------------------------------------------------------------------
// Typed values

TEST_F(EffectEditorTest, TypedGainIsLowerCasedStrippedConvertedAndLimited)
{
    EditorEffectEditorPanel* editor = InstallWithEditor(Effect::e_gain, 0, 0);
    ASSERT_NE(nullptr, editor);
    VCtrl::Ctrl* gain = editor->GetControl(0);
    // The expected value comes from the editor's own converter, so the test does not fix the gain
    // curve. It asks that "-12 dB" and "-12db" give the same number and that this number lies
    // strictly between the limits.
    const float typed = editor->GetValueForFieldEditorText(VString("-12 dB"), gain);
    EXPECT_FLOAT_EQ(typed, editor->GetValueForFieldEditorText(VString("-12db"), gain));
    EXPECT_GT(typed, 0.0f);
    EXPECT_LT(typed, 1.0f);

    struct Row
    {
        const char* text;
        bool sends;
        float value;
    };
    // The last two rows lie far beyond the range and must arrive as exactly 1 and 0: a typed value
    // out of range is limited and sent, not refused.
    const Row rows[] = {{"-12 dB", true, typed}, {"+900 dB", true, 1.0f}, {"-900 dB", true, 0.0f}};
    IUndoManager* undo = m_kriel->GetUndoManager();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // An edit runs in three steps: StartFieldEditor picks the target and shows the field, the
        // text is set, and the field's own change event commits it. The commit clears the target
        // and hides the field, so each row has to start again.
        editor->StartFieldEditor(gain);
        ASSERT_EQ(gain, editor->GetFieldEditorTarget());
        EXPECT_TRUE(editor->GetFieldEditor()->IsVisible());
        editor->GetFieldEditor()->SetText(row.text);
        m_synthTap.Clear();
        const int steps = undo->GetNumUndoSteps();
        Event(*editor, editor->GetFieldEditor(), VCtrl::CtrlEvent::kCtrlValCh);
        Block();
        EXPECT_EQ(nullptr, editor->GetFieldEditorTarget());
        EXPECT_FALSE(editor->GetFieldEditor()->IsVisible());
        const std::vector<SeenMessage> sent = SentParameters();
        ASSERT_EQ(row.sends ? 1u : 0u, sent.size());
        // Sending and recording go together: one undo step for a value that is sent, none
        // otherwise.
        EXPECT_EQ(steps + (row.sends ? 1 : 0), undo->GetNumUndoSteps());
        if (!row.sends)
            continue;
        EXPECT_FLOAT_EQ(row.value, sent[0].values[2]);
        EXPECT_FLOAT_EQ(row.value, Cell(0, 0, 0));
    }

    // The shaper's attack converter reads "NaN" as a number that is none.
    EditorEffectEditorPanel* shaper = InstallWithEditor(Effect::e_envelopeShaper, 0, 1);
    ASSERT_NE(nullptr, shaper);
    // Guards the rest of the test. If the converter gave an ordinary number for this text, the
    // silence expected below would no longer be about a value that is not a number.
    ASSERT_TRUE(std::isnan(shaper->GetValueForFieldEditorText(VString("NaN"), shaper->GetControl(0))));
    const int steps = undo->GetNumUndoSteps();
    shaper->StartFieldEditor(shaper->GetControl(0));
    shaper->GetFieldEditor()->SetText("NaN");
    m_synthTap.Clear();
    Event(*shaper, shaper->GetFieldEditor(), VCtrl::CtrlEvent::kCtrlValCh);
    Block();
    EXPECT_TRUE(SentParameters().empty());
    EXPECT_EQ(steps, undo->GetNumUndoSteps());
    // The field closes although the value is refused, so a text that cannot be used doesn't leave
    // the edit open.
    EXPECT_FALSE(shaper->GetFieldEditor()->IsVisible());
}

// Follows a typed value through to the sound. The same hit is played at 0 dB and at -12 dB, and
// the two peaks are compared as a ratio, so the kick's own level does not matter.
TEST_F(EffectEditorTest, TypingMinusTwelveDecibelsLowersTheHitByTwelveDecibels)
{
    EditorEffectEditorPanel* editor = InstallWithEditor(Effect::e_gain, 0, 0);
    ASSERT_NE(nullptr, editor);
    // Settling at the end lets the synth take the new gain before the next hit is played; without
    // it the hit could start at the old level.
    auto type = [&](const char* text) {
        editor->StartFieldEditor(editor->GetControl(0));
        editor->GetFieldEditor()->SetText(text);
        Event(*editor, editor->GetFieldEditor(), VCtrl::CtrlEvent::kCtrlValCh);
        Settle();
    };
    // The kick of engine 0 from silence, on fixed seeds: its peak.
    auto hit = [&]() {
        // A long block without notes lets the previous hit die away, and fixed seeds make the
        // random parts repeat. Both are needed for two hits to differ by the gain alone.
        Block(44100);
        FixSeeds(m_kriel);
        // Note on for key 36 with velocity 110. The peak is taken over both channels of this
        // block, and the note off follows once it has been read.
        Block(44100 / 4, {Midi(0, 0x90, 36, 110)});
        float peak = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
            for (float v : Host().Output(channel))
                peak = std::max(peak, std::fabs(v));
        Block(256, {Midi(0, 0x80, 36, 0)});
        return peak;
    };
    type("0 dB");
    // The first hit after the start differs a little from the later ones.
    hit();
    const float reference = hit();
    // Shows that there is a sound to compare, and keeps the ratio below from dividing by zero.
    ASSERT_GT(reference, 1e-3f) << "the kick sounds";
    type("-12 dB");
    const float lowered = hit();
    // A peak of about 0.251 times the reference gives 20 * log10(0.251) = -12.0; the result may be
    // off by 0.1 dB.
    EXPECT_NEAR(-12.0, 20.0 * std::log10(static_cast<double>(lowered) / reference), 0.1);
}

// The field has two ways to close. Its change event commits the text, while losing the focus drops
// it, even a text as valid as "-6 dB": nothing is sent, no step is recorded, and the target is
// cleared as after a commit.
TEST_F(EffectEditorTest, LosingFocusAbandonsTheEditWithoutSendingOrRecording)
{
    EditorEffectEditorPanel* editor = InstallWithEditor(Effect::e_gain, 0, 0);
    ASSERT_NE(nullptr, editor);
    IUndoManager* undo = m_kriel->GetUndoManager();
    const int steps = undo->GetNumUndoSteps();
    editor->StartFieldEditor(editor->GetControl(0));
    editor->GetFieldEditor()->SetText("-6 dB");
    m_synthTap.Clear();
    Event(*editor, editor->GetFieldEditor(), VCtrl::CtrlEvent::kLostFocus);
    Block();
    EXPECT_TRUE(SentParameters().empty());
    EXPECT_EQ(steps, undo->GetNumUndoSteps());
    EXPECT_EQ(nullptr, editor->GetFieldEditorTarget());
    EXPECT_FALSE(editor->GetFieldEditor()->IsVisible());
}

// The field opens at its control's left edge, limited to 0 up to Width() - 1. A control at -30
// puts it at 0; in a panel 440 wide, one at 490 puts it at 439. The limit concerns the left edge
// alone, so the field may still reach past the right side.
TEST_F(EffectEditorTest, TheFieldEditorsLeftEdgeStaysInsideThePanel)
{
    EditorEffectEditorPanel* editor = InstallWithEditor(Effect::e_delay, 0, 0);
    ASSERT_NE(nullptr, editor);
    VCtrl::Ctrl* first = editor->GetControl(0);
    first->SetPosition(-30, first->GetRect().m_origin.m_y);
    editor->StartFieldEditor(first);
    EXPECT_EQ(0, editor->GetFieldEditor()->GetRect().m_origin.m_x);
    VCtrl::Ctrl* last = editor->GetControl(4);
    last->SetPosition(editor->Width() + 50, last->GetRect().m_origin.m_y);
    // The field is still open on the first control. Starting it on another moves it there, with no
    // need to close it first.
    editor->StartFieldEditor(last);
    EXPECT_EQ(editor->Width() - 1, editor->GetFieldEditor()->GetRect().m_origin.m_x);
}

// ---------------------------------------------------------------------------
// Item lists

TEST_F(EffectEditorTest, TheDistortionRingAndModFilterListsSendAndShowTheirItems)
{
    struct Row
    {
        Effect::EEffectType type;
        unsigned parameter;
        std::vector<std::string> items;
    };
    // The order of the items is part of the contract, because an item's position decides the value
    // sent. Swapping two of them would change what stored values mean.
    const Row rows[] = {
        {Effect::e_distortion, 0, {"Diode", "OTA", "Op-amp", "Half-rect"}},
        {Effect::e_ringMod, 1, {"Sine", "Triangle", "Sawtooth", "Square", "Parabola", "White noise", "Pink noise"}},
        {Effect::e_modulatedFilter, 0, {"Low", "Band", "High", "Peak", "Notch"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Effect::EffectTypeToString(row.type, false).Buffer());
        DropEditors();
        EditorEffectEditorPanel* editor = InstallWithEditor(row.type, 0, 0);
        ASSERT_NE(nullptr, editor);
        VCtrl::CtrlComboBox* combo = Combo(*editor, row.parameter);
        ASSERT_NE(nullptr, combo);
        ASSERT_EQ(static_cast<int>(row.items.size()), combo->GetItemCount());
        const int n = static_cast<int>(row.items.size());
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(row.items[k], combo->GetTitleOfItemAtIndex(k));
            combo->SetCurrentSelection(k);
            m_synthTap.Clear();
            Event(*editor, combo, VCtrl::CtrlEvent::kCtrlValCh);
            Block();
            const std::vector<SeenMessage> sent = SentParameters();
            ASSERT_EQ(1u, sent.size()) << k;
            EXPECT_EQ(static_cast<int>(row.parameter) * 21, sent[0].ints[1]);
            // The n items are spread evenly from 0 to 1. With the four distortion modes the step
            // is 1/3, so "Op-amp" at index 2 sends 0.6667 and "Half-rect" sends 1.
            EXPECT_FLOAT_EQ(static_cast<float>(k) * (1.0f / static_cast<float>(n - 1)), sent[0].values[2]);
            // Moves the list off the chosen item first, so that the update has to find it again
            // from the value the effect has stored.
            combo->SetCurrentSelection(0);
            editor->UpdateToMatchEffect(editor->GetEffect(), true);
            EXPECT_EQ(k, combo->GetIndexOfSelectedItem());
        }
    }
}

// Takes a value that no item stands for. Of the four modes, 0.6 * 3 = 1.8 is cut down to 1, which
// shows "OTA", not the nearer "Op-amp". Choosing an item afterwards sends that item's exact value,
// 2/3, whatever was stored before.
TEST_F(EffectEditorTest, AStoredDistortionModeBetweenItemsShowsTheLowerOne)
{
    EditorEffectEditorPanel* editor = InstallWithEditor(Effect::e_distortion, 0, 0);
    ASSERT_NE(nullptr, editor);
    // Sent past the editor, since its list can send nothing but the values of its items.
    m_kriel->SendMessageToSynth(kSet, 0, -1, -1, -1, -1, -1, SValue(0), SValue(0), SValue(0.6f));
    Block();
    editor->UpdateToMatchEffect(editor->GetEffect(), true);
    EXPECT_STREQ("OTA", Combo(*editor, 0)->GetTitleOfSelectedItem());
    Combo(*editor, 0)->SetCurrentSelection(2);
    m_synthTap.Clear();
    Event(*editor, Combo(*editor, 0), VCtrl::CtrlEvent::kCtrlValCh);
    Block();
    ASSERT_EQ(1u, SentParameters().size());
    EXPECT_FLOAT_EQ(0.6666667f, SentParameters()[0].values[2]);
}

// Goes one step beyond the cell and reads the port of the module itself. "High" is index 2 of five
// items, so it sends 2 / 4 = 0.5.
TEST_F(EffectEditorTest, ChoosingHighOnTheModulatedFilterReachesTheModulesModePort)
{
    EditorEffectEditorPanel* editor = InstallWithEditor(Effect::e_modulatedFilter, 0, 0);
    ASSERT_NE(nullptr, editor);
    VCtrl::CtrlComboBox* combo = Combo(*editor, 0);
    ASSERT_NE(nullptr, combo);
    combo->SetCurrentSelection(combo->GetIndexOfItemWithTitle("High"));
    Event(*editor, combo, VCtrl::CtrlEvent::kCtrlValCh);
    Block();
    // The module numbers its ports differently from the editor's parameters, so the parameter
    // index has to be translated before a port is asked for.
    const unsigned port = Effect::GetEffectParameterIndexFromLayerParameterIndex(Effect::e_modulatedFilter, 0);
    VDSP::VDSPPortControlIn* in = editor->GetEffect()->GetNodeAdaptor().GetParameterPort(static_cast<int>(port));
    ASSERT_NE(nullptr, in);
    EXPECT_FLOAT_EQ(0.5f, in->GetValue01());
}

struct ModelRow
{
    Effect::EEffectType type;
    int count;
    // Added to each item's even share before it is sent. It is smaller than one step of its list,
    // 0.02 against 1/23 or 1/21, so the value still falls within the same item when it is read
    // back.
    float offset;
};

TEST_F(EffectEditorTest, EveryModelledFilterAndPhaserItemReadsBackWhatItSent)
{
    const ModelRow rows[] = {{Effect::e_filter303, 24, 0.02f},    {Effect::e_filterHoover, 24, 0.02f},
                             {Effect::e_filterGrandad, 22, 0.0f}, {Effect::e_filterFatty, 4, 0.0f},
                             {Effect::e_filterGenius, 24, 0.0f},  {Effect::e_filterJapan, 22, 0.02f},
                             {Effect::e_phaser, 8, 0.0f}};
    for (const ModelRow& row : rows) {
        SCOPED_TRACE(Effect::EffectTypeToString(row.type, false).Buffer());
        DropEditors();
        EditorEffectEditorPanel* editor = InstallWithEditor(row.type, 0, 0);
        ASSERT_NE(nullptr, editor);
        VCtrl::CtrlComboBox* combo = Combo(*editor, 1);
        ASSERT_NE(nullptr, combo);
        ASSERT_EQ(row.count, combo->GetItemCount());
        // The list may show 50 lines, more than the longest one here, with 24 items, needs.
        EXPECT_EQ(50, combo->GetNumLines());
        const float step = 1.0f / static_cast<float>(row.count - 1);
        for (int k = 0; k < row.count; ++k) {
            combo->SetCurrentSelection(k);
            m_synthTap.Clear();
            Event(*editor, combo, VCtrl::CtrlEvent::kCtrlValCh);
            Block();
            ASSERT_EQ(1u, SentParameters().size()) << k;
            float expected = static_cast<float>(k) * step + row.offset;
            // The offset pushes the last item over the top: for e_filter303, item 23 gives 1 +
            // 0.02 and is sent as 1. Item 22 is at 0.9765 and stays as it is.
            if (expected >= 1.0f)
                expected = 1.0f;
            EXPECT_FLOAT_EQ(expected, SentParameters()[0].values[2]) << k;
            EXPECT_EQ(21, SentParameters()[0].ints[1]);
            combo->SetCurrentSelection(0);
            editor->UpdateToMatchEffect(editor->GetEffect(), true);
            EXPECT_EQ(k, combo->GetIndexOfSelectedItem()) << k;
        }
    }
}

TEST_F(EffectEditorTest, ModeListEdgesOfTheModelledFilters)
{
    // The lists are copied out of three editors in three slots of one engine. The casts are
    // unchecked and rely on the modelled filters' editors being mode list panels.
    EffectModeList a = static_cast<EditorEffectModeListPanel*>(InstallWithEditor(Effect::e_filter303, 0, 0))->GetModeList();
    EffectModeList b = static_cast<EditorEffectModeListPanel*>(InstallWithEditor(Effect::e_filterGenius, 0, 1))->GetModeList();
    EffectModeList d = static_cast<EditorEffectModeListPanel*>(InstallWithEditor(Effect::e_filterJapan, 0, 2))->GetModeList();
    EXPECT_EQ(1.0f, a.ValueForItem(23));
    EXPECT_EQ(1.0f, d.ValueForItem(21));
    // The same item in two lists of 24: 3/23 = 0.1304348 where there is no offset, and 0.02 more
    // where there is one.
    EXPECT_NEAR(0.1304348f, b.ValueForItem(3), 1e-7f);
    EXPECT_NEAR(0.1504348f, a.ValueForItem(3), 1e-7f);
    // A value between two items belongs to the lower one: 0.5 * 23 = 11.5 gives item 11.
    EXPECT_EQ(11, a.ItemForValue(0.5f));
    EXPECT_STREQ("H3+L1", a.items[11]);
    // Two lists of the same length can still name an item differently at the same index, so
    // neither can stand in for the other.
    EXPECT_STREQ("N2+H1 SEP", a.items[21]);
    EXPECT_STREQ("H1+N2 SEP", b.items[21]);
    EXPECT_STREQ("N+P2", d.items[7]);
    DropEditors();
    EditorEffectEditorPanel* ms20 = InstallWithEditor(Effect::e_filterFatty, 1, 0);
    // This list has four items, so 0.5 * 3 = 1.5 shows item 1.
    m_kriel->SendMessageToSynth(kSet, 1, -1, -1, -1, -1, -1, SValue(0), SValue(21), SValue(0.5f));
    Block();
    ms20->UpdateToMatchEffect(ms20->GetEffect(), false);
    EXPECT_STREQ("High Pass", Combo(*ms20, 1)->GetTitleOfSelectedItem());
}

// ---------------------------------------------------------------------------
// Tool tips

TEST_F(EffectEditorTest, ToolTipsInPhysicalUnitsAlsoUnderADecimalCommaLocale)
{
    EditorEffectEditorPanel* ring = InstallWithEditor(Effect::e_ringMod, 0, 0);
    EditorEffectEditorPanel* tin = InstallWithEditor(Effect::e_tinCanVerb, 0, 1);
    EditorEffectEditorPanel* comb = InstallWithEditor(Effect::e_combFilter, 0, 2);
    EditorEffectEditorPanel* shaper = InstallWithEditor(Effect::e_envelopeShaper, 1, 0);
    ASSERT_TRUE(ring != nullptr && tin != nullptr && comb != nullptr && shaper != nullptr);
    struct Row
    {
        EditorEffectEditorPanel* editor;
        unsigned parameter;
        float value;
        std::string expected;
    };
    const std::string a4 = KeyName(69);
    // The ring mod's ends and middle fit a span of 144 semitones: 440 Hz, key 69, lies 72 above
    // the bottom and 72 below the top. The ends are then keys -3 and 141, outside MIDI's 0 to 127,
    // and show "(--)". Moving 0.001 off the middle is 0.144 of a semitone, and the tip still reads
    // 440.00, the pitch of the nearest key.
    const std::vector<Row> rows = {
        {ring, 2, 0.5f, "Pitch: 440.00 Hz (" + a4 + ")"},
        {ring, 2, 1.0f, "Pitch: 28.16 kHz (--)"},
        {ring, 2, 0.0f, "Pitch: 6.88 Hz (--)"},
        {ring, 2, 0.5f - 1e-3f, "Pitch: 440.00 Hz (" + a4 + ")"},
        {ring, 2, 0.5f + 1e-3f, "Pitch: 440.00 Hz (" + a4 + ")"},
        {tin, 0, 0.0f, "Decay: 249 msec"},
        {tin, 0, 1.0f, "Decay: 50.00 sec"},
        {tin, 1, 0.0f, "Size: 0.07 meters"},
        {tin, 1, 1.0f, "Size: 0.98 meters"},
        {comb, 3, 0.5f, "Resonance: 050%"},
        {comb, 3, 1.0f, "Resonance: 100%"},
        {comb, 1, 1.0f, "Mode: -ve"},
        {comb, 1, 0.0f, "Mode: +ve"},
        {shaper, 0, 0.5f, "Attack: 0.00dB"},
        {shaper, 0, 1.0f, "Attack: 15.00dB"},
        {shaper, 0, 0.0f, "Attack: -15.00dB"},
        {shaper, 1, 1.0f, "Sustain: 24.00dB"},
        {shaper, 2, 1.0f, "Gain: 12.00dB"},
        {shaper, 2, 0.0f, "Gain: -12.00dB"},
        {shaper, 4, 1.0f, "Linked: On"},
    };
    // The first pass runs with the ordinary locale, the second with a decimal comma. The expected
    // texts are the same in both, so a tip that let the locale choose its separator would fail in
    // the second. Where no such locale can be set, the second pass is left out.
    for (int pass = 0; pass < 2; ++pass) {
        brontel::test::DecimalCommaLocale locale;
        if (pass == 0)
            locale.Restore();
        else if (!locale.IsActive())
            continue;
        for (const Row& row : rows)
            EXPECT_EQ(row.expected, Tip(*row.editor, row.editor->GetControl(row.parameter), row.value))
                << row.parameter << " at " << row.value << " pass " << pass;
        // The base: the module's own text of the value.
        VString module;
        // The text is asked of the module in the same pass, so both sides are made under the same
        // locale and the test fixes no wording of the module's own.
        shaper->GetEffect()->GetStringParameter(3, module, 0.25f);
        EXPECT_EQ(std::string("Sensitivity: ") + module.Buffer(), Tip(*shaper, shaper->GetControl(3), 0.25f));
        EXPECT_EQ("", Tip(*ring, ring->GetControl(1), 0.0f)) << "a combo box shows none";
    }
}

// ---------------------------------------------------------------------------
// Menus, double clicks

TEST_F(EffectEditorTest, TheMenuOffersEditOnlyForSmartKnobsAndRemovalsOfTheirModulation)
{
    EditorEffectEditorPanel* editor = InstallWithEditor(Effect::e_delay, 0, 1);
    ASSERT_NE(nullptr, editor);
    // The right click builds the shared menu anew for the control it hits. The items have to be
    // read again after each click, as is done further down.
    Event(*editor, editor->GetControl(1), VCtrl::CtrlEvent::kMouseRBU);
    std::vector<MenuItem> items = MenuItems();
    const std::string source = Engine::ModulationParameterToUserString(0).Buffer();
    ASSERT_EQ(5u, items.size());
    EXPECT_EQ("Edit value", items[0].text);
    EXPECT_TRUE(items[0].enabled);
    EXPECT_EQ("Reset control", items[1].text);
    EXPECT_EQ("Remove " + source + " modulation from FX parameter", items[3].text);
    // With source 0 there is no single depth to remove, so the item is listed but greyed. Removing
    // all modulation needs no source and stays available.
    EXPECT_FALSE(items[3].enabled) << "no source selected";
    // The item's command carries the index of the parameter, here 1.
    EXPECT_EQ(1, items[3].value);
    EXPECT_EQ("Remove all modulation from FX parameter", items[4].text);
    EXPECT_TRUE(items[4].enabled);
    for (const MenuItem& item : items) {
        EXPECT_FALSE(item.checked) << item.text;
        EXPECT_TRUE(item.path.empty()) << item.text;
    }

    editor->TransmodIndexWasSelected(3);
    Event(*editor, editor->GetControl(1), VCtrl::CtrlEvent::kMouseRBU);
    items = MenuItems();
    ASSERT_EQ(5u, items.size());
    EXPECT_TRUE(items[3].enabled);

    // The button is not a smart knob: its menu ends after two entries, with no removals, and
    // editing the value is greyed while the reset still works.
    Event(*editor, editor->GetControl(5), VCtrl::CtrlEvent::kMouseRBU); // the Sync button
    items = MenuItems();
    ASSERT_EQ(2u, items.size());
    EXPECT_FALSE(items[0].enabled);
    EXPECT_TRUE(items[1].enabled);
}

TEST_F(EffectEditorTest, RemovingModulationNamesTheSlotsOwnEngine)
{
    // A master slot and an engine slot while another drum is current.
    struct Row
    {
        int engine;
        EditorEffectEditorPanel::EGUIEffectType gui;
    };
    const Row rows[] = {{-3, EditorEffectEditorPanel::e_masterSlot}, {5, EditorEffectEditorPanel::e_engineSlot}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.engine);
        DropEditors();
        EditorEffectEditorPanel* editor = InstallWithEditor(Effect::e_delay, row.engine, 2, row.gui);
        ASSERT_NE(nullptr, editor);
        // If the slot's engine were the current one, a message that named the current engine by
        // mistake would pass too.
        ASSERT_NE(row.engine, m_kriel->GetCurrentEngineIndex());
        editor->TransmodIndexWasSelected(4);
        Event(*editor, editor->GetControl(1), VCtrl::CtrlEvent::kMouseRBU);
        m_synthTap.Clear();
        // Both removals are fired from the menu of a single right click; choosing an item leaves
        // the menu filled.
        ASSERT_TRUE(Choose("Remove all modulation from FX parameter"));
        const std::string one =
            "Remove " + std::string(Engine::ModulationParameterToUserString(4).Buffer()) + " modulation from FX parameter";
        ASSERT_TRUE(Choose(one));
        Block();
        const std::vector<SeenMessage> removes = m_synthTap.OfType(MessageType::e_removeModFromFXParameter);
        ASSERT_EQ(2u, removes.size());
        EXPECT_EQ(row.engine, removes[0].indices[0]);
        // The removal message orders its values differently from the set message: parameter,
        // source, slot. Removing all modulation gives -1 as the source, while the single removal
        // gives the selected one, 4.
        EXPECT_EQ(1, removes[0].ints[0]);
        EXPECT_EQ(-1, removes[0].ints[1]);
        EXPECT_EQ(2, removes[0].ints[2]);
        EXPECT_EQ(row.engine, removes[1].indices[0]);
        EXPECT_EQ(4, removes[1].ints[1]);
    }
}

TEST_F(EffectEditorTest, ADoubleClickResetsToTheTypesDefaultUnlessEditIsPreferred)
{
    EditorEffectEditorPanel* editor = InstallWithEditor(Effect::e_delay, 0, 0);
    ASSERT_NE(nullptr, editor);
    float defaults[6] = {};
    editor->GetEffect()->GetDefaultParametersForEffect(defaults);
    // Both parameters are moved off their defaults by message, not through the editor, so the
    // resets below have something to change.
    m_kriel->SendMessageToSynth(kSet, 0, -1, -1, -1, -1, -1, SValue(0), SValue(21), SValue(0.99f));
    m_kriel->SendMessageToSynth(kSet, 0, -1, -1, -1, -1, -1, SValue(0), SValue(5 * 21), SValue(1.0f));
    Block();
    ASSERT_NE(defaults[1], 0.99f);
    Options::WriteString(VString(OptionKeys::kOptionKeyDoubleClickMode), VString("Reset"));
    m_synthTap.Clear();
    Event(*editor, editor->GetControl(1), VCtrl::CtrlEvent::kMouseLDC);
    Block();
    ASSERT_EQ(1u, SentParameters().size());
    EXPECT_EQ(21, SentParameters()[0].ints[1]);
    // The default must show up in three places: in the message, in the effect's cell and on the
    // knob itself. A reset that only told the synth would leave the knob at its old position.
    EXPECT_FLOAT_EQ(defaults[1], SentParameters()[0].values[2]);
    EXPECT_FLOAT_EQ(defaults[1], Cell(0, 0, 1));
    EXPECT_FLOAT_EQ(defaults[1], editor->GetControl(1)->FloatValue());

    Options::WriteString(VString(OptionKeys::kOptionKeyDoubleClickMode), VString("Edit"));
    m_synthTap.Clear();
    // This double click must send nothing: the tap was cleared just before, and the single message
    // counted further down belongs to the button.
    Event(*editor, editor->GetControl(1), VCtrl::CtrlEvent::kMouseLDC);
    EXPECT_EQ(editor->GetControl(1), editor->GetFieldEditorTarget()) << "a smart knob opens the field";
    // Closes the field without committing, so that the empty target checked later shows that the
    // button's double click opened none.
    Event(*editor, editor->GetFieldEditor(), VCtrl::CtrlEvent::kLostFocus);
    Event(*editor, editor->GetControl(5), VCtrl::CtrlEvent::kMouseLDC);
    Block();
    EXPECT_EQ(nullptr, editor->GetFieldEditorTarget());
    ASSERT_EQ(1u, SentParameters().size()) << "the button still resets";
    EXPECT_EQ(5 * 21, SentParameters()[0].ints[1]);
    EXPECT_FLOAT_EQ(defaults[5], SentParameters()[0].values[2]);
    Options::WriteString(VString(OptionKeys::kOptionKeyDoubleClickMode), VString(""));
}

// The flash request goes to the editor's side, not to the synth, so it is read from the editor's
// recorder after a pass. It carries the slot and then the parameter. Slot 2 and parameter 3
// differ, which would show the two if they were swapped.
TEST_F(EffectEditorTest, EnteringASmartKnobFlashesItsSources)
{
    EditorEffectEditorPanel* editor = InstallWithEditor(Effect::e_delay, 0, 2);
    ASSERT_NE(nullptr, editor);
    m_editorRecorder.Clear();
    Event(*editor, editor->GetControl(3), VCtrl::CtrlEvent::kMouseEnter);
    Event(*editor, editor->GetControl(5), VCtrl::CtrlEvent::kMouseEnter); // a button: nothing
    Pass();
    const std::vector<SeenMessage> flashes = m_editorRecorder.OfType(MessageType::e_updateFlashTransmod);
    ASSERT_EQ(1u, flashes.size());
    EXPECT_EQ(2, flashes[0].ints[0]);
    EXPECT_EQ(3, flashes[0].ints[1]);
}

// ---------------------------------------------------------------------------
// Undo

TEST_F(EffectEditorTest, APressRecordsOneStepWithTheValueBeforeAndUndoRestoresIt)
{
    EditorEffectEditorPanel* editor = InstallWithEditor(Effect::e_delay, 0, 1);
    ASSERT_NE(nullptr, editor);
    IUndoManager* undo = m_kriel->GetUndoManager();
    undo->DoForceClear();
    const float before = Cell(0, 1, 1);
    auto* knob = dynamic_cast<SmartKnob*>(editor->GetControl(1));
    // The knob's press: its part first, then the plain press with part 0.
    Event(*editor, knob, VCtrl::CtrlEvent::kMouseLBD, ISmartControl::ePrimary);
    Event(*editor, knob, VCtrl::CtrlEvent::kMouseLBD, 0);
    // Two press events arrive for one press of the knob, and just the one with a part may record;
    // otherwise each drag would need two undos.
    ASSERT_EQ(1, undo->GetNumUndoSteps());
    // The text counts from one where the indices count from zero: engine 0 is "Synth 1" and slot 1
    // is "FX 2".
    EXPECT_STREQ("Synth 1 Delay FX 2\n Feedback", undo->GetUndoDescription(0).Buffer());
    knob->SetSmartValue(ISmartControl::ePrimary, 0.9f);
    Event(*editor, knob, VCtrl::CtrlEvent::kCtrlValCh, ISmartControl::ePrimary);
    Block();
    ASSERT_FLOAT_EQ(0.9f, Cell(0, 1, 1));
    undo->DoUndo();
    // The restored value has to travel to the synth before the cell can show it, hence the blocks
    // between the undo and the check.
    Settle();
    EXPECT_FLOAT_EQ(before, Cell(0, 1, 1));
    EXPECT_EQ(1, undo->GetNumRedoSteps());
    undo->DoRedo();
    Settle();
    EXPECT_FLOAT_EQ(0.9f, Cell(0, 1, 1)) << "the redo step captured the value at undo time";
}

// With the secondary part, the step must hold the depth of the source selected at the press, not
// the knob's main value. Depths can be negative: the drag goes from 0.3 to -0.5, and the undo
// brings 0.3 back into source 7's cell.
TEST_F(EffectEditorTest, ADepthDragRecordsTheSelectedSourcesDepth)
{
    EditorEffectEditorPanel* editor = InstallWithEditor(Effect::e_delay, 0, 1);
    ASSERT_NE(nullptr, editor);
    IUndoManager* undo = m_kriel->GetUndoManager();
    // Gives source 7 a depth to start from, at index 21 + 7 = 28. The undo list is cleared
    // afterwards, so the count below starts from nothing.
    m_kriel->SendMessageToSynth(kSet, 0, -1, -1, -1, -1, -1, SValue(1), SValue(21 + 7), SValue(0.3f));
    Block();
    undo->DoForceClear();
    editor->TransmodIndexWasSelected(7);
    auto* knob = dynamic_cast<SmartKnob*>(editor->GetControl(1));
    Event(*editor, knob, VCtrl::CtrlEvent::kMouseLBD, ISmartControl::eSecondary);
    Event(*editor, knob, VCtrl::CtrlEvent::kMouseLBD, 0);
    ASSERT_EQ(1, undo->GetNumUndoSteps());
    knob->SetSmartValue(ISmartControl::eSecondary, -0.5f);
    Event(*editor, knob, VCtrl::CtrlEvent::kCtrlValCh, ISmartControl::eSecondary);
    Block();
    ASSERT_FLOAT_EQ(-0.5f, Cell(0, 1, 1, 7));
    undo->DoUndo();
    Settle();
    EXPECT_FLOAT_EQ(0.3f, Cell(0, 1, 1, 7));
}

// A combo box is given no press event here, so its change has to do both jobs. The step must be
// taken first: once the message is handled the cell holds the new value, and the undo would
// restore that instead of the old one.
TEST_F(EffectEditorTest, AComboChoiceRecordsItsStepBeforeItsMessage)
{
    EditorEffectEditorPanel* editor = InstallWithEditor(Effect::e_distortion, 0, 0);
    ASSERT_NE(nullptr, editor);
    IUndoManager* undo = m_kriel->GetUndoManager();
    undo->DoForceClear();
    const float before = Cell(0, 0, 0);
    VCtrl::CtrlComboBox* combo = Combo(*editor, 0);
    // Picks the end of the list farther from the stored value, which is sent as 1 or 0, so the
    // choice is sure to change the cell whatever the default is.
    combo->SetCurrentSelection(before < 0.5f ? 3 : 0);
    Event(*editor, combo, VCtrl::CtrlEvent::kCtrlValCh);
    Block();
    ASSERT_EQ(1, undo->GetNumUndoSteps());
    ASSERT_NE(before, Cell(0, 0, 0));
    undo->DoUndo();
    Settle();
    EXPECT_FLOAT_EQ(before, Cell(0, 0, 0));
}

// ---------------------------------------------------------------------------
// Learn

TEST_F(EffectEditorTest, TheBindingNamesTheSlotParameterAndSelectedSource)
{
    EditorEffectEditorPanel* editor = InstallWithEditor(Effect::e_delay, 0, 1);
    ASSERT_NE(nullptr, editor);
    // Source 0 means the parameter itself and leaves its name plain; another source is added in
    // brackets and moves the index from 21 to 21 + 3 = 24. The path and the range of 0 to 1 are
    // the same for both.
    for (int source : {0, 3}) {
        SCOPED_TRACE(source);
        editor->TransmodIndexWasSelected(source);
        VObjectRef<Binding> binding;
        editor->GetBindingForControl(editor->GetControl(1), binding);
        ASSERT_NE(nullptr, binding.Get());
        EXPECT_STREQ("Synth 1 | Delay | FX 2\n", binding->GetPath().GetString());
        const std::string name =
            source == 0 ? "Feedback"
                        : "Feedback (" + std::string(Engine::ModulationParameterToUserString(3).Buffer()) + ")";
        EXPECT_EQ(name, binding->GetName().GetString());
        EXPECT_EQ(Binding::e_continuous, binding->GetType());
        EXPECT_EQ(0.0f, binding->GetMin());
        EXPECT_EQ(1.0f, binding->GetMax());
        const Message* prototype = binding->GetMessagePrototype();
        ASSERT_NE(nullptr, prototype);
        EXPECT_EQ(MessageType::e_setFXParameter, prototype->GetMessageType());
        EXPECT_EQ(0, prototype->GetEngineIndex());
        EXPECT_EQ(1, prototype->GetValue0().ValueAsInt());
        EXPECT_EQ(21 + source, prototype->GetValue1().ValueAsInt());
    }
}

TEST_F(EffectEditorTest, EveryConnectedControlIsLearnableUntilTheEditorGoes)
{
    RootControl* root = EditorOf(m_kriel) != nullptr ? EditorOf(m_kriel)->GetRoot() : nullptr;
    ASSERT_NE(nullptr, root);
    EditorEffectEditorPanel* editor = InstallWithEditor(Effect::e_delay, 0, 1);
    ASSERT_NE(nullptr, editor);
    // These references keep the controls alive after the editor has gone, so the last loop can
    // still ask about them and no new control can turn up at one of their addresses.
    std::vector<VObjectRef<VCtrl::Ctrl>> controls;
    for (unsigned i = 0; i < editor->GetNumControls(); ++i) {
        controls.emplace_back(editor->GetControl(i));
        EXPECT_TRUE(root->IsLearnable(editor->GetControl(i))) << i;
    }
    // Tells two failures apart: a control that is registered without a binding gives an empty
    // string, and one that is missing from the list gives "not registered".
    auto bindingName = [&](const VCtrl::Ctrl* control) {
        for (const RootControl::SLearnableControls& entry : root->GetLearnableControls())
            if (entry.ctrl.Get() == control)
                return entry.binding.Get() != nullptr ? std::string(entry.binding->GetName().GetString()) : "";
        return std::string("not registered");
    };
    EXPECT_EQ("Feedback", bindingName(editor->GetControl(1)));
    // A new source: the registered bindings follow it.
    editor->TransmodIndexWasSelected(3);
    // Reads the binding held by the root, not one freshly made. Selecting a source has to renew
    // what is registered, or a controller learnt afterwards would move the parameter instead of
    // the depth.
    const std::string name = bindingName(editor->GetControl(1));
    EXPECT_EQ("Feedback (" + std::string(Engine::ModulationParameterToUserString(3).Buffer()) + ")", name);
    VObjectRef<Binding> binding;
    editor->GetBindingForControl(editor->GetControl(1), binding);
    EXPECT_EQ(1 * 21 + 3, binding->GetMessagePrototype()->GetValue1().ValueAsInt());
    DropEditors();
    for (const VObjectRef<VCtrl::Ctrl>& control : controls)
        EXPECT_FALSE(root->IsLearnable(control.Get()));
}

// ---------------------------------------------------------------------------
// Live positions

TEST_F(EffectEditorTest, AMasterSlotShowsThePortsPositionAndAnIdleEngineSlotItsOwnValue)
{
    EditorEffectEditorPanel* master =
        InstallWithEditor(Effect::e_delay, -3, 0, EditorEffectEditorPanel::e_masterSlot);
    EditorEffectEditorPanel* engine = InstallWithEditor(Effect::e_delay, 0, 0);
    ASSERT_TRUE(master != nullptr && engine != nullptr);
    // The ticks update knobs that are visible; the end of this test shows that a hidden host stops
    // them.
    m_host->SetVisible(true);
    auto* masterKnob = dynamic_cast<SmartKnob*>(master->GetControl(1));
    auto* engineKnob = dynamic_cast<SmartKnob*>(engine->GetControl(1));
    masterKnob->SetSmartValue(ISmartControl::ePrimary, 0.123f);
    engineKnob->SetSmartValue(ISmartControl::ePrimary, 0.456f);
    // -1 marks both knobs, so a tick that did nothing cannot pass for one that wrote the right
    // position.
    masterKnob->SetModulationPosition(-1.0f);
    engineKnob->SetModulationPosition(-1.0f);
    master->ATC_Tick();
    engine->ATC_Tick();
    const unsigned port = Effect::GetEffectParameterIndexFromLayerParameterIndex(Effect::e_delay, 1);
    // The master knob shows 0.123, but its position must come from the module's port. No voice is
    // playing on engine 0, so that knob's position falls back to its own value, 0.456.
    EXPECT_FLOAT_EQ(master->GetEffect()->GetNodeAdaptor().GetParameterPort(static_cast<int>(port))->GetValue01(),
                    masterKnob->GetModulationPosition());
    EXPECT_FLOAT_EQ(0.456f, engineKnob->GetModulationPosition());
    // Hidden: nothing.
    m_host->SetVisible(false);
    engineKnob->SetModulationPosition(0.77f);
    engine->ATC_Tick();
    EXPECT_FLOAT_EQ(0.77f, engineKnob->GetModulationPosition());
}

// Here the tick comes from Pass() and not from a direct call, which shows that the editor is
// signed up with the timer. The passes after DropEditors() would reach a destroyed editor if it
// had not signed off.
TEST_F(EffectEditorTest, TheGuiTimerTicksEveryEditorUntilItGoes)
{
    EditorEffectEditorPanel* editor = InstallWithEditor(Effect::e_delay, 0, 0);
    ASSERT_NE(nullptr, editor);
    m_host->SetVisible(true);
    auto* knob = dynamic_cast<SmartKnob*>(editor->GetControl(1));
    ASSERT_NE(nullptr, knob);
    knob->SetSmartValue(ISmartControl::ePrimary, 0.456f);
    knob->SetModulationPosition(-1.0f);
    Pass();
    EXPECT_FLOAT_EQ(0.456f, knob->GetModulationPosition()) << "a pass of the timer ticked the editor";
    // Gone: the passes go on without it.
    DropEditors();
    Passes(3);
}

TEST_F(EffectEditorTest, WhileAVoicePlaysOnTheCurrentEngineEachSmartKnobFollowsItsPort)
{
    EditorEffectEditorPanel* editor = InstallWithEditor(Effect::e_delay, 0, 0);
    ASSERT_NE(nullptr, editor);
    ASSERT_EQ(0, m_kriel->GetCurrentEngineIndex());
    m_host->SetVisible(true);
    // The note stays held until the end of the test. Position follows the ports while a voice
    // sounds on the current engine, so both conditions are asserted before anything is compared.
    Block(44100 / 8, {Midi(0, 0x90, 36, 110)});
    ASSERT_TRUE(m_kriel->IsVoicePlayingOnEngine(0));
    std::vector<SmartKnob*> knobs;
    for (unsigned i = 0; i < editor->GetNumControls(); ++i)
        if (auto* knob = dynamic_cast<SmartKnob*>(editor->GetControl(i))) {
            // A shown value no port holds.
            knob->SetSmartValue(ISmartControl::ePrimary, 0.456f);
            knob->SetModulationPosition(-1.0f);
            knobs.push_back(knob);
        }
    // Delay has six parameters, and the last is the Sync button. The five knobs are therefore
    // parameters 0 to 4, and a knob's place in the list is its parameter index in the loop below.
    ASSERT_EQ(5u, knobs.size());
    editor->ATC_Tick();
    for (unsigned i = 0; i < knobs.size(); ++i) {
        const unsigned port = Effect::GetEffectParameterIndexFromLayerParameterIndex(Effect::e_delay, i);
        const float live = editor->GetEffect()->GetNodeAdaptor().GetParameterPort(static_cast<int>(port))->GetValue01();
        // If a port happened to hold 0.456, a knob that fell back to its own value would look as
        // if it followed the port.
        EXPECT_NE(0.456f, live) << i;
        EXPECT_FLOAT_EQ(live, knobs[i]->GetModulationPosition()) << i;
    }
    Block(256, {Midi(0, 0x80, 36, 0)});
}

} // namespace

} // namespace EffectEditorTests_
