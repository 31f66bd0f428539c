/*
 * Ties a name button and two arrows to the preset database, the file dialogs and the allocation
 * manager. Clicks enter through ControlEvent and menu choices through CommandEvent; stepping, the
 * menu's documents and the open dialog all end in DoLoadFileOnPath, the save dialog in
 * DoSaveFileToPath. Both hand the path to TakeHandledPath only after the manager reports success.
 * The path kept there seeds the dialogs and is where the arrows step from. Updates travel the
 * other way: HandleMessage calls ShowLoaded, which asks the delegate or the manager what is
 * loaded. InitializeClass has to run first, since menu and arrows do nothing without the database.
 */
#include "effects/PresetPicker.h"

#include "editor/EditorUtility.h"

#include "core/FileTypes.h"
#include "core/IEditorDelegate.h"
#include "editor/Styles.h"
#include "effects/AllocationManager.h"
#include "model/Defines.h"
#include "model/Engine.h"

#include "VCtrl/CDialogRunner.h"
#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlOptionMenu.h"

#include "application/FileDialog.h"
#include "application/VApplication.h"

#include "VFoundation/VFileInfo.h"
#include "VFoundation/VFileManager.h"
#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VObjectRef.h"

#include <string>

V_DEFINE_CLASS(PresetPicker, VCtrl::CtrlPanel)

PresetDatabase* PresetPicker::ms_presetDatabase = nullptr;

using VApplication::FileDialog;
using VCtrl::CDialogRunner;
using VCtrl::CtrlButton;
using VCtrl::CtrlOptionMenu;
using VCtrl::CtrlStyle;

namespace {

// The dialog wording for one kind of document. defaultName may be null, which means the caller has
// to work out a name itself.
struct DialogTexts
{
    const char* description;
    const char* savePrompt;
    const char* defaultName;
    const char* loadPrompt;
};

// Indexed by EPresetDatabaseType, so the rows must stay in the order preset, kit, drum. The drum
// row has no default name because DoSaveItem builds one from the engine.
const DialogTexts kDialogTexts[] = {
    {"Brontel preset files", "Please select a location to save this preset to", "My preset",
     "Please choose the preset to load"},
    {"Brontel kit files", "Please select a location to save this kit to", "My kit", "Please choose the kit to load"},
    {"Brontel drum files", "Please select a location to save this drum to", nullptr, "Please choose the drum to load"},
};

// Takes a plain int so that values outside the enum reach the check: 2 gives the drum row, -1 and
// 3 give null. The bound follows the table's size.
const DialogTexts* TextsForType(int kind)
{
    if (kind < 0 || kind >= static_cast<int>(sizeof(kDialogTexts) / sizeof(kDialogTexts[0])))
        return nullptr;
    return &kDialogTexts[kind];
}

CtrlButton* MakeButton(const char* styleName)
{
    return new CtrlButton(CtrlStyle::FindStyleWithName(styleName));
}

// Clears the member before the release, so code that runs during the release finds null there and
// not a button on its way out.
void ReleaseButton(CtrlButton*& button)
{
    CtrlButton* gone = button;
    button = nullptr;
    if (gone != nullptr)
        gone->Release();
}

// A style of the skin, when it has one of that name.
void TakeStyle(CtrlButton* button, const char* styleName)
{
    if (CtrlStyle* style = CtrlStyle::FindStyleWithName(styleName))
        button->SetStyle(style);
}

// The kind's folder in the user's presets folder.
VString UserFolderFor(int kind)
{
    VString folder = PresetPicker::ms_presetDatabase != nullptr
                         ? PresetPicker::ms_presetDatabase->GetUserPresetsPath()
                         : VString();
    folder.AppendPathComponent(PresetDatabase::GetSubFolderForType(kind));
    return folder;
}

// The one-filter list of the kind's documents.
void FiltersFor(int kind, FileDialog::FileFilterArray& filters)
{
    // TextsForType is used without a null check here: callers must have turned away kinds that
    // have no texts, as DoSaveItem and DoLoadItem do.
    FileDialog::FileFilter::GetSingleFilters(filters, VString(PresetDatabase::GetExtensionForType(kind)),
                                             VString(TextsForType(kind)->description));
}

// What a dialog's continuation does with the picker it was asked for by,
// only while the picker lives.
template <class Action>
CDialogRunner::FileContinuation OnChosenPath(std::weak_ptr<PresetPicker*> token, Action action)
{
    // Captures only the weak token, so a waiting dialog does not prolong the picker's life. There
    // are two tests for a picker that is gone: lock() fails once its shared pointer is destroyed,
    // and the null inside covers the time while the destructor is still running.
    return [token, action](bool chosen, const std::string& path) {
        std::shared_ptr<PresetPicker*> alive = token.lock();
        if (!chosen || path.empty() || alive == nullptr || *alive == nullptr)
            return;
        // Holds a reference until the action returns, in case the load or save makes the owner let
        // go of the picker.
        VObjectRef<PresetPicker> keep(*alive);
        action(*keep.Get(), VString(path.c_str()));
    };
}

} // namespace

void PresetPicker::InitializeClass()
{
    // A repeated call keeps the database already made, so pointers to it stay valid.
    if (ms_presetDatabase == nullptr)
        ms_presetDatabase = new PresetDatabase();
}

void PresetPicker::UninitializeClass()
{
    // The static is emptied before the release, so nothing that runs meanwhile can reach the
    // database through it.
    PresetDatabase* database = ms_presetDatabase;
    ms_presetDatabase = nullptr;
    if (database != nullptr)
        database->Release();
}

// Creates the buttons without a place; SetRect later gives each its rectangle together with this
// picker. The token is a shared cell holding the picker's address, which the destructor sets to
// null for the dialogs still waiting.
PresetPicker::PresetPicker()
    : CtrlPanel(CtrlStyle::FindStyleWithName("EmptyPanelStyle"), TheClass()),
      m_pNameButton(MakeButton("PresetImageStyle")),
      m_pNextButton(MakeButton("NextButtonStyle")),
      m_pPrevButton(MakeButton("PrevButtonStyle")),
      m_pAlive(std::make_shared<PresetPicker*>(this))
{
    m_pNameButton->SetText(kDefaultName);
}

// The token is cleared first, so a dialog answered from now on finds no picker. The shared menu is
// dealt with next, and the buttons are released last.
PresetPicker::~PresetPicker()
{
    *m_pAlive = nullptr;
    // The shared menu may still offer this picker's commands.
    if (CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu) {
        // The first item's listener tells whose commands the shared menu holds. A menu filled for
        // another control is left alone.
        VCtrl::CtrlOptionMenuItem* first = menu->GetItemAtIndex(0);
        if (first != nullptr && first->GetClickEvent().GetListener() == static_cast<VFoundation::ICmdListener*>(this)) {
            // The menu is taken off the screen before its items go: through its panel when it sits
            // in one, otherwise by itself.
            if (auto* panel = dynamic_cast<VCtrl::CtrlOptionMenuPanel*>(menu->GetParent()))
                panel->RemoveMenuFromRoot();
            else
                menu->Disappear();
            menu->RemoveAllItems();
        }
    }
    ReleaseButton(m_pNameButton);
    ReleaseButton(m_pNextButton);
    ReleaseButton(m_pPrevButton);
}

// With a size of 120 by 20, arrowTop is 5, so the 11 high arrows cover 5 to 16. They end at x =
// 18, two pixels before the name button, which starts at 20, is 98 wide and so stops two pixels
// short of the right edge.
void PresetPicker::SetRect(const SRect& rect)
{
    CtrlPanel::SetRect(rect);
    const int width = rect.m_size.m_width;
    const int height = rect.m_size.m_height;
    const int arrowTop = height / 2 - 5;
    m_pPrevButton->Init(0, SRect(0, arrowTop, kArrowWidth, kArrowHeight), this, this);
    m_pNextButton->Init(0, SRect(kArrowWidth, arrowTop, kArrowWidth, kArrowHeight), this, this);
    m_pNameButton->Init(0, SRect(kNameLeft, 0, width - 22, height), this, this);
    Invalidate();
}

void PresetPicker::SetEnabled(bool enabled)
{
    CtrlPanel::SetEnabled(enabled);
    m_pNameButton->SetEnabled(enabled);
    m_pNextButton->SetEnabled(enabled);
    m_pPrevButton->SetEnabled(enabled);
}

void PresetPicker::SerializeAsXML(VXMLFile& file)
{
    // The base call comes first because the display name tested below is among the control's own
    // keys.
    CtrlPanel::SerializeAsXML(file);
    if (GetDisplayName() != kLightDisplayName)
        return;
    TakeStyle(m_pNameButton, "PresetDrawStyle");
    TakeStyle(m_pNextButton, "NextLightButtonStyle");
    TakeStyle(m_pPrevButton, "PrevLightButtonStyle");
}

void PresetPicker::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->GetEventID() != VCtrl::CtrlEvent::kCtrlValCh || ms_presetDatabase == nullptr)
        return;
    // Keeps the picker alive for the whole call, since stepping loads a document and that can run
    // code which drops the picker.
    VObjectRef<PresetPicker> keep(this);
    VCtrl::Ctrl* source = event->GetSource();
    if (source == m_pPrevButton)
        DoMoveToNextPreset(false);
    else if (source == m_pNextButton)
        DoMoveToNextPreset(true);
    else if (source == m_pNameButton)
        DoShowMenu();
    V_GUARD_END("ControlEvent")
}

void PresetPicker::CommandEvent(CmdEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || m_pDelegate == nullptr)
        return;
    const int command = event->GetCmdID();
    if (command < PresetDatabase::e_commandLoadPath || command > PresetDatabase::e_commandLoadDrum)
        return;
    VObjectRef<PresetPicker> keep(this);
    // Has to be handled before the arithmetic below: (0 - 1) / 2 is 0 and 0 is even, so this
    // command would otherwise open the load dialog for presets.
    if (command == PresetDatabase::e_commandLoadPath) {
        DoLoadFileOnPath(event->GetValue().GetValue().ValueAsString());
        return;
    }
    // Commands come in pairs, save (odd) before load (even), in the order of the kinds. Command 3
    // gives (3 - 1) / 2 = 1, a kit, and is odd, so it saves; command 6 gives 5 / 2 = 2, a drum,
    // and loads. A new kind must keep this numbering.
    const auto kind = static_cast<PresetDatabase::EPresetDatabaseType>((command - 1) / 2);
    if (command % 2 == 1)
        DoSaveItem(kind);
    else
        DoLoadItem(kind);
    V_GUARD_END("CommandEvent")
}

void PresetPicker::SetDelegate(IEditorDelegate* delegate)
{
    V_GUARD_BEGIN
    SetDelegateAndListen(delegate, this);
    V_GUARD_END("SetDelegate")
}

void PresetPicker::HandleMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr)
        return;
    // The message serves only as a signal; its contents are not read. ShowLoaded looks the state
    // up again, so repeated or combined updates do no harm.
    switch (message->GetMessageType()) {
    case MessageType::e_updatePresetLoaded:
    case MessageType::e_updateAll:
    case MessageType::e_updateSelectedEngineChanged:
    case MessageType::e_updateEngineMixer:
        ShowLoaded();
        break;
    default:
        break;
    }
    V_GUARD_END("HandleMessage")
}

void PresetPicker::ShowLoaded()
{
    if (m_pDelegate == nullptr)
        return;
    // Drum documents are kept per engine by the delegate, preset and kit documents by the
    // allocation manager, hence the two routes.
    if (m_kind == PresetDatabase::e_presetTypeDrum) {
        UpdateLastHandledPathFromEngine(m_engineIndex);
        return;
    }
    const AllocationManager* manager = m_pDelegate->GetAllocationManager();
    if (manager == nullptr)
        return;
    const LoadedDocuments& loaded = manager->GetLoadedDocuments();
    const VString& path = m_kind == PresetDatabase::e_presetTypePreset ? loaded.preset : loaded.kit;
    // Comparing paths is enough here because the name shown comes from the path alone. The drum
    // route compares the shown text, as a drum can be renamed while its path stays the same.
    if (path == m_lastHandledPath)
        return;
    m_lastHandledPath = path;
    ShowName(path);
    Invalidate();
}

void PresetPicker::StartLoadRequest()
{
    DoLoadItem(m_kind);
}

void PresetPicker::StartSaveRequest()
{
    DoSaveItem(m_kind);
}

VString PresetPicker::NameOf(const VString& path)
{
    return path.IsEmpty() ? VString(kDefaultName) : PresetDatabase::GetDePrefixVersionOfFilename(path);
}

void PresetPicker::ShowName(const VString& path)
{
    m_pNameButton->SetText(NameOf(path).Buffer());
}

// Uses m_pDelegate without a check: DoLoadFileOnPath and DoSaveFileToPath return early when there
// is none, and a new caller must do likewise.
void PresetPicker::TakeHandledPath(const VString& path)
{
    m_lastHandledPath = path;
    ShowName(path);
    m_pNameButton->Invalidate();
    // The file's extension decides where the path is recorded, not the picker's kind. An engine
    // file goes to the delegate under the engine index, anything else to the manager.
    if (FileTypes::DoesFileHaveExtension(path.GetPathExtension(), Defines::kFileExtensionEngine))
        m_pDelegate->SetLastLoadPathForEngine(path, m_engineIndex);
    else
        RecordDocument(path);
}

void PresetPicker::RecordDocument(const VString& path)
{
    AllocationManager* manager = m_pDelegate != nullptr ? m_pDelegate->GetAllocationManager() : nullptr;
    if (manager == nullptr || m_kind == PresetDatabase::e_presetTypeDrum)
        return;
    // Changes one field of a copy and writes the whole back, so recording a kit leaves the
    // preset's path as it was, and the other way round.
    LoadedDocuments loaded = manager->GetLoadedDocuments();
    (m_kind == PresetDatabase::e_presetTypePreset ? loaded.preset : loaded.kit) = path;
    manager->SetLoadedDocuments(loaded);
}

void PresetPicker::DoLoadFileOnPath(const VString& path)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    // Checked before the manager is asked, so a document deleted since it was listed changes
    // neither the instrument nor the name shown.
    if (!VFileManager::FileExistsAtPath(path)) {
        VApplication::AlertBox("File specified (%s) doesnt exist. Maybe it was moved?",
                               PresetDatabase::GetDePrefixVersionOfFilename(path).Buffer());
        return;
    }
    AllocationManager* manager = m_pDelegate->GetAllocationManager();
    // A load that failed was reported by the manager; the picker goes on
    // showing what is loaded.
    if (manager == nullptr || !manager->DoLoadFile(path, m_engineIndex))
        return;
    TakeHandledPath(path);
    V_GUARD_END("DoLoadFileOnPath")
}

void PresetPicker::DoSaveFileToPath(const VString& path)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    AllocationManager* manager = m_pDelegate->GetAllocationManager();
    // A save that fails leaves the former path and name in place, so the picker does not show a
    // document that was not written.
    if (manager == nullptr || !manager->DoSaveFile(path, m_engineIndex))
        return;
    TakeHandledPath(path);
    V_GUARD_END("DoSaveFileToPath")
}

// Works on bytes: "..a/b" becomes "..a-b" and then "a-b". The result can be empty, which the
// caller has to handle.
VString PresetPicker::SafeProposedName(const VString& name)
{
    std::string safe;
    for (const char* c = name.Buffer(); c != nullptr && *c != 0; ++c) {
        // Without the unsigned type, bytes above 0x7F could count as negative, fall below 0x20 and
        // turn into dashes, which would spoil UTF-8 names.
        const unsigned char byte = static_cast<unsigned char>(*c);
        safe += (byte < 0x20 || byte == 0x7F || byte == '/' || byte == '\\') ? '-' : *c;
    }
    // A name made of dots alone gives npos here, and erasing that many characters empties the
    // string.
    safe.erase(0, safe.find_first_not_of('.'));
    return VString(safe.c_str());
}

void PresetPicker::DoSaveItem(PresetDatabase::EPresetDatabaseType kind)
{
    V_GUARD_BEGIN
    const DialogTexts* texts = TextsForType(kind);
    if (m_pDelegate == nullptr || texts == nullptr)
        return;
    const char* extension = PresetDatabase::GetExtensionForType(kind);
    FileDialog::FileFilterArray filters;
    FiltersFor(kind, filters);

    VString name;
    if (kind == PresetDatabase::e_presetTypeDrum) {
        // A drum's name comes from a document: it must name a file in the
        // folder and nothing else.
        const Engine* engine = m_pDelegate->GetEngineUI(m_engineIndex);
        char engineName[FixedString::kBufferSize] = "";
        if (engine != nullptr)
            engine->GetName().CopyTo(engineName);
        name = SafeProposedName(VString(engineName));
        // Covers a missing engine, an unnamed one and a name of dots only.
        if (name.IsEmpty())
            name = PresetDatabase::GetDefaultPrefixForEngine(m_engineIndex);
    } else {
        name = texts->defaultName;
        // The last component still has its extension, so the test below adds none. A default such
        // as "My kit" gets the kind's extension there.
        if (!m_lastHandledPath.IsEmpty())
            name = m_lastHandledPath.GetLastPathComponent();
    }
    if (!name.HasPathExtension())
        name.AddPathExtension(extension);

    const VString folder = UserFolderFor(kind);
    // Created ahead of the dialog, which is told to start in this folder.
    if (!VFileManager::DirectoryExistsAtPath(folder))
        VFileManager::CreateFullDirectoryAtPathWithAttributes(folder, 0777);
    const VApplication::SFilePanel panel = FileDialog::SaveFilePanel(VString(texts->savePrompt), folder, filters, name);
    // The answer may come after this method has returned, so the save belongs in the continuation.
    // It gets the picker as an argument and must not capture this, which may be gone by then.
    CDialogRunner::RequestSaveFileWithForcedExtension(
        panel, extension, OnChosenPath(Token(), [](PresetPicker& picker, const VString& path) {
            picker.DoSaveFileToPath(path);
        }));
    V_GUARD_END("DoSaveItem")
}

void PresetPicker::DoLoadItem(PresetDatabase::EPresetDatabaseType kind)
{
    V_GUARD_BEGIN
    const DialogTexts* texts = TextsForType(kind);
    if (m_pDelegate == nullptr || texts == nullptr)
        return;
    FileDialog::FileFilterArray filters;
    FiltersFor(kind, filters);
    // Opens where the current document lies, so browsing goes on in the same folder; the save
    // dialog starts in the user's folder instead.
    const VString folder = m_lastHandledPath.IsEmpty() ? UserFolderFor(kind) : m_lastHandledPath.GetDirectoryComponent();
    const VApplication::SFilePanel panel = FileDialog::OpenFilePanel(VString(texts->loadPrompt), folder, filters, VString());
    CDialogRunner::RequestFilePanel(panel, OnChosenPath(Token(), [](PresetPicker& picker, const VString& path) {
                                        picker.DoLoadFileOnPath(path);
                                    }));
    V_GUARD_END("DoLoadItem")
}

void PresetPicker::DoMoveToNextPreset(bool forward)
{
    V_GUARD_BEGIN
    if (ms_presetDatabase == nullptr)
        return;
    VObjectRef<PresetPicker> keep(this);
    VString current = m_lastHandledPath;
    // A drum without a document is looked up by a bare prefix such as "Kick", which is no full
    // path. If that lists nothing, the engine's default load path is tried below.
    if (m_kind == PresetDatabase::e_presetTypeDrum && current.IsEmpty())
        current = PresetDatabase::GetDefaultPrefixForEngine(m_engineIndex);

    PresetDatabase::PathList list;
    int index = ms_presetDatabase->GetAllPresets(m_kind, list, current);
    if (list.Count() == 0) {
        if (m_kind == PresetDatabase::e_presetTypeDrum) {
            if (m_pDelegate != nullptr)
                index = ms_presetDatabase->GetAllPresets(m_kind, list, m_pDelegate->GetDefaultLoadPathForEngine(m_engineIndex));
        } else {
            // Nothing loaded yet: start from the factory's first document.
            VString factory = ms_presetDatabase->GetFactoryFolder();
            VObjectRef<VFileInfoArray> found;
            if (!factory.IsEmpty()) {
                factory.AppendPathComponent(PresetDatabase::GetSubFolderForType(m_kind));
                found = VFileManager::DirectoryContentsAtPathRecursive(factory,
                                                                       PresetDatabase::GetExtensionForType(m_kind), true);
            }
            // The first file found only takes the part of the current document: its category fills
            // the list, and its index is where the step starts.
            if (found.Get() != nullptr && found->Count() > 0 && found->ObjectAtIndex(0) != nullptr)
                index = ms_presetDatabase->GetAllPresets(m_kind, list, VString(found->ObjectAtIndex(0)->GetFileName()));
        }
    }
    const int count = list.Count();
    // In a list of five, forward from 4 gives 5 and wraps to 0, and back from 0 gives -1 and wraps
    // to 4. An index of -1, when the current document is not listed, starts at the first or the
    // last.
    int target = index == -1 ? (forward ? 0 : count - 1) : (forward ? index + 1 : index - 1);
    if (target > count - 1)
        target = 0;
    if (target < 0)
        target = count - 1;
    // The count is tested because an empty list can leave target at -1.
    const VString* next = count > 0 ? list.ObjectAtIndex(target) : nullptr;
    if (next == nullptr) {
        VApplication::AlertBox("Failed to find subsequent presets! Please select from the menu");
        return;
    }
    DoLoadFileOnPath(VString(*next));
    V_GUARD_END("DoMoveToNextPreset")
}

void PresetPicker::DoShowMenu()
{
    V_GUARD_BEGIN
    if (ms_presetDatabase == nullptr)
        return;
    CtrlOptionMenu* menu = EditorUtility::TakeSharedRightClickMenu(nullptr);
    if (menu == nullptr)
        return;
    VObjectRef<CtrlOptionMenu> keep(menu);
    // The items get this picker as their listener, which is also how the destructor recognises the
    // menu as its own.
    ms_presetDatabase->PopulateMenu(m_kind, menu, this, m_engineIndex);
    menu->SetIsAttatchedMenu();
    const SRect& name = m_pNameButton->GetRect();
    // Placed at the name button's lower left corner, in the picker's coordinates: a button at (20,
    // 0) with height 20 opens the menu at (20, 20).
    menu->Appear(SPoint(name.m_origin.m_x, name.m_origin.m_y + name.m_size.m_height), 0, this, 0, 0);
    V_GUARD_END("DoShowMenu")
}

void PresetPicker::ResetLastHandledPath()
{
    m_lastHandledPath = "";
    ShowName(m_lastHandledPath);
    Invalidate();
    // Recording the empty path clears the manager's entry for a preset or kit. A drum picker
    // records nothing here, and the engine's path held by the delegate is not touched.
    RecordDocument(m_lastHandledPath);
}

void PresetPicker::UpdateLastHandledPathFromEngine(int engine)
{
    if (m_pDelegate == nullptr)
        return;
    m_lastHandledPath = m_pDelegate->GetLastLoadPathForEngine(engine);
    // Without a document (a kit, a preset, a paste or a reset put the drum
    // there) the drum's own name.
    const Engine* held = m_pDelegate->GetEngineUI(engine);
    // The audio thread may rename the engine while this reads it.
    char drum[FixedString::kBufferSize] = "";
    if (held != nullptr)
        held->GetName().CopyTo(drum);
    // The document's name wins, then the drum's own name, then "Default", which NameOf returns for
    // an empty path. The buffer starts empty, so a missing engine ends at "Default" too.
    const VString shown = m_lastHandledPath.IsEmpty() && drum[0] != '\0' ? VString(drum) : NameOf(m_lastHandledPath);
    // The path has been stored already; only the redraw is skipped when the text stays the same.
    if (shown == m_pNameButton->GetText())
        return;
    m_pNameButton->SetText(shown.Buffer());
    Invalidate();
}
