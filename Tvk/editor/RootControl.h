#pragma once
// The root of the editor's control tree: made by the editor over its
// rectangle, it loads the global styles, keeps the instrument and the editor
// delegate, registers for the editor-bound messages and keeps a copy of the
// instrument's bindings for the editor thread.

#include "editor/BindingMap.h"
#include "editor/EditorDelegateUser.h"

#include "core/MessagePort.h"

#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlRootVstGui.h"

class Kriel;

namespace VCtrl {
class CtrlButton;
}

class RootControl : public VCtrl::CtrlRootVstGui,
                    public EditorDelegateUser,
                    public IMessageHandler,
                    public VCtrl::ICtrlListener
{
public:
    static constexpr const char* kClearButtonStyleName = "MIDIClearButtonStyle";
    // What the system's own in-process hosts report as product and vendor.
    static constexpr const char* kOwnHostProduct = "Standalone";
    static constexpr const char* kOwnHostVendor = "Orvandel";

    explicit RootControl(const SRect& rect);
    ~RootControl() override;

    // Registers the root for the editor-bound messages and copies the
    // bindings the instrument publishes.
    void SetDelegate(IEditorDelegate* delegate) override;
    // Asks the instrument's host who it is: InVSTHost is false only in the
    // system's own hosts.
    void SetKriel(Kriel* instrument);
    Kriel* GetKriel() const { return m_pKriel; }
    bool InVSTHost() const { return m_bInVSTHost; }
    // Once messaging works: redraws with the bindings known by then.
    void PostInitializeUpdateBindings();

    void HandleMessage(Message* message) override;
    void ControlEvent(VCtrl::CtrlEvent* event) override;

    // Forgets the controls under and holding the mouse, the modal and the
    // focus control first, so that nothing keeps pointing into the tree.
    bool RemoveAllChildren() override;

    const BindingMap::BindingArray& GetBindingsCopy() const { return m_bindingsCopy; }
    VCtrl::CtrlButton* GetClearButton() const { return m_pClearButton; }

private:
    Kriel* m_pKriel = nullptr;
    bool m_bInVSTHost = true;
    BindingMap::BindingArray m_bindingsCopy;
    VCtrl::CtrlButton* m_pClearButton = nullptr;
};
