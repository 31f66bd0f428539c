#pragma once
// Four-band console equaliser on a stereo signal: low shelf or bell, two
// parametric mid bands, high shelf or bell, each with its own in switch,
// then a wet/dry mix; and its response curve, whole or band by band.

#include "VDSP/Filter/VFilterEQCommon.h"
#include "VDSP/VDSPNode.h"
#include "VDSP/VDSPPortConvert.h"
#include "VFoundation/VComplex.h"

namespace VDSP {

// Gain text: a value v stands for 8 tan(1.19029 v) decibels.
class VConvertSSLDecibel : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertSSLDecibel)
public:
    static VConvertSSLDecibel* New() { return new VConvertSSLDecibel(); }
    explicit VConvertSSLDecibel(VClass* pClass = nullptr);
    ~VConvertSSLDecibel() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;

    static VConvertSSLDecibel* s_conv;
};

// Quality text: a value v stands for Q = exp(-v).
class VConvertSSLQ : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertSSLQ)
public:
    static VConvertSSLQ* New() { return new VConvertSSLQ(); }
    explicit VConvertSSLQ(VClass* pClass = nullptr);
    ~VConvertSSLQ() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;

    static VConvertSSLQ* s_conv;
};

class VEQSSLESeriesS : public VDSPNode
{
    V_DECLARE_CLASS(VEQSSLESeriesS)
public:
    static constexpr const char* kDescriptor = "Orvandel/FXAnalog/A-EQSSLESeriesS";

    static VEQSSLESeriesS* New();
    VEQSSLESeriesS* Copy() const override;
    ~VEQSSLESeriesS() override;

    void SerializeAsXML(VXMLFile& file) override;
    void InitializePorts() override;
    using VDSPNode::InitializeSongInfo;
    void InitializeSongInfo(const SongInfo* songInfo) override;
    void Reset() override;
    VDSPVoice* CreateVoice(int index) override;
    const char* GetDescriptorString() override;

    float ConvertToUnitsFromVal01X(float x) override;
    float ConvertToUnitsFromVal01Y(float y) override;
    float ConvertToVal01FromUnitsX(float hz) override;
    float ConvertToVal01FromUnitsY(float db) override;

    bool HasDisplayVisualisation() override;
    // All four bands; returns true (non-zero).
    int GetDisplayVisualisation(VArray2<float>& curve, int unused) override;
    // Band 0 (low) .. 3 (high) alone.
    bool GetDisplayVisualisationPart(int band, VArray2<float>& curve);
    // Editor thread: designs the bands afresh from the port values; the
    // running voice's coefficients are never written.
    bool GetDisplayVisualisation_Core(const bool* bands, VArray2<float>& curve);

    static VComplex Hz(VComplex& z, double* c);

    class Voice : public VDSPVoiceTmpl<VEQSSLESeriesS>
    {
    public:
        Voice(VDSPNode* node, int index);
        ~Voice() override;
        void InitializeSongInfo(const SongInfo* songInfo) override;
        void Reset() override;
        void ProcessBuffer(const SongInfo* songInfo) override;

        void UpdateCoeffs(const SongInfo* songInfo);
        // Band k's design for the present port values at rate fs (c = b0, b1, b2, a1, a2).
        void DesignBand(int band, double fs, double* c) const;
        bool BandIn(int band) const;

        VFilterEQCommon m_bands[4];
        bool m_recompute;
        bool m_lowBell;
        float m_lowFreq, m_lowGain;
        bool m_lowIn;
        float m_lmFreq, m_lmGain, m_lmQ;
        bool m_lmIn;
        float m_hmFreq, m_hmGain, m_hmQ;
        bool m_hmIn;
        bool m_highBell;
        float m_highFreq, m_highGain;
        bool m_highIn;
    };

protected:
    explicit VEQSSLESeriesS(VClass* pClass = nullptr);
};

} // namespace VDSP
