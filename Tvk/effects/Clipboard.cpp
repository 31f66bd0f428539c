#include "effects/Clipboard.h"

Clipboard::Clipboard() : m_engineCopy(1), m_effectCopy(1), m_effectChainCopy(1), m_loadingMaster(1)
{
    for (int i = 0; i < kNumberOfEngines; ++i) {
        m_patternCopies[i] = new VObjectRingBufferTmpl<StepPattern>(1);
        m_loadingEngines[i] = new VObjectRingBufferTmpl<Engine>(1);
    }
    for (int g = 0; g < kNumberOfGraphEngines; ++g)
        m_graphPatternCopies[g].Initialize(nullptr, static_cast<unsigned>(g));
}

Clipboard::~Clipboard()
{
    for (int i = 0; i < kNumberOfEngines; ++i) {
        m_patternCopies[i]->Release();
        m_loadingEngines[i]->Release();
    }
}

template <class T>
bool Clipboard::ReplaceWaiting(VObjectRingBufferTmpl<T>* ring, T* object)
{
    if (ring == nullptr)
        return false;
    // An object the audio thread has not taken yet is replaced.
    while (ring->UsedCount() > 0) {
        T* waiting = nullptr;
        if (!ring->Pop(&waiting))
            break;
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
