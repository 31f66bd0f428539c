// Effect editors in the instrument's own editor, in a host's window under
// Xvfb: a test page skin's panel in the main tabs holds a Delay, a Distortion and a modelled
// filter editor for slots filled as the slot panel fills them; an XTEST drag
// on a knob sends its values to the synth, and only that knob redraws.

#include "EditorWindowFixture.h"
#include "SlotPanelCalls.h"

#include "core/HandOverMessages.h"
#include "core/Kriel.h"
#include "core/Message.h"
#include "core/MessagePort.h"
#include "editor/Editor.h"
#include "editor/TabbedPanel.h"
#include "editor/Transport.h"
#include "effect_editors/EditorEffectChainPanel.h"
#include "effect_editors/EditorEffectEditorPanel.h"
#include "effects/Effect.h"

#include "VCtrl/CtrlPanel.h"

#include "VFoundation/VObjectRef.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace EffectEditorsWindowTests_ {

// Pango, fontconfig and glib keep font caches the sanitizer cannot see
// locked, and cairo takes its font and device locks in either order; every
// call into them here runs under the UI lock. None of it is ours.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libpangoft2-1.0.so\nrace:libfontconfig.so\nrace:libglib-2.0.so\ndeadlock:libcairo.so\n";
}

namespace {

using brontel::test::EditorWindowFixture;

// The values of the e_setFXParameter messages the synth handles.
class ParameterTap : public IMessageHandler
{
public:
    void HandleMessage(Message* message) override
    {
        if (message == nullptr || message->GetMessageType() != MessageType::e_setFXParameter)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seen.push_back({message->GetEngineIndex(), message->GetValue0().ValueAsInt(),
                          message->GetValue1().ValueAsInt(), message->GetValue2().ValueAsFloat()});
    }
    struct Seen
    {
        int engine;
        int slot;
        int parameter;
        float value;
    };
    std::vector<Seen> Values() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Seen> m_seen;
};

class EffectEditorsWindow : public EditorWindowFixture
{
protected:
    static constexpr float kRate = 48000.0f;
    static constexpr int kBlock = 256;

    void TearDown() override
    {
        if (m_kriel != nullptr) {
            m_kriel->SetSynthMessageTap(nullptr);
            VCtrl::CUILockScope lock;
            for (VObjectRef<EditorEffectEditorPanel>& editor : m_editors)
                if (editor->GetParent() != nullptr)
                    editor->GetParent()->RemoveChild(editor.Get());
            m_editors.clear();
            m_panel = nullptr;
            m_page = VObjectRef<VCtrl::CtrlPanel>();
        }
        EditorWindowFixture::TearDown();
    }

    bool Open()
    {
        m_kriel = OpenWithPage(std::string(TVK_EFFECT_EDITORS_TEST_SKINS) + "/EffectEditorsPage.skin", kRate, kBlock,
                               m_page);
        if (m_kriel == nullptr)
            return false;
        VCtrl::CUILockScope lock;
        VCtrl::Ctrl* panel = nullptr;
        VCtrl::Ctrl::Connect(&panel, m_page.Get(), "TestPanel", 0, VCtrl::CtrlPanel::TheClass(), nullptr);
        m_panel = panel;
        return m_panel != nullptr;
    }
    void Install(Effect::EEffectType type, int engine, unsigned slot)
    {
        ASSERT_TRUE(brontel::test::PostEffectAllocation(*m_kriel, type, engine, slot));
        Settle();
    }
    EditorEffectEditorPanel* AddEditor(Effect::EEffectType type, int engine, unsigned slot, int left, int top)
    {
        VCtrl::CUILockScope lock;
        VObjectRef<EditorEffectEditorPanel> editor = brontel::test::MakeSlotEditor(
            *m_kriel, type, EditorEffectEditorPanel::e_engineSlot, engine, slot, SRect(left, top, 440, 110), m_panel);
        if (editor.Get() == nullptr)
            return nullptr;
        m_panel->Invalidate();
        m_editors.push_back(editor);
        return editor.Get();
    }
    void Settle(int rounds = 4)
    {
        for (int i = 0; i < rounds; ++i) {
            m_host->Render(kBlock);
            IdleFor(std::chrono::milliseconds(20));
        }
    }

    Kriel* m_kriel = nullptr;
    VObjectRef<VCtrl::CtrlPanel> m_page;
    VCtrl::Ctrl* m_panel = nullptr; // in the page's skin
    std::vector<VObjectRef<EditorEffectEditorPanel>> m_editors;
    ParameterTap m_tap;
};

TEST_F(EffectEditorsWindow, DraggingTheDelaysFeedbackSendsItAndRedrawsOnlyThatKnob)
{
    ASSERT_TRUE(Open());
    Install(Effect::e_delay, 0, 0);
    Install(Effect::e_distortion, 0, 1);
    Install(Effect::e_filterHoover, 0, 2);
    EditorEffectEditorPanel* delay = AddEditor(Effect::e_delay, 0, 0, 10, 5);
    EditorEffectEditorPanel* distortion = AddEditor(Effect::e_distortion, 0, 1, 10, 120);
    EditorEffectEditorPanel* filter = AddEditor(Effect::e_filterHoover, 0, 2, 470, 5);
    ASSERT_TRUE(delay != nullptr && distortion != nullptr && filter != nullptr);
    m_kriel->SetSynthMessageTap(&m_tap);
    Settle(10);

    SRect knob;
    // The editor's own chain panel shows the same Delay and follows it too,
    // and the transport's undo button lights with the drag's step.
    SRect chain;
    SRect transport;
    {
        VCtrl::CUILockScope lock;
        VCtrl::Ctrl* feedback = delay->GetControl(1);
        ASSERT_NE(nullptr, feedback);
        knob = feedback->AbsRect();
        if (EditorEffectChainPanel* panel = m_kriel->GetProductEditor()->GetEffectChainPanel())
            chain = panel->AbsRect();
        if (VCtrl::Ctrl* controls = m_kriel->GetProductEditor()->GetTransport())
            transport = controls->AbsRect();
    }
    // The pointer rests off every control before the first shot.
    ASSERT_TRUE(m_window.MovePointer(2, m_window.Height() - 2));
    Settle(4);
    std::vector<uint32_t> before;
    ASSERT_TRUE(m_window.Pixels(before));
    Shot("effect-editors-before.png");

    const int x = knob.m_origin.m_x + knob.m_size.m_width / 2;
    const int y = knob.m_origin.m_y + knob.m_size.m_height / 2;
    ASSERT_TRUE(m_window.Drag(x, y, x, y - 40));
    // Off the knob again: the tip's delay never runs out over a control.
    ASSERT_TRUE(m_window.MovePointer(2, m_window.Height() - 2));
    EXPECT_TRUE(IdleUntil([&] {
        m_host->Render(kBlock);
        return !m_tap.Values().empty();
    }));
    Settle(4);
    std::vector<uint32_t> after;
    ASSERT_TRUE(m_window.Pixels(after));
    Shot("effect-editors-after.png");

    const std::vector<ParameterTap::Seen> sent = m_tap.Values();
    ASSERT_FALSE(sent.empty());
    float last = -1.0f;
    for (const ParameterTap::Seen& seen : sent) {
        EXPECT_EQ(0, seen.engine);
        EXPECT_EQ(0, seen.slot);
        EXPECT_EQ(1 * 21, seen.parameter);
        last = seen.value;
    }
    const Effect* effect = m_kriel->GetEffectForIndicies(0, -1, -1, 0);
    ASSERT_NE(nullptr, effect);
    EXPECT_FLOAT_EQ(last, effect->GetParameter(1, static_cast<ModulationSources::EModulationSources>(0)));

    ASSERT_EQ(before.size(), after.size());
    int inside = 0;
    int outside = 0;
    for (int py = 0; py < m_window.Height(); ++py)
        for (int px = 0; px < m_window.Width(); ++px) {
            if (m_window.PixelAt(before, px, py) == m_window.PixelAt(after, px, py))
                continue;
            const bool in = px >= knob.m_origin.m_x && px < knob.m_origin.m_x + knob.m_size.m_width &&
                            py >= knob.m_origin.m_y && py < knob.m_origin.m_y + knob.m_size.m_height;
            if (!in && (chain.ContainsPoint(px, py) || transport.ContainsPoint(px, py)))
                continue;
            (in ? inside : outside) += 1;
        }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(0, outside);
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

} // namespace

} // namespace EffectEditorsWindowTests_
