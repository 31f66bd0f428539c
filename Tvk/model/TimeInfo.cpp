/*
 * Keeps the musical time fields, converts between frames and beats, and hands the document fields
 * to other threads. The working fields are plain members that belong to the model's owner;
 * PublishDocumentFields copies five of them into atomics, and ReadPublishedFields fetches a
 * matching set from there. The atomics work as a sequence lock: the count is odd during a
 * publication, and a reader tries again when it saw an odd or a changed count. Changing a working
 * field does not publish it, so a publication has to follow before other threads see the change.
 */
#include "model/TimeInfo.h"

#include "model/Defines.h"
#include "model/ModelDocumentSupport.h"

#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VXMLFile.h"

#include <climits>
#include <thread>

V_DEFINE_CLASS(TimeInfo, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(TimeInfo)

namespace {
// Stands in for a rate that is not set yet.
constexpr double kFallbackSampleRate = 44100.0;
} // namespace

TimeInfo::TimeInfo() : VObject(TheClass())
{
    Initialize();
    // Without this a reader could get the atomics' initial tempo of 0, whose inverse is infinite.
    PublishDocumentFields();
}

void TimeInfo::Initialize()
{
    // Reset covers the song's fields; the lines after it set the ones that Reset leaves alone.
    Reset();
    m_dSubBlockStart = 0.0;
    m_dSubBlockLength = 0.0;
    m_bCycleActive = false;
    m_dCycleStart = 0.0;
    m_dCycleEnd = 0.0;
    m_bCycleChanged = false;
    m_uiBlockSize = 0;
    m_fSampleRate = 44100.0f;
}

void TimeInfo::Reset()
{
    SetTempo(Defines::kDefaultTempo);
    // Equal to the tempo just set, so the two do not differ after a reset.
    m_dLastTempo = Defines::kDefaultTempo;
    m_dSongPosition = 0.0;
    m_dSubBlockSongPosition = 0.0;
    m_uiTimeSigNumerator = 4;
    m_uiTimeSigDenominator = 4;
    m_bTimeSigChanged = false;
    m_bRecord = false;
    m_bPlaying = false;
    m_bTransportChanged = false;
    m_bMetronome = false;
    m_bQuantise = false;
    m_bStartPending = false;
    m_uiPreviousHostTransportFlags = 0;
}

// m_bTimeSigChanged and m_bCycleChanged keep this record's values. The published copies are not
// touched either, so they show the new state only after PublishDocumentFields.
void TimeInfo::CopyFrom(const TimeInfo& other)
{
    m_dTempo = other.m_dTempo;
    m_dLastTempo = other.m_dLastTempo;
    m_dInverseTempo = other.m_dInverseTempo;
    m_dSongPosition = other.m_dSongPosition;
    m_dSubBlockSongPosition = other.m_dSubBlockSongPosition;
    m_uiTimeSigNumerator = other.m_uiTimeSigNumerator;
    m_uiTimeSigDenominator = other.m_uiTimeSigDenominator;
    m_bRecord = other.m_bRecord;
    m_bPlaying = other.m_bPlaying;
    m_bStartPending = other.m_bStartPending;
    m_bTransportChanged = other.m_bTransportChanged;
    m_bMetronome = other.m_bMetronome;
    m_bQuantise = other.m_bQuantise;
    m_uiPreviousHostTransportFlags = other.m_uiPreviousHostTransportFlags;
    m_uiBlockSize = other.m_uiBlockSize;
    m_fSampleRate = other.m_fSampleRate;
    m_bCycleActive = other.m_bCycleActive;
    m_dCycleStart = other.m_dCycleStart;
    m_dCycleEnd = other.m_dCycleEnd;
    m_dSubBlockStart = other.m_dSubBlockStart;
    m_dSubBlockLength = other.m_dSubBlockLength;
}

void TimeInfo::SetTempo(double tempo)
{
    // The tempo must not be 0 here, since the inverse is formed without a test.
    m_dTempo = tempo;
    m_dInverseTempo = 1.0 / tempo;
}

void TimeInfo::PublishDocumentFields()
{
    // A relaxed load is enough because there is only one publisher, so nobody else changes the
    // count.
    const unsigned sequence = m_publishSequence.load(std::memory_order_relaxed);
    m_publishSequence.store(sequence + 1, std::memory_order_relaxed);
    // The odd count is seen before any of the new values.
    std::atomic_thread_fence(std::memory_order_release);
    m_publishedTempo.store(m_dTempo, std::memory_order_relaxed);
    m_publishedNumerator.store(m_uiTimeSigNumerator, std::memory_order_relaxed);
    m_publishedDenominator.store(m_uiTimeSigDenominator, std::memory_order_relaxed);
    m_publishedMetronome.store(m_bMetronome, std::memory_order_relaxed);
    m_publishedQuantise.store(m_bQuantise, std::memory_order_relaxed);
    // The release store makes the values visible to a reader whose acquire load sees this count.
    // Two steps per publication, such as 6, 7, 8, keep the count even at rest.
    m_publishSequence.store(sequence + 2, std::memory_order_release);
}

void TimeInfo::ReadPublishedFields(TimeInfo& target) const
{
    for (;;) {
        const unsigned before = m_publishSequence.load(std::memory_order_acquire);
        // Read into locals first, so target is not touched by a set that turns out to be mixed.
        const double tempo = m_publishedTempo.load(std::memory_order_relaxed);
        const unsigned numerator = m_publishedNumerator.load(std::memory_order_relaxed);
        const unsigned denominator = m_publishedDenominator.load(std::memory_order_relaxed);
        const bool metronome = m_publishedMetronome.load(std::memory_order_relaxed);
        const bool quantise = m_publishedQuantise.load(std::memory_order_relaxed);
        // The values are read before the count is looked at again.
        std::atomic_thread_fence(std::memory_order_acquire);
        // An odd count means a publication was under way at the start; a different one means it
        // began or ended during the reads. Both discard the values.
        if ((before & 1u) != 0 || m_publishSequence.load(std::memory_order_relaxed) != before) {
            std::this_thread::yield();
            continue;
        }
        // SetTempo also renews target's inverse. Fields that are not published, such as rate and
        // positions, stay as target had them.
        target.SetTempo(tempo);
        target.m_dLastTempo = tempo;
        target.m_uiTimeSigNumerator = numerator;
        target.m_uiTimeSigDenominator = denominator;
        target.m_bMetronome = metronome;
        target.m_bQuantise = quantise;
        return;
    }
}

void TimeInfo::SerializeAsXML(VXMLFile& file)
{
    V_GUARD_BEGIN
    if (file.IsSaving()) {
        file.WriteAttribute("Tempo", m_dTempo);
        file.WriteAttribute("TSN", m_uiTimeSigNumerator);
        file.WriteAttribute("TSD", m_uiTimeSigDenominator);
        file.WriteAttribute("Metro", m_bMetronome);
        file.WriteAttribute("Quantize", m_bQuantise);
    } else if (file.IsLoading()) {
        // A tempo that could not divide (not finite, zero or negative) keeps the old one.
        double tempo = m_dTempo;
        if (ModelDocument::ReadFinite(file, "Tempo", tempo) && tempo > 0.0)
            m_dTempo = tempo;
        int value = static_cast<int>(m_uiTimeSigNumerator);
        // Zero is accepted for both parts of the signature; BeatsPerBar replaces it when it
        // divides.
        if (ModelDocument::ReadLimited(file, "TSN", value, 0, INT_MAX))
            m_uiTimeSigNumerator = static_cast<unsigned>(value);
        value = static_cast<int>(m_uiTimeSigDenominator);
        if (ModelDocument::ReadLimited(file, "TSD", value, 0, INT_MAX))
            m_uiTimeSigDenominator = static_cast<unsigned>(value);
        file.ReadAttribute("Metro", m_bMetronome);
        file.ReadAttribute("Quantize", m_bQuantise);
        m_dLastTempo = m_dTempo;
        // The tempo was assigned directly above, so the inverse is brought back in line here.
        m_dInverseTempo = 1.0 / m_dTempo;
    }
    V_GUARD_END("TimeInfo::SerializeAsXML")
}

double TimeInfo::SamplesPerBeat() const
{
    // At 120 beats per minute and 44100 frames per second a beat is 60 / 120 * 44100 = 22050
    // frames. A tempo of 0 or less gives half a second, which is the same length as at 120.
    const double rate = m_fSampleRate > 1.0f ? m_fSampleRate : kFallbackSampleRate;
    if (m_dTempo <= 0.0)
        return 0.5 * rate;
    return 60.0 / m_dTempo * rate;
}

double TimeInfo::BeatsPerBar() const
{
    // Counts in quarter notes: 6/8 gives 6 * (4 / 8) = 3, and 4/4 gives 4. A zero numerator counts
    // as 4 and a zero denominator as a quarter.
    const double numerator = m_uiTimeSigNumerator != 0 ? m_uiTimeSigNumerator : 4.0;
    const double perBeat = m_uiTimeSigDenominator != 0 ? 4.0 / m_uiTimeSigDenominator : 1.0;
    return numerator * perBeat;
}

double TimeInfo::BeatsPerSample() const
{
    const double samplesPerBeat = SamplesPerBeat();
    // The fallback equals one beat in 22050 frames, which is 120 beats per minute at 44100.
    return samplesPerBeat > 1e-5 ? 1.0 / samplesPerBeat : 1.0 / 22050.0;
}

double TimeInfo::SamplesToDeltaQuarterNotes(double a, double b, double c) const
{
    // The product of the three factors is taken as a number of frames: 11025 * 2 * 1 at 22050
    // frames per beat gives 1 quarter note.
    return a * b * c * BeatsPerSample();
}

double TimeInfo::SamplesPerStep(double tempo, double multiplier, float sampleRate, double stepsPerSixteenth)
{
    // Uses only its arguments, not the record. Doubling the tempo, the multiplier or the steps per
    // sixteenth halves the step; none of them may be 0.
    return sampleRate / (tempo * Defines::kTempoIn16th * multiplier * stepsPerSixteenth);
}
