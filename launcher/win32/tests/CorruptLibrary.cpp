// A library without "StandAloneMain" (and without a version resource).

#include <windows.h>

extern "C" __declspec(dllexport) void PostLoadInitialize()
{
}

extern "C" __declspec(dllexport) void PreUnloadUninitialize()
{
}
