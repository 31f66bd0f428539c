#pragma once
// The calls of PortAudio's ASIO host API that the Windows host makes. The
// first four are PortAudio's own ASIO extensions, declared here from their
// public documentation since no ASIO header ships with the system. The last
// two belong to our build of that layer: the driver's current sample rate,
// and one process-wide notification of a driver's buffer-size change or
// reset request, called on the driver's thread with the preferred size.

#include <portaudio.h>

extern "C" {

PaError PaAsio_GetAvailableBufferSizes(PaDeviceIndex device, long* minBufferSizeFrames, long* maxBufferSizeFrames,
                                       long* preferredBufferSizeFrames, long* granularity);
// systemSpecific: the window that owns the panel (HWND).
PaError PaAsio_ShowControlPanel(PaDeviceIndex device, void* systemSpecific);
PaError PaAsio_GetInputChannelName(PaDeviceIndex device, int channelIndex, const char** channelName);
PaError PaAsio_GetOutputChannelName(PaDeviceIndex device, int channelIndex, const char** channelName);

// paNoError with the rate when the driver answers.
PaError PaAsio_GetDriverSampleRate(PaDeviceIndex device, double* sampleRate);
typedef void (*PaAsioBufferSizeNotification)(long preferredBufferSizeFrames);
// Null removes it.
void PaAsio_SetBufferSizeNotification(PaAsioBufferSizeNotification notification);

} // extern "C"
