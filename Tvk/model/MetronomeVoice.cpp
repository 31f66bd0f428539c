/*
 * Plays one metronome click at a time from two preloaded samples. Initialize schedules a click,
 * and Process is then called for one span of frames after another. It counts the start offset
 * down, sets up playback through UpdateAndPlayLayer in the span where the click begins, and lets
 * ProcessInnner render. ProcessAudio resamples the click into work buffers 0 and 1, and
 * ProcessOutputs mixes these into the target right afterwards, so nothing may use the two buffers
 * in between. The state goes from scheduled to playing and returns to idle when the sample runs
 * out.
 */
#include "model/MetronomeVoice.h"

#include "core/Paths.h"
#include "editor/Options.h"
#include "model/AudioOutputObject.h"
#include "model/IVoiceDelegate.h"
#include "model/Metronome.h"

#include "VAudio/VSound.h"

#include "VFoundation/VFileManager.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VMethodGuard.h"

#include <algorithm>
#include <cmath>

namespace {

// A click file read as 32-bit float and laid out one channel after the
// other; null when it cannot be read.
VAudio::VAudioBuffer* LoadClick(const VString& path)
{
    VObjectRef<VAudio::VSound> sound(VAudio::VSound::New(), true);
    if (!sound->LoadFromFile(path.Buffer(), VAudio::eAudioFormatFloat, 32, 0))
        return nullptr;
    VAudio::VAudioBuffer* buffer = sound->GetAudioBuffer();
    if (buffer == nullptr || buffer->GetFrames() == 0 || buffer->GetChannels() == 0)
        return nullptr;
    // Hermite reads neighbouring frames as neighbouring floats, so the channels must not be
    // interleaved.
    buffer->SetInterleaved(false);
    // The sound object goes away on return, so the buffer gets a reference of its own, which
    // passes to the caller.
    buffer->Retain();
    return buffer;
}

// Cubic interpolation between data[i] and data[i + 1]: f = 0 gives the first, f = 1 the second.
// With previous 0 and data 0, 1, 1, f = 0.5 gives 0.5. The caller passes previous so that nothing
// is read in front of the data, and it must make sure that data[i + 2] exists.
float Hermite(const float* data, int i, float f, float previous)
{
    const float y0 = data[i];
    const float y1 = data[i + 1];
    const float y2 = data[i + 2];
    const float ym1 = previous;
    const float c1 = (y1 - ym1) * 0.5f;
    const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = (y2 - ym1) * 0.5f + 1.5f * (y0 - y1);
    return ((c3 * f + c2) * f + c1) * f + y0;
}

} // namespace

MetronomeVoice::MetronomeVoice()
{
    LoadSamples(Options::ReadString(VString("MetronomeSound"), VString("Default")));
}

MetronomeVoice::~MetronomeVoice() {}

void MetronomeVoice::LoadSamples(const VString& soundName)
{
    VString folder = Paths::GetMetronomesPath();
    folder.AppendPathComponent(soundName);
    if (!VFileManager::DirectoryExistsAtPath(folder)) {
        VLog::Trace("%s, Error, no metronome available on user path %s\n", "MetronomeVoice", folder.Buffer());
        // AppendPathComponent changed the folder in place, so the fallback path starts again from
        // the root. If that folder is missing too, the samples stay as they were.
        folder = Paths::GetMetronomesPath();
        folder.AppendPathComponent("Default");
        if (!VFileManager::DirectoryExistsAtPath(folder)) {
            VLog::Trace("%s, Error, no metronome available on path %s\n", "MetronomeVoice", folder.Buffer());
            return;
        }
    }

    VString hardPath = folder;
    hardPath.AppendPathComponent("Bar.wav");
    VObjectRef<VAudio::VAudioBuffer> hard(LoadClick(hardPath), true);
    if (hard.Get() == nullptr)
        VLog::Trace("Failed to load hard metronome on path %s\n", hardPath.Buffer());

    VString softPath = folder;
    softPath.AppendPathComponent("Beat.wav");
    VObjectRef<VAudio::VAudioBuffer> soft(LoadClick(softPath), true);
    if (soft.Get() == nullptr)
        VLog::Trace("Failed to load soft metronome on path %s\n", softPath.Buffer());

    // A click that failed to load is passed on as null; Process then returns before playing it,
    // while the other click still works.
    SetSamples(hard.Get(), soft.Get());
}

void MetronomeVoice::SetSamples(VAudio::VAudioBuffer* hard, VAudio::VAudioBuffer* soft)
{
    m_hardSample.Exchange(hard);
    m_softSample.Exchange(soft);
    m_currentSample.Exchange(hard);
}

// Also restarts a click that is still playing, since position and state are reset. Gain, increment
// and outputs get neutral values here; UpdateAndPlayLayer sets the real ones when the click
// begins.
void MetronomeVoice::Initialize(double offset, bool hard)
{
    V_GUARD_BEGIN
    m_fPreviousLeft = 0.0f;
    m_fPreviousRight = 0.0f;
    m_pLeft = m_pLeftEnd = m_pRight = m_pRightEnd = nullptr;
    m_liState = e_scheduled;
    m_dStartOffset = offset;
    m_dReadPosition = 0.0;
    m_dIncrement = 1.0;
    m_fGain = 1.0f;
    m_liLeftOutput = 0;
    m_liRightOutput = 1;
    m_currentSample.Exchange(hard ? m_hardSample.Get() : m_softSample.Get());
    V_GUARD_END("Initialize")
}

void MetronomeVoice::Process(int start, int end, float** outputs)
{
    V_GUARD_BEGIN
    if (m_liState == e_idle)
        return;
    if (m_liState == e_scheduled) {
        if (m_pVoiceDelegate == nullptr || m_pVoiceManager == nullptr)
            return;
        // The offset counts from the start of the span.
        if (m_dStartOffset >= static_cast<double>(end - start)) {
            // With spans of 64 frames, an offset of 100 leaves 36 here, and the click begins 36
            // frames into the next span.
            m_dStartOffset -= static_cast<double>(end - start);
            return;
        }
        if (m_currentSample.Get() == nullptr)
            return;
        UpdateAndPlayLayer();
    }
    ProcessInnner(start, end, outputs);
    V_GUARD_END("Process")
}

void MetronomeVoice::UpdateAndPlayLayer()
{
    V_GUARD_BEGIN
    VAudio::VAudioBuffer* sample = m_currentSample.Get();
    Metronome* metronome = m_pVoiceDelegate->GetMetronome();
    if (sample == nullptr || metronome == nullptr)
        return;
    m_fGain = metronome->GetGain();
    m_liState = e_playing;
    m_fPreviousLeft = 0.0f;
    m_fPreviousRight = 0.0f;
    m_dReadPosition = 0.0;
    m_dLastFrame = static_cast<double>(sample->GetFrames()) - 1.0;
    // Together with the margin of 2 in ProcessAudio this keeps Hermite inside the sample. For 1000
    // frames the limit is 998, so reading stops at position 996; the last index is 995 and the
    // furthest frame touched is 997.
    m_dLastReadablePosition = m_dLastFrame - 1.0;
    m_bMono = sample->GetChannels() == 1;
    m_pLeft = sample->MutableChanDataAsFloat32s(0);
    m_pLeftEnd = m_pLeft != nullptr ? m_pLeft + sample->GetFrames() : nullptr;
    if (!m_bMono) {
        m_pRight = sample->MutableChanDataAsFloat32s(1);
        m_pRightEnd = m_pRight != nullptr ? m_pRight + sample->GetFrames() : nullptr;
    }
    unsigned left = 0;
    unsigned right = 1;
    AudioOutputs::GetChannelsForOutputLocation(metronome->GetOutputLocation(), left, right);
    m_liLeftOutput = static_cast<int32_t>(left);
    m_liRightOutput = static_cast<int32_t>(right);
    // Keeps the click's pitch at any host rate: a 22050 Hz file at 44100 Hz advances half a frame
    // per output frame.
    m_dRateRatio = static_cast<double>(sample->GetSampleRate()) / m_fSampleRate;
    m_dIncrement = m_dRateRatio;
    V_GUARD_END("UpdateAndPlayLayer")
}

void MetronomeVoice::ProcessInnner(int start, int end, float** outputs)
{
    V_GUARD_BEGIN
    Metronome* metronome = m_pVoiceDelegate != nullptr ? m_pVoiceDelegate->GetMetronome() : nullptr;
    // The gain is fetched again for each span, so a change is heard while the click is still
    // sounding.
    const float base = metronome != nullptr ? metronome->GetGain() : 0.0f;
    // The bar click a little louder, the beat click softer.
    m_fGain = base * (m_currentSample.Get() == m_hardSample.Get() ? 1.2f : 0.75f);
    // Rounding can push the start past this span: an offset of 63.6 in 64 frames becomes 64 and
    // leaves n at 0. As the offset is cleared before the return, the click then begins on the
    // first frame of the next span.
    const int first = start + std::max(0, static_cast<int>(m_dStartOffset + 0.5));
    m_dStartOffset = 0.0;
    const int n = end - first;
    if (n <= 0)
        return;
    ProcessAudio(n);
    ProcessOutputs(first, n, outputs);
    V_GUARD_END("ProcessInnner")
}

void MetronomeVoice::ProcessAudio(int frames)
{
    V_GUARD_BEGIN
    float* left = m_pVoiceDelegate->GetTemporaryAudioBuffer(0);
    float* right = m_pVoiceDelegate->GetTemporaryAudioBuffer(1);
    if (left == nullptr || right == nullptr || m_pLeft == nullptr)
        return;
    for (int k = 0; k < frames; ++k) {
        if (!(m_dReadPosition + 2.0 < m_dLastReadablePosition)) {
            // The click is over; the rest of the block is mixed as silence.
            m_liState = e_idle;
            // Carries on with the same k. ProcessOutputs mixes all the frames, so without this it
            // would add whatever the shared buffers held before.
            for (; k < frames; ++k)
                left[k] = right[k] = 0.0f;
            return;
        }
        const double p = std::max(0.0, m_dReadPosition - m_dReadOffset);
        const int i = static_cast<int>(std::floor(p));
        const float f = static_cast<float>(p - i);
        left[k] = Hermite(m_pLeft, i, f, m_fPreviousLeft);
        // Kept in a member so that the interpolation continues across the boundary between two
        // spans.
        m_fPreviousLeft = m_pLeft[i];
        if (!m_bMono && m_pRight != nullptr) {
            right[k] = Hermite(m_pRight, i, f, m_fPreviousRight);
            m_fPreviousRight = m_pRight[i];
        }
        m_dReadPosition += m_dIncrement;
    }
    V_GUARD_END("ProcessAudio")
}

void MetronomeVoice::ProcessOutputs(int first, int frames, float** outputs)
{
    V_GUARD_BEGIN
    const float* sourceLeft = m_pVoiceDelegate->GetTemporaryAudioBuffer(0);
    // ProcessAudio fills only the left buffer for a mono click, so both sides read that one.
    const float* sourceRight = m_bMono ? sourceLeft : m_pVoiceDelegate->GetTemporaryAudioBuffer(1);
    float* targetLeft;
    float* targetRight;
    // The output pair 0 and 1 is collected in work buffers 21 and 22; other pairs go straight to
    // the host channels.
    if (m_liLeftOutput == 0 && m_liRightOutput == 1) {
        targetLeft = m_pVoiceDelegate->GetTemporaryAudioBuffer(21);
        targetRight = m_pVoiceDelegate->GetTemporaryAudioBuffer(22);
    } else {
        targetLeft = outputs != nullptr ? outputs[m_liLeftOutput] : nullptr;
        targetRight = outputs != nullptr ? outputs[m_liRightOutput] : nullptr;
    }
    if (sourceLeft == nullptr || sourceRight == nullptr || targetLeft == nullptr || targetRight == nullptr)
        return;
    for (int k = 0; k < frames; ++k) {
        // Adds to what is already in the target. Only the target is shifted by first: with a span
        // starting at 64 and an offset of 10, source frame 0 lands on target frame 74.
        targetLeft[first + k] += sourceLeft[k] * m_fGain;
        targetRight[first + k] += sourceRight[k] * m_fGain;
    }
    V_GUARD_END("ProcessOutputs")
}
