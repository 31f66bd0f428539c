#pragma once
// The overview page: the eight drum strips side by side and the master
// strip. A click on a strip makes its drum the current one, a click on the
// master strip turns the shared effect chain panel to the master's chain;
// the page keeps the chain panel and the editor's two mixer strips in step
// with that choice.

#include "core/MessagePort.h"
#include "editor/EditorDelegateUser.h"
#include "effect_editors/EditorEffectChainPanel.h"

#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlPanel.h"

#include "VFoundation/VObjectRef.h"

class EasyEditorPanel;
class EasyMasterMixerChannel;

class EasyEditor : public VCtrl::CtrlPanel,
                   public EditorDelegateUser,
                   public VCtrl::ICtrlListener,
                   public IMessageHandler,
                   public IEffectChainDelegate
{
    V_DECLARE_CLASS(EasyEditor)
public:
    static constexpr const char* kSkinSection = "Synth";
    static constexpr const char* kSkinFileName = "EasyPanel.skin";
    static constexpr const char* kStyleName = "EmptyPanelStyle";
    static constexpr int kNumberOfStrips = 8;
    static constexpr int kMasterId = -3;

    explicit EasyEditor(VClass* pClass = nullptr);
    ~EasyEditor() override;
    static EasyEditor* New() { return new EasyEditor(); }

    void SetVisible(bool visible) override;
    void SetDelegate(IEditorDelegate* delegate) override;
    void HandleMessage(Message* message) override;
    void ControlEvent(VCtrl::CtrlEvent* event) override;
    void ChainVisibilityChanged(bool master) override;

    void LoadSkin();
    void SetEffectChain(EditorEffectChainPanel* chain);
    void SetMixerPanels(VCtrl::Ctrl* engineMixer, VCtrl::Ctrl* masterMixer);

    EasyEditorPanel* GetStrip(int engine) const
    {
        return engine >= 0 && engine < kNumberOfStrips ? m_strips[engine] : nullptr;
    }
    EasyMasterMixerChannel* GetMasterStrip() const { return m_masterStrip; }
    EditorEffectChainPanel* GetEffectChain() const { return m_effectChain.Get(); }
    bool IsMasterSelected() const;

private:
    // Strip n selected (or none for -1), the master strip as told.
    void Select(int engine, bool master);
    void UpdateAllStrips();
    // The chain panel to that engine's chain.
    void TurnChainToEngine(int engine);

    EasyEditorPanel* m_strips[kNumberOfStrips] = {};
    VObjectRef<EditorEffectChainPanel> m_effectChain;
    EasyMasterMixerChannel* m_masterStrip = nullptr;
    VObjectRef<VCtrl::Ctrl> m_engineMixer;
    VObjectRef<VCtrl::Ctrl> m_masterMixer;
};
