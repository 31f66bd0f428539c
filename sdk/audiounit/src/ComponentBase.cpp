/*
 * Supplies the base behaviour of a component instance: default hooks around its life, a version,
 * and the dispatch of the basic selectors. ComponentEntryDispatch runs its work through
 * CatchStatus, so an exception from a hook comes back as a status. The object is heap-allocated
 * and the close selector ends its life.
 */
#include "ComponentBase.h"

#include "ComponentCall.h"

pthread_mutex_t ComponentInitLocker::sComponentOpenMutex = PTHREAD_MUTEX_INITIALIZER;

ComponentBase::ComponentBase(ComponentInstance inInstance) : mComponentInstance(inInstance) {}

ComponentBase::~ComponentBase() = default;

void ComponentBase::PostConstructor() {}

void ComponentBase::PreDestructor() {}

OSStatus ComponentBase::Version()
{
    return 0x10000;
}

ComponentDescription ComponentBase::GetComponentDescription() const
{
    ComponentDescription description{};
    // The instance is passed as a Component; GetComponentInfo accepts that because ComponentOf
    // follows an instance to its component. On failure the description stays zeroed.
    GetComponentInfo(reinterpret_cast<Component>(mComponentInstance), &description, nullptr, nullptr, nullptr);
    return description;
}

OSStatus ComponentBase::ComponentEntryDispatch(ComponentParameters* params, ComponentBase* This)
{
    if (params == nullptr || This == nullptr)
        return paramErr;
    return AudioUnitStandIn::CatchStatus([&]() -> OSStatus {
        switch (params->what) {
        case kComponentCloseSelect:
            This->PreDestructor();
            // This dangles from here on, so nothing after the delete may touch it.
            delete This;
            return noErr;
        case kComponentVersionSelect:
            return This->Version();
        case kComponentCanDoSelect: {
            const SInt16 selector = AudioUnitStandIn::ReadParameter<SInt16>(params, 0, 1);
            return (selector == kComponentOpenSelect || selector == kComponentCloseSelect ||
                    selector == kComponentVersionSelect || selector == kComponentCanDoSelect)
                       ? 1
                       : 0;
        }
        default:
            return badComponentSelector;
        }
    });
}
