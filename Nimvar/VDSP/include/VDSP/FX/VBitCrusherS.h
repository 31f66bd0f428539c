#pragma once
// Stereo rate and bit-depth reducer: the band between a high-pass and a
// low-pass corner is driven into a soft saturator, sampled and held at a
// reduced rate, quantised, smoothed by a tone low-pass and mixed ("Dirty")
// with the rest of the input ("Clean"); a 2 Hz DC blocker precedes the
// wet/dry mix.

#include "VDSP/VDSPNode.h"

namespace VDSP {

class VBitCrusherS : public VDSPNode
{
    V_DECLARE_CLASS(VBitCrusherS)
public:
    static constexpr const char* kDescriptor = "Orvandel/FX/A-BitCrusherS";

    static VBitCrusherS* New();
    VBitCrusherS* Copy() const override;
    ~VBitCrusherS() override;

    void SerializeAsXML(VXMLFile& file) override;
    void InitializePorts() override;
    using VDSPNode::InitializeSongInfo;
    void InitializeSongInfo(const SongInfo* songInfo) override;
    void Reset() override;
    VDSPVoice* CreateVoice(int index) override;
    const char* GetDescriptorString() override;

    class Voice : public VDSPVoiceTmpl<VBitCrusherS>
    {
    public:
        Voice(VDSPNode* node, int index);
        ~Voice() override;
        void InitializeSongInfo(const SongInfo* songInfo) override;
        void UpdateSampleRate(const SongInfo* songInfo) override;
        void Reset() override;
        void ProcessBuffer(const SongInfo* songInfo) override;

        float m_holdPhase;  // a new value is held each time it reaches 1
        float m_held[2];
        float m_c2;         // DC blocker, 2 Hz one-pole
        float m_lp[2];
        float m_hp[2];
        float m_dc[2];
        float m_tone[2];
        float m_drive;
        float m_dirty;
        float m_clean;
        float m_mix;
    };

protected:
    explicit VBitCrusherS(VClass* pClass = nullptr);
};

} // namespace VDSP
