/*
 * Implements reference counting and the basic CF calls on top of CFObject. An object starts with
 * one reference, CFRetain and CFRelease adjust the count, and CFRelease deletes the object when
 * the last one goes. Two global counters track live objects and releases of null.
 */
#include <CoreFoundation/CFBase.h>

#include "AudioUnitStandIn.h"
#include "CFObject.h"

namespace AudioUnitStandIn {

namespace {
// Immortal objects are left out, so constants do not show up as live.
std::atomic<long> s_liveObjects{0};
std::atomic<long> s_nullReleases{0};
}  // namespace

CFObject::CFObject(CFTypeID typeId, bool immortal) : mTypeId(typeId), mImmortal(immortal), mCount(1)
{
    if (!mImmortal)
        s_liveObjects.fetch_add(1, std::memory_order_relaxed);
}

CFObject::~CFObject()
{
    if (!mImmortal)
        s_liveObjects.fetch_sub(1, std::memory_order_relaxed);
}

void CFObject::Retain()
{
    if (!mImmortal)
        mCount.fetch_add(1, std::memory_order_relaxed);
}

bool CFObject::Release()
{
    if (mImmortal)
        return false;
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier writes visible before the caller
    // deletes the object.
    return mCount.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

CFIndex CFObject::RetainCount() const
{
    return mImmortal ? 0x7fffffff : mCount.load(std::memory_order_relaxed);
}

long LiveCFObjectCount()
{
    return s_liveObjects.load(std::memory_order_relaxed);
}

long NullCFReleaseCount()
{
    return s_nullReleases.load(std::memory_order_relaxed);
}

void ResetNullCFReleaseCount()
{
    s_nullReleases.store(0, std::memory_order_relaxed);
}

void CountNullRelease()
{
    s_nullReleases.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace AudioUnitStandIn

using AudioUnitStandIn::CFObject;

const CFAllocatorRef kCFAllocatorDefault = nullptr;

CFTypeRef CFRetain(CFTypeRef cf)
{
    if (cf != nullptr)
        const_cast<CFObject*>(AudioUnitStandIn::ObjectOf(cf))->Retain();
    return cf;
}

void CFRelease(CFTypeRef cf)
{
    // Null is counted and otherwise ignored.
    if (cf == nullptr) {
        AudioUnitStandIn::CountNullRelease();
        return;
    }
    CFObject* object = const_cast<CFObject*>(AudioUnitStandIn::ObjectOf(cf));
    if (object->Release())
        delete object;
}

CFIndex CFGetRetainCount(CFTypeRef cf)
{
    return cf == nullptr ? 0 : AudioUnitStandIn::ObjectOf(cf)->RetainCount();
}

CFTypeID CFGetTypeID(CFTypeRef cf)
{
    return cf == nullptr ? 0 : AudioUnitStandIn::ObjectOf(cf)->TypeId();
}

Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2)
{
    if (cf1 == cf2)
        return true;
    if (cf1 == nullptr || cf2 == nullptr)
        return false;
    const CFObject* a = AudioUnitStandIn::ObjectOf(cf1);
    const CFObject* b = AudioUnitStandIn::ObjectOf(cf2);
    // Types are compared first, so Equals is only handed an object with its own type ID.
    return a->TypeId() == b->TypeId() && a->Equals(*b);
}

CFHashCode CFHash(CFTypeRef cf)
{
    return cf == nullptr ? 0 : AudioUnitStandIn::ObjectOf(cf)->Hash();
}
