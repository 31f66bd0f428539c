#pragma once
// Single-band equaliser: one second-order section with nine responses on a
// mono signal, and its magnitude response as a display curve.

#include "VDSP/Filter/VFilterEQCommon.h"
#include "VDSP/VConvertEnum.h"
#include "VDSP/VDSPNode.h"
#include "VFoundation/VComplex.h"

namespace VDSP {

class VFilterEQ2 : public VDSPNode
{
    V_DECLARE_CLASS(VFilterEQ2)
public:
    static constexpr const char* kDescriptor = "Orvandel/Filter/A-EQ2";

    // "Bell", "Low Shelf", "High Shelf", "LPF", "BPF", "BPF 0dB", "HPF", "Notch", "Allpass".
    class ConvertMode : public VConvertEnum
    {
        V_DECLARE_CLASS(ConvertMode)
    public:
        static ConvertMode* New() { return new ConvertMode(); }
        explicit ConvertMode(VClass* pClass = nullptr);
        ~ConvertMode() override;
        static ConvertMode* Get();
        static ConvertMode* s_ConvertMode;
    };

    static VFilterEQ2* New();
    VFilterEQ2* Copy() const override;
    ~VFilterEQ2() override;

    void SerializeAsXML(VXMLFile& file) override;
    void InitializePorts() override;
    using VDSPNode::InitializeSongInfo;
    void InitializeSongInfo(const SongInfo* songInfo) override;
    void Reset() override;
    VDSPVoice* CreateVoice(int index) override;
    const char* GetDescriptorString() override;

    // 0..1 to 20 Hz .. 20 kHz, logarithmic.
    float ConvertToUnitsFromVal01X(float x) override;
    // -20 dB .. +20 dB to 0..1; NaN gives 0.
    float ConvertToVal01FromUnitsY(float db) override;

    // (c0 + c1 z + c2 z^2) / (1 + c3 z + c4 z^2).
    static VComplex Hz(VComplex& z, double* c);

    // The magnitude response of the display voice's settings. Editor
    // thread: computed on a filter of its own, never the running one.
    bool GetDisplayVisualisationPart(VArray2<float>& curve);

    class Voice : public VDSPVoiceTmpl<VFilterEQ2>
    {
    public:
        Voice(VDSPNode* node, int index);
        ~Voice() override;
        void InitializeSongInfo(const SongInfo* songInfo) override;
        void Reset() override;
        void ProcessBuffer(const SongInfo* songInfo) override;

        // Designs the ports' settings at sample period T into the running filter.
        void UpdateCoeffs(float T);
        // The same design into another filter (the display curve's).
        void UpdateCoeffs(float T, VFilterEQCommon& filter) const;

        VFilterEQCommon m_filter;
    };

protected:
    explicit VFilterEQ2(VClass* pClass = nullptr);
};

} // namespace VDSP
