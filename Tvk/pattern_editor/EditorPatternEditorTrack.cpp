/*
 * Draws one engine's row of steps and posts the messages that change them. Reading goes through
 * the delegate to the pattern slot shared by all rows, and m_trackIndex picks the engine. Edits
 * leave through PostStepMessage and are not written to the pattern here, so a read straight
 * afterwards may still show the old state. Drawing, hit tests and partial repaints share the areas
 * given to SetStepAreas. Step edits record their undo before they post, and length changes use
 * StartUndo and GetRedoObject, which save the step count.
 */
#include "pattern_editor/EditorPatternEditorTrack.h"

#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "core/MessagePort.h"
#include "editor/EditorUtility.h"
#include "editor/Styles.h"
#include "effects/Convertor.h"
#include "effects/UndoAllocator.h"
#include "effects/UndoObject.h"
#include "model/Engine.h"
#include "model/StepPattern.h"
#include "model/Track.h"
#include "pattern_editor/InsertablePatterns.h"

#include "VCtrl/IGraphicsContext.h"

#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

V_DEFINE_CLASS_NAMED(EditorPatternEditorTrack, VCtrl::Ctrl, "EditorPatternEditorTrack")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(EditorPatternEditorTrack)

using VCtrl::IGraphicsContext;

namespace {

// The length at which no part of the row is shaded and the length arrow rests at the right edge.
// It is also the length assumed when there is no pattern.
constexpr int kFullStepCount = 32;

const char* const kInsertedPatternText = "Inserted pattern";

// A step value within 0..1 (NaN becomes 0).
float ClampedStepValue(float value)
{
    // The argument order matters for NaN: max(0, NaN) keeps its first argument and gives 0. With
    // the two swapped, NaN would pass through max and min would turn it into 1.
    return std::min(1.0f, std::max(0.0f, value));
}

// Shrinks a rectangle by one pixel on every side, never below nothing.
SRect Inset(const SRect& r, int by)
{
    // The margin is the second argument, taken from each side. A width of 3 with a margin of 2
    // becomes 0 instead of -1, though the origin still moves by 2.
    return SRect(r.m_origin.m_x + by, r.m_origin.m_y + by, std::max(0, r.m_size.m_width - 2 * by),
                 std::max(0, r.m_size.m_height - 2 * by));
}

} // namespace

EditorPatternEditorTrack::EditorPatternEditorTrack(int trackIndex, VClass* pClass)
    : Ctrl(pClass != nullptr ? pClass : TheClass()), m_trackIndex(trackIndex), m_dragCommand(-1, SValue(), nullptr)
{
    // The drag info must be stored in the command before the release, which gives up the reference
    // that came from new. GetDragInfo later reads the object back out of the command's value.
    V_GUARD_BEGIN
    EditorPatternEditor::PatternEditorDragInfo* info = new EditorPatternEditor::PatternEditorDragInfo();
    info->track = this;
    info->trackIndex = trackIndex;
    m_dragCommand.GetValue() = SValue(info);
    info->Release();
    LoadImages();
    LoadColours();
    V_GUARD_END("EditorPatternEditorTrack")
}

EditorPatternEditorTrack::~EditorPatternEditorTrack()
{
    // Gives back the reference taken in SetStepAreas.
    if (m_pStepAreas != nullptr)
        m_pStepAreas->Release();
    m_pStepAreas = nullptr;
}

EditorPatternEditor::PatternEditorDragInfo* EditorPatternEditorTrack::GetDragInfo() const
{
    // The value may hold no object or one of another class; the class test comes before the cast,
    // and both cases return null.
    VObject* object = m_dragCommand.GetValue().GetValue().ValueAsMutableObject();
    return object != nullptr && object->IsKindOfClass(EditorPatternEditor::PatternEditorDragInfo::TheClass())
               ? static_cast<EditorPatternEditor::PatternEditorDragInfo*>(object)
               : nullptr;
}

void EditorPatternEditorTrack::SetTrackIndex(int index)
{
    // The index is kept twice, here and in the drag info, and both must change together or a drag
    // would name the wrong row.
    m_trackIndex = index;
    if (EditorPatternEditor::PatternEditorDragInfo* info = GetDragInfo())
        info->trackIndex = index;
}

void EditorPatternEditorTrack::LoadImages()
{
    EditorUtility::GetImage(m_lockImage, VString("Images/Global"), VString("Lock.png"));
    EditorUtility::GetImage(m_stepImage, VString("Images/Pattern Editor"), VString("Step.png"));
    EditorUtility::GetImage(m_selectedStepImage, VString("Images/Pattern Editor"), VString("SelStep.png"));
}

void EditorPatternEditorTrack::LoadColours()
{
    m_menuHilightColour = Styles::GetNamedColour(VString("TrackMenuHilightColour"));
    m_lockOverlayColour = Styles::GetNamedColour(VString("TrackLockedOverlayColour"));
    m_trackColour = Styles::GetNamedColour(VString("TrackColour"));
    m_stepBorderColour = Styles::GetNamedColour(VString("TrackBorderColour"));
    m_stepSelectionColour = Styles::GetNamedColour(VString("TrackStepSelectionColour"));
    m_controlSurfaceBorderColour = Styles::GetNamedColour(VString("ControlSurfaceBorderColour"));
    // Both variants are copies of the track colour, so that colour has to be loaded first. One has
    // its V scaled to three quarters, the other its S to one quarter, and alpha 150 of 255 makes
    // each about 59 percent opaque.
    m_dimmedTrackColour = m_trackColour;
    m_dimmedTrackColour.fSetV(m_trackColour.fV() * 0.75f);
    m_dimmedTrackColour.iSetAlpha(150);
    m_washedTrackColour = m_trackColour;
    m_washedTrackColour.fSetS(m_trackColour.fS() * 0.25f);
    m_washedTrackColour.iSetAlpha(150);
}

// ---------------------------------------------------------------------------
// Reading the model

const StepPattern* EditorPatternEditorTrack::GetCurrentPattern()
{
    if (m_pDelegate == nullptr)
        return nullptr;
    // The slot comes from the current engine but the pattern from this row's engine, so all rows
    // show the same slot number.
    return m_pDelegate->GetPatternOfEngine(m_pDelegate->GetCurrentPatternOfCurrentEngineIndex(), m_trackIndex);
}

const Track* EditorPatternEditorTrack::GetCurrentTrack()
{
    const StepPattern* pattern = GetCurrentPattern();
    return pattern != nullptr ? pattern->GetTrack(0) : nullptr;
}

int EditorPatternEditorTrack::PatternStepCount()
{
    const StepPattern* pattern = GetCurrentPattern();
    return pattern != nullptr ? pattern->GetNumberOfSteps() : kFullStepCount;
}

bool EditorPatternEditorTrack::IsTrackLocked()
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return false;
    // Passes the current-index marker instead of a slot number. A lock on either the pattern or
    // its track 0 locks the row, while a missing delegate or pattern counts as unlocked.
    const StepPattern* pattern = m_pDelegate->GetPatternOfEngine(EditorPatternEditor::kCurrentIndexMarker, m_trackIndex);
    if (pattern == nullptr)
        return false;
    const Track* track = pattern->GetTrack(0);
    return (track != nullptr && track->IsObjectLocked()) || pattern->IsObjectLocked();
    V_GUARD_END("IsTrackLocked")
}

bool EditorPatternEditorTrack::GetStepStateFromIndex(int step)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr || step < 0)
        return false;
    // The step is tested for being negative before the cast to unsigned, which would turn -1 into
    // a huge index. A step that cannot be found reads as off.
    const Step* found = m_pDelegate->GetStepOfTrack(static_cast<unsigned>(step), static_cast<unsigned>(m_trackIndex));
    return found != nullptr && found->IsStepOn();
    V_GUARD_END("GetStepStateFromIndex")
}

int EditorPatternEditorTrack::GetIndexOfStepFromPoint(const SPoint& point) const
{
    V_GUARD_BEGIN
    for (int i = 0; i < AreaCount(); ++i) {
        const SRect& area = Area(i);
        // Only x is tested, so y may lie outside the row, as it can during a drag. The right edge
        // is included and the scan runs from the left: with areas 0..20 and 20..40, x = 20 gives
        // step 0.
        if (area.m_origin.m_x <= point.m_x && point.m_x <= area.m_origin.m_x + area.m_size.m_width)
            return i;
    }
    return -1;
    V_GUARD_END("GetIndexOfStepFromPoint")
}

// ---------------------------------------------------------------------------
// Geometry and repaint

int EditorPatternEditorTrack::AreaCount() const
{
    return m_pStepAreas != nullptr ? m_pStepAreas->Count() : 0;
}

int EditorPatternEditorTrack::AreasRight() const
{
    if (AreaCount() == 0)
        return 0;
    // Takes the last array entry as the rightmost one, so the areas must be in left-to-right
    // order.
    const SRect& last = Area(AreaCount() - 1);
    return last.m_origin.m_x + last.m_size.m_width;
}

void EditorPatternEditorTrack::SetStepAreas(VArray1<SRect>* areas)
{
    // Retaining before releasing keeps the array alive when the same one is set again.
    V_GUARD_BEGIN
    if (areas != nullptr)
        areas->Retain();
    if (m_pStepAreas != nullptr)
        m_pStepAreas->Release();
    m_pStepAreas = areas;
    // The arrow starts at the right edge, its place for a full-length pattern, until
    // UpdatePositionArrow or Draw moves it to the real length.
    m_positionArrowRect = SRect(AreasRight(), 0, kPositionArrowWidth, Height());
    V_GUARD_END("SetStepAreas")
}

void EditorPatternEditorTrack::UpdatePositionArrow()
{
    V_GUARD_BEGIN
    if (AreaCount() == 0)
        return;
    const int n = PatternStepCount();
    // The arrow sits at the left of the first step past the end: length 16 puts it at area 16.
    // Length 32, or a length with no area of its own, puts it at the right edge, which also keeps
    // the index within the array.
    const int x = n >= 0 && n < kFullStepCount && n < AreaCount() ? Area(n).m_origin.m_x : AreasRight();
    m_positionArrowRect = SRect(x, 0, kPositionArrowWidth, Height());
    V_GUARD_END("UpdatePositionArrow")
}

void EditorPatternEditorTrack::InvalidateSpecifiedSteps(int first, int last)
{
    // A range that is reversed, open-ended (-1) or outside the areas repaints the whole row, so a
    // caller without exact steps can never leave a stale one on screen.
    V_GUARD_BEGIN
    if (first < 0 || last == -1 || first > last || AreaCount() == 0 || last >= AreaCount()) {
        Invalidate();
        return;
    }
    const SRect& a = Area(first);
    if (first == last) {
        Invalidate(a, this);
        return;
    }
    // The union of the first and last areas also covers the steps between them, as long as the
    // areas run in order along the row.
    const SRect& b = Area(last);
    const int left = std::min(a.m_origin.m_x, b.m_origin.m_x);
    const int top = std::min(a.m_origin.m_y, b.m_origin.m_y);
    const int right = std::max(a.m_origin.m_x + a.m_size.m_width, b.m_origin.m_x + b.m_size.m_width);
    const int bottom = std::max(a.m_origin.m_y + a.m_size.m_height, b.m_origin.m_y + b.m_size.m_height);
    Invalidate(SRect(left, top, right - left, bottom - top), this);
    V_GUARD_END("InvalidateSpecifiedSteps")
}

// ---------------------------------------------------------------------------
// Drawing

bool EditorPatternEditorTrack::IsSilenced(const Track& track)
{
    // The order decides: a mute silences the track even if it is soloed, and its own solo then
    // shields it from the solos of other rows.
    if (track.IsMuted())
        return true;
    if (track.IsSoloed())
        return false;
    // The delegate is used without a test here; Draw has checked it before calling. The other
    // engines are read in the same slot that this row shows.
    const int pattern = m_pDelegate->GetCurrentPatternOfCurrentEngineIndex();
    for (int engine = 0; engine < EditorPatternEditor::kNumberOfRows; ++engine) {
        if (engine == m_trackIndex)
            continue;
        const StepPattern* other = m_pDelegate->GetPatternOfEngine(pattern, engine);
        const Track* otherTrack = other != nullptr ? other->GetTrack(0) : nullptr;
        if (otherTrack != nullptr && otherTrack->IsSoloed())
            return true;
    }
    return false;
}

void EditorPatternEditorTrack::Draw(IGraphicsContext& context)
{
    V_GUARD_BEGIN
    const SRect update = context.GetUpdateRect();
    // Besides saving work, this return guarantees the delegate and at least one area to the code
    // below.
    if (update.m_size.m_width <= 0 || update.m_size.m_height <= 0 || AreaCount() == 0 || m_pDelegate == nullptr)
        return;
    const StepPattern* pattern = GetCurrentPattern();
    const Track* track = pattern != nullptr ? pattern->GetTrack(0) : nullptr;
    if (track == nullptr)
        return;
    // Worked out once per paint because it may look through all the other engines, and the answer
    // is the same for each step of the row.
    const bool silenced = IsSilenced(*track);
    const SRect abs = AbsRect();

    for (int i = 0; i < AreaCount(); ++i) {
        const Step* step = track->GetStep(i);
        if (step == nullptr)
            continue;
        SRect r = Area(i);
        // The playing step is drawn one pixel smaller on every side, which leaves a wider rim
        // around it.
        if (i == m_playingStep)
            r = Inset(r, 1);
        // The areas are relative to the row but the update rectangle is compared in absolute
        // coordinates, so the row's origin is added for this test only. Drawing goes on in row
        // coordinates.
        const SRect inWindow(r.m_origin.m_x + abs.m_origin.m_x, r.m_origin.m_y + abs.m_origin.m_y, r.m_size.m_width,
                             r.m_size.m_height);
        if (!update.RectIntersectsRect(inWindow))
            continue;
        DrawStep(context, Inset(r, 1), *step, silenced);
    }

    const int right = AreasRight();
    // Painted after the steps so that the overlay tints them, with the lock image on top of the
    // tint.
    if (IsTrackLocked()) {
        context.DrawRectSolid(0, 0, right, Height(), m_lockOverlayColour);
        if (m_lockImage.Get() != nullptr)
            context.DrawImage(m_lockImage.Get(), 2, 5);
    }

    const int n = pattern->GetNumberOfSteps();
    // For a pattern of 16 steps the shade runs from the left of area 16 to the right edge.
    // Painting also sets the arrow rectangle, so the arrow follows a changed length even without a
    // call to UpdatePositionArrow.
    if (n != kFullStepCount && n >= 0 && n < AreaCount()) {
        const int left = Area(n).m_origin.m_x;
        context.DrawRectSolid(left, 0, right - left, Height(), PastLengthShade());
        m_positionArrowRect = SRect(left, 0, kPositionArrowWidth, Height());
    }
    // A thin row has no room for the arrow, which keeps 4 pixels clear at top and bottom.
    if (Height() <= kThinRowHeight)
        return;
    DrawPositionArrow(context);
    V_GUARD_END("Draw")
}

void EditorPatternEditorTrack::DrawPositionArrow(IGraphicsContext& context)
{
    // During a drag the arrow follows the pointer's rectangle, and the one that marks the
    // pattern's length stays untouched.
    const SRect& a = m_bArrowDragged ? m_draggedArrowRect : m_positionArrowRect;
    const int x = a.m_origin.m_x;
    const int y = a.m_origin.m_y;
    const int w = a.m_size.m_width;
    const int h = a.m_size.m_height;
    // A triangle pointing left; the fourth point repeats the first to close the outline. For x =
    // 100, y = 0, w = 10 and h = 20 the corners are (100, 10), (105, 4) and (105, 16).
    const int xs[4] = {x, x + w / 2, x + w / 2, x};
    const int ys[4] = {y + h / 2, y + 4, h - 4, y + h / 2};
    if (m_bArrowDragged) {
        context.DrawPolyLineSolid(xs, ys, 4, SColour(168, 204, 226, 255));
        context.DrawPolyLine(xs, ys, 4, SColour(26, 145, 187, 255), VCtrl::eLineSolid, 1.0f);
    } else {
        context.DrawPolyLineSolid(xs, ys, 4, SColour(255, 255, 255, 255));
    }
}

void EditorPatternEditorTrack::DrawStep(IGraphicsContext& context, const SRect& r, const Step& step, bool silenced)
{
    V_GUARD_BEGIN
    if (!step.IsStepOn())
        return;
    const float velocity = step.GetGraphStatus(Step::e_velocity);
    const int repeats = Convertor::ConvertNormalisedValueToRepeats(step.GetGraphStatus(Step::e_repeats));
    const bool selected = step.IsSelectedInEditor();
    if (repeats <= 1) {
        // The body never gets narrower than 2 pixels: a width of 7 gives 3, while 6 and anything
        // less give 2.
        const int width = r.m_size.m_width - 4 < 3 ? 2 : r.m_size.m_width - 4;
        const SRect body(r.m_origin.m_x + 2, r.m_origin.m_y + 1, width, r.m_size.m_height - 3);
        DrawNormalStepInArea(context, body, velocity, silenced, selected);
        DrawGraphOverStep(context, Inset(body, 2), step);
        return;
    }
    const SRect base(r.m_origin.m_x + 1, r.m_origin.m_y + 1, r.m_size.m_width - 2, r.m_size.m_height - 3);
    const int baseWidth = base.m_size.m_width;
    // Only two or more repeats get here, so the division is sound. A base 18 wide with 4 repeats
    // gives a pitch of 4 and 2 pixels left over, and half of those, 1, becomes the offset that
    // centres the slices.
    const int pitch = baseWidth / repeats;
    const int offset =
        repeats * pitch < baseWidth ? static_cast<int>(std::ceil((baseWidth - repeats * pitch) * 0.5)) : 0;
    // Two pixels of each pitch are kept as the gap between slices. Where the pitch is too small
    // for that, a slice is still drawn 1 pixel wide.
    const int slice = pitch - 2;
    for (int k = 0; k < repeats; ++k) {
        const SRect part(base.m_origin.m_x + offset + k * pitch + 1, base.m_origin.m_y, slice > 1 ? slice : 1,
                         base.m_size.m_height);
        DrawNormalStepInArea(context, part, velocity, silenced, selected);
    }
    // The graph value belongs to the whole step, so it is drawn once across all the slices.
    DrawGraphOverStep(context, Inset(base, 2), step);
    V_GUARD_END("DrawStep")
}

void EditorPatternEditorTrack::DrawNormalStepInArea(IGraphicsContext& context, SRect r, float velocity,
                                                    bool silenced, bool selected)
{
    // Very low areas grow by one pixel on each side so that something stays visible: height 2
    // becomes 4. The later height tests see the grown size, so such a step still gets its border.
    if (r.m_size.m_height <= 3)
        r = SRect(r.m_origin.m_x - 1, r.m_origin.m_y - 1, std::max(0, r.m_size.m_width + 2),
                  std::max(0, r.m_size.m_height + 2));
    auto drawImage = [&](VImage* image, float alpha) {
        if (image == nullptr)
            return;
        // The source width stops at the image's own width, so a wider step stretches the image
        // while a narrower one shows its left part. Source and target heights are equal, so
        // nothing is scaled vertically.
        context.DrawImageWithAlpha(image, r.m_origin.m_x, r.m_origin.m_y, r.m_size.m_width, r.m_size.m_height, 0, 0,
                                   std::min(r.m_size.m_width, image->Width()), r.m_size.m_height, alpha);
    };
    if (!silenced) {
        // Maps velocity 0..1 to an opacity of 0.15..1.0, so a step with velocity 0 can still be
        // seen.
        drawImage(selected ? m_selectedStepImage.Get() : m_stepImage.Get(), 0.85f * velocity + 0.15f);
        if (r.m_size.m_height > 3 && r.m_size.m_width > 2)
            context.DrawRect(r.m_origin.m_x, r.m_origin.m_y, r.m_size.m_width, r.m_size.m_height, m_stepBorderColour,
                             selected ? VCtrl::eLineDashed : VCtrl::eLineSolid, 1.0f);
        return;
    }
    // A silenced step is only a red dashed outline. The selected image has no minimum opacity
    // here, so at velocity 0 the selection does not show.
    if (selected)
        drawImage(m_selectedStepImage.Get(), velocity);
    context.DrawRect(r.m_origin.m_x, r.m_origin.m_y, r.m_size.m_width, r.m_size.m_height, SColour(255, 0, 0, 255),
                     VCtrl::eLineDashed, 1.0f);
}

void EditorPatternEditorTrack::DrawGraphOverStep(IGraphicsContext& context, const SRect& r, const Step& step)
{
    const int item = static_cast<int>(m_dragEditItem);
    // Items up to and including e_repeats are left out, since DrawStep shows velocity as opacity
    // and repeats as slices. Areas of 4 pixels or less are too narrow for the line.
    if (r.m_size.m_width <= 4 || item <= static_cast<int>(Step::e_repeats) || item >= Step::kNumberOfGraphItems)
        return;
    const float g = step.GetGraphStatus(m_dragEditItem);
    // The value is a fraction of the width: 0.5 in an area 20 wide puts the upright tick 10 pixels
    // from the left, and a level line joins it to the left edge.
    const int x = r.m_origin.m_x + static_cast<int>(static_cast<float>(r.m_size.m_width) * g);
    const int cy = r.m_origin.m_y + r.m_size.m_height / 2;
    const int q = r.m_size.m_height / 4;
    const SColour white(255, 255, 255, 255);
    context.DrawLine(x, cy - q, x, cy + q, white, VCtrl::eLineSolid, 1.0f);
    context.DrawLine(r.m_origin.m_x, cy, x, cy, white, VCtrl::eLineSolid, 1.0f);
}

// ---------------------------------------------------------------------------
// Changing steps

void EditorPatternEditorTrack::PostStepMessage(MessageType::EMessageType type, int step, const SValue& value0,
                                               const SValue& value1, const SValue& value2)
{
    if (m_pDelegate == nullptr)
        return;
    // Engine and slot are read at the moment of posting, so a message goes to the slot shown now,
    // not the one shown when a gesture began. Without a port the change is dropped silently.
    if (MessagePort* port = m_pDelegate->GetMessagePort())
        port->PostMessageToSynth(type, m_trackIndex, -1, -1, m_pDelegate->GetCurrentPatternOfCurrentEngineIndex(), 0,
                                 step, value0, value1, value2);
}

void EditorPatternEditorTrack::DoSendNoteOnMessage(int step, float value, float secondValue, bool flag, int row)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr || step < 0)
        return;
    // A row of -1 means this one. Another row only changes which step is looked up; the message
    // still goes to this row's engine.
    const int lookUpRow = row == -1 ? m_trackIndex : row;
    if (lookUpRow < 0)
        return;
    const Step* found = m_pDelegate->GetStepOfTrack(static_cast<unsigned>(step), static_cast<unsigned>(lookUpRow));
    if (found == nullptr)
        return;
    // A second value of exactly 0 asks for the step to be turned off. SetStepState relies on this
    // to send both states through one call.
    if (secondValue == 0.0f) {
        DoSendNoteOffMessage(step, false);
        return;
    }
    // A step already on in this row is left alone, so a repeated call cannot overwrite its
    // velocity. When another row was looked up its state says nothing about this one, and the
    // message is sent.
    if ((row == -1 || row == m_trackIndex) && found->IsStepOn())
        return;
    // The given value is used as velocity only while velocity is the item being edited. With any
    // other item it means something else, so the step starts at full velocity.
    const float sent = m_dragEditItem != Step::e_velocity ? 1.0f : value;
    PostStepMessage(MessageType::e_setStepOn, step, SValue(sent), SValue(secondValue), SValue(flag));
    V_GUARD_END("DoSendNoteOnMessage")
}

void EditorPatternEditorTrack::DoSendNoteOffMessage(int step, bool flag, int /*row*/)
{
    V_GUARD_BEGIN
    PostStepMessage(MessageType::e_setStepOff, step, SValue(flag));
    V_GUARD_END("DoSendNoteOffMessage")
}

void EditorPatternEditorTrack::DoSendVelocitySetMessage(int step, float value)
{
    // Velocity has its own message type, while other items send their number ahead of the value.
    // Both paths clamp to 0..1.
    V_GUARD_BEGIN
    if (m_dragEditItem == Step::e_velocity)
        PostStepMessage(MessageType::e_setStepVelocity, step, SValue(ClampedStepValue(value)));
    else
        PostStepMessage(MessageType::e_setStepGraphState, step, SValue(static_cast<int>(m_dragEditItem)),
                        SValue(ClampedStepValue(value)));
    V_GUARD_END("DoSendVelocitySetMessage")
}

void EditorPatternEditorTrack::SetStepState(int step, bool on, float value, float secondValue, bool flag)
{
    // Stopping when the step already has the wanted state avoids an undo record for a change that
    // does nothing, for instance when a drag passes over the same step again.
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr || IsTrackLocked() || GetStepStateFromIndex(step) == on)
        return;
    // Recorded before the message is posted, so the record is made while the pattern still lacks
    // this change.
    RecordChangedPattern();
    DoSendNoteOnMessage(step, value, on ? secondValue : 0.0f, flag, -1);
    V_GUARD_END("SetStepState")
}

void EditorPatternEditorTrack::InsertEuclidPattern(int templateIndex, int first, int last)
{
    V_GUARD_BEGIN
    // A template that is not in the list changes nothing and records nothing.
    if (m_pDelegate == nullptr || templateIndex < 0 ||
        templateIndex >= InsertablePatterns::GetNumberOfInsertablePatterns())
        return;
    // The undo has to be created before the loop posts its messages, since one record stands for
    // the whole insertion.
    if (UndoAllocator* undo = m_pDelegate->GetUndoAllocator())
        undo->CreateSinglePatternUndo(VString(kInsertedPatternText), m_trackIndex,
                                      m_pDelegate->GetCurrentPatternOfCurrentEngineIndex(), false);
    const Track* track = GetCurrentTrack();
    if (track == nullptr)
        return;
    const int n = track->GetNumberOfSteps();
    // Without a first step the insertion starts at the pressed step, or at 0 if there is none. The
    // last step is inclusive for callers, so 7 becomes an end of 8, and -1 runs to the end of the
    // track.
    const int start = first != -1 ? first : (m_downStep != -1 ? m_downStep : 0);
    const int end = last != -1 ? last + 1 : n;
    if (start >= end)
        return;
    const VArray1<bool>* elements = InsertablePatterns::GetPatternAtIndex(static_cast<unsigned>(templateIndex));
    if (elements == nullptr || elements->Count() == 0)
        return;
    // The template is counted from the starting step, not from step 0, and repeats. With 3
    // elements and a start of 4, steps 4, 5 and 6 take elements 0, 1 and 2, and step 7 takes
    // element 0 again.
    int e = 0;
    for (int m = start; m < end; ++m) {
        if ((*elements)[e]) {
            const Step* step = track->GetStep(m);
            // Passes on the velocity the step already holds, or 1 if it cannot be found. Steps
            // already on are skipped by DoSendNoteOnMessage and keep what they have.
            const float velocity = step != nullptr ? step->GetGraphStatus(Step::e_velocity) : 1.0f;
            DoSendNoteOnMessage(m, velocity, 1.0f, false, -1);
        } else {
            DoSendNoteOffMessage(m, false);
        }
        if (++e >= elements->Count())
            e = 0;
    }
    V_GUARD_END("InsertEuclidPattern")
}

void EditorPatternEditorTrack::StartUndo()
{
    // Must run before the length changes, because the undo message carries the step count found
    // now as the value to go back to.
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    Engine* engine = m_pDelegate->GetEngineUI(m_trackIndex);
    const int p = m_pDelegate->GetCurrentPatternOfCurrentEngineIndex();
    const StepPattern* pattern = engine != nullptr && p >= 0 ? engine->GetPatternUI(static_cast<unsigned>(p)) : nullptr;
    IUndoManager* manager = m_pDelegate->GetUndoManager();
    if (pattern == nullptr || manager == nullptr)
        return;
    char description[64];
    // Numbers in the text count from 1: engine 0 and slot 2 read "Synth 1 Pattern 3 length". The
    // buffer size bounds the write, so long numbers would be cut, not overrun.
    std::snprintf(description, sizeof description, "Synth %d Pattern %d length", m_trackIndex + 1, p + 1);
    manager->AddUndoObject(this, VString(description), MessageType::e_setPatternStepCount, m_trackIndex, -1, -1, p, 0,
                           -1, SValue(pattern->GetNumberOfSteps()), SValue(), SValue());
    V_GUARD_END("StartUndo")
}

VObjectRef<UndoObject> EditorPatternEditorTrack::GetRedoObject(const UndoObject& step)
{
    // An empty reference is returned when the delegate, message, manager or pattern is missing.
    V_GUARD_BEGIN
    VObjectRef<UndoObject> redo;
    const Message* message = step.m_message.Get();
    if (m_pDelegate == nullptr || message == nullptr)
        return redo;
    IUndoManager* manager = m_pDelegate->GetUndoManager();
    // Engine and slot come from the recorded message, not from what is shown now, because the user
    // may have moved to another slot since the edit.
    Engine* engine = m_pDelegate->GetEngineUI(message->GetEngineIndex());
    const int p = message->GetPatternIndex();
    const StepPattern* pattern = engine != nullptr && p >= 0 ? engine->GetPatternUI(static_cast<unsigned>(p)) : nullptr;
    if (manager == nullptr || pattern == nullptr)
        return redo;
    // The redo is the same message with the present step count, so it must be built before the
    // undo is applied. If a length went from 16 to 8, the undo holds 16 and the redo made here
    // holds 8.
    manager->GetUndoObject(redo, this, step.m_description, message->GetMessageType(), message->GetEngineIndex(), -1,
                           -1, p, 0, -1, SValue(pattern->GetNumberOfSteps()), SValue(), SValue());
    return redo;
    V_GUARD_END("GetRedoObject")
}
