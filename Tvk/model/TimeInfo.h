#pragma once
// The instrument's record of musical time for the current audio block:
// tempo, time signature, rate, song positions, loop range and the transport,
// metronome and quantise switches. It stores values and converts between
// frames and beats; the instrument fills it every block.

#include "VFoundation/VObject.h"
#include "VFoundation/VRelaxed.h"

#include <atomic>

class VXMLFile;

class TimeInfo : public VObject
{
    V_DECLARE_CLASS(TimeInfo)
public:
    TimeInfo();
    // Lives only inside the instrument.
    static TimeInfo* New() { return nullptr; }

    void Initialize();
    // Tempo, positions, time signature and switches back to a new song's;
    // rate, block size, loop and sub-block fields stay.
    void Reset();
    // Everything but the per-block flags and predictions.
    void CopyFrom(const TimeInfo& other);
    // "Tempo", "TSN", "TSD", "Metro", "Quantize".
    void SerializeAsXML(VXMLFile& file) override;

    double SamplesPerBeat() const;
    // Quarter notes per bar.
    double BeatsPerBar() const;
    double BeatsPerSample() const;
    double SamplesToDeltaQuarterNotes(double a, double b, double c) const;
    // Frames in one step of a pattern.
    static double SamplesPerStep(double tempo, double multiplier, float sampleRate, double stepsPerSixteenth);

    // Keeps the inverse with the tempo.
    void SetTempo(double tempo);

    // The fields the documents store (tempo, time signature, metronome and
    // quantise switches) as the model's owner last published them: the audio
    // block at the end of each block, the editor side after it changed them
    // with no block running (a locked synth, a stopped stream). A writer on
    // another thread reads them through ReadPublishedFields without a lock,
    // so the audio thread never waits for it.
    void PublishDocumentFields();
    // A consistent copy of what was last published into target's fields.
    void ReadPublishedFields(TimeInfo& target) const;

    double m_dTempo;
    double m_dInverseTempo;
    double m_dLastTempo;
    double m_dSongPosition;
    double m_dSubBlockSongPosition;
    double m_dSubBlockStart;
    double m_dSubBlockLength;
    bool m_bCycleActive;
    double m_dCycleStart;
    double m_dCycleEnd;
    bool m_bCycleChanged;
    unsigned m_uiTimeSigNumerator;
    unsigned m_uiTimeSigDenominator;
    bool m_bTimeSigChanged;
    double m_dBarStartPosition = 0.0;
    int m_liSamplesToBar = 0;
    unsigned m_uiBlockSize;
    float m_fSampleRate;
    // The editor reads these while blocks run.
    VFoundation::VRelaxed<bool> m_bRecord;
    VFoundation::VRelaxed<bool> m_bPlaying;
    bool m_bTransportChanged;
    bool m_bMetronome;
    bool m_bQuantise;
    double m_dNextBlockPosition = 0.0;
    bool m_bPositionJumped = false;
    // A start (while stopped) or a stop (while playing) that the next
    // transport pass carries out.
    bool m_bStartPending;
    unsigned m_uiPreviousHostTransportFlags;

    // Whether playback runs once the pending change is carried out.
    bool IsPlaybackWanted() const { return m_bPlaying != m_bStartPending; }

private:
    // Odd while a publication is under way (one publisher at a time: the
    // model's owner).
    std::atomic<unsigned> m_publishSequence{0};
    std::atomic<double> m_publishedTempo{0.0};
    std::atomic<unsigned> m_publishedNumerator{4};
    std::atomic<unsigned> m_publishedDenominator{4};
    std::atomic<bool> m_publishedMetronome{false};
    std::atomic<bool> m_publishedQuantise{false};
};
