// The response plots of the Filter, Parametric EQ, DJ EQ and Vari-EQ
// editors on the real instrument at 48 kHz: the drawn curves against the
// gain a separate module instance measures with the preview's port values,
// which curves in which colours, when they are recomputed, what the slot's
// own module is spared, the Vari-EQ's band list, and the pixels of an
// off-screen drawing.

#include "EffectEditorFixture.h"

#include "AllocationCounter.h"
#include "PixelSurface.h"
#include "ToneMeasure.h"

#include "effect_editors/EffectEditors.h"
#include "effect_editors/EffectPlotEditors.h"
#include "editor/Styles.h"

#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlPlot.h"
#include "VCtrl/OffscreenGraphicsContext.h"
#include "VCtrl/ToolTipProviders.h"

#include "VDSP/FXAnalog/VEQSSLESeriesS.h"
#include "VDSP/FXAnalog/VFiltersSSLChanS.h"
#include "VDSP/Filter/VFilterEQ2.h"
#include "VDSP/VDSPNodeAdaptor.h"
#include "VDSP/VDSPPort.h"
#include "VDSP/VDSPPortArray.h"

#include "VFoundation/VImage.h"

#include <cairo.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace EffectPlotEditorTests_ {

using brontel::test::EffectEditorFixture;
using brontel::test::SeenMessage;

namespace {

// The fixture's m_rate takes this value. One second of tone is then 48000 samples, and the
// measured second half is 24000.
constexpr float kPlotRate = 48000.0f;

// A parameter as the port's text of a value ("1000hz", "12db", "0.70") or,
// without text, as a normalised value.
struct Setting
{
    // The layer's parameter index, not the port's. Apply translates it to find the port and
    // multiplies it by 21 for the message.
    unsigned parameter;
    // Normalised, 0 to 1. Apply ignores it when text is set, so the tables put 0.0f there.
    float value;
    const char* text;
};

class PlotEditorTest : public EffectEditorFixture
{
protected:
    // The rate is set in the constructor because googletest runs SetUp only afterwards, so
    // anything the fixture builds there already sees it.
    PlotEditorTest() { m_rate = kPlotRate; }

    // Returns null if the installed editor is not a plot panel, so callers assert on the result
    // before using it.
    EditorEffectPlotPanel* PlotEditor(Effect::EEffectType type, int engine = 0, unsigned slot = 0,
                                      EditorEffectEditorPanel::EGUIEffectType gui = EditorEffectEditorPanel::e_engineSlot)
    {
        // A hidden editor's tick leaves the curves alone, so the host has to be visible before a
        // test ticks.
        m_host->SetVisible(true);
        return dynamic_cast<EditorEffectPlotPanel*>(InstallWithEditor(type, engine, slot, gui));
    }

    // The slot's values set through the synth, then passed on to the editor
    // as the slot panel passes an update.
    void Apply(EditorEffectEditorPanel& editor, const std::vector<Setting>& settings)
    {
        Effect* effect = editor.GetEffect();
        // A fatal assertion in this helper leaves only the helper. The calling test runs on with
        // the settings applied so far.
        ASSERT_NE(nullptr, effect);
        for (const Setting& s : settings) {
            float value01 = s.value;
            if (s.text != nullptr) {
                // The slot's own port does the text conversion, so "1000hz" becomes whatever
                // normalised value that parameter's range gives it. The layer index must be
                // translated first, as ports are numbered separately.
                const unsigned port = Effect::GetEffectParameterIndexFromLayerParameterIndex(editor.GetEffectType(),
                                                                                             s.parameter);
                VDSP::VDSPPortControlIn* in = effect->GetNodeAdaptor().GetParameterPort(static_cast<int>(port));
                ASSERT_NE(nullptr, in);
                value01 = in->ConvertFromText01(s.text);
                // Stops a text that converts to something outside 0 to 1 from being sent as a
                // value.
                ASSERT_TRUE(value01 >= 0.0f && value01 <= 1.0f) << s.text;
            }
            // The message names engine, slot, parameter and value. The parameter goes out
            // multiplied by 21, so parameter 3 is sent as 63.
            m_kriel->SendMessageToSynth(MessageType::e_setFXParameter, editor.GetEngineIndex(), -1, -1, -1, -1, -1,
                                        SValue(static_cast<int>(editor.GetSlotIndex())),
                                        SValue(static_cast<int>(s.parameter) * 21), SValue(value01));
        }
        // The sent values have to reach the effect before the editor is told to match it,
        // otherwise the editor would read the old ones.
        Settle();
        editor.UpdateToMatchEffect(effect, true);
    }

    // The drawn gain at point i: the curves on the plot summed in dB.
    static double DrawnDb(const VCtrl::CtrlPlot& plot, int i)
    {
        // A curve's y runs from 0 to 1 over -20 to +20 dB, with 0.5 at 0 dB. Filters in series
        // multiply their gains, so their decibels add: curves at 0.8 and 0.35 give 12 - 6 = 6 dB.
        // A plot without curves gives 0 dB.
        double db = 0.0;
        for (int c = 0; c < plot.CurveCount(); ++c)
            db += 40.0 * plot.GetYVectorAtIndex(c)->ElementAtIndex(static_cast<uint32_t>(i)) - 20.0;
        return db;
    }

    // The curves as they stand, for comparing before and after a tick.
    static std::vector<float> Curves(const VCtrl::CtrlPlot& plot)
    {
        // The curves' points are joined in plot order, so a curve added or removed changes the
        // length and makes a comparison fail too. No curves give an empty vector.
        std::vector<float> all;
        for (int c = 0; c < plot.CurveCount(); ++c)
            for (uint32_t i = 0; i < plot.GetYVectorAtIndex(c)->Length(); ++i)
                all.push_back(plot.GetYVectorAtIndex(c)->ElementAtIndex(i));
        return all;
    }

    // The normalised value the preview's module was last given, which shows what the curves were
    // computed from. The parameter must exist for the editor's type, as the port is used without a
    // check.
    float PreviewPort(const EditorEffectPlotPanel& editor, unsigned parameter)
    {
        const unsigned port = Effect::GetEffectParameterIndexFromLayerParameterIndex(editor.GetEffectType(), parameter);
        return editor.GetPreviewEffect().GetNodeAdaptor().GetParameterPort(static_cast<int>(port))->GetValue01();
    }
};

VDSP::VDSPNode* FreshModule(Effect::EEffectType type)
{
    // The parametric and the DJ EQ share one module class. A type outside these four gives null,
    // which MeasuringModule does not accept, because its constructor uses the module at once.
    switch (type) {
    case Effect::e_filter: return VDSP::VFiltersSSLChanS::New();
    case Effect::e_parametricEQ:
    case Effect::e_djEQ: return VDSP::VEQSSLESeriesS::New();
    case Effect::e_variEQ: return VDSP::VFilterEQ2::New();
    default: return nullptr;
    }
}

// The gain in dB of a -30 dBFS sine through a separate module of the type
// that holds the preview module's port values, over the second half of one
// second at the song's rate.
class MeasuringModule
{
public:
    MeasuringModule(Effect::EEffectType type, VDSP::VDSPNode& preview, const VDSP::SongInfo* song)
        : m_node(FreshModule(type)), m_song(song)
    {
        // The module is set up for the song before its ports are written, so the copied values are
        // the last thing it receives.
        m_node->InitializeSongInfo(song, VDSP::VDSPNode::kNodeTypeMono);
        // The raw port values are copied, not the normalised ones, and the smaller port count
        // bounds the loop. This happens once, so the preview must already hold the values to be
        // measured.
        for (int p = 0; p < preview.GetControlInCount() && p < m_node->GetControlInCount(); ++p)
            m_node->GetControlIn(p)->SetValue(preview.GetControlIn(p)->GetValue());
    }
    // Gives back the reference that New returned in FreshModule.
    ~MeasuringModule() { m_node->Release(); }

    // 10^(-30/20). Tone and GainDb share the constant, so the input level cancels out of the
    // measured gain.
    static constexpr double kAmplitude = 0.031622776601683794; // -30 dBFS

    // One second of the -30 dBFS sine at the song's rate.
    static std::vector<float> Tone(double hz, const VDSP::SongInfo* song)
    {
        return brontel::test::Sine(static_cast<int>(song->m_sampleRate), static_cast<float>(hz), song->m_sampleRate,
                                   static_cast<float>(kAmplitude));
    }

    // Plays the tone through the module block by block and compares the magnitude at hz with the
    // input's. The sine must have been made for the same hz and the same song.
    double GainDb(double hz, const std::vector<float>& sine)
    {
        const int frames = static_cast<int>(sine.size());
        std::vector<float> out(sine.size()), spare(sine.size());
        // Clears the state the previous tone left in the filters, so that the frequencies can be
        // measured in turn on one module.
        m_node->Reset();
        VDSP::VDSPNode::VDSPVoice* voice = m_node->GetVoice(0);
        const int block = m_song->m_oversampledBlockLength;
        // Only whole blocks are rendered. A remainder shorter than a block would leave zeros at
        // the end of out.
        for (int at = 0; at + block <= frames; at += block) {
            // All inputs get the same sine, whatever their number.
            for (int i = 0; i < m_node->GetAudioInCount(); ++i)
                voice->SetAudioIn(i, sine.data() + at);
            // Only output 0 is measured. Further outputs still need memory to write to and share
            // the spare buffer.
            for (int o = 0; o < m_node->GetAudioOutCount(); ++o)
                voice->SetAudioOut(o, (o == 0 ? out.data() : spare.data()) + at);
            voice->ProcessBuffer(m_song);
        }
        // The first half holds the filter's transient response to the sudden start of the tone, so
        // the measurement begins at the middle.
        const int half = frames / 2;
        // An output of the input's own level gives 0 dB, and one twice as large, about 0.0632,
        // gives about 6 dB.
        return 20.0 * std::log10(brontel::test::ToneMagnitude(out.data() + half, half, hz, m_song->m_sampleRate) /
                                 kAmplitude);
    }

private:
    // Owned: one reference, held from construction to destruction.
    VDSP::VDSPNode* m_node;
    // Borrowed from the caller and read again in each GainDb, so it must outlive this object.
    const VDSP::SongInfo* m_song;
};

// ---------------------------------------------------------------------------
// The curves against the sound

TEST_F(PlotEditorTest, TheDrawnCurvesMatchTheGainTheModuleMeasures)
{
    struct Case
    {
        const char* name;
        Effect::EEffectType type;
        std::vector<Setting> settings;
    };
    // For the filter, parameters 0 and 2 switch the high-pass and the low-pass, while 1 and 3 are
    // their frequencies. The vector is not const because the Vari-EQ cases are appended below.
    std::vector<Case> cases = {
        {"parametric bells", Effect::e_parametricEQ,
         {{0, 0.0f, "0.70"}, {1, 0.0f, "1000hz"}, {2, 0.0f, "12db"}, {4, 0.0f, "5000hz"}, {5, 0.0f, "-6db"}}},
        {"dj bands", Effect::e_djEQ, {{0, 0.0f, "6db"}, {1, 0.0f, "-9db"}, {2, 0.0f, "800hz"}, {3, 0.0f, "7.5db"}}},
        {"low-pass 3 kHz", Effect::e_filter, {{0, 0.0f, nullptr}, {2, 1.0f, nullptr}, {3, 0.0f, "3000hz"}}},
        {"high-pass 50 Hz", Effect::e_filter, {{0, 1.0f, nullptr}, {1, 0.0f, "50hz"}, {2, 0.0f, nullptr}}},
        {"high-pass 200 Hz", Effect::e_filter, {{0, 1.0f, nullptr}, {1, 0.0f, "200hz"}, {2, 0.0f, nullptr}}},
        {"high-pass 1 kHz", Effect::e_filter, {{0, 1.0f, nullptr}, {1, 0.0f, "1000hz"}, {2, 0.0f, nullptr}}},
        {"both", Effect::e_filter, {{0, 1.0f, nullptr}, {1, 0.0f, "200hz"}, {2, 1.0f, nullptr}, {3, 0.0f, "3000hz"}}},
    };
    // The band type is stored in steps of 0.125: band 3 is 0.375 and the ninth, band 8, is 1.0.
    // The -9 dB gain keeps the bell and the shelves from being flat lines.
    for (int band = 0; band < EditorEffectVariEQ::kBandTypes; ++band)
        cases.push_back({"vari-eq band", Effect::e_variEQ,
                         {{0, 0.125f * static_cast<float>(band), nullptr}, {1, 0.0f, "1000hz"}, {3, 0.0f, "-9db"}}});

    // Every eighth of the 256 points, each tone made once for all cases.
    std::vector<std::vector<float>> tones;
    // The points are spaced evenly in log frequency over three decades from 20 Hz: i = 0 is 20 Hz,
    // i = 128 about 632 Hz and i = 248 about 16.1 kHz. The measuring loop below must use the same
    // formula and the same step, as it picks tones by i / 8.
    for (int i = 0; i < 256; i += 8)
        tones.push_back(MeasuringModule::Tone(20.0 * std::pow(10.0, 3.0 * i / 256.0), m_kriel->GetSongInfo()));

    for (const Case& c : cases) {
        // The Vari-EQ cases share one name, so the first setting's value is what tells them apart
        // in a failure message.
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.settings[0].value));
        DropEditors();
        EditorEffectPlotPanel* editor = PlotEditor(c.type);
        ASSERT_NE(nullptr, editor);
        Apply(*editor, c.settings);
        // The tick has to come before the measuring module is built, because that module copies
        // the preview's ports as they stand at that moment.
        editor->ATC_Tick();
        VCtrl::CtrlPlot* plot = editor->GetPlot();
        ASSERT_NE(nullptr, plot);
        ASSERT_GT(plot->CurveCount(), 0);
        // The values come from the preview and not from the slot's effect, so the drawn and the
        // measured gain rest on identical port values.
        VDSP::VDSPNode* preview = editor->GetPreviewEffect().GetNodeAdaptor().GetNode();
        ASSERT_NE(nullptr, preview);
        MeasuringModule module(c.type, *preview, m_kriel->GetSongInfo());
        for (int i = 0; i < 256; i += 8) {
            const double hz = 20.0 * std::pow(10.0, 3.0 * i / 256.0);
            const double measured = module.GainDb(hz, tones[static_cast<size_t>(i / 8)]);
            // Within the scale the sum of the curves must match to 0.1 dB, which is 0.0025 of the
            // plot's height. Between 19 and 20 dB, at the edge of the scale, nothing is checked.
            if (std::fabs(measured) < 19.0) {
                EXPECT_NEAR(measured, DrawnDb(*plot, i), 0.1) << hz << " Hz";
            } else if (std::fabs(measured) > 20.0) {
                // Off the scale: some curve lies on the edge it left by.
                float extreme = measured > 0 ? 0.0f : 1.0f;
                for (int k = 0; k < plot->CurveCount(); ++k) {
                    const float y = plot->GetYVectorAtIndex(k)->ElementAtIndex(static_cast<uint32_t>(i));
                    extreme = measured > 0 ? std::fmax(extreme, y) : std::fmin(extreme, y);
                }
                EXPECT_NEAR(measured > 0 ? 1.0f : 0.0f, extreme, 1e-6f) << hz << " Hz";
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Which curves, in which colours

TEST_F(PlotEditorTest, EachEditorDrawsItsPartsInItsNamedColours)
{
    struct Case
    {
        const char* name;
        Effect::EEffectType type;
        std::vector<Setting> settings;
        // The part numbers of the curves expected on the plot, in the plot's order. An empty list
        // means that nothing is drawn.
        std::vector<int> parts;
        // Runs parallel to parts and is indexed by the plot's curve number, so it needs one name
        // for each part.
        std::vector<const char*> colours;
    };
    // A part number is not always the colour's number: the parametric EQ's parts 1 and 2 use the
    // colours of bands 0 and 1, while the DJ EQ's parts 0, 2 and 3 keep their own. The Vari-EQ's
    // single curve has part -1.
    const Case cases[] = {
        {"filter, both off", Effect::e_filter, {{0, 0.0f, nullptr}, {2, 0.0f, nullptr}}, {}, {}},
        {"filter, LP", Effect::e_filter, {{0, 0.0f, nullptr}, {2, 1.0f, nullptr}}, {0}, {"EQPlotBand0Line"}},
        {"filter, HP", Effect::e_filter, {{0, 1.0f, nullptr}, {2, 0.0f, nullptr}}, {1}, {"EQPlotBand1Line"}},
        {"filter, both", Effect::e_filter, {{0, 1.0f, nullptr}, {2, 1.0f, nullptr}}, {0, 1},
         {"EQPlotBand0Line", "EQPlotBand1Line"}},
        {"parametric", Effect::e_parametricEQ, {}, {1, 2}, {"EQPlotBand0Line", "EQPlotBand1Line"}},
        {"dj", Effect::e_djEQ, {}, {0, 2, 3}, {"EQPlotBand0Line", "EQPlotBand2Line", "EQPlotBand3Line"}},
        {"vari-eq", Effect::e_variEQ, {}, {-1}, {"EQPlotSingleBandLine"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DropEditors();
        EditorEffectPlotPanel* editor = PlotEditor(c.type);
        ASSERT_NE(nullptr, editor);
        Apply(*editor, c.settings);
        editor->ATC_Tick();
        const VCtrl::CtrlPlot* plot = editor->GetPlot();
        // Has to be fatal, because the loop below indexes the colours by curve number and would
        // run past their end if the plot held more.
        ASSERT_EQ(c.parts.size(), static_cast<size_t>(plot->CurveCount()));
        std::vector<int> drawn;
        for (int k = 0; k < plot->CurveCount(); ++k) {
            // The plot holds the editor's own y vectors, so comparing pointers tells which part a
            // plotted curve is. A curve that belongs to no part adds nothing to drawn and fails
            // the final comparison.
            for (int i = 0; i < editor->GetCurveCount(); ++i)
                if (editor->GetCurveVector(i) == plot->GetYVectorAtIndex(k))
                    drawn.push_back(editor->GetCurve(i).part);
            const SColour expected = Styles::GetNamedColour(VString(c.colours[k]));
            // Opaque white is what a name missing from the style sheet yields, as the last check
            // of this test shows. Without this line a missing colour could match a curve drawn in
            // the same fallback.
            EXPECT_NE("255 255 255 255", brontel::test::Rgba(expected)) << "the style sheet defines " << c.colours[k];
            EXPECT_EQ(brontel::test::Rgba(expected), brontel::test::Rgba(*plot->GetColourAtIndex(k))) << k;
        }
        EXPECT_EQ(c.parts, drawn);
    }
    EXPECT_EQ("255 255 255 255", brontel::test::Rgba(Styles::GetNamedColour(VString("EQPlotBand9Line"))))
        << "a colour the style sheet lacks";
}

TEST_F(PlotEditorTest, ASkinWithoutAPlotGivesTheBaseEditor)
{
    const std::string product = Sandbox().Root() + "/plotless/Orvandel/Brontel";
    ASSERT_EQ(0, std::system(("mkdir -p '" + product + "/System/Presets' '" + product + "/Resources/Effects'").c_str()));
    {
        // The inner scope closes the stream, so the skin is completely on disk before the editor
        // loads it.
        std::ofstream skin(product + "/Resources/Effects/ParaEQ.skin");
        skin << "<?xml version=\"1.0\" ?>\n<root>\n<CtrlPanel name=\"Test\" rect=\"[x:0 y:0 w:440 h:110]\">\n"
                "<CtrlKnob name=\"Control3\" id=\"2\" rect=\"[x:8 y:28 w:40 h:40]\" />\n</CtrlPanel>\n</root>\n";
    }
    Install(Effect::e_parametricEQ, 0, 0);
    // The variable points to the plotless tree only while the editor is created. It is put back
    // before the first assertion, since a failing one would leave the test with the variable still
    // changed.
    Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, (Sandbox().Root() + "/plotless").c_str());
    auto* editor = dynamic_cast<EditorEffectPlotPanel*>(Editor(Effect::e_parametricEQ, 0, 0));
    Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, BRONTEL_BUILD_ROOT);
    ASSERT_NE(nullptr, editor);
    m_host->SetVisible(true);
    // The class stays the plot editor's. Only the plot is absent, so everything that uses it has
    // to cope with null.
    EXPECT_EQ(nullptr, editor->GetPlot());
    editor->ATC_Tick();
    // With a plot, a tick clears this mark, as the recompute test shows. Without one the tick
    // leaves it set.
    EXPECT_TRUE(editor->HasEffectChanged()) << "the mark is the base's alone";
    editor->GetControl(2)->SetValue(0.25f);
    // Drops whatever was sent while the editor was being set up, so that the count below covers
    // the knob's event alone.
    m_synthTap.Clear();
    Event(*editor, editor->GetControl(2), VCtrl::CtrlEvent::kCtrlValCh);
    // The message is handled when the synth renders, so a block has to pass before the stored cell
    // can show 0.25.
    Block();
    ASSERT_EQ(1u, SentParameters().size());
    EXPECT_FLOAT_EQ(0.25f, Cell(0, 0, 2));
}

TEST_F(PlotEditorTest, AVariEQWithoutAPlotStillListsItsBandsAndHidesTheGain)
{
    const std::string product = Sandbox().Root() + "/plotless-vari/Orvandel/Brontel";
    ASSERT_EQ(0, std::system(("mkdir -p '" + product + "/System/Presets' '" + product + "/Resources/Effects'").c_str()));
    {
        std::ofstream skin(product + "/Resources/Effects/VariEQ.skin");
        // The skin has the band list, two knobs and the gain label but no plot and no control with
        // id 1, so the editor also has to manage with a gap in its controls.
        skin << "<?xml version=\"1.0\" ?>\n<root>\n<CtrlPanel name=\"Test\" rect=\"[x:0 y:0 w:440 h:110]\">\n"
                "<CtrlComboBox name=\"Control1\" id=\"0\" rect=\"[x:8 y:8 w:80 h:18]\" />\n"
                "<CtrlKnob name=\"Control3\" id=\"2\" rect=\"[x:100 y:28 w:40 h:40]\" />\n"
                "<CtrlKnob name=\"Control4\" id=\"3\" rect=\"[x:160 y:28 w:40 h:40]\" />\n"
                "<CtrlLabel name=\"GainLabel\" rect=\"[x:160 y:8 w:40 h:14]\" text=\"Gain\" />\n"
                "</CtrlPanel>\n</root>\n";
    }
    Install(Effect::e_variEQ, 0, 0);
    Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, (Sandbox().Root() + "/plotless-vari").c_str());
    auto* editor = dynamic_cast<EditorEffectVariEQ*>(Editor(Effect::e_variEQ, 0, 0));
    Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, BRONTEL_BUILD_ROOT);
    ASSERT_NE(nullptr, editor);
    EXPECT_EQ(nullptr, editor->GetPlot());
    auto* combo = dynamic_cast<VCtrl::CtrlComboBox*>(editor->GetControl(0));
    ASSERT_NE(nullptr, combo);
    EXPECT_EQ(EditorEffectVariEQ::kBandTypes, combo->GetItemCount());
    // Compared by address: the knob must use the shared default provider itself, not another one
    // of the same class.
    EXPECT_EQ(&VCtrl::ToolTipLongPercentageProvider::ms_defaultProvider, editor->GetControl(2)->GetToolTipProvider());
    // Item 3 is the LPF, one of the types on which the gain does not act, so its knob and label
    // must both disappear.
    combo->SetCurrentSelection(3);
    Event(*editor, combo, VCtrl::CtrlEvent::kCtrlValCh);
    EXPECT_FALSE(editor->GetControl(3)->IsVisible());
    EXPECT_FALSE(editor->GetGainLabel()->IsVisible());
    m_host->SetVisible(true);
    // No check follows. The tick of a visible editor without a plot only has to return.
    editor->ATC_Tick();
}

// ---------------------------------------------------------------------------
// When the curves are recomputed

TEST_F(PlotEditorTest, AnEQRedrawsAfterEachUpdateAndFollowsThePortsOnlyWhileAVoicePlays)
{
    struct Row
    {
        Effect::EEffectType type;
        int engine;
        EditorEffectEditorPanel::EGUIEffectType gui;
    };
    // The last row repeats the parametric EQ in a master slot, where the engine index is -3, so
    // the same rules are tried outside an engine's slots.
    const Row rows[] = {
        {Effect::e_parametricEQ, 0, EditorEffectEditorPanel::e_engineSlot},
        {Effect::e_djEQ, 0, EditorEffectEditorPanel::e_engineSlot},
        {Effect::e_variEQ, 0, EditorEffectEditorPanel::e_engineSlot},
        {Effect::e_parametricEQ, -3, EditorEffectEditorPanel::e_masterSlot},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.type) + " engine " + std::to_string(row.engine));
        DropEditors();
        // Slot 1 is used, which is why the message sent directly below carries SValue(1).
        EditorEffectPlotPanel* editor = PlotEditor(row.type, row.engine, 1, row.gui);
        ASSERT_NE(nullptr, editor);
        // The layer index of a gain that shapes the curve: 2 for the parametric EQ, 0 for the DJ
        // EQ and 3 for the Vari-EQ.
        const unsigned gain = row.type == Effect::e_parametricEQ ? 2 : (row.type == Effect::e_djEQ ? 0 : 3);
        editor->ATC_Tick();
        EXPECT_FALSE(editor->HasEffectChanged());
        const std::vector<float> first = Curves(*editor->GetPlot());

        // Behind the editor's back: not drawn until an update reaches it.
        m_kriel->SendMessageToSynth(MessageType::e_setFXParameter, row.engine, -1, -1, -1, -1, -1, SValue(1),
                                    SValue(static_cast<int>(gain) * 21), SValue(0.9f));
        Settle();
        // The effect has changed, but the editor has not been told and no voice plays, so this
        // tick must keep the old curves.
        editor->ATC_Tick();
        EXPECT_EQ(first, Curves(*editor->GetPlot()));
        editor->UpdateToMatchEffect(editor->GetEffect(), true);
        editor->ATC_Tick();
        const std::vector<float> updated = Curves(*editor->GetPlot());
        EXPECT_NE(first, updated);
        EXPECT_FLOAT_EQ(0.9f, PreviewPort(*editor, gain));

        // A knob's change is drawn on the next tick.
        dynamic_cast<SmartKnob*>(editor->GetControl(gain))->SetSmartValue(ISmartControl::ePrimary, 0.3f);
        Event(*editor, editor->GetControl(gain), VCtrl::CtrlEvent::kCtrlValCh, ISmartControl::ePrimary);
        Settle();
        editor->ATC_Tick();
        EXPECT_FLOAT_EQ(0.3f, PreviewPort(*editor, gain));

        // The port moved (as modulation moves it) while no voice plays: the
        // stored value stays drawn; while a voice of the current engine plays
        // the port's position is.
        Effect* effect = editor->GetEffect();
        const unsigned port = Effect::GetEffectParameterIndexFromLayerParameterIndex(row.type, gain);
        VDSP::VDSPPortControlIn* in = effect->GetNodeAdaptor().GetParameterPort(static_cast<int>(port));
        // Written straight to the slot's port, so the stored parameter remains 0.3. The update
        // that follows forces a recompute, which shows that the preview takes the stored value and
        // not the port's 0.7.
        in->SetValue01(0.7f);
        editor->UpdateToMatchEffect(effect, true);
        editor->ATC_Tick();
        EXPECT_FLOAT_EQ(0.3f, PreviewPort(*editor, gain));
        Block(kBlock, {Midi(0, 0x90, 36, 110)});
        ASSERT_TRUE(m_kriel->IsVoicePlayingOnEngine(m_kriel->GetCurrentEngineIndex()));
        // A block has been rendered since the port was last moved, so it is set to 0.7 again. This
        // time no update is passed on: the playing voice alone must make the tick read the port.
        in->SetValue01(0.7f);
        editor->ATC_Tick();
        EXPECT_FLOAT_EQ(in->GetValue01(), PreviewPort(*editor, gain));
        // The check above would also hold if the port had slipped back to 0.3, so the value itself
        // is checked as well.
        EXPECT_NEAR(0.7f, PreviewPort(*editor, gain), 1e-6f);
        // The voice ends before the next row.
        Block(kBlock, {Midi(0, 0x80, 36, 0)});
        // A released note may ring on, so blocks are rendered until the voice has ended, 400 at
        // the most. A voice still playing would make the next row's first checks follow the ports.
        for (int i = 0; i < 400 && m_kriel->IsVoicePlayingOnEngine(0); ++i)
            Block();
        ASSERT_FALSE(m_kriel->IsVoicePlayingOnEngine(0));
    }
}

TEST_F(PlotEditorTest, TheFilterFollowsItsPortsOnEveryTick)
{
    EditorEffectPlotPanel* editor = PlotEditor(Effect::e_filter);
    ASSERT_NE(nullptr, editor);
    Apply(*editor, {{0, 1.0f, nullptr}, {1, 0.0f, "200hz"}});
    editor->ATC_Tick();
    const std::vector<float> before = Curves(*editor->GetPlot());
    ASSERT_FALSE(before.empty());
    const unsigned port = Effect::GetEffectParameterIndexFromLayerParameterIndex(Effect::e_filter, 1);
    // Neither an update nor a voice accompanies this change. An EQ would keep its old curve here,
    // but the filter must follow.
    editor->GetEffect()->GetNodeAdaptor().GetParameterPort(static_cast<int>(port))->SetValue01(0.8f);
    editor->ATC_Tick();
    EXPECT_NE(before, Curves(*editor->GetPlot()));
    EXPECT_FLOAT_EQ(0.8f, PreviewPort(*editor, 1));
    // Hidden: nothing.
    m_host->SetVisible(false);
    // The port moves to 0.2 while the host is hidden, so a preview still at 0.8 proves that the
    // tick did no work.
    editor->GetEffect()->GetNodeAdaptor().GetParameterPort(static_cast<int>(port))->SetValue01(0.2f);
    editor->ATC_Tick();
    EXPECT_FLOAT_EQ(0.8f, PreviewPort(*editor, 1));
}

TEST_F(PlotEditorTest, TicksAfterTheFirstAllocateNothing)
{
    if (!brontel::test::AllocationCounter::IsAvailable())
        GTEST_SKIP() << "the sanitizer's allocator counts nothing";
    for (Effect::EEffectType type : {Effect::e_filter, Effect::e_parametricEQ, Effect::e_djEQ, Effect::e_variEQ}) {
        SCOPED_TRACE(type);
        DropEditors();
        EditorEffectPlotPanel* editor = PlotEditor(type);
        ASSERT_NE(nullptr, editor);
        // A filter with both parts off draws no curve, so both are switched on to give the ticks
        // something to compute.
        if (type == Effect::e_filter)
            Apply(*editor, {{0, 1.0f, nullptr}, {2, 1.0f, nullptr}});
        // The first tick may allocate, so it runs before the counter exists.
        editor->ATC_Tick();
        // While a voice plays, the EQs read their ports on each tick, so the loop covers that path
        // as well as the one an update starts.
        Block(kBlock, {Midi(0, 0x90, 36, 110)});
        ASSERT_TRUE(m_kriel->IsVoicePlayingOnEngine(0));
        {
            // Counts from its construction, so its scope holds only the updates and ticks under
            // test.
            brontel::test::AllocationCounter counter;
            for (int i = 0; i < 100; ++i) {
                editor->UpdateToMatchEffect(editor->GetEffect(), true);
                editor->ATC_Tick();
            }
            EXPECT_EQ(0, counter.Count());
        }
        // Without curves the zero count would prove nothing.
        ASSERT_GT(editor->GetPlot()->CurveCount(), 0);
        Block(kBlock, {Midi(0, 0x80, 36, 0)});
    }
}

TEST_F(PlotEditorTest, ThePlotNeverTouchesTheSlotsOwnModule)
{
    EditorEffectPlotPanel* editor = PlotEditor(Effect::e_filter);
    ASSERT_NE(nullptr, editor);
    Apply(*editor, {{0, 1.0f, nullptr}, {1, 0.0f, "300hz"}, {2, 1.0f, nullptr}, {3, 0.0f, "4000hz"}});
    Effect* effect = editor->GetEffect();
    ASSERT_NE(nullptr, effect);
    const std::vector<float> noise = [] {
        std::vector<float> n(1024);
        // The fixed seed makes the noise the same on every run. The product wraps at 32 bits, and
        // the upper 24 bits are scaled to -1 up to just below 1: a shifted value of 0 gives -1,
        // and 8388608 gives 0.
        uint32_t seed = 12345;
        for (float& v : n) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
        }
        return n;
    }();
    auto render = [&] {
        // Clears what the previous rendering left in the effect, without which two renderings of
        // the same noise could not be equal.
        effect->Panic();
        std::vector<float> left(noise.size()), right(noise.size());
        const float* in[2] = {noise.data(), noise.data()};
        float* out[2] = {left.data(), right.data()};
        // Two calls: the module's denormal offset flips sign on each, and
        // a reset leaves it as it stands.
        const unsigned half = static_cast<unsigned>(noise.size() / 2);
        effect->Process(in, out, half, false, m_kriel->GetSongInfo());
        const float* in2[2] = {noise.data() + half, noise.data() + half};
        float* out2[2] = {left.data() + half, right.data() + half};
        effect->Process(in2, out2, half, false, m_kriel->GetSongInfo());
        // The right channel is appended to the left, so one comparison of 2048 samples covers
        // both.
        left.insert(left.end(), right.begin(), right.end());
        return left;
    };
    render(); // the mix settled
    const std::vector<float> without = render();
    // Two renderings with no tick between them must agree exactly. Only then can a later
    // difference be blamed on the plot.
    ASSERT_EQ(without, render()) << "the rendering repeats";
    // Each tick recomputes the filter's curves, so any state or port the plot disturbed in the
    // slot's module would show in the next rendering.
    for (int i = 0; i < 200; ++i) {
        editor->ATC_Tick();
        ASSERT_GT(editor->GetPlot()->CurveCount(), 0);
    }
    const std::vector<float> with = render();
    ASSERT_EQ(without.size(), with.size());
    // Exact equality is intended, with no tolerance. Comparing sample by sample reports where the
    // first difference lies.
    for (size_t i = 0; i < with.size(); ++i)
        ASSERT_EQ(without[i], with[i]) << i;
    // The preview holds its own module, of the type's class and not in a chain.
    EXPECT_NE(effect->GetNodeAdaptor().GetNode(), editor->GetPreviewEffect().GetNodeAdaptor().GetNode());
    EXPECT_EQ(Effect::e_filter, editor->GetPreviewEffect().GetEffectType());
}

// ---------------------------------------------------------------------------
// Pixels

TEST_F(PlotEditorTest, TheBellDrawnOffScreenPeaksAtItsGainInTheOneKilohertzColumn)
{
    EditorEffectPlotPanel* editor = PlotEditor(Effect::e_parametricEQ);
    ASSERT_NE(nullptr, editor);
    Apply(*editor, {{0, 0.0f, "0.70"}, {1, 0.0f, "1000hz"}, {2, 0.0f, "12db"}, {4, 0.0f, "5000hz"}, {5, 0.0f, "-6db"}});
    editor->ATC_Tick();
    VCtrl::CtrlPlot* plot = editor->GetPlot();
    const int width = editor->Width();
    const int height = editor->Height();
    VObjectRef<VCtrl::OffscreenGraphicsContext> rendering(new VCtrl::OffscreenGraphicsContext(), true);
    ASSERT_TRUE(rendering->StartDrawing(width, height));
    VCtrl::GraphicsContext* context = rendering->GetDrawingContext();
    // Both rectangles cover the whole editor, so no part of it is left out of the drawing.
    context->SetUpdateRect(SRect(0, 0, width, height));
    context->SetVisibleRect(SRect(0, 0, width, height));
    editor->Draw(*context);
    ASSERT_TRUE(rendering->StopDrawing());
    cairo_surface_t* surface = rendering->GetImage()->GetImageRef();
    ASSERT_NE(nullptr, surface);
    ::mkdir(BRONTEL_BUILD_ROOT "/test-shots", 0755);
    // The picture is for looking at. The checks below read the surface in memory and do not depend
    // on the file.
    cairo_surface_write_to_png(surface, BRONTEL_BUILD_ROOT "/test-shots/parametric-eq-editor.png");

    const SRect rect = plot->GetRect();
    // 1 kHz lies log10(50) / 3 = 0.566 of the way along the three decades from 20 Hz. On a plot
    // 300 pixels wide that is column 170.
    const int column = rect.m_origin.m_x + static_cast<int>(std::lround(std::log10(1000.0 / 20.0) / 3.0 * rect.m_size.m_width));
    // The same scale as in DrawnDb, with y counted downwards: 12 dB is 32 * 0.025 = 0.8 of the
    // height, so the row lies 0.2 of the height below the top. The 5 kHz bell has a curve of its
    // own and does not lower this one.
    const double expectedRow = rect.m_origin.m_y + rect.m_size.m_height * (1.0 - (12.0 + 20.0) * 0.025);
    const SColour line = Styles::GetNamedColour(VString("EQPlotBand0Line"));
    int best = -1;
    // Larger than any sum of three channel differences, so the first pixel always replaces it.
    int bestDistance = 1 << 30;
    for (int y = rect.m_origin.m_y; y < rect.m_origin.m_y + rect.m_size.m_height; ++y) {
        const SColour c = drawtest::ColourAt(surface, column, y);
        const int d = std::abs(c.iRed() - line.iRed()) + std::abs(c.iGreen() - line.iGreen()) +
                      std::abs(c.iBlue() - line.iBlue());
        // The strict comparison keeps the uppermost row when several are equally close to the
        // line's colour.
        if (d < bestDistance) {
            bestDistance = d;
            best = y;
        }
    }
    // The closest pixel need not have the exact colour, since a thin line is blended with what
    // lies behind it. The limit of 60 applies to the three channel differences added together.
    EXPECT_LT(bestDistance, 60) << "the curve's colour is in the column " << column << " best at " << best;
    EXPECT_NEAR(expectedRow, best, 2.0);
}

// ---------------------------------------------------------------------------
// Vari-EQ

TEST_F(PlotEditorTest, TheVariEQListsItsBandTypesAndShowsTheGainOnlyWhereItActs)
{
    EditorEffectPlotPanel* plotEditor = PlotEditor(Effect::e_variEQ);
    auto* editor = dynamic_cast<EditorEffectVariEQ*>(plotEditor);
    ASSERT_NE(nullptr, editor);
    auto* combo = dynamic_cast<VCtrl::CtrlComboBox*>(editor->GetControl(0));
    ASSERT_NE(nullptr, combo);
    ASSERT_NE(nullptr, editor->GetGainLabel());
    struct Row
    {
        int item;
        const char* text;
        float sent;
        bool gain;
    };
    // The value sent is the item divided by 8, so item 5 sends 0.625. The gain acts on the bell
    // and the two shelves only.
    const Row rows[] = {
        {0, "Bell", 0.0f, true},    {1, "Low Shelf", 0.125f, true}, {2, "High Shelf", 0.25f, true},
        {3, "LPF", 0.375f, false},  {4, "BPF", 0.5f, false},        {5, "BPF 0dB", 0.625f, false},
        {6, "HPF", 0.75f, false},   {7, "Notch", 0.875f, false},    {8, "Allpass", 1.0f, false},
    };
    ASSERT_EQ(9, combo->GetItemCount());
    // At 0 dB the bell and the shelves would all be the same flat line, and the comparison of
    // curves below would see no change between them.
    Apply(*editor, {{1, 0.0f, "1000hz"}, {3, 0.0f, "-9db"}});
    IUndoManager* undo = m_kriel->GetUndoManager();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_STREQ(row.text, combo->GetItemAtIndex(row.item)->GetText().Buffer());
        // Starts each row with an empty history, so the count of 1 below belongs to this selection
        // alone.
        undo->DoForceClear();
        const float before = Cell(0, 0, 0);
        combo->SetCurrentSelection(row.item);
        m_synthTap.Clear();
        Event(*editor, combo, VCtrl::CtrlEvent::kCtrlValCh);
        Block();
        ASSERT_EQ(1u, SentParameters().size());
        // The second integer is the parameter multiplied by 21, which for the band type, parameter
        // 0, is 0.
        EXPECT_EQ(0, SentParameters()[0].ints[1]);
        EXPECT_FLOAT_EQ(row.sent, SentParameters()[0].values[2]);
        EXPECT_EQ(row.gain, editor->GetControl(3)->IsVisible());
        EXPECT_EQ(row.gain, editor->GetControl(3)->IsEnabled());
        EXPECT_EQ(row.gain, editor->GetGainLabel()->IsVisible());
        EXPECT_EQ(1, undo->GetNumUndoSteps()) << "the step went in before the change";
        // The curve follows the update in the same pass.
        const std::vector<float> old = Curves(*editor->GetPlot());
        // No tick follows: for the Vari-EQ the update itself must refresh the preview and the
        // curve.
        editor->UpdateToMatchEffect(editor->GetEffect(), true);
        EXPECT_FLOAT_EQ(row.sent, PreviewPort(*editor, 0));
        // The bell is left out because the slot may already stand on it, and then its curve would
        // not change.
        if (row.item > 0) {
            EXPECT_NE(old, Curves(*editor->GetPlot()));
        }
        // The step was recorded before the change, so undoing it must bring back the value the
        // cell had at the start of this row.
        undo->DoUndo();
        Settle();
        EXPECT_FLOAT_EQ(before, Cell(0, 0, 0));
    }
    // Stored values, shown by truncation.
    for (const std::pair<float, const char*>& stored : {std::make_pair(0.3f, "High Shelf"), std::make_pair(1.0f, "Allpass")}) {
        Apply(*editor, {{0, stored.first, nullptr}});
        EXPECT_STREQ(stored.second, combo->GetTitleOfSelectedItem());
    }
    // The Q knob's tip in percent.
    VCtrl::Ctrl* q = editor->GetControl(2);
    if (auto* smart = dynamic_cast<SmartKnob*>(q))
        smart->SetSmartValue(ISmartControl::ePrimary, 0.5f);
    VCtrl::CToolTipProviderRequest request(q, SPoint(0, 0), 0, 0);
    VString text;
    SRect placement;
    ASSERT_NE(nullptr, q->GetToolTipProvider());
    q->GetToolTipProvider()->GetToolTipText(request, text, placement);
    // The tip is the control's display name, a colon and the value in percent, padded to three
    // digits: 0.5 reads 050%.
    EXPECT_EQ(std::string(q->GetDisplayName().Buffer()) + ": 050%", text.Buffer());
}

} // namespace

} // namespace EffectPlotEditorTests_
