#pragma once
// The swing of the sequencer on the pattern page: a depth knob and the
// swing template combo. The synth applies a new depth or template to every
// engine. The combo's items are the paths this panel filled it with, so a
// re-listing elsewhere never makes an item load another file than it shows.

#include "core/MessagePort.h"
#include "editor/EditorDelegateUser.h"
#include "editor/ILearningController.h"
#include "effects/IUndoManager.h"

#include "VCtrl/CtrlPanel.h"

#include <string>
#include <vector>

class Binding;
namespace VCtrl {
class CtrlComboBox;
class CtrlKnob;
}

class SwingPanel : public VCtrl::CtrlPanel,
                   public EditorDelegateUser,
                   public IMessageHandler,
                   public VCtrl::ICtrlListener,
                   public IRedoProvider,
                   public ILearnDelegate
{
    V_DECLARE_CLASS(SwingPanel)
public:
    static constexpr const char* kSkinFileName = "SwingPanel.skin";
    enum EControl { e_depth = 0, e_template = 1 };

    explicit SwingPanel(VClass* pClass = nullptr);
    ~SwingPanel() override;
    static SwingPanel* New() { return new SwingPanel(); }

    void ControlEvent(VCtrl::CtrlEvent* event) override;
    void HandleMessage(Message* message) override;
    void SetDelegate(IEditorDelegate* delegate) override;
    VObjectRef<UndoObject> GetRedoObject(const UndoObject& step) override;
    // The depth knob's binding for MIDI learn, whatever control is asked about.
    void GetBindingForControl(const VCtrl::Ctrl* control, VObjectRef<Binding>& binding) override;

    void LoadSkin();
    void Update();
    void SetSwingTemplate(int index);
    void DoSendSwingTemplateChangedMessage(int index);

    VCtrl::CtrlKnob* GetDepthKnob() const { return m_pDepthKnob; }
    VCtrl::CtrlComboBox* GetTemplateCombo() const { return m_pTemplateCombo; }
    const std::vector<std::string>& GetTemplatePaths() const { return m_paths; }

private:
    // The combo's items from the process's template list, kept as this panel's copy.
    void FillTemplateCombo();
    void PostDepth(float depth);

    VCtrl::CtrlKnob* m_pDepthKnob = nullptr;
    VCtrl::CtrlComboBox* m_pTemplateCombo = nullptr;
    std::vector<std::string> m_paths;
};
