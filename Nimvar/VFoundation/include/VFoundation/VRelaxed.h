#pragma once
// A model field that one thread writes while another reads it: every read
// and write is a relaxed atomic access, so a reader sees some whole value
// (never a torn one) and the access is not a data race. It reads and assigns
// like the plain T it replaces, and copying copies the value, so objects that
// hold it keep their initialisers, copies and swaps.
//
// There are no compound operators (+=, ++): one thread's load and store
// would silently lose another's update. Write `x = x + 1` where a single
// writer owns the field, or use exchange where two threads must not lose an
// update. A pointer that publishes an object another thread reads through is
// stored with Publish (release) and read with Acquire.

#include <atomic>
#include <cstddef>
#include <type_traits>

namespace VFoundation
{

template <typename T>
class VRelaxed
{
    static_assert(std::is_trivially_copyable<T>::value, "VRelaxed holds trivially copyable values only");
    static_assert(std::atomic<T>::is_always_lock_free, "VRelaxed holds lock-free values only");

public:
    VRelaxed() noexcept : m_value(T()) {}
    VRelaxed(T value) noexcept : m_value(value) {}
    VRelaxed(const VRelaxed& other) noexcept : m_value(other.load()) {}

    VRelaxed& operator=(const VRelaxed& other) noexcept
    {
        store(other.load());
        return *this;
    }
    VRelaxed& operator=(T value) noexcept
    {
        store(value);
        return *this;
    }

    operator T() const noexcept { return load(); }
    // For a pointer: the object's members through the field.
    T operator->() const noexcept { return load(); }

    T load() const noexcept { return m_value.load(std::memory_order_relaxed); }
    void store(T value) noexcept { m_value.store(value, std::memory_order_relaxed); }
    // Stores and returns the value before, as one step.
    T exchange(T value) noexcept { return m_value.exchange(value, std::memory_order_relaxed); }

    // A pointer to an object made or changed before the store: a reader
    // that loads it with Acquire sees the object as it was stored.
    void Publish(T value) noexcept { m_value.store(value, std::memory_order_release); }
    T Acquire() const noexcept { return m_value.load(std::memory_order_acquire); }

    VRelaxed& operator+=(T) = delete;
    VRelaxed& operator-=(T) = delete;
    VRelaxed& operator*=(T) = delete;
    VRelaxed& operator/=(T) = delete;
    VRelaxed& operator|=(T) = delete;
    VRelaxed& operator&=(T) = delete;
    VRelaxed& operator^=(T) = delete;
    VRelaxed& operator++() = delete;
    VRelaxed& operator--() = delete;
    T operator++(int) = delete;
    T operator--(int) = delete;

private:
    std::atomic<T> m_value;
};

// Element by element, in place of a memcpy into or out of relaxed fields.
template <typename T>
void StoreRelaxed(VRelaxed<T>* target, const T* source, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        target[i].store(source[i]);
}
template <typename T>
void LoadRelaxed(T* target, const VRelaxed<T>* source, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        target[i] = source[i].load();
}
template <typename T>
void FillRelaxed(VRelaxed<T>* target, T value, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        target[i].store(value);
}

} // namespace VFoundation
