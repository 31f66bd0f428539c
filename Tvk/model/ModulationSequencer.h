#pragma once
// The modulation signals every drum voice shares: the two global LFOs
// (GLFO1, GLFO2) and the four graph sequences (Graph1..Graph4). Each
// sub-block it renders the LFOs into temporary buffers 6 and 7 and, while the
// transport runs, plays the current pattern of each graph engine as a control
// curve into buffers 17..20: at every step the curve glides from the step's
// Velocity graph value to the next step's, shaped by the pattern's slew.
// Audio thread only; nothing here locks or allocates.

#include "model/Defines.h"
#include "model/IModulationSequencerDelegate.h"
#include "model/voice/LFO.h"
#include "model/voice/SampleRateUser.h"

class ModulationSequencer : public SampleRateUser
{
public:
    static constexpr unsigned kNumberOfGlobalLFOs = 2;
    static constexpr unsigned kNumberOfGraphs = 4;
    // Graphs are sequenced in slices of at most this many frames.
    static constexpr int kSubProcessBlockSize = Defines::kSubProcessBlockSize;
    // Temporary buffers written: global LFO i into 6 + i, graph g into 17 + g.
    static constexpr unsigned kFirstLFOBuffer = 6;
    static constexpr unsigned kFirstGraphBuffer = 17;
    // The countdown of a graph with no segment pending.
    static constexpr int kNoSegment = -1;

    explicit ModulationSequencer(IModulationSequencerDelegate* delegate);
    ~ModulationSequencer() override;

    ModulationSequencer(const ModulationSequencer&) = delete;
    ModulationSequencer& operator=(const ModulationSequencer&) = delete;

    // Also hands the rate to both LFOs.
    void SetSampleRate(float rate) override;

    // One sub-block [start, end) of the host block; subBlockStart is start as
    // a frame position. The LFOs always run, the graphs only with the
    // transport running.
    void Process(double subBlockStart, double subBlockLength, int start, int end);
    // Global LFO index into its buffer, count frames from start.
    void ProcessLFO(unsigned index, int start, int count);
    // Advances graph's pattern over one slice and schedules its next segment.
    void ProcessGraph(unsigned graph, double sliceStart, double sliceLength, int start, int end);
    // Renders graph's curve, count frames from start.
    void ProcessGraph(unsigned graph, int start, int count);
    // Whether anything reads the global LFOs' buffers in the coming
    // sub-blocks (true until told otherwise). Unheard, the LFOs only keep
    // their phases and leave their buffers as they are.
    void SetLFOsHeard(bool heard) { m_bLFOsHeard = heard; }
    bool AreLFOsHeard() const { return m_bLFOsHeard; }
    // Restarts global LFO 0 or 1 at its phase when its settings ask for it;
    // other indices are ignored.
    void Retrigger(unsigned index);

    // Frames until graph's pending segment starts; kNoSegment when none is pending.
    int GetPendingCountdown(unsigned graph) const;

private:
    struct Segment
    {
        int m_liCountdown = kNoSegment;
        float m_fFrom = 0.0f;
        float m_fTo = 0.0f;
    };
    struct Glide
    {
        float m_fPhase = 0.0f;
        float m_fPhaseIncrement = 0.0f;
        float m_fStepRate = 0.0f;
        float m_fBase = 0.0f;
        float m_fRange = 0.0f;
        float m_fSlew = 0.0f;
        bool m_bRising = false;
    };

    // The pending segment of graph becomes its current one and its glide starts.
    void StartSegment(unsigned graph);

    LFO m_lfos[kNumberOfGlobalLFOs];
    IModulationSequencerDelegate* m_pDelegate;
    Segment m_pending[kNumberOfGraphs];
    Segment m_current[kNumberOfGraphs];
    Glide m_glides[kNumberOfGraphs];
    bool m_bLFOsHeard = true;
};
