#pragma once
// The master bus: gain, pan, mute and solo, an output location and the
// master effect chain. The instrument owns the live one; kit loading and
// undo build further ones on the editor thread and hand them to the audio
// thread, which takes them over by copy, swap or move.

#include "effects/GlobalAux.h"
#include "model/ICopyableObject.h"

class VXMLFile;

class MasterChannel : public GlobalAux, public ICopyableObject<MasterChannel>
{
    V_DECLARE_CLASS(MasterChannel)
public:
    // The engine index by which effect messages address the master chain.
    static constexpr int kMasterChainEngineIndex = -3;

    MasterChannel();
    ~MasterChannel() override;
    static MasterChannel* New() { return new MasterChannel(); }

    MasterChannel(const MasterChannel&) = delete;
    MasterChannel& operator=(const MasterChannel&) = delete;

    // "Ver", the mix state, "OutputLocation" and the "EffectChain" element;
    // the pre-fade flag is not part of the master's form.
    void SerializeAsXML(VXMLFile& file) override;

    // Mix state, output location and chain back to their defaults.
    void DoReset() override;

    // Mix state, output location and chain. With immediate set each slot is
    // copied in place (editor thread); otherwise slot copies are requested
    // through the chain's allocation delegate.
    void CopyFrom(const MasterChannel& source, bool immediate) override;
    void SwapWith(MasterChannel& other, bool flag) override;
    // Takes the source's state and resets the source. Without immediate the
    // slot copies are made later from the source's own slots, so its chain
    // is left as it is until then; only its mix state and output are reset.
    void MoveFrom(MasterChannel& source, bool immediate) override;
    // The flag is not used.
    void ResetState(bool flag) override;
};
