#pragma once
// Two-pole filter in the manner of a small semi-modular synthesiser's filter:
// two integrators behind a soft limiter, resonance fed back from a
// diode-limited copy of the second integrator, and four modes chosen by where
// the driven input enters and what is taken out. "PM", "FM" and "ModIn" exist
// for the family's common layout but are never read.

#include "VDSP/Filter/VFilterFamily.h"
#include "VDSP/VDSPNode.h"

namespace VDSP {

class VFilterMS20 : public VDSPNode
{
    V_DECLARE_CLASS(VFilterMS20)
public:
    static constexpr const char* kDescriptor = "Orvandel/Filter/A-MS20";
    static constexpr int kModeCount = 4;

    V_DECLARE_FILTER_MODE_CLASS()

    static VFilterMS20* New();
    VFilterMS20* Copy() const override;
    ~VFilterMS20() override;

    void SerializeAsXML(VXMLFile& file) override;
    void InitializePorts() override;
    using VDSPNode::InitializeSongInfo;
    void InitializeSongInfo(const SongInfo* songInfo) override;
    void Reset() override;
    VDSPVoice* CreateVoice(int index) override;
    const char* GetDescriptorString() override;

    class Voice : public VDSPVoiceTmpl<VFilterMS20>
    {
    public:
        Voice(VDSPNode* node, int index);
        ~Voice() override;
        void InitializeSongInfo(const SongInfo* songInfo) override;
        void Reset() override;
        void ProcessBuffer(const SongInfo* songInfo) override;

        float m_s1, m_s2;      // integrator states
        float m_l;             // diode-limited s2 of the latest frame
        float m_m, m_1m;       // feedback blend and its complement
        float m_c10;           // 10 Hz output blocker coefficient
        float m_zo;            // output DC blocker
        float m_g;             // smoothed cutoff coefficient
        float m_gin, m_gout;   // input and output gains
        float m_denormal;      // +-1e-8, flipped every block
    };

protected:
    explicit VFilterMS20(VClass* pClass = nullptr);
};

} // namespace VDSP
