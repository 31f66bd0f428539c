/*
 * Holds the state of one drum engine: a table of parameters by modulation sources, an effect
 * chain, macro controls, mix and output settings, and the patterns with their tempo and swing.
 * Column 0 of the table is a parameter's base value and the other columns are modulation depths.
 * From the depths the code derives flags, source masks and a revision number that tell readers
 * what is modulated and when something changed, so code that writes cells directly must rebuild
 * them afterwards. Initialize has to run before the engine is used, since it sets the index, the
 * patterns' owner and the effect delegate. Copying and the document form split the state into a
 * sound half and a pattern half.
 */
#include "model/Engine.h"

#include "model/AudioThreadLog.h"

#include "model/ModelDocumentSupport.h"

#include "core/FileTypes.h"

#include "effects/Convertor.h"
#include "effects/Effect.h"
#include "effects/EffectChain.h"

#include "VFoundation/VLog.h"
#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

V_DEFINE_CLASS(Engine, SelfSerializableObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(Engine)

namespace {

// One row of the parameter table. The key goes into documents and the display name is for the
// user, so only the latter can be reworded without losing stored values.
struct SParameterInfo
{
    const char* key;
    const char* displayName;
    // Also the value a load gives a parameter whose key is absent. Saving leaves out values equal
    // to it, so changing a default changes how existing documents sound.
    float defaultValue;
};

constexpr float kGainBase = Convertor::kConvertorGainBase;

// Indexed by EEngineParameters: rows must stay in the order of that enum. There are 55 of them,
// and RecomputeModulationFlag gives each one a bit in a 64-bit mask, so the table cannot grow
// beyond 64 rows without widening the mask.
const SParameterInfo kParameters[Engine::kNumberOfEngineParameters] = {
    {"Pitch", "Pitch", 0.5f},
    {"Fine", "Fine tune", 0.5f},
    {"Peak", "Harmonic peak", 0.0f},
    {"RollOff", "Harmonic roll-off", 1.0f},
    {"Stretch", "Harmonic stretch", 1.0f},
    {"Asymmetry", "Oscillator shape", 0.5f},
    {"Tilt", "Harmonic decay", 0.0f},
    {"LFOFM", "LFO1-frequency mod", 0.0f},
    {"PWM", "PWM", 0.5f},
    {"Sync", "Oscillator sync", 0.0f},
    {"HarmonicMode", "Harmonic mode", 0.0f},
    {"OscLevel", "Oscillator level", kGainBase},
    {"SubOscLevel", "Sub-oscillator level", 0.0f},
    {"SubOscOctave", "Sub-oscillator octave", 0.0f},
    {"NoiseLevel", "Noise level", 0.0f},
    {"NoiseColour", "Noise tone", 0.5f},
    {"NoisePeak", "Noise width", 0.2f},
    {"NoiseWidth", "Noise stereo width", 1.0f},
    {"PFBypass", "Pre filter bypass", 1.0f},
    {"PFDrive", "Pre filter drive", 0.0f},
    {"PFDriveMode", "Pre filter distortion mode", 0.3f},
    {"FilterBypass", "Filter bypass", 1.0f},
    {"FilterDrive", "Filter gain", 0.6f},
    {"FilterCutoff", "Cutoff", 0.75f},
    {"FilterRes", "Resonance", 0.0f},
    {"FilterMode", "Filter mode", 0.0f},
    {"FilterType", "Filter type", 0.0f},
    {"OutputBypass", "Output distortion bypass", 1.0f},
    {"OutputDrive", "Output drive", 0.0f},
    {"OutputDriveMode", "Output distortion mode", 0.3f},
    {"OutputLevel", "Output level", kGainBase},
    {"OutputPan", "Output pan", 0.5f},
    {"AmpEnvAttack", "Amp env attack", 0.0f},
    {"AmpEnvHold", "Amp env hold", 0.0f},
    {"AmpEnvDecay", "Amp env decay", 0.5f},
    {"AmpEnvCurve", "Amp env curve", 0.1f},
    {"FastEnvAttack", "Fast env attack", 0.0f},
    {"FastEnvHold", "Fast env hold", 0.0f},
    {"FastEnvDecay", "Fast env decay", 0.5f},
    {"FastEnvCurve", "Fast env curve", 0.1f},
    {"SlowEnvAttack", "Slow env attack", 0.0f},
    {"SlowEnvHold", "Slow env hold", 0.0f},
    {"SlowEnvDecay", "Slow env decay", 0.5f},
    {"SlowEnvCurve", "Slow env curve", 0.1f},
    {"LFO1Rate", "LFO1 rate", 0.5f},
    {"LFO1Shape", "LFO1 shape", 0.5f},
    {"LFO1Phase", "LFO1 phase", 0.5f},
    {"LFO1Sync", "LFO1 sync", 1.0f},
    {"LFO2Rate", "LFO2 rate", 0.5f},
    {"LFO2Shape", "LFO2 shape", 0.5f},
    {"LFO2Phase", "LFO2 phase", 0.5f},
    {"LFO2Sync", "LFO2 sync", 1.0f},
    {"SandHRate", "S+H rate", 0.5f},
    {"SandHSlew", "S+H slew", 0.5f},
    {"SandHSync", "S+H sync", 1.0f},
};

const char* const kUnknownParameter = "Unknown";

struct SSourceInfo
{
    const char* key;
    const char* displayName;
};

// Indexed by EModulationSources. Row 0 stands for the base value itself, and the 20 rows after it
// are the sources whose depths can modulate a parameter. Each key forms the second half of a
// cell's document key.
const SSourceInfo kSources[Engine::kNumberOfModulationCells] = {
    {"Actual", "Source"},
    {"FastEnv", "Fast envelope"},
    {"SlowEnv", "Slow envelope"},
    {"Velocity", "Velocity"},
    {"Random", "Random"},
    {"VLFO1", "Voice LFO1"},
    {"VLFO2", "Voice LFO2"},
    {"AxVel", "Amp envelope x Velocity"},
    {"FxVel", "Fast envelope x Velocity"},
    {"Ramp", "Ramp"},
    {"SandH", "Sample and Hold"},
    {"C1", "Control 1"},
    {"C2", "Control 2"},
    {"C3", "Control 3"},
    {"C4", "Control 4"},
    {"GLFO1", "Global LFO1"},
    {"GLFO2", "Global LFO2"},
    {"Graph1", "Graph1"},
    {"Graph2", "Graph2"},
    {"Graph3", "Graph3"},
    {"Graph4", "Graph4"},
};

const char* const kUnknownSource = "Actual";

const char* const kDefaultEngineNames[Defines::kNumberOfEngines] = {"Kick", "Snare", "Hihat CL", "Hihat OP",
                                                                     "Cym",  "Tom",   "Synth",    "FX"};

const char* const kDefaultControlNames[Engine::kNumberOfControls] = {"C1", "C2", "FxC", "SxC"};
constexpr float kDefaultControlValue = 0.5f;

constexpr float kEngineDocumentVersion = 2.0f;
constexpr float kSynthPartsVersion = 2.1f;
constexpr float kPatternPartsVersion = 2.0f;

constexpr float kDefaultTransformerCount = 0.0f;
constexpr float kDefaultTransformerRate = 0.5f;

// 127 steps give 128 positions from 0 to 1, ends included.
constexpr float kPitchSteps = 127.0f;

const char* ParameterKey(int parameter)
{
    return parameter >= 0 && parameter < Engine::kNumberOfEngineParameters ? kParameters[parameter].key
                                                                           : kUnknownParameter;
}

const char* SourceKey(int source)
{
    return source >= 0 && source < Engine::kNumberOfModulationCells ? kSources[source].key : kUnknownSource;
}

bool IsParameter(int parameter)
{
    return parameter >= 0 && parameter < Engine::kNumberOfEngineParameters;
}

bool IsCell(int source)
{
    return source >= 0 && source < Engine::kNumberOfModulationCells;
}

// Leaves out column 0, so that code clearing depths can never wipe a parameter's base value.
bool IsDepth(int source)
{
    return source >= 1 && source < Engine::kNumberOfModulationCells;
}

// Judged by magnitude, because a negative depth modulates as much as a positive one. Depths below
// the threshold count as none and are not saved.
bool IsModulatingDepth(float depth)
{
    return std::fabs(depth) >= Engine::kModulationThreshold;
}

// round(value x 127) / 127, halves away from zero.
float RoundPitch(float value)
{
    // For example 0.25 x 127 is 31.75, which rounds to 32 and gives 32 / 127, about 0.252.
    return std::round(value * kPitchSteps) / kPitchSteps;
}

// Scale and offset that map a source value onto its contribution.
void PolarScaling(bool unipolar, VFoundation::VRelaxed<float>& scale, VFoundation::VRelaxed<float>& offset)
{
    scale = unipolar ? 1.0f : 2.0f;
    offset = unipolar ? 0.0f : 1.0f;
}

// "first_second" into key, cut to its size as snprintf would: an engine's
// document names its modulation cells this way hundreds of times.
template <size_t size>
void JoinKey(char (&key)[size], const char* first, const char* second)
{
    // One place is kept for the terminator at each step. FilterCutoff and FastEnv give
    // FilterCutoff_FastEnv; in a buffer of 8, Filter and Res would be cut to Filter_ with the
    // terminator in the last place.
    const size_t firstLength = std::min(std::strlen(first), size - 1);
    std::memcpy(key, first, firstLength);
    size_t length = firstLength;
    if (length < size - 1)
        key[length++] = '_';
    const size_t secondLength = std::min(std::strlen(second), size - 1 - length);
    std::memcpy(key + length, second, secondLength);
    key[length + secondLength] = '\0';
}

} // namespace

// A null class stands for Engine's own class. Only the parameter table, the macro controls and
// what is derived from them are set here; the rest waits for Initialize.
Engine::Engine(VClass* pClass) : SelfSerializableObject(pClass != nullptr ? pClass : TheClass())
{
    DefaultAllParameters();
    RecomputeModulationFlags();
}

Engine::~Engine() = default;

// ---------------------------------------------------------------------------
// Set-up, reset and hand-over

void Engine::Initialize(unsigned index, IEffectAllocationDelegate* delegate)
{
    // The order matters: the index must be stored before ResetState, which picks the default name
    // by it, and the patterns get their owner and number before ResetState goes through them.
    V_GUARD_BEGIN
    m_liEngineIndex = static_cast<int32_t>(index);
    m_effectChain.SetAllocationDelegate(delegate);
    m_effectChain.SetIdentity(static_cast<int>(index), -10, -10);
    m_engineState.Initialize();
    for (int i = 0; i < kNumberOfPatterns; ++i)
        m_patterns[i].Initialize(this, static_cast<unsigned>(i));
    // Matters for an index outside the name table, where this falls back to the first name and
    // ResetState leaves the name alone. For a valid index ResetState sets the same name again.
    m_name = GetDefaultNameOfEngine(static_cast<int>(index));
    ResetState(true);
    // ResetState clears only the swing depth, not the template, so the template is loaded here
    // once and outlives later resets.
    LoadDefaultSwingTemplate();
    V_GUARD_END("Engine::Initialize")
}

// Returns everything but the engine's identity to its defaults: the index, the effect delegate and
// the loaded swing template stay. The flag is only passed on to the effect chain and the patterns.
void Engine::ResetState(bool flag)
{
    V_GUARD_BEGIN
    m_dSwingTemplateDepth = 0.0;
    m_uiTempoNumerator = 1;
    m_uiTempoDenominator = 1;
    m_liChokeGroup = 0;
    m_liLinkGroup = 0;
    m_bCutsSelf = true;
    m_fTransformerCount = kDefaultTransformerCount;
    m_fTransformerRate = kDefaultTransformerRate;

    m_effectChain.ResetState(flag);
    m_engineState.Initialize();
    ResetMixState();
    ResetOutputState();

    DefaultAllParameters();
    RecomputeModulationFlags();
    m_effectChain.UpdateEffectModulationFlags();

    for (StepPattern& pattern : m_patterns) {
        // Unlocked first, so the reset never meets a locked pattern.
        pattern.SetLockState(false);
        pattern.ResetState(flag);
    }

    m_bRetriggersLFO[0] = false;
    m_bRetriggersLFO[1] = false;
    if (m_liEngineIndex >= 0 && m_liEngineIndex < Defines::kNumberOfEngines)
        m_name = kDefaultEngineNames[m_liEngineIndex];
    V_GUARD_END("Engine::ResetState")
}

void Engine::CopyKitPartsFrom(const Engine&, bool) {}

// Copies the sound half: mix, outputs, groups, name, macro controls, polarity and the parameter
// table. Patterns, tempo ratio, swing and engine state stay as they are; CopyPatternPartsFrom
// covers those. Without withEffects the engine keeps its own effect chain. Copying an engine onto
// itself does nothing.
void Engine::CopyAudioPartsFrom(const Engine& other, bool flag, bool withEffects)
{
    V_GUARD_BEGIN
    if (&other == this)
        return;
    CopyMixFrom(other);
    CopyOutputsFrom(other);
    if (withEffects)
        m_effectChain.CopyFrom(other.m_effectChain, flag);
    m_liChokeGroup = other.m_liChokeGroup;
    m_liLinkGroup = other.m_liLinkGroup;
    m_bCutsSelf = other.m_bCutsSelf;
    m_fTransformerCount = other.m_fTransformerCount;
    m_fTransformerRate = other.m_fTransformerRate;
    m_name = other.m_name;
    m_bRetriggersLFO[0] = other.m_bRetriggersLFO[0];
    m_bRetriggersLFO[1] = other.m_bRetriggersLFO[1];
    // The polarity flags and the scales and offsets derived from them are copied together; copying
    // only one of the three would leave them contradicting each other.
    std::copy(std::begin(other.m_unipolar), std::end(other.m_unipolar), m_unipolar);
    std::copy(std::begin(other.m_sourceScale), std::end(other.m_sourceScale), m_sourceScale);
    std::copy(std::begin(other.m_sourceOffset), std::end(other.m_sourceOffset), m_sourceOffset);
    for (int c = 0; c < kNumberOfControls; ++c) {
        m_controlNames[c] = other.m_controlNames[c];
        m_controlValues[c] = other.m_controlValues[c];
    }
    for (int p = 0; p < kNumberOfEngineParameters; ++p)
        std::copy(std::begin(other.m_parameters[p]), std::end(other.m_parameters[p]), m_parameters[p]);
    // The flags and source masks are not copied but derived again from the copied depths, which
    // also gives the engine a new revision.
    RecomputeModulationFlags();
    m_effectChain.UpdateEffectModulationFlags();
    V_GUARD_END("Engine::CopyAudioPartsFrom")
}

// The counterpart of CopyAudioPartsFrom: between them the two cover what CopyFrom copies. A new
// member belongs in one of them, and in SwapWith too.
void Engine::CopyPatternPartsFrom(const Engine& other, bool flag)
{
    V_GUARD_BEGIN
    if (&other == this)
        return;
    for (int i = 0; i < kNumberOfPatterns; ++i)
        m_patterns[i].CopyFrom(other.m_patterns[i], flag);
    m_engineState.CopyFrom(other.m_engineState);
    m_uiTempoNumerator = other.m_uiTempoNumerator;
    m_uiTempoDenominator = other.m_uiTempoDenominator;
    m_dSwingTemplateDepth = other.m_dSwingTemplateDepth;
    m_swingTemplate = other.m_swingTemplate;
    V_GUARD_END("Engine::CopyPatternPartsFrom")
}

void Engine::CopyFrom(const Engine& other, bool flag)
{
    V_GUARD_BEGIN
    CopyPatternPartsFrom(other, flag);
    CopyAudioPartsFrom(other, flag, true);
    V_GUARD_END("Engine::CopyFrom")
}

// Exchanges both halves member by member. The engine index is left out, so each engine keeps its
// place in the instrument while the contents change hands. The exchange as a whole is not one
// atomic step.
void Engine::SwapWith(Engine& other, bool flag)
{
    V_GUARD_BEGIN
    if (&other == this)
        return;
    SwapMixWith(other);
    SwapOutputsWith(other);
    for (int p = 0; p < kNumberOfEngineParameters; ++p)
        for (int s = 0; s < kNumberOfModulationCells; ++s)
            SwapVariables(m_parameters[p][s], other.m_parameters[p][s]);
    SwapVariables(m_bRetriggersLFO[0], other.m_bRetriggersLFO[0]);
    SwapVariables(m_bRetriggersLFO[1], other.m_bRetriggersLFO[1]);
    for (int c = 0; c < kNumberOfControls; ++c) {
        SwapVariables(m_controlNames[c], other.m_controlNames[c]);
        SwapVariables(m_controlValues[c], other.m_controlValues[c]);
    }
    for (int s = 0; s < kNumberOfModulationCells; ++s) {
        SwapVariables(m_unipolar[s], other.m_unipolar[s]);
        SwapVariables(m_sourceScale[s], other.m_sourceScale[s]);
        SwapVariables(m_sourceOffset[s], other.m_sourceOffset[s]);
    }
    m_effectChain.SwapWith(other.m_effectChain, flag);
    m_engineState.SwapWith(other.m_engineState);
    SwapVariables(m_liChokeGroup, other.m_liChokeGroup);
    SwapVariables(m_liLinkGroup, other.m_liLinkGroup);
    SwapVariables(m_bCutsSelf, other.m_bCutsSelf);
    SwapVariables(m_uiTempoNumerator, other.m_uiTempoNumerator);
    SwapVariables(m_uiTempoDenominator, other.m_uiTempoDenominator);
    SwapVariables(m_dSwingTemplateDepth, other.m_dSwingTemplateDepth);
    SwapVariables(m_swingTemplate, other.m_swingTemplate);
    SwapVariables(m_fTransformerCount, other.m_fTransformerCount);
    SwapVariables(m_fTransformerRate, other.m_fTransformerRate);
    SwapVariables(m_name, other.m_name);
    for (int i = 0; i < kNumberOfPatterns; ++i)
        m_patterns[i].SwapWith(other.m_patterns[i], flag);
    // The other engine is discarded after a hand-over.
    RecomputeModulationFlags();
    // The other engine's cells have changed as well, so it needs a new number even though its
    // flags are not rebuilt.
    other.NewParameterRevision();
    m_effectChain.UpdateEffectModulationFlags();
    V_GUARD_END("Engine::SwapWith")
}

// ---------------------------------------------------------------------------
// Parameters and modulation

void Engine::DefaultAllParameters()
{
    // With every depth at zero no parameter can be modulated, so the flags and masks are cleared
    // directly instead of being worked out row by row.
    for (int p = 0; p < kNumberOfEngineParameters; ++p) {
        m_parameters[p][0] = kParameters[p].defaultValue;
        for (int s = 1; s < kNumberOfModulationCells; ++s)
            m_parameters[p][s] = 0.0f;
        m_modulated[p] = false;
        m_uiParameterSources[p] = 0;
    }
    m_uiSourcesRead = 0;
    m_ulModulatedParameters.store(0, std::memory_order_relaxed);
    NewParameterRevision();
    for (int c = 0; c < kNumberOfControls; ++c) {
        m_controlValues[c] = kDefaultControlValue;
        m_controlNames[c] = kDefaultControlNames[c];
    }
    // Every source starts out unipolar. The scale and offset are set with the flag, because
    // readers fetch them as separate arrays.
    for (int s = 0; s < kNumberOfModulationCells; ++s) {
        m_unipolar[s] = true;
        PolarScaling(true, m_sourceScale[s], m_sourceOffset[s]);
    }
    // The control values and polarity above changed after the first new number, so another one is
    // needed here.
    NewParameterRevision();
}

float Engine::GetParameterDefaultValue(EEngineParameters parameter)
{
    return IsParameter(parameter) ? kParameters[parameter].defaultValue : 0.0f;
}

// An unknown parameter or source reads as 0, which for a depth means no modulation.
float Engine::GetEngineParameter(EEngineParameters parameter, Defines::EModulationSources source) const
{
    if (!IsParameter(parameter) || !IsCell(source))
        return 0.0f;
    return m_parameters[parameter][source];
}

void Engine::SetEngineParameter(EEngineParameters parameter, Defines::EModulationSources source, float value)
{
    // A value that is not finite would reach every voice of the engine.
    if (!IsParameter(parameter) || !IsCell(source) || !std::isfinite(value))
        return;
    // Only the base pitch snaps to the 127 steps; depths applied to the pitch keep their exact
    // value.
    if (parameter == e_pitch && source == ModulationSources::e_actual)
        value = RoundPitch(value);
    m_parameters[parameter][source] = value;
    // Must follow the store, since it reads the row back to decide whether the parameter is
    // modulated.
    RecomputeModulationFlag(parameter);
}

void Engine::GetAllActualParameters(float* out) const
{
    if (out == nullptr)
        return;
    for (int p = 0; p < kNumberOfEngineParameters; ++p)
        out[p] = m_parameters[p][0];
}

// Copies the whole row, the base value first and then the depths, so out needs room for
// kNumberOfModulationCells floats.
void Engine::GetAllModulatableParameters(float* out, EEngineParameters parameter) const
{
    if (out == nullptr || !IsParameter(parameter))
        return;
    VFoundation::LoadRelaxed(out, m_parameters[parameter], kNumberOfModulationCells);
}

void Engine::SetModulationSourcePolarState(Defines::EModulationSources source, bool unipolar)
{
    if (!IsCell(source))
        return;
    // Flag, scale and offset have to change together, and the new revision comes last so that a
    // reader noticing it finds all three in place.
    m_unipolar[source] = unipolar;
    PolarScaling(unipolar, m_sourceScale[source], m_sourceOffset[source]);
    NewParameterRevision();
}

bool Engine::IsModulationSourceUniPolar(Defines::EModulationSources source) const
{
    return IsCell(source) ? m_unipolar[source].load() : true;
}

// Each of the three arrays is optional: a null pointer skips it. Those given need room for
// kNumberOfModulationCells entries.
void Engine::GetAllModulationSourceUniPolarStates(bool* unipolar, float* scale, float* offset) const
{
    if (unipolar != nullptr)
        VFoundation::LoadRelaxed(unipolar, m_unipolar, kNumberOfModulationCells);
    if (scale != nullptr)
        VFoundation::LoadRelaxed(scale, m_sourceScale, kNumberOfModulationCells);
    if (offset != nullptr)
        VFoundation::LoadRelaxed(offset, m_sourceOffset, kNumberOfModulationCells);
}

// A control counts as used when a parameter of the engine follows it with a depth at or above the
// threshold. Only if none does is the effect chain asked.
bool Engine::IsSourceControlUsed(unsigned control) const
{
    if (control >= static_cast<unsigned>(kNumberOfControls))
        return false;
    // The macro controls are neighbouring columns of the table, so control 2 is the column two
    // after the first one.
    const int source = ModulationSources::kFirstMacroControl + static_cast<int>(control);
    for (int p = 0; p < kNumberOfEngineParameters; ++p)
        if (IsModulatingDepth(m_parameters[p][source]))
            return true;
    return m_effectChain.IsSourceControlUsed(control);
}

void Engine::RemoveModulationFromParameter(int parameter, int source)
{
    if (!IsParameter(parameter))
        return;
    // -1 clears all the depths of the parameter. Source 0 falls through to the return below, which
    // protects the base value.
    if (source == -1) {
        for (int s = 1; s < kNumberOfModulationCells; ++s)
            m_parameters[parameter][s] = 0.0f;
    } else if (IsDepth(source)) {
        m_parameters[parameter][source] = 0.0f;
    } else {
        return;
    }
    RecomputeModulationFlag(parameter);
}

void Engine::RemoveModulationDestinations(int source)
{
    V_GUARD_BEGIN
    if (source != -1 && !IsDepth(source))
        return;
    // Both ends are inclusive: -1 gives columns 1 to 20, while source 5 gives 5 to 5. Column 0 is
    // never in the range.
    const int first = source == -1 ? 1 : source;
    const int last = source == -1 ? kNumberOfModulationCells - 1 : source;
    for (int p = 0; p < kNumberOfEngineParameters; ++p)
        for (int s = first; s <= last; ++s)
            m_parameters[p][s] = 0.0f;
    // The effects keep depths of their own, for each parameter and for the mix, and these have to
    // be cleared as well. Slots without an effect are skipped.
    for (unsigned e = 0; e < static_cast<unsigned>(EffectChain::kNumberOfEffects); ++e) {
        Effect* effect = m_effectChain.GetEffect(e);
        if (effect == nullptr)
            continue;
        for (int s = first; s <= last; ++s) {
            const auto cell = static_cast<Defines::EModulationSources>(s);
            for (unsigned p = 0; p < static_cast<unsigned>(Effect::kNumberOfParameters); ++p)
                effect->SetParameter(0.0f, p, cell);
            effect->SetMix(0.0f, cell);
        }
    }
    NewParameterRevision();
    V_GUARD_END("Engine::RemoveModulationDestinations")
}

// Rebuilds what is derived from one parameter's depths: its flag, its bit in the 64-bit mask, its
// source mask and the union over all parameters. The index is not checked here, so callers must
// pass a valid one.
void Engine::RecomputeModulationFlag(int parameter)
{
    bool modulated = false;
    // Starts at 1, because the base value is not a depth, and stops at the first depth that
    // reaches the threshold.
    for (int s = 1; s < kNumberOfModulationCells && !modulated; ++s)
        modulated = IsModulatingDepth(m_parameters[parameter][s]);
    m_modulated[parameter] = modulated;
    const uint64_t bit = uint64_t{1} << parameter;
    if (modulated)
        m_ulModulatedParameters.fetch_or(bit, std::memory_order_relaxed);
    else
        m_ulModulatedParameters.fetch_and(~bit, std::memory_order_relaxed);
    // Bit s stands for source s. Once one depth reaches the threshold, every depth other than zero
    // is listed, the smaller ones too; a parameter with none that large lists no source at all.
    uint32_t sources = 0;
    if (modulated)
        for (int s = 1; s < kNumberOfModulationCells; ++s)
            if (m_parameters[parameter][s] != 0.0f)
                sources |= 1u << s;
    m_uiParameterSources[parameter] = sources;
    // Joined again from all rows, because a source this parameter dropped may still be read by
    // another. With rows 0110 and 0010, clearing the first must leave 0010, which removing its
    // bits from the union would not.
    uint32_t read = 0;
    for (uint32_t row : m_uiParameterSources)
        read |= row;
    m_uiSourcesRead = read;
    NewParameterRevision();
}

void Engine::NewParameterRevision()
{
    // Numbers from one count for all engines, so that an engine made where
    // another was never repeats the revision a voice kept of that one.
    static std::atomic<uint64_t> s_next{1};
    // Release, so that a reader who loads the number with acquire also sees the changes made
    // before it. Callers therefore change the cells first and take the number last. The counter
    // itself only has to hand out distinct numbers, for which relaxed is enough.
    m_ulParameterRevision.store(s_next.fetch_add(1, std::memory_order_relaxed), std::memory_order_release);
}

void Engine::RecomputeModulationFlags()
{
    // Each row takes a revision number of its own. The numbers only have to differ, so the gaps do
    // not matter.
    for (int p = 0; p < kNumberOfEngineParameters; ++p)
        RecomputeModulationFlag(p);
}

// Returns a reference and so needs something to refer to: an index out of range gets the name of
// control 0.
const FixedString& Engine::GetControlName(unsigned control) const
{
    return m_controlNames[control < static_cast<unsigned>(kNumberOfControls) ? control : 0];
}

void Engine::SetControlName(unsigned control, const char* name)
{
    if (control < static_cast<unsigned>(kNumberOfControls))
        m_controlNames[control] = name;
}

void Engine::SetControlValue(unsigned control, float value)
{
    // Values that are not finite are ignored and the control keeps its old value. The range is not
    // limited here.
    if (control < static_cast<unsigned>(kNumberOfControls) && std::isfinite(value))
        m_controlValues[control] = value;
}

void Engine::SetRetriggersLFO(unsigned lfo, bool retriggers)
{
    if (lfo < 2)
        m_bRetriggersLFO[lfo] = retriggers;
}

// ---------------------------------------------------------------------------
// Sequencing

void Engine::SetTempoNumerator(unsigned numerator)
{
    // Accepts 1 to 16. Anything else is ignored rather than clamped, so the last valid ratio
    // stays.
    if (numerator >= 1 && numerator <= Defines::kEngineMaxTempoModifier)
        m_uiTempoNumerator = numerator;
}

void Engine::SetTempoDenominator(unsigned denominator)
{
    if (denominator >= 1 && denominator <= Defines::kEngineMaxTempoModifier)
        m_uiTempoDenominator = denominator;
}

double Engine::GetTempoMultiplierFloat() const
{
    if (m_uiTempoDenominator == 0)
        return 1.0;
    // A numerator of 3 over a denominator of 2 gives 1.5. The casts keep the division from being
    // done in integers, which would give 1.
    return static_cast<double>(m_uiTempoNumerator) / static_cast<double>(m_uiTempoDenominator);
}

void Engine::SetSwingTemplateDepth(double depth)
{
    // NaN fails both comparisons, so it is refused along with values outside 0 to 1.
    if (depth >= 0.0 && depth <= 1.0)
        m_dSwingTemplateDepth = depth;
}

void Engine::LoadDefaultSwingTemplate()
{
    // Searches in two passes: first for a file named Default, whatever its extension, then for the
    // first path that is not empty. With no list or no usable path the present template stays.
    V_GUARD_BEGIN
    const VObjectArrayTmpl<VString>* paths = SwingTemplate::ms_swingTemplatePaths;
    if (paths == nullptr)
        return;
    const int count = paths->Count();
    const VString* chosen = nullptr;
    for (int i = 0; i < count && chosen == nullptr; ++i) {
        const VString* path = paths->ObjectAtIndex(i);
        if (path == nullptr)
            continue;
        VString name = path->GetLastPathComponent();
        name.DeletePathExtension();
        // Compared exactly, including case. A null buffer is replaced by an empty text because
        // strcmp must not be given null.
        if (std::strcmp(name.Buffer() != nullptr ? name.Buffer() : "", "Default") == 0)
            chosen = path;
    }
    for (int i = 0; i < count && chosen == nullptr; ++i) {
        const VString* path = paths->ObjectAtIndex(i);
        if (path != nullptr && !path->IsEmpty())
            chosen = path;
    }
    if (chosen != nullptr)
        m_swingTemplate.CopyFromSharedFile(*chosen);
    V_GUARD_END("Engine::LoadDefaultSwingTemplate")
}

// Null for an index out of range, so callers must check the result. The index is unsigned, so a
// negative number converted to it is refused too.
StepPattern* Engine::GetPattern(unsigned index)
{
    if (index >= static_cast<unsigned>(kNumberOfPatterns)) {
        // Called on the audio thread: the line is written by the editor side.
        AudioThreadLog::Add(AudioThreadLog::e_indexOutOfRange, "Engine::GetPattern", static_cast<int>(index));
        return nullptr;
    }
    return &m_patterns[index];
}

// Same limits as GetPattern, but the log line is written directly, which the audio thread must not
// do.
const StepPattern* Engine::GetPatternUI(unsigned index) const
{
    if (index >= static_cast<unsigned>(kNumberOfPatterns)) {
        VLog::Trace("%s, Failed because index (%d) is outside of range\n", "Engine::GetPatternUI",
                    static_cast<int>(index));
        return nullptr;
    }
    return &m_patterns[index];
}

void Engine::GloballyLockAllPatterns()
{
    // Works as a toggle over the whole set: if even one pattern is unlocked, all become locked;
    // only when all are locked are they all unlocked. With 23 of 24 locked, the call locks the
    // last one.
    bool allLocked = true;
    for (const StepPattern& pattern : m_patterns)
        allLocked = allLocked && pattern.IsObjectLocked();
    for (StepPattern& pattern : m_patterns)
        pattern.SetLockState(!allLocked);
}

void Engine::ClearAllPatterns()
{
    for (StepPattern& pattern : m_patterns)
        pattern.TurnOffAllSteps();
}

void Engine::Panic()
{
    m_effectChain.Panic();
}

void Engine::UpdateSongInfo(VDSP::SongInfo* songInfo)
{
    m_effectChain.UpdateSongInfo(songInfo);
}

// ---------------------------------------------------------------------------
// Document form

void Engine::SerializeAsXML(VXMLFile& file)
{
    V_GUARD_BEGIN
    if (file.IsSaving())
        file.WriteAttribute("EngVer", kEngineDocumentVersion);
    SerializeSynthParts(file);

    // The file's extension decides how much is stored. An engine document holds the synth parts
    // only, a kit document adds mix and output, and any other document holds the patterns as well.
    // Saving and loading take the same path, so both agree on the contents.
    const VString extension = VString(file.GetFilePath()).GetPathExtension();
    const bool drumDocument = FileTypes::DoesFileHaveExtension(extension, Defines::kFileExtensionEngine);
    const bool kitDocument = FileTypes::DoesFileHaveExtension(extension, Defines::kFileExtensionKit);
    if (drumDocument)
        return;
    if (!kitDocument)
        SerializePatternParts(file);
    SerializeMixState(file);
    SerializeOutputState(file);
    if (file.IsLoading()) {
        RecomputeModulationFlags();
        m_effectChain.UpdateEffectModulationFlags();
    }
    V_GUARD_END("Engine::SerializeAsXML")
}

// Handles saving and loading side by side in one pass. The keys and the rules for what may be left
// out must match in both branches, or a stored value would be missed on loading.
void Engine::SerializeSynthParts(VXMLFile& file)
{
    V_GUARD_BEGIN
    const bool saving = file.IsSaving();
    const bool loading = file.IsLoading();
    if (saving)
        file.WriteAttribute("SynVer", kSynthPartsVersion);

    file.SerializeObject("EffectChain", m_effectChain);
    // Only a load changes them: a save of the live engine writes nothing
    // the audio thread reads.
    if (loading)
        m_effectChain.UpdateEffectModulationFlags();

    if (saving) {
        file.WriteAttribute("ChokeGroup", static_cast<int>(m_liChokeGroup));
        file.WriteAttribute("LinkGroup", static_cast<int>(m_liLinkGroup));
        file.WriteAttribute("CutsSelf", m_bCutsSelf);
        file.WriteAttribute("TransformerCount", m_fTransformerCount);
        file.WriteAttribute("TransformerRate", m_fTransformerRate);
    } else if (loading) {
        // Starts from the current group, and the member is written only after a successful read,
        // so a document without the key leaves it unchanged.
        int group = m_liChokeGroup;
        if (ModelDocument::ReadLimited(file, "ChokeGroup", group, INT_MIN, INT_MAX))
            m_liChokeGroup = group;
        group = m_liLinkGroup;
        if (ModelDocument::ReadLimited(file, "LinkGroup", group, INT_MIN, INT_MAX))
            m_liLinkGroup = group;
        file.ReadAttribute("CutsSelf", m_bCutsSelf);
        ModelDocument::ReadFinite(file, "TransformerCount", m_fTransformerCount);
        ModelDocument::ReadFinite(file, "TransformerRate", m_fTransformerRate);
    }

    file.SerializeObject("Name", m_name);

    char key[64];
    for (int c = 0; c < kNumberOfControls; ++c) {
        // For control 0 the keys are C0Name and C0Vaue. Both spellings belong to the document
        // form, so a changed one would no longer find stored values.
        std::snprintf(key, sizeof key, "C%dName", c);
        file.SerializeObject(key, m_controlNames[c]);
        std::snprintf(key, sizeof key, "C%dVaue", c);
        if (saving)
            file.WriteAttribute(key, m_controlValues[c]);
        else if (loading)
            ModelDocument::ReadFinite(file, key, m_controlValues[c]);
    }
    for (int lfo = 0; lfo < 2; ++lfo) {
        std::snprintf(key, sizeof key, "RetriggersLFO%d", lfo);
        file.SerializeAttribute(key, m_bRetriggersLFO[lfo]);
    }

    for (int s = 0; s < kNumberOfModulationCells; ++s) {
        JoinKey(key, "Polar", kSources[s].key);
        if (saving) {
            // Only sources that are not unipolar are written, under keys such as Polar_FastEnv. An
            // absent key therefore has to load as unipolar.
            if (!m_unipolar[s])
                file.WriteAttribute(key, false);
        } else if (loading) {
            bool unipolar = true;
            file.ReadAttribute(key, unipolar);
            // Goes through the setter so that the scale and offset follow the flag.
            SetModulationSourcePolarState(static_cast<Defines::EModulationSources>(s), unipolar);
        }
    }

    for (int p = 0; p < kNumberOfEngineParameters; ++p) {
        for (int s = 0; s < kNumberOfModulationCells; ++s) {
            VFoundation::VRelaxed<float>& cell = m_parameters[p][s];
            if (saving) {
                // Most cells are left out: their key is made only for those written.
                const float value = cell;
                // A base value is left out when it equals its default, a depth when it is below
                // the threshold. A cutoff of 0.75 is not written, while 0.6 appears as
                // FilterCutoff_Actual.
                const bool written = s == 0 ? !ModelDocument::EqualsDefault(value, kParameters[p].defaultValue)
                                            : IsModulatingDepth(value);
                if (written) {
                    JoinKey(key, kParameters[p].key, kSources[s].key);
                    file.WriteAttribute(key, value);
                }
            } else if (loading) {
                JoinKey(key, kParameters[p].key, kSources[s].key);
                // Begins with the value an absent key stands for. Each cell is thus overwritten on
                // loading, and nothing of the previous sound remains where the document is silent.
                float value = s == 0 ? kParameters[p].defaultValue : 0.0f;
                ModelDocument::ReadFinite(file, key, value);
                if (p == e_pitch && s == 0)
                    value = RoundPitch(value);
                // Stored directly, without the setter: that would rebuild the flags for each of
                // the 1155 cells. They are rebuilt once after the loops, and the pitch rounding
                // has to be repeated above for the same reason.
                cell = value;
            }
        }
    }

    if (loading) {
        RecomputeModulationFlags();
        m_effectChain.UpdateEffectModulationFlags();
    }
    V_GUARD_END("Engine::SerializeSynthParts")
}

void Engine::SerializePatternParts(VXMLFile& file)
{
    V_GUARD_BEGIN
    const bool saving = file.IsSaving();
    const bool loading = file.IsLoading();
    if (saving)
        file.WriteAttribute("PattVer", kPatternPartsVersion);
    file.SerializeObject("SwingTemplate", m_swingTemplate);
    file.SerializeObject("EngineState", m_engineState);

    if (saving) {
        file.WriteAttribute("TempoNumerator", static_cast<int>(m_uiTempoNumerator));
        file.WriteAttribute("TempoDenominator", static_cast<int>(m_uiTempoDenominator));
        file.WriteAttribute("SwingTemplateDepth", m_dSwingTemplateDepth);
    } else if (loading) {
        // Documents are outside input: the values go through the setters' limits.
        int tempo = 0;
        // The sign is checked before the cast to unsigned. A missing, zero or negative value, or
        // one above 16, leaves the present numerator as it is.
        if (ModelDocument::ReadLimited(file, "TempoNumerator", tempo, INT_MIN, INT_MAX) && tempo > 0)
            SetTempoNumerator(static_cast<unsigned>(tempo));
        tempo = 0;
        if (ModelDocument::ReadLimited(file, "TempoDenominator", tempo, INT_MIN, INT_MAX) && tempo > 0)
            SetTempoDenominator(static_cast<unsigned>(tempo));
        double depth = 0.0;
        if (ModelDocument::ReadFinite(file, "SwingTemplateDepth", depth))
            SetSwingTemplateDepth(depth);
    }

    char key[32];
    for (int i = 0; i < kNumberOfPatterns; ++i) {
        // The keys run from StepPattern0 to StepPattern23. On loading, a pattern that cannot be
        // read is initialised again with this engine as its owner.
        std::snprintf(key, sizeof key, "StepPattern%d", i);
        if (saving)
            file.WriteObject(key, m_patterns[i]);
        else if (loading && !file.ReadObject(key, m_patterns[i]))
            m_patterns[i].Initialize(this, static_cast<unsigned>(i));
    }
    V_GUARD_END("Engine::SerializePatternParts")
}

// ---------------------------------------------------------------------------
// Names

VString Engine::GetDefaultNameOfEngine(int index)
{
    // An index out of range gets the first engine's name, Kick, instead of an empty text.
    if (index < 0 || index >= Defines::kNumberOfEngines)
        index = 0;
    return VString(kDefaultEngineNames[index]);
}

// Gives the document key, such as FilterRes, whereas ParameterToUserString gives the text shown to
// the user, Resonance. Both answer Unknown for an index out of range.
VString Engine::ParameterToString(int parameter)
{
    return VString(ParameterKey(parameter));
}

VString Engine::ParameterToUserString(int parameter)
{
    return VString(IsParameter(parameter) ? kParameters[parameter].displayName : kUnknownParameter);
}

VString Engine::ModulationParameterToString(int source)
{
    return VString(SourceKey(source));
}

VString Engine::ModulationParameterToUserString(int source)
{
    // An unknown source gives Actual, the document key of row 0, and not that row's display name,
    // Source.
    return VString(IsCell(source) ? kSources[source].displayName : kUnknownSource);
}
