#pragma once
// Bounded copy of a C string that always terminates.

namespace VDSP {

// Copies source until its terminator or until length - 1 characters are
// copied (none when length is 1 or negative), then writes a terminator after
// them. Does nothing when destination and source are the same pointer, when
// length is 0 or when either pointer is null.
void strncpy(char* destination, const char* source, int length);

} // namespace VDSP
