// CFArray and CFDictionary: small linear collections with the callbacks
// given at creation.

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDictionary.h>

#include <utility>
#include <vector>

#include "CFObject.h"

namespace {

// CFRetain hands back the reference it was given, so a collection using this callback stores the
// original pointer and holds one more reference to it.
const void* RetainObject(CFAllocatorRef, const void* value)
{
    return CFRetain(value);
}

void ReleaseObject(CFAllocatorRef, const void* value)
{
    CFRelease(value);
}

Boolean EqualObjects(const void* a, const void* b)
{
    return CFEqual(a, b);
}

// Fills the hash slot of the key callbacks below; lookup in __CFDictionary goes through equal and
// does not call it.
CFHashCode HashObject(const void* value)
{
    return CFHash(value);
}

}  // namespace

// Positional initialisers: version, retain, release, copyDescription, equal. __CFArray copies just
// retain, release and equal, so the null description slot is not consulted.
const CFArrayCallBacks kCFTypeArrayCallBacks = {0, RetainObject, ReleaseObject, nullptr, EqualObjects};
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0,       RetainObject, ReleaseObject,
                                                                nullptr, EqualObjects, HashObject};
// Keys are retained rather than copied: the stand-in's strings are
// immutable, so a copy and a retained original read the same.
const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks = {0,       RetainObject, ReleaseObject,
                                                                      nullptr, EqualObjects, HashObject};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, RetainObject, ReleaseObject, nullptr,
                                                                    EqualObjects};

// Backs both CFArrayRef and CFMutableArrayRef; the difference lies in the reference type, not in
// the object. CFObject has to stay the first base, since references pass through void pointers and
// are cast straight back to CFObject.
struct __CFArray : AudioUnitStandIn::CFObject
{
    // Null callbacks, or a null member, mean raw pointers: no reference is taken or dropped, and
    // elements are compared by address.
    explicit __CFArray(const CFArrayCallBacks* callBacks)
        : CFObject(AudioUnitStandIn::kArrayTypeId),
          retain(callBacks != nullptr ? callBacks->retain : nullptr),
          release(callBacks != nullptr ? callBacks->release : nullptr),
          equal(callBacks != nullptr ? callBacks->equal : nullptr)
    {
    }
    // Gives back the reference Append took for each element. The vector does not own what it
    // points to, so without this loop the elements would stay retained.
    ~__CFArray() override
    {
        if (release != nullptr)
            for (const void* value : values)
                release(nullptr, value);
    }
    // Stores what retain returns rather than the argument, so a callback may substitute a copy;
    // that same pointer later goes to release and equal.
    void Append(const void* value) { values.push_back(retain != nullptr ? retain(nullptr, value) : value); }
    // The cast relies on the caller having matched type ids first. Comparing sizes up front keeps
    // the index valid in both vectors. This array's equal callback decides, and position counts.
    bool Equals(const CFObject& other) const override
    {
        const __CFArray& array = static_cast<const __CFArray&>(other);
        if (values.size() != array.values.size())
            return false;
        for (size_t i = 0; i < values.size(); ++i)
            if (equal != nullptr ? !equal(values[i], array.values[i]) : values[i] != array.values[i])
                return false;
        return true;
    }

    CFArrayRetainCallBack retain;
    CFArrayReleaseCallBack release;
    CFArrayEqualCallBack equal;
    std::vector<const void*> values;
};

// Keeps entries in insertion order and finds keys by linear scan, so the cost of a lookup grows
// with the count. Insertion goes through Set, which searches first, so a key that matches a stored
// one does not add a second entry.
struct __CFDictionary : AudioUnitStandIn::CFObject
{
    // The callback structs are copied; an absent one becomes a zeroed struct, whose null members
    // switch off retain, release and equal for that side alone.
    __CFDictionary(const CFDictionaryKeyCallBacks* keyCallBacks, const CFDictionaryValueCallBacks* valueCallBacks)
        : CFObject(AudioUnitStandIn::kDictionaryTypeId),
          keys(keyCallBacks != nullptr ? *keyCallBacks : CFDictionaryKeyCallBacks{}),
          values(valueCallBacks != nullptr ? *valueCallBacks : CFDictionaryValueCallBacks{})
    {
    }
    ~__CFDictionary() override
    {
        for (const auto& entry : entries)
            Forget(entry);
    }
    // Releases both halves of an entry without touching the vector, so the caller must be
    // discarding the entry; otherwise it would list pointers the dictionary no longer owns.
    void Forget(const std::pair<const void*, const void*>& entry) const
    {
        if (keys.release != nullptr)
            keys.release(nullptr, entry.first);
        if (values.release != nullptr)
            values.release(nullptr, entry.second);
    }
    bool SameKey(const void* a, const void* b) const { return keys.equal != nullptr ? keys.equal(a, b) : a == b; }
    // The entry for a key, or entries.end().
    std::vector<std::pair<const void*, const void*>>::iterator Find(const void* key)
    {
        // The stored key is the first argument of equal and the sought key the second. The
        // iterator holds until entries is next changed.
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (SameKey(it->first, key))
                return it;
        return entries.end();
    }
    // Inserts a new entry; on an existing key it swaps in the value (replace true) or leaves the
    // old one (false). The key already stored stays in both cases, and the passed key is retained
    // for a new entry alone.
    void Set(const void* key, const void* value, bool replace)
    {
        // The new value is retained before the old one is released. Setting the value already
        // stored, when the dictionary holds its last reference, takes the count 1, 2, 1; the
        // reverse order would reach 0 and free it.
        const void* newValue = values.retain != nullptr ? values.retain(nullptr, value) : value;
        auto found = Find(key);
        if (found != entries.end()) {
            if (!replace) {
                // Undoes the retain above, since the value is not kept.
                if (values.release != nullptr)
                    values.release(nullptr, newValue);
                return;
            }
            if (values.release != nullptr)
                values.release(nullptr, found->second);
            found->second = newValue;
            return;
        }
        entries.emplace_back(keys.retain != nullptr ? keys.retain(nullptr, key) : key, newValue);
    }

    // These two are the function tables; the stored pointers live in entries.
    CFDictionaryKeyCallBacks keys;
    CFDictionaryValueCallBacks values;
    std::vector<std::pair<const void*, const void*>> entries;
};

namespace {

// Yields null for a null reference or another type's object, which the functions below turn into
// 0, null or no action. Casting const away is legal because the objects are created non-const by
// new.
__CFArray* ArrayOf(CFArrayRef array)
{
    return const_cast<__CFArray*>(AudioUnitStandIn::As<__CFArray>(array, AudioUnitStandIn::kArrayTypeId));
}

__CFDictionary* DictionaryOf(CFDictionaryRef dictionary)
{
    return const_cast<__CFDictionary*>(
        AudioUnitStandIn::As<__CFDictionary>(dictionary, AudioUnitStandIn::kDictionaryTypeId));
}

}  // namespace

CFTypeID CFArrayGetTypeID(void)
{
    return AudioUnitStandIn::kArrayTypeId;
}

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex numValues, const CFArrayCallBacks* callBacks)
{
    if (numValues < 0 || (values == nullptr && numValues > 0))
        return nullptr;
    __CFArray* array = new __CFArray(callBacks);
    for (CFIndex i = 0; i < numValues; ++i)
        array->Append(values[i]);
    return array;
}

// The capacity argument is ignored; the array starts empty and grows as needed.
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex, const CFArrayCallBacks* callBacks)
{
    return new __CFArray(callBacks);
}

CFIndex CFArrayGetCount(CFArrayRef theArray)
{
    const __CFArray* array = ArrayOf(theArray);
    return array == nullptr ? 0 : static_cast<CFIndex>(array->values.size());
}

const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx)
{
    const __CFArray* array = ArrayOf(theArray);
    // The sign test comes before the cast, which would turn a negative index into a huge number.
    // The returned element is borrowed, not retained for the caller.
    if (array == nullptr || idx < 0 || static_cast<size_t>(idx) >= array->values.size())
        return nullptr;
    return array->values[static_cast<size_t>(idx)];
}

void CFArrayAppendValue(CFMutableArrayRef theArray, const void* value)
{
    __CFArray* array = ArrayOf(theArray);
    if (array != nullptr)
        array->Append(value);
}

CFTypeID CFDictionaryGetTypeID(void)
{
    return AudioUnitStandIn::kDictionaryTypeId;
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values, CFIndex numValues,
                                   const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks)
{
    if (numValues < 0 || ((keys == nullptr || values == nullptr) && numValues > 0))
        return nullptr;
    __CFDictionary* dictionary = new __CFDictionary(keyCallBacks, valueCallBacks);
    // Passing true lets later duplicates win: keys {k, k} with values {1, 2} give one entry
    // holding 2.
    for (CFIndex i = 0; i < numValues; ++i)
        dictionary->Set(keys[i], values[i], true);
    return dictionary;
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex, const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks)
{
    return new __CFDictionary(keyCallBacks, valueCallBacks);
}

CFIndex CFDictionaryGetCount(CFDictionaryRef theDict)
{
    const __CFDictionary* dictionary = DictionaryOf(theDict);
    return dictionary == nullptr ? 0 : static_cast<CFIndex>(dictionary->entries.size());
}

// Reports presence apart from the value, so a stored null pointer can be told from a missing key.
// On false, *value is left untouched; on true it receives a borrowed pointer.
Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef theDict, const void* key, const void** value)
{
    __CFDictionary* dictionary = DictionaryOf(theDict);
    if (dictionary == nullptr)
        return false;
    auto found = dictionary->Find(key);
    if (found == dictionary->entries.end())
        return false;
    if (value != nullptr)
        *value = found->second;
    return true;
}

const void* CFDictionaryGetValue(CFDictionaryRef theDict, const void* key)
{
    const void* value = nullptr;
    return CFDictionaryGetValueIfPresent(theDict, key, &value) ? value : nullptr;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef theDict, const void* key)
{
    return CFDictionaryGetValueIfPresent(theDict, key, nullptr);
}

void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void* key, const void* value)
{
    __CFDictionary* dictionary = DictionaryOf(theDict);
    if (dictionary != nullptr)
        dictionary->Set(key, value, true);
}

// Keeps the existing value when the key is present, unlike CFDictionarySetValue.
void CFDictionaryAddValue(CFMutableDictionaryRef theDict, const void* key, const void* value)
{
    __CFDictionary* dictionary = DictionaryOf(theDict);
    if (dictionary != nullptr)
        dictionary->Set(key, value, false);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void* key)
{
    __CFDictionary* dictionary = DictionaryOf(theDict);
    if (dictionary == nullptr)
        return;
    auto found = dictionary->Find(key);
    if (found == dictionary->entries.end())
        return;
    // The entry is copied out because erase invalidates found. It leaves the vector before its
    // references are dropped, so a release callback that destroys the objects does so when the
    // dictionary no longer lists them.
    const auto entry = *found;
    dictionary->entries.erase(found);
    dictionary->Forget(entry);
}
