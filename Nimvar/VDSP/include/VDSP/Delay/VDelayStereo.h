#pragma once
// Stereo feedback delay of up to 8 seconds, its time in seconds or as a note
// value at the song tempo. The loop saturates softly and is band-limited by a
// one-pole low-pass and high-pass; swing shortens one output tap against the
// other; the input can be summed to mono into one line.

#include "VDSP/VBufferPow2.h"
#include "VDSP/VConvertBeat.h"
#include "VDSP/VDSPNode.h"

namespace VDSP {

class VDelayStereo : public VDSPNode
{
    V_DECLARE_CLASS(VDelayStereo)
public:
    static constexpr const char* kDescriptor = "Orvandel/Delay/A-DelayStereo";
    // The longest delay, in seconds.
    static constexpr float kMaxSeconds = 8.0f;

    static VDelayStereo* New();
    VDelayStereo* Copy() const override;
    ~VDelayStereo() override;

    void SerializeAsXML(VXMLFile& file) override;
    void InitializePorts() override;
    using VDSPNode::InitializeSongInfo;
    void InitializeSongInfo(const SongInfo* songInfo) override;
    void Reset() override;
    VDSPVoice* CreateVoice(int index) override;
    const char* GetDescriptorString() override;

    // The delay in seconds that a Time value stands for in a Sync mode (0
    // seconds, 1 note value) at the given seconds per beat.
    static float DelaySeconds(float time, float sync, float secondsPerBeat);

    class Voice : public VDSPVoiceTmpl<VDelayStereo>
    {
    public:
        Voice(VDSPNode* node, int index);
        ~Voice() override;
        void InitializeSongInfo(const SongInfo* songInfo) override;
        void Reset() override;
        void ProcessBuffer(const SongInfo* songInfo) override;
        // Sizes both lines for the given samples (never on the audio thread), then resets.
        virtual void SetMaxDelay(float samples);
        // Both lines read as silence from now on; their old samples are
        // zeroed block by block as reads reach them.
        virtual void ClearBuffers();

        // The glide and the swing smoothing run in double: under the audio
        // thread's rounding toward -inf a float drops every step below its
        // resolution, so a float delay of 10^4 to 10^5 samples ignores a
        // slight change of time or tempo, and a swing multiplier stalls some
        // 4e-5 short of its target (samples off the beat on a long delay).
        double m_swingL;
        double m_swingR;
        double m_delay;       // current, samples
        double m_target;      // samples
        double m_delayStep;   // per sample while gliding, else 0
        float m_lpL, m_lpR;   // high-cut low-pass states
        float m_hpL, m_hpR;   // low-cut high-pass states
        float m_wet;
        float m_dry;
        float m_feedback;
        int32_t m_write;
        bool m_summed;
        VBufferPow2 m_line1;  // left, or the only line when summed
        VBufferPow2 m_line2;  // right
        float m_denormal;
        float m_maxDelay;

    private:
        template <bool Summed, bool Smooth>
        void Run(const SongInfo* songInfo, int frames, float cH, float cL, float wetStep, float dryStep,
                 float fbStep, float swingTargetL, float swingTargetR);
    };

protected:
    explicit VDelayStereo(VClass* pClass = nullptr);

    VConvertTimeBeat* m_timeConvert;  // the Time port's own converter
};

} // namespace VDSP
