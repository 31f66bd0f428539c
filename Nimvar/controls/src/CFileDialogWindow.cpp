/*
 * Shows the open, save and choose-folder dialog on top of CFileDialogModel. Buttons, keys, list
 * clicks and the name box all lead to a few window methods, which ask the model and pass its
 * outcome to Finish; that either stores the path and marks the dialog done or fills the list
 * again. Rows match the model's entries by index, so the list has to be refilled whenever the
 * model changes folder. When saving, the name lives in m_name and, during editing, also in the
 * box, so the box is committed or dropped before m_name is used or changed.
 */
#include "VCtrl/CFileDialogWindow.h"

#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlPopupEditBox.h"
#include "VCtrl/CtrlListBox.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/IGraphicsContext.h"

#include "application/VApplication.h"
#include "application/VText.h"

#include "VFoundation/VObjectContainer.h"
#include "VFoundation/VObjectRef.h"

#include <utility>

namespace VCtrl {

using VApplication::SFilePanel;

namespace {

constexpr int kFileButtonHeight = 26;
constexpr int kFileListTop = 56;
constexpr int kFileListLines = 17;
// The name row follows the list, but ButtonRect places the buttons from the bottom edge. More list
// lines therefore need a larger kHeight as well.
constexpr int kFileNameTop = kFileListTop + kFileListLines * CtrlListBox::kLineHeight + 12;
constexpr int kFileNameLeft = 70;
constexpr int kFileNameHeight = 22;

const SColour kFileBackground(236, 236, 236);
const SColour kFileText(30, 30, 30);
const SColour kFileFolderText(40, 70, 140);
const SColour kFileFieldBorder(150, 150, 150);

// The title and path above the list, the name label, and the keys.
class FilePanel : public Ctrl
{
public:
    explicit FilePanel(CFileDialogWindow& window) : m_window(window) {}

    using Ctrl::Draw;
    void Draw(IGraphicsContext& context) override
    {
        const int m = CFileDialogWindow::kMargin;
        context.DrawRectSolid(0, 0, Width(), Height(), kFileBackground);
        context.SetFont(GetDefaultFont());
        const char* title = m_window.Model().Panel().message.Buffer();
        const int width = Width() - 2 * m;
        const VString message = context.FitTextToWidth(width, title != nullptr ? title : "");
        context.DrawText(message.Buffer(), kFileText, m, 8, width, 20, eAlignLeft, eAlignMiddle);
        // A long path keeps its first folders and the one shown, "..." between.
        VString folder;
        context.ReduceStringToFillTextArea(width, VString(m_window.Model().Folder().c_str()), folder,
                                           eReduceMiddleEllipsis);
        context.DrawText(folder.Buffer(), kFileFolderText, m, 30, width, 20, eAlignLeft, eAlignMiddle);
        if (m_window.Model().Panel().kind == SFilePanel::kSaveFile) {
            context.DrawText("Name:", kFileText, m, kFileNameTop, kFileNameLeft - m, kFileNameHeight, eAlignLeft,
                             eAlignMiddle);
        }
        Ctrl::Draw(context);
    }

    // Unused keys return false, so they are not reported as handled.
    bool OnKeyDown(int key, int) override { return m_window.HandleKey(key); }

    bool OnChar(unsigned int character) override
    {
        // Only a save dialog has a name to type into. Control characters and delete are refused so
        // they do not end up in the file name; Backspace is dealt with in HandleKey.
        if (m_window.Model().Panel().kind != SFilePanel::kSaveFile || character < 32 || character == 127)
            return false;
        // The character as UTF-8.
        std::string text;
        if (character < 0x80) {
            text += static_cast<char>(character);
        } else if (character < 0x800) {
            // Two bytes: 0xE9 gives 0xC3 0xA9, the upper bits going into the first byte and the
            // lower six into the second.
            text += static_cast<char>(0xC0 | (character >> 6));
            text += static_cast<char>(0x80 | (character & 0x3F));
        } else if (character < 0x10000) {
            // Three bytes: 0x20AC gives 0xE2 0x82 0xAC.
            text += static_cast<char>(0xE0 | (character >> 12));
            text += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (character & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (character >> 18));
            text += static_cast<char>(0x80 | ((character >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (character & 0x3F));
        }
        m_window.TypeName(text);
        return true;
    }

private:
    CFileDialogWindow& m_window;
};

// The list: a click selects, a double click enters or chooses.
class FileList : public CtrlListBox
{
public:
    explicit FileList(CFileDialogWindow& window) : m_window(window), m_selection(window) {}

    bool Init(int id, const SRect& rect, Ctrl* parent)
    {
        return CtrlListBox::Init(id, rect, parent, &m_selection);
    }

    bool OnMouseLButtonDblClick(const SPoint& point, int) override
    {
        if (point.m_y <= 1)
            return true;
        // The rows start 2 units below the top edge, and the first visible row is GetTopLine. With
        // row 3 at the top, a click in the second visible row gives 4. A click below the last
        // entry gives an index that the model turns down.
        const int index = GetTopLine() + (point.m_y - 2) / kLineHeight;
        // The list is held for the call, since activating a row can refill it or finish the
        // dialog.
        VObjectRef<Ctrl> keep(this);
        m_window.Activate(index);
        return true;
    }

    // Typing goes to the name box after a click in the list.
    bool OnChar(unsigned int character) override { return GetParent() != nullptr && GetParent()->OnChar(character); }

private:
    // A click's selection.
    class Selection : public ICtrlListener
    {
    public:
        explicit Selection(CFileDialogWindow& window) : m_window(window) {}
        void ControlEvent(CtrlEvent* event) override
        {
            // A value change of the list is a change of selected row, so the source's value is the
            // row to select.
            if (event != nullptr && event->EventID() == CtrlEvent::kCtrlValCh && event->GetSource() != nullptr)
                m_window.Select(event->GetSource()->IntValue());
        }

    private:
        CFileDialogWindow& m_window;
    };

    CFileDialogWindow& m_window;
    Selection m_selection;
};

} // namespace

CFileDialogWindow::CFileDialogWindow(const SFilePanel& panel) : m_model(panel)
{
    // Only a save dialog has a name box, so a proposed name is ignored for the other kinds.
    if (panel.kind == SFilePanel::kSaveFile && panel.proposedName.Buffer() != nullptr)
        m_name = panel.proposedName.Buffer();
}

CFileDialogWindow::~CFileDialogWindow()
{
    // The box may outlive the window in its tree: it must not call back.
    if (m_nameBox != nullptr) {
        m_nameBox->KillPopUp();
        m_nameBox->SetListener(nullptr);
        // Unlike the list and the buttons, the box and its style keep their creation reference
        // until here, because the window goes on using them.
        m_nameBox->Release();
    }
    if (m_nameStyle != nullptr)
        m_nameStyle->Release();
}

const char* CFileDialogWindow::ConfirmTitle() const
{
    switch (m_model.Panel().kind) {
    case SFilePanel::kSaveFile: return "Save";
    case SFilePanel::kChooseDirectory: return "Choose";
    case SFilePanel::kOpenFile: break;
    }
    return "Open";
}

// Finds a button's place by its title; an empty rectangle means this dialog does not have that
// button. The right-hand pair are 90 wide with a gap of 10: Cancel starts 190 from the margin and
// ends 100 from it, where the confirming button's 90 leave 10 free.
SRect CFileDialogWindow::ButtonRect(const std::string& title) const
{
    const int y = kHeight - kMargin - kFileButtonHeight;
    if (title == ConfirmTitle())
        return SRect(kWidth - kMargin - 90, y, 90, kFileButtonHeight);
    if (title == "Cancel")
        return SRect(kWidth - kMargin - 190, y, 90, kFileButtonHeight);
    if (title == "Up")
        return SRect(kMargin, y, 70, kFileButtonHeight);
    if (title == "New Folder" && m_model.Panel().canCreateDirectories)
        return SRect(kMargin + 80, y, 110, kFileButtonHeight);
    return SRect();
}

bool CFileDialogWindow::CreateControls()
{
    CtrlRootVstGui* root = GetRootControl();
    if (root == nullptr)
        return false;
    auto* panel = new FilePanel(*this);
    panel->Init(1, SRect(0, 0, kWidth, kHeight), root, nullptr);
    m_panel = panel;
    auto* list = new FileList(*this);
    list->Init(2, SRect(kMargin, kFileListTop, kWidth - 2 * kMargin, kFileListLines * CtrlListBox::kLineHeight + 4),
               panel);
    m_list = list;
    // The parent keeps the list alive from here on. m_list is used without a reference of its own
    // and must not be released.
    list->Release();
    const std::pair<std::string, std::function<void()>> buttons[] = {
        {ConfirmTitle(), [this] { Confirm(); }},
        {"Cancel", [this] { Cancel(); }},
        {"Up", [this] { GoUp(); }},
        {"New Folder", [this] { MakeFolder(); }},
    };
    // Ids 1 and 2 belong to the panel and the list. Only buttons that are really created use up an
    // id, so the name box gets 7 with all four buttons and 6 without "New Folder".
    int id = 3;
    for (const auto& button : buttons) {
        const SRect rect = ButtonRect(button.first);
        if (rect.m_size.m_width == 0)
            continue;
        // The confirming button comes first in the array and so has id 3, which gives it the
        // default border.
        auto* control = new CDialogButton(button.first, id == 3, button.second);
        control->Init(id++, rect, panel, nullptr);
        control->Release();
    }
    if (m_model.Panel().kind == SFilePanel::kSaveFile) {
        m_nameStyle = new CtrlTextBoxStyle(kFileText, kFileText, SColour(255, 255, 255), kFileFieldBorder, nullptr,
                                           nullptr, nullptr, 0,
                                           CtrlTextBoxStyle::kOptEditable | CtrlTextBoxStyle::kOptSingleClickEdit);
        m_nameBox = new CtrlTextBox(m_nameStyle);
        m_nameBox->Init(id, SRect(kFileNameLeft, kFileNameTop, kWidth - kFileNameLeft - kMargin, kFileNameHeight),
                        panel, this);
        ShowName();
    }
    Fill();
    // The panel takes the focus because its key handlers forward to HandleKey and TypeName. Its
    // creation reference is dropped only after that.
    TakeFocus(panel);
    panel->Release();
    return true;
}

// The m_done test keeps a finished dialog from opening the editor again, and the last test leaves
// any other text box that is being edited alone.
void CFileDialogWindow::Idle()
{
    // The name box has the keyboard whenever nothing else took it: typing
    // after a click in the list still names the file.
    if (m_nameBox != nullptr && !m_done && !m_nameBox->IsEditing() && !CtrlTextBox::IsEditingTextBox())
        m_nameBox->StartEdit();
}

void CFileDialogWindow::ControlEvent(CtrlEvent* event)
{
    // The second test matters in dialogs without a name box, where an event with a null source
    // would equal the null m_nameBox.
    if (event == nullptr || event->GetSource() != m_nameBox || m_nameBox == nullptr)
        return;
    if (event->EventID() == CtrlEvent::kCtrlValCh) {
        const char* text = m_nameBox->GetText().Buffer();
        // The name is stored before a commit by key confirms the dialog, because Confirm reads
        // m_name.
        m_name = text != nullptr ? text : "";
        if (event->GetExtraCode() == CtrlPopupEditBox::kCommittedByKey)
            Confirm();
    } else if (event->EventID() == CtrlEvent::kLostFocus) {
        Cancel();
    }
}

void CFileDialogWindow::TakeNameFromBox()
{
    // Committing sends the text back through ControlEvent.
    if (m_nameBox != nullptr && m_nameBox->IsEditing())
        m_nameBox->KillPopUp();
}

void CFileDialogWindow::ShowName()
{
    if (m_nameBox != nullptr)
        m_nameBox->SetText(m_name.c_str());
    if (m_panel != nullptr)
        m_panel->Invalidate();
}

void CFileDialogWindow::Fill()
{
    if (m_list == nullptr)
        return;
    VObjectContainer* lines = m_list->GetLines();
    lines->RemoveAllObjects();
    // Rows are added in the order of the model's entries, so a row number is also an entry index;
    // Confirm, Activate and Select rely on this. The slash after a folder is for display only and
    // is not part of its name.
    for (const CFileDialogModel::Entry& entry : m_model.Entries()) {
        VObjectRef<VApplication::VText> line(VApplication::VText::NewText(), true);
        line->SetText(entry.folder ? (entry.name + "/").c_str() : entry.name.c_str());
        line->SetColour(entry.folder ? kFileFolderText : kFileText);
        lines->AddObject(line.Get());
    }
    // The old selection and scroll position belong to the previous list and would point at
    // unrelated rows.
    m_list->SetSelection(-1, false);
    m_list->SetTopLine(0);
    m_list->CalcScrollBar();
    if (m_panel != nullptr)
        m_panel->Invalidate();
}

int CFileDialogWindow::Selection() const
{
    return m_list != nullptr ? m_list->IntValue() : -1;
}

bool CFileDialogWindow::Result(std::string& path) const
{
    // False means either still running or cancelled, and path is left as it was.
    if (!m_done || !m_chosen)
        return false;
    path = m_path;
    return true;
}

// Ends the dialog without a result. The listener is taken off while the editor closes, because its
// commit would otherwise come back through ControlEvent and could confirm what is being cancelled;
// it is put back afterwards.
void CFileDialogWindow::Cancel()
{
    m_done = true;
    m_chosen = false;
    if (m_nameBox != nullptr && m_nameBox->IsEditing()) {
        // What was typed is dropped with the dialog.
        m_nameBox->SetListener(nullptr);
        m_nameBox->KillPopUp();
        m_nameBox->SetListener(this);
    }
}

void CFileDialogWindow::Finish(CFileDialogModel::EOutcome outcome, const std::string& path)
{
    // If the user declines to overwrite, the outcome stays kAskReplace and falls through to Fill,
    // so the dialog remains open.
    if (outcome == CFileDialogModel::kAskReplace &&
        VApplication::ConfirmationDialog("File specified already exists, would you like to overwrite?"))
        outcome = CFileDialogModel::kChosen;
    if (outcome == CFileDialogModel::kChosen) {
        m_done = true;
        m_chosen = true;
        m_path = path;
        return;
    }
    // A folder may have been entered.
    Fill();
}

void CFileDialogWindow::Confirm()
{
    if (m_done)
        return;
    TakeNameFromBox();
    // Tested again because committing the box runs ControlEvent, which may itself have confirmed
    // or cancelled the dialog; going on would finish it twice.
    if (m_done)
        return;
    std::string path;
    // Finish takes path by reference, so it sees what the model wrote there while working out the
    // outcome.
    Finish(m_model.Confirm(Selection(), m_name, path), path);
}

void CFileDialogWindow::Activate(int index)
{
    if (m_done)
        return;
    std::string path;
    Finish(m_model.Activate(index, path), path);
}

void CFileDialogWindow::GoUp()
{
    // At the root, or if the parent cannot be read, nothing has changed and the list keeps its
    // selection.
    if (m_model.Up())
        Fill();
}

void CFileDialogWindow::MakeFolder()
{
    const int index = m_model.NewFolder();
    if (index < 0)
        return;
    // Filling clears the selection, so the new folder is selected after it.
    Fill();
    if (m_list != nullptr)
        m_list->SetSelection(index, false);
}

void CFileDialogWindow::Select(int index)
{
    // Clicking a row changes the name only when saving. The range test also covers -1, the value
    // for no selection.
    if (m_model.Panel().kind != SFilePanel::kSaveFile || index < 0 ||
        index >= static_cast<int>(m_model.Entries().size()))
        return;
    const CFileDialogModel::Entry& entry = m_model.Entries()[static_cast<size_t>(index)];
    if (!entry.folder) {
        if (m_nameBox != nullptr && m_nameBox->IsEditing()) {
            // The file chosen replaces what was being typed.
            m_nameBox->SetListener(nullptr);
            // With the listener off, the half-typed text is not written into m_name. This comes
            // before ShowName puts the new name in the box.
            m_nameBox->KillPopUp();
            m_nameBox->SetListener(this);
        }
        m_name = entry.name;
        ShowName();
    }
}

void CFileDialogWindow::TypeName(const std::string& text)
{
    // Text still in the editor is committed to m_name first, so the new character is added to the
    // latest name and not to an older one.
    TakeNameFromBox();
    m_name += text;
    ShowName();
}

void CFileDialogWindow::EraseLastCharacter()
{
    TakeNameFromBox();
    // Whole UTF-8 sequences.
    while (!m_name.empty()) {
        const unsigned char last = static_cast<unsigned char>(m_name.back());
        m_name.pop_back();
        // Bytes of the form 10xxxxxx continue a character, so removal goes on until its first byte
        // is gone. For 0xC3 0xA9 both bytes are removed; for a plain "a" the loop stops after one.
        if ((last & 0xC0) != 0x80)
            break;
    }
    ShowName();
}

// True means the key was used. Escape also arrives here when the window is closed, through
// WindowClosed in the base class, so both ways of leaving end in Cancel.
bool CFileDialogWindow::HandleKey(int key)
{
    if (key == kKeyReturn || key == kKeyEnter) {
        Confirm();
        return true;
    }
    if (key == kKeyEscape) {
        Cancel();
        return true;
    }
    // Without a name to edit, Backspace is left unhandled.
    if (key == kBackspace && m_model.Panel().kind == SFilePanel::kSaveFile) {
        EraseLastCharacter();
        return true;
    }
    return false;
}

} // namespace VCtrl
