// The X11 form of the application menus: the menu bar model, filled by the
// menus made for it and shown by the windows whose handlers have them.
#include "VCtrl/VAppMenu.h"

#include "VCtrl/CtrlEvent.h"
#include "VCtrl/VWindow.h"

#include "application/VApplication.h"

namespace VCtrl {

namespace {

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

VAppMenuItemModel MakeItem(const VString& title, int command, bool ticked, int key, bool shift, bool control,
                           bool option, bool commandKey)
{
    VAppMenuItemModel item;
    item.m_title = title.Buffer() != nullptr ? title.Buffer() : "";
    item.m_tag = command;
    item.m_ticked = ticked;
    if (key != -1) {
        item.m_key = VAppMenuItemModel::NormalisedKey(key);
        item.m_modifiers = (shift ? kModifierShift : 0) | (control || commandKey ? kModifierCtrl : 0) |
                           (option ? kModifierAlt : 0);
    }
    return item;
}

} // namespace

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
        if (IsSeparatorTitle(title)) {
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
    // The application menu is there before any other, as a platform's own
    // is: a host adds its preferences first.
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
    if (handler == nullptr)
        return;
    EnsureApplicationMenu();
    for (const auto& item : MainMenu().front()->m_items)
        if (item.m_title == kPreferencesTitle && item.m_subMenu)
            handler->RegisterMenu(item.m_subMenu);
}

} // namespace CocoaConvert

} // namespace VCtrl
