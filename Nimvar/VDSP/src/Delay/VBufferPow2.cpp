#include "VDSP/VBufferPow2.h"

#include "VFoundation/VObject.h"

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
}

void VBufferPow2::Clear()
{
    if (m_buffer != nullptr)
        std::memset(m_buffer, 0, static_cast<size_t>(m_size) * sizeof(float));
}

} // namespace VDSP
