/*
 * Holds the text, caret and selection of an edit field and applies keys to them without drawing
 * anything or touching a clipboard. Offsets count bytes of UTF-8 text, and the boundary helpers
 * keep them off the middle of a character. The selection lies between anchor and caret, and is
 * empty when they are equal. An edit first records a snapshot for undo, then changes the text,
 * then collapses the selection; moving the caret ends a run of typing, so the next typed text
 * starts a new undo step.
 */
#include "VCtrl/TextEditModel.h"

#include "VCtrl/CtrlEvent.h"

#include <algorithm>
#include <cctype>

namespace VCtrl {

namespace {

// Bytes after the first in a UTF-8 character have the top bits 10. For é, stored as C3 A9, A9
// masked with C0 gives 80 and matches, while C3 gives C0 and does not.
bool IsUtf8ContinuationByte(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Spaces, punctuation and symbols beyond ASCII that end a word as ASCII
// ones do; every other character (letters of any script) is part of one.
bool IsSeparatorBeyondAscii(unsigned code)
{
    // The ranges are code points, not bytes, so the caller must decode first. They include the
    // no-break space A0, the signs × and ÷, general punctuation, currency signs, and CJK and
    // full-width punctuation.
    return (code >= 0x80 && code <= 0xBF) || code == 0xD7 || code == 0xF7 || (code >= 0x2000 && code <= 0x206F) ||
           (code >= 0x20A0 && code <= 0x20CF) || (code >= 0x3000 && code <= 0x303F) ||
           (code >= 0xFF01 && code <= 0xFF0F) || code == 0xFEFF;
}

} // namespace

TextEditModel::TextEditModel(const std::string& text)
{
    Reset(text);
}

// Replaces the content and forgets its history. Text goes through Insert so that control
// characters are filtered as in any other edit.
void TextEditModel::Reset(const std::string& text)
{
    m_text.clear();
    m_caret = 0;
    m_anchor = 0;
    Insert(text);
    // Must follow Insert, which may have recorded the empty text as a step; otherwise Undo could
    // go back to a state before the new content.
    m_undo.clear();
    m_redo.clear();
    m_lastEdit = EEditKind::kNone;
    // With everything selected, the first typed character replaces the whole text.
    SelectAll();
}

std::string TextEditModel::SelectedText() const
{
    return m_text.substr(SelectionStart(), SelectionEnd() - SelectionStart());
}

// Has to run before the text changes, because the snapshot is taken from the current members.
// Typing a, b and c in a row stores only the state before a, so one Undo removes all three.
void TextEditModel::RecordChange(EEditKind kind)
{
    // Typing that goes on where it stopped joins the step it started.
    if (!(kind == EEditKind::kTyping && m_lastEdit == EEditKind::kTyping && !HasSelection()))
        m_undo.push_back({m_text, m_caret, m_anchor});
    // Cleared even when typing joins an earlier step, since redo states no longer follow from the
    // changed text.
    m_redo.clear();
    m_lastEdit = kind;
}

void TextEditModel::Insert(const std::string& text)
{
    Replace(text, EEditKind::kOther);
}

void TextEditModel::Type(const std::string& text)
{
    Replace(text, EEditKind::kTyping);
}

void TextEditModel::Replace(const std::string& text, EEditKind kind)
{
    // Drops ASCII control characters, so "a\tb\n" becomes "ab". The unsigned cast matters: where
    // char is signed, UTF-8 bytes from 80 up would be negative and fail the comparison.
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F)
            clean += c;
    }
    // Nothing to insert and nothing to remove: leaving here avoids an undo step without effect and
    // keeps the redo states. Empty text with a selection goes on and deletes it.
    if (clean.empty() && !HasSelection())
        return;
    RecordChange(kind);
    const size_t start = SelectionStart();
    m_text.replace(start, SelectionEnd() - start, clean);
    // Selecting bytes 1 to 3 of "hello" and inserting "XY" gives "hXYlo" with the caret at 1 + 2 =
    // 3.
    m_caret = m_anchor = start + clean.size();
}

// The result tells the delete methods whether a selection took the keystroke; only on false do
// they erase next to the caret.
bool TextEditModel::DeleteSelection()
{
    if (!HasSelection())
        return false;
    RecordChange(EEditKind::kOther);
    const size_t start = SelectionStart();
    m_text.erase(start, SelectionEnd() - start);
    m_caret = m_anchor = start;
    return true;
}

void TextEditModel::Erase(size_t start, size_t end)
{
    // Covers deleting backward at the start and forward at the end, where both offsets coincide;
    // no undo step is recorded.
    if (start >= end)
        return;
    RecordChange(EEditKind::kOther);
    m_text.erase(start, end - start);
    m_caret = m_anchor = start;
}

void TextEditModel::DeleteBackward()
{
    if (!DeleteSelection())
        Erase(PreviousBoundary(m_caret), m_caret);
}

void TextEditModel::DeleteForward()
{
    if (!DeleteSelection())
        Erase(m_caret, NextBoundary(m_caret));
}

void TextEditModel::DeleteWordBackward()
{
    if (!DeleteSelection())
        Erase(PreviousWordStart(m_caret), m_caret);
}

void TextEditModel::DeleteWordForward()
{
    if (!DeleteSelection())
        Erase(m_caret, NextWordEnd(m_caret));
}

// Stores the offset unchecked, so callers must pass a character boundary within the text;
// PlaceCaret aligns outside offsets first. Keeping the anchor is what extends a selection.
void TextEditModel::Place(size_t caret, bool extend)
{
    m_caret = caret;
    if (!extend)
        m_anchor = caret;
    m_lastEdit = EEditKind::kNone;
}

void TextEditModel::MoveLeft(bool extend)
{
    // A plain move collapses a selection to its start, as text fields do.
    if (!extend && HasSelection())
        Place(SelectionStart(), false);
    else
        Place(PreviousBoundary(m_caret), extend);
}

void TextEditModel::MoveRight(bool extend)
{
    if (!extend && HasSelection())
        Place(SelectionEnd(), false);
    else
        Place(NextBoundary(m_caret), extend);
}

// Starts from the caret even when text is selected, unlike MoveLeft, which collapses to the
// selection's start.
void TextEditModel::MoveWordLeft(bool extend)
{
    Place(PreviousWordStart(m_caret), extend);
}

void TextEditModel::MoveWordRight(bool extend)
{
    Place(NextWordEnd(m_caret), extend);
}

void TextEditModel::MoveToStart(bool extend)
{
    Place(0, extend);
}

void TextEditModel::MoveToEnd(bool extend)
{
    Place(m_text.size(), extend);
}

void TextEditModel::SelectAll()
{
    m_anchor = 0;
    m_caret = m_text.size();
    m_lastEdit = EEditKind::kNone;
}

bool TextEditModel::Undo()
{
    return Restore(m_undo, m_redo);
}

bool TextEditModel::Redo()
{
    return Restore(m_redo, m_undo);
}

bool TextEditModel::Restore(std::vector<Snapshot>& from, std::vector<Snapshot>& to)
{
    if (from.empty())
        return false;
    // The current state goes to the opposite stack first, which lets Undo and Redo mirror each
    // other.
    to.push_back({m_text, m_caret, m_anchor});
    const Snapshot& state = from.back();
    m_text = state.text;
    m_caret = state.caret;
    m_anchor = state.anchor;
    // Only now may the snapshot go: state refers to the element that pop_back destroys.
    from.pop_back();
    m_lastEdit = EEditKind::kNone;
    return true;
}

size_t TextEditModel::PreviousBoundary(size_t offset) const
{
    if (offset == 0)
        return 0;
    --offset;
    while (offset > 0 && IsUtf8ContinuationByte(static_cast<unsigned char>(m_text[offset])))
        --offset;
    return offset;
}

size_t TextEditModel::NextBoundary(size_t offset) const
{
    if (offset >= m_text.size())
        return m_text.size();
    ++offset;
    while (offset < m_text.size() && IsUtf8ContinuationByte(static_cast<unsigned char>(m_text[offset])))
        ++offset;
    return offset;
}

// Clamps to the text's length, then steps back to the start of the character. In "é", offset 1
// becomes 0 and offset 9 becomes 2.
size_t TextEditModel::Boundary(size_t offset) const
{
    offset = std::min(offset, m_text.size());
    while (offset > 0 && offset < m_text.size() &&
           IsUtf8ContinuationByte(static_cast<unsigned char>(m_text[offset])))
        --offset;
    return offset;
}

// The offset must be less than the text's size. It may point into a character, which lets the word
// searches step byte by byte.
bool TextEditModel::IsWordCharacterAt(size_t offset) const
{
    const unsigned char lead = static_cast<unsigned char>(m_text[offset]);
    if (lead < 0x80)
        return std::isalnum(lead) != 0 || lead == '_';
    // Continuation bytes belong to the character they follow.
    offset = Boundary(offset);
    unsigned code = static_cast<unsigned char>(m_text[offset]);
    const size_t length = code >= 0xF0 ? 4 : code >= 0xE0 ? 3 : code >= 0xC0 ? 2 : 1;
    // Strips the length bits from the lead byte; the loop then adds six bits per continuation
    // byte. C2 A0 gives 2, then 80 | 20 = A0, a separator. The size check stops at a truncated
    // character.
    code &= length == 4 ? 0x07u : length == 3 ? 0x0Fu : length == 2 ? 0x1Fu : 0x7Fu;
    for (size_t k = 1; k < length && offset + k < m_text.size(); ++k)
        code = (code << 6) | (static_cast<unsigned char>(m_text[offset + k]) & 0x3Fu);
    return !IsSeparatorBeyondAscii(code);
}

// Skips separators first, then the word before them: from offset 5 in "one  two" it passes both
// spaces and ends at 0.
size_t TextEditModel::PreviousWordStart(size_t offset) const
{
    while (offset > 0 && !IsWordCharacterAt(offset - 1))
        --offset;
    while (offset > 0 && IsWordCharacterAt(offset - 1))
        --offset;
    return offset;
}

size_t TextEditModel::NextWordEnd(size_t offset) const
{
    while (offset < m_text.size() && !IsWordCharacterAt(offset))
        ++offset;
    while (offset < m_text.size() && IsWordCharacterAt(offset))
        ++offset;
    return offset;
}

void TextEditModel::WordAt(size_t offset, size_t& start, size_t& end) const
{
    offset = Boundary(offset);
    start = end = offset;
    if (m_text.empty())
        return;
    // At the end the last character decides.
    const size_t probe = offset < m_text.size() ? offset : PreviousBoundary(offset);
    // The run found has the same kind as the probed character, so separators form runs too. In "a,
    // b", offset 1 yields 1 to 3, the comma and the space.
    const bool word = IsWordCharacterAt(probe);
    start = probe;
    while (start > 0 && IsWordCharacterAt(start - 1) == word)
        --start;
    end = probe;
    while (end < m_text.size() && IsWordCharacterAt(end) == word)
        ++end;
}

void TextEditModel::SelectWordAt(size_t offset)
{
    size_t start = 0;
    size_t end = 0;
    WordAt(offset, start, end);
    Select(start, end);
}

void TextEditModel::Select(size_t anchor, size_t caret)
{
    m_anchor = Boundary(anchor);
    m_caret = Boundary(caret);
    m_lastEdit = EEditKind::kNone;
}

void TextEditModel::PlaceCaret(size_t offset, bool extend)
{
    Place(Boundary(offset), extend);
}

TextEditModel::EKeyResult TextEditModel::HandleKey(int key, int modifiers)
{
    const bool shift = (modifiers & kModifierShift) != 0;
    const bool control = (modifiers & kModifierCtrl) != 0;
    const bool command = (modifiers & kModifierCmd) != 0;
    // Exactly the command key: the clipboard and selection shortcuts.
    if ((modifiers & ~kModifierShift) == kModifierCtrl) {
        switch (key) {
        case 'X': return shift ? EKeyResult::kNotHandled : EKeyResult::kCut;
        case 'C': return shift ? EKeyResult::kNotHandled : EKeyResult::kCopy;
        case 'V': return shift ? EKeyResult::kNotHandled : EKeyResult::kPaste;
        case 'A':
            if (shift)
                return EKeyResult::kNotHandled;
            SelectAll();
            return EKeyResult::kHandled;
        case 'Z':
            if (shift)
                Redo();
            else
                Undo();
            return EKeyResult::kHandled;
        // Other keys held with Ctrl, such as the arrows, go on to the switch below.
        default: break;
        }
    }
    switch (key) {
    case kKeyReturn: return EKeyResult::kCommit;
    case kKeyEscape: return EKeyResult::kCancel;
    case kKeyTab: return EKeyResult::kTab;
    case kKeyBackspace:
        if (control)
            DeleteWordBackward();
        else
            DeleteBackward();
        return EKeyResult::kHandled;
    case kKeyDelete:
        if (control)
            DeleteWordForward();
        else
            DeleteForward();
        return EKeyResult::kHandled;
    case kKeyHome: MoveToStart(shift); return EKeyResult::kHandled;
    case kKeyEnd: MoveToEnd(shift); return EKeyResult::kHandled;
    case kKeyLeft:
        // Ctrl is tested before the command modifier, so with both held the caret moves by word.
        if (control)
            MoveWordLeft(shift);
        else if (command)
            MoveToStart(shift);
        else
            MoveLeft(shift);
        return EKeyResult::kHandled;
    case kKeyRight:
        if (control)
            MoveWordRight(shift);
        else if (command)
            MoveToEnd(shift);
        else
            MoveRight(shift);
        return EKeyResult::kHandled;
    default: return EKeyResult::kNotHandled;
    }
}

} // namespace VCtrl
