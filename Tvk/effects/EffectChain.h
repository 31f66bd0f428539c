#pragma once
// Three effect slots in series followed by a dry/wet mix. Every drum engine
// and the master channel own one, processed on the audio thread; editors
// build their own for presets, undo and the clipboard.
//
// On the audio thread the chain only rearranges, exchanges and processes
// slots that already exist: new slots arrive ready-made from the editor
// (SetEffect), and a copy it needs is requested through its allocation
// delegate.

#include "core/FixedString.h"
#include "core/SelfSerializableObject.h"
#include "effects/Effect.h"
#include "model/ICopyableObject.h"

#include "VFoundation/VObjectArray.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VRelaxed.h"
#include "VFoundation/VString.h"

#include <cstdint>

namespace VDSP {
class SongInfo;
}

class IEffectAllocationDelegate;

class EffectChain : public SelfSerializableObject, public ICopyableObject<EffectChain>
{
    V_DECLARE_CLASS(EffectChain)
public:
    static constexpr int kNumberOfEffects = 3;
    // The longest tail a chain reports: fits a signed 32-bit counter.
    static constexpr uint32_t kMaxLengthOfTail = 0x7FFFFFFFu;

    EffectChain();
    ~EffectChain() override;
    static EffectChain* New() { return new EffectChain(); }

    EffectChain(const EffectChain&) = delete;
    EffectChain& operator=(const EffectChain&) = delete;

    void SetIdentity(int identity1, int identity2, int identity3);
    void GetIdentity(int& identity1, int& identity2, int& identity3) const;
    // Stored in the chain and in each slot.
    void SetAllocationDelegate(IEffectAllocationDelegate* delegate);
    IEffectAllocationDelegate* GetAllocationDelegate() const { return m_pAllocationDelegate; }
    void UpdateSongInfo(VDSP::SongInfo* songInfo);
    VDSP::SongInfo* GetSongInfo() const { return m_songInfo; }
    void Panic();

    bool IsActive() const { return m_bActive; }
    void SetActive(bool active) { m_bActive = active; }
    float GetMix() const { return m_fMix; }
    void SetMix(float mix) { m_fMix = mix; }
    const FixedString& GetPresetName() const { return m_presetName; }
    void SetPresetName(const char* name) { m_presetName = name; }
    void SetPresetName(const VString& name) { m_presetName = name; }
    void SetPresetName(const FixedString& name) { m_presetName = name; }

    // The slot at 0-2 (never null), null for any other index.
    Effect* GetEffect(unsigned int index) const;
    // 0-2 for one of this chain's slot objects, -1 otherwise.
    int GetIndexOfEffect(const Effect* effect) const;
    // Puts a ready-made slot at index; previous receives the one it replaces.
    // Ignored for a null slot or an index above 2. Allocates nothing.
    void SetEffect(Effect* effect, unsigned int index, VObjectRef<Effect>& previous);
    // layout[k]: the old position of the slot that ends at position k after
    // the slot at a is dragged to b. Out-of-range positions give 0 1 2.
    static void GetLayoutWhenEffectIsMoved(int a, int b, int* layout);
    // New slot k = old slot layout[k]; nothing when a equals b or the layout
    // is not a permutation of 0-2.
    void MoveEffect(unsigned int a, unsigned int b, const int* layout);

    // From now on the slots' random sources follow the seed, each place its
    // own stream, whatever module later arrives there (audio thread). Until
    // then they stay seeded by the clock.
    void SetRandomSeed(uint32_t seed);

    bool NeedsToProcess() const;
    // Audio thread: input -> slot 0 -> output -> slot 1 -> scratch -> slot 2
    // -> output, then the chain mix against the input. The three buffer pairs
    // must be distinct.
    void Process(float** input, float** output, float** scratch, unsigned int frames, VDSP::SongInfo* songInfo);
    void ProcessMix(const float** input, float** output, unsigned int frames);
    // The sum of the slots' tails, at most kMaxLengthOfTail.
    uint32_t GetLengthOfTail() const;
    bool IsSourceControlUsed(unsigned int control) const;
    void UpdateEffectModulationFlags();

    void CopyFrom(const EffectChain& source, bool immediate) override;
    void SwapWith(EffectChain& other, bool flag) override;
    void MoveFrom(EffectChain& source, bool immediate) override;
    void ResetState(bool flag) override;

    void SerializeAsXML(VXMLFile& file) override;

    // Chain preset references and the list of chain presets.
    static bool DoExpandFXPath(const VString& reference, VString& path);
    static bool DoShortenFXPath(const VString& path, VString& reference);
    static void ScanForAllPresets();
    static void ScanFolderForPresets(const VString& folder, VObjectArrayTmpl<VString>& list);
    void FindPresets(VObjectArrayTmpl<VString>& array) const;

    static VObjectArrayTmpl<VString>* ms_presetPaths;

private:
    // Asks the allocation delegate for a copy of each of the source's slots.
    void RequestCopiesFrom(const EffectChain& source);
    // Publishes the slots for readers on other threads; only the thread
    // that replaces the slots reads m_effects itself.
    void PublishEffects();

    // Automation changes these while the editor reads them.
    VFoundation::VRelaxed<bool> m_bActive = true;
    VFoundation::VRelaxed<float> m_fMix = 1.0f;
    VObjectRef<Effect> m_effects[kNumberOfEffects];
    VFoundation::VRelaxed<Effect*> m_publishedEffects[kNumberOfEffects];
    IEffectAllocationDelegate* m_pAllocationDelegate = nullptr;
    FixedString m_presetName;
    int32_t m_liIdentity[3] = {-1, -1, -1};
    VDSP::SongInfo* m_songInfo = nullptr;
    // Belongs to the chain's place, not to its contents: never swapped.
    bool m_bRandomSeeded = false;
    uint32_t m_uRandomSeed = 0;
};
