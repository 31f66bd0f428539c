/*
 * Runs one effect slot: it stores base values and modulation depths for the parameters and the
 * mix, and drives a DSP module through m_nodeAdaptor. Static tables indexed by effect type supply
 * names, port numbers, default mix and fixed port values. Setters change only the stored values;
 * the Push methods carry them to the module's ports and to the active, level and target mix state
 * that Process reads. SetEffectType installs a module by its index in the registry that
 * InitializeClass fills, so class initialisation has to come first. Presets are XML documents in
 * per-type folders under a user and a system path, and their lists are shared by all slots in
 * ms_effectPaths.
 */
#include "effects/Effect.h"

#include "core/FileTypes.h"
#include "core/Paths.h"
#include "core/ProductDefines.h"
#include "effects/EffectPresetFiles.h"
#include "effects/IEffectAllocationDelegate.h"

#include "VDSP/SongInfo.h"
#include "VDSP/Delay/VDelayStereo.h"
#include "VDSP/VDSPPort.h"
#include "VDSP/VDSPModuleCatalogue.h"
#include "VFoundation/VFileManager.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VXMLFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using ModulationSources::EModulationSources;

namespace {

// A slot's parameters form kParams rows of kValues floats: column 0 holds the base value, and
// columns from 1 on hold the depth of each modulation source. The mix is one more row of the same
// shape.
constexpr int kParams = Effect::kNumberOfParameters;
constexpr int kValues = Effect::kNumberOfValues;

// The constant description of one effect type. The arrays have room for kParams parameters, but a
// type uses the first m_parameterCount entries; the rest are filler that keeps the rows the same
// length.
struct TypeFacts
{
    const char* m_shortName;
    // More than a label: saved documents, the module registry and the preset folders all identify
    // a type by this name. Changing it makes older documents load as no effect and leaves the
    // type's existing preset folders unread.
    const char* m_longName;
    Effect::EEffectCategory m_category;
    // PushChangedParameterValue stops at this count, which keeps the filler entries of m_ports
    // from reaching the module.
    unsigned int m_parameterCount;
    float m_defaultMix;
    const char* m_moduleClass;
    const char* m_parameterNames[kParams];
    // The module port behind each parameter. Delay shows the difference: its parameter 1,
    // Feedback, drives port 2, while its parameter 5, Sync, drives port 1.
    unsigned int m_ports[kParams];
};

// For types whose parameters have the same order as the module's ports, so that parameter n drives
// port n.
#define IDENTITY_PORTS {0, 1, 2, 3, 4, 5}
// Four names shared by the comb and the modelled filters; the two empty strings fill the entries
// beyond their parameter count of 4.
#define DRIVE_MODE_PITCH_RES {"Drive", "Mode", "Pitch", "Resonance", "", ""}

// Indexed directly by EEffectType, so the rows must stay in enum order, and a new type needs a row
// at the same position here and in kFixedSettings. Filler ports may repeat a used one: Chan Comp
// lists port 5 for Ratio and again in its unused sixth entry, which is harmless because its count
// is 5.
const TypeFacts kTypes[Effect::kNumberOfEffectTypes] = {
    {"No FX", "No Effect", Effect::e_categoryFX, 0, 1.0f, "", {"", "", "", "", "", ""}, IDENTITY_PORTS},
    {"Gain", "Gain", Effect::e_categoryDynamics, 1, 1.0f, "VAmpM", {"Gain", "", "", "", "", ""}, IDENTITY_PORTS},
    {"Width", "Stereo Width", Effect::e_categoryDynamics, 2, 1.0f, "VStereoMixer", {"Gain", "Width", "", "", "", ""},
     IDENTITY_PORTS},
    {"Para EQ", "Parametric EQ", Effect::e_categoryEQ, 6, 1.0f, "VEQSSLESeriesS",
     {"Low Q", "Low frequency", "Low gain", "High Q", "High frequency", "High gain"}, {4, 5, 6, 8, 9, 10}},
    {"DJ EQ", "DJ EQ", Effect::e_categoryEQ, 4, 1.0f, "VEQSSLESeriesS",
     {"Low gain", "Mid gain", "Mid frequency", "High gain", "", ""}, {2, 10, 9, 14, 4, 5}},
    {"Vari-EQ", "Vari-EQ", Effect::e_categoryEQ, 4, 1.0f, "VFilterEQ2", {"Mode", "Frequency", "Q", "Gain", "", ""},
     IDENTITY_PORTS},
    {"Chan Comp", "Channel Compressor", Effect::e_categoryDynamics, 5, 1.0f, "VCompressorUrei1176S",
     {"Input", "Attack", "Release", "Ratio", "Output", ""}, {0, 1, 2, 5, 6, 5}},
    {"Bus Comp", "Bus Compressor", Effect::e_categoryDynamics, 6, 1.0f, "VCompressorSSLMixbusS",
     {"Threshold", "Attack", "Ratio", "Release", "Makeup", "Analogue limit"}, {0, 1, 2, 3, 4, 9}},
    {"Gate", "Noise Gate", Effect::e_categoryDynamics, 6, 1.0f, "VNoiseGateS",
     {"Attack", "Hold", "Release", "Threshold", "Hysteresis", "LPF"}, IDENTITY_PORTS},
    {"Env Shape", "Envelope Shaper", Effect::e_categoryDynamics, 5, 1.0f, "VDSPTransientDesigner",
     {"Attack", "Sustain", "Gain", "Sensitivity", "Linked", ""}, {1, 2, 3, 4, 5, 6}},
    {"Delay", "Delay", Effect::e_categoryFX, 6, 0.5f, "VDelayStereo",
     {"Delay time", "Feedback", "Low cut", "Hi cut", "Swing", "Sync"}, {0, 2, 5, 6, 3, 1}},
    {"Flanger", "Flanger", Effect::e_categoryFX, 6, 1.0f, "VFlangerS",
     {"Frequency", "Depth", "Position", "Feedback", "Spread", "Phase"}, IDENTITY_PORTS},
    {"Chorus", "Chorus", Effect::e_categoryFX, 3, 1.0f, "VChorusS", {"Frequency", "Depth", "Spread", "", "", ""},
     IDENTITY_PORTS},
    {"Phaser", "Phaser", Effect::e_categoryFX, 6, 1.0f, "VFilterPhaser8",
     {"Drive", "Mode", "Pitch", "Resonance", "Frequency", "Depth"}, IDENTITY_PORTS},
    {"Distortion", "Distortion", Effect::e_categoryDistortion, 6, 1.0f, "VAudioShaperS",
     {"Mode", "Drive", "Hi Cut", "Low Cut", "Tone", "Clean"}, {0, 1, 2, 3, 6, 5}},
    {"Bit Crush", "Bit Crusher", Effect::e_categoryDistortion, 6, 1.0f, "VBitCrusherS",
     {"Drive", "Frequency", "Bits", "Hi Cut", "Low Cut", "Tone"}, {0, 1, 2, 3, 4, 7}},
    {"Ring Mod", "Ring Mod", Effect::e_categoryDistortion, 3, 1.0f, "VRingModS", {"Drive", "Type", "Pitch", "", "", ""},
     IDENTITY_PORTS},
    {"Freq Shift", "Frequency Shifter", Effect::e_categoryFX, 2, 1.0f, "VFreqShifterS", {"Pitch", "Drive", "", "", "", ""},
     IDENTITY_PORTS},
    {"Filter", "Filter", Effect::e_categoryFilters, 4, 1.0f, "VFiltersSSLChanS",
     {"HP active", "HP frequency", "LP active", "LP frequency", "", ""}, IDENTITY_PORTS},
    {"Mod Filter", "Modulated Filter", Effect::e_categoryFilters, 6, 1.0f, "VFilterAutoS",
     {"Mode", "Cutoff", "Resonance", "Attack", "Decay", "Env depth"}, {1, 2, 3, 8, 9, 10}},
    {"Comb", "Comb Filter", Effect::e_categoryFilters, 4, 1.0f, "VFilterComb", DRIVE_MODE_PITCH_RES, IDENTITY_PORTS},
    {"303", "Three Oh! Three Filter", Effect::e_categoryFilters, 4, 1.0f, "VFilterTB303", DRIVE_MODE_PITCH_RES,
     IDENTITY_PORTS},
    {"Hoover", "Hoover Filter", Effect::e_categoryFilters, 4, 1.0f, "VFilterJuno106", DRIVE_MODE_PITCH_RES,
     IDENTITY_PORTS},
    {"Grandad", "Grandad Filter", Effect::e_categoryFilters, 4, 1.0f, "VFilterMoog4", DRIVE_MODE_PITCH_RES,
     IDENTITY_PORTS},
    {"Fatty", "Little Fatty Filter", Effect::e_categoryFilters, 4, 1.0f, "VFilterMS20", DRIVE_MODE_PITCH_RES,
     IDENTITY_PORTS},
    {"Genius", "Child Genius Filter", Effect::e_categoryFilters, 4, 1.0f, "VFilterMoogProdigy", DRIVE_MODE_PITCH_RES,
     IDENTITY_PORTS},
    {"Japan", "Japan Filter", Effect::e_categoryFilters, 4, 1.0f, "VFilterSH101", DRIVE_MODE_PITCH_RES,
     IDENTITY_PORTS},
    {"Freeze", "Audio Freezer", Effect::e_categoryFX, 6, 1.0f, "VAudioFreeze",
     {"Gate", "Loop Length", "Grain Length", "Smooth", "Scratch", "Speed"}, {0, 1, 2, 4, 5, 6}},
    {"Tin Can", "Tin Can Verb", Effect::e_categoryReverbs, 5, 0.5f, "VReverbS",
     {"Decay", "Size", "Damping", "Pinch", "Squeeze", ""}, IDENTITY_PORTS},
};

#undef IDENTITY_PORTS
#undef DRIVE_MODE_PITCH_RES

// Indexed by EEffectCategory, so the order must follow that enum.
const char* const kCategoryNames[Effect::kNumberOfEffectCategories] = {"Distortion", "Dynamics", "EQ",
                                                                        "Filters",    "FX",       "Reverbs"};

using Fixed = Effect::FixedSetting;

// Each pair in these lists is a port number and the value it is given when the type is set up.
// They cover ports that the type does not offer as parameters, with one exception in the delay
// list.
const Fixed kFixedParaEQ[] = {{3, 0.0f}, {7, 1.0f}, {11, 1.0f}, {15, 0.0f}, {16, 0.0f}, {17, 1.0f}};
// The DJ EQ uses the same module class as the Para EQ but offers other ports. Port 8 is the Para
// EQ's High Q parameter, for example, while here it is held at 0.5.
const Fixed kFixedDJEQ[] = {{3, 1.0f}, {7, 0.0f},   {11, 1.0f},  {15, 1.0f}, {0, 0.0f}, {12, 0.0f},
                            {1, 0.3f}, {13, 0.75f}, {8, 0.5f},   {16, 0.0f}, {17, 1.0f}};
const Fixed kFixedChanComp[] = {{7, 1.0f}, {8, 1.0f}, {3, 0.5f}};
const Fixed kFixedBusComp[] = {{5, 1.0f}, {6, 1.0f}, {7, 0.0f}, {8, 0.0f}};
const Fixed kFixedGate[] = {{6, 0.0f}, {7, 0.0f}, {8, 0.0f}, {9, 1.0f}};
const Fixed kFixedEnvShape[] = {{0, 1.0f}};
// Port 1 is also the Sync parameter's port. The 1.0 given here is therefore a starting value,
// replaced as soon as SetEffectType pushes the stored parameters.
const Fixed kFixedDelay[] = {{1, 1.0f}, {7, 1.0f}, {4, 0.0f}};
const Fixed kFixedFlanger[] = {{6, 0.0f}, {7, 1.0f}};
const Fixed kFixedChorus[] = {{3, 1.0f}};
const Fixed kFixedPhaser[] = {{6, 1.0f}, {7, 0.0f}, {8, 0.0f}};
const Fixed kFixedDistortion[] = {{7, 1.0f}, {4, 1.0f}};
const Fixed kFixedBitCrush[] = {{8, 1.0f}, {5, 1.0f}, {6, 0.0f}};
const Fixed kFixedRingMod[] = {{3, 1.0f}};
const Fixed kFixedFreqShift[] = {{2, 1.0f}};
const Fixed kFixedFilter[] = {{4, 1.0f}};
const Fixed kFixedModFilter[] = {{5, 1.0f}, {6, 1.0f}, {7, 0.0f}, {11, 0.0f}};
// Shared by five types: 303, Hoover, Fatty, Genius and, through none of its own changes, no other
// filter; Grandad and Japan have their own lists and Comb has none.
const Fixed kFixedModelledFilter[] = {{4, 0.332620025f}, {6, 0.0f}, {5, 0.0f}};
const Fixed kFixedGrandad[] = {{4, 0.601038814f}, {5, 0.0f}, {6, 0.0f}};
const Fixed kFixedJapan[] = {{5, 1.0f}, {4, 0.0f}};
const Fixed kFixedFreeze[] = {{3, 1.0f}, {8, 0.0f}, {7, 0.0f}, {9, 1.0f}};
const Fixed kFixedTinCan[] = {{6, 1.0f}, {5, 0.0f}};

// A view of one of the static arrays above. It owns nothing, and a type without fixed settings has
// a null pointer with a count of 0.
struct FixedList
{
    const Fixed* m_settings;
    int m_count;
};

// Takes the array by reference so that its length is deduced: adding a pair to a list updates the
// count by itself. kFixedRingMod gives 1 and kFixedDJEQ gives 11.
template <int N>
constexpr FixedList List(const Fixed (&settings)[N])
{
    return {settings, N};
}

// Parallel to kTypes: entry n belongs to the type in row n there. Inserting a type in one table
// without the other would send a type's fixed values to another type's module.
const FixedList kFixedSettings[Effect::kNumberOfEffectTypes] = {
    {nullptr, 0},           {nullptr, 0},           {nullptr, 0},          List(kFixedParaEQ),
    List(kFixedDJEQ),       {nullptr, 0},           List(kFixedChanComp),  List(kFixedBusComp),
    List(kFixedGate),       List(kFixedEnvShape),   List(kFixedDelay),     List(kFixedFlanger),
    List(kFixedChorus),     List(kFixedPhaser),     List(kFixedDistortion), List(kFixedBitCrush),
    List(kFixedRingMod),    List(kFixedFreqShift),  List(kFixedFilter),    List(kFixedModFilter),
    {nullptr, 0},           List(kFixedModelledFilter), List(kFixedModelledFilter), List(kFixedGrandad),
    List(kFixedModelledFilter), List(kFixedModelledFilter), List(kFixedJapan), List(kFixedFreeze),
    List(kFixedTinCan),
};

bool IsValidType(uint32_t type)
{
    // The last type is itself a valid index, hence the inclusive comparison. Taking the value as
    // unsigned means one test also rejects negative numbers, which turn into very large ones.
    return type <= Effect::kLastEffectType;
}

bool IsSignificant(float value)
{
    // The sign does not matter, so a negative depth counts as much as a positive one. A NaN fails
    // the comparison and counts as insignificant.
    return std::fabs(value) >= Effect::kModulationThreshold;
}

// Whether a depth of one row (sources 1 on; 0 is the base value) counts.
bool HasSignificantDepth(const VFoundation::VRelaxed<float>* row)
{
    for (int source = 1; source < kValues; ++source)
        if (IsSignificant(row[source]))
            return true;
    return false;
}

// Values read from a document are outside input: anything not finite keeps
// the fallback, the rest is held to the range the slot works in.
float Sanitized(float value, float low, float high, float fallback)
{
    // This test must come first, because min and max give no dependable result for a NaN and would
    // turn an infinity into a plausible limit.
    if (!std::isfinite(value))
        return fallback;
    // With a range of -1 to 1, a depth of 1.7 becomes 1 and a depth of -0.3 stays as it is.
    return std::min(high, std::max(low, value));
}

// The largest output level a document may set (about +24 dB).
constexpr float kMaxLevel = 16.0f;

// Samples as an unsigned count, held to the longest tail a slot reports.
uint32_t ClampedTail(double samples)
{
    // Both limits are checked before the cast because converting a double outside the range of
    // uint32_t is undefined. An unusable length counts as the longest tail, so the sound is not
    // cut short.
    if (std::isnan(samples) || samples >= static_cast<double>(Effect::kMaxLengthOfTail))
        return Effect::kMaxLengthOfTail;
    if (samples <= 0.0)
        return 0;
    return static_cast<uint32_t>(samples);
}

// An echo counts as gone once it has fallen 60 dB below the sound that made it.
constexpr double kTailFloor = 1e-3;

VString LongName(Effect::EEffectType type)
{
    return Effect::EffectTypeToString(type, false);
}

} // namespace

V_DEFINE_CLASS(Effect, SelfSerializableObject)

VObjectArrayTmpl<VString>* Effect::ms_effectPaths[Effect::kNumberOfEffectTypes] = {};

// Runs once for the class. The registry is filled before the scan, and both steps leave
// process-wide state that the slots share.
void Effect::InitializeClass()
{
    V_GUARD_BEGIN
    AddAllSupportedEffects();
    ScanForAllPresets();
    V_GUARD_END("Effect::InitializeClass")
}

void Effect::UninitializeClass()
{
    // The reference to the pointer lets the loop clear the array entry itself. A null entry makes
    // ScanForAllPresets create a new list, so the class can be initialised again after this.
    for (VObjectArrayTmpl<VString>*& list : ms_effectPaths) {
        if (list != nullptr)
            list->Release();
        list = nullptr;
    }
}

// A new slot is fully wet, has no depths and has all parameters at 0. ResetState differs here: it
// leaves the base mix at 0.5.
Effect::Effect() : SelfSerializableObject(TheClass()), m_presetName(kEffectDefaultPresetName)
{
    std::fill(std::begin(m_fMix), std::end(m_fMix), 0.0f);
    m_fMix[0] = 1.0f;
    ClearParameters();
    std::fill(std::begin(m_fDefaultParameters), std::end(m_fDefaultParameters), 0.0f);
}

Effect::~Effect() = default;

// Clears base values and depths together with their flags, so that no parameter stays marked as
// modulated. The mix row and its flag are left alone.
void Effect::ClearParameters()
{
    for (auto& parameter : m_fParameters)
        std::fill(std::begin(parameter), std::end(parameter), 0.0f);
    std::fill(std::begin(m_bModulated), std::end(m_bModulated), false);
}

// --- Per-type facts ---------------------------------------------------------

VString Effect::EffectTypeToString(EEffectType type, bool shortName)
{
    if (!IsValidType(type))
        return VString("");
    return VString(shortName ? kTypes[type].m_shortName : kTypes[type].m_longName);
}

// Matches the long name exactly; a short name such as "Para EQ" is not found. An empty or unknown
// name gives e_noEffect, which is how a document without a usable type loads as an empty slot.
Effect::EEffectType Effect::GetEffectTypeForType(const VString& longName)
{
    for (uint32_t type = 0; type <= kLastEffectType; ++type)
        if (longName == kTypes[type].m_longName)
            return static_cast<EEffectType>(type);
    return e_noEffect;
}

Effect::EEffectCategory Effect::GetCategoryForEffect(EEffectType type)
{
    return IsValidType(type) ? kTypes[type].m_category : e_categoryFX;
}

VString Effect::EffectCategoryToString(EEffectCategory category)
{
    if (category >= static_cast<uint32_t>(kNumberOfEffectCategories))
        return VString("");
    return VString(kCategoryNames[category]);
}

unsigned int Effect::GetNumberOfParametersForEffect(EEffectType type)
{
    return IsValidType(type) ? kTypes[type].m_parameterCount : 0;
}

// A parameter within the array but beyond the type's count also gives an empty name, from the
// filler entries.
VString Effect::GetParameterNameForEffect(EEffectType type, unsigned int parameter)
{
    if (!IsValidType(type) || parameter >= static_cast<unsigned int>(kParams))
        return VString("");
    return VString(kTypes[type].m_parameterNames[parameter]);
}

// Translates a slot's parameter number into the module's port number. Out-of-range input comes
// back unchanged instead of as an error, so callers that write to a port check the parameter
// first.
unsigned int Effect::GetEffectParameterIndexFromLayerParameterIndex(EEffectType type, unsigned int parameter)
{
    if (!IsValidType(type) || parameter >= static_cast<unsigned int>(kParams))
        return parameter;
    return kTypes[type].m_ports[parameter];
}

float Effect::GetDefaultMix(EEffectType type)
{
    return IsValidType(type) ? kTypes[type].m_defaultMix : 1.0f;
}

const char* Effect::GetModuleClassNameForEffect(EEffectType type)
{
    return IsValidType(type) ? kTypes[type].m_moduleClass : "";
}

// Returns the count and, when settings is not null, the start of the list. The pointer refers to a
// static table, so the caller must not free it, and it is null for a type with no fixed settings.
int Effect::GetFixedSettingsForEffect(EEffectType type, const FixedSetting** settings)
{
    const FixedList list = IsValidType(type) ? kFixedSettings[type] : FixedList{nullptr, 0};
    if (settings != nullptr)
        *settings = list.m_settings;
    return list.m_count;
}

// Puts a newly installed module into its starting state. It overwrites the stored base mix, so a
// caller with a mix of its own has to set it afterwards, as SerializeAsXML and CopyFrom do.
void Effect::SetupInternalParameters()
{
    m_fMix[0] = GetDefaultMix(m_type);
    const FixedSetting* settings = nullptr;
    const int count = GetFixedSettingsForEffect(m_type, &settings);
    // The loop below writes to ports without recording it. If the delay's Sync were still
    // remembered as 0, the fixed 1.0 on port 1 would go unnoticed and a later push of 0 would be
    // skipped.
    ForgetPushedValues();
    for (int i = 0; i < count; ++i)
        m_nodeAdaptor.SetParameter(settings[i].m_port, settings[i].m_value);
}

void Effect::AddAllSupportedEffects()
{
    V_GUARD_BEGIN
    // The registry is process-wide and indexed by type - 1: filled while it
    // is empty, which it is again after the library has shut down.
    if (VDSP::VDSPNodeAdaptor::GetStaticEffectTypeCount() != 0)
        return;
    // Entries are added in type order from 1, so type 1, Gain, becomes entry 0. SetEffectType
    // relies on this when it passes type - 1, which is why a type without a class still takes its
    // place.
    for (uint32_t type = 1; type <= kLastEffectType; ++type) {
        // A module not built yet enters with no class: its slots pass audio through.
        VClass* pClass = VDSP::ModuleClass(VDSP::FindModuleByType(static_cast<int>(type)));
        VDSP::VDSPNodeAdaptor::AddStaticEffectType(kTypes[type].m_longName, pClass);
    }
    V_GUARD_END("Effect::AddAllSupportedEffects")
}

// --- Type and module -------------------------------------------------------

void Effect::SetEffectType(EEffectType type, VDSP::SongInfo* songInfo, bool loadDefaultPreset)
{
    V_GUARD_BEGIN
    if (type == m_type || !IsValidType(type))
        return;
    m_type = type;
    // A null song info keeps the one already held, so callers such as ResetState can pass nullptr
    // without losing it.
    if (songInfo != nullptr && songInfo != m_songInfo)
        m_songInfo = songInfo;
    // An empty slot drops its parameters, but the adaptor is not touched: Process bypasses it by
    // looking at m_type.
    if (type == e_noEffect) {
        ClearParameters();
        return;
    }
    // The remembered values belong to the previous module. Without this, a value equal to the old
    // one would be skipped and never reach the new module's port.
    ForgetPushedValues();
    m_nodeAdaptor.SetEffect(static_cast<int>(type) - 1, m_songInfo, true);
    // The new module has not been given the slot's seed, so the next FollowRandomSeed has to pass
    // it on even if the number is the same.
    m_bRandomSeedPinned = false;
    m_nodeAdaptor.Reset();
    // Fixed values go first and stored parameters second, so that where both use a port, as with
    // the delay's Sync, the stored parameter wins.
    SetupInternalParameters();
    for (unsigned int i = 0; i < static_cast<unsigned int>(kParams); ++i)
        PushParameterValue(m_fParameters[i][0], i);
    if (loadDefaultPreset) {
        LoadDefaultPreset();
        // Records the base values as the type's defaults. If no preset file could be loaded, these
        // are the values the slot held before the change.
        for (int i = 0; i < kParams; ++i)
            m_fDefaultParameters[i] = m_fParameters[i][0];
    }
    V_GUARD_END("Effect::SetEffectType")
}

// Silences the module at once by resetting it. The remembered port values are dropped too, so the
// next push writes all used ports again.
void Effect::Panic()
{
    ForgetPushedValues();
    m_nodeAdaptor.Reset();
}

// The pointer is kept and read later by GetLengthOfTail, and this class does not release it, so
// the song info must outlive its use here.
void Effect::UpdateSongInfo(VDSP::SongInfo* songInfo)
{
    V_GUARD_BEGIN
    ForgetPushedValues();
    m_nodeAdaptor.InitializeSongInfo(songInfo);
    m_songInfo = songInfo;
    V_GUARD_END("Effect::UpdateSongInfo")
}

// Estimates in samples how long the slot sounds after its input stops. It is 0 while the slot is
// inactive, has no song info or holds a type without a case below.
uint32_t Effect::GetLengthOfTail() const
{
    if (m_songInfo == nullptr || !m_bActive)
        return 0;
    const float rate = m_songInfo->m_sampleRate;
    switch (m_type) {
    case e_flanger:
        // One hundredth of a second: 480 samples at 48000 Hz.
        return ClampedTail(std::trunc(static_cast<double>(rate) * 0.01));
    case e_chorus:
        return ClampedTail(std::trunc(static_cast<double>(rate) * 0.015));
    case e_audioFreezer:
        // The first parameter, Gate, spans 0 to 2 seconds, so 0.5 at 48000 Hz gives 48000 samples.
        return ClampedTail(std::trunc(m_fParameters[0][0] * rate * 2.0f));
    case e_tinCanVerb:
        // Samples per millisecond times a length in milliseconds, which runs from 249 at a Decay
        // of 0 to 50000 at 1.
        return ClampedTail(std::trunc((0.001f * rate) * (49751.0f * m_fParameters[0][0] + 249.0f)));
    case e_delay: {
        // These are port numbers, not parameter numbers: Delay time, Sync and Feedback sit on
        // ports 0, 1 and 2. Reading the ports gives the values last pushed, which may differ from
        // the stored base values.
        const VDSP::VDSPPortControlIn* time = m_nodeAdaptor.GetParameterPort(0);
        const VDSP::VDSPPortControlIn* sync = m_nodeAdaptor.GetParameterPort(1);
        const VDSP::VDSPPortControlIn* feedback = m_nodeAdaptor.GetParameterPort(2);
        if (time == nullptr || sync == nullptr || feedback == nullptr)
            return 0;
        // From 0.8 on the echoes barely fall away: the longest tail.
        if (!(feedback->GetValue01() < 0.8f))
            return kMaxLengthOfTail;
        // The echo time as the module computes it, tempo included, held to
        // the module's range.
        const double seconds =
            std::min(static_cast<double>(VDSP::VDelayStereo::kMaxSeconds),
                     std::max(2.0 / rate, static_cast<double>(VDSP::VDelayStereo::DelaySeconds(
                                              time->GetValue(), sync->GetValue(), m_songInfo->m_secondsPerBeat))));
        // Each pass through the loop scales an echo by the feedback gain, so
        // the echo that falls below the floor is the (1 + log floor / log gain)-th.
        const double gain = feedback->GetValue();
        // A gain of 0.5 needs about 9.97 passes to fall by 60 dB, so about 10.97 echoes; at half a
        // second and 48000 Hz that is roughly 263,000 samples. A gain near 0 counts as a single
        // echo and keeps log away from 0.
        const double echoes = gain > 1e-6 ? 1.0 + std::log(kTailFloor) / std::log(gain) : 1.0;
        return ClampedTail(std::ceil(echoes * seconds * rate));
    }
    default:
        return 0;
    }
}

float Effect::GetOutputParameter(int index) const
{
    return m_nodeAdaptor.GetOutParameter(index);
}

// --- Stored values ---------------------------------------------------------

bool Effect::ComputeModulated(unsigned int parameter) const
{
    return HasSignificantDepth(m_fParameters[parameter]);
}

// Changes the stored value and that parameter's modulation flag; the module hears nothing until a
// push. An empty slot ignores the call, so the type has to be set before its parameters.
void Effect::SetParameter(float value, unsigned int parameter, EModulationSources source)
{
    if (m_type == e_noEffect || parameter >= static_cast<unsigned int>(kParams) || source < 0 || source >= kValues)
        return;
    m_fParameters[parameter][source] = value;
    m_bModulated[parameter] = ComputeModulated(parameter);
}

float Effect::GetParameter(unsigned int parameter, EModulationSources source) const
{
    if (parameter >= static_cast<unsigned int>(kParams) || source < 0 || source >= kValues)
        return 0.0f;
    return m_fParameters[parameter][source];
}

// Stores the value without moving m_fTargetMix, so Process keeps its present mix until the target
// is pushed.
void Effect::SetMix(float value, EModulationSources source)
{
    if (source < 0 || source >= kValues)
        return;
    m_fMix[source] = value;
    UpdateModulationFlags();
}

float Effect::GetMix(EModulationSources source) const
{
    return source >= 0 && source < kValues ? m_fMix[source].load() : 0.0f;
}

// Copies a whole row, base value first, so out needs room for kNumberOfValues floats. When the
// call is refused, out is left as it was.
void Effect::GetAllParameters(unsigned int parameter, float* out) const
{
    if (out == nullptr || parameter >= static_cast<unsigned int>(kParams))
        return;
    VFoundation::LoadRelaxed(out, m_fParameters[parameter], kNumberOfValues);
}

void Effect::GetAllMix(float* out) const
{
    if (out != nullptr)
        VFoundation::LoadRelaxed(out, m_fMix, kNumberOfValues);
}

// Recomputes all flags from the stored depths. Code that writes the arrays directly instead of
// through SetParameter has to call this afterwards, or the flags describe the old depths.
void Effect::UpdateModulationFlags()
{
    for (unsigned int i = 0; i < static_cast<unsigned int>(kParams); ++i)
        m_bModulated[i] = ComputeModulated(i);
    m_bMixModulated = HasSignificantDepth(m_fMix);
}

// Clears one source's depth, or all of them for -1, leaving the base value alone in that case. A
// negative parameter turns into a very large unsigned number, which SetParameter refuses.
void Effect::RemoveModulationFromParameter(int parameter, int source)
{
    if (source == -1) {
        for (int s = 1; s < kValues; ++s)
            SetParameter(0.0f, static_cast<unsigned int>(parameter), static_cast<EModulationSources>(s));
        return;
    }
    SetParameter(0.0f, static_cast<unsigned int>(parameter), static_cast<EModulationSources>(source));
}

// Works on the array directly, so it updates the flags itself. Source 0 is the base mix and not a
// depth, which is why the accepted range starts at 1.
void Effect::RemoveModulationFromMix(int source)
{
    if (source == -1) {
        for (int s = 1; s < kValues; ++s)
            m_fMix[s] = 0.0f;
        UpdateModulationFlags();
    } else if (source >= 1 && source < kValues) {
        m_fMix[source] = 0.0f;
        UpdateModulationFlags();
    }
}

bool Effect::IsSourceControlUsed(unsigned int control) const
{
    if (control >= static_cast<unsigned int>(ModulationSources::kNumberOfMacroControls))
        return false;
    // Macro controls occupy consecutive columns, so control 2 is found two columns after
    // kFirstMacroControl. The range check above keeps this index inside the rows.
    const unsigned int source = ModulationSources::kFirstMacroControl + control;
    if (IsSignificant(m_fMix[source]))
        return true;
    for (const auto& parameter : m_fParameters)
        if (IsSignificant(parameter[source]))
            return true;
    return false;
}

// Copies the whole array, so out must have room for as many floats as m_fDefaultParameters holds.
void Effect::GetDefaultParametersForEffect(float* out) const
{
    if (out != nullptr)
        std::memcpy(out, m_fDefaultParameters, sizeof m_fDefaultParameters);
}

void Effect::SetDefaultParametersForEffect(const float* values)
{
    if (values != nullptr)
        std::memcpy(m_fDefaultParameters, values, sizeof m_fDefaultParameters);
}

// Asks the module to describe a given value without setting it. The text is emptied first, so a
// bad parameter or a port the module does not know leaves an empty string.
void Effect::GetStringParameter(int parameter, VString& text, float value) const
{
    V_GUARD_BEGIN
    text = "";
    if (parameter < 0 || parameter >= kParams)
        return;
    const unsigned int port = GetEffectParameterIndexFromLayerParameterIndex(m_type, static_cast<unsigned int>(parameter));
    VDSP::SParameterInfo info;
    m_nodeAdaptor.GetParameterInformationForSpecifiedValue(static_cast<int>(port), info, value);
    if (info.m_index < 0)
        return;
    // Ends the text within its buffer before it is read as a C string.
    info.m_text[63] = 0;
    text = info.m_text;
    V_GUARD_END("Effect::GetStringParameter")
}

void Effect::GetStringParameter(int parameter, VString& text) const
{
    if (parameter < 0 || parameter >= kParams) {
        text = "";
        return;
    }
    GetStringParameter(parameter, text, m_fParameters[parameter][0]);
}

// --- Pushing ---------------------------------------------------------------

void Effect::PushChangedParameterValue(float value, unsigned int parameter)
{
    // Giving a port the value it was last given, with nothing written
    // between, leaves it as it is: PushParameterValue skips that inline.
    if (m_type == e_noEffect || !IsValidType(m_type) || parameter >= GetNumberOfParametersForEffect(m_type))
        return;
    // The port depends on the current type, so m_type and the installed module must already agree
    // here.
    const unsigned int port = GetEffectParameterIndexFromLayerParameterIndex(m_type, parameter);
    m_nodeAdaptor.SetParameter(static_cast<int>(port), value);
    m_fPushedValues[parameter] = value;
    // One bit per parameter marks m_fPushedValues as meaningful. After parameters 0 and 2 have
    // been pushed, the mask is binary 101.
    m_uPushedKnown |= 1u << parameter;
}

// Sends base values without any modulation. The skip in PushParameterValue still applies, so a
// caller that has changed the module must forget the pushed values first.
void Effect::PushAllParameterValues()
{
    const unsigned int count = GetNumberOfParametersForEffect(m_type);
    for (unsigned int i = 0; i < count; ++i)
        PushParameterValue(m_fParameters[i][0], i);
}

void Effect::PushActiveStatus(bool active)
{
    // Both switching on and switching off reset the module, so old sound held inside it is not
    // heard when the slot comes back. Repeating the present state does not interrupt anything.
    if (active != m_bPushedActive && m_type != e_noEffect) {
        ForgetPushedValues();
        m_nodeAdaptor.Reset();
    }
    m_bPushedActive = active;
}

void Effect::PushStateParameters(const Effect& source)
{
    // The current mix is left alone, so Process glides from it to the new target instead of
    // jumping.
    m_fTargetMix = source.m_fMix[0];
    PushActiveStatus(source.m_bPushedActive);
    m_fPushedLevel = source.m_fPushedLevel;
}

void Effect::PushNodeParameters(const Effect& source)
{
    // Parameter numbers mean different things for different types, so values are passed on only
    // between slots of the same type.
    if (source.m_type != m_type)
        return;
    const unsigned int count = GetNumberOfParametersForEffect(m_type);
    for (unsigned int i = 0; i < count; ++i)
        PushParameterValue(source.m_fParameters[i][0], i);
}

// --- Copying and exchange ----------------------------------------------------

void Effect::CopyEffectSetup(const Effect& source)
{
    if (&source == this)
        return;
    CopyValuesFrom(source);
    UpdateModulationFlags();
}

// Leaves the modulation flags as they are; CopyEffectSetup refreshes them afterwards. The pushed
// state, the defaults and the song info are not copied either.
void Effect::CopyValuesFrom(const Effect& source)
{
    m_bActive = source.m_bActive;
    m_fLevel = source.m_fLevel;
    m_presetName = source.m_presetName;
    for (int p = 0; p < kNumberOfParameters; ++p)
        std::copy(std::begin(source.m_fParameters[p]), std::end(source.m_fParameters[p]), m_fParameters[p]);
    std::copy(std::begin(source.m_fMix), std::end(source.m_fMix), m_fMix);
}

void Effect::CopyFrom(const Effect& source, bool immediate)
{
    V_GUARD_BEGIN
    if (&source == this)
        return;
    if (immediate) {
        // The module has to be in place before the values, because setting it up overwrites the
        // base mix and may load a preset. That preset also supplies the slot's defaults, which the
        // copy below does not touch.
        SetEffectType(source.m_type, m_songInfo, true);
        CopyEffectSetup(source);
        PushNodeParameters(source);
        PushStateParameters(source);
        return;
    }
    // Hands the request to the delegate and copies nothing here. Without a delegate, a call that
    // is not immediate has no effect.
    if (m_pAllocationDelegate != nullptr)
        m_pAllocationDelegate->RequestEffectAllocation(source.m_type, this, const_cast<Effect*>(&source), 0, -10, -10,
                                                       -10);
    V_GUARD_END("Effect::CopyFrom")
}

void Effect::SwapWith(Effect& other, bool /*flag*/)
{
    if (&other == this)
        return;
    std::swap(m_bActive, other.m_bActive);
    std::swap(m_bPushedActive, other.m_bPushedActive);
    std::swap(m_fCurrentMix, other.m_fCurrentMix);
    std::swap(m_fPushedLevel, other.m_fPushedLevel);
    std::swap(m_fLevel, other.m_fLevel);
    std::swap(m_type, other.m_type);
    m_presetName.Swap(other.m_presetName);
    for (int i = 0; i < kParams; ++i)
        for (int s = 0; s < kValues; ++s)
            std::swap(m_fParameters[i][s], other.m_fParameters[i][s]);
    for (int s = 0; s < kValues; ++s)
        std::swap(m_fMix[s], other.m_fMix[s]);
    // Both slots are about to receive the other's module, so neither record of pushed values
    // matches its ports any longer. This must happen before the pushes below, which would
    // otherwise skip equal values.
    ForgetPushedValues();
    other.ForgetPushedValues();
    m_nodeAdaptor.SwapNodes(other.m_nodeAdaptor);
    // The remembered seed belonged to the module that has just moved away, so each slot passes its
    // seed on again at the next FollowRandomSeed.
    m_bRandomSeedPinned = false;
    other.m_bRandomSeedPinned = false;
    // Comes after the types and modules have been exchanged, because the port numbers are looked
    // up by the new type.
    PushAllParameterValues();
    other.PushAllParameterValues();
    // Both slots now hold other depths: each owner's modulation reads these flags.
    UpdateModulationFlags();
    other.UpdateModulationFlags();
}

void Effect::ResetState(bool /*flag*/)
{
    V_GUARD_BEGIN
    m_bActive = false;
    m_fLevel = 1.0f;
    m_presetName = kEffectDefaultPresetName;
    // Cleared here and not left to SetEffectType, which returns early when the slot is already
    // empty.
    for (auto& parameter : m_fParameters)
        std::fill(std::begin(parameter), std::end(parameter), 0.0f);
    std::fill(std::begin(m_fMix), std::end(m_fMix), 0.0f);
    m_fMix[0] = 0.5f;
    SetEffectType(e_noEffect, nullptr, true);
    UpdateModulationFlags();
    V_GUARD_END("Effect::ResetState")
}

// --- Processing ------------------------------------------------------------

void Effect::FollowRandomSeed(uint32_t seed)
{
    if (m_bRandomSeedPinned && m_uRandomSeed == seed)
        return;
    m_nodeAdaptor.SetRandomSeed(seed);
    m_uRandomSeed = seed;
    m_bRandomSeedPinned = true;
}

// Renders one stereo block. The dry signal is read from input after the module has written to
// output, so the two must be separate buffers.
void Effect::Process(const float** input, float** output, unsigned int frames, bool /*flag*/,
                     VDSP::SongInfo* songInfo)
{
    const bool on = m_bPushedActive && m_type != e_noEffect;
    // Testing both ends of the glide keeps the module running while the mix fades to 0, and starts
    // it when the mix rises from 0.
    const bool processes = on && (IsSignificant(m_fCurrentMix) || IsSignificant(m_fTargetMix));
    const size_t bytes = static_cast<size_t>(frames) * sizeof(float);
    if (processes) {
        // A type whose module is not available passes its input on as the wet signal.
        const VDSP::VDSPNode* node = m_nodeAdaptor.GetNode();
        if (songInfo != nullptr && node != nullptr && node->GetVoiceCount() > 0) {
            m_nodeAdaptor.ProcessStereo(input, output, songInfo);
        } else {
            std::memcpy(output[0], input[0], bytes);
            std::memcpy(output[1], input[1], bytes);
        }
        if (frames > 0) {
            // The blend and the level in one pass: the same roundings as
            // blending the block and then scaling it.
            const float level = m_fPushedLevel;
            // The glide takes exactly one block: from 0 to 1 over 4 frames the step is 0.25, and
            // the frames use 0.25, 0.5, 0.75 and 1. The division is reached only with at least one
            // frame.
            const float step = (m_fTargetMix - m_fCurrentMix) / static_cast<float>(frames);
            float mix = m_fCurrentMix;
            float* left = output[0];
            float* right = output[1];
            const float* inLeft = input[0];
            const float* inRight = input[1];
            if (step == 0.0f && mix != 0.0f) {
                // A settled mix: adding the zero step leaves a non-zero mix
                // as it is, so the frames do not wait on one another.
                const float dry = 1.0f - mix;
                for (unsigned int k = 0; k < frames; ++k) {
                    left[k] = (dry * inLeft[k] + mix * left[k]) * level;
                    right[k] = (dry * inRight[k] + mix * right[k]) * level;
                }
            } else {
                for (unsigned int k = 0; k < frames; ++k) {
                    mix += step;
                    const float dry = 1.0f - mix;
                    left[k] = (dry * inLeft[k] + mix * left[k]) * level;
                    right[k] = (dry * inRight[k] + mix * right[k]) * level;
                }
            }
            // Stores the mix actually reached, so the next block continues without a jump even if
            // rounding left it slightly off the target.
            m_fCurrentMix = mix;
        }
    } else if (frames > 0) {
        // An active slot with no wet signal still applies its level, while an inactive or empty
        // one copies the input unchanged.
        if (on) {
            // The input scaled by the level as it is copied.
            const float level = m_fPushedLevel;
            for (int c = 0; c < 2; ++c) {
                const float* in = input[c];
                float* out = output[c];
                for (unsigned int k = 0; k < frames; ++k)
                    out[k] = in[k] * level;
            }
        } else {
            std::memcpy(output[0], input[0], bytes);
            std::memcpy(output[1], input[1], bytes);
        }
    }
}

// --- Documents ---------------------------------------------------------------

void Effect::SerializeAsXML(VXMLFile& file)
{
    V_GUARD_BEGIN
    char key[64];
    if (file.IsSaving()) {
        file.WriteAttribute("EffectVersion", 2.0f);
        file.WriteAttribute("IsActive", m_bActive);
        file.WriteAttribute("Level", m_fLevel);
        file.WriteObject("PresetName", m_presetName);
        const VString typeName = LongName(m_type);
        // An empty slot writes no type, and on loading the missing name leads back to e_noEffect.
        if (m_type != e_noEffect && !typeName.IsEmpty())
            file.WriteAttribute("EffectType", typeName);
        for (int s = 0; s < kValues; ++s) {
            std::snprintf(key, sizeof key, "Mix%d", s);
            file.WriteAttribute(key, m_fMix[s]);
        }
        for (int i = 0; i < kParams; ++i) {
            std::snprintf(key, sizeof key, "Parameter%d", i);
            file.WriteAttribute(key, m_fParameters[i][0]);
            for (int s = 1; s < kValues; ++s) {
                // Insignificant depths are left out; on loading, a missing depth becomes 0. The
                // base value is written in all cases.
                if (!IsSignificant(m_fParameters[i][s]))
                    continue;
                std::snprintf(key, sizeof key, "Parameter%d_%s", i, ModulationSources::ModulationParameterToString(s));
                file.WriteAttribute(key, m_fParameters[i][s]);
            }
        }
        return;
    }
    if (!file.IsLoading())
        return;

    bool active = m_bActive;
    if (file.ReadAttribute("IsActive", active))
        m_bActive = active;
    // The read goes into a local copy so that the stored level receives only a checked value: 20
    // is held to 16, and NaN keeps the present level.
    float level = m_fLevel;
    if (file.ReadAttribute("Level", level))
        m_fLevel = Sanitized(level, 0.0f, kMaxLevel, m_fLevel);
    file.ReadObject("PresetName", m_presetName);
    m_fPushedLevel = m_fLevel;
    PushActiveStatus(m_bActive);
    m_fTargetMix = m_fMix[0];

    VString typeName;
    file.ReadAttribute("EffectType", typeName);
    // Passing false keeps the default preset from being loaded over a document that brings its own
    // values.
    SetEffectType(GetEffectTypeForType(typeName), m_songInfo, false);

    for (int s = 0; s < kValues; ++s) {
        std::snprintf(key, sizeof key, "Mix%d", s);
        // The value to use when the attribute is absent: fully wet for the base mix and no
        // modulation for the rest.
        float value = s == 0 ? 1.0f : 0.0f;
        file.ReadAttribute(key, value);
        // A base mix is a proportion from 0 to 1, while a depth may also pull downwards, so it
        // ranges from -1 to 1. The parameters follow the same rule.
        m_fMix[s] = s == 0 ? Sanitized(value, 0.0f, 1.0f, 1.0f) : Sanitized(value, -1.0f, 1.0f, 0.0f);
    }
    m_fTargetMix = m_fMix[0];

    for (int i = 0; i < kParams; ++i) {
        for (int s = 0; s < kValues; ++s) {
            if (s == 0)
                std::snprintf(key, sizeof key, "Parameter%d", i);
            else
                std::snprintf(key, sizeof key, "Parameter%d_%s", i, ModulationSources::ModulationParameterToString(s));
            float value = 0.0f;
            file.ReadAttribute(key, value);
            m_fParameters[i][s] = s == 0 ? Sanitized(value, 0.0f, 1.0f, 0.0f) : Sanitized(value, -1.0f, 1.0f, 0.0f);
        }
    }
    // SetEffectType pushed the values held before reading, so the loaded ones have to be sent as
    // well.
    for (unsigned int i = 0; i < static_cast<unsigned int>(kParams); ++i)
        PushParameterValue(m_fParameters[i][0], i);
    UpdateModulationFlags();
    V_GUARD_END("Effect::SerializeAsXML")
}

// Tries the user's preset first and the system's second, and stops at the first that loads. A user
// file that fails is logged and the system file still gets its turn; if neither works, the slot
// stays as it was.
void Effect::LoadDefaultPreset()
{
    V_GUARD_BEGIN
    if (m_type == e_noEffect)
        return;
    const VString folderName = LongName(m_type);
    struct Place
    {
        VString m_folder;
        const char* m_failure;
    };
    const Place places[2] = {{Paths::GetUserEffectsPath(), "%s, Failed to load preset on user path %s\n"},
                             {Paths::GetSystemEffectsPath(), "%s, Failed to load preset on system path %s\n"}};
    for (const Place& place : places) {
        // The result is the base folder, then the type's long name, then the default preset name
        // with the preset extension.
        VString path(place.m_folder);
        path.AppendPathComponent(folderName);
        path.AppendPathComponent(kEffectDefaultPresetName);
        path.AddPathExtension(ProductDefines::kFileExtensionFXPreset);
        if (!VFileManager::FileExistsAtPath(path))
            continue;
        // Read into a slot of its own first: a file that does not load, or
        // that holds another type, must leave this slot as it was.
        VObjectRef<Effect> loaded(Effect::New(), true);
        loaded->m_songInfo = m_songInfo;
        // Must pass false: with true, the temporary slot would load the default preset itself,
        // creating another temporary slot and so on without end.
        loaded->SetEffectType(m_type, m_songInfo, false);
        // Gives the temporary slot this slot's active state, level and preset name, which then
        // stand in for any of these the file omits.
        loaded->CopyValuesFrom(*this);
        if (loaded->LoadFromFile(path) && loaded->m_type == m_type) {
            CopyEffectSetup(*loaded);
            // CopyEffectSetup changed only stored values, so level, active state, target mix and
            // parameters are now pushed to make the preset audible.
            m_fPushedLevel = m_fLevel;
            PushActiveStatus(m_bActive);
            m_fTargetMix = m_fMix[0];
            PushAllParameterValues();
            return;
        }
        VLog::Trace(place.m_failure, "Effect::LoadDefaultPreset", path.Buffer());
    }
    V_GUARD_END("Effect::LoadDefaultPreset")
}

// --- Preset references and lists ---------------------------------------------

namespace {

VString EffectTypeFolder(const VString& base, const VString& typeFolder)
{
    VString folder(base);
    folder.AppendPathComponent(typeFolder);
    return folder;
}

} // namespace

// Turns a stored preset reference into a path, with the type's user and system folders as the two
// candidates. DoShortenFXPath works with the same pair in the other direction.
bool Effect::DoExpandFXPath(const VString& reference, const VString& typeFolder, VString& path)
{
    V_GUARD_BEGIN
    return EffectPresetFiles::Expand(reference, EffectTypeFolder(Paths::GetUserEffectsPath(), typeFolder),
                       EffectTypeFolder(Paths::GetSystemEffectsPath(), typeFolder),
                       ProductDefines::kFileExtensionFXPreset, path);
    V_GUARD_END("Effect::DoExpandFXPath")
}

bool Effect::DoShortenFXPath(const VString& path, const VString& typeFolder, VString& reference)
{
    V_GUARD_BEGIN
    return EffectPresetFiles::Shorten(path, EffectTypeFolder(Paths::GetUserEffectsPath(), typeFolder),
                        EffectTypeFolder(Paths::GetSystemEffectsPath(), typeFolder), reference);
    V_GUARD_END("Effect::DoShortenFXPath")
}

// Creates the lists that are missing and refills the others in place. The empty type gets a list
// as well, which stays empty, so all entries are non-null afterwards.
void Effect::ScanForAllPresets()
{
    V_GUARD_BEGIN
    for (VObjectArrayTmpl<VString>*& list : ms_effectPaths)
        if (list == nullptr)
            list = VObjectArrayTmpl<VString>::NewTyped();
    for (uint32_t type = 0; type <= kLastEffectType; ++type)
        ScanForPresetsForEffectType(*ms_effectPaths[type], static_cast<EEffectType>(type));
    V_GUARD_END("Effect::ScanForAllPresets")
}

// Refreshes one type's list, for instance after a preset was added. It creates the list if needed,
// so it also works before the full scan.
void Effect::RescanPresetsForEffectType(EEffectType type)
{
    V_GUARD_BEGIN
    if (!IsValidType(type))
        return;
    if (ms_effectPaths[type] == nullptr)
        ms_effectPaths[type] = VObjectArrayTmpl<VString>::NewTyped();
    ScanForPresetsForEffectType(*ms_effectPaths[type], type);
    V_GUARD_END("Effect::RescanPresetsForEffectType")
}

// Empties the list before any check, so no old entries survive a rescan. The user folder is
// scanned before the system folder.
void Effect::ScanForPresetsForEffectType(VObjectArrayTmpl<VString>& list, EEffectType type)
{
    V_GUARD_BEGIN
    list.RemoveAllObjects();
    if (type == e_noEffect || !IsValidType(type))
        return;
    const VString typeFolder = LongName(type);
    ScanFolderForPresetsForEffectType(EffectTypeFolder(Paths::GetUserEffectsPath(), typeFolder), list, type);
    ScanFolderForPresetsForEffectType(EffectTypeFolder(Paths::GetSystemEffectsPath(), typeFolder), list, type);
    V_GUARD_END("Effect::ScanForPresetsForEffectType")
}


void Effect::ScanFolderForPresetsForEffectType(const VString& folder, VObjectArrayTmpl<VString>& list,
                                               EEffectType /*type*/)
{
    V_GUARD_BEGIN
    EffectPresetFiles::ScanFolder(folder, list, ProductDefines::kFileExtensionFXPreset, true);
    V_GUARD_END("Effect::ScanFolderForPresetsForEffectType")
}

// Fills the caller's array with the presets known for this slot's type. It reads the list from the
// last scan and not the disk, so newer files appear only after a rescan.
void Effect::FindPresets(VObjectArrayTmpl<VString>& array) const
{
    V_GUARD_BEGIN
    array.RemoveAllObjects();
    if (m_type == e_noEffect || !IsValidType(m_type) || ms_effectPaths[m_type] == nullptr)
        return;
    const VObjectArrayTmpl<VString>& list = *ms_effectPaths[m_type];
    for (int i = 0; i < list.Count(); ++i) {
        // New strings are made so that the caller's entries do not depend on the shared list,
        // which a rescan empties.
        VString* entry = VString::NewString(list[i]->Buffer());
        array.AddObject(entry);
        // Gives up the reference from NewString, leaving the array to hold the string.
        entry->Release();
    }
    V_GUARD_END("Effect::FindPresets")
}
