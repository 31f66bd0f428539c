#include "application/VApplication.h"
#include "application/VDialogBackEnd.h"

#include <windows.h>

#include <atomic>

namespace VApplication {

namespace {

class SystemMessageBox : public IMessageBox
{
public:
    int Show(const VString& text, const VString& caption, unsigned style, void* owner) override
    {
        // Each string keeps its own UTF-16 form until the call returns.
        const int pressed =
            ::MessageBoxW(static_cast<HWND>(owner), text.GetUTF16String(), caption.GetUTF16String(), style);
        // The owner (the window in front, perhaps another program's) may go
        // before the box is made, which fails it (0, or -1 under Wine): the question is still
        // asked, without an owner, rather than taken as a No.
        if (pressed <= 0 && owner != nullptr)
            return ::MessageBoxW(nullptr, text.GetUTF16String(), caption.GetUTF16String(), style);
        return pressed;
    }
};

SystemMessageBox s_systemBox;
std::atomic<IMessageBox*> s_box{&s_systemBox};

constexpr unsigned kAlertStyle = MB_OK;
constexpr unsigned kConfirmationStyle = MB_OKCANCEL | MB_SYSTEMMODAL;
constexpr unsigned kYesNoStyle = MB_YESNO | MB_SYSTEMMODAL;
constexpr unsigned kYesNoCancelStyle = MB_YESNOCANCEL | MB_SYSTEMMODAL;

class MessageBoxBackEnd : public IDialogBackEnd
{
public:
    int RunAlert(const SAlert& alert) override
    {
        // The message text is the alert's title on other platforms; the box has its own caption.
        const VString& text = alert.informativeText.IsEmpty() ? alert.messageText : alert.informativeText;
        IMessageBox& box = *s_box.load();
        const size_t buttons = alert.buttons.size();
        if (buttons <= 1) {
            box.Show(text, VString("Alert"), kAlertStyle, GetAppWindow());
            return 0;
        }
        if (buttons >= 3)
            return Answer(Ask(box, text, kYesNoCancelStyle), {IDYES, IDNO});
        if (alert.buttons[0] == "Yes")
            return Answer(Ask(box, text, kYesNoStyle), {IDYES});
        return Answer(Ask(box, text, kConfirmationStyle), {IDOK});
    }

    bool RunFilePanel(const SFilePanel& panel, VString& chosenPath) override
    {
        return HeadlessDialogBackEnd().RunFilePanel(panel, chosenPath);
    }

private:
    // The question belongs to whatever window is in front, and the window
    // that had the keyboard focus gets it back.
    static int Ask(IMessageBox& box, const VString& text, unsigned style)
    {
        const HWND focus = ::GetFocus();
        const int pressed = box.Show(text, VString("Confirm:"), style, ::GetForegroundWindow());
        if (focus != nullptr)
            ::SetFocus(focus);
        return pressed;
    }

    // The index of the pressed button among the ids in button order; any
    // other answer (a close) is the last button.
    static int Answer(int pressed, std::initializer_list<int> ids)
    {
        int index = 0;
        for (int id : ids) {
            if (pressed == id)
                return index;
            ++index;
        }
        return index;
    }
};

} // namespace

IDialogBackEnd& MessageBoxDialogBackEnd()
{
    static MessageBoxBackEnd backEnd;
    return backEnd;
}

void SetMessageBox(IMessageBox* box)
{
    s_box.store(box != nullptr ? box : &s_systemBox);
}

} // namespace VApplication
