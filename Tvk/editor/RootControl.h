#pragma once
// The root of the editor's control tree: made by the editor over its
// rectangle, it loads the global styles, keeps the instrument and the editor
// delegate, registers for the editor-bound messages and keeps a copy of the
// instrument's bindings for the editor thread.
//
// It is also the editor side of MIDI learn: panels register the controls
// that can be learned; in learn mode the root shades them, labels the bound
// ones, sends the clicked one to the synth as the learn target and offers a
// button that clears its binding. Outside learn mode a drag of a control
// bound to a host parameter becomes the host's begin, automate and end.

#include "editor/BindingMap.h"
#include "editor/EditorDelegateUser.h"
#include "editor/ILearningController.h"

#include "core/MessagePort.h"

#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlRootVstGui.h"

#include "VFoundation/VColour.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <vector>

class Binding;
class Kriel;

namespace VCtrl {
class CtrlButton;
class CtrlToolTip;
}

class RootControl : public VCtrl::CtrlRootVstGui,
                    public ILearningController,
                    public EditorDelegateUser,
                    public IMessageHandler,
                    public IHostParamDelegate,
                    public VCtrl::ICtrlListener
{
public:
    static constexpr const char* kClearButtonStyleName = "MIDIClearButtonStyle";
    static constexpr const char* kOverlayColourName = "LearnOverlayColour";
    static constexpr const char* kTargetColourName = "LearnTargetColour";
    static constexpr int kClearButtonID = 666;
    static constexpr int kClearButtonWidth = 19;
    static constexpr int kClearButtonHeight = 17;
    static constexpr int kNumberOfHostParameters = 32;
    // What the system's own in-process hosts report as product and vendor.
    static constexpr const char* kOwnHostProduct = "Standalone";
    static constexpr const char* kOwnHostVendor = "Orvandel";

    // One learnable control, in registration order.
    struct SLearnableControls
    {
        VObjectRef<VCtrl::Ctrl> ctrl;
        VObjectRef<Binding> binding;  // fetched when first needed
        ILearnDelegate* delegate = nullptr;
        VString label;
    };

    explicit RootControl(const SRect& rect);
    ~RootControl() override;

    void ATC_Tick() override;
    // Registers the root for the editor-bound messages and copies the
    // bindings the instrument publishes.
    void SetDelegate(IEditorDelegate* delegate) override;
    // Asks the instrument's host who it is: InVSTHost is false only in the
    // system's own hosts.
    void SetKriel(Kriel* instrument);
    Kriel* GetKriel() const { return m_pKriel; }
    bool InVSTHost() const { return m_bInVSTHost; }
    // Once messaging works: every registered control's binding, then a
    // refresh of the labels.
    void PostInitializeUpdateBindings();

    void HandleMessage(Message* message) override;
    void ControlEvent(VCtrl::CtrlEvent* event) override;

    // ---- ILearningController
    void AddLearnableControl(VCtrl::Ctrl* control, ILearnDelegate* delegate, bool resolveNow) override;
    void RebindLearnableControl(VCtrl::Ctrl* control) override;
    void RemoveLearnableControl(VCtrl::Ctrl* control, bool removeBinding) override;
    void UpdateCurrentBindings(bool force) override;
    // ---- IHostParamDelegate
    void SetHostParamTarget(int parameter) override;

    // Learn mode on moves the tool tip aside; off withdraws the synth's
    // pending target and gives the tool tip back.
    void SetMIDILearnState(bool learning);
    bool GetMIDILearnState() const { return m_bLearnMode; }

    // ---- input and drawing
    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseMove(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonDblClick(const SPoint& point, int modifiers) override;
    bool OnDroppedObject(const SPoint& point, int modifiers, VObject* object, VCtrl::ICtrlDragSource* source) override;
    bool OnKeyUp(int key, int modifiers) override;
    // Also while a dialog lies over the editor: it is modal.
    bool HoldsKeysFromHost() override;
    bool OnModifiersChanged(int modifiers) override;
    using CtrlRootVstGui::Draw;
    void Draw(VCtrl::IGraphicsContext& context) override;
    bool CanAcceptDraggedObject(const VCtrl::ICtrlDragSource* source, const VObject* object) override;
    bool DragEnter(const VCtrl::ICtrlDragSource* source, const VObject* object, const SPoint& point,
                   int modifiers) override;
    bool DragExit(const VCtrl::ICtrlDragSource* source, const VObject* object) override;
    bool DragMove(const VCtrl::ICtrlDragSource* source, const VObject* object, const SPoint& point,
                  int modifiers) override;

    // Drops the learn target and forgets the controls under and holding the
    // mouse, the modal and the focus control first, so that nothing keeps
    // pointing into the tree. The registry stays.
    bool RemoveAllChildren() override;

    const BindingMap::BindingArray& GetBindingsCopy() const { return m_bindingsCopy; }
    VCtrl::CtrlButton* GetClearButton() const { return m_pClearButton; }
    const std::vector<SLearnableControls>& GetLearnableControls() const { return m_learnables; }
    bool IsLearnable(const VCtrl::Ctrl* control) const;
    VCtrl::Ctrl* GetLearnTarget() const { return m_learnTarget.Get(); }
    bool IsRegistryChanged() const { return m_bRegistryChanged; }
    bool IsRefreshPending() const { return m_bRefreshPending; }
    int GetOpenHostEdit() const { return m_liOpenHostEdit; }
    // The control of the first entry caching a binding of the same target.
    VCtrl::Ctrl* GetCtrlForBinding(const Binding& binding) const;
    // "M channel.controller", "H parameter" or empty, for one entry.
    void GetBindingDrawString(size_t entry, VString& text) const;

private:
    int FindEntry(const VCtrl::Ctrl* control) const;
    // The entry's binding, asked for and cached when it has none yet.
    Binding* ResolveBinding(SLearnableControls& entry);
    // The deepest control under a window point; null over the root itself.
    VCtrl::Ctrl* HitControl(const SPoint& windowPoint);
    void SetLearnable(VCtrl::Ctrl* control, bool learnable);
    void DoSendLearnRequest();
    void DoSendClearLearnRequest();
    void DoClearOnScreenLearnTarget();
    void DoSendBeginEditMessage(VCtrl::Ctrl* control);
    void EndOpenHostEdit();
    void HandleHostParametersMessage(Message& message);
    void ShowClearButtonOver(const SRect& target);
    void HideClearButton();
    void InvalidateTarget();
    void SendBindingMessage(unsigned type, const Binding& binding);
    // Visible, in this tree and not cut by any ancestor's rectangle.
    bool IsWhollyShown(VCtrl::Ctrl* control);
    SRect RootRectOf(VCtrl::Ctrl* control);

    Kriel* m_pKriel = nullptr;
    bool m_bInVSTHost = true;
    BindingMap::BindingArray m_bindingsCopy;
    VCtrl::CtrlButton* m_pClearButton = nullptr;
    std::vector<SLearnableControls> m_learnables;
    std::vector<VObjectRef<VCtrl::Ctrl>> m_learnableSet;
    VObjectRef<VCtrl::Ctrl> m_learnTarget;
    VObjectRef<VCtrl::CtrlToolTip> m_savedToolTip;
    SColour m_overlayColour;
    SColour m_targetColour;
    bool m_bLearnMode = false;
    bool m_bRegistryChanged = false;
    bool m_bRefreshPending = false;
    bool m_bLeftButtonHeld = false;
    // Shown over a bound target; hidden while learn mode is off.
    bool m_bClearButtonShown = false;
    int m_liOpenHostEdit = -1;
};
