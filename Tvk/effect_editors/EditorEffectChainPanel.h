#pragma once
// The effect chain of the selected drum engine or of the master channel:
// its three slot panels (one shown at a time, chosen on the strip), the chain's on/off and wet mix, clearing the chain
// and moving a slot to another position. Editor thread only: every change
// reaches the synth as messages, new effects are built here and handed over
// in EffectAllocationMessages.

#include "core/MessagePort.h"
#include "editor/EditorDelegateUser.h"
#include "effect_editors/EditorEffectPanel.h"
#include "effect_editors/EditorEffectPanelScrollbar.h"
#include "effects/IUndoManager.h"
#include "effects/UndoObject.h"

#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlPanel.h"

#include "VFoundation/ICmdListener.h"
#include "VFoundation/VCmdEvent.h"

#include <vector>

class EffectChain;
namespace VCtrl {
class CtrlButton;
class CtrlButtonGroup;
}

// Told when the chain panel switches between a drum's chain and the master's.
class IEffectChainDelegate
{
public:
    virtual ~IEffectChainDelegate() {}
    virtual void ChainVisibilityChanged(bool master) = 0;
};

// Told by the slot strip when a dragged slot was dropped, and when a click
// chose the slot to show.
class IEffectPanelDragDelegate
{
public:
    virtual ~IEffectPanelDragDelegate() {}
    virtual void HandleSlotChange(int from, int to) = 0;
    virtual void HandleSlotSelected(int) {}
};

class EditorEffectChainPanel : public VCtrl::CtrlPanel,
                               public VCtrl::ICtrlListener,
                               public EditorDelegateUser,
                               public IMessageHandler,
                               public IRedoProvider,
                               public VFoundation::ICmdListener,
                               public IEffectPanelDragDelegate,
                               public ITransmodDelegate
{
    V_DECLARE_CLASS(EditorEffectChainPanel)
public:
    enum EControl : int {
        e_presetCombo = 4,
        e_presetPrev = 5,
        e_presetNext = 6,
        e_activeButton = 7,
        e_scrollBar = 9,
        e_mixKnob = 10,
        e_modeGroup = 11
    };
    enum ECommand : int { e_loadPreset = 1, e_clearChain = 2 };
    static constexpr const char* kSkinSection = "Effects";
    static constexpr const char* kSkinFileName = "EffectChain.skin";
    static constexpr const char* kSlotsSkinFileName = "EffectChainFX.skin";

    explicit EditorEffectChainPanel(VClass* pClass = nullptr);
    ~EditorEffectChainPanel() override;
    static EditorEffectChainPanel* New() { return new EditorEffectChainPanel(); }

    void SetDelegate(IEditorDelegate* delegate) override;
    void HandleMessage(Message* message) override;
    void CommandEvent(CmdEvent* event) override;
    void ControlEvent(VCtrl::CtrlEvent* event) override;
    void HandleSlotChange(int from, int to) override;
    void HandleSlotSelected(int slot) override;
    VObjectRef<UndoObject> GetRedoObject(const UndoObject& step) override;
    void TransmodIndexWasSelected(int source) override;

    EffectChain* GetEffectChain() const;
    void SetIdentity(EditorEffectPanel::EGUIEffectType guiType, int engine);
    void RegisterChainDelegate(IEffectChainDelegate* delegate);
    void UpdateToShowCurrentChain(const EffectChain* chain);
    void DoClearChain();
    void DoShowPresetMenu();
    void DoLoadPreset(const VString& path);
    void DoLoadPreviousPreset();
    void DoLoadNextPreset();
    void UpdateNextPreviousButtons();
    int FindPresetsAndMatchCurrentName(VObjectArrayTmpl<VString>& list) const;
    // The slot panels share one place: only this slot's is visible, and the
    // strip lights its cell.
    void ShowSlot(int slot);
    int GetShownSlot() const { return m_shownSlot; }

    EditorEffectPanel::EGUIEffectType GetGUIEffectType() const { return m_guiEffectType; }
    int GetEngineIndex() const { return m_engineIndex; }
    EditorEffectPanel* GetSlotPanel(int slot) const { return slot >= 0 && slot < 3 ? m_effectPanels[slot] : nullptr; }
    VCtrl::CtrlPanel* GetSlotContainer() const { return m_fxPanelContainer.Get(); }
    VCtrl::CtrlButton* GetActiveButton() const { return m_activeButton; }
    VCtrl::Ctrl* GetMixKnob() const { return m_mixKnob; }
    VCtrl::CtrlButton* GetPresetCombo() const { return m_presetCombo; }
    VCtrl::CtrlButton* GetPresetPrevButton() const { return m_presetPrev; }
    VCtrl::CtrlButton* GetPresetNextButton() const { return m_presetNext; }
    EditorEffectPanelScrollbar* GetScrollBar() const { return m_scrollBar; }
    VCtrl::CtrlButtonGroup* GetModeGroup() const { return m_modeGroup; }

private:
    void LoadSkin();
    // The chain's undo step, as the synth holds the chain now.
    void RecordChainStep(const char* description);
    // The chain's name and slot effects (and for a preset its on flag and
    // mix) as messages, all taken before any is posted so that a drained
    // pool never leaves a chain half-loaded. False (with the alert) when one
    // cannot be had; nothing is posted then.
    bool PostChain(const char* name, const EffectChain* loaded, Effect* const effects[3], const char* step);
    void StepPreset(bool next);
    void TellChainDelegates();

    VObjectRef<VCtrl::CtrlPanel> m_fxPanelContainer;
    EditorEffectPanelScrollbar* m_scrollBar = nullptr;
    VCtrl::CtrlButtonGroup* m_modeGroup = nullptr;
    VCtrl::CtrlButton* m_presetCombo = nullptr;
    VCtrl::CtrlButton* m_presetPrev = nullptr;
    VCtrl::CtrlButton* m_presetNext = nullptr;
    VCtrl::CtrlButton* m_activeButton = nullptr;
    VCtrl::Ctrl* m_mixKnob = nullptr;
    EditorEffectPanel* m_effectPanels[3] = {};
    EditorEffectPanel::EGUIEffectType m_guiEffectType = EditorEffectPanel::e_engineSlot;
    int32_t m_engineIndex = 0;
    int32_t m_transmodIndex = 0;
    int32_t m_shownSlot = 0;
    std::vector<IEffectChainDelegate*> m_chainDelegates;
};
