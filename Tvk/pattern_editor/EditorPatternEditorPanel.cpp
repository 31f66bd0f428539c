/*
 * Paints eight stacked engine bands of step areas and turns left-button gestures over them into
 * selection messages for the synth. Hit tests, shading and playback marks share the array given to
 * SetStepAreas and find or paint nothing while it is missing or empty. A press stores the anchor
 * and the step under it, each move rebuilds the band rectangle and sends the selection again, and
 * the release either clears the selection or sends it a last time. Bands are counted from the top
 * but engines from the bottom, so engine e lies in band 7 - e.
 */
#include "pattern_editor/EditorPatternEditorPanel.h"

#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "editor/Cursors.h"
#include "editor/EditorUtility.h"
#include "editor/Options.h"
#include "editor/Styles.h"
#include "model/Step.h"
#include "model/StepPattern.h"
#include "model/Track.h"
#include "pattern_editor/EditorPatternEditor.h"

#include "application/VMouse.h"

#include "VCtrl/ICtrlRoot.h"
#include "VCtrl/IGraphicsContext.h"

#include "VFoundation/VMethodGuard.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

V_DEFINE_CLASS_NAMED(EditorPatternEditorPanel, VCtrl::CtrlPanel, "EditorPatternEditorPanel")

EditorPatternEditorPanel::EPatternEditorShadingMode EditorPatternEditorPanel::ms_shadingMode =
    EditorPatternEditorPanel::e_fixed;

using VCtrl::IGraphicsContext;

namespace {

// Indexed by EPatternEditorShadingMode, so the order must follow the enum. The same words are
// matched against the stored option text, so respelling one makes an option saved under the old
// word load as Fixed.
const char* const kShadingModeNames[EditorPatternEditorPanel::kNumberOfShadingModes] = {"Fixed", "Adaptive",
                                                                                         "Cyclic", "Off"};

// Closed ranges [a0, a1] and [b0, b1] share a point.
bool Meets(int a0, int a1, int b0, int b1)
{
    // Touching ends count: [0, 10] and [10, 20] meet because 0 <= 20 and 10 <= 10. A rubber band
    // of zero width or height can therefore still hit something.
    return a0 <= b1 && b0 <= a1;
}

} // namespace

void EditorPatternEditorPanel::InitializeClass()
{
    // The default passed to the read is the name of the fixed mode, and text that matches no name
    // also converts to fixed, so the static is left with a valid mode either way.
    V_GUARD_BEGIN
    const VString text = Options::ReadString(VString(OptionKeys::kOptionKeyPatternEditorShadingMode),
                                             ConvertShadingModeToString(e_fixed));
    ms_shadingMode = ConvertStringToShadingMode(text);
    V_GUARD_END("InitializeClass")
}

void EditorPatternEditorPanel::UninitializeClass() {}

EditorPatternEditorPanel::EditorPatternEditorPanel(VClass* pClass)
    : CtrlPanel(nullptr, pClass != nullptr ? pClass : TheClass())
{
    // -1 means that an engine has no playing step. The array has no initialiser in the class, so
    // this fill must come before anything reads it.
    V_GUARD_BEGIN
    m_currentSteps.fill(-1);
    m_playbackPositionColour = Styles::GetNamedColour(VString("PatternPlaybackPositionColour"));
    const VString folder("Images/Pattern Editor");
    EditorUtility::GetImage(m_selectedTrackImage, folder, VString("SelectedTrack.png"));
    EditorUtility::GetImage(m_gridImage, folder, VString("Grid.png"));
    EditorUtility::GetImage(m_shadingImage, folder, VString("PatternSquare1.png"));
    V_GUARD_END("EditorPatternEditorPanel")
}

EditorPatternEditorPanel::~EditorPatternEditorPanel()
{
    // Gives back the reference taken in SetStepAreas.
    if (m_pStepAreas != nullptr)
        m_pStepAreas->Release();
    m_pStepAreas = nullptr;
}

// ---------------------------------------------------------------------------
// Shading mode

VString EditorPatternEditorPanel::ConvertShadingModeToString(int mode)
{
    // A mode outside 0..3 yields the name of the fixed mode instead of reading past the table.
    return VString(mode >= 0 && mode < kNumberOfShadingModes ? kShadingModeNames[mode] : kShadingModeNames[e_fixed]);
}

EditorPatternEditorPanel::EPatternEditorShadingMode EditorPatternEditorPanel::ConvertStringToShadingMode(
    const VString& text)
{
    // The match is exact and case-sensitive, so "cyclic" falls through to fixed just as a null
    // buffer does.
    const char* buffer = text.Buffer();
    for (int mode = 0; mode < kNumberOfShadingModes; ++mode)
        if (buffer != nullptr && std::strcmp(buffer, kShadingModeNames[mode]) == 0)
            return static_cast<EPatternEditorShadingMode>(mode);
    return e_fixed;
}

int EditorPatternEditorPanel::GetRepeatTimeForShadingModeAndPattern()
{
    // Fixed mode gives 4 without needing a pattern. The adaptive and cyclic modes ask the current
    // pattern for its resolution, and -1 comes back for the off mode, a missing delegate or a
    // missing pattern.
    V_GUARD_BEGIN
    if (ms_shadingMode == e_fixed)
        return 4;
    if (ms_shadingMode != e_adaptive && ms_shadingMode != e_cyclic)
        return -1;
    const StepPattern* pattern = m_pDelegate != nullptr ? m_pDelegate->GetPatternOfCurrentEngine(EditorPatternEditor::kCurrentIndexMarker) : nullptr;
    if (pattern == nullptr)
        return -1;
    const int steps = ms_shadingMode == e_adaptive ? pattern->GetPatternResolutionInStepBeats()
                                                   : pattern->GetPatternResolutionInStepCycles();
    // A resolution of zero or less becomes -1, because DrawBackground advances by this number and
    // could not get past its first block with 0.
    return steps > 0 ? steps : -1;
    V_GUARD_END("GetRepeatTimeForShadingModeAndPattern")
}

// ---------------------------------------------------------------------------
// Set-up and updates

void EditorPatternEditorPanel::SetStepAreas(VArray1<SRect>* areas)
{
    // The new array is retained before the old one is released, so passing the array already held
    // cannot drop its last reference.
    if (areas != nullptr)
        areas->Retain();
    if (m_pStepAreas != nullptr)
        m_pStepAreas->Release();
    m_pStepAreas = areas;
}

int EditorPatternEditorPanel::GetCurrentStep(int engine) const
{
    // -1 stands both for an engine without a playing step and for an engine index out of range.
    return engine >= 0 && engine < kNumberOfEngines ? m_currentSteps[engine] : -1;
}

void EditorPatternEditorPanel::InvalidateStepOfEngine(int step, int engine)
{
    // The step must be a valid area index; SetCurrentStep checks that before calling. With areas
    // 20 high, engine 0 gives (8 - 1 - 0) * 20 = 140, the bottom band.
    const SRect& a = Area(step);
    Invalidate(a.m_origin.m_x, (kNumberOfEngines - 1 - engine) * a.m_size.m_height, a.m_size.m_width,
               a.m_size.m_height, this);
}

void EditorPatternEditorPanel::SetCurrentStep(int step, int engine)
{
    V_GUARD_BEGIN
    if (engine < 0 || engine >= kNumberOfEngines)
        return;
    // The old mark is invalidated before the index is overwritten, since that index is the only
    // record of where the mark was painted. The range test matters because the areas may have been
    // replaced by a shorter array since then.
    const int old = m_currentSteps[engine];
    if (old != -1 && old >= 0 && old < AreaCount())
        InvalidateStepOfEngine(old, engine);
    m_currentSteps[engine] = step;
    // A step of -1 takes the mark away and repaints the whole grid. A step beyond the areas is
    // stored but causes no repaint of its own.
    if (step != -1) {
        if (step >= 0 && step < AreaCount())
            InvalidateStepOfEngine(step, engine);
    } else if (AreaCount() > 0) {
        Invalidate();
    }
    V_GUARD_END("SetCurrentStep")
}

// ---------------------------------------------------------------------------
// Geometry and selection

void EditorPatternEditorPanel::GetStepAndTrackForPoint(const SPoint& point, int& step, int& track) const
{
    // Both results are set to -1 first, so a point in no area leaves the pair that callers test
    // for.
    V_GUARD_BEGIN
    step = -1;
    track = -1;
    for (int k = 0; k < kNumberOfEngines; ++k) {
        for (int j = 0; j < AreaCount(); ++j) {
            const SRect& a = Area(j);
            // The ranges are half open, so a point on an edge shared by two steps belongs to the
            // right-hand one. With areas 20 high, y = 25 fails band 0 and falls in band 1, which
            // is reported as track 6.
            if (kBandHeight * k <= point.m_y && point.m_y < kBandHeight * k + a.m_size.m_height &&
                a.m_origin.m_x <= point.m_x && point.m_x < a.m_origin.m_x + a.m_size.m_width) {
                step = j;
                track = kNumberOfEngines - 1 - k;
                return;
            }
        }
    }
    V_GUARD_END("GetStepAndTrackForPoint")
}

std::array<bool, EditorPatternEditorPanel::kNumberOfEngines>
EditorPatternEditorPanel::GetTrackIndiciesThatIntersectRubberBandSelection() const
{
    // The flags are indexed by band from the top, not by engine, so a caller has to reverse the
    // index. Edges are inclusive: a flat rectangle at y = 20 hits both band 0 and band 1.
    std::array<bool, kNumberOfEngines> hit{};
    const SRect& band = m_rubberBandRect;
    const bool across = Meets(band.m_origin.m_x, band.m_origin.m_x + band.m_size.m_width, 0, Width());
    for (int k = 0; k < kNumberOfEngines; ++k)
        hit[k] = across && Meets(band.m_origin.m_y, band.m_origin.m_y + band.m_size.m_height, kBandHeight * k,
                                 kBandHeight * k + kBandHeight);
    return hit;
}

std::vector<bool> EditorPatternEditorPanel::GetStepIndiciesThatIntersectRubberBandSelection() const
{
    // One flag per area, in the same order as the steps, tested on x alone. The bands are tested
    // separately, and a step is hit when both its flags are set.
    std::vector<bool> hit(static_cast<size_t>(AreaCount()), false);
    const SRect& band = m_rubberBandRect;
    for (int j = 0; j < AreaCount(); ++j) {
        const SRect& a = Area(j);
        hit[static_cast<size_t>(j)] = Meets(a.m_origin.m_x, a.m_origin.m_x + a.m_size.m_width, band.m_origin.m_x,
                                            band.m_origin.m_x + band.m_size.m_width);
    }
    return hit;
}

bool EditorPatternEditorPanel::IsStepOn(int pattern, int engine, int step)
{
    // The lookup goes through track 0 of the pattern, and a missing delegate, pattern, track or
    // step reads as off.
    const StepPattern* found = m_pDelegate != nullptr ? m_pDelegate->GetPatternOfEngine(pattern, engine) : nullptr;
    const Track* track = found != nullptr ? found->GetTrack(0) : nullptr;
    const Step* s = track != nullptr ? track->GetStep(step) : nullptr;
    return s != nullptr && s->IsStepOn();
}

void EditorPatternEditorPanel::SendSelection(int engine, int pattern, int step, bool selected)
{
    // The delegate is used without a test, so callers must have checked it first.
    m_pDelegate->SendMessageToSynth(MessageType::e_setStepSelectionState, engine, -1, -1, pattern, 0, step,
                                    SValue(selected), SValue(0), SValue(0));
}

void EditorPatternEditorPanel::SelectStepsWithinRubberBandSelectionArea()
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    // The same pattern slot is used for all eight engines, namely the one current for the current
    // engine.
    const int p = m_pDelegate->GetCurrentPatternOfCurrentEngineIndex();
    VCtrl::ICtrlRoot* root = RootCtrlInterface();
    // Modifiers from the root and from the event being handled are combined, so the add key counts
    // if either source reports it.
    const bool add = root != nullptr && EditorUtility::IsNonContiguousSelectDown(root->GetModifiers() | m_eventModifiers);
    const std::array<bool, kNumberOfEngines> strips = GetTrackIndiciesThatIntersectRubberBandSelection();
    const std::vector<bool> steps = GetStepIndiciesThatIntersectRubberBandSelection();
    for (int i = 0; i < kNumberOfEngines; ++i) {
        const StepPattern* pattern = m_pDelegate->GetPatternOfEngine(p, i);
        const Track* track = pattern != nullptr ? pattern->GetTrack(0) : nullptr;
        if (track == nullptr)
            continue;
        // Turns the engine number into a band number: engine 0 reads strip 7, the lowest.
        const bool stripHit = strips[static_cast<size_t>(kNumberOfEngines - 1 - i)];
        for (int j = 0; j < AreaCount(); ++j) {
            const Step* step = track->GetStep(j);
            if (step == nullptr || !step->IsStepOn())
                continue;
            // Steps that are on and inside the rectangle are selected; those outside are
            // deselected unless the add key is held. Since each pass sends both kinds, shrinking
            // the rectangle during a drag lets go of steps it covered before.
            if (stripHit && steps[static_cast<size_t>(j)])
                SendSelection(i, p, j, true);
            else if (!add)
                SendSelection(i, p, j, false);
        }
    }
    V_GUARD_END("SelectStepsWithinRubberBandSelectionArea")
}

// ---------------------------------------------------------------------------
// Events

bool EditorPatternEditorPanel::OnMouseLButtonDown(const SPoint& point, int modifiers)
{
    V_GUARD_BEGIN
    m_eventModifiers = modifiers;
    // The panel stays the modal control until OnMouseLButtonUp passes null.
    VCtrl::Ctrl::SetModalCtrl(this);
    m_rubberBandAnchor = point;
    m_bRubberBandActive = true;
    // Starts as one pixel, so a press and release without a move still has a rectangle that hits
    // the pressed step.
    m_rubberBandRect = SRect(point.m_x, point.m_y, 1, 1);
    GetStepAndTrackForPoint(point, m_pressStep, m_pressTrack);
    // A press between areas selects nothing yet, but the rubber band is already active, so a drag
    // begun there works like one begun on a step.
    if (m_pressStep == -1)
        return true;
    VApplication::VMouse::SetCursor(Cursors::GetCursor(Cursors::Selection));
    if (m_pDelegate != nullptr) {
        const int p = m_pDelegate->GetCurrentPatternOfCurrentEngineIndex();
        // Only a step that is on is selected at once. A press on an empty step waits for the
        // release, which decides between a click and a drag.
        if (IsStepOn(p, m_pressTrack, m_pressStep))
            SendSelection(m_pressTrack, p, m_pressStep, true);
    }
    Invalidate();
    return true;
    V_GUARD_END("OnMouseLButtonDown")
}

bool EditorPatternEditorPanel::OnMouseMove(const SPoint& point, int modifiers)
{
    V_GUARD_BEGIN
    m_eventModifiers = modifiers;
    // Moves without a press are reported as handled but change only the stored modifiers.
    if (!m_bRubberBandActive)
        return true;
    // Taking the minimum and the absolute difference keeps the size from going negative in any
    // drag direction. From anchor (100, 50) to (60, 70) the rectangle is (60, 50) with size 40 by
    // 20.
    m_rubberBandRect = SRect(std::min(point.m_x, m_rubberBandAnchor.m_x), std::min(point.m_y, m_rubberBandAnchor.m_y),
                             std::abs(point.m_x - m_rubberBandAnchor.m_x), std::abs(point.m_y - m_rubberBandAnchor.m_y));
    SelectStepsWithinRubberBandSelectionArea();
    Invalidate();
    return true;
    V_GUARD_END("OnMouseMove")
}

bool EditorPatternEditorPanel::OnMouseLButtonUp(const SPoint& point, int modifiers)
{
    V_GUARD_BEGIN
    m_eventModifiers = modifiers;
    int step = -1;
    int track = -1;
    GetStepAndTrackForPoint(point, step, track);
    bool click = false;
    // A click is a press and release on the same step of the same track where that step is off.
    // The active flag is read here and so may be cleared only afterwards.
    if (step != -1 && track != -1 && m_pDelegate != nullptr && m_bRubberBandActive && m_pressStep == step &&
        m_pressTrack == track) {
        const Step* found = m_pDelegate->GetStepOfTrack(
            static_cast<unsigned>(step), EditorPatternEditor::TrackIndexToIndex(static_cast<unsigned>(track)));
        click = found != nullptr && !found->IsStepOn();
    }
    VCtrl::Ctrl::SetModalCtrl(nullptr);
    m_bRubberBandActive = false;
    // The click flag can be true only when the delegate exists, so the call needs no test of its
    // own. Any other release sends the rectangle's selection once more, with the modifiers of this
    // last event.
    if (click)
        m_pDelegate->SendMessageToSynth(MessageType::e_clearPatternSelections, m_pDelegate->GetCurrentEngineIndex(),
                                        -1, -1, m_pDelegate->GetCurrentPatternOfCurrentEngineIndex(), -1, -1,
                                        SValue(0), SValue(0), SValue(0));
    else
        SelectStepsWithinRubberBandSelectionArea();
    VApplication::VMouse::SetCursor(VApplication::VMouseCursor::SystemCursor(0));
    Invalidate();
    return true;
    V_GUARD_END("OnMouseLButtonUp")
}

bool EditorPatternEditorPanel::OnKeyDown(int, int)
{
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

void EditorPatternEditorPanel::Draw(IGraphicsContext& context)
{
    V_GUARD_BEGIN
    DrawBackground(context);
    DrawSelectedStep(context);
    DrawSelectedTrackHighlight(context);
    CtrlPanel::Draw(context);
    DrawGrid(context);
    DrawRubberBand(context);
    V_GUARD_END("Draw")
}

void EditorPatternEditorPanel::DrawBackground(IGraphicsContext& context)
{
    const int t = AreaCount() > 0 ? GetRepeatTimeForShadingModeAndPattern() : -1;
    VImage* image = m_shadingImage.Get();
    if (t <= 0 || image == nullptr)
        return;
    const int count = AreaCount();
    // Blocks of t areas; the even ones are shaded, the one holding the last
    // area included.
    for (int k = 0, first = 0; first < count; ++k, first += t) {
        // With 10 areas and t = 4 the blocks are 0..3, 4..7 and 8..9; the minimum cuts the last
        // one short, and the first and third are shaded.
        const int last = std::min(first + t, count) - 1;
        // A block starts at the right edge of the area before it, so a gap between areas is
        // covered too. The first block starts at the panel's own left edge.
        const int left = k == 0 ? 0 : Area(first - 1).m_origin.m_x + Area(first - 1).m_size.m_width;
        const int right = Area(last).m_origin.m_x + Area(last).m_size.m_width;
        if (k % 2 == 0)
            context.DrawImage(image, left, 0, right - left, Height(), 0, 0, right - left, Height());
    }
}

void EditorPatternEditorPanel::DrawSelectedStep(IGraphicsContext& context)
{
    context.SaveState();
    context.SetClipRect(0, 0, Width(), Height());
    for (int e = 0; e < kNumberOfEngines; ++e) {
        const int s = m_currentSteps[e];
        if (s < 0 || s >= AreaCount())
            continue;
        const SRect& a = Area(s);
        // The row is measured from the bottom of the panel: at height 160 with areas 20 high,
        // engine 2 is marked at 160 - 60 = 100.
        context.DrawRectSolid(a.m_origin.m_x, Height() - a.m_size.m_height * (e + 1), a.m_size.m_width,
                              a.m_size.m_height, m_playbackPositionColour);
    }
    context.RestoreState();
}

void EditorPatternEditorPanel::DrawSelectedTrackHighlight(IGraphicsContext& context)
{
    VImage* image = m_selectedTrackImage.Get();
    // An image object can exist with no size, and that is treated like a missing one.
    if (!IsEnabled() || m_pDelegate == nullptr || image == nullptr || (image->Width() == 0 && image->Height() == 0))
        return;
    const int e = m_pDelegate->GetCurrentEngineIndex();
    context.DrawImageWithAlpha(image, 0, Height() - kBandHeight * (e + 1), image->Width(), image->Height(), 0, 0,
                               image->Width(), image->Height(), 1.0f);
}

void EditorPatternEditorPanel::DrawGrid(IGraphicsContext& context)
{
    if (IsEnabled() && AreaCount() > 0 && m_gridImage.Get() != nullptr)
        context.DrawImage(m_gridImage.Get(), 0, 0);
}

void EditorPatternEditorPanel::DrawRubberBand(IGraphicsContext& context)
{
    // Coordinates are those of the mouse points, with no conversion, so the outline shows exactly
    // the rectangle that the selection tests use.
    if (IsEnabled() && m_bRubberBandActive)
        context.DrawRect(m_rubberBandRect.m_origin.m_x, m_rubberBandRect.m_origin.m_y, m_rubberBandRect.m_size.m_width,
                         m_rubberBandRect.m_size.m_height, SColour(0, 0, 0, 255), VCtrl::eLineSolid, 1.0f);
}
