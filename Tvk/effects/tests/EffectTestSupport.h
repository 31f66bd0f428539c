#pragma once
// Shared by the effect tests: the libraries started once, a song context as
// the instrument sets it up, stereo test blocks, and a stand-in for the
// object that builds slots on the editor thread.

#include "effects/Effect.h"
#include "effects/EffectChain.h"
#include "effects/IEffectAllocationDelegate.h"

#include "core/FixedString.h"
#include "VDSP/SongInfo.h"
#include "VDSP/VDSPLibrary.h"
#include "VDSP/VDSPModuleCatalogue.h"
#include "VFoundation/VXMLFile.h"

#include "HomeSandbox.h"
// Not every program that takes these helpers has the foundation tests on its include path.
#include "../../../Nimvar/VFoundation/tests/XmlTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fxtest {

constexpr int kMaxBlock = 4096;

// Library start-up as the instrument does it, once per process; the XML
// back end for every test.
inline void StartLibraries()
{
    static bool started = false;
    if (!started) {
        VDSP::InitializeLibrary();
        FixedString::TheClass();
        VString::TheClass();
        Effect::TheClass();
        EffectChain::TheClass();
        Effect::AddAllSupportedEffects();
        started = true;
    }
    VXMLFile::SetIXMLFileIOFactory(xmltest::NewBackEndFactory());
}

// 44.1 kHz, no oversampling, 120 BPM in 4/4.
class TestSong
{
public:
    explicit TestSong(float rate = 44100.0f, int block = 128)
    {
        m_setter.SetSongInfo(&m_info);
        m_setter.Initialize(0, 1, kMaxBlock, 192000.0f);
        m_setter.SetOversample(1);
        m_setter.SetSampleRate(rate);
        m_setter.SetBlockLength(block);
        m_setter.SetBpm(120.0f);
        m_setter.SetTimeSig(4, 4);
        m_setter.SetTune(440.0f);
    }
    void SetRate(float rate) { m_setter.SetSampleRate(rate); }
    void SetBpm(float bpm) { m_setter.SetBpm(bpm); }
    void SetBlock(int frames) { m_setter.SetBlockLength(frames); }

    VDSP::SongInfo* Info() { return &m_info; }

private:
    VDSP::SongInfo m_info;
    VDSP::SongInfoSetter m_setter;
};

// A stereo block held by value, with the pointer pairs the slots take.
class Stereo
{
public:
    explicit Stereo(unsigned frames, float value = 0.0f)
        : m_left(frames, value), m_right(frames, value), m_pointers{m_left.data(), m_right.data()}
    {
    }
    Stereo(const Stereo&) = delete;
    Stereo& operator=(const Stereo&) = delete;

    float** Out() { return m_pointers; }
    const float** In() { return const_cast<const float**>(m_pointers); }
    std::vector<float>& Left() { return m_left; }
    std::vector<float>& Right() { return m_right; }
    std::vector<float>& Channel(int c) { return c == 0 ? m_left : m_right; }
    unsigned Frames() const { return static_cast<unsigned>(m_left.size()); }

    // A deterministic signal, different on each channel.
    void FillTestSignal(float amplitude = 0.5f)
    {
        uint32_t state = 12345u;
        for (size_t i = 0; i < m_left.size(); ++i) {
            state = state * 1664525u + 1013904223u;
            m_left[i] = amplitude * std::sin(0.05f * static_cast<float>(i));
            m_right[i] = amplitude * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
        }
    }
    bool AllFinite() const
    {
        for (size_t i = 0; i < m_left.size(); ++i)
            if (!std::isfinite(m_left[i]) || !std::isfinite(m_right[i]))
                return false;
        return true;
    }

private:
    std::vector<float> m_left;
    std::vector<float> m_right;
    float* m_pointers[2];
};

// True when the type's module class is in the library (some are still being written).
inline bool ModuleExists(uint32_t type)
{
    return VDSP::ModuleClass(VDSP::FindModuleByType(static_cast<int>(type))) != nullptr;
}

// Records allocation requests in fixed storage (the audio thread calls it)
// and later builds the copies as the editor thread does.
class AllocationRecorder : public IEffectAllocationDelegate
{
public:
    struct Request
    {
        unsigned int type;
        Effect* target;
        VObjectRef<Effect> source;
        int slot;
        int identity[3];
    };
    static constexpr int kCapacity = 8;

    void RequestEffectAllocation(unsigned int type, Effect* target, Effect* source, int slot, int identity1,
                                 int identity2, int identity3) override
    {
        if (target == nullptr || target == source || m_count >= kCapacity)
            return;
        Request& request = m_requests[m_count++];
        request.type = type;
        request.target = target;
        // Pre-sized storage: the reference only retains.
        request.source.Exchange(source);
        request.slot = slot;
        request.identity[0] = identity1;
        request.identity[1] = identity2;
        request.identity[2] = identity3;
    }

    int Count() const { return m_count; }
    Request& At(int i) { return m_requests[i]; }
    void Clear()
    {
        for (int i = 0; i < m_count; ++i)
            m_requests[i].source.Exchange(nullptr);
        m_count = 0;
    }

    // Editor side: a new slot copied from the request's source.
    Effect* Build(int i, VDSP::SongInfo* songInfo)
    {
        Effect* made = Effect::New();
        made->UpdateSongInfo(songInfo);
        made->CopyFrom(*m_requests[i].source.Get(), true);
        return made;
    }

private:
    Request m_requests[kCapacity];
    int m_count = 0;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

} // namespace fxtest
