#pragma once
// Stereo feedback bus compressor (effect type 7, "Bus Comp"): a model of an
// analogue bus compressor. The side chain (main pair or a separate pair)
// passes a high-pass and a static stage chosen by the ratio, charges a timing
// capacitor network through two diodes and the attack resistor, and the
// capacitor voltage sets the gain of the amplifier, which also feeds back
// into the side chain. Attack, ratio and release are component values.

#include "VDSP/VConvertEnum.h"
#include "VDSP/VConvertNumeric.h"
#include "VDSP/VDSPNode.h"

#include <cstdint>

namespace VDSP {

// The compressor circuit, one per voice; knows nothing of ports.
class MixbusComp
{
public:
    static constexpr int kTableSize = 1201;  // x = -6 .. +6 in steps of 0.01
    static constexpr int kTableCentre = 600;  // x = 0

    MixbusComp();
    ~MixbusComp();

    // Also redesigns the side-chain high-pass for the new rate.
    void setSampleRate(float fs);
    void setInputGainPot(float value);
    void setThresholdPot(float value);  // 0..1: -30 .. +20 dB
    void setMakeupGainPot(float value);  // 0..1: -10 .. +30 dB
    void setMix(float value);
    void setAttack(float ohms);
    // 0 ohms selects the automatic (two-capacitor) release.
    void setRelease(float ohms);
    // 2 or 10, anything else 4; clip picks the tables that flatten at the
    // analogue stage's limit.
    void setRatio(int ratio, bool clip);
    void setSidechainHP(float hz);

    // Two diodes into one resistor: x1, x2 >= 0 with
    // Vt ln((x_k + Is)/Is) + R (x1 + x2) = a_k.
    void RDI012(float a, float b, float R, float Vt, float Is, float& x1, float& x2);
    // The same with log(Is) given, so that a block takes it once.
    static void DiodeSolve(float a, float b, float R, float Vt, float Is, float logIs, float& x1, float& x2);

    // One block of n frames; the outputs may be the inputs.
    void process(const float* scL, const float* scR, const float* inL, const float* inR, float* outL, float* outR,
                 int n);

    // Static stage output (volts) for side-chain amplitudes x = (i - 600)/100;
    // beyond x = -6 the line Kr x + Cr of s_ratioK / s_ratioC continues it.
    static const float s_ratio_ideal_2_table[kTableSize];
    static const float s_ratio_ideal_4_table[kTableSize];
    static const float s_ratio_ideal_10_table[kTableSize];
    static const float s_ratio_clip_2_table[kTableSize];
    static const float s_ratio_clip_4_table[kTableSize];
    static const float s_ratio_clip_10_table[kTableSize];
    // Ideal 2, 4, 10, clip 2, 4, 10.
    static const float s_ratioK[6];
    static const float s_ratioC[6];

    float m_fs;
    float m_T;
    float m_denormal;
    float m_Ra;
    float m_Rr;
    float m_Va;
    float m_Vb;
    float m_s;            // smoothed gain control
    float m_k;            // 3300 Hz smoothing coefficient
    float m_b;            // side-chain feedback control
    float m_threshold;
    int32_t m_ratio;
    const float* m_table;
    float m_Kr;
    float m_Cr;
    float m_m1;
    float m_m2;
    float m_meter;        // 1 = no gain reduction
    float m_hpFreq;
    float m_hpL;
    float m_hpR;
    float m_hpC;
    bool m_autoRelease;
    float m_mix;
    float m_inputGain;    // stored only
    float m_makeup;
};

class VCompressorSSLMixbusS : public VDSPNode
{
    V_DECLARE_CLASS(VCompressorSSLMixbusS)
public:
    static constexpr const char* kDescriptor = "Orvandel/FXAnalog/A-CompSSLGS";

    // "0.1 ms" .. "30 ms": attack resistances in ohms.
    class ConvertAttackMode : public VConvertEnum
    {
        V_DECLARE_CLASS(ConvertAttackMode)
    public:
        static ConvertAttackMode* New() { return new ConvertAttackMode(); }
        explicit ConvertAttackMode(VClass* pClass = nullptr);
        ~ConvertAttackMode() override;
        static ConvertAttackMode* Get();
        static ConvertAttackMode* s_ConvertAttackMode;
    };

    // "2", "4", "10".
    class ConvertRatioMode : public VConvertEnum
    {
        V_DECLARE_CLASS(ConvertRatioMode)
    public:
        static ConvertRatioMode* New() { return new ConvertRatioMode(); }
        explicit ConvertRatioMode(VClass* pClass = nullptr);
        ~ConvertRatioMode() override;
        static ConvertRatioMode* Get();
        static ConvertRatioMode* s_ConvertRatioMode;
    };

    // "0.1 s" .. "1.2 s" (release resistances in ohms) and "Auto" (0).
    class ConvertReleaseMode : public VConvertEnum
    {
        V_DECLARE_CLASS(ConvertReleaseMode)
    public:
        static ConvertReleaseMode* New() { return new ConvertReleaseMode(); }
        explicit ConvertReleaseMode(VClass* pClass = nullptr);
        ~ConvertReleaseMode() override;
        static ConvertReleaseMode* Get();
        static ConvertReleaseMode* s_ConvertReleaseMode;
    };

    // A high-pass frequency: value v stands for 2^(v + 1) Hz; "Off" at 20 Hz
    // and below.
    class VConvertFrequencyHP : public VDSPPortConvert
    {
        V_DECLARE_CLASS(VConvertFrequencyHP)
    public:
        static VConvertFrequencyHP* New() { return new VConvertFrequencyHP(); }
        explicit VConvertFrequencyHP(VClass* pClass = nullptr);
        ~VConvertFrequencyHP() override;

        using VDSPPortConvert::ConvertFromText;
        using VDSPPortConvert::ConvertToText;
        const char* GetTypeName() override;
        const char* GetTypeDescription() override;
        float ConvertFromText(const char* text, float mode, ConvertType type) override;
        void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
    };

    static VCompressorSSLMixbusS* New();
    VCompressorSSLMixbusS* Copy() const override;
    ~VCompressorSSLMixbusS() override;

    void SerializeAsXML(VXMLFile& file) override;
    void InitializePorts() override;
    using VDSPNode::InitializeSongInfo;
    void InitializeSongInfo(const SongInfo* songInfo) override;
    void Reset() override;
    VDSPVoice* CreateVoice(int index) override;
    const char* GetDescriptorString() override;

    bool HasDisplayVisualisation() override;
    // The static transfer curve of the display voice's Threshold and Ratio.
    // Editor thread: reads port values only, never the running circuit.
    int GetDisplayVisualisation(VArray2<float>& curve, int unused) override;

    class Voice : public VDSPVoiceTmpl<VCompressorSSLMixbusS>
    {
    public:
        Voice(VDSPNode* node, int index);
        ~Voice() override;
        void InitializeSongInfo(const SongInfo* songInfo) override;
        void UpdateSampleRate(const SongInfo* songInfo) override;
        // The circuit keeps its capacitor, filter, smoother and meter states.
        void Reset() override;
        void ProcessBuffer(const SongInfo* songInfo) override;

        MixbusComp m_comp;
    };

protected:
    explicit VCompressorSSLMixbusS(VClass* pClass = nullptr);

    VConvertDoubleScaled* m_thresholdConvert;  // owned: -30 .. 20 dB
    VConvertDoubleScaled* m_makeupConvert;     // owned: -10 .. 30 dB
    VConvertFrequencyHP* m_frequencyHP;        // owned: the SidechainHP port's
};

} // namespace VDSP
