#pragma once
// One drum's strip of the overview page: level, pan, mute, solo, name,
// output and the macros the drum uses, an audition button, two meters, the
// drum's preset picker and a field for typed values. Its engine is its
// control id. Every press and change except an audition tells the page
// (its listener) a value change from the strip, so the page can make the
// drum current. Changes reach the synth as messages after an undo step;
// the click area's menu cuts, copies, pastes and resets the whole drum
// through the instrument's clipboard.

#include "core/MessagePort.h"
#include "editor/EditorDelegateUser.h"
#include "editor/ILearningController.h"
#include "effects/IUndoManager.h"

#include "VCtrl/CAutoTimerCallback.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlPanel.h"

#include "VFoundation/ICmdListener.h"
#include "VFoundation/VCmdEvent.h"
#include "VFoundation/VGeometry.h"
#include "VFoundation/VObjectRef.h"

class Engine;
class PresetPicker;
namespace VCtrl {
class CtrlButton;
class CtrlComboBox;
class CtrlKnob;
class CtrlLabel;
class CtrlLevelStrip;
class CtrlSlider;
class CtrlTextBox;
}

class EasyEditorPanel : public VCtrl::CtrlPanel,
                        public EditorDelegateUser,
                        public VCtrl::ICtrlListener,
                        public VFoundation::ICmdListener,
                        public VCtrl::CAutoTimerCallback,
                        public IMessageHandler,
                        public ILearnDelegate,
                        public IRedoProvider
{
    V_DECLARE_CLASS(EasyEditorPanel)
public:
    static constexpr const char* kSkinSection = "Synth";
    static constexpr const char* kSkinFileName = "EasyControlPanel.skin";
    static constexpr const char* kStyleName = "SynthAutoPanelStyle";
    static constexpr const char* kSelectedStyleName = "SelectedSynthAutoPanelStyle";
    static constexpr int kNumberOfMacros = 4;
    // Macro knob i has id kMacroKnobId + i, its label kMacroLabelId + i.
    static constexpr int kMacroKnobId = 666;
    static constexpr int kMacroLabelId = 777;
    // The picker follows the engine's last loaded drum after this many ticks.
    static constexpr int kPickerRefreshTicks = 30;
    static constexpr const char* kCopyFailedAlert = "Failed to copy the engine, because there is no free capacity "
                                                    "in the clipboard - Is someone else writing to the same location?";
    enum ECommand : int {
        e_cut = 0,
        e_copy = 1,
        e_paste = 2,
        e_reset = 3,
        e_editValue = 4,
        e_resetControl = 5,
    };

    explicit EasyEditorPanel(VClass* pClass = nullptr);
    ~EasyEditorPanel() override;
    static EasyEditorPanel* New() { return new EasyEditorPanel(); }

    void GetBindingForControl(const VCtrl::Ctrl* control, VObjectRef<Binding>& binding) override;
    VObjectRef<UndoObject> GetRedoObject(const UndoObject& step) override;
    void ATC_Tick() override;
    void SetDelegate(IEditorDelegate* delegate) override;
    void HandleMessage(Message* message) override;
    void ControlEvent(VCtrl::CtrlEvent* event) override;
    void CommandEvent(VFoundation::CmdEvent* event) override;

    void LoadSkin();
    void UpdateControls();
    void SetSelectionState(bool selected);

    void DoShowMenu(const SPoint& point, VCtrl::Ctrl* control);
    void DoCopyEngine(bool cut);
    void DoPasteEngine();
    void DoResetEngine();
    void DoSetupUndo(VCtrl::Ctrl* control);

    void StartFieldEditor(VCtrl::Ctrl* control);
    void StopFieldEditor();
    VString GetFieldEditorTextForControl(VCtrl::Ctrl* control);
    float GetValueForFieldEditorText(const VString& text, VCtrl::Ctrl* control);

    int GetEngineIndex() const { return GetID(); }
    VCtrl::CtrlKnob* GetMacroKnob(int i) const { return IsMacro(i) ? m_macroKnobs[i] : nullptr; }
    VCtrl::CtrlLabel* GetMacroLabel(int i) const { return IsMacro(i) ? m_macroLabels[i] : nullptr; }
    const SRect& GetMacroKnobRect(int i) const { return m_macroKnobRects[IsMacro(i) ? i : 0]; }
    const SRect& GetMacroLabelRect(int i) const { return m_macroLabelRects[IsMacro(i) ? i : 0]; }
    VCtrl::CtrlSlider* GetLevel() const { return m_level; }
    VCtrl::CtrlTextBox* GetNameBox() const { return m_name; }
    VCtrl::Ctrl* GetClickPanel() const { return m_clickPanel; }
    VCtrl::CtrlButton* GetMuteButton() const { return m_mute; }
    VCtrl::CtrlButton* GetSoloButton() const { return m_solo; }
    PresetPicker* GetPresetPicker() const { return m_presetPicker; }
    VCtrl::CtrlButton* GetAuditionButton() const { return m_audition; }
    VCtrl::Ctrl* GetPanKnob() const { return m_pan; }
    VCtrl::CtrlComboBox* GetOutputMenu() const { return m_output; }
    VCtrl::CtrlLevelStrip* GetLeftMeter() const { return m_vuLeft; }
    VCtrl::CtrlLevelStrip* GetRightMeter() const { return m_vuRight; }
    VCtrl::CtrlTextBox* GetFieldEditor() const { return m_fieldEditor; }
    VCtrl::Ctrl* GetFieldEditorTarget() const { return m_fieldEditorCtrl.Get(); }

private:
    static bool IsMacro(int i) { return i >= 0 && i < kNumberOfMacros; }
    // The macro index of a control (its id less kMacroKnobId), or -1.
    static int MacroOf(const VCtrl::Ctrl* control);
    Engine* StripEngine() const;
    // The page hears of a press or change on the strip.
    void TellListener(int modifiers);
    void Post(MessageType::EMessageType type, const SValue& value0, const SValue& value1 = SValue(),
              const SValue& value2 = SValue());
    void Send(MessageType::EMessageType type, const SValue& value0);
    void SendChange(VCtrl::Ctrl* source);
    void SendName();
    void AbandonFieldEditor();
    // The message type of a control's undo step, or false for a control without one.
    bool UndoTypeOf(const VCtrl::Ctrl* control, MessageType::EMessageType& type) const;
    // The engine's present value for a setting message (value 1: the macro index).
    static void SettingOf(const Engine& engine, MessageType::EMessageType type, int macro, SValue& value0,
                          SValue& value1);

    VCtrl::CtrlKnob* m_macroKnobs[kNumberOfMacros] = {};
    VCtrl::CtrlLabel* m_macroLabels[kNumberOfMacros] = {};
    VCtrl::CtrlSlider* m_level = nullptr;
    VCtrl::CtrlTextBox* m_name = nullptr;
    VCtrl::Ctrl* m_clickPanel = nullptr;
    VCtrl::CtrlButton* m_mute = nullptr;
    VCtrl::CtrlButton* m_solo = nullptr;
    PresetPicker* m_presetPicker = nullptr;
    SRect m_macroKnobRects[kNumberOfMacros];
    SRect m_macroLabelRects[kNumberOfMacros];
    VCtrl::CtrlButton* m_audition = nullptr;
    VCtrl::Ctrl* m_pan = nullptr;
    VCtrl::CtrlComboBox* m_output = nullptr;
    VCtrl::CtrlLevelStrip* m_vuLeft = nullptr;
    VCtrl::CtrlLevelStrip* m_vuRight = nullptr;
    int m_tickCount = 0;
    VCtrl::CtrlTextBox* m_fieldEditor = nullptr;
    VObjectRef<VCtrl::Ctrl> m_fieldEditorCtrl;
};
