// The field's editing model driven by key commands alone: moves, selection,
// deletion, word moves, undo and redo within one edit, and what the keys
// hand back to the field (clipboard, commit, cancel, tab).

#include "VCtrl/CtrlEvent.h"
#include "VCtrl/TextEditModel.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>

namespace TextEditModelTests_ {

using VCtrl::TextEditModel;
using Result = TextEditModel::EKeyResult;

namespace {

// Steps, separated by spaces: a key name with optional modifier prefixes
// ("S+" Shift, "C+" Ctrl, "SC+" both, "M+" the Cmd bit), or 'text' typed.
Result Apply(TextEditModel& model, const std::string& steps)
{
    // Steps are split at whitespace, so quoted text cannot contain a space. The result is that of
    // the last step, and an empty list gives kNotHandled without touching the model.
    std::istringstream in(steps);
    std::string step;
    Result last = Result::kNotHandled;
    while (in >> step) {
        if (step.front() == '\'') {
            // Strips the two quotes: 'ab' has four characters, so two are taken from position 1.
            // The text goes through Type, as typed characters do not arrive as keys.
            model.Type(step.substr(1, step.size() - 2));
            last = Result::kHandled;
            continue;
        }
        int modifiers = 0;
        const size_t plus = step.find('+');
        if (plus != std::string::npos) {
            // Each letter before the plus adds one modifier, so SC+L sets Shift and Ctrl and
            // leaves L as the key. A letter other than S or C counts as Cmd, so a mistyped prefix
            // is not reported.
            for (char m : step.substr(0, plus))
                modifiers |= m == 'S' ? VCtrl::kModifierShift : m == 'C' ? VCtrl::kModifierCtrl : VCtrl::kModifierCmd;
            step = step.substr(plus + 1);
        }
        // The names L, R, H and E mean the arrow, Home and End keys, so those letters cannot be
        // sent as plain keys. A name not in the list passes its first character as the key code,
        // which is how C+Z sends Z.
        int key = 0;
        if (step == "L") key = TextEditModel::kKeyLeft;
        else if (step == "R") key = TextEditModel::kKeyRight;
        else if (step == "H") key = TextEditModel::kKeyHome;
        else if (step == "E") key = TextEditModel::kKeyEnd;
        else if (step == "BS") key = TextEditModel::kKeyBackspace;
        else if (step == "DEL") key = TextEditModel::kKeyDelete;
        else if (step == "RET") key = TextEditModel::kKeyReturn;
        else if (step == "ESC") key = TextEditModel::kKeyEscape;
        else if (step == "TAB") key = TextEditModel::kKeyTab;
        else key = step[0];
        last = model.HandleKey(key, modifiers);
    }
    return last;
}

// Caret and anchor are byte offsets into the UTF-8 text, and equal values mean no selection. The
// caret is the moving end and may lie before the anchor: two Shift+Left steps from the end of
// "abc" give caret 1 and anchor 3.
struct EditCase
{
    const char* name;
    const char* start;
    const char* steps;
    const char* text;
    size_t caret;
    size_t anchor;
};

// The model opens with its text selected, so rows that need a bare caret begin with E or H. Word
// moves skip spaces and punctuation before crossing a word: in "kick  drum", Ctrl+Left from the
// end stops at 6, and Ctrl+Backspace there removes both spaces and "kick". Typing forms one undo
// step until a move breaks it.
const EditCase kEditCases[] = {
    {"opens with everything selected", "hello", "", "hello", 5, 0},
    {"typing replaces the selection", "hello", "'x'", "x", 1, 1},
    {"left collapses a selection to its start", "hello", "L", "hello", 0, 0},
    {"right collapses a selection to its end", "hello", "R", "hello", 5, 5},
    {"left then typing inserts at the start", "abc", "L 'x'", "xabc", 1, 1},
    {"shift+left extends from the caret", "abc", "E S+L S+L", "abc", 1, 3},
    {"shift+right shrinks back", "abc", "E S+L S+L S+R", "abc", 2, 3},
    {"ctrl+left goes to the word's start", "abc def", "E C+L", "abc def", 4, 4},
    {"ctrl+left twice reaches the first word", "abc def", "E C+L C+L", "abc def", 0, 0},
    {"ctrl+right goes to the word's end", "abc def", "H C+R", "abc def", 3, 3},
    {"ctrl+right skips spaces and punctuation first", "abc, def", "H C+R C+R", "abc, def", 8, 8},
    {"ctrl+left stops at punctuation inside a name", "kick 1.5's", "E C+L", "kick 1.5's", 9, 9},
    {"ctrl+left takes a letter beyond ascii as part of the word", "caf\xc3\xa9 \xc3\x9f", "E C+L C+L",
     "caf\xc3\xa9 \xc3\x9f", 0, 0},
    {"ctrl+left treats the euro sign as punctuation", "5\xe2\x82\xac" "ab", "E C+L C+L", "5\xe2\x82\xac" "ab", 0, 0},
    {"ctrl+right keeps an underscore inside the word", "kick_1 x", "H C+R", "kick_1 x", 6, 6},
    {"cmd+left goes to the start", "abc def", "E M+L", "abc def", 0, 0},
    {"shift+ctrl+left extends by a word", "abc def", "E SC+L", "abc def", 4, 7},
    {"shift+ctrl+left twice reaches the first word", "abc  def", "E SC+L SC+L", "abc  def", 0, 8},
    {"shift+ctrl+right extends to the word's end", "abc def", "H SC+R", "abc def", 3, 0},
    {"shift+home selects to the start", "abc", "E S+H", "abc", 0, 3},
    {"home and end reach the line's ends", "abc", "H R E", "abc", 3, 3},
    {"shift+end selects to the end", "abc", "H R S+E", "abc", 3, 1},
    {"ctrl+backspace deletes the word before the caret", "kick drum", "E C+BS", "kick ", 5, 5},
    {"ctrl+backspace takes spaces with the word", "kick  drum", "E C+L C+BS", "drum", 0, 0},
    {"ctrl+delete deletes to the next word's end", "kick drum", "H C+DEL", " drum", 0, 0},
    {"ctrl+delete from a space takes the next word", "kick drum x", "H C+R C+DEL", "kick x", 4, 4},
    {"ctrl+backspace removes a selection only", "abc def", "E S+L C+BS", "abc de", 6, 6},
    {"ctrl+backspace at the start does nothing", "abc", "H C+BS", "abc", 0, 0},
    {"ctrl+delete at the end does nothing", "abc", "E C+DEL", "abc", 3, 3},
    {"ctrl+backspace is one undo step", "kick drum", "E C+BS C+Z", "kick drum", 9, 9},
    {"backspace deletes backward", "abc", "E BS", "ab", 2, 2},
    {"backspace at the start does nothing", "abc", "H BS", "abc", 0, 0},
    {"delete deletes forward", "abc", "H DEL", "bc", 0, 0},
    {"delete at the end does nothing", "abc", "E DEL", "abc", 3, 3},
    {"backspace removes a selection only", "abcd", "E S+L S+L BS", "ab", 2, 2},
    {"ctrl+a selects all again", "abc", "H C+A", "abc", 3, 0},
    {"shift+ctrl+right after ctrl+a extends from the end", "abc", "C+A SC+L", "abc", 0, 0},
    {"a two-byte character moves and deletes whole", "a\xc3\xa9z", "E L BS", "az", 1, 1},
    {"typing after a move continues there", "ac", "H R 'b'", "abc", 2, 2},
    {"undo takes back a run of typing at once", "", "'a' 'b' 'c' C+Z", "", 0, 0},
    {"undo returns the text the field opened with", "hello", "'x' C+Z", "hello", 5, 0},
    {"redo replays what undo took back", "hello", "'x' C+Z SC+Z", "x", 1, 1},
    {"a move splits typing into two undo steps", "", "'a' 'b' L 'x' C+Z", "ab", 1, 1},
    {"an edit after undo drops the redo", "ab", "E BS C+Z 'q' SC+Z", "abq", 3, 3},
    {"undo with nothing to undo keeps the text", "abc", "C+Z", "abc", 3, 0},
};

// GoogleTest finds this overload through the type's namespace and prints the row's name in a
// failure; without it the struct would be shown as raw bytes.
void PrintTo(const EditCase& c, std::ostream* out)
{
    *out << c.name;
}

class TextEditModelCases : public ::testing::TestWithParam<EditCase>
{
};

TEST_P(TextEditModelCases, KeysGiveTheTextAndSelection)
{
    const EditCase& c = GetParam();
    TextEditModel model(c.start);
    // The returned result is ignored here, since these rows check the text and selection; the test
    // of commands below checks the results.
    Apply(model, c.steps);
    EXPECT_EQ(c.text, model.Text());
    EXPECT_EQ(c.caret, model.Caret());
    EXPECT_EQ(c.anchor, model.Anchor());
}

INSTANTIATE_TEST_SUITE_P(Keys, TextEditModelCases, ::testing::ValuesIn(kEditCases),
                         [](const ::testing::TestParamInfo<EditCase>& info) {
                             // GoogleTest takes only letters, digits and underscores in a test
                             // name, and the names must differ. Since other characters become
                             // underscores, two rows that differ only in punctuation would clash:
                             // "shift+left" and "shift left" both give "shift_left".
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// The model reports these keys and leaves the work to the field. Adding Shift to Ctrl+C makes it
// no copy command, and a plain letter key is not handled because characters come in through Type.
TEST(TextEditModel, KeysTheFieldCarriesOutComeBackAsCommands)
{
    const struct
    {
        const char* steps;
        Result result;
    } cases[] = {
        {"C+X", Result::kCut},         {"C+C", Result::kCopy},      {"C+V", Result::kPaste},
        {"RET", Result::kCommit},      {"ESC", Result::kCancel},    {"TAB", Result::kTab},
        {"S+TAB", Result::kTab},       {"SC+C", Result::kNotHandled}, {"x", Result::kNotHandled},
    };
    for (const auto& c : cases) {
        // A new model for each row has "abc" selected, so a model that carried out the cut itself
        // would be noticed by its empty text.
        TextEditModel model("abc");
        EXPECT_EQ(c.result, Apply(model, c.steps)) << c.steps;
        EXPECT_EQ("abc", model.Text()) << c.steps << " leaves the text to the field";
    }
}

// The pointer's places: a click at an offset, a double click's word.
TEST(TextEditModel, PointerPlacesAndWordsFollowCharacterBoundaries)
{
    // Offsets count bytes. A space or punctuation mark is selected alone, as at 4 in "kick drum",
    // and the offset at the very end takes the last word. In the row with the two-byte character,
    // offset 2 falls inside it and still selects the whole word, bytes 0 to 4.
    const struct
    {
        const char* text;
        size_t offset;
        size_t start;  // the word at the offset
        size_t end;
    } cases[] = {
        {"kick drum", 2, 0, 4},  {"kick drum", 4, 4, 5},  {"kick drum", 9, 5, 9},
        {"kick 1.5's", 7, 7, 8}, {"kick 1.5's", 6, 6, 7}, {"a\xc3\xa9" "b c", 2, 0, 4},
        {"", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.offset));
        TextEditModel model(c.text);
        model.SelectWordAt(c.offset);
        EXPECT_EQ(c.start, model.SelectionStart());
        EXPECT_EQ(c.end, model.SelectionEnd());
        EXPECT_EQ(c.end, model.Caret()) << "the caret ends the word";
    }
    TextEditModel model("a\xc3\xa9z");
    model.PlaceCaret(2, false);
    EXPECT_EQ(1u, model.Caret()) << "inside a character the caret goes to its start";
    EXPECT_FALSE(model.HasSelection());
    // An offset past the end is cut to the text's length, which is 4 bytes for these three
    // characters.
    model.PlaceCaret(99, true);
    EXPECT_EQ(4u, model.Caret());
    EXPECT_EQ(1u, model.Anchor()) << "extending keeps the anchor";
    // The offsets are given in descending order; the selected text must still come out from left
    // to right.
    model.Select(4, 0);
    EXPECT_EQ("a\xc3\xa9z", model.SelectedText());
}

TEST(TextEditModel, PastedControlCharactersDoNotEnterTheLine)
{
    TextEditModel model("");
    // Control characters are dropped, not turned into spaces, so the words run together. The
    // delete character 0x7f goes too, although its code lies above the printable ASCII range.
    model.Insert("one\ntwo\tthree\x7f");
    EXPECT_EQ("onetwothree", model.Text());
    model.Insert("");
    EXPECT_EQ("onetwothree", model.Text()) << "an empty paste without a selection changes nothing";
}

} // namespace

} // namespace TextEditModelTests_
