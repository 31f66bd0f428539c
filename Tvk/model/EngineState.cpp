/*
 * Keeps one engine's playback state as separate values, not as one locked snapshot, so a reader
 * may combine an old field with a new one. Initialize sets the starting values, the accessors and
 * the peak meter work on the running state, and CopyFrom and SwapWith pass a state between two
 * objects field by field. The visualiser array stands apart: it has its own store and load pair
 * and is left out of reset, copy and swap. SerializeAsXML saves only some of the fields; when it
 * reads, Initialize supplies the others.
 */
#include "model/EngineState.h"

#include "model/ModelDocumentSupport.h"

#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VXMLFile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

V_DEFINE_CLASS(EngineState, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(EngineState)

namespace {

constexpr float kEngineStateDocumentVersion = 2.0f;
// Serves both as the answer for an index out of range and as the value SerializeAsXML leaves out
// when saving, so changing it also changes what a document without the key loads as.
constexpr int kDefaultPatternZR = 1;
constexpr float kDefaultPatternSP = 0.0f;
// Positions read from documents stay inside what the sequencer can index.
constexpr int kLastPatternIndex = EngineState::kNumberOfPatterns - 1;
constexpr int kLastStepIndex = 31;
constexpr int kLastSwingStepIndex = 127;
constexpr int kMaxVelocity = 127;

// For the state's fields T is the VRelaxed wrapper itself, which therefore has to be copyable. The
// std::atomic levels are not copyable and go through SwapLevel.
template <class T>
void SwapValues(T& a, T& b)
{
    const T temporary = a;
    a = b;
    b = temporary;
}

void SwapLevel(std::atomic<float>& a, std::atomic<float>& b)
{
    a.store(b.exchange(a.load(std::memory_order_relaxed), std::memory_order_relaxed), std::memory_order_relaxed);
}

} // namespace

EngineState::EngineState() : VObject(TheClass())
{
    // Initialize does not touch this array, so the value-initialisation by the trailing
    // parentheses is what gives it its first contents.
    m_pVisualizerParameters = new VFoundation::VRelaxed<float>[kNumberOfVisualizerParameters]();
    Initialize();
}

EngineState::~EngineState()
{
    // Each state frees its own array: neither CopyFrom nor SwapWith touches the pointer, and copy
    // construction and assignment are deleted.
    delete[] m_pVisualizerParameters;
}

int EngineState::GetPatternZR(unsigned pattern) const
{
    // The unsigned index makes one comparison enough: -1 passed by a caller turns into a huge
    // value and gets the default, just as 24 does.
    return pattern < static_cast<unsigned>(kNumberOfPatterns) ? m_patternZR[pattern].load() : kDefaultPatternZR;
}

void EngineState::SetPatternZR(unsigned pattern, int value)
{
    if (pattern < static_cast<unsigned>(kNumberOfPatterns))
        m_patternZR[pattern] = value;
}

float EngineState::GetPatternSP(unsigned pattern) const
{
    return pattern < static_cast<unsigned>(kNumberOfPatterns) ? m_patternSP[pattern].load() : kDefaultPatternSP;
}

void EngineState::SetPatternSP(unsigned pattern, float value)
{
    if (pattern < static_cast<unsigned>(kNumberOfPatterns))
        m_patternSP[pattern] = value;
}

// Peaks are absolute values, so with a at -0.8 and c at 0.5 the left candidate is 0.8; it replaces
// a stored 0.6 but not a stored 0.9. A NaN candidate fails the comparison and is never stored.
void EngineState::UpdateLevels(float a, float b, float c, float d)
{
    // Only the audio thread raises the peaks, so a load and a store suffice.
    const float left = std::max(std::fabs(a), std::fabs(c));
    const float right = std::max(std::fabs(b), std::fabs(d));
    if (left > m_fLevelLeft.load(std::memory_order_relaxed))
        m_fLevelLeft.store(left, std::memory_order_relaxed);
    if (right > m_fLevelRight.load(std::memory_order_relaxed))
        m_fLevelRight.store(right, std::memory_order_relaxed);
}

void EngineState::ClearLevels()
{
    m_fLevelLeft.store(0.0f, std::memory_order_relaxed);
    m_fLevelRight.store(0.0f, std::memory_order_relaxed);
}

// Reading does not reset the peak; it stays until ClearLevels, Initialize or a copy or swap
// replaces it.
float EngineState::GetLevel(int channel) const
{
    return (channel == 0 ? m_fLevelLeft : m_fLevelRight).load(std::memory_order_relaxed);
}

// A non-null pointer must lead to at least 55 floats, because the count is fixed and not passed
// in.
void EngineState::StoreVisualizerParameters(const float* values)
{
    if (values != nullptr)
        VFoundation::StoreRelaxed(m_pVisualizerParameters, values, kNumberOfVisualizerParameters);
}

void EngineState::GetVisualizerParameters(float* values) const
{
    if (values != nullptr)
        VFoundation::LoadRelaxed(values, m_pVisualizerParameters, kNumberOfVisualizerParameters);
}

// A new field needs a line here and in CopyFrom and SwapWith as well, because all three list the
// fields by hand.
void EngineState::Initialize()
{
    m_bNeedsResync = false;
    // NeedsPhaseResync compares with exactly this value, so storing it withdraws a pending
    // request.
    m_dPhaseResync = kNoPhaseResync;
    m_bGateEnabled = false;
    m_dProcessOffset = 0.0;
    m_dLastPlayPosition = 0.0;
    m_liLastNumberOf16ths = -1;
    m_liIndexOfRecordingStep = 0;
    m_dPatternTriggerPPQPos = 0.0;
    m_liNoteRepeatBase = 1;
    ClearLevels();
    m_bPatternPower = true;
    m_liCurrentPattern = 0;
    m_liCurrentStep = 0;
    m_liCurrentSwingStep = 0;
    m_bFullLevelEnabled = false;
    m_liFullLevelVelocity = 127;
    m_bNoteEraseEnabled = false;
    m_bNoteRepeatEnabled = false;
    for (int p = 0; p < kNumberOfPatterns; ++p) {
        m_patternZR[p] = kDefaultPatternZR;
        m_patternSP[p] = kDefaultPatternSP;
    }
}

void EngineState::CopyFrom(const EngineState& other)
{
    if (&other == this)
        return;
    m_bNeedsResync = other.m_bNeedsResync;
    m_dPhaseResync = other.m_dPhaseResync;
    m_bGateEnabled = other.m_bGateEnabled;
    m_dProcessOffset = other.m_dProcessOffset;
    m_dLastPlayPosition = other.m_dLastPlayPosition;
    m_liLastNumberOf16ths = other.m_liLastNumberOf16ths;
    m_liIndexOfRecordingStep = other.m_liIndexOfRecordingStep;
    m_dPatternTriggerPPQPos = other.m_dPatternTriggerPPQPos;
    m_liNoteRepeatBase = other.m_liNoteRepeatBase;
    // The atomics have no copy assignment from one another, hence the explicit load and store; the
    // order between the two channels is not fixed for other threads.
    m_fLevelLeft.store(other.m_fLevelLeft.load(std::memory_order_relaxed), std::memory_order_relaxed);
    m_fLevelRight.store(other.m_fLevelRight.load(std::memory_order_relaxed), std::memory_order_relaxed);
    m_bPatternPower = other.m_bPatternPower;
    m_liCurrentPattern = other.m_liCurrentPattern;
    m_liCurrentStep = other.m_liCurrentStep;
    m_liCurrentSwingStep = other.m_liCurrentSwingStep;
    m_bFullLevelEnabled = other.m_bFullLevelEnabled;
    m_liFullLevelVelocity = other.m_liFullLevelVelocity;
    m_bNoteEraseEnabled = other.m_bNoteEraseEnabled;
    m_bNoteRepeatEnabled = other.m_bNoteRepeatEnabled;
    for (int p = 0; p < kNumberOfPatterns; ++p) {
        m_patternZR[p] = other.m_patternZR[p];
        m_patternSP[p] = other.m_patternSP[p];
    }
}

// Neither object is locked, so another thread reading during the swap can see some fields
// exchanged and others not yet.
void EngineState::SwapWith(EngineState& other)
{
    if (&other == this)
        return;
    SwapValues(m_bNeedsResync, other.m_bNeedsResync);
    SwapValues(m_dPhaseResync, other.m_dPhaseResync);
    SwapValues(m_bGateEnabled, other.m_bGateEnabled);
    SwapValues(m_dProcessOffset, other.m_dProcessOffset);
    SwapValues(m_dLastPlayPosition, other.m_dLastPlayPosition);
    SwapValues(m_liLastNumberOf16ths, other.m_liLastNumberOf16ths);
    SwapValues(m_liIndexOfRecordingStep, other.m_liIndexOfRecordingStep);
    SwapValues(m_dPatternTriggerPPQPos, other.m_dPatternTriggerPPQPos);
    SwapValues(m_liNoteRepeatBase, other.m_liNoteRepeatBase);
    SwapLevel(m_fLevelLeft, other.m_fLevelLeft);
    SwapLevel(m_fLevelRight, other.m_fLevelRight);
    SwapValues(m_bPatternPower, other.m_bPatternPower);
    SwapValues(m_liCurrentPattern, other.m_liCurrentPattern);
    SwapValues(m_liCurrentStep, other.m_liCurrentStep);
    SwapValues(m_liCurrentSwingStep, other.m_liCurrentSwingStep);
    SwapValues(m_bFullLevelEnabled, other.m_bFullLevelEnabled);
    SwapValues(m_liFullLevelVelocity, other.m_liFullLevelVelocity);
    SwapValues(m_bNoteEraseEnabled, other.m_bNoteEraseEnabled);
    SwapValues(m_bNoteRepeatEnabled, other.m_bNoteRepeatEnabled);
    for (int p = 0; p < kNumberOfPatterns; ++p) {
        SwapValues(m_patternZR[p], other.m_patternZR[p]);
        SwapValues(m_patternSP[p], other.m_patternSP[p]);
    }
}

// Gate, offsets, play position, resync requests, note repeat base and levels are not written, so a
// loaded state has them at their initial values.
void EngineState::SerializeAsXML(VXMLFile& file)
{
    V_GUARD_BEGIN
    if (file.IsSaving()) {
        file.WriteAttribute("Ver", kEngineStateDocumentVersion);
        file.WriteAttribute("PatternPower", m_bPatternPower);
        file.WriteAttribute("CurrentPattern", static_cast<int>(m_liCurrentPattern));
        file.WriteAttribute("CurrentStep", static_cast<int>(m_liCurrentStep));
        file.WriteAttribute("CurrentSwingStep", static_cast<int>(m_liCurrentSwingStep));
        file.WriteAttribute("FullLevels", static_cast<int>(m_liFullLevelVelocity));
        file.WriteAttribute("FullLevelEnabled", m_bFullLevelEnabled);
        file.WriteAttribute("NoteEraseEnabled", m_bNoteEraseEnabled);
        file.WriteAttribute("NoteRepeatEnabled", m_bNoteRepeatEnabled);
        char key[16];
        for (int p = 0; p < kNumberOfPatterns; ++p) {
            // Only values that differ from the default are written. This works because the read
            // loop stores the default for each pattern before it can be replaced, so the two
            // defaults must stay the same.
            if (m_patternZR[p] != kDefaultPatternZR) {
                std::snprintf(key, sizeof key, "P%dZR", p);
                file.WriteAttribute(key, static_cast<int>(m_patternZR[p]));
            }
            // A magnitude below the tolerance is treated as 0 and not written, so it comes back as
            // exactly 0. The test relies on the default being 0.
            if (std::fabs(m_patternSP[p]) >= ModelDocument::kDefaultTolerance) {
                std::snprintf(key, sizeof key, "P%dSP", p);
                file.WriteAttribute(key, m_patternSP[p]);
            }
        }
    } else if (file.IsLoading()) {
        // Must come before the reads, or it would wipe out what they bring in.
        Initialize();
        file.ReadAttribute("PatternPower", m_bPatternPower);
        // ReadLimited works on a plain int, so each position goes through this variable. It is
        // preloaded with the field's current value, and the field is assigned only when the read
        // reports success.
        int value = 0;
        // Positions index the engine's patterns and steps on the audio thread.
        value = m_liCurrentPattern;
        if (ModelDocument::ReadLimited(file, "CurrentPattern", value, 0, kLastPatternIndex))
            m_liCurrentPattern = value;
        value = m_liCurrentStep;
        if (ModelDocument::ReadLimited(file, "CurrentStep", value, 0, kLastStepIndex))
            m_liCurrentStep = value;
        value = m_liCurrentSwingStep;
        if (ModelDocument::ReadLimited(file, "CurrentSwingStep", value, 0, kLastSwingStepIndex))
            m_liCurrentSwingStep = value;
        value = m_liFullLevelVelocity;
        if (ModelDocument::ReadLimited(file, "FullLevels", value, 0, kMaxVelocity))
            m_liFullLevelVelocity = value;
        file.ReadAttribute("FullLevelEnabled", m_bFullLevelEnabled);
        file.ReadAttribute("NoteEraseEnabled", m_bNoteEraseEnabled);
        file.ReadAttribute("NoteRepeatEnabled", m_bNoteRepeatEnabled);
        // Initialize leaves these values alone, so they are cleared separately; otherwise the
        // visualiser would keep showing what was stored before the load.
        VFoundation::FillRelaxed(m_pVisualizerParameters, 0.0f, kNumberOfVisualizerParameters);
        char key[16];
        for (int p = 0; p < kNumberOfPatterns; ++p) {
            std::snprintf(key, sizeof key, "P%dZR", p);
            // Declared inside the loop so that each pattern starts from the default again and
            // cannot inherit the number read for the one before it.
            int zr = kDefaultPatternZR;
            // The limits span the whole int range, so unlike the positions above this value is not
            // narrowed.
            ModelDocument::ReadLimited(file, key, zr, INT_MIN, INT_MAX);
            m_patternZR[p] = zr;
            std::snprintf(key, sizeof key, "P%dSP", p);
            float sp = kDefaultPatternSP;
            ModelDocument::ReadFinite(file, key, sp);
            m_patternSP[p] = sp;
        }
    }
    V_GUARD_END("EngineState::SerializeAsXML")
}
