/*
 * Owns the single default profiler: class setup creates it if none exists, class teardown releases
 * it, and each instance carries a zero-filled statistics block that it allocates itself.
 * DefaultProfiler returns null before setup and after teardown.
 */
#include "VFoundation/VMemoryProfiler.h"

#include "VFoundation/VException.h"

#include <cstdlib>

V_DEFINE_CLASS(VMemoryProfiler, VObject)

VMemoryProfiler* VMemoryProfiler::ms_theProfiler = nullptr;
bool VMemoryProfiler::ms_bIsShuttingDown = false;

void VMemoryProfiler::InitializeClass()
{
    if (ms_theProfiler == nullptr)
        ms_theProfiler = New();
}

void VMemoryProfiler::UninitializeClass()
{
    VMemoryProfiler* profiler = ms_theProfiler;
    // The static is cleared before the release, so code reached from the destructor finds no
    // default profiler instead of a half-destroyed one.
    ms_theProfiler = nullptr;
    if (profiler != nullptr)
        profiler->Release();
}

VMemoryProfiler::VMemoryProfiler() : VObject(TheClass())
{
    m_pStatistics = static_cast<SStatistics*>(std::calloc(1, sizeof(SStatistics)));
    if (m_pStatistics == nullptr)
        throw VException(VException::kOutOfMemory, this, "VMemoryProfiler", -1);
}

VMemoryProfiler::~VMemoryProfiler()
{
    ms_bIsShuttingDown = true;
    std::free(m_pStatistics);
    m_pStatistics = nullptr;
    DestroyMemoryUseMap();
}

VMemoryProfiler* VMemoryProfiler::DefaultProfiler()
{
    return ms_theProfiler;
}

void VMemoryProfiler::DestroyMemoryUseMap()
{
    VObject* map = m_pMemoryUseMap;
    m_pMemoryUseMap = nullptr;
    if (map != nullptr)
        map->Release();
}
