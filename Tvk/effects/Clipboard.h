#pragma once
// The instrument's own clipboard (not the system's): copies of an engine, of
// one pattern slot and of an effect, and the objects a kit or drum load hands
// to the audio thread. Every store is a lock-free ring with room for one
// retained object, so either thread can take an object out and put it back
// without a lock. Indices of the per-engine rings are engine indices 0..7
// (0..3 for the graph engines' own loading rings), resolved by the caller; any
// other index is refused.

#include "effects/Effect.h"
#include "effects/EffectChain.h"

#include "core/MasterChannel.h"

#include "model/Engine.h"
#include "model/GraphEngine.h"
#include "model/StepPattern.h"

#include "VFoundation/TRingBuffer.h"

class Kriel;

class Clipboard
{
public:
    static constexpr int kNumberOfEngines = 8;
    static constexpr int kNumberOfGraphEngines = 4;

    // With an instrument, the three copies below are made under its
    // live-model reading, so that no load, paste or effect allocation lands
    // in the middle of one.
    explicit Clipboard(Kriel* instrument = nullptr);
    virtual ~Clipboard();

    Clipboard(const Clipboard&) = delete;
    Clipboard& operator=(const Clipboard&) = delete;

    // Offers an engine to the audio thread for that index, replacing one it
    // has not taken yet. False for a null engine or a full ring.
    bool PushLoadingEngine(Engine* engine, int index);
    // The waiting engine, whose reference passes to the caller.
    bool PopLoadingEngine(Engine** engine, int index);
    // The same for the master channel of a kit.
    bool PushLoadingMaster(MasterChannel* master);
    // The graph engines' loading rings: a ring of their own, so that a drum
    // load never takes a graph engine meant for a graph slot.
    bool PushLoadingGraphEngine(GraphEngine* engine, int index);
    bool PopLoadingGraphEngine(GraphEngine** engine, int index);

    // The copy protocol of the editor thread: the object the ring holds is
    // reused as the destination (a new one is made when the ring is empty),
    // the source is copied into it and it goes back into the ring. False when
    // the push fails; the copy is then dropped and the ring left empty. False
    // also, with the ring as it was, when the live model did not settle.
    bool CopyEngine(const Engine& source, int engineIndex, VDSP::SongInfo* songInfo);
    bool CopyPattern(const StepPattern& source, int engineIndex);
    bool CopyEffect(const Effect& source, VDSP::SongInfo* songInfo);

    VObjectRingBufferTmpl<Engine> m_engineCopy;
    VObjectRingBufferTmpl<StepPattern>* m_patternCopies[kNumberOfEngines];
    VObjectRingBufferTmpl<Effect> m_effectCopy;
    VObjectRingBufferTmpl<EffectChain> m_effectChainCopy;
    VObjectRingBufferTmpl<Engine>* m_loadingEngines[kNumberOfEngines];
    VObjectRingBufferTmpl<MasterChannel> m_loadingMaster;
    VObjectRingBufferTmpl<GraphEngine>* m_loadingGraphEngines[kNumberOfGraphEngines];
    StepPattern m_graphPatternCopies[kNumberOfGraphEngines];

private:
    Kriel* m_pInstrument;

    template <class T>
    static bool ReplaceWaiting(VObjectRingBufferTmpl<T>* ring, T* object);
    // The ring's object, or a new one from make, to copy into.
    template <class T, class Make>
    static VObjectRef<T> TakeForCopy(VObjectRingBufferTmpl<T>& ring, Make make);
};
