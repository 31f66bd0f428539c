#pragma once
// Stereo FET compressor (effect type 6, "Chan Comp"): input drive, attack and
// release times, a "Q" pot in the ratio network, four ratios and "Nuke",
// output gain, wet/dry mix and a gain-reduction meter.

#include "VDSP/FXAnalog/Urei1176Comp.h"
#include "VDSP/VConvertEnum.h"
#include "VDSP/VDSPNode.h"

namespace VDSP {

class VCompressorUrei1176S : public VDSPNode
{
    V_DECLARE_CLASS(VCompressorUrei1176S)
public:
    static constexpr const char* kDescriptor = "Orvandel/FXAnalog/A-CompUrei1176S";

    // "4", "8", "12", "20", "Nuke".
    class ConvertRatioMode : public VConvertEnum
    {
        V_DECLARE_CLASS(ConvertRatioMode)
    public:
        static ConvertRatioMode* New() { return new ConvertRatioMode(); }
        explicit ConvertRatioMode(VClass* pClass = nullptr);
        ~ConvertRatioMode() override;
        static ConvertRatioMode* Get();
        static ConvertRatioMode* s_ConvertRatioMode;
    };

    // A high-pass frequency: value v stands for 2^(v + 1) Hz; "Off" at 20 Hz
    // and below.
    class VConvertFrequencyHP : public VDSPPortConvert
    {
        V_DECLARE_CLASS(VConvertFrequencyHP)
    public:
        static VConvertFrequencyHP* New() { return new VConvertFrequencyHP(); }
        explicit VConvertFrequencyHP(VClass* pClass = nullptr);
        ~VConvertFrequencyHP() override;

        using VDSPPortConvert::ConvertFromText;
        using VDSPPortConvert::ConvertToText;
        const char* GetTypeName() override;
        const char* GetTypeDescription() override;
        float ConvertFromText(const char* text, float mode, ConvertType type) override;
        void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
    };

    static VCompressorUrei1176S* New();
    VCompressorUrei1176S* Copy() const override;
    ~VCompressorUrei1176S() override;

    void SerializeAsXML(VXMLFile& file) override;
    void InitializePorts() override;
    using VDSPNode::InitializeSongInfo;
    void InitializeSongInfo(const SongInfo* songInfo) override;
    void Reset() override;
    VDSPVoice* CreateVoice(int index) override;
    const char* GetDescriptorString() override;

    bool HasDisplayVisualisation() override;
    // The static transfer curve of the display voice's port values. Editor
    // thread: reads port values only, never the running circuit.
    int GetDisplayVisualisation(VArray2<float>& curve, int unused) override;

    class Voice : public VDSPVoiceTmpl<VCompressorUrei1176S>
    {
    public:
        Voice(VDSPNode* node, int index);
        ~Voice() override;
        void InitializeSongInfo(const SongInfo* songInfo) override;
        void UpdateSampleRate(const SongInfo* songInfo) override;
        // The circuit keeps its state.
        void Reset() override;
        void ProcessBuffer(const SongInfo* songInfo) override;

        Urei1176Comp m_comp;
    };

protected:
    explicit VCompressorUrei1176S(VClass* pClass = nullptr);

    VConvertFrequencyHP* m_frequencyHP;  // owned; no port uses it
};

} // namespace VDSP
