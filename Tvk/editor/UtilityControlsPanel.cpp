/*
 * Runs a one-button utility menu and carries out the command chosen from it. A value change of the
 * button goes through ControlEvent to ShowKrielMenu, which fills the shared right-click menu with
 * items that name this panel as listener; the choice comes back to CommandEvent, which shows a
 * dialog, opens a help page, resets the instrument or handles the default preset. The help rows
 * serve both the menu and the page lookup, so a new page needs a row, a command and a case. The
 * yes/no questions here take an answer of 0 as yes. The skin must be loaded before the instrument
 * pointer is set, because loading creates the two dialogs that receive it.
 */
#include "editor/UtilityControlsPanel.h"

#include "core/IEditorDelegate.h"
#include "core/Kriel.h"
#include "core/Message.h"
#include "core/Paths.h"
#include "core/ProductDefines.h"
#include "editor/AboutPanel.h"
#include "editor/EditorUtility.h"
#include "editor/HtmlPage.h"
#include "editor/Options.h"
#include "editor/OptionsPanel.h"
#include "editor/Styles.h"
#include "effects/AllocationManager.h"
#include "effects/IUndoManager.h"
#include "model/Defines.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/ToolTipProviders.h"

#include "application/VApplication.h"
#include "application/VApplicationFolders.h"

#include "VFoundation/VFileManager.h"
#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VReplacingFile.h"

#include <cstdlib>
#include <cstring>
#include <string>

V_DEFINE_CLASS(UtilityControlsPanel, VCtrl::CtrlPanel)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(UtilityControlsPanel)

using VCtrl::CtrlOptionMenu;

namespace {

constexpr const char* kDocumentationFolder = "Documentation";
// Shared by the first help row and DoOpenManual, so the menu item and a direct call open the same
// page.
constexpr const char* kManualName = "Manual.html";

struct HelpItem
{
    const char* text;
    int command;
    // A page of the documentation folder; null for the folders page.
    const char* page;
};
// The row order is the order in the Help submenu. The last row has a null page because its page is
// written at run time by OpenFoldersPage rather than read from the documentation folder.
const HelpItem kHelpItems[] = {
    {"Show manual", UtilityControlsPanel::e_commandShowManual, kManualName},
    {"Version and credits", UtilityControlsPanel::e_commandCredits, "Credits.html"},
    {"Keyboard shortcuts", UtilityControlsPanel::e_commandShortcuts, "Shortcuts.html"},
    {"Quick start", UtilityControlsPanel::e_commandQuickStart, "QuickStart.html"},
    {"Your Brontel folders", UtilityControlsPanel::e_commandFolders, nullptr},
};

// Linear search over the help rows. A command without a row, such as the reset command, gives
// null, so a caller must know that its command is listed before it uses the result.
const HelpItem* HelpItemFor(int command)
{
    for (const HelpItem& item : kHelpItems)
        if (item.command == command)
            return &item;
    return nullptr;
}

// The utility menu's items in order; null text: a divider.
struct MenuItem
{
    const char* text;
    int command;
};
// A divider's command 0 equals e_commandAbout, but ShowKrielMenu tests the text first and makes no
// item from such a row. The closing divider sets the Help submenu, which is added after this
// table, apart from the preset commands.
const MenuItem kMenuItems[] = {
    {"About", UtilityControlsPanel::e_commandAbout},
    {nullptr, 0},
    {"Preferences", UtilityControlsPanel::e_commandPreferences},
    {nullptr, 0},
    {"Reset Brontel", UtilityControlsPanel::e_commandReset},
    {"Save as default preset", UtilityControlsPanel::e_commandSaveDefaultPreset},
    {"Clear default preset", UtilityControlsPanel::e_commandClearDefaultPreset},
    {nullptr, 0},
};

// A file:// address of the path: everything but unreserved characters and
// the separators percent-encoded.
std::string FileUrl(const std::string& path)
{
    static const char* const kHex = "0123456789ABCDEF";
#ifdef _WIN32
    // "C:\a b" is file:///C:/a%20b: the drive's colon stays.
    std::string out = "file:///";
    const char* const kKept = "/-_.~:";
#else
    std::string out = "file://";
    const char* const kKept = "/-_.~";
#endif
    // Reading the bytes as unsigned keeps the argument of isalnum in its valid range and c >> 4
    // within 0 to 15. A plain char above 127 could be negative and index outside kHex.
    for (unsigned char c : path) {
#ifdef _WIN32
        if (c == '\\')
            c = '/';
#endif
        // strchr also finds the terminating zero of kKept, so without the test for 0 a zero byte
        // would count as a kept character and be copied as it is.
        if (std::isalnum(c) || (c != 0 && std::strchr(kKept, c) != nullptr)) {
            out += static_cast<char>(c);
        } else {
            // Two hexadecimal digits for each byte, high half first: a space is 0x20 and gives
            // %20, and the two UTF-8 bytes 0xC3 0xA9 give %C3%A9.
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string Below(const VString& folder, const char* name)
{
    VString path = folder;
    path.AppendPathComponent(name);
    return path.Buffer();
}

// Where the preference store keeps its files. On Windows the options live in
// the registry; the user's settings files (the default preset among them)
// lie in the maker's folder of the user's application data.
std::string PreferencesFolder()
{
#ifdef _WIN32
    VString folder;
    // An empty result tells WriteFoldersPage to leave the entry out of the list.
    if (!VApplication::VApplicationFolders::GetUserApplicationSupportFolder(folder) || folder.IsEmpty())
        return std::string();
    return Below(folder, ProductDefines::kDeveloperName);
#else
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // The XDG rules accept only an absolute path here, so an unset, empty or relative value falls
    // back to HOME. With XDG_CONFIG_HOME unset and HOME=/home/u the base is /home/u/.config;
    // without an absolute HOME the result is empty.
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/')
            return std::string();
        base = std::string(home) + "/.config";
    }
    return base + "/Orvandel";
#endif
}

} // namespace

UtilityControlsPanel::UtilityControlsPanel() : CtrlPanel(nullptr, TheClass())
{
    V_GUARD_BEGIN
    LoadSkin();
    V_GUARD_END("UtilityControlsPanel")
}

UtilityControlsPanel::~UtilityControlsPanel()
{
    // The shared menu outlives us: its items must not name a gone listener.
    if (CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu) {
        // ShowKrielMenu adds its About item first and names this panel in its items, so the
        // listener of item 0 tells whether the menu still holds our items. If another owner has
        // filled it since, it is left alone.
        VCtrl::CtrlOptionMenuItem* first = menu->GetItemAtIndex(0);
        if (first != nullptr && first->GetClickEvent().GetListener() == static_cast<VFoundation::ICmdListener*>(this))
            EditorUtility::TakeSharedRightClickMenu(nullptr);
    }
    m_aboutPanel = VObjectRef<AboutPanel>();
    m_optionsPanel = VObjectRef<OptionsPanel>();
}

void UtilityControlsPanel::LoadSkin()
{
    V_GUARD_BEGIN
    EditorUtility::LoadPanelSkin(*this, "Global", "UtilityControls.skin", false, false);
    VCtrl::Ctrl* found = nullptr;
    // found starts as null and the button can be missing after this, which is why the methods test
    // m_pKrielButton before they use it.
    VCtrl::Ctrl::Connect(&found, this, "KrielButton", 0, VCtrl::CtrlButton::TheClass(), this);
    m_pKrielButton = static_cast<VCtrl::CtrlButton*>(found);
    // Both dialogs are made anew at each call and do not get m_pKriel here. SetKriel has to follow
    // a further LoadSkin, or the new dialogs would lack the pointer.
    m_aboutPanel = VObjectRef<AboutPanel>(AboutPanel::New(), true);
    m_optionsPanel = VObjectRef<OptionsPanel>(OptionsPanel::New(), true);
    if (m_pKrielButton != nullptr)
        m_pKrielButton->SetToolTipProvider(&VCtrl::ToolTipNameProvider::ms_defaultProvider);
    V_GUARD_END("LoadSkin")
}

// With a null m_pDelegate, ControlEvent opens no menu and DoResetKriel returns before it asks
// anything.
void UtilityControlsPanel::SetDelegate(IEditorDelegate* delegate)
{
    V_GUARD_BEGIN
    SetDelegateAndListen(delegate, this);
    V_GUARD_END("SetDelegate")
}

// Keeps a plain pointer without ownership and passes the same value, null included, to both
// dialogs.
void UtilityControlsPanel::SetKriel(Kriel* kriel)
{
    V_GUARD_BEGIN
    m_pKriel = kriel;
    if (m_aboutPanel.Get() != nullptr)
        m_aboutPanel->SetKriel(kriel);
    if (m_optionsPanel.Get() != nullptr)
        m_optionsPanel->SetKriel(kriel);
    V_GUARD_END("SetKriel")
}

void UtilityControlsPanel::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->GetEventID() != VCtrl::CtrlEvent::kCtrlValCh || m_pKrielButton == nullptr ||
        event->GetSource() != m_pKrielButton || m_pDelegate == nullptr)
        return;
    ShowKrielMenu();
    V_GUARD_END("ControlEvent")
}

void UtilityControlsPanel::HandleMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr || !message->IsKindOfClass(Message::TheClass()))
        return;
    switch (message->GetMessageType()) {
    case MessageType::e_updateMIDILearnStateChanged:
        if (m_pKrielButton != nullptr) {
            // The value carries the learn state, so it is inverted: learning true disables the
            // button, learning false enables it again.
            m_pKrielButton->SetEnabled(!message->GetValue0().ValueAsBool());
            m_pKrielButton->Invalidate();
        }
        break;
    case MessageType::e_updateOpenPrefs:
        if (m_optionsPanel.Get() != nullptr)
            m_optionsPanel->Show();
        break;
    default:
        break;
    }
    V_GUARD_END("HandleMessage")
}

void UtilityControlsPanel::ShowKrielMenu()
{
    V_GUARD_BEGIN
    CtrlOptionMenu* menu = EditorUtility::TakeSharedRightClickMenu(nullptr);
    if (menu == nullptr)
        return;
    // Holds a reference to the shared menu while it is filled and shown, so a replacement of the
    // shared one meanwhile cannot end its life under this method.
    VObjectRef<CtrlOptionMenu> keep(menu);
    VObjectRef<CtrlOptionMenu> help(new CtrlOptionMenu(menu->GetMenuStyle()), true);
    // The command goes in twice, as the event's ID and as its value; CommandEvent reads the ID.
    for (const HelpItem& item : kHelpItems)
        help->AddItem(nullptr, item.text, VFoundation::CmdEvent(item.command, SValue(item.command), this), true);
    for (const MenuItem& item : kMenuItems) {
        if (item.text == nullptr)
            menu->AddDivider();
        else
            menu->AddItem(nullptr, item.text, VFoundation::CmdEvent(item.command, SValue(item.command), this), true);
    }
    menu->AddSubMenu("Help", help.Get(), true, nullptr);
    if (Options::ReadBoolean(VString(OptionKeys::kOptionKeyDeveloperMode), false)) {
        menu->AddDivider();
        menu->AddItem(nullptr, "Show developer console",
                      VFoundation::CmdEvent(e_commandDeveloperConsole, SValue(e_commandDeveloperConsole), this), true);
    }
    menu->SetIsAttatchedMenu();
    // Without a button there is no place to open at, so the menu stays filled but unshown.
    // Otherwise it opens at the button's lower left corner: an origin y of 10 and a height of 20
    // give y = 30.
    if (m_pKrielButton != nullptr) {
        const SRect& button = m_pKrielButton->GetRect();
        menu->Appear(SPoint(button.m_origin.m_x, button.m_origin.m_y + button.m_size.m_height), 0, this, 0, 0);
    }
    V_GUARD_END("ShowKrielMenu")
}

void UtilityControlsPanel::CommandEvent(VFoundation::CmdEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr)
        return;
    // A command can run a dialog or a long load; the reference keeps the panel alive until the
    // switch has finished.
    VObjectRef<UtilityControlsPanel> keep(this);
    const int command = event->GetCmdID();
    switch (command) {
    case e_commandAbout:
        if (m_aboutPanel.Get() != nullptr)
            m_aboutPanel->Show();
        break;
    case e_commandPreferences:
        if (m_optionsPanel.Get() != nullptr)
            m_optionsPanel->Show();
        break;
    case e_commandShowManual:
        DoOpenManual();
        break;
    case e_commandCredits:
    case e_commandShortcuts:
    case e_commandQuickStart:
        // These three commands have rows with page names in kHelpItems, so the lookup yields a
        // row. Remove a row only together with its case here.
        OpenDocumentationPage(HelpItemFor(command)->page);
        break;
    case e_commandFolders:
        OpenFoldersPage();
        break;
    case e_commandReset:
        DoResetKriel();
        break;
    case e_commandSaveDefaultPreset:
        DoSavePresetAsDefault();
        break;
    case e_commandClearDefaultPreset:
        DoClearDefaultPreset();
        break;
    default:
        // The developer console and anything unknown.
        break;
    }
    V_GUARD_END("CommandEvent")
}

void UtilityControlsPanel::DoResetKriel()
{
    V_GUARD_BEGIN
    IEditorDelegate* delegate = m_pDelegate;
    if (delegate == nullptr)
        return;
    if (VApplication::DialogYesNo("Are you sure you want to reset Brontel to its default state? This action cannot be "
                                  "undone!") != 0)
        return;
    // A stored default preset is itself the default state: it is loaded and the method returns, so
    // none of the messages below are sent. They run only when there is no such file.
    const VString defaultPreset = Paths::GetDefaultPresetPath();
    if (VFileManager::FileExistsAtPath(defaultPreset)) {
        if (AllocationManager* allocation = delegate->GetAllocationManager())
            allocation->DoLoadFile(defaultPreset, -2);
        return;
    }
    // Read before the resets go out and sent back as the last message, so the user ends on the
    // engine that was selected before.
    const int engine = delegate->GetCurrentEngineIndex();
    if (IUndoManager* undo = delegate->GetUndoManager())
        undo->DoClear();
    const SValue zero(0);
    // Addresses a whole engine, or none with -1: the other five indices stay -1, and the second
    // and third values are zero.
    auto send = [delegate, &zero](MessageType::EMessageType type, int engineIndex, const SValue& first) {
        delegate->SendMessageToSynth(type, engineIndex, -1, -1, -1, -1, -1, first, zero, zero);
    };
    // Panic leads the sequence so that sounding notes are dealt with before the state under them
    // is reset.
    send(MessageType::e_panic, -1, zero);
    send(MessageType::e_resetKriel, -1, zero);
    if (MessagePort* port = delegate->GetMessagePort())
        port->PostGlobalMessageToEditor(MessageType::e_resetKriel);
    send(MessageType::e_toggleMetronome, -1, SValue(false));
    send(MessageType::e_toggleQuantize, -1, SValue(false));
    for (int i = 0; i < Defines::kNumberOfEngines; ++i) {
        send(MessageType::e_resetEngine, i, zero);
        // The emptied path keeps a reset engine from still naming the file it was last loaded
        // from.
        delegate->SetLastLoadPathForEngine(VString(""), i);
    }
    for (int i = 0; i < Defines::kNumberOfGraphEngines; ++i)
        send(MessageType::e_resetGraphEngine, i, zero);
    send(MessageType::e_selectEngine, engine, zero);
    V_GUARD_END("DoResetKriel")
}

void UtilityControlsPanel::DoSavePresetAsDefault()
{
    // The delegate from SetEditorDelegate has priority; the panel's own one serves when none was
    // given. The overwrite question comes up only if the file exists, so a first save goes
    // straight through.
    V_GUARD_BEGIN
    IEditorDelegate* delegate = m_pEditorDelegate != nullptr ? m_pEditorDelegate : m_pDelegate;
    if (delegate == nullptr)
        return;
    const VString path = Paths::GetDefaultPresetPath();
    if (VFileManager::FileExistsAtPath(path) &&
        VApplication::DialogYesNo("You already have a default preset, do you want to overwrite it?") != 0)
        return;
    SaveDefaultPreset(*delegate, path);
    V_GUARD_END("DoSavePresetAsDefault")
}

bool UtilityControlsPanel::SaveDefaultPreset(ISerializationDelegate& delegate, const VString& path)
{
    const VString key(OptionKeys::kOptionKeySaveSamplesWithChunks);
    // Put back however the save ends, its failure by exception included.
    struct Restore
    {
        VString key;
        // Read while restore is built, before the option is forced to true below. An option that
        // was not stored reads as false and is written back as false. On failure the alert is
        // shown first, and the old value returns when the method ends.
        bool value;
        ~Restore() { Options::WriteBoolean(key, value); }
    } restore{key, Options::ReadBoolean(key, false)};
    Options::WriteBoolean(key, true);
    // The user's settings folder is made by the first save, not at start-up.
    VString folder(path);
    folder.DeleteLastPathComponent();
    Paths::ConstructFolderAsRequired(folder);
    if (delegate.SerializeState(path, true))
        return true;
    VApplication::AlertBox("Failed to save file to disk. More information is available in the Run time log");
    return false;
}

void UtilityControlsPanel::DoClearDefaultPreset()
{
    // Without a default preset nothing is asked and nothing is removed; any answer other than 0
    // keeps the file.
    V_GUARD_BEGIN
    const VString path = Paths::GetDefaultPresetPath();
    if (VFileManager::FileExistsAtPath(path) &&
        VApplication::DialogYesNo("Are you sure you want to remove your default preset?") == 0)
        VFileManager::RemoveFileAtPath(path);
    V_GUARD_END("DoClearDefaultPreset")
}

void UtilityControlsPanel::DoOpenManual()
{
    V_GUARD_BEGIN
    OpenDocumentationPage(kManualName);
    V_GUARD_END("DoOpenManual")
}

bool UtilityControlsPanel::OpenDocumentationPage(const char* fileName)
{
    if (fileName == nullptr)
        return false;
    VString path = Paths::GetRootPath();
    path.AppendPathComponent(kDocumentationFolder);
    path.AppendPathComponent(fileName);
    return m_opener.Open(path);
}

bool UtilityControlsPanel::OpenFoldersPage()
{
    VString path = Paths::GetTempPath();
    path.AppendPathComponent(kFoldersPageName);
    // A failed write stops here, so a page left from an earlier call is not opened in its place.
    if (!WriteFoldersPage(path))
        return false;
    return m_opener.Open(path);
}

bool UtilityControlsPanel::WriteFoldersPage(const VString& path)
{
    const VString documents = Paths::GetUserLocalDocumentsPath();
    const std::pair<const char*, std::string> folders[] = {
        {"Documents", documents.Buffer()},
        {"Presets", Paths::GetUserPresetsPath().Buffer()},
        {"Kits", Below(documents, "Kits")},
        {"Drums", Below(documents, "Drums")},
        {"Bindings", Below(documents, "Bindings")},
        {"Effects", Paths::GetUserEffectsPath().Buffer()},
        {"Application data", Paths::GetUserLocalRootPath().Buffer()},
        {"Preferences", PreferencesFolder()},
    };
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Your Brontel folders</title>"
                       "</head>\n<body>\n<h1>Your Brontel folders</h1>\n<ul>\n";
    for (const auto& folder : folders) {
        // PreferencesFolder returns an empty path when it finds no base folder; such an entry is
        // skipped instead of listed without a place.
        if (folder.second.empty())
            continue;
        page += "<li>";
        page += folder.first;
        page += ": ";
        // Only folders that exist become links; the others are named.
        if (VFileManager::DirectoryExistsAtPath(VString(folder.second.c_str()))) {
            // The address is percent-encoded first and then escaped for the attribute, while the
            // visible text is the plain path with the escaping alone. The labels need no escaping
            // because they are fixed words without markup characters.
            page += "<a href=\"" + HtmlPage::Escaped(FileUrl(folder.second)) + "\">" +
                    HtmlPage::Escaped(folder.second) + "</a>";
        } else {
            page += HtmlPage::Escaped(folder.second) + " (not made yet)";
        }
        page += "</li>\n";
    }
    page += "</ul>\n</body></html>\n";
    return VFoundation::WriteReplacingFile(path.Buffer(), page.data(), page.size());
}
