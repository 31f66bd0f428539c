#pragma once
// The owning smart pointer of the object model: holds one reference to an
// object and gives it back when exchanged, reallocated or destroyed.

#include "VFoundation/VObject.h"

#include <type_traits>
#include <utility>

namespace VObjectRefDetail {
// Typed arrays are made by NewTyped(), every other class by New().
template <class T, class = void>
struct HasNewTyped : std::false_type {};
template <class T>
struct HasNewTyped<T, std::void_t<decltype(T::NewTyped())>> : std::true_type {};

template <class T>
T* MakeInstance()
{
    if constexpr (HasNewTyped<T>::value)
        return T::NewTyped();
    else
        return T::New();
}
} // namespace VObjectRefDetail

template <class T>
class VObjectRef
{
public:
    VObjectRef() = default;
    // Holds the object without adopting: the caller keeps its own reference.
    explicit VObjectRef(T* object) : VObjectRef(object, false) {}
    // With adopt set, the reference the caller already owns becomes this one's.
    VObjectRef(T* object, bool adopt) : m_ptr(object)
    {
        if (m_ptr != nullptr && !adopt)
            m_ptr->Retain();
    }
    VObjectRef(const VObjectRef& other) : VObjectRef(other.m_ptr, false) {}
    VObjectRef(VObjectRef&& other) noexcept : m_ptr(other.m_ptr) { other.m_ptr = nullptr; }
    virtual ~VObjectRef()
    {
        if (m_ptr != nullptr)
            m_ptr->Release();
    }

    VObjectRef& operator=(const VObjectRef& other)
    {
        Exchange(other.m_ptr);
        return *this;
    }
    VObjectRef& operator=(VObjectRef&& other) noexcept
    {
        if (this != &other) {
            T* previous = m_ptr;
            m_ptr = other.m_ptr;
            other.m_ptr = nullptr;
            if (previous != nullptr)
                previous->Release();
        }
        return *this;
    }

    // Holds the new object (retained first) and gives back the old one.
    void Exchange(T* object)
    {
        if (object == m_ptr)
            return;
        if (object != nullptr)
            object->Retain();
        T* previous = m_ptr;
        m_ptr = object;
        if (previous != nullptr)
            previous->Release();
    }

    // Gives back the held object and holds a new instance of T.
    void Allocate()
    {
        T* previous = m_ptr;
        m_ptr = nullptr;
        if (previous != nullptr)
            previous->Release();
        m_ptr = VObjectRefDetail::MakeInstance<T>();
    }

    T* Get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    operator T*() const { return m_ptr; }

private:
    T* m_ptr = nullptr;
};
