#pragma once
// The strip of 21 modulation source buttons on the synth page: choosing one
// tells every registered ITransmodDelegate whose depths to edit; sources the
// current drum uses wear a second style; the sources of a parameter under
// the mouse flash; a right click offers the source's polarity and the
// removal of its destinations. Editor thread only.

#include "core/MessagePort.h"
#include "editor/EditorDelegateUser.h"
#include "effect_editors/EditorEffectEditorPanel.h"
#include "model/Engine.h"

#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlStyle.h"
#include "VCtrl/ICtrlToolTipProvider.h"

#include "VFoundation/ICmdListener.h"
#include "VFoundation/VCmdEvent.h"
#include "VFoundation/VObjectRef.h"

#include <vector>

namespace VCtrl {
class CtrlButton;
class CtrlButtonGroup;
}

class TransmodPanel : public VCtrl::CtrlPanel,
                      public EditorDelegateUser,
                      public VCtrl::ICtrlListener,
                      public IMessageHandler,
                      public VFoundation::ICmdListener,
                      public VCtrl::ICtrlToolTipProvider
{
    V_DECLARE_CLASS(TransmodPanel)
public:
    static constexpr const char* kSkinSection = "Synth";
    static constexpr const char* kSkinFileName = "Transmod.skin";
    static constexpr int kNumberOfSources = Defines::kNumberOfModulationSources;
    // Sources 1 to 14 follow the drum's voice; the global LFOs and graphs do not.
    static constexpr int kFirstGlobalSource = 15;
    static constexpr int kFirstMacroSource = 11;
    enum ECommand : int { e_uniPolar = 0, e_biPolar = 1, e_removeDestinations = 2, e_removeAllDestinations = 3 };

    explicit TransmodPanel(VClass* pClass = nullptr);
    ~TransmodPanel() override;
    static TransmodPanel* New() { return new TransmodPanel(); }

    void SetDelegate(IEditorDelegate* delegate) override;
    void HandleMessage(Message* message) override;
    void CommandEvent(CmdEvent* event) override;
    void ControlEvent(VCtrl::CtrlEvent* event) override;
    void GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text, SRect& placement) override;
    EToolTipPosition GetToolTipPosition() const override { return eAboveCentred; }

    void LoadSkin();
    void RegisterTransmodDelegate(ITransmodDelegate* delegate);
    void UpdateControls();
    void UpdateControlSource(int macro);
    void UpdateButtonStyle(int source);
    bool IsTransmodSourceUsed(int source) const;
    void HideNonGlobalTransmodSources(bool globalOnly);
    void FlashTransmodSourcesForParameter(Engine::EEngineParameters parameter);
    void FlashTransmodSourcesForEffectParameter(int slot, int parameter);
    void ShowMenuForTransmodSource(int source, const SPoint& point);

    VCtrl::CtrlButtonGroup* GetButtonGroup() const { return m_group; }
    // The button of a source, or null.
    VCtrl::CtrlButton* GetButton(int source) const;
    bool IsGlobalOnly() const { return m_globalOnly; }
    VCtrl::CtrlStyle* GetNormalStyle() const { return m_normalStyle.Get(); }
    VCtrl::CtrlStyle* GetUsedStyle() const { return m_usedStyle.Get(); }
    static const char* SourceDisplayName(int source);

private:
    Engine* CurrentEngine() const;
    // DoFlash on each source 1 to 20 whose depth the function gives is at least the threshold.
    template <class Depth>
    void FlashSources(Depth depth);
    void TellDelegates(int source);

    VCtrl::CtrlButtonGroup* m_group = nullptr;
    std::vector<ITransmodDelegate*> m_transmodDelegates;
    VObjectRef<VCtrl::CtrlStyle> m_normalStyle;
    VObjectRef<VCtrl::CtrlStyle> m_usedStyle;
    bool m_globalOnly = false;
};
