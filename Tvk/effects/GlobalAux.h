#pragma once
// The base of a global mix channel: gain, pan, mute and solo, an output
// location, one effect chain and whether the aux sends are pre-fade. The
// master channel derives from it.

#include "effects/EffectChainUser.h"
#include "model/AudioOutputObject.h"
#include "model/MixableObject.h"

#include "VFoundation/VObject.h"

namespace VDSP {
class SongInfo;
}

class GlobalAux : public VObject, public MixableObject, public AudioOutputObject, public EffectChainUser
{
    V_DECLARE_CLASS(GlobalAux)
public:
    // Null means this class's own record. Reads the pre-fade preference.
    explicit GlobalAux(VClass* pClass = nullptr);
    ~GlobalAux() override;
    static GlobalAux* New() { return new GlobalAux(); }

    GlobalAux(const GlobalAux&) = delete;
    GlobalAux& operator=(const GlobalAux&) = delete;

    // Mix state, output location and chain back to their defaults; the
    // pre-fade flag stays.
    virtual void DoReset();
    void Panic();
    void UpdateSongInfo(VDSP::SongInfo* songInfo);

    bool IsPreFade() const { return m_bPreFade; }
    void SetPreFade(bool preFade) { m_bPreFade = preFade; }

    void SerializeAsXML(VXMLFile& file) override;

protected:
    bool m_bPreFade = false;
};
