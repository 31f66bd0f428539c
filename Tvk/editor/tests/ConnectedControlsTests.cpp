// Every control the editor's panels connect by name (and, where the code
// picks a button by its number, by id) is in the shipped skin it is read
// from, with a class the code accepts: one table over the whole editor, read
// against each skin built with the product's classes.

#include "EditorResourcesFixture.h"

#include "editor/EditorEngineMixerChannel.h"
#include "editor/EditorEngineSelector.h"
#include "editor/EditorMixerMasterChannel.h"
#include "editor/HostParamPanel.h"
#include "editor/MIDIMapPanel.h"
#include "editor/MasterControlsPanel.h"
#include "editor/Styles.h"
#include "editor/TabbedPanel.h"
#include "editor/TempoBoxes.h"
#include "editor/Transport.h"
#include "editor/UtilityControlsPanel.h"
#include "effect_editors/EditorEffectChainPanel.h"
#include "effect_editors/EditorEffectPanel.h"
#include "effect_editors/EditorEffectPanelScrollbar.h"
#include "editor/SmartKnob.h"
#include "effects/Effect.h"
#include "effects/PresetPicker.h"
#include "pattern_editor/EditorPatternEditor.h"
#include "pattern_editor/EditorPatternEditorGlobalPanel.h"
#include "pattern_editor/EditorPatternEditorGraph.h"
#include "pattern_editor/EditorPatternEditorPanel.h"
#include "pattern_editor/EditorPatternEditorTrack.h"
#include "pattern_editor/EditorPatternTrackControls.h"
#include "pattern_editor/GraphEditor.h"
#include "pattern_editor/GraphGlobalPanel.h"
#include "pattern_editor/GraphSidebar.h"
#include "pattern_editor/PatternSelector.h"
#include "pattern_editor/PatternSelectors.h"
#include "pattern_editor/SwingPanel.h"
#include "synth_editor/EasyEditor.h"
#include "synth_editor/EasyEditorPanel.h"
#include "synth_editor/SynthEditor.h"
#include "synth_editor/TransmodPanel.h"

#include "ScriptedDialogs.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlKnob.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlMeter.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlPlot.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlSlider.h"
#include "VCtrl/CtrlTableView.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/CtrlValueBox.h"

#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ConnectedControlsTests_ {

namespace {

using ClassOf = VClass* (*)();

// A control the code connects: by name anywhere in the skin, or, with an id,
// the child of that id inside the control of that name.
struct ConnectedControl
{
    // Path below the resource folder, with forward slashes. It is also the key by which rows are
    // grouped, so two spellings of one file would be loaded as two skins.
    std::string skin;
    std::string name;
    // A function and not the class itself: filling the table only takes addresses, and the class
    // is asked for when the row is checked.
    ClassOf expected;
    // Any negative number means a lookup by name alone, as ids count from 0. The default lets most
    // rows below leave the fourth entry out.
    int id = -1;
};

// For rows that only ask whether the control is there. The check accepts derived classes, so the
// base class lets all controls through.
VClass* AnyControl()
{
    return VCtrl::Ctrl::TheClass();
}

// Appends count rows whose names end in consecutive numbers starting at first: "Control", 1, 3
// gives Control1, Control2 and Control3. A count of 0 adds nothing. The numbers have no leading
// zeros, so the skins must spell them the same way.
void AddNumbered(std::vector<ConnectedControl>& rows, const std::string& skin, const std::string& prefix, int first,
                 int count, ClassOf expected)
{
    for (int i = first; i < first + count; ++i)
        rows.push_back({skin, prefix + std::to_string(i), expected});
}

// Appends one row for each id from 0 to count - 1, all with the group's name. A count of 3 asks
// for the ids 0, 1 and 2. If the group itself is absent, each of these rows reports that on its
// own.
void AddIds(std::vector<ConnectedControl>& rows, const std::string& skin, const std::string& group, int count,
            ClassOf expected)
{
    for (int id = 0; id < count; ++id)
        rows.push_back({skin, group, expected, id});
}

// Builds the whole table in steps: rows written out by hand, buttons by id, numbered controls, the
// synth page's own list and the effect editors. The counts of most repeated controls come from the
// constants of the panels, so raising such a constant makes the test ask the skins for the
// additional controls. Rows of one skin may be added in different steps, since Faults groups them
// again.
std::vector<ConnectedControl> ConnectedControls()
{
    using namespace VCtrl;
    // These rows are kept by hand. A control that a panel newly connects is not checked until it
    // has a row here, and a name changed in a panel has to be changed here as well. The class is
    // the least the code accepts, so a skin may use a derived one.
    std::vector<ConnectedControl> rows = {
        // The editor's own, among the root skin's controls.
        {"RootSkin.skin", "MainTabs", &TabbedPanel::TheClass},
        {"RootSkin.skin", "MainTabButtons", &CtrlButtonGroup::TheClass},
        {"RootSkin.skin", "GlobalTabs", &TabbedPanel::TheClass},
        {"RootSkin.skin", "GlobalTabButtons", &CtrlButtonGroup::TheClass},
        {"RootSkin.skin", "FXPanel", &EditorEffectChainPanel::TheClass},
        {"RootSkin.skin", "MixerChannel", &EditorEngineMixerChannel::TheClass},
        {"RootSkin.skin", "MasterChannel", &EditorMixerMasterChannel::TheClass},
        {"RootSkin.skin", "Selector", &EditorEngineSelector::TheClass},
        {"RootSkin.skin", "Transport", &Transport::TheClass},
        {"RootSkin.skin", "MasterControls", &MasterControlsPanel::TheClass},
        {"RootSkin.skin", "UtilityControls", &UtilityControlsPanel::TheClass},
        {"RootSkin.skin", "PresetPicker", &PresetPicker::TheClass},
        {"RootSkin.skin", "KitPicker", &PresetPicker::TheClass},
        {"RootSkin.skin", "DrumPicker", &PresetPicker::TheClass},
        // The transport, the header's panels and the engine selector.
        {"Transport/Transport.skin", "PlayButton", &CtrlButton::TheClass},
        {"Transport/Transport.skin", "RecButton", &CtrlButton::TheClass},
        {"Transport/Transport.skin", "MetroButton", &CtrlButton::TheClass},
        {"Transport/Transport.skin", "UndoButton", &CtrlButton::TheClass},
        {"Transport/Transport.skin", "RedoButton", &CtrlButton::TheClass},
        {"Transport/Transport.skin", "MetroVol", &CtrlKnob::TheClass},
        {"Transport/Transport.skin", "UndoHistory", &CtrlButton::TheClass},
        {"Transport/Transport.skin", "RedoHistory", &CtrlButton::TheClass},
        {"Transport/Transport.skin", "PanicButton", &CtrlButton::TheClass},
        {"Transport/Transport.skin", "LearnButton", &CtrlButton::TheClass},
        {"Transport/Transport.skin", "FollowButton", &CtrlButton::TheClass},
        {"Global/MasterControls.skin", "MasterVULeft", &CtrlLevelStrip::TheClass},
        {"Global/MasterControls.skin", "MasterVURight", &CtrlLevelStrip::TheClass},
        {"Global/MasterControls.skin", "BPMTextBox", &TempoBox::TheClass},
        {"Global/MasterControls.skin", "MIDIIndi", &CtrlButton::TheClass},
        {"Global/MasterControls.skin", "VoiceIndi", &CtrlButton::TheClass},
        {"Global/MasterControls.skin", "TapBox", &TapTempoBox::TheClass},
        {"Global/UtilityControls.skin", "KrielButton", &CtrlButton::TheClass},
        {"Global/OptionsPanel.skin", "ConfirmButton", &CtrlButton::TheClass},
        {"Global/OptionsPanel.skin", "DocumentsPath", &CtrlTextBox::TheClass},
        {"Global/OptionsPanel.skin", "UndoStages", &CtrlTextBox::TheClass},
        {"Global/OptionsPanel.skin", "BrowseButton", &CtrlButton::TheClass},
        {"Global/OptionsPanel.skin", "ResetPathButton", &CtrlButton::TheClass},
        {"Global/OptionsPanel.skin", "MIDIModeGroup", &CtrlButtonGroup::TheClass},
        {"Global/OptionsPanel.skin", "MetroType", &CtrlComboBox::TheClass},
        {"Global/OptionsPanel.skin", "ShadingMode", &CtrlComboBox::TheClass},
        {"Global/OptionsPanel.skin", "ActiveSensingButton", &CtrlButton::TheClass},
        {"Global/OptionsPanel.skin", "DoubleClick", &CtrlComboBox::TheClass},
        {"About/AboutPanel.skin", "VersionLabel", &CtrlLabel::TheClass},
        {"About/AboutPanel.skin", "DateLabel", &CtrlLabel::TheClass},
        {"About/AboutPanel.skin", "AboutView", &CtrlPanel::TheClass},
        {"Engines/EngineSelector.skin", "SynthButtons", &CtrlButtonGroup::TheClass},
        // The mixer strips.
        {"Synth/EngineMixer.skin", "GainSlider", &AnyControl},
        {"Synth/EngineMixer.skin", "MuteButton", &CtrlButton::TheClass},
        {"Synth/EngineMixer.skin", "SoloButton", &CtrlButton::TheClass},
        {"Synth/EngineMixer.skin", "AuditionButton", &CtrlButton::TheClass},
        {"Synth/EngineMixer.skin", "VUMeterLeft", &CtrlLevelStrip::TheClass},
        {"Synth/EngineMixer.skin", "VUMeterRight", &CtrlLevelStrip::TheClass},
        {"Synth/EngineMixer.skin", "PanKnob", &AnyControl},
        {"Synth/EngineMixer.skin", "FieldEditor", &CtrlTextBox::TheClass},
        {"Synth/MasterMixer.skin", "GainSlider", &AnyControl},
        {"Synth/MasterMixer.skin", "VUMeterLeft", &CtrlLevelStrip::TheClass},
        {"Synth/MasterMixer.skin", "VUMeterRight", &CtrlLevelStrip::TheClass},
        {"Synth/EasyMasterMixer.skin", "GainSlider", &AnyControl},
        {"Synth/EasyMasterMixer.skin", "VUMeterLeft", &CtrlLevelStrip::TheClass},
        {"Synth/EasyMasterMixer.skin", "VUMeterRight", &CtrlLevelStrip::TheClass},
        {"Synth/EasyMasterMixer.skin", "ClickPanel", &AnyControl},
        // The overview page and its drum strips.
        {"Synth/EasyPanel.skin", "MasterChannel", &EasyMasterMixerChannel::TheClass},
        {"Synth/EasyControlPanel.skin", "Level", &CtrlSlider::TheClass},
        {"Synth/EasyControlPanel.skin", "Name", &CtrlTextBox::TheClass},
        {"Synth/EasyControlPanel.skin", "MuteButton", &CtrlButton::TheClass},
        {"Synth/EasyControlPanel.skin", "SoloButton", &CtrlButton::TheClass},
        {"Synth/EasyControlPanel.skin", "PresetPicker", &PresetPicker::TheClass},
        {"Synth/EasyControlPanel.skin", "AuditionButton", &CtrlButton::TheClass},
        {"Synth/EasyControlPanel.skin", "PanKnob", &AnyControl},
        {"Synth/EasyControlPanel.skin", "Output", &CtrlComboBox::TheClass},
        {"Synth/EasyControlPanel.skin", "VUMeterLeft", &CtrlLevelStrip::TheClass},
        {"Synth/EasyControlPanel.skin", "VUMeterRight", &CtrlLevelStrip::TheClass},
        {"Synth/EasyControlPanel.skin", "FieldEditor", &CtrlTextBox::TheClass},
        {"Synth/EasyControlPanel.skin", "ClickPanel", &AnyControl},
        // The synth page's set-up panel and source buttons.
        {"Synth/SettingsPanel.skin", "Choke", &CtrlComboBox::TheClass},
        {"Synth/SettingsPanel.skin", "Link", &CtrlComboBox::TheClass},
        {"Synth/SettingsPanel.skin", "Output", &CtrlComboBox::TheClass},
        {"Synth/SettingsPanel.skin", "ChokeSelf", &CtrlButton::TheClass},
        {"Synth/SettingsPanel.skin", "Retrigger0", &CtrlButton::TheClass},
        {"Synth/SettingsPanel.skin", "Retrigger1", &CtrlButton::TheClass},
        {"Synth/SettingsPanel.skin", "EngineNumBox", &CtrlValueBox::TheClass},
        {"Synth/SettingsPanel.skin", "EngineDenomBox", &CtrlValueBox::TheClass},
        {"Synth/Transmod.skin", "TransmodButtons", &CtrlButtonGroup::TheClass},
        // The effect chain and its slots.
        {"Effects/EffectChainFX.skin", "FX1Panel", &EditorEffectPanel::TheClass},
        {"Effects/EffectChainFX.skin", "FX2Panel", &EditorEffectPanel::TheClass},
        {"Effects/EffectChainFX.skin", "FX3Panel", &EditorEffectPanel::TheClass},
        {"Effects/EffectChain.skin", "ScrollBar", &EditorEffectPanelScrollbar::TheClass},
        {"Effects/EffectChain.skin", "PresetCombo", &CtrlButton::TheClass},
        {"Effects/EffectChain.skin", "PresetPrev", &CtrlButton::TheClass},
        {"Effects/EffectChain.skin", "PresetNext", &CtrlButton::TheClass},
        {"Effects/EffectChain.skin", "ActiveButton", &CtrlButton::TheClass},
        {"Effects/EffectChain.skin", "MixKnob", &AnyControl},
        {"Effects/EffectChain.skin", "ModeGroup", &CtrlButtonGroup::TheClass},
        {"Effects/EffectPanel.skin", "EffectTypeCombo", &CtrlButton::TheClass},
        {"Effects/EffectPanel.skin", "PresetCombo", &CtrlButton::TheClass},
        {"Effects/EffectPanel.skin", "MixKnob", &SmartKnob::TheClass},
        {"Effects/EffectPanel.skin", "OutputKnob", &AnyControl},
        {"Effects/EffectPanel.skin", "ActiveButton", &CtrlButton::TheClass},
        {"Effects/EffectPanel.skin", "EffectPanel", &CtrlPanel::TheClass},
        {"Effects/EffectPanel.skin", "SetupPanel", &CtrlPanel::TheClass},
        {"Effects/EffectPanel.skin", "NextPresetButton", &CtrlButton::TheClass},
        {"Effects/EffectPanel.skin", "LastPresetButton", &CtrlButton::TheClass},
        {"Effects/EffectPanel.skin", "NameLabel", &CtrlLabel::TheClass},
        {"Effects/EffectPanel.skin", "FieldEditor", &CtrlTextBox::TheClass},
        {"Effects/EffectPanel.skin", "Label1", &CtrlLabel::TheClass},
        {"Effects/EffectPanel.skin", "Label2", &CtrlLabel::TheClass},
        {"Effects/ChanComp.skin", "DasMeter", &CtrlMeter::TheClass},
        {"Effects/BusComp.skin", "DasMeter", &CtrlMeter::TheClass},
        {"Effects/Filter.skin", "Plot", &CtrlPlot::TheClass},
        {"Effects/ParaEQ.skin", "Plot", &CtrlPlot::TheClass},
        {"Effects/DJEQ.skin", "Plot", &CtrlPlot::TheClass},
        {"Effects/VariEQ.skin", "Plot", &CtrlPlot::TheClass},
        {"Effects/VariEQ.skin", "GainLabel", &CtrlLabel::TheClass},
        // The mapping page.
        {"Automation/MappingPanel.skin", "MapPanel", &MIDIMapPanel::TheClass},
        {"Automation/MappingPanel.skin", "HostPanel", &HostParamPanel::TheClass},
        {"Automation/MappingPanel.skin", "LoadButton", &CtrlButton::TheClass},
        {"Automation/MappingPanel.skin", "SaveButton", &CtrlButton::TheClass},
        {"Automation/AutoMapPanel.skin", "TableView", &CtrlTableView::TheClass},
        {"Automation/AutoMapPanel.skin", "Lock", &CtrlButton::TheClass},
        {"Automation/AutoMapPanel.skin", "Clear", &CtrlButton::TheClass},
        {"Automation/AutoMapPanel.skin", "SendNotesButton", &CtrlButton::TheClass},
        {"Automation/AutoMapPanel.skin", "SendCCButton", &CtrlButton::TheClass},
        {"Automation/AutoMapPanel.skin", "Select", &CtrlButton::TheClass},
        // The pattern page.
        {"Pattern Editor/PatternEditor.skin", "PatternSelectors", &PatternSelectors::TheClass},
        {"Pattern Editor/PatternEditor.skin", "SwingPanel", &SwingPanel::TheClass},
        {"Pattern Editor/PatternEditor.skin", "GlobalPanel", &EditorPatternEditorGlobalPanel::TheClass},
        {"Pattern Editor/PatternEditor.skin", "PatternPanel", &EditorPatternEditorPanel::TheClass},
        {"Pattern Editor/SwingPanel.skin", "SwingDepth", &CtrlKnob::TheClass},
        {"Pattern Editor/SwingPanel.skin", "SwingType", &CtrlComboBox::TheClass},
        {"Pattern Editor/TrackControls.skin", "SelectArea", &CtrlLabel::TheClass},
        {"Pattern Editor/TrackControls.skin", "MuteButton", &CtrlButton::TheClass},
        {"Pattern Editor/TrackControls.skin", "SoloButton", &CtrlButton::TheClass},
        {"Pattern Editor/GlobalControls.skin", "PatternNameBox", &CtrlTextBox::TheClass},
        {"Pattern Editor/GlobalControls.skin", "StepLengthCombo", &CtrlComboBox::TheClass},
        {"Pattern Editor/GlobalControls.skin", "InsertButton", &CtrlButton::TheClass},
        {"Pattern Editor/GlobalControls.skin", "RestartButton", &CtrlButton::TheClass},
        {"Pattern Editor/GlobalControls.skin", "GateButton", &CtrlButton::TheClass},
        {"Pattern Editor/GlobalControls.skin", "NudgeBack", &CtrlButton::TheClass},
        {"Pattern Editor/GlobalControls.skin", "NudgeNext", &CtrlButton::TheClass},
        {"Pattern Editor/GlobalControls.skin", "DragEditButton", &CtrlComboBox::TheClass},
        // The graph page.
        {"Pattern Editor/GraphEditor.skin", "Graph", &EditorPatternEditorGraph::TheClass},
        {"Pattern Editor/GraphEditor.skin", "GraphSidebar", &GraphSidebar::TheClass},
        {"Pattern Editor/GraphEditor.skin", "GraphSelection", &CtrlButtonGroup::TheClass},
        {"Pattern Editor/GraphEditor.skin", "PatternSelectors", &PatternSelectors::TheClass},
        {"Pattern Editor/GraphEditor.skin", "PatternPanel", &EditorPatternEditorPanel::TheClass},
        {"Pattern Editor/GraphEditor.skin", "GlobalControls", &GraphGlobalPanel::TheClass},
        {"Pattern Editor/GraphEditor.skin", "GraphBackground", &AnyControl},
        {"Pattern Editor/AutomationControls.skin", "ScaleKnob", &TimedKnob::TheClass},
        {"Pattern Editor/AutomationControls.skin", "CompKnob", &TimedKnob::TheClass},
        {"Pattern Editor/AutomationControls.skin", "RandKnob", &TimedKnob::TheClass},
        {"Pattern Editor/AutomationControls.skin", "SlewAmt", &CtrlKnob::TheClass},
        {"Pattern Editor/GlobalGraphControls.skin", "x2", &CtrlButton::TheClass},
        {"Pattern Editor/GlobalGraphControls.skin", "Div2", &CtrlButton::TheClass},
        {"Pattern Editor/GlobalGraphControls.skin", "Clearbutton", &CtrlButton::TheClass},
        {"Pattern Editor/GlobalGraphControls.skin", "Reverse", &CtrlButton::TheClass},
        {"Pattern Editor/GlobalGraphControls.skin", "Invert", &CtrlButton::TheClass},
        {"Pattern Editor/GlobalGraphControls.skin", "InsertButton", &CtrlButton::TheClass},
        {"Pattern Editor/GlobalGraphControls.skin", "StepLengthCombo", &CtrlComboBox::TheClass},
        {"Pattern Editor/GlobalGraphControls.skin", "NumSteps", &CtrlValueBox::TheClass},
    };
    // The tab buttons and source buttons are picked by their ids.
    AddIds(rows, "RootSkin.skin", "MainTabButtons", 3, &CtrlButton::TheClass);
    // The ids 0 and 1. The group has a row of its own in the list above, where its class is
    // checked; these rows look at the buttons inside it.
    AddIds(rows, "RootSkin.skin", "GlobalTabButtons", 2, &CtrlButton::TheClass);
    // The ids run from 0 to kNumberOfSources - 1. The second test below changes id 3 in this skin
    // and counts on its being asked for here.
    AddIds(rows, "Synth/Transmod.skin", "TransmodButtons", TransmodPanel::kNumberOfSources, &CtrlButton::TheClass);
    // One level strip per engine, counted from 0, so the last name is VU followed by
    // kNumberOfEngines - 1.
    AddNumbered(rows, "Engines/EngineSelector.skin", "VU", 0, EditorEngineSelector::kNumberOfEngines,
                &CtrlLevelStrip::TheClass);
    AddNumbered(rows, "Automation/HostPanel.skin", "Param", 0, HostParamPanel::kNumberOfParameters,
                &CtrlButton::TheClass);
    // Only the strips themselves are looked for in this skin. What is inside a strip comes from
    // EasyControlPanel.skin, which is checked once and not for each strip.
    AddNumbered(rows, "Synth/EasyPanel.skin", "Easy", 0, EasyEditor::kNumberOfStrips, &EasyEditorPanel::TheClass);
    // Macros count from 1 with the last one included, unlike the numbered controls before them.
    // The number stands in the middle of the name, as in C1Knob and C1Edit, so AddNumbered cannot
    // build these rows.
    for (int i = 1; i <= EasyEditorPanel::kNumberOfMacros; ++i) {
        rows.push_back({"Synth/EasyControlPanel.skin", "C" + std::to_string(i) + "Knob", &CtrlKnob::TheClass});
        // The "Edit" control is expected to be a label, not a text box. The typed value has its
        // own row in the list above, the strip's FieldEditor.
        rows.push_back({"Synth/EasyControlPanel.skin", "C" + std::to_string(i) + "Edit", &CtrlLabel::TheClass});
    }
    AddNumbered(rows, "Pattern Editor/PatternSelectors.skin", "Key", 0, PatternSelectors::kNumberOfKeys,
                &PatternSelector::TheClass);
    // Each pattern row needs two controls in this skin, its track controls and its track, so both
    // calls must use the same count.
    AddNumbered(rows, "Pattern Editor/PatternEditor.skin", "TrackControls", 0, EditorPatternEditor::kNumberOfRows, &EditorPatternTrackControls::TheClass);
    AddNumbered(rows, "Pattern Editor/PatternEditor.skin", "Track", 0, EditorPatternEditor::kNumberOfRows, &EditorPatternEditorTrack::TheClass);
    // The graph page has its own row count, separate from the pattern page's, although both use
    // the same track class.
    AddNumbered(rows, "Pattern Editor/GraphEditor.skin", "Track", 0, GraphEditor::kNumberOfRows, &EditorPatternEditorTrack::TheClass);
    // The synth page's own table.
    int count = 0;
    // The call sets count and returns the first of that many entries, so it has to come before the
    // loop. As this is the list SynthEditor itself hands out, a control added there is checked
    // here without a change to this test.
    const SynthEditor::Connection* page = SynthEditor::Connections(count);
    for (int i = 0; i < count; ++i)
        rows.push_back({"Synth/SynthControls.skin", page[i].name, page[i].controlClass});
    // Each effect editor's controls, one per parameter of its type, and its
    // typed-value field.
    const struct
    {
        // File name only; the loop below puts the Effects folder in front of it.
        const char* skin;
        // Decides how many numbered controls the skin has to contain. A new effect editor needs an
        // entry here, or its skin gets no such rows.
        Effect::EEffectType type;
    } editors[] = {
        {"Gain.skin", Effect::e_gain},
        {"StereoWidth.skin", Effect::e_stereoWidth},
        {"NoiseGate.skin", Effect::e_noiseGate},
        {"Delay.skin", Effect::e_delay},
        {"Flanger.skin", Effect::e_flanger},
        {"Chorus.skin", Effect::e_chorus},
        {"Crusher.skin", Effect::e_bitCrusher},
        {"Shifter.skin", Effect::e_frequencyShifter},
        {"Freezer.skin", Effect::e_audioFreezer},
        {"TinCan.skin", Effect::e_tinCanVerb},
        {"Comb.skin", Effect::e_combFilter},
        {"EnvShaper.skin", Effect::e_envelopeShaper},
        {"Distortion.skin", Effect::e_distortion},
        {"ModFilter.skin", Effect::e_modulatedFilter},
        {"Phaser.skin", Effect::e_phaser},
        {"ChanComp.skin", Effect::e_channelCompressor},
        {"BusComp.skin", Effect::e_busCompressor},
        {"Filter303.skin", Effect::e_filter303},
        {"Filter106.skin", Effect::e_filterHoover},
        {"FilterLadder.skin", Effect::e_filterGrandad},
        {"FilterMS20.skin", Effect::e_filterFatty},
        {"FilterProdigy.skin", Effect::e_filterGenius},
        {"Filter101.skin", Effect::e_filterJapan},
        {"RingSting.skin", Effect::e_ringMod},
        {"Filter.skin", Effect::e_filter},
        {"ParaEQ.skin", Effect::e_parametricEQ},
        {"DJEQ.skin", Effect::e_djEQ},
        {"VariEQ.skin", Effect::e_variEQ},
    };
    for (const auto& editor : editors) {
        const std::string skin = std::string("Effects/") + editor.skin;
        // The count is capped at the number of parameters an effect can hold, so the table does
        // not ask for a control beyond that. The template argument is spelled out so that both
        // operands are converted to one type before they are compared.
        const unsigned int parameters =
            std::min<unsigned int>(Effect::GetNumberOfParametersForEffect(editor.type), Effect::kNumberOfParameters);
        // Parameter controls are numbered from 1, so a type with five parameters asks for Control1
        // to Control5 and parameter index 0 belongs to Control1. Which kind of control shows a
        // parameter is up to the skin, hence no particular class.
        AddNumbered(rows, skin, "Control", 1, static_cast<int>(parameters), &AnyControl);
        rows.push_back({skin, "FieldEditor", &CtrlTextBox::TheClass});
    }
    return rows;
}

// What is missing from one built skin, or nothing.
std::string MissingFrom(VCtrl::Ctrl& built, const ConnectedControl& row)
{
    // The search goes through the whole tree under the panel and not only its direct children,
    // because skins nest their controls.
    VCtrl::Ctrl* found = built.GetChildWithName(row.name.c_str(), true);
    const std::string where = row.skin + ": " + row.name;
    if (found == nullptr)
        return where + " is missing";
    // With an id, the named control is only the place to search in. From here on found is the
    // child, so the class test below applies to the button and not to its group.
    if (row.id >= 0) {
        // The search starts at the group because ids repeat across a skin: RootSkin.skin has an id
        // 0 both in MainTabButtons and in GlobalTabButtons.
        found = found->GetChildWithIDRecursive(row.id);
        if (found == nullptr)
            return where + " has no control with id " + std::to_string(row.id);
    }
    // Derived classes pass. The text names the class found and the one wanted, as in "MainTabs is
    // a CtrlPanel, not a TabbedPanel"; for a row with an id, the id follows the name.
    if (!found->IsKindOfClass(row.expected()))
        return where + (row.id >= 0 ? " id " + std::to_string(row.id) : std::string()) + " is a " +
               found->ClassName() + ", not a " + row.expected()->Name();
    // Empty means the row is met; Faults relies on this to tell a fault from a pass.
    return "";
}

// Both tests work in the same order: start the library, initialize the styles, then build the
// skins through Faults. A new test should keep it, and should make its changes to the skin files
// before the first of these steps.
class ConnectedControlsTest : public editortest::EditorResourcesFixture
{
protected:
    // Every fault of the table's rows against the skins under the sandbox's
    // resource folder.
    std::vector<std::string> Faults(const std::vector<ConnectedControl>& rows)
    {
        // Groups the rows so that each skin is built once, however many rows it has. The map holds
        // pointers into rows, which stays unchanged for the whole call. Its ordering also fixes
        // the order of the faults: by skin path, and within one skin in the order of the table.
        std::map<std::string, std::vector<const ConnectedControl*>> bySkin;
        for (const ConnectedControl& row : rows)
            bySkin[row.skin].push_back(&row);
        std::vector<std::string> faults;
        for (const auto& [skin, skinRows] : bySkin) {
            // A new root and panel for each skin. Several skins use the same names, MuteButton for
            // one, and with a shared tree a control left from one skin could satisfy a row of
            // another.
            VObjectRef<VCtrl::CtrlRootVstGui> root(new VCtrl::CtrlRootVstGui(SRect(0, 0, 1135, 640)), true);
            VObjectRef<VCtrl::CtrlPanel> panel(new VCtrl::CtrlPanel(), true);
            // The panel is placed under the root before the skin is read into it, at the same size
            // as the root.
            panel->Init(0, SRect(0, 0, 1135, 640), root.Get(), nullptr);
            const std::string path = Resources() + "/" + skin;
            // A skin that cannot be read gives a single fault and its rows are skipped; otherwise
            // each of them would be reported as missing and hide the real cause.
            if (!panel->InitializeSkinFromXMLDefinitionFileNamed(VString(path.c_str()), false, false, false)) {
                faults.push_back(skin + " does not load");
            } else {
                for (const ConnectedControl* row : skinRows) {
                    const std::string fault = MissingFrom(*panel.Get(), *row);
                    if (!fault.empty())
                        faults.push_back(fault);
                }
            }
            // Takes the panel out of the root at the end of each round, after a failed load too,
            // while both references are still held. The references then go in reverse order, the
            // panel's before the root's.
            root->RemoveAllChildren();
        }
        return faults;
    }

    // A member, so it is there before the test body starts the library and is destroyed before the
    // base fixture is taken down.
    dialogs::ScriptedDialogs m_dialogs;
};

// Checks the skins as they are shipped. A failure means that the table and a skin disagree: either
// the skin lost a control or the code now connects something else, and the row has to follow the
// code.
TEST_F(ConnectedControlsTest, EveryControlTheCodeConnectsIsInItsSkin)
{
    StartLibrary();
    Styles::InitializeStyles();
    const std::vector<ConnectedControl> rows = ConnectedControls();
    // Guards the check itself. A table that lost a large part of its rows would produce fewer
    // faults and pass unnoticed. The bound is a floor and not the exact number, so adding rows
    // does not touch it.
    ASSERT_GT(rows.size(), 300u);
    // Each fault is reported as a failure of its own and the loop goes on, so one run shows all of
    // them.
    for (const std::string& fault : Faults(rows))
        ADD_FAILURE() << fault;
}

// The check finds a control taken out of a skin, one of another class and a
// button without its id.
TEST_F(ConnectedControlsTest, AControlTakenOutOfItsSkinIsFound)
{
    namespace fs = std::filesystem;
    // Replaces the first occurrence of a text in a skin file of the sandbox. Later occurrences
    // stay, so the text must be specific enough to hit the intended control first.
    const auto rewrite = [this](const std::string& skin, const std::string& from, const std::string& to) {
        const std::string path = Resources() + "/" + skin;
        std::stringstream text;
        // Reads the whole file in one go through the stream's buffer; the temporary stream is
        // closed again at the end of this statement.
        text << std::ifstream(path).rdbuf();
        std::string content = text.str();
        const size_t at = content.find(from);
        // A fatal assertion in a lambda leaves only the lambda. The file then stays as it was and
        // the test runs on, already marked as failed, with the skin and the text looked for in its
        // message.
        ASSERT_NE(std::string::npos, at) << skin << " " << from;
        content.replace(at, from.size(), to);
        // The temporary stream closes at the end of the statement, so the new content is on disk
        // before the skins are loaded.
        std::ofstream(path) << content;
    };
    // One change for each kind of answer MissingFrom can give: a name that is gone, an id that is
    // gone and a class that does not fit. They are made before the library starts, so nothing has
    // read the unchanged files by then.
    rewrite("Transport/Transport.skin", "name=\"PanicButton\"", "name=\"Gone\"");
    // The button stays in its group under another number. Only the row for id 3 fails, as the
    // other ids are still found.
    rewrite("Synth/Transmod.skin", "id=\"3\"", "id=\"99\"");
    rewrite("RootSkin.skin", "<TabbedPanel name=\"MainTabs\"", "<CtrlPanel name=\"MainTabs\"");
    StartLibrary();
    Styles::InitializeStyles();
    const std::vector<std::string> faults = Faults(ConnectedControls());
    // Sorted by skin path, as Faults returns them, and not in the order of the changes above. The
    // comparison covers the whole list, so it also demands that the three changes cause no further
    // faults and that the skins are otherwise complete.
    const std::vector<std::string> expected = {
        "RootSkin.skin: MainTabs is a CtrlPanel, not a TabbedPanel",
        "Synth/Transmod.skin: TransmodButtons has no control with id 3",
        "Transport/Transport.skin: PanicButton is missing",
    };
    EXPECT_EQ(expected, faults);
}

} // namespace

} // namespace ConnectedControlsTests_
