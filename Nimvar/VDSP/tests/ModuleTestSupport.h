#pragma once
// Shared by the module-framework tests: the library started once, a song
// context as the instrument sets it up, blocks of test signals and levels.

#include "VDSP/SongInfo.h"
#include "VDSP/VDSPLibrary.h"
#include "VDSP/VDSPNodeAdaptor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace moduletest {

// The instrument's largest block.
constexpr int kMaxBlock = 4096;

// A song context (one voice unless asked), no oversampling, 120 BPM in 4/4.
class TestSong
{
public:
    explicit TestSong(float rate = 44100.0f, int block = 128, int maxBlock = kMaxBlock, int maxVoices = 1)
    {
        m_setter.SetSongInfo(&m_info);
        m_setter.Initialize(0, maxVoices, maxBlock, 192000.0f);
        m_setter.SetOversample(1);
        m_setter.SetSampleRate(rate);
        m_setter.SetBlockLength(block);
        m_setter.SetBpm(120.0f);
        m_setter.SetTimeSig(4, 4);
        m_setter.SetTune(440.0f);
    }

    void SetBlock(int frames) { m_setter.SetBlockLength(frames); }
    void SetRate(float rate) { m_setter.SetSampleRate(rate); }

    const VDSP::SongInfo* Info() const { return &m_info; }
    operator const VDSP::SongInfo*() const { return &m_info; }

private:
    VDSP::SongInfo m_info;
    VDSP::SongInfoSetter m_setter;
};

// Starts the library before any test of the suite runs (outside the audio
// floating-point environment, as the instrument does at start-up).
inline void StartLibrary()
{
    VDSP::InitializeLibrary();
}

// Replaces the module host's process-wide registry for one test and puts the
// original back afterwards, so tests can register classes of their own.
class ScopedRegistry
{
public:
    ScopedRegistry() : m_saved(VDSP::VDSPNodeAdaptor::ms_node_list)
    {
        VDSP::VDSPNodeAdaptor::ms_node_list = new VArray1<VDSP::VDSPNodeAdaptor::VNodeAndName>();
    }
    ~ScopedRegistry()
    {
        VDSP::VDSPNodeAdaptor::ms_node_list->Release();
        VDSP::VDSPNodeAdaptor::ms_node_list = m_saved;
    }
    ScopedRegistry(const ScopedRegistry&) = delete;
    ScopedRegistry& operator=(const ScopedRegistry&) = delete;

private:
    VArray1<VDSP::VDSPNodeAdaptor::VNodeAndName>* m_saved;
};

inline std::vector<float> Sine(int frames, float frequency, float rate, float amplitude = 1.0f)
{
    std::vector<float> s(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        s[static_cast<size_t>(i)] =
            amplitude * static_cast<float>(std::sin(2.0 * M_PI * frequency * i / static_cast<double>(rate)));
    return s;
}

inline double Rms(const float* samples, int frames)
{
    double sum = 0.0;
    for (int i = 0; i < frames; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return frames > 0 ? std::sqrt(sum / frames) : 0.0;
}

inline double Rms(const std::vector<float>& samples)
{
    return Rms(samples.data(), static_cast<int>(samples.size()));
}

inline bool AllFinite(const std::vector<float>& samples)
{
    for (float s : samples)
        if (!std::isfinite(s))
            return false;
    return true;
}

} // namespace moduletest
