#pragma once
// The memory profiler: a class-wide object holding a fixed statistics table.

#include "VFoundation/VObject.h"

#include <cstdint>

class VMemoryProfiler : public VObject
{
    V_DECLARE_CLASS(VMemoryProfiler)
public:
    // The table: a header of four counters, then records of nine counters.
    static constexpr int kHeaderCounters = 4;
    static constexpr int kRecordCount = 1820;
    static constexpr int kRecordCounters = 9;
    struct SStatistics
    {
        uint32_t header[kHeaderCounters];
        uint32_t records[kRecordCount][kRecordCounters];
    };
    static constexpr size_t kTableSize = 65536;

    VMemoryProfiler();
    ~VMemoryProfiler() override;
    static VMemoryProfiler* New() { return new VMemoryProfiler(); }

    VMemoryProfiler(const VMemoryProfiler&) = delete;
    VMemoryProfiler& operator=(const VMemoryProfiler&) = delete;

    // The default profiler, or null.
    static VMemoryProfiler* DefaultProfiler();
    // Releases the memory-use map and clears it.
    void DestroyMemoryUseMap();

    // Set when a profiler is destroyed.
    static bool ms_bIsShuttingDown;

protected:
    SStatistics* m_pStatistics = nullptr;
    VObject* m_pMemoryUseMap = nullptr;

private:
    static VMemoryProfiler* ms_theProfiler;
};

static_assert(sizeof(VMemoryProfiler::SStatistics) == VMemoryProfiler::kTableSize,
              "the statistics table is one 64 KiB block");
