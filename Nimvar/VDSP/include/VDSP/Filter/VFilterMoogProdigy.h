#pragma once
// Four-pole transistor ladder in the manner of a small monosynth's filter:
// four linear integrators whose outputs pass through ladder limiter curves
// with a small bias, resonance taken from the raw last stage with a 65 Hz
// correction, 24 multimode outputs, cutoff in octaves about the tuning
// reference, bent by "ModIn" through "PM" and "FM". A little random noise
// instead of a fixed anti-denormal offset.

#include "VDSP/Filter/VFilterFamily.h"
#include "VDSP/VDSPNode.h"

#include "VFoundation/VRandom.h"

#include <cstdint>

namespace VDSP {

class VFilterMoogProdigy : public VDSPNode
{
    V_DECLARE_CLASS(VFilterMoogProdigy)
public:
    static constexpr const char* kDescriptor = "Orvandel/Filter/A-Prodigy";

    V_DECLARE_FILTER_MODE_CLASS()

    static VFilterMoogProdigy* New();
    VFilterMoogProdigy* Copy() const override;
    ~VFilterMoogProdigy() override;

    void SerializeAsXML(VXMLFile& file) override;
    void InitializePorts() override;
    using VDSPNode::InitializeSongInfo;
    void InitializeSongInfo(const SongInfo* songInfo) override;
    void Reset() override;
    VDSPVoice* CreateVoice(int index) override;
    const char* GetDescriptorString() override;

    class Voice : public VDSPVoiceTmpl<VFilterMoogProdigy>
    {
    public:
        Voice(VDSPNode* node, int index);
        ~Voice() override;
        void InitializeSongInfo(const SongInfo* songInfo) override;
        void Reset() override;
        void SetRandomSeed(uint32_t seed) override;
        void ProcessBuffer(const SongInfo* songInfo) override;

        float m_c0, m_c1, m_c2, m_c3, m_c4;  // mix of the current mode
        float m_k;                           // resonance
        float m_zi, m_zo;                    // input and output DC blockers
        float m_c10;                         // 10 Hz blocker coefficient
        float m_z65;                         // low-passed feedback
        float m_c65;                         // its 65 Hz coefficient
        float m_s1, m_s2, m_s3, m_s4;        // integrator states
        float m_X;                           // limited stage-1 input (input tap)
        float m_t1, m_t2, m_t3, m_t4;        // limited stage outputs
        float m_f;                           // cutoff, fraction of the rate
        float m_p;                           // previous modulation term
        float m_gin, m_gout;                 // input and output gains
        VRand m_rand;                        // noise against denormals
    };

protected:
    explicit VFilterMoogProdigy(VClass* pClass = nullptr);
};

} // namespace VDSP
