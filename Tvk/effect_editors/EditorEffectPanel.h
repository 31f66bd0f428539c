#pragma once
// One slot of an effect chain (a drum engine's or the master's): its type
// menu, mix with the depth of the selected modulation source, output level
// and on/off switch, the editor of its type, and the slot's cut, copy and
// paste, undo steps and learn bindings. Editor thread only: values go to the
// synth as messages, a new effect is built here and handed over in an
// EffectAllocationMessage.

#include "core/MessagePort.h"
#include "editor/EditorDelegateUser.h"
#include "editor/ILearningController.h"
#include "effect_editors/EditorEffectEditorPanel.h"
#include "effects/Effect.h"
#include "effects/IUndoManager.h"
#include "effects/UndoObject.h"

#include "VCtrl/CAutoTimerCallback.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlPanel.h"

#include "VFoundation/ICmdListener.h"
#include "VFoundation/VCmdEvent.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VObjectRef.h"

#include <initializer_list>

class Binding;
class EffectAllocationMessage;
class SmartKnob;
namespace VCtrl {
class CtrlButton;
class CtrlOptionMenu;
class CtrlLabel;
class CtrlTextBox;
}

class EditorEffectPanel : public VCtrl::CtrlPanel,
                          public VCtrl::ICtrlListener,
                          public EditorDelegateUser,
                          public VFoundation::ICmdListener,
                          public IMessageHandler,
                          public ILearnDelegate,
                          public IRedoProvider,
                          public VCtrl::CAutoTimerCallback
{
    V_DECLARE_CLASS(EditorEffectPanel)
public:
    enum EGUIEffectType : int { e_engineSlot = 0, e_masterSlot = 1 };
    enum EControl : int {
        e_typeCombo = 0,
        e_presetCombo = 1,
        e_mixKnob = 2,
        e_outputKnob = 3,
        e_activeButton = 4,
        e_nextPreset = 5,
        e_lastPreset = 6,
        e_fieldEditor = 7,
        e_area = 666
    };
    enum ECommand : int {
        e_loadPreset = 2,
        e_revertToDefault = 3,
        e_rescanPresets = 4,
        e_copy = 5,
        e_cut = 6,
        e_paste = 7,
        e_changeType = 8,
        e_editValue = 9,
        e_resetControl = 10,
        e_removeSelectedModulation = 11,
        e_removeAllModulation = 12
    };
    static constexpr const char* kSkinFileName = "EffectPanel.skin";
    static constexpr const char* kSkinSection = "Effects";

    explicit EditorEffectPanel(VClass* pClass = nullptr);
    ~EditorEffectPanel() override;
    static EditorEffectPanel* New() { return new EditorEffectPanel(); }

    void SetDisplayName(const char* name) override;
    bool OnMouseRButtonUp(const SPoint& point, int modifiers) override;

    void SetDelegate(IEditorDelegate* delegate) override;
    void HandleMessage(Message* message) override;
    void CommandEvent(CmdEvent* event) override;
    void ControlEvent(VCtrl::CtrlEvent* event) override;
    void GetBindingForControl(const VCtrl::Ctrl* control, VObjectRef<Binding>& binding) override;
    void ATC_Tick() override;
    VObjectRef<UndoObject> GetRedoObject(const UndoObject& step) override;
    virtual void TransmodIndexWasSelected(int source);

    void SetIdentity(EGUIEffectType guiType, int engine);
    Effect* GetEffect() const;
    int GetActualEngineIndex() const;
    void UpdateToShowCurrentEffect(const Effect* effect);
    void UpdateEffectParameters(bool force);
    void UpdateControlVisibility(bool show);
    // A new editor for the type in "EffectPanel"; the caller owns the reference.
    EditorEffectEditorPanel* GetEffectPanel(unsigned int type);
    bool IsSameTypeOfPanel(unsigned int type, const EditorEffectEditorPanel* editor) const;
    bool ShouldUpdate(const Message* message) const;
    void DoShowEffectTypeMenu();
    void DoSendEffectChangeMessage();
    void DoSendEffectChangeMessage(const Effect* source, const VString& typeName, int engine, int pad, int layer);
    void DoSendEffectFloatMessageChange(unsigned int type, float value);
    void StartFieldEditor(VCtrl::Ctrl* control);
    void StopFieldEditor();
    VString GetFieldEditorTextForControl(const VCtrl::Ctrl* control) const;
    float GetValueForFieldEditorText(const VString& text, const VCtrl::Ctrl* control) const;

    void ShowMenu(const SPoint& point, VCtrl::Ctrl* control);
    void DoShowCopyPasteMenu(const SPoint& point);
    void DoCopyEffect(bool cut);
    void DoPasteEffect();
    void StartUndo(VCtrl::Ctrl* control, const VCtrl::CtrlEvent* event);
    void StartUndoForCurrentEffect(int unused);
    VObjectRef<UndoObject> GetRedoEffectTypeObject(const UndoObject& step);
    void RebindControls();

    // Presets of the slot's type (user folder, then factory folder).
    void DoShowPresetMenu();
    void DoLoadPreset(const VString& path);
    void DoLoadNextPreset();
    void DoLoadPreviousPreset();
    void DoRevertToDefault();
    void DoRescanPresets();
    void UpdateNextPreviousButtons();
    // Fills the list; the position of the slot's preset in it, or -1.
    int FindPresetsAndMatchCurrentName(VObjectArrayTmpl<VString>& list) const;
    // Shared with the chain presets: an entry's menu title (the folder and
    // extension removed, "/" separated) and the entry next or previous to the
    // current one (-1: none), the first for a name not in the list.
    static VString PresetMenuTitle(const VString& entry, const VString& userFolder, const VString& factoryFolder);
    static int StepPresetIndex(int current, int count, bool next);
    // The shared menu's save items, greyed (saving is not offered yet: they
    // issue no command).
    static void AddGreyedSaveItems(VCtrl::CtrlOptionMenu& menu, std::initializer_list<const char*> titles,
                                   VFoundation::ICmdListener* listener);
    // The shared menu's presets: tokenising on ("/" makes a sub-menu), then
    // a divider and one check item per listed preset, the current one
    // checked, each sending the command with the preset's path.
    static void AddPresetItems(VCtrl::CtrlOptionMenu& menu, const VObjectArrayTmpl<VString>& list,
                               const VString& current, const VString& userFolder, const VString& factoryFolder,
                               int command, VFoundation::ICmdListener* listener);
    static constexpr const char* kScanFailedText =
        "An internal error has occured whilst scanning the preset list. We recommend that you save your work and "
        "restart Brontel";

    EGUIEffectType GetGUIEffectType() const { return m_guiEffectType; }
    int GetEngineIndex() const { return m_engineIndex; }
    unsigned int GetSlotIndex() const { return static_cast<unsigned int>(GetID()); }
    int GetTransmodIndex() const { return m_transmodIndex; }
    EditorEffectEditorPanel* GetEditorPanel() const { return m_editorPanel.Get(); }
    VCtrl::CtrlButton* GetEffectTypeCombo() const { return m_effectTypeCombo; }
    VCtrl::CtrlButton* GetPresetCombo() const { return m_presetCombo; }
    SmartKnob* GetMixKnob() const { return m_mixKnob; }
    VCtrl::Ctrl* GetOutputKnob() const { return m_outputKnob; }
    VCtrl::CtrlButton* GetActiveButton() const { return m_activeButton; }
    VCtrl::CtrlButton* GetNextPresetButton() const { return m_nextPresetButton; }
    VCtrl::CtrlButton* GetLastPresetButton() const { return m_lastPresetButton; }
    VCtrl::CtrlLabel* GetNameLabel() const { return m_nameLabel; }
    VCtrl::CtrlLabel* GetLabel(int index) const { return index >= 0 && index < 2 ? m_labels[index] : nullptr; }
    VCtrl::CtrlPanel* GetEffectArea() const { return m_effectPanel; }
    VCtrl::CtrlPanel* GetSetupArea() const { return m_setupPanel; }
    VCtrl::CtrlTextBox* GetFieldEditor() const { return m_fieldEditor; }
    VCtrl::Ctrl* GetFieldEditorTarget() const { return m_fieldEditorCtrl.Get(); }

private:
    void LoadSkin();
    // A point of a control's own coordinates in this panel's.
    SPoint PointInPanel(const VCtrl::Ctrl* control, SPoint point) const;
    // A control's lower left corner, where its menu opens.
    SPoint BelowControl(const VCtrl::Ctrl* control) const;
    // "Synth %d FX %d type" or "Master FX %d type".
    VString TypeStepDescription() const;
    // A full copy of an effect, made under the live-model reading; null
    // when the model did not settle.
    VObjectRef<Effect> CopyOfEffect(const Effect& source) const;
    // Posts the effect for the indices and this slot; false without a
    // message (the effect is then dropped).
    bool PostEffect(Effect* effect, int engine, int pad, int layer);
    // An undo step of this panel holding an allocation of the effect; empty
    // without a message.
    VObjectRef<UndoObject> EffectStep(Effect* effect, int engine, int pad, int layer, unsigned slot,
                                      const VString& description);
    // A pooled allocation message holding the effect for the indices and
    // slot (the caller releases it); null when none is free.
    EffectAllocationMessage* EffectMessage(Effect* effect, int engine, int pad, int layer, unsigned slot) const;
    // The full path the slot's preset name stands for; empty for none.
    VString CurrentPresetPath(const Effect& effect) const;
    bool IsLearning() const;
    void StepPreset(bool next);
    void SendMix(float value, int source);
    void Alert(const char* text) const;

    VCtrl::CtrlButton* m_effectTypeCombo = nullptr;
    VCtrl::CtrlButton* m_presetCombo = nullptr;
    SmartKnob* m_mixKnob = nullptr;
    VCtrl::Ctrl* m_outputKnob = nullptr;
    VCtrl::CtrlButton* m_activeButton = nullptr;
    VCtrl::CtrlButton* m_nextPresetButton = nullptr;
    VCtrl::CtrlButton* m_lastPresetButton = nullptr;
    VCtrl::CtrlLabel* m_nameLabel = nullptr;
    VCtrl::CtrlLabel* m_labels[2] = {};
    VCtrl::CtrlPanel* m_effectPanel = nullptr;
    VCtrl::CtrlPanel* m_setupPanel = nullptr;
    VObjectRef<EditorEffectEditorPanel> m_editorPanel;
    EGUIEffectType m_guiEffectType = e_engineSlot;
    int32_t m_engineIndex = 0;
    int32_t m_transmodIndex = 0;
    VCtrl::CtrlTextBox* m_fieldEditor = nullptr;
    VObjectRef<VCtrl::Ctrl> m_fieldEditorCtrl;
};
