#pragma once
// Transient designer: boosts or cuts the attack and the sustain of a signal
// from level envelopes that need no threshold. A self-contained engine
// (TransientDesigner / TDImpl) and the module that wraps it.

#include "VDSP/VDSPNode.h"
#include "VDSP/VDSPPortConvert.h"

namespace VDSP {

class TransientDesigner
{
public:
    virtual ~TransientDesigner() = default;
    virtual void Configure(float sampleRate, int channels) = 0;
    virtual int GetParameterCount() = 0;
    virtual float GetParameter(int index) = 0;
    virtual float GetParameterValue(int index) = 0;
    virtual void GetParameterName(int index, char* text, int length) = 0;
    virtual void GetParameterDisplay(int index, char* text, int length) = 0;
    virtual void SetParameter(int index, float value01) = 0;
    virtual void SetParameterValue(int index, float value) = 0;
    virtual float ConvertParameter01ToParameterValue(int index, float value01) = 0;
    virtual float ConvertParameterValueToParameter01(int index, float value) = 0;
    virtual void Process(float** outputs, const float* const* inputs, int frames, int channels) = 0;
    virtual int GetOutputParameterCount() = 0;
    virtual float GetOutputParameter(int index) = 0;
};

// A new engine with the default settings; the caller owns it.
TransientDesigner* CreateNewTransientDesigner();

class TDImpl : public TransientDesigner
{
public:
    enum
    {
        kWetMix = 0,
        kAttack,
        kRelease,
        kGain,
        kSensitivity,
        kLinked,
        kParameterCount
    };

    struct ParameterRecord
    {
        char name[32];
        char unit[32];
        float default01;
        float defaultValue;
    };
    static const ParameterRecord p[kParameterCount];

    class TDChannel
    {
    public:
        TDChannel();
        virtual ~TDChannel();
        virtual void Configure(TDImpl* engine, double sampleRate);
        virtual void BuildCoeffs();
        virtual void Process(float** outputs, const float* const* inputs, int frames, int channels);

        TDImpl* m_engine;
        double m_meter;
        double m_sampleRate;
        // Detector states.
        double m_fast, m_peak, m_attackShaper, m_levelPeak, m_sustain, m_tracker, m_balance;
        // Smoothing coefficients, exp(-K / rate).
        double m_fastRise, m_fastFall, m_peakFall, m_attackRise, m_attackFall, m_levelPeakFall, m_sustainRise,
            m_sustainFall, m_sustainPullUp, m_trackerRise, m_trackerFall, m_balanceSmooth;
        float m_target[kParameterCount];
        float m_current[kParameterCount];
        float m_increment[kParameterCount];
        int m_remaining[kParameterCount];
    };

    TDImpl();
    ~TDImpl() override;

    void Configure(float sampleRate, int channels) override;
    int GetParameterCount() override;
    float GetParameter(int index) override;
    float GetParameterValue(int index) override;
    void GetParameterName(int index, char* text, int length) override;
    void GetParameterDisplay(int index, char* text, int length) override;
    void SetParameter(int index, float value01) override;
    void SetParameterValue(int index, float value) override;
    float ConvertParameter01ToParameterValue(int index, float value01) override;
    float ConvertParameterValueToParameter01(int index, float value) override;
    void Process(float** outputs, const float* const* inputs, int frames, int channels) override;
    int GetOutputParameterCount() override;
    float GetOutputParameter(int index) override;
    virtual void BuildCoeffs();

    float m_param01[kParameterCount];
    float m_paramValue[kParameterCount];
    double m_meter;
    double m_sampleRate;
    float m_linked;
    int m_channelCount;
    TDChannel* m_channels;
};

// Shows a port value as the engine's text for one of its parameters.
class VDSPTransientDesignerConvertParam : public VDSPPortConvert
{
    V_DECLARE_CLASS(VDSPTransientDesignerConvertParam)
public:
    // Exists only inside the module.
    static VDSPTransientDesignerConvertParam* New() { return nullptr; }
    explicit VDSPTransientDesignerConvertParam(VClass* pClass = nullptr);
    ~VDSPTransientDesignerConvertParam() override;

    void Bind(TransientDesigner* engine, int index);

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    // Typed text is in the parameter's unit.
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    // The engine's current setting, whatever value is handed in.
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;

    TransientDesigner* m_engine;
    int m_index;
};

// What the mono and the stereo module share: the engine the node owns, the
// converters that show its parameters, and the voice that keeps the engine's
// parameters on the ports' values.
class TransientDesignerNode : public VDSPNode
{
public:
    ~TransientDesignerNode() override;

    TransientDesigner* GetEngine() const { return m_engine; }

    // Runs the node's engine over the module's channels. The set-up puts
    // parameter 0 at its set-up value and the others at 0.5; each block then
    // sends the control inputs that moved by 1e-6 or more since last sent.
    class EngineVoice : public VDSPVoice
    {
    public:
        static constexpr int kMaxChannels = 2;

        EngineVoice(VDSPNode* node, int index, int channels, float wetSetUp);
        ~EngineVoice() override;
        void InitializeSongInfo(const SongInfo* songInfo) override;
        void ProcessBuffer(const SongInfo* songInfo) override;

        TransientDesigner* m_engine;
        float m_last[TDImpl::kParameterCount];
        int m_parameterCount;
        int m_channels;
        float m_wetSetUp;
    };

protected:
    // Takes ownership of the engine (null: the voices pass nothing on).
    TransientDesignerNode(TransientDesigner* engine, VClass* pClass);

    TransientDesigner* m_engine;
    VDSPTransientDesignerConvertParam* m_converts[TDImpl::kParameterCount];
};

class VDSPTransientDesigner : public TransientDesignerNode
{
    V_DECLARE_CLASS(VDSPTransientDesigner)
public:
    static constexpr const char* kDescriptor = "Orvandel/FX/A-TransientDesigner";

    static VDSPTransientDesigner* New();
    // No copies of this module.
    VDSPTransientDesigner* Copy() const override;
    ~VDSPTransientDesigner() override;

    void SerializeAsXML(VXMLFile& file) override;
    void InitializePorts() override;
    using VDSPNode::InitializeSongInfo;
    void InitializeSongInfo(const SongInfo* songInfo) override;
    void Reset() override;
    VDSPVoice* CreateVoice(int index) override;
    const char* GetDescriptorString() override;

    // One channel, the wet mix set up fully wet.
    class Voice : public EngineVoice
    {
    public:
        Voice(VDSPNode* node, int index);
    };

protected:
    explicit VDSPTransientDesigner(VClass* pClass = nullptr);
};

} // namespace VDSP
