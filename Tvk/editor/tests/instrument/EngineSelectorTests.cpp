// The engine selector on the real instrument with its root skin built: the
// streams a click sends, following the current engine without answering,
// the engine menu with the clipboard ring and its undo steps, and the
// meters.

#include "MixerPanelFixture.h"

#include "AllocationCounter.h"

#include "editor/EditorEngineSelector.h"
#include "editor/EditorUtility.h"
#include "editor/RootControl.h"
#include "editor/Styles.h"
#include "effects/Clipboard.h"
#include "effects/UndoManager.h"
#include "model/Engine.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlSlider.h"

#include <array>
#include <string>
#include <vector>

namespace EngineSelectorTests_ {

using brontel::test::SeenMessage;

namespace {

// Flattens an engine into its parameter values, so that two engines can be compared with == and no
// tolerance. The vector gets its full size first because the engine writes through a bare pointer
// and is told no length.
std::vector<float> SoundOf(const Engine* engine)
{
    std::vector<float> parameters(Engine::kNumberOfEngineParameters);
    engine->GetAllActualParameters(parameters.data());
    return parameters;
}

using brontel::test::CrowdingEngine;

// Click goes through the button's own mouse code, while Command hands the selector a finished menu
// command. Both need m_selector, which MakeOpened sets.
class EngineSelectorTest : public brontel::test::MixerPanelFixture<EditorEngineSelector>
{
protected:
    // Hides the base method and opens the selector panel through it. Callers check the result for
    // null before they touch a button.
    Kriel* MakeOpened()
    {
        Kriel* kriel = MixerPanelFixture::MakeOpened("Selector");
        m_selector = m_panel;
        return kriel;
    }
    // The place in the button group is the engine's index; there is no range check.
    VCtrl::CtrlButton* Button(int engine) const { return m_selector->GetButtonGroup()->ButtonAtIndex(engine); }
    // Press and release fall on the same point and carry the same modifiers, so the button sees
    // one complete click and changes the group's value itself.
    void Click(int engine, int modifiers = 0)
    {
        VCtrl::CtrlButton* button = Button(engine);
        button->OnMouseLButtonDown(SPoint(3, 3), modifiers);
        button->OnMouseLButtonUp(SPoint(3, 3), modifiers);
    }
    // The engine's index is the event's value, as in the items of the right-click menu.
    void Command(int command, int engine)
    {
        VFoundation::CmdEvent event(command, SValue(engine), m_selector);
        m_selector->CommandEvent(&event);
    }
    EditorEngineSelector* m_selector = nullptr;
};

TEST_F(EngineSelectorTest, AClickSelectsAndAuditionsAndAltOnlySelects)
{
    ASSERT_NE(nullptr, MakeOpened());
    const int kInt = static_cast<int>(SValue(1).Type());
    const int kFloat = static_cast<int>(SValue(0.5f).Type());
    const int kEmpty = static_cast<int>(SValue().Type());
    const std::array<int, 6> engine3{{3, -1, -1, -1, -1, -1}};
    struct Case
    {
        int modifiers;
        std::vector<int> types;
    };
    // The lists are compared in order: the engine has to be selected before it is played. With Alt
    // held the second message must be missing altogether.
    const Case cases[] = {
        {0, {MessageType::e_selectEngine, MessageType::e_playSound}},
        {VCtrl::kModifierAlt, {MessageType::e_selectEngine}},
    };
    for (const Case& c : cases) {
        // Start from another engine so that the click changes the value.
        m_kriel->SendMessageToSynth(MessageType::e_selectEngine, 0, -1, -1, -1, -1, -1, SValue(0), SValue(0),
                                    SValue(0));
        Settle();
        Settle();
        // Cleared only after the select of engine 0 has settled; otherwise that message would be
        // counted with those of the click.
        m_synthTap.Clear();
        Click(3, c.modifiers);
        Block();
        std::vector<int> types;
        for (const SeenMessage& seen : m_synthTap.Seen())
            if (seen.type == MessageType::e_selectEngine || seen.type == MessageType::e_playSound)
                types.push_back(seen.type);
        // Stops the test on a mismatch, because the lines below read the first message of each
        // type without checking that there is one.
        ASSERT_EQ(c.types, types) << c.modifiers;
        const SeenMessage select = m_synthTap.OfType(MessageType::e_selectEngine)[0];
        EXPECT_EQ(engine3, select.indices);
        EXPECT_EQ((std::array<int, 3>{{kInt, kInt, kInt}}), select.valueTypes);
        EXPECT_EQ((std::array<int, 3>{{0, 0, 0}}), select.ints);
        // With Alt there is no play message to look at, so its values are checked only for the
        // plain click.
        if (c.modifiers == 0) {
            const SeenMessage play = m_synthTap.OfType(MessageType::e_playSound)[0];
            EXPECT_EQ(engine3, play.indices);
            EXPECT_EQ((std::array<int, 3>{{kInt, kFloat, kEmpty}}), play.valueTypes);
            EXPECT_EQ(127, play.ints[0]);
            EXPECT_EQ(0.0f, play.values[1]);
        }
        // Block brought the messages to the synth; the editor's own index and the button group are
        // read after a further pass.
        Pass();
        EXPECT_EQ(3, m_kriel->GetCurrentEngineIndex());
        EXPECT_EQ(3, m_selector->GetButtonGroup()->IntValue());
    }
}

TEST_F(EngineSelectorTest, FollowsTheCurrentEngineWithoutAnswering)
{
    ASSERT_NE(nullptr, MakeOpened());
    m_kriel->SendMessageToSynth(MessageType::e_selectEngine, 6, -1, -1, -1, -1, -1, SValue(0), SValue(0), SValue(0));
    Block();
    // Cleared between Block and Pass: the test's own select has gone by, and the selector has yet
    // to follow it. A select counted at the end would therefore be the selector's answer, which
    // would send the change round again.
    m_synthTap.Clear();
    Pass();
    EXPECT_EQ(6, m_selector->GetButtonGroup()->IntValue());
    EXPECT_TRUE(Button(6)->BoolValue());
    // The group shows one engine at a time, so moving to 6 has to release button 0.
    EXPECT_FALSE(Button(0)->BoolValue());
    Block();
    EXPECT_EQ(0u, m_synthTap.CountOf(MessageType::e_selectEngine));
}

TEST_F(EngineSelectorTest, TheRightClickMenuOpensBelowTheButton)
{
    ASSERT_NE(nullptr, MakeOpened());
    VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
    ASSERT_NE(nullptr, menu);
    // Sent to the button itself, so the way from the button through to the selector's menu is
    // covered as well.
    Button(4)->OnMouseRButtonUp(SPoint(3, 3), 0);
    ASSERT_EQ(4, menu->Count());
    const char* texts[] = {"Cut", "Copy", "Paste", "Reset"};
    for (int i = 0; i < 4; ++i) {
        VCtrl::CtrlOptionMenuItem* item = menu->GetItemAtIndex(i);
        EXPECT_STREQ(texts[i], item->GetText().Buffer());
        EXPECT_TRUE(item->IsEnabled());
        // The command id has to equal the item's place, so Paste, third in the list, carries 2.
        // Items and command ids must be reordered together.
        EXPECT_EQ(i, item->GetClickEvent().GetCmdID());
        // Each item carries the index of the clicked engine, here 4, so the command does not
        // depend on which engine is current.
        EXPECT_EQ(4, item->GetClickEvent().GetValue().GetValue().ValueAsInt());
    }
    // The button's lower-left corner in the editor.
    const SRect button = Button(4)->AbsRect();
    EXPECT_EQ(button.m_origin.m_x, menu->AbsRect().m_origin.m_x);
    // The menu's top is the button's bottom edge: a button at y 40 that is 20 high opens it at 60.
    EXPECT_EQ(button.m_origin.m_y + button.m_size.m_height, menu->AbsRect().m_origin.m_y);
    EditorUtility::TakeSharedRightClickMenu(nullptr);
}

TEST_F(EngineSelectorTest, CopyPasteCutAndResetThroughTheClipboardRing)
{
    ASSERT_NE(nullptr, MakeOpened());
    ASSERT_NE(nullptr, m_undo);
    Clipboard* clipboard = m_kriel->GetClipboard();
    ASSERT_NE(nullptr, clipboard);
    // Engine 2 sounds unlike engine 5 in the factory kit.
    ASSERT_NE(SoundOf(m_kriel->GetEngineUI(2)), SoundOf(m_kriel->GetEngineUI(5)));

    Command(EditorEngineSelector::e_copy, 2);
    EXPECT_EQ(0, m_undo->GetNumUndoSteps()) << "a copy records nothing";
    Engine* held = nullptr;
    // Looks into the ring by taking the engine out and putting it back. Pop leaves the test with a
    // reference and Push takes one of its own, so the Release balances the Pop. It comes last, so
    // that the engine is held throughout.
    ASSERT_TRUE(clipboard->m_engineCopy.Pop(&held));
    clipboard->m_engineCopy.Push(held);
    held->Release();

    m_synthTap.Clear();
    Command(EditorEngineSelector::e_paste, 5);
    // The step is there as soon as the command returns, before the synth has handled the paste.
    ASSERT_EQ(1, m_undo->GetNumUndoSteps());
    EXPECT_STREQ("Pasting engine", m_undo->GetUndoDescription(0).Buffer());
    Settle();
    ASSERT_EQ(1u, m_synthTap.CountOf(MessageType::e_pasteEngine));
    // The message names only the target engine; the sound itself comes from the clipboard ring.
    EXPECT_EQ((std::array<int, 6>{{5, -1, -1, -1, -1, -1}}), m_synthTap.OfType(MessageType::e_pasteEngine)[0].indices);
    EXPECT_EQ(SoundOf(m_kriel->GetEngineUI(2)), SoundOf(m_kriel->GetEngineUI(5)));
    // The ring kept its copy: a second paste gives the same sound.
    Command(EditorEngineSelector::e_paste, 6);
    Settle();
    EXPECT_EQ(SoundOf(m_kriel->GetEngineUI(2)), SoundOf(m_kriel->GetEngineUI(6)));

    // A second copy reuses the ring's engine object.
    Engine* before = nullptr;
    // Only the address is kept for the comparison further down. The ring holds the engine again
    // before the test gives up its reference.
    ASSERT_TRUE(clipboard->m_engineCopy.Pop(&before));
    clipboard->m_engineCopy.Push(before);
    before->Release();
    Command(EditorEngineSelector::e_copy, 7);
    Engine* after = nullptr;
    ASSERT_TRUE(clipboard->m_engineCopy.Pop(&after));
    EXPECT_EQ(before, after);
    // The address alone would also match if nothing had been copied, so the contents are checked
    // too: the same object must now sound like engine 7.
    EXPECT_EQ(SoundOf(m_kriel->GetEngineUI(7)), SoundOf(after));
    clipboard->m_engineCopy.Push(after);
    after->Release();

    // Cut: engine 1 goes to the clipboard, then resets with its own step.
    m_kriel->SetLastLoadPathForEngine(VString("/somewhere/Kick.brontelengine"), 1);
    // Taken before the cut, because the reset that follows changes engine 1 and the clipboard must
    // hold the earlier sound.
    const std::vector<float> engine1 = SoundOf(m_kriel->GetEngineUI(1));
    const int steps = m_undo->GetNumUndoSteps();
    m_synthTap.Clear();
    Command(EditorEngineSelector::e_cut, 1);
    // A cut is a copy and a reset, yet it adds one step, since the copy records nothing. The load
    // path set above has to be gone by the time the command returns.
    ASSERT_EQ(steps + 1, m_undo->GetNumUndoSteps());
    EXPECT_STREQ("Resetting engine", m_undo->GetUndoDescription(0).Buffer());
    EXPECT_TRUE(m_kriel->GetLastLoadPathForEngine(1).IsEmpty());
    Settle();
    ASSERT_EQ(1u, m_synthTap.CountOf(MessageType::e_resetEngine));
    EXPECT_EQ(1, m_synthTap.OfType(MessageType::e_resetEngine)[0].indices[0]);
    Engine* cut = nullptr;
    ASSERT_TRUE(clipboard->m_engineCopy.Pop(&cut));
    // Shows that the copy was made before the reset; the other way round the clipboard would hold
    // the reset sound.
    EXPECT_EQ(engine1, SoundOf(cut));
    clipboard->m_engineCopy.Push(cut);
    cut->Release();

    // Reset alone records and sends the same.
    m_synthTap.Clear();
    Command(EditorEngineSelector::e_reset, 4);
    EXPECT_STREQ("Resetting engine", m_undo->GetUndoDescription(0).Buffer());
    Block();
    EXPECT_EQ(1u, m_synthTap.CountOf(MessageType::e_resetEngine));
    // Covers the whole test: none of the copies, pastes, cuts or resets above may have raised an
    // alert.
    EXPECT_TRUE(m_dialogs.alerts.empty());
}

TEST_F(EngineSelectorTest, ACopyThatFindsTheRingRefilledAlertsAndCutStillResets)
{
    ASSERT_NE(nullptr, MakeOpened());
    Clipboard* clipboard = m_kriel->GetClipboard();
    ASSERT_NE(nullptr, clipboard);
    // The ring's engine lets another object in while it is being copied into.
    VObjectRef<CrowdingEngine> crowding(new CrowdingEngine(), true);
    crowding->Initialize(0, nullptr);
    // Tells the engine which ring to fill while it is being copied into.
    crowding->clipboard = clipboard;
    Engine* previous = nullptr;
    // The ring has to be empty for the Push below to find room. It may be empty already, and then
    // there is no reference to release.
    if (clipboard->m_engineCopy.Pop(&previous))
        previous->Release();
    ASSERT_TRUE(clipboard->m_engineCopy.Push(crowding.Get()));

    // The answer is queued first, because the alert comes up while the command is still running.
    m_dialogs.AnswerAlert(0);
    m_synthTap.Clear();
    // The copy takes the crowding engine out, finds its place filled when it wants to put it back,
    // and alerts. The reset half of the cut must go ahead regardless.
    Command(EditorEngineSelector::e_cut, 2);
    ASSERT_EQ(1u, m_dialogs.alerts.size());
    EXPECT_STREQ(EditorEngineSelector::kCopyFailedAlert, m_dialogs.alerts[0].informativeText.Buffer());
    Block();
    EXPECT_EQ(1u, m_synthTap.CountOf(MessageType::e_resetEngine)) << "the cut still resets";
}

// The ring held empty across a paste (as while the synth holds its engine):
// the paste finds nothing and frees nothing on the audio thread, a copy then
// makes a new engine, the older one finds no room to go back and is let go
// on the editor side, and the next paste uses the newer copy.
TEST_F(EngineSelectorTest, ACopyWhileTheRingIsHeldEmptyMakesANewEngine)
{
    ASSERT_NE(nullptr, MakeOpened());
    Clipboard* clipboard = m_kriel->GetClipboard();
    ASSERT_NE(nullptr, clipboard);
    Command(EditorEngineSelector::e_copy, 2);
    Settle();

    Engine* taken = nullptr;
    // From here the test holds the only engine the ring had, and keeps its reference until the
    // end, so the paste and the next copy both meet an empty ring.
    ASSERT_TRUE(clipboard->m_engineCopy.Pop(&taken));
    // The target's sound before the paste, to show that an empty ring leaves it as it was.
    const std::vector<float> engine6 = SoundOf(m_kriel->GetEngineUI(6));
    Command(EditorEngineSelector::e_paste, 6);
    Block();
    // The counts mean something only where the counter is available; elsewhere the rest of the
    // test still runs.
    if (brontel::test::AllocationCounter::IsAvailable()) {
        EXPECT_EQ(0, Host().AudioAllocations());
        EXPECT_EQ(0, Host().AudioFrees());
    }
    Pass();
    EXPECT_EQ(engine6, SoundOf(m_kriel->GetEngineUI(6))) << "nothing to paste";

    Command(EditorEngineSelector::e_copy, 4);
    Engine* newer = nullptr;
    ASSERT_TRUE(clipboard->m_engineCopy.Pop(&newer));
    // The older engine is still held, so its address cannot have been given to the new one, and
    // different addresses do mean different objects.
    EXPECT_NE(taken, newer);
    clipboard->m_engineCopy.Push(newer);
    newer->Release();
    // The newer copy fills the ring, so Push refuses. The test still owns its reference then and
    // has to release it itself.
    EXPECT_FALSE(clipboard->m_engineCopy.Push(taken)) << "no room for the older copy";
    taken->Release();

    Command(EditorEngineSelector::e_paste, 6);
    Settle();
    // Engine 4 was copied last. Had the older engine found its way back, engine 6 would sound like
    // engine 2.
    EXPECT_EQ(SoundOf(m_kriel->GetEngineUI(4)), SoundOf(m_kriel->GetEngineUI(6)));
}

TEST_F(EngineSelectorTest, MetersShowTheMeanOfEachEnginesPair)
{
    ASSERT_NE(nullptr, MakeOpened());
    for (int e = 0; e < EditorEngineSelector::kNumberOfEngines; ++e)
        ASSERT_NE(nullptr, m_selector->GetMeter(e)) << e;
    // Each button has one meter for both channels. Engine 2 gives (1 + 1) / 2 = 1, which reads
    // 0.8; engine 5 gives (1 + 0) / 2 = 0.5, which reads 0.6395.
    m_kriel->GetEngineState(2)->UpdateLevels(1.0f, 1.0f, 0.0f, 0.0f);
    m_kriel->GetEngineState(5)->UpdateLevels(1.0f, 0.0f, 0.0f, 0.0f);
    Pass();
    EXPECT_NEAR(0.8f, m_selector->GetMeter(2)->GetValue01(), 1e-4f);
    EXPECT_NEAR(0.6395f, m_selector->GetMeter(5)->GetValue01(), 1e-4f);
    // Engine 0 got no level, so its meter also shows that the engines are not mixed up.
    EXPECT_EQ(0.0f, m_selector->GetMeter(0)->GetValue01());
    // Silence lets them fall back to 0.
    Passes(10);
    EXPECT_EQ(0.0f, m_selector->GetMeter(2)->GetValue01());
}

} // namespace

} // namespace EngineSelectorTests_
