// The synth page on the real instrument: made by name as the editor makes
// it, given the instrument as its delegate. Its skin covers every engine
// parameter once; edits reach the synth as messages with one undo step per
// gesture; the sound follows a typed value through undo and redo; the page
// redraws from the synth's answers; texts read back; menus, resets, undo and
// redo steps and learn bindings follow their tables.

#include "SynthPanelFixture.h"
#include "CaptionLayout.h"

#include "DecimalCommaLocale.h"

#include "core/FixedString.h"
#include "editor/Binding.h"
#include "editor/RootControl.h"
#include "editor/SmartControl.h"
#include "editor/SmartFader.h"
#include "editor/SmartKnob.h"
#include "effects/ParameterConvertor.h"
#include "effects/UndoObject.h"
#include "model/LFOSettings.h"
#include "synth_editor/SynthEditor.h"
#include "synth_editor/SynthSetupPanel.h"
#include "synth_editor/TransmodPanel.h"
#include "synth_editor/VizPanel.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlKnob.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlTextBox.h"

#include <map>
#include <set>

namespace SynthEditorTests_ {

namespace {

using brontel::test::SeenMessage;
using brontel::test::ShownItem;
using brontel::test::SynthPanelFixture;

// Puts the synth page on the running instrument and drives it by handing control events straight
// to it. An edit travels from the control through the page to the synth as a message; m_synthTap
// records those messages, Settle lets them arrive, and the engine's values can then be read back.
// The tap keeps collecting, so a test clears it before the action it wants to count, settles, and
// only then reads Sent. Undo steps are compared as differences from a count taken beforehand.
class SynthEditorTest : public SynthPanelFixture
{
protected:
    // The base class makes the instrument and the parent, so it runs first. The tap is cleared
    // last, after settling, so that messages caused by opening the page are not counted by a test.
    void SetUp() override
    {
        SynthPanelFixture::SetUp();
        m_parent->SetRect(0, 0, 752, 234);
        m_page = Make<SynthEditor>("SynthEditor", SRect(0, 0, 752, 234));
        ASSERT_NE(nullptr, m_page);
        m_engine = m_kriel->GetCurrentEngineIndex();
        Settle();
        m_synthTap.Clear();
    }

    VCtrl::Ctrl* C(const char* name) const { return m_page->GetControl(name); }
    // Gives the two-part interface of a knob or fader, and null for a control of another kind,
    // such as a button.
    ISmartControl* Smart(const char* name) const
    {
        VCtrl::Ctrl* control = C(name);
        if (auto* knob = dynamic_cast<SmartKnob*>(control))
            return knob;
        return dynamic_cast<SmartFader*>(control);
    }
    // A press and then value changes, as a smart control reports them.
    void PressSmart(VCtrl::Ctrl* control, int part)
    {
        Event(*m_page, control, VCtrl::CtrlEvent::kMouseLBD, 0);
        // The press that names the part comes before the control's own press with part 0. A page
        // that trusted the last press would take a ring edit for an edit of the base value, so the
        // order here is part of what is tested.
        VCtrl::CtrlEvent press(VCtrl::CtrlEvent::kMouseLBD, 0, part, 0, 0, control);
        m_page->ControlEvent(&press);
        // The control's own press follows with part 0.
        VCtrl::CtrlEvent own(VCtrl::CtrlEvent::kMouseLBD, 0, 0, 0, 0, control);
        m_page->ControlEvent(&own);
    }
    void MoveSmart(VCtrl::Ctrl* control, int part, float value)
    {
        // The control must be smart, as the cast is not checked. The value is set before the event
        // is sent: the event carries only the part, and the page reads the value from the control.
        dynamic_cast<ISmartControl*>(control)->SetSmartValue(static_cast<ISmartControl::EControlPartID>(part), value);
        VCtrl::CtrlEvent change(VCtrl::CtrlEvent::kCtrlValCh, 0, part, 0, 0, control);
        m_page->ControlEvent(&change);
    }
    // Sends the event only. The caller sets the control's new value first.
    void Change(VCtrl::Ctrl* control) { Event(*m_page, control, VCtrl::CtrlEvent::kCtrlValCh); }
    void Press(VCtrl::Ctrl* control) { Event(*m_page, control, VCtrl::CtrlEvent::kMouseLBD); }
    // Holds what was recorded since the last Clear. Call Settle first, or messages still under way
    // are left out.
    std::vector<SeenMessage> Sent(int type) const { return m_synthTap.OfType(type); }
    int Steps() const { return Undo()->GetNumUndoSteps(); }
    // Source 0 stands for the base value and draws no ring; a source above 0, such as 3 for
    // Velocity, makes the ring edit that source's depth.
    void Select(int source)
    {
        m_page->TransmodIndexWasSelected(source);
    }
    // Commits typed text over a control.
    void Type(VCtrl::Ctrl* control, const char* text)
    {
        // Opening the editor makes the control its target, and the change event commits whatever
        // text the box holds, so the text has to be in place before Change.
        m_page->StartFieldEditor(control);
        m_page->GetFieldEditor()->SetText(text);
        Change(m_page->GetFieldEditor());
    }
    // The level of engine's hit, in dB, over its first 4000 frames.
    double HitDb()
    {
        // The same noise in every hit.
        FixSeeds(m_kriel);
        // Each engine answers to its own note from 36 up: engine 0 to 36, engine 7 to 43. The note
        // is placed at 100, where the measured window from 100 to 4100 also begins.
        Block(8192, {Midi(100, 0x90, static_cast<unsigned char>(36 + m_engine), 120)});
        const double level = LevelDb(0, 100, 4100);
        // Another 32768 frames pass after the level is taken, so the tail of this hit has time to
        // fade before the next one is measured.
        Block(4 * 8192);
        return level;
    }

    SynthEditor* m_page = nullptr;
    int m_engine = 0;
};

// Walks the page's connection table and checks that the skin holds a control of the right class
// and id for each entry. For parameter entries it also counts how often each index occurs.
TEST_F(SynthEditorTest, TheSkinCoversEveryParameterOnceWithItsDisplayName)
{
    int count = 0;
    const SynthEditor::Connection* connections = SynthEditor::Connections(count);
    // Parameter index to number of controls. A parameter placed twice in the skin shows as 2.
    std::map<int, int> parameters;
    int smart = 0;
    for (int i = 0; i < count; ++i) {
        const SynthEditor::Connection& c = connections[i];
        VCtrl::Ctrl* control = C(c.name);
        ASSERT_NE(nullptr, control) << c.name;
        EXPECT_TRUE(control->IsKindOfClass(c.controlClass())) << c.name;
        EXPECT_EQ(c.id, control->GetID()) << c.name;
        // Macros, global LFO controls, panels and other entries are done here: they have no
        // parameter index to count.
        if (c.role != SynthEditor::e_parameterRole)
            continue;
        ++parameters[c.index];
        EXPECT_EQ(c.index, c.id) << c.name;
        EXPECT_EQ(control, m_page->GetParameterControl(c.index));
        // The octave group's own name differs from the parameter's, so it is checked by its
        // literal text further down.
        if (c.index != Engine::e_subOscOctave) {
            EXPECT_STREQ(Engine::ParameterToUserString(c.index).Buffer(), control->GetDisplayName().Buffer()) << c.name;
        }
        if (dynamic_cast<ISmartControl*>(control) != nullptr)
            ++smart;
    }
    // The other 11 of the 55 parameter controls are switches and the octave group, which have no
    // ring.
    EXPECT_EQ(44, smart);
    // 55 distinct keys that all lie in 0 to 54 leave no gap, so together with the range check
    // below this proves that each parameter has a control.
    ASSERT_EQ(55u, parameters.size());
    for (const auto& [id, times] : parameters) {
        EXPECT_EQ(1, times) << id;
        EXPECT_TRUE(id >= 0 && id <= 54) << id;
    }
    // The skin's own names are the display names, so the images are found.
    EXPECT_STREQ("Cutoff", C("FilterCutoff")->GetDisplayName().Buffer());
    EXPECT_STREQ("Global LFO 1 rate", C("GLFO1Rate")->GetDisplayName().Buffer());
    EXPECT_STREQ("Sub oscillator tuning", C("SubOctaveGroup")->GetDisplayName().Buffer());
    // Hidden at first: the set-up panel, the four overlays, the name boxes and the field editor.
    EXPECT_FALSE(m_page->GetSetupPanel()->IsVisible());
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(m_page->GetOverlay(i)->IsVisible()) << i;
    for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4", "FieldEditor"})
        EXPECT_FALSE(C(name)->IsVisible()) << name;
}

// Every knob and fader carries a caption of its own beside it (the macros
// show their names), so nothing needs hovering to be read.
TEST_F(SynthEditorTest, EveryKnobAndFaderHasItsOwnCaptionBesideIt)
{
    int count = 0;
    const SynthEditor::Connection* connections = SynthEditor::Connections(count);
    int captioned = 0;
    for (int i = 0; i < count; ++i) {
        VCtrl::Ctrl* control = C(connections[i].name);
        ASSERT_NE(nullptr, control) << connections[i].name;
        // A dial is a smart control or a plain knob; buttons, groups and text boxes need no
        // caption. Searching backwards from position 0 can match only at the start, so this drops
        // "Easy1" to "Easy4".
        const bool dial = dynamic_cast<ISmartControl*>(control) != nullptr ||
                          control->IsKindOfClass(VCtrl::CtrlKnob::TheClass());
        if (!dial || std::string(connections[i].name).rfind("Easy", 0) == 0)
            continue;
        // The skin names a caption after its control: "FilterCutoff" has "CaptionFilterCutoff".
        const std::string caption = std::string("Caption") + connections[i].name;
        VCtrl::Ctrl* label = m_page->GetChildWithName(caption.c_str(), true);
        ASSERT_NE(nullptr, label) << caption;
        ASSERT_TRUE(label->IsKindOfClass(VCtrl::CtrlLabel::TheClass())) << caption;
        const std::string text = static_cast<VCtrl::CtrlLabel*>(label)->GetText().Buffer();
        EXPECT_FALSE(text.empty()) << caption;
        brontel::test::ExpectCaptionBeside(*m_page, caption.c_str(), text.c_str(), control,
                                           {"Overlay1", "Overlay2", "Overlay3", "Overlay4", "SetupPanel",
                                            "FieldEditor"});
        ++captioned;
    }
    // Keeps the test from passing on an empty loop, should the filter above stop matching.
    EXPECT_GE(captioned, 50);
}

// Takes each parameter both ways: first from the engine to the control with the value 1, then from
// the control to the engine with the value 0. As the two values differ, the second half is a real
// change.
TEST_F(SynthEditorTest, EveryParameterIsShownAndEditedThroughItsControl)
{
    Engine* engine = EngineAt(m_engine);
    for (int p = 0; p < Engine::kNumberOfEngineParameters; ++p) {
        SCOPED_TRACE(Engine::ParameterToString(p).Buffer());
        VCtrl::Ctrl* control = m_page->GetParameterControl(p);
        ASSERT_NE(nullptr, control);
        // Shown: the engine's value (a switch shows on, the octave group index 2).
        engine->SetEngineParameter(static_cast<Engine::EEngineParameters>(p), Defines::EModulationSources(0), 1.0f);
        // Writing to the engine directly does not go through the page, so the page is asked to
        // redraw. The octave parameter spreads 0, 0.5 and 1 over three buttons, which makes 1 the
        // index 2.
        m_page->UpdateControlForEngineParameter(p);
        if (p == Engine::e_subOscOctave)
            EXPECT_EQ(2, control->IntValue());
        else
            EXPECT_FLOAT_EQ(1.0f, control->FloatValue());
        // Edited: a change of the control reaches the engine.
        m_synthTap.Clear();
        // Smart controls need a press and a change that name their part; the others take the plain
        // events.
        if (dynamic_cast<ISmartControl*>(control) != nullptr) {
            PressSmart(control, ISmartControl::ePrimary);
            MoveSmart(control, ISmartControl::ePrimary, 0.0f);
        } else {
            Press(control);
            // The group takes a button index as an integer, a switch its state as a float.
            if (p == Engine::e_subOscOctave)
                control->SetValue(0);
            else
                control->SetValue(0.0f);
            Change(control);
        }
        Settle();
        const std::vector<SeenMessage> sent = Sent(MessageType::e_setEngineParameter);
        // Exactly one message for one edit. It is an assertion because the first element is read
        // next.
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(p, sent[0].ints[0]);
        // The second integer is the modulation source, and 0 means that the base value was edited.
        EXPECT_EQ(0, sent[0].ints[1]);
        // Read from the engine, so the message was not only sent but also applied.
        EXPECT_FLOAT_EQ(0.0f, engine->GetEngineParameter(static_cast<Engine::EEngineParameters>(p), Defines::EModulationSources(0)));
    }
}

// Follows one knob through a click, a drag of the base value, a click and a drag on the ring, and
// ends with the octave group. Messages are sent for each change event, while undo steps are
// recorded once per gesture and only for a real change.
TEST_F(SynthEditorTest, ADragSendsEveryChangeAndRecordsOneStepFromItsFirstRealChange)
{
    VCtrl::Ctrl* cutoff = C("FilterCutoff");
    // The engine and the control both start at 0.5, so the value read at the press is known.
    EngineAt(m_engine)->SetEngineParameter(Engine::e_filterCutoff, Defines::EModulationSources(0), 0.5f);
    m_page->UpdateControls();
    const int before = Steps();
    // A click: no step.
    PressSmart(cutoff, ISmartControl::ePrimary);
    // A different float from 0.5, but too close to it to count as a change: a message goes out,
    // yet no undo step is made.
    MoveSmart(cutoff, ISmartControl::ePrimary, 0.5f + 5e-7f);
    EXPECT_EQ(before, Steps());
    PressSmart(cutoff, ISmartControl::ePrimary);
    for (float v : {0.5f, 0.45f, 0.4f, 0.3f})
        MoveSmart(cutoff, ISmartControl::ePrimary, v);
    // The drag's first value equals the start and records nothing; 0.45 records the step, and 0.4
    // and 0.3 belong to the same gesture.
    EXPECT_EQ(before + 1, Steps());
    Settle();
    const std::vector<SeenMessage> sent = Sent(MessageType::e_setEngineParameter);
    // One message from the click and four from the drag. The presses send none.
    ASSERT_EQ(5u, sent.size());
    for (const SeenMessage& m : sent) {
        // 23 is the index of the cutoff.
        EXPECT_EQ(23, m.ints[0]);
        EXPECT_EQ(0, m.ints[1]);
        EXPECT_EQ(m_engine, m.indices[0]);
    }
    // The third value holds the new setting, so the last message carries the end of the drag.
    EXPECT_FLOAT_EQ(0.3f, sent.back().values[2]);

    // The ring with source 5: the depth goes to cell 5, the base stays. A
    // click on the ring compares with the depth, not with the base value
    // that the knob's own press (part 0) would read.
    Select(5);
    EXPECT_TRUE(static_cast<SmartKnob*>(cutoff)->GetDrawSecondary());
    PressSmart(cutoff, ISmartControl::eSecondary);
    // The ring is moved to the depth it already has, which is no change. Compared with the base
    // value of 0.3, a different depth would look like one and add a step.
    MoveSmart(cutoff, ISmartControl::eSecondary, Smart("FilterCutoff")->GetValue(ISmartControl::eSecondary));
    EXPECT_EQ(before + 1, Steps());
    Settle();
    m_synthTap.Clear();
    PressSmart(cutoff, ISmartControl::eSecondary);
    MoveSmart(cutoff, ISmartControl::eSecondary, 0.25f);
    Settle();
    ASSERT_EQ(1u, Sent(MessageType::e_setEngineParameter).size());
    EXPECT_EQ(5, Sent(MessageType::e_setEngineParameter)[0].ints[1]);
    // Only the cell of source 5 has moved to 0.25; the base value keeps the 0.3 of the earlier
    // drag.
    EXPECT_FLOAT_EQ(0.25f, EngineAt(m_engine)->GetEngineParameter(Engine::e_filterCutoff, Defines::EModulationSources(5)));
    EXPECT_FLOAT_EQ(0.3f, EngineAt(m_engine)->GetEngineParameter(Engine::e_filterCutoff, Defines::EModulationSources(0)));
    EXPECT_EQ(before + 2, Steps());

    // The octave group records a step even when the float reading stays.
    auto* group = static_cast<VCtrl::CtrlButtonGroup*>(C("SubOctaveGroup"));
    // The group holds index 1 before the press and gets index 1 again after it, so the two
    // readings are equal and the step must come from the change event alone.
    group->SetValue(1);
    m_synthTap.Clear();
    Press(group);
    group->SetValue(1);
    Change(group);
    Settle();
    EXPECT_EQ(before + 3, Steps());
    ASSERT_EQ(1u, Sent(MessageType::e_setEngineParameter).size());
    EXPECT_EQ(13, Sent(MessageType::e_setEngineParameter)[0].ints[0]);
    // Index 1 of 0 to 2 is sent as 0.5.
    EXPECT_FLOAT_EQ(0.5f, Sent(MessageType::e_setEngineParameter)[0].values[2]);
}

// Calls the page's sending method directly, without a press, so only the translation from control
// to message is tested here and no undo step is looked at.
TEST_F(SynthEditorTest, PlainControlsSendTheirOwnMessages)
{
    struct Row
    {
        const char* control;
        float value;
        int type;
        // The expected first value: the setting itself for a message of its own type, but the
        // parameter's index for e_setEngineParameter. "LFO1Phase" set to 0.1 expects 46 here and
        // 0.1 in the third value.
        float value0;
        // The global LFO or macro the message is meant for, from 0: "GLFO2Rate" gives 1 and
        // "Easy4" gives 3. It is not compared for the two input rows or for parameter messages.
        int value1;
    };
    const Row rows[] = {
        {"GLFO1Rate", 0.3f, MessageType::e_setGlobalLFOFreq, 0.3f, 0},
        {"GLFO2Rate", 0.3f, MessageType::e_setGlobalLFOFreq, 0.3f, 1},
        {"GLFO1Shape", 0.2f, MessageType::e_setGlobalLFOShape, 0.2f, 0},
        {"GLFO2Shape", 0.2f, MessageType::e_setGlobalLFOShape, 0.2f, 1},
        {"GLFO1Phase", 0.7f, MessageType::e_setGlobalLFOPhase, 0.7f, 0},
        {"GLFO2Phase", 0.7f, MessageType::e_setGlobalLFOPhase, 0.7f, 1},
        {"GLFO1Sync", 0.0f, MessageType::e_setGlobalLFOSync, 0.0f, 0},
        {"GLFO2Sync", 0.0f, MessageType::e_setGlobalLFOSync, 0.0f, 1},
        {"InputCount", 0.4f, MessageType::e_setEngineIPTCount, 0.4f, 0},
        {"InputRate", 0.6f, MessageType::e_setEngineIPTRate, 0.6f, 0},
        {"Easy1", 0.9f, MessageType::e_setEngineSourceValue, 0.9f, 0},
        {"Easy4", 0.9f, MessageType::e_setEngineSourceValue, 0.9f, 3},
        {"LFO1Phase", 0.1f, MessageType::e_setEngineParameter, 46.0f, 0},
        {"LFO2Sync", 0.0f, MessageType::e_setEngineParameter, 51.0f, 0},
        {"FilterType", 1.0f, MessageType::e_setEngineParameter, 26.0f, 0},
        {"HarmonicsButton", 1.0f, MessageType::e_setEngineParameter, 10.0f, 0},
        {"PostDriveBypass", 0.0f, MessageType::e_setEngineParameter, 27.0f, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control);
        m_synthTap.Clear();
        C(row.control)->SetValue(row.value);
        // The page gets the control's reading in three forms, as float, switch and index, and uses
        // the one that suits the control.
        m_page->SendNonSmartValueChange(C(row.control), C(row.control)->FloatValue(), C(row.control)->BoolValue(),
                                        C(row.control)->IntValue());
        Settle();
        const std::vector<SeenMessage> sent = Sent(row.type);
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(m_engine, sent[0].indices[0]);
        // The parameter index arrives as an integer, so it is converted to compare with the same
        // column that holds the settings.
        EXPECT_FLOAT_EQ(row.value0, sent[0].type == MessageType::e_setEngineParameter ? float(sent[0].ints[0])
                                                                                       : sent[0].values[0]);
        if (row.type == MessageType::e_setEngineParameter) {
            EXPECT_EQ(0, sent[0].ints[1]);
            EXPECT_FLOAT_EQ(row.value, sent[0].values[2]);
        } else if (row.type != MessageType::e_setEngineIPTCount && row.type != MessageType::e_setEngineIPTRate) {
            // Reached by global LFO and macro messages only; the two input messages have no index
            // to compare.
            EXPECT_EQ(row.value1, sent[0].ints[1]);
        }
    }
}

// Goes from typed text to the sound: the level of a hit is measured before the edit, after it,
// after undo and after redo.
TEST_F(SynthEditorTest, ATypedLevelIsHeardAndUndoAndRedoFollowIt)
{
    // From 0 dB.
    const float unity = Engine::GetParameterDefaultValue(Engine::e_outputLevel);
    EngineAt(m_engine)->SetEngineParameter(Engine::e_outputLevel, Defines::EModulationSources(0), unity);
    // Depths on the output level would shift the measured sound, so they are removed before the
    // reference hit.
    ClearModulation(m_engine);
    m_page->UpdateControls();
    // The reference for the later comparisons. Only the difference counts, so the drum's own
    // loudness doesn't matter.
    const double loud = HitDb();
    // With a source selected the base value changes all the same.
    Select(3);
    m_synthTap.Clear();
    const int before = Steps();
    Type(C("OutputLevel"), "-6 dB");
    // Typing makes a step without any press on the control.
    EXPECT_EQ(before + 1, Steps());
    // The commit also closes the editor: no target is left and the box is hidden.
    EXPECT_EQ(nullptr, m_page->GetFieldEditorTarget());
    EXPECT_FALSE(m_page->GetFieldEditor()->IsVisible());
    Settle();
    const std::vector<SeenMessage> sent = Sent(MessageType::e_setEngineParameter);
    ASSERT_EQ(1u, sent.size());
    // 30 is the index of the output level, and source 0 below shows that the selected source 3 did
    // not divert the typed value into a depth.
    EXPECT_EQ(30, sent[0].ints[0]);
    EXPECT_EQ(0, sent[0].ints[1]);
    // The first index addresses the current engine; the other five are 0.
    EXPECT_EQ((std::array<int, 6>{{m_engine, 0, 0, 0, 0, 0}}), sent[0].indices);
    const double quiet = HitDb();
    // The tolerance of 0.1 dB leaves room for the rounding of the level, while the fixed seeds
    // keep the noise of both hits the same.
    EXPECT_NEAR(-6.0, quiet - loud, 0.1);

    Undo()->DoUndo();
    Settle();
    EXPECT_FLOAT_EQ(unity, EngineAt(m_engine)->GetEngineParameter(Engine::e_outputLevel, Defines::EModulationSources(0)));
    // Undo is judged by the sound as well as by the stored value, so a value restored in the
    // engine but not heard would fail.
    EXPECT_NEAR(loud, HitDb(), 0.05);
    Undo()->DoRedo();
    Settle();
    EXPECT_NEAR(quiet, HitDb(), 0.05);
}

// Values are put into the engine behind the page's back, and then the answer a synth would send is
// posted. What the page shows afterwards can only come from its handling of that answer.
TEST_F(SynthEditorTest, TheSynthsAnswersRedrawTheirControls)
{
    Engine* engine = EngineAt(m_engine);
    MessagePort* port = m_kriel->GetMessagePort();
    // Posts to the editor's side of the port and runs one pass to have it handled.
    auto answer = [&](int type, SValue value0) {
        port->PostMessageToEditor(static_cast<MessageType::EMessageType>(type), m_engine, -1, -1, -1, -1, -1, value0);
        Pass();
    };
    Select(4);
    engine->SetEngineParameter(Engine::e_filterCutoff, Defines::EModulationSources(0), 0.2f);
    engine->SetEngineParameter(Engine::e_filterCutoff, Defines::EModulationSources(4), 0.3f);
    engine->SetEngineParameter(Engine::e_filterRes, Defines::EModulationSources(0), 0.9f);
    // Three values were changed but only the cutoff is announced. Both its base value and the
    // depth of source 4 are redrawn, while the resonance keeps what it showed before.
    answer(MessageType::e_updateEngineParameter, SValue(23));
    EXPECT_FLOAT_EQ(0.2f, Smart("FilterCutoff")->GetValue(ISmartControl::ePrimary));
    EXPECT_FLOAT_EQ(0.3f, Smart("FilterCutoff")->GetValue(ISmartControl::eSecondary));
    EXPECT_NE(0.9f, C("FilterResonance")->FloatValue()) << "only the control named";

    struct Row
    {
        int parameter;
        float value;
        const char* control;
        const char* text;
    };
    // Each switch is shown at 1 and then at 0, so its text has to change both ways.
    for (const Row& row : {Row{10, 1.0f, "HarmonicsButton", "HARMONIC"}, Row{10, 0.0f, "HarmonicsButton", "MEMBRANE"},
                           Row{26, 1.0f, "FilterType", "FAT"}, Row{26, 0.0f, "FilterType", "CLEAN"}}) {
        engine->SetEngineParameter(static_cast<Engine::EEngineParameters>(row.parameter), Defines::EModulationSources(0), row.value);
        answer(MessageType::e_updateEngineParameter, SValue(row.parameter));
        EXPECT_STREQ(row.text, C(row.control)->GetText().Buffer());
    }
    engine->SetEngineParameter(Engine::e_filterMode, Defines::EModulationSources(0), 0.5f);
    answer(MessageType::e_updateEngineParameter, SValue(25));
    EXPECT_STREQ(ParameterConvertor::ConvertFilterMode(false, 0.5f, VString(""), true).Buffer(),
                 C("FilterTypeLabel")->GetText().Buffer());
    // 0.74 lies just below the midpoint 0.75 between the second and third button, so it still
    // selects index 1.
    for (const auto& [value, index] : {std::pair<float, int>{0.0f, 0}, {0.5f, 1}, {1.0f, 2}, {0.74f, 1}}) {
        engine->SetEngineParameter(Engine::e_subOscOctave, Defines::EModulationSources(0), value);
        answer(MessageType::e_updateEngineParameter, SValue(13));
        EXPECT_EQ(index, C("SubOctaveGroup")->IntValue()) << value;
    }
    // A parameter the page lacks changes nothing.
    answer(MessageType::e_updateEngineParameter, SValue(77));

    // Another engine: everything shows its values.
    const int other = (m_engine + 1) % 8;
    // These go to an engine that is not current, so the page has no reason to show them until that
    // engine is selected.
    EngineAt(other)->SetEngineParameter(Engine::e_pitch, Defines::EModulationSources(0), 0.25f);
    EngineAt(other)->SetTransformerRate(0.125f);
    m_kriel->SendMessageToSynth(MessageType::e_selectEngine, other, -1, -1, -1, -1, -1, SValue(other), SValue(), SValue());
    Settle();
    ASSERT_EQ(other, m_kriel->GetCurrentEngineIndex());
    // 0.25 is 31.75 on a scale of 127 notes, not a whole one, so the control may differ by up to
    // one note.
    EXPECT_NEAR(0.25f, C("OscPitch")->FloatValue(), 1.0f / 127);
    EXPECT_FLOAT_EQ(0.125f, C("InputRate")->FloatValue());

    LFOSettings lfo;
    m_kriel->GetLFOInfo(1, lfo);
    // Sent as a message from elsewhere, not by moving the control. The 1 is the second LFO,
    // counted from 0, which the skin calls GLFO2.
    m_kriel->SendMessageToSynth(MessageType::e_setGlobalLFOShape, other, -1, -1, -1, -1, -1, SValue(0.15f), SValue(1), SValue());
    Settle();
    EXPECT_FLOAT_EQ(0.15f, C("GLFO2Shape")->FloatValue());

    // Live: the base value while nothing sounds.
    EngineAt(other)->SetEngineParameter(Engine::e_filterCutoff, Defines::EModulationSources(0), 0.6f);
    m_page->ATC_Tick();
    EXPECT_FLOAT_EQ(0.6f, static_cast<SmartKnob*>(C("FilterCutoff"))->GetModulationPosition());
}

// Covers what the page passes on to its neighbours: the ring display to its controls, the hovered
// control to the visualiser, and the choice of the master chain to the mixer strips, overlays and
// source panel.
TEST_F(SynthEditorTest, SourcesNeighboursAndTheMasterChainFollowThePage)
{
    Select(7);
    int smartCount = 0;
    // Knobs and faders are told apart because each class has its own ring query; together they
    // must give the same 44 as the skin test.
    for (int p = 0; p < 55; ++p)
        if (auto* knob = dynamic_cast<SmartKnob*>(m_page->GetParameterControl(p))) {
            EXPECT_TRUE(knob->GetDrawSecondary());
            ++smartCount;
        } else if (auto* fader = dynamic_cast<SmartFader*>(m_page->GetParameterControl(p))) {
            EXPECT_TRUE(fader->GetDrawSecondary());
            ++smartCount;
        }
    EXPECT_EQ(44, smartCount);
    Select(0);
    EXPECT_FALSE(static_cast<SmartFader*>(C("AmpDecay"))->GetDrawSecondary());

    // The visualiser follows the control entered.
    VizPanel* viz = m_page->GetVizPanel();
    int count = 0;
    const SynthEditor::Connection* connections = SynthEditor::Connections(count);
    for (int i = 0; i < count; ++i) {
        VCtrl::Ctrl* control = C(connections[i].name);
        // The source panel, the visualiser, the set-up panel and the overlays are not controls
        // with a picture of their own, so they are left out.
        if (connections[i].role == SynthEditor::e_transmodRole || connections[i].role == SynthEditor::e_visualiserRole ||
            connections[i].role == SynthEditor::e_setupPanelRole || connections[i].role == SynthEditor::e_overlayRole)
            continue;
        m_page->UpdateVizPanelDisplayType(control);
        // This shows only that the page uses the mapping. The mapping itself is checked against
        // fixed ids in the table below.
        EXPECT_EQ(SynthEditor::VizTargetForID(control->GetID()), viz->GetVizTarget()) << connections[i].name;
    }
    // Ids up to 54 are parameter indices and the larger ones belong to the page's other controls.
    // 55, the first id after the parameters, gives no picture.
    const struct
    {
        int id;
        VizPanel::EVizTargets target;
    } targets[] = {{0, VizPanel::e_oscillator}, {13, VizPanel::e_oscillator}, {10, VizPanel::e_harmonics},
                   {23, VizPanel::e_filter},    {46, VizPanel::e_lfo1},       {53, VizPanel::e_sampleAndHold},
                   {155, VizPanel::e_globalLFO1}, {355, VizPanel::e_globalLFO2}, {363, VizPanel::e_globalLFO2},
                   {455, VizPanel::e_inputTransformer}, {30, VizPanel::e_output}, {14, VizPanel::e_mixer},
                   {55, VizPanel::e_none}, {555, VizPanel::e_none},  {38, VizPanel::e_fastEnvelope}};
    for (const auto& row : targets)
        EXPECT_EQ(row.target, SynthEditor::VizTargetForID(row.id)) << row.id;
    auto* group = static_cast<VCtrl::CtrlButtonGroup*>(C("SubOctaveGroup"));
    // Another control is shown first, so the target expected next has to come from the hover over
    // the button.
    m_page->UpdateVizPanelDisplayType(C("Easy2"));
    // The event comes from a button inside the group, not from the group, and the page has to find
    // the group it belongs to.
    Event(*m_page, group->ButtonAtIndex(2), VCtrl::CtrlEvent::kMouseEnter);
    EXPECT_EQ(VizPanel::e_oscillator, viz->GetVizTarget()) << "a sub-octave button gives the group's target";
    Event(*m_page, C("FieldEditor"), VCtrl::CtrlEvent::kMouseEnter);
    EXPECT_EQ(VizPanel::e_none, viz->GetVizTarget());

    // The set-up button swaps the set-up panel and the visualiser.
    Change(C("SetupButton"));
    EXPECT_TRUE(m_page->GetSetupPanel()->IsVisible());
    EXPECT_FALSE(viz->IsVisible());
    Change(C("SetupButton"));
    EXPECT_FALSE(m_page->GetSetupPanel()->IsVisible());
    EXPECT_TRUE(viz->IsVisible());

    // The SETUP button's hover leaves no picture; the visualiser brought
    // back by it shows the one it had before, though the pointer is still
    // over the button.
    Event(*m_page, C("FilterCutoff"), VCtrl::CtrlEvent::kMouseEnter);
    // Asserted, since the rest of the sequence is about getting this picture back.
    ASSERT_EQ(VizPanel::e_filter, viz->GetVizTarget());
    Event(*m_page, C("SetupButton"), VCtrl::CtrlEvent::kMouseEnter);
    EXPECT_EQ(VizPanel::e_none, viz->GetVizTarget());
    Change(C("SetupButton"));
    // A second hover while the visualiser is hidden. It must not replace the remembered filter
    // picture with none.
    Event(*m_page, C("SetupButton"), VCtrl::CtrlEvent::kMouseEnter);
    Change(C("SetupButton"));
    EXPECT_TRUE(viz->IsVisible());
    EXPECT_EQ(VizPanel::e_filter, viz->GetVizTarget());

    // The master chain: master strip and overlays shown, global sources only.
    VObjectRef<VCtrl::CtrlPanel> engineStrip(new VCtrl::CtrlPanel(), true);
    // Plain panels are enough for both strips, because only their visibility is read.
    VObjectRef<VCtrl::CtrlPanel> masterStrip(new VCtrl::CtrlPanel(), true);
    m_page->SetMixerPanels(engineStrip.Get(), masterStrip.Get());
    // Each state is entered twice, so a switch that works once but doesn't return is caught.
    for (bool master : {true, false, true, false}) {
        m_page->ChainVisibilityChanged(master);
        EXPECT_EQ(master, masterStrip->IsVisible());
        EXPECT_EQ(!master, engineStrip->IsVisible());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(master, m_page->GetOverlay(i)->IsVisible()) << i;
        EXPECT_EQ(master, m_page->GetTransmodPanel()->IsGlobalOnly());
    }
}

// Every text control, with the value it is shown at.
struct TextCase
{
    // Not owned: it points at a name in the page's table or at a literal.
    const char* control;
    float value;
};

// Pairs each parameter control with four values: both ends, where converters have special words,
// and two values in between that fall on no obvious step. The twelve named controls add 48 more
// cases. The global sync switches are not among them.
std::vector<TextCase> TextCases(const SynthEditor& page)
{
    std::vector<TextCase> cases;
    for (int p = 0; p < Engine::kNumberOfEngineParameters; ++p)
        for (float v : {0.0f, 0.3f, 0.62f, 1.0f}) {
            int count = 0;
            const SynthEditor::Connection* c = SynthEditor::Connections(count);
            // The table is searched by parameter index to find the control's name. Entries with
            // another role are passed over, as their index could mean something else.
            for (int i = 0; i < count; ++i)
                if (c[i].role == SynthEditor::e_parameterRole && c[i].index == p)
                    cases.push_back({c[i].name, v});
        }
    for (const char* name : {"GLFO1Rate", "GLFO2Rate", "GLFO1Shape", "GLFO2Shape", "GLFO1Phase", "GLFO2Phase",
                             "InputRate", "InputCount", "Easy1", "Easy2", "Easy3", "Easy4"})
        for (float v : {0.0f, 0.3f, 0.62f, 1.0f})
            cases.push_back({name, v});
    (void)page;
    return cases;
}

void ShowValue(VCtrl::Ctrl* control, float value)
{
    if (auto* smart = dynamic_cast<ISmartControl*>(control))
        smart->SetSmartValue(ISmartControl::ePrimary, value);
    else if (dynamic_cast<VCtrl::CtrlButtonGroup*>(control) != nullptr)
        control->SetValue(static_cast<int>(value * 2.0f + 0.5f));
    else
        control->SetValue(value);
}

// Texts the converters do not read back by their own rules: the peak reads
// a leading number only, the off words of a bypass leave out "Bypassed", the
// cutoff reads 20 Hz to half the rate, the repeat time 10 to 110 msec, and
// the lowest key name "C -2" reads as another key.
bool IsBeyondTheConverter(const TextCase& row)
{
    const std::string name = row.control;
    // The exclusions are as narrow as possible: a bypass is left out only while off, so
    // "PostDriveBypass" is skipped at 0.3 but still tested at 0.62, and the cutoff and rate lose
    // only their end values. The peak is left out at all four.
    return name == "OscPeak" || (name.find("Bypass") != std::string::npos && row.value < 0.5f) ||
           (name == "FilterCutoff" && (row.value == 0.0f || row.value == 1.0f)) ||
           (name == "InputRate" && row.value == 1.0f) || (name == "OscPitch" && row.value == 0.0f);
}

// Sends each case round the circle: value to text, text back to value, and that value to text
// again. It takes the page as an argument so that the plain and the comma-locale test run the same
// checks.
void CheckTextsReadBack(SynthEditor& page)
{
    for (const TextCase& row : TextCases(page)) {
        if (IsBeyondTheConverter(row))
            continue;
        VCtrl::Ctrl* control = page.GetControl(row.control);
        ASSERT_NE(nullptr, control) << row.control;
        ShowValue(control, row.value);
        const std::string text = page.GetFieldEditorTextForControl(control).Buffer();
        EXPECT_FALSE(text.empty()) << row.control << " " << row.value;
        // The text is passed on as the field editor would hold it, so this is the same reading
        // that a typed value gets.
        const float back = page.GetValueForFieldEditorText(VString(text.c_str()), control);
        // The value read back is the value, or shows the same text: within
        // the converter's step.
        ShowValue(control, back);
        const std::string again = page.GetFieldEditorTextForControl(control).Buffer();
        // Either condition is enough. The octave group shown for 0.3 has index 1, which would read
        // back as 0.5; that is far from 0.3 but gives the same text. A dial whose text changes in
        // its last digit passes by the distance instead.
        EXPECT_TRUE(again == text || std::fabs(back - row.value) <= 0.011f)
            << row.control << " " << row.value << " \"" << text << "\" -> " << back << " \"" << again << "\"";
        // A comma would mean that the number was formatted by the system's locale. The
        // comma-locale test depends on this check.
        EXPECT_EQ(std::string::npos, text.find(',')) << row.control << " " << text;
    }
}

TEST_F(SynthEditorTest, EveryValueShowsAsTextThatReadsBack)
{
    CheckTextsReadBack(*m_page);
    // White space and capitals do not matter.
    EXPECT_FLOAT_EQ(0.5f, m_page->GetValueForFieldEditorText(VString(" 50 %"), C("FilterResonance")));
    // The label has no value that could be typed, so even a valid number reads as 0.
    EXPECT_FLOAT_EQ(0.0f, m_page->GetValueForFieldEditorText(VString("12"), C("FilterTypeLabel")));

    // The noise colour's field text and tool tip agree.
    auto tip = [&](VCtrl::Ctrl* control) {
        // Asks the page for a tool tip as the framework does. The placement is required by the
        // call but not looked at.
        VString text;
        SRect placement;
        m_page->GetToolTipText(VCtrl::CToolTipProviderRequest(control, SPoint(0, 0), 0, 0), text, placement);
        return std::string(text.Buffer());
    };
    ShowValue(C("NoiseColour"), 0.4f);
    const std::string field = m_page->GetFieldEditorTextForControl(C("NoiseColour")).Buffer();
    EXPECT_EQ("Noise tone: " + field, tip(C("NoiseColour")));
    // The pitch: the note alone in the field, with its frequency in the tip.
    ShowValue(C("OscPitch"), 69.0f / 127.0f);
    // 69/127 is exactly note 69, so no rounding enters the text. The flag adds the frequency: off
    // for the field, on for the tip.
    EXPECT_EQ(ParameterConvertor::ConvertOscillatorPitch(69.0f / 127.0f, false, VString("")).Buffer(),
              std::string(m_page->GetFieldEditorTextForControl(C("OscPitch")).Buffer()));
    EXPECT_EQ(std::string("Pitch: ") +
                  ParameterConvertor::ConvertOscillatorPitch(69.0f / 127.0f, true, VString("")).Buffer(),
              tip(C("OscPitch")));
    ShowValue(C("OscShape"), 0.25f);
    // Percentages are padded to three digits. The tip describes the same setting in the shape
    // converter's words instead.
    EXPECT_EQ("025%", std::string(m_page->GetFieldEditorTextForControl(C("OscShape")).Buffer()));
    EXPECT_EQ(std::string("Oscillator shape: ") + ParameterConvertor::ConvertOscillatorShape(0.25f, VString("")).Buffer(),
              tip(C("OscShape")));
}

TEST_F(SynthEditorTest, TextsReadBackUnderADecimalCommaLocale)
{
    // The locale has to stay in force during the whole check, so the object lives until the end of
    // the test.
    brontel::test::DecimalCommaLocale comma;
    // A machine without such a locale can't test this, which is reported as skipped and not as a
    // failure.
    if (!comma.IsActive())
        GTEST_SKIP() << "no decimal-comma locale installed";
    CheckTextsReadBack(*m_page);
}

// Checks the editor's placement first and then that losing the focus throws the typed text away,
// in contrast to the change event, which commits it.
TEST_F(SynthEditorTest, TheFieldEditorSitsOverItsControlAndAbandonsOnLostFocus)
{
    VCtrl::CtrlTextBox* field = m_page->GetFieldEditor();
    VCtrl::Ctrl* pan = C("OutputPan");
    m_page->StartFieldEditor(pan);
    EXPECT_TRUE(field->IsVisible());
    EXPECT_EQ(pan, m_page->GetFieldEditorTarget());
    const SRect r = field->GetRect();
    EXPECT_LE(r.m_origin.m_x, m_page->Width() - 1);
    EXPECT_GE(r.m_origin.m_x, 0);
    // Centred on the control's height: half the difference between the two heights is added to the
    // control's top.
    EXPECT_EQ(pan->GetRect().m_origin.m_y + (pan->Height() - field->Height()) / 2, r.m_origin.m_y);
    m_page->StartFieldEditor(C("Easy1"));
    // Centring the box over this control would push it past the left edge, so its origin is held
    // at 0. The second call also moves an open editor to a new target.
    EXPECT_EQ(0, field->GetRect().m_origin.m_x) << "kept inside the page on the left";

    const int before = Steps();
    m_synthTap.Clear();
    // No change event comes first, so nothing has been committed: the box closes without a step or
    // a message.
    Event(*m_page, field, VCtrl::CtrlEvent::kLostFocus);
    Settle();
    EXPECT_FALSE(field->IsVisible());
    EXPECT_EQ(nullptr, m_page->GetFieldEditorTarget());
    EXPECT_EQ(before, Steps());
    EXPECT_TRUE(m_synthTap.Seen().empty());
}

// Blank input is replaced by the macro's default name, and that name has to reach the engine, the
// label, the box and the knob's display name.
TEST_F(SynthEditorTest, AnEmptyMacroNameSendsTheDefaultAndShowsItEverywhere)
{
    for (const auto& [box, name] : {std::pair<const char*, const char*>{"Edit2", "C2"}, {"Edit4", "SxC"}}) {
        const int before = Steps();
        m_synthTap.Clear();
        // Spaces alone count as empty.
        static_cast<VCtrl::CtrlTextBox*>(C(box))->SetText("   ");
        Change(C(box));
        EXPECT_FALSE(C(box)->IsVisible());
        // Renaming is not undoable, so the number of steps stays.
        EXPECT_EQ(before, Steps());
        Settle();
        const std::vector<SeenMessage> sent = Sent(MessageType::e_setEngineSourceName);
        ASSERT_EQ(1u, sent.size());
        // The fifth character is the digit: "Edit2" gives '2' - '1' = 1, the index the engine
        // uses. The controls' names count from 1, so 1 is added again below.
        const int macro = box[4] - '1';
        EXPECT_EQ(macro, sent[0].ints[1]);
        EXPECT_STREQ(name, EngineAt(m_engine)->GetControlName(static_cast<unsigned>(macro)).GetString());
        const std::string number = std::to_string(macro + 1);
        EXPECT_STREQ(name, C(("EditL" + number).c_str())->GetText().Buffer());
        EXPECT_STREQ(name, C(box)->GetText().Buffer());
        EXPECT_STREQ(name, C(("Easy" + number).c_str())->GetDisplayName().Buffer());
    }
    // A new name shows the same way.
    static_cast<VCtrl::CtrlTextBox*>(C("Edit1"))->SetText("Snap");
    Change(C("Edit1"));
    Settle();
    EXPECT_STREQ("Snap", C("Easy1")->GetDisplayName().Buffer());
}

TEST_F(SynthEditorTest, MenusFollowTheKindOfControl)
{
    // Opens the control's menu and returns its texts with their enabled state. Items without text
    // are dropped. A text looked up with at() that is not in the menu throws and fails the test,
    // so absence and being disabled are not confused.
    auto items = [&](const char* name) {
        m_page->ShowMenu(C(name));
        std::map<std::string, bool> shown;
        for (const ShownItem& item : MenuItems())
            if (!item.text.empty())
                shown[item.text] = item.enabled;
        return shown;
    };
    std::map<std::string, bool> button = items("FilterType");
    EXPECT_FALSE(button.at("Edit value"));
    EXPECT_FALSE(button.at("Reset control"));
    // For a button the removal items are not in the menu at all, rather than shown disabled.
    EXPECT_EQ(0u, button.count("Remove all modulation from Filter type"));
    std::map<std::string, bool> box = items("Edit1");
    EXPECT_FALSE(box.at("Edit value"));
    EXPECT_TRUE(box.at("Reset control"));
    std::map<std::string, bool> smart = items("FilterCutoff");
    EXPECT_TRUE(smart.at("Edit value"));
    // With source 0 there is no single source to remove, so the item carries the general word and
    // is disabled. Once source 3 is selected it names Velocity and is enabled.
    EXPECT_FALSE(smart.at("Remove Source modulation from Cutoff"));
    EXPECT_TRUE(smart.at("Remove all modulation from Cutoff"));
    EXPECT_TRUE(smart.at("Lock visualizer to this (Currently unlocked)"));
    EXPECT_FALSE(smart.at("Unlock visualizer"));
    Select(3);
    smart = items("FilterCutoff");
    EXPECT_TRUE(smart.at("Remove Velocity modulation from Cutoff"));
    std::map<std::string, bool> macro = items("Easy3");
    EXPECT_TRUE(macro.at("Rename macro parameter"));
    EXPECT_FALSE(macro.at("Lock visualizer to this (Currently unlocked)"));
    EXPECT_FALSE(macro.at("Unlock visualizer"));
    for (const auto& [text, enabled] : macro)
        EXPECT_EQ(std::string::npos, text.find("modulation")) << text;

    // Lock, then the unlock item names the lock.
    m_page->ShowMenu(C("FilterCutoff"));
    ASSERT_TRUE(Choose("Lock visualizer to this (Currently unlocked)"));
    EXPECT_TRUE(m_page->GetVizPanel()->IsLocked());
    EXPECT_EQ(VizPanel::e_filter, m_page->GetVizPanel()->GetVizTarget());
    // The menu of another control is opened on purpose: the lock belongs to the visualiser, so its
    // text names the filter wherever the menu comes up.
    smart = items("OscPitch");
    EXPECT_TRUE(smart.at("Unlock visualizer from Currently locked to filter"));
    ASSERT_TRUE(Choose("Unlock visualizer from Currently locked to filter"));
    EXPECT_FALSE(m_page->GetVizPanel()->IsLocked());

    // The two removals: no step.
    const int before = Steps();
    // Two depths are set, so that removing one source can be seen to leave the other.
    SetDepth(m_engine, Engine::e_filterCutoff, 3, 0.5f);
    SetDepth(m_engine, Engine::e_filterCutoff, 4, 0.5f);
    m_synthTap.Clear();
    m_page->ShowMenu(C("FilterCutoff"));
    ASSERT_TRUE(Choose("Remove Velocity modulation from Cutoff"));
    Settle();
    EXPECT_FLOAT_EQ(0.0f, EngineAt(m_engine)->GetEngineParameter(Engine::e_filterCutoff, Defines::EModulationSources(3)));
    EXPECT_FLOAT_EQ(0.5f, EngineAt(m_engine)->GetEngineParameter(Engine::e_filterCutoff, Defines::EModulationSources(4)));
    m_page->ShowMenu(C("FilterCutoff"));
    ASSERT_TRUE(Choose("Remove all modulation from Cutoff"));
    Settle();
    EXPECT_FLOAT_EQ(0.0f, EngineAt(m_engine)->GetEngineParameter(Engine::e_filterCutoff, Defines::EModulationSources(4)));
    const std::vector<SeenMessage> removed = Sent(MessageType::e_removeModFromParameter);
    ASSERT_EQ(2u, removed.size());
    EXPECT_EQ(3, removed[0].ints[1]);
    // -1 in place of a source means all sources.
    EXPECT_EQ(-1, removed[1].ints[1]);
    EXPECT_EQ(before, Steps());

    // Rename opens the name box.
    m_page->ShowMenu(C("Easy2"));
    ASSERT_TRUE(Choose("Rename macro parameter"));
    EXPECT_TRUE(C("Edit2")->IsVisible());
}

// Resets controls of each kind through the page's command and checks the one message and the one
// undo step that follow.
TEST_F(SynthEditorTest, ResetsSendTheirValuesAfterOneStep)
{
    struct Row
    {
        const char* control;
        int type;
        float value;
        // For parameter messages the parameter's index, otherwise the LFO or macro from 0. -9
        // marks messages whose second value is not compared.
        int value1;
    };
    const Row rows[] = {
        {"InputCount", MessageType::e_setEngineIPTCount, 0.0f, -9},
        {"InputRate", MessageType::e_setEngineIPTRate, 0.5f, -9},
        {"GLFO2Rate", MessageType::e_setGlobalLFOFreq, 0.5f, 1},
        {"GLFO1Shape", MessageType::e_setGlobalLFOShape, 0.5f, 0},
        {"GLFO2Phase", MessageType::e_setGlobalLFOPhase, 0.5f, 1},
        {"GLFO1Sync", MessageType::e_setGlobalLFOSync, 1.0f, 0},
        {"Easy3", MessageType::e_setEngineSourceValue, 0.5f, 2},
        {"SubOctaveGroup", MessageType::e_setEngineParameter, 0.0f, 13},
        {"FilterCutoff", MessageType::e_setEngineParameter, Engine::GetParameterDefaultValue(Engine::e_filterCutoff), 23},
        {"AmpDecay", MessageType::e_setEngineParameter, Engine::GetParameterDefaultValue(Engine::e_ampEnvDecay), 34},
        {"LFO1Sync", MessageType::e_setEngineParameter, 1.0f, 47},
    };
    // A depth on the cutoff, set before its row, to show afterwards that a reset touches only the
    // base value.
    SetDepth(m_engine, Engine::e_filterCutoff, 3, 0.4f);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control);
        const int before = Steps();
        m_synthTap.Clear();
        // The command carries the control to reset as its value, as a menu item would.
        CmdEvent reset(SynthEditor::e_resetControl, SValue(C(row.control)), m_page);
        m_page->CommandEvent(&reset);
        // Counted before Settle: the step is recorded while the command runs, ahead of the synth's
        // handling of the message, so it can still hold the old value.
        EXPECT_EQ(before + 1, Steps());
        Settle();
        const std::vector<SeenMessage> sent = Sent(row.type);
        ASSERT_EQ(1u, sent.size());
        if (row.type == MessageType::e_setEngineParameter) {
            EXPECT_EQ(row.value1, sent[0].ints[0]);
            EXPECT_EQ(0, sent[0].ints[1]);
            EXPECT_FLOAT_EQ(row.value, sent[0].values[2]);
        } else {
            EXPECT_FLOAT_EQ(row.value, sent[0].values[0]);
            if (row.value1 >= 0) {
                EXPECT_EQ(row.value1, sent[0].ints[1]);
            }
        }
    }
    EXPECT_FLOAT_EQ(0.4f, EngineAt(m_engine)->GetEngineParameter(Engine::e_filterCutoff, Defines::EModulationSources(3)))
        << "a reset leaves the depths";
    // Text boxes: nothing at all.
    for (const char* box : {"Edit1", "FieldEditor"}) {
        // Resetting a text box has no value to restore, so neither a step nor a parameter message
        // may appear.
        const int before = Steps();
        m_synthTap.Clear();
        CmdEvent reset(SynthEditor::e_resetControl, SValue(C(box)), m_page);
        m_page->CommandEvent(&reset);
        Settle();
        EXPECT_EQ(before, Steps()) << box;
        EXPECT_EQ(0u, Sent(MessageType::e_setEngineParameter).size()) << box;
    }
}

// Tests the undo objects apart from gestures: each row asks the page for a step, adds it by hand,
// and changes the value behind it. A row supplies the control, the part, the expected text and a
// way to set and read the value.
TEST_F(SynthEditorTest, UndoStepsHoldTheValueBeforeAndRedoStepsTheValueAtUndo)
{
    Engine* engine = EngineAt(m_engine);
    struct Row
    {
        const char* control;
        // Chooses between base value and ring. Controls that are not smart use 0.
        int part;
        const char* description;
        std::function<void(float)> set;
        std::function<float()> get;
    };
    // Makes the setter and getter for one parameter cell. The captures are copies, because the
    // functions outlive this call.
    auto parameter = [engine](Engine::EEngineParameters p, int source) {
        return std::make_pair(
            std::function<void(float)>([engine, p, source](float v) {
                engine->SetEngineParameter(p, Defines::EModulationSources(source), v);
            }),
            std::function<float()>([engine, p, source]() {
                return engine->GetEngineParameter(p, Defines::EModulationSources(source));
            }));
    };
    Kriel* kriel = m_kriel;
    // Global LFO values are changed by message and not on an object, so the setter settles before
    // it returns; otherwise the getter could still read the old value. Sync is sent as a switch,
    // the others as a number.
    auto global = [kriel, this](int lfo, MessageType::EMessageType type) {
        return std::make_pair(std::function<void(float)>([kriel, lfo, type, this](float v) {
                                  kriel->SendMessageToSynth(type, m_engine, -1, -1, -1, -1, -1,
                                                            type == MessageType::e_setGlobalLFOSync ? SValue(v > 0.5f)
                                                                                                   : SValue(v),
                                                            SValue(lfo), SValue());
                                  Settle();
                              }),
                              std::function<float()>([kriel, lfo, type]() {
                                  LFOSettings s;
                                  kriel->GetLFOInfo(static_cast<unsigned>(lfo), s);
                                  // Brings the four settings to one float type, with sync as 1 or
                                  // 0, so that all rows can be compared alike.
                                  return type == MessageType::e_setGlobalLFOSync ? (s.m_bSync ? 1.0f : 0.0f)
                                         : type == MessageType::e_setGlobalLFOFreq ? float(s.m_fFrequency)
                                         : type == MessageType::e_setGlobalLFOShape ? float(s.m_fShape)
                                                                                    : float(s.m_fPhase);
                              }));
    };
    const auto cutoff = parameter(Engine::e_filterCutoff, 0);
    const auto ring = parameter(Engine::e_filterCutoff, 3);
    const auto bypass = parameter(Engine::e_filterBypass, 0);
    const auto octave = parameter(Engine::e_subOscOctave, 0);
    const auto rate = global(1, MessageType::e_setGlobalLFOFreq);
    const auto sync = global(1, MessageType::e_setGlobalLFOSync);
    const auto shape = global(0, MessageType::e_setGlobalLFOShape);
    // Macro index 1 is "Easy2". Its step is described by the macro's current name, here the
    // default "C2".
    const auto macro = std::make_pair(std::function<void(float)>([engine](float v) { engine->SetControlValue(1, v); }),
                                      std::function<float()>([engine]() { return engine->GetControlValue(1); }));
    const auto count = std::make_pair(
        std::function<void(float)>([engine](float v) { engine->SetTransformerCount(v); }),
        std::function<float()>([engine]() { return engine->GetTransformerCount(); }));
    const Row rows[] = {
        {"FilterCutoff", ISmartControl::ePrimary, "Cutoff", cutoff.first, cutoff.second},
        {"FilterCutoff", ISmartControl::eSecondary, "Cutoff - Velocity depth", ring.first, ring.second},
        {"FilterBypass", 0, "Filter bypass", bypass.first, bypass.second},
        {"SubOctaveGroup", 0, "Sub-oscillator octave", octave.first, octave.second},
        {"GLFO2Rate", 0, "Global LFO2 rate", rate.first, rate.second},
        {"GLFO2Sync", 0, "Global LFO2 sync", sync.first, sync.second},
        {"GLFO1Shape", 0, "Global LFO1 shape", shape.first, shape.second},
        {"Easy2", 0, "C2", macro.first, macro.second},
        {"InputCount", 0, "Input transformer count", count.first, count.second},
    };
    // Source 3 must be selected before the steps are made: the ring row's step takes its source
    // from the page.
    Select(3);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.description);
        row.set(0.0f);
        VCtrl::CtrlEvent event(VCtrl::CtrlEvent::kCtrlValCh, 0, row.part, 0, 0, C(row.control));
        // Made while the value is 0, so 0 is what the step has to remember. The change to 1 comes
        // later and without the page's knowledge; the redo can bring back 1 only if the value is
        // picked up at the moment of the undo.
        VObjectRef<UndoObject> step = m_page->GetUndoObject(C(row.control), &event);
        ASSERT_NE(nullptr, step.Get());
        EXPECT_STREQ(row.description, step->m_description.Buffer());
        Undo()->AddUndoObject(step.Get());
        row.set(1.0f);
        Undo()->DoUndo();
        Settle();
        EXPECT_FLOAT_EQ(0.0f, row.get()) << "the undo restores the value before";
        Undo()->DoRedo();
        Settle();
        EXPECT_FLOAT_EQ(1.0f, row.get()) << "the redo restores the value at undo time";
    }
    // A ring drag's step keeps its source after another source is chosen.
    ring.first(0.2f);
    PressSmart(C("FilterCutoff"), ISmartControl::eSecondary);
    MoveSmart(C("FilterCutoff"), ISmartControl::eSecondary, 0.6f);
    Settle();
    Select(9);
    Undo()->DoUndo();
    Settle();
    EXPECT_FLOAT_EQ(0.2f, ring.second());
    VCtrl::CtrlEvent typed(VCtrl::CtrlEvent::kCtrlValCh, 0, ISmartControl::ePrimary, 0, 0, C("Edit1"));
    // A name box has no value to undo, so the page returns no object.
    EXPECT_EQ(nullptr, m_page->GetUndoObject(C("Edit1"), &typed).Get());
}

// Checks first which controls the page offers for learning, then what a binding for each kind
// contains: its name, range, message, and the place in the message that the controller's value is
// written to.
TEST_F(SynthEditorTest, LearnRegistersItsControlsOnceAndBindsThemAsTheTableSays)
{
    auto* root = dynamic_cast<RootControl*>(m_kriel->GetLearningController());
    ASSERT_NE(nullptr, root);
    std::set<VCtrl::Ctrl*> registered;
    // The list is shared with other parts of the editor, so only entries with this page as
    // delegate are counted.
    for (const RootControl::SLearnableControls& entry : root->GetLearnableControls())
        if (entry.delegate == static_cast<ILearnDelegate*>(m_page))
            registered.insert(entry.ctrl.Get());
    // The 55 parameters, four macros, six global LFO dials, two global sync switches and the input
    // count and rate: 69 in all.
    EXPECT_EQ(55u + 4u + 6u + 2u + 2u, registered.size());
    for (int p = 0; p < 55; ++p)
        EXPECT_EQ(1u, registered.count(m_page->GetParameterControl(p))) << p;
    for (const char* name : {"Edit1", "EditL1", "SetupButton", "FieldEditor", "FilterTypeLabel"})
        EXPECT_EQ(0u, registered.count(C(name))) << name;
    m_page->SetupBindings();
    size_t again = 0;
    // Counts entries and not distinct controls, since a set would hide a control registered twice
    // by the second call.
    for (const RootControl::SLearnableControls& entry : root->GetLearnableControls())
        again += entry.delegate == static_cast<ILearnDelegate*>(m_page) ? 1 : 0;
    EXPECT_EQ(registered.size(), again);

    // The reference starts out null and stays so for a control that can't be bound.
    auto bind = [&](const char* name) {
        VObjectRef<Binding> binding;
        m_page->GetBindingForControl(C(name), binding);
        return binding;
    };
    // Engine index 2: "Synth 3".
    m_kriel->SendMessageToSynth(MessageType::e_selectEngine, 2, -1, -1, -1, -1, -1, SValue(2), SValue(), SValue());
    Settle();
    ASSERT_EQ(2, m_kriel->GetCurrentEngineIndex());
    VObjectRef<Binding> cutoff = bind("FilterCutoff");
    ASSERT_NE(nullptr, cutoff.Get());
    // Names count engines from 1, the message below from 0: index 2 is "Synth 3".
    EXPECT_STREQ("Synth 3", cutoff->GetPath().GetString());
    EXPECT_STREQ("Cutoff", cutoff->GetName().GetString());
    EXPECT_FLOAT_EQ(0.0f, cutoff->GetMin());
    EXPECT_TRUE(cutoff->GetEnterTargetMode());
    // With a source selected the same knob binds to the depth, so its name gains the source and
    // its range becomes -1 to 1 in place of a lower end of 0.
    Select(3);
    cutoff = bind("FilterCutoff");
    EXPECT_STREQ("Cutoff (Velocity)", cutoff->GetName().GetString());
    EXPECT_FLOAT_EQ(-1.0f, cutoff->GetMin());
    EXPECT_FLOAT_EQ(1.0f, cutoff->GetMax());
    ASSERT_NE(nullptr, cutoff->GetMessagePrototype());
    EXPECT_EQ(MessageType::e_setEngineParameter, cutoff->GetMessagePrototype()->GetMessageType());
    EXPECT_EQ(23, cutoff->GetMessagePrototype()->GetValue0().ValueAsInt());
    EXPECT_EQ(3, cutoff->GetMessagePrototype()->GetValue1().ValueAsInt());
    EXPECT_EQ(2, cutoff->GetMessagePrototype()->GetEngineIndex());
    // Parameter messages hold the index and the source in the first two values, so the
    // controller's value goes into the third.
    EXPECT_EQ(&Binding::StuffToValue2, cutoff->GetMessageStuffer());

    const struct
    {
        const char* control;
        int type;
        const char* name;
        // The LFO or macro index, from 0, that is fixed in the message. -9 marks rows without one.
        int value1;
        bool latching;
    } rows[] = {
        {"Easy2", MessageType::e_setEngineSourceValue, "Macro 2", 1, false},
        {"InputCount", MessageType::e_setEngineIPTCount, "Retrigger count", -9, false},
        {"InputRate", MessageType::e_setEngineIPTRate, "Retrigger rate", -9, false},
        {"GLFO1Rate", MessageType::e_setGlobalLFOFreq, "Global LFO1 Rate", 0, false},
        {"GLFO2Shape", MessageType::e_setGlobalLFOShape, "Global LFO2 Shape", 1, false},
        {"GLFO2Phase", MessageType::e_setGlobalLFOPhase, "Global LFO2 Phase", 1, false},
        {"GLFO1Sync", MessageType::e_setGlobalLFOSync, "Global LFO1 Sync", 0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.control);
        VObjectRef<Binding> binding = bind(row.control);
        ASSERT_NE(nullptr, binding.Get());
        EXPECT_STREQ(row.name, binding->GetName().GetString());
        EXPECT_EQ(row.type, binding->GetMessagePrototype()->GetMessageType());
        if (row.value1 >= 0) {
            EXPECT_EQ(row.value1, binding->GetMessagePrototype()->GetValue1().ValueAsInt());
        }
        // These messages carry their setting in the first value, so it is both written and read
        // there, unlike the parameter messages above.
        EXPECT_EQ(&Binding::StuffToValue0, binding->GetMessageStuffer());
        EXPECT_EQ(&Binding::GetValueFromValue0, binding->GetMessagePopper());
        // Only the sync switch latches; a dial follows the controller continuously.
        EXPECT_EQ(row.latching ? Binding::e_latching : Binding::e_continuous, binding->GetType());
        EXPECT_FLOAT_EQ(0.0f, binding->GetMin());
    }
    EXPECT_EQ(nullptr, bind("Edit1").Get());
}

} // namespace

} // namespace SynthEditorTests_
