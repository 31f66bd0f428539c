#pragma once
// The set-up area of the synth page: the current drum's choke and link
// groups, self-choke, output, the two LFO retrigger flags and the tempo
// ratio. Every change goes to the synth as a message with an undo step
// restoring the value before it; the panel keeps no engine of its own and
// always works on the current one.

#include "core/MessagePort.h"
#include "editor/EditorDelegateUser.h"
#include "effects/IUndoManager.h"

#include "VCtrl/CtrlPanel.h"

namespace VCtrl {
class CtrlButton;
class CtrlComboBox;
class CtrlValueBox;
}
class Engine;

class SynthSetupPanel : public VCtrl::CtrlPanel,
                        public EditorDelegateUser,
                        public VCtrl::ICtrlListener,
                        public IMessageHandler,
                        public IRedoProvider
{
    V_DECLARE_CLASS(SynthSetupPanel)
public:
    static constexpr const char* kSkinSection = "Synth";
    static constexpr const char* kSkinFileName = "SettingsPanel.skin";
    enum EControl : int {
        e_choke = 0,
        e_link = 1,
        e_output = 2,
        e_chokeSelf = 3,
        e_retrigger0 = 4,
        e_retrigger1 = 5,
        e_tempoNumerator = 6,
        e_tempoDenominator = 7,
        kNumberOfControls = 8
    };

    explicit SynthSetupPanel(VClass* pClass = nullptr);
    ~SynthSetupPanel() override;
    static SynthSetupPanel* New() { return new SynthSetupPanel(); }

    void SetDelegate(IEditorDelegate* delegate) override;
    void HandleMessage(Message* message) override;
    void ControlEvent(VCtrl::CtrlEvent* event) override;
    VObjectRef<UndoObject> GetRedoObject(const UndoObject& step) override;

    void LoadSkin();
    void UpdateChannel();
    void DoSetupUndo(VCtrl::Ctrl* control);

    VCtrl::CtrlComboBox* GetChokeCombo() const { return m_choke; }
    VCtrl::CtrlComboBox* GetLinkCombo() const { return m_link; }
    VCtrl::CtrlComboBox* GetOutputCombo() const { return m_output; }
    VCtrl::CtrlButton* GetChokeSelfButton() const { return m_chokeSelf; }
    VCtrl::CtrlButton* GetRetriggerButton(unsigned lfo) const { return lfo < 2 ? m_retrigger[lfo] : nullptr; }
    VCtrl::CtrlValueBox* GetTempoNumeratorBox() const { return m_tempoNumerator; }
    VCtrl::CtrlValueBox* GetTempoDenominatorBox() const { return m_tempoDenominator; }

private:
    Engine* CurrentEngine() const;
    // The message type of a control's setting and the engine's value of it
    // in the form its message carries; false for any other control.
    static bool SettingOf(int control, const Engine& engine, MessageType::EMessageType& type, SValue& value0,
                          SValue& value1);
    void SendChange(VCtrl::Ctrl* control);

    VCtrl::CtrlComboBox* m_choke = nullptr;
    VCtrl::CtrlComboBox* m_link = nullptr;
    VCtrl::CtrlComboBox* m_output = nullptr;
    VCtrl::CtrlButton* m_chokeSelf = nullptr;
    VCtrl::CtrlButton* m_retrigger[2] = {nullptr, nullptr};
    VCtrl::CtrlValueBox* m_tempoNumerator = nullptr;
    VCtrl::CtrlValueBox* m_tempoDenominator = nullptr;
};
