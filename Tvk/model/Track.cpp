/*
 * Holds one track's row of steps with its graph amounts, mix state and lock, and edits, copies and
 * stores them. m_steps owns the step array, and PublishSteps follows each change of that reference
 * so that Steps() gives readers the present array. The array can be longer than the row:
 * m_liNumberOfSteps says how many steps are in use, and shortening the row leaves the others in
 * place. Edits of the row go through ForEachUsedStep or a loop of the same range, while resetting,
 * switching everything off and saving cover the whole array.
 */
#include "model/Track.h"

#include "model/Defines.h"
#include "model/ModelDocumentSupport.h"

#include "core/MemoryManager.h"

#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VXMLFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

V_DEFINE_CLASS(Track, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(Track)

namespace {

constexpr float kNeutralAmount = 0.5f;
// The gain of a new track: the top of the range, until it is reset.
constexpr float kNewTrackGain = 1.0f;

// The version written into track elements, and the older one whose steps are
// stored only as "S%d" children.
constexpr float kTrackDocumentVersion = 2.2f;
// SerializeSteps compares the loaded version with this one to decide whether to look for a "Steps"
// child first.
constexpr float kStepChildrenVersion = 2.1f;

// The amount keys: the graph item's name, then one of these.
const char* const kAmountSuffixes[3] = {"Rand", "Scal", "Comp"};

} // namespace

// The row length starts at the maximum while the array is still empty, so code that walks the row
// has to limit itself to the array's count as well.
Track::Track() : VObject(TheClass()), m_liNumberOfSteps(Defines::kMaxStepsPerPattern)
{
    m_steps.Allocate();
    PublishSteps();
    for (int i = 0; i < Step::kNumberOfGraphItems; ++i) {
        m_randomisationAmount[i] = kNeutralAmount;
        m_scaleAmount[i] = kNeutralAmount;
        m_compressionAmount[i] = kNeutralAmount;
    }
    SetGain(kNewTrackGain);
}

Track::~Track() = default;

// ---------------------------------------------------------------------------
// Amounts

void Track::SetRandomisationAmount(float value, Step::EStepGraphItems item)
{
    // The item is used directly as an array index, so one out of range is ignored here and reads
    // as neutral in the getters.
    if (IsValidItem(item))
        m_randomisationAmount[item] = value;
}

float Track::GetRandomisationAmount(Step::EStepGraphItems item) const
{
    return IsValidItem(item) ? m_randomisationAmount[item].load() : kNeutralAmount;
}

void Track::SetScaleAmount(float value, Step::EStepGraphItems item)
{
    if (IsValidItem(item))
        m_scaleAmount[item] = value;
}

float Track::GetScaleAmount(Step::EStepGraphItems item) const
{
    return IsValidItem(item) ? m_scaleAmount[item].load() : kNeutralAmount;
}

void Track::SetCompressionAmount(float value, Step::EStepGraphItems item)
{
    if (IsValidItem(item))
        m_compressionAmount[item] = value;
}

float Track::GetCompressionAmount(Step::EStepGraphItems item) const
{
    return IsValidItem(item) ? m_compressionAmount[item].load() : kNeutralAmount;
}

// ---------------------------------------------------------------------------
// Step access

int Track::GetNumberOfAllocatedSteps() const
{
    const StepArray* steps = Steps();
    return steps != nullptr ? steps->Count() : 0;
}

// Does not return null: a missing array, an index outside it or an empty slot gives the spare
// step. The limit is the allocated count, so steps past a shortened row can be read too.
const Step* Track::GetStep(int index) const
{
    // One load: the array may be replaced between two.
    const StepArray* steps = Steps();
    if (steps != nullptr && index >= 0 && index < steps->Count()) {
        const Step* step = steps->ObjectAtIndex(index);
        if (step != nullptr)
            return step;
    }
    return &m_spareStep;
}

Step* Track::GetMutableStep(int index)
{
    // A negative index becomes a very large unsigned one and is treated as missing.
    Step* step = GetMutablePointerToStep(static_cast<unsigned>(index));
    return step != nullptr ? step : &m_spareStep;
}

// The variant for callers that must tell a missing step from a real one: it returns null instead
// of the spare step.
Step* Track::GetMutablePointerToStep(unsigned index)
{
    StepArray* steps = Steps();
    if (steps == nullptr || index >= static_cast<unsigned>(steps->Count()))
        return nullptr;
    return steps->ObjectAtIndex(static_cast<int>(index));
}

// Calls fn with each step in use and its index. The smaller of row length and array count is the
// limit, because the row length can exceed the array, for instance after ReleaseSteps. Empty slots
// are passed over, so the indices fn sees may have gaps.
template <class Fn>
void Track::ForEachUsedStep(Fn fn)
{
    StepArray* steps = Steps();
    const int used = steps != nullptr ? std::min<int>(m_liNumberOfSteps, steps->Count()) : 0;
    for (int i = 0; i < used; ++i) {
        Step* step = steps->ObjectAtIndex(i);
        if (step != nullptr)
            fn(*step, i);
    }
}

template <class Fn>
void Track::ForEachUsedStep(Fn fn) const
{
    const StepArray* steps = Steps();
    const int used = steps != nullptr ? std::min<int>(m_liNumberOfSteps, steps->Count()) : 0;
    for (int i = 0; i < used; ++i) {
        const Step* step = steps->ObjectAtIndex(i);
        if (step != nullptr)
            fn(*step, i);
    }
}

// ---------------------------------------------------------------------------
// Allocation

void Track::AllocateSteps(StepArray& array, int count, MemoryManager* manager)
{
    V_GUARD_BEGIN
    if (count <= 0)
        return;
    // With a manager the steps come from it and the loop below is not reached; without one each
    // step is created here.
    if (manager != nullptr) {
        manager->DoAllocateSteps(static_cast<unsigned>(count), array);
        return;
    }
    for (int i = 0; i < count; ++i) {
        Step* step = Step::New();
        array.AddObject(step);
        // The array holds its own reference, so the one from New is given up.
        step->Release();
    }
    V_GUARD_END("AllocateSteps")
}

// Starts the row afresh: the old steps are dropped, not copied, and count becomes both the
// allocated and the used number.
void Track::AllocateSteps(unsigned count, MemoryManager* manager)
{
    V_GUARD_BEGIN
    if (Steps() == nullptr) {
        m_steps.Allocate();
        PublishSteps();
    }
    // Empties the array in use instead of putting a new one in its place, as SetAllocatedSteps
    // does, so no other thread may be walking the row meanwhile.
    Steps()->RemoveAllObjects();
    m_liNumberOfSteps = static_cast<int32_t>(count);
    AllocateSteps(*Steps(), static_cast<int>(count), manager);
    V_GUARD_END("AllocateSteps")
}

void Track::AllocateMaxSteps()
{
    V_GUARD_BEGIN
    AllocateSteps(static_cast<unsigned>(Defines::kMaxStepsPerPattern), nullptr);
    V_GUARD_END("AllocateMaxSteps")
}

// Exchanges the whole array for one prepared beforehand. The values are copied while fresh is not
// yet published, so a reader sees either the old array or the finished new one.
void Track::SetAllocatedSteps(StepArray* fresh, VObjectRef<StepArray>& old, bool copy)
{
    V_GUARD_BEGIN
    if (fresh == nullptr)
        return;
    if (copy)
        CopySteps(Steps(), fresh, std::min(GetNumberOfAllocatedSteps(), fresh->Count()));
    // The caller's reference keeps the current array alive for disposal elsewhere.
    old = m_steps;
    m_steps.Exchange(fresh);
    PublishSteps();
    // The new row uses the whole array: with 16 of 32 steps in use, a fresh array of 64 makes the
    // row 64 long.
    m_liNumberOfSteps = fresh->Count();
    V_GUARD_END("SetAllocatedSteps")
}

void Track::ReleaseSteps()
{
    // The row length is left alone. Until steps are allocated again the allocated count is 0,
    // GetStep gives the spare step and ForEachUsedStep does nothing.
    m_steps.Exchange(nullptr);
    PublishSteps();
}

void Track::SetNumberOfSteps(unsigned count)
{
    // Compared as signed: a count that reads as negative is refused like 0.
    const int requested = static_cast<int>(count);
    // Only the length changes, not the steps: with 32 allocated, going to 16 and back to 32 brings
    // steps 16 to 31 back as they were, while 33 is refused.
    if (requested <= 0 || requested > GetNumberOfAllocatedSteps())
        return;
    m_liNumberOfSteps = requested;
}

void Track::CopySteps(const StepArray* source, StepArray* target, int count) const
{
    if (source == nullptr || target == nullptr || source == target)
        return;
    // The shortest of the three counts decides, so neither array is read or written past its end.
    // The target's step objects stay and only take over the values.
    const int n = std::min(count, std::min(source->Count(), target->Count()));
    for (int i = 0; i < n; ++i) {
        const Step* from = source->ObjectAtIndex(i);
        Step* to = target->ObjectAtIndex(i);
        if (from != nullptr && to != nullptr)
            *to = *from;
    }
}

// ---------------------------------------------------------------------------
// Whole-row edits

void Track::InitializeSteps()
{
    ResetMixState();
    // The count is 0 without an array, so Steps() is not dereferenced in the loop when it is null.
    const int count = GetNumberOfAllocatedSteps();
    for (int i = 0; i < count; ++i) {
        Step* step = Steps()->ObjectAtIndex(i);
        if (step != nullptr)
            *step = m_spareStep;
    }
}

void Track::RevertGraphsToDefault()
{
    // A locked track keeps its steps; the edits below that test the lock return before changing
    // anything.
    if (IsObjectLocked())
        return;
    ForEachUsedStep([](Step& step, int) { step.RevertGraphsToDefault(); });
}

void Track::RevertGraphsToDefault(Step::EStepGraphItems item)
{
    if (IsObjectLocked())
        return;
    ForEachUsedStep([item](Step& step, int) { step.RevertGraphsToDefault(item); });
}

void Track::TurnOnAllSteps()
{
    if (IsObjectLocked())
        return;
    ForEachUsedStep([](Step& step, int) { step.SetStepOn(); });
}

void Track::TurnOffAllSteps()
{
    if (IsObjectLocked())
        return;
    // Goes over the whole array, unlike TurnOnAllSteps. A step left on behind a shortened row
    // would still be saved, and would play again once the row is lengthened.
    const int count = GetNumberOfAllocatedSteps();
    for (int i = 0; i < count; ++i) {
        Step* step = Steps()->ObjectAtIndex(i);
        if (step != nullptr)
            step->SetStepOff();
    }
}

void Track::Div2Graphs(Step::EStepGraphItems item)
{
    // The graph transforms work on the model's row length at most, in place,
    // so that the audio thread can run them without allocating.
    const int n = std::min(m_liNumberOfSteps.load(), static_cast<int32_t>(Defines::kMaxStepsPerPattern));
    // All values are taken before the first one is written, because the row is both source and
    // target.
    float values[Defines::kMaxStepsPerPattern] = {};
    for (int i = 0; i < n; ++i) {
        const Step* step = GetMutablePointerToStep(static_cast<unsigned>(i));
        if (step != nullptr)
            values[i] = step->GetGraphStatus(item);
    }
    // Spreads the first half of the row over the even steps: step 0 keeps its value, step 2 takes
    // that of step 1, step 4 that of step 2.
    for (int j = 0; j < n; j += 2) {
        Step* step = GetMutablePointerToStep(static_cast<unsigned>(j));
        if (step != nullptr)
            step->SetGraphStatus(item, values[j / 2]);
    }
    // The odd steps are filled after the even ones, since they take their values from the
    // neighbours just written. A row of 0.2, 0.6, 0.9, 0.1 becomes 0.2, 0.4, 0.6, 0.6.
    for (int i = 1; i < n; i += 2) {
        Step* step = GetMutablePointerToStep(static_cast<unsigned>(i));
        Step* before = GetMutablePointerToStep(static_cast<unsigned>(i - 1));
        if (step == nullptr || before == nullptr)
            continue;
        // The last odd step of an even row has no step after it, so it repeats the one before.
        if (i >= n - 2) {
            step->SetGraphStatus(item, before->GetGraphStatus(item));
            continue;
        }
        const Step* after = GetMutablePointerToStep(static_cast<unsigned>(i + 1));
        if (after == nullptr)
            continue;
        const float low = before->GetGraphStatus(item);
        // Halfway between the two neighbours: 0.2 and 0.6 give 0.4.
        step->SetGraphStatus(item, low + 0.5f * (after->GetGraphStatus(item) - low));
    }
}

void Track::X2Graphs(Step::EStepGraphItems item)
{
    const int n = std::min(m_liNumberOfSteps.load(), static_cast<int32_t>(Defines::kMaxStepsPerPattern));
    // A copy is needed here too: from the second pass through the row on, the loop reads values
    // whose steps were already overwritten.
    float values[Defines::kMaxStepsPerPattern] = {};
    for (int i = 0; i < n; ++i) {
        const Step* step = GetMutablePointerToStep(static_cast<unsigned>(i));
        if (step != nullptr)
            values[i] = step->GetGraphStatus(item);
    }
    int k = 0;
    for (int j = 0; j < n; ++j) {
        Step* step = GetMutablePointerToStep(static_cast<unsigned>(j));
        if (step == nullptr)
            continue;
        step->SetGraphStatus(item, values[k]);
        // Takes every second value and starts over at the end, so the graph runs twice in the row.
        // With 8 steps the sources are 0, 2, 4, 6, 0, 2, 4, 6; with 5 they are 0, 2, 4, 0, 2.
        k = k + 2 < n ? k + 2 : 0;
    }
}

bool Track::IsEmpty(bool checkGraphs) const
{
    // Every save asks each row; the first step in use answers for most.
    const StepArray* steps = Steps();
    // Only the row in use counts: steps behind a shortened row do not make the track non-empty,
    // and a track without steps is empty.
    const int used = steps != nullptr ? std::min<int>(m_liNumberOfSteps, steps->Count()) : 0;
    for (int i = 0; i < used; ++i) {
        const Step* step = steps->ObjectAtIndex(i);
        if (step != nullptr && !step->IsEmpty(checkGraphs))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Selection

bool Track::ClearEditorSelections()
{
    // Collects the state before clearing in the same pass, so the caller learns whether the call
    // changed a selection.
    bool anySelected = false;
    ForEachUsedStep([&anySelected](Step& step, int) {
        if (step.IsSelectedInEditor())
            anySelected = true;
        step.SetSelectedInEditor(false);
    });
    return anySelected;
}

void Track::SelectAllSteps()
{
    // Only steps that are on can be selected; a step that is off loses its selection here.
    ForEachUsedStep([](Step& step, int) { step.SetSelectedInEditor(step.IsStepOn()); });
}

void Track::SetStepSelectionState(unsigned index, bool select)
{
    Step* step = GetMutablePointerToStep(index);
    if (step == nullptr)
        return;
    // Asking to select a step that is off clears its selection instead, the same rule as in
    // SelectAllSteps.
    step->SetSelectedInEditor(select ? step->IsStepOn() : false);
}

bool Track::AreStepsSelectedInTheEditor() const
{
    bool anySelected = false;
    ForEachUsedStep([&anySelected](const Step& step, int) {
        if (step.IsSelectedInEditor())
            anySelected = true;
    });
    return anySelected;
}

void Track::OffsetEditorSelectedStepGraphsBy(float delta, Step::EStepGraphItems item)
{
    if (IsObjectLocked())
        return;
    ForEachUsedStep([delta, item](Step& step, int) {
        // The offset is added to each step's own value, so selected steps at 0.25 and 0.5 are
        // asked to move to 0.35 and 0.6 with a delta of 0.1.
        if (step.IsSelectedInEditor())
            step.SetGraphStatus(item, step.GetGraphStatus(item) + delta);
    });
}

void Track::DeleteAllNonEditorSelectedSteps()
{
    if (IsObjectLocked())
        return;
    // Deleting means switching off: the step objects stay in the array, so the positions of the
    // other steps do not shift.
    ForEachUsedStep([](Step& step, int) {
        if (!step.IsSelectedInEditor())
            step.SetStepOff();
    });
}

void Track::DeleteAllEditorSelectedSteps()
{
    if (IsObjectLocked())
        return;
    ForEachUsedStep([](Step& step, int) {
        if (step.IsSelectedInEditor())
            step.SetStepOff();
    });
}

// ---------------------------------------------------------------------------
// Copy, swap, reset

void Track::CopyStateFrom(const Track& other)
{
    // Only the amounts are copied here; CopyFrom adds the mix, the lock and the steps.
    for (int i = 0; i < Step::kNumberOfGraphItems; ++i) {
        m_randomisationAmount[i] = other.m_randomisationAmount[i];
        m_scaleAmount[i] = other.m_scaleAmount[i];
        m_compressionAmount[i] = other.m_compressionAmount[i];
    }
}

// Takes values over into the steps this track already has, so its array and its row length stay
// its own. Steps that the other track has beyond this array are left out.
void Track::CopyFrom(const Track& other, bool)
{
    V_GUARD_BEGIN
    CopyMixFrom(other);
    CopyLockFrom(other);
    CopyStateFrom(other);
    CopySteps(other.Steps(), Steps(), Defines::kMaxStepsPerPattern);
    V_GUARD_END("CopyFrom")
}

// Exchanges the array references instead of the steps, so the row lengths have to be exchanged
// with them.
void Track::SwapWith(Track& other, bool)
{
    V_GUARD_BEGIN
    SwapMixWith(other);
    // The lock goes one way only: this track takes the other's, the other keeps its own.
    CopyLockFrom(other);
    SwapVariables(m_liNumberOfSteps, other.m_liNumberOfSteps);
    SwapVariables(m_steps, other.m_steps);
    // Both tracks need this: each one still publishes the array that now belongs to the other.
    PublishSteps();
    other.PublishSteps();
    for (int i = 0; i < Step::kNumberOfGraphItems; ++i) {
        SwapVariables(m_randomisationAmount[i], other.m_randomisationAmount[i]);
        SwapVariables(m_scaleAmount[i], other.m_scaleAmount[i]);
        SwapVariables(m_compressionAmount[i], other.m_compressionAmount[i]);
    }
    V_GUARD_END("SwapWith")
}

// Returns contents to their defaults but leaves the array and the row length as they are. The lock
// is cleared as well, not obeyed.
void Track::ResetState(bool)
{
    V_GUARD_BEGIN
    ResetMixState();
    ResetLockState();
    InitializeSteps();
    for (int i = 0; i < Step::kNumberOfGraphItems; ++i) {
        m_randomisationAmount[i] = kNeutralAmount;
        m_scaleAmount[i] = kNeutralAmount;
        m_compressionAmount[i] = kNeutralAmount;
    }
    V_GUARD_END("ResetState")
}

// ---------------------------------------------------------------------------
// Document form

void Track::SerializeAsXML(VXMLFile& file)
{
    V_GUARD_BEGIN
    float version = kTrackDocumentVersion;
    if (file.IsSaving()) {
        file.WriteAttribute("Ver", version);
    } else if (file.IsLoading()) {
        // The version is looked up under two names. With neither present the document counts as
        // the current version, which decides how SerializeSteps reads the steps.
        if (!ModelDocument::ReadFinite(file, "Ver", version) &&
            !ModelDocument::ReadFinite(file, "TrackVersion", version))
            version = kTrackDocumentVersion;
    }
    SerializeLockState(file);
    SerializeMixState(file);
    if (file.IsLoading()) {
        // Read before the steps, because SerializeSteps allocates up to this length. A value that
        // is not accepted leaves the present length.
        int count = m_liNumberOfSteps;
        if (ModelDocument::ReadLimited(file, "NumberOfSteps", count, 1, Defines::kMaxStepsPerPattern))
            m_liNumberOfSteps = count;
    } else {
        file.SerializeAttribute("NumberOfSteps", m_liNumberOfSteps);
    }
    SerializeSteps(file, version);

    char key[32];
    for (int i = 0; i < Step::kNumberOfGraphItems; ++i) {
        // The order must match kAmountSuffixes: kind 0 goes with "Rand", 1 with "Scal" and 2 with
        // "Comp".
        VFoundation::VRelaxed<float>* amounts[3] = {&m_randomisationAmount[i], &m_scaleAmount[i], &m_compressionAmount[i]};
        for (int kind = 0; kind < 3; ++kind) {
            std::snprintf(key, sizeof key, "%s%s", Step::GetNameOfStepGraphItem(static_cast<Step::EStepGraphItems>(i)),
                          kAmountSuffixes[kind]);
            *amounts[kind] = ModelDocument::SerializeDefaulted(file, key, *amounts[kind], kNeutralAmount);
        }
    }
    V_GUARD_END("SerializeAsXML")
}

namespace {

// "S<index>" as "S%d" writes it, for the thousands of steps a state saves.
void NumberedStepKey(char (&key)[16], int index)
{
    // Room for the ten digits a 32-bit unsigned can have; with the "S" and the end mark the key
    // stays within its 16 characters.
    char digits[12];
    int count = 0;
    unsigned value = static_cast<unsigned>(index);
    // The digits come out last first and are turned round below: 37 gives '7', '3' and then "S37".
    // Testing at the end lets index 0 give one digit, "S0". The index must not be negative, since
    // it is converted to unsigned.
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    int length = 0;
    key[length++] = 'S';
    while (count > 0)
        key[length++] = digits[--count];
    key[length] = '\0';
}

} // namespace

void Track::SerializeSteps(VXMLFile& file, float version)
{
    char key[16];
    if (file.IsSaving()) {
        // Saves from the whole array, so steps behind a shortened row are kept in the document.
        const int count = GetNumberOfAllocatedSteps();
        for (int i = 0; i < count; ++i) {
            Step* step = Steps()->ObjectAtIndex(i);
            // A step that is off gets no element. Loading resets each step whose element is
            // missing, so nothing else has to mark it.
            if (step == nullptr || !step->IsStepOn())
                continue;
            NumberedStepKey(key, i);
            file.WriteObject(key, step);
        }
        return;
    }
    if (!file.IsLoading())
        return;

    if (Steps() == nullptr) {
        m_steps.Allocate();
        PublishSteps();
    }

    // Other versions may hold the whole array as one child.
    if (std::fabs(version - kStepChildrenVersion) >= ModelDocument::kDefaultTolerance &&
        file.ReadObject("Steps", Steps())) {
        // The row never holds more than the model's steps.
        while (Steps()->Count() > Defines::kMaxStepsPerPattern)
            Steps()->RemoveObjectAtIndex(Steps()->Count() - 1);
        // Reached only when a "Steps" child was read. Documents with numbered children, as the
        // saving branch writes them, go on below.
        return;
    }

    // Only adds what is missing: 16 allocated steps and a length of 32 make 16 more. A longer
    // array is not cut.
    if (GetNumberOfAllocatedSteps() < m_liNumberOfSteps)
        AllocateSteps(*Steps(), m_liNumberOfSteps - GetNumberOfAllocatedSteps(), nullptr);
    // "S<n>" for each step, found in one pass over the children. Every step of
    // the array is read, not only the used ones: the writer keeps steps past a
    // shortened row, and none may survive from whatever was loaded before.
    const int count = std::min<int>(GetNumberOfAllocatedSteps(), Defines::kMaxStepsPerPattern);
    // Two views of the same steps: the reader takes VObject pointers, and the reset afterwards
    // needs Step pointers. Only the first count entries are filled, so nothing may read beyond
    // them.
    Step* steps[Defines::kMaxStepsPerPattern];
    VObject* objects[Defines::kMaxStepsPerPattern];
    bool read[Defines::kMaxStepsPerPattern];
    for (int i = 0; i < count; ++i)
        objects[i] = steps[i] = GetMutablePointerToStep(static_cast<unsigned>(i));
    file.ReadNumberedObjects("S", objects, read, count);
    for (int i = 0; i < count; ++i) {
        // read tells which children were found; the others are reset so that a step of the earlier
        // content does not stay in the loaded row.
        if (steps[i] != nullptr && !read[i])
            steps[i]->ResetState(false);
    }
}
