#pragma once
// The gain module: one parameter "Amp" (logarithmic amplitude, -oo .. +36 dB),
// one input, one output. The gain glides linearly across each block to its
// target and starts from silence after every reset. The module host runs it
// as a dual-mono pair.

#include "VDSP/VDSPNode.h"

namespace VDSP {

class VAmpM : public VDSPNode
{
    V_DECLARE_CLASS(VAmpM)
public:
    static constexpr const char* kDescriptor = "Orvandel/Mixer/A-Amp";

    // Ports made, no song context, no voices yet.
    static VAmpM* New();
    VAmpM* Copy() const override;
    ~VAmpM() override;

    void SerializeAsXML(VXMLFile& file) override;
    void InitializePorts() override;
    using VDSPNode::InitializeSongInfo;
    void InitializeSongInfo(const SongInfo* songInfo) override;
    void Reset() override;
    VDSPVoice* CreateVoice(int index) override;
    const char* GetDescriptorString() override;

    class Voice : public VDSPVoiceTmpl<VAmpM>
    {
    public:
        Voice(VDSPNode* node, int index);
        ~Voice() override;
        void InitializeSongInfo(const SongInfo* songInfo) override;
        void Reset() override;
        void ProcessBuffer(const SongInfo* songInfo) override;

        float m_gain;  // current linear gain
    };

protected:
    explicit VAmpM(VClass* pClass = nullptr);
};

} // namespace VDSP
