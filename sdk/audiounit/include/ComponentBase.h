#pragma once
// The base of every component object: its component instance, the
// component-wide selectors (close, version) and the process-wide lock
// under which components are opened.

#include <pthread.h>

#include <CoreServices/CoreServices.h>

// Held while a component object is constructed: opens are serialised
// process-wide. An entry may also lock sComponentOpenMutex itself.
class ComponentInitLocker
{
public:
    ComponentInitLocker() { pthread_mutex_lock(&sComponentOpenMutex); }
    ~ComponentInitLocker() { pthread_mutex_unlock(&sComponentOpenMutex); }
    ComponentInitLocker(const ComponentInitLocker&) = delete;
    ComponentInitLocker& operator=(const ComponentInitLocker&) = delete;

    static pthread_mutex_t sComponentOpenMutex;
};

class ComponentBase
{
public:
    explicit ComponentBase(ComponentInstance inInstance);
    virtual ~ComponentBase();
    ComponentBase(const ComponentBase&) = delete;
    ComponentBase& operator=(const ComponentBase&) = delete;

    // Called by the entry once the object is constructed, and before it is
    // deleted on close.
    virtual void PostConstructor();
    virtual void PreDestructor();
    // The version selector's answer.
    virtual OSStatus Version();

    ComponentInstance GetComponentInstance() const { return mComponentInstance; }
    // The description the component was registered with.
    ComponentDescription GetComponentDescription() const;

    // Close (PreDestructor, then delete This) and version; any other
    // selector answers badComponentSelector.
    static OSStatus ComponentEntryDispatch(ComponentParameters* params, ComponentBase* This);

protected:
    ComponentInstance mComponentInstance;
};
