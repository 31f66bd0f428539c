#pragma once
// Four-pole transistor ladder in the manner of a bass synthesiser's filter:
// limited stage inputs and outputs, limited resonance feedback, 24 multimode
// outputs over the limited drive and the stages, cutoff in octaves about the
// tuning reference, bent by "ModIn" through "PM" and "FM".

#include "VDSP/Filter/VFilterFamily.h"
#include "VDSP/VDSPNode.h"

namespace VDSP {

class VFilterTB303 : public VDSPNode
{
    V_DECLARE_CLASS(VFilterTB303)
public:
    static constexpr const char* kDescriptor = "Orvandel/Filter/A-TB303";

    V_DECLARE_FILTER_MODE_CLASS()

    static VFilterTB303* New();
    VFilterTB303* Copy() const override;
    ~VFilterTB303() override;

    void SerializeAsXML(VXMLFile& file) override;
    void InitializePorts() override;
    using VDSPNode::InitializeSongInfo;
    void InitializeSongInfo(const SongInfo* songInfo) override;
    void Reset() override;
    VDSPVoice* CreateVoice(int index) override;
    const char* GetDescriptorString() override;

    class Voice : public VDSPVoiceTmpl<VFilterTB303>
    {
    public:
        Voice(VDSPNode* node, int index);
        ~Voice() override;
        void InitializeSongInfo(const SongInfo* songInfo) override;
        void UpdateSampleRate(const SongInfo* songInfo) override;
        void Reset() override;
        void ProcessBuffer(const SongInfo* songInfo) override;

        float m_c0, m_c1, m_c2, m_c3, m_c4;  // mix of the current mode
        float m_k;                           // resonance
        float m_zi, m_zo;                    // input and output DC blockers
        float m_c10;                         // 10 Hz blocker coefficient
        float m_up;                          // stage-1 drive of the previous frame
        float m_s1, m_s2, m_s3, m_s4;        // stage states
        float m_X;                           // limited stage-1 drive (input tap)
        float m_t1, m_t2, m_t3, m_t4;        // limited stage outputs
        float m_f;                           // cutoff, fraction of the rate
        float m_p;                           // previous modulation term
        float m_gin, m_gout;                 // input and output gains
        float m_denormal;                    // +-1e-8, flipped every block
    };

protected:
    explicit VFilterTB303(VClass* pClass = nullptr);
};

} // namespace VDSP
