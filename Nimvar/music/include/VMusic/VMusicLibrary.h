#pragma once
// Counted start-up and shut-down of the music library: the first start
// registers its classes, the last stop empties its pools.

namespace VMusic {

void InitializeLibrary();
// False while other users remain (or when it was not started).
bool UninitializeLibrary();
bool IsLibraryInitialized();

} // namespace VMusic
