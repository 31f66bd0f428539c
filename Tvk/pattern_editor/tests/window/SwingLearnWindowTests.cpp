// MIDI learn of the swing depth knob in the instrument's own editor under
// Xvfb: a click in learn mode makes it the target, controller 7 binds it and
// then drives every engine's swing depth, and the host parameter panel binds
// it to host parameter 5 for the host's automation.

#include "PatternPageWindowFixture.h"

#include "editor/HostParamPanel.h"
#include "editor/RootControl.h"
#include "model/Engine.h"
#include "model/SwingTemplate.h"
#include "pattern_editor/SwingPanel.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlKnob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace SwingLearnWindowTests_ {

namespace {

using brontel::test::TestHost;

class SwingLearnWindow : public brontel::test::PatternPageWindow
{
protected:
    static constexpr long kStep = 6000;
    static constexpr int64_t kBar = 16 * kStep;

    void TearDown() override
    {
        {
            VCtrl::CUILockScope lock;
            if (m_hostPanel.Get() != nullptr && m_hostPanel->GetParent() != nullptr)
                m_hostPanel->GetParent()->RemoveChild(m_hostPanel.Get());
            m_hostPanel = VObjectRef<HostParamPanel>();
        }
        PatternPageWindow::TearDown();
    }
    // The kick figure in the current slot, a shipped shuffle template on
    // every engine.
    void SetUpFigure()
    {
        const int slot = m_kriel->GetCurrentPatternOfCurrentEngineIndex();
        SetKickFigure(slot);
        {
            VCtrl::CUILockScope lock;
            VCtrl::CtrlComboBox* combo = m_swing->GetTemplateCombo();
            const int index = combo->GetIndexOfItemWithTitle("Shuffle 16th Medium");
            ASSERT_GE(index, 0);
            m_swing->SetSwingTemplate(index);
        }
        Settle();
    }
    void Controller7(unsigned char value)
    {
        m_host->Render(kBlock, {TestHost::Midi(0, 0xB0, 7, value)});
        Settle();
    }
    std::vector<long> Bar()
    {
        RenderFromStart(kBar);
        return Onsets();
    }

    SwingPanel* m_swing = nullptr;
    VObjectRef<HostParamPanel> m_hostPanel;
};

TEST_F(SwingLearnWindow, AClickedSwingKnobLearnsController7AndHostParameter5)
{
    ASSERT_TRUE(OpenPage("PatternControlsPage.skin", 48000.0f));
    RootControl* root = m_kriel->GetProductEditor()->GetRoot();
    ASSERT_NE(nullptr, root);
    {
        VCtrl::CUILockScope lock;
        m_swing = Find<SwingPanel>("SwingPanel");
        ASSERT_NE(nullptr, m_swing);
        m_swing->SetDelegate(m_kriel);
        ASSERT_TRUE(root->IsLearnable(m_swing->GetDepthKnob()));
    }
    SetUpFigure();
    const std::vector<long> plain = Bar();
    ASSERT_EQ(3u, plain.size());

    // Learn mode as the transport's switch turns it on.
    {
        VCtrl::CUILockScope lock;
        root->SetMIDILearnState(true);
        m_kriel->GetMessagePort()->PostGlobalMessageToEditor(MessageType::e_updateMIDILearnStateChanged,
                                                              SValue(true));
    }
    Settle();
    ASSERT_TRUE(ClickOn(m_swing->GetDepthKnob()));
    EXPECT_TRUE(SettleUntil([&] {
        VCtrl::CUILockScope lock;
        return root->GetLearnTarget() == m_swing->GetDepthKnob();
    }));
    Settle();
    Controller7(0);
    std::string label;
    EXPECT_TRUE(SettleUntil([&] {
        VCtrl::CUILockScope lock;
        for (const auto& entry : root->GetLearnableControls())
            if (entry.ctrl.Get() == m_swing->GetDepthKnob())
                label = entry.label.Buffer();
        return label == "M 1.7";
    })) << label;
    Shot("swing-learnt-m17.png");

    // Controller 7 now sets every engine's depth; the onset on step 5 moves.
    Controller7(127);
    for (int e = 0; e < 8; ++e)
        EXPECT_NEAR(1.0, m_kriel->GetEngine(e)->GetSwingTemplateDepth(), 1e-3) << e;
    const std::vector<long> swung = Bar();
    ASSERT_EQ(3u, swung.size());
    const SwingTemplate& shuffle = m_kriel->GetEngine(0)->GetSwingTemplate();
    const double offset = shuffle.GetStepValue(5u % shuffle.GetNumberOfSteps());
    ASSERT_GT(offset, 0.0);
    EXPECT_NEAR(plain[1] + offset * kStep, swung[1], 4);
    EXPECT_NEAR(plain[0], swung[0], 4);

    // The host parameter panel under the same root binds it to parameter 5.
    {
        VCtrl::CUILockScope lock;
        m_hostPanel = VObjectRef<HostParamPanel>(new HostParamPanel(), true);
        m_hostPanel->Init(0, SRect(600, 430, 516, 208), root, nullptr);
        m_hostPanel->SetDelegate(m_kriel);
        m_kriel->GetMessagePort()->RegisterEditorHandler(Message::TheClass(), m_hostPanel.Get());
        m_hostPanel->UpdateNames();
        m_hostPanel->SetHostParamTarget(root);
    }
    // The synth let its pending target go with the MIDI binding: the knob
    // is clicked again, then the parameter.
    ASSERT_TRUE(ClickOn(m_swing->GetDepthKnob()));
    Settle();
    m_host->ClearCalls();
    ASSERT_TRUE(ClickOn(m_hostPanel->GetParameterButton(4)));
    VCtrl::CtrlButton* param4 = m_hostPanel->GetParameterButton(4);
    EXPECT_TRUE(SettleUntil([&] {
        VCtrl::CUILockScope lock;
        return std::string(param4->GetText().Buffer()) == "Swing D (5)";
    })) << param4->GetText().Buffer();
    {
        VCtrl::CUILockScope lock;
        EXPECT_EQ(m_swing->GetDepthKnob(), root->GetLearnTarget());
    }
    Settle();
    Shot("swing-learnt-host5.png");
    char name[64] = {};
    m_host->Dispatch(effGetParamName, 4, 0, name);
    EXPECT_STREQ("Swing D", name);
    std::vector<VstInt32> gesture;
    for (const TestHost::Call& call : m_host->Calls())
        if (call.index == 4 && (call.opcode == audioMasterBeginEdit || call.opcode == audioMasterAutomate ||
                                call.opcode == audioMasterEndEdit))
            gesture.push_back(call.opcode);
    ASSERT_GE(gesture.size(), 3u);
    EXPECT_EQ(audioMasterBeginEdit, gesture.front());
    EXPECT_EQ(audioMasterEndEdit, gesture.back());
    EXPECT_EQ(std::count(gesture.begin(), gesture.end(), audioMasterBeginEdit),
              std::count(gesture.begin(), gesture.end(), audioMasterEndEdit));

    // The host's automation of parameter 5 moves the depth at the next block.
    m_host->Effect()->setParameter(m_host->Effect(), 4, 0.5f);
    m_host->Render(kBlock);
    for (int e = 0; e < 8; ++e)
        EXPECT_NEAR(0.5, m_kriel->GetEngine(e)->GetSwingTemplateDepth(), 1e-3) << e;

    {
        VCtrl::CUILockScope lock;
        root->SetMIDILearnState(false);
    }
    Settle();
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

} // namespace

} // namespace SwingLearnWindowTests_
