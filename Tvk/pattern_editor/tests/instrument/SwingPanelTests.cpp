// The swing panel on the real instrument, over template folders the test
// writes into the sandboxed user folder beside the factory's shipped ones:
// the combo's order, the depth knob's messages and undo, template choices,
// the alerts of a vanished file and of an index outside the list, and the
// knob's binding.

#include "EditorFixture.h"
#include "ScriptedDialogs.h"

#include "core/Kriel.h"
#include "core/Paths.h"
#include "editor/Binding.h"
#include "editor/Styles.h"
#include "effects/IUndoManager.h"
#include "model/Engine.h"
#include "model/GraphEngine.h"
#include "model/SwingTemplate.h"
#include "pattern_editor/SwingPanel.h"

#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlKnob.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace SwingPanelTests_ {

using brontel::test::EditorFixture;
using brontel::test::SeenMessage;

namespace {

// Runs the swing panel on a live instrument with two user templates, "a" and "B", beside the
// shipped ones. The template list is class-wide state read from files, and a panel keeps a copy of
// its own, so the files are written first, then listed, and then the panel is built. Events go
// straight into the panel, which posts a message; Block() lets the synth apply it, and Pass() lets
// the controls catch up. Teardown releases the panel, deletes the files and lists again, which
// keeps one test's templates out of the next.
class SwingPanelTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        m_kriel = MakeWithEditor();
        ASSERT_NE(nullptr, m_kriel);
        Styles::InitializeStyles();
        m_userFolder = Paths::GetSwingTemplatePath(false).Buffer();
        WriteTemplate("B", 0.1);
        WriteTemplate("a", 0.3);
        Relist();
        m_panel = VObjectRef<SwingPanel>(new SwingPanel(), true);
        m_panel->SetDelegate(m_kriel);
        ASSERT_NE(nullptr, m_panel->GetDepthKnob());
        ASSERT_NE(nullptr, m_panel->GetTemplateCombo());
        // Whatever the setup has posted is rendered first and dropped afterwards, so the tests can
        // count messages from zero.
        Block();
        Pass();
        m_synthTap.Clear();
    }
    void TearDown() override
    {
        // Controls go before the library stops.
        m_panel = VObjectRef<SwingPanel>();
        // The next test's list is the factory's again.
        for (const std::string& path : m_written)
            std::remove(path.c_str());
        // Has to follow the removal, or the list would still name the deleted files. A file that a
        // test has already deleted just makes std::remove fail, without effect here.
        Relist();
        EditorFixture::TearDown();
    }
    static void Relist()
    {
        // Drops the old list and reads the folders again as they stand now. A copy that a panel
        // already holds does not change with it.
        SwingTemplate::UninitializeClass();
        SwingTemplate::InitializeClass();
    }
    std::string WriteTemplate(const std::string& name, double offset)
    {
        const std::string path = m_userFolder + "/" + name + ".swingtemplate";
        // Noted before the write, so that TearDown() removes the file however the test ends.
        m_written.push_back(path);
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before Relist() reads it. One name serves as file name and as the template's
        // own name.
        std::ofstream(path) << "<root>\n<SwingTemplate name=\"SwingTemplate\" Ver=\"2\" NumberOfSteps=\"2\" S1=\""
                            << offset << "\">\n<FixedString name=\"SwingTemplateName\" string=\"" << name
                            << "\" />\n</SwingTemplate>\n</root>\n";
        return path;
    }
    void Changed(VCtrl::Ctrl* control, int event = VCtrl::CtrlEvent::kCtrlValCh)
    {
        // SetValue() and SetCurrentSelection() send nothing to the synth by themselves, so the
        // tests hand the panel the event a user's action would raise.
        m_panel->ControlEvent(VCtrl::CtrlEvent::DefaultCtrlEvent(control, event, 0));
    }
    void Settle()
    {
        // An undo or redo has to reach the engines and then come back to the knob, so rendering
        // and passes alternate for a few rounds.
        for (int i = 0; i < 3; ++i) {
            Block();
            Pass();
        }
    }
    std::vector<std::string> Titles(SwingPanel& panel)
    {
        std::vector<std::string> titles;
        for (int i = 0; i < panel.GetTemplateCombo()->GetItemCount(); ++i)
            titles.push_back(panel.GetTemplateCombo()->GetTitleOfItemAtIndex(i));
        return titles;
    }

    Kriel* m_kriel = nullptr;
    std::string m_userFolder;
    std::vector<std::string> m_written;
    VObjectRef<SwingPanel> m_panel;
};

TEST_F(SwingPanelTest, TheComboListsUserThenFactoryTemplatesEachSortedIgnoringCase)
{
    // "a" stands before "B" because case is ignored; by character code the capital would come
    // first.
    const std::vector<std::string> expected = {"a",
                                               "B",
                                               "Default",
                                               "Push",
                                               "Shuffle 16th Heavy",
                                               "Shuffle 16th Light",
                                               "Shuffle 16th Medium",
                                               "Shuffle 8th"};
    EXPECT_EQ(expected, Titles(*m_panel));
    ASSERT_EQ(expected.size(), m_panel->GetTemplatePaths().size());
    // Paths run parallel to the combo's items: item 0, "a", loads path 0.
    EXPECT_EQ(m_userFolder + "/a.swingtemplate", m_panel->GetTemplatePaths()[0]);
}

TEST_F(SwingPanelTest, TheKnobsTipAndTheChooserNameThemselves)
{
    VCtrl::CtrlKnob* knob = m_panel->GetDepthKnob();
    // 0.25 is shown as a percentage padded to three digits: 025%.
    knob->SetValue(0.25f);
    ASSERT_NE(nullptr, knob->GetToolTipProvider());
    VCtrl::CToolTipProviderRequest request(knob, SPoint(0, 0), 0, 0);
    VString text;
    SRect placement;
    knob->GetToolTipProvider()->GetToolTipText(request, text, placement);
    EXPECT_STREQ("Swing: 025%", text.Buffer());
    EXPECT_STREQ("Swing template", m_panel->GetTemplateCombo()->GetDisplayName().Buffer());
}

TEST_F(SwingPanelTest, TheKnobSendsTheDepthToEveryEngineWithUndoOfThePress)
{
    VCtrl::CtrlKnob* knob = m_panel->GetDepthKnob();
    IUndoManager* undo = m_kriel->GetUndoManager();
    // The knob's value before the press, which the undo below has to bring back.
    knob->SetValue(0.1f);
    const int steps = undo->GetNumUndoSteps();
    Changed(knob, VCtrl::CtrlEvent::kMouseLBD);
    EXPECT_EQ(steps + 1, undo->GetNumUndoSteps());
    EXPECT_STREQ("Swing depth", undo->GetUndoDescription(0).Buffer());
    knob->SetValue(0.35f);
    Changed(knob);
    Block();
    // One message for press and change together: the press records the undo step and posts
    // nothing. The message names engine 0, yet the loop below finds the depth in eight engines.
    ASSERT_EQ(1u, m_synthTap.Seen().size());
    const SeenMessage depth = m_synthTap.Seen()[0];
    EXPECT_EQ(MessageType::e_setEngineSwingTemplateDepth, depth.type);
    EXPECT_EQ((std::array<int, 6>{{0, -1, -1, -1, -1, -1}}), depth.indices);
    EXPECT_EQ(static_cast<int>(SValue::e_float), depth.valueTypes[0]);
    EXPECT_FLOAT_EQ(0.35f, depth.values[0]);
    for (int e = 0; e < 8; ++e)
        EXPECT_NEAR(0.35, m_kriel->GetEngine(e)->GetSwingTemplateDepth(), 1e-6) << e;

    Pass();
    undo->DoUndo();
    Settle();
    // 0.1 was set in the knob but not sent to the synth, so the undo step goes by the knob's value
    // at the press.
    EXPECT_NEAR(0.1, m_kriel->GetEngine(3)->GetSwingTemplateDepth(), 1e-6);
    EXPECT_NEAR(0.1f, knob->FloatValue(), 1e-6);
    undo->DoRedo();
    Settle();
    EXPECT_NEAR(0.35, m_kriel->GetEngine(3)->GetSwingTemplateDepth(), 1e-6);

    // A double click sends 0 and records nothing.
    m_synthTap.Clear();
    const int before = undo->GetNumUndoSteps();
    // The panel itself turns the knob from 0.35 to 0 here; the test sets no value before the
    // event.
    Changed(knob, VCtrl::CtrlEvent::kMouseLDC);
    EXPECT_EQ(before, undo->GetNumUndoSteps());
    EXPECT_FLOAT_EQ(0.0f, knob->FloatValue());
    Block();
    ASSERT_EQ(1u, m_synthTap.Seen().size());
    EXPECT_FLOAT_EQ(0.0f, m_synthTap.Seen()[0].values[0]);
    EXPECT_NEAR(0.0, m_kriel->GetEngine(6)->GetSwingTemplateDepth(), 1e-9);
}

TEST_F(SwingPanelTest, AChosenTemplateReachesEveryEngineAndAVanishedOneAlerts)
{
    VCtrl::CtrlComboBox* combo = m_panel->GetTemplateCombo();
    // Item 1 is "B", since "a" sorts before it.
    combo->SetCurrentSelection(1);
    Changed(combo);
    Block();
    ASSERT_EQ(1u, m_synthTap.Seen().size());
    EXPECT_EQ(MessageType::e_setEngineSwingTemplate, m_synthTap.Seen()[0].type);
    // The message carries the template as an object, not an index or a path.
    EXPECT_EQ(static_cast<int>(SValue::e_object), m_synthTap.Seen()[0].valueTypes[0]);
    for (int e = 0; e < 8; ++e)
        EXPECT_STREQ("B", m_kriel->GetEngine(e)->GetSwingTemplate().GetName().GetString()) << e;
    Pass();
    EXPECT_STREQ("B", combo->GetTitleOfSelectedItem());

    // The file of item 0 is gone: the alert, nothing sent.
    dialogs::ScriptedDialogs dialogs;
    // The answer is queued before the call that raises the alert, so SetSwingTemplate() can return
    // without a user.
    dialogs.AnswerAlert(0);
    // The panel's list still names the file, since nothing re-lists here. The file is opened when
    // the template is chosen, which is when the loss shows.
    std::remove((m_userFolder + "/a.swingtemplate").c_str());
    m_synthTap.Clear();
    m_panel->SetSwingTemplate(0);
    Block();
    ASSERT_EQ(1u, dialogs.alerts.size());
    EXPECT_EQ("Failed to load swing template on path\n" + m_userFolder +
                  "/a.swingtemplate\nHas something else deleted the file?",
              std::string(dialogs.alerts[0].informativeText.Buffer()));
    EXPECT_TRUE(m_synthTap.Seen().empty());
}

TEST_F(SwingPanelTest, AnIndexOutsideTheListRelistsOnlyThisPanelsCopy)
{
    // Built before the new file is written, so its copy holds the eight earlier paths.
    VObjectRef<SwingPanel> other(new SwingPanel(), true);
    const std::vector<std::string> shown = other->GetTemplatePaths();
    // A new user file appears; this panel's error path re-lists.
    WriteTemplate("0 First", 0.2);
    dialogs::ScriptedDialogs dialogs;
    dialogs.AnswerAlert(0);
    // The list has eight entries, 0 to 7, so 99 takes the error path: an alert, a new list and no
    // message.
    m_panel->SetSwingTemplate(99);
    Block();
    ASSERT_EQ(1u, dialogs.alerts.size());
    EXPECT_STREQ("Failed to find swing template in the collection. Refreshing the template list now - has "
                 "something else deleted the file?",
                 dialogs.alerts[0].informativeText.Buffer());
    EXPECT_TRUE(m_synthTap.Seen().empty());
    EXPECT_EQ("0 First", Titles(*m_panel)[0]);
    // The eight from before and "0 First", which sorts ahead of "a" and moves the user templates
    // down by one.
    EXPECT_EQ(9u, m_panel->GetTemplatePaths().size());
    // The other panel's items still load the files they show.
    EXPECT_EQ(shown, other->GetTemplatePaths());
    other->SetDelegate(m_kriel);
    // Index 1 is still "B" in this panel's copy; in the new list it would be "a".
    other->SetSwingTemplate(1);
    Block();
    EXPECT_STREQ("B", m_kriel->GetEngine(0)->GetSwingTemplate().GetName().GetString());
}

TEST_F(SwingPanelTest, AnUnknownTemplateNameLeavesTheComboWithoutASelection)
{
    VCtrl::CtrlComboBox* combo = m_panel->GetTemplateCombo();
    // Starts from a real selection, so the -1 below must come from Update().
    combo->SetCurrentSelection(1);
    // Changed directly in engine 0, without a message, so the panel learns of it in the Update()
    // that follows.
    m_kriel->GetEngine(0)->GetSwingTemplate().ResetState();
    m_panel->Update();
    EXPECT_EQ(-1, combo->GetIndexOfSelectedItem());
    EXPECT_STREQ("Error!", combo->GetText().Buffer());
}

TEST_F(SwingPanelTest, TheKnobsBindingIsTheGlobalSwingDepth)
{
    // An engine other than 0 is selected, to show that the binding's message takes the selected
    // engine's index although its path reads "Global".
    Send(m_kriel, MessageType::e_selectEngine, 2);
    Block();
    VObjectRef<Binding> binding;
    m_panel->GetBindingForControl(m_panel->GetDepthKnob(), binding);
    ASSERT_NE(nullptr, binding.Get());
    EXPECT_STREQ("Global", binding->GetPath().GetString());
    EXPECT_STREQ("Swing Depth", binding->GetName().GetString());
    EXPECT_EQ(Binding::e_continuous, binding->GetType());
    EXPECT_FLOAT_EQ(0.0f, binding->GetMin());
    EXPECT_FLOAT_EQ(1.0f, binding->GetMax());
    ASSERT_NE(nullptr, binding->GetMessagePrototype());
    EXPECT_EQ(MessageType::e_setEngineSwingTemplateDepth, binding->GetMessagePrototype()->GetMessageType());
    EXPECT_EQ(2, binding->GetMessagePrototype()->GetEngineIndex());
}

} // namespace

} // namespace SwingPanelTests_
