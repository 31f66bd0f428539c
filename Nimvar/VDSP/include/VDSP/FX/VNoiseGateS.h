#pragma once
// Stereo noise gate: attack, hold and release times, a threshold with
// hysteresis, a band-limited detector that may listen to a side-chain pair,
// a preview of the detector signal, a wet/dry mix and a gain meter.

#include "VDSP/VDSPNode.h"

#include <cstdint>

namespace VDSP {

class VNoiseGateS : public VDSPNode
{
    V_DECLARE_CLASS(VNoiseGateS)
public:
    static constexpr const char* kDescriptor = "Orvandel/FX/A-NoiseGateS";

    static VNoiseGateS* New();
    VNoiseGateS* Copy() const override;
    ~VNoiseGateS() override;

    void SerializeAsXML(VXMLFile& file) override;
    void InitializePorts() override;
    using VDSPNode::InitializeSongInfo;
    void InitializeSongInfo(const SongInfo* songInfo) override;
    void Reset() override;
    VDSPVoice* CreateVoice(int index) override;
    const char* GetDescriptorString() override;

    class Voice : public VDSPVoiceTmpl<VNoiseGateS>
    {
    public:
        Voice(VDSPNode* node, int index);
        ~Voice() override;
        void InitializeSongInfo(const SongInfo* songInfo) override;
        void Reset() override;
        void ProcessBuffer(const SongInfo* songInfo) override;

        int32_t m_holdCounter;  // samples still to hold open
        float m_envelope;       // peak level with release
        float m_gain;           // 0 closed, 1 open
        float m_lowPass[2];     // detector low-pass states
        float m_highPass[2];    // detector high-pass states
        float m_denormal;       // alternating offset for the detector states
    };

protected:
    explicit VNoiseGateS(VClass* pClass = nullptr);
};

} // namespace VDSP
