#pragma once
// The class-wide recycling ring of a pooled music class (notes, patterns,
// active patterns): made on demand or up front, emptied and dropped by the
// library's shut-down. Safe to reach from any thread.

#include "VFoundation/TRingBuffer.h"

#include <atomic>

namespace VMusicDetail {

template <class T>
class RecyclePool
{
public:
    explicit constexpr RecyclePool(unsigned capacity) : m_capacity(capacity) {}
    RecyclePool(const RecyclePool&) = delete;
    RecyclePool& operator=(const RecyclePool&) = delete;

    // The ring; made first when create is set and there is none.
    VObjectRingBufferTmpl<T>* Get(bool create)
    {
        VObjectRingBufferTmpl<T>* pool = m_pool.load(std::memory_order_acquire);
        if (pool != nullptr || !create)
            return pool;
        VObjectRingBufferTmpl<T>* made = new VObjectRingBufferTmpl<T>(m_capacity);
        if (m_pool.compare_exchange_strong(pool, made, std::memory_order_acq_rel))
            return made;
        // Another thread made it first.
        made->Release();
        return pool;
    }

    // A pooled object (the pool's reference becomes the caller's), or null.
    T* Pop()
    {
        VObjectRingBufferTmpl<T>* pool = Get(false);
        T* object = nullptr;
        if (pool == nullptr || !pool->Pop(&object))
            return nullptr;
        return object;
    }

    // Puts the object in the ring (which retains it), making the ring when
    // needed; false when it is full.
    bool Push(T* object) { return Get(true)->Push(object); }
    // The same, without making a missing ring.
    bool PushIfPresent(T* object)
    {
        VObjectRingBufferTmpl<T>* pool = Get(false);
        return pool != nullptr && pool->Push(object);
    }

    // Pushes an object whose last reference goes, with its pooled flag set
    // while it lies in the ring (cleared again when it does not fit).
    void Recycle(T* object, bool& pooled, bool makeRing)
    {
        pooled = true;
        if (!(makeRing ? Push(object) : PushIfPresent(object)))
            pooled = false;
    }

    // Empties the ring and drops it. The pooled objects are still marked as
    // pooled, so the ring's releases destroy them instead of pooling them again.
    void ReleaseAll()
    {
        VObjectRingBufferTmpl<T>* pool = m_pool.exchange(nullptr, std::memory_order_acq_rel);
        if (pool == nullptr)
            return;
        pool->RemoveAllObjects();
        pool->Release();
    }

    int Count()
    {
        VObjectRingBufferTmpl<T>* pool = Get(false);
        return pool != nullptr ? pool->UsedCount() : 0;
    }

private:
    std::atomic<VObjectRingBufferTmpl<T>*> m_pool{nullptr};
    const unsigned m_capacity;
};

} // namespace VMusicDetail
