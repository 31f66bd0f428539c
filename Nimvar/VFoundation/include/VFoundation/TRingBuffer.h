#pragma once
// A bounded first-in first-out queue of retained object pointers. It never
// locks and never allocates after construction, so any thread (the audio
// thread included) may push and pop.

#include "VFoundation/VException.h"
#include "VFoundation/VObject.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <new>

// The reference-counting policy of a ring: the element's own Retain/Release,
// so classes that override Release (the recycling pools) see the ring's releases.
template <class T>
class TRefCounted
{
public:
    static const char* ClassName() { return T::TheClass()->Name(); }
    static void Retain(T* object) { object->Retain(); }
    static void Release(T* object) { object->Release(); }
};

template <class T, class RefPolicy>
class TRingBuffer : public VObject
{
    V_DECLARE_CLASS(TRingBuffer)
public:
    // An empty ring of capacity 0 (every push and pop fails until SetCapacity).
    TRingBuffer() : VObject(TheClass()) {}
    explicit TRingBuffer(unsigned capacity) : VObject(TheClass()) { SetCapacity(capacity); }
    ~TRingBuffer() override;
    static TRingBuffer* New() { return new TRingBuffer(); }

    // Empties the ring (releasing its objects) and makes room for n objects;
    // n is limited to INT_MAX. Must not overlap any other operation. Throws a
    // VException (out of memory) when the slots cannot be had; the ring is
    // then of capacity 0.
    void SetCapacity(unsigned n);
    // Stores the object with one reference of its own. False for a null
    // object or a full ring; the object's count is then unchanged.
    bool Push(T* object);
    // Takes the oldest reachable object; the ring's reference passes to the
    // caller. False for a null out or an empty ring (*out is then meaningless).
    bool Pop(T** out);
    // Pops and releases as many objects as were stored at entry; false at the
    // first pop that fails.
    bool RemoveAllObjects();

    // The number of stored objects that poppers may still take.
    int UsedCount() const { return m_liUsedCount.load(std::memory_order_acquire); }
    // The number of empty slots that pushers may still take.
    int FreeCount() const { return m_liFreeCount.load(std::memory_order_acquire); }
    int Capacity() const { return m_liCapacity; }

    TRingBuffer(const TRingBuffer&) = delete;
    TRingBuffer& operator=(const TRingBuffer&) = delete;

protected:
    // Used by subclasses that share this ring's class record.
    explicit TRingBuffer(VClass* pClass, unsigned capacity) : VObject(pClass) { SetCapacity(capacity); }

private:
    typedef std::atomic<T*> Slot;

    // How often a search may wrap around the slot array before it gives up.
    static constexpr int kWrapAllowance = 100;

    Slot* NextSlot(Slot* slot) const { return slot + 1 == m_pSlots + m_liCapacity ? m_pSlots : slot + 1; }
    static void Advance(std::atomic<Slot*>& position, const TRingBuffer& ring);
    void FreeSlots();

    int m_liCapacity = 0;
    std::atomic<int> m_liUsedCount{0};
    std::atomic<int> m_liFreeCount{0};
    Slot* m_pSlots = nullptr;
    std::atomic<Slot*> m_pReadPosition{nullptr};
    std::atomic<Slot*> m_pWritePosition{nullptr};
};

// The concrete ring the system instantiates; it shares the ring's class record.
template <class T>
class VObjectRingBufferTmpl : public TRingBuffer<T, TRefCounted<T>>
{
    typedef TRingBuffer<T, TRefCounted<T>> Base;

public:
    explicit VObjectRingBufferTmpl(unsigned capacity) : Base(Base::TheClass(), capacity) {}
    ~VObjectRingBufferTmpl() override = default;
};

// ---- class record: one per element class, named "TRingBuffer_" + its name.

template <class T, class RefPolicy>
VClass* TRingBuffer<T, RefPolicy>::ms_theClass = nullptr;

template <class T, class RefPolicy>
VObject* TRingBuffer<T, RefPolicy>::NewForClassRecord_()
{
    return New();
}

template <class T, class RefPolicy>
VClass* TRingBuffer<T, RefPolicy>::TheClass()
{
    if (ms_theClass == nullptr) {
        char name[256];
        std::snprintf(name, sizeof(name), "TRingBuffer_%s", RefPolicy::ClassName());
        VClass::MakeClassRecord(name, VObject::TheClass(), &NewForClassRecord_, 1, &InitializeClass,
                                &UninitializeClass, sizeof(TRingBuffer), &ms_theClass);
    }
    return ms_theClass;
}

template <class T, class RefPolicy>
void TRingBuffer<T, RefPolicy>::InitializeClass()
{
}

template <class T, class RefPolicy>
void TRingBuffer<T, RefPolicy>::UninitializeClass()
{
}

// ---- the ring

template <class T, class RefPolicy>
TRingBuffer<T, RefPolicy>::~TRingBuffer()
{
    FreeSlots();
}

template <class T, class RefPolicy>
void TRingBuffer<T, RefPolicy>::FreeSlots()
{
    if (m_pSlots == nullptr)
        return;
    RemoveAllObjects();
    // Nothing runs concurrently here, so anything a pop could not reach is
    // still ours to release.
    for (int i = 0; i < m_liCapacity; ++i) {
        T* left = m_pSlots[i].exchange(nullptr);
        if (left != nullptr)
            RefPolicy::Release(left);
    }
    delete[] m_pSlots;
    m_pSlots = nullptr;
    m_liUsedCount.store(0);
}

template <class T, class RefPolicy>
void TRingBuffer<T, RefPolicy>::SetCapacity(unsigned n)
{
    FreeSlots();
    const int capacity = n > static_cast<unsigned>(INT_MAX) ? INT_MAX : static_cast<int>(n);
    m_liCapacity = 0;
    m_liFreeCount.store(0);
    m_pReadPosition.store(nullptr);
    m_pWritePosition.store(nullptr);
    if (capacity == 0)
        return;
    VObject__CheckIsNotForbiddenThreadID_Release();
    m_pSlots = new (std::nothrow) Slot[static_cast<size_t>(capacity)];
    if (m_pSlots == nullptr)
        throw VException(VException::kOutOfMemory, this, "TRingBuffer::SetCapacity", -1);
    for (int i = 0; i < capacity; ++i)
        m_pSlots[i].store(nullptr, std::memory_order_relaxed);
    m_liCapacity = capacity;
    m_liFreeCount.store(capacity);
    m_pReadPosition.store(m_pSlots);
    m_pWritePosition.store(m_pSlots);
}

template <class T, class RefPolicy>
void TRingBuffer<T, RefPolicy>::Advance(std::atomic<Slot*>& position, const TRingBuffer& ring)
{
    // One slot on from wherever the position stands now.
    Slot* seen = position.load(std::memory_order_acquire);
    while (!position.compare_exchange_weak(seen, ring.NextSlot(seen))) {
    }
}

template <class T, class RefPolicy>
bool TRingBuffer<T, RefPolicy>::Push(T* object)
{
    if (object == nullptr)
        return false;
    if (m_liFreeCount.fetch_sub(1) - 1 < 0) {
        m_liFreeCount.fetch_add(1);
        return false;
    }
    RefPolicy::Retain(object);

    Slot* slot = m_pWritePosition.load(std::memory_order_acquire);
    int wraps = kWrapAllowance;
    for (;;) {
        if (slot->load(std::memory_order_acquire) == nullptr) {
            T* expected = nullptr;
            if (slot->compare_exchange_strong(expected, object))
                break;
            slot = m_pWritePosition.load(std::memory_order_acquire);
            wraps = kWrapAllowance;
            continue;
        }
        Slot* next = NextSlot(slot);
        if (next == m_pSlots) {
            if (wraps == 0) {
                // Give the reservation back so the ring keeps its capacity.
                RefPolicy::Release(object);
                m_liFreeCount.fetch_add(1);
                return false;
            }
            --wraps;
        }
        slot = next;
    }

    Advance(m_pWritePosition, *this);
    m_liUsedCount.fetch_add(1);
    return true;
}

template <class T, class RefPolicy>
bool TRingBuffer<T, RefPolicy>::Pop(T** out)
{
    if (out == nullptr)
        return false;
    if (m_liUsedCount.fetch_sub(1) - 1 < 0) {
        m_liUsedCount.fetch_add(1);
        return false;
    }

    Slot* slot = m_pReadPosition.load(std::memory_order_acquire);
    int wraps = kWrapAllowance;
    for (;;) {
        T* found = slot->load(std::memory_order_acquire);
        if (found != nullptr) {
            *out = found;
            if (slot->compare_exchange_strong(found, nullptr))
                break;
            slot = m_pReadPosition.load(std::memory_order_acquire);
            wraps = kWrapAllowance;
            continue;
        }
        Slot* next = NextSlot(slot);
        if (next == m_pSlots) {
            if (wraps == 0) {
                // The object stays for a later pop: give the reservation back.
                m_liUsedCount.fetch_add(1);
                return false;
            }
            --wraps;
        }
        slot = next;
    }

    Advance(m_pReadPosition, *this);
    m_liFreeCount.fetch_add(1);
    return true;
}

template <class T, class RefPolicy>
bool TRingBuffer<T, RefPolicy>::RemoveAllObjects()
{
    const int n = m_liUsedCount.load();
    for (int i = 0; i < n; ++i) {
        T* object = nullptr;
        if (!Pop(&object))
            return false;
        RefPolicy::Release(object);
    }
    return true;
}
