#pragma once
// A process-wide object that a library makes on first use and frees in its
// last shut-down, so that a plug-in module unloaded and loaded again leaves
// nothing behind and starts afresh. The holder itself has a constant
// initialiser and a trivial destructor: nothing of it runs at exit, when a
// thread of the host may still use the object.

#include <atomic>
#include <mutex>

template <class T>
class VLibraryStatic
{
public:
    constexpr VLibraryStatic() = default;
    VLibraryStatic(const VLibraryStatic&) = delete;
    VLibraryStatic& operator=(const VLibraryStatic&) = delete;

    // The object, made by make() (which answers a new T) on first use.
    template <class Make>
    T& Get(Make make)
    {
        T* object = m_object.load(std::memory_order_acquire);
        if (object != nullptr)
            return *object;
        std::lock_guard<std::mutex> lock(m_lock);
        object = m_object.load(std::memory_order_acquire);
        if (object == nullptr) {
            object = make();
            m_object.store(object, std::memory_order_release);
        }
        return *object;
    }
    T& Get()
    {
        return Get([] { return new T(); });
    }

    T* GetIfMade() const { return m_object.load(std::memory_order_acquire); }

    // Frees the object; the next Get makes a new one. Only while nothing
    // else uses it (a library's last shut-down).
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        delete m_object.exchange(nullptr, std::memory_order_acq_rel);
    }

private:
    std::atomic<T*> m_object{nullptr};
    std::mutex m_lock;
};
