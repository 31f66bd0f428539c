/*
 * Declares a reverb node whose voices each own their delay lines, filter states and coefficients,
 * so one voice's tail is separate from another's. The node creates the voices, and ProcessBuffer
 * runs the audio in the voice. A voice holds 24 delay lines, 16 combs and 8 allpasses.
 */
#pragma once
// Stereo reverb: eight parallel damped feedback combs and four series
// allpasses per channel; Size, Pinch and Squeeze scale the line lengths and
// Freeze makes the tail sustain.

#include "VDSP/VBufferPow2.h"
#include "VDSP/VDSPNode.h"

namespace VDSP {

class VReverbS : public VDSPNode
{
    V_DECLARE_CLASS(VReverbS)
public:
    static constexpr const char* kDescriptor = "Orvandel/FX/A-ReverbS";
    static constexpr int kCombs = 8;
    static constexpr int kAllpasses = 4;

    static VReverbS* New();
    VReverbS* Copy() const override;
    ~VReverbS() override;

    void SerializeAsXML(VXMLFile& file) override;
    void InitializePorts() override;
    using VDSPNode::InitializeSongInfo;
    void InitializeSongInfo(const SongInfo* songInfo) override;
    void Reset() override;
    VDSPVoice* CreateVoice(int index) override;
    const char* GetDescriptorString() override;

    class Voice : public VDSPVoiceTmpl<VReverbS>
    {
    public:
        Voice(VDSPNode* node, int index);
        ~Voice() override;
        void InitializeSongInfo(const SongInfo* songInfo) override;
        void Reset() override;
        void ProcessBuffer(const SongInfo* songInfo) override;

        float m_size;
        float m_pinch;
        float m_squeeze;
        float m_maxDelay;  // seconds
        // The right channel's comb k sits at kCombs + k, so right comb 2 is entry 10; m_combLength
        // and m_combState have the same size.
        VBufferPow2 m_combs[2 * kCombs];      // left 0..7, right 0..7
        int32_t m_combLength[2 * kCombs];
        float m_combState[2 * kCombs];
        VBufferPow2 m_allpasses[2 * kAllpasses];
        int32_t m_allpassLength[2 * kAllpasses];
        // One write position for the voice, so its lines advance in step and differ in delay by
        // their lengths.
        int32_t m_write;
        float m_damp;
        float m_inputGain;
        float m_feedback;
        float m_allpassCoef;
        float m_denormal;
        bool m_lengthsDirty;

    private:
        // Lengths are whole samples, so they hold for one sample rate only.
        void ComputeLengths(float rate);
    };

protected:
    explicit VReverbS(VClass* pClass = nullptr);
};

} // namespace VDSP
