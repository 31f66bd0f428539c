#pragma once
// One effect slot of an effect chain: an effect type, six parameters and a
// dry/wet mix (each a base value and 20 modulation depths), an output level,
// the name of the preset it came from, and the DSP module of its type.
//
// Two roles: live slots inside the chains run on the audio thread and change
// only through the push operations, SwapWith, ResetState and messages;
// slots the editor builds (a new type, a preset, a paste) are made and
// filled on the editor thread and handed over whole. The audio thread never
// makes a module: choosing a type other than 0 allocates and belongs to the
// editor side.
//
// The per-type facts (names, categories, parameter counts, the port of each
// parameter, the fixed module settings, default mix and tail length) are the
// static functions below; the document form and the preset folders too.

#include "core/FixedString.h"
#include "core/SelfSerializableObject.h"
#include "effects/ModulationSources.h"
#include "model/ICopyableObject.h"

#include "VDSP/VDSPNodeAdaptor.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VRelaxed.h"
#include "VFoundation/VString.h"

#include <cstdint>
#include <cstring>

namespace VDSP {
class SongInfo;
}

class IEffectAllocationDelegate;

class Effect : public SelfSerializableObject, public ICopyableObject<Effect>
{
    V_DECLARE_CLASS(Effect)
public:
    enum EEffectType : uint32_t
    {
        e_noEffect = 0,
        e_gain = 1,
        e_stereoWidth = 2,
        e_parametricEQ = 3,
        e_djEQ = 4,
        e_variEQ = 5,
        e_channelCompressor = 6,
        e_busCompressor = 7,
        e_noiseGate = 8,
        e_envelopeShaper = 9,
        e_delay = 10,
        e_flanger = 11,
        e_chorus = 12,
        e_phaser = 13,
        e_distortion = 14,
        e_bitCrusher = 15,
        e_ringMod = 16,
        e_frequencyShifter = 17,
        e_filter = 18,
        e_modulatedFilter = 19,
        e_combFilter = 20,
        e_filter303 = 21,
        e_filterHoover = 22,
        e_filterGrandad = 23,
        e_filterFatty = 24,
        e_filterGenius = 25,
        e_filterJapan = 26,
        e_audioFreezer = 27,
        e_tinCanVerb = 28
    };

    enum EEffectCategory : uint32_t
    {
        e_categoryDistortion = 0,
        e_categoryDynamics = 1,
        e_categoryEQ = 2,
        e_categoryFilters = 3,
        e_categoryFX = 4,
        e_categoryReverbs = 5
    };

    static constexpr uint32_t kLastEffectType = e_tinCanVerb;
    static constexpr int kNumberOfEffectTypes = 29; // 0 (none) to 28
    static constexpr int kNumberOfEffectCategories = 6;
    static constexpr int kNumberOfParameters = 6;
    static constexpr int kNumberOfValues = ModulationSources::kNumberOfModulationValues;
    // A depth or mix of smaller magnitude counts as zero.
    static constexpr float kModulationThreshold = 1e-6f;
    static constexpr const char* kEffectDefaultPresetName = "Default";
    // The longest tail one slot reports, in samples: three of them still add
    // up within a signed 32-bit counter.
    static constexpr uint32_t kMaxLengthOfTail = 0x7FFFFFFFu / 3u;

    Effect();
    ~Effect() override;
    static Effect* New() { return new Effect(); }

    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    // --- Type and module ------------------------------------------------

    // Nothing when the type is the current one or above 28. Type 0 clears the
    // parameters (the module is kept for a later return to the same type).
    // Types 1-28 select the module (made when it differs from the adaptor's
    // current one; editor thread), reset it, apply the fixed settings and the
    // default mix and push the six base values; with loadDefaultPreset the
    // type's "Default" preset is loaded and its base values kept as defaults.
    void SetEffectType(EEffectType type, VDSP::SongInfo* songInfo, bool loadDefaultPreset);
    EEffectType GetEffectType() const { return m_type; }
    // Clears delay lines and envelopes.
    void Panic();
    void UpdateSongInfo(VDSP::SongInfo* songInfo);
    VDSP::SongInfo* GetSongInfo() const { return m_songInfo; }
    // Samples the module can still sound after its input falls silent; 0
    // without song info or while the stored active flag is off; at most
    // kMaxLengthOfTail.
    uint32_t GetLengthOfTail() const;
    float GetOutputParameter(int index) const;
    const VDSP::VDSPNodeAdaptor& GetNodeAdaptor() const { return m_nodeAdaptor; }

    void SetAllocationDelegate(IEffectAllocationDelegate* delegate) { m_pAllocationDelegate = delegate; }
    IEffectAllocationDelegate* GetAllocationDelegate() const { return m_pAllocationDelegate; }

    // --- Stored values --------------------------------------------------

    bool IsActive() const { return m_bActive; }
    void SetActive(bool active) { m_bActive = active; }
    float GetLevel() const { return m_fLevel; }
    void SetLevel(float level) { m_fLevel = level; }
    const FixedString& GetPresetName() const { return m_presetName; }
    void SetPresetName(const char* name) { m_presetName = name; }
    void SetPresetName(const VString& name) { m_presetName = name; }

    // Ignored while the type is 0 or for a parameter above 5 or source above
    // 20; does not reach the module (PushParameterValue does).
    void SetParameter(float value, unsigned int parameter, ModulationSources::EModulationSources source);
    float GetParameter(unsigned int parameter, ModulationSources::EModulationSources source) const;
    // Stored also for type 0; recomputes all six modulated flags.
    void SetMix(float value, ModulationSources::EModulationSources source);
    float GetMix(ModulationSources::EModulationSources source) const;
    // The 21 values of one parameter (or of the mix), base first.
    void GetAllParameters(unsigned int parameter, float* out) const;
    void GetAllMix(float* out) const;
    // Read for every parameter of every slot at each slice: inline.
    bool IsParameterModulated(unsigned int parameter) const
    {
        return parameter < static_cast<unsigned int>(kNumberOfParameters) && m_bModulated[parameter];
    }
    // Whether a mix depth (sources 1 to 20) counts; read for every slot at
    // each slice, kept with the depths as the parameters' flags are.
    bool IsMixModulated() const { return m_bMixModulated; }
    void UpdateModulationFlags();
    // source -1: every depth; otherwise that one entry (0 is the base value).
    void RemoveModulationFromParameter(int parameter, int source);
    // source -1: every mix depth; 1-20: that depth; 0: nothing.
    void RemoveModulationFromMix(int source);
    // Macro control 0-3 (sources C1-C4) drives a parameter or the mix.
    bool IsSourceControlUsed(unsigned int control) const;
    void GetDefaultParametersForEffect(float* out) const;
    void SetDefaultParametersForEffect(const float* values);
    // The module's text of a parameter at a value (or its base value); empty
    // without a module.
    void GetStringParameter(int parameter, VString& text, float value) const;
    void GetStringParameter(int parameter, VString& text) const;

    // --- Pushing to the module and to the audio fields ------------------

    // Read for every parameter of every slot at each slice: the repeat of
    // the value last pushed, with nothing written between, is told inline.
    void PushParameterValue(float value, unsigned int parameter)
    {
        if (parameter < static_cast<unsigned int>(kNumberOfParameters) && (m_uPushedKnown >> parameter & 1u) != 0u &&
            std::memcmp(&value, &m_fPushedValues[parameter], sizeof value) == 0)
            return;
        PushChangedParameterValue(value, parameter);
    }
    void PushAllParameterValues();
    // A change of state resets the module first (type not 0).
    void PushActiveStatus(bool active);
    void PushStateParameters(const Effect& source);
    void PushNodeParameters(const Effect& source);
    bool GetPushedActive() const { return m_bPushedActive; }
    float GetCurrentMix() const { return m_fCurrentMix; }
    float GetTargetMix() const { return m_fTargetMix; }
    void SetTargetMix(float mix) { m_fTargetMix = mix; }
    float GetPushedLevel() const { return m_fPushedLevel; }
    void SetPushedLevel(float level) { m_fPushedLevel = level; }

    // --- Copying and exchange -------------------------------------------

    // Active, level, preset name and all values; not type, module or pushed fields.
    void CopyEffectSetup(const Effect& source);
    // immediate: builds this slot as a copy (editor thread). Otherwise asks
    // the allocation delegate for a copy and changes nothing now.
    void CopyFrom(const Effect& source, bool immediate) override;
    // Exchanges the whole setup and the modules; audio thread, no allocation.
    void SwapWith(Effect& other, bool flag) override;
    // Back to an empty slot (mix base 0.5); the pushed fields are kept.
    void ResetState(bool flag) override;

    // --- Processing (audio thread) --------------------------------------

    // Pins the module's random sources to the seed unless they already
    // follow it; a new module (a type change, a swap) is pinned afresh.
    // Audio thread, no allocation.
    void FollowRandomSeed(uint32_t seed);

    // One stereo block from input into output (distinct buffers), with the
    // mix ramp and the level. The flag is unused.
    void Process(const float** input, float** output, unsigned int frames, bool flag, VDSP::SongInfo* songInfo);

    // --- Documents ------------------------------------------------------

    void SerializeAsXML(VXMLFile& file) override;
    // The type's "Default" preset: the user folder's when it loads, else the
    // factory one; nothing when neither exists.
    void LoadDefaultPreset();

    // --- Per-type facts (static) ----------------------------------------

    static VString EffectTypeToString(EEffectType type, bool shortName);
    static EEffectType GetEffectTypeForType(const VString& longName);
    static EEffectCategory GetCategoryForEffect(EEffectType type);
    static VString EffectCategoryToString(EEffectCategory category);
    static unsigned int GetNumberOfParametersForEffect(EEffectType type);
    static VString GetParameterNameForEffect(EEffectType type, unsigned int parameter);
    static unsigned int GetEffectParameterIndexFromLayerParameterIndex(EEffectType type, unsigned int parameter);
    static float GetDefaultMix(EEffectType type);
    // The module class name of a type ("VAmpM", ...); empty for 0 and above 28.
    static const char* GetModuleClassNameForEffect(EEffectType type);
    // The fixed module settings of a type, in the order they are written:
    // count pairs of (port, value); 0 for types that fix none.
    struct FixedSetting
    {
        int m_port;
        float m_value;
    };
    static int GetFixedSettingsForEffect(EEffectType type, const FixedSetting** settings);
    // Mix base = the type's default mix, then the fixed settings.
    void SetupInternalParameters();
    // Enters the 28 module classes into the module host's registry, in type
    // order; once per process.
    static void AddAllSupportedEffects();

    // --- Preset references and lists -----------------------------------

    static bool DoExpandFXPath(const VString& reference, const VString& typeFolder, VString& path);
    static bool DoShortenFXPath(const VString& path, const VString& typeFolder, VString& reference);
    static void ScanForAllPresets();
    static void RescanPresetsForEffectType(EEffectType type);
    static void ScanForPresetsForEffectType(VObjectArrayTmpl<VString>& list, EEffectType type);
    static void ScanFolderForPresetsForEffectType(const VString& folder, VObjectArrayTmpl<VString>& list,
                                                  EEffectType type);
    void FindPresets(VObjectArrayTmpl<VString>& array) const;

    // One list of full paths per type 0-28 (type 0's stays empty); made on
    // first use, released by UninitializeClass.
    static VObjectArrayTmpl<VString>* ms_effectPaths[kNumberOfEffectTypes];

private:
    // On flag, level, preset name, parameter and mix cells.
    void CopyValuesFrom(const Effect& source);
    bool ComputeModulated(unsigned int parameter) const;
    void ClearParameters();
    // After anything but PushParameterValue may have written the module's
    // ports (a new or exchanged module, a reset, fixed settings).
    void ForgetPushedValues() { m_uPushedKnown = 0; }
    void PushChangedParameterValue(float value, unsigned int parameter);

    IEffectAllocationDelegate* m_pAllocationDelegate = nullptr;
    VDSP::VDSPNodeAdaptor m_nodeAdaptor;
    VDSP::SongInfo* m_songInfo = nullptr;
    // Automation and MIDI change these while the editor reads them.
    VFoundation::VRelaxed<bool> m_bActive = false;
    VFoundation::VRelaxed<float> m_fMix[kNumberOfValues];
    VFoundation::VRelaxed<float> m_fLevel = 1.0f;
    // The running mix: the audio thread's ramp, shown by the editor.
    VFoundation::VRelaxed<float> m_fCurrentMix = 0.5f;
    // What the module was last given: the audio thread's own.
    bool m_bPushedActive = false;
    float m_fTargetMix = 0.5f;
    float m_fPushedLevel = 1.0f;
    // The value each parameter's port was last given by PushParameterValue
    // (bit p set when it still holds it): the voices push every parameter
    // at each slice, and most do not move.
    float m_fPushedValues[kNumberOfParameters] = {};
    uint32_t m_uPushedKnown = 0;
    EEffectType m_type = e_noEffect;
    // Whether the current module's random sources follow m_uRandomSeed.
    bool m_bRandomSeedPinned = false;
    uint32_t m_uRandomSeed = 0;
    VFoundation::VRelaxed<float> m_fParameters[kNumberOfParameters][kNumberOfValues];
    // Written by the audio thread with the parameters (automation, MIDI),
    // read by the editor's panels while blocks run.
    VFoundation::VRelaxed<bool> m_bModulated[kNumberOfParameters];
    VFoundation::VRelaxed<bool> m_bMixModulated{false};
    float m_fDefaultParameters[kNumberOfParameters];
    FixedString m_presetName;
};
