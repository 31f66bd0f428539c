#pragma once
// Counted start-up and shut-down of the foundation library. The first start
// makes every class record (and with them the recycling pools and the
// class-wide state), the named colours and the XML back end, so that nothing
// has to be made later on the audio thread; the stop that matches the first
// start releases them again. The plug-in starts this library before the
// others and stops it after them.

#include <cstdint>

namespace VFoundation {

// Start-up calls not yet matched by a shut-down call.
extern int32_t ms_iInitCount;
// Set once start-up has completed, cleared by the shut-down.
extern bool ms_bInit;

// The flag has no effect.
void InitializeLibrary(bool unused = true);
// Lowers the count; the call that brings it to zero shuts the library down:
// destroyClassRegistry also destroys every class record (they are made again
// on demand), printClassStatistics logs the classes that still have live
// instances (the leak report), quiet leaves out the logging context. A call
// while the library is not up does nothing. Exceptions of the steps arrive
// as VException; the steps after the failing one are skipped.
void UninitializeLibrary(bool destroyClassRegistry, bool printClassStatistics, bool quiet);

} // namespace VFoundation
