#pragma once
// Stereo auto-wah: a nonlinear two-integrator state-variable filter per
// channel whose cutoff follows a diode-and-capacitor envelope detector fed
// by the main inputs or a side-chain pair; five modes, input and output
// drive, side-chain frequency modulation, a wet/dry mix, an on/off switch
// and an envelope meter.

#include "VDSP/Filter/VFilterFamily.h"
#include "VDSP/VDSPNode.h"
#include "VFoundation/VArray.h"

namespace VDSP {

class VFilterAutoS : public VDSPNode
{
    V_DECLARE_CLASS(VFilterAutoS)
public:
    static constexpr const char* kDescriptor = "Orvandel/FXAnalog/A-FilterAutoS";

    // Control inputs in parameter order.
    enum
    {
        kDrive,
        kMode,
        kPitch,
        kRes,
        kOutDrive,
        kWetMix,
        kIn,
        kExtSidechain,
        kAttack,
        kRelease,
        kEnvDepth,
        kFMDepth,
        kControlInCount
    };
    // Modes: "Low", "Band", "High", "Peak", "Notch".
    enum
    {
        kModeLow,
        kModeBand,
        kModeHigh,
        kModePeak,
        kModeNotch,
        kModeCount
    };

    V_DECLARE_FILTER_MODE_CLASS()

    static VFilterAutoS* New();
    VFilterAutoS* Copy() const override;
    ~VFilterAutoS() override;

    void SerializeAsXML(VXMLFile& file) override;
    void InitializePorts() override;
    using VDSPNode::InitializeSongInfo;
    void InitializeSongInfo(const SongInfo* songInfo) override;
    void Reset() override;
    VDSPVoice* CreateVoice(int index) override;
    const char* GetDescriptorString() override;

    class Voice : public VDSPVoiceTmpl<VFilterAutoS>
    {
    public:
        Voice(VDSPNode* node, int index);
        ~Voice() override;
        void InitializeSongInfo(const SongInfo* songInfo) override;
        void UpdateSampleRate(const SongInfo* songInfo) override;
        void Reset() override;
        void ProcessBuffer(const SongInfo* songInfo) override;

        // One step of both channels' filters: inputs, frequency coefficient
        // and damping.
        void Process121NonlinSem2(float xL, float xR, float F, float D);

        VArray1<float> m_env;          // envelope in octaves, one entry per frame
        float m_zL, m_zR;              // output DC blockers
        float m_c10;                   // 10 Hz blocker coefficient
        float m_ps;                    // smoothed pitch, octaves
        float m_lL, m_bL, m_hL;        // left low, band, high
        float m_lR, m_bR, m_hR;        // right low, band, high
        float m_gi, m_go;              // input and output gains
        float m_denormal;              // +-1e-8, flipped every block
        float m_aL, m_aR;              // side-chain trackers (2.4 Hz)
        float m_c24;                   // their coefficient
        float m_vc;                    // detector capacitor voltage
        float m_iL, m_iR;              // detector diode currents
        float m_vs;                    // smoothed detector voltage
        float m_gw;                    // wet gain

    private:
        void SetUpBuffer(const SongInfo* songInfo);
    };

protected:
    explicit VFilterAutoS(VClass* pClass = nullptr);
};

} // namespace VDSP
