#pragma once
// Stereo band distortion: the band between a high-pass and a low-pass corner
// is driven into one of four saturation curves, smoothed by a tone low-pass
// and mixed ("Dirty") with the rest of the input ("Clean"); the sum passes a
// 2 Hz DC blocker before the wet/dry mix.

#include "VDSP/VConvertEnum.h"
#include "VDSP/VDSPNode.h"

namespace VDSP {

class VAudioShaperS : public VDSPNode
{
    V_DECLARE_CLASS(VAudioShaperS)
public:
    static constexpr const char* kDescriptor = "Orvandel/Shaper/A-ShaperS";

    enum eCurve
    {
        kCurveDiode = 0,
        kCurveOta = 1,
        kCurveOpAmp = 2,
        kCurveHalfRect = 3
    };

    // "Diode", "Ota", "OpAmp", "HalfRect".
    class ConvertMode : public VConvertEnum
    {
        V_DECLARE_CLASS(ConvertMode)
    public:
        static ConvertMode* New() { return new ConvertMode(); }
        explicit ConvertMode(VClass* pClass = nullptr);
        ~ConvertMode() override;
        // The shared instance, made on first call and entered into the converter list.
        static ConvertMode* Get();
        static ConvertMode* s_ConvertMode;
    };

    static VAudioShaperS* New();
    VAudioShaperS* Copy() const override;
    ~VAudioShaperS() override;

    void SerializeAsXML(VXMLFile& file) override;
    void InitializePorts() override;
    using VDSPNode::InitializeSongInfo;
    void InitializeSongInfo(const SongInfo* songInfo) override;
    void Reset() override;
    VDSPVoice* CreateVoice(int index) override;
    const char* GetDescriptorString() override;

    class Voice : public VDSPVoiceTmpl<VAudioShaperS>
    {
    public:
        Voice(VDSPNode* node, int index);
        ~Voice() override;
        void InitializeSongInfo(const SongInfo* songInfo) override;
        void Reset() override;
        void ProcessBuffer(const SongInfo* songInfo) override;

        float m_c2;            // DC blocker, 2 Hz one-pole
        float m_lp[2];         // band low-pass
        float m_hp[2];         // band high-pass
        float m_dc[2];         // DC blocker
        float m_tone[2];       // tone low-pass
        float m_drive;
        float m_dirty;
        float m_clean;
        float m_mix;
        float m_denormal;      // sign flips every sample
    };

protected:
    explicit VAudioShaperS(VClass* pClass = nullptr);
};

// The soft knee shared by the shaper's op-amp curves and the bit crusher:
// c limited to +-2, then c * (1 + c^2 * (|c|/16 - 1/4)).
float ShaperSoftKnee(float c);

} // namespace VDSP
