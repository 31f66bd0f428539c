#pragma once
// Keeps the MIDI events of the current audio block that act at their own
// frame and cuts the block into sub-blocks at those frames, so that each event
// is handed back at the first frame of a sub-block. Audio thread only: room
// for a whole block's events is reserved up front, so adding, cutting and
// delivering never allocate.

#include "model/Defines.h"
#include "model/IAutomationDelegate.h"

#include "vst2/Vst2.h"

#include <vector>

class AutomationManager
{
public:
    // Room reserved for this many events; one less is accepted per block.
    static constexpr unsigned kMaxInternalMessages = Defines::kMaxInternalMessages;

    explicit AutomationManager(IAutomationDelegate* delegate);
    virtual ~AutomationManager();

    AutomationManager(const AutomationManager&) = delete;
    AutomationManager& operator=(const AutomationManager&) = delete;

    // Ordering of the list: fewer delta frames first (signed).
    static bool CompareVstEvents(const VstMidiEvent& a, const VstMidiEvent& b);

    // Adds a copy of the event to the block's list; beyond 1023 events per
    // block the event is dropped with a warning.
    void ProcessEvent(const VstMidiEvent* event);
    // The end of the sub-block that begins at start within [start, end): the
    // first event frame after start when it lies below end, else end.
    unsigned ComputeBlockEnd(unsigned start, unsigned end) const;
    // Hands back the events due at start; the rest must lie at or after end,
    // otherwise they are dropped with an error line.
    void Process(unsigned start, unsigned end);
    // Hands one event to the delegate.
    void ProcessEvent(const VstMidiEvent& event);
    // Empties the list; called at the end of every audio block.
    void ClearAllEvents();

    // Events waiting in the list, and events accepted since the last clear.
    unsigned GetNumberOfPendingEvents() const { return static_cast<unsigned>(m_events.size()); }
    unsigned GetEventCount() const { return m_uiCount; }

private:
    IAutomationDelegate* m_pDelegate;
    std::vector<VstMidiEvent> m_events;
    unsigned m_uiCount = 0;
};
