#pragma once
// The parameter block of a component call: parameter i of n lies in
// params[n - 1 - i], its value in the low bytes of that long. The caller
// packs it on the stack (no allocation: the render selector travels this
// way on the audio thread) and the dispatch reads it back.

#include <cstddef>
#include <cstring>
#include <type_traits>

#include <CoreServices/CoreServices.h>

namespace AudioUnitStandIn {

constexpr int kMaxComponentParameters = 8;

inline long* ParameterSlots(ComponentParameters* params)
{
    return reinterpret_cast<long*>(reinterpret_cast<char*>(params) + offsetof(ComponentParameters, params));
}

inline const long* ParameterSlots(const ComponentParameters* params)
{
    return reinterpret_cast<const long*>(reinterpret_cast<const char*>(params) +
                                         offsetof(ComponentParameters, params));
}

// The number of parameters the block carries.
inline int ParameterCount(const ComponentParameters* params)
{
    return params->paramSize / static_cast<int>(sizeof(long));
}

// Parameter index of count; a zero value when the block carries fewer.
template <class T>
T ReadParameter(const ComponentParameters* params, int index, int count)
{
    static_assert(sizeof(T) <= sizeof(long), "one long per parameter");
    T value;
    std::memset(&value, 0, sizeof(T));
    if (ParameterCount(params) < count || index < 0 || index >= count)
        return value;
    std::memcpy(&value, &ParameterSlots(params)[count - 1 - index], sizeof(T));
    return value;
}

class ComponentCallBlock
{
public:
    template <class... Args>
    ComponentCallBlock(SInt16 what, Args... args)
    {
        static_assert(sizeof...(Args) <= kMaxComponentParameters, "too many parameters");
        std::memset(mRaw, 0, sizeof(mRaw));
        ComponentParameters* params = Params();
        params->what = what;
        params->paramSize = static_cast<UInt8>(sizeof...(Args) * sizeof(long));
        int index = 0;
        (Put(index++, static_cast<int>(sizeof...(Args)), args), ...);
    }

    ComponentParameters* Params() { return reinterpret_cast<ComponentParameters*>(mRaw); }

private:
    template <class T>
    void Put(int index, int count, T value)
    {
        static_assert(sizeof(T) <= sizeof(long) && std::is_trivially_copyable<T>::value, "one long per parameter");
        std::memcpy(&ParameterSlots(Params())[count - 1 - index], &value, sizeof(T));
    }

    alignas(ComponentParameters) unsigned char mRaw[offsetof(ComponentParameters, params) +
                                                   kMaxComponentParameters * sizeof(long)];
};

// Sends a selector to an instance's entry with its storage;
// badComponentInstance for a NULL instance.
ComponentResult CallComponentEntry(ComponentInstance instance, ComponentParameters* params);

template <class... Args>
ComponentResult CallSelector(ComponentInstance instance, SInt16 what, Args... args)
{
    ComponentCallBlock block(what, args...);
    return CallComponentEntry(instance, block.Params());
}

}  // namespace AudioUnitStandIn

#include <new>

#include <AudioUnit/AUComponent.h>

class AUMIDIBase;

namespace AudioUnitStandIn {

// Runs a selector's work, turning what it throws into a result: an
// OSStatus or OSErr its value, std::bad_alloc memFullErr, anything else -1.
template <class Work>
OSStatus CatchStatus(Work&& work)
{
    try {
        return work();
    } catch (OSStatus error) {
        return error;
    } catch (OSErr error) {
        return error;
    } catch (const std::bad_alloc&) {
        return memFullErr;
    } catch (...) {
        return -1;
    }
}

// The MIDI-event and system-exclusive selectors; false for any other.
bool DispatchMIDISelector(ComponentParameters* params, AUMIDIBase* unit, OSStatus& result);

}  // namespace AudioUnitStandIn
