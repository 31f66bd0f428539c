#include "core/ClassRegistration.h"

#include "core/FileTypes.h"
#include "core/MasterChannel.h"
#include "core/SynthEditorBase.h"

#include "editor/Binding.h"
#include "editor/Cursors.h"
#include "editor/Editor.h"
#include "editor/HostParamPanel.h"
#include "editor/MIDIMapPanel.h"
#include "editor/MappingPanel.h"
#include "editor/MasterControlsPanel.h"
#include "editor/SmallWidgets.h"
#include "editor/TempoBoxes.h"
#include "editor/FlashingButton.h"
#include "editor/SmartFader.h"
#include "editor/SmartKnob.h"
#include "editor/Styles.h"
#include "editor/TabbedPanel.h"
#include "editor/Transport.h"
#include "editor/EditorEngineMixerChannel.h"
#include "editor/EditorEngineSelector.h"
#include "editor/EditorMixerMasterChannel.h"
#include "editor/UtilityControlsPanel.h"
#include "editor/OptionsPanel.h"
#include "editor/AboutPanel.h"

#include "effect_editors/EditorEffectChainPanel.h"
#include "effect_editors/EditorEffectPanel.h"
#include "effect_editors/EditorEffectPanelScrollbar.h"

#include "effects/Effect.h"
#include "effects/EffectChain.h"
#include "effects/GlobalAux.h"
#include "effects/PresetPicker.h"

#include "pattern_editor/EditorPatternEditor.h"
#include "pattern_editor/EditorPatternEditorGraph.h"
#include "pattern_editor/EditorPatternEditorPanel.h"
#include "pattern_editor/EditorPatternEditorTrack.h"
#include "pattern_editor/EditorPatternTrackControls.h"
#include "pattern_editor/EditorPatternEditorGlobalPanel.h"
#include "pattern_editor/GraphGlobalPanel.h"
#include "pattern_editor/GraphSidebar.h"
#include "pattern_editor/SwingPanel.h"
#include "pattern_editor/InsertablePatterns.h"
#include "pattern_editor/PatternSelector.h"
#include "pattern_editor/PatternSelectors.h"

#include "synth_editor/EasyEditorPanel.h"
#include "synth_editor/SynthSetupPanel.h"
#include "synth_editor/SynthEditor.h"
#include "synth_editor/TransmodPanel.h"
#include "synth_editor/VizPanel.h"

#include "model/Engine.h"
#include "model/Step.h"
#include "model/StepPattern.h"
#include "model/SwingTemplate.h"
#include "model/Track.h"

#include "VAudio/VSound.h"
#include "VAudio/VSoundIODefault.h"
#include "VDSP/VDSPLibrary.h"

#include "VFoundation/VMethodGuard.h"

void Start()
{
    V_GUARD_BEGIN
    // The DSP tables, converters and module records, so that nothing of
    // them is first made on the audio thread.
    VDSP::InitializeLibrary();

    // The product's classes in their registration order; classes that came
    // later follow the list.
    // The editor's default fonts; a record kept from an earlier start makes
    // them again here.
    Styles::TheClass();
    Styles::InitializeClass();
    Editor::TheClass();
    FileTypes::TheClass();
    // The pattern templates are read here; a record kept from an earlier
    // start reads them again.
    InsertablePatterns::TheClass();
    InsertablePatterns::BuildPatternList();
    Effect::TheClass();
    EffectChain::TheClass();
    Engine::TheClass();
    GlobalAux::TheClass();
    MasterChannel::TheClass();
    Step::TheClass();
    Track::TheClass();
    StepPattern::TheClass();
    SwingTemplate::TheClass();
    FlashingButton::TheClass();
    AutoHideFlashingButton::TheClass();
    AutoShorteningLabel::TheClass();
    KickButton::TheClass();
    EditorEffectChainPanel::TheClass();
    EditorMixerMasterChannel::TheClass();
    EditorEngineSelector::TheClass();
    PatternSelector::TheClass();
    TabbedPanel::TheClass();
    UtilityControlsPanel::TheClass();
    Cursors::TheClass();
    EditorEngineMixerChannel::TheClass();
    Binding::TheClass();
    PatternSelectors::TheClass();
    Transport::TheClass();
    SwingPanel::TheClass();
    MasterControlsPanel::TheClass();
    SingleFlashButton::TheClass();
    EditorEffectPanel::TheClass();
    EditorEffectPanelScrollbar::TheClass();
    TempoBox::TheClass();
    TapTempoBox::TheClass();
    TimedKnob::TheClass();
    SyncTimer::TheClass();
    SynthEditor::TheClass();
    SmartKnob::TheClass();
    SmartFader::TheClass();
    TransmodPanel::TheClass();
    EditorPatternEditorGraph::TheClass();
    VizPanel::TheClass();
    EditorPatternEditorGlobalPanel::TheClass();
    // The grids' shading mode is read from the options once per process.
    EditorPatternEditorPanel::TheClass();
    EditorPatternEditorTrack::TheClass();
    EditorPatternTrackControls::TheClass();
    EasyEditorPanel::TheClass();
    EasyMasterMixerChannel::TheClass();
    AutoBorderedPanel::TheClass();
    GraphSidebar::TheClass();
    MIDIMapPanel::TheClass();
    HostParamPanel::TheClass();
    GraphGlobalPanel::TheClass();
    // The preset browser's class start-up makes the shared preset database;
    // a record kept from an earlier start makes it again here.
    PresetPicker::TheClass();
    PresetPicker::InitializeClass();
    AutoBorderedPanelStyle::TheClass();
    SynthSetupPanel::TheClass();
    VAudio::VSoundIODefault::TheClass();
    InsertablePattern::TheClass();
    EditorPatternEditor::TheClass();
    EditorPatternEditor::PatternEditorDragInfo::TheClass();
    MappingPanel::TheClass();
    OptionsPanel::TheClass();
    AboutPanel::TheClass();

    VAudio::VSound::SetSoundIOClass(VAudio::VSoundIODefault::TheClass());
    SynthEditorBase::TheClass();
    V_GUARD_END("Start")
}

void Stop()
{
    V_GUARD_BEGIN
    // The preset browser's database goes with the control library's stop,
    // which runs the class shut-down of every control class.
    InsertablePatterns::UninitializeClass();
    Editor::UninitializeClass();
    Styles::UninitializeClass();
    // No instrument is left: the converters and shared ports go with the
    // start-up's reference to the DSP library.
    VDSP::UninitializeLibrary();
    V_GUARD_END("Stop")
}

void StartEditor() {}
