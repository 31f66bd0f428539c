/*
 * Turns a step count and a resolution into musical time, moves and rotates steps, and reads and
 * writes the pattern, leaving the steps themselves to the single Track member. The pattern keeps
 * its own step count beside the track's, so code that changes the length has to consider both.
 * Resolution and sync mode are plain numbers that index the tables below, which serve the time
 * methods and the document form alike. A move of selected steps goes from ShiftEditorSelectedSteps
 * through GetActualHorizontalShift, which limits it, to DoCopySteps for each step. Loading needs
 * the length before the track, because the row is prepared to that length first.
 */
#include "model/StepPattern.h"

#include "model/Defines.h"
#include "model/ModelDocumentSupport.h"

#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"

#include <cstdio>
#include <cstring>

V_DEFINE_CLASS(StepPattern, SelfSerializableObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(StepPattern)

namespace {

// One row per resolution. A triplet row (T) has 1.5 times the stepsPer16th of the straight row
// before it, for example 0.5 for 1/8 and 0.75 for 1/8T.
struct SResolution
{
    const char* name;
    double stepsPer16th;
    // -1 where a step is longer than a beat, so callers must not divide by it unchecked.
    int stepsPerBeat;
    int stepsPerCycle;
};

// The position in the table is the EPatternResolution value, and GetResolutionForName casts the
// index straight back, so rows and enum have to stay in the same order.
const SResolution kResolutions[StepPattern::kNumberOfResolutions] = {
    {"1", 0.0625, -1, -1},  {"1T", 0.09375, -1, -1}, {"1/2", 0.125, -1, 2}, {"1/2T", 0.1875, -1, 2},
    {"1/4", 0.25, 1, 4},    {"1/4T", 0.375, 1, 4},   {"1/8", 0.5, 2, 8},    {"1/8T", 0.75, 3, 8},
    {"1/16", 1.0, 4, 16},   {"1/16T", 1.5, 6, 16},   {"1/32", 2.0, 8, 32},  {"1/32T", 3.0, 12, 32},
    {"1/64", 4.0, 16, 64},  {"1/64T", 6.0, 24, 64}};
// What an unknown resolution measures as.
const SResolution kUnknownResolution = {"1/16", 1.0, 4, 4};

// Indexed by EPatternSyncMode, as is the older list below, where nullptr marks a mode that has no
// older name.
const char* const kSyncModeNames[StepPattern::kNumberOfSyncModes] = {"Slave", "Slave restart", "Gate",
                                                                      "Gate restart"};
// The names older documents use for the same modes.
const char* const kOlderSyncModeNames[StepPattern::kNumberOfSyncModes] = {"Sync", "Trigger", nullptr, "Shot"};
// Also an older name of mode 0, so a mode out of range that is saved under this name loads as
// e_syncSlave.
const char* const kUnknownSyncModeName = "Sync";

const SResolution& ResolutionOf(int resolution)
{
    // SetResolution stores any number unchecked; this test keeps such a value from reading outside
    // the table.
    if (resolution < 0 || resolution >= StepPattern::kNumberOfResolutions)
        return kUnknownResolution;
    return kResolutions[resolution];
}

constexpr float kPatternDocumentVersion = 2.0f;

bool EndsWith(const char* text, size_t length, const char* suffix)
{
    // The length must be that of the text itself. It is compared first, since a suffix longer than
    // the text would make the pointer start before the text.
    const size_t suffixLength = std::strlen(suffix);
    return length >= suffixLength && std::strcmp(text + length - suffixLength, suffix) == 0;
}

} // namespace

StepPattern::StepPattern() : SelfSerializableObject(TheClass())
{
    // The member initialisers have run by now, so the index is 0 and the name becomes "Pattern 1"
    // until Initialize gives the real index.
    SetNameOfPatternToDefault();
}

StepPattern::~StepPattern() = default;

// ---------------------------------------------------------------------------
// Access

void StepPattern::SetNameOfPattern(const FixedString& name)
{
    m_name = name;
}

// The name is built from m_liIndex, so the index has to be set before this is called.
void StepPattern::SetNameOfPatternToDefault()
{
    char name[FixedString::kBufferSize];
    std::snprintf(name, sizeof name, "Pattern %u", m_liIndex + 1);
    m_name = name;
}

const Track* StepPattern::GetTrack(unsigned) const
{
    return &m_track;
}

Track* StepPattern::GetMutableTrack(unsigned)
{
    return &m_track;
}

// ---------------------------------------------------------------------------
// Time

double StepPattern::GetPatternResolutionFloatingPoint() const
{
    return ResolutionOf(m_liResolution).stepsPer16th;
}

int StepPattern::GetPatternResolutionInStepBeats() const
{
    return ResolutionOf(m_liResolution).stepsPerBeat;
}

int StepPattern::GetPatternResolutionInStepCycles() const
{
    return ResolutionOf(m_liResolution).stepsPerCycle;
}

// Steps divided by steps per sixteenth: 32 steps last 32 sixteenths at 1/16, 64 at 1/8 and about
// 21.3 at 1/16T. The divisor is never zero, because the table and its fallback hold only positive
// values.
double StepPattern::GetPatternLengthIn16ths() const
{
    return static_cast<double>(m_liPatternSteps) / GetPatternResolutionFloatingPoint();
}

double StepPattern::GetPatternLengthInQN() const
{
    // Four sixteenths make a quarter note, so 32 sixteenths give 8.
    return GetPatternLengthIn16ths() * 0.25;
}

// ---------------------------------------------------------------------------
// Names of the enumerations

const char* StepPattern::GetNameOfResolution(EPatternResolution resolution)
{
    return ResolutionOf(resolution).name;
}

StepPattern::EPatternResolution StepPattern::GetResolutionForName(const VString& name)
{
    for (int i = 0; i < kNumberOfResolutions; ++i)
        if (name == kResolutions[i].name)
            return static_cast<EPatternResolution>(i);
    return e_resolution16;
}

const char* StepPattern::GetNameOfSyncMode(EPatternSyncMode mode)
{
    // SetSyncMode does not check its argument, so a stored mode can lie outside the table.
    if (mode < 0 || mode >= kNumberOfSyncModes)
        return kUnknownSyncModeName;
    return kSyncModeNames[mode];
}

StepPattern::EPatternSyncMode StepPattern::GetSyncModeForName(const VString& name)
{
    // The null test has to come before the comparison, because Gate has no older name to compare
    // with.
    for (int i = 0; i < kNumberOfSyncModes; ++i)
        if (name == kSyncModeNames[i] || (kOlderSyncModeNames[i] != nullptr && name == kOlderSyncModeNames[i]))
            return static_cast<EPatternSyncMode>(i);
    return e_syncSlave;
}

// ---------------------------------------------------------------------------
// Length and steps

void StepPattern::SetNumberOfSteps(int count, bool alsoTrack)
{
    // Without alsoTrack only the pattern's count changes and the track keeps its own.
    if (alsoTrack)
        m_track.SetNumberOfSteps(static_cast<unsigned>(count));
    m_liPatternSteps = count;
}

void StepPattern::AllocateSteps(unsigned count, MemoryManager* manager)
{
    V_GUARD_BEGIN
    m_track.AllocateSteps(count, manager);
    // Stored after the track call, so an exception thrown there leaves the old length in place.
    m_liPatternSteps = static_cast<int32_t>(count);
    V_GUARD_END("AllocateSteps")
}

bool StepPattern::IsEmpty(bool checkGraphs) const
{
    return m_track.IsEmpty(checkGraphs);
}

bool StepPattern::IsDefaulted() const
{
    // The lock is not part of the test: a locked pattern with default content still counts as
    // defaulted.
    if (!IsEmpty(true) || m_liPatternSteps != kDefaultPatternSteps || m_liSyncMode != e_syncSlave ||
        m_liResolution != e_resolution16 || m_bMonoMode)
        return false;
    // The name has to fit this pattern's own index. "Pattern 3" is the default at index 2 but
    // counts as a change at index 4.
    char name[FixedString::kBufferSize];
    std::snprintf(name, sizeof name, "Pattern %u", m_liIndex + 1);
    return m_name == name;
}

// ---------------------------------------------------------------------------
// Set-up

void StepPattern::Initialize()
{
    // Owner and index are kept, so the default name still carries the pattern's own number. The
    // track is unlocked before it is reset.
    V_GUARD_BEGIN
    m_liSyncMode = e_syncSlave;
    m_liResolution = e_resolution16;
    SetNumberOfSteps(kDefaultPatternSteps, true);
    SetNameOfPatternToDefault();
    m_track.UnLock();
    m_track.ResetState(false);
    V_GUARD_END("Initialize")
}

void StepPattern::Initialize(Engine* owner, unsigned index)
{
    // The index is stored first because the default name is derived from it.
    V_GUARD_BEGIN
    m_liIndex = index;
    m_pOwner = owner;
    m_liSyncMode = e_syncSlave;
    m_liResolution = e_resolution16;
    SetNameOfPatternToDefault();
    m_liPatternSteps = kDefaultPatternSteps;
    // A load resets every pattern its document leaves out: a row already of
    // the default length is reset in place rather than made again.
    if (m_track.GetNumberOfAllocatedSteps() != kDefaultPatternSteps)
        m_track.AllocateSteps(static_cast<unsigned>(kDefaultPatternSteps), nullptr);
    else
        m_track.SetNumberOfSteps(static_cast<unsigned>(kDefaultPatternSteps));
    m_track.InitializeSteps();
    V_GUARD_END("Initialize")
}

// ---------------------------------------------------------------------------
// Edits passed to the track

void StepPattern::TurnOffAllSteps()
{
    if (!IsObjectLocked())
        m_track.TurnOffAllSteps();
}

void StepPattern::RevertGraphsToDefault()
{
    if (!IsObjectLocked())
        m_track.RevertGraphsToDefault();
}

void StepPattern::OffsetEditorSelectedStepGraphsBy(float delta, Step::EStepGraphItems item)
{
    if (!IsObjectLocked())
        m_track.OffsetEditorSelectedStepGraphsBy(delta, item);
}

void StepPattern::DeleteAllNonEditorSelectedSteps()
{
    if (!IsObjectLocked())
        m_track.DeleteAllNonEditorSelectedSteps();
}

void StepPattern::DeleteAllEditorSelectedSteps()
{
    if (!IsObjectLocked())
        m_track.DeleteAllEditorSelectedSteps();
}

void StepPattern::Div2Graphs(unsigned, Step::EStepGraphItems item)
{
    m_track.Div2Graphs(item);
}

void StepPattern::X2Graphs(unsigned, Step::EStepGraphItems item)
{
    m_track.X2Graphs(item);
}

// ---------------------------------------------------------------------------
// Selection

bool StepPattern::ClearEditorSelections()
{
    return m_track.ClearEditorSelections();
}

void StepPattern::SelectAllStepsOnTrack(int)
{
    ClearEditorSelections();
    m_track.SelectAllSteps();
}

void StepPattern::SetStepSelectionState(unsigned step, unsigned, bool select)
{
    m_track.SetStepSelectionState(step, select);
}

bool StepPattern::AreStepsSelectedInTheEditor() const
{
    return m_track.AreStepsSelectedInTheEditor();
}

// ---------------------------------------------------------------------------
// Moves

int StepPattern::GetActualHorizontalShift(int columns) const
{
    // Returns how far the selection can really move, so that it stays inside the pattern. The
    // search for selected steps covers the allocated row, which can be longer than the pattern.
    if (m_track.IsObjectLocked() || !m_track.AreStepsSelectedInTheEditor())
        return 0;
    const int count = m_track.GetNumberOfAllocatedSteps();
    if (columns > 0) {
        // To the right, the last selected step sets the limit. With 32 steps and step 30 selected,
        // a request for 4 columns gives 31 - 30 = 1.
        int last = -1;
        for (int i = count - 1; i >= 0 && last < 0; --i)
            if (m_track.GetStep(i)->IsSelectedInEditor())
                last = i;
        if (last < 0)
            return 0;
        // 64-bit sums: a huge request must not wrap around.
        const int64_t limit = static_cast<int64_t>(m_liPatternSteps) - 1 - last;
        const int64_t shift = static_cast<int64_t>(last) + columns < static_cast<int64_t>(m_liPatternSteps) - 1
                                  ? columns
                                  : limit;
        // The limit is negative when the last selected step lies beyond the pattern's end; nothing
        // moves then.
        return shift < 0 ? 0 : static_cast<int>(shift);
    }
    // To the left, the first selected step sets the limit: with step 2 selected, a request for -5
    // gives -2.
    int first = -1;
    for (int i = 0; i < count && first < 0; ++i)
        if (m_track.GetStep(i)->IsSelectedInEditor())
            first = i;
    if (first < 0 || first >= m_liPatternSteps)
        return 0;
    return columns > -first ? columns : -first;
}

int StepPattern::GetActualVerticalShift(int)
{
    // The single track leaves no other row to move to.
    return 0;
}

// Moves or copies one step, replacing whatever the target held. The selection goes along to the
// target in both cases, so a repeated shift acts on the new steps and not on the originals.
void StepPattern::DoCopySteps(Step* source, Step* target, bool keepSource)
{
    if (source == nullptr || target == nullptr || source == target)
        return;
    // A selected step that is off stays where it is and keeps its selection.
    if (!source->IsSelectedInEditor() || !source->IsStepOn())
        return;
    *target = *source;
    if (!keepSource) {
        source->RevertGraphsToDefault();
        source->SetStepOff();
    }
    source->SetSelectedInEditor(false);
    target->SetSelectedInEditor(true);
    target->SetStepOn();
}

void StepPattern::ShiftEditorSelectedSteps(int columns, int rows, bool copy)
{
    V_GUARD_BEGIN
    if ((columns == 0 && rows == 0) || IsObjectLocked())
        return;
    // GetActualVerticalShift gives 0 for any number of rows, so a request for rows alone ends at
    // the next test.
    const int shift = GetActualHorizontalShift(columns);
    if (shift == 0 && GetActualVerticalShift(rows) == 0)
        return;
    if (shift == 0 || m_track.IsObjectLocked() || !m_track.AreStepsSelectedInTheEditor())
        return;
    const int count = m_track.GetNumberOfAllocatedSteps();
    // Walking against the move keeps a moved step from being moved again.
    if (shift > 0) {
        // With steps 3 and 4 selected and a shift of 1, 4 goes to 5 before 3 goes to 4. In the
        // other order step 3 would overwrite step 4 and then be carried on to 5.
        for (int i = count - 1; i >= 0; --i)
            DoCopySteps(m_track.GetMutablePointerToStep(static_cast<unsigned>(i)),
                        m_track.GetMutablePointerToStep(static_cast<unsigned>(i + shift)), copy);
    } else {
        for (int i = 0; i < count; ++i) {
            const int target = i + shift;
            // Must come before the cast to unsigned, which would turn a negative target into a
            // huge index. Only unselected steps get here, as the shift is limited by the first
            // selected one.
            if (target < 0)
                continue;
            DoCopySteps(m_track.GetMutablePointerToStep(static_cast<unsigned>(i)),
                        m_track.GetMutablePointerToStep(static_cast<unsigned>(target)), copy);
        }
    }
    V_GUARD_END("ShiftEditorSelectedSteps")
}

// Rotates through m_scratchStep, which saves the step that would be overwritten first. Forward,
// the row A B C D becomes D A B C; backward it becomes B C D A. With selectedOnly, only selected
// steps travel, each replacing what stood in the next place.
void StepPattern::NudgeTrack(bool forward, unsigned, bool selectedOnly)
{
    const int n = m_track.GetNumberOfSteps();
    if (n < 1)
        return;
    const int first = forward ? n - 1 : 0;
    const int last = forward ? 0 : n - 1;
    const int direction = forward ? -1 : 1;

    m_scratchStep = *m_track.GetStep(first);
    // Decided from the saved copy, because SetStepOff below also clears the selection on the step
    // itself.
    const bool moveScratch = !selectedOnly || m_scratchStep.IsSelectedInEditor();
    if (selectedOnly && m_scratchStep.IsSelectedInEditor())
        m_track.GetMutableStep(first)->SetStepOff();

    // Each target takes the step one place further back along the move.
    for (int target = first; target != last; target += direction) {
        Step* source = m_track.GetMutableStep(target + direction);
        Step* destination = m_track.GetMutableStep(target);
        if (!selectedOnly) {
            *destination = *source;
        } else if (source->IsSelectedInEditor()) {
            *destination = *source;
            // Clears the place the step has left, including its selection. An unselected step
            // further back does not fill it.
            source->SetStepOff();
        }
    }
    // The saved step comes in at the other end. With a single step the loop does not run and the
    // step is put back where it was.
    if (moveScratch)
        *m_track.GetMutableStep(last) = m_scratchStep;
}

void StepPattern::NudgePattern(bool forward)
{
    NudgeTrack(forward, 0, false);
}

void StepPattern::NudgeSelected(bool forward)
{
    NudgeTrack(forward, 0, true);
}

// ---------------------------------------------------------------------------
// Names of copies

void StepPattern::AppendCopyFlagToName()
{
    // Room for a full name and any suffix; the fixed string cuts the result to 63.
    char name[FixedString::kBufferSize + 32];
    // The stored name is copied out and edited in the larger buffer, so a suffix can be added or
    // replaced before the result is stored again.
    char current[FixedString::kBufferSize];
    m_name.CopyTo(current);
    std::snprintf(name, sizeof name, "%s", current);
    const size_t length = std::strlen(name);
    char suffix[32];

    if (std::strstr(name, " (Copy") == nullptr) {
        std::snprintf(name + length, sizeof name - length, " (Copy)");
    } else if (EndsWith(name, length, " (Copy)")) {
        // Writes over the old suffix, starting at its leading space: "Beat (Copy)" becomes "Beat
        // (Copy 1)".
        std::snprintf(name + length - std::strlen(" (Copy)"), sizeof name - (length - std::strlen(" (Copy)")),
                      " (Copy 1)");
    } else {
        bool found = false;
        // Finds the number by trying each suffix in turn. The opening bracket is part of the
        // comparison, so "Beat (Copy 11)" matches 11 and not 1, and becomes "Beat (Copy 12)".
        for (int n = 1; n <= 100 && !found; ++n) {
            std::snprintf(suffix, sizeof suffix, " (Copy %d)", n);
            if (EndsWith(name, length, suffix)) {
                const size_t stem = length - std::strlen(suffix);
                std::snprintf(name + stem, sizeof name - stem, " (Copy %d)", n + 1);
                found = true;
            }
        }
        // Reached when the mark is not at the end or its number is above 100: "Beat (Copy) B"
        // becomes "Beat (Copy) B (Copy 101)".
        if (!found)
            std::snprintf(name + length, sizeof name - length, " (Copy %d)", 101);
    }
    m_name = name;
}

// ---------------------------------------------------------------------------
// Copy, swap, reset

void StepPattern::CopyStateFrom(const StepPattern& other)
{
    // Takes the same settings as CopyFrom; the two differ only in the track method they call.
    V_GUARD_BEGIN
    m_liPatternSteps = other.m_liPatternSteps;
    m_liResolution = other.m_liResolution;
    m_liSyncMode = other.m_liSyncMode;
    m_bMonoMode = other.m_bMonoMode;
    m_name = other.m_name;
    m_track.CopyStateFrom(other.m_track);
    V_GUARD_END("CopyStateFrom")
}

// The name is copied but the index is not, so a default "Pattern 3" copied to another index no
// longer counts as defaulted there.
void StepPattern::CopyFrom(const StepPattern& other, bool flag)
{
    V_GUARD_BEGIN
    m_liPatternSteps = other.m_liPatternSteps;
    m_liResolution = other.m_liResolution;
    m_liSyncMode = other.m_liSyncMode;
    m_bMonoMode = other.m_bMonoMode;
    m_name = other.m_name;
    m_track.CopyFrom(other.m_track, flag);
    V_GUARD_END("CopyFrom")
}

// m_scratchStep is left out because NudgeTrack fills it before each use and nothing else reads it.
void StepPattern::SwapWith(StepPattern& other, bool flag)
{
    V_GUARD_BEGIN
    SwapVariables(m_liPatternSteps, other.m_liPatternSteps);
    SwapVariables(m_liResolution, other.m_liResolution);
    SwapVariables(m_liSyncMode, other.m_liSyncMode);
    m_name.Swap(other.m_name);
    SwapVariables(m_bMonoMode, other.m_bMonoMode);
    m_track.SwapWith(other.m_track, flag);
    V_GUARD_END("SwapWith")
}

void StepPattern::ResetState(bool)
{
    Initialize();
}

// ---------------------------------------------------------------------------
// Document form

void StepPattern::SerializeAsXML(VXMLFile& file)
{
    V_GUARD_BEGIN
    const bool saving = file.IsSaving();
    const bool loading = file.IsLoading();
    if (saving)
        file.WriteAttribute("Ver", kPatternDocumentVersion);
    SerializeLockState(file);
    file.SerializeObject("PatternName", m_name);
    if (loading) {
        // Read into a plain int and stored only when ReadLimited reports success; otherwise the
        // pattern keeps the length it had.
        int steps = m_liPatternSteps;
        if (ModelDocument::ReadLimited(file, "PatternSteps", steps, 1, Defines::kMaxStepsPerPattern))
            m_liPatternSteps = steps;
    } else {
        file.SerializeAttribute("PatternSteps", m_liPatternSteps);
    }
    file.SerializeAttribute("MonoModeActive", m_bMonoMode);

    char trackKey[16];
    std::snprintf(trackKey, sizeof trackKey, "Track%d", 0);
    if (saving) {
        // Only steps that are on are written: graph values left on steps that
        // are off would make a track that reads back empty.
        if (!m_track.IsEmpty(false))
            file.WriteObject(trackKey, m_track);
    } else if (loading) {
        // The track starts from a clean row of the pattern's length; an
        // absent track child leaves it so.
        if (m_track.GetNumberOfAllocatedSteps() < m_liPatternSteps)
            m_track.AllocateSteps(static_cast<unsigned>(m_liPatternSteps), nullptr);
        else
            m_track.InitializeSteps();
        // Has to follow the preparation of the row above, which would otherwise wipe the steps
        // just read.
        file.ReadObject(trackKey, m_track);
    }

    if (saving) {
        // Both settings are stored as names, not numbers. Loading also accepts the older names, so
        // a document with "Shot" is written back with "Gate restart".
        file.WriteAttribute("SyncMode", GetNameOfSyncMode(static_cast<EPatternSyncMode>(m_liSyncMode.load())));
        file.WriteAttribute("Resolution", GetNameOfResolution(static_cast<EPatternResolution>(m_liResolution.load())));
    } else if (loading) {
        VString text;
        if (!file.ReadAttribute("SyncMode", text))
            text = "";
        m_liSyncMode = GetSyncModeForName(text);
        // Cleared so that the sync mode's text cannot be looked up as a resolution.
        text = "";
        if (!file.ReadAttribute("Resolution", text))
            text = "";
        m_liResolution = GetResolutionForName(text);
    }
    V_GUARD_END("SerializeAsXML")
}
