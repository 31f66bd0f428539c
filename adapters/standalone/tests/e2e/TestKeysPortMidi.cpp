// A PortMidi for the end-to-end test, preloaded into the application: one
// input, "Test Keys", that plays note 36 every 250 ms of its stream's time
// source, and no output.

#include <portmidi.h>

namespace {

// Replaces the PortMidi calls with a single scripted input whose notes are worked out when read.
// Opening the input stores the caller's clock and marks the schedule as unset. Each read then asks
// that clock for the time and emits the events that have come due. All state is file-wide, so
// there is one stream and the handles passed in are ignored.
PmDeviceInfo s_keys = {1, "Scripted", "Test Keys", 1, 0, 0};
PmTimeProcPtr s_timeProc = nullptr;
void* s_timeInfo = nullptr;
bool s_open = false;
PmTimestamp s_next = 0;
bool s_noteOn = true;
int s_stream = 0;

} // namespace

extern "C" {

__attribute__((visibility("default"))) PmError Pm_Initialize(void)
{
    return pmNoError;
}

__attribute__((visibility("default"))) PmError Pm_Terminate(void)
{
    return pmNoError;
}

__attribute__((visibility("default"))) int Pm_CountDevices(void)
{
    return 1;
}

__attribute__((visibility("default"))) const PmDeviceInfo* Pm_GetDeviceInfo(PmDeviceID id)
{
    return id == 0 ? &s_keys : nullptr;
}

__attribute__((visibility("default"))) PmError Pm_OpenInput(PortMidiStream** stream, PmDeviceID id, void*, int32_t,
                                                            PmTimeProcPtr timeProc, void* timeInfo)
{
    if (id != 0)
        return pmInvalidDeviceId;
    s_timeProc = timeProc;
    s_timeInfo = timeInfo;
    s_open = true;
    // Negative means not scheduled yet: the first read sets it to the clock's time then, so time
    // passed before that yields no backlog.
    s_next = -1;
    *stream = &s_stream;
    return pmNoError;
}

__attribute__((visibility("default"))) PmError Pm_OpenOutput(PortMidiStream**, PmDeviceID, void*, int32_t,
                                                             PmTimeProcPtr, void*, int32_t)
{
    return pmInvalidDeviceId;
}

__attribute__((visibility("default"))) PmError Pm_Close(PortMidiStream*)
{
    s_open = false;
    return pmNoError;
}

__attribute__((visibility("default"))) int Pm_Read(PortMidiStream*, PmEvent* buffer, int32_t length)
{
    if (!s_open || s_timeProc == nullptr)
        return 0;
    const PmTimestamp now = s_timeProc(s_timeInfo);
    if (s_next < 0)
        s_next = now;
    int count = 0;
    // Catches up on due events. If the first read is at 1000 and the next at 1300, the second
    // returns off 1050, on 1250, off 1300. Events beyond length stay due for the next read.
    while (count < length && s_next <= now) {
        buffer[count].message = Pm_Message(s_noteOn ? 0x90 : 0x80, 36, s_noteOn ? 110 : 0);
        buffer[count].timestamp = s_next;
        ++count;
        if (!s_noteOn)
            s_next += 200;
        else
            s_next += 50;
        s_noteOn = !s_noteOn;
    }
    return count;
}

__attribute__((visibility("default"))) PmError Pm_Write(PortMidiStream*, PmEvent*, int32_t)
{
    return pmNoError;
}

} // extern "C"
