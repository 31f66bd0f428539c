#pragma once
// The base of the per-type effect editors: binds up to six "Control%d"
// controls of the type's skin to the six user parameters of one effect
// slot, sends each edit to the synth as e_setFXParameter, shows the stored
// values and the live modulated positions, and offers the typed-value
// field, the right-click menu, tool tips, learn bindings and undo steps.
// Editor thread only; the slot panel builds the editor and passes updates on.

#include "editor/EditorDelegateUser.h"
#include "editor/ILearningController.h"
#include "effects/Effect.h"
#include "effects/IUndoManager.h"
#include "effects/UndoObject.h"

#include "VCtrl/CAutoTimerCallback.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/ICtrlToolTipProvider.h"

#include "VFoundation/ICmdListener.h"
#include "VFoundation/VCmdEvent.h"
#include "VFoundation/VObjectRef.h"

class Binding;
class SmartKnob;
namespace VCtrl {
class CtrlTextBox;
}

// Told which modulation source the source panel selected.
class ITransmodDelegate
{
public:
    virtual ~ITransmodDelegate() {}
    virtual void TransmodIndexWasSelected(int source) = 0;
};

class EditorEffectEditorPanel : public VCtrl::CtrlPanel,
                                public VCtrl::ICtrlListener,
                                public EditorDelegateUser,
                                public IRedoProvider,
                                public ILearnDelegate,
                                public VCtrl::ICtrlToolTipProvider,
                                public ITransmodDelegate,
                                public VFoundation::ICmdListener,
                                public VCtrl::CAutoTimerCallback
{
    V_DECLARE_CLASS(EditorEffectEditorPanel)
public:
    // 0 an engine's slot, 1 a master slot.
    enum EGUIEffectType : int { e_engineSlot = 0, e_masterSlot = 1 };
    enum ECommand : int { e_editValue = 0, e_resetControl = 1, e_removeSelectedModulation = 2, e_removeAllModulation = 3 };

    // The right-click menu of a value control, shown at its centre: "Edit
    // value", "Reset control" and, for a control with modulation depths,
    // removing the chosen source's or every source's modulation from the
    // target. The panel listens to the menu and receives its commands.
    struct ValueMenu
    {
        int edit, reset, removeSelected, removeAll;
        bool editable;
        bool modulated;
        const char* target;
    };
    template <class Panel>
    static void ShowValueMenu(Panel* panel, VCtrl::Ctrl* control, int transmodIndex, const ValueMenu& menu)
    {
        ShowValueMenu(panel, panel, panel, control, transmodIndex, menu);
    }
    static void ShowValueMenu(VCtrl::Ctrl* panel, VCtrl::ICtrlListener* listener, VFoundation::ICmdListener* commands,
                              VCtrl::Ctrl* control, int transmodIndex, const ValueMenu& menu);
    static constexpr int kFieldEditorID = 16;
    static constexpr const char* kSkinSection = "Effects";

    // Made only by the slot panel for its type: never by name.
    static EditorEffectEditorPanel* New() { return nullptr; }
    ~EditorEffectEditorPanel() override;

    void ATC_Tick() override;
    void SetDelegate(IEditorDelegate* delegate) override;
    void ControlEvent(VCtrl::CtrlEvent* event) override;
    void CommandEvent(CmdEvent* event) override;
    void GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text, SRect& placement) override;
    virtual void UpdateToMatchEffect(const Effect* effect, bool force);
    VObjectRef<UndoObject> GetRedoObject(const UndoObject& step) override;
    void GetBindingForControl(const VCtrl::Ctrl* control, VObjectRef<Binding>& binding) override;
    virtual void RemoveBoundControls();
    virtual void RebindControls();
    void TransmodIndexWasSelected(int source) override;
    virtual void StartUndo(VCtrl::Ctrl* control, const VCtrl::CtrlEvent* event);
    virtual void LoadSkin(const char* fileName, unsigned int parameterCount, Effect::EEffectType type);

    void SetIdentity(EGUIEffectType guiType, int engine, unsigned int slot);
    Effect* GetEffect() const;
    // The live effect while it is of this editor's type, else null.
    Effect* GetEditedEffect() const;
    int GetActualEngineIndex() const;
    VString GetStringIdentifier(bool withBars) const;
    bool DoesMatchEffectType(Effect::EEffectType type) const;
    void DoSendEffectFloatMessageChange(float value, unsigned int parameter, int source);
    VString GetFieldEditorTextForControl(const VCtrl::Ctrl* control) const;
    float GetValueForFieldEditorText(const VString& text, const VCtrl::Ctrl* control) const;
    void StartFieldEditor(VCtrl::Ctrl* control);
    void StopFieldEditor();
    void ShowMenu(const SPoint& point, VCtrl::Ctrl* control);

    Effect::EEffectType GetEffectType() const { return m_effectType; }
    unsigned int GetNumControls() const { return m_numControls; }
    VCtrl::Ctrl* GetControl(unsigned int index) const { return index < Effect::kNumberOfParameters ? m_controls[index] : nullptr; }
    VCtrl::CtrlTextBox* GetFieldEditor() const { return m_fieldEditor; }
    VCtrl::Ctrl* GetFieldEditorTarget() const { return m_fieldEditorCtrl.Get(); }
    int GetTransmodIndex() const { return m_transmodIndex; }
    EGUIEffectType GetGUIEffectType() const { return m_guiEffectType; }
    int GetEngineIndex() const { return m_engineIndex; }
    unsigned int GetSlotIndex() const { return m_slotIndex; }
    bool HasEffectChanged() const { return m_effectChanged; }
    void ClearEffectChanged() { m_effectChanged = false; }

    // The editor of a type, or null for types without one (0 and
    // anything unknown). The caller owns the one reference.
    static EditorEffectEditorPanel* MakeEditorForType(Effect::EEffectType type);
    // The class of that editor, or null.
    static VClass* EditorClassForType(Effect::EEffectType type);

protected:
    explicit EditorEffectEditorPanel(VClass* pClass);

    // The controls that take part: below the smaller of the count and 6.
    unsigned int ConnectedCount() const;
    ILearningController* GetLearning() const;
    // A combo's selection for a stored value: value × scale, truncated.
    static void ShowComboItem(VCtrl::Ctrl* control, float value, float scale);
    // The item list of a combo control, when it is one; item 0 selected.
    static void FillCombo(VCtrl::Ctrl* control, const char* const* items, int count, int lines);
    // The undo step of a change that has no press (a combo box choice).
    void StartUndoForChange(VCtrl::Ctrl* control);

    VCtrl::Ctrl* m_controls[Effect::kNumberOfParameters] = {};
    uint32_t m_numControls = 0;
    Effect::EEffectType m_effectType = Effect::e_noEffect;
    bool m_effectChanged = true;
    EGUIEffectType m_guiEffectType = e_engineSlot;
    int32_t m_engineIndex = 0;
    uint32_t m_slotIndex = 0;
    int32_t m_transmodIndex = 0;
    VCtrl::CtrlTextBox* m_fieldEditor = nullptr;
    VObjectRef<VCtrl::Ctrl> m_fieldEditorCtrl;
};
