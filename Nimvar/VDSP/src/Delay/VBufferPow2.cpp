/*
 * Holds a sample line whose length is a power of two, so any index wraps with a mask. m_written
 * counts the newest samples that are valid; Resize and Clear set it to the full size, since a
 * zeroed line is valid silence. ZeroStale wipes the older ones just before a block would read
 * them.
 */
#include "VDSP/VBufferPow2.h"

#include "VFoundation/VObject.h"

#include <algorithm>
#include <cstring>

namespace VDSP {

namespace {

// The longest line: 2^30 samples (4 GB of floats).
constexpr float kMaxCapacity = 1073741824.0f;

} // namespace

VBufferPow2::~VBufferPow2()
{
    delete[] m_buffer;
}

void VBufferPow2::Resize(float capacity)
{
    float c = capacity;
    // Written as a negated test so that NaN, like a negative, becomes 0, which ends as a line of
    // one sample.
    if (!(c >= 0.0f))
        c = 0.0f;
    if (c > kMaxCapacity)
        c = kMaxCapacity;
    const int32_t n = static_cast<int32_t>(c + 0.5f);
    int32_t size = 1;
    while (size < n)
        size <<= 1;
    if (size == m_size)
        return;
    VObject__CheckIsNotForbiddenThreadID_Release();
    float* samples = new float[static_cast<size_t>(size)]();
    delete[] m_buffer;
    m_buffer = samples;
    m_size = size;
    m_mask = size - 1;
    m_sizeFloat = static_cast<float>(size);
    m_written = size;
}

void VBufferPow2::Clear()
{
    if (m_buffer != nullptr)
        std::memset(m_buffer, 0, static_cast<size_t>(m_size) * sizeof(float));
    m_written = m_size;
}

void VBufferPow2::ZeroStale(int32_t first, int frames, int32_t nearest, int32_t farthest)
{
    if (m_buffer == nullptr || frames <= 0)
        return;
    if (farthest > m_size)
        farthest = m_size;
    if (nearest < 0)
        nearest = 0;
    // Offsets from `first`: the reads span -farthest .. frames - 1 - nearest,
    // and everything older than the -m_written written since Forget is stale.
    const int32_t begin = -farthest;
    // With m_written at 100 and farthest at 150, offsets -150 to -101 are wiped, 50 samples; a
    // fully written line gives end < begin.
    const int32_t end = std::min(frames - 1 - nearest, -m_written - 1);
    if (end < begin)
        return;
    const int32_t start = (first + begin) & m_mask;
    const int32_t count = end - begin + 1;
    const int32_t head = std::min(count, m_size - start);
    std::memset(m_buffer + start, 0, static_cast<size_t>(head) * sizeof(float));
    std::memset(m_buffer, 0, static_cast<size_t>(count - head) * sizeof(float));
}

} // namespace VDSP
