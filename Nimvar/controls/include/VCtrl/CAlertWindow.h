#pragma once
// The alert and question dialogs as windows of this library: a fixed-size
// window with the message text over the informative text, wrapped to the
// window's width by measured words, and one or two buttons, the first of
// them the default. Return chooses the first button, Escape the last (the
// only one in an alert); the window manager's close button counts as Escape.

#include "VCtrl/CDialogWindow.h"

#include "application/VDialogBackEnd.h"

#include <functional>
#include <string>
#include <vector>

namespace VCtrl {

// The text split into lines no wider than the width by the measure: breaks
// between words, at line feeds, and inside a word that is wider on its own.
std::vector<std::string> WrapWords(const std::string& text, int width,
                                   const std::function<int(const std::string&)>& measure);

class CAlertWindow : public CDialogWindow
{
public:
    static constexpr int kWidth = 420;
    static constexpr int kMargin = 20;
    static constexpr int kButtonWidth = 88;
    static constexpr int kButtonHeight = 26;
    static constexpr int kButtonGap = 10;

    explicit CAlertWindow(const VApplication::SAlert& alert);

    // The chosen button, or -1 while there is none.
    int Answer() const { return m_answer; }
    bool IsAnswered() const override { return m_answer >= 0; }
    void Choose(int button);
    // Return and Escape; true when the key answered.
    bool HandleKey(int key) override;

    const std::vector<std::string>& MessageLines() const { return m_messageLines; }
    const std::vector<std::string>& InformativeLines() const { return m_informativeLines; }
    int ButtonCount() const { return static_cast<int>(m_alert.buttons.size()); }
    // Where button i lies in the window's content (the first on the right).
    SRect ButtonRect(int index) const;
    SSize ContentSize() const override;

    bool CreateControls() override;

private:
    void Layout();

    VApplication::SAlert m_alert;
    std::vector<std::string> m_messageLines;
    std::vector<std::string> m_informativeLines;
    int m_answer = -1;
};

} // namespace VCtrl
