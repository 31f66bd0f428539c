#include "VDSP/FX/VDSPTransientDesigner.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace VDSP {

namespace {

// A smooth max(0, y).
inline double SoftPlus(double y)
{
    return 0.1 * std::log(std::exp(10.0 * y) + 1.0);
}

void CopyText(const char* text, char* out, int length)
{
    if (out == nullptr || length < 1)
        return;
    std::strncpy(out, text, static_cast<size_t>(length - 1));
    out[length - 1] = '\0';
}

// Below 2^-1021 the exponent field is 0 or 1.
inline void Flush(double& state)
{
    if (std::fabs(state) < 4.450147717014403e-308)
        state = 0.0;
}

} // namespace

// ---------------------------------------------------------------------------
// TDImpl

const TDImpl::ParameterRecord TDImpl::p[TDImpl::kParameterCount] = {
    {"WetMix", "%", 1.0f, 1.0f},     {"Attack", "dB", 0.5f, 0.0f},        {"Release", "dB", 0.5f, 0.0f},
    {"Gain", "dB", 0.5f, 0.0f},      {"Sensitivity", "%", 0.725f, 0.725f}, {"Linked", "", 0.0f, 0.0f},
};

TransientDesigner* CreateNewTransientDesigner()
{
    TDImpl* engine = new TDImpl();
    for (int i = 0; i < TDImpl::kParameterCount; ++i) {
        engine->m_paramValue[i] = TDImpl::p[i].defaultValue;
        engine->m_param01[i] = engine->ConvertParameterValueToParameter01(i, TDImpl::p[i].defaultValue);
    }
    engine->BuildCoeffs();
    return engine;
}

TDImpl::TDImpl() : m_meter(0.0), m_sampleRate(44100.0), m_linked(0.0f), m_channelCount(0), m_channels(nullptr)
{
    for (int i = 0; i < kParameterCount; ++i)
        m_param01[i] = m_paramValue[i] = 0.0f;
}

TDImpl::~TDImpl()
{
    delete[] m_channels;
}

void TDImpl::Configure(float sampleRate, int channels)
{
    m_sampleRate = sampleRate;
    if (channels < 0)
        channels = 0;
    if (channels != m_channelCount) {
        delete[] m_channels;
        m_channels = channels > 0 ? new TDChannel[static_cast<size_t>(channels)] : nullptr;
        m_channelCount = channels;
        for (int c = 0; c < channels; ++c)
            m_channels[c].Configure(this, sampleRate);
    } else {
        // Same count: a new rate, states kept.
        for (int c = 0; c < channels; ++c)
            m_channels[c].m_sampleRate = sampleRate;
    }
    BuildCoeffs();
}

void TDImpl::BuildCoeffs()
{
    m_linked = m_paramValue[kLinked];
    for (int c = 0; c < m_channelCount; ++c)
        m_channels[c].BuildCoeffs();
}

int TDImpl::GetParameterCount()
{
    return kParameterCount;
}

float TDImpl::GetParameter(int index)
{
    return index >= 0 && index < kParameterCount ? m_param01[index] : 0.0f;
}

float TDImpl::GetParameterValue(int index)
{
    return index >= 0 && index < kParameterCount ? m_paramValue[index] : 0.0f;
}

void TDImpl::GetParameterName(int index, char* text, int length)
{
    if (index < 0 || index >= kParameterCount)
        return;
    CopyText(p[index].name, text, length);
}

void TDImpl::GetParameterDisplay(int index, char* text, int length)
{
    if (index < 0 || index >= kParameterCount)
        return;
    char buffer[96];
    if (index == kWetMix || index == kSensitivity)
        std::snprintf(buffer, sizeof buffer, "%03li %s", static_cast<long>(100.0f * m_paramValue[index]), p[index].unit);
    else
        std::snprintf(buffer, sizeof buffer, "%.02f %s", static_cast<double>(m_paramValue[index]), p[index].unit);
    CopyText(buffer, text, length);
}

void TDImpl::SetParameter(int index, float value01)
{
    if (index < 0 || index >= kParameterCount)
        return;
    m_param01[index] = value01;
    m_paramValue[index] = ConvertParameter01ToParameterValue(index, value01);
    BuildCoeffs();
}

void TDImpl::SetParameterValue(int index, float value)
{
    if (index < 0 || index >= kParameterCount)
        return;
    m_paramValue[index] = value;
    m_param01[index] = ConvertParameterValueToParameter01(index, value);
    BuildCoeffs();
}

float TDImpl::ConvertParameter01ToParameterValue(int index, float x)
{
    switch (index) {
    case kWetMix:
    case kSensitivity:
    case kLinked:
        return x;
    case kAttack:
        return (x - 0.5f) * 30.0f;
    case kRelease:
        return (x - 0.5f) * 48.0f;
    case kGain:
        return (x - 0.5f) * 24.0f;
    default:
        return 0.0f;
    }
}

float TDImpl::ConvertParameterValueToParameter01(int index, float v)
{
    switch (index) {
    case kAttack:
        return v / 30.0f + 0.5f;
    case kRelease:
        return v / 48.0f + 0.5f;
    case kGain:
        return v / 24.0f + 0.5f;
    default:
        return v;
    }
}

void TDImpl::Process(float** outputs, const float* const* inputs, int frames, int channels)
{
    if (channels > m_channelCount)
        channels = m_channelCount;
    if (m_channelCount < 1)
        return;
    if (m_linked > 0.5f) {
        m_channels[0].Process(outputs, inputs, frames, channels);
        m_meter = m_channels[0].m_meter;
        return;
    }
    if (channels < 1) {
        m_meter = m_channels[0].m_meter;
        return;
    }
    for (int c = 0; c < channels; ++c)
        m_channels[c].Process(outputs + c, inputs + c, frames, 1);
    m_meter = m_channels[0].m_meter;
    for (int c = 1; c < channels; ++c)
        if (m_channels[c].m_meter > m_meter)
            m_meter = m_channels[c].m_meter;
}

int TDImpl::GetOutputParameterCount()
{
    return 1;
}

float TDImpl::GetOutputParameter(int index)
{
    return index == 0 ? static_cast<float>(m_meter) : 0.0f;
}

// ---------------------------------------------------------------------------
// TDImpl::TDChannel

TDImpl::TDChannel::TDChannel()
    : m_engine(nullptr), m_meter(0.0), m_sampleRate(44100.0), m_fast(0.0), m_peak(0.0), m_attackShaper(0.0),
      m_levelPeak(0.0), m_sustain(0.0), m_tracker(0.0), m_balance(0.0), m_fastRise(0.0), m_fastFall(0.0),
      m_peakFall(0.0), m_attackRise(0.0), m_attackFall(0.0), m_levelPeakFall(0.0), m_sustainRise(0.0),
      m_sustainFall(0.0), m_sustainPullUp(0.0), m_trackerRise(0.0), m_trackerFall(0.0), m_balanceSmooth(0.0)
{
    for (int i = 0; i < kParameterCount; ++i) {
        m_target[i] = m_current[i] = m_increment[i] = 0.0f;
        m_remaining[i] = 0;
    }
}

TDImpl::TDChannel::~TDChannel() = default;

void TDImpl::TDChannel::Configure(TDImpl* engine, double sampleRate)
{
    m_engine = engine;
    m_sampleRate = sampleRate;
    m_fast = m_peak = m_attackShaper = m_levelPeak = m_sustain = m_tracker = m_balance = 0.0;
    BuildCoeffs();
    for (int i = 0; i < kParameterCount; ++i) {
        m_target[i] = m_current[i] = engine->m_paramValue[i];
        m_increment[i] = 0.0f;
        m_remaining[i] = 0;
    }
}

void TDImpl::TDChannel::BuildCoeffs()
{
    const double fs = m_sampleRate;
    m_fastRise = std::exp(-40.80895976715265 / fs);
    m_fastFall = std::exp(-1.5318088844263265 / fs);
    m_peakFall = std::exp(-1.5915494309189535 / fs);
    m_attackRise = std::exp(-159.15494309189532 / fs);
    m_attackFall = std::exp(-14.468631190172303 / fs);
    m_levelPeakFall = std::exp(-0.03617157797543075 / fs);
    m_sustainRise = std::exp(-33.862753849339434 / fs);
    m_sustainFall = std::exp(-10.826866876999683 / fs);
    m_sustainPullUp = std::exp(-18.293671619758086 / fs);
    m_trackerRise = std::exp(-18.08578898771538 / fs);
    m_trackerFall = std::exp(-5.167368282204394 / fs);
    m_balanceSmooth = std::exp(-36.17157797543076 / fs);
}

void TDImpl::TDChannel::Process(float** outputs, const float* const* inputs, int frames, int channels)
{
    if (m_engine == nullptr)
        return;
    for (int i = 0; i < kParameterCount; ++i) {
        const float value = m_engine->m_paramValue[i];
        if (value != m_target[i]) {
            m_target[i] = value;
            m_increment[i] = (m_target[i] - m_current[i]) / 2048.0f;
            m_remaining[i] = 2048;
        }
    }
    Flush(m_fast);
    Flush(m_peak);
    Flush(m_attackShaper);
    Flush(m_levelPeak);
    Flush(m_sustain);
    Flush(m_tracker);
    Flush(m_balance);
    m_meter = 0.0;

    for (int n = 0; n < frames; ++n) {
        for (int i = 0; i < kParameterCount; ++i) {
            if (m_remaining[i] > 0) {
                if (--m_remaining[i] == 0)
                    m_current[i] = m_target[i];
                else
                    m_current[i] += m_increment[i];
            }
        }
        const float attack = m_current[kAttack];
        const float sustainAmount = m_current[kRelease];
        const float gain = m_current[kGain];
        const float sensitivity = m_current[kSensitivity];
        const float wet = m_current[kWetMix];

        double x = 1e-5;
        if (channels >= 1) {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c)
                sum += inputs[c][n];
            x = std::fmax(std::fabs(static_cast<double>(sum / static_cast<float>(channels))), 1e-5);
        }
        const float v = std::fmin(0.0f, -0.1f * std::log10(static_cast<float>(x)) - 0.48f);
        const double J = -2.78 * v;

        const double t = SoftPlus(J - 0.3 - 0.318 * m_fast);
        if (t > m_fast)
            m_fast += (t - m_fast) * (1.0 - m_fastRise);
        else
            m_fast *= m_fastFall;
        if (t > m_peak)
            m_peak = t;
        else
            m_peak *= m_peakFall;

        const double d = std::fmax(1.78 * (m_peak - m_fast) - 0.05, -0.05);
        const double s = SoftPlus(d - 0.3);
        if (m_fast < s) {
            m_fast = s;
            const double np = SoftPlus(J - 0.3 - 0.318 * s);
            if (np > m_peak)
                m_peak = np;
        }

        const double m = std::fmin(0.0, 0.1 + 0.4 * (1.0 - sensitivity) - d);
        if (m < m_attackShaper)
            m_attackShaper += (m - m_attackShaper) * m_attackRise;
        else
            m_attackShaper *= m_attackFall;

        const double q = SoftPlus(-2.0 * v - 0.3);
        if (q > m_levelPeak)
            m_levelPeak = q;
        else
            m_levelPeak *= m_levelPeakFall;

        const double r = SoftPlus(-2.0 * v - 0.4);
        if (r > m_sustain)
            m_sustain += (r - m_sustain) * m_sustainRise;
        else
            m_sustain *= m_sustainFall;
        const double rp = std::fmax(r, m_sustain);

        double dd = rp - m_tracker;
        const double z = std::fmin(13.0, std::fmax(0.0, 4.7 * dd));
        if (z > m_tracker) {
            m_tracker = z;
            dd = rp - z;
        }
        if (dd > 0.0) {
            m_tracker += (1.0 - m_trackerRise) * dd;
        } else {
            if (m_sustain < m_tracker)
                m_sustain += (1.0 - m_sustainPullUp) * (-dd);
            if (m_tracker > z)
                m_tracker *= m_trackerFall;
        }

        m_balance += ((m_levelPeak - z) - m_balance) * (1.0 - m_balanceSmooth);
        const double w = std::fmin(0.3 - m_balance, 0.94);

        const float f = static_cast<float>(-attack * 0.2733333333333333 * std::fmin(m_attackShaper, m)) +
                        static_cast<float>(-sustainAmount * 0.05024509803921568 * w);
        if (f > m_meter)
            m_meter = f;

        if (channels >= 1) {
            const float g = static_cast<float>(std::pow(10.0, (20.0 * f + gain) * 0.05)) * wet + (1.0f - wet);
            for (int c = 0; c < channels; ++c)
                outputs[c][n] = inputs[c][n] * g;
        }
    }
}

// ---------------------------------------------------------------------------
// VDSPTransientDesignerConvertParam

V_DEFINE_CLASS(VDSPTransientDesignerConvertParam, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VDSPTransientDesignerConvertParam)

VDSPTransientDesignerConvertParam::VDSPTransientDesignerConvertParam(VClass* pClass)
    : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()), m_engine(nullptr), m_index(-1)
{
}

VDSPTransientDesignerConvertParam::~VDSPTransientDesignerConvertParam() = default;

void VDSPTransientDesignerConvertParam::Bind(TransientDesigner* engine, int index)
{
    m_engine = engine;
    m_index = index;
}

const char* VDSPTransientDesignerConvertParam::GetTypeName()
{
    return "VST Param";
}

const char* VDSPTransientDesignerConvertParam::GetTypeDescription()
{
    return "(units)";
}

float VDSPTransientDesignerConvertParam::ConvertFromText(const char* text, float, ConvertType)
{
    if (m_engine == nullptr || text == nullptr)
        return 0.0f;
    const double v = std::strtod(text, nullptr);
    return m_engine->ConvertParameterValueToParameter01(m_index, static_cast<float>(v));
}

void VDSPTransientDesignerConvertParam::ConvertToText(float, char* out, int len, float, ConvertType)
{
    if (out == nullptr || len < 1)
        return;
    out[0] = '\0';
    if (m_engine != nullptr)
        m_engine->GetParameterDisplay(m_index, out, len);
}

// ---------------------------------------------------------------------------
// VDSPTransientDesigner

V_DEFINE_CLASS(VDSPTransientDesigner, VDSPNode)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VDSPTransientDesigner)

VDSPTransientDesigner::VDSPTransientDesigner(VClass* pClass)
    : VDSPNode(pClass != nullptr ? pClass : TheClass()), m_engine(CreateNewTransientDesigner())
{
    for (int i = 0; i < TDImpl::kParameterCount; ++i) {
        m_converts[i] = new VDSPTransientDesignerConvertParam();
        m_converts[i]->Bind(m_engine, i);
        RegisterOwnedConvert(m_converts[i]);
    }
}

VDSPTransientDesigner::~VDSPTransientDesigner()
{
    DeleteVoices();
    delete m_engine;
    m_engine = nullptr;
    for (VDSPTransientDesignerConvertParam* convert : m_converts)
        convert->Release();
}

VDSPTransientDesigner* VDSPTransientDesigner::New()
{
    VDSPTransientDesigner* node = new VDSPTransientDesigner();
    node->InitializePorts();
    return node;
}

VDSPTransientDesigner* VDSPTransientDesigner::Copy() const
{
    return nullptr;
}

void VDSPTransientDesigner::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VDSPTransientDesigner::InitializePorts()
{
    VDSPNode::InitializePorts();
    AddPort(0, new VDSPPortControlIn("WetMix", 1.0f, 0.0f, 1.0f, m_converts[0]), true);
    AddPort(1, new VDSPPortControlIn("Attack", 0.5f, 0.0f, 1.0f, m_converts[1]), true);
    AddPort(2, new VDSPPortControlIn("Sustain", 0.5f, 0.0f, 1.0f, m_converts[2]), true);
    AddPort(3, new VDSPPortControlIn("Gain", 0.5f, 0.0f, 1.0f, m_converts[3]), true);
    AddPort(4, new VDSPPortControlIn("Sensitivity", 0.5f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(5, new VDSPPortControlIn("Linked", 1.0f, 0.0f, 1.0f, sc_switch), true);
    AddPort(0, new VDSPPortControlOut("Meter"), true);
    AddPort(0, new VDSPPortAudioIn("In1"), true);
    AddPort(0, new VDSPPortAudioOut("Out1"), true);
}

void VDSPTransientDesigner::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VDSPTransientDesigner::Reset()
{
    VDSPNode::Reset();
}

VDSPNode::VDSPVoice* VDSPTransientDesigner::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VDSPTransientDesigner::GetDescriptorString()
{
    return kDescriptor;
}

// ---------------------------------------------------------------------------
// VDSPTransientDesigner::Voice

VDSPTransientDesigner::Voice::Voice(VDSPNode* node, int index)
    : VDSPVoiceTmpl<VDSPTransientDesigner>(node, index),
      m_engine(static_cast<VDSPTransientDesigner*>(node)->GetEngine()), m_last{}, m_parameterCount(0)
{
    if (m_engine != nullptr)
        m_parameterCount = m_engine->GetParameterCount();
    if (m_parameterCount > TDImpl::kParameterCount)
        m_parameterCount = TDImpl::kParameterCount;
}

VDSPTransientDesigner::Voice::~Voice()
{
    m_engine = nullptr;
}

void VDSPTransientDesigner::Voice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
    if (m_engine == nullptr)
        return;
    m_engine->Configure(songInfo->m_sampleRate, 1);
    for (int i = 0; i < m_parameterCount; ++i) {
        m_last[i] = i == 0 ? 1.0f : 0.5f;
        m_engine->SetParameter(i, m_last[i]);
    }
}

void VDSPTransientDesigner::Voice::ProcessBuffer(const SongInfo* songInfo)
{
    if (m_engine == nullptr)
        return;
    for (int i = 0; i < m_parameterCount; ++i) {
        const float value = ControlIn(i);
        if (std::fabs(value - m_last[i]) >= 1e-6f) {
            m_last[i] = value;
            m_engine->SetParameter(i, value);
        }
    }
    float* outputs[1] = {m_audioOut[0]};
    const float* inputs[1] = {m_audioIn[0]};
    m_engine->Process(outputs, inputs, songInfo->m_oversampledBlockLength, 1);
    SetControlOutValue(0, m_engine->GetOutputParameter(0));
}

} // namespace VDSP
