#pragma once
// A newly built step pattern travelling to the synth, which installs it in
// the slot named by the message's engine and pattern indices. With the
// keep-steps flag the live steps keep their contents and only the step
// storage and count are taken from the new pattern. With the graph flag the
// engine index names a graph engine.
//
// It carries its pattern as a hand-over object: the message port never pools
// it on an audio-thread path while it holds one, so the pattern is released
// on the editor thread only.

#include "core/Message.h"

#include "model/StepPattern.h"

#include "VFoundation/VObjectRef.h"

class PatternAllocationMessage : public Message
{
    V_DECLARE_CLASS(PatternAllocationMessage)
public:
    // Type 0, indices -1, no pattern, keep-steps flag set, a drum engine's slot.
    explicit PatternAllocationMessage(VClass* pClass = nullptr);
    ~PatternAllocationMessage() override;
    static PatternAllocationMessage* New() { return new PatternAllocationMessage(); }

    // The keep-steps flag back to its start value; the pattern stays until
    // the editor thread lets go of it.
    void Initialize() override;
    bool CarriesObjects() const override;
    void ReleaseCarriedObjects() override;

    StepPattern* GetPattern() const { return m_pattern.Get(); }
    // Holds the pattern with a reference of its own; the previous one is released.
    void SetPattern(StepPattern* pattern) { m_pattern.Exchange(pattern); }
    bool GetKeepSteps() const { return m_bKeepSteps; }
    void SetKeepSteps(bool keep) { m_bKeepSteps = keep; }
    bool IsForGraphEngine() const { return m_bGraphEngine; }
    void SetForGraphEngine(bool graph) { m_bGraphEngine = graph; }

private:
    VObjectRef<StepPattern> m_pattern;
    bool m_bKeepSteps = true;
    bool m_bGraphEngine = false;
};
