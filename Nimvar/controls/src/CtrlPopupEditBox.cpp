/*
 * Runs the in-place edit of a text box. The popup owns at most one open field, made by a
 * replaceable factory, and writes the field's text back to the box when the edit is accepted. The
 * field's logic keeps the text in a model, turns keys, typed text and focus loss into model
 * changes or the end of the edit, and ends it through the popup's LooseFocus. A closed field is
 * only set aside there; it is deleted at the next Create or with the popup.
 */
#include "VCtrl/CtrlPopupEditBox.h"

#include "VCtrl/Ctrl.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlTextBox.h"

#include "application/VFont.h"

#include "VFoundation/VString.h"

#include <algorithm>

namespace VCtrl {

V_DEFINE_CLASS(CtrlPopupEditBox, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlPopupEditBox)

namespace {

CtrlPopupEditBox::FieldFactory ms_fieldFactory = nullptr;

// Sends nothing when the box has no listener. The extra code tells the listener how an edit ended
// and is 0 unless a key committed it.
void NotifyEditedBox(CtrlTextBox* box, int32_t eventID, int32_t extraCode = 0)
{
    ICtrlListener* listener = box->GetListener();
    if (listener == nullptr)
        return;
    CtrlEvent* event = CtrlEvent::DefaultCtrlEvent(box, eventID, 0);
    event->SetExtraCode(extraCode);
    listener->ControlEvent(event);
}

} // namespace

// ---------------------------------------------------------------------------
// Look

PopupEditFieldLook PopupEditFieldLook::For(CtrlTextBox* box)
{
    PopupEditFieldLook look;
    CtrlTextBoxStyle* style = box != nullptr ? box->GetTextBoxStyle() : nullptr;
    if (style == nullptr)
        return look;
    look.font = style->GetFont();
    // Without a font the default point size stays. A font size of 12 gives 0.83 * 12 = 9.96.
    if (look.font != nullptr)
        look.pointSize = 0.83 * look.font->GetFontSize();
    look.background = style->m_colBackground;
    look.text = style->m_colText;
    look.focus = style->m_colFocus;
    // A password field never lets what lies under it show through.
    if (box->GetIsPassword() && look.background.iAlpha() == 0)
        look.background = SColour(255, 255, 255, 255);
    look.centred = style->HasFlag(CtrlTextBoxStyle::kCenteredText);
    return look;
}

// ---------------------------------------------------------------------------
// The field's protocol

PopupEditFieldLogic::PopupEditFieldLogic(ICtrlRoot* root, CtrlTextBox* box, IEditClipboard& clipboard)
    : m_pRoot(root), m_pTextBox(box), m_clipboard(clipboard), m_bPassword(box != nullptr && box->GetIsPassword())
{
    if (box != nullptr)
        m_model.Reset(box->GetText().Buffer());
}

std::string PopupEditFieldLogic::ShownText() const
{
    if (!m_bPassword)
        return m_model.Text();
    // The shown offset of the whole text is its character count, so a two-byte character still
    // gives one '*'.
    return std::string(ShownOffset(m_model.Text().size()), '*');
}

size_t PopupEditFieldLogic::ShownOffset(size_t textOffset) const
{
    if (!m_bPassword)
        return textOffset;
    // One '*' per character.
    size_t count = 0;
    const std::string& text = m_model.Text();
    // In UTF-8 the bytes after a character's first have the form 10xxxxxx, so only the others are
    // counted: the three bytes of "aé" give 2.
    for (size_t i = 0; i < textOffset && i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++count;
    return count;
}

// The inverse of ShownOffset. For a password it stops on a first byte, so the result never splits
// a character: in "éa" place 1 gives byte 2, and a place past the end gives the text's size.
size_t PopupEditFieldLogic::TextOffset(size_t shownOffset) const
{
    const std::string& text = m_model.Text();
    if (!m_bPassword)
        return std::min(shownOffset, text.size());
    // Past as many characters as there are '*' before the place.
    size_t offset = 0;
    for (size_t count = 0; offset < text.size(); ++offset) {
        if ((static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80) {
            if (count == shownOffset)
                break;
            ++count;
        }
    }
    return offset;
}

void PopupEditFieldLogic::CancelEditing(bool accept, int32_t commitCode)
{
    // Return, Tab, Escape and the loss of focus may all follow each other:
    // only the first ends the edit.
    if (m_bFinished)
        return;
    // Set before anyone is notified, so a listener or focus change that comes back in here finds
    // the edit over.
    m_bFinished = true;
    // An edit the popup already closed (the box disabled, moved, destroyed
    // or another box opened) is over: the box may be gone.
    CtrlPopupEditBox* popup = CtrlTextBox::ms_pPopupEditBox;
    if (popup == nullptr || popup->GetField() == nullptr || popup->GetTextBox() != m_pTextBox ||
        m_pTextBox == nullptr)
        return;
    // Sent while the popup still holds the box and the field; LooseFocus clears both.
    if (!accept)
        NotifyEditedBox(m_pTextBox, CtrlEvent::kLostFocus);
    popup->LooseFocus(accept, commitCode);
}

bool PopupEditFieldLogic::KeyDown(int key, int modifiers)
{
    if (m_bFinished)
        return false;
    switch (m_model.HandleKey(key, modifiers)) {
    case TextEditModel::EKeyResult::kNotHandled: return false;
    case TextEditModel::EKeyResult::kHandled: return true;
    case TextEditModel::EKeyResult::kCopy:
        // A password never reaches the clipboard.
        if (!m_bPassword && m_model.HasSelection())
            m_clipboard.SetText(m_model.SelectedText());
        return true;
    case TextEditModel::EKeyResult::kCut:
        // The selection is deleted only if the clipboard reports success, so a failed cut loses no
        // text. In a password box the key is used up without effect.
        if (!m_bPassword && m_model.HasSelection() && m_clipboard.SetText(m_model.SelectedText()))
            m_model.DeleteSelection();
        return true;
    case TextEditModel::EKeyResult::kPaste: {
        std::string text;
        if (m_clipboard.GetText(text))
            m_model.Insert(text);
        return true;
    }
    // The code lets the listener tell this commit from one by Tab or focus loss, which pass 0.
    case TextEditModel::EKeyResult::kCommit: CancelEditing(true, CtrlPopupEditBox::kCommittedByKey); return true;
    case TextEditModel::EKeyResult::kCancel: CancelEditing(false); return true;
    case TextEditModel::EKeyResult::kTab:
        // Goes out before the commit, so the listener hears of the Tab ahead of kCtrlValCh.
        if (m_pTextBox != nullptr)
            NotifyEditedBox(m_pTextBox, CtrlEvent::kTabEndedEdit);
        CancelEditing(true);
        return true;
    }
    return false;
}

void PopupEditFieldLogic::TypeText(const std::string& utf8)
{
    if (!m_bFinished)
        m_model.Type(utf8);
}

void PopupEditFieldLogic::FocusLost(bool causedByGrab)
{
    // A loss caused by a grab leaves the edit open; otherwise the text is committed.
    if (!causedByGrab)
        CancelEditing(true);
}

// ---------------------------------------------------------------------------
// The popup

CtrlPopupEditBox::CtrlPopupEditBox() : VObject(TheClass()) {}

// An edit still open is dropped: its field is removed and deleted without its text going to the
// box.
CtrlPopupEditBox::~CtrlPopupEditBox()
{
    if (m_pField != nullptr) {
        m_pField->Remove();
        m_retired.push_back(m_pField);
        m_pField = nullptr;
    }
    DeleteRetiredFields();
}

// Returns the factory in use before, so a caller can put it back. Null selects
// CreatePlatformEditField.
CtrlPopupEditBox::FieldFactory CtrlPopupEditBox::SetFieldFactory(FieldFactory factory)
{
    FieldFactory previous = ms_fieldFactory;
    ms_fieldFactory = factory;
    return previous;
}

void CtrlPopupEditBox::DeleteRetiredFields()
{
    for (IPopupEditField* field : m_retired)
        delete field;
    m_retired.clear();
}

void CtrlPopupEditBox::Create(const SRect& rect, ICtrlRoot* root, CtrlTextBox* box)
{
    // One field at a time: an edit left open on another box is committed
    // before this one starts.
    DeleteRetiredFields();
    // The field closed here joins the retired list after it was emptied, so it lives until the
    // next Create.
    if (m_pField != nullptr)
        LooseFocus(true);
    m_rect = SRect();
    (void)rect;
    m_pTextBox = box;
    FieldFactory factory = ms_fieldFactory != nullptr ? ms_fieldFactory : &CreatePlatformEditField;
    m_pField = factory(root, rect, box);
}

void CtrlPopupEditBox::LooseFocus(bool accept)
{
    LooseFocus(accept, 0);
}

void CtrlPopupEditBox::LooseFocus(bool accept, int32_t commitCode)
{
    if (m_pField == nullptr || m_pTextBox == nullptr)
        return;
    CtrlTextBox* box = m_pTextBox;
    // The modal control is cleared and the box told that its editor closed before the new text is
    // set and announced.
    Ctrl::SetModalCtrl(nullptr);
    box->EditorClosed();
    box->OnEndEdit();
    VString text;
    // If the edit is cancelled or the field gives no text, the box keeps its old text and no
    // kCtrlValCh is sent.
    if (accept && m_pField->GetText(text)) {
        box->SetText(text.Buffer());
        NotifyEditedBox(box, CtrlEvent::kCtrlValCh, commitCode);
    }
    IPopupEditField* field = m_pField;
    // Both members are cleared before Remove, so a LooseFocus set off by it returns at the top
    // instead of closing the field twice.
    m_pField = nullptr;
    m_pTextBox = nullptr;
    field->Remove();
    m_retired.push_back(field);
    box->Invalidate();
}

} // namespace VCtrl
