// The overview page in the instrument's own editor, in a host's window under
// Xvfb: with drum 3 selected and two long hits sounding, the two playing
// strips' meters are lit and the silent ones' are not, and strip 3 wears the
// selected face; a click on strip 5's header selects drum 5 and moves the
// face there. Screenshots are kept.

#include "EditorWindowFixture.h"

#include "core/Kriel.h"
#include "core/Message.h"
#include "core/MessagePort.h"
#include "editor/TabbedPanel.h"
#include "editor/Transport.h"
#include "effects/PresetPicker.h"
#include "model/Engine.h"
#include "synth_editor/EasyEditor.h"
#include "synth_editor/EasyEditorPanel.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlSlider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace OverviewWindowTests_ {

namespace {

using brontel::test::EditorWindowFixture;

// Counts the selections of one drum that reach the synth.
class SelectionCounter : public IMessageHandler
{
public:
    explicit SelectionCounter(int engine) : m_engine(engine) {}
    void HandleMessage(Message* message) override
    {
        // The engine index is compared too, so selecting drum 3 in these tests leaves a counter
        // built for drum 5 where it was. A null message is ignored.
        if (message != nullptr && message->GetMessageType() == MessageType::e_selectEngine &&
            message->GetEngineIndex() == m_engine)
            m_count.fetch_add(1, std::memory_order_relaxed);
    }
    // Atomic because the test reads the count while messages may be handled elsewhere. Relaxed
    // order is enough, as no other data is published through the number.
    int Count() const { return m_count.load(std::memory_order_relaxed); }

private:
    const int m_engine;
    std::atomic<int> m_count{0};
};

// Open() has to succeed before the other helpers are used: they dereference m_kriel and m_page
// without checking them. A test calls it through ASSERT_TRUE, so a failed opening ends the test
// there.
class OverviewWindow : public EditorWindowFixture
{
protected:
    static constexpr float kRate = 48000.0f;
    static constexpr int kBlock = 256;

    // The instrument holds a pointer to m_synthTap, a member of this fixture, so the tap is taken
    // off before the base class tears down. m_kriel is still null when no instrument was made, and
    // then nothing needs detaching.
    void TearDown() override
    {
        if (m_kriel != nullptr) {
            VCtrl::CUILockScope lock;
            m_kriel->SetSynthMessageTap(nullptr);
        }
        EditorWindowFixture::TearDown();
    }

    // Opens the editor in the test's window, starts the host and lets it idle before looking for
    // the page. The tap goes on last, so selections handled during opening are not counted.
    bool Open()
    {
        m_kriel = MakeInstrument();
        Editor* editor = m_kriel != nullptr ? m_kriel->GetProductEditor() : nullptr;
        if (editor == nullptr || m_host->Dispatch(effEditOpen, 0, 0, m_window.Id()) != 1)
            return false;
        m_host->Start(kRate, kBlock);
        IdleFor(std::chrono::milliseconds(200));
        VCtrl::CUILockScope lock;
        m_kriel->SetSynthMessageTap(&m_synthTap);
        TabbedPanel* tabs = editor->GetGlobalTabs();
        // The overview has to be the page on display right after opening. With another page in
        // front the cast gives null and Open() returns false.
        m_page = tabs != nullptr ? dynamic_cast<EasyEditor*>(tabs->GetDisplayedPanel()) : nullptr;
        return m_page != nullptr;
    }
    // Sound and waiting alternate. Play(12) renders 12 x 256 = 3072 frames, 64 ms of audio at 48
    // kHz, but idles for about 240 ms, so sounding time must be reckoned from the frames and not
    // from the clock.
    void Play(int blocks)
    {
        for (int i = 0; i < blocks; ++i) {
            m_host->Render(kBlock);
            IdleFor(std::chrono::milliseconds(20));
        }
    }
    // A long hit of the drum.
    void Sustain(int engine)
    {
        // Changes the UI's engine, so the tests call this before the hit is triggered. The flags
        // are recomputed once, after both envelope values are in place.
        VCtrl::CUILockScope lock;
        Engine* drum = m_kriel->GetEngineUI(engine);
        drum->SetEngineParameter(Engine::e_ampEnvHold, Defines::EModulationSources(0), 1.0f);
        drum->SetEngineParameter(Engine::e_ampEnvDecay, Defines::EModulationSources(0), 1.0f);
        drum->RecomputeModulationFlags();
    }
    SRect AbsRectOf(VCtrl::Ctrl* control)
    {
        // Takes the lock itself. The callers below fetch their control in a short locked scope of
        // their own and leave it before calling here.
        VCtrl::CUILockScope lock;
        return control->AbsRect();
    }
    // Red, green and blue summed over the lower half of a strip's left meter.
    int MeterBrightness(const std::vector<uint32_t>& pixels, int engine)
    {
        VCtrl::Ctrl* meter = nullptr;
        {
            VCtrl::CUILockScope lock;
            meter = m_page->GetStrip(engine)->GetLeftMeter();
        }
        // The control's absolute rectangle is used directly as window pixel coordinates. With a
        // top of 100 and a height of 40, the loop reads rows 120 to 138 in the column two pixels
        // in from the left edge, leaving out the bottom row.
        const SRect r = AbsRectOf(meter);
        int sum = 0;
        for (int y = r.m_origin.m_y + r.m_size.m_height / 2; y < r.m_origin.m_y + r.m_size.m_height - 1; ++y) {
            const uint32_t p = m_window.PixelAt(pixels, r.m_origin.m_x + 2, y);
            sum += m_window.Red(p) + m_window.Green(p) + m_window.Blue(p);
        }
        return sum;
    }
    // A pixel of a strip's header band, where only the strip's face shows.
    uint32_t HeaderPixel(const std::vector<uint32_t>& pixels, int engine)
    {
        VCtrl::Ctrl* strip = nullptr;
        {
            VCtrl::CUILockScope lock;
            strip = m_page->GetStrip(engine);
        }
        // The offset from the corner is the same for all strips, so the colours of two strips, or
        // of one strip in two pictures, can be compared directly.
        const SRect r = AbsRectOf(strip);
        return m_window.PixelAt(pixels, r.m_origin.m_x + 40, r.m_origin.m_y + 8);
    }
    Kriel* m_kriel = nullptr;
    EasyEditor* m_page = nullptr;
    // Listens for drum 5, the one the tests click on or audition. The selection of drum 3 that
    // sets the scene is not counted.
    SelectionCounter m_synthTap{5};
};

// Kits loaded through the kit picker, a drum pasted from strip to strip and
// both undone with clicks on the undo button: each time every picker names
// what is loaded. Screenshots are kept.
TEST_F(OverviewWindow, PickersNameWhatIsLoaded)
{
    ASSERT_TRUE(Open());
    Editor* editor = m_kriel->GetProductEditor();
    ASSERT_NE(nullptr, editor->GetTransport());
    const std::string kits = std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel/System/Presets/Factory/Kits/";
    // True only when all the pickers agree in one locked look: the preset still reads Default, the
    // kit picker has the given name, the drum picker names the current drum and the eight strips
    // name theirs. The list is indexed by drum, so it needs eight entries.
    auto shown = [&](const char* kit, const std::vector<std::string>& drums) {
        VCtrl::CUILockScope lock;
        bool same = editor->GetPresetPicker()->GetNameButton()->GetText() == VString("Default") &&
                    editor->GetKitPicker()->GetNameButton()->GetText() == VString(kit) &&
                    editor->GetDrumPicker()->GetNameButton()->GetText() ==
                        VString(drums[static_cast<size_t>(m_kriel->GetCurrentEngineIndex())].c_str());
        for (int e = 0; e < 8; ++e)
            same = same && m_page->GetStrip(e)->GetPresetPicker()->GetNameButton()->GetText() ==
                               VString(drums[static_cast<size_t>(e)].c_str());
        return same;
    };
    // The synth answers between the host's idle calls (the limit only stops a hang).
    auto until = [&](const std::function<bool()>& done) {
        // The condition is tried before the clock is looked at, so a state already reached returns
        // at once without rendering. The conditions passed in take the UI lock themselves, and it
        // is free again while Play() runs.
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            Play(1);
        }
        return true;
    };
    // Takes a path below the factory kits folder. Success is not reported here; it shows when the
    // names change, which is why each load is followed by a wait.
    auto loadKit = [&](const std::string& path) {
        VCtrl::CUILockScope lock;
        editor->GetKitPicker()->DoLoadFileOnPath(VString((kits + path).c_str()));
    };
    const std::vector<std::string> first = {"Kick", "Snare", "Closed Hat", "Open Hat", "Clap", "Rim", "Low Tom", "High Tom"};
    const std::vector<std::string> vintage = {"Punch Kick", "Tight Snare", "Closed Hat", "Open Hat",
                                              "Clap",       "Cowbell",     "Mid Tom",    "High Tom"};
    const std::vector<std::string> warehouse = {"Drive Kick", "Noise Snare", "Metal Closed Hat", "Metal Open Hat",
                                                "Ride",       "Clave",       "Floor Tom",        "Zap"};
    // Settles the starting state first, since the last undo is expected to come back to exactly
    // these names.
    EXPECT_TRUE(until([&] { return shown("Default", first); }));
    loadKit("Classic/Vintage Box.brontelkit");
    EXPECT_TRUE(until([&] { return shown("Vintage Box", vintage); }));
    loadKit("Techno/Warehouse.brontelkit");
    EXPECT_TRUE(until([&] { return shown("Warehouse", warehouse); }));
    Shot("overview-names-kit.png");
    {
        VCtrl::CUILockScope lock;
        // The order matters: strip 1 is copied, then strip 4 receives it. In the Warehouse kit
        // that puts Noise Snare where Ride was, while the kit's name stays.
        for (const auto& [strip, command] : {std::pair<int, int>{1, EasyEditorPanel::e_copy},
                                            std::pair<int, int>{4, EasyEditorPanel::e_paste}}) {
            VFoundation::CmdEvent event(command, SValue(0), m_page->GetStrip(strip));
            m_page->GetStrip(strip)->CommandEvent(&event);
        }
    }
    std::vector<std::string> pasted = warehouse;
    pasted[4] = "Noise Snare";
    EXPECT_TRUE(until([&] { return shown("Warehouse", pasted); }));
    Shot("overview-names-pasted.png");
    // The paste is the latest step, so this undo takes back the paste alone: strip 4 reads Ride
    // again and the kit is still Warehouse.
    ASSERT_TRUE(ClickCentre(editor->GetTransport()->GetUndoButton()));
    EXPECT_TRUE(until([&] { return shown("Warehouse", warehouse); }));
    // The two kits made one step: one undo goes back before both.
    ASSERT_TRUE(ClickCentre(editor->GetTransport()->GetUndoButton()));
    EXPECT_TRUE(until([&] { return shown("Default", first); }));
    Shot("overview-names-undone.png");
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

TEST_F(OverviewWindow, MetersOfPlayingDrumsLightAndAClickSelectsAStrip)
{
    ASSERT_TRUE(Open());
    Sustain(1);
    Sustain(6);
    // Drum n is played by note 36 + n, so these two note-ons are 37 and 42. The long envelopes
    // were set beforehand so that both hits outlast the blocks played before the picture.
    m_host->Render(kBlock, {brontel::test::TestHost::Midi(0, 0x90, 36 + 1, 120),
                            brontel::test::TestHost::Midi(0, 0x90, 36 + 6, 120)});
    {
        VCtrl::CUILockScope lock;
        m_kriel->SendMessageToSynth(MessageType::e_selectEngine, 3, -1, -1, -1, -1, -1, SValue(0), SValue(0),
                                    SValue(0));
    }
    // Both pictures are taken with the pointer parked at this same spot, so its position cannot
    // account for a difference between them.
    ASSERT_TRUE(m_window.MovePointer(2, m_window.Height() - 2));
    Play(12);
    // Makes sure the hits are still sounding and drum 3 is current before the picture is taken;
    // otherwise a dark meter or a plain face would prove nothing.
    ASSERT_TRUE(m_kriel->IsVoicePlayingOnEngine(1));
    ASSERT_TRUE(m_kriel->IsVoicePlayingOnEngine(6));
    ASSERT_EQ(3, m_kriel->GetCurrentEngineIndex());
    std::vector<uint32_t> first;
    ASSERT_TRUE(m_window.Pixels(first));
    Shot("overview-drum3-two-playing.png");

    // Compares both playing strips with all six silent ones, twelve pairs. The margin of 100 in
    // summed colour keeps a slight difference in shade from passing as a lit meter. Strip 3 is
    // among the silent ones, so being selected must not light a meter.
    for (int playing : {1, 6})
        for (int silent : {0, 2, 3, 4, 5, 7})
            EXPECT_GT(MeterBrightness(first, playing), MeterBrightness(first, silent) + 100)
                << playing << " against " << silent;
    for (int other : {0, 2, 4, 5})
        EXPECT_NE(HeaderPixel(first, 3), HeaderPixel(first, other)) << other;
    // Two unselected strips must match exactly, which lets strip 2 stand for the plain face
    // further down.
    EXPECT_EQ(HeaderPixel(first, 2), HeaderPixel(first, 5));

    // A click on strip 5's header.
    VCtrl::Ctrl* header = nullptr;
    {
        VCtrl::CUILockScope lock;
        header = m_page->GetStrip(5)->GetClickPanel();
    }
    const int before = m_synthTap.Count();
    ASSERT_NE(nullptr, header);
    ASSERT_TRUE(ClickCentre(header));
    // The condition renders a block on each try, so the synth keeps running while the selection is
    // awaited.
    ASSERT_TRUE(IdleUntil([&] {
        m_host->Render(kBlock);
        return m_kriel->GetCurrentEngineIndex() == 5;
    }));
    // Exactly one more: a click that selected the drum twice would fail here although the current
    // drum came out right.
    EXPECT_EQ(before + 1, m_synthTap.Count());
    ASSERT_TRUE(m_window.MovePointer(2, m_window.Height() - 2));
    Play(4);
    std::vector<uint32_t> second;
    ASSERT_TRUE(m_window.Pixels(second));
    Shot("overview-drum5-selected.png");
    // Compared across the two pictures: the colour strip 3 had while selected must now be on strip
    // 5, and strip 3 must have gone back to the plain one.
    EXPECT_EQ(HeaderPixel(first, 3), HeaderPixel(second, 5)) << "strip 5 wears the selected face";
    EXPECT_EQ(HeaderPixel(first, 2), HeaderPixel(second, 3)) << "and strip 3 the plain one";
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

// The audition button plays its drum and leaves the current drum as it is.
TEST_F(OverviewWindow, TheAuditionButtonPlaysItsDrumWithoutSelectingIt)
{
    ASSERT_TRUE(Open());
    // Gives drum 5 a long hit, so that its voice is still there to be seen when the condition
    // after the click looks for it.
    Sustain(5);
    {
        VCtrl::CUILockScope lock;
        m_kriel->SendMessageToSynth(MessageType::e_selectEngine, 3, -1, -1, -1, -1, -1, SValue(0), SValue(0),
                                    SValue(0));
    }
    Play(4);
    ASSERT_EQ(3, m_kriel->GetCurrentEngineIndex());
    VCtrl::Ctrl* audition = nullptr;
    {
        VCtrl::CUILockScope lock;
        audition = m_page->GetStrip(5)->GetAuditionButton();
    }
    ASSERT_NE(nullptr, audition);
    ASSERT_TRUE(ClickCentre(audition));
    EXPECT_TRUE(IdleUntil([&] {
        m_host->Render(kBlock);
        return m_kriel->IsVoicePlayingOnEngine(5);
    }));
    // More blocks after the voice has started give a late selection time to arrive before the two
    // checks that follow.
    Play(8);
    EXPECT_EQ(3, m_kriel->GetCurrentEngineIndex());
    // The tap catches what the current index alone would miss: a switch to drum 5 and back to 3
    // would leave the index right but the count above zero.
    EXPECT_EQ(0, m_synthTap.Count());
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

} // namespace

} // namespace OverviewWindowTests_
