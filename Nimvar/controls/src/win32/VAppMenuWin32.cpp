// The Windows form of the application menus: Win32 menus. A window's menu
// bar is stored with the window too, so that a window made later, or made
// anew after a close, carries it; popups are inserted into that bar.
#include "VCtrl/VAppMenu.h"

#include "VCtrl/Ctrl.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/VWindow.h"
#include "win32/WideText.h"

#include <windows.h>

#include <string>

namespace VCtrl {

namespace {

// A popup made for the bar lands before the entry whose id is its index
// plus this.
constexpr int kBarEntryIdOffset = 666;
// Ctrl::ScancodeAndModifiers2String writes nothing into less than 32.
constexpr int kShortcutTextSize = 64;

HWND HandleOf(VWindow* window)
{
    return window != nullptr ? static_cast<HWND>(window->GetWindowHandle()) : nullptr;
}

// The bar the window shows, or, before the window is made, the one it will
// be made with.
HMENU MenuBarOf(VWindow* window)
{
    if (HWND handle = HandleOf(window))
        return GetMenu(handle);
    return window != nullptr ? static_cast<HMENU>(window->GetMenuBarHandle()) : nullptr;
}

UINT_PTR EntryId(int command)
{
    return static_cast<UINT_PTR>(static_cast<UINT>(command));
}

} // namespace

VAppMenu::VAppMenu(const VString& title, int index, VWindow* window, bool addToMenuBar)
    : m_title(title), m_ownedByWindow(window != nullptr), m_window(window)
{
    if (addToMenuBar) {
        HMENU popup = CreatePopupMenu();
        m_menu = popup;
        HMENU bar = MenuBarOf(window);
        if (popup == nullptr || bar == nullptr)
            return;
        const std::wstring text = WideText(title);
        const UINT flags = MF_POPUP | MF_STRING;
        // Without an entry of that id the popup goes to the end, after the
        // popups made before it.
        if (InsertMenuW(bar, static_cast<UINT>(index + kBarEntryIdOffset), MF_BYCOMMAND | flags,
                        reinterpret_cast<UINT_PTR>(popup), text.c_str()) ||
            AppendMenuW(bar, flags, reinterpret_cast<UINT_PTR>(popup), text.c_str()))
            m_partOfAnotherMenu = true;
        RedrawMenuBar();
    } else if (window != nullptr) {
        HMENU bar = CreateMenu();
        m_menu = bar;
        window->SetMenuBarHandle(bar);
        if (HWND handle = HandleOf(window)) {
            SetMenu(handle, bar);
            DrawMenuBar(handle);
        }
    } else {
        m_menu = CreatePopupMenu();
    }
}

VAppMenu::~VAppMenu()
{
    // A menu hung into another goes with that one: destroying it here too
    // would destroy its handle twice, or leave the other menu an entry
    // without a menu.
    if (m_menu != nullptr && !m_partOfAnotherMenu)
        DestroyMenu(static_cast<HMENU>(m_menu));
}

void VAppMenu::AppendMenuItem(const VString& title, int command, bool ticked, int key, bool shift, bool control,
                              bool option, bool)
{
    HMENU menu = static_cast<HMENU>(m_menu);
    if (menu == nullptr)
        return;
    if (IsSeparatorTitle(title)) {
        if (AppendMenuW(menu, MF_SEPARATOR, EntryId(command), nullptr))
            RedrawMenuBar();
        return;
    }
    std::wstring text = WideText(title);
    if (key != -1) {
        char shortcut[kShortcutTextSize];
        const int modifiers = (shift ? kModifierShift : 0) | (control ? kModifierCtrl : 0) | (option ? kModifierAlt : 0);
        Ctrl::ScancodeAndModifiers2String(key, modifiers, shortcut, sizeof shortcut);
        text += L'\t';
        text += WideText(VString(shortcut));
    }
    if (!AppendMenuW(menu, MF_STRING, EntryId(command), text.c_str()))
        return;
    RedrawMenuBar();
    // By the entry's place, not the count of entries: separators take
    // places too.
    SetItemChecked(GetMenuItemCount(menu) - 1, ticked);
    ++m_itemCounter;
}

void VAppMenu::AppendToPreferencesMenu(const VString& title, int command, bool ticked, int key, bool shift,
                                       bool control, bool option, bool commandKey)
{
    AppendMenuItem(title, command, ticked, key, shift, control, option, commandKey);
}

void VAppMenu::SetItemChecked(int number, bool checked)
{
    HMENU menu = static_cast<HMENU>(m_menu);
    if (menu == nullptr || number < 0)
        return;
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(number), TRUE, &info))
        return;
    info.fState = checked ? (info.fState | MFS_CHECKED) : (info.fState & ~static_cast<UINT>(MFS_CHECKED));
    SetMenuItemInfoW(menu, static_cast<UINT>(number), TRUE, &info);
}

void VAppMenu::InsertStandardMenuItems(VAppMenu* menu)
{
    if (m_menu == nullptr || menu == nullptr || menu == this || menu->m_menu == nullptr)
        return;
    const std::wstring text = WideText(menu->m_title);
    if (!AppendMenuW(static_cast<HMENU>(m_menu), MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(menu->m_menu),
                     text.c_str()))
        return;
    menu->m_partOfAnotherMenu = true;
    RedrawMenuBar();
}

void VAppMenu::RedrawMenuBar() const
{
    if (HWND handle = HandleOf(m_window))
        DrawMenuBar(handle);
}

} // namespace VCtrl
