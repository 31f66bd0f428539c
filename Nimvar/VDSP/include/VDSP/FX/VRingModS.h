#pragma once
// Stereo ring modulator: the driven, softly saturated input times one shared
// band-limited carrier (sine, triangle, saw, square, smoothed saw, or white or
// pink noise held for half a carrier period).

#include "VDSP/VConvertEnum.h"
#include "VDSP/VDSPNode.h"
#include "VFoundation/VRandom.h"

#include <cstdint>

namespace VDSP {

// Fixed pool of event indices: a free stack and an ordered active list.
class VVoicePool
{
public:
    explicit VVoicePool(int32_t capacity);
    VVoicePool(const VVoicePool&) = delete;
    VVoicePool& operator=(const VVoicePool&) = delete;
    virtual ~VVoicePool();

    // Everything free; the first index taken is 0.
    void reset()
    {
        for (int32_t i = 0; i < m_capacity; ++i)
            m_free[i] = m_capacity - 1 - i;
        m_freeCount = m_capacity;
        m_activeCount = 0;
    }
    // The new active index, or -1 when none is free.
    int32_t take()
    {
        if (m_freeCount <= 0)
            return -1;
        const int32_t index = m_free[--m_freeCount];
        m_active[m_activeCount++] = index;
        return index;
    }
    // Releases the active entry at list position at, keeping the others' order.
    void releaseAt(int32_t at)
    {
        m_free[m_freeCount++] = m_active[at];
        for (int32_t i = at + 1; i < m_activeCount; ++i)
            m_active[i - 1] = m_active[i];
        --m_activeCount;
    }

    int32_t m_capacity;
    int32_t* m_active;
    int32_t m_activeCount;
    int32_t* m_free;
    int32_t m_freeCount;
};

// A band-limited oscillator whose edges are corrected by short events reading
// the band-limited step and ramp tables.
class VOscSingle
{
public:
    enum
    {
        kWaveSaw = 0,
        kWaveSquare = 1,
        kWaveParabola = 2,
        kWaveTriangle = 3,
        kWaveSine = 4,
        kWaveWhite = 10,
        kWavePink = 11
    };
    static constexpr int kEvents = 128;

    struct Event
    {
        int32_t position;   // in 1/16 sample
        float fraction;
        float sawAmplitude;
        float amplitude;    // square and triangle
        float lastCorrection;
        float offset;
    };

    VOscSingle();

    // (waveform number, carrier increment in cycles per frame, warm-up).
    void init(int wave, float increment, bool warm);
    // One output sample at carrier increment f.
    float tick(float f);

    float NoiseDraw();   // [-0.5, 0.5)
    float PhaseDraw();   // [0, 1)

    Event m_events[kEvents];
    VVoicePool m_pool;
    int32_t m_wave;
    float m_saw;
    float m_second;
    float m_slope;
    float m_prevV;
    float m_p;
    float m_q;
    float m_pulseWidth;
    float m_sign;
    float m_dc;
    float m_incRing[4];
    float m_pwRing[4];
    int32_t m_ringPos;
    VRand m_rand;
    uint32_t m_counter;
    float m_pinkSum;
    float m_pinkRows[5];

private:
    float NextF();
    void AddEvent(float overshoot, float u, float amplitude, bool sawKind);
    float WalkSteps(bool sawKind);
    float TickSaw(float u);
    float TickSquare(float u);
    float TickParabola(float u);
    float TickTriangle(float u);
    float TickSine(float u);
    float TickWhite(float u);
    float TickPink(float u);
};

class VRingModS : public VDSPNode
{
    V_DECLARE_CLASS(VRingModS)
public:
    static constexpr const char* kDescriptor = "Orvandel/FX/A-RingModS";

    // "Sin", "Tri", "Saw", "Sqr", "Prb", "White", "Pink".
    class ConvertMode : public VConvertEnum
    {
        V_DECLARE_CLASS(ConvertMode)
    public:
        static ConvertMode* New() { return new ConvertMode(); }
        explicit ConvertMode(VClass* pClass = nullptr);
        ~ConvertMode() override;
        static ConvertMode* Get();
        static ConvertMode* s_ConvertMode;
    };

    static VRingModS* New();
    VRingModS* Copy() const override;
    ~VRingModS() override;

    void SerializeAsXML(VXMLFile& file) override;
    void InitializePorts() override;
    using VDSPNode::InitializeSongInfo;
    void InitializeSongInfo(const SongInfo* songInfo) override;
    void Reset() override;
    VDSPVoice* CreateVoice(int index) override;
    const char* GetDescriptorString() override;

    // The carrier waveform number of a mode item.
    static int WaveForMode(int mode);

    class Voice : public VDSPVoiceTmpl<VRingModS>
    {
    public:
        Voice(VDSPNode* node, int index);
        ~Voice() override;
        void InitializeSongInfo(const SongInfo* songInfo) override;
        void Reset() override;
        void SetRandomSeed(uint32_t seed) override;
        void ProcessBuffer(const SongInfo* songInfo) override;

        VOscSingle m_osc;
        int32_t m_mode;       // -1: none yet
        float m_increment;    // cycles per frame
        float m_drive;
        bool m_reinit;
    };

protected:
    explicit VRingModS(VClass* pClass = nullptr);
};

} // namespace VDSP
