#pragma once
// Menus of numbered commands. X11 has no global menu bar, so the library
// keeps the application's menu bar as a model: an application menu titled
// with the module name, holding "Preferences" with an empty sub-menu, then
// the menus made for the menu bar, in order. A window shows the menus its
// menu handler is registered for as a strip of its own (CtrlAppMenuBar);
// choosing an item, or pressing its key equivalent in that window, tells the
// window's delegate WindowCommand with the item's tag.
//
// On Windows the same calls build Win32 menus: a window's menu bar, popups
// in it, or free popups hung into a bar later. Choosing an entry sends the
// window WM_COMMAND with the entry's id, which reaches the delegate's
// WindowCommand; the key text after an entry's tab is only shown.

#include "VFoundation/VString.h"

#include <memory>
#include <string>
#include <vector>

namespace VCtrl {

class VWindow;
struct VAppMenuModel;

// One entry of a menu: a separator, or a command with its tag, tick, key
// equivalent and sub-menu.
struct VAppMenuItemModel
{
    std::string m_title;
    bool m_separator = false;
    int m_tag = 0;
    bool m_ticked = false;
    // The key code that chooses the item (37..40 the arrow keys, any other
    // key lower-cased); -1 for none.
    int m_key = -1;
    // eModifierBits: Shift, Ctrl (for Control and Command alike), Alt.
    int m_modifiers = 0;
    std::shared_ptr<VAppMenuModel> m_subMenu;

    // The shortcut as a menu shows it ("Shift+Ctrl+Up"); empty without key.
    std::string ShortcutText() const;
    // The key as an item keeps it: the arrow keys as they are, any other
    // key's low byte lower-cased.
    static int NormalisedKey(int key);
    // Whether a key with those modifiers (eModifierBits) chooses the item.
    bool MatchesKey(int key, int modifiers) const;
};

struct VAppMenuModel
{
    std::string m_title;
    std::vector<VAppMenuItemModel> m_items;
    // Items are enabled only when told; every item this library makes is.
    bool m_autoEnable = true;

    // The first command item of this menu or its sub-menus that the key
    // chooses; null when none.
    const VAppMenuItemModel* FindKeyEquivalent(int key, int modifiers) const;
    VAppMenuItemModel* FindTag(int tag);
};

class VAppMenu
{
public:
    static const char* const kAppMenuSeperator;

    // X11: the int is not used. With the menu-bar flag the menu joins the
    // application's menu bar; without it and without a window it is made but
    // shown nowhere; with a window and no flag it has no menu (appends are
    // ignored).
    // Windows: with the menu-bar flag a popup inserted, titled, into the
    // window's menu bar before the entry whose id is index + 666 (at the end
    // when no entry has it); with a window and no flag the window's menu bar;
    // without a window a free popup.
    VAppMenu(const VString& title, int index, VWindow* window, bool addToMenuBar);
    virtual ~VAppMenu();
    VAppMenu(const VAppMenu&) = delete;
    VAppMenu& operator=(const VAppMenu&) = delete;

    void AppendMenuItem(const VString& title, int command, bool ticked, int key, bool shift, bool control,
                        bool option, bool commandKey);
    void AppendToPreferencesMenu(const VString& title, int command, bool ticked, int key, bool shift,
                                 bool control, bool option, bool commandKey);
    // X11: the item with that tag. Windows: the entry at that position
    // (separators included).
    void SetItemChecked(int number, bool checked);
    void InsertStandardMenuItems() {}

    int ItemCounter() const { return m_itemCounter; }
    const VString& Title() const { return m_title; }
    bool IsOwnedByWindow() const { return m_ownedByWindow; }
    VWindow* Window() const { return m_window; }

#ifdef _WIN32
    // Appends the menu's popup to this one as an entry titled with its
    // title (the standalone host's "Options" menu on its bar). From then on
    // it is part of this menu, which destroys it.
    void InsertStandardMenuItems(VAppMenu* menu);
    // The Win32 menu (HMENU).
    void* MenuHandle() const { return m_menu; }
#else
    const std::shared_ptr<VAppMenuModel>& PlatformMenu() const { return m_platformMenu; }

    // The application's menu bar: the application menu first, then the
    // menus made for it. Made on first use.
    static const std::vector<std::shared_ptr<VAppMenuModel>>& ApplicationMenuBar();
    // Forgets the application's menu bar (library shutdown and tests).
    static void ResetApplicationMenuBar();
#endif

private:
    static bool IsSeparatorTitle(const VString& title);

    int m_itemCounter = 0;
    VString m_title;
    bool m_ownedByWindow = false;
    VWindow* m_window = nullptr;
#ifdef _WIN32
    // Redraws the window's menu bar; nothing without a window.
    void RedrawMenuBar() const;
    void* m_menu = nullptr;
    // Hung into another menu, whose destruction takes this one along.
    bool m_partOfAnotherMenu = false;
#else
    std::shared_ptr<VAppMenuModel> m_platformMenu;
#endif
};

// The receiver of a window's menu choices: the menus it is registered for
// make the window's menu bar, and their commands go to the window's
// delegate. The window owns it.
class VAppMenuHandler
{
public:
    explicit VAppMenuHandler(VWindow* window) : m_rootWindow(window) {}
    void SetWindow(VWindow* window) { m_rootWindow = window; }
    VWindow* Window() const { return m_rootWindow; }
    // Adds a menu (once) to those the handler shows; a null menu is ignored.
    void RegisterMenu(const std::shared_ptr<VAppMenuModel>& menu);
    const std::vector<std::shared_ptr<VAppMenuModel>>& Menus() const { return m_menus; }
    // Tells the window's delegate WindowCommand with the tag.
    void HandleMenuEvent(int tag);
    // A key equivalent of one of the menus: true when it chose an item.
    bool HandleKeyEquivalent(int key, int modifiers);

private:
    VWindow* m_rootWindow;
    std::vector<std::shared_ptr<VAppMenuModel>> m_menus;
};

// The functions the standalone host uses to connect windows and menus (X11
// only: a Windows window hands its menus' commands to its delegate itself).
namespace CocoaConvert {
// A handler for the window, owned by the window (an earlier one is replaced).
VAppMenuHandler* CreateCocoaMenuHandler(VWindow* window);
// The window of the handler shows the menu in its menu bar.
void RegisterMenuHandler(VAppMenuHandler* handler, VAppMenu* menu);
// The same for the sub-menu of "Preferences" in the application menu.
void RegisterMenuHandlerForPrefsMenu(VAppMenuHandler* handler);
} // namespace CocoaConvert

} // namespace VCtrl
