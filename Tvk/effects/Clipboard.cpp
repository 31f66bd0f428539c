/*
 * Keeps copied and freshly loaded objects in rings that hold one object each, so that the editor
 * and audio threads can exchange them without a lock. For loading, a push first throws out
 * whatever still waits and a pop hands the reference to the taker. For copying, the held object is
 * taken out, overwritten from the source and put back, which spares a new allocation on later
 * copies. The copies are made under a live-model reading and give up if the model does not settle.
 */
#include "effects/Clipboard.h"

#include "core/Kriel.h"

Clipboard::Clipboard(Kriel* instrument)
    : m_engineCopy(1), m_effectCopy(1), m_effectChainCopy(1), m_loadingMaster(1), m_pInstrument(instrument)
{
    for (int i = 0; i < kNumberOfEngines; ++i) {
        // The per-engine rings are reference counted, so the destructor calls Release on them
        // instead of deleting them.
        m_patternCopies[i] = new VObjectRingBufferTmpl<StepPattern>(1);
        m_loadingEngines[i] = new VObjectRingBufferTmpl<Engine>(1);
    }
    for (int g = 0; g < kNumberOfGraphEngines; ++g)
        m_loadingGraphEngines[g] = new VObjectRingBufferTmpl<GraphEngine>(1);
    for (int g = 0; g < kNumberOfGraphEngines; ++g)
        m_graphPatternCopies[g].Initialize(nullptr, static_cast<unsigned>(g));
}

Clipboard::~Clipboard()
{
    for (int i = 0; i < kNumberOfEngines; ++i) {
        m_patternCopies[i]->Release();
        m_loadingEngines[i]->Release();
    }
    for (int g = 0; g < kNumberOfGraphEngines; ++g)
        m_loadingGraphEngines[g]->Release();
}

// Only the newest object matters to the taker: if two kits are loaded quickly, the first kit's
// untaken engine is released and the second's takes its place. With a null object the ring is
// still emptied, and the answer is false.
template <class T>
bool Clipboard::ReplaceWaiting(VObjectRingBufferTmpl<T>* ring, T* object)
{
    if (ring == nullptr)
        return false;
    // An object the audio thread has not taken yet is replaced.
    while (ring->UsedCount() > 0) {
        T* waiting = nullptr;
        // The other thread may take the object between the count and this call. The ring is then
        // empty, which is all the loop wants.
        if (!ring->Pop(&waiting))
            break;
        // Pop passed the ring's reference to this method, so it has to be dropped here or the
        // object would leak.
        waiting->Release();
    }
    if (object == nullptr)
        return false;
    return ring->Push(object);
}

bool Clipboard::PushLoadingEngine(Engine* engine, int index)
{
    if (index < 0 || index >= kNumberOfEngines)
        return false;
    return ReplaceWaiting(m_loadingEngines[index], engine);
}

bool Clipboard::PopLoadingEngine(Engine** engine, int index)
{
    if (index < 0 || index >= kNumberOfEngines || engine == nullptr)
        return false;
    return m_loadingEngines[index]->Pop(engine);
}

bool Clipboard::PushLoadingMaster(MasterChannel* master)
{
    return ReplaceWaiting(&m_loadingMaster, master);
}

bool Clipboard::PushLoadingGraphEngine(GraphEngine* engine, int index)
{
    if (index < 0 || index >= kNumberOfGraphEngines)
        return false;
    return ReplaceWaiting(m_loadingGraphEngines[index], engine);
}

bool Clipboard::PopLoadingGraphEngine(GraphEngine** engine, int index)
{
    if (index < 0 || index >= kNumberOfGraphEngines || engine == nullptr)
        return false;
    return m_loadingGraphEngines[index]->Pop(engine);
}

// The ring's reference moves into the returned one, so the ring stays empty until the caller
// pushes the object back. A caller that returns in between loses the held copy.
template <class T, class Make>
VObjectRef<T> Clipboard::TakeForCopy(VObjectRingBufferTmpl<T>& ring, Make make)
{
    T* held = nullptr;
    if (ring.Pop(&held) && held != nullptr)
        return VObjectRef<T>(held, true);
    return VObjectRef<T>(make(), true);
}

bool Clipboard::CopyEngine(const Engine& source, int engineIndex, VDSP::SongInfo* songInfo)
{
    Kriel::LiveModelCopy reading(m_pInstrument);
    // Checked before TakeForCopy, so that giving up leaves the earlier copy in its ring.
    if (!reading.IsSettled())
        return false;
    VObjectRef<Engine> copy = TakeForCopy(m_engineCopy, [&] {
        Engine* engine = Engine::New();
        // Initialize takes the index unsigned; a negative one would turn into a huge number, so it
        // becomes 0.
        engine->Initialize(static_cast<unsigned>(engineIndex < 0 ? 0 : engineIndex), nullptr);
        engine->UpdateSongInfo(songInfo);
        return engine;
    });
    copy->CopyFrom(source, true);
    return m_engineCopy.Push(copy.Get());
}

bool Clipboard::CopyPattern(const StepPattern& source, int engineIndex)
{
    // Has to come first, as the index selects the ring below.
    if (engineIndex < 0 || engineIndex >= kNumberOfEngines)
        return false;
    Kriel::LiveModelCopy reading(m_pInstrument);
    if (!reading.IsSettled())
        return false;
    VObjectRingBufferTmpl<StepPattern>& ring = *m_patternCopies[engineIndex];
    VObjectRef<StepPattern> copy = TakeForCopy(ring, [] {
        StepPattern* pattern = StepPattern::New();
        pattern->Initialize(nullptr, 0);
        // Made with the maximum number of steps because the pattern is reused: a later, longer
        // source has to fit as well.
        pattern->AllocateSteps(static_cast<unsigned>(Defines::kMaxStepsPerPattern), nullptr);
        return pattern;
    });
    copy->CopyFrom(source, true);
    // Marks only the copy; the source keeps its name.
    copy->AppendCopyFlagToName();
    return ring.Push(copy.Get());
}

bool Clipboard::CopyEffect(const Effect& source, VDSP::SongInfo* songInfo)
{
    Kriel::LiveModelCopy reading(m_pInstrument);
    if (!reading.IsSettled())
        return false;
    VObjectRef<Effect> copy = TakeForCopy(m_effectCopy, [&] {
        Effect* effect = Effect::New();
        effect->UpdateSongInfo(songInfo);
        return effect;
    });
    copy->CopyFrom(source, true);
    return m_effectCopy.Push(copy.Get());
}
