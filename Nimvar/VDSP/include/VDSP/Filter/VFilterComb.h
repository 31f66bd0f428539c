#pragma once
// Tuned feedback comb: a fractional delay line whose length follows "Pitch",
// fed with the soft-clipped input plus the DC-free, saturated feedback of its
// own delayed output, with positive ("+ve") or negative ("-ve") feedback. The
// delay glides towards its target and can be bent by "ModIn" through "PM"
// and "FM".

#include "VDSP/Filter/VFilterFamily.h"
#include "VDSP/VBufferPow2.h"
#include "VDSP/VDSPNode.h"

#include <cstdint>

namespace VDSP {

class VFilterComb : public VDSPNode
{
    V_DECLARE_CLASS(VFilterComb)
public:
    static constexpr const char* kDescriptor = "Orvandel/Filter/A-Comb";

    V_DECLARE_FILTER_MODE_CLASS()

    static VFilterComb* New();
    VFilterComb* Copy() const override;
    ~VFilterComb() override;

    void SerializeAsXML(VXMLFile& file) override;
    void InitializePorts() override;
    using VDSPNode::InitializeSongInfo;
    void InitializeSongInfo(const SongInfo* songInfo) override;
    void Reset() override;
    VDSPVoice* CreateVoice(int index) override;
    const char* GetDescriptorString() override;

    virtual VFilterComb& operator=(const VFilterComb& other);

    class Voice : public VDSPVoiceTmpl<VFilterComb>
    {
    public:
        Voice(VDSPNode* node, int index);
        ~Voice() override;
        void InitializeSongInfo(const SongInfo* songInfo) override;
        void UpdateSampleRate(const SongInfo* songInfo) override;
        void Reset() override;
        void ProcessBuffer(const SongInfo* songInfo) override;

        float m_D;          // delay length, ramped per block (samples)
        float m_fb;         // feedback gain
        float m_gd;         // gain of the direct tap
        float m_gc;         // gain of the delayed tap
        int32_t m_w;        // write index
        float m_Dmax;       // longest usable delay: line length - 2
        float m_gin;        // input gain of the current block
        float m_cs;         // delay-smoothing coefficient (60 Hz)
        float m_ds;         // smoothed delay length
        float m_ct;         // fixed tracker coefficient (20 Hz)
        float m_tr;         // tracker: low-pass of the delayed signal
        float m_p;          // previous modulation term
        float m_denormal;   // +-1e-8, flipped every block
        VBufferPow2 m_line; // the delay line
    };

protected:
    explicit VFilterComb(VClass* pClass = nullptr);
};

} // namespace VDSP
