// Application menus as Win32 menus on a real window: the window's bar,
// popups placed by their index's entry, free popups hung in later, entry
// texts with their shortcut, separators and check marks, which menus redraw
// the bar, who destroys which menu, and a chosen entry reaching the delegate.

#include "VCtrl/VAppMenu.h"
#include "VCtrl/VWindow.h"
#include "VCtrl/VWindowDelegate.h"

#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace AppMenuTests_ {

namespace {

using namespace VCtrl;

HWND Handle(VWindow& window)
{
    return static_cast<HWND>(window.GetWindowHandle());
}

HMENU Menu(const VAppMenu& menu)
{
    return static_cast<HMENU>(menu.MenuHandle());
}

// The height of 200 is checked again as the client height in the test of a bar made before its
// window, so the two must change together.
CWindowAttributes Attributes(const char* title)
{
    return CWindowAttributes(title, CWindowAttributes::kWindowFixed, SRect(0, 0, 320, 200), 0);
}

// The defaults are what a test sees when an entry could not be read.
struct Entry
{
    std::wstring text;
    UINT id = 0;
    UINT type = 0;
    UINT state = 0;
    HMENU subMenu = nullptr;
};

// Reads one entry by position. A missing entry is reported as a non-fatal failure and returned
// with default values, so the calling test goes on and may report further mismatches.
Entry EntryAt(HMENU menu, int position)
{
    wchar_t text[256] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING | MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU;
    info.dwTypeData = text;
    // The capacity in characters, including the terminator; it must match the size of the text
    // array above.
    info.cch = 256;
    Entry entry;
    // TRUE makes the second argument a position. With FALSE it would be taken as a command id.
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info)) {
        ADD_FAILURE() << "no entry at " << position;
        return entry;
    }
    entry.text = text;
    entry.id = info.wID;
    entry.type = info.fType;
    entry.state = info.fState;
    entry.subMenu = info.hSubMenu;
    return entry;
}

// Lists the texts from first to last. For an invalid menu the count is -1, so the loop does not
// run and the list is empty.
std::vector<std::wstring> Texts(HMENU menu)
{
    std::vector<std::wstring> texts;
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        texts.push_back(EntryAt(menu, i).text);
    return texts;
}

// Key -1 stands for no shortcut, so the text of the entry is the title alone.
void Append(VAppMenu& menu, const char* title, int id, bool checked = false)
{
    menu.AppendMenuItem(title, id, checked, -1, false, false, false, false);
}

// Counts the frame changes DrawMenuBar (and SetMenu) cause on one window,
// by standing in front of its window procedure.
class BarRedraws
{
public:
    // The count and the previous procedure are static because a window procedure receives no
    // object pointer. That allows one BarRedraws at a time.
    explicit BarRedraws(HWND window) : m_window(window)
    {
        s_count = 0;
        s_previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Counting)));
    }
    // Puts the old procedure back, which needs the window to be alive still. A test therefore
    // declares this object after its window, so that it is destroyed first.
    ~BarRedraws() { SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s_previous)); }
    BarRedraws(const BarRedraws&) = delete;
    BarRedraws& operator=(const BarRedraws&) = delete;

    // The count since the last call.
    int Take()
    {
        const int count = s_count;
        s_count = 0;
        return count;
    }

private:
    static LRESULT CALLBACK Counting(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // Only position changes that carry the frame flag count; plain moves, resizes and changes
        // of order do not.
        if (message == WM_WINDOWPOSCHANGING && (reinterpret_cast<WINDOWPOS*>(lParam)->flags & SWP_FRAMECHANGED) != 0)
            ++s_count;
        // Every message goes on to the window's own procedure, so the window behaves as before.
        // CallWindowProcW is needed because the stored value may be a special handle instead of a
        // callable address.
        return CallWindowProcW(s_previous, window, message, wParam, lParam);
    }

    static inline int s_count = 0;
    static inline WNDPROC s_previous = nullptr;
    HWND m_window;
};

// Keeps the command ids in the order they arrive, so a test can check both their values and their
// sequence.
class CommandLog : public VWindowDelegate
{
public:
    void WindowCommand(VWindow*, int command) override { commands.push_back(command); }
    std::vector<int> commands;
};

} // namespace

TEST(AppMenuWin32, ABarMadeWithAWindowIsItsMenuAndPopupsLandBeforeTheEntryOfTheirIndex)
{
    VWindow window;
    ASSERT_TRUE(window.InitialiseWindow(Attributes("Menus"), true));
    VAppMenu bar("", 0, &window, false);
    ASSERT_NE(Menu(bar), nullptr);
    EXPECT_EQ(GetMenu(Handle(window)), Menu(bar));
    EXPECT_EQ(window.GetMenuBarHandle(), bar.MenuHandle());
    EXPECT_TRUE(bar.IsOwnedByWindow());

    Append(bar, "Help", 666);
    Append(bar, "About", 668);
    // A popup with index n goes before the entry with id 666 + n. View with index 2 looks for 668
    // and lands before About; File with index 0 looks for 666 and lands before Help. The order of
    // creation does not matter here, as the ids stay the same while positions shift.
    VAppMenu view("View", 2, &window, true);
    VAppMenu file("File", 0, &window, true);
    // No entry has id 673: after everything.
    VAppMenu extra("Extra", 7, &window, true);
    EXPECT_EQ(Texts(Menu(bar)), (std::vector<std::wstring>{L"File", L"Help", L"View", L"About", L"Extra"}));
    EXPECT_EQ(EntryAt(Menu(bar), 0).subMenu, Menu(file));
    EXPECT_EQ(EntryAt(Menu(bar), 2).subMenu, Menu(view));
    EXPECT_EQ(EntryAt(Menu(bar), 4).subMenu, Menu(extra));
    EXPECT_EQ(GetMenuItemCount(Menu(view)), 0);
}

TEST(AppMenuWin32, ABarMadeBeforeItsWindowIsTheOneTheWindowIsMadeWith)
{
    VWindow window;
    VAppMenu bar("", 0, &window, false);
    // File joins the bar while the window does not exist yet, so the bar has to keep it until the
    // window is made.
    VAppMenu file("File", 0, &window, true);
    ASSERT_TRUE(window.InitialiseWindow(Attributes("Menus made first"), true));
    EXPECT_EQ(GetMenu(Handle(window)), Menu(bar));
    EXPECT_EQ(EntryAt(Menu(bar), 0).subMenu, Menu(file));
    RECT client{};
    GetClientRect(Handle(window), &client);
    // The requested height is that of the client area. The bar must not take its space from these
    // 200 pixels, so the window has to be made taller by the bar's height.
    EXPECT_EQ(client.bottom - client.top, 200);
}

TEST(AppMenuWin32, APopupForTheBarOfAWindowWithoutOneAndAFreePopupTouchNoWindow)
{
    VWindow window;
    ASSERT_TRUE(window.InitialiseWindow(Attributes("No bar"), true));
    VAppMenu popup("File", 0, &window, true);
    VAppMenu loose("Loose", 0, nullptr, false);
    for (const VAppMenu* menu : {&popup, &loose}) {
        EXPECT_TRUE(IsMenu(Menu(*menu)));
        EXPECT_EQ(GetMenuItemCount(Menu(*menu)), 0);
    }
    // Naming a window when making a popup must not give that window a bar.
    EXPECT_EQ(GetMenu(Handle(window)), nullptr);
    EXPECT_FALSE(loose.IsOwnedByWindow());
}

TEST(AppMenuWin32, SeparatorsKeepTheirIdAndEachEntryGetsItsOwnCheckMark)
{
    VAppMenu menu("Edit", 0, nullptr, false);
    Append(menu, "Cut", 10, true);
    Append(menu, VAppMenu::kAppMenuSeperator, 77, true);
    Append(menu, "Paste", 11, true);
    Append(menu, VAppMenu::kAppMenuSeperator, -1);
    Append(menu, "Delete", 12, false);
    ASSERT_EQ(GetMenuItemCount(Menu(menu)), 5);

    // The separator with id 77 was appended with the check flag set and is still expected
    // unchecked. The id -1 reads back as 0xFFFFFFFF because Windows stores ids unsigned.
    const struct {
        UINT id;
        bool separator;
        bool checked;
    } expected[] = {{10, false, true}, {77, true, false}, {11, false, true}, {0xFFFFFFFFu, true, false},
                    {12, false, false}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const Entry entry = EntryAt(Menu(menu), i);
        EXPECT_EQ(entry.id, expected[i].id);
        EXPECT_EQ((entry.type & MFT_SEPARATOR) != 0, expected[i].separator);
        EXPECT_EQ((entry.state & MFS_CHECKED) != 0, expected[i].checked);
    }
    // Separators are no entries of the count.
    EXPECT_EQ(menu.ItemCounter(), 3);

    // By position, and only the check mark changes.
    EnableMenuItem(Menu(menu), 4, MF_BYPOSITION | MF_GRAYED);
    // Delete is grayed first, so that replacing the whole state instead of just the check bit
    // would show up as a lost gray bit.
    const UINT bits = MFS_CHECKED | MF_GRAYED;
    // Position 4 is Delete, whose id is 12. Separators take up positions here although ItemCounter
    // leaves them out.
    menu.SetItemChecked(4, true);
    EXPECT_EQ(EntryAt(Menu(menu), 4).state & bits, bits);
    menu.SetItemChecked(4, false);
    EXPECT_EQ(EntryAt(Menu(menu), 4).state & bits, UINT(MF_GRAYED));
    menu.SetItemChecked(0, false);
    EXPECT_EQ(EntryAt(Menu(menu), 0).state & MFS_CHECKED, 0u);
    // Places the menu does not have change nothing.
    menu.SetItemChecked(5, true);
    menu.SetItemChecked(-1, true);
    EXPECT_EQ(GetMenuItemCount(Menu(menu)), 5);
}

TEST(AppMenuWin32, AnEntryShowsItsTitleAndAfterATabItsShortcut)
{
    // Keys are Windows virtual key codes: 83 is S, 90 is Z and 37 is the left arrow, which is
    // written as a word. The modifiers appear in the order Shift, Alt, Ctrl, with option shown as
    // Alt. In the first case control is set but there is no key, so no shortcut text may appear.
    const struct {
        const char* title;
        int key;
        bool shift, control, option, command;
        const wchar_t* text;
    } cases[] = {
        {"Save", -1, false, true, false, false, L"Save"},
        {"Save", 83, false, true, false, false, L"Save\tCtrl+S"},
        {"Redo", 90, true, true, true, false, L"Redo\tShift+Alt+Ctrl+Z"},
        // The command flag is not a Windows modifier.
        {"Quit", 'Q', false, false, false, true, L"Quit\tQ"},
        {"Previous", 37, false, false, true, false, L"Previous\tAlt+Left"},
        {"Vélo", -1, false, false, false, false, L"V\u00e9lo"},
    };
    VAppMenu menu("Keys", 0, nullptr, false);
    VAppMenu preferences("Options", 0, nullptr, false);
    int position = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        menu.AppendMenuItem(c.title, 100 + position, false, c.key, c.shift, c.control, c.option, c.command);
        // The preferences menu gets the same entry, so the loop below holds both ways of appending
        // to the same text and id.
        preferences.AppendToPreferencesMenu(c.title, 100 + position, false, c.key, c.shift, c.control, c.option,
                                            c.command);
        for (const VAppMenu* appended : {&menu, &preferences}) {
            const Entry entry = EntryAt(Menu(*appended), position);
            EXPECT_EQ(entry.text, c.text);
            EXPECT_EQ(entry.id, UINT(100 + position));
        }
        ++position;
    }
}

TEST(AppMenuWin32, MenusWithAWindowRedrawItsBarAndFreePopupsNever)
{
    VWindow window;
    ASSERT_TRUE(window.InitialiseWindow(Attributes("Redraws"), true));
    VAppMenu bar("", 0, &window, false);
    VAppMenu file("File", 0, &window, true);
    VAppMenu options("Options", 0, nullptr, false);
    // Installed after the menus are made, so the redraws caused by building the bar are not
    // counted.
    BarRedraws redraws(Handle(window));

    Append(bar, "Help", 5);
    // A lower bound, because one redraw may cause more than one frame change. The menus without a
    // window are held to exactly 0.
    EXPECT_GE(redraws.Take(), 1);
    Append(file, "Open", 6);
    Append(file, VAppMenu::kAppMenuSeperator, 7);
    // Two appends to a popup, one of them a separator, must each redraw the bar.
    EXPECT_GE(redraws.Take(), 2);
    Append(options, "Open Audio Preferences", 4096);
    Append(options, VAppMenu::kAppMenuSeperator, 8);
    EXPECT_EQ(redraws.Take(), 0);
    // The redraw belongs to the bar that receives the popup; options itself still has no window.
    bar.InsertStandardMenuItems(&options);
    EXPECT_GE(redraws.Take(), 1);
    // Even hung into the bar it has no window.
    options.AppendToPreferencesMenu("Open MIDI Preferences", 8192, false, -1, false, false, false, false);
    EXPECT_EQ(redraws.Take(), 0);
    EXPECT_EQ(GetMenuItemCount(Menu(options)), 3);
}

TEST(AppMenuWin32, TheStandardItemsAppendTheMenuTitledAndItGoesWithTheBar)
{
    VWindow window;
    ASSERT_TRUE(window.InitialiseWindow(Attributes("Options"), true));
    auto bar = std::make_unique<VAppMenu>("", 0, &window, false);
    auto file = std::make_unique<VAppMenu>("File", 0, &window, true);
    auto options = std::make_unique<VAppMenu>("Options", 0, nullptr, false);
    options->AppendToPreferencesMenu("Open Audio Preferences", 4096, false, -1, false, false, false, false);
    bar->InsertStandardMenuItems(options.get());
    // Null adds nothing, so the count below stays at two: File and Options.
    bar->InsertStandardMenuItems(nullptr);
    ASSERT_EQ(GetMenuItemCount(Menu(*bar)), 2);
    const Entry entry = EntryAt(Menu(*bar), 1);
    EXPECT_EQ(entry.text, L"Options");
    EXPECT_EQ(entry.subMenu, Menu(*options));
    EXPECT_EQ(GetMenuItemID(entry.subMenu, 0), 4096u);

    // Popups in the bar outlive their objects and go when the bar goes.
    const HMENU fileMenu = Menu(*file);
    // The raw handles are saved first, since the objects that supply them are about to be
    // destroyed while the menus are still examined.
    const HMENU optionsMenu = Menu(*options);
    file.reset();
    options.reset();
    EXPECT_TRUE(IsMenu(fileMenu));
    EXPECT_TRUE(IsMenu(optionsMenu));
    EXPECT_EQ(GetMenuItemID(optionsMenu, 0), 4096u);
    const HMENU barMenu = Menu(*bar);
    // Destroying a Windows menu also destroys the submenus hung into it, so all three handles
    // become invalid together.
    bar.reset();
    for (HMENU menu : {barMenu, fileMenu, optionsMenu})
        EXPECT_FALSE(IsMenu(menu));

    // A popup hung into another popup goes with that one; one hung nowhere
    // goes with its object.
    auto outer = std::make_unique<VAppMenu>("Outer", 0, nullptr, false);
    auto inner = std::make_unique<VAppMenu>("Inner", 0, nullptr, false);
    const HMENU innerMenu = Menu(*inner);
    const HMENU outerMenu = Menu(*outer);
    // The same call hangs a popup into another popup, so ownership passes on without a bar or a
    // window.
    outer->InsertStandardMenuItems(inner.get());
    // The inner object goes first and must leave its menu alone, because outer now holds it.
    inner.reset();
    EXPECT_TRUE(IsMenu(innerMenu));
    outer.reset();
    EXPECT_FALSE(IsMenu(innerMenu));
    EXPECT_FALSE(IsMenu(outerMenu));
}

TEST(AppMenuWin32, ChoosingAnEntryTellsTheWindowsDelegateItsId)
{
    // Declared before the window so that it outlives it; the window is given its address.
    CommandLog delegate;
    VWindow window;
    ASSERT_TRUE(window.InitialiseWindow(Attributes("Choosing"), true));
    window.SetWindowDelegate(&delegate);
    VAppMenu bar("", 0, &window, false);
    VAppMenu file("File", 0, &window, true);
    Append(file, "Open", 40971);
    Append(file, VAppMenu::kAppMenuSeperator, -1);
    file.AppendMenuItem("Quit", 40990, false, 'Q', false, false, false, true);

    // The popup is fetched from the real window, which shows that File hangs in the bar the user
    // would see.
    HMENU popup = GetSubMenu(GetMenu(Handle(window)), 0);
    ASSERT_EQ(popup, Menu(file));
    // Position 1 is the separator and is left out. SendMessageW returns after the window has
    // handled the command, so the log is complete when it is compared.
    for (int position : {0, 2})
        SendMessageW(Handle(window), WM_COMMAND, MAKEWPARAM(GetMenuItemID(popup, position), 0), 0);
    // Both ids lie above 32767 and must arrive as positive numbers. Read as a signed 16-bit value,
    // 40971 would become -24565.
    EXPECT_EQ(delegate.commands, (std::vector<int>{40971, 40990}));
}

} // namespace AppMenuTests_
