#pragma once
// The editing state of a single-line text field: UTF-8 text, the caret and
// the selection's other end (byte offsets on character boundaries), with
// undo and redo that last as long as one edit. Keys arrive as the library's
// key codes (the Windows virtual-key numbering) and modifier bits; what the
// model cannot do itself (clipboard, ending the edit) comes back as a command
// for the field to carry out.
//
// No window system here: the field's windows draw it and feed it keys.

#include <cstddef>
#include <string>
#include <vector>

namespace VCtrl {

class TextEditModel
{
public:
    // What a key asks of the field around the model.
    enum class EKeyResult {
        kNotHandled,
        kHandled,   // the model changed or the caret moved
        kCopy,      // copy the selection
        kCut,       // copy the selection, then DeleteSelection
        kPaste,     // ask for the clipboard's text, then Insert it
        kCommit,    // Return or keypad Enter
        kCancel,    // Escape
        kTab,       // Tab or Shift+Tab
    };

    // Key codes the model reads.
    enum EKey : int {
        kKeyBackspace = 8,
        kKeyTab = 9,
        kKeyReturn = 13,
        kKeyEscape = 27,
        kKeyEnd = 35,
        kKeyHome = 36,
        kKeyLeft = 37,
        kKeyRight = 39,
        kKeyDelete = 46,
    };

    TextEditModel() = default;
    explicit TextEditModel(const std::string& text);

    // A new edit: the text, all of it selected, no undo history.
    void Reset(const std::string& text);

    const std::string& Text() const { return m_text; }
    size_t Caret() const { return m_caret; }
    size_t Anchor() const { return m_anchor; }
    bool HasSelection() const { return m_caret != m_anchor; }
    size_t SelectionStart() const { return m_caret < m_anchor ? m_caret : m_anchor; }
    size_t SelectionEnd() const { return m_caret < m_anchor ? m_anchor : m_caret; }
    std::string SelectedText() const;

    // Replaces the selection with the text (typed or pasted); control
    // characters are dropped, so a pasted line break cannot enter.
    void Insert(const std::string& text);
    // Typed characters: a run of typing is one undo step.
    void Type(const std::string& text);
    // Removes the selection; false when there was none.
    bool DeleteSelection();
    void DeleteBackward();
    void DeleteForward();
    // From the caret to the start of its word, or to the end of the next
    // word; a selection is removed instead.
    void DeleteWordBackward();
    void DeleteWordForward();

    // Moves: extend keeps the anchor, so the selection grows or shrinks.
    void MoveLeft(bool extend);
    void MoveRight(bool extend);
    void MoveWordLeft(bool extend);
    void MoveWordRight(bool extend);
    void MoveToStart(bool extend);
    void MoveToEnd(bool extend);
    void SelectAll();
    // The caret at an offset (a pointer's place), moved back to a character
    // boundary and into the text; extend keeps the anchor.
    void PlaceCaret(size_t offset, bool extend);
    // The word (or the run of spaces and punctuation) the offset lies in, or
    // the one before it at the end of the text.
    void SelectWordAt(size_t offset);
    // The start and end of that word.
    void WordAt(size_t offset, size_t& start, size_t& end) const;
    // Selects from anchor to caret, both made boundaries inside the text.
    void Select(size_t anchor, size_t caret);

    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    bool Undo();
    bool Redo();

    // One key press (Ctrl is the command key): the arrows, BackSpace and
    // Delete go by words with Ctrl, Home and End to the line's ends, and
    // Shift extends the selection with each.
    EKeyResult HandleKey(int key, int modifiers);

private:
    struct Snapshot
    {
        std::string text;
        size_t caret;
        size_t anchor;
    };
    enum class EEditKind { kNone, kTyping, kOther };

    // Saves the state before a change; runs of typing make one undo step.
    void RecordChange(EEditKind kind);
    void Replace(const std::string& text, EEditKind kind);
    // Takes the newest state off one stack, pushing the current one on the other.
    bool Restore(std::vector<Snapshot>& from, std::vector<Snapshot>& to);
    void Place(size_t caret, bool extend);
    // Removes [start, end) as one undo step, leaving the caret at start.
    void Erase(size_t start, size_t end);
    size_t PreviousBoundary(size_t offset) const;
    size_t NextBoundary(size_t offset) const;
    size_t PreviousWordStart(size_t offset) const;
    size_t NextWordEnd(size_t offset) const;
    size_t Boundary(size_t offset) const;
    bool IsWordCharacterAt(size_t offset) const;

    std::string m_text;
    size_t m_caret = 0;
    size_t m_anchor = 0;
    std::vector<Snapshot> m_undo;
    std::vector<Snapshot> m_redo;
    EEditKind m_lastEdit = EEditKind::kNone;
};

} // namespace VCtrl
