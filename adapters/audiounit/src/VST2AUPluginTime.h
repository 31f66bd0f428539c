/*
 * Fills the one m_timeInfo member anew on each request and returns a pointer to it. Render stores
 * the time stamp first, then the plug-in asks during ProcessData. The host's callbacks are queried
 * in turn, tempo first, because without a tempo the request ends with null. Flags tell the plug-in
 * which fields to use.
 */
#pragma once
// The musical time the plug-in asks for while a block renders, built from
// the block's time stamp and the host's beat-and-tempo, musical-time and
// transport callbacks. Included by VST2AUPluginInstances.cpp.

#include "VST2AUPluginLifecycle.h"

#include <cmath>
#include <limits>

namespace VST2AUPluginDetail {

// VST frame-rate codes by Audio Unit SMPTE type (24, 25, 30 drop, 30, 29.97,
// 29.97 drop).
constexpr VstInt32 alSMPTETbl[] = {0, 1, 5, 3, 2, 4};

// A host's numerator as an integer; one that is no number or out of range
// gives 0.
inline VstInt32 TruncatedNumerator(Float32 numerator)
{
    // Written as a negated range test so that a NaN, for which both comparisons are false, also
    // gives 0. The upper limit rounds to 2147483648 as a float, and the strict comparison keeps
    // that value out of the cast. A numerator of 3.9 gives 3.
    if (!(numerator > static_cast<Float32>(std::numeric_limits<VstInt32>::min()) &&
          numerator < static_cast<Float32>(std::numeric_limits<VstInt32>::max())))
        return 0;
    return static_cast<VstInt32>(numerator);
}

} // namespace VST2AUPluginDetail

template <class TEntryBase>
VstTimeInfo* CVST2AUPlugin<TEntryBase>::DirectGetTimeInfo()
{
    return GetTimeInfo(0);
}

template <class TEntryBase>
bool CVST2AUPlugin<TEntryBase>::IsOfflineRender()
{
    return m_offlineRender;
}

template <class TEntryBase>
VstTimeInfo* CVST2AUPlugin<TEntryBase>::GetTimeInfo(int32_t)
{
    using namespace VST2AUPluginDetail;
    const AudioTimeStamp& stamp = m_renderTimeStamp;
    m_timeInfo.samplePos = stamp.mSampleTime;
    m_timeInfo.sampleRate = m_sampleRate;
    m_timeInfo.nanoSeconds = static_cast<double>(stamp.mHostTime);
    m_timeInfo.smpteOffset = static_cast<VstInt32>(stamp.mSMPTETime.mCounter);
    const UInt32 smpteType = static_cast<UInt32>(stamp.mSMPTETime.mType);
    // Type 2 gives code 5. A type of 6 or more is outside the table and leaves the rate from the
    // previous call standing.
    if (smpteType < sizeof(alSMPTETbl) / sizeof(alSMPTETbl[0]))
        m_timeInfo.smpteFrameRate = alSMPTETbl[smpteType];
    // Cleared because the structure is reused; a flag from the last block would otherwise linger.
    m_timeInfo.flags = 0;
    if ((stamp.mFlags & kAudioTimeStampSMPTETimeValid) != 0)
        m_timeInfo.flags |= kVstSmpteValid;
    if ((stamp.mFlags & kAudioTimeStampHostTimeValid) != 0)
        m_timeInfo.flags |= kVstNanosValid;

    Float64 beat = 0.0;
    Float64 tempo = 0.0;
    if (this->CallHostBeatAndTempo(&beat, &tempo) != noErr)
        beat = tempo = 0.0;
    m_timeInfo.tempo = tempo;
    // Null tells the plug-in there is no time to be had, although the fields above are already
    // overwritten.
    if (tempo == 0.0)
        return nullptr;
    m_timeInfo.flags |= kVstTempoValid;

    UInt32 samplesToNextBeat = 0;
    Float32 numerator = 0.0f;
    UInt32 denominator = 0;
    Float64 downBeat = 0.0;
    // On failure all four are reset, in case the callback wrote some of them before giving up.
    if (this->CallHostMusicalTimeLocation(&samplesToNextBeat, &numerator, &denominator, &downBeat) != noErr) {
        samplesToNextBeat = 0;
        numerator = 0.0f;
        denominator = 0;
        downBeat = 0.0;
    }
    m_timeInfo.samplesToNextClock = static_cast<VstInt32>(samplesToNextBeat);
    m_timeInfo.timeSigNumerator = TruncatedNumerator(numerator);
    m_timeInfo.timeSigDenominator = static_cast<VstInt32>(denominator);
    m_timeInfo.barStartPos = downBeat;

    Boolean playing = false;
    Boolean changed = false;
    Float64 sample = 0.0;
    Boolean cycling = false;
    Float64 cycleStart = 0.0;
    Float64 cycleEnd = 0.0;
    if (this->CallHostTransportState(&playing, &changed, &sample, &cycling, &cycleStart, &cycleEnd) != noErr) {
        playing = changed = cycling = false;
        sample = cycleStart = cycleEnd = 0.0;
    }
    if (changed)
        m_timeInfo.flags |= kVstTransportChanged;
    if (playing)
        m_timeInfo.flags |= kVstTransportPlaying;
    m_timeInfo.ppqPos = beat;
    m_timeInfo.flags |= kVstPpqPosValid | kVstBarsValid | kVstTimeSigValid | kVstCyclePosValid;
    if (cycling)
        m_timeInfo.flags |= kVstTransportCycleActive;
    m_timeInfo.cycleStartPos = cycleStart;
    m_timeInfo.cycleEndPos = cycleEnd;
    // Replaces the time stamp's position set at the top, so it must stay after the transport call.
    m_timeInfo.samplePos = sample;
    // Points at the member, so its contents last only until the next request.
    return &m_timeInfo;
}
