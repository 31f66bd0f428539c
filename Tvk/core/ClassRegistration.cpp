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

    // The classes of the registration list that exist so far, in its order;
    // the editor's panels, controls and styles join as they are built.
    FileTypes::TheClass();
    Effect::TheClass();
    EffectChain::TheClass();
    Engine::TheClass();
    GlobalAux::TheClass();
    MasterChannel::TheClass();
    Step::TheClass();
    Track::TheClass();
    StepPattern::TheClass();
    SwingTemplate::TheClass();
    TabbedPanel::TheClass();
    Cursors::TheClass();
    Binding::TheClass();
    FlashingButton::TheClass();
    AutoHideFlashingButton::TheClass();
    AutoShorteningLabel::TheClass();
    KickButton::TheClass();
    SingleFlashButton::TheClass();
    SmartKnob::TheClass();
    SmartFader::TheClass();
    UtilityControlsPanel::TheClass();
    Transport::TheClass();
    EditorEngineSelector::TheClass();
    EditorEngineMixerChannel::TheClass();
    EditorMixerMasterChannel::TheClass();
    EasyMasterMixerChannel::TheClass();
    MasterControlsPanel::TheClass();
    TempoBox::TheClass();
    TapTempoBox::TheClass();
    TimedKnob::TheClass();
    SyncTimer::TheClass();
    AutoBorderedPanel::TheClass();
    AutoBorderedPanelStyle::TheClass();
    OptionsPanel::TheClass();
    AboutPanel::TheClass();
    // The editor's default fonts; a record kept from an earlier start makes
    // them again here.
    Styles::TheClass();
    Styles::InitializeClass();
    Editor::TheClass();
    EditorPatternEditorTrack::TheClass();
    EditorPatternEditorGraph::TheClass();
    // The grids' shading mode is read from the options once per process.
    EditorPatternEditorPanel::TheClass();
    InsertablePattern::TheClass();
    // The pattern templates are read here; a record kept from an earlier
    // start reads them again.
    InsertablePatterns::TheClass();
    InsertablePatterns::BuildPatternList();
    PatternSelectors::TheClass();
    PatternSelector::TheClass();
    EditorPatternTrackControls::TheClass();
    EditorPatternEditorGlobalPanel::TheClass();
    SwingPanel::TheClass();
    EditorEffectPanel::TheClass();
    GraphSidebar::TheClass();
    GraphGlobalPanel::TheClass();
    EditorEffectPanelScrollbar::TheClass();
    EditorEffectChainPanel::TheClass();
    EditorPatternEditor::TheClass();
    EditorPatternEditor::PatternEditorDragInfo::TheClass();
    MIDIMapPanel::TheClass();
    HostParamPanel::TheClass();
    MappingPanel::TheClass();
    TransmodPanel::TheClass();
    SynthSetupPanel::TheClass();
    EasyEditorPanel::TheClass();
    VizPanel::TheClass();
    SynthEditor::TheClass();
    // The preset browser's class start-up makes the shared preset database;
    // a record kept from an earlier start makes it again here.
    PresetPicker::TheClass();
    PresetPicker::InitializeClass();
    VAudio::VSoundIODefault::TheClass();

    VAudio::VSound::SetSoundIOClass(VAudio::VSoundIODefault::TheClass());
    SynthEditorBase::TheClass();
    V_GUARD_END("Start")
}

void Stop()
{
    V_GUARD_BEGIN
    // The preset browser's database goes with the control library's stop,
    // which runs the class shut-down of every control class.
    Styles::UninitializeClass();
    InsertablePatterns::UninitializeClass();
    // No instrument is left: the converters and shared ports go with the
    // start-up's reference to the DSP library.
    VDSP::UninitializeLibrary();
    V_GUARD_END("Stop")
}

void StartEditor() {}
