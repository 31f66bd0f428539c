#include "VAudio/VSoundPlayer.h"

#include "VAudio/VStreamManager.h"

#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VObjectArray.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace VAudio {

V_DEFINE_CLASS(VSoundPerformance, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VSoundPerformance)

VSoundPerformance::VSoundPerformance(VClass* pClass) : VObject(pClass != nullptr ? pClass : TheClass()) {}

VSoundPerformance::~VSoundPerformance() = default;

void VSoundPerformance::SetSound(VSound* sound)
{
    m_sound.Exchange(sound);
}

V_DEFINE_CLASS(VSoundPlayer, VStreamClient)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VSoundPlayer)

VSoundPlayer::VSoundPlayer(VClass* pClass) : VStreamClient(pClass != nullptr ? pClass : TheClass()) {}

VSoundPlayer::~VSoundPlayer()
{
    if (m_pPerformances != nullptr)
        m_pPerformances->Release();
}

VSoundPlayer* VSoundPlayer::DefaultPlayer()
{
    static VSoundPlayer* const player = New();
    return player;
}

bool VSoundPlayer::AddPerformance(VSoundPerformance* performance)
{
    // The player streams through the default manager, whose callback mixes
    // and removes performances under this lock; connecting under it too
    // keeps a disconnect in the callback from crossing this connect.
    VCriticalSectionScope lock(VStreamManager::DefaultManager()->m_pLock);
    if (m_pPerformances == nullptr)
        m_pPerformances = VObjectArray::NewObjectArray();
    m_pPerformances->AddObject(performance);
    if (!IsConnected())
        Connect();
    return true;
}

bool VSoundPlayer::MixPerformance(VSoundPerformance* performance, VAudioBuffer& output)
{
    VSound* sound = performance != nullptr ? performance->m_sound.Get() : nullptr;
    VAudioBuffer* source = sound != nullptr ? sound->GetAudioBuffer() : nullptr;
    if (source == nullptr)
        return false;
    const float rate = sound->GetSampleRate();
    const uint64_t length = sound->GetLengthInSampleFrames();
    const uint32_t sourceChannels = source->GetChannels();
    // Without a rate the position cannot advance, and without float samples
    // there is nothing to add: neither can play.
    if (!(rate > 0.0f) || source->MutableChanDataAsFloat32s(0) == nullptr)
        return false;
    // The position is a sum of block lengths in seconds: rounded, not
    // truncated, so that it never lands a frame early.
    const uint64_t start = static_cast<uint64_t>(std::llround(performance->m_position * rate));
    const uint32_t frames = output.GetFrames();
    const uint32_t channels = output.GetChannels();
    const uint64_t left = start < length ? length - start : 0;
    const uint32_t playing = static_cast<uint32_t>(std::min<uint64_t>(frames, left));
    const uint32_t outputStep = output.IsInterleaved() ? channels : 1;
    const uint32_t sourceStep = source->IsInterleaved() ? sourceChannels : 1;
    bool ended = false;
    for (uint32_t c = 0; c < channels; ++c) {
        float* to = output.MutableChanDataAsFloat32s(c);
        // A mono sound feeds every channel.
        const float* from = source->MutableChanDataAsFloat32s(c < sourceChannels ? c : 0);
        if (to == nullptr)
            continue;
        for (uint32_t k = 0; k < playing; ++k)
            to[k * outputStep] += from[(start + k) * sourceStep];
        if (playing < frames)
            ended = true;
    }
    if (ended)
        return false;
    // In double precision: a single-precision step drifts by a frame within minutes.
    performance->m_position += static_cast<double>(frames) / rate;
    return true;
}

void VSoundPlayer::ProcessBuffer(double)
{
    VAudioBuffer* output = GetStreamBuffer();
    if (m_pPerformances == nullptr || m_pPerformances->Count() == 0 || output == nullptr)
        return;
    for (int i = 0; i < m_pPerformances->Count();) {
        if (MixPerformance(static_cast<VSoundPerformance*>(m_pPerformances->ObjectAtIndex(i)), *output))
            ++i;
        else
            m_pPerformances->RemoveObjectAtIndex(i);
    }
    if (m_pPerformances->Count() == 0)
        Disconnect();
}

} // namespace VAudio
