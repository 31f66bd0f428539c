/*
 * Declares the mixer strip of one drum engine, the one m_engineIndex names. The panel is its own
 * hub: control events, synth messages, menu commands and timer ticks each enter through their own
 * override and work on the same child pointers and index. Outgoing edits go through the
 * DoSendMessage overloads, with StartUndo and DoSetupUndo there to keep the value that an edit
 * replaces. A text edit is a session of its own, opened by StartFieldEditor, closed by
 * StopFieldEditor and tied to one control through m_editTarget.
 */
#pragma once
// The current drum engine's mixer strip: gain fader, pan knob, mute, solo,
// audition and a pair of meters. Edits go to the synth as messages after an
// undo step; gain and pan can be typed into an in-place editor or reset,
// and gain, pan, mute and solo can be learnt.

#include "core/MessagePort.h"
#include "editor/EditorDelegateUser.h"
#include "editor/ILearningController.h"
#include "effects/IUndoManager.h"

#include "VCtrl/CAutoTimerCallback.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlPanel.h"

#include "VFoundation/ICmdListener.h"
#include "VFoundation/VCmdEvent.h"
#include "VFoundation/VObjectRef.h"

namespace VCtrl {
class CtrlButton;
class CtrlLevelStrip;
class CtrlTextBox;
}

class EditorEngineMixerChannel : public VCtrl::CtrlPanel,
                                 public EditorDelegateUser,
                                 public VCtrl::ICtrlListener,
                                 public IMessageHandler,
                                 public ILearnDelegate,
                                 public IRedoProvider,
                                 public VCtrl::CAutoTimerCallback,
                                 public VFoundation::ICmdListener
{
    V_DECLARE_CLASS(EditorEngineMixerChannel)
public:
    static constexpr const char* kSkinSection = "Synth";
    static constexpr const char* kSkinFileName = "EngineMixer.skin";
    // Control IDs within the strip. The value 4 is not used, so the IDs are not a dense range and
    // should not serve as array indices or loop bounds.
    enum EControl
    {
        e_gain = 0,
        e_mute = 1,
        e_solo = 2,
        e_audition = 3,
        e_meterLeft = 5,
        e_meterRight = 6,
        e_pan = 7,
        e_fieldEditor = 8,
    };
    // Command IDs have their own numbering: e_editValue is 0 just as e_gain is, so a command ID
    // must never be compared with a control ID.
    enum ECommand
    {
        e_editValue = 0,
        e_resetControl = 1,
    };

    EditorEngineMixerChannel();
    ~EditorEngineMixerChannel() override;
    static EditorEngineMixerChannel* New() { return new EditorEngineMixerChannel(); }

    void ATC_Tick() override;
    void SetDelegate(IEditorDelegate* delegate) override;
    void HandleMessage(Message* message) override;
    void ControlEvent(VCtrl::CtrlEvent* event) override;
    void CommandEvent(VFoundation::CmdEvent* event) override;
    VObjectRef<UndoObject> GetRedoObject(const UndoObject& step) override;
    void GetBindingForControl(const VCtrl::Ctrl* control, VObjectRef<Binding>& binding) override;

    void LoadSkin();
    void UpdateChannel();
    void DoShowMenu(const SPoint& point, VCtrl::Ctrl* control);
    void StartFieldEditor(VCtrl::Ctrl* control);
    void StopFieldEditor();
    // One text box serves more than one control, so both conversions take the control as well: the
    // text alone does not say whether it stands for a gain or a pan.
    VString GetFieldEditorTextForControl(VCtrl::Ctrl* control);
    float GetValueForFieldEditorText(const VString& text, VCtrl::Ctrl* control);
    // The value's type picks the overload. Pass exactly a bool or a float: an int or a double
    // argument, such as 0 or 0.5, converts equally well to both and is ambiguous.
    void DoSendMessage(MessageType::EMessageType type, bool value);
    void DoSendMessage(MessageType::EMessageType type, float value);
    void StartUndo(VCtrl::Ctrl* control);

    int GetEngineIndex() const { return m_engineIndex; }
    VCtrl::Ctrl* GetGainSlider() const { return m_pGainSlider; }
    VCtrl::CtrlButton* GetMuteButton() const { return m_pMuteButton; }
    VCtrl::CtrlButton* GetSoloButton() const { return m_pSoloButton; }
    VCtrl::CtrlButton* GetAuditionButton() const { return m_pAuditionButton; }
    VCtrl::CtrlLevelStrip* GetLeftMeter() const { return m_pLeftMeter; }
    VCtrl::CtrlLevelStrip* GetRightMeter() const { return m_pRightMeter; }
    VCtrl::Ctrl* GetPanKnob() const { return m_pPanKnob; }
    VCtrl::CtrlTextBox* GetFieldEditor() const { return m_pFieldEditor; }

private:
    // The step that restores the engine's present value for the type; empty
    // without an engine or a message.
    VObjectRef<UndoObject> DoSetupUndo(MessageType::EMessageType type, int engine, const VString* description);
    void EndFieldEdit();

    // Starts at the first engine; there is no public setter, so it can change only from within the
    // class.
    int m_engineIndex = 0;
    // These child pointers are plain and start as null, and the getters hand them out as they are,
    // so callers have to allow for null.
    VCtrl::Ctrl* m_pGainSlider = nullptr;
    VCtrl::CtrlButton* m_pMuteButton = nullptr;
    VCtrl::CtrlButton* m_pSoloButton = nullptr;
    VCtrl::CtrlButton* m_pAuditionButton = nullptr;
    VCtrl::CtrlLevelStrip* m_pLeftMeter = nullptr;
    VCtrl::CtrlLevelStrip* m_pRightMeter = nullptr;
    VCtrl::Ctrl* m_pPanKnob = nullptr;
    VCtrl::CtrlTextBox* m_pFieldEditor = nullptr;
    // Unlike the child pointers above, this is a counted reference, empty while no control has
    // been given to it.
    VObjectRef<VCtrl::Ctrl> m_editTarget;
};
