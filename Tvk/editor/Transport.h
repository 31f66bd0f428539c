#pragma once
// The transport bar, visible on every page: play, record, the metronome
// with its level and output, undo and redo with their histories, panic,
// MIDI learn and whether incoming notes select the drum. Actions go to the
// synth as messages or to the undo manager; the synth's answers set the
// buttons back.

#include "core/MessagePort.h"
#include "editor/EditorDelegateUser.h"
#include "editor/ILearningController.h"

#include "VCtrl/CAutoTimerCallback.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/ICtrlToolTipProvider.h"

#include "VFoundation/VCmdEvent.h"

#include <atomic>
#include <cstdint>

namespace VCtrl {
class CtrlButton;
class CtrlKnob;
class CtrlOptionMenu;
}

class Transport : public VCtrl::CtrlPanel,
                  public VCtrl::ICtrlListener,
                  public VFoundation::ICmdListener,
                  public EditorDelegateUser,
                  public IMessageHandler,
                  public VCtrl::CAutoTimerCallback,
                  public ILearnDelegate,
                  public VCtrl::ICtrlToolTipProvider
{
    V_DECLARE_CLASS(Transport)
public:
    static constexpr const char* kSkinFileName = "Transport.skin";
    // The most entries a history menu lists.
    static constexpr int kMaxUndoRedoOptions = 8;
    enum EControl
    {
        e_play = 0,
        e_record = 1,
        e_metronome = 2,
        e_undo = 3,
        e_redo = 4,
        e_metronomeVolume = 8,
        e_undoHistory = 9,
        e_redoHistory = 10,
        e_panic = 11,
        e_learn = 12,
        e_follow = 13,
    };
    enum ECommand
    {
        e_commandUndoBase = 1000,
        e_commandRedoBase = 2000,
        e_commandMetronomeOutput = 3000,
    };

    Transport();
    ~Transport() override;
    static Transport* New() { return new Transport(); }

    void LoadSkin();

    void ControlEvent(VCtrl::CtrlEvent* event) override;
    void CommandEvent(VFoundation::CmdEvent* event) override;
    void HandleMessage(Message* message) override;
    void SetDelegate(IEditorDelegate* delegate) override;
    void ATC_Tick() override;
    void GetBindingForControl(const VCtrl::Ctrl* control, VObjectRef<Binding>& binding) override;
    void GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text, SRect& placement) override;
    EToolTipPosition GetToolTipPosition() const override { return eAboveCentred; }

    void DoSendPlayMessage();
    void DoSendRecordMessage();
    void DoSendMetronomeMessage();
    void DoSendMetroVolMessage();
    void DoSendUndoMessage();
    void DoSendRedoMessage();
    void DoShowUndoRedoMenu(bool redo);
    void DoShowMetroMenu();
    void DoSetMIDILearnState(bool learning);

    int GetPendingUndoSteps() const { return m_pendingUndoSteps.load(std::memory_order_relaxed); }
    int GetPendingRedoSteps() const { return m_pendingRedoSteps.load(std::memory_order_relaxed); }

    VCtrl::CtrlButton* GetFollowButton() const { return m_pFollowButton; }
    VCtrl::CtrlButton* GetPlayButton() const { return m_pPlayButton; }
    VCtrl::CtrlButton* GetRecordButton() const { return m_pRecordButton; }
    VCtrl::CtrlButton* GetMetronomeButton() const { return m_pMetronomeButton; }
    VCtrl::CtrlButton* GetUndoButton() const { return m_pUndoButton; }
    VCtrl::CtrlButton* GetRedoButton() const { return m_pRedoButton; }
    VCtrl::CtrlKnob* GetMetronomeVolumeKnob() const { return m_pMetronomeVolumeKnob; }
    VCtrl::CtrlButton* GetUndoHistoryButton() const { return m_pUndoHistoryButton; }
    VCtrl::CtrlButton* GetRedoHistoryButton() const { return m_pRedoHistoryButton; }
    VCtrl::CtrlButton* GetPanicButton() const { return m_pPanicButton; }
    VCtrl::CtrlButton* GetLearnButton() const { return m_pLearnButton; }

private:
    // A pooled message with the button's state, posted to the synth.
    void PostButtonState(VCtrl::CtrlButton* button, MessageType::EMessageType type);
    void SendMetronomeLevel(float gain);
    // One step now when the manager is ready, else one more pending.
    void DoSendUndoRedoMessage(bool redo);
    // Shows the shared menu at the last mouse-down point.
    void PopUpMenu(VCtrl::CtrlOptionMenu& menu);
    bool IsShownWithParents() const;

    VCtrl::CtrlButton* m_pFollowButton = nullptr;
    VCtrl::CtrlButton* m_pPlayButton = nullptr;
    VCtrl::CtrlButton* m_pRecordButton = nullptr;
    VCtrl::CtrlButton* m_pMetronomeButton = nullptr;
    VCtrl::CtrlButton* m_pUndoButton = nullptr;
    VCtrl::CtrlButton* m_pRedoButton = nullptr;
    VCtrl::CtrlKnob* m_pMetronomeVolumeKnob = nullptr;
    VCtrl::CtrlButton* m_pUndoHistoryButton = nullptr;
    VCtrl::CtrlButton* m_pRedoHistoryButton = nullptr;
    VCtrl::CtrlButton* m_pPanicButton = nullptr;
    VCtrl::CtrlButton* m_pLearnButton = nullptr;
    // Read by tests on another thread while passes change them.
    std::atomic<int32_t> m_pendingUndoSteps{0};
    std::atomic<int32_t> m_pendingRedoSteps{0};
    bool m_bRegistered = false;
};
