#pragma once
// Start-up and shut-down of the signal-processing library. InitializeLibrary
// runs before any audio thread (the instrument at start-up, tests in their
// set-up): it makes every class record, the shared converters and their
// delegates, the module host's registry and each module's mode enumerations,
// so that nothing is first made on the audio thread or on two threads at
// once. Both are counted: only the first start works, and the
// UninitializeLibrary that matches it releases everything the start made;
// a later start makes it all again. Ports do not own their converters: the
// last shut-down comes after the last module has gone.

namespace VDSP {

void InitializeLibrary();
void UninitializeLibrary();
bool IsLibraryInitialized();

} // namespace VDSP
