// The pattern page's global controls on the real instrument: what the skin
// and the model make them show, the message streams of their changes as the
// synth's tap sees them, the undo of each change (every slot it changes),
// the nudges, and the template and drag-edit choices passed to the page.

#include "EditorFixture.h"
#include "TypedEditField.h"

#include "core/FixedString.h"
#include "core/Kriel.h"
#include "editor/EditorUtility.h"
#include "editor/Styles.h"
#include "effects/IUndoManager.h"
#include "effects/UndoObject.h"
#include "model/GraphEngine.h"
#include "model/StepPattern.h"
#include "model/Track.h"
#include "pattern_editor/EditorPatternEditorGlobalPanel.h"
#include "pattern_editor/InsertablePatterns.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlTextBox.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace GlobalPanelTests_ {

using brontel::test::EditorFixture;
using brontel::test::SeenMessage;

namespace {

using GlobalIndices = std::array<int, 6>;

// The page's side of the commands.
class RecordingCommandListener : public VFoundation::ICmdListener
{
public:
    // Keeps the command's number and its value as an integer, in order of arrival, so a test can
    // compare both as one pair.
    void CommandEvent(CmdEvent* event) override
    {
        commands.emplace_back(event->GetCmdID(), event->GetValue().GetValue().ValueAsInt());
    }
    std::vector<std::pair<int, int>> commands;
};

class GlobalPanel : public EditorFixture
{
protected:
    // Builds a real instrument and a panel under its own root, but sets no delegate, so that each
    // test decides when the panel meets the model. The styles are set up before the controls are
    // made.
    void SetUp() override
    {
        EditorFixture::SetUp();
        m_kriel = MakeWithEditor();
        ASSERT_NE(nullptr, m_kriel);
        Styles::InitializeStyles();
        m_root = VObjectRef<VCtrl::CtrlRootVstGui>(new VCtrl::CtrlRootVstGui(SRect(0, 0, 1135, 400)), true);
        m_panel = VObjectRef<EditorPatternEditorGlobalPanel>(new EditorPatternEditorGlobalPanel(), true);
        m_panel->Init(0, SRect(10, 100, 560, 20), m_root.Get(), nullptr);
        // The slot is read once, so Drum and Graph keep pointing at this slot for the whole test.
        m_slot = m_kriel->GetCurrentPatternOfCurrentEngineIndex();
        Settle();
        // Cleared only after settling, so that start-up messages do not enter the counts the tests
        // assert.
        m_synthTap.Clear();
    }
    void TearDown() override
    {
        EditorUtility::TakeSharedRightClickMenu(nullptr);
        // The check is needed because TearDown also runs after a SetUp that stopped at its
        // assertion, when no panel was made yet.
        if (m_panel.Get() != nullptr)
            m_panel->SetParent(nullptr);
        // Controls go before the library stops.
        m_panel = VObjectRef<EditorPatternEditorGlobalPanel>();
        m_root = VObjectRef<VCtrl::CtrlRootVstGui>();
        EditorFixture::TearDown();
    }
    void Settle()
    {
        // Block runs the synth's side and Pass the editor's. Repeating the pair lets a change
        // reach the synth, its news reach the editor, and what follows from that get through as
        // well.
        for (int i = 0; i < 3; ++i) {
            Block();
            Pass();
        }
    }
    StepPattern& Drum(int engine) { return *m_kriel->GetEngine(engine)->GetPattern(m_slot); }
    StepPattern& Graph(int graph) { return *m_kriel->GetGraphEngine(graph)->GetPattern(m_slot); }
    // Stands in for the event a control sends after a change by the user. The control's value must
    // be set beforehand, as the event carries only its source and the modifiers.
    void Changed(VCtrl::Ctrl* control, int modifiers = 0)
    {
        m_panel->ControlEvent(VCtrl::CtrlEvent::DefaultCtrlEvent(control, VCtrl::CtrlEvent::kCtrlValCh, modifiers));
    }
    void ChooseStepLength(const char* title)
    {
        VCtrl::CtrlComboBox* combo = m_panel->GetStepLengthCombo();
        // Choosing by title keeps the callers independent of the item order. Setting the selection
        // is not relied on to notify the panel, so Changed follows.
        combo->SetCurrentSelection(combo->GetIndexOfItemWithTitle(title));
        Changed(combo);
    }
    IUndoManager* Undo() { return m_kriel->GetUndoManager(); }

    Kriel* m_kriel = nullptr;
    int m_slot = 0;
    VObjectRef<VCtrl::CtrlRootVstGui> m_root;
    VObjectRef<EditorPatternEditorGlobalPanel> m_panel;
};

TEST_F(GlobalPanel, TheSkinFillsTheControlsBeforeADelegateComes)
{
    // SetUp gave the panel no delegate, so what is checked here comes from the panel's own loading
    // and not from a pattern.
    EditorPatternEditorGlobalPanel& p = *m_panel;
    ASSERT_NE(nullptr, p.GetNameBox());
    EXPECT_STREQ("Empty Pattern", p.GetNameBox()->GetText().Buffer());
    ASSERT_NE(nullptr, p.GetRestartButton());
    ASSERT_NE(nullptr, p.GetGateButton());
    EXPECT_FALSE(p.GetRestartButton()->BoolValue());
    EXPECT_FALSE(p.GetGateButton()->BoolValue());
    for (VCtrl::Ctrl* c : {static_cast<VCtrl::Ctrl*>(p.GetInsertButton()), static_cast<VCtrl::Ctrl*>(p.GetNudgeBackButton()),
                           static_cast<VCtrl::Ctrl*>(p.GetNudgeNextButton())})
        ASSERT_NE(nullptr, c);
    VCtrl::CtrlComboBox* steps = p.GetStepLengthCombo();
    ASSERT_NE(nullptr, steps);
    // The position in this list is also the resolution number: "1/8T" is at index 7, the value the
    // undo test expects in the message.
    const char* kNames[] = {"1", "1T", "1/2", "1/2T", "1/4", "1/4T", "1/8", "1/8T", "1/16", "1/16T", "1/32", "1/32T",
                            "1/64", "1/64T"};
    ASSERT_EQ(14, steps->GetItemCount());
    for (int i = 0; i < 14; ++i)
        EXPECT_STREQ(kNames[i], steps->GetTitleOfItemAtIndex(i)) << i;
    EXPECT_STREQ("1/16", steps->GetTitleOfSelectedItem());
    EXPECT_EQ(800, steps->GetNumLines());
    VCtrl::CtrlComboBox* drag = p.GetDragEditCombo();
    ASSERT_NE(nullptr, drag);
    ASSERT_EQ(3, drag->GetItemCount());
    EXPECT_STREQ("Velocity", drag->GetTitleOfItemAtIndex(0));
    EXPECT_STREQ("Repeats", drag->GetTitleOfItemAtIndex(1));
    EXPECT_STREQ("Probability", drag->GetTitleOfItemAtIndex(2));
    EXPECT_STREQ("Velocity", drag->GetTitleOfSelectedItem());
    p.SetDraggingChangeItem(Step::e_probability);
    EXPECT_STREQ("Probability", drag->GetTitleOfSelectedItem());
}

TEST_F(GlobalPanel, TheControlsShowTheCurrentPatternAndALockDisablesThem)
{
    // Set before the delegate, so the panel has to fetch these values itself when it is connected.
    Drum(0).SetNameOfPattern(FixedString("Groove"));
    Drum(0).SetResolution(StepPattern::GetResolutionForName(VString("1/8T")));
    m_panel->SetDelegate(m_kriel);
    EXPECT_STREQ("Groove", m_panel->GetNameBox()->GetText().Buffer());
    EXPECT_STREQ("1/8T", m_panel->GetStepLengthCombo()->GetTitleOfSelectedItem());
    const struct
    {
        int mode;
        bool restart;
        bool gate;
    } kModes[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
    // The two buttons act as two bits of the mode: restart adds 1 and gate adds 2, so mode 3 shows
    // both as on.
    for (const auto& m : kModes) {
        Drum(0).SetSyncMode(m.mode);
        // Changing the model directly tells the panel nothing; this message makes it read the
        // pattern again.
        m_kriel->GetMessagePort()->PostMessageToEditor(MessageType::e_updatePattern, -1, -1, -1, -1, -1, -1);
        Pass();
        EXPECT_EQ(m.restart, m_panel->GetRestartButton()->BoolValue()) << m.mode;
        EXPECT_EQ(m.gate, m_panel->GetGateButton()->BoolValue()) << m.mode;
    }
    // Showing a value must not count as changing it, or each refresh would send an edit back to
    // the synth.
    EXPECT_TRUE(m_synthTap.Seen().empty());

    // This message toggles: sent a second time below, it lifts the lock again. The locked state is
    // shown through a direct DoUpdate, the unlocked one through the message for a changed pattern,
    // so both ways of refreshing are covered.
    Send(m_kriel, MessageType::e_lockPattern, -2, m_slot);
    Block();
    m_panel->DoUpdate();
    VCtrl::Ctrl* lockable[] = {m_panel->GetNameBox(), m_panel->GetStepLengthCombo(), m_panel->GetRestartButton(),
                               m_panel->GetGateButton(), m_panel->GetInsertButton(), m_panel->GetNudgeBackButton(),
                               m_panel->GetNudgeNextButton()};
    for (VCtrl::Ctrl* c : lockable)
        EXPECT_FALSE(c->IsEnabled()) << c->GetName().Buffer();
    // What a drag edits is a choice for the editor and does not change the pattern, so the lock
    // leaves this combo usable.
    EXPECT_TRUE(m_panel->GetDragEditCombo()->IsEnabled());
    Send(m_kriel, MessageType::e_lockPattern, -2, m_slot);
    Block();
    m_kriel->GetMessagePort()->PostMessageToEditor(MessageType::e_updateSelectedPatternChanged, 0, -1, -1, m_slot, -1,
                                                   -1);
    Pass();
    for (VCtrl::Ctrl* c : lockable)
        EXPECT_TRUE(c->IsEnabled()) << c->GetName().Buffer();
}

TEST_F(GlobalPanel, StepLengthAndSyncModeUndoBringBackEveryEnginesOwnValue)
{
    m_panel->SetDelegate(m_kriel);
    // Engines loaded one at a time carry their own values.
    Drum(0).SetResolution(StepPattern::GetResolutionForName(VString("1/16")));
    Drum(5).SetResolution(StepPattern::GetResolutionForName(VString("1/4")));
    ChooseStepLength("1/8T");
    EXPECT_STREQ("Change step length", Undo()->GetUndoDescription(0).Buffer());
    Block();
    // A single message has to change all the engines, which its -2 indices ask for; engine 5 is
    // checked although engine 0 is the current one.
    ASSERT_EQ(1u, m_synthTap.OfType(MessageType::e_setPatternStepLength).size());
    const SeenMessage length = m_synthTap.OfType(MessageType::e_setPatternStepLength)[0];
    EXPECT_EQ((GlobalIndices{{-2, -2, -1, -2, -1, -1}}), length.indices);
    EXPECT_EQ(7, length.ints[0]);
    EXPECT_EQ(7, Drum(5).GetResolution());
    Undo()->DoUndo();
    Settle();
    // Compared by name, since the two engines must return to different values.
    EXPECT_STREQ("1/16", StepPattern::GetNameOfResolution(static_cast<StepPattern::EPatternResolution>(Drum(0).GetResolution())));
    EXPECT_STREQ("1/4", StepPattern::GetNameOfResolution(static_cast<StepPattern::EPatternResolution>(Drum(5).GetResolution())));
    Undo()->DoRedo();
    Settle();
    EXPECT_EQ(7, Drum(0).GetResolution());
    EXPECT_EQ(7, Drum(5).GetResolution());

    // Gate on, restart off: mode 2; undo brings back each engine's mode.
    Drum(3).SetSyncMode(StepPattern::e_syncSlaveRestart);
    Graph(1).SetSyncMode(StepPattern::e_syncGateRestart);
    m_synthTap.Clear();
    // A real press and release is used instead of Changed, so that the button turns its own value
    // over before the panel reads it.
    m_panel->GetGateButton()->OnMouseLButtonDown(SPoint(2, 2), 0);
    m_panel->GetGateButton()->OnMouseLButtonUp(SPoint(2, 2), 0);
    EXPECT_STREQ("Change sync mode", Undo()->GetUndoDescription(0).Buffer());
    Block();
    ASSERT_EQ(1u, m_synthTap.OfType(MessageType::e_setPatternSyncMode).size());
    const SeenMessage sync = m_synthTap.OfType(MessageType::e_setPatternSyncMode)[0];
    EXPECT_EQ((GlobalIndices{{-2, -2, -1, -2, -1, -1}}), sync.indices);
    EXPECT_EQ(2, sync.ints[0]);
    EXPECT_EQ(2, Graph(1).GetSyncMode());
    Undo()->DoUndo();
    Settle();
    EXPECT_EQ(StepPattern::e_syncSlave, Drum(0).GetSyncMode());
    EXPECT_EQ(StepPattern::e_syncSlaveRestart, Drum(3).GetSyncMode());
    EXPECT_EQ(StepPattern::e_syncGateRestart, Graph(1).GetSyncMode());
    Undo()->DoRedo();
    Settle();
    EXPECT_EQ(2, Drum(3).GetSyncMode());
    EXPECT_EQ(2, Graph(1).GetSyncMode());
}

TEST_F(GlobalPanel, NamesChangeWithUndoAndARenameRequestNamesItsOwnPattern)
{
    m_panel->SetDelegate(m_kriel);
    // The name is set in the model after the delegate, so undo must take the old name from the
    // pattern and not from the box's earlier text.
    Drum(0).SetNameOfPattern(FixedString("Before"));
    m_panel->GetNameBox()->SetText("After");
    Changed(m_panel->GetNameBox());
    EXPECT_STREQ("Change pattern name", Undo()->GetUndoDescription(0).Buffer());
    Block();
    ASSERT_EQ(1u, m_synthTap.OfType(MessageType::e_setPatternName).size());
    const SeenMessage name = m_synthTap.OfType(MessageType::e_setPatternName)[0];
    // The slot the box shows, by its own numbers.
    EXPECT_EQ((GlobalIndices{{0, -1, -1, m_slot, -1, -1}}), name.indices);
    // The name travels as an object, unlike the step length and sync mode, which are integers.
    EXPECT_EQ(static_cast<int>(SValue::e_object), name.valueTypes[0]);
    EXPECT_STREQ("After", Drum(0).GetNameOfPattern().GetString());
    Settle();
    Undo()->DoUndo();
    Settle();
    EXPECT_STREQ("Before", Drum(0).GetNameOfPattern().GetString());
    Undo()->DoRedo();
    Settle();
    EXPECT_STREQ("After", Drum(0).GetNameOfPattern().GetString());

    // Neither engine 2 nor slot 5 is what the box shows, so the rename below succeeds only if the
    // panel uses the indices in the request.
    m_kriel->GetEngine(2)->GetPattern(5)->SetNameOfPattern(FixedString("Five"));
    m_synthTap.Clear();
    VObjectRef<FixedString> wanted(new FixedString("Renamed"), true);
    // The request goes to the editor's side, where the panel turns it into an undo step and a
    // message to the synth, as for a name typed into its own box.
    m_kriel->GetMessagePort()->PostMessageToEditor(MessageType::e_sendPatternNameChange, 2, -1, -1, 5, -1, -1,
                                                   SValue(wanted.Get()));
    Pass();
    EXPECT_STREQ("Change pattern name", Undo()->GetUndoDescription(0).Buffer());
    Block();
    EXPECT_STREQ("Renamed", m_kriel->GetEngine(2)->GetPattern(5)->GetNameOfPattern().GetString());
    // The pattern shown in the box must keep its name.
    EXPECT_STREQ("After", Drum(0).GetNameOfPattern().GetString());
    ASSERT_EQ(1u, m_synthTap.OfType(MessageType::e_setPatternName).size());
    EXPECT_EQ((GlobalIndices{{2, -1, -1, 5, -1, -1}}), m_synthTap.OfType(MessageType::e_setPatternName)[0].indices);
}

// A rename typed into the box, left by a click on another drum's row instead
// of Return: the name goes to the slot the edit began on, whether the field's
// focus loss comes before the editor hears of the new drum or after, and the
// box then shows the new drum's slot.
TEST_F(GlobalPanel, ARenameLeftByChoosingAnotherDrumNamesTheSlotItBeganOn)
{
    // The factory is static, so the earlier one is kept and put back at the end. The replacement
    // field takes its text from Typed() and needs no real keyboard.
    const VCtrl::CtrlPopupEditBox::FieldFactory previous =
        VCtrl::CtrlPopupEditBox::SetFieldFactory(&ctrltest::TypedEditField::Make);
    m_panel->SetDelegate(m_kriel);
    VCtrl::CtrlTextBox* box = m_panel->GetNameBox();
    for (const bool focusLostFirst : {true, false}) {
        SCOPED_TRACE(focusLostFirst ? "focus lost before the update" : "update before the focus loss");
        // The names are set again in each round, because the first round leaves drum 1 with the
        // typed name.
        Drum(0).SetNameOfPattern(FixedString("Kick groove"));
        Drum(1).SetNameOfPattern(FixedString("Snare groove"));
        Send(m_kriel, MessageType::e_selectEngine, 1);
        Settle();
        ASSERT_EQ(1, m_kriel->GetCurrentEngineIndex());
        EXPECT_STREQ("Snare groove", box->GetText().Buffer());

        ASSERT_TRUE(box->StartEdit());
        ctrltest::TypedEditField::Typed() = "Outro";
        // The click on the KICK row's name.
        Send(m_kriel, MessageType::e_selectEngine, 0);
        // Only the synth's side runs here: it has taken the new drum, while the editor has not yet
        // heard of it. Losing the focus now gives the first order of events; leaving it until
        // after Pass gives the second.
        Block();
        if (focusLostFirst && VCtrl::CtrlTextBox::ms_pPopupEditBox != nullptr)
            VCtrl::CtrlTextBox::ms_pPopupEditBox->LooseFocus(true);
        Pass();
        // The popup is tested for null because the edit may already have ended, either above or
        // during the pass.
        if (VCtrl::CtrlTextBox::ms_pPopupEditBox != nullptr)
            VCtrl::CtrlTextBox::ms_pPopupEditBox->LooseFocus(true);
        Settle();
        EXPECT_FALSE(box->IsEditing());
        // If the name followed the current drum and not the slot where the edit began, "Outro"
        // would land on drum 0.
        EXPECT_STREQ("Kick groove", Drum(0).GetNameOfPattern().GetString());
        EXPECT_STREQ("Outro", Drum(1).GetNameOfPattern().GetString());
        EXPECT_STREQ("Kick groove", box->GetText().Buffer());
        EXPECT_STREQ("Change pattern name", Undo()->GetUndoDescription(0).Buffer());
    }
    VCtrl::CtrlPopupEditBox::SetFieldFactory(previous);
}

// The box follows the current drum, its slot and renames made elsewhere.
TEST_F(GlobalPanel, TheNameBoxFollowsTheCurrentDrumSlotAndName)
{
    m_panel->SetDelegate(m_kriel);
    VCtrl::CtrlTextBox* box = m_panel->GetNameBox();
    for (int e = 0; e < 3; ++e)
        m_kriel->GetEngine(e)->GetPattern(m_slot)->SetNameOfPattern(FixedString(("Drum " + std::to_string(e)).c_str()));
    // The order begins away from drum 0, so each choice is a real change, and it ends on drum 1,
    // which is renamed next.
    for (int e : {2, 0, 1}) {
        Send(m_kriel, MessageType::e_selectEngine, e);
        Settle();
        EXPECT_EQ("Drum " + std::to_string(e), box->GetText().Buffer());
    }
    VObjectRef<FixedString> name(new FixedString("Elsewhere"), true);
    // Sent straight to the synth without touching the box, so the new text can only come from the
    // update that returns to the editor.
    Send(m_kriel, MessageType::e_setPatternName, 1, m_slot, SValue(name.Get()));
    Settle();
    EXPECT_STREQ("Elsewhere", box->GetText().Buffer());
}

TEST_F(GlobalPanel, NudgesNameTheRealEngineAndSlotAndTheirScope)
{
    m_panel->SetDelegate(m_kriel);
    // Engine 4 is made current so that the indices below cannot match by being a default of 0.
    Send(m_kriel, MessageType::e_selectEngine, 4);
    Block();
    const struct
    {
        bool forward;
        bool alt;
        bool selected;
        int type;
        const char* description;
    } kNudges[] = {
        {true, true, true, MessageType::e_nudgeTrackForward, "Nudged selected track"},
        {false, true, false, MessageType::e_nudgeTrackBackwards, "Nudged selected track"},
        {true, false, true, MessageType::e_nudgeSelectedForward, "Nudged selected steps"},
        {false, false, true, MessageType::e_nudgeSelectedBackwards, "Nudged selected steps"},
        {true, false, false, MessageType::e_nudgePatternForward, "Nudged pattern"},
        {false, false, false, MessageType::e_nudgePatternBackwards, "Nudged pattern"},
    };
    for (const auto& n : kNudges) {
        // One selected step, in an engine other than the current one.
        for (int e = 0; e < 8; ++e)
            Drum(e).ClearEditorSelections();
        if (n.selected) {
            Drum(6).GetMutableTrack(0)->GetMutablePointerToStep(2)->SetStepOn();
            Drum(6).SetStepSelectionState(2, 0, true);
        }
        m_synthTap.Clear();
        // The modifier value 4 is what the panel reads as the alt key.
        Changed(n.forward ? m_panel->GetNudgeNextButton() : m_panel->GetNudgeBackButton(), n.alt ? 4 : 0);
        EXPECT_STREQ(n.description, Undo()->GetUndoDescription(0).Buffer()) << n.type;
        Block();
        ASSERT_EQ(1u, m_synthTap.OfType(n.type).size()) << n.type;
        const SeenMessage m = m_synthTap.OfType(n.type)[0];
        // The message names the current engine 4 even when the selected step is in engine 6.
        EXPECT_EQ((GlobalIndices{{4, -1, -1, m_slot, -1, -1}}), m.indices) << n.type;
        EXPECT_EQ((std::array<int, 3>{{SValue::e_int, SValue::e_int, SValue::e_int}}), m.valueTypes);
    }
}

TEST_F(GlobalPanel, TemplateAndDragEditChoicesGoToTheCommandListener)
{
    m_panel->SetDelegate(m_kriel);
    RecordingCommandListener page;
    // Nothing without a listener.
    m_panel->GetDragEditCombo()->SetCurrentSelection(2);
    Changed(m_panel->GetDragEditCombo());
    // A menu item's event is given to the panel directly, to show that it too is dropped while no
    // listener is set.
    CmdEvent early(0, SValue(1), m_panel.Get());
    m_panel->CommandEvent(&early);
    EXPECT_TRUE(page.commands.empty());

    m_panel->SetCommandListener(&page);
    Changed(m_panel->GetDragEditCombo());
    ASSERT_EQ(1u, page.commands.size());
    // Command 4 carries the drag-edit choice, and its value 2 is the third item, "Probability".
    EXPECT_EQ(std::make_pair(4, 2), page.commands[0]);

    // The insert menu: one item per template, its thumbnail and no text.
    InsertablePattern rhythm;
    for (bool on : {true, false, true})
        rhythm.GetElements().Append(on);
    // The menu under the button: a short list of templates in place of the
    // factory ones, whose long menu is moved up to fit the window.
    std::vector<InsertablePattern> factory;
    for (int i = 0; i < InsertablePatterns::GetNumberOfInsertablePatterns(); ++i)
        factory.push_back((*InsertablePatterns::ms_insertablePatterns)[i]);
    InsertablePatterns::ms_insertablePatterns->SetCount(0);
    InsertablePatterns::ms_insertablePatterns->Append(rhythm);
    const int count = InsertablePatterns::GetNumberOfInsertablePatterns();
    // Pressing the button fills the shared right-click menu and places it in the window, so the
    // menu is then read through Styles and not through the panel.
    Changed(m_panel->GetInsertButton());
    VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
    ASSERT_NE(nullptr, menu->GetParent());
    EXPECT_FALSE(menu->IsFreeStanding());
    ASSERT_EQ(count, menu->Count());
    for (int i = 0; i < count; ++i) {
        VCtrl::CtrlOptionMenuItem* item = menu->GetItemAtIndex(i);
        EXPECT_STREQ("", item->GetText().Buffer());
        EXPECT_NE(nullptr, item->GetIcon()) << i;
        // The value each item sends is its index in the template list, which is how the page
        // learns the chosen template.
        EXPECT_EQ(i, item->GetClickEvent().GetValue().GetValue().ValueAsInt());
    }
    const SRect button = m_panel->GetInsertButton()->AbsRect();
    // The menu's top left corner meets the button's bottom left one: x is the same and y lies one
    // button height lower.
    EXPECT_EQ(button.m_origin.m_x, menu->GetRect().m_origin.m_x);
    EXPECT_EQ(button.m_origin.m_y + button.m_size.m_height, menu->GetRect().m_origin.m_y);
    // Fired before the factory entries return, while the menu's items still match the list.
    menu->GetItemAtIndex(count - 1)->FireEvent();
    InsertablePatterns::ms_insertablePatterns->SetCount(0);
    for (const InsertablePattern& pattern : factory)
        InsertablePatterns::ms_insertablePatterns->Append(pattern);
    ASSERT_EQ(2u, page.commands.size());
    // Command 0 carries the template's index; with one template in the list that index is 0.
    EXPECT_EQ(std::make_pair(0, count - 1), page.commands[1]);
}

} // namespace

} // namespace GlobalPanelTests_
