#pragma once
// Stereo chorus: both inputs summed into one line read by four taps that move
// with a sine/cosine LFO plus four slowly wandering random offsets, cross-mixed
// into the two outputs.

#include "VDSP/VBufferPow2.h"
#include "VDSP/VDSPNode.h"
#include "VFoundation/VRandom.h"

namespace VDSP {

class VChorusS : public VDSPNode
{
    V_DECLARE_CLASS(VChorusS)
public:
    static constexpr const char* kDescriptor = "Orvandel/FX/A-ChorusS";

    static VChorusS* New();
    VChorusS* Copy() const override;
    ~VChorusS() override;

    void SerializeAsXML(VXMLFile& file) override;
    void InitializePorts() override;
    using VDSPNode::InitializeSongInfo;
    void InitializeSongInfo(const SongInfo* songInfo) override;
    void Reset() override;
    VDSPVoice* CreateVoice(int index) override;
    const char* GetDescriptorString() override;

    class Voice : public VDSPVoiceTmpl<VChorusS>
    {
    public:
        Voice(VDSPNode* node, int index);
        ~Voice() override;
        void InitializeSongInfo(const SongInfo* songInfo) override;
        void UpdateSampleRate(const SongInfo* songInfo) override;
        void Reset() override;
        void SetRandomSeed(uint32_t seed) override;
        void ProcessBuffer(const SongInfo* songInfo) override;

        struct Walker
        {
            float current;
            float target;
            float increment;
        };

        int32_t m_write;
        VBufferPow2 m_line;
        float m_base;         // samples (15 ms)
        float m_depthCoef;
        float m_depth;        // smoothed, samples
        float m_lfoPhase;
        float m_randomPhase;
        VRand m_rand;
        Walker m_walkers[4];
        float m_lastIncrement;
        float m_denormal;
        float m_mix;

        float Draw();  // [-1, 1)

    private:
        void Size(const SongInfo* songInfo);
        // New targets and positions for the four random offsets.
        void StartWalkers();
    };

protected:
    explicit VChorusS(VClass* pClass = nullptr);
};

} // namespace VDSP
