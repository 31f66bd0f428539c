#pragma once
// Phaser of 2, 4, 6 or 8 first-order allpasses swept by a built-in cosine
// LFO around a centre set by "Pitch", with a soft-clipped input, feedback
// from the last stage through a centre-tied high-pass and a wet/dry mix in
// which the wet signal is added ("+" modes) or subtracted ("-" modes).
// "PM", "FM" and "ModIn" complete the filter family's layout but are unused.

#include "VDSP/Filter/VFilterFamily.h"
#include "VDSP/VDSPNode.h"

#include <cstdint>

namespace VDSP {

class VFilterPhaser8 : public VDSPNode
{
    V_DECLARE_CLASS(VFilterPhaser8)
public:
    static constexpr const char* kDescriptor = "Orvandel/Filter/A-Phaser8";
    static constexpr int kModeCount = 8;
    static constexpr int kMaxStages = 8;

    V_DECLARE_FILTER_MODE_CLASS()

    // Allpass-coefficient polynomial k3..k0 of a mode (w in fractions of half
    // the sample rate): a = w (((k3 w + k2) w + k1) w + k0) - 1.
    struct Polynomial
    {
        float k3, k2, k1, k0;
    };
    static const Polynomial* Polynomials();

    static VFilterPhaser8* New();
    VFilterPhaser8* Copy() const override;
    ~VFilterPhaser8() override;

    void SerializeAsXML(VXMLFile& file) override;
    void InitializePorts() override;
    using VDSPNode::InitializeSongInfo;
    void InitializeSongInfo(const SongInfo* songInfo) override;
    void Reset() override;
    VDSPVoice* CreateVoice(int index) override;
    const char* GetDescriptorString() override;

    class Voice : public VDSPVoiceTmpl<VFilterPhaser8>
    {
    public:
        Voice(VDSPNode* node, int index);
        ~Voice() override;
        void InitializeSongInfo(const SongInfo* songInfo) override;
        void Reset() override;
        void ProcessBuffer(const SongInfo* songInfo) override;
        // Both channels' allpass chains in one vector.
        bool ProcessBufferPaired(VDSPVoice& other, const SongInfo* songInfo) override;

        float m_f;               // smoothed sweep centre, fraction of half the rate
        float m_q;               // feedback factor of the block
        float m_gd, m_gw;        // current dry and wet gains
        float m_xp[kMaxStages];  // previous stage inputs
        float m_u;               // limited stage-1 input
        float m_yp[kMaxStages];  // previous stage outputs
        float m_h, m_b;          // feedback high-pass output and its low-pass state
        float m_gi;              // input gain (Drive cubed) of the block
        float m_twoT;            // 2 T of the block
        int32_t m_mode;          // mode of the previous block
        float m_phase;           // LFO phase, cycles 0 .. 1
        float m_lfoPrev;         // previous LFO value
        float m_denormal;        // +-1e-8, flipped every block
    };

protected:
    explicit VFilterPhaser8(VClass* pClass = nullptr);
};

} // namespace VDSP
