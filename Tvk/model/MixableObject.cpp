/*
 * Keeps the gain, pan, mute and solo of a mixer channel and applies gain and pan to audio. The
 * setters store target values, and ProcessLinearGain ramps from the last values towards them over
 * one block. Mute and solo do not affect that processing; changing either marks the effective mute
 * status as outdated until SetEffectivelyMutedStatus supplies a new one. Loading a document
 * follows the same limits and also marks the status.
 */
#include "model/MixableObject.h"

#include "model/ModelDocumentSupport.h"

#include "effects/Convertor.h"

#include "VFoundation/VFloatBufferOps.h"
#include "VFoundation/VXMLFile.h"

#include <cmath>
#include <utility>

namespace {

constexpr float kInitialPan = 0.5f;
// Ramps smaller than this per frame are applied as one constant factor.
constexpr float kRampThreshold = 1e-6f;

// 1 or more stores 1, then 0 or less stores 0; a NaN keeps the old value.
void StoreLimited(VFoundation::VRelaxed<float>& field, float value)
{
    // Both comparisons below are false for a NaN, so without this test it would be stored.
    if (std::isnan(value))
        return;
    if (value >= 1.0f)
        value = 1.0f;
    if (value <= 0.0f)
        value = 0.0f;
    field = value;
}

} // namespace

MixableObject::MixableObject()
{
    ResetMixState();
}

MixableObject::~MixableObject() = default;

void MixableObject::SetGain(float gain)
{
    StoreLimited(m_fGain, gain);
}

void MixableObject::SetMuteStatus(bool muted)
{
    m_bMuted = muted;
    m_liEffectivelyMutedStatus = e_toBeRecomputed;
}

void MixableObject::SetSoloStatus(bool soloed)
{
    m_bSoloed = soloed;
    m_liEffectivelyMutedStatus = e_toBeRecomputed;
}

void MixableObject::SetEffectivelyMutedStatus(bool muted)
{
    m_liEffectivelyMutedStatus = muted ? e_muted : e_audible;
}

void MixableObject::InvertMuteStatus()
{
    // Goes through the setter so that the effective status is marked for recomputing as well.
    SetMuteStatus(!IsMuted());
}

void MixableObject::InvertSoloStatus()
{
    SetSoloStatus(!IsSoloed());
}

float MixableObject::GetGain() const
{
    return m_fGain;
}

bool MixableObject::IsMuted() const
{
    return m_bMuted;
}

bool MixableObject::IsEffectivelyMuted() const
{
    // A status still to be recomputed counts as audible: right after SetMuteStatus(true), IsMuted
    // is true but this is false.
    return m_liEffectivelyMutedStatus == e_muted;
}

bool MixableObject::IsSoloed() const
{
    return m_bSoloed;
}

void MixableObject::SetPan(float pan)
{
    StoreLimited(m_fPan, pan);
}

void MixableObject::ProcessLinearGain(float* left, float* right, int frames) const
{
    ProcessLinearGain(left, right, left, right, frames);
}

void MixableObject::ProcessLinearGain(const float* inLeft, const float* inRight, float* left, float* right,
                                      int frames) const
{
    if (frames <= 0 || left == nullptr || right == nullptr || inLeft == nullptr || inRight == nullptr)
        return;
    // From 0.5 to 0.7 over 100 frames the step is 0.002; the first frame uses 0.5 and the last
    // 0.698. The last values are not moved on here, so a second call would repeat the same ramp.
    const float gainStep = (m_fGain - m_fLastGain) / static_cast<float>(frames);
    const float panStep = (m_fPan - m_fLastPan) / static_cast<float>(frames);
    float g = m_fLastGain;
    float a = Convertor::ConvertGainToAmpScaling(g);
    float p = m_fLastPan;

    if (std::fabs(gainStep) < kRampThreshold && std::fabs(panStep) < kRampThreshold) {
        // Pan only ever lowers one side: 0.5 leaves both at full level, 0.75 halves the left, and
        // 1 silences it. The constant factor uses the last values, not the targets.
        const float leftGain = a * std::fmin(1.0f, 2.0f - 2.0f * p);
        const float rightGain = a * std::fmin(1.0f, 2.0f * p);
        for (int i = 0; i < frames; ++i) {
            left[i] = inLeft[i] * leftGain;
            right[i] = inRight[i] * rightGain;
        }
        return;
    }

    for (int i = 0; i < frames; ++i) {
        left[i] = inLeft[i] * (a * std::fmin(1.0f, 2.0f - 2.0f * p));
        right[i] = inRight[i] * (a * std::fmin(1.0f, 2.0f * p));
        g += gainStep;
        // The ramp is linear in the gain setting, not in amplitude, so each frame needs its own
        // conversion.
        a = Convertor::ConvertGainToAmpScaling(g);
        p += panStep;
    }
}

void MixableObject::CopyMixFrom(const MixableObject& other)
{
    // The last values are not copied, so the next block ramps from this object's own level to the
    // new one instead of jumping.
    m_fGain = other.m_fGain;
    m_fPan = other.m_fPan;
    m_bMuted = other.m_bMuted;
    m_bSoloed = other.m_bSoloed;
    m_liEffectivelyMutedStatus = other.m_liEffectivelyMutedStatus;
}

void MixableObject::SwapMixWith(MixableObject& other)
{
    std::swap(m_fGain, other.m_fGain);
    std::swap(m_fPan, other.m_fPan);
    std::swap(m_bMuted, other.m_bMuted);
    std::swap(m_bSoloed, other.m_bSoloed);
    std::swap(m_liEffectivelyMutedStatus, other.m_liEffectivelyMutedStatus);
}

void MixableObject::ResetMixState()
{
    // Last values and targets are set alike, so no ramp is left over after a reset.
    m_fLastGain = Convertor::kConvertorGainBase;
    m_fGain = Convertor::kConvertorGainBase;
    m_fPan = kInitialPan;
    m_fLastPan = kInitialPan;
    m_bMuted = false;
    m_bSoloed = false;
    m_liEffectivelyMutedStatus = e_toBeRecomputed;
}

void MixableObject::SerializeMixState(VXMLFile& file)
{
    if (file.IsSaving()) {
        file.WriteAttribute("Gain", m_fGain);
        file.WriteAttribute("Pan", m_fPan);
        file.WriteAttribute("Mute", m_bMuted);
        file.WriteAttribute("Solo", m_bSoloed);
        return;
    }
    if (!file.IsLoading())
        return;
    // A document is outside input: values go through the setters' limits, and
    // a value that is not a finite number counts as absent.
    float value = 0.0f;
    if (ModelDocument::ReadFinite(file, "Gain", value))
        SetGain(value);
    if (ModelDocument::ReadFinite(file, "Pan", value))
        SetPan(value);
    // Mute and solo are read straight into the fields, bypassing the setters, which is why the
    // effective status is marked by hand afterwards.
    file.ReadAttribute("Mute", m_bMuted);
    file.ReadAttribute("Solo", m_bSoloed);
    m_liEffectivelyMutedStatus = e_toBeRecomputed;
}
