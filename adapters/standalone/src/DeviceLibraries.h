#pragma once
// The platform's part of mapping PortAudio and PortMidi (DeviceLibraries.cpp).

namespace devicelibraries {

enum class ELibrary
{
    kPortAudio,
    kPortMidi
};

// Finds each named function of the library (null where it is missing, and
// all null without the library), keeping the library for the process's
// life: streams and threads of its own may outlive any one user. Called
// once per library, on the first call into it.
void MapFunctions(ELibrary library, const char* const* names, int count, void** functions);

} // namespace devicelibraries
