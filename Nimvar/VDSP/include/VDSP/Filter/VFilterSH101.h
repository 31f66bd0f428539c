#pragma once
// Four-pole OTA ladder in the manner of a small monosynth's filter: four
// integrators of limited differences at 32 times the unit scale, resonance
// through a diode-pair limiter, the 22 multimode outputs, linear FM from
// "ModIn", optional noise in the stages and a wet/dry mix. The only member of
// the family with a response curve.

#include "VDSP/Filter/VFilterFamily.h"
#include "VDSP/VDSPNode.h"

#include "VFoundation/VComplex.h"
#include "VFoundation/VRandom.h"

#include <cstdint>

namespace VDSP {

class VFilterSH101 : public VDSPNode
{
    V_DECLARE_CLASS(VFilterSH101)
public:
    static constexpr const char* kDescriptor = "Orvandel/Filter/A-SH101";

    V_DECLARE_FILTER_MODE_CLASS()

    static VFilterSH101* New();
    VFilterSH101* Copy() const override;
    ~VFilterSH101() override;

    void SerializeAsXML(VXMLFile& file) override;
    void InitializePorts() override;
    using VDSPNode::InitializeSongInfo;
    void InitializeSongInfo(const SongInfo* songInfo) override;
    void Reset() override;
    VDSPVoice* CreateVoice(int index) override;
    const char* GetDescriptorString() override;

    bool HasDisplayVisualisation() override;
    // Row 0: positions j/n; row 1: twice the level in dB of the linear model,
    // mapped so that 0 stands for -80 and 1 for +40. Reads port values only.
    int GetDisplayVisualisation(VArray2<float>& curve, int unused) override;

    // The linear model: one pole p = 1/(1 + s/wc), mixed taps over 1 + k p^4.
    static VComplex Hs(VComplex s, float wc, float k, const float* c);

    class Voice : public VDSPVoiceTmpl<VFilterSH101>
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
        float m_zi, m_zo;                    // DC blockers
        float m_c10;                         // 10 Hz blocker coefficient
        float m_u;                           // stage-1 drive
        float m_s1, m_s2, m_s3, m_s4;        // stage states (32 times scale)
        float m_f;                           // cutoff, fraction of the rate
        float m_denormal;                    // +-1e-8, flipped every block
        VRand m_noiseA;
        VRand m_noiseB;
    };

protected:
    explicit VFilterSH101(VClass* pClass = nullptr);
};

} // namespace VDSP
