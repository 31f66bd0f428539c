#pragma once
// The drum voice's filter stage: a drive gain, ramped across each slice so
// it never steps, then the SH-101-style or the state-variable filter, in
// place on both channels.

#include "model/voice/SH101Filter.h"
#include "model/voice/StateVariableFilter.h"
#include "model/voice/VoiceMath.h"

#include "VFoundation/VArray.h"

class VoiceFilter
{
public:
    VoiceFilter();
    virtual ~VoiceFilter();

    VoiceFilter(const VoiceFilter&) = delete;
    VoiceFilter& operator=(const VoiceFilter&) = delete;

    // Once per slice: configures only the selected filter and the gain the
    // next slice ramps to. Drive 0..1 spans 2^-6..2^4 (0.6 is unity), with
    // 0 silent.
    void Initialize(float cutoff, float resonance, float mode, float drive, bool useSH101);
    // The same with the floating-point mode as VoiceMath::CurrentInputMode
    // read it: the drive's gain is made again only when the drive or the
    // mode changes.
    void Initialize(float cutoff, float resonance, float mode, float drive, bool useSH101, unsigned inputMode);
    // Gain ramp, then the selected filter. Audio thread; allocates nothing.
    void ProcessStereo(float* left, float* right, unsigned count, float inverseCount);
    // The gain ramp alone, in place.
    void ProcessDrive(float* left, float* right, unsigned count, float inverseCount);
    // The gain ramp's glide alone, as ProcessDrive leaves it, for a voice
    // silent for good: its next hit glides on from there.
    void SkipDrive(unsigned count, float inverseCount);
    // Clears both filters' memory; the gain keeps gliding from where it was.
    void Reset();
    void SetSampleRate(float rate);
    // Sizes the gain ramp for slices up to this length (not on the audio thread).
    void SetBlockSize(int frames);

    static float TargetGainForDrive(float drive);

    bool IsUsingSH101() const { return m_bUseSH101; }
    SH101Filter& GetSH101Filter() { return m_sh101Filter; }
    StateVariableFilter& GetStateVariableFilter() { return m_stateVariableFilter; }
    float GetCurrentGain() const { return m_fCurrentGain; }
    float GetTargetGain() const { return m_fTargetGain; }

private:
    StateVariableFilter m_stateVariableFilter;
    SH101Filter m_sh101Filter;
    bool m_bUseSH101 = true;
    float m_fCurrentGain = 0.0f;
    float m_fTargetGain = 0.0f;
    VArray1<float> m_gainRamp;
    VoiceMath::InputKey<1> m_driveKey;
    float m_fDriveGain = 0.0f;
};

// The filter stage of many voices' slices of one length at once: each
// filter's gain ramp, then the filters of each type two to a vector,
// several vectors in one loop (their feedback chains are bound by latency,
// so they overlap at little more than the cost of one). Every filter ends
// as its own ProcessStereo would leave it.
class VoiceFilterGroup
{
public:
    static constexpr unsigned kCapacity = 128;

    // A filter and its slice, in place; false when the group is full.
    bool Add(VoiceFilter* filter, float* left, float* right);
    unsigned GetCount() const { return m_uiCount; }
    // Runs and empties the group; every slice is count frames long.
    void Process(unsigned count, float inverseCount);

private:
    VoiceFilter* m_filters[kCapacity] = {};
    float* m_left[kCapacity] = {};
    float* m_right[kCapacity] = {};
    unsigned m_uiCount = 0;
    SH101Filter* m_sh101[kCapacity] = {};
    float* m_sh101Left[kCapacity] = {};
    float* m_sh101Right[kCapacity] = {};
    StateVariableFilter* m_stateVariable[kCapacity] = {};
    float* m_stateVariableLeft[kCapacity] = {};
    float* m_stateVariableRight[kCapacity] = {};
};
