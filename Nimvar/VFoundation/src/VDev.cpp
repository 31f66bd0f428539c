/*
 * Holds an error code and appends its description to text already in the caller's buffer, cutting
 * it to fit. The result is terminated whenever the buffer has at least one byte.
 */
#include "VFoundation/VDev.h"

#include <algorithm>
#include <cstring>

V_DEFINE_CLASS(VDev, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VDev)

VDev::VDev(VClass* pClass) : VObject(pClass != nullptr ? pClass : TheClass()) {}

VDev::~VDev() = default;

void VDev::GetErrorText(char* buffer, size_t size) const
{
    if (buffer == nullptr || size == 0)
        return;
    const char* text;
    switch (m_errorCode) {
    case kErrorNone:
        text = "none";
        break;
    case kErrorBadMemoryAllocation:
        text = "bad memory allocation";
        break;
    case kErrorBadParameter:
        text = "bad parameter";
        break;
    case kErrorBadDeviceId:
        text = "Bad device ID";
        break;
    default:
        text = "unknown";
        break;
    }
    // Only the size bytes are the caller's: a text that does not end within
    // them is not read further.
    size_t length = ::strnlen(buffer, size);
    // No terminator was found within size, so the buffer is treated as empty and the text starts
    // at its front.
    if (length == size) {
        buffer[0] = 0;
        length = 0;
    }
    // One byte is reserved for the terminator. With size 10 and "Dev: " already present, room is
    // 10 - 1 - 5 = 4, so "unknown" ends up as "Dev: unkn".
    const size_t room = size - 1 - length;
    const size_t n = std::min(std::strlen(text), room);
    std::memcpy(buffer + length, text, n);
    buffer[length + n] = 0;
}
