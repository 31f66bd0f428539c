#pragma once
// The mix state of a mixer strip: gain, pan, mute, solo and the effective-mute
// status the plug-in core computes from all strips, with the gain and pan
// ramp applied to a stereo block.
//
// Gain law: amplitude = 2 x gain^3, so 0.7937005 (the cube root of 0.5) is
// 0 dB and 1.0 is +6 dB. Pan law: at the centre both channels keep full
// level; towards one side the other channel falls linearly to silence.

#include "VFoundation/VRelaxed.h"

#include <cstdint>

class VXMLFile;

class MixableObject
{
public:
    // Effective-mute status values.
    enum EEffectiveMuteStatus : int32_t { e_audible = 0, e_muted = 1, e_toBeRecomputed = 2 };

    MixableObject();
    virtual ~MixableObject();

    // Stores the value limited to 0..1 (a NaN is ignored).
    virtual void SetGain(float gain);
    // Store the switch and mark the effective-mute status to be recomputed.
    virtual void SetMuteStatus(bool muted);
    virtual void SetSoloStatus(bool soloed);
    virtual void SetEffectivelyMutedStatus(bool muted);
    virtual void InvertMuteStatus();
    virtual void InvertSoloStatus();
    virtual float GetGain() const;
    virtual bool IsMuted() const;
    // True only for status 1; a status still to be recomputed reads as audible.
    virtual bool IsEffectivelyMuted() const;
    virtual bool IsSoloed() const;

    // Stores the value limited to 0..1 (a NaN is ignored).
    void SetPan(float pan);
    float GetPan() const { return m_fPan; }

    // The next block ramps from the current values.
    void ResetLastGain() { m_fLastGain = m_fGain; }
    void ResetLastPan() { m_fLastPan = m_fPan; }

    // Applies gain and pan to a stereo block in place, ramping from the last
    // values towards the current ones. Leaves the last values alone: callers
    // call ResetLastGain and ResetLastPan after the block. Audio thread.
    void ProcessLinearGain(float* left, float* right, int frames) const;
    // The same gain from the input buffers into left and right (which may be them).
    void ProcessLinearGain(const float* inLeft, const float* inRight, float* left, float* right, int frames) const;

    // Gain, pan, the two switches and the effective-mute status (not the last values).
    void CopyMixFrom(const MixableObject& other);
    void SwapMixWith(MixableObject& other);
    // All fields back to their initial values.
    void ResetMixState();
    // "Gain", "Pan", "Mute", "Solo", both directions; reading marks the
    // effective-mute status to be recomputed.
    void SerializeMixState(VXMLFile& file);

protected:
    // The ramp's own state: only the thread that renders reads it.
    float m_fLastGain;
    float m_fLastPan;
    // Automation and MIDI change these while the editor reads them.
    VFoundation::VRelaxed<float> m_fGain;
    VFoundation::VRelaxed<float> m_fPan;
    VFoundation::VRelaxed<bool> m_bMuted;
    VFoundation::VRelaxed<bool> m_bSoloed;
    VFoundation::VRelaxed<int32_t> m_liEffectivelyMutedStatus;
};
