#pragma once
// The mapping page: the table of bindings, the 32 host parameters, and the
// two buttons that save the whole binding map to a binding document and load
// one back. The allocation manager reads and writes the document; the page
// only chooses the file.

#include "editor/EditorDelegateUser.h"

#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlPanel.h"

class HostParamPanel;
class MIDIMapPanel;
namespace VCtrl {
class CtrlButton;
}

class MappingPanel : public VCtrl::CtrlPanel, public EditorDelegateUser, public VCtrl::ICtrlListener
{
    V_DECLARE_CLASS(MappingPanel)
public:
    static constexpr const char* kSkinSection = "Automation";
    static constexpr const char* kSkinFileName = "MappingPanel.skin";
    static constexpr const char* kProposedName = "My binding";
    static constexpr const char* kFilterDescription = "Brontel binding files";
    static constexpr const char* kLoadTitle = "Please choose a binding to load";
    static constexpr const char* kSavePrompt = "Please select a location to save this binding map to";

    MappingPanel();
    ~MappingPanel() override;
    static MappingPanel* New() { return new MappingPanel(); }

    void ControlEvent(VCtrl::CtrlEvent* event) override;
    // Hands the delegate on to both panels and names the host parameters.
    void SetDelegate(IEditorDelegate* delegate) override;

    void LoadSkin();
    void DoLoad();
    void DoSave();

    MIDIMapPanel* GetMapPanel() const { return m_pMapPanel; }
    HostParamPanel* GetHostPanel() const { return m_pHostPanel; }
    VCtrl::CtrlButton* GetLoadButton() const { return m_pLoadButton; }
    VCtrl::CtrlButton* GetSaveButton() const { return m_pSaveButton; }

private:
    MIDIMapPanel* m_pMapPanel = nullptr;
    HostParamPanel* m_pHostPanel = nullptr;
    VCtrl::CtrlButton* m_pLoadButton = nullptr;
    VCtrl::CtrlButton* m_pSaveButton = nullptr;
};
