#pragma once
// The pattern-wide controls of the pattern page, always on the current
// pattern of the current engine: its name, step length and sync mode (with
// undo), the template insert menu, the nudge buttons and the choice of which
// step value a vertical drag edits. Template and drag-edit choices go to the
// command listener (the page).

#include "core/MessagePort.h"
#include "editor/EditorDelegateUser.h"
#include "effects/IUndoManager.h"
#include "model/Step.h"

#include "VCtrl/CtrlPanel.h"

#include "VFoundation/ICmdListener.h"
#include "VFoundation/VCmdEvent.h"

namespace VCtrl {
class CtrlButton;
class CtrlComboBox;
class CtrlTextBox;
}

class EditorPatternEditorGlobalPanel : public VCtrl::CtrlPanel,
                                       public VCtrl::ICtrlListener,
                                       public IMessageHandler,
                                       public EditorDelegateUser,
                                       public VFoundation::ICmdListener,
                                       public IRedoProvider
{
    V_DECLARE_CLASS(EditorPatternEditorGlobalPanel)
public:
    static constexpr const char* kSkinFileName = "GlobalControls.skin";
    enum EControl {
        e_nameBox = 0,
        e_stepLength = 1,
        e_insert = 2,
        e_restart = 3,
        e_gate = 4,
        e_nudgeBack = 6,
        e_nudgeNext = 7,
        e_dragEdit = 8,
    };
    // Commands to the listener: a template chosen, the drag-edit choice.
    static constexpr int kInsertTemplateCommand = 0;
    static constexpr int kDragEditCommand = 4;

    explicit EditorPatternEditorGlobalPanel(VClass* pClass = nullptr);
    ~EditorPatternEditorGlobalPanel() override;
    static EditorPatternEditorGlobalPanel* New() { return new EditorPatternEditorGlobalPanel(); }

    void SetDelegate(IEditorDelegate* delegate) override;
    void ControlEvent(VCtrl::CtrlEvent* event) override;
    void CommandEvent(CmdEvent* event) override;
    void HandleMessage(Message* message) override;
    VObjectRef<UndoObject> GetRedoObject(const UndoObject& step) override;

    void LoadSkin();
    // The resolution names in order, "1/16" shown, a long list before scrolling.
    static void FillStepLengthCombo(VCtrl::CtrlComboBox* combo);
    void DoUpdate();
    void SetDraggingChangeItem(Step::EStepGraphItems item);
    void SetCommandListener(VFoundation::ICmdListener* listener) { m_pCommandListener = listener; }
    VFoundation::ICmdListener* GetCommandListener() const { return m_pCommandListener; }
    // Pattern p of engine e gets the text, with undo; -2 the current ones.
    void DoSendPatternNameChangeMessage(int pattern, int engine, const VString& text);
    void DoSendStepLengthChangeMessage();
    void DoSendSyncModeChangeMessage();
    void DoSendNudge(bool forward, bool alt);
    void DoShowInsertMenu();

    VCtrl::CtrlTextBox* GetNameBox() const { return m_pNameBox; }
    VCtrl::CtrlComboBox* GetStepLengthCombo() const { return m_pStepLengthCombo; }
    VCtrl::CtrlButton* GetInsertButton() const { return m_pInsertButton; }
    VCtrl::CtrlButton* GetRestartButton() const { return m_pRestartButton; }
    VCtrl::CtrlButton* GetGateButton() const { return m_pGateButton; }
    VCtrl::CtrlButton* GetNudgeBackButton() const { return m_pNudgeBackButton; }
    VCtrl::CtrlButton* GetNudgeNextButton() const { return m_pNudgeNextButton; }
    VCtrl::CtrlComboBox* GetDragEditCombo() const { return m_pDragEditCombo; }

private:
    template <class T>
    T* ConnectControl(const char* name, int id);
    void SendCommand(int command, int value);

    VCtrl::CtrlTextBox* m_pNameBox = nullptr;
    VCtrl::CtrlComboBox* m_pStepLengthCombo = nullptr;
    VCtrl::CtrlButton* m_pInsertButton = nullptr;
    VCtrl::CtrlButton* m_pRestartButton = nullptr;
    VCtrl::CtrlButton* m_pGateButton = nullptr;
    VCtrl::CtrlButton* m_pNudgeBackButton = nullptr;
    VCtrl::CtrlButton* m_pNudgeNextButton = nullptr;
    VCtrl::CtrlComboBox* m_pDragEditCombo = nullptr;
    VFoundation::ICmdListener* m_pCommandListener = nullptr;
    Step::EStepGraphItems m_dragEditItem = Step::e_velocity;
    // The slot whose name the box shows: a rename typed there names it even
    // when the current drum or slot changed before the edit ended.
    int m_shownEngine = -2;
    int m_shownPattern = -2;
};
