// The response plots and the compressor's meter in the instrument's own
// editor, in a host's window under Xvfb: a test page over the root holds
// five slot panels (drum 1's channel compressor, Parametric EQ with a
// +12 dB bell at 1 kHz and Filter; drum 2's DJ EQ and Vari-EQ). The
// screenshot shows the bell above the plot's middle in the 1 kHz column, and
// the meter moves between two screenshots taken while a loud hit plays.

#include "EditorWindowFixture.h"
#include "SlotPanelCalls.h"

#include "core/Kriel.h"
#include "editor/RootControl.h"
#include "editor/Styles.h"
#include "effect_editors/EditorEffectPanel.h"
#include "effect_editors/EffectEditors.h"
#include "effects/Effect.h"

#include "VCtrl/CtrlMeter.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlPlot.h"

#include "VDSP/VDSPNodeAdaptor.h"
#include "VDSP/VDSPPort.h"

#include "VFoundation/VObjectRef.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace EffectPlotsWindowTests_ {

namespace {

using brontel::test::EditorWindowFixture;

// One row of the test page: the panel's name in the skin, the engine and slot its effect goes to,
// and the type installed there.
struct PlotSlot
{
    const char* name;
    int engine;
    unsigned slot;
    Effect::EEffectType type;
};

// The order is also that of m_slots, and the test relies on it: index 0 has the meter, index 1 the
// bell, and 2 to 4 are checked for a plot only. Slot numbers start again at 0 for engine 1.
const PlotSlot kPlotSlots[] = {
    {"Slot1", 0, 0, Effect::e_channelCompressor}, {"Slot2", 0, 1, Effect::e_parametricEQ},
    {"Slot3", 0, 2, Effect::e_filter},            {"Slot4", 1, 0, Effect::e_djEQ},
    {"Slot5", 1, 1, Effect::e_variEQ},
};

class EffectPlotsWindow : public EditorWindowFixture
{
protected:
    static constexpr float kRate = 48000.0f;
    static constexpr int kBlock = 256;

    // The page leaves the root under the lock, and the lock is released before the base closes the
    // rest. A page that never got a parent is simply dropped.
    void TearDown() override
    {
        if (m_kriel != nullptr) {
            VCtrl::CUILockScope lock;
            if (m_page.Get() != nullptr && m_page->GetParent() != nullptr)
                m_page->GetParent()->RemoveChild(m_page.Get());
            m_page = VObjectRef<VCtrl::CtrlPanel>();
        }
        EditorWindowFixture::TearDown();
    }

    // Fills the slots first and connects the panels afterwards, so each panel finds its effect
    // when it is told to show it. Any failing step returns false.
    bool Open()
    {
        m_kriel = MakeInstrument();
        Editor* editor = m_kriel != nullptr ? m_kriel->GetProductEditor() : nullptr;
        if (editor == nullptr || m_host->Dispatch(effEditOpen, 0, 0, m_window.Id()) != 1)
            return false;
        m_host->Start(kRate, kBlock);
        IdleFor(std::chrono::milliseconds(200));
        // All five are posted before one shared Settle lets the synth take them.
        for (const PlotSlot& s : kPlotSlots)
            if (!brontel::test::PostEffectAllocation(*m_kriel, s.type, s.engine, s.slot))
                return false;
        Settle();
        VCtrl::CUILockScope lock;
        RootControl* root = editor->GetRoot();
        if (root == nullptr)
            return false;
        m_page = VObjectRef<VCtrl::CtrlPanel>(new VCtrl::CtrlPanel(), true);
        const std::string path = std::string(TVK_EFFECT_EDITORS_TEST_SKINS) + "/EffectPlotsPage.skin";
        if (!m_page->InitializeSkinFromXMLDefinitionFileNamed(VString(path.c_str()), true, false, false))
            return false;
        for (int i = 0; i < 5; ++i) {
            const PlotSlot& s = kPlotSlots[i];
            VCtrl::Ctrl* found = nullptr;
            // Finds the panel by its name together with its slot number, so Slot4 is looked up
            // with 0 and not 3. The class asked for here is what the cast below rests on.
            VCtrl::Ctrl::Connect(&found, m_page.Get(), s.name, static_cast<int>(s.slot), EditorEffectPanel::TheClass(),
                                 nullptr);
            m_slots[i] = static_cast<EditorEffectPanel*>(found);
            if (m_slots[i] == nullptr)
                return false;
            // Instrument and engine are set before the panel is asked for its effect, which it is
            // then told to show.
            m_slots[i]->SetDelegate(m_kriel);
            m_slots[i]->SetIdentity(EditorEffectPanel::e_engineSlot, s.engine);
            m_slots[i]->UpdateToShowCurrentEffect(m_slots[i]->GetEffect());
            // A panel without an editor would leave the test nothing to measure, so it counts as a
            // failure to open.
            if (m_slots[i]->GetEditorPanel() == nullptr)
                return false;
        }
        root->AddChild(m_page.Get());
        m_page->SetParent(root);
        root->Invalidate();
        return true;
    }
    // The slot's value of a parameter, by the port's text, sent as a knob sends it.
    void SetByText(int engine, unsigned slot, unsigned parameter, const char* text)
    {
        float value = 0.0f;
        {
            // The lock covers only the look-up and the conversion; the message is sent after it is
            // released.
            VCtrl::CUILockScope lock;
            Effect* effect = m_kriel->GetEffectForIndicies(engine, -1, -1, static_cast<int>(slot));
            ASSERT_NE(nullptr, effect);
            // A parameter's number is not its port's number, so it is translated for the effect's
            // type before the port is asked to convert the text to a 0 to 1 value.
            const unsigned port = Effect::GetEffectParameterIndexFromLayerParameterIndex(effect->GetEffectType(), parameter);
            value = effect->GetNodeAdaptor().GetParameterPort(static_cast<int>(port))->ConvertFromText01(text);
        }
        // The number goes out multiplied by 21: parameter 2 is sent as 42. The direct messages in
        // the test use the same step.
        m_kriel->SendMessageToSynth(MessageType::e_setFXParameter, engine, -1, -1, -1, -1, -1,
                                    SValue(static_cast<int>(slot)), SValue(static_cast<int>(parameter) * 21),
                                    SValue(value));
    }
    void Settle(int rounds = 4, const std::vector<brontel::test::TestHost::MidiEvent>& events = {})
    {
        // The events go into the first block only; the later blocks get an empty list, so a note
        // is not struck again in each round.
        for (int i = 0; i < rounds; ++i) {
            m_host->Render(kBlock, i == 0 ? events : std::vector<brontel::test::TestHost::MidiEvent>{});
            IdleFor(std::chrono::milliseconds(20));
        }
    }
    static SRect Abs(const VCtrl::Ctrl* control)
    {
        // Takes the lock itself; a null control gives a default rectangle.
        VCtrl::CUILockScope lock;
        return control != nullptr ? control->AbsRect() : SRect();
    }

    Kriel* m_kriel = nullptr;
    VObjectRef<VCtrl::CtrlPanel> m_page;
    // Plain pointers to panels inside the page, good only as long as m_page holds it. They are
    // null until Open connects them.
    EditorEffectPanel* m_slots[5] = {};
};

// Checks drawn pixels and not the controls' values: first the bell's line in one column of the
// plot, then the meter's face at two moments of one held note.
TEST_F(EffectPlotsWindow, TheBellRisesInItsColumnAndTheMeterMovesWithAHit)
{
    ASSERT_TRUE(Open());
    // The bell; the compressor's input raised so the hit reaches deep.
    SetByText(0, 1, 1, "1000hz");
    SetByText(0, 1, 2, "12db");
    SetByText(0, 1, 0, "0.70");
    SetByText(0, 1, 5, "0db");
    m_kriel->SendMessageToSynth(MessageType::e_setFXParameter, 0, -1, -1, -1, -1, -1, SValue(0), SValue(0),
                                SValue(1.0f));
    // The filter's two sections on.
    m_kriel->SendMessageToSynth(MessageType::e_setFXParameter, 0, -1, -1, -1, -1, -1, SValue(2), SValue(0),
                                SValue(1.0f));
    m_kriel->SendMessageToSynth(MessageType::e_setFXParameter, 0, -1, -1, -1, -1, -1, SValue(2), SValue(2 * 21),
                                SValue(1.0f));
    // Ten rounds give the synth 2560 frames to take the values and the editor at least 200 ms to
    // redraw the plots.
    Settle(10);
    ASSERT_TRUE(m_window.MovePointer(2, m_window.Height() - 2));
    Settle(4);

    const VCtrl::CtrlPlot* plot = nullptr;
    const VCtrl::CtrlMeter* meter = nullptr;
    {
        VCtrl::CUILockScope lock;
        auto* eq = dynamic_cast<EditorEffectPlotPanel*>(m_slots[1]->GetEditorPanel());
        auto* comp = dynamic_cast<EditorEffectChannelComp*>(m_slots[0]->GetEditorPanel());
        ASSERT_TRUE(eq != nullptr && comp != nullptr);
        plot = eq->GetPlot();
        meter = comp->GetMeter();
        ASSERT_TRUE(plot != nullptr && meter != nullptr);
        // The other three only need an editor with a plot; their curves are not measured.
        for (int i = 2; i < 5; ++i) {
            auto* other = dynamic_cast<EditorEffectPlotPanel*>(m_slots[i]->GetEditorPanel());
            ASSERT_NE(nullptr, other) << i;
            EXPECT_NE(nullptr, other->GetPlot()) << i;
        }
    }
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(m_window.Pixels(pixels));
    Shot("effect-plots.png");

    const SRect rect = Abs(plot);
    // Places 1 kHz on a logarithmic axis of three decades from 20 Hz to 20 kHz: log10(50) is about
    // 1.699, and a third of that 0.566. A plot 300 wide puts it 170 pixels from the left edge.
    const int column = rect.m_origin.m_x + static_cast<int>(std::lround(std::log10(1000.0 / 20.0) / 3.0 * rect.m_size.m_width));
    const int middle = rect.m_origin.m_y + rect.m_size.m_height / 2;
    // Taken from the styles by name, so the test follows the colour the skin gives the band.
    const SColour line = Styles::GetNamedColour(VString("EQPlotBand0Line"));
    int above = 0;
    // Skips the top row and stops short of the middle, so a flat line there does not pass for a
    // bell. A plot 100 high is searched from row 1 to row 47.
    for (int y = rect.m_origin.m_y + 1; y < middle - 2; ++y) {
        const uint32_t p = m_window.PixelAt(pixels, column, y);
        // Adds up how far each channel lies from the line's colour. Below 60 in all counts as the
        // line, which lets slightly blended edges in: 20, 20 and 19 off pass, 20 in each does not.
        const int d = std::abs(static_cast<int>(brontel::test::HostWindow::Red(p)) - line.iRed()) +
                      std::abs(static_cast<int>(brontel::test::HostWindow::Green(p)) - line.iGreen()) +
                      std::abs(static_cast<int>(brontel::test::HostWindow::Blue(p)) - line.iBlue());
        above += d < 60 ? 1 : 0;
    }
    EXPECT_GT(above, 0) << "the bell's colour above the middle of column " << column;

    // A loud hit through the compressor: two shots a few ticks apart.
    const SRect face = Abs(meter);
    // A note-on for note 36 at full velocity, in the first of three blocks. The note stays held
    // through both shots.
    Settle(3, {brontel::test::TestHost::Midi(0, 0x90, 36, 127)});
    std::vector<uint32_t> first;
    ASSERT_TRUE(m_window.Pixels(first));
    Shot("effect-plots-hit-1.png");
    // Six more rounds play 1536 frames, 32 ms of sound, and idle for at least 120 ms, which gives
    // the needle time to move.
    Settle(6);
    std::vector<uint32_t> second;
    ASSERT_TRUE(m_window.Pixels(second));
    Shot("effect-plots-hit-2.png");
    // The note-off comes after the second shot, so the release has no part in what is compared.
    Settle(1, {brontel::test::TestHost::Midi(0, 0x80, 36, 0)});
    int changed = 0;
    // Only the meter's own rectangle is compared, so changes elsewhere in the window cannot pass
    // for a moving needle.
    for (int y = face.m_origin.m_y; y < face.m_origin.m_y + face.m_size.m_height; ++y)
        for (int x = face.m_origin.m_x; x < face.m_origin.m_x + face.m_size.m_width; ++x)
            changed += m_window.PixelAt(first, x, y) != m_window.PixelAt(second, x, y) ? 1 : 0;
    EXPECT_GT(changed, 0) << "the needle moved";
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

} // namespace

} // namespace EffectPlotsWindowTests_
