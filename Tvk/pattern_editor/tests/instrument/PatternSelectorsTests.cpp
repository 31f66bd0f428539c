// The pattern keys on the real instrument: each key's style, tool tip and
// gated play; the panel's states over the model, its clicks, its menu and
// the message streams of its commands as the synth's tap sees them; and
// undo of every command, which must bring back every slot it changed.

#include "PatternSelectorsFixture.h"
#include "RecordingGraphicsContext.h"
#include "ScriptedDialogs.h"

#include "effects/Clipboard.h"
#include "model/Step.h"

#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/ICtrlToolTipProvider.h"

#include "VMusic/VMIDI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace PatternSelectorsTests_ {

using brontel::test::PatternSelectorsFixture;
using brontel::test::SeenMessage;

namespace {

using Indices = std::array<int, 6>;

// Adds key presses and sync mode changes to the fixture. Press and Release call the key's mouse
// handlers directly, so the key reacts at once, while the messages it posts are looked for on the
// synth's tap after the test has run a Block.
class PatternKeys : public PatternSelectorsFixture
{
protected:
    void Press(int slot) { Key(slot).OnMouseLButtonDown(SPoint(3, 3), 0); }
    void Release(int slot) { Key(slot).OnMouseLButtonUp(SPoint(3, 3), 0); }
    // The mode travels to the synth as a message, so the Block has to run before the caller
    // presses the key. That message also passes the tap, which is why the tests clear the tap
    // after this call when they count messages.
    void SetSyncMode(int slot, int mode)
    {
        Send(m_kriel, MessageType::e_setPatternSyncMode, -2, slot, SValue(mode));
        Block();
    }
    std::vector<int> States()
    {
        std::vector<int> states;
        for (int i = 0; i < PatternSelectors::kNumberOfKeys; ++i)
            states.push_back(Key(i).GetSelectorState());
        return states;
    }
};

// Walks a key through the four states and compares its style with the one registered under the
// matching name. The table ends on the not allocated state, the one a new key starts in, so
// returning to it from another style is covered too.
TEST_F(PatternKeys, AKeyTakesTheStyleOfItsStateAndNoneWhenTheSheetLacksIt)
{
    VObjectRef<PatternSelector> key(new PatternSelector(), true);
    EXPECT_EQ(PatternSelector::e_notAllocated, key->GetSelectorState());
    ASSERT_NE(nullptr, key->GetStyle());
    EXPECT_EQ(VCtrl::CtrlStyle::FindStyleWithName("SelectorStyleNotAllocated"), key->GetStyle());
    const struct
    {
        PatternSelector::ESelectorState state;
        const char* style;
    } kStates[] = {{PatternSelector::e_allocated, "SelectorStyleAllocated"},
                   {PatternSelector::e_editing, "SelectorStyleEditing"},
                   {PatternSelector::e_selected, "SelectorStyleSelected"},
                   {PatternSelector::e_notAllocated, "SelectorStyleNotAllocated"}};
    for (const auto& s : kStates) {
        key->SetSelectorState(s.state);
        EXPECT_EQ(s.state, key->GetSelectorState());
        EXPECT_NE(nullptr, key->GetStyle()) << s.style;
        EXPECT_EQ(VCtrl::CtrlStyle::FindStyleWithName(s.style), key->GetStyle()) << s.style;
    }

    // A sheet without the editing style: that state drops the previous style.
    VObjectRef<VCtrl::CtrlStyle> editing(VCtrl::CtrlStyle::FindStyleWithName("SelectorStyleEditing"));
    // Without this check the null style expected at the end would prove nothing, since a sheet
    // that never had the style would give the same result.
    ASSERT_NE(nullptr, editing.Get());
    // The styles are registered globally, so the gap is kept as short as possible: the style goes
    // out, one key is built, and the style comes back before any expectation runs. The local
    // reference holds the style object meanwhile.
    VCtrl::CtrlStyle::UnregisterStyle(editing.Get());
    VObjectRef<PatternSelector> bare(new PatternSelector(), true);
    VCtrl::CtrlStyle::RegisterStyle(editing.Get());
    // The key first takes a style it does have, so the null that follows shows the old style being
    // dropped. The editing style is registered again by now and the key still lacks it, which
    // means a key looks up its styles when it is built, not when its state changes.
    bare->SetSelectorState(PatternSelector::e_allocated);
    EXPECT_NE(nullptr, bare->GetStyle());
    bare->SetSelectorState(PatternSelector::e_editing);
    EXPECT_EQ(nullptr, bare->GetStyle());
}

TEST_F(PatternKeys, TheToolTipNamesTheSlotsStepsResolutionAndNote)
{
    const int sixteenth = StepPattern::GetResolutionForName(VString("1/16"));
    // The first and last of the 24 slots with the MIDI note each must show. The note is the slot
    // plus 12, so slot 0 gives 12 and slot 23 gives 35.
    const struct
    {
        int slot;
        int note;
    } kKeys[] = {{0, 12}, {23, 35}};
    for (const auto& k : kKeys) {
        // Step count and resolution reach the pattern as messages, so the Block below must run
        // before the tool tip is read from the model.
        Send(m_kriel, MessageType::e_setPatternStepCount, -2, k.slot, SValue(16));
        Send(m_kriel, MessageType::e_setPatternStepLength, -2, k.slot, SValue(sixteenth));
        Block();
        char keyName[32] = {};
        // The expected key name comes from the same library converter, so the test does not fix an
        // octave convention of its own.
        VMIDIConvert::IntToKeyName(k.note, keyName, sizeof keyName);
        const std::string expected = std::string(Drum(0, k.slot).GetNameOfPattern().GetString()) +
                                     " | Steps: 16 | Res: 1/16 | MIDI: " + keyName +
                                     " (Note: " + std::to_string(k.note) + ")";
        VString text;
        // The placement starts with recognisable numbers; the x of 1 must still be there
        // afterwards, as the provider fills in the text and leaves that origin as it was.
        SRect placement(1, 2, 3, 4);
        VCtrl::CToolTipProviderRequest request(&Key(k.slot), SPoint(2, 2), 0, 7);
        ASSERT_EQ(&Key(k.slot), Key(k.slot).GetToolTipProvider());
        Key(k.slot).GetToolTipProvider()->GetToolTipText(request, text, placement);
        EXPECT_EQ(expected, text.Buffer());
        EXPECT_EQ(1, placement.m_origin.m_x);
    }
}

// Checks the order as well as the messages: after the press and one block there is a start but no
// stop, and the stop appears after the release. In the index lists the first place holds the
// engine and the fourth the slot, here engine 0 and slot 5.
TEST_F(PatternKeys, AGateKeyStartsItsPatternAtThePressAndStopsItAtTheRelease)
{
    SetSyncMode(5, StepPattern::e_syncGate);
    m_synthTap.Clear();
    Press(5);
    Block();
    EXPECT_EQ(1u, SeenOf(MessageType::e_selectPattern).size());
    ASSERT_EQ(1u, SeenOf(MessageType::e_startPattern).size());
    const SeenMessage start = SeenOf(MessageType::e_startPattern)[0];
    EXPECT_EQ((Indices{{0, -1, -1, 5, -1, -1}}), start.indices);
    EXPECT_EQ(static_cast<int>(SValue::e_bool), start.valueTypes[0]);
    EXPECT_FALSE(start.bools[0]);
    EXPECT_EQ(static_cast<int>(SValue::e_double), start.valueTypes[1]);
    EXPECT_FLOAT_EQ(-999.0f, start.values[1]);
    EXPECT_TRUE(SeenOf(MessageType::e_stopPattern).empty());
    Release(5);
    Block();
    ASSERT_EQ(1u, SeenOf(MessageType::e_stopPattern).size());
    const SeenMessage stop = SeenOf(MessageType::e_stopPattern)[0];
    EXPECT_EQ((Indices{{0, -1, -1, 5, -1, -1}}), stop.indices);
    EXPECT_EQ(static_cast<int>(SValue::e_bool), stop.valueTypes[0]);

    // Gate restart does the same; the slave modes neither.
    const struct
    {
        int mode;
        size_t posts;
    } kModes[] = {{StepPattern::e_syncGateRestart, 1}, {StepPattern::e_syncSlave, 0}, {StepPattern::e_syncSlaveRestart, 0}};
    // The press and the release fall into the same block here, so this also shows that a short tap
    // of the key still posts both its start and its stop. The same count, 1 or 0, is expected of
    // both messages.
    for (const auto& m : kModes) {
        SetSyncMode(6, m.mode);
        m_synthTap.Clear();
        Press(6);
        Release(6);
        Block();
        EXPECT_EQ(m.posts, SeenOf(MessageType::e_startPattern).size()) << m.mode;
        EXPECT_EQ(m.posts, SeenOf(MessageType::e_stopPattern).size()) << m.mode;
    }
}

// Measures the sound instead of the messages. The setup leaves slot 5 selected, gated and silent
// with the transport running, so what is heard in a test comes from pressing its key.
class GatedPlay : public PatternKeys
{
protected:
    // The tests listen over four of these at a time, 22048 frames. Any four steps in a row hold
    // two of the even ones that carry hits, so a held key is heard wherever in the pattern the
    // window begins.
    static constexpr int kStepFrames = 5512;
    // Slot 5 holds kick hits on every other step, in gate mode, and is the
    // current slot before the transport starts (which closes its gate).
    void SetUp() override
    {
        PatternKeys::SetUp();
        // The clear is a message and the hits below are written straight into the model, so the
        // Block between them is needed: a clear carried out later would wipe the hits again.
        Send(m_kriel, MessageType::e_clearPattern, -2, 5);
        Block();
        for (int g = 0; g < kGraphs; ++g)
            for (int i = 0; i < 32; ++i)
                StepOf(Graph(g, 5), i).SetGraphStatus(Step::e_velocity, 0.0f);
        for (int i = 0; i < 16; i += 2) {
            StepOf(Drum(0, 5), i).SetStepOn();
            StepOf(Drum(0, 5), i).SetGraphStatus(Step::e_velocity, 1.0f);
        }
        SetSyncMode(5, StepPattern::e_syncGate);
        // The selection gets a block of its own before the host starts playing, so slot 5 is
        // already current when the transport begins.
        m_panel->DoSendPatternChangeMessage(5);
        Block();
        SetHostPlaying(true);
        Block();
    }
    // Runs the frames first and reads the level after them, so each call also moves playback on by
    // that many frames. Two calls in a row listen to different stretches of the pattern.
    double Loudness(int frames)
    {
        Block(frames);
        return Rms(0);
    }
};

// The limits lie a factor of 100 apart, below 1e-5 for silence and above 1e-3 for sound, so a
// faint remainder cannot pass for a playing pattern.
TEST_F(GatedPlay, TheSlotPlaysOnlyWhileItsKeyIsHeld)
{
    EXPECT_LT(Loudness(4 * kStepFrames), 1e-5) << "before the press";
    Press(5);
    EXPECT_GT(Loudness(4 * kStepFrames), 1e-3) << "held";
    Release(5);
    // This stretch is rendered but not measured: a hit that began while the key was held may still
    // be ringing, and it gets four steps to die away before silence is expected.
    Block(4 * kStepFrames);
    EXPECT_LT(Loudness(4 * kStepFrames), 1e-5) << "after the release";
}

// The press starts slot 5 of engine 0, and engine 1 becomes current before the release. The
// release has to go by what the press started: going by the current engine it would find a slave
// mode, which posts no stop, and the pattern in engine 0 would play on.
TEST_F(GatedPlay, TheReleaseStopsWhatThePressStartedWhenTheCurrentEngineChanged)
{
    // Engine 1's slot 5 is in slave mode (as a drum loaded on its own may be).
    Drum(1, 5).SetSyncMode(StepPattern::e_syncSlave);
    Press(5);
    EXPECT_GT(Loudness(4 * kStepFrames), 1e-3) << "held";
    Send(m_kriel, MessageType::e_selectEngine, 1);
    Block();
    // The rest of the test means nothing unless the engine really changed, so it stops here if the
    // selection was not carried out.
    ASSERT_EQ(1, m_kriel->GetCurrentEngineIndex());
    m_synthTap.Clear();
    Release(5);
    Block(4 * kStepFrames);
    ASSERT_EQ(1u, SeenOf(MessageType::e_stopPattern).size());
    EXPECT_EQ((Indices{{0, -1, -1, 5, -1, -1}}), SeenOf(MessageType::e_stopPattern)[0].indices);
    EXPECT_LT(Loudness(4 * kStepFrames), 1e-5) << "after the release";
}

TEST_F(PatternKeys, KeyStatesFollowTheModel)
{
    // Slots 6 and 7 must start out empty. The message clears the drum patterns and the loop zeroes
    // the graph velocities, because a single graph value is enough to make a slot count as
    // allocated.
    for (int slot : {6, 7}) {
        Send(m_kriel, MessageType::e_clearPattern, -2, slot);
        for (int g = 0; g < kGraphs; ++g)
            for (int i = 0; i < 32; ++i)
                StepOf(Graph(g, slot), i).SetGraphStatus(Step::e_velocity, 0.0f);
    }
    Block();
    StepOf(Graph(2, 6), 3).SetGraphStatus(Step::e_velocity, 0.5f);
    m_panel->DoSendPatternChangeMessage(2);
    Settle();
    // The graph value above was written directly into the model, which tells the panel nothing, so
    // the styles are refreshed by hand.
    m_panel->UpdateStyles();
    EXPECT_EQ(PatternSelector::e_allocated, Key(6).GetSelectorState()) << "a graph value in one graph engine";
    EXPECT_EQ(PatternSelector::e_notAllocated, Key(7).GetSelectorState());
    EXPECT_EQ(PatternSelector::e_editing, Key(2).GetSelectorState());

    // The slot whose menu is open wins over the others.
    m_panel->DoShowRightClickMenu(5, SPoint(2, 2));
    EXPECT_EQ(PatternSelector::e_selected, Key(5).GetSelectorState());
    EXPECT_EQ(PatternSelector::e_editing, Key(2).GetSelectorState());
    // Slot 2 is the current slot as well, so this is the case where both states apply to one key:
    // selected wins over editing.
    m_panel->DoShowRightClickMenu(2, SPoint(2, 2));
    EXPECT_EQ(PatternSelector::e_selected, Key(2).GetSelectorState());
    CmdEvent beyond(11, SValue(2), m_panel.Get());
    // The command ends the open menu's hold on slot 2. The source goes back to -1 and the key
    // falls back to editing, as its slot is still the current one.
    m_panel->CommandEvent(&beyond);
    EXPECT_EQ(-1, m_panel->GetMenuSourcePattern());
    EXPECT_EQ(PatternSelector::e_editing, Key(2).GetSelectorState());

    // A step in slot 7 restyles on the synth's report.
    StepOf(Drum(3, 7), 0).SetStepOn();
    // Writing the step alone does not restyle the key. It keeps its old state until the report
    // posted below is delivered to the editor by the Pass.
    EXPECT_EQ(PatternSelector::e_notAllocated, Key(7).GetSelectorState());
    m_kriel->GetMessagePort()->PostMessageToEditor(MessageType::e_updatePatternStates, -1, -1, -1, -1, -1, -1);
    Pass();
    EXPECT_EQ(PatternSelector::e_allocated, Key(7).GetSelectorState());

    // The synth's report of the selected slot selects its key, sending nothing.
    m_synthTap.Clear();
    m_kriel->GetMessagePort()->PostMessageToEditor(MessageType::e_updateSelectedPatternChanged, 0, -1, -1, 9, -1, -1);
    Pass();
    // The Pass lets the panel react to the report, and this Block gives anything it might have
    // posted the chance to reach the tap. Without it the empty tap expected below would prove
    // nothing.
    Block();
    for (int i = 0; i < PatternSelectors::kNumberOfKeys; ++i)
        EXPECT_EQ(i == 9, Key(i).BoolValue()) << i;
    EXPECT_EQ(PatternSelector::e_editing, Key(9).GetSelectorState());
    EXPECT_TRUE(m_synthTap.Seen().empty());

    // Without a delegate every key is empty.
    VObjectRef<PatternSelectors> alone(new PatternSelectors(), true);
    for (int i = 1; i < PatternSelectors::kNumberOfKeys; ++i)
        ASSERT_EQ(PatternSelector::e_notAllocated, alone->GetKey(i)->GetSelectorState()) << i;
}

TEST_F(PatternKeys, AClickSelectsItsSlotAndARightPressOpensTheMenuOfEverySlot)
{
    Press(4);
    Release(4);
    // The keys are checked before any block runs: the click moves the selection among the keys at
    // once, while the message to the synth is seen after the Block.
    for (int i = 0; i < PatternSelectors::kNumberOfKeys; ++i)
        EXPECT_EQ(i == 4, Key(i).BoolValue()) << i;
    Block();
    ASSERT_EQ(1u, m_synthTap.Seen().size());
    const SeenMessage select = m_synthTap.Seen()[0];
    EXPECT_EQ(MessageType::e_selectPattern, select.type);
    EXPECT_EQ((Indices{{-2, -1, -1, 4, -1, -1}}), select.indices);
    EXPECT_EQ((std::array<int, 3>{{0, 0, 0}}), select.valueTypes);
    EXPECT_EQ(4, m_kriel->GetCurrentPatternOfCurrentEngineIndex());

    VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
    ASSERT_NE(nullptr, menu);
    // The 14 entries in menu order, with dividers at 5, 8 and 10. The last flag tells whether an
    // entry is enabled while the clipboard is empty; the three pastes are not, and once something
    // is copied the test expects each entry that is not a divider to be enabled.
    const struct
    {
        const char* text;
        bool divider;
        bool enabledBeforeCopy;
    } kItems[] = {{"Cut", false, true},          {"Copy", false, true},
                  {"Paste", false, false},       {"Paste notes", false, false},
                  {"Paste graph", false, false}, {"", true, false},
                  {"Clear pattern", false, true}, {"Clear all patterns", false, true},
                  {"", true, false},             {"Lock pattern", false, true},
                  {"", true, false},             {"Swap with...", false, true},
                  {"Copy to...", false, true},   {"Move to...", false, true}};
    // The first round opens the menu on slot 1 with nothing copied, the second on slot 7 after
    // copying slot 0. Using another slot the second time shows that the shared menu is filled
    // afresh: values left over from slot 1 would fail, and so would a count above 14.
    for (bool copied : {false, true}) {
        if (copied)
            Command(PatternSelectors::e_copy, 0);
        const int slot = copied ? 7 : 1;
        Key(slot).OnMouseRButtonDown(SPoint(7, 9), 0);
        EXPECT_EQ(slot, m_panel->GetMenuSourcePattern());
        EXPECT_EQ(PatternSelector::e_selected, Key(slot).GetSelectorState());
        ASSERT_NE(nullptr, dynamic_cast<VCtrl::CtrlOptionMenuPanel*>(menu->GetParent()));
        EXPECT_FALSE(menu->IsFreeStanding());
        EXPECT_FALSE(menu->GetTokenise());
        EXPECT_EQ(static_cast<VCtrl::ICtrlListener*>(m_panel.Get()), menu->GetListener());
        // At the click point: the key's place plus the point.
        const SRect key = Key(slot).AbsRect();
        EXPECT_EQ(key.m_origin.m_x + 7, menu->GetRect().m_origin.m_x);
        EXPECT_EQ(key.m_origin.m_y + 9, menu->GetRect().m_origin.m_y);
        ASSERT_EQ(14, menu->Count());
        for (int i = 0; i < 14; ++i) {
            VCtrl::CtrlOptionMenuItem* item = menu->GetItemAtIndex(i);
            EXPECT_EQ(kItems[i].divider, item->IsKindOfClass(VCtrl::CtrlOptionMenuDivider::TheClass())) << i;
            if (kItems[i].divider)
                continue;
            EXPECT_STREQ(kItems[i].text, item->GetText().Buffer()) << i;
            EXPECT_EQ(copied || kItems[i].enabledBeforeCopy, item->IsEnabled()) << kItems[i].text;
            // Entries with a sub-menu carry no slot of their own here; the slot they lead to is in
            // the sub-menu's entries, checked below.
            if (item->GetSubMenu() == nullptr) {
                EXPECT_EQ(slot, item->GetClickEvent().GetValue().GetValue().ValueAsInt()) << kItems[i].text;
                EXPECT_EQ(static_cast<VFoundation::ICmdListener*>(m_panel.Get()), item->GetClickEvent().GetListener());
            }
        }
        // Each sub-menu lists every slot by its name, the source included.
        const int commands[3] = {PatternSelectors::e_swapWith, PatternSelectors::e_copyTo, PatternSelectors::e_moveTo};
        // Swap, copy and move are entries 11, 12 and 13, so the commands above must stay in that
        // order. Their entries carry the target slot t as value; the source is not in the event
        // but is remembered by the panel while the menu is open.
        for (int s = 0; s < 3; ++s) {
            VCtrl::CtrlOptionMenu* sub = menu->GetItemAtIndex(11 + s)->GetSubMenu();
            ASSERT_NE(nullptr, sub);
            ASSERT_EQ(24, sub->Count());
            for (int t = 0; t < 24; ++t) {
                EXPECT_STREQ(Drum(0, t).GetNameOfPattern().GetString(), sub->GetItemAtIndex(t)->GetText().Buffer());
                EXPECT_EQ(commands[s], sub->GetItemAtIndex(t)->GetClickEvent().GetCmdID());
                EXPECT_EQ(t, sub->GetItemAtIndex(t)->GetClickEvent().GetValue().GetValue().ValueAsInt());
            }
        }
        // A click beside the menu closes it: lost focus clears the source.
        auto* blanking = dynamic_cast<VCtrl::CtrlOptionMenuPanel*>(menu->GetParent());
        // The point lies near the bottom right corner of the 1135 by 200 root, away from the menu.
        // The click goes to the panel that hosts the menu, not to a key.
        blanking->OnMouseLButtonDown(SPoint(1130, 195), 0);
        EXPECT_EQ(-1, m_panel->GetMenuSourcePattern());
        EXPECT_NE(PatternSelector::e_selected, Key(slot).GetSelectorState());
    }
}

TEST_F(PatternKeys, CutClearsTheSlotAndResetsEveryGraphAfterItsUndoStep)
{
    Fill(3, 1);
    IUndoManager* undo = m_kriel->GetUndoManager();
    const int before = undo->GetNumUndoSteps();
    Command(PatternSelectors::e_cut, 3);
    // The undo step is counted before any block has run, so it is recorded while the slot still
    // holds its old contents and the clear is yet to be carried out.
    EXPECT_EQ(before + 1, undo->GetNumUndoSteps());
    EXPECT_STREQ("Cut pattern", undo->GetUndoDescription(0).Buffer());
    Block();
    std::vector<SeenMessage> seen = m_synthTap.Seen();
    // One clear for the drum patterns, then one reset for each of the four graph engines, in
    // engine order.
    ASSERT_EQ(5u, seen.size());
    EXPECT_EQ(MessageType::e_clearPattern, seen[0].type);
    EXPECT_EQ((Indices{{-2, -1, -1, 3, -1, -1}}), seen[0].indices);
    EXPECT_EQ((std::array<int, 3>{{0, 0, 0}}), seen[0].valueTypes);
    for (int g = 0; g < 4; ++g) {
        const SeenMessage& reset = seen[1 + g];
        EXPECT_EQ(MessageType::e_resetGraphEnginePatterns, reset.type);
        EXPECT_EQ((Indices{{g, -1, -1, 3, -1, -1}}), reset.indices);
        EXPECT_EQ((std::array<int, 3>{{SValue::e_int, SValue::e_int, SValue::e_int}}), seen[1 + g].valueTypes);
        EXPECT_EQ((std::array<int, 3>{{0, 0, 0}}), reset.ints);
    }
    // The clipboard holds what the slot held.
    Clipboard* clipboard = m_kriel->GetClipboard();
    // Cutting copies first. Engine 5 stands in for the drum engines: its ring holds one pattern,
    // while its track in slot 3 is empty after the block.
    EXPECT_EQ(1, clipboard->m_patternCopies[5]->UsedCount());
    EXPECT_TRUE(Drum(5, 3).GetTrack(0)->IsEmpty(false));
}

TEST_F(PatternKeys, CopyFillsEveryRingWithANamedCopyAndReusesItsObjects)
{
    Fill(2, 3);
    Clipboard* clipboard = m_kriel->GetClipboard();
    Command(PatternSelectors::e_copy, 2);
    EXPECT_TRUE(m_synthTap.Seen().empty());
    StepPattern* first[kEngines] = {};
    for (int e = 0; e < kEngines; ++e) {
        ASSERT_EQ(1, clipboard->m_patternCopies[e]->UsedCount()) << e;
        // The pattern is taken out to be looked at and pushed back before the test gives up its
        // reference, so the ring holds it again for the second copy. From then on first is used
        // for its addresses alone.
        ASSERT_TRUE(clipboard->m_patternCopies[e]->Pop(&first[e]));
        EXPECT_EQ(Image(Drum(e, 2)), Image(*first[e])) << e;
        EXPECT_NE(nullptr, std::strstr(first[e]->GetNameOfPattern().GetString(), " (Copy")) << e;
        ASSERT_TRUE(clipboard->m_patternCopies[e]->Push(first[e]));
        first[e]->Release();
    }
    for (int g = 0; g < kGraphs; ++g) {
        EXPECT_EQ(Image(Graph(g, 2)), Image(clipboard->m_graphPatternCopies[g])) << g;
        EXPECT_NE(nullptr, std::strstr(clipboard->m_graphPatternCopies[g].GetNameOfPattern().GetString(), " (Copy"));
    }
    // The rings are already filled when this copy runs. Getting the same address back from each
    // shows that the pattern in the ring was overwritten and no new one was made.
    Command(PatternSelectors::e_copy, 2);
    for (int e = 0; e < kEngines; ++e) {
        StepPattern* again = nullptr;
        ASSERT_TRUE(clipboard->m_patternCopies[e]->Pop(&again));
        EXPECT_EQ(first[e], again) << e;
        clipboard->m_patternCopies[e]->Push(again);
        again->Release();
    }
}

TEST_F(PatternKeys, AFullClipboardRingAlertsForItsEngineAndTheOthersGoOn)
{
    Fill(2, 3);
    dialogs::ScriptedDialogs dialogs;
    dialogs.AnswerAlert(0);
    Clipboard* clipboard = m_kriel->GetClipboard();
    // With no capacity the ring of engine 3 cannot take its copy. It gets its capacity of 1 back
    // straight after the command, before the results are checked.
    clipboard->m_patternCopies[3]->SetCapacity(0);
    Command(PatternSelectors::e_copy, 2);
    clipboard->m_patternCopies[3]->SetCapacity(1);
    ASSERT_EQ(1u, dialogs.alerts.size());
    EXPECT_STREQ("Failed to copy the pattern, because there is no free capacity in the clipboard - Is someone else "
                 "writing to the same location?",
                 dialogs.alerts[0].informativeText.Buffer());
    // Engines 4 to 7 come after the one that failed, so their filled rings show that the copying
    // carried on past the alert.
    for (int e = 0; e < kEngines; ++e)
        EXPECT_EQ(e == 3 ? 0 : 1, clipboard->m_patternCopies[e]->UsedCount()) << e;
}

TEST_F(PatternKeys, PasteGraphMakesTheSlotCurrentAndPostsEveryStepOfEachGraph)
{
    Fill(2, 3);
    Command(PatternSelectors::e_copy, 2);
    IUndoManager* undo = m_kriel->GetUndoManager();
    Command(PatternSelectors::e_pasteGraph, 7);
    EXPECT_STREQ("Pasting graph", undo->GetUndoDescription(0).Buffer());
    Block();
    const std::vector<SeenMessage>& seen = m_synthTap.Seen();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(MessageType::e_selectPattern, seen[0].type);
    EXPECT_EQ(7, seen[0].indices[3]);
    // Starts at 1, behind the selection of slot 7, and walks the stream in order: for each graph
    // engine its steps, then its step length, then its step count. Fill with seed 3 gives the
    // graphs 11, 12, 13 and 14 steps, so the walk covers 1 + 50 + 8 = 59 messages.
    size_t at = 1;
    for (int g = 0; g < kGraphs; ++g) {
        const StepPattern& copy = m_kriel->GetClipboard()->m_graphPatternCopies[g];
        const int n = copy.GetNumberOfSteps();
        for (int i = 0; i < n; ++i, ++at) {
            ASSERT_LT(at, seen.size());
            EXPECT_EQ(MessageType::e_setGraphState, seen[at].type);
            EXPECT_EQ((Indices{{g, -1, -1, 7, 0, i}}), seen[at].indices);
            EXPECT_EQ(static_cast<int>(SValue::e_float), seen[at].valueTypes[0]);
            EXPECT_FLOAT_EQ(copy.GetTrack(0)->GetStep(i)->GetGraphStatus(Step::e_velocity), seen[at].values[0]);
        }
        ASSERT_LT(at + 1, seen.size());
        EXPECT_EQ(MessageType::e_setGraphStepLength, seen[at].type);
        EXPECT_EQ((Indices{{g, -1, -1, 7, -1, -1}}), seen[at].indices);
        EXPECT_EQ(copy.GetResolution(), seen[at].ints[0]);
        EXPECT_EQ(MessageType::e_setGraphStepCount, seen[at + 1].type);
        EXPECT_EQ(n, seen[at + 1].ints[0]);
        at += 2;
    }
    // Nothing may follow the last step count. This is compared before Settle, since seen refers to
    // the tap's own list and later blocks could add to it.
    EXPECT_EQ(seen.size(), at);
    Settle();
    EXPECT_EQ(7, m_kriel->GetCurrentPatternOfCurrentEngineIndex());
    for (int g = 0; g < kGraphs; ++g)
        EXPECT_EQ(Image(Graph(g, 2)).substr(Image(Graph(g, 2)).find(':')),
                  Image(Graph(g, 7)).substr(Image(Graph(g, 7)).find(':')))
            << g;
}

TEST_F(PatternKeys, PasteNotesClearAllLockAndSwapPostTheirMessages)
{
    IUndoManager* undo = m_kriel->GetUndoManager();
    // An empty clipboard still records the paste.
    int steps = undo->GetNumUndoSteps();
    Command(PatternSelectors::e_pasteNotes, 6);
    EXPECT_EQ(steps + 1, undo->GetNumUndoSteps());
    EXPECT_STREQ("Pasting pattern", undo->GetUndoDescription(0).Buffer());
    Block();
    ASSERT_EQ(1u, SeenOf(MessageType::e_pastePattern).size());
    const SeenMessage paste = SeenOf(MessageType::e_pastePattern)[0];
    EXPECT_EQ((Indices{{-2, -1, -1, 6, -1, -1}}), paste.indices);
    EXPECT_EQ((std::array<int, 3>{{SValue::e_int, SValue::e_int, SValue::e_int}}), paste.valueTypes);
    EXPECT_EQ(1u, SeenOf(MessageType::e_selectPattern).size());

    m_synthTap.Clear();
    Command(PatternSelectors::e_clearAll, 6);
    EXPECT_STREQ("Clearing all patterns", undo->GetUndoDescription(0).Buffer());
    Block();
    ASSERT_EQ(1u, SeenOf(MessageType::e_clearAllPatterns).size());
    // Clearing all patterns was asked for from slot 6, but the message carries slot 0: the
    // command's slot plays no part in it.
    EXPECT_EQ((Indices{{-2, -1, -1, 0, -1, -1}}), SeenOf(MessageType::e_clearAllPatterns)[0].indices);

    // Lock: no undo step; the lock shows in the key's right corner, clear of
    // its number; the menu offers unlocking.
    m_synthTap.Clear();
    steps = undo->GetNumUndoSteps();
    Command(PatternSelectors::e_lock, 4);
    EXPECT_EQ(steps, undo->GetNumUndoSteps());
    Block();
    ASSERT_EQ(1u, SeenOf(MessageType::e_lockPattern).size());
    EXPECT_EQ((Indices{{-2, -1, -1, 4, -1, -1}}), SeenOf(MessageType::e_lockPattern)[0].indices);
    EXPECT_TRUE(m_panel->IsPatternLocked(4));
    ASSERT_NE(nullptr, m_panel->GetLockImage());
    drawtest::RecordingGraphicsContext context;
    context.SetUpdateRect(SRect(0, 0, 1135, 200));
    m_panel->Draw(context);
    const SRect key = Key(4).GetRect();
    // The lock image is 10 wide and 12 high. It is expected 2 pixels in from the key's right edge
    // and centred in its height.
    const std::string lock = "DrawImage(image:10x12, " +
                             std::to_string(key.m_origin.m_x + key.m_size.m_width - 10 - 2) + ", " +
                             std::to_string(key.m_origin.m_y + (key.m_size.m_height - 12) / 2) + ")";
    // The first count finds the lock at the exact place on key 4, the second counts images of that
    // size anywhere. With both at 1, no other key shows a lock.
    EXPECT_EQ(1, std::count(context.Calls().begin(), context.Calls().end(), lock)) << lock;
    EXPECT_EQ(1, std::count_if(context.Calls().begin(), context.Calls().end(), [](const std::string& call) {
                  return call.rfind("DrawImage(image:10x12", 0) == 0;
              }));
    m_panel->DoShowRightClickMenu(4, SPoint(1, 1));
    EXPECT_STREQ("Unlock pattern", Styles::ms_defaultRightClickMenu->GetItemAtIndex(9)->GetText().Buffer());
    m_panel->DoShowRightClickMenu(5, SPoint(1, 1));
    EXPECT_STREQ("Lock pattern", Styles::ms_defaultRightClickMenu->GetItemAtIndex(9)->GetText().Buffer());

    // Swap with 4 from the menu of slot 1.
    Send(m_kriel, MessageType::e_selectEngine, 2);
    Block();
    m_synthTap.Clear();
    m_panel->DoShowRightClickMenu(1, SPoint(1, 1));
    Command(PatternSelectors::e_swapWith, 4);
    EXPECT_STREQ("Swapped patterns", undo->GetUndoDescription(0).Buffer());
    EXPECT_EQ(-1, m_panel->GetMenuSourcePattern());
    Block();
    ASSERT_EQ(1u, m_synthTap.Seen().size());
    const SeenMessage swap = m_synthTap.Seen()[0];
    EXPECT_EQ(MessageType::e_swapPatterns, swap.type);
    EXPECT_EQ((Indices{{2, -1, -1, 1, -1, -1}}), swap.indices);
    EXPECT_EQ((std::array<int, 3>{{4, 0, 0}}), swap.ints);
    EXPECT_EQ((std::array<int, 3>{{SValue::e_int, SValue::e_int, SValue::e_int}}), swap.valueTypes);

    // Without a source the slot commands send nothing.
    m_synthTap.Clear();
    steps = undo->GetNumUndoSteps();
    // The swap above has used up the menu's source, so it is -1 here and the copy has nothing to
    // copy from. It must neither post a message nor record an undo step.
    Command(PatternSelectors::e_copyTo, 4);
    Block();
    EXPECT_TRUE(m_synthTap.Seen().empty());
    EXPECT_EQ(steps, undo->GetNumUndoSteps());
}

// Each command's one undo step brings back every slot the command changed,
// in every drum engine and graph engine; redo brings the change back.
TEST_F(PatternKeys, UndoOfEachCommandRestoresEverySlotItChanged)
{
    const struct
    {
        int command;
        const char* description;
    } kCommands[] = {
        {PatternSelectors::e_cut, "Cut pattern"},
        {PatternSelectors::e_paste, "Pasting pattern and graph"},
        {PatternSelectors::e_pasteNotes, "Pasting pattern"},
        {PatternSelectors::e_pasteGraph, "Pasting graph"},
        {PatternSelectors::e_copyTo, "Copied pattern"},
        {PatternSelectors::e_moveTo, "Moved pattern"},
        {PatternSelectors::e_swapWith, "Swapped patterns"},
    };
    IUndoManager* undo = m_kriel->GetUndoManager();
    for (const auto& c : kCommands) {
        // Each round ends with the change redone, so the slots are filled again. The seeds keep
        // them apart: drum engine 0 gets 13 steps in slot 1, 14 in slot 4 and 15 in slot 2. Slot 2
        // feeds the pastes, slot 1 is the source of the slot commands and slot 4 is the target
        // throughout.
        Fill(1, 1);
        Fill(4, 2);
        Fill(2, 3);
        Command(PatternSelectors::e_copy, 2);
        Settle();
        // Taken after Settle, so that what differs later comes from the command under test and not
        // from messages still on their way.
        const std::vector<std::string> one = SlotImages(1);
        const std::vector<std::string> four = SlotImages(4);
        // The comparison relies on copy, move and swap having neighbouring command numbers, with
        // copy first and swap last. These three need a source, which opening the menu on slot 1
        // provides.
        const bool slotCommand = c.command >= PatternSelectors::e_copyTo && c.command <= PatternSelectors::e_swapWith;
        if (slotCommand) {
            m_panel->DoShowRightClickMenu(1, SPoint(1, 1));
            Command(c.command, 4);
        } else {
            Command(c.command, 4);
        }
        EXPECT_STREQ(c.description, undo->GetUndoDescription(0).Buffer());
        Settle();
        const std::vector<std::string> changedOne = SlotImages(1);
        const std::vector<std::string> changedFour = SlotImages(4);
        // Guards the undo check below, which a command that did nothing would also pass. Slot 1 is
        // not required to differ, as cutting and pasting work on slot 4 alone.
        EXPECT_NE(four, changedFour) << c.description;

        Undo();
        EXPECT_EQ(one, SlotImages(1)) << c.description;
        EXPECT_EQ(four, SlotImages(4)) << c.description;
        Redo();
        EXPECT_EQ(changedOne, SlotImages(1)) << c.description;
        EXPECT_EQ(changedFour, SlotImages(4)) << c.description;
    }
}

} // namespace

} // namespace PatternSelectorsTests_
