#pragma once
// One drum of the kit: its synthesis parameters with their modulation matrix,
// macro controls, choke, link and self-cut rules, note-repeat transformer
// settings, effect chain, mix and output settings, 24 step patterns with
// swing and tempo multiplier, and its sequencer state.
//
// Engines are edited on the editor thread and handed to the audio thread by
// copy or swap. The voices read the matrix, the modulated flags and the
// source scales and offsets while they sound: those reads never allocate.
//
// The document form depends on the document's extension: a drum document
// holds the synth parts only, a kit document adds mix and output, any other
// document (a preset) also holds the pattern parts.

#include "model/AudioOutputObject.h"
#include "model/Defines.h"
#include "model/EngineState.h"
#include "model/ICopyableObject.h"
#include "model/MixableObject.h"
#include "model/StepPattern.h"
#include "model/SwingTemplate.h"

#include "core/FixedString.h"
#include "core/SelfSerializableObject.h"

#include "effects/EffectChainUser.h"

#include "VFoundation/VString.h"

#include <atomic>
#include <cstdint>

class IEffectAllocationDelegate;
class VXMLFile;

namespace VDSP {
class SongInfo;
}

class Engine : public SelfSerializableObject,
               public MixableObject,
               public AudioOutputObject,
               public EffectChainUser,
               public ICopyableObject<Engine>
{
    V_DECLARE_CLASS(Engine)
public:
    enum EEngineParameters : int32_t
    {
        e_pitch = 0,
        e_fine = 1,
        e_peak = 2,
        e_rollOff = 3,
        e_stretch = 4,
        e_asymmetry = 5,
        e_tilt = 6,
        e_lfoFM = 7,
        e_pwm = 8,
        e_sync = 9,
        e_harmonicMode = 10,
        e_oscLevel = 11,
        e_subOscLevel = 12,
        e_subOscOctave = 13,
        e_noiseLevel = 14,
        e_noiseColour = 15,
        e_noisePeak = 16,
        e_noiseWidth = 17,
        e_pfBypass = 18,
        e_pfDrive = 19,
        e_pfDriveMode = 20,
        e_filterBypass = 21,
        e_filterDrive = 22,
        e_filterCutoff = 23,
        e_filterRes = 24,
        e_filterMode = 25,
        e_filterType = 26,
        e_outputBypass = 27,
        e_outputDrive = 28,
        e_outputDriveMode = 29,
        e_outputLevel = 30,
        e_outputPan = 31,
        e_ampEnvAttack = 32,
        e_ampEnvHold = 33,
        e_ampEnvDecay = 34,
        e_ampEnvCurve = 35,
        e_fastEnvAttack = 36,
        e_fastEnvHold = 37,
        e_fastEnvDecay = 38,
        e_fastEnvCurve = 39,
        e_slowEnvAttack = 40,
        e_slowEnvHold = 41,
        e_slowEnvDecay = 42,
        e_slowEnvCurve = 43,
        e_lfo1Rate = 44,
        e_lfo1Shape = 45,
        e_lfo1Phase = 46,
        e_lfo1Sync = 47,
        e_lfo2Rate = 48,
        e_lfo2Shape = 49,
        e_lfo2Phase = 50,
        e_lfo2Sync = 51,
        e_sandHRate = 52,
        e_sandHSlew = 53,
        e_sandHSync = 54
    };
    static constexpr int kNumberOfEngineParameters = 55;
    // Cell 0 is the base value, cells 1..20 the depth of each source.
    static constexpr int kNumberOfModulationCells = Defines::kNumberOfModulationSources;
    static constexpr int kNumberOfPatterns = Defines::kNumberOfPatternsPerEngine;
    static constexpr int kNumberOfControls = Defines::kNumberOfMacroControls;
    // A depth at least this large modulates its parameter.
    static constexpr float kModulationThreshold = 1e-6f;

    // Null: the class record "Engine".
    explicit Engine(VClass* pClass = nullptr);
    ~Engine() override;
    static Engine* New() { return new Engine(); }

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    virtual void Initialize(unsigned index, IEffectAllocationDelegate* delegate);
    // Nothing: an engine's kit parts are its audio parts.
    virtual void CopyKitPartsFrom(const Engine& other, bool flag);
    virtual void CopyAudioPartsFrom(const Engine& other, bool flag, bool withEffects);
    virtual void CopyPatternPartsFrom(const Engine& other, bool flag);
    void CopyFrom(const Engine& other, bool flag) override;
    void SwapWith(Engine& other, bool flag) override;
    void ResetState(bool flag) override;

    // Parameters and modulation.
    void DefaultAllParameters();
    static float GetParameterDefaultValue(EEngineParameters parameter);
    float GetEngineParameter(EEngineParameters parameter, Defines::EModulationSources source) const;
    // The Pitch base is kept on a multiple of 1/127.
    void SetEngineParameter(EEngineParameters parameter, Defines::EModulationSources source, float value);
    // The 55 base values.
    void GetAllActualParameters(float* out) const;
    // The 21 cells of one parameter.
    void GetAllModulatableParameters(float* out, EEngineParameters parameter) const;
    // The matrix row of one parameter (21 cells), or null outside 0..54.
    // Inline: a voice reads every parameter's row in every slice.
    const VFoundation::VRelaxed<float>* GetParameterCells(EEngineParameters parameter) const
    {
        return IsParameterIndex(parameter) ? m_parameters[parameter] : nullptr;
    }
    bool IsParameterModulated(EEngineParameters parameter) const
    {
        return IsParameterIndex(parameter) && m_modulated[parameter];
    }
    // The same flags, bit p for parameter p.
    uint64_t GetModulatedParameters() const { return m_ulModulatedParameters.load(std::memory_order_relaxed); }
    static_assert(kNumberOfEngineParameters <= 64, "one bit per parameter");
    // A number that changes (to one no engine had before) whenever a
    // parameter's cells or flags or a source's polarity may have changed,
    // after the change: what a voice made from the base values of unmodulated
    // parameters and the sources' scales holds while it stays the same.
    uint64_t GetParameterRevision() const { return m_ulParameterRevision.load(std::memory_order_acquire); }
    // The sources (bit s for cell s) that a voice's parameters read: those
    // with a cell other than 0 in a modulated parameter's row. A source
    // outside it adds nothing to any parameter, whatever its value.
    uint32_t GetSourcesReadByParameters() const { return m_uiSourcesRead; }
    // The sources one parameter follows (bit s for source s).
    uint32_t GetSourcesReadByParameter(EEngineParameters parameter) const
    {
        return m_uiParameterSources[parameter];
    }
    static_assert(kNumberOfModulationCells <= 32, "one bit per source");
    void SetModulationSourcePolarState(Defines::EModulationSources source, bool unipolar);
    bool IsModulationSourceUniPolar(Defines::EModulationSources source) const;
    // 21 flags, scales and offsets (a null pointer is skipped).
    void GetAllModulationSourceUniPolarStates(bool* unipolar, float* scale, float* offset) const;
    bool IsSourceControlUsed(unsigned control) const;
    // Source -1: all depths of the parameter.
    void RemoveModulationFromParameter(int parameter, int source);
    // Source -1: every depth; also the depths of the effect slots. Leaves
    // the modulated flags as they were.
    void RemoveModulationDestinations(int source);
    void RecomputeModulationFlags();

    // Macro controls 0..3.
    const FixedString& GetControlName(unsigned control) const;
    void SetControlName(unsigned control, const char* name);
    // Inline: a voice reads the four at every slice.
    float GetControlValue(unsigned control) const
    {
        return control < static_cast<unsigned>(kNumberOfControls) ? m_controlValues[control].load() : 0.0f;
    }
    void SetControlValue(unsigned control, float value);

    // Sequencing.
    // Stored only when 1..16.
    void SetTempoNumerator(unsigned numerator);
    void SetTempoDenominator(unsigned denominator);
    unsigned GetTempoNumerator() const { return m_uiTempoNumerator; }
    unsigned GetTempoDenominator() const { return m_uiTempoDenominator; }
    double GetTempoMultiplierFloat() const;
    // Stored only when 0..1.
    void SetSwingTemplateDepth(double depth);
    double GetSwingTemplateDepth() const { return m_dSwingTemplateDepth; }
    SwingTemplate& GetSwingTemplate() { return m_swingTemplate; }
    const SwingTemplate& GetSwingTemplate() const { return m_swingTemplate; }
    void LoadDefaultSwingTemplate();
    // Patterns 0..23; null (and a log line) for any other index.
    StepPattern* GetPattern(unsigned index);
    const StepPattern* GetPatternUI(unsigned index) const;
    void GloballyLockAllPatterns();
    void ClearAllPatterns();
    EngineState& GetEngineState() { return m_engineState; }
    const EngineState& GetEngineState() const { return m_engineState; }

    // Voice rules.
    int GetEngineIndex() const { return m_liEngineIndex; }
    int GetChokeGroup() const { return m_liChokeGroup; }
    void SetChokeGroup(int group) { m_liChokeGroup = group; }
    int GetLinkGroup() const { return m_liLinkGroup; }
    void SetLinkGroup(int group) { m_liLinkGroup = group; }
    bool CutsSelf() const { return m_bCutsSelf; }
    void SetCutsSelf(bool cuts) { m_bCutsSelf = cuts; }
    bool RetriggersLFO(unsigned lfo) const { return lfo < 2 && m_bRetriggersLFO[lfo]; }
    void SetRetriggersLFO(unsigned lfo, bool retriggers);
    float GetTransformerCount() const { return m_fTransformerCount; }
    void SetTransformerCount(float count) { m_fTransformerCount = count; }
    float GetTransformerRate() const { return m_fTransformerRate; }
    void SetTransformerRate(float rate) { m_fTransformerRate = rate; }

    const FixedString& GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name; }

    void Panic();
    void UpdateSongInfo(VDSP::SongInfo* songInfo);

    void SerializeAsXML(VXMLFile& file) override;

    static VString GetDefaultNameOfEngine(int index);
    static VString ParameterToString(int parameter);
    static VString ParameterToUserString(int parameter);
    static VString ModulationParameterToString(int source);
    static VString ModulationParameterToUserString(int source);

protected:
    static bool IsParameterIndex(int parameter) { return parameter >= 0 && parameter < kNumberOfEngineParameters; }
    void SerializeSynthParts(VXMLFile& file);
    void SerializePatternParts(VXMLFile& file);
    void RecomputeModulationFlag(int parameter);
    void NewParameterRevision();

    StepPattern m_patterns[kNumberOfPatterns];
    // Set before the engine is handed over.
    int32_t m_liEngineIndex = 0;
    // Automation, MIDI and messages change the rest while the editor reads them.
    VFoundation::VRelaxed<uint32_t> m_uiTempoNumerator = 1;
    VFoundation::VRelaxed<uint32_t> m_uiTempoDenominator = 1;
    SwingTemplate m_swingTemplate;
    VFoundation::VRelaxed<double> m_dSwingTemplateDepth = 0.0;
    EngineState m_engineState;
    FixedString m_name;
    VFoundation::VRelaxed<int32_t> m_liChokeGroup = 0;
    VFoundation::VRelaxed<int32_t> m_liLinkGroup = 0;
    VFoundation::VRelaxed<bool> m_bCutsSelf = true;
    VFoundation::VRelaxed<bool> m_bRetriggersLFO[2] = {false, false};
    VFoundation::VRelaxed<float> m_fTransformerCount = 0.0f;
    VFoundation::VRelaxed<float> m_fTransformerRate = 0.5f;
    VFoundation::VRelaxed<float> m_parameters[kNumberOfEngineParameters][kNumberOfModulationCells];
    FixedString m_controlNames[kNumberOfControls];
    VFoundation::VRelaxed<float> m_controlValues[kNumberOfControls];
    VFoundation::VRelaxed<bool> m_unipolar[kNumberOfModulationCells];
    VFoundation::VRelaxed<bool> m_modulated[kNumberOfEngineParameters];
    std::atomic<uint64_t> m_ulModulatedParameters{0};
    std::atomic<uint64_t> m_ulParameterRevision{0};
    // Per parameter, the sources its row reads; their union.
    uint32_t m_uiParameterSources[kNumberOfEngineParameters] = {};
    uint32_t m_uiSourcesRead = 0;
    VFoundation::VRelaxed<float> m_sourceScale[kNumberOfModulationCells];
    VFoundation::VRelaxed<float> m_sourceOffset[kNumberOfModulationCells];
};
