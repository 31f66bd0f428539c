#pragma once
// The instrument's 32 host-automatable parameters as buttons, each labelled
// with the name its bindings give it and its number. A click binds the
// current MIDI-learn target to that parameter through the root.

#include "core/MessagePort.h"
#include "editor/EditorDelegateUser.h"

#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlPanel.h"

class IHostParamDelegate;
namespace VCtrl {
class CtrlButton;
}

class HostParamPanel : public VCtrl::CtrlPanel,
                       public EditorDelegateUser,
                       public IMessageHandler,
                       public VCtrl::ICtrlListener
{
    V_DECLARE_CLASS(HostParamPanel)
public:
    static constexpr const char* kSkinSection = "Automation";
    static constexpr const char* kSkinFileName = "HostPanel.skin";
    static constexpr int kNumberOfParameters = 32;

    explicit HostParamPanel(VClass* pClass = nullptr);
    ~HostParamPanel() override;
    static HostParamPanel* New() { return new HostParamPanel(); }

    void ControlEvent(VCtrl::CtrlEvent* event) override;
    void HandleMessage(Message* message) override;

    void LoadSkin();
    // Every button's text from the plug-in's parameter names.
    void UpdateNames();

    void SetHostParamTarget(IHostParamDelegate* target) { m_pHostParamTarget = target; }
    IHostParamDelegate* GetHostParamTarget() const { return m_pHostParamTarget; }
    VCtrl::CtrlButton* GetParameterButton(int parameter) const;

private:
    IHostParamDelegate* m_pHostParamTarget = nullptr;
    VCtrl::CtrlButton* m_pButtons[kNumberOfParameters] = {};
};
