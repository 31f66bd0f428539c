#pragma once
// Mono tempo-synchronised loop freezer: records the input into a loop of whole
// beats while the gate is closed; when the gate opens it captures one loop at
// the next sixteenth boundary and plays crossfaded grains out of it.

#include "VDSP/VBufferPow2.h"
#include "VDSP/VConvertBeat.h"
#include "VDSP/VDSPNode.h"
#include "VFoundation/VRandom.h"

namespace VDSP {

class VAudioFreeze : public VDSPNode
{
    V_DECLARE_CLASS(VAudioFreeze)
public:
    static constexpr const char* kDescriptor = "Orvandel/FX/A-AudioFreeze";

    static VAudioFreeze* New();
    VAudioFreeze* Copy() const override;
    ~VAudioFreeze() override;

    void SerializeAsXML(VXMLFile& file) override;
    void InitializePorts() override;
    using VDSPNode::InitializeSongInfo;
    void InitializeSongInfo(const SongInfo* songInfo) override;
    void Reset() override;
    VDSPVoice* CreateVoice(int index) override;
    const char* GetDescriptorString() override;

    // The grain duration in seconds a GrainLength value stands for.
    static float GrainSeconds(float value, float sync, float secondsPerBeat);

    class Voice : public VDSPVoiceTmpl<VAudioFreeze>
    {
    public:
        Voice(VDSPNode* node, int index);
        ~Voice() override;
        void InitializeSongInfo(const SongInfo* songInfo) override;
        void Reset() override;
        void SetRandomSeed(uint32_t seed) override;
        void ProcessBuffer(const SongInfo* songInfo) override;

        VRand m_rand;
        VBufferPow2 m_loop;
        // Loop samples from index 0 that are zeroed or recorded since the
        // last reset; those from here on still hold old sound and read as
        // silence. Each block zeroes a stretch more (ProcessBuffer).
        int32_t m_cleared;
        float m_maxSpan;
        bool m_gateWasOn;
        bool m_pending;
        bool m_crossfading;
        bool m_recording;
        int32_t m_recordIndex;
        int32_t m_recorded;
        float m_length;
        int32_t m_lengthInt;
        float m_invLength;
        double m_gateOnPosition;  // sixteenth notes
        float m_prevInput;
        float m_fade;
        float m_fadeLength;
        float m_fadeIncrement;
        float m_grainStart;
        float m_read;
        float m_prevRead;
        float m_elapsed;
        float m_prevElapsed;
        float m_bypass;
        float m_dry;
        float m_wet;

        float Draw();  // [-1, 1)

    private:
        void UpdateLoopLength(const SongInfo* songInfo, float loopBeats);
    };

protected:
    explicit VAudioFreeze(VClass* pClass = nullptr);

    VConvertTimeBeat* m_timeConvert;  // GrainLength's own converter
};

} // namespace VDSP
