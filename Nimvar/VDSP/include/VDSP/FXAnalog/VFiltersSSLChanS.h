#pragma once
// Channel filters on a stereo signal: a switchable third-order high-pass (a
// one-pole followed by a two-pole state-variable high-pass), then a
// switchable two-pole low-pass, then a dry/wet mix. Each filter's response
// can be drawn as a display curve.

#include "VDSP/Filter/VFilterEQCommon.h"
#include "VDSP/VDSPNode.h"
#include "VFoundation/VComplex.h"

namespace VDSP {

class VFiltersSSLChanS : public VDSPNode
{
    V_DECLARE_CLASS(VFiltersSSLChanS)
public:
    static constexpr const char* kDescriptor = "Orvandel/FXAnalog/A-FiltersSSLChanS";

    static VFiltersSSLChanS* New();
    VFiltersSSLChanS* Copy() const override;
    ~VFiltersSSLChanS() override;

    void SerializeAsXML(VXMLFile& file) override;
    void InitializePorts() override;
    using VDSPNode::InitializeSongInfo;
    void InitializeSongInfo(const SongInfo* songInfo) override;
    void Reset() override;
    VDSPVoice* CreateVoice(int index) override;
    const char* GetDescriptorString() override;

    // X: 20 Hz .. 20 kHz logarithmic; Y: -20 dB .. +20 dB linear.
    float ConvertToUnitsFromVal01X(float x) override;
    float ConvertToUnitsFromVal01Y(float y) override;
    float ConvertToVal01FromUnitsX(float hz) override;
    float ConvertToVal01FromUnitsY(float db) override;

    // (c0 + c1 z + c2 z^2) / (1 + c3 z + c4 z^2).
    static VComplex Hz(VComplex& z, double* c);

    // Part 0 the low-pass, part 1 the high-pass. Editor thread: computed
    // from the port values on filters of its own, never the running ones.
    bool GetDisplayVisualisationPart(int part, VArray2<float>& curve);
    bool GetDisplayVisualisation_Core(bool* flags, VArray2<float>& curve);

    class Voice : public VDSPVoiceTmpl<VFiltersSSLChanS>
    {
    public:
        Voice(VDSPNode* node, int index);
        ~Voice() override;
        void InitializeSongInfo(const SongInfo* songInfo) override;
        void Reset() override;
        void ProcessBuffer(const SongInfo* songInfo) override;

        // Reads the switches and frequencies; recomputes what changed.
        void UpdateCoeffs(const SongInfo* songInfo);

        VFilterEQCommon m_lp;  // the low-pass, both channels
        float m_denormal;      // high-pass section's offset
        float m_c1;            // one-pole coefficient
        float m_F;             // state-variable coefficient
        float m_z[2];          // one-pole states
        float m_low[2];        // state-variable low states
        float m_band[2];       // state-variable band states
        int32_t m_dirty;
        float m_lastLPFreq;
        bool m_lpOn;
        float m_lastHPFreq;
        bool m_hpOn;
        float m_lastPeriod;    // the sample period the coefficients were made for
    };

protected:
    explicit VFiltersSSLChanS(VClass* pClass = nullptr);
};

} // namespace VDSP
