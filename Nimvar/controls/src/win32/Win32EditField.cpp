// The in-place edit field on Windows: a native EDIT child of the root's
// window, subclassed by the field's own procedure. The EDIT control does the
// typing, selection and clipboard itself; the procedure only decides how an
// edit ends. While it is open it holds the focus and the mouse capture, so a
// click anywhere in the application reaches it, and the run loop's keyboard
// accelerators are off.

#include "VCtrl/CtrlPopupEditBox.h"

#include "VCtrl/Ctrl.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/win32/NativeRootViewWin32.h"

#include "application/CApplicationRunLoop.h"
#include "application/VFont.h"
#include "application/VMouse.h"

#include "VFoundation/VLog.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <windows.h>

namespace VCtrl {

namespace {

constexpr int kMaxTextLength = 260;

// The EDIT control reaches the clipboard itself.
class NoClipboard : public IEditClipboard
{
public:
    bool SetText(const std::string&) override { return false; }
    bool GetText(std::string&) override { return false; }
};

NoClipboard s_noClipboard;

// The root's window of the box's root, while it has one.
NativeRootViewWin32* RootViewOf(ICtrlRoot* root)
{
    CtrlRootVstGui* rootControl = root != nullptr ? dynamic_cast<CtrlRootVstGui*>(root->GetCtrl()) : nullptr;
    NativeRootViewWin32* view =
        rootControl != nullptr ? dynamic_cast<NativeRootViewWin32*>(rootControl->GetNativeView()) : nullptr;
    return view != nullptr && view->GetRootWindow() != nullptr ? view : nullptr;
}

void Notify(CtrlTextBox* box, int32_t eventID)
{
    if (ICtrlListener* listener = box->GetListener())
        listener->ControlEvent(CtrlEvent::DefaultCtrlEvent(box, eventID, 0));
}

class Win32EditField : public IPopupEditField
{
public:
    Win32EditField(ICtrlRoot* root, CtrlTextBox* box) : m_logic(root, box, s_noClipboard) {}

    ~Win32EditField() override { Remove(); }

    bool Build(const SRect& rect, NativeRootViewWin32* view)
    {
        DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL;
        CtrlTextBox* box = m_logic.GetTextBox();
        if (PopupEditFieldLook::For(box).centred)
            style |= ES_CENTER;
        if (box->GetIsPassword())
            style |= ES_PASSWORD;
        m_width = rect.m_size.m_width;
        m_height = rect.m_size.m_height;
        m_window = CreateWindowExW(WS_EX_TOPMOST, L"EDIT", L"", style, rect.m_origin.m_x, rect.m_origin.m_y, m_width,
                                   m_height, view->GetRootWindow(), nullptr, GetModuleHandleW(nullptr), nullptr);
        if (m_window == nullptr)
            return false;
        // Moving the focus here makes the root forget the window it came from.
        m_previousFocus = view->GetPreviousFocusWindow();
        m_accelerators = VApplication::CApplicationRunLoop::GetAcceleratorTable();
        SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        m_editProcedure = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32EditField::Procedure)));
        ShowWindow(m_window, SW_SHOW);
        SetWindowTextW(m_window, box->GetText().GetUTF16String());
        SetFocus(m_window);
        SetCapture(m_window);
        SendMessageW(m_window, EM_LIMITTEXT, kMaxTextLength, 0);
        if (VFont* font = Ctrl::GetDefaultFont())
            SendMessageW(m_window, WM_SETFONT, reinterpret_cast<WPARAM>(font->GetPlatformFont()), FALSE);
        RECT format = {0, 0, m_width, m_height};
        SendMessageW(m_window, EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&format));
        SendMessageW(m_window, EM_SETSEL, 0, -1);
        VApplication::CApplicationRunLoop::SetAcceleratorTable(nullptr);
        return true;
    }

    bool GetText(VString& out) override
    {
        if (m_window == nullptr)
            return false;
        wchar_t text[kMaxTextLength + 1] = {};
        GetWindowTextW(m_window, text, kMaxTextLength + 1);
        VString::VStringFromUTF16(text, out);
        return true;
    }

    void Remove() override
    {
        if (m_window == nullptr)
            return;
        // Destroying the window moves the focus away; that pass finds the
        // window cleared and does nothing.
        HWND window = m_window;
        m_window = nullptr;
        DestroyWindow(window);
        VApplication::VMouse::SetCursor(VApplication::VMouseCursor::SystemCursor(0));
        VApplication::CApplicationRunLoop::SetAcceleratorTable(m_accelerators);
        // The root may have lost its window meanwhile.
        if (NativeRootViewWin32* view = RootViewOf(m_logic.GetTextBox()->RootCtrlInterface()))
            view->SetPreviousFocusWindow(m_previousFocus);
    }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        Win32EditField* field = reinterpret_cast<Win32EditField*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (field == nullptr) {
            VLog::Trace("%s: ed is NULL!\n", "CtrlPopupEditBox::Win32_WindowProc");
            return 0;
        }
        CtrlTextBox* box = field->m_logic.GetTextBox();
        if (box == nullptr) {
            VLog::Trace("%s: textBox is NULL!\n", "CtrlPopupEditBox::Win32_WindowProc");
            return 0;
        }
        // Being removed (the focus-loss pass of its destruction): the edit
        // is over already, and the popup may be going.
        if (field->m_window == nullptr)
            return CallWindowProcW(field->m_editProcedure, window, message, wParam, lParam);
        // A listener may release either while it is told the edit ended.
        VObjectRef<CtrlPopupEditBox> popup(CtrlTextBox::ms_pPopupEditBox);
        VObjectRef<CtrlTextBox> keptBox(box);
        const bool sendWhenFocusLost = popup.Get() != nullptr && popup->GetStyleFlag();
        switch (message) {
        case WM_GETDLGCODE:
            return DLGC_WANTALLKEYS;
        case WM_KILLFOCUS:
            field->m_logic.CancelEditing(sendWhenFocusLost);
            return 0;
        case WM_CHAR:
            if (wParam == VK_ESCAPE) {
                field->m_logic.CancelEditing(false);
                return 0;
            }
            if (wParam == VK_RETURN || wParam == VK_TAB) {
                if (field->m_logic.IsFinished())
                    return 0;
                // Both commit; the listener hears the value before the end.
                field->m_logic.CancelEditing(true, wParam == VK_RETURN ? CtrlPopupEditBox::kCommittedByKey : 0);
                Notify(box, CtrlEvent::kTabEndedEdit);
                return 0;
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN: {
            // The capture brings every click of the application here.
            const int x = static_cast<short>(LOWORD(lParam));
            const int y = static_cast<short>(HIWORD(lParam));
            if (x >= 0 && x <= field->m_width && y >= 0 && y <= field->m_height)
                break;
            if (field->m_logic.IsFinished())
                return 0;
            field->m_logic.CancelEditing(sendWhenFocusLost);
            if (sendWhenFocusLost)
                Notify(box, CtrlEvent::kLostFocus);
            return 0;
        }
        default:
            break;
        }
        return CallWindowProcW(field->m_editProcedure, window, message, wParam, lParam);
    }

    PopupEditFieldLogic m_logic;
    HWND m_window = nullptr;
    WNDPROC m_editProcedure = nullptr;
    int m_width = 0;
    int m_height = 0;
    HWND m_previousFocus = nullptr;
    void* m_accelerators = nullptr;
};

} // namespace

IPopupEditField* CreatePlatformEditField(ICtrlRoot* root, const SRect& rect, CtrlTextBox* box)
{
    NativeRootViewWin32* view = RootViewOf(root);
    if (view == nullptr || box == nullptr)
        return nullptr;
    Win32EditField* field = new Win32EditField(root, box);
    if (!field->Build(rect, view)) {
        delete field;
        return nullptr;
    }
    return field;
}

} // namespace VCtrl
