#pragma once
// Tests that load a plug-in module with dlopen and unload it again: what the
// module's libraries still hold in their statics at unload (class records,
// converters, pools that their shut-down does not release) is unmapped with
// the module and then looks leaked. While the scope is open, the leak checker
// leaves this thread's allocations out; everything else is still checked.

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace brontel::test {

class UnloadedModuleLeakScope
{
public:
    UnloadedModuleLeakScope()
    {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
    }
    ~UnloadedModuleLeakScope()
    {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }
    UnloadedModuleLeakScope(const UnloadedModuleLeakScope&) = delete;
    UnloadedModuleLeakScope& operator=(const UnloadedModuleLeakScope&) = delete;
};

} // namespace brontel::test
