// The test skin's step grid as a page of the instrument's own editor, in a
// host's window under Xvfb, wired as the pattern page will wire it (its
// delegate, the step areas, and the synth's e_updateTrack handed on to the
// rows): templates laid over two rows show in the screenshot, and a rubber
// band dragged through XTEST selects the on steps it touches, which show
// the selected-step image once the synth has reported them.

#include "EditorWindowFixture.h"
#include "PatternGridSkin.h"
#include "TestTemplates.h"

#include "core/Message.h"
#include "core/MessagePort.h"
#include "editor/TabbedPanel.h"

#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CUILock.h"

#include "VFoundation/VObjectRef.h"

#include <X11/keysym.h>

#include <atomic>

#include <array>
#include <string>
#include <vector>

namespace PatternGridWindowTests_ {

// cairo takes its own font and device locks in either order while it draws
// text onto a window; every cairo call here runs on one thread. Neither lock
// is ours.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libpangoft2-1.0.so\nrace:libfontconfig.so\nrace:libglib-2.0.so\ndeadlock:libcairo.so\n";
}

using brontel::test::AppendTemplate;
using brontel::test::EditorWindowFixture;
using brontel::test::HostWindow;
using brontel::test::PatternGridControls;

namespace {

// Hands the synth's reports of changed steps to the rows, as the page will:
// row e repaints the reported range. It outlives the instrument, whose port
// keeps it registered.
class TrackReportForwarder : public IMessageHandler
{
public:
    void HandleMessage(Message* message) override
    {
        if (message == nullptr || message->GetMessageType() != MessageType::e_updateTrack)
            return;
        const int engine = message->GetEngineIndex();
        if (engine < 0 || engine >= EditorPatternEditor::kNumberOfRows || rows[static_cast<size_t>(engine)] == nullptr)
            return;
        rows[static_cast<size_t>(engine)]->InvalidateSpecifiedSteps(message->GetValue1().ValueAsInt(),
                                                                    message->GetValue2().ValueAsInt());
        forwarded.fetch_add(1);
    }
    std::array<EditorPatternEditorTrack*, EditorPatternEditor::kNumberOfRows> rows{};
    // Counted on whichever thread runs the editor's pass; read on the test's.
    std::atomic<int> forwarded{0};
};

class PatternGridWindow : public EditorWindowFixture
{
protected:
    static constexpr int kBlock = 256;

    // Blocks of the synth, which carry out what the editor posted to it.
    void Blocks(int count) { m_host->Render(static_cast<int64_t>(kBlock) * count); }

    // The synth carries out what the editor posted, its reports reach the
    // rows and the editor paints, until the first rows show what they should
    // (or a guard against a hang ends it); then the window's pixels, kept as
    // a shot. A block runs before every pass: on a loaded machine the editor
    // may take its input, and post what it did, passes later.
    std::vector<uint32_t> ShownAfterTheSynth(const char* shot, const std::vector<std::string>& rows)
    {
        m_forwarder.forwarded.store(0);
        std::vector<uint32_t> pixels;
        const auto rowsShow = [&] {
            if (!m_window.Pixels(pixels))
                return false;
            for (size_t row = 0; row < rows.size(); ++row)
                if (RowShows(pixels, static_cast<int>(row), 9) != rows[row])
                    return false;
            return true;
        };
        IdleUntil([&] {
            Blocks(1);
            return m_forwarder.forwarded.load() > 0 && rowsShow();
        });
        EXPECT_GT(m_forwarder.forwarded.load(), 0) << shot;
        Shot(shot);
        EXPECT_TRUE(m_window.Pixels(pixels)) << shot;
        return pixels;
    }

    // What the middle of each of the first steps of a row shows, one letter
    // a step: 's' the step image (orange), 'S' the selected-step image
    // (blue), '.' no step (the dark face), '?' anything else.
    std::string RowShows(const std::vector<uint32_t>& pixels, int row, int steps) const
    {
        const SRect grid = m_skin.grid->AbsRect();
        std::string shows;
        for (int step = 0; step < steps; ++step) {
            const int x = grid.m_origin.m_x + EditorPatternEditor::kStepPitch * step + 15;
            const int y = grid.m_origin.m_y + (EditorPatternEditor::kNumberOfRows - 1 - row) * 20 + 10;
            const uint32_t pixel = m_window.PixelAt(pixels, x, y);
            const int r = HostWindow::Red(pixel);
            const int g = HostWindow::Green(pixel);
            const int b = HostWindow::Blue(pixel);
            if (r > 170 && g > 70 && b < 120)
                shows += 's';
            else if (b > 170 && g > 120 && r < 150)
                shows += 'S';
            else if (r < 90 && g < 90 && b < 90)
                shows += '.';
            else
                shows += '?';
        }
        return shows;
    }

    PatternGridControls m_skin;
    TrackReportForwarder m_forwarder;
};

TEST_F(PatternGridWindow, TemplatesShowInTheirRowsAndABandSelectsTheOnStepsItTouches)
{
    Kriel* kriel = MakeInstrument();
    ASSERT_NE(nullptr, kriel);
    Editor* editor = kriel->GetProductEditor();
    ASSERT_NE(nullptr, editor);
    m_host->Start(48000.0f, kBlock);
    ASSERT_EQ(1, m_host->Dispatch(effEditOpen, 0, 0, m_window.Id()));
    IdleFor(std::chrono::milliseconds(300));
    TabbedPanel* tabs = editor->GetMainTabs();
    ASSERT_NE(nullptr, tabs);

    // The grid as the page of the main tabs, every track of the current slot
    // emptied and 32 steps long.
    VObjectRef<VCtrl::CtrlPanel> page(new VCtrl::CtrlPanel(), true);
    {
        VCtrl::CUILockScope lock;
        ASSERT_TRUE(m_skin.Load(*page, kriel));
        m_forwarder.rows = m_skin.rows;
        kriel->GetMessagePort()->RegisterEditorHandler(Message::TheClass(), &m_forwarder);
        tabs->AddPanel(page.Get());
        tabs->SelectPanel(page.Get());
        const int slot = kriel->GetCurrentPatternOfCurrentEngineIndex();
        for (int engine = 0; engine < EditorPatternEditor::kNumberOfRows; ++engine) {
            kriel->GetMessagePort()->PostMessageToSynth(MessageType::e_clearTrack, engine, -1, -1, slot, 0, -1,
                                                        SValue(), SValue(), SValue());
            kriel->GetMessagePort()->PostMessageToSynth(MessageType::e_setPatternStepCount, engine, -1, -1, slot, 0,
                                                        -1, SValue(32), SValue(), SValue());
        }
    }
    Blocks(2);
    // The page's first paint can lag behind the clears on a loaded machine.
    std::vector<uint32_t> pixels;
    IdleUntil([&] { return m_window.Pixels(pixels) && RowShows(pixels, 0, 9) == "........."; });
    ASSERT_TRUE(m_window.Pixels(pixels));
    ASSERT_EQ(".........", RowShows(pixels, 0, 9));

    // Laid over the page already shown, the steps appear only through the
    // synth's reports handed to the rows.
    {
        VCtrl::CUILockScope lock;
        m_skin.rows[0]->InsertEuclidPattern(AppendTemplate({true, false, false, true, false, false, true, false}), -1,
                                            -1);
        m_skin.rows[1]->InsertEuclidPattern(AppendTemplate({false, true}), -1, -1);
    }
    pixels = ShownAfterTheSynth("pattern-grid-templates.png", {"s..s..s.s", ".s.s.s.s.", "........."});
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ("s..s..s.s", RowShows(pixels, 0, 9));
    EXPECT_EQ(".s.s.s.s.", RowShows(pixels, 1, 9));
    EXPECT_EQ(".........", RowShows(pixels, 2, 9));

    // A band from step 4 of row 0 to step 1 of row 1. The rows take a
    // press on their steps; a Shift press on a step that is off falls
    // through to the grid.
    const SRect grid = m_skin.grid->AbsRect();
    ASSERT_TRUE(m_window.Drag(grid.m_origin.m_x + 135, grid.m_origin.m_y + 150, grid.m_origin.m_x + 45,
                              grid.m_origin.m_y + 130, 1, XK_Shift_L));
    pixels = ShownAfterTheSynth("pattern-grid-band.png", {"s..S..s.s", ".S.S.s.s."});
    ASSERT_FALSE(pixels.empty());
    EXPECT_FALSE(m_skin.grid->IsRubberBandActive());
    EXPECT_EQ("s..S..s.s", RowShows(pixels, 0, 9));
    EXPECT_EQ(".S.S.s.s.", RowShows(pixels, 1, 9));

    {
        VCtrl::CUILockScope lock;
        m_forwarder.rows = {};
        m_skin.Unwire();
    }
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

} // namespace

} // namespace PatternGridWindowTests_
