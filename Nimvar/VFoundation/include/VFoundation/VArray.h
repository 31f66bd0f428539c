#pragma once
// Plain arrays of values that retain nothing: VArray1 (growable, owning or a
// view over storage owned elsewhere, optionally 16-byte aligned for vector
// code) and VArray2 (rows by columns in one block).

#include "VFoundation/VObject.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <new>
#include <utility>

// The common object base of the plain arrays; abstract.
class VArrayBase : public VObject
{
    V_DECLARE_CLASS(VArrayBase)
public:
    static VArrayBase* New() { return nullptr; }

protected:
    explicit VArrayBase(VClass* pClass = nullptr) : VObject(pClass != nullptr ? pClass : TheClass()) {}
    VArrayBase(const VArrayBase& other) : VObject(other) {}
    ~VArrayBase() override = default;
};

namespace VArrayDetail {
// Every block of both arrays comes from this one allocate/free pair, always
// aligned to at least 16 bytes, so no path can free with a mismatched call.
template <class T>
constexpr std::size_t BlockAlignment()
{
    return alignof(T) > 16 ? alignof(T) : 16;
}

// Storage for count default-constructed elements; null for a count of 0 or
// when the storage cannot be had.
template <class T>
T* NewBlock(int count)
{
    if (count <= 0 || static_cast<unsigned long long>(count) > static_cast<unsigned long long>(PTRDIFF_MAX) / sizeof(T))
        return nullptr;
    VObject__CheckIsNotForbiddenThreadID_Release();
    void* raw = ::operator new(static_cast<std::size_t>(count) * sizeof(T), std::align_val_t(BlockAlignment<T>()),
                               std::nothrow);
    if (raw == nullptr)
        return nullptr;
    T* elements = static_cast<T*>(raw);
    int made = 0;
    try {
        for (; made < count; ++made)
            new (elements + made) T();
    } catch (...) {
        while (made > 0)
            elements[--made].~T();
        ::operator delete(raw, std::align_val_t(BlockAlignment<T>()));
        throw;
    }
    return elements;
}

// Destroys the elements, last to first, and frees the block.
template <class T>
void DeleteBlock(T* elements, int count)
{
    if (elements == nullptr)
        return;
    for (int i = count - 1; i >= 0; --i)
        elements[i].~T();
    ::operator delete(static_cast<void*>(elements), std::align_val_t(BlockAlignment<T>()));
}
} // namespace VArrayDetail

template <class T>
class VArray1 : public VArrayBase
{
public:
    enum { kOwnsStorage = 1, kAligned = 2 };

    VArray1() : VArrayBase(VArrayBase::TheClass()) {}
    explicit VArray1(int count) : VArrayBase(VArrayBase::TheClass()) { internal_init(count, false); }
    // A view over storage owned elsewhere: count elements, never freed here.
    VArray1(T* data, int count)
        : VArrayBase(VArrayBase::TheClass()), m_data(data), m_count(data != nullptr && count > 0 ? count : 0),
          m_capacity(0), m_flags(0)
    {
    }
    // Copies hold their own storage with copies of the elements (also of a view).
    VArray1(const VArray1& other) : VArrayBase(other) { CopyFrom(other); }
    VArray1(VArray1&& other) noexcept : VArrayBase(other) { Steal(other); }
    ~VArray1() override
    {
        if ((m_flags & kOwnsStorage) != 0)
            deallocate();
    }

    VArray1& operator=(const VArray1& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    VArray1& operator=(VArray1&& other) noexcept
    {
        if (this != &other) {
            if ((m_flags & kOwnsStorage) != 0)
                deallocate();
            Steal(other);
        }
        return *this;
    }

    // Makes count default-constructed elements in fresh storage; keeps the
    // current storage when it is owned and already of that count and alignment.
    void internal_init(int count, bool aligned)
    {
        if (count < 0)
            count = 0;
        const int flags = aligned ? (kOwnsStorage | kAligned) : kOwnsStorage;
        if ((m_flags & kOwnsStorage) != 0 && m_data != nullptr && m_count == count && m_flags == flags)
            return;
        deallocate();
        if (count > 0) {
            T* data = aligned_new(count, aligned ? 16 : 0);
            if (data == nullptr)
                return;
            m_data = data;
            m_count = count;
            m_capacity = count;
        }
        m_flags = flags;
    }

    // Raises the capacity by amount (> 0), else doubles it (16 from nothing).
    // False, with nothing changed, when the storage cannot be had.
    bool Expand(int amount)
    {
        // A view has no capacity of its own: grow from its count.
        const long long base = std::max(m_capacity, m_count);
        long long newCapacity = amount > 0 ? base + amount : (base == 0 ? 16 : base * 2);
        if (newCapacity > INT_MAX)
            return false;
        const int alignment = (m_flags & kAligned) != 0 ? 16 : 0;
        T* data = aligned_new(static_cast<int>(newCapacity), alignment);
        if (data == nullptr)
            return false;
        try {
            for (int i = 0; i < m_count; ++i)
                data[i] = std::move(m_data[i]);
        } catch (...) {
            aligned_delete(data, static_cast<int>(newCapacity), alignment);
            throw;
        }
        if ((m_flags & kOwnsStorage) != 0)
            aligned_delete(m_data, m_capacity, alignment);
        m_data = data;
        m_capacity = static_cast<int>(newCapacity);
        m_flags |= kOwnsStorage;
        return true;
    }

    // Appends, growing first when full; false when it could not grow.
    bool Append(const T& value)
    {
        if (m_count >= m_capacity) {
            // The value may live in the storage that growing frees.
            T kept(value);
            if (!Expand(0))
                return false;
            m_data[m_count++] = std::move(kept);
            return true;
        }
        m_data[m_count++] = value;
        return true;
    }

    // Frees owned storage (destroying its elements); the array is then empty.
    void deallocate()
    {
        if ((m_flags & kOwnsStorage) != 0)
            aligned_delete(m_data, m_capacity, (m_flags & kAligned) != 0 ? 16 : 0);
        m_data = nullptr;
        m_count = 0;
        m_capacity = 0;
        m_flags = kOwnsStorage;
    }

    // Storage for count default-constructed elements (null for 0), aligned to
    // at least the alignment (16 or 0 for none).
    static T* aligned_new(int count, int alignment)
    {
        (void)alignment; // every block is aligned to at least 16 bytes
        return VArrayDetail::NewBlock<T>(count);
    }
    static void aligned_delete(T* storage, int count, int alignment)
    {
        (void)alignment;
        if (count > 0)
            VArrayDetail::DeleteBlock(storage, count);
    }

    int Count() const { return m_count; }
    // Lowers the count (0 included) without destroying elements; a count
    // above the elements in use is refused.
    bool SetCount(int count)
    {
        if (count < 0 || count > m_count)
            return false;
        m_count = count;
        return true;
    }
    int Capacity() const { return m_capacity; }
    int Flags() const { return m_flags; }
    bool IsView() const { return (m_flags & kOwnsStorage) == 0; }
    T* Data() { return m_data; }
    const T* Data() const { return m_data; }
    T& operator[](int index) { return m_data[index]; }
    const T& operator[](int index) const { return m_data[index]; }

private:
    void CopyFrom(const VArray1& other)
    {
        const bool aligned = ((m_flags | other.m_flags) & kAligned) != 0;
        if ((m_flags & kOwnsStorage) != 0 && m_capacity >= other.m_count && m_data != nullptr) {
            for (int i = 0; i < other.m_count; ++i)
                m_data[i] = other.m_data[i];
            m_count = other.m_count;
            return;
        }
        T* data = aligned_new(other.m_count, aligned ? 16 : 0);
        if (data == nullptr && other.m_count > 0)
            throw std::bad_alloc();
        for (int i = 0; i < other.m_count; ++i)
            data[i] = other.m_data[i];
        if ((m_flags & kOwnsStorage) != 0)
            deallocate();
        m_data = data;
        m_count = other.m_count;
        m_capacity = other.m_count;
        m_flags = aligned ? (kOwnsStorage | kAligned) : kOwnsStorage;
    }

    void Steal(VArray1& other)
    {
        m_data = other.m_data;
        m_count = other.m_count;
        m_capacity = other.m_capacity;
        m_flags = other.m_flags;
        other.m_data = nullptr;
        other.m_count = 0;
        other.m_capacity = 0;
        other.m_flags = kOwnsStorage;
    }

    T* m_data = nullptr;
    int m_count = 0;
    int m_capacity = 0;
    int m_flags = kOwnsStorage;
};

template <class T>
class VArray2 : public VArrayBase
{
public:
    VArray2() : VArrayBase(VArrayBase::TheClass()) {}
    VArray2(int rows, int columns) : VArrayBase(VArrayBase::TheClass()) { Resize(rows, columns); }
    // Copies hold their own storage with copies of the elements.
    VArray2(const VArray2& other) : VArrayBase(other) { CopyFrom(other); }
    ~VArray2() override
    {
        if (!m_bExternal)
            VArrayDetail::DeleteBlock(m_data, m_allocated);
        m_data = nullptr;
        m_rows = 0;
        m_columns = 0;
        m_allocated = 0;
        m_bExternal = false;
    }

    VArray2& operator=(const VArray2& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }

    // Makes rows by columns constructed elements, keeping owned storage of that
    // element count. False, with nothing changed, when the storage cannot be had.
    bool Resize(int rows, int columns)
    {
        if (rows < 0)
            rows = 0;
        if (columns < 0)
            columns = 0;
        const long long total = static_cast<long long>(rows) * columns;
        if (total > INT_MAX)
            return false;
        if (m_bExternal || m_allocated != total) {
            T* data = VArrayDetail::NewBlock<T>(static_cast<int>(total));
            if (data == nullptr && total > 0)
                return false;
            if (!m_bExternal)
                VArrayDetail::DeleteBlock(m_data, m_allocated);
            m_data = data;
            m_bExternal = false;
            m_allocated = static_cast<int>(total);
        }
        m_rows = rows;
        m_columns = columns;
        return true;
    }

    // Uses storage that belongs to someone else; it is never freed here.
    void SetExternalData(T* data, int rows, int columns)
    {
        if (!m_bExternal)
            VArrayDetail::DeleteBlock(m_data, m_allocated);
        m_data = data;
        m_rows = data != nullptr && rows > 0 ? rows : 0;
        m_columns = data != nullptr && columns > 0 ? columns : 0;
        m_allocated = m_rows * m_columns;
        m_bExternal = true;
    }

    int Rows() const { return m_rows; }
    int Columns() const { return m_columns; }
    int AllocatedCount() const { return m_allocated; }
    bool IsExternal() const { return m_bExternal; }
    T* Data() { return m_data; }
    const T* Data() const { return m_data; }
    T* Row(int row) { return m_data + static_cast<std::ptrdiff_t>(row) * m_columns; }
    const T* Row(int row) const { return m_data + static_cast<std::ptrdiff_t>(row) * m_columns; }
    // A view of one row (columns elements), valid while this array is.
    VArray1<T> RowView(int row) { return VArray1<T>(Row(row), m_columns); }
    T& operator()(int row, int column) { return m_data[static_cast<std::ptrdiff_t>(row) * m_columns + column]; }
    const T& operator()(int row, int column) const
    {
        return m_data[static_cast<std::ptrdiff_t>(row) * m_columns + column];
    }

private:
    void CopyFrom(const VArray2& other)
    {
        const int total = other.m_rows * other.m_columns;
        if (!Resize(other.m_rows, other.m_columns))
            throw std::bad_alloc();
        for (int i = 0; i < total; ++i)
            m_data[i] = other.m_data[i];
    }

    T* m_data = nullptr;
    int m_rows = 0;
    int m_columns = 0;
    int m_allocated = 0;
    bool m_bExternal = false;
};
