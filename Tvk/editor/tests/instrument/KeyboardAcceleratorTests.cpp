// The menus the instrument describes to its standalone host and the commands
// the host hands back, through the vendor-specific call of the real
// instrument: what each command posts, where it goes, what the editor makes
// of the view commands, and what happens before the menus were asked for and
// before the editor first opened.

#include "EditorFixture.h"
#include "RecordingNativeRootView.h"
#include "ScriptedDialogs.h"

#include "editor/KeyboardAccelerator.h"
#include "editor/MappingPanel.h"
#include "editor/TabbedPanel.h"
#include "pattern_editor/EditorPatternEditor.h"
#include "pattern_editor/GraphEditor.h"

#include "VCtrl/CtrlPanel.h"
#include "VCtrl/VAppMenu.h"
#include "VCtrl/VAppMenuRequestor.h"

#include "VFoundation/VObjectRef.h"

#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace KeyboardAcceleratorTests_ {

using brontel::test::EditorFixture;
using brontel::test::SeenMessage;
using VCtrl::VAppMenuRequestor;

namespace {

// An arbitrary non-null number passed to effEditOpen as the parent window. No window exists behind
// it, so code under test may pass it along but must not dereference it.
void* const kAcceleratorParent = reinterpret_cast<void*>(static_cast<uintptr_t>(0x7474));

namespace MT = MessageType;

// Every type a command may post: no other command may post any of them.
const int kCommandTypes[] = {MT::e_updateOpenPrefs,  MT::e_updateOpenPreset, MT::e_updateOpenEngine,
                             MT::e_updateOpenKit,    MT::e_updateSavePreset, MT::e_updateSaveEngine,
                             MT::e_updateSaveKit,    MT::e_updateUndo,       MT::e_updateRedo,
                             MT::e_togglePlayback,   MT::e_toggleRecord,     MT::e_grabRetroRecording,
                             MT::e_toggleMetronome,  MT::e_toggleQuantize,   MT::e_updateSelectView};

// The switches the audio block writes, as it last published them.
bool PublishedMetronome(Kriel& kriel)
{
    // The two helpers read a local copy filled by ReadPublishedFields, whereas the transport test
    // reads m_bPlaying and m_bRecord straight from the TimeInfo. They suit that test's table,
    // whose entries are plain functions from a Kriel to a bool.
    TimeInfo copy;
    kriel.GetTimeInfo()->ReadPublishedFields(copy);
    return copy.m_bMetronome;
}
bool PublishedQuantise(Kriel& kriel)
{
    TimeInfo copy;
    kriel.GetTimeInfo()->ReadPublishedFields(copy);
    return copy.m_bQuantise;
}

// Drives the instrument the way its host does. Trigger sends a command number through
// effVendorSpecific, and the result is looked for in three places: m_editorRecorder for the editor
// side, m_synthTap for the synth side and Host().Calls() for requests to the host. Pass and Block
// let the two sides handle what was posted, so a test has to run them before it looks for effects.
class Accelerator : public EditorFixture
{
protected:
    // Returns null instead of asserting, since gtest's ASSERT macros need a function returning
    // void; callers therefore check the result before using it. With withMenus false the
    // accelerator is left without its instrument, the state in which commands must do nothing.
    Kriel* MakeOpened(bool withMenus = true)
    {
        Kriel* kriel = MakeWithEditor();
        m_editor = EditorOf(kriel);
        // The null check has to come first, so that a missing editor ends the set-up before the
        // host tries to open it. A result of 1 means the editor opened.
        if (m_editor == nullptr || Host().Dispatch(effEditOpen, 0, 0, kAcceleratorParent) != 1)
            return nullptr;
        m_kriel = kriel;
        if (withMenus)
            AskForMenus();
        Pass();
        Block();
        Pass();
        // Clearing comes last so that messages from opening the editor and from the first block
        // are not counted as results of a command.
        ClearRecords();
        return kriel;
    }
    // Passes the address of m_requests, and the instrument appends its menus to that vector. The
    // call has a second effect the other tests depend on: from then on the accelerator knows its
    // instrument and carries commands out.
    void AskForMenus()
    {
        Host().Dispatch(effVendorSpecific, VstFourCharCode('O', 'V', 'D', 'L'), VstFourCharCode('M', 'e', 'n', 'u'),
                        &m_requests);
    }
    // The host hands back a chosen command.
    void Trigger(int command)
    {
        // The call takes a pointer to the command number, so the number needs an address. The
        // local lives just until Trigger returns.
        int id = command;
        // The expected result is 0 for commands that run as well as for unknown or blocked ones.
        // The return value therefore says nothing about whether a command was carried out; the
        // records have to show that.
        EXPECT_EQ(0, Host().Dispatch(effVendorSpecific, VstFourCharCode('O', 'V', 'D', 'L'),
                                     VstFourCharCode('M', 'C', 'm', 'd'), &id));
    }
    // Each command in turn, with the passes and a block after it.
    void TriggerEach(std::initializer_list<int> commands)
    {
        // Settling after each command, rather than once at the end, means an earlier command has
        // taken effect before the next one is judged.
        for (int command : commands) {
            Trigger(command);
            Pass();
            Block();
            Pass();
        }
    }
    // Empties the message records of both sides and the host's call list. The panels noted by
    // m_dialogs are left alone, so a test that counts them compares with the number it had before.
    void ClearRecords()
    {
        m_editorRecorder.Clear();
        m_synthTap.Clear();
        Host().ClearCalls();
    }
    // What the commands posted, on either side.
    static std::vector<SeenMessage> CommandMessages(const brontel::test::MessageRecorder& recorder)
    {
        // Collects by type in the order of kCommandTypes, not in the order of arrival. The result
        // can show that nothing or exactly one message was posted, but not which of two messages
        // came first.
        std::vector<SeenMessage> out;
        for (int type : kCommandTypes)
            for (const SeenMessage& seen : recorder.OfType(type))
                out.push_back(seen);
        return out;
    }
    // A quit request is recognised by its opcode together with its index and value, so other
    // vendor-specific calls to the host are not counted.
    size_t QuitCalls()
    {
        size_t n = 0;
        for (const auto& call : Host().Calls())
            n += call.opcode == audioMasterVendorSpecific && call.index == 666 && call.value == 666 ? 1 : 0;
        return n;
    }
    // Reads the page afresh on each call. It needs m_editor to be set and its main tabs to exist.
    VCtrl::CtrlPanel* Shown() const { return m_editor->GetMainTabs()->GetDisplayedPanel(); }

    drawtest::RecordingViewFactory m_views;
    dialogs::ScriptedDialogs m_dialogs;
    // Kept between requests and not emptied by ClearRecords, which is what lets a test see a
    // second request append to the first.
    std::vector<VAppMenuRequestor> m_requests;
    Kriel* m_kriel = nullptr;
    Editor* m_editor = nullptr;
};

// Starts from a list that already holds one host entry, asks twice, and checks the five appended
// menus at the place where each request put them: from index 1 after the first, from index 6 after
// the second.
TEST_F(Accelerator, TheFiveMenusAreAppendedToTheHostsListOnEveryRequest)
{
    m_kriel = MakeOpened(false);
    ASSERT_NE(nullptr, m_kriel);
    // The host's own entries stay in front.
    m_requests.resize(1);
    m_requests[0].m_title = "Host";
    AskForMenus();
    EXPECT_EQ(m_kriel, m_kriel->GetKeyboardAccelerator().GetInstrument());

    // One expected menu line with its shortcut key and modifiers. The separator has key -1, and
    // for it the command number is not compared.
    struct Item
    {
        const char* menu;
        const char* text;
        int command;
        int key;
        bool shift, commandKey, option;
    };
    const char* const separator = VCtrl::VAppMenu::kAppMenuSeperator;
    const Item items[] = {
        {"Preferences", "Brontel Preferences", 0, 44, false, true, false},
        {"File", "Open preset...", 1, 79, false, true, false},
        {"File", "Open kit...", 3, 79, true, true, false},
        {"File", "Open drum...", 2, 79, false, true, true},
        {"File", separator, -1, -1, false, false, false},
        {"File", "Save preset...", 4, 83, false, true, false},
        {"File", "Save kit...", 6, 83, true, true, false},
        {"File", "Save drum...", 5, 83, false, true, true},
        {"Edit", "Undo", 8, 90, false, true, false},
        {"Edit", "Redo", 9, 90, true, true, false},
        {"Transport", "Play", 10, 32, false, false, false},
        {"Transport", "Record", 11, 82, false, false, false},
        {"Transport", "Metronome", 13, 77, false, false, false},
        {"View", "Pattern", 15, 49, false, false, false},
        {"View", "Graphs", 16, 50, false, false, false},
        {"View", "Mapping", 17, 51, false, false, false},
    };
    // Flattened as (menu title, item) in request order.
    auto flatten = [](const std::vector<VAppMenuRequestor>& requests, size_t from) {
        // The pairs hold a copy of the menu title but a bare pointer to the item. They are valid
        // only while the request list is unchanged, so the list is flattened anew in each check.
        std::vector<std::pair<std::string, const VCtrl::VAppMenuRequestorItem*>> out;
        for (size_t r = from; r < requests.size(); ++r)
            for (const auto& item : requests[r].m_items)
                out.emplace_back(requests[r].m_title.Buffer(), &item);
        return out;
    };
    // An ASSERT that fails in this lambda leaves the lambda, not the test, so the statements after
    // the call still run.
    auto check = [&](size_t from) {
        const std::vector<std::string> titles = {"Preferences", "File", "Edit", "Transport", "View"};
        // Demands the exact length, so an extra menu at the end fails too. For the first request
        // it is 1 + 5 = 6.
        ASSERT_EQ(from + titles.size(), m_requests.size());
        for (size_t r = 0; r < titles.size(); ++r) {
            EXPECT_EQ(titles[r], m_requests[from + r].m_title.Buffer());
            EXPECT_EQ(nullptr, m_requests[from + r].m_menu);
        }
        const auto got = flatten(m_requests, from);
        // The sizes must agree before the loop, because it uses the same index for the expected
        // table and for the items received.
        ASSERT_EQ(std::size(items), got.size());
        for (size_t i = 0; i < got.size(); ++i) {
            const Item& want = items[i];
            const VCtrl::VAppMenuRequestorItem& item = *got[i].second;
            SCOPED_TRACE(want.text);
            // The received title is a std::string, so this compares the text. The item text below
            // is a char pointer on both sides and needs the string form of the check.
            EXPECT_EQ(want.menu, got[i].first);
            EXPECT_STREQ(want.text, item.m_text.Buffer());
            EXPECT_EQ(want.key, item.m_key);
            if (want.key != -1) {
                EXPECT_EQ(want.command, item.m_commandId);
            }
            EXPECT_EQ(want.shift, item.m_shift);
            EXPECT_EQ(want.commandKey, item.m_commandKey);
            EXPECT_EQ(want.option, item.m_option);
            EXPECT_FALSE(item.m_control);
        }
    };
    check(1);
    EXPECT_EQ("Host", std::string(m_requests[0].m_title.Buffer()));
    // A second request appends the five menus again.
    AskForMenus();
    // The host's entry plus two rounds of five menus: 1 + 5 + 5 = 11. The second round therefore
    // starts at index 6.
    ASSERT_EQ(11u, m_requests.size());
    check(6);
}

// The accelerator gets its instrument from the menu request. The commands tried cover the three
// destinations: 0 and 16 go to the editor, 10 and 12 to the synth, 7 to the host.
TEST_F(Accelerator, BeforeTheMenusWereAskedForNoCommandIsCarriedOut)
{
    m_kriel = MakeOpened(false);
    ASSERT_NE(nullptr, m_kriel);
    ASSERT_EQ(nullptr, m_kriel->GetKeyboardAccelerator().GetInstrument());
    TriggerEach({0, 7, 10, 12, 16});
    EXPECT_TRUE(CommandMessages(m_editorRecorder).empty());
    EXPECT_TRUE(CommandMessages(m_synthTap).empty());
    EXPECT_EQ(0u, QuitCalls());
    // A null pointer in either call is refused.
    EXPECT_EQ(0, Host().Dispatch(effVendorSpecific, VstFourCharCode('O', 'V', 'D', 'L'),
                                 VstFourCharCode('M', 'e', 'n', 'u'), nullptr));
    // A refused request must not set the instrument either, or commands would start to run
    // although no menus were delivered.
    EXPECT_EQ(nullptr, m_kriel->GetKeyboardAccelerator().GetInstrument());
}

// Puts a plain panel up as a dialog and tries a command for each destination: 10 for the synth, 3
// and 16 for the editor, 7 for the host. The quit command is held back as well.
TEST_F(Accelerator, WhileADialogIsShownOverTheEditorNoCommandIsCarriedOut)
{
    m_kriel = MakeOpened();
    ASSERT_NE(nullptr, m_kriel);
    VObjectRef<VCtrl::CtrlPanel> dialog(new VCtrl::CtrlPanel(), true);
    {
        // The block limits the UI lock to the change of controls. It is released before the
        // commands and passes below run.
        VCtrl::CUILockScope lock;
        dialog->Init(1, SRect(100, 100, 200, 100), nullptr, nullptr);
        m_editor->AddDialogControl(dialog.Get(), false);
        ASSERT_TRUE(m_editor->IsDialogShown());
    }
    // Remembered so that the page command 16 can be shown to have had no effect, beyond the
    // absence of its message.
    const VCtrl::CtrlPanel* page = Shown();
    // Play, open a kit, quit and a page change.
    TriggerEach({10, 3, 7, 16});
    EXPECT_TRUE(CommandMessages(m_editorRecorder).empty());
    EXPECT_TRUE(CommandMessages(m_synthTap).empty());
    EXPECT_EQ(0u, QuitCalls());
    EXPECT_EQ(page, Shown());
    // Once the dialog goes, the same command runs.
    {
        VCtrl::CUILockScope lock;
        m_editor->RemoveDialogControl();
        ASSERT_FALSE(m_editor->IsDialogShown());
    }
    TriggerEach({10});
    EXPECT_FALSE(CommandMessages(m_synthTap).empty() && CommandMessages(m_editorRecorder).empty());
}

// Runs the whole command range and the numbers just outside it, -1 and 22, plus one very large
// number. Each row names the one place where something may arrive, and the other places are
// checked to be empty.
TEST_F(Accelerator, EachCommandPostsItsMessageToItsSide)
{
    m_kriel = MakeOpened();
    ASSERT_NE(nullptr, m_kriel);
    enum Side { e_none, e_editor, e_synth, e_quit };
    struct Row
    {
        int command;
        Side side;
        int type;
        // The value's kind: 0 none, 1 int (its value), 2 bool (any).
        int valueKind;
        int value;
        // File panels the editor opens for it.
        size_t panels;
    };
    const Row rows[] = {
        {-1, e_none, 0, 0, 0, 0},
        {0, e_editor, MT::e_updateOpenPrefs, 0, 0, 0},
        {1, e_editor, MT::e_updateOpenPreset, 0, 0, 1},
        {2, e_editor, MT::e_updateOpenEngine, 0, 0, 1},
        {3, e_editor, MT::e_updateOpenKit, 0, 0, 1},
        {4, e_editor, MT::e_updateSavePreset, 0, 0, 1},
        {5, e_editor, MT::e_updateSaveEngine, 0, 0, 1},
        {6, e_editor, MT::e_updateSaveKit, 0, 0, 1},
        {7, e_quit, 0, 0, 0, 0},
        {8, e_editor, MT::e_updateUndo, 0, 0, 0},
        {9, e_editor, MT::e_updateRedo, 0, 0, 0},
        {10, e_synth, MT::e_togglePlayback, 2, 0, 0},
        {11, e_synth, MT::e_toggleRecord, 2, 0, 0},
        {12, e_synth, MT::e_grabRetroRecording, 0, 0, 0},
        {13, e_synth, MT::e_toggleMetronome, 2, 0, 0},
        {14, e_synth, MT::e_toggleQuantize, 2, 0, 0},
        {15, e_editor, MT::e_updateSelectView, 1, 0, 0},
        {16, e_editor, MT::e_updateSelectView, 1, 1, 0},
        {17, e_editor, MT::e_updateSelectView, 1, 2, 0},
        {18, e_editor, MT::e_updateSelectView, 1, 3, 0},
        {19, e_editor, MT::e_updateSelectView, 1, 4, 0},
        {20, e_editor, MT::e_updateSelectView, 1, 5, 0},
        {21, e_editor, MT::e_updateSelectView, 1, 6, 0},
        {22, e_none, 0, 0, 0, 0},
        {1 << 30, e_none, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("command " + std::to_string(row.command));
        ClearRecords();
        // ClearRecords does not reset the panel list, so the row's own panels are counted from
        // here.
        const size_t panelsBefore = m_dialogs.panels.size();
        // The answers are queued before the command is sent, one for each file panel expected.
        // Cancelling keeps the row from opening or saving a file.
        for (size_t i = 0; i < row.panels; ++i)
            m_dialogs.CancelPanel();
        Trigger(row.command);
        Pass();
        Block();
        Pass();
        // The preferences command shows the options dialog; it goes again.
        EXPECT_EQ(row.command == 0, m_editor->GetDialogLayer()->GetParent() != nullptr);
        // Runs for each row, whether or not a dialog is up. Without it the dialog of command 0
        // would stay and block the commands of the following rows.
        m_editor->RemoveDialogControl();

        const std::vector<SeenMessage> editor = CommandMessages(m_editorRecorder);
        const std::vector<SeenMessage> synth = CommandMessages(m_synthTap);
        EXPECT_EQ(row.side == e_editor ? 1u : 0u, editor.size());
        EXPECT_EQ(row.side == e_synth ? 1u : 0u, synth.size());
        EXPECT_EQ(row.side == e_quit ? 1u : 0u, QuitCalls());
        EXPECT_EQ(panelsBefore + row.panels, m_dialogs.panels.size());
        // For the rows that expect nothing or a quit this picks the synth's list, which should be
        // empty, and the size check below skips the rest. That check also protects posted[0] when
        // the count was wrong.
        const std::vector<SeenMessage>& posted = row.side == e_editor ? editor : synth;
        if (posted.size() != 1)
            continue;
        const SeenMessage& seen = posted[0];
        EXPECT_EQ(row.type, seen.type);
        for (int index : seen.indices)
            EXPECT_EQ(-1, index);
        // Builds a value just to learn its type. The bool's content depends on the current
        // transport state and is left to the next test; the int of a view command is compared
        // below, for example 2 for command 17.
        const SValue want = row.valueKind == 1 ? SValue(row.value) : row.valueKind == 2 ? SValue(false) : SValue();
        EXPECT_EQ(static_cast<int>(want.Type()), seen.valueTypes[0]);
        if (row.valueKind == 1) {
            EXPECT_EQ(row.value, seen.ints[0]);
        }
        EXPECT_EQ(static_cast<int>(SValue().Type()), seen.valueTypes[1]);
        EXPECT_EQ(static_cast<int>(SValue().Type()), seen.valueTypes[2]);
    }
}

// The message carries the wanted state rather than a bare request to flip. If the metronome is
// off, the first round expects true in the message and an active switch afterwards; the second
// round expects false and brings back the starting state.
TEST_F(Accelerator, TransportCommandsAskForTheOppositeOfTheLiveState)
{
    m_kriel = MakeOpened();
    ASSERT_NE(nullptr, m_kriel);
    struct Row
    {
        int command;
        int type;
        bool (*live)(Kriel&);
    };
    const Row rows[] = {
        {10, MT::e_togglePlayback, [](Kriel& k) { return static_cast<bool>(k.GetTimeInfo()->m_bPlaying); }},
        {11, MT::e_toggleRecord, [](Kriel& k) { return static_cast<bool>(k.GetTimeInfo()->m_bRecord); }},
        {13, MT::e_toggleMetronome, PublishedMetronome},
        {14, MT::e_toggleQuantize, PublishedQuantise},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("command " + std::to_string(row.command));
        // Off then on, or on then off: each time the opposite, and the synth
        // takes it.
        for (int round = 0; round < 2; ++round) {
            // Must be read before the command, since the block below changes it.
            const bool before = row.live(*m_kriel);
            ClearRecords();
            Trigger(row.command);
            // One block is enough here, because these messages go to the synth side and are
            // handled there.
            Block();
            const std::vector<SeenMessage> seen = m_synthTap.OfType(row.type);
            ASSERT_EQ(1u, seen.size());
            EXPECT_EQ(!before, seen[0].bools[0]);
            EXPECT_EQ(!before, row.live(*m_kriel));
        }
    }
}

TEST_F(Accelerator, ViewCommandsSelectTheMainTabsPagesInTheirOrder)
{
    m_kriel = MakeOpened();
    ASSERT_NE(nullptr, m_kriel);
    TabbedPanel* tabs = m_editor->GetMainTabs();
    ASSERT_NE(nullptr, tabs);
    ASSERT_EQ(3, tabs->PanelCount());
    // Kept to check at the end that the third page is still the same object, not one built again
    // while the pages were switched.
    VCtrl::CtrlPanel* third = tabs->PanelAtIndex(2);
    ASSERT_TRUE(Shown() != nullptr && Shown()->IsKindOfClass(EditorPatternEditor::TheClass()));

    struct Row
    {
        int command;
        // The page index shown after it.
        int page;
    };
    // 18 to 21 name views the tabs do not have: the page stays.
    const Row rows[] = {{16, 1}, {18, 1}, {17, 2}, {21, 2}, {15, 0}, {19, 0}, {16, 1}};
    // The commands for views the tabs lack are tried from different pages: 18 on page 1, 21 on
    // page 2 and 19 on page 0. A fallback to one fixed page would fail at least two of them.
    for (const Row& row : rows) {
        SCOPED_TRACE("command " + std::to_string(row.command));
        Trigger(row.command);
        Pass();
        EXPECT_EQ(tabs->PanelAtIndex(row.page), Shown());
    }
    EXPECT_TRUE(tabs->PanelAtIndex(1)->IsKindOfClass(GraphEditor::TheClass()));
    EXPECT_TRUE(third->IsKindOfClass(MappingPanel::TheClass()));
    EXPECT_EQ(third, tabs->PanelAtIndex(2));
}

// The editor object exists but effEditOpen has not been sent. Editor commands given in this state
// must be dropped, not kept and replayed when the window opens, while the synth and the host are
// served at once.
TEST_F(Accelerator, BeforeTheFirstOpenOnlyTheSynthAndTheHostAreReached)
{
    Kriel* kriel = MakeWithEditor();
    m_editor = EditorOf(kriel);
    ASSERT_NE(nullptr, m_editor);
    m_kriel = kriel;
    AskForMenus();
    ClearRecords();
    // Editor-side commands, with no pass before the editor opens: none may
    // take effect when it does.
    for (int command : {0, 1, 2, 3, 4, 5, 6, 8, 9, 15, 16, 17, 18, 19, 20, 21})
        Trigger(command);
    Trigger(10);
    Trigger(7);
    // A block without a pass: it gives the synth its playback message and leaves the editor side
    // untouched until the editor is opened.
    Block();
    EXPECT_EQ(1u, m_synthTap.OfType(MT::e_togglePlayback).size());
    EXPECT_EQ(1u, QuitCalls());

    ASSERT_EQ(1, Host().Dispatch(effEditOpen, 0, 0, kAcceleratorParent));
    // If an earlier command had been queued for the editor, these passes would deliver it, and the
    // checks below would find its message, its file panel or a different page.
    Pass();
    Block();
    Pass();
    EXPECT_TRUE(CommandMessages(m_editorRecorder).empty());
    EXPECT_TRUE(m_dialogs.panels.empty());
    ASSERT_NE(nullptr, Shown());
    EXPECT_TRUE(Shown()->IsKindOfClass(EditorPatternEditor::TheClass()));

    // Once open, the same command acts.
    Trigger(16);
    Pass();
    EXPECT_TRUE(Shown()->IsKindOfClass(GraphEditor::TheClass()));
}

} // namespace

} // namespace KeyboardAcceleratorTests_
