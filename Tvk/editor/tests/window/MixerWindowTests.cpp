// The engine selector and the engine mixer strip in the instrument's editor
// in a host's window under Xvfb, driven through XTEST: a click selects and
// auditions a drum, the strip's fader silences it and undo brings it back,
// Copy and Paste from the engine menu copy a drum's sound, and the meters
// move while the pattern plays. Screenshots are kept.

#include "EditorWindowFixture.h"
#include "SlotPanelCalls.h"

#include "core/SynthBase.h"
#include "editor/EditorEngineMixerChannel.h"
#include "editor/EditorEngineSelector.h"
#include "editor/RootControl.h"
#include "editor/Styles.h"
#include "editor/SmartKnob.h"
#include "editor/Transport.h"
#include "effect_editors/EditorEffectChainPanel.h"
#include "effect_editors/EditorEffectPanel.h"
#include "effects/Effect.h"
#include "effects/ParameterConvertor.h"
#include "model/Engine.h"
#include "synth_editor/EasyEditorPanel.h"
#include "effects/IUndoManager.h"
#include "pattern_editor/EditorPatternEditorPanel.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlSlider.h"
#include "VCtrl/CtrlTextBox.h"

#include "VFoundation/VObjectArray.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>
#include <string>
#include <vector>

#include <X11/keysym.h>

namespace MixerWindowTests_ {

using brontel::test::EditorWindowFixture;

namespace {

struct Measure
{
    double peak = 0.0;
    double rms = 0.0;
};

class MixerWindow : public EditorWindowFixture
{
protected:
    Editor* OpenEditor()
    {
        m_kriel = MakeInstrument();
        Editor* editor = m_kriel != nullptr ? m_kriel->GetProductEditor() : nullptr;
        if (editor == nullptr || m_host->Dispatch(effEditOpen, 0, 0, m_window.Id()) != 1)
            return nullptr;
        m_host->Start(44100.0f, 256);
        IdleFor(std::chrono::milliseconds(400));
        VCtrl::CUILockScope lock;
        VCtrl::Ctrl* root = editor->GetRoot();
        m_selector = static_cast<EditorEngineSelector*>(
            root->GetChildWithNameAndClass("Selector", EditorEngineSelector::TheClass(), true));
        m_strip = static_cast<EditorEngineMixerChannel*>(
            root->GetChildWithNameAndClass("MixerChannel", EditorEngineMixerChannel::TheClass(), true));
        VObjectRef<VCtrl::CtrlArray> grids(new VCtrl::CtrlArray(), true);
        root->GetChildrenWithClass(EditorPatternEditorPanel::TheClass(), grids.Get(), true);
        if (grids->Count() > 0)
            m_grid = static_cast<EditorPatternEditorPanel*>(grids->ObjectAtIndex(0));
        grids->RemoveAllObjects();
        return m_selector != nullptr && m_strip != nullptr ? editor : nullptr;
    }
    VCtrl::CtrlButton* EngineButton(int engine)
    {
        VCtrl::CUILockScope lock;
        return m_selector->GetButtonGroup()->ButtonAtIndex(engine);
    }
    // One block, its master pair kept in the run's record.
    void RenderBlock()
    {
        m_host->Render(256);
        const std::vector<float>& out = m_host->Output(0);
        m_out.insert(m_out.end(), out.begin(), out.end());
    }
    // Renders with the host's idle between blocks; the measure of what came
    // out of the master pair.
    Measure Render(int blocks)
    {
        const size_t from = m_out.size();
        // The editor's passes between every few blocks.
        for (int i = 0; i < blocks; ++i) {
            RenderBlock();
            if (i % 8 != 7)
                continue;
            IdleFor(std::chrono::milliseconds(2));
            m_stripMeterPeak = std::max(m_stripMeterPeak, StripMeter());
        }
        return MeasureSince(from);
    }
    Measure MeasureSince(size_t from) const
    {
        Measure m;
        double sum = 0.0;
        for (size_t i = from; i < m_out.size(); ++i) {
            m.peak = std::max(m.peak, static_cast<double>(std::fabs(m_out[i])));
            sum += static_cast<double>(m_out[i]) * m_out[i];
        }
        m.rms = m_out.size() > from ? std::sqrt(sum / static_cast<double>(m_out.size() - from)) : 0.0;
        return m;
    }
    // Hits in the master pair after a point of the record: each rise above
    // 1e-3 after at least 4000 frames below it.
    int HitsSince(size_t from)
    {
        int hits = 0;
        long quiet = 4000;
        for (size_t i = from; i < m_out.size(); ++i) {
            const bool loud = std::fabs(m_out[i]) > 1e-3f;
            if (loud && quiet >= 4000)
                ++hits;
            quiet = loud ? 0 : quiet + 1;
        }
        return hits;
    }
    // The voices' random sources from a fixed seed from the next block on,
    // so that two hits of one sound match.
    void Seed()
    {
        m_host->Dispatch(effVendorSpecific, VstFourCharCode('O', 'V', 'D', 'L'), VstFourCharCode('S', 'e', 'e', 'd'),
                         reinterpret_cast<void*>(static_cast<uintptr_t>(7)));
    }
    int StripEngine()
    {
        VCtrl::CUILockScope lock;
        return m_strip->GetEngineIndex();
    }
    float StripMeter()
    {
        VCtrl::CUILockScope lock;
        return m_strip->GetLeftMeter()->GetValue01();
    }
    float SelectorMeter(int engine)
    {
        VCtrl::CUILockScope lock;
        return m_selector->GetMeter(engine)->GetValue01();
    }
    // The mean brightness of a pattern row's band in the window.
    double RowBrightness(int engine)
    {
        SRect r;
        {
            VCtrl::CUILockScope lock;
            r = m_grid->AbsRect();
        }
        std::vector<uint32_t> pixels;
        if (!m_window.Pixels(pixels))
            return -1.0;
        const int bottom = r.m_origin.m_y + r.m_size.m_height;
        const int top = bottom - EditorPatternEditorPanel::kBandHeight * (engine + 1);
        double sum = 0.0;
        int count = 0;
        for (int y = top + 2; y < top + EditorPatternEditorPanel::kBandHeight - 2; ++y)
            for (int x = r.m_origin.m_x; x < r.m_origin.m_x + r.m_size.m_width; x += 3) {
                const uint32_t p = m_window.PixelAt(pixels, x, y);
                sum += m_window.Red(p) + m_window.Green(p) + m_window.Blue(p);
                ++count;
            }
        return count > 0 ? sum / count : -1.0;
    }
    // Chooses an item of the open engine menu by its text.
    bool ChooseFromMenu(const char* text, const char* shot = nullptr)
    {
        VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
        if (!IdleUntil([&] {
                VCtrl::CUILockScope lock;
                return menu->GetParent() != nullptr;
            }))
            return false;
        IdleFor(std::chrono::milliseconds(60));
        if (shot != nullptr)
            Shot(shot);
        VCtrl::Ctrl* item = nullptr;
        {
            VCtrl::CUILockScope lock;
            for (int i = 0; i < menu->Count(); ++i)
                if (menu->GetItemAtIndex(i)->GetText() == VString(text))
                    item = menu->GetItemAtIndex(i);
        }
        if (item == nullptr || !ClickCentre(item))
            return false;
        IdleFor(std::chrono::milliseconds(80));
        return true;
    }
    // Engine e's hit from its button: select and audition, then let it ring.
    Measure Audition(int engine)
    {
        Render(80);
        // Far from the last click, so that no double click is made.
        IdleFor(std::chrono::milliseconds(500));
        Seed();
        ClickCentre(EngineButton(engine));
        IdleFor(std::chrono::milliseconds(60));
        return Render(240);
    }

    // Types the text into a field once it shows, then Return.
    bool TypeInto(VCtrl::CtrlTextBox* field, const std::string& text)
    {
        if (field == nullptr || !IdleUntil([&] {
                VCtrl::CUILockScope lock;
                return field->IsVisible() && field->IsEnabled();
            }))
            return false;
        IdleFor(std::chrono::milliseconds(100));
        const SPoint at = Centre(field);
        if (!m_window.Type(at.m_x, at.m_y, text))
            return false;
        IdleFor(std::chrono::milliseconds(100));
        if (!m_window.Key(at.m_x, at.m_y, XK_Return))
            return false;
        IdleFor(std::chrono::milliseconds(100));
        return true;
    }
    // Waits, rendering, until the instrument holds what the keys typed.
    bool Reaches(const std::function<bool()>& done)
    {
        return IdleUntil([&] {
            RenderBlock();
            return done();
        });
    }

    Kriel* m_kriel = nullptr;
    EditorEngineSelector* m_selector = nullptr;
    EditorEngineMixerChannel* m_strip = nullptr;
    EditorPatternEditorPanel* m_grid = nullptr;
    std::vector<float> m_out;
    // The highest the strip's meter showed while rendering.
    float m_stripMeterPeak = 0.0f;
};

TEST_F(MixerWindow, SelectAuditionSilenceAndUndoThroughClicks)
{
    Editor* editor = OpenEditor();
    ASSERT_NE(nullptr, editor);
    ASSERT_NE(nullptr, m_grid);
    Render(20);
    const double row3Before = RowBrightness(3);
    const double row0Before = RowBrightness(0);
    Shot("mixer-start.png");

    // A click on engine 3's button: selected everywhere, heard once.
    const size_t from = m_out.size();
    m_stripMeterPeak = 0.0f;
    Seed();
    ASSERT_TRUE(ClickCentre(EngineButton(3)));
    ASSERT_TRUE(IdleUntil([&] {
        RenderBlock();
        return StripEngine() == 3;
    }));
    Render(240);
    const Measure hit = MeasureSince(from);
    EXPECT_EQ(3, m_kriel->GetCurrentEngineIndex());
    EXPECT_GT(hit.peak, 1e-2);
    EXPECT_EQ(1, HitsSince(from)) << hit.peak << " " << m_out.size() - from;
    IdleFor(std::chrono::milliseconds(100));
    EXPECT_NE(row3Before, RowBrightness(3)) << "the pattern page highlights row 3";
    EXPECT_NE(row0Before, RowBrightness(0)) << "and no longer row 0";
    EXPECT_GT(m_stripMeterPeak, 0.0f);
    Shot("mixer-engine3-selected.png");

    // The strip's fader dragged to the bottom: engine 3 is silent.
    SRect fader;
    {
        VCtrl::CUILockScope lock;
        fader = m_strip->GetGainSlider()->AbsRect();
    }
    const float gain = m_kriel->GetEngineUI(3)->GetGain();
    IdleFor(std::chrono::milliseconds(500));
    const SPoint head = Centre(m_strip->GetGainSlider());
    // The head (12 pixels) travels the fader's height less its own, the top
    // at full gain.
    const int headY = fader.m_origin.m_y + static_cast<int>((1.0f - gain) * (fader.m_size.m_height - 12)) + 6;
    ASSERT_TRUE(m_window.Drag(head.m_x, headY, head.m_x, fader.m_origin.m_y + fader.m_size.m_height + 40));
    ASSERT_TRUE(IdleUntil([&] {
        RenderBlock();
        return m_kriel->GetEngineUI(3)->GetGain() == 0.0f;
    }));
    m_stripMeterPeak = 0.0f;
    const Measure silenced = Audition(3);
    // What the fader's last smoothing leaves lies far below the scale's -60 dB.
    EXPECT_LT(m_stripMeterPeak, 0.08f);
    EXPECT_LT(silenced.peak, 1e-5);
    IdleFor(std::chrono::milliseconds(400));
    EXPECT_EQ(0.0f, StripMeter());
    Shot("mixer-engine3-silenced.png");

    // Undo brings the gain and the sound back.
    {
        VCtrl::CUILockScope lock;
        m_kriel->GetUndoManager()->DoUndo();
    }
    ASSERT_TRUE(IdleUntil([&] {
        RenderBlock();
        return m_kriel->GetEngineUI(3)->GetGain() == gain;
    }));
    m_stripMeterPeak = 0.0f;
    const Measure restored = Audition(3);
    EXPECT_NEAR(0.0, 20.0 * std::log10(restored.peak / hit.peak), 0.5);
    EXPECT_GT(m_stripMeterPeak, 0.0f);
}

TEST_F(MixerWindow, CopyAndPasteFromTheEngineMenuCopyTheSound)
{
    Editor* editor = OpenEditor();
    ASSERT_NE(nullptr, editor);
    const Measure two = Audition(2);
    const Measure fiveBefore = Audition(5);
    ASSERT_GT(two.peak, 1e-2);
    ASSERT_GT(fiveBefore.peak, 1e-2);

    IdleFor(std::chrono::milliseconds(500));
    ASSERT_TRUE(ClickCentre(EngineButton(2), 3));
    ASSERT_TRUE(ChooseFromMenu("Copy", "mixer-engine-menu.png"));
    IdleFor(std::chrono::milliseconds(500));
    ASSERT_TRUE(ClickCentre(EngineButton(5), 3));
    ASSERT_TRUE(ChooseFromMenu("Paste"));
    Render(4);

    const Measure five = Audition(5);
    auto dB = [](double a, double b) { return 20.0 * std::log10(a / b); };
    EXPECT_NEAR(0.0, dB(five.peak, two.peak), 0.5) << two.peak << " " << five.peak << " " << fiveBefore.peak;
    EXPECT_NEAR(0.0, dB(five.rms, two.rms), 0.5);
    EXPECT_GT(std::fabs(dB(fiveBefore.rms, two.rms)), 0.5) << "engine 5 sounded otherwise before";
}

TEST_F(MixerWindow, MetersMoveWhileThePatternPlays)
{
    Editor* editor = OpenEditor();
    ASSERT_NE(nullptr, editor);
    VstTimeInfo& t = m_host->TimeInfo();
    t = VstTimeInfo();
    t.sampleRate = 44100.0;
    t.tempo = 120.0;
    t.timeSigNumerator = 4;
    t.timeSigDenominator = 4;
    t.flags = kVstTempoValid | kVstPpqPosValid | kVstTimeSigValid;
    ASSERT_TRUE(HandOverState(m_kriel, std::string(TVK_PATTERN_EDITOR_TEST_PRESETS) + "/PatternPage.brontel"));
    Render(40);
    IdleFor(std::chrono::milliseconds(200));
    for (int e = 0; e < EditorEngineSelector::kNumberOfEngines; ++e)
        EXPECT_EQ(0.0f, SelectorMeter(e)) << e;
    Shot("mixer-meters-at-rest.png");

    Transport* transport = editor->GetTransport();
    ASSERT_NE(nullptr, transport);
    ASSERT_TRUE(ClickCentre(transport->GetPlayButton()));
    float most = 0.0f;
    float strip = 0.0f;
    // Until both meters have moved; the limit (minutes) only stops a hang.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while ((most == 0.0f || strip == 0.0f) && std::chrono::steady_clock::now() < limit) {
        Render(8);
        for (int e = 0; e < EditorEngineSelector::kNumberOfEngines; ++e)
            most = std::max(most, SelectorMeter(e));
        strip = std::max(strip, StripMeter());
    }
    EXPECT_GT(most, 0.0f);
    EXPECT_GT(strip, 0.0f);
    // The picture at a hit, with the bars up.
    auto highest = [&] {
        float now = 0.0f;
        for (int e = 0; e < EditorEngineSelector::kNumberOfEngines; ++e)
            now = std::max(now, SelectorMeter(e));
        return now;
    };
    while (highest() < 0.5f && std::chrono::steady_clock::now() < limit)
        Render(8);
    IdleFor(std::chrono::milliseconds(40));
    Shot("mixer-meters-playing.png");
    ASSERT_TRUE(ClickCentre(transport->GetPlayButton()));
    IdleFor(std::chrono::milliseconds(100));
}

} // namespace

TEST_F(MixerWindow, ValuesTypedWithRealKeysReachTheInstrument)
{
    Editor* editor = OpenEditor();
    ASSERT_NE(nullptr, editor);
    Render(8);
    Engine* engine = m_kriel->GetEngineUI(0);
    ASSERT_NE(nullptr, engine);
    ASSERT_EQ(0, StripEngine());

    // The strip's level: a minus sign, a space and capitals.
    IdleFor(std::chrono::milliseconds(500));
    ASSERT_TRUE(ClickCentre(m_strip->GetGainSlider(), 3));
    ASSERT_TRUE(ChooseFromMenu("Edit value"));
    ASSERT_TRUE(TypeInto(m_strip->GetFieldEditor(), "-6 dB"));
    const float level = ParameterConvertor::ConvertDB15(VString("-6db"));
    EXPECT_TRUE(Reaches([&] { return engine->GetGain() == level; })) << engine->GetGain() << " for " << level;
    Shot("typed-level.png");

    // The strip's pan: a leading space, and the percent sign and the side
    // typed with Shift.
    IdleFor(std::chrono::milliseconds(500));
    ASSERT_TRUE(ClickCentre(m_strip->GetPanKnob(), 3));
    ASSERT_TRUE(ChooseFromMenu("Edit value"));
    ASSERT_TRUE(TypeInto(m_strip->GetFieldEditor(), " 50 % R"));
    EXPECT_TRUE(Reaches([&] { return engine->GetPan() == 0.75f; })) << engine->GetPan();

    // A slot's mix, a percentage with a leading space.
    ASSERT_TRUE(brontel::test::PostEffectAllocation(*m_kriel, Effect::e_delay, 0, 0));
    EditorEffectPanel* slot = editor->GetEffectChainPanel()->GetSlotPanel(0);
    ASSERT_NE(nullptr, slot);
    ASSERT_TRUE(Reaches([&] {
        VCtrl::CUILockScope lock;
        return slot->GetEffect() != nullptr && slot->GetEffect()->GetEffectType() == Effect::e_delay &&
               slot->GetMixKnob() != nullptr && slot->GetMixKnob()->IsVisible();
    }));
    Effect* effect = slot->GetEffect();
    IdleFor(std::chrono::milliseconds(500));
    ASSERT_TRUE(ClickCentre(slot->GetMixKnob(), 3));
    ASSERT_TRUE(ChooseFromMenu("Edit value"));
    ASSERT_TRUE(TypeInto(slot->GetFieldEditor(), " 50 %"));
    EXPECT_TRUE(Reaches([&] { return effect->GetMix(ModulationSources::e_actual) == 0.5f; }))
        << effect->GetMix(ModulationSources::e_actual);
    Shot("typed-mix.png");

    // A drum's name on the overview: a sharp sign with Shift between a
    // capital and a digit.
    EasyEditorPanel* strip = nullptr;
    {
        VCtrl::CUILockScope lock;
        strip = static_cast<EasyEditorPanel*>(
            editor->GetRoot()->GetChildWithNameAndClass("Easy0", EasyEditorPanel::TheClass(), true));
    }
    ASSERT_NE(nullptr, strip);
    IdleFor(std::chrono::milliseconds(500));
    ASSERT_TRUE(ClickCentre(strip->GetNameBox()));
    IdleFor(std::chrono::milliseconds(200));
    const SPoint name = Centre(strip->GetNameBox());
    ASSERT_TRUE(m_window.Type(name.m_x, name.m_y, "C#3"));
    IdleFor(std::chrono::milliseconds(100));
    ASSERT_TRUE(m_window.Key(name.m_x, name.m_y, XK_Return));
    EXPECT_TRUE(Reaches([&] { return std::string(engine->GetName().GetString()) == "C#3"; }))
        << engine->GetName().GetString();
    IdleFor(std::chrono::milliseconds(300));
    Shot("typed-name.png");
}

} // namespace MixerWindowTests_
