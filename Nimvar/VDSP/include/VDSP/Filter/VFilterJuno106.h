#pragma once
// Four-pole ladder with 24 multimode outputs: each stage integrates a limited
// input difference and saturates its state; resonance through the unit OTA
// curve, the output raised by (1 + k). Gains and resonance are set per block
// without glides; the cutoff glides and is bent by "ModIn".

#include "VDSP/Filter/VFilterFamily.h"
#include "VDSP/VDSPNode.h"

namespace VDSP {

class VFilterJuno106 : public VDSPNode
{
    V_DECLARE_CLASS(VFilterJuno106)
public:
    static constexpr const char* kDescriptor = "Orvandel/Filter/A-Juno106";

    V_DECLARE_FILTER_MODE_CLASS()

    static VFilterJuno106* New();
    VFilterJuno106* Copy() const override;
    ~VFilterJuno106() override;

    void SerializeAsXML(VXMLFile& file) override;
    void InitializePorts() override;
    using VDSPNode::InitializeSongInfo;
    void InitializeSongInfo(const SongInfo* songInfo) override;
    void Reset() override;
    VDSPVoice* CreateVoice(int index) override;
    const char* GetDescriptorString() override;

    class Voice : public VDSPVoiceTmpl<VFilterJuno106>
    {
    public:
        Voice(VDSPNode* node, int index);
        ~Voice() override;
        void InitializeSongInfo(const SongInfo* songInfo) override;
        void Reset() override;
        void ProcessBuffer(const SongInfo* songInfo) override;

        float m_c0, m_c1, m_c2, m_c3, m_c4;  // mix of the current mode
        float m_k;                           // resonance of this block
        float m_gout;                        // output gain of this block
        float m_zi, m_zo;                    // input and output DC blockers
        float m_c10;                         // 10 Hz blocker coefficient
        float m_y0;                          // input after feedback, previous frame
        float m_s1, m_s2, m_s3, m_s4;        // stage integrators
        float m_X;                           // shaped input tap
        float m_y1, m_y2, m_y3, m_y4;        // saturated stage outputs
        float m_f;                           // cutoff, fraction of the rate
        float m_p;                           // previous modulation term
        float m_denormal;                    // +-1e-8, flipped every block
    };

protected:
    explicit VFilterJuno106(VClass* pClass = nullptr);
};

} // namespace VDSP
