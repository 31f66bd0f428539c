#pragma once
// The object behind every CoreFoundation reference of the stand-in: a
// reference count, a type id and the equality and hash CFEqual and CFHash
// use. Constant objects (CFSTR) are immortal and not counted as live.

#include <atomic>

#include <CoreFoundation/CFBase.h>

namespace AudioUnitStandIn {

enum CFTypeIds : CFTypeID
{
    kStringTypeId = 7,
    kDictionaryTypeId = 18,
    kArrayTypeId = 19,
    kDataTypeId = 20,
    kNumberTypeId = 22,
    kBundleTypeId = 31,
    kURLTypeId = 29
};

class CFObject
{
public:
    explicit CFObject(CFTypeID typeId, bool immortal = false);
    virtual ~CFObject();
    CFObject(const CFObject&) = delete;
    CFObject& operator=(const CFObject&) = delete;

    CFTypeID TypeId() const { return mTypeId; }
    bool Immortal() const { return mImmortal; }
    void Retain();
    // True when this was the last reference.
    bool Release();
    CFIndex RetainCount() const;

    // Objects of the same type id only.
    virtual bool Equals(const CFObject& other) const { return this == &other; }
    virtual CFHashCode Hash() const { return reinterpret_cast<CFHashCode>(this); }

private:
    CFTypeID mTypeId;
    bool mImmortal;
    std::atomic<long> mCount;
};

// Counts a CFRelease(NULL) for the test reach.
void CountNullRelease();

// The object behind a reference, or nullptr.
inline const CFObject* ObjectOf(CFTypeRef cf)
{
    return static_cast<const CFObject*>(cf);
}

// The reference of a CF type for an object (the object types derive from
// the CF structs' names).
template <class Object>
const Object* As(CFTypeRef cf, CFTypeID typeId)
{
    const CFObject* object = ObjectOf(cf);
    if (object == nullptr || object->TypeId() != typeId)
        return nullptr;
    return static_cast<const Object*>(object);
}

}  // namespace AudioUnitStandIn
