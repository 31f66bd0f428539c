/*
 * Builds a page from a skin with two child panels and two buttons, one loading and one saving a
 * binding file. The constructor connects the controls, but both button actions return at once
 * until SetDelegate has supplied a delegate, which is also passed on to the child panels. File
 * reading and writing are left to the delegate's allocation manager. After a load, a message
 * posted through the delegate's port announces that the bindings changed.
 */
#include "editor/MappingPanel.h"

#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "core/MessagePort.h"
#include "core/Paths.h"
#include "model/Defines.h"
#include "editor/EditorUtility.h"
#include "editor/HostParamPanel.h"
#include "editor/MIDIMapPanel.h"
#include "effects/AllocationManager.h"

#include "VCtrl/CtrlButton.h"

#include "application/FileDialog.h"

#include "VFoundation/VFileManager.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VMethodGuard.h"

V_DEFINE_CLASS_NAMED(MappingPanel, VCtrl::CtrlPanel, "MappingPanel")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(MappingPanel)

using VApplication::FileDialog;

namespace {

// The cast is unchecked, so it relies on T::TheClass() being the class asked for in the lookup.
// Callers must allow for a null result, as SetDelegate does.
template <class T>
T* ConnectPageControl(VCtrl::Ctrl* parent, const char* name, VCtrl::ICtrlListener* listener)
{
    return static_cast<T*>(EditorUtility::ConnectRequired(parent, name, T::TheClass(), listener, "LoadSkin"));
}

void BindingFilters(FileDialog::FileFilterArray& filters)
{
    FileDialog::FileFilter::GetSingleFilters(filters, VString(Defines::kFileExtensionBinding),
                                             VString(MappingPanel::kFilterDescription));
}

} // namespace

MappingPanel::MappingPanel() : CtrlPanel(nullptr, TheClass())
{
    V_GUARD_BEGIN
    m_pDelegate = nullptr;
    LoadSkin();
    V_GUARD_END("MappingPanel")
}

MappingPanel::~MappingPanel() {}

void MappingPanel::LoadSkin()
{
    V_GUARD_BEGIN
    EditorUtility::LoadPanelSkin(*this, kSkinSection, kSkinFileName, false, false);
    m_pMapPanel = ConnectPageControl<MIDIMapPanel>(this, "MapPanel", nullptr);
    m_pHostPanel = ConnectPageControl<HostParamPanel>(this, "HostPanel", nullptr);
    // Only the buttons get this page as listener; the two panels above are connected with none.
    // ControlEvent depends on that when it tells the sources apart.
    m_pLoadButton = ConnectPageControl<VCtrl::CtrlButton>(this, "LoadButton", this);
    m_pSaveButton = ConnectPageControl<VCtrl::CtrlButton>(this, "SaveButton", this);
    V_GUARD_END("LoadSkin")
}

void MappingPanel::SetDelegate(IEditorDelegate* delegate)
{
    V_GUARD_BEGIN
    m_pDelegate = delegate;
    // A skin without either panel only loses what it would show.
    if (m_pMapPanel != nullptr)
        m_pMapPanel->SetDelegate(delegate);
    if (m_pHostPanel != nullptr) {
        m_pHostPanel->SetDelegateAndListen(delegate, m_pHostPanel);
        m_pHostPanel->UpdateNames();
    }
    V_GUARD_END("SetDelegate")
}

void MappingPanel::ControlEvent(VCtrl::CtrlEvent* event)
{
    if (event == nullptr || event->GetEventID() != VCtrl::CtrlEvent::kCtrlValCh)
        return;
    // The null test matters when the skin has no load button: a null source would then equal
    // m_pLoadButton and start a load. Every other source means save, so a third control listening
    // here would need its own branch.
    if (event->GetSource() != nullptr && event->GetSource() == m_pLoadButton)
        DoLoad();
    else
        DoSave();
}

void MappingPanel::DoLoad()
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    FileDialog::FileFilterArray filters;
    BindingFilters(filters);
    VString path;
    // Cancelling or an empty path leaves before the load and before the message, so the current
    // bindings stay as they are.
    if (!FileDialog::RunOpenFileDialog(VString(kLoadTitle), Paths::GetUserPresetsPath(), filters, path) ||
        path.IsEmpty())
        return;
    // The allocation manager tells the user of a failure; the panels read
    // the bindings again whatever came of it.
    if (AllocationManager* allocation = m_pDelegate->GetAllocationManager())
        allocation->DoLoadFile(path, -2);
    if (MessagePort* port = m_pDelegate->GetMessagePort())
        port->PostMessageToEditor(MessageType::e_updateBindingChanged, -1, -1, -1, -1, -1, -1);
    V_GUARD_END("DoLoad")
}

void MappingPanel::DoSave()
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    FileDialog::FileFilterArray filters;
    BindingFilters(filters);
    // The path goes in as the proposed file name with its extension and comes back as the user's
    // choice.
    VString path(kProposedName);
    path.AddPathExtension(Defines::kFileExtensionBinding);
    const VString folder = Paths::GetUserPresetsPath();
    // The folder is created before the dialog opens, since the dialog is told to start there.
    if (!VFileManager::DirectoryExistsAtPath(folder))
        VFileManager::CreateFullDirectoryAtPathWithAttributes(folder, 0777);
    if (!FileDialog::RunSaveFileDialogWithForcedExtension(VString(kSavePrompt), folder, filters, path,
                                                          VString(Defines::kFileExtensionBinding)) ||
        path.IsEmpty())
        return;
    if (AllocationManager* allocation = m_pDelegate->GetAllocationManager())
        allocation->DoSaveFile(path, -2);
    V_GUARD_END("DoSave")
}
