#include "model/AutomationManager.h"

#include "model/AudioThreadLog.h"

#include "VFoundation/VMethodGuard.h"

#include <algorithm>

AutomationManager::AutomationManager(IAutomationDelegate* delegate) : m_pDelegate(delegate)
{
    // A whole block's events fit without growing on the audio thread.
    m_events.reserve(kMaxInternalMessages);
}

AutomationManager::~AutomationManager() = default;

bool AutomationManager::CompareVstEvents(const VstMidiEvent& a, const VstMidiEvent& b)
{
    return a.deltaFrames < b.deltaFrames;
}

void AutomationManager::ProcessEvent(const VstMidiEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr)
        return;
    if (m_uiCount >= kMaxInternalMessages - 1) {
        AudioThreadLog::Add(AudioThreadLog::e_midiEventSpacing, "ProcessEvent");
        return;
    }
    ++m_uiCount;
    // Inserted behind the events of the same frame: the list stays sorted and
    // events of one frame keep the order in which they arrived.
    const auto at = std::upper_bound(m_events.begin(), m_events.end(), *event, CompareVstEvents);
    m_events.insert(at, *event);
    V_GUARD_END("ProcessEvent")
}

unsigned AutomationManager::ComputeBlockEnd(unsigned start, unsigned end) const
{
    const int32_t signedStart = static_cast<int32_t>(start);
    const int32_t signedEnd = static_cast<int32_t>(end);
    for (const VstMidiEvent& event : m_events) {
        if (event.deltaFrames <= signedStart)
            continue;
        return event.deltaFrames < signedEnd ? static_cast<unsigned>(event.deltaFrames) : end;
    }
    return end;
}

void AutomationManager::Process(unsigned start, unsigned end)
{
    V_GUARD_BEGIN
    if (m_events.empty() || m_uiCount == 0)
        return;

    const int32_t signedStart = static_cast<int32_t>(start);
    const int32_t signedEnd = static_cast<int32_t>(end);
    size_t delivered = 0;
    while (delivered < m_events.size() && m_events[delivered].deltaFrames == signedStart) {
        ProcessEvent(m_events[delivered]);
        ++delivered;
    }

    if (delivered == m_events.size()) {
        ClearAllEvents();
        return;
    }

    // What is left must lie at or after the end of this sub-block; an event
    // behind it can no longer be placed, and neither can anything after it.
    for (size_t i = delivered; i < m_events.size(); ++i) {
        if (m_events[i].deltaFrames < signedEnd) {
            AudioThreadLog::Add(AudioThreadLog::e_sceneChangeBadDelta, "Process",
                                static_cast<int>(m_events[i].deltaFrames), static_cast<int>(start),
                                static_cast<int>(end));
            m_events.clear();
            return;
        }
    }
    m_events.erase(m_events.begin(), m_events.begin() + static_cast<std::ptrdiff_t>(delivered));
    V_GUARD_END("Process")
}

void AutomationManager::ProcessEvent(const VstMidiEvent& event)
{
    V_GUARD_BEGIN
    if (m_pDelegate != nullptr)
        m_pDelegate->HandleMIDIEventImmediate(event);
    V_GUARD_END("ProcessEvent")
}

void AutomationManager::ClearAllEvents()
{
    m_events.clear();
    m_uiCount = 0;
}
