/*
 * Creates and drops the one registry object held in ms_theRegistry, whose key root is either given
 * or built from the maker and module names. While one exists, a further init returns false and the
 * first root stays in force.
 */
#include "application/VRegistry.h"

#include "application/VApplication.h"

namespace VApplication {

V_DEFINE_CLASS(VRegistry, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VRegistry)

VRegistry* VRegistry::ms_theRegistry = nullptr;

VRegistry::VRegistry(const VString& keyRoot) : VObject(TheClass()), m_keyRoot(VString::NewString(keyRoot.Buffer())) {}

VRegistry::~VRegistry()
{
    m_keyRoot->Release();
}

bool VRegistry::InitRegistryWithKeyRoot(const VString& keyRoot)
{
    if (ms_theRegistry != nullptr)
        return false;
    ms_theRegistry = new VRegistry(keyRoot);
    return true;
}

bool VRegistry::InitApplicationRegistry()
{
    if (ms_theRegistry != nullptr)
        return false;
    const VString maker = GetManufacturerName();
    const VString module = GetModuleName();
    VString root;
#ifdef _WIN32
    root.Format("Software\\%s\\%s", maker.Buffer(), module.Buffer());
#else
    root.Format("com.%s.%s", maker.Buffer(), module.Buffer());
#endif
    return InitRegistryWithKeyRoot(root);
}

void VRegistry::ReleaseApplicationRegistry()
{
    VRegistry* registry = ms_theRegistry;
    // Cleared before the release, so that ms_theRegistry does not point at an object being
    // destroyed.
    ms_theRegistry = nullptr;
    if (registry != nullptr)
        registry->Release();
}

} // namespace VApplication
