#pragma once
// Four-pole transistor-ladder filter with 22 multimode outputs. The input and
// every stage saturate through the OTA limiter curve; the cutoff is set in
// hertz and, like drive, output gain and resonance, glides across each block.
// "PM", "FM" and "ModIn" keep the family's layout but are not read.

#include "VDSP/Filter/VFilterFamily.h"
#include "VDSP/VDSPNode.h"

namespace VDSP {

class VFilterMoog4 : public VDSPNode
{
    V_DECLARE_CLASS(VFilterMoog4)
public:
    static constexpr const char* kDescriptor = "Orvandel/Filter/A-MGFX4";

    V_DECLARE_FILTER_MODE_CLASS()

    static VFilterMoog4* New();
    VFilterMoog4* Copy() const override;
    ~VFilterMoog4() override;

    void SerializeAsXML(VXMLFile& file) override;
    void InitializePorts() override;
    using VDSPNode::InitializeSongInfo;
    void InitializeSongInfo(const SongInfo* songInfo) override;
    void Reset() override;
    VDSPVoice* CreateVoice(int index) override;
    const char* GetDescriptorString() override;

    class Voice : public VDSPVoiceTmpl<VFilterMoog4>
    {
    public:
        Voice(VDSPNode* node, int index);
        ~Voice() override;
        void InitializeSongInfo(const SongInfo* songInfo) override;
        void Reset() override;
        void ProcessBuffer(const SongInfo* songInfo) override;

        float m_c0, m_c1, m_c2, m_c3, m_c4;  // mix of the current mode
        float m_k;                           // resonance
        float m_zi, m_zo;                    // input and output DC blockers
        float m_c10;                         // 10 Hz blocker coefficient
        float m_s1, m_s2, m_s3, m_s4;        // stage integrators
        float m_y0, m_y1, m_y2, m_y3, m_y4;  // saturated input and stage outputs
        float m_F;                           // cutoff coefficient 1 - e
        float m_gin, m_gout;                 // input and output gains
        float m_denormal;                    // +-1e-8, flipped every block
    };

protected:
    explicit VFilterMoog4(VClass* pClass = nullptr);
};

} // namespace VDSP
