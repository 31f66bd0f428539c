#include "VCtrl/VAppMenu.h"

#include "VCtrl/CtrlEvent.h"
#include "VCtrl/VWindow.h"

#include "application/VApplication.h"

#include <cctype>
#include <cstring>

namespace VCtrl {

namespace {

constexpr int kArrowKeyFirst = 37;
constexpr int kArrowKeyLast = 40;
const char* const kPreferencesTitle = "Preferences";

std::vector<std::shared_ptr<VAppMenuModel>>& MainMenu()
{
    static std::vector<std::shared_ptr<VAppMenuModel>> menus;
    return menus;
}

std::shared_ptr<VAppMenuModel> NewMenu(const char* title)
{
    auto menu = std::make_shared<VAppMenuModel>();
    menu->m_title = title != nullptr ? title : "";
    return menu;
}

// The application menu: the module name, with "Preferences" and its empty
// sub-menu.
void EnsureApplicationMenu()
{
    auto& menus = MainMenu();
    if (!menus.empty())
        return;
    auto application = NewMenu(VApplication::GetModuleName().Buffer());
    VAppMenuItemModel preferences;
    preferences.m_title = kPreferencesTitle;
    preferences.m_subMenu = NewMenu(kPreferencesTitle);
    application->m_items.push_back(preferences);
    menus.push_back(application);
}

int NormalisedKey(int key)
{
    if (key >= kArrowKeyFirst && key <= kArrowKeyLast)
        return key;
    return std::tolower(key & 0xFF);
}

VAppMenuItemModel MakeItem(const VString& title, int command, bool ticked, int key, bool shift, bool control,
                           bool option, bool commandKey)
{
    VAppMenuItemModel item;
    item.m_title = title.Buffer() != nullptr ? title.Buffer() : "";
    item.m_tag = command;
    item.m_ticked = ticked;
    if (key != -1) {
        item.m_key = NormalisedKey(key);
        item.m_modifiers = (shift ? kModifierShift : 0) | (control || commandKey ? kModifierCtrl : 0) |
                           (option ? kModifierAlt : 0);
    }
    return item;
}

} // namespace

const char* const VAppMenu::kAppMenuSeperator = "---";

std::string VAppMenuItemModel::ShortcutText() const
{
    if (m_key == -1 || m_separator)
        return std::string();
    std::string text;
    if (m_modifiers & kModifierShift)
        text += "Shift+";
    if (m_modifiers & kModifierCtrl)
        text += "Ctrl+";
    if (m_modifiers & kModifierAlt)
        text += "Alt+";
    static const char* const kArrows[] = {"Left", "Up", "Right", "Down"};
    if (m_key >= kArrowKeyFirst && m_key <= kArrowKeyLast)
        text += kArrows[m_key - kArrowKeyFirst];
    else
        text += static_cast<char>(std::toupper(m_key));
    return text;
}

bool VAppMenuItemModel::MatchesKey(int key, int modifiers) const
{
    if (m_separator || m_key == -1)
        return false;
    const int relevant = kModifierShift | kModifierCtrl | kModifierAlt;
    return NormalisedKey(key) == m_key && (modifiers & relevant) == m_modifiers;
}

const VAppMenuItemModel* VAppMenuModel::FindKeyEquivalent(int key, int modifiers) const
{
    for (const auto& item : m_items) {
        if (item.MatchesKey(key, modifiers))
            return &item;
        if (item.m_subMenu)
            if (const VAppMenuItemModel* found = item.m_subMenu->FindKeyEquivalent(key, modifiers))
                return found;
    }
    return nullptr;
}

VAppMenuItemModel* VAppMenuModel::FindTag(int tag)
{
    for (auto& item : m_items)
        if (!item.m_separator && item.m_tag == tag)
            return &item;
    return nullptr;
}

VAppMenu::VAppMenu(const VString& title, int, VWindow* window, bool addToMenuBar)
    : m_title(title), m_ownedByWindow(window != nullptr), m_window(window)
{
    if (addToMenuBar) {
        EnsureApplicationMenu();
        m_platformMenu = NewMenu(title.Buffer());
        MainMenu().push_back(m_platformMenu);
    } else if (window == nullptr) {
        m_platformMenu = NewMenu(title.Buffer());
    }
}

VAppMenu::~VAppMenu() = default;

void VAppMenu::AppendMenuItem(const VString& title, int command, bool ticked, int key, bool shift, bool control,
                              bool option, bool commandKey)
{
    if (m_platformMenu) {
        m_platformMenu->m_autoEnable = false;
        if (title.Buffer() != nullptr && std::strcmp(title.Buffer(), kAppMenuSeperator) == 0) {
            VAppMenuItemModel separator;
            separator.m_separator = true;
            m_platformMenu->m_items.push_back(separator);
        } else {
            m_platformMenu->m_items.push_back(MakeItem(title, command, ticked, key, shift, control, option, commandKey));
        }
    }
    // The tick went to the new item only: setting it again by the running
    // count would change another item's tick when tags differ from the
    // order of appending.
    ++m_itemCounter;
}

void VAppMenu::AppendToPreferencesMenu(const VString& title, int command, bool ticked, int key, bool shift,
                                       bool control, bool option, bool commandKey)
{
    // A host adds its own entries before any menu of the bar exists.
    EnsureApplicationMenu();
    for (auto& item : MainMenu().front()->m_items) {
        if (item.m_title == kPreferencesTitle && item.m_subMenu) {
            item.m_subMenu->m_items.push_back(MakeItem(title, command, ticked, key, shift, control, option, commandKey));
            return;
        }
    }
}

void VAppMenu::SetItemChecked(int number, bool checked)
{
    if (!m_platformMenu)
        return;
    if (VAppMenuItemModel* item = m_platformMenu->FindTag(number))
        item->m_ticked = checked;
}

const std::vector<std::shared_ptr<VAppMenuModel>>& VAppMenu::ApplicationMenuBar()
{
    EnsureApplicationMenu();
    return MainMenu();
}

void VAppMenu::ResetApplicationMenuBar()
{
    MainMenu().clear();
}

void VAppMenuHandler::RegisterMenu(const std::shared_ptr<VAppMenuModel>& menu)
{
    if (!menu)
        return;
    for (const auto& known : m_menus)
        if (known == menu)
            return;
    m_menus.push_back(menu);
    if (m_rootWindow != nullptr)
        m_rootWindow->MenuBarChanged();
}

void VAppMenuHandler::HandleMenuEvent(int tag)
{
    if (m_rootWindow != nullptr && m_rootWindow->GetWindowDelegate() != nullptr)
        m_rootWindow->GetWindowDelegate()->WindowCommand(m_rootWindow, tag);
}

bool VAppMenuHandler::HandleKeyEquivalent(int key, int modifiers)
{
    for (const auto& menu : m_menus) {
        if (const VAppMenuItemModel* item = menu->FindKeyEquivalent(key, modifiers)) {
            HandleMenuEvent(item->m_tag);
            return true;
        }
    }
    return false;
}

namespace CocoaConvert {

VAppMenuHandler* CreateCocoaMenuHandler(VWindow* window)
{
    if (window == nullptr)
        return nullptr;
    return window->SetMenuHandler(std::make_unique<VAppMenuHandler>(window));
}

void RegisterMenuHandler(VAppMenuHandler* handler, VAppMenu* menu)
{
    if (handler != nullptr && menu != nullptr)
        handler->RegisterMenu(menu->PlatformMenu());
}

void RegisterMenuHandlerForPrefsMenu(VAppMenuHandler* handler)
{
    auto& menus = MainMenu();
    if (handler == nullptr || menus.empty())
        return;
    for (const auto& item : menus.front()->m_items)
        if (item.m_title == kPreferencesTitle && item.m_subMenu)
            handler->RegisterMenu(item.m_subMenu);
}

} // namespace CocoaConvert

} // namespace VCtrl
