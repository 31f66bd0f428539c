#pragma once
// Stereo frequency shifter: moves every frequency by a fixed number of hertz
// (set as a pitch ratio against the tuning reference) with allpass
// phase-splitting networks, an alternating sign and a sine/cosine carrier.

#include "VDSP/DSPTables.h"
#include "VDSP/VDSPNode.h"

namespace VDSP {

class VFreqShifterS : public VDSPNode
{
    V_DECLARE_CLASS(VFreqShifterS)
public:
    static constexpr const char* kDescriptor = "Orvandel/FX/A-FreqShifterS";

    static VFreqShifterS* New();
    VFreqShifterS* Copy() const override;
    ~VFreqShifterS() override;

    void SerializeAsXML(VXMLFile& file) override;
    void InitializePorts() override;
    using VDSPNode::InitializeSongInfo;
    void InitializeSongInfo(const SongInfo* songInfo) override;
    void Reset() override;
    VDSPVoice* CreateVoice(int index) override;
    const char* GetDescriptorString() override;

    class Voice : public VDSPVoiceTmpl<VFreqShifterS>
    {
    public:
        Voice(VDSPNode* node, int index);
        ~Voice() override;
        void InitializeSongInfo(const SongInfo* songInfo) override;
        void Reset() override;
        void ProcessBuffer(const SongInfo* songInfo) override;

        struct Channel
        {
            VDownsampler2FltNoDecimate splitter;
            VDownsampler2Flt cosine;
            VDownsampler2Flt sine;
        };
        Channel m_channels[2];
        float m_sign;
        float m_phase;  // cycles, 0 <= phase < 1
        float m_gain;
    };

protected:
    explicit VFreqShifterS(VClass* pClass = nullptr);
};

} // namespace VDSP
