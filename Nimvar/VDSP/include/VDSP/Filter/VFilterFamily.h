#pragma once
// What the analogue-model filters share: the two multimode mix tables and
// their item texts, the mode rounding, the cutoff and modulation laws of the
// pitch-driven members, the ladder stage gain, the limiter look-up and the
// branch-free clamps. Each filter module builds its own core on these.

#include "VDSP/DSPTables.h"
#include "VDSP/VConvertEnum.h"
#include "VDSP/VDSPPortConvert.h"
#include "VDSP/SongInfo.h"
#include "VDSP/VDSPNode.h"
#include "VDSP/VDSPPort.h"
#include "VDSP/VDSPPortArray.h"

#include <cmath>

namespace VDSP {
namespace FilterFamily {

// Mix coefficients c0..c4 of X, Y1..Y4 for one mode.
struct MixRow
{
    float c[5];
};

constexpr int kModeCount24 = 24;
constexpr int kModeCount22 = 22;

inline const char* const* ModeNames24()
{
    static const char* const names[kModeCount24] = {
        "L1", "L2", "L3", "L4", "B2", "B4", "H1", "H2", "H3", "H4", "H2L1", "H3L1",
        "N2", "N2L1", "N2L2", "H1N2", "H1N2L1", "A3", "A3L1", "N2L1Sep", "N2L2Sep", "H1N2Sep", "H1N2L1Sep", "P2"};
    return names;
}

inline const char* const* ModeNames22()
{
    static const char* const names[kModeCount22] = {
        "L2", "L4", "B2", "B4", "H2", "H4", "P2", "NP2", "N2P2 T", "N2L2 T", "N2H1L1 T",
        "P2N2 T", "H2N2 T", "H1L1N2 T", "N2P2N2 T", "N2", "N4", "N2L2", "H2N2", "H1N2L1", "N2N2A T", "N2N2B T"};
    return names;
}

inline const MixRow* MixTable24()
{
    static const MixRow rows[kModeCount24] = {
        {{0, -1, 0, 0, 0}},  {{0, 0, 1, 0, 0}},   {{0, 0, 0, -1, 0}},  {{0, 0, 0, 0, 1}},   {{0, -1, 1, 0, 0}},
        {{0, 0, 1, -2, 1}},  {{1, -1, 0, 0, 0}},  {{1, -2, 1, 0, 0}},  {{1, -3, 3, -1, 0}}, {{1, -4, 6, -4, 1}},
        {{0, -1, 2, -1, 0}}, {{0, -1, 3, -3, 1}}, {{1, -2, 2, 0, 0}},  {{0, -1, 2, -2, 0}}, {{0, 0, 1, -2, 2}},
        {{1, -3, 4, -2, 0}}, {{0, -1, 3, -4, 2}}, {{1, -3, 6, -4, 0}}, {{0, -1, 3, -6, 4}}, {{0, -4, 8, -5, 0}},
        {{0, 0, 4, -8, 5}},  {{1, -3, 7, -5, 0}}, {{0, -1, 3, -7, 5}}, {{1, -2, 4, -4, 0}}};
    return rows;
}

inline const MixRow* MixTable22()
{
    static const MixRow rows[kModeCount22] = {
        {{0, 0, 1, 0, 0}},           {{0, 0, 0, 0, 1}},          {{0, -1, 1, 0, 0}},
        {{0, 0, 2, -4, 2}},          {{1, -2, 1, 0, 0}},         {{1, -4, 6, -4, 1}},
        {{1, 0, 0, 0, 0}},           {{1, -2, 3, -2, 1}},        {{1, -2, 1.25f, 0, 0}},
        {{0, 0, 4, -8, 5}},          {{0, -2, 6, -6.5f, 2.5f}},  {{0.25f, -0.5f, 1.25f, 0, 0}},
        {{1, -4, 10, -12, 5}},       {{0, -0.5f, 1.5f, -3.5f, 2.5f}}, {{1, -4, 10.25f, -12.5f, 6.25f}},
        {{1, -2, 2, 0, 0}},          {{1, -4, 8, -8, 4}},        {{0, 0, 1, -2, 2}},
        {{1, -4, 7, -6, 2}},         {{0, -2, 6, -8, 4}},        {{0.25f, -1, 2.75f, -3.5f, 2.5f}},
        {{1, -4, 7.25f, -6.5f, 2.5f}}};
    return rows;
}

// Branch-free clamps.
inline float Clamp01(float x)
{
    return (std::fabs(x) + 1.0f - std::fabs(x - 1.0f)) * 0.5f;
}
inline float ClampSym(float x, float a)
{
    return (std::fabs(x + a) - std::fabs(x - a)) * 0.5f;
}
inline float PosPart(float x)
{
    return (std::fabs(x) + x) * 0.5f;
}
// clamp(x, lo, hi) for lo <= hi.
inline float ClampRange(float x, float lo, float hi)
{
    const float mid = 0.5f * (lo + hi);
    return mid + ClampSym(x - mid, 0.5f * (hi - lo));
}

// The item a "Mode" port value selects: (clamp(v, 0, count - 1) + 0.5) truncated.
inline int ModeIndex(float value, int count)
{
    const float v = ClampRange(value, 0.0f, static_cast<float>(count - 1)) + 0.5f;
    // NaN in a port reads as the first item.
    if (!(v >= 0.0f))
        return 0;
    const int m = static_cast<int>(v);
    return m < count - 1 ? m : count - 1;
}

// The limiter curve of a VAnalog table at v (the table is indexed at 32 v).
inline float Lim(float v, const float* table)
{
    return VAnalog::TableLookup(VAnalog::m_fScale * v, table);
}

// Cutoff from "Pitch" (octaves about the tuning reference) as a fraction of
// half the sample rate, 0 .. 1.
inline float PitchCutoff(float pitch, const SongInfo* songInfo)
{
    return Clamp01(2.0f * songInfo->m_invSampleRate * songInfo->m_tune * FastPow2(pitch));
}

// Ladder stage gain for the one-pole coefficient F = 1 - exp(-2 pi fc).
inline float LadderGain(float F)
{
    return F * (0.991549f + F * (0.111105f + F * (0.393442f * F - 0.131474f)));
}

// 1 - exp(-2 pi fc) for fc already limited to 0 .. 0.25.
inline float OnePoleF(float fc)
{
    return 1.0f - FastPow2(-9.06472f * fc);
}

// The two modulation amounts of "PM" and "FM".
struct ModAmounts
{
    float pm;
    float fm;
    bool active;  // false: the block never reads "ModIn"
};

inline ModAmounts ModulationAmounts(float pmPort, float fmPort)
{
    const float pm = PosPart(pmPort);
    const float fm = PosPart(fmPort);
    ModAmounts a;
    a.pm = 6.2831855f * pm * pm;
    a.fm = 39.47842f * fm * fm;
    a.active = std::fabs(a.pm) + std::fabs(a.fm) >= 1e-6f;
    return a;
}

// An input buffer, or the song context's silence when nothing is bound.
inline const float* InputOrSilence(const float* buffer, const SongInfo* songInfo)
{
    return buffer != nullptr ? buffer : songInfo->m_zeroBuffer;
}

// The control ports of the pitch-driven members, in their order.
namespace PitchPorts {
enum { kDrive, kMode, kPitch, kRes, kOutDrive, kPM, kFM };
}

// Their ports: Drive, Mode, Pitch, Res, OutDrive, PM and FM, the inputs "In"
// and "ModIn" and the output "Out". Members differ only in the mode list,
// its default and the range of the two drives (default 1).
inline void AddPitchFilterPorts(VDSPNode* node, VConvertEnum* modes, int defaultMode, float driveMin,
                                float driveMax)
{
    using namespace PitchPorts;
    node->AddPort(kDrive, new VDSPPortControlIn("Drive", 1.0f, driveMin, driveMax, VDSPPortArray::sc_amp), true);
    node->AddPort(kMode, new VDSPPortControlIn("Mode", defaultMode, modes), true);
    node->AddPort(kPitch, new VDSPPortControlIn("Pitch", 0.0f, -6.0f, 6.0f, VDSPPortArray::sc_pitch_relative), true);
    node->AddPort(kRes, new VDSPPortControlIn("Res", 0.5f, 0.0f, 1.2f, VDSPPortArray::sc_double), true);
    node->AddPort(kOutDrive, new VDSPPortControlIn("OutDrive", 1.0f, driveMin, driveMax, VDSPPortArray::sc_amp),
                  true);
    node->AddPort(kPM, new VDSPPortControlIn("PM", 0.0f, 0.0f, 1.0f, VDSPPortArray::sc_double), true);
    node->AddPort(kFM, new VDSPPortControlIn("FM", 0.0f, 0.0f, 1.0f, VDSPPortArray::sc_double), true);
    node->AddPort(0, new VDSPPortAudioIn("In"), true);
    node->AddPort(1, new VDSPPortAudioIn("ModIn"), true);
    node->AddPort(0, new VDSPPortAudioOut("Out"), true);
}

// Fills a mode enumeration with its item texts (item i has value i).
inline void AppendModeItems(VConvertEnum* convert, const char* const* names, int count)
{
    convert->ClearItems();
    for (int i = 0; i < count; ++i)
        convert->AppendItem(names[i]);
}

} // namespace FilterFamily
} // namespace VDSP

// The nested mode enumeration of a filter module.
#define V_DECLARE_FILTER_MODE_CLASS()                                 \
    class ConvertMode : public VConvertEnum                           \
    {                                                                 \
        V_DECLARE_CLASS(ConvertMode)                                  \
    public:                                                           \
        static ConvertMode* New() { return new ConvertMode(); }       \
        explicit ConvertMode(VClass* pClass = nullptr);               \
        ~ConvertMode() override;                                      \
        static ConvertMode* Get();                                    \
        static ConvertMode* s_ConvertMode;                            \
    };

// Its definition, in the module's .cpp; names/count give the items.
#define V_DEFINE_FILTER_MODE_CLASS(Outer, names, count)                                    \
    V_DEFINE_CLASS_NAMED(Outer::ConvertMode, VConvertEnum, #Outer "::ConvertMode")         \
    V_DEFINE_EMPTY_CLASS_FUNCTIONS(Outer::ConvertMode)                                     \
    Outer::ConvertMode* Outer::ConvertMode::s_ConvertMode = nullptr;                       \
    Outer::ConvertMode::ConvertMode(VClass* pClass)                                        \
        : VConvertEnum(pClass != nullptr ? pClass : TheClass())                            \
    {                                                                                      \
        ::VDSP::FilterFamily::AppendModeItems(this, names, count);                         \
    }                                                                                      \
    Outer::ConvertMode::~ConvertMode() = default;                                          \
    Outer::ConvertMode* Outer::ConvertMode::Get()                                          \
    {                                                                                      \
        return ListedConvertor(s_ConvertMode);                                             \
    }
