// The in-place edit on Windows: an EDIT child of the root's window, driven
// with real messages. How each way of ending gives its events and text, the
// styles the box asks for, the length limit, and what the edit takes while
// open (focus, capture, the run loop's accelerators, the root's focus value)
// and gives back.

#include "VCtrl/Ctrl.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlPopupEditBox.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/win32/NativeRootViewWin32.h"

#include "application/CApplicationRunLoop.h"
#include "application/VFont.h"

#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace PopupEditTests_ {

namespace {

using namespace VCtrl;
using VApplication::CApplicationRunLoop;

// Return ends the edit with this event as well as Tab, each time after kCtrlValCh.
constexpr int32_t kTabEnded = 24;

// Both vectors grow together, so texts[i] is what the box held at the moment events[i] arrived.
// That lets a test check that the value was set before the listener was told.
class RecordingListener : public ICtrlListener
{
public:
    void ControlEvent(CtrlEvent* event) override
    {
        events.push_back(event->GetEventID());
        // The cast holds because only a CtrlTextBox is given this listener, in StartEditing.
        CtrlTextBox* box = static_cast<CtrlTextBox*>(event->GetSource());
        texts.push_back(box->GetText().Buffer());
    }
    std::vector<int32_t> events;
    std::vector<std::string> texts;
};

LRESULT CALLBACK ParentProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// SendMessageW calls the edit's procedure directly and returns when the character is handled, so
// nothing waits in the queue and the run loop never sees the keys. The last argument is a repeat
// count of 1.
void Type(HWND edit, const std::wstring& text)
{
    for (wchar_t character : text)
        SendMessageW(edit, WM_CHAR, character, 1);
}

std::wstring WindowText(HWND window)
{
    // The extra character is room for the terminator, which GetWindowTextW counts in the buffer
    // size but not in its answer. For "new" the buffer is 4 long, 3 is answered, and the resize
    // cuts the terminator off.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, &text[0], static_cast<int>(text.size()))));
    return text;
}

// Each test gets its own parent window and root. The box and its style come from StartEditing,
// which may run several times in one test.
class PopupEditWin32 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = &ParentProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"PopupEditTestsParent";
        RegisterClassW(&windowClass);
        m_parent = CreateWindowExW(0, windowClass.lpszClassName, L"Popup edit", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                   400, 300, nullptr, nullptr, windowClass.hInstance, nullptr);
        ASSERT_NE(m_parent, nullptr);
        SetForegroundWindow(m_parent);
        m_root = VObjectRef<CtrlRootVstGui>(new CtrlRootVstGui(SRect(0, 0, 300, 200)), true);
        m_root->GCreateWindow(m_parent, 0, 0, 300, 200);
        // The cast gives null for any other kind of native view, and the assertion then skips the
        // test body. TearDown still runs after a failed assertion here, so it must cope with
        // members that were never set.
        m_view = dynamic_cast<NativeRootViewWin32*>(m_root->GetNativeView());
        ASSERT_NE(m_view, nullptr);
        ASSERT_NE(m_view->GetRootWindow(), nullptr);
    }

    void TearDown() override
    {
        // The open edit is a static shared by all text boxes. A test stopped by a failed assertion
        // could leave it open, so it is closed while its box and root still exist.
        if (CtrlTextBox::ms_pPopupEditBox != nullptr)
            CtrlTextBox::ms_pPopupEditBox->LooseFocus(false);
        if (m_root.Get() != nullptr) {
            m_root->RemoveAllChildren();
            m_root->GDestroyWindow();
        }
        m_root = VObjectRef<CtrlRootVstGui>();
        // A test that runs several rounds releases the style itself and sets the pointer to null,
        // which prevents a second release here.
        if (m_style != nullptr)
            m_style->Release();
        // The window goes before its class, since UnregisterClassW fails while a window of the
        // class exists.
        DestroyWindow(m_parent);
        UnregisterClassW(L"PopupEditTestsParent", GetModuleHandleW(nullptr));
        CApplicationRunLoop::SetAcceleratorTable(nullptr);
    }

    // A box with the text under the root, being edited; answers the edit.
    HWND StartEditing(const char* text, int flags = 0, bool password = false)
    {
        // The fixture keeps the reference from this new in m_style. Release it and clear the
        // pointer before calling StartEditing again, or the old style leaks.
        m_style = new CtrlTextBoxStyle(SColour(0, 0, 0, 255), SColour(0, 0, 0, 255), SColour(255, 255, 255, 255),
                                       SColour(0, 0, 0, 255), nullptr, nullptr, nullptr, 0,
                                       flags | CtrlTextBoxStyle::kOptEditable);
        m_box = new CtrlTextBox(m_style);
        m_box->Init(7, SRect(20, 30, 120, 20), m_root.Get(), &m_listener);
        // This drops the creator's reference and leaves the box to the root. m_box is then a
        // borrowed pointer, valid until RemoveAllChildren.
        m_box->Release();
        m_box->SetIsPassword(password);
        m_box->SetText(text);
        m_box->StartEdit();
        // The search finds the first EDIT child of the root's window, so an earlier edit must be
        // gone before a new one is started.
        HWND edit = FindWindowExW(m_view->GetRootWindow(), nullptr, L"EDIT", nullptr);
        EXPECT_NE(edit, nullptr);
        EXPECT_TRUE(CtrlTextBox::IsEditingTextBox());
        return edit;
    }

    void ExpectEnded(HWND edit)
    {
        EXPECT_FALSE(IsWindow(edit));
        EXPECT_FALSE(CtrlTextBox::IsEditingTextBox());
        EXPECT_NE(GetCapture(), edit);
    }

    HWND m_parent = nullptr;
    VObjectRef<CtrlRootVstGui> m_root;
    NativeRootViewWin32* m_view = nullptr;
    CtrlTextBoxStyle* m_style = nullptr;
    CtrlTextBox* m_box = nullptr;
    RecordingListener m_listener;
};

// The text serves twice: as what the box holds in the end and as what it held at the first event.
struct EndCase
{
    const char* name;
    int flags;
    std::function<void(HWND edit, HWND parent)> end;
    std::vector<int32_t> events;
    const char* text;
};

// Escape, Return and Tab have the same values as virtual keys and as characters (27, 13 and 9), so
// the VK names can be sent as WM_CHAR.
void Key(HWND edit, WPARAM character)
{
    SendMessageW(edit, WM_CHAR, character, 1);
}

// While the edit has the capture it also receives clicks beyond its own area, in its own client
// coordinates. The x of -5 is packed as the word 0xFFFB and gives -5 again when read as signed,
// left of the edit.
void ClickOutside(HWND edit, HWND)
{
    SendMessageW(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(-5), 40));
}

TEST_F(PopupEditWin32, EachWayOfEndingGivesItsEventsAndText)
{
    const int sendOnLoss = CtrlTextBoxStyle::kOptSendValueWhenFocusLost;
    // Escape drops the typed text even when the style sends on loss, while Return and Tab commit
    // with or without that flag. The other two ways commit only with it, and then differ: a click
    // outside gives kLostFocus after kCtrlValCh, a focus change gives kCtrlValCh alone.
    const EndCase cases[] = {
        {"Escape", 0, [](HWND edit, HWND) { Key(edit, VK_ESCAPE); }, {CtrlEvent::kLostFocus}, "old"},
        {"Escape, sending on loss",
         sendOnLoss,
         [](HWND edit, HWND) { Key(edit, VK_ESCAPE); },
         {CtrlEvent::kLostFocus},
         "old"},
        {"Return", 0, [](HWND edit, HWND) { Key(edit, VK_RETURN); }, {CtrlEvent::kCtrlValCh, kTabEnded}, "new"},
        {"Tab", sendOnLoss, [](HWND edit, HWND) { Key(edit, VK_TAB); }, {CtrlEvent::kCtrlValCh, kTabEnded}, "new"},
        {"click outside", 0, &ClickOutside, {CtrlEvent::kLostFocus}, "old"},
        {"click outside, sending on loss",
         sendOnLoss,
         &ClickOutside,
         {CtrlEvent::kCtrlValCh, CtrlEvent::kLostFocus},
         "new"},
        {"focus elsewhere", 0, [](HWND, HWND parent) { SetFocus(parent); }, {CtrlEvent::kLostFocus}, "old"},
        {"focus elsewhere, sending on loss",
         sendOnLoss,
         [](HWND, HWND parent) { SetFocus(parent); },
         {CtrlEvent::kCtrlValCh},
         "new"},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        HWND edit = StartEditing("old", c.flags);
        EXPECT_EQ(GetFocus(), edit);
        EXPECT_EQ(GetCapture(), edit);
        // The result is "new" and not "oldnew" because the edit opens with its text selected, so
        // the first character replaces all of it.
        Type(edit, L"new");
        // A click inside stays with the edit.
        SendMessageW(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
        SendMessageW(edit, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
        ASSERT_TRUE(IsWindow(edit));
        EXPECT_EQ(WindowText(edit), L"new");
        c.end(edit, m_parent);
        ExpectEnded(edit);
        EXPECT_EQ(m_listener.events, c.events);
        EXPECT_STREQ(m_box->GetText().Buffer(), c.text);
        if (!m_listener.texts.empty()) {
            EXPECT_EQ(m_listener.texts.front(), c.text) << "the value is set before the listener hears it";
        }
        // The listener and the style member serve the next row too. The box is removed before the
        // style's reference is given up.
        m_listener.events.clear();
        m_listener.texts.clear();
        m_root->RemoveAllChildren();
        m_style->Release();
        m_style = nullptr;
    }
}

TEST_F(PopupEditWin32, TheEditTakesTheBoxsAlignmentAndSecrecy)
{
    struct StyleCase
    {
        const char* name;
        int flags;
        bool password;
        bool centred;
    };
    const StyleCase cases[] = {
        {"plain", 0, false, false},
        {"centred", CtrlTextBoxStyle::kCenteredText, false, true},
        {"password", 0, true, false},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.name);
        HWND edit = StartEditing("text", c.flags, c.password);
        const LONG_PTR style = GetWindowLongPtrW(edit, GWL_STYLE);
        EXPECT_EQ((style & ES_CENTER) != 0, c.centred);
        EXPECT_EQ((style & ES_PASSWORD) != 0, c.password);
        // The EDIT class turns its border into a client edge.
        EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL), WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL);
        // Within one process GetWindowTextW gives the real characters of a password edit, not the
        // mask, so this holds for all three rows.
        EXPECT_EQ(WindowText(edit), L"text");
        Key(edit, VK_ESCAPE);
        m_root->RemoveAllChildren();
        m_style->Release();
        m_style = nullptr;
    }
}

TEST_F(PopupEditWin32, TwoHundredSixtyCharactersCommitWholeAndOneMoreIsRefused)
{
    HWND edit = StartEditing("");
    const std::wstring full(260, L'x');
    // The 261st character differs from the rest, so the comparison shows that it was the one
    // refused. Return must then bring back all 260; a buffer that counted the terminator among
    // them would lose one.
    Type(edit, full + L"y");
    EXPECT_EQ(WindowText(edit), full);
    Key(edit, VK_RETURN);
    ExpectEnded(edit);
    EXPECT_EQ(std::string(m_box->GetText().Buffer()), std::string(260, 'x'));
}

TEST_F(PopupEditWin32, TheOpenEditHoldsTheAcceleratorsAndGivesBackTheRootsFocusValue)
{
    ACCEL accelerator = {FVIRTKEY | FCONTROL, 'Q', 1};
    HACCEL table = CreateAcceleratorTableW(&accelerator, 1);
    ASSERT_NE(table, nullptr);
    CApplicationRunLoop::SetAcceleratorTable(table);
    // The root's window has the focus, taken from the parent by a click.
    SetFocus(m_view->GetRootWindow());
    // Opening the edit moves the focus again, which must not overwrite this value: the parent has
    // to be there still when the edit has closed.
    m_view->SetPreviousFocusWindow(m_parent);

    HWND edit = StartEditing("text");
    // With no table set, the run loop cannot turn keys meant for the edit, such as Ctrl+Q here,
    // into commands. The same handle must be back after the end.
    EXPECT_EQ(CApplicationRunLoop::GetAcceleratorTable(), nullptr);
    VFont* font = Ctrl::GetDefaultFont();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)), font->GetPlatformFont());
    Key(edit, VK_ESCAPE);

    ExpectEnded(edit);
    EXPECT_EQ(CApplicationRunLoop::GetAcceleratorTable(), table);
    EXPECT_EQ(m_view->GetPreviousFocusWindow(), m_parent);
    // The run loop lets go of the table before it is destroyed, so it never holds a dead handle.
    CApplicationRunLoop::SetAcceleratorTable(nullptr);
    DestroyAcceleratorTable(table);
}

} // namespace

} // namespace PopupEditTests_
