/*
 * Boxes a number as either a 64-bit integer or a double and converts it on reading. CFNumberCreate
 * reduces the requested type to a fixed-size one, loads that many bytes and widens them.
 * CFNumberGetValue reduces its type the same way and stores the converted value through the
 * helpers. A false result does not mean the buffer is untouched: given a valid number and buffer,
 * a supported type is written either way.
 */
#include <CoreFoundation/CFNumber.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "CFObject.h"

// floating selects the field that counts, integer or real; the other one is 0. type holds the
// fixed-size type, not the C type the caller named.
struct __CFNumber : AudioUnitStandIn::CFObject
{
    __CFNumber(CFNumberType storedType, bool isFloat, SInt64 integerValue, Float64 floatValue)
        : CFObject(AudioUnitStandIn::kNumberTypeId),
          type(storedType),
          floating(isFloat),
          integer(integerValue),
          real(floatValue)
    {
    }
    bool Equals(const CFObject& other) const override
    {
        const __CFNumber& number = static_cast<const __CFNumber&>(other);
        // Mixed comparison goes through double, so integer 1 equals 1.0. Two integers must also
        // match exactly, because 9007199254740992 and 9007199254740993 become the same double.
        return AsDouble() == number.AsDouble() && (floating || number.floating || integer == number.integer);
    }
    // Hashing the double form makes numbers that are equal across integer and floating storage
    // hash alike.
    CFHashCode Hash() const override { return std::hash<double>()(AsDouble()); }
    double AsDouble() const { return floating ? real : static_cast<double>(integer); }

    CFNumberType type;
    bool floating;
    SInt64 integer;
    Float64 real;
};

namespace {

const __CFNumber* NumberOf(CFNumberRef number)
{
    return AudioUnitStandIn::As<__CFNumber>(number, AudioUnitStandIn::kNumberTypeId);
}

// The fixed-size type a C type stands for.
CFNumberType Canonical(CFNumberType type)
{
    switch (type) {
    case kCFNumberCharType:
        return kCFNumberSInt8Type;
    case kCFNumberShortType:
        return kCFNumberSInt16Type;
    case kCFNumberIntType:
        return kCFNumberSInt32Type;
    // These are taken as 64 bits wide, so eight bytes are read from or written to the caller's
    // variable.
    case kCFNumberLongType:
    case kCFNumberLongLongType:
    case kCFNumberCFIndexType:
    case kCFNumberNSIntegerType:
        return kCFNumberSInt64Type;
    case kCFNumberFloatType:
        return kCFNumberFloat32Type;
    case kCFNumberDoubleType:
    case kCFNumberCGFloatType:
        return kCFNumberFloat64Type;
    // Fixed-size types pass through, and so do unknown values, which the callers' switches then
    // reject.
    default:
        return type;
    }
}

// Copies bytes instead of dereferencing a cast pointer, so valuePtr needs no particular alignment.
// It must still point to sizeof(T) readable bytes.
template <class T>
T Load(const void* valuePtr)
{
    T value;
    std::memcpy(&value, valuePtr, sizeof(T));
    return value;
}

template <class T>
void Store(void* valuePtr, T value)
{
    std::memcpy(valuePtr, &value, sizeof(T));
}

// Stores an integer in a narrower type; false when it does not fit.
template <class T>
bool StoreInteger(void* valuePtr, SInt64 value)
{
    // The low bits are stored even when the value does not fit: 300 as SInt8 leaves 44 and returns
    // false.
    const bool fits = value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max();
    Store<T>(valuePtr, static_cast<T>(value));
    return fits;
}

// Truncates a floating value toward 0 into an integer type.
template <class T>
bool StoreTruncated(void* valuePtr, Float64 value)
{
    // NaN would slip through the comparisons below unclamped, and casting it to an integer is
    // undefined, so it is handled first.
    if (std::isnan(value)) {
        Store<T>(valuePtr, 0);
        return false;
    }
    const Float64 truncated = std::trunc(value);
    const Float64 low = static_cast<Float64>(std::numeric_limits<T>::min());
    const Float64 high = static_cast<Float64>(std::numeric_limits<T>::max());
    // Out-of-range values saturate where StoreInteger wraps: 300.7 into SInt8 truncates to 300 and
    // stores 127.
    const Float64 clamped = truncated < low ? low : (truncated >= high ? high : truncated);
    // The SInt64 maximum rounds up to 2^63 as a double, one past the type, so max() is stored
    // there in place of an undefined cast.
    Store<T>(valuePtr, clamped >= high ? std::numeric_limits<T>::max() : static_cast<T>(clamped));
    return truncated == value && truncated >= low && truncated < high;
}

}  // namespace

CFTypeID CFNumberGetTypeID(void)
{
    return AudioUnitStandIn::kNumberTypeId;
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType theType, const void* valuePtr)
{
    if (valuePtr == nullptr)
        return nullptr;
    switch (Canonical(theType)) {
    case kCFNumberSInt8Type:
        return new __CFNumber(kCFNumberSInt8Type, false, Load<SInt8>(valuePtr), 0);
    case kCFNumberSInt16Type:
        return new __CFNumber(kCFNumberSInt16Type, false, Load<SInt16>(valuePtr), 0);
    case kCFNumberSInt32Type:
        return new __CFNumber(kCFNumberSInt32Type, false, Load<SInt32>(valuePtr), 0);
    case kCFNumberSInt64Type:
        return new __CFNumber(kCFNumberSInt64Type, false, Load<SInt64>(valuePtr), 0);
    case kCFNumberFloat32Type:
        return new __CFNumber(kCFNumberFloat32Type, true, 0, Load<Float32>(valuePtr));
    case kCFNumberFloat64Type:
        return new __CFNumber(kCFNumberFloat64Type, true, 0, Load<Float64>(valuePtr));
    default:
        return nullptr;
    }
}

CFNumberType CFNumberGetType(CFNumberRef number)
{
    const __CFNumber* value = NumberOf(number);
    // A number made as kCFNumberIntType reports kCFNumberSInt32Type, which is also the answer for
    // a null reference or another type's object.
    return value == nullptr ? kCFNumberSInt32Type : value->type;
}

Boolean CFNumberIsFloatType(CFNumberRef number)
{
    const __CFNumber* value = NumberOf(number);
    return value != nullptr && value->floating;
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr)
{
    const __CFNumber* value = NumberOf(number);
    if (value == nullptr || valuePtr == nullptr)
        return false;
    const CFNumberType type = Canonical(theType);
    if (type == kCFNumberFloat32Type) {
        const Float64 wide = value->AsDouble();
        const Float32 narrow = static_cast<Float32>(wide);
        Store<Float32>(valuePtr, narrow);
        // The narrowed value must widen back to the same double: 0.5 does, 0.1 does not. NaN is
        // unequal to itself and so is let through explicitly.
        return static_cast<Float64>(narrow) == wide || std::isnan(wide);
    }
    if (type == kCFNumberFloat64Type) {
        Store<Float64>(valuePtr, value->AsDouble());
        // Integers beyond 2^53 may lose low bits: 9007199254740993 is stored as 9007199254740992
        // and returns false.
        return value->floating || static_cast<SInt64>(static_cast<Float64>(value->integer)) == value->integer;
    }
    if (value->floating) {
        switch (type) {
        case kCFNumberSInt8Type:
            return StoreTruncated<SInt8>(valuePtr, value->real);
        case kCFNumberSInt16Type:
            return StoreTruncated<SInt16>(valuePtr, value->real);
        case kCFNumberSInt32Type:
            return StoreTruncated<SInt32>(valuePtr, value->real);
        case kCFNumberSInt64Type:
            return StoreTruncated<SInt64>(valuePtr, value->real);
        default:
            return false;
        }
    }
    switch (type) {
    case kCFNumberSInt8Type:
        return StoreInteger<SInt8>(valuePtr, value->integer);
    case kCFNumberSInt16Type:
        return StoreInteger<SInt16>(valuePtr, value->integer);
    case kCFNumberSInt32Type:
        return StoreInteger<SInt32>(valuePtr, value->integer);
    case kCFNumberSInt64Type:
        return StoreInteger<SInt64>(valuePtr, value->integer);
    default:
        return false;
    }
}
