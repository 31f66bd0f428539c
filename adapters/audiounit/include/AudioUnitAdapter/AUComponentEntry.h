#pragma once
// What the three component entries share: the open selector builds the
// flavour under the platform's component-open mutex, calls its
// PostConstructor and stores it as the instance storage; every other
// selector goes to the flavour's dispatch. Exceptions become results:
// -108 for lack of memory, a thrown 32-bit or 16-bit code its value,
// anything else -1. The mutex is never left locked.

#include "AUBase.h"
#include "ComponentBase.h"

#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VObject.h"

#include <CoreServices/CoreServices.h>

#include <pthread.h>

#include <cstdint>
#include <new>

namespace VST2AUEntryDetail {

constexpr ComponentResult kOutOfMemory = memFullErr;

class OpenMutexLock
{
public:
    OpenMutexLock() { pthread_mutex_lock(&ComponentInitLocker::sComponentOpenMutex); }
    ~OpenMutexLock() { pthread_mutex_unlock(&ComponentInitLocker::sComponentOpenMutex); }
    OpenMutexLock(const OpenMutexLock&) = delete;
    OpenMutexLock& operator=(const OpenMutexLock&) = delete;
};

template <class TPlugin>
ComponentResult Open(ComponentParameters* params)
{
    const ComponentInstance instance = reinterpret_cast<ComponentInstance>(params->params[0]);
    OpenMutexLock lock;
    TPlugin* plugin = new TPlugin(instance);
    try {
        plugin->PostConstructor();
        SetComponentInstanceStorage(instance, reinterpret_cast<Handle>(plugin));
    } catch (...) {
        delete plugin;
        throw;
    }
    return noErr;
}

} // namespace VST2AUEntryDetail

template <class TPlugin>
ComponentResult VST2AUComponentEntry(ComponentParameters* params, void* storage)
{
    // The audio block marks its thread; a component call may come on it.
    VObject::SetForbiddenObjectCreationThreadID(nullptr);
    VCriticalSection::SetForbiddenObjectCreationThreadID(nullptr);
    if (params == nullptr)
        return -1;
    try {
        if (params->what == kComponentOpenSelect)
            return VST2AUEntryDetail::Open<TPlugin>(params);
        return TPlugin::DispatchBase::ComponentEntryDispatch(params, static_cast<TPlugin*>(storage));
    } catch (const std::bad_alloc&) {
        return VST2AUEntryDetail::kOutOfMemory;
    } catch (int32_t code) {
        return static_cast<ComponentResult>(code);
    } catch (int16_t code) {
        return static_cast<ComponentResult>(code);
    } catch (...) {
        return -1;
    }
}
