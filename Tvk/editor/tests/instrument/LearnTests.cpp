// MIDI learn and host-automation gestures through the editor's root, and the
// host parameter panel, on the real instrument with its editor: the synth
// side's records show what the root sent, the test host what it was called.

#include "EditorFixture.h"
#include "RecordingGraphicsContext.h"
#include "RecordingNativeRootView.h"

#include "editor/Binding.h"
#include "editor/BindingMap.h"
#include "editor/EditorEngineMixerChannel.h"
#include "editor/EditorMixerMasterChannel.h"
#include "editor/HostParamPanel.h"
#include "editor/ILearningController.h"
#include "editor/RootControl.h"
#include "editor/Transport.h"
#include "effect_editors/EditorEffectPanel.h"
#include "pattern_editor/SwingPanel.h"
#include "synth_editor/EasyEditorPanel.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlTableView.h"
#include "VCtrl/CtrlToolTip.h"

#include "VFoundation/VObjectRef.h"

#include <map>
#include <string>
#include <vector>

namespace LearnTests_ {

using brontel::test::EditorFixture;
using brontel::test::SeenMessage;
using brontel::test::TestHost;

namespace {

void* const kLearnParent = reinterpret_cast<void*>(static_cast<uintptr_t>(0x4344));

// A control that notes which mouse events reached it.
class LearnProbe : public VCtrl::Ctrl
{
public:
    // The handlers below return true because the count was just raised and is above zero. The
    // probe thus claims each press and release it gets, and a count of 0 shows that the root kept
    // the event.
    int downs = 0, ups = 0, rightDowns = 0, rightUps = 0, doubles = 0, modifierOffers = 0;
    bool OnMouseLButtonDown(const SPoint&, int) override { return ++downs > 0; }
    bool OnMouseLButtonUp(const SPoint&, int) override { return ++ups > 0; }
    bool OnMouseRButtonDown(const SPoint&, int) override { return ++rightDowns > 0; }
    bool OnMouseRButtonUp(const SPoint&, int) override { return ++rightUps > 0; }
    bool OnMouseLButtonDblClick(const SPoint&, int) override { return ++doubles > 0; }
    bool OnModifiersChanged(int) override
    {
        // Unlike the mouse handlers this one counts the offer but declines it, so the root sees a
        // control that does not use the modifier change.
        ++modifierOffers;
        return false;
    }
};

// A table's column that notes the right presses that reach it.
class TableProbe : public VCtrl::CtrlTableColumn
{
public:
    int rightDowns = 0;
    bool OnMouseRButtonDown(const SPoint&, int) override { return ++rightDowns > 0; }
};

// An option menu that notes the key releases that reach it.
class MenuProbe : public VCtrl::CtrlOptionMenu
{
public:
    MenuProbe() : CtrlOptionMenu(nullptr) {}
    int keyUps = 0;
    bool OnKeyUp(int, int) override { return ++keyUps > 0; }
};

// Answers an engine gain target for each control it knows (-1: none).
class TableLearnDelegate : public ILearnDelegate
{
public:
    // Keyed by the control's address, and nothing is removed during a test. A control given -1 and
    // one that was not entered are treated alike.
    std::map<const VCtrl::Ctrl*, int> engines;
    int asked = 0;
    void GetBindingForControl(const VCtrl::Ctrl* control, VObjectRef<Binding>& binding) override
    {
        // Counted before the lookup, so questions that find no target count as well. For those the
        // binding is left as it came in, which is how the caller learns that there is none.
        ++asked;
        const auto found = engines.find(control);
        if (found == engines.end() || found->second < 0)
            return;
        binding = GainBinding(found->second);
    }
    // Makes a new object on each call. Two bindings for the same engine are equal in content but
    // not in address, and the tests rely on the registry matching by content.
    static VObjectRef<Binding> GainBinding(int engine)
    {
        VObjectRef<Binding> made(new Binding(), true);
        // The path counts from one and the message index from zero: engine 1 gets the path Synth 2
        // and index 1.
        const std::string path = "Synth " + std::to_string(engine + 1);
        made->SetPath(path.c_str());
        made->SetName("Gain");
        // The stuffer and the popper have to use the same slot, here value 0, so that what is
        // written into a message can be read back from it.
        made->SetMessageStuffer(&Binding::StuffToValue0);
        made->SetMessagePopper(&Binding::GetValueFromValue0);
        VObjectRef<Message> prototype(new Message(), true);
        prototype->SetMessageType(MessageType::e_setEngineGain);
        prototype->SetIndicies(engine, -1, -1, -1, -1, -1);
        made->SetMessagePrototype(prototype.Get());
        return made;
    }
};

// Works on the root directly: clicks, learn mode and registration are calls on m_root, and the
// synth sees their effect once Block has run. The usual path is a click that sends a learn target,
// a block in which the synth takes it, a controller event that binds it, and passes that bring the
// new label back to the registry.
class Learn : public EditorFixture
{
protected:
    // A failed ASSERT here makes gtest skip the test body but still run TearDown, which is why
    // TearDown tests m_root for null before using it.
    void SetUp() override
    {
        EditorFixture::SetUp();
        m_kriel = MakeWithEditor();
        ASSERT_NE(nullptr, m_kriel);
        m_editor = EditorOf(m_kriel);
        ASSERT_NE(nullptr, m_editor);
        ASSERT_EQ(1, Host().Dispatch(effEditOpen, 0, 0, kLearnParent));
        Pass();
        Block();
        Pass();
        m_root = m_editor->GetRoot();
        ASSERT_NE(nullptr, m_root);
        VCtrl::CUILockScope lock;
        // The product's pages stay out of the way: clicks beside the test
        // controls land on the root itself.
        m_editor->GetMainPanel()->SetVisible(false);
        m_panel = VObjectRef<VCtrl::CtrlPanel>(new VCtrl::CtrlPanel(), true);
        m_panel->Init(0, SRect(100, 200, 400, 100), m_root, nullptr);
        // The probes stand in a row inside the panel at (100, 200). Probe 1 has x = 10 + 60 = 70
        // in the panel, so it covers 40 by 30 points from (170, 230) in the window.
        for (int i = 0; i < 4; ++i) {
            m_probes[i] = VObjectRef<LearnProbe>(new LearnProbe(), true);
            m_probes[i]->Init(10 + i, SRect(10 + 60 * i, 30, 40, 30), m_panel.Get(), nullptr);
        }
        // Partly outside its panel.
        m_probes[4] = VObjectRef<LearnProbe>(new LearnProbe(), true);
        // From x = 380 with width 40 it reaches 420 in a panel 400 wide, and from y = 80 with
        // height 30 it reaches 110 in a panel 100 high. It is cut on the right and at the bottom.
        m_probes[4]->Init(14, SRect(380, 80, 40, 30), m_panel.Get(), nullptr);
        // Opening the editor and building the controls produce messages and host calls of their
        // own. They are dropped here so the tests can use exact counts.
        m_editorRecorder.Clear();
        m_synthTap.Clear();
        Host().ClearCalls();
    }
    void TearDown() override
    {
        {
            VCtrl::CUILockScope lock;
            if (m_root != nullptr) {
                // The registry was given a plain pointer to m_delegate, a member of this fixture,
                // so the entries must go before the fixture does. Passing false takes the control
                // out without asking the synth to remove its binding.
                for (auto& probe : m_probes)
                    if (probe.Get() != nullptr)
                        m_root->RemoveLearnableControl(probe.Get(), false);
                if (m_hostPanel.Get() != nullptr)
                    m_root->RemoveChild(m_hostPanel.Get());
                m_root->RemoveChild(m_panel.Get());
            }
            // The references are dropped while the lock is still held and after the controls have
            // left the root.
            for (auto& probe : m_probes)
                probe = VObjectRef<LearnProbe>();
            m_panel = VObjectRef<VCtrl::CtrlPanel>();
            m_hostPanel = VObjectRef<HostParamPanel>();
        }
        // Comes last because everything above needs the editor's root to be alive still.
        EditorFixture::TearDown();
    }

    // Window point of a probe's centre (the root sits at the window's corner).
    SPoint Centre(VCtrl::Ctrl* control) const
    {
        // For probe 0 the origin is (110, 230) and half its size is (20, 15), which gives the
        // point (130, 245).
        const SPoint origin = control->AbsoluteOffset();
        return SPoint(origin.m_x + control->Width() / 2, origin.m_y + control->Height() / 2);
    }
    // Gives the press and the release to the root itself, so the root decides whether a control
    // below it sees them. No modifier is held.
    void Click(const SPoint& point)
    {
        VCtrl::CUILockScope lock;
        m_root->OnMouseLButtonDown(point, 0);
        m_root->OnMouseLButtonUp(point, 0);
    }
    void Register(int probe, int engine, bool resolveNow)
    {
        // The delegate has to know the engine before the control is added, since with resolveNow
        // true the registry asks for the binding during that call. An engine of -1 means that the
        // control has no target.
        m_delegate.engines[m_probes[probe].Get()] = engine;
        VCtrl::CUILockScope lock;
        m_root->AddLearnableControl(m_probes[probe].Get(), &m_delegate, resolveNow);
    }
    void SetLearning(bool on)
    {
        VCtrl::CUILockScope lock;
        m_root->SetMIDILearnState(on);
    }
    // The synth handles what was sent, the editor side hears the answers
    // and refreshes.
    void Settle(const std::vector<TestHost::MidiEvent>& events = {})
    {
        // The block must come before the passes: the synth produces its answers in the block, and
        // the passes can bring the editor only what has already been posted.
        Block(kBlock, events);
        Pass();
        Pass();
    }
    void LearnController(int probe, int controller)
    {
        // The block between the click and the controller makes sure that the synth knows the learn
        // target before the event arrives. Status 0xB0 is a control change on the first MIDI
        // channel, so controller 7 later shows as M 1.7.
        Click(Centre(m_probes[probe].Get()));
        Block();
        Settle({TestHost::Midi(0, 0xB0, static_cast<unsigned char>(controller), 64)});
    }
    std::string LabelOf(int probe) const
    {
        for (const auto& entry : m_root->GetLearnableControls())
            if (entry.ctrl.Get() == m_probes[probe].Get())
                return entry.label.Buffer();
        return "<none>";
    }
    std::vector<std::string> Draw()
    {
        // A fresh context for each drawing means the result holds the calls of that drawing alone,
        // and two results can be compared as a whole.
        drawtest::RecordingGraphicsContext context;
        VCtrl::CUILockScope lock;
        m_root->Draw(context);
        return context.Calls();
    }
    // Keeps the order in which the host was called and drops calls for other parameters, so the
    // result shows whether a value report lies between the begin and the end of a gesture.
    std::vector<TestHost::Call> EditCalls(int parameter)
    {
        std::vector<TestHost::Call> out;
        for (const TestHost::Call& call : Host().Calls())
            if ((call.opcode == audioMasterBeginEdit || call.opcode == audioMasterEndEdit ||
                 call.opcode == audioMasterAutomate) &&
                call.index == parameter)
                out.push_back(call);
        return out;
    }
    // Writes each call as opcode:index followed by a space. A full gesture on parameter 5 reads
    // 43:5 for begin, 0:5 for the value and 44:5 for the end, with a space after the last one too.
    static std::string Opcodes(const std::vector<TestHost::Call>& calls)
    {
        std::string text;
        for (const TestHost::Call& call : calls)
            text += std::to_string(call.opcode) + ":" + std::to_string(call.index) + " ";
        return text;
    }

    drawtest::RecordingViewFactory m_views;
    Kriel* m_kriel = nullptr;
    Editor* m_editor = nullptr;
    RootControl* m_root = nullptr;
    TableLearnDelegate m_delegate;
    VObjectRef<VCtrl::CtrlPanel> m_panel;
    VObjectRef<LearnProbe> m_probes[5];
    // Stays empty except in the host parameter panel's test, hence the null check in TearDown.
    VObjectRef<HostParamPanel> m_hostPanel;
};

TEST_F(Learn, TheInstrumentAnswersTheRootAsItsLearningController)
{
    // The cast turns the root into the interface type the instrument returns, so the two pointers
    // compared refer to the same part of the object.
    EXPECT_EQ(static_cast<ILearningController*>(m_root), m_kriel->GetLearningController());
}

// Walks one registry through adding, taking over, refreshing, rebinding and removing. The steps
// build on each other: the entries of probes 1 and 3 from the table are the ones rebound and
// removed at the end.
TEST_F(Learn, TheRegistryKeepsOneEntryPerTargetAndAsksOnlyWhenItMust)
{
    // Held for the whole test, while SetLearning takes the same lock again on this thread. The
    // lock must therefore allow nested use.
    VCtrl::CUILockScope lock;
    // The editor's own pages have registered controls already, so the counts below are relative to
    // this number.
    const size_t before = m_root->GetLearnableControls().size();
    struct Row
    {
        const char* what;
        int probe, engine;
        bool resolveNow;
        size_t entriesAdded;
        bool learnable;
    };
    // Targets beyond the drums: every drum's gain is learnable on the
    // editor's own pages already.
    const Row rows[] = {
        {"first of a target", 0, 10, true, 1, true},
        {"same target again takes the entry over", 1, 10, true, 1, true},
        {"no target, resolved now: nothing", 2, -1, true, 1, false},
        {"no target, resolved later: registered", 3, -1, false, 2, true},
    };
    // The expected number is the total added since the start, not the gain of the row. It goes 1,
    // 1, 1, 2: the second row replaces an entry, the third adds none and the fourth adds one
    // without a target.
    for (const Row& row : rows) {
        m_delegate.engines[m_probes[row.probe].Get()] = row.engine;
        m_root->AddLearnableControl(m_probes[row.probe].Get(), &m_delegate, row.resolveNow);
        EXPECT_EQ(before + row.entriesAdded, m_root->GetLearnableControls().size()) << row.what;
        EXPECT_EQ(row.learnable, m_root->IsLearnable(m_probes[row.probe].Get())) << row.what;
    }
    // The taken-over entry holds the newest control; the old one left.
    const Binding target = *TableLearnDelegate::GainBinding(10).Get();
    // The target was built separately from the one the delegate handed out, so finding the control
    // shows that the lookup compares what a binding says and not which object it is.
    EXPECT_EQ(m_probes[1].Get(), m_root->GetCtrlForBinding(target));
    EXPECT_FALSE(m_root->IsLearnable(m_probes[0].Get()));
    // Null pieces register nothing.
    m_root->AddLearnableControl(nullptr, &m_delegate, false);
    m_root->AddLearnableControl(m_probes[4].Get(), nullptr, false);
    EXPECT_EQ(before + 2, m_root->GetLearnableControls().size());

    // Removing a control never registered only marks the registry changed.
    m_root->UpdateCurrentBindings(true);
    // Learn mode is still off, so this pass leaves the refresh waiting. The same pass after learn
    // mode is switched on carries it out and clears both marks.
    Pass();
    // Refreshed only in learn mode.
    EXPECT_TRUE(m_root->IsRefreshPending());
    SetLearning(true);
    Pass();
    EXPECT_FALSE(m_root->IsRefreshPending());
    EXPECT_FALSE(m_root->IsRegistryChanged());
    m_root->RemoveLearnableControl(m_probes[4].Get(), true);
    // The mark is set although no entry was removed; the count below stays at the two entries from
    // the table.
    EXPECT_TRUE(m_root->IsRegistryChanged());
    EXPECT_EQ(before + 2, m_root->GetLearnableControls().size());
    m_root->UpdateCurrentBindings(false);
    EXPECT_TRUE(m_root->IsRefreshPending());

    // Rebinding asks the panel again: the entry follows the new target.
    m_delegate.engines[m_probes[1].Get()] = 13;
    // Remembered to show that rebinding asks the delegate exactly once.
    const int asked = m_delegate.asked;
    m_root->RebindLearnableControl(m_probes[1].Get());
    EXPECT_EQ(asked + 1, m_delegate.asked);
    // The entry moved to engine 13, so the old target must lead nowhere. An entry left behind
    // would keep answering for a control that no longer has this target.
    EXPECT_EQ(nullptr, m_root->GetCtrlForBinding(target));
    EXPECT_EQ(m_probes[1].Get(), m_root->GetCtrlForBinding(*TableLearnDelegate::GainBinding(13).Get()));

    // Removal with the binding posts its removal with a copy of it.
    m_synthTap.Clear();
    // Of the two removals just this one has a binding to take along. Probe 3 was registered
    // without a target, so its removal posts nothing and the synth sees one message.
    m_root->RemoveLearnableControl(m_probes[1].Get(), true);
    m_root->RemoveLearnableControl(m_probes[3].Get(), true);
    EXPECT_FALSE(m_root->IsLearnable(m_probes[1].Get()));
    EXPECT_EQ(before, m_root->GetLearnableControls().size());
    Block();
    const std::vector<SeenMessage> removed = m_synthTap.OfType(MessageType::e_removeBinding);
    ASSERT_EQ(1u, removed.size());
    // The binding itself travels in value 0, so the message needs no index to name the target, and
    // its six indices stay at -1.
    EXPECT_EQ(static_cast<int>(SValue::e_object), removed[0].valueTypes[0]);
    EXPECT_EQ((std::array<int, 6>{{-1, -1, -1, -1, -1, -1}}), removed[0].indices);
}

// Follows one learn session from start to end. While learn mode is on the root keeps clicks on
// learnable controls for itself, and a click elsewhere drops the target and goes through.
// Switching off clears the target in the synth but not the one remembered by the root.
TEST_F(Learn, LearnModeSendsTheClickedTargetAndSwallowsWhatItMust)
{
    Register(0, 1, false);
    Register(1, -1, false);
    // Learn mode takes the tool tip off the root, so the test holds a reference of its own and can
    // check later that the same object comes back.
    VObjectRef<VCtrl::CtrlToolTip> toolTip(m_root->GetToolTip());
    ASSERT_NE(nullptr, toolTip.Get());
    SetLearning(true);
    EXPECT_EQ(nullptr, m_root->GetToolTip());

    // A click on a learnable control sends it and goes no further.
    Click(Centre(m_probes[0].Get()));
    EXPECT_EQ(0, m_probes[0]->downs);
    EXPECT_EQ(0, m_probes[0]->ups);
    EXPECT_EQ(m_probes[0].Get(), m_root->GetLearnTarget());
    // One registered without a target sends nothing.
    Click(Centre(m_probes[1].Get()));
    // The root remembers the clicked control as its target even though the control has no binding
    // to send. The count of one message after two clicks shows the difference.
    EXPECT_EQ(m_probes[1].Get(), m_root->GetLearnTarget());
    Block();
    std::vector<SeenMessage> sent = m_synthTap.OfType(MessageType::e_setTargetLearnBinding);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(static_cast<int>(SValue::e_object), sent[0].valueTypes[0]);
    EXPECT_EQ(0, sent[0].ints[1]);
    EXPECT_EQ(0, sent[0].ints[2]);

    // Right clicks, right releases and double clicks are swallowed.
    {
        VCtrl::CUILockScope lock;
        const SPoint at = Centre(m_probes[2].Get());
        // True means the root reports the event as handled. The probe's counters below show that
        // it was handled without passing it on.
        EXPECT_TRUE(m_root->OnMouseRButtonDown(at, 0));
        EXPECT_TRUE(m_root->OnMouseRButtonUp(at, 0));
        EXPECT_TRUE(m_root->OnMouseLButtonDblClick(at, 0));
        EXPECT_TRUE(m_root->OnModifiersChanged(0));
        EXPECT_EQ(0, m_probes[2]->rightDowns + m_probes[2]->rightUps + m_probes[2]->doubles);
        EXPECT_EQ(0, m_probes[2]->modifierOffers);
        // Keys and dragged objects.
        EXPECT_FALSE(m_root->OnKeyUp('a', 0));
        EXPECT_FALSE(m_root->CanAcceptDraggedObject(nullptr, nullptr));
    }

    // An unlearnable control drops the target and gets its click.
    Click(Centre(m_probes[2].Get()));
    EXPECT_EQ(nullptr, m_root->GetLearnTarget());
    // Probe 2 was not registered, so its click works as it does outside learn mode.
    EXPECT_EQ(1, m_probes[2]->downs);
    Click(Centre(m_probes[0].Get()));
    EXPECT_EQ(m_probes[0].Get(), m_root->GetLearnTarget());
    // So does empty space.
    Click(SPoint(50, 50));
    EXPECT_EQ(nullptr, m_root->GetLearnTarget());

    // Off: the synth drops its target, the tool tip comes back.
    Click(Centre(m_probes[0].Get()));
    // Drops the learn messages of the earlier clicks, so that what remains comes from switching
    // learn mode off.
    m_synthTap.Clear();
    SetLearning(false);
    EXPECT_EQ(toolTip.Get(), m_root->GetToolTip());
    Block();
    ASSERT_EQ(1u, m_synthTap.CountOf(MessageType::e_clearTargetLearnBinding));
    const SeenMessage clear = m_synthTap.OfType(MessageType::e_clearTargetLearnBinding)[0];
    EXPECT_EQ((std::array<int, 3>{{0, 0, 0}}), clear.ints);
    EXPECT_EQ(static_cast<int>(SValue::e_int), clear.valueTypes[0]);

    // Off and on again: the old target is still shown, but a controller
    // moved before it is clicked again binds nothing.
    SetLearning(true);
    EXPECT_EQ(m_probes[0].Get(), m_root->GetLearnTarget());
    // The number is taken after learn mode is on again. The controller event that follows must
    // leave it unchanged, because the synth lost its target when learn mode went off and no new
    // click has set one.
    const size_t bindings = m_root->GetBindingsCopy().size();
    Settle({TestHost::Midi(0, 0xB0, 9, 64)});
    EXPECT_EQ(bindings, m_root->GetBindingsCopy().size());
    EXPECT_EQ(0u, m_editorRecorder.CountOf(MessageType::e_updateBindingChanged));
    EXPECT_EQ("", LabelOf(0));
}

// Every panel that registers learnable controls takes them out again when it
// goes: the registry would otherwise ask a freed panel for their bindings.
TEST_F(Learn, APanelThatGoesLeavesNothingOfItsOwnInTheRegistry)
{
    // The lambdas capture nothing and so convert to a plain function pointer. The casts are needed
    // because each factory returns its own class while the pointer type has one fixed return type.
    struct Row
    {
        const char* what;
        VCtrl::CtrlPanel* (*make)();
    };
    const Row rows[] = {
        {"transport", [] { return static_cast<VCtrl::CtrlPanel*>(Transport::New()); }},
        {"drum mixer strip", [] { return static_cast<VCtrl::CtrlPanel*>(EditorEngineMixerChannel::New()); }},
        {"master strip", [] { return static_cast<VCtrl::CtrlPanel*>(EditorMixerMasterChannel::New()); }},
        {"overview master strip", [] { return static_cast<VCtrl::CtrlPanel*>(EasyMasterMixerChannel::New()); }},
        {"swing panel", [] { return static_cast<VCtrl::CtrlPanel*>(SwingPanel::New()); }},
        {"overview drum strip", [] { return static_cast<VCtrl::CtrlPanel*>(EasyEditorPanel::New()); }},
        {"effect slot", [] { return static_cast<VCtrl::CtrlPanel*>(EditorEffectPanel::New()); }},
    };
    for (const Row& row : rows) {
        {
            // The outer block holds the lock while the panel is made and freed. It closes before
            // the learn round below, in which a block and passes run.
            VCtrl::CUILockScope lock;
            const size_t before = m_root->GetLearnableControls().size();
            {
                // The inner block decides how long the panel lives. At its closing brace the
                // reference goes and the panel with it, and the check after it looks at what the
                // panel left behind.
                VObjectRef<VCtrl::CtrlPanel> panel(row.make(), true);
                // The panels share no base that has SetDelegate, so the interface is looked up at
                // run time. A panel without it ends the test here, before the null pointer is
                // used.
                auto* user = dynamic_cast<EditorDelegateUser*>(panel.Get());
                ASSERT_NE(nullptr, user) << row.what;
                user->SetDelegate(m_kriel);
                // The panel must have added at least one entry. Otherwise the equal count after
                // its end would hold for a panel that registers nothing and would prove nothing.
                EXPECT_LT(before, m_root->GetLearnableControls().size()) << row.what;
            }
            EXPECT_EQ(before, m_root->GetLearnableControls().size()) << row.what;
            // Asks every entry without a binding yet for one.
            m_root->PostInitializeUpdateBindings();
        }
        // A learn round with a controller event makes the registry go through its entries once
        // more after the panel is gone, so a leftover entry would be used here.
        SetLearning(true);
        Settle({TestHost::Midi(0, 0xB0, 9, 64)});
        SetLearning(false);
        Settle();
    }
}

// Tables keep their right-click menus in learn mode, and key releases go to
// an open option menu only.
TEST_F(Learn, TablesKeepRightClicksAndOnlyAnOpenMenuHearsKeyReleases)
{
    VObjectRef<TableProbe> table(new TableProbe(), true);
    VObjectRef<MenuProbe> menu(new MenuProbe(), true);
    {
        VCtrl::CUILockScope lock;
        // Placed below the row of probes, which ends at y = 60 in the panel, so a press on the
        // table cannot hit a probe.
        table->Init(20, SRect(10, 70, 100, 20), m_panel.Get(), nullptr);
        m_root->SetMIDILearnState(true);
        const SPoint origin = table->AbsoluteOffset();
        EXPECT_TRUE(m_root->OnMouseRButtonDown(SPoint(origin.m_x + 50, origin.m_y + 10), 0));
        EXPECT_EQ(1, table->rightDowns);
        const SPoint probe = Centre(m_probes[2].Get());
        EXPECT_TRUE(m_root->OnMouseRButtonDown(probe, 0));
        EXPECT_EQ(0, m_probes[2]->rightDowns) << "other controls' right presses are swallowed";

        EXPECT_FALSE(m_root->OnKeyUp('a', 0));
        // The modal control is shared by all controls, not held by the root. It has to be set back
        // to null before the local menu goes, or it would point to a freed object.
        VCtrl::Ctrl::SetModalCtrl(menu.Get());
        EXPECT_TRUE(m_root->OnKeyUp('a', 0));
        EXPECT_EQ(1, menu->keyUps);
        VCtrl::Ctrl::SetModalCtrl(m_probes[3].Get());
        EXPECT_FALSE(m_root->OnKeyUp('a', 0)) << "a modal control that is no menu hears nothing";
        VCtrl::Ctrl::SetModalCtrl(nullptr);
        m_root->SetMIDILearnState(false);
        // The table belongs to this test, so it is taken out of the fixture's panel before the
        // local reference ends.
        m_panel->RemoveChild(table.Get());
    }
}

// The button appears on a click on a control that is already bound, not at the moment of binding.
// The test therefore learns first, checks that the button is absent, and clicks the same control
// again.
TEST_F(Learn, ABoundTargetOffersTheClearButtonWhichRemovesItsBinding)
{
    Register(0, 1, false);
    SetLearning(true);
    LearnController(0, 7);
    EXPECT_EQ("M 1.7", LabelOf(0));
    VCtrl::CtrlButton* clear = m_root->GetClearButton();
    ASSERT_NE(nullptr, clear);
    // Accepts either form of absence: the button may be hidden, or it may not have been attached
    // to the root yet.
    EXPECT_FALSE(clear->IsVisible() && clear->GetParent() == m_root);

    // Clicked again, now bound: the button stands above it.
    Click(Centre(m_probes[0].Get()));
    const SPoint origin = m_probes[0]->AbsoluteOffset();
    ASSERT_TRUE(clear->IsVisible());
    EXPECT_EQ(m_root, clear->GetParent());
    EXPECT_EQ(RootControl::kClearButtonID, clear->GetID());
    const SRect& rect = clear->GetRect();
    // With the probe at (110, 230) and 40 wide, the button starts at x = 110 + 20 - 9 = 121 and y
    // = 230 - 17 = 213. With a height of 17 it ends at 230, right at the control's upper edge.
    EXPECT_EQ(origin.m_x + 40 / 2 - 9, rect.m_origin.m_x);
    EXPECT_EQ(origin.m_y - 17, rect.m_origin.m_y);
    EXPECT_EQ(19, rect.m_size.m_width);
    EXPECT_EQ(17, rect.m_size.m_height);

    m_synthTap.Clear();
    // This is the point (130, 221), inside the button. The click hides the button but keeps the
    // probe as target, so another controller can be learned without choosing the control again.
    Click(SPoint(rect.m_origin.m_x + 9, rect.m_origin.m_y + 8));
    EXPECT_FALSE(clear->IsVisible());
    EXPECT_EQ(m_probes[0].Get(), m_root->GetLearnTarget());
    Settle();
    EXPECT_EQ(1u, m_synthTap.CountOf(MessageType::e_removeBinding));
    EXPECT_EQ("", LabelOf(0));
}

// Compares recorded drawing calls by text and by position, since the order decides what covers
// what: shading first, the label over its shade, then the brackets, then the clear button.
TEST_F(Learn, TheOverlayShadesLearnableControlsLabelsTheBoundAndBracketsTheTarget)
{
    Register(0, 1, false);
    Register(1, 2, false);
    Register(4, 3, false);
    // Taken before learn mode is first switched on, as the picture that has to come back once it
    // is off.
    const std::vector<std::string> plain = Draw();
    SetLearning(true);
    LearnController(0, 7);
    // Host parameter 0 for the second.
    Click(Centre(m_probes[1].Get()));
    {
        VCtrl::CUILockScope lock;
        // The index counts from zero and the label from one, so parameter 0 shows as H 1.
        m_root->SetHostParamTarget(0);
    }
    Settle();
    // Makes the first probe the target again. As it is bound by now, this click also brings up the
    // clear button that is looked for at the end.
    Click(Centre(m_probes[0].Get()));
    EXPECT_EQ("M 1.7", LabelOf(0));
    EXPECT_EQ("H 1", LabelOf(1));

    const std::string overlay = "#ff8a1f46";
    const std::string target = "#4fc3f796";
    const std::vector<std::string> calls = Draw();
    // Gives the place of the first call with exactly this text, or -1. A missing call therefore
    // fails the comparisons that expect a later position, since -1 is below each of them.
    auto position = [&](const std::string& call) {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == call)
                return static_cast<int>(i);
        return -1;
    };
    // The coordinates are those of the window, not of the panel: 100 + 10 and 200 + 30 for the
    // first probe.
    const int shade0 = position("DrawRectSolid(110, 230, 40, 30, " + overlay + ")");
    const int shade1 = position("DrawRectSolid(170, 230, 40, 30, " + overlay + ")");
    EXPECT_GE(shade0, 0);
    EXPECT_GT(shade1, shade0);
    // Cut by its panel's edge: not shaded.
    EXPECT_EQ(-1, position("DrawRectSolid(480, 280, 40, 30, " + overlay + ")"));
    EXPECT_GT(position("DrawTextCentered(110, 230, 40, 30, \"M 1.7\", " + target + ")"), shade0);
    EXPECT_GT(position("DrawTextCentered(170, 230, 40, 30, \"H 1\", " + target + ")"), shade1);
    // Brackets: a = 10, b = 7, right 149, bottom 259.
    const char* const brackets[] = {"110, 230, 120, 230", "110, 230, 110, 237", "149, 230, 139, 230",
                                    "149, 230, 149, 237", "110, 259, 120, 259", "110, 259, 110, 252",
                                    "149, 259, 139, 259", "149, 259, 149, 252"};
    // Starting from the second shade makes sure that both shades lie under the brackets. The right
    // edge of 149 is 110 + 40 - 1, and the bottom edge of 259 is 230 + 30 - 1.
    int last = shade1;
    for (const char* line : brackets) {
        const int at = position(std::string("DrawLine(") + line + ", " + target + ", 0, 1)");
        // Each line must come after the one before it, so the table fixes the order of the eight
        // lines as well as their presence.
        EXPECT_GT(at, last) << line;
        last = std::max(last, at);
    }
    // The clear button is drawn last, after the brackets.
    int lastImage = -1;
    // Runs to the end without stopping, so the last image call wins. Searching at position 0 alone
    // makes this a test of how the call's text begins.
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].rfind("DrawImage", 0) == 0)
            lastImage = static_cast<int>(i);
    EXPECT_GT(lastImage, last);

    // Outside learn mode nothing of it is drawn.
    SetLearning(false);
    EXPECT_EQ(plain, Draw());
}

TEST_F(Learn, BindingsChangedWhileLearnModeIsOffShowOnTheFirstTickAfterItComesOn)
{
    Register(0, 1, false);
    SetLearning(true);
    LearnController(0, 7);
    ASSERT_EQ("M 1.7", LabelOf(0));
    SetLearning(false);
    // The binding goes while learn mode is off.
    Send(m_kriel, MessageType::e_removeAllBindings);
    Settle();
    // The label is a text stored in the registry entry and is not refreshed while learn mode is
    // off. The old text here is expected, although the synth has already lost the binding.
    EXPECT_EQ("M 1.7", LabelOf(0));
    SetLearning(true);
    Pass();
    EXPECT_EQ("", LabelOf(0));
}

// Covers three moments at which the host hears about parameter 5: when it is picked as target,
// when the synth reports the new binding, and when the bound control is dragged. In each of them
// the begin of a gesture is matched by its end.
TEST_F(Learn, DraggingAControlBoundToAHostParameterIsOneHostGesture)
{
    Register(0, 1, false);
    Register(1, 2, false);
    SetLearning(true);
    Click(Centre(m_probes[0].Get()));
    {
        VCtrl::CUILockScope lock;
        m_probes[0]->SetValue(0.25f);
        // The records are cleared after the value is set, so the calls counted next come from
        // picking the parameter.
        Host().ClearCalls();
        m_root->SetHostParamTarget(5);
    }
    // The target's value reaches the host inside a gesture, the binding is asked for.
    EXPECT_EQ("43:5 0:5 44:5 ", Opcodes(EditCalls(5)));
    // Entry 1 is the value report between begin and end, and its opt field carries the value the
    // host is told.
    EXPECT_FLOAT_EQ(m_probes[0]->FloatValue(), EditCalls(5)[1].opt);
    Block();
    const std::vector<SeenMessage> bind = m_synthTap.OfType(MessageType::e_bindToVSTParameter);
    ASSERT_EQ(1u, bind.size());
    EXPECT_EQ((std::array<int, 3>{{5, 0, 0}}), bind[0].ints);
    // After the synth's own report of the bound value (made from the block),
    // its message to the editor opens and, no button being held, closes a
    // gesture.
    Host().ClearCalls();
    Pass();
    Pass();
    EXPECT_EQ("0:5 43:5 0:5 44:5 ", Opcodes(EditCalls(5)));
    // -1 means that no gesture is open. If one stayed open, the host would go on treating the
    // parameter as being held by the user.
    EXPECT_EQ(-1, m_root->GetOpenHostEdit());
    // Binds the second probe to a MIDI controller. It serves as the counter-example at the end, a
    // learned control that has nothing to do with the host.
    LearnController(1, 7);
    SetLearning(false);
    Settle();

    // Outside learn mode: press, moves and release of the host-bound control.
    Host().ClearCalls();
    const SPoint at = Centre(m_probes[0].Get());
    {
        VCtrl::CUILockScope lock;
        m_root->OnMouseLButtonDown(at, 0);
        m_root->OnMouseMove(SPoint(at.m_x, at.m_y - 3), 0);
        m_root->OnMouseMove(SPoint(at.m_x, at.m_y - 6), 0);
        m_root->OnMouseLButtonUp(SPoint(at.m_x, at.m_y - 6), 0);
    }
    const std::vector<TestHost::Call> gesture = EditCalls(5);
    // The two moves give one value report each, while the press gives just the begin and the
    // release just the end.
    EXPECT_EQ("43:5 0:5 0:5 44:5 ", Opcodes(gesture));
    ASSERT_EQ(4u, gesture.size());
    // The host must be told the same value that it gets when it reads the parameter itself.
    EXPECT_FLOAT_EQ(m_kriel->getParameter(5), gesture[1].opt);
    EXPECT_EQ(1, m_probes[0]->downs);

    // The MIDI-bound one makes no host gesture.
    Host().ClearCalls();
    Click(Centre(m_probes[1].Get()));
    // Looks at all calls and not just those for parameter 5, so a gesture on another parameter
    // would be found too.
    for (const TestHost::Call& call : Host().Calls())
        EXPECT_TRUE(call.opcode != audioMasterBeginEdit && call.opcode != audioMasterEndEdit &&
                    call.opcode != audioMasterAutomate)
            << call.opcode;
}

TEST_F(Learn, HostParameterIndicesOutsideTheThirtyTwoSendAndReportNothing)
{
    Register(0, 1, false);
    SetLearning(true);
    Click(Centre(m_probes[0].Get()));
    Block();
    // The click and its block have already sent a learn target. Clearing now leaves just what the
    // parameter picks cause.
    m_synthTap.Clear();
    Host().ClearCalls();
    // The valid indices are 0 to 31, so -1 and 32 lie directly outside both ends and 1000 far
    // beyond. A target is set at this point, so the index alone is the reason that nothing is
    // sent.
    for (int parameter : {-1, 32, 1000}) {
        VCtrl::CUILockScope lock;
        m_root->SetHostParamTarget(parameter);
    }
    // A report naming a parameter out of range.
    ASSERT_TRUE(m_kriel->GetMessagePort()->PostGlobalMessageToEditor(
        MessageType::e_updateHostParameters, SValue(40), SValue(TableLearnDelegate::GainBinding(1).Get())));
    Pass();
    Block();
    EXPECT_EQ(0u, m_synthTap.CountOf(MessageType::e_bindToVSTParameter));
    EXPECT_EQ(0u, Host().CountOf(audioMasterBeginEdit) + Host().CountOf(audioMasterAutomate) +
                      Host().CountOf(audioMasterEndEdit));
    // Without a target a picked parameter does nothing either.
    Click(SPoint(50, 50));
    {
        VCtrl::CUILockScope lock;
        // Index 3 is valid, so this time the missing target is what stops the request.
        m_root->SetHostParamTarget(3);
    }
    Block();
    EXPECT_EQ(0u, m_synthTap.CountOf(MessageType::e_bindToVSTParameter));
    EXPECT_EQ(0u, Host().CountOf(audioMasterBeginEdit));
}

TEST_F(Learn, TheHostParameterPanelNamesItsButtonsAndPicksTheParameter)
{
    {
        VCtrl::CUILockScope lock;
        m_hostPanel = VObjectRef<HostParamPanel>(new HostParamPanel(), true);
        // From x = 560 on it stands clear of the test panel, which ends at 500, so clicks on its
        // buttons and on the probes do not meet.
        m_hostPanel->Init(0, SRect(560, 300, 516, 208), m_root, nullptr);
        m_hostPanel->SetDelegate(m_kriel);
        // Lets the panel hear the messages sent to the editor. The button texts checked after
        // Settle depend on it, as the test calls UpdateNames just once, before anything is bound.
        m_kriel->GetMessagePort()->RegisterEditorHandler(Message::TheClass(), m_hostPanel.Get());
        m_hostPanel->UpdateNames();
    }
    for (int i = 0; i < HostParamPanel::kNumberOfParameters; ++i) {
        VCtrl::CtrlButton* button = m_hostPanel->GetParameterButton(i);
        ASSERT_NE(nullptr, button) << i;
        EXPECT_EQ(i, button->GetID());
        // The button IDs count from zero and the texts from one, so the button with ID 0 reads
        // None (1).
        EXPECT_EQ("None (" + std::to_string(i + 1) + ")", std::string(button->GetText().Buffer()));
    }
    VCtrl::CtrlButton* param4 = m_hostPanel->GetParameterButton(4);
    // No host parameter target: a click does nothing.
    Click(Centre(param4));
    Block();
    EXPECT_EQ(0u, m_synthTap.CountOf(MessageType::e_bindToVSTParameter));

    // Until now the panel had nobody to give a picked parameter to. From here on a click on one of
    // its buttons goes to the root, which binds its current learn target.
    m_hostPanel->SetHostParamTarget(m_root);
    Register(0, 1, false);
    Register(2, 2, false);
    SetLearning(true);
    Click(Centre(m_probes[0].Get()));
    // A click inside the panel keeps the target and picks parameter 4.
    Click(Centre(param4));
    EXPECT_EQ(m_probes[0].Get(), m_root->GetLearnTarget());
    Settle();
    const std::vector<SeenMessage> bind = m_synthTap.OfType(MessageType::e_bindToVSTParameter);
    ASSERT_EQ(1u, bind.size());
    EXPECT_EQ(4, bind[0].ints[0]);
    char name[64] = {};
    m_kriel->getParameterName(4, name);
    // Makes sure that the parameter really took a name from its binding; without this the next
    // comparison could hold for an unbound parameter as well.
    EXPECT_STRNE("None", name);
    EXPECT_EQ(std::string(name) + " (5)", std::string(param4->GetText().Buffer()));
    // A second binding on the same parameter.
    Click(Centre(m_probes[2].Get()));
    Click(Centre(param4));
    Settle();
    // With two bindings on one parameter a single name would mislead, so the button shows Multi
    // with the same number.
    EXPECT_EQ("Multi (5)", std::string(param4->GetText().Buffer()));
}

} // namespace

namespace {

// Binds the first probe to host parameter 5, leaves learn mode, and changes the modifiers while
// the button is held down. The control is offered the change first; then the root repeats the last
// move, so the host hears the value again inside the open gesture.
TEST_F(Learn, AModifierChangeIsOfferedUnderTheMouseAndRepeatsTheMoveOfAnOpenGesture)
{
    Register(0, 1, false);
    SetLearning(true);
    Click(Centre(m_probes[0].Get()));
    {
        VCtrl::CUILockScope lock;
        m_root->SetHostParamTarget(5);
    }
    Settle();
    SetLearning(false);
    Settle();
    const SPoint at = Centre(m_probes[0].Get());
    VCtrl::CUILockScope lock;
    // The root has to see the mouse over the probe before the modifiers change, since the change
    // is offered to the control under the mouse.
    m_root->OnMouseMove(at, 0);
    m_root->OnMouseLButtonDown(at, 0);
    // The rest makes sense only with the gesture open, so the test stops here if the press did not
    // start one.
    ASSERT_EQ(5, m_root->GetOpenHostEdit());
    Host().ClearCalls();
    m_root->OnModifiersChanged(1);
    EXPECT_EQ(1, m_probes[0]->modifierOffers);
    // The move repeated with the held gesture reports the value again.
    EXPECT_EQ("0:5 ", Opcodes(EditCalls(5)));
    m_root->OnMouseLButtonUp(at, 0);
    // The records were not cleared in between, so the value report from the modifier change is
    // still in front. The release adds nothing but the end of the gesture.
    EXPECT_EQ("0:5 44:5 ", Opcodes(EditCalls(5)));
    EXPECT_EQ(-1, m_root->GetOpenHostEdit());
}

} // namespace

} // namespace LearnTests_
