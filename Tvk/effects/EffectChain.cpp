/*
 * Runs a stereo block through three effect slots in series, blends the result with the unprocessed
 * input, and covers copying, moving, saving and preset lists for such a chain. The slots are held
 * twice: as owning references, used for processing and setup, and as published pointers for
 * readers on other threads, so putting another object into a slot must be followed by publishing
 * it. Copies and moves that are not immediate go to the allocation delegate along with the chain's
 * identity numbers, so both have to be set beforehand. The list of preset paths is shared between
 * chains and rebuilt by a scan.
 */
#include "effects/EffectChain.h"

#include "core/Paths.h"
#include "core/ProductDefines.h"
#include "effects/EffectPresetFiles.h"
#include "effects/IEffectAllocationDelegate.h"

#include "VDSP/SongInfo.h"
#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VRandom.h"
#include "VFoundation/VXMLFile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// Used at both ends of the range: a mix this close to 0 skips the chain, and one this close to 1
// skips the blend.
constexpr float kMixThreshold = 1e-6f;

void CopyBlock(const float* const* input, float* const* output, unsigned int frames)
{
    const size_t bytes = static_cast<size_t>(frames) * sizeof(float);
    if (frames == 0)
        return;
    // Each channel is compared on its own, because memcpy must not be given the same buffer as
    // source and target. Buffers that overlap only in part are not handled.
    if (output[0] != input[0])
        std::memcpy(output[0], input[0], bytes);
    if (output[1] != input[1])
        std::memcpy(output[1], input[1], bytes);
}

} // namespace

V_DEFINE_CLASS(EffectChain, SelfSerializableObject)

VObjectArrayTmpl<VString>* EffectChain::ms_presetPaths = nullptr;

void EffectChain::InitializeClass()
{
    V_GUARD_BEGIN
    ScanForAllPresets();
    V_GUARD_END("EffectChain::InitializeClass")
}

void EffectChain::UninitializeClass()
{
    if (ms_presetPaths != nullptr)
        ms_presetPaths->Release();
    // Cleared so that a later scan or FindPresets makes a new list instead of using the released
    // one.
    ms_presetPaths = nullptr;
}

// Fills every slot with an empty effect, since the other methods use the slots without a null
// check. Exchange takes its own reference, so the one from New is given back.
EffectChain::EffectChain() : SelfSerializableObject(TheClass()), m_presetName(Effect::kEffectDefaultPresetName)
{
    for (VObjectRef<Effect>& slot : m_effects) {
        Effect* made = Effect::New();
        slot.Exchange(made);
        made->Release();
    }
    PublishEffects();
}

// Must follow any change of which object sits in a slot; until then GetEffect, GetIndexOfEffect
// and IsSourceControlUsed still see the old one.
void EffectChain::PublishEffects()
{
    for (int i = 0; i < kNumberOfEffects; ++i)
        m_publishedEffects[i].Publish(m_effects[i].Get());
}

EffectChain::~EffectChain() = default;

void EffectChain::SetIdentity(int identity1, int identity2, int identity3)
{
    m_liIdentity[0] = identity1;
    m_liIdentity[1] = identity2;
    m_liIdentity[2] = identity3;
}

void EffectChain::GetIdentity(int& identity1, int& identity2, int& identity3) const
{
    identity1 = m_liIdentity[0];
    identity2 = m_liIdentity[1];
    identity3 = m_liIdentity[2];
}

void EffectChain::SetAllocationDelegate(IEffectAllocationDelegate* delegate)
{
    m_pAllocationDelegate = delegate;
    for (VObjectRef<Effect>& slot : m_effects)
        slot->SetAllocationDelegate(delegate);
}

void EffectChain::UpdateSongInfo(VDSP::SongInfo* songInfo)
{
    V_GUARD_BEGIN
    for (VObjectRef<Effect>& slot : m_effects)
        slot->UpdateSongInfo(songInfo);
    // Kept for loading, where it is handed to the slots before their settings are read.
    m_songInfo = songInfo;
    V_GUARD_END("EffectChain::UpdateSongInfo")
}

void EffectChain::Panic()
{
    for (VObjectRef<Effect>& slot : m_effects)
        slot->Panic();
}

// The pointer comes without a reference of its own, and an index outside the chain gives null.
Effect* EffectChain::GetEffect(unsigned int index) const
{
    return index < static_cast<unsigned int>(kNumberOfEffects) ? m_publishedEffects[index].Acquire() : nullptr;
}

int EffectChain::GetIndexOfEffect(const Effect* effect) const
{
    if (effect == nullptr)
        return -1;
    for (int i = 0; i < kNumberOfEffects; ++i)
        if (m_publishedEffects[i].Acquire() == effect)
            return i;
    return -1;
}

// Puts a ready-made effect into a slot and hands the old one back through previous, so the caller
// decides where it is freed. Pass previous in empty: whatever it holds moves into the slot and is
// released by the Exchange. The delegate and song info of the new effect are not set here.
void EffectChain::SetEffect(Effect* effect, unsigned int index, VObjectRef<Effect>& previous)
{
    if (effect == nullptr || index >= static_cast<unsigned int>(kNumberOfEffects))
        return;
    // The caller's reference takes over the chain's: no count reaches zero here.
    std::swap(previous, m_effects[index]);
    m_effects[index].Exchange(effect);
    m_publishedEffects[index].Publish(effect);
}

// Fills layout so that layout[k] is the old index of the slot that ends up at k. Equal or
// out-of-range positions leave the identity order 0, 1, 2.
void EffectChain::GetLayoutWhenEffectIsMoved(int a, int b, int* layout)
{
    if (layout == nullptr)
        return;
    for (int k = 0; k < kNumberOfEffects; ++k)
        layout[k] = k;
    if (a == b || a < 0 || b < 0 || a >= kNumberOfEffects || b >= kNumberOfEffects)
        return;
    // Take the slot out at a, close the gap, put it back in at b.
    int order[kNumberOfEffects];
    int n = 0;
    for (int k = 0; k < kNumberOfEffects; ++k)
        if (k != a)
            order[n++] = k;
    int position = 0;
    // Moving 0 to 2: order holds 1, 2, so layout becomes 1, 2, 0. Moving 2 to 0 gives 2, 0, 1.
    for (int k = 0; k < kNumberOfEffects; ++k)
        layout[k] = k == b ? a : order[position++];
}

// The layout alone decides the new order; a and b serve only to turn away a move onto itself. A
// layout that is rejected leaves the chain unchanged.
void EffectChain::MoveEffect(unsigned int a, unsigned int b, const int* layout)
{
    if (a == b || layout == nullptr)
        return;
    // Only a permutation of the three positions can be applied without losing a slot.
    bool seen[kNumberOfEffects] = {false, false, false};
    for (int k = 0; k < kNumberOfEffects; ++k) {
        if (layout[k] < 0 || layout[k] >= kNumberOfEffects || seen[layout[k]])
            return;
        seen[layout[k]] = true;
    }
    Effect* old[kNumberOfEffects];
    for (int k = 0; k < kNumberOfEffects; ++k)
        old[k] = m_effects[k].Get();
    // Hold every slot while they are placed, so none is freed on the way.
    for (int k = 0; k < kNumberOfEffects; ++k)
        old[k]->Retain();
    for (int k = 0; k < kNumberOfEffects; ++k)
        m_effects[k].Exchange(old[layout[k]]);
    PublishEffects();
    // The extra references are dropped only after the new order is published.
    for (int k = 0; k < kNumberOfEffects; ++k)
        old[k]->Release();
}

// Reads the stored on flags, while Process picks its slots by the pushed flags, so a true result
// can still end with no slot running.
bool EffectChain::NeedsToProcess() const
{
    if (!m_bActive || std::fabs(m_fMix) < kMixThreshold)
        return false;
    for (const VObjectRef<Effect>& slot : m_effects)
        if (slot->GetEffectType() != Effect::e_noEffect && slot->IsActive())
            return true;
    return false;
}

// Only stores the seed; the slots receive it in the next Process call that gets past the early
// return.
void EffectChain::SetRandomSeed(uint32_t seed)
{
    m_bRandomSeeded = true;
    m_uRandomSeed = seed;
}

// Input and output must be distinct buffers when a slot runs, since Effect::Process requires that
// and ProcessMix reads the input again as the dry signal. The scratch pair is used only when two
// or three slots run.
void EffectChain::Process(float** input, float** output, float** scratch, unsigned int frames,
                          VDSP::SongInfo* songInfo)
{
    if (!NeedsToProcess()) {
        CopyBlock(input, output, frames);
        return;
    }
    // The test for zero frames also keeps the division below from dividing by zero.
    if (songInfo != nullptr && frames > 0) {
        // The modules see the length of the (sub-)block being processed.
        songInfo->m_blockLength = static_cast<int32_t>(frames);
        songInfo->m_oversampledBlockLength = static_cast<int32_t>(frames);
        songInfo->m_invOversampledBlockLength = 1.0f / static_cast<float>(frames);
    }
    // Adding the slot index before spreading gives each position its own seed.
    if (m_bRandomSeeded)
        for (int i = 0; i < kNumberOfEffects; ++i)
            m_effects[i]->FollowRandomSeed(VRand::Spread(m_uRandomSeed + static_cast<uint32_t>(i)));
    // A slot that is switched off (or empty) copies its input: it is left
    // out, and the others run in turn through the scratch pair so that the
    // last one writes the output.
    Effect* running[kNumberOfEffects];
    int count = 0;
    for (int i = 0; i < kNumberOfEffects; ++i)
        if (m_effects[i]->GetPushedActive() && m_effects[i]->GetEffectType() != Effect::e_noEffect)
            running[count++] = m_effects[i].Get();
    if (count == 0) {
        CopyBlock(input, output, frames);
    } else {
        float** from = input;
        for (int i = 0; i < count; ++i) {
            // Counts back from the last slot, which gets the output. With two running the targets
            // are scratch, output; with three they are output, scratch, output. No slot reads and
            // writes the same pair, and the input is never written.
            float** to = (count - 1 - i) % 2 == 0 ? output : scratch;
            running[i]->Process(const_cast<const float**>(from), to, frames, false, songInfo);
            from = to;
        }
    }
    ProcessMix(const_cast<const float**>(input), output, frames);
}

// Blends in place: output holds the wet signal on entry. With a mix of 0.25, an input of 1.0 and a
// wet sample of 0.5 give 0.75 + 0.125 = 0.875. A mix of 1 leaves the output as it is.
void EffectChain::ProcessMix(const float** input, float** output, unsigned int frames)
{
    if (std::fabs(m_fMix - 1.0f) < kMixThreshold)
        return;
    const float wet = m_fMix;
    const float dry = 1.0f - wet;
    for (int c = 0; c < 2; ++c) {
        const float* in = input[c];
        float* out = output[c];
        for (unsigned int k = 0; k < frames; ++k)
            out[k] = dry * in[k] + wet * out[k];
    }
}

// Tails add up because the slots run in series. Three slots at Effect's limit of 715827882 samples
// give 2147483646, which still fits a signed 32-bit counter.
uint32_t EffectChain::GetLengthOfTail() const
{
    // Each slot is held well below the limit; the sum is still checked.
    uint64_t total = 0;
    for (const VObjectRef<Effect>& slot : m_effects)
        total += slot->GetLengthOfTail();
    return total > kMaxLengthOfTail ? kMaxLengthOfTail : static_cast<uint32_t>(total);
}

bool EffectChain::IsSourceControlUsed(unsigned int control) const
{
    // The editor asks this while the audio thread may install effects, so it
    // reads the published slots, never the references the audio thread swaps.
    for (const auto& slot : m_publishedEffects) {
        const Effect* effect = slot.Acquire();
        if (effect != nullptr && effect->IsSourceControlUsed(control))
            return true;
    }
    return false;
}

void EffectChain::UpdateEffectModulationFlags()
{
    for (VObjectRef<Effect>& slot : m_effects)
        slot->UpdateModulationFlags();
}

// Mix, on flag and preset name are taken over at once in both cases; without immediate, the slots
// follow later through the delegate. Identity and delegate stay the chain's own.
void EffectChain::CopyFrom(const EffectChain& source, bool immediate)
{
    V_GUARD_BEGIN
    if (&source == this)
        return;
    m_fMix = source.m_fMix;
    m_bActive = source.m_bActive;
    m_presetName = source.m_presetName;
    if (immediate) {
        for (int i = 0; i < kNumberOfEffects; ++i)
            m_effects[i]->CopyFrom(*source.m_effects[i], true);
        return;
    }
    RequestCopiesFrom(source);
    V_GUARD_END("EffectChain::CopyFrom")
}

// Changes nothing in this chain; without a delegate the request is dropped. Empty source slots are
// requested too, as type 0, so that the target slot can be emptied.
void EffectChain::RequestCopiesFrom(const EffectChain& source)
{
    if (m_pAllocationDelegate == nullptr)
        return;
    for (int i = 0; i < kNumberOfEffects; ++i) {
        Effect* from = source.m_effects[i].Get();
        m_pAllocationDelegate->RequestEffectAllocation(from->GetEffectType(), m_effects[i].Get(), from, i,
                                                       m_liIdentity[0], m_liIdentity[1], m_liIdentity[2]);
    }
}

// Exchanges the contents of the slots, not the slot objects, so the published pointers stay valid
// and need no new publishing.
void EffectChain::SwapWith(EffectChain& other, bool flag)
{
    if (&other == this)
        return;
    std::swap(m_bActive, other.m_bActive);
    std::swap(m_fMix, other.m_fMix);
    m_presetName.Swap(other.m_presetName);
    for (int i = 0; i < kNumberOfEffects; ++i)
        m_effects[i]->SwapWith(*other.m_effects[i], flag);
}

void EffectChain::MoveFrom(EffectChain& source, bool immediate)
{
    V_GUARD_BEGIN
    if (&source == this)
        return;
    if (immediate) {
        for (int i = 0; i < kNumberOfEffects; ++i) {
            Effect& from = *source.m_effects[i];
            m_effects[i]->SetEffectType(from.GetEffectType(), nullptr, true);
            from.SetEffectType(Effect::e_noEffect, nullptr, false);
        }
        return;
    }
    // Without the flag a move is a copy request; the source is left as it
    // is, since the copies are made later from those very slots.
    RequestCopiesFrom(source);
    V_GUARD_END("EffectChain::MoveFrom")
}

// Leaves the chain on and fully wet, but with its slots empty NeedsToProcess is false and the
// input is passed through.
void EffectChain::ResetState(bool flag)
{
    V_GUARD_BEGIN
    m_fMix = 1.0f;
    m_bActive = true;
    m_presetName = Effect::kEffectDefaultPresetName;
    for (VObjectRef<Effect>& slot : m_effects)
        slot->ResetState(flag);
    V_GUARD_END("EffectChain::ResetState")
}

void EffectChain::SerializeAsXML(VXMLFile& file)
{
    V_GUARD_BEGIN
    char key[16];
    if (file.IsSaving()) {
        file.WriteAttribute("FXVer", 2.1f);
        // Empty slots are not written; on loading, a missing key empties the slot again.
        for (int i = 0; i < kNumberOfEffects; ++i) {
            if (m_effects[i]->GetEffectType() == Effect::e_noEffect)
                continue;
            std::snprintf(key, sizeof key, "Effect%d", i);
            file.WriteObject(key, *m_effects[i]);
        }
        file.WriteAttribute("IsActive", m_bActive);
        file.WriteObject("ChainPresetName", m_presetName);
        file.WriteAttribute("ChainMix", m_fMix);
        return;
    }
    if (!file.IsLoading())
        return;
    for (int i = 0; i < kNumberOfEffects; ++i) {
        Effect& slot = *m_effects[i];
        slot.UpdateSongInfo(m_songInfo);
        std::snprintf(key, sizeof key, "Effect%d", i);
        if (!file.ReadObject(key, slot)) {
            // Without this, a slot missing from the document would keep the effect it had before
            // loading.
            slot.SetEffectType(Effect::e_noEffect, m_songInfo, false);
            slot.UpdateModulationFlags();
        }
    }
    // A document without this attribute leaves the current on flag as it was, while a missing mix
    // falls back to 1.
    bool active = m_bActive;
    if (file.ReadAttribute("IsActive", active))
        m_bActive = active;
    file.ReadObject("ChainPresetName", m_presetName);
    float mix = 1.0f;
    file.ReadAttribute("ChainMix", mix);
    // Outside input: a mix that is no number, or outside 0..1, is held to it.
    m_fMix = std::isfinite(mix) ? std::fmin(1.0f, std::fmax(0.0f, mix)) : 1.0f;
    V_GUARD_END("EffectChain::SerializeAsXML")
}

// Works with the same two folders as DoShortenFXPath, so references made there can be resolved
// here.
bool EffectChain::DoExpandFXPath(const VString& reference, VString& path)
{
    V_GUARD_BEGIN
    return EffectPresetFiles::Expand(reference, Paths::GetUserEffectsChainPath(), Paths::GetSystemEffectsChainPath(),
                                     ProductDefines::kFileExtensionFXChainPreset, path);
    V_GUARD_END("EffectChain::DoExpandFXPath")
}

bool EffectChain::DoShortenFXPath(const VString& path, VString& reference)
{
    V_GUARD_BEGIN
    return EffectPresetFiles::Shorten(path, Paths::GetUserEffectsChainPath(), Paths::GetSystemEffectsChainPath(),
                                      reference);
    V_GUARD_END("EffectChain::DoShortenFXPath")
}

void EffectChain::ScanForAllPresets()
{
    V_GUARD_BEGIN
    if (ms_presetPaths == nullptr)
        ms_presetPaths = VObjectArrayTmpl<VString>::NewTyped();
    // The list is emptied first so that a repeated scan does not add the same paths twice. User
    // presets come before the system ones.
    ms_presetPaths->RemoveAllObjects();
    ScanFolderForPresets(Paths::GetUserEffectsChainPath(), *ms_presetPaths);
    ScanFolderForPresets(Paths::GetSystemEffectsChainPath(), *ms_presetPaths);
    V_GUARD_END("EffectChain::ScanForAllPresets")
}

void EffectChain::ScanFolderForPresets(const VString& folder, VObjectArrayTmpl<VString>& list)
{
    V_GUARD_BEGIN
    EffectPresetFiles::ScanFolder(folder, list, ProductDefines::kFileExtensionFXChainPreset, false);
    V_GUARD_END("EffectChain::ScanFolderForPresets")
}

// Replaces the contents of array with the known preset paths, scanning first if no list exists
// yet. A list that does exist is used as it stands, so files added since the last scan do not
// appear.
void EffectChain::FindPresets(VObjectArrayTmpl<VString>& array) const
{
    V_GUARD_BEGIN
    if (ms_presetPaths == nullptr)
        ScanForAllPresets();
    array.RemoveAllObjects();
    for (int i = 0; i < ms_presetPaths->Count(); ++i) {
        // Each path is copied into a new string, so the caller's array does not share objects with
        // the common list. The array holds its own reference, hence the Release.
        VString* entry = VString::NewString((*ms_presetPaths)[i]->Buffer());
        array.AddObject(entry);
        entry->Release();
    }
    V_GUARD_END("EffectChain::FindPresets")
}
