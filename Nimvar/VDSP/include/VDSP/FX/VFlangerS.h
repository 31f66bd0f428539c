#pragma once
// Stereo through-zero flanger: a short modulated delay summed with the same
// signal two samples late, with saturating DC-free feedback, an LFO phase
// offset between the channels, stereo cross-mix, polarity and wet/dry mix.

#include "VDSP/VBufferPow2.h"
#include "VDSP/VConvertEnum.h"
#include "VDSP/VDSPNode.h"

namespace VDSP {

class VFlangerS : public VDSPNode
{
    V_DECLARE_CLASS(VFlangerS)
public:
    static constexpr const char* kDescriptor = "Orvandel/FX/A-FlangerS";

    // "+ve", "-ve".
    class ConvertMode : public VConvertEnum
    {
        V_DECLARE_CLASS(ConvertMode)
    public:
        static ConvertMode* New() { return new ConvertMode(); }
        explicit ConvertMode(VClass* pClass = nullptr);
        ~ConvertMode() override;
        static ConvertMode* Get();
        static ConvertMode* s_ConvertMode;
    };

    static VFlangerS* New();
    VFlangerS* Copy() const override;
    ~VFlangerS() override;

    void SerializeAsXML(VXMLFile& file) override;
    void InitializePorts() override;
    using VDSPNode::InitializeSongInfo;
    void InitializeSongInfo(const SongInfo* songInfo) override;
    void Reset() override;
    VDSPVoice* CreateVoice(int index) override;
    const char* GetDescriptorString() override;

    class Voice : public VDSPVoiceTmpl<VFlangerS>
    {
    public:
        Voice(VDSPNode* node, int index);
        ~Voice() override;
        void InitializeSongInfo(const SongInfo* songInfo) override;
        void UpdateSampleRate(const SongInfo* songInfo) override;
        void Reset() override;
        void ProcessBuffer(const SongInfo* songInfo) override;

        int32_t m_write;
        float m_excursion;     // samples, 10 ms
        float m_delayL;        // samples, smoothed
        float m_delayR;
        float m_fbStateL;      // feedback high-pass
        float m_fbStateR;
        float m_phase;
        VBufferPow2 m_lineL;
        VBufferPow2 m_lineR;
        float m_denormal;
        float m_fbCoef;
        float m_lengthNeeded;
    };

protected:
    explicit VFlangerS(VClass* pClass = nullptr);
};

} // namespace VDSP
