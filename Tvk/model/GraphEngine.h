#pragma once
// One of the four modulation sequences Graph1..Graph4: an engine whose 24
// patterns are used only for the Velocity graph of track 0, which the
// modulation sequencer plays as a control curve, with one slew amount per
// pattern. Graph steps are always on.

#include "model/Engine.h"

class GraphEngine : public Engine
{
    V_DECLARE_CLASS(GraphEngine)
public:
    explicit GraphEngine(VClass* pClass = nullptr);
    ~GraphEngine() override;
    static GraphEngine* New() { return new GraphEngine(); }

    // 0 for an index above 23.
    float GetSlew(unsigned pattern) const;
    // Stored as given; ignored for an index above 23.
    void SetSlewAmount(unsigned pattern, float slew);
    // False for a pattern that does not exist; otherwise whether every step
    // of track 0 within the pattern's length has a Velocity value below 1e-6.
    bool IsPatternEmpty(int pattern) const;

    // Slews are kept.
    void Initialize(unsigned index, IEffectAllocationDelegate* delegate) override;
    // The engine's copy, then the slews when the source is a graph engine.
    void CopyFrom(const Engine& other, bool flag) override;
    // Clears the slews.
    void ResetState(bool flag) override;

    void SerializeAsXML(VXMLFile& file) override;

private:
    // Every step of track 0 on, all 32 Velocity values 0.
    void ClearGraphPatterns();
    // Every step of track 0 on.
    void TurnOnGraphSteps();

    // The editor reads them while blocks play the graphs.
    VFoundation::VRelaxed<float> m_slews[kNumberOfPatterns];
};
