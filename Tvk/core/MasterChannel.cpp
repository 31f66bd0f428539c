/*
 * Treats a bus as three parts, the mix, the outputs and the effect chain, and saves, copies and
 * swaps them in that order. Copy, swap and move do nothing when given the object itself. A move is
 * a copy followed by a reset of the source, whose extent depends on whether the slots were copied
 * at once.
 */
#include "core/MasterChannel.h"

#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VXMLFile.h"

V_DEFINE_CLASS(MasterChannel, GlobalAux)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(MasterChannel)

MasterChannel::MasterChannel() : GlobalAux(TheClass())
{
    m_effectChain.SetIdentity(kMasterChainEngineIndex, -1, -1);
}

MasterChannel::~MasterChannel() = default;

void MasterChannel::SerializeAsXML(VXMLFile& file)
{
    V_GUARD_BEGIN
    if (file.IsSaving()) {
        file.WriteAttribute("Ver", 2.0f);
        SerializeMixState(file);
        SerializeOutputState(file);
        file.WriteObject("EffectChain", m_effectChain);
    } else if (file.IsLoading()) {
        // "Ver" is written for older readers only.
        SerializeMixState(file);
        SerializeOutputState(file);
        file.ReadObject("EffectChain", m_effectChain);
    }
    // Runs after saving too, but matters after loading, when the flags must match the chain just
    // read.
    m_effectChain.UpdateEffectModulationFlags();
    V_GUARD_END("MasterChannel::SerializeAsXML")
}

void MasterChannel::DoReset()
{
    V_GUARD_BEGIN
    GlobalAux::DoReset();
    V_GUARD_END("MasterChannel::DoReset")
}

void MasterChannel::CopyFrom(const MasterChannel& source, bool immediate)
{
    V_GUARD_BEGIN
    if (&source == this)
        return;
    CopyMixFrom(source);
    CopyOutputsFrom(source);
    m_effectChain.CopyFrom(source.m_effectChain, immediate);
    V_GUARD_END("MasterChannel::CopyFrom")
}

void MasterChannel::SwapWith(MasterChannel& other, bool flag)
{
    V_GUARD_BEGIN
    if (&other == this)
        return;
    SwapMixWith(other);
    SwapOutputsWith(other);
    m_effectChain.SwapWith(other.m_effectChain, flag);
    V_GUARD_END("MasterChannel::SwapWith")
}

void MasterChannel::MoveFrom(MasterChannel& source, bool immediate)
{
    // Without this test, moving an object onto itself would copy nothing and then reset it, losing
    // its state.
    V_GUARD_BEGIN
    if (&source == this)
        return;
    CopyFrom(source, immediate);
    if (immediate) {
        source.ResetState(immediate);
        return;
    }
    source.ResetMixState();
    source.ResetOutputState();
    V_GUARD_END("MasterChannel::MoveFrom")
}

void MasterChannel::ResetState(bool /*flag*/)
{
    V_GUARD_BEGIN
    DoReset();
    V_GUARD_END("MasterChannel::ResetState")
}
