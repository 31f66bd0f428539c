#pragma once
// The synth page: every synthesis parameter of the current drum on smart
// knobs and faders (base value, and the selected source's depth on the
// ring), switches, the macros, the two global LFOs and the input
// transformer, beside the modulation source panel, the visualiser and the
// set-up panel. Edits go to the synth as messages, each gesture recording
// one undo step first; the page redraws from the synth's answers and shows
// the voice's live values every tick. It also types values in, shows every
// value as text, and offers reset, modulation removal, the visualiser lock,
// macro renames and MIDI learn. Editor thread only.

#include "core/MessagePort.h"
#include "editor/EditorDelegateUser.h"
#include "editor/ILearningController.h"
#include "effect_editors/EditorEffectChainPanel.h"
#include "effect_editors/EditorEffectEditorPanel.h"
#include "effects/IUndoManager.h"
#include "effects/UndoObject.h"
#include "synth_editor/VizPanel.h"

#include "VCtrl/CAutoTimerCallback.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/ICtrlToolTipProvider.h"

#include "VFoundation/ICmdListener.h"
#include "VFoundation/VCmdEvent.h"
#include "VFoundation/VObjectRef.h"

class Binding;
class Engine;
class SynthSetupPanel;
class TransmodPanel;
namespace VCtrl {
class CtrlTextBox;
}

class SynthEditor : public VCtrl::CtrlPanel,
                    public EditorDelegateUser,
                    public VCtrl::ICtrlListener,
                    public IMessageHandler,
                    public ITransmodDelegate,
                    public VCtrl::CAutoTimerCallback,
                    public VCtrl::ICtrlToolTipProvider,
                    public IRedoProvider,
                    public IEffectChainDelegate,
                    public VFoundation::ICmdListener,
                    public ILearnDelegate
{
    V_DECLARE_CLASS(SynthEditor)
public:
    static constexpr const char* kSkinSection = "Synth";
    static constexpr const char* kSkinFileName = "SynthControls.skin";
    // Ids of the controls that are not engine parameters.
    enum EControlID : int {
        e_globalLFO1 = 155,
        e_globalLFO2 = 255,
        e_macro = 355,
        e_macroLabel = 359,
        e_filterTypeLabel = 363,
        e_inputTransformer = 455,
        e_fieldEditor = 555,
        e_transmod = 655,
        e_visualiser = 755,
        e_setupPanel = 855,
        e_setupButton = 955
    };
    enum ECommand : int {
        e_editValue = 0,
        e_resetControl = 1,
        e_removeSelectedModulation = 2,
        e_removeAllModulation = 3,
        e_lockVisualiser = 4,
        e_unlockVisualiser = 5,
        e_renameMacro = 6
    };
    // What a connected control stands for.
    enum ERole : int {
        e_parameterRole,
        e_macroKnobRole,
        e_macroBoxRole,
        e_macroLabelRole,
        e_filterTypeLabelRole,
        e_fieldEditorRole,
        e_globalRateRole,
        e_globalShapeRole,
        e_globalPhaseRole,
        e_globalSyncRole,
        e_inputRateRole,
        e_inputCountRole,
        e_setupButtonRole,
        e_transmodRole,
        e_visualiserRole,
        e_setupPanelRole,
        e_overlayRole
    };
    struct Connection
    {
        const char* name;
        VClass* (*controlClass)();
        int id;
        ERole role;
        // The parameter, macro, global LFO or overlay the control stands for.
        int index;
        bool listens;
    };
    static constexpr int kNumberOfMacros = 4;
    static constexpr int kNumberOfOverlays = 4;
    static constexpr float kGestureEpsilon = 1e-6f;

    explicit SynthEditor(VClass* pClass = nullptr);
    ~SynthEditor() override;
    static SynthEditor* New() { return new SynthEditor(); }

    void SetDelegate(IEditorDelegate* delegate) override;
    void HandleMessage(Message* message) override;
    void ControlEvent(VCtrl::CtrlEvent* event) override;
    void CommandEvent(CmdEvent* event) override;
    void TransmodIndexWasSelected(int source) override;
    void ChainVisibilityChanged(bool master) override;
    void GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text, SRect& placement) override;
    void ATC_Tick() override;
    VObjectRef<UndoObject> GetRedoObject(const UndoObject& step) override;
    void GetBindingForControl(const VCtrl::Ctrl* control, VObjectRef<Binding>& binding) override;

    void LoadSkin();
    void SetMixerPanels(VCtrl::Ctrl* engineMixer, VCtrl::Ctrl* masterMixer);

    // Redraws from the model.
    void UpdateControls();
    void UpdateControlForEngineParameter(int parameter);
    void UpdateControlsForSourceControl(int macro);
    void UpdateControlsForInputTransformer();
    void UpdateGlobalControls();
    void FlashTransmod(VCtrl::Ctrl* control);
    void UpdateVizPanelDisplayType(VCtrl::Ctrl* control);

    // The edit path.
    void HandleSmartControlMouseDown(VCtrl::Ctrl* control, VCtrl::CtrlEvent* event);
    void HandleNonSmartControlMouseDown(VCtrl::Ctrl* control, VCtrl::CtrlEvent* event);
    void HandleSmartControlValueChange(VCtrl::Ctrl* control, VCtrl::CtrlEvent* event);
    void HandleNonSmartControlValueChange(VCtrl::Ctrl* control, VCtrl::CtrlEvent* event);
    void SendNonSmartValueChange(VCtrl::Ctrl* control, float f, bool b, int i);

    // Typed values, texts and tool tips.
    void StartFieldEditor(VCtrl::Ctrl* control);
    void StopFieldEditor();
    VString GetFieldEditorTextForControl(VCtrl::Ctrl* control) const;
    float GetValueForFieldEditorText(const VString& text, VCtrl::Ctrl* control) const;
    void HandleEditBoxValueChange(VCtrl::Ctrl* control, VCtrl::CtrlEvent* event);
    void SetupToolTips();

    // Menus, reset, undo and learn.
    void ShowMenu(VCtrl::Ctrl* control);
    void HandleControlReset(CmdEvent* event);
    VObjectRef<UndoObject> GetUndoObject(VCtrl::Ctrl* control, const VCtrl::CtrlEvent* event);
    void SetupBindings();
    void UpdateBindings();

    // The connected control of that skin name, or null.
    VCtrl::Ctrl* GetControl(const char* name) const;
    // The control of an engine parameter (0..54), or null.
    VCtrl::Ctrl* GetParameterControl(int parameter) const;
    // The table of connections, in connection order.
    static const Connection* Connections(int& count);
    // The visualiser's target for a control id (the page's table).
    static VizPanel::EVizTargets VizTargetForID(int id);

    int GetTransmodIndex() const { return m_transmodIndex; }
    TransmodPanel* GetTransmodPanel() const { return m_transmod; }
    VizPanel* GetVizPanel() const { return m_viz; }
    SynthSetupPanel* GetSetupPanel() const { return m_setup; }
    VCtrl::CtrlTextBox* GetFieldEditor() const { return m_fieldEditor; }
    VCtrl::Ctrl* GetFieldEditorTarget() const { return m_fieldEditorTarget.Get(); }
    VCtrl::Ctrl* GetOverlay(int index) const
    {
        return index >= 0 && index < kNumberOfOverlays ? m_overlays[index] : nullptr;
    }
    bool AreBindingsRegistered() const { return m_bindingsRegistered; }

private:
    const Connection* ConnectionOf(const VCtrl::Ctrl* control) const;
    Engine* CurrentEngine() const;
    int CurrentEngineIndex() const;
    ILearningController* GetLearning() const;
    void PostToSynth(MessageType::EMessageType type, const SValue& value0 = SValue(), const SValue& value1 = SValue(),
                     const SValue& value2 = SValue());
    void RecordUndo(VCtrl::Ctrl* control, const VCtrl::CtrlEvent* event);
    // The sync button's state for a rate control of LFO 1 (0), LFO 2 (1), the
    // sample and hold (2) or global LFO 1 or 2 (3, 4).
    bool SyncState(int which) const;
    bool FilterIsFat() const;
    int SubOctaveIndex() const;
    float EffectiveSampleRate() const;
    void ShowFilterTypeLabel();
    SPoint PointInPage(const VCtrl::Ctrl* control) const;
    // A learnable control: the parameters, macro knobs, global LFO controls and input knobs.
    static bool IsLearnable(const Connection& connection);

    static constexpr int kMaxConnections = 96;
    VCtrl::Ctrl* m_controls[kMaxConnections] = {};
    int m_transmodIndex = 0;
    TransmodPanel* m_transmod = nullptr;
    VizPanel* m_viz = nullptr;
    VizPanel::EVizTargets m_vizTargetBeforeSetup = VizPanel::e_oscillator;
    SynthSetupPanel* m_setup = nullptr;
    VCtrl::Ctrl* m_setupButton = nullptr;
    VObjectRef<VCtrl::Ctrl> m_engineMixer;
    VObjectRef<VCtrl::Ctrl> m_masterMixer;
    VCtrl::CtrlTextBox* m_fieldEditor = nullptr;
    VObjectRef<VCtrl::Ctrl> m_fieldEditorTarget;
    float m_valueAtGestureStart = 0.0f;
    bool m_undoStored = false;
    bool m_bindingsRegistered = false;
    VCtrl::Ctrl* m_overlays[kNumberOfOverlays] = {};
};
