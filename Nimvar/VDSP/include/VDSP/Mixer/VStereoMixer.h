#pragma once
// Gain and stereo width of a stereo pair: width 1 leaves the channels apart,
// width 0 sums them to mono. Both glide linearly across each block and start
// from gain 0, width 1 after every voice reset.

#include "VDSP/VDSPNode.h"

namespace VDSP {

class VStereoMixer : public VDSPNode
{
    V_DECLARE_CLASS(VStereoMixer)
public:
    static constexpr const char* kDescriptor = "Orvandel/Mixer/A-VStereoMixer";

    static VStereoMixer* New();
    VStereoMixer* Copy() const override;
    ~VStereoMixer() override;

    void SerializeAsXML(VXMLFile& file) override;
    void InitializePorts() override;
    using VDSPNode::InitializeSongInfo;
    void InitializeSongInfo(const SongInfo* songInfo) override;
    // Resets every voice as well (the module host resets voice 0 anyway).
    void Reset() override;
    VDSPVoice* CreateVoice(int index) override;
    const char* GetDescriptorString() override;

    class Voice : public VDSPVoiceTmpl<VStereoMixer>
    {
    public:
        Voice(VDSPNode* node, int index);
        ~Voice() override;
        void InitializeSongInfo(const SongInfo* songInfo) override;
        void UpdateSampleRate(const SongInfo* songInfo) override;
        void Reset() override;
        void ProcessBuffer(const SongInfo* songInfo) override;

        float m_gain;   // current linear gain
        float m_width;  // current width
    };

protected:
    explicit VStereoMixer(VClass* pClass = nullptr);
};

} // namespace VDSP
