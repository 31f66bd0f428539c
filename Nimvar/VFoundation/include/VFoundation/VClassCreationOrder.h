#pragma once
// The order in which class records were made in this process: start-up code
// registers its classes in a fixed order, and its tests read it back here.

#include <cstdint>

class VClass;

namespace VFoundation {

// Rises with every record made; 0 for a record not (or no longer) known.
uint64_t ClassCreationSequence(const VClass* record);

} // namespace VFoundation
