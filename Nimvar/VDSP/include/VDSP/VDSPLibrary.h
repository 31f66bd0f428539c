#pragma once
// Start-up of the signal-processing library. Call InitializeLibrary once,
// before any audio thread runs (the instrument at start-up, tests in their
// set-up): it makes every class record, the shared converters and their
// delegates, the module host's registry and each module's mode enumerations,
// so that nothing is first made on the audio thread or on two threads at
// once. Calling it again does nothing more.

namespace VDSP {

void InitializeLibrary();
bool IsLibraryInitialized();

} // namespace VDSP
