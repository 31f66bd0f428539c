#pragma once
// A dialog back end for tests: records every alert and file panel it is
// shown and answers from a script (button indices; chosen paths, or
// cancel). It is installed for its lifetime. An unscripted dialog fails the
// test and is answered with its last button, or cancelled.

#include "application/VDialogBackEnd.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace dialogs {

class ScriptedDialogs : public VApplication::IDialogBackEnd
{
public:
    ScriptedDialogs() { VApplication::SetDialogBackEnd(this); }
    ~ScriptedDialogs() override { VApplication::SetDialogBackEnd(nullptr); }
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    void AnswerAlert(int button) { m_alertAnswers.push_back(button); }
    void ChoosePath(const std::string& path) { m_panelAnswers.push_back(path); }
    void CancelPanel() { m_panelAnswers.push_back(std::nullopt); }

    int RunAlert(const VApplication::SAlert& alert) override
    {
        alerts.push_back(alert);
        if (m_alertAnswers.empty()) {
            ADD_FAILURE() << "unscripted alert: " << alert.informativeText.Buffer();
            return static_cast<int>(alert.buttons.size()) - 1;
        }
        const int answer = m_alertAnswers.front();
        m_alertAnswers.pop_front();
        return answer;
    }

    bool RunFilePanel(const VApplication::SFilePanel& panel, VString& chosenPath) override
    {
        panels.push_back(panel);
        if (m_panelAnswers.empty()) {
            ADD_FAILURE() << "unscripted file panel: " << panel.message.Buffer();
            return false;
        }
        const std::optional<std::string> answer = m_panelAnswers.front();
        m_panelAnswers.pop_front();
        if (!answer)
            return false;
        chosenPath = answer->c_str();
        return true;
    }

    // Every scripted answer was asked for.
    bool ScriptUsedUp() const { return m_alertAnswers.empty() && m_panelAnswers.empty(); }

    std::vector<VApplication::SAlert> alerts;
    std::vector<VApplication::SFilePanel> panels;

private:
    std::deque<int> m_alertAnswers;
    std::deque<std::optional<std::string>> m_panelAnswers;
};

} // namespace dialogs
