/*
 * Copies at most length - 1 characters and ends them with a zero; a null source gives an empty
 * string.
 */
#include "VDSP/VDSPStrncpy.h"

namespace VDSP {

void strncpy(char* destination, const char* source, int length)
{
    if (destination == nullptr || destination == source || length == 0)
        return;
    int n = 0;
    if (source != nullptr)
        while (n < length - 1 && source[n] != 0) {
            destination[n] = source[n];
            ++n;
        }
    destination[n] = 0;
}

} // namespace VDSP
