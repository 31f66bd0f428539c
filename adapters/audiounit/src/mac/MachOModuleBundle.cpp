/*
 * Hands the given bundle straight back; the path is not used.
 */
#include "../MachOModuleBundle.h"

VApplication::VModuleBundleRef MachOModuleBundle(CFBundleRef bundle, const char*)
{
    return bundle;
}
