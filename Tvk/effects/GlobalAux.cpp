/*
 * Resets, silences and stores one global mix channel, and passes song info and panic on to its
 * effect chain. Saving and loading go through the same parts in the same order: mix state, output
 * state, chain, then the pre-fade flag.
 */
#include "effects/GlobalAux.h"

#include "editor/Options.h"

#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VXMLFile.h"

V_DEFINE_CLASS(GlobalAux, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(GlobalAux)

GlobalAux::GlobalAux(VClass* pClass) : VObject(pClass != nullptr ? pClass : TheClass())
{
    m_bPreFade = Options::ReadBoolean(VString(OptionKeys::kOptionKeyAuxesArePreFade), false);
}

GlobalAux::~GlobalAux() = default;

void GlobalAux::DoReset()
{
    V_GUARD_BEGIN
    ResetMixState();
    ResetOutputState();
    m_effectChain.ResetState(false);
    V_GUARD_END("GlobalAux::DoReset")
}

void GlobalAux::Panic()
{
    m_effectChain.Panic();
}

void GlobalAux::UpdateSongInfo(VDSP::SongInfo* songInfo)
{
    V_GUARD_BEGIN
    m_effectChain.UpdateSongInfo(songInfo);
    V_GUARD_END("GlobalAux::UpdateSongInfo")
}

void GlobalAux::SerializeAsXML(VXMLFile& file)
{
    V_GUARD_BEGIN
    if (file.IsSaving()) {
        file.WriteAttribute("Ver", 2.0f);
        SerializeMixState(file);
        SerializeOutputState(file);
        file.WriteObject("EffectChain", m_effectChain);
        file.WriteAttribute("IsPreFade", m_bPreFade);
    } else if (file.IsLoading()) {
        SerializeMixState(file);
        SerializeOutputState(file);
        file.ReadObject("EffectChain", m_effectChain);
        // Starts from the present value, so a document without the attribute leaves the flag as it
        // was.
        bool preFade = m_bPreFade;
        if (file.ReadAttribute("IsPreFade", preFade))
            m_bPreFade = preFade;
    }
    // Runs after the chain has been read, so that the flags are worked out from the loaded slots.
    m_effectChain.UpdateEffectModulationFlags();
    V_GUARD_END("GlobalAux::SerializeAsXML")
}
