#pragma once
// What the library's modal dialogs share: a fixed-size window that is its
// own delegate (the window manager's close button counts as Escape), takes
// the keyboard focus while it is open and gives it back after, and push
// buttons that act when released over them.

#include "VCtrl/Ctrl.h"
#include "VCtrl/VWindow.h"

#include <functional>
#include <string>

namespace VCtrl {

class CDialogWindow : public VWindow, protected VWindowDelegate
{
public:
    // Key codes of the root's key events.
    static constexpr int kKeyReturn = 13;
    static constexpr int kKeyEnter = 3;
    static constexpr int kKeyEscape = 27;

    CDialogWindow();
    ~CDialogWindow() override;

    virtual bool IsAnswered() const = 0;
    // Return, Escape and the dialog's other keys; true when handled.
    virtual bool HandleKey(int key) = 0;
    virtual SSize ContentSize() const = 0;
    // Each turn of the dialog's loop once its window is on screen.
    virtual void Idle() {}

    // Makes the window with the title and shows it as a dialog, centred on
    // the screen and transient for the parent (0: none).
    bool Open(const char* title, unsigned long parent);
    // Hides the window and gives the focus back.
    void Close();

protected:
    bool WindowClosed(VWindow*) override;
    // The control that gets the keys while the dialog is open.
    void TakeFocus(Ctrl* control);

private:
    Ctrl* m_previousFocus = nullptr;
    bool m_tookFocus = false;
};

class CDialogButton : public Ctrl
{
public:
    CDialogButton(std::string title, bool isDefault, std::function<void()> action);

    using Ctrl::Draw;
    void Draw(IGraphicsContext& context) override;
    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseMove(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    // Typing goes on where it went before the click.
    bool OnChar(unsigned int character) override;

    const std::string& Title() const { return m_title; }

private:
    std::string m_title;
    bool m_default;
    std::function<void()> m_action;
    bool m_pressed = false;
    bool m_inside = false;
};

} // namespace VCtrl
