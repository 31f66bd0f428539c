#pragma once
// The open, save and choose-folder dialogs as windows of this library: the
// title and the current folder's path over a list of its folders and files,
// an "Up" button, "New Folder" where folders may be made, a name box in the
// save dialog, and "Cancel" with "Open", "Save" or "Choose". A double click
// enters a folder or chooses a file; the save dialog asks before it
// replaces an existing file. The name box is edited in place as every text
// box is, and keeps the keyboard while the dialog is open: Return in it
// confirms, Escape cancels.

#include "VCtrl/CDialogWindow.h"
#include "VCtrl/CFileDialogModel.h"

#include <string>

namespace VCtrl {

class CtrlListBox;
class CtrlTextBox;
class CtrlTextBoxStyle;

class CFileDialogWindow : public CDialogWindow, private ICtrlListener
{
public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 380;
    static constexpr int kMargin = 16;
    static constexpr int kBackspace = 8;

    explicit CFileDialogWindow(const VApplication::SFilePanel& panel);
    ~CFileDialogWindow() override;

    bool IsAnswered() const override { return m_done; }
    bool HandleKey(int key) override;
    SSize ContentSize() const override { return SSize(kWidth, kHeight); }
    bool CreateControls() override;
    void Idle() override;

    // True with the chosen path, false when cancelled.
    bool Result(std::string& path) const;

    // What the controls do (tests call them as the controls would).
    void Cancel();
    void Confirm();
    void GoUp();
    void MakeFolder();
    void Select(int index);
    void Activate(int index);
    void TypeName(const std::string& text);
    void EraseLastCharacter();

    const CFileDialogModel& Model() const { return m_model; }
    const std::string& Name() const { return m_name; }
    int Selection() const;
    CtrlListBox* List() const { return m_list; }
    CtrlTextBox* NameBox() const { return m_nameBox; }
    // The buttons in the content, by title (an empty rectangle when absent).
    SRect ButtonRect(const std::string& title) const;
    const char* ConfirmTitle() const;

private:
    void ControlEvent(CtrlEvent* event) override;
    // The name as the box shows it; an edit in progress is committed first.
    void TakeNameFromBox();
    void ShowName();
    void Finish(CFileDialogModel::EOutcome outcome, const std::string& path);
    void Fill();

    CFileDialogModel m_model;
    std::string m_name;
    CtrlListBox* m_list = nullptr;
    Ctrl* m_panel = nullptr;
    CtrlTextBox* m_nameBox = nullptr;
    CtrlTextBoxStyle* m_nameStyle = nullptr;
    bool m_done = false;
    bool m_chosen = false;
    std::string m_path;
};

} // namespace VCtrl
