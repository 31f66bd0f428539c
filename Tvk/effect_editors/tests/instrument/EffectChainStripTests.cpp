// The chain panel's slot strip with synthetic mouse events: its cells, the
// drag threshold, the preview while a cell is dragged, what it reports at
// the release, the pointer hidden during the drag, learn mode, and what it
// draws (recorded, and rendered off screen to a PNG under test-shots).

#include "EffectEditorFixture.h"

#include "editor/Editor.h"
#include "editor/RootControl.h"
#include "effect_editors/EditorEffectChainPanel.h"
#include "effect_editors/EditorEffectPanelScrollbar.h"
#include "effects/IUndoManager.h"

#include "RecordingGraphicsContext.h"
#include "RecordingNativeRootView.h"
#include "ScriptedMouseBackEnd.h"

#include "VCtrl/OffscreenGraphicsContext.h"

#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace EffectChainStripTests_ {

using brontel::test::EffectEditorFixture;

namespace {

// Drives the chain's three-cell strip with made-up presses, moves and releases and checks what
// comes back. The fixture puts a strip on the host panel and hooks up two recorders, one for
// control events and one for the from and to of a finished drag. A press marks a cell, a move of
// six pixels starts the drag, later moves shift the floating cell, and the release reports and
// clears that state. Two tests go beyond the loose strip: one works it inside an opened editor for
// undo steps and learn mode, the other reads the shipped skins.
struct StripListener : VCtrl::ICtrlListener
{
    std::vector<int> events;
    void ControlEvent(VCtrl::CtrlEvent* event) override { events.push_back(event->GetEventID()); }
};

struct StripDrags : IEffectPanelDragDelegate
{
    std::vector<std::pair<int, int>> moves;
    void HandleSlotChange(int from, int to) override { moves.emplace_back(from, to); }
};

class EffectChainStripTest : public EffectEditorFixture
{
protected:
    static constexpr int kWidth = 267;
    static constexpr int kHeight = 20;
    // 267 / 3 is exactly 89, so the cells start at 0, 89 and 178 and fill the strip. The pixel
    // numbers written out in the drawing test rest on this.
    static constexpr int kCell = kWidth / 3;

    void TearDown() override
    {
        // The strip comes off its parent, then the reference goes, and the base class tears down
        // its part last. The strip was handed the addresses of m_listener and m_drags, so it is
        // let go here while those members still exist.
        if (m_strip.Get() != nullptr && m_strip->GetParent() != nullptr)
            m_strip->GetParent()->RemoveChild(m_strip.Get());
        m_strip = VObjectRef<EditorEffectPanelScrollbar>();
        EffectEditorFixture::TearDown();
    }
    // Builds a fresh strip on each call and keeps it in m_strip, so a reference from an earlier
    // call no longer names the current one. The two recorders are shared by the strips, which is
    // why a test that builds several has to clear them itself.
    EditorEffectPanelScrollbar& Strip(int width = kWidth)
    {
        m_strip = VObjectRef<EditorEffectPanelScrollbar>(EditorEffectPanelScrollbar::New(), true);
        m_strip->Init(EditorEffectChainPanel::e_scrollBar, SRect(0, 0, width, kHeight), m_host.Get(), &m_listener);
        m_strip->SetDragDelegate(&m_drags);
        return *m_strip.Get();
    }
    // The cells' left edges as they would be drawn now.
    std::vector<int> DrawnAt() const
    {
        // The index is the cell, not the place: {178, 0, 89} means that cell 0 stands at the third
        // place and cells 1 and 2 have moved one place to the left.
        std::vector<int> xs;
        for (int i = 0; i < 3; ++i)
            xs.push_back(m_strip->GetDrawRect(i).m_origin.m_x);
        return xs;
    }
    // TakeCalls empties the record as it hands it over, so two calls see separate stretches of a
    // drag: "hide" before the release and "show" after it. Other mouse calls taken along the way
    // are dropped.
    static std::vector<std::string> Pointer(mousetest::ScriptedMouseBackEnd& backEnd)
    {
        std::vector<std::string> shown;
        for (const std::string& call : backEnd.TakeCalls())
            if (call == "hide" || call == "show")
                shown.push_back(call);
        return shown;
    }

    VObjectRef<EditorEffectPanelScrollbar> m_strip;
    StripListener m_listener;
    StripDrags m_drags;
    drawtest::RecordingViewFactory m_views;
};

TEST_F(EffectChainStripTest, CellsAreThirdsOfTheStripAndNamesShowUpperCase)
{
    // 100 and 31 do not divide by three. At 100 the cells start at 0, 33 and 66 and are 33 wide,
    // so the last pixel column belongs to no cell.
    for (int width : {267, 100, 31}) {
        EditorEffectPanelScrollbar& strip = Strip(width);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(SRect(i * width / 3, 0, width / 3, kHeight), strip.GetCellRect(i)) << width << " cell " << i;
            EXPECT_STREQ("NO FX", strip.GetName(i).Buffer());
        }
        EXPECT_FLOAT_EQ(0.0f, strip.FloatValue());
    }
    Strip().SetFXNames({VString("Para EQ"), VString("No FX"), VString("Delay")});
    EXPECT_STREQ("PARA EQ", m_strip->GetName(0).Buffer());
    EXPECT_STREQ("DELAY", m_strip->GetName(2).Buffer());
    // Anything but three names is not a chain.
    m_strip->SetFXNames({VString("Gain")});
    EXPECT_STREQ("PARA EQ", m_strip->GetName(0).Buffer());
}

TEST_F(EffectChainStripTest, ADragPreviewsTheOrderAndReportsTheMoveAtTheRelease)
{
    const int mid = kCell / 2;
    struct Row
    {
        const char* what;
        int cell;
        std::vector<int> moves; // x positions after the press, y stays 10
        std::vector<int> preview; // left edges of cells 0, 1, 2 before the release; empty: not dragging
        // A drag dropped where it began still reports, with from and to equal. An empty list means
        // that the release reported nothing.
        std::vector<std::pair<int, int>> reported;
    };
    // Cell 0 is pressed at 44. Moves to 49 and 39 are five pixels away and start nothing; 50 is
    // six and starts the drag. Going on to 190 puts the floating cell's left edge at 140 and its
    // right edge at 229, past the middle of cell 2 at 222, so the preview is {178, 0, 89}. In the
    // fourth row the left edge stops at 40, short of half a cell, and no cell changes place.
    const Row rows[] = {
        {"a click", 0, {}, {}, {}},
        {"under the threshold", 0, {mid + 5, mid - 5}, {}, {}},
        {"cell 0 past half of cell 2", 0, {mid + 6, mid + 6 + 140}, {2 * kCell, 0, kCell}, {{0, 2}}},
        {"not yet half over cell 1", 0, {mid + 6, mid + 6 + 40}, {0, kCell, 2 * kCell}, {{0, 0}}},
        {"cell 0 over cell 2 and back", 0, {mid + 6, mid + 6 + 140, mid + 6}, {0, kCell, 2 * kCell}, {{0, 0}}},
        {"cell 2 onto cell 0", 2, {2 * kCell + mid - 6, mid}, {kCell, 2 * kCell, 0}, {{2, 0}}},
        {"cell 1 back at its place", 1, {kCell + mid + 10}, {0, kCell, 2 * kCell}, {{1, 1}}},
    };
    mousetest::ScopedScriptedBackEnd mouse;
    VApplication::VMouse::ShowCursor();
    for (const Row& row : rows) {
        EditorEffectPanelScrollbar& strip = Strip();
        m_listener.events.clear();
        m_drags.moves.clear();
        // Drops what ShowCursor or the row before left in the record, so the pointer checks below
        // see this row's calls alone.
        mouse.BackEnd().TakeCalls();
        const int x = row.cell * kCell + mid;
        strip.OnMouseLButtonDown(SPoint(x, 10), 0);
        EXPECT_TRUE(m_listener.events.empty()) << row.what;
        EXPECT_EQ(row.cell, strip.GetPressedCell()) << row.what;
        for (int to : row.moves)
            strip.OnMouseMove(SPoint(to, 10), 0);
        // An empty preview doubles as the mark of a row that never becomes a drag.
        const bool dragging = !row.preview.empty();
        EXPECT_EQ(dragging, strip.IsDraggingCell()) << row.what;
        // The press reaches the listener once, as the drag starts.
        EXPECT_EQ(dragging ? std::vector<int>{VCtrl::CtrlEvent::kMouseLBD} : std::vector<int>{}, m_listener.events)
            << row.what;
        if (dragging) {
            EXPECT_EQ(row.preview, DrawnAt()) << row.what;
            EXPECT_EQ(std::vector<std::string>{"hide"}, Pointer(mouse.BackEnd())) << row.what;
            // The floating cell is measured from the move that started the drag, not from the
            // press, so it does not jump by the threshold. For cell 2 that gives 44 - 216 + 178 =
            // 6.
            EXPECT_EQ(row.moves.back() - row.moves.front() + row.cell * kCell, strip.GetFloatRect().m_origin.m_x)
                << row.what;
        }
        // The release comes at the last position reached, or at the press point for a click, so it
        // adds no movement of its own.
        strip.OnMouseLButtonUp(SPoint(row.moves.empty() ? x : row.moves.back(), 10), 0);
        EXPECT_EQ(row.reported, m_drags.moves) << row.what;
        // The call to Pointer before the release already took the "hide", so a drag leaves just
        // the "show" here. A click never touches the pointer.
        EXPECT_EQ(dragging ? std::vector<std::string>{"show"} : std::vector<std::string>{}, Pointer(mouse.BackEnd()))
            << row.what;
        EXPECT_FALSE(strip.IsDraggingCell()) << row.what;
        // Were the pressed cell not reset, the move below, 50 pixels from the press, would be far
        // enough to start another drag.
        EXPECT_EQ(-1, strip.GetPressedCell()) << row.what;
        // A move after the release drags nothing.
        strip.OnMouseMove(SPoint(x + 50, 10), 0);
        EXPECT_FALSE(strip.IsDraggingCell()) << row.what;
    }
}

TEST_F(EffectChainStripTest, ItDrawsTheCellsAndWhileDraggingTheOutlineAndTheFloatingCell)
{
    EditorEffectPanelScrollbar& strip = Strip();
    strip.SetFXNames({VString("Parametric Equaliser Long"), VString("Distortion"), VString("Delay")});
    drawtest::RecordingGraphicsContext idle;
    strip.Draw(idle);
    EXPECT_TRUE(idle.CallsNamed("DrawRect").empty());
    const std::vector<std::string> texts = idle.CallsNamed("DrawTextCentered");
    // Asserted rather than expected, because the checks below index into the list.
    ASSERT_EQ(3u, texts.size());
    // 7 pixels a character: the long name is shortened to 89 - 6 pixels.
    EXPECT_EQ(texts[0].find("\"PARAMETRIC EQUALISER LONG\""), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("..."), std::string::npos) << texts[0];
    // The text gets the cell less 5 pixels on either side: 89 - 10 = 79 wide, starting at 5 for
    // cell 0 and at 178 + 5 = 183 for cell 2.
    EXPECT_NE(texts[0].find("(5, 0, 79, 20,"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("\"DISTORTION\""), std::string::npos) << texts[1];
    EXPECT_NE(texts[2].find("(183, 0, 79, 20,"), std::string::npos) << texts[2];
    EXPECT_TRUE(idle.CallsNamed("DrawImageWithAlpha").empty());

    // Picks up cell 0 at its middle, starts the drag at 50 and goes on to 190, which leaves the
    // floating cell at 190 - 50 = 140.
    strip.OnMouseLButtonDown(SPoint(44, 10), 0);
    strip.OnMouseMove(SPoint(50, 10), 0);
    strip.OnMouseMove(SPoint(190, 10), 0);
    drawtest::RecordingGraphicsContext dragging;
    strip.Draw(dragging);
    const std::vector<std::string> outline = dragging.CallsNamed("DrawRect");
    ASSERT_EQ(1u, outline.size());
    EXPECT_NE(outline[0].find("0, 0, 267, 20"), std::string::npos) << outline[0];
    const std::vector<std::string> floating = dragging.CallsNamed("DrawImageWithAlpha");
    ASSERT_EQ(1u, floating.size());
    EXPECT_NE(floating[0].find("image:89x20, 140, 0, 89, 20,"), std::string::npos) << floating[0];
    EXPECT_NE(floating[0].find(", 0.75)"), std::string::npos) << floating[0];
    const std::vector<std::string> moved = dragging.CallsNamed("DrawTextCentered");
    ASSERT_EQ(3u, moved.size());
    // Distortion and Delay stand at the first two places, the dragged cell last.
    EXPECT_NE(moved[0].find("(5, 0, 79, 20,"), std::string::npos) << moved[0];
    EXPECT_NE(moved[0].find("\"DISTORTION\""), std::string::npos) << moved[0];
    EXPECT_NE(moved[1].find("(94, 0, 79, 20,"), std::string::npos) << moved[1];
    // The dragged cell's name travels with the floating cell, at 140 + 5 = 145, and not with the
    // place at 178 that the preview keeps for it.
    EXPECT_NE(moved[2].find("(145, 0, 79, 20,"), std::string::npos) << moved[2];

    // The strip mid-drag as it looks, for the developer's eye.
    VObjectRef<VCtrl::OffscreenGraphicsContext> rendering(new VCtrl::OffscreenGraphicsContext(), true);
    ASSERT_TRUE(rendering->StartDrawing(kWidth, kHeight));
    VCtrl::GraphicsContext* context = rendering->GetDrawingContext();
    // Both rectangles are set by hand to the whole strip, since this context is used without a
    // view that would supply them.
    context->SetUpdateRect(SRect(0, 0, kWidth, kHeight));
    context->SetVisibleRect(SRect(0, 0, kWidth, kHeight));
    strip.Draw(*context);
    ASSERT_TRUE(rendering->StopDrawing());
    cairo_surface_t* surface = rendering->GetImage()->GetImageRef();
    ASSERT_NE(nullptr, surface);
    const std::string folder = std::string(BRONTEL_BUILD_ROOT) + "/test-shots";
    std::filesystem::create_directories(folder);
    // What is checked is that the file gets written; nothing compares the picture. A later run
    // overwrites it.
    EXPECT_EQ(CAIRO_STATUS_SUCCESS,
              cairo_surface_write_to_png(surface, (folder + "/effect-chain-strip-dragging.png").c_str()));
    // Ends the drag begun above, so that the pointer it hid is shown again before the strip goes
    // away.
    strip.OnMouseLButtonUp(SPoint(190, 10), 0);
}

TEST_F(EffectChainStripTest, TheEditorsStripRecordsItsStepWhenADragStartsAndInLearnModeOnlyShowsASlot)
{
    ::Editor* editor = EditorOf(m_kriel);
    ASSERT_NE(nullptr, editor);
    // The parent handle is a plain number cast to a pointer, with no window behind it, so it must
    // not be dereferenced.
    void* const parent = reinterpret_cast<void*>(static_cast<uintptr_t>(0x7171));
    ASSERT_EQ(1, Host().Dispatch(effEditOpen, 0, 0, parent));
    Settle();
    EditorEffectChainPanel* chain = editor->GetEffectChainPanel();
    ASSERT_NE(nullptr, chain);
    EditorEffectPanelScrollbar* strip = chain->GetScrollBar();
    ASSERT_NE(nullptr, strip);
    // The last argument is the slot. Slot 1 is left empty on purpose, so the strip has to show "NO
    // FX" between two real names.
    Install(Effect::e_parametricEQ, 0, 0);
    Install(Effect::e_delay, 0, 2);
    EXPECT_STREQ("PARA EQ", strip->GetName(0).Buffer());
    EXPECT_STREQ("NO FX", strip->GetName(1).Buffer());
    EXPECT_STREQ("DELAY", strip->GetName(2).Buffer());
    IUndoManager& undo = *m_kriel->GetUndoManager();
    // Clears the history after the installs, so the step counts below start from zero.
    undo.DoForceClear();
    // The width comes from the strip itself, as the editor sets the size here and not this
    // fixture's constants.
    const int cell = strip->GetCellRect(0).m_size.m_width;

    // In learn mode a press only shows its slot.
    editor->GetRoot()->SetMIDILearnState(true);
    strip->OnMouseLButtonDown(SPoint(2 * cell + 10, 10), 0);
    // With no cell marked as pressed, the long move that follows has nothing to drag.
    EXPECT_EQ(-1, strip->GetPressedCell());
    EXPECT_EQ(2, chain->GetShownSlot());
    strip->OnMouseMove(SPoint(10, 10), 0);
    strip->OnMouseLButtonUp(SPoint(10, 10), 0);
    EXPECT_EQ(0, undo.GetNumUndoSteps());
    // The release happens over slot 0, yet slot 2 stays shown: the press alone picks the slot.
    EXPECT_EQ(2, chain->GetShownSlot());
    editor->GetRoot()->SetMIDILearnState(false);

    // A click shows the slot and records nothing.
    strip->OnMouseLButtonDown(SPoint(cell / 2, 10), 0);
    strip->OnMouseLButtonUp(SPoint(cell / 2, 10), 0);
    EXPECT_EQ(0, undo.GetNumUndoSteps());
    EXPECT_EQ(0, chain->GetShownSlot());

    // A drag records the chain as it stood when it starts, then the move.
    strip->OnMouseLButtonDown(SPoint(cell / 2, 10), 0);
    // Eight pixels is past the threshold of six, so this one move starts the drag and the first
    // step must be there before the release.
    strip->OnMouseMove(SPoint(cell / 2 + 8, 10), 0);
    ASSERT_EQ(1, undo.GetNumUndoSteps());
    EXPECT_STREQ("Re-ordered effect chain", undo.GetUndoDescription(0).Buffer());
    strip->OnMouseMove(SPoint(2 * cell + cell / 2, 10), 0);
    strip->OnMouseLButtonUp(SPoint(2 * cell + cell / 2, 10), 0);
    // The release adds the second step. Index 0 is the newest step, which is why the description
    // read there differs from the one read during the drag.
    ASSERT_EQ(2, undo.GetNumUndoSteps());
    EXPECT_STREQ("Effect Chain Order", undo.GetUndoDescription(0).Buffer());
    EXPECT_EQ(0, Host().Dispatch(effEditClose));
}

} // namespace

namespace {

// A file that cannot be opened gives an empty string and no error, so a caller has to check for
// emptiness itself.
std::string ReadShipped(const std::string& relative)
{
    std::ifstream in(std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel/Resources/" + relative);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(EffectChainStripTest, TheShippedChainSkinsHoldTheControlsColourAndImagesTheCodeLooksUp)
{
    struct Row
    {
        const char* file;
        const char* className;
        const char* name;
        int id; // -1: any
    };
    const Row rows[] = {
        {"Effects/EffectChainFX.skin", "EditorEffectPanel", "FX1Panel", -1},
        {"Effects/EffectChainFX.skin", "EditorEffectPanel", "FX2Panel", -1},
        {"Effects/EffectChainFX.skin", "EditorEffectPanel", "FX3Panel", -1},
        {"Effects/EffectChain.skin", "EditorEffectPanelScrollbar", "ScrollBar", 9},
        {"Effects/EffectChain.skin", "CtrlButton", "PresetCombo", 4},
        {"Effects/EffectChain.skin", "CtrlButton", "PresetPrev", 5},
        {"Effects/EffectChain.skin", "CtrlButton", "PresetNext", 6},
        {"Effects/EffectChain.skin", "CtrlButton", "ActiveButton", 7},
        {"Effects/EffectChain.skin", "CtrlKnob", "MixKnob", 10},
        {"Effects/EffectChain.skin", "CtrlButtonGroup", "ModeGroup", -1},
        {"Effects/EffectChain.skin", "CtrlPanel", "ScrollView", -1},
        {"RootSkin.skin", "EditorEffectChainPanel", "FXPanel", -1},
    };
    for (const Row& row : rows) {
        const std::string skin = ReadShipped(row.file);
        ASSERT_FALSE(skin.empty()) << row.file;
        std::smatch found;
        // The name must be the first attribute, and the group captures the rest of the tag up to
        // its ">". The whitespace after the class name keeps "CtrlButton" from matching a
        // "CtrlButtonGroup" element.
        const std::regex element("<" + std::string(row.className) + "\\s+name=\"" + row.name + "\"([^>]*)>");
        ASSERT_TRUE(std::regex_search(skin, found, element)) << row.file << " " << row.name;
        if (row.id >= 0) {
            // The closing quote is part of the search, so an id of 4 does not match one of 40. The
            // id has to follow the name, as the group begins there.
            EXPECT_NE(std::string::npos, found[1].str().find("id=\"" + std::to_string(row.id) + "\"")) << row.name;
        }
    }
    // The images the chain's skin names, and the strip's own two.
    const std::string chain = ReadShipped("Effects/EffectChain.skin");
    // Matches attributes whose names begin with "im" and captures the path after "../". The skin
    // lies in Effects, so the rest of the path is relative to Resources, where the loop looks for
    // the file.
    const std::regex image("\\bim[A-Za-z]*=\"\\.\\./([^\"]+)\"");
    int named = 0;
    for (std::sregex_iterator it(chain.begin(), chain.end(), image), end; it != end; ++it, ++named)
        EXPECT_TRUE(std::filesystem::is_regular_file(std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel/Resources/" +
                                                     (*it)[1].str()))
            << (*it)[1].str();
    // Without a minimum count, a pattern that matched nothing would let the loop pass without
    // checking a single image.
    EXPECT_GE(named, 9);
    for (const char* strip : {"ScrollbarItem.png", "ScrollbarSelectedItem.png"})
        EXPECT_TRUE(std::filesystem::is_regular_file(std::string(BRONTEL_BUILD_ROOT) +
                                                     "/Orvandel/Brontel/Resources/Images/Effects/" + strip))
            << strip;
    // Looks the colour up by the name the strip's code uses; it has to exist and be fully opaque.
    const VColour* colour = VColour::GetColourNamed(EditorEffectPanelScrollbar::kTextColourName);
    ASSERT_NE(nullptr, colour);
    EXPECT_EQ(255, colour->iAlpha());
}

} // namespace

} // namespace EffectChainStripTests_
