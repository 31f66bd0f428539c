// The Windows host's menus and keys: the Win32 menu bar made of the
// instrument's menus and the "Options" menu, the accelerator table built from
// the items' keys, a shortcut reaching the instrument through the run loop
// (but not while the popup edit box is open), and the release of the table.

#include "HostFixture.h"

#include "VCtrl/CtrlPopupEditBox.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/win32/NativeRootViewWin32.h"

#include "VFoundation/VObjectRef.h"

#include <string>
#include <vector>

namespace MenuTests_ {

namespace {

using namespace standalone_win32_test;
using VApplication::CApplicationRunLoop;

std::string EntryText(HMENU menu, int position)
{
    char text[128] = {};
    GetMenuStringA(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
    return text;
}

// The entries' ids (-1 for a popup) and their text up to the shortcut.
std::vector<std::pair<int, std::string>> Entries(HMENU menu)
{
    std::vector<std::pair<int, std::string>> entries;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        const std::string text = EntryText(menu, i);
        entries.emplace_back(static_cast<int>(GetMenuItemID(menu, i)), text.substr(0, text.find('\t')));
    }
    return entries;
}

void PostKey(HWND window, WPARAM key)
{
    PostMessageW(window, WM_KEYDOWN, key, 1);
    PostMessageW(window, WM_KEYUP, key, 0xC0000001);
}

class Menus : public HostTest
{
protected:
    // Posts the key with Ctrl held and runs the loop until the queue has
    // taken it (a timer comes only once no posted message is left).
    void PressControlS()
    {
        SetModifiers(true, false, false);
        PostKey(MainWindow(), 'S');
        int ticks = 0;
        RunLoopUntil([&ticks] { return ++ticks > 1; });
        SetModifiers(false, false, false);
    }
};

TEST_F(Menus, TheBarHoldsTheInstrumentsMenusThenOptions)
{
    StartHost();
    HMENU bar = GetMenu(MainWindow());
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 3);
    EXPECT_EQ(EntryText(bar, 0), "File");
    EXPECT_EQ(EntryText(bar, 1), "Edit");
    EXPECT_EQ(EntryText(bar, 2), "Options");

    const int first = CPAStandalone::kFirstPluginCommand;
    using Entry = std::pair<int, std::string>;
    EXPECT_EQ(Entries(GetSubMenu(bar, 0)),
              (std::vector<Entry>{{first + 4, "Save"}, {first - 1, ""}, {first + 5, "Close"}}));
    EXPECT_EQ(Entries(GetSubMenu(bar, 1)), (std::vector<Entry>{{first + 8, "Undo"}, {first + 9, "Find"}}));
    EXPECT_EQ(Entries(GetSubMenu(bar, 2)), (std::vector<Entry>{{4096, "Open Audio Preferences"},
                                                               {8192, "Open MIDI Preferences"},
                                                               {first, "Fake Preferences"}}));
    EXPECT_EQ(fake_instrument::MenuRequests(), 1);
    // The Preferences request makes no menu of its own.
    ASSERT_EQ(host->MenuRequests().size(), 3u);
    EXPECT_EQ(host->MenuRequests()[0].m_menu, nullptr);
    EXPECT_NE(host->MenuRequests()[1].m_menu, nullptr);
}

TEST_F(Menus, EachItemWithAKeyGetsOneAccelerator)
{
    StartHost();
    HACCEL table = static_cast<HACCEL>(host->AcceleratorTable());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(CApplicationRunLoop::GetAcceleratorTable(), table);
    const int count = CopyAcceleratorTableW(table, nullptr, 0);
    ASSERT_EQ(count, 4) << "the separator and Close have no key";
    std::vector<ACCEL> entries(static_cast<size_t>(count));
    CopyAcceleratorTableW(table, entries.data(), count);

    struct Expected
    {
        const char* item;
        int command;
        WORD key;
        BYTE flags;
    };
    const int first = CPAStandalone::kFirstPluginCommand;
    const Expected expected[] = {
        {"Fake Preferences", first, 'P', FVIRTKEY | FCONTROL},
        {"Save", first + 4, 'S', FVIRTKEY | FCONTROL},
        {"Undo (control, shift)", first + 8, 'Z', FVIRTKEY | FCONTROL | FSHIFT},
        {"Find (Alt)", first + 9, 'F', FVIRTKEY | FALT},
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(expected[i].item);
        EXPECT_EQ(entries[i].cmd, expected[i].command);
        EXPECT_EQ(entries[i].key, expected[i].key);
        EXPECT_EQ(entries[i].fVirt & ~0x80, expected[i].flags);
    }
}

TEST_F(Menus, ControlSReachesTheInstrumentThroughTheRunLoop)
{
    StartHost();
    PressControlS();
    EXPECT_EQ(fake_instrument::Commands(), std::vector<int>{4});
    // Without Ctrl the key is no shortcut.
    PostKey(MainWindow(), 'S');
    int ticks = 0;
    RunLoopUntil([&ticks] { return ++ticks > 1; });
    EXPECT_EQ(fake_instrument::Commands(), std::vector<int>{4});
}

TEST_F(Menus, NoShortcutReachesTheInstrumentWhileThePopupEditIsOpen)
{
    StartHost();
    // A text box of another root being edited, as the instrument's editor has them.
    HWND parent = CreateWindowExW(0, L"STATIC", L"Text", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent, nullptr);
    auto root = VObjectRef<VCtrl::CtrlRootVstGui>(new VCtrl::CtrlRootVstGui(SRect(0, 0, 300, 200)), true);
    root->GCreateWindow(parent, 0, 0, 300, 200);
    auto* style = new VCtrl::CtrlTextBoxStyle(SColour(0, 0, 0, 255), SColour(0, 0, 0, 255), SColour(255, 255, 255, 255),
                                              SColour(0, 0, 0, 255), nullptr, nullptr, nullptr, 0,
                                              VCtrl::CtrlTextBoxStyle::kOptEditable);
    auto* box = new VCtrl::CtrlTextBox(style);
    box->Init(7, SRect(20, 30, 120, 20), root.Get(), nullptr);
    box->Release();
    box->SetText("name");
    box->StartEdit();
    ASSERT_TRUE(VCtrl::CtrlTextBox::IsEditingTextBox());
    EXPECT_EQ(CApplicationRunLoop::GetAcceleratorTable(), nullptr) << "the edit takes the host's table away";

    PressControlS();
    EXPECT_TRUE(fake_instrument::Commands().empty());

    // Closing the edit gives the table back.
    VCtrl::CtrlTextBox::ms_pPopupEditBox->LooseFocus(false);
    EXPECT_FALSE(VCtrl::CtrlTextBox::IsEditingTextBox());
    EXPECT_EQ(CApplicationRunLoop::GetAcceleratorTable(), host->AcceleratorTable());
    PressControlS();
    EXPECT_EQ(fake_instrument::Commands(), std::vector<int>{4});

    root->RemoveAllChildren();
    root->GDestroyWindow();
    root = VObjectRef<VCtrl::CtrlRootVstGui>();
    style->Release();
    DestroyWindow(parent);
}

TEST_F(Menus, UnregisteringClearsTheRunLoopsPairAndDestroysTheTable)
{
    StartHost();
    HACCEL table = static_cast<HACCEL>(host->AcceleratorTable());
    ASSERT_NE(table, nullptr);
    host->UnRegisterMenuHandlers();
    EXPECT_EQ(host->AcceleratorTable(), nullptr);
    EXPECT_EQ(CApplicationRunLoop::GetAcceleratorTable(), nullptr);
    EXPECT_EQ(CopyAcceleratorTableW(table, nullptr, 0), 0) << "the table is destroyed";

    // The main window is no longer the loop's: even a table set again translates nothing for it.
    ACCEL save = {FVIRTKEY | FCONTROL, 'S', static_cast<WORD>(CPAStandalone::kFirstPluginCommand + 4)};
    HACCEL other = CreateAcceleratorTableW(&save, 1);
    CApplicationRunLoop::SetAcceleratorTable(other);
    PressControlS();
    CApplicationRunLoop::SetAcceleratorTable(nullptr);
    DestroyAcceleratorTable(other);
    EXPECT_TRUE(fake_instrument::Commands().empty());
}

} // namespace

} // namespace MenuTests_
