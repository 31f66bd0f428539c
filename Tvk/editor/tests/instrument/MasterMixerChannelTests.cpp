// The master strips on the real instrument: the plain strip the root skin
// builds (hidden until a page shows it) and the overview page's own form,
// their gain edits with undo and redo, the notices to their listener, the
// selected look, the learn binding and the meters.

#include "MixerPanelFixture.h"

#include "core/MasterChannel.h"
#include "core/SynthBase.h"
#include "editor/Binding.h"
#include "editor/EditorMixerMasterChannel.h"
#include "effect_editors/EditorEffectChainPanel.h"
#include "editor/RootControl.h"
#include "effects/UndoManager.h"

#include "VCtrl/CtrlSlider.h"
#include "VCtrl/CtrlStyle.h"
#include "VFoundation/VObjectArray.h"
#include "VCtrl/ToolTipProviders.h"

#include <array>
#include <string>
#include <vector>

namespace MasterMixerChannelTests_ {

using brontel::test::SeenMessage;

namespace {

// Drives the master strip's ControlEvent handler directly and follows each edit around the loop:
// strip to synth message, synth to model, and the synth's answer back to the slider. Tests open
// the editor first, which supplies the strip, the undo manager and emptied recorders. Block then
// lets the synth handle what was sent, and Pass lets the editor hear the answers, so checks placed
// between the two see the message before its echo. Notices go to a recording listener on the
// test's stack, which is detached before the test ends.
class NoticeRecorder : public VCtrl::ICtrlListener
{
public:
    void ControlEvent(VCtrl::CtrlEvent* event) override
    {
        // The three fields are copied out, so the checks can run after the call without the event
        // still existing.
        notices.push_back({event->GetEventID(), event->GetSource(), event->GetModifiers()});
    }
    struct Notice
    {
        int id;
        VCtrl::Ctrl* source;
        int modifiers;
    };
    std::vector<Notice> notices;
};

// Builds the undo description expected for a gain. The number is formatted by the tool tip
// provider itself, so the comparison follows its rounding and unit rather than a literal typed
// here.
std::string GainText(float gain)
{
    VString text;
    VCtrl::ToolTipDBUnityProvider::GetToolTipText(VString(""), gain, text);
    return std::string("Master channel gain to ") + text.Buffer();
}

class MasterMixerTest : public brontel::test::MixerPanelFixture<EditorMixerMasterChannel>
{
protected:
    // Hides the fixture's version, which takes a name, and looks up the strip called
    // "MasterChannel". The result is null when the editor, the strip or the undo manager is
    // absent, so tests assert on it before touching m_strip.
    Kriel* MakeOpened()
    {
        Kriel* kriel = MixerPanelFixture::MakeOpened("MasterChannel");
        m_strip = m_panel;
        return kriel;
    }
    // Calls the handler without any mouse routing, so it reaches the strip even while the strip is
    // hidden and disabled, as it is in the root skin. The event lives only for the call.
    static void Event(EditorMixerMasterChannel& strip, VCtrl::Ctrl* source, int id, int modifiers = 0)
    {
        VCtrl::CtrlEvent event(id, modifiers, 0, 0, 0, source);
        strip.ControlEvent(&event);
    }
    // Reads the model, not the slider, so a test can tell whether an edit has reached the synth's
    // side.
    float MasterGain() const { return m_kriel->GetMasterChannel()->GetGain(); }

    EditorMixerMasterChannel* m_strip = nullptr;
};

TEST_F(MasterMixerTest, TheRootSkinsStripIsHiddenAndDisabled)
{
    ASSERT_NE(nullptr, MakeOpened());
    EXPECT_FALSE(m_strip->IsVisible());
    EXPECT_FALSE(m_strip->IsEnabled());
    EXPECT_STREQ("OUT", m_strip->GetDisplayName().Buffer());
    ASSERT_NE(nullptr, m_strip->GetGainSlider());
    EXPECT_FLOAT_EQ(MasterGain(), m_strip->GetGainSlider()->FloatValue());
}

TEST_F(MasterMixerTest, ADoubleClickResetsAfterOneStepAndUndoAndRedoRestore)
{
    ASSERT_NE(nullptr, MakeOpened());
    VCtrl::Ctrl* slider = m_strip->GetGainSlider();
    ASSERT_NE(nullptr, slider);
    // A gain away from unity first.
    Event(*m_strip, slider, VCtrl::CtrlEvent::kMouseLBD);
    // SetValue only moves the slider; the change event that follows is what makes the strip pass
    // 0.4 on.
    slider->SetValue(0.4f);
    Event(*m_strip, slider, VCtrl::CtrlEvent::kCtrlValCh);
    Settle();
    ASSERT_FLOAT_EQ(0.4f, MasterGain());
    // Counted after the first edit has settled, so the double click is measured by the one step it
    // adds.
    const int steps = m_undo->GetNumUndoSteps();

    // The double click's second press records the gain at the press.
    m_synthTap.Clear();
    Event(*m_strip, slider, VCtrl::CtrlEvent::kMouseLBD);
    Event(*m_strip, slider, VCtrl::CtrlEvent::kMouseLDC);
    ASSERT_EQ(steps + 1, m_undo->GetNumUndoSteps());
    EXPECT_EQ(GainText(0.4f), m_undo->GetUndoDescription(0).Buffer());
    // Only the synth's half of Settle: the message is inspected here before Pass lets the editor
    // hear the answer.
    Block();
    const std::vector<SeenMessage> sent = m_synthTap.OfType(MessageType::e_setMasterChannelGain);
    ASSERT_EQ(1u, sent.size());
    // The engine index and the five after it are all -1, so the message addresses no engine.
    EXPECT_EQ((std::array<int, 6>{{-1, -1, -1, -1, -1, -1}}), sent[0].indices);
    EXPECT_FLOAT_EQ(0.7937005f, sent[0].values[0]);
    // The type codes are taken from sample values, so the test holds no type numbers of its own:
    // one float for the gain, then two integers.
    EXPECT_EQ((std::array<int, 3>{{static_cast<int>(SValue(0.5f).Type()), static_cast<int>(SValue(1).Type()),
                                   static_cast<int>(SValue(1).Type())}}),
              sent[0].valueTypes);
    EXPECT_EQ(0, sent[0].ints[1] + sent[0].ints[2]);
    Pass();
    EXPECT_FLOAT_EQ(0.7937005f, MasterGain());
    EXPECT_FLOAT_EQ(0.7937005f, slider->FloatValue()) << "the synth's answer moves the slider";

    Replay(false);
    EXPECT_FLOAT_EQ(0.4f, MasterGain());
    EXPECT_FLOAT_EQ(0.4f, slider->FloatValue());
    // One double click is one undo step, so undoing it leaves exactly one step to redo.
    ASSERT_EQ(1, m_undo->GetNumRedoSteps());
    EXPECT_EQ(GainText(0.7937005f), m_undo->GetRedoDescription(0).Buffer()) << "the gain when undo ran";
    Replay(true);
    EXPECT_FLOAT_EQ(0.7937005f, MasterGain());
}

TEST_F(MasterMixerTest, TheListenerHearsPressesDoubleClicksAndChanges)
{
    ASSERT_NE(nullptr, MakeOpened());
    NoticeRecorder listener;
    m_strip->SetListener(&listener);
    VCtrl::Ctrl* slider = m_strip->GetGainSlider();
    const int ids[] = {VCtrl::CtrlEvent::kMouseMove, VCtrl::CtrlEvent::kMouseLBD, VCtrl::CtrlEvent::kMouseLBU,
                       VCtrl::CtrlEvent::kMouseLDC,  VCtrl::CtrlEvent::kMouseRBU, VCtrl::CtrlEvent::kCtrlValCh};
    // Of these six ids the press, the double click and the value change notify; the move and the
    // two releases do not. With the meter press below that makes four notices.
    for (int id : ids)
        Event(*m_strip, slider, id, VCtrl::kModifierShift);
    // A press on a meter notifies too (whatever the source).
    Event(*m_strip, m_strip->GetLeftMeter(), VCtrl::CtrlEvent::kMouseLBD);
    ASSERT_EQ(4u, listener.notices.size());
    for (const auto& notice : listener.notices) {
        // Whatever event came in, the listener gets a value change whose source is the strip
        // itself, not the slider or the meter. Only the modifiers pass through from the original
        // event.
        EXPECT_EQ(VCtrl::CtrlEvent::kCtrlValCh, notice.id);
        EXPECT_EQ(m_strip, notice.source);
    }
    EXPECT_EQ(VCtrl::kModifierShift, listener.notices[0].modifiers);
    EXPECT_EQ(0, listener.notices[3].modifiers);
    // The recorder is a local while the strip belongs to the opened editor, so the pointer is
    // dropped before the recorder goes out of scope.
    m_strip->SetListener(nullptr);
}

TEST_F(MasterMixerTest, TheBindingAddressesTheMasterGain)
{
    ASSERT_NE(nullptr, MakeOpened());
    bool registered = false;
    // The root's list holds the controls of other delegates too, so entries are first matched by
    // delegate; the matching one must name the gain slider.
    for (const auto& entry : m_root->GetLearnableControls())
        if (entry.delegate == static_cast<ILearnDelegate*>(m_strip))
            registered = entry.ctrl.Get() == m_strip->GetGainSlider();
    EXPECT_TRUE(registered);
    VObjectRef<Binding> binding;
    m_strip->GetBindingForControl(m_strip->GetGainSlider(), binding);
    ASSERT_NE(nullptr, binding.Get());
    EXPECT_STREQ("Master", binding->GetPath().GetString());
    EXPECT_STREQ("Gain", binding->GetName().GetString());
    EXPECT_FALSE(binding->GetEnterTargetMode());
    EXPECT_EQ(Binding::e_continuous, binding->GetType());
    const Message* prototype = binding->GetMessagePrototype();
    ASSERT_NE(nullptr, prototype);
    EXPECT_EQ(MessageType::e_setMasterChannelGain, prototype->GetMessageType());
    // The prototype carries -1 as its engine, as the messages sent by the slider do.
    EXPECT_EQ(-1, prototype->GetEngineIndex());
}

TEST_F(MasterMixerTest, MetersShowTheMasterLevelsOnlyWhileShown)
{
    ASSERT_NE(nullptr, MakeOpened());
    ASSERT_TRUE(m_strip->GetLeftMeter() && m_strip->GetRightMeter());
    EXPECT_EQ(m_strip->GetRightMeter(), m_strip->GetLeftMeter()->m_pPartner);
    // Hidden in the root skin: the meters stand still while the kit sounds.
    m_kriel->SendMessageToSynth(MessageType::e_playSound, 0, -1, -1, -1, -1, -1, SValue(127), SValue(0.0f), SValue());
    Block();
    Pass();
    // The sound has been through both a Block and a Pass, so a zero here comes from the strip
    // being hidden, not from a missing update.
    EXPECT_EQ(0.0f, m_strip->GetLeftMeter()->GetValue01());
    // Shown as the editor shows it: the chain panel turned to the master's chain.
    EditorEffectChainPanel* chain = EditorOf(m_kriel)->GetEffectChainPanel();
    ASSERT_NE(nullptr, chain);
    chain->SetIdentity(EditorEffectPanel::e_masterSlot, -3);
    ASSERT_TRUE(m_strip->IsVisible());
    m_kriel->SendMessageToSynth(MessageType::e_playSound, 0, -1, -1, -1, -1, -1, SValue(127), SValue(0.0f), SValue());
    Block();
    float left = 0.0f;
    float right = 0.0f;
    m_kriel->GetMasterChannelOutputLevels(left, right);
    // Guards the comparisons below: with a silent output, meters that never moved would match as
    // zero against zero.
    ASSERT_GT(left, 0.0f);
    // The strip's own tick: a full pass would first deliver the played
    // drum's selection, on which the overview page shows the drum's strip
    // in its place again.
    m_strip->ATC_Tick();
    EXPECT_FLOAT_EQ(SynthBase::LevelToValue(left), m_strip->GetLeftMeter()->GetValue01());
    EXPECT_FLOAT_EQ(SynthBase::LevelToValue(right), m_strip->GetRightMeter()->GetValue01());
    // Turning the chain panel back to an engine's chain must hide the strip again.
    chain->SetIdentity(EditorEffectPanel::e_engineSlot, m_kriel->GetCurrentEngineIndex());
    EXPECT_FALSE(m_strip->IsVisible());
}

TEST_F(MasterMixerTest, TheOverviewsStripSelectsThroughItsClickAreaAndShowsItsSelection)
{
    ASSERT_NE(nullptr, MakeOpened());
    VObjectRef<EasyMasterMixerChannel> easy(EasyMasterMixerChannel::New(), true);
    easy->Init(-3, SRect(900, 100, 80, 258), m_root, nullptr);
    easy->SetDelegate(m_kriel);
    EXPECT_STREQ("OUT", easy->GetDisplayName().Buffer());
    ASSERT_NE(nullptr, easy->GetClickPanel());
    EXPECT_NE(0, easy->GetClickPanel()->GetID());
    ASSERT_NE(nullptr, easy->GetGainSlider());
    EXPECT_EQ(easy.Get(), easy->GetGainSlider()->GetListener());
    // The second skin replaced the first one's children.
    VObjectRef<VCtrl::CtrlArray> faders(new VCtrl::CtrlArray(), true);
    // The search covers nested children, so a fader left behind by the first skin would make the
    // count two.
    easy->GetChildrenWithClass(VCtrl::CtrlFader::TheClass(), faders.Get(), true);
    EXPECT_EQ(1, faders->Count());
    faders->RemoveAllObjects();

    NoticeRecorder listener;
    easy->SetListener(&listener);
    Event(*easy, easy->GetClickPanel(), VCtrl::CtrlEvent::kMouseLBD, VCtrl::kModifierAlt);
    Event(*easy, easy->GetClickPanel(), VCtrl::CtrlEvent::kMouseMove);
    Event(*easy, easy->GetClickPanel(), VCtrl::CtrlEvent::kCtrlValCh);
    Event(*easy, easy->GetGainSlider(), VCtrl::CtrlEvent::kMouseLBD);
    // Two of the four events notify. The first notice carries Alt, so it comes from the press on
    // the click area; a move or a value change from that area is not a selection.
    ASSERT_EQ(2u, listener.notices.size());
    EXPECT_EQ(easy.Get(), listener.notices[0].source);
    EXPECT_EQ(VCtrl::kModifierAlt, listener.notices[0].modifiers);
    // Clearing drops only what the tap has already seen. Anything the events above had sent would
    // still show up in the Block that follows.
    m_synthTap.Clear();
    Block();
    EXPECT_EQ(0u, m_synthTap.CountOf(MessageType::e_setMasterChannelGain)) << "the click area sends nothing";

    easy->SetSelectionState(true);
    EXPECT_TRUE(easy->IsSelected());
    EXPECT_EQ(VCtrl::CtrlStyle::FindStyleWithName("SelectedDarkAutoPanelStyle"), easy->GetStyle());
    easy->SetSelectionState(false);
    EXPECT_EQ(VCtrl::CtrlStyle::FindStyleWithName("DarkAutoPanelStyle"), easy->GetStyle());
    // Two failed lookups could compare equal as nulls, so the style is also required to exist.
    EXPECT_NE(nullptr, easy->GetStyle());
    easy->SetListener(nullptr);
    // This strip was put under the root by the test, not by the skin, so the test takes it out
    // again.
    m_root->RemoveChild(easy.Get());
}

} // namespace

} // namespace MasterMixerChannelTests_
