/*
 * Specialises an engine so that track 0 of each pattern serves as a graph of Velocity values, with
 * a slew per pattern beside it. The overrides let Engine do its own work first and then put the
 * graph's rules back: steps switched on, and slews kept, copied, cleared or loaded as the
 * operation demands. That order matters, since the base class works on the same patterns.
 */
#include "model/GraphEngine.h"

#include "model/ModelDocumentSupport.h"

#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VXMLFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

V_DEFINE_CLASS(GraphEngine, Engine)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(GraphEngine)

namespace {

// Compared with the absolute value, so a step at -0.5 counts as content just as 0.5 does.
constexpr float kEmptyGraphValue = 1e-6f;
constexpr int kGraphSteps = 32;

} // namespace

GraphEngine::GraphEngine(VClass* pClass) : Engine(pClass != nullptr ? pClass : TheClass())
{
    // Initialize reads the slews before anything else sets them, so they need defined values from
    // construction on.
    for (VFoundation::VRelaxed<float>& slew : m_slews)
        slew = 0.0f;
}

GraphEngine::~GraphEngine() = default;

float GraphEngine::GetSlew(unsigned pattern) const
{
    return pattern < static_cast<unsigned>(kNumberOfPatterns) ? m_slews[pattern].load() : 0.0f;
}

void GraphEngine::SetSlewAmount(unsigned pattern, float slew)
{
    if (pattern < static_cast<unsigned>(kNumberOfPatterns))
        m_slews[pattern] = slew;
}

// Whether a step is on plays no part here, since graph steps are on even when their value is 0. A
// missing track counts as empty and a missing step is skipped.
bool GraphEngine::IsPatternEmpty(int pattern) const
{
    if (pattern < 0 || pattern >= kNumberOfPatterns)
        return false;
    const StepPattern& graph = m_patterns[pattern];
    const Track* track = graph.GetTrack(0);
    if (track == nullptr)
        return true;
    const int steps = graph.GetNumberOfSteps();
    for (int i = 0; i < steps; ++i) {
        const Step* step = track->GetStep(i);
        if (step != nullptr && std::fabs(step->GetGraphStatus(Step::e_velocity)) >= kEmptyGraphValue)
            return false;
    }
    return true;
}

void GraphEngine::Initialize(unsigned index, IEffectAllocationDelegate* delegate)
{
    V_GUARD_BEGIN
    // The engine's set-up resets through the virtual ResetState, which would clear the slews.
    float slews[kNumberOfPatterns];
    VFoundation::LoadRelaxed(slews, m_slews, kNumberOfPatterns);
    Engine::Initialize(index, delegate);
    // Has to follow Engine::Initialize, whose reset has just zeroed the slews; the local array
    // carries them across.
    VFoundation::StoreRelaxed(m_slews, slews, kNumberOfPatterns);
    ClearGraphPatterns();
    V_GUARD_END("GraphEngine::Initialize")
}

void GraphEngine::CopyFrom(const Engine& other, bool flag)
{
    V_GUARD_BEGIN
    Engine::CopyFrom(other, flag);
    // A source of another engine type has no slews, so the present ones stay as they are.
    if (const GraphEngine* graph = dynamic_cast<const GraphEngine*>(&other))
        std::copy(std::begin(graph->m_slews), std::end(graph->m_slews), m_slews);
    V_GUARD_END("GraphEngine::CopyFrom")
}

void GraphEngine::ResetState(bool flag)
{
    V_GUARD_BEGIN
    Engine::ResetState(flag);
    for (VFoundation::VRelaxed<float>& slew : m_slews)
        slew = 0.0f;
    ClearGraphPatterns();
    V_GUARD_END("GraphEngine::ResetState")
}

void GraphEngine::ClearGraphPatterns()
{
    for (StepPattern& pattern : m_patterns) {
        Track* track = pattern.GetMutableTrack(0);
        if (track == nullptr)
            continue;
        for (int i = 0; i < kGraphSteps; ++i) {
            Step* step = track->GetMutablePointerToStep(static_cast<unsigned>(i));
            // The count of 32 is fixed, so the first missing step ends the work on this track.
            if (step == nullptr)
                break;
            step->SetStepOn();
            step->SetGraphStatus(Step::e_velocity, 0.0f);
        }
    }
}

// Unlike ClearGraphPatterns, this leaves the Velocity values alone, so it can run after a load
// without losing the graph.
void GraphEngine::TurnOnGraphSteps()
{
    for (StepPattern& pattern : m_patterns) {
        Track* track = pattern.GetMutableTrack(0);
        if (track == nullptr)
            continue;
        const int count = track->GetNumberOfAllocatedSteps();
        for (int i = 0; i < count; ++i) {
            Step* step = track->GetMutablePointerToStep(static_cast<unsigned>(i));
            if (step != nullptr)
                step->SetStepOn();
        }
    }
}

void GraphEngine::SerializeAsXML(VXMLFile& file)
{
    V_GUARD_BEGIN
    Engine::SerializeAsXML(file);
    char key[16];
    for (int i = 0; i < kNumberOfPatterns; ++i) {
        std::snprintf(key, sizeof key, "Slew%d", i);
        if (file.IsSaving()) {
            file.WriteAttribute(key, m_slews[i]);
        } else if (file.IsLoading()) {
            // Starts at 0 for each pattern, so a slew from before the load does not survive when
            // the read leaves the variable untouched.
            float slew = 0.0f;
            ModelDocument::ReadFinite(file, key, slew);
            m_slews[i] = slew;
        }
    }
    // Graph steps are always on, whatever a document says.
    TurnOnGraphSteps();
    V_GUARD_END("GraphEngine::SerializeAsXML")
}
