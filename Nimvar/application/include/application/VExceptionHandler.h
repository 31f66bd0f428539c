#pragma once
// Windows only: the crash guard around the library's entry points, the
// filter that writes a crash log and a minidump once per process, and the
// start-up offer to copy unreported crash logs to the desktop.

#ifdef _WIN32

#include <cstdint>

struct _EXCEPTION_POINTERS;
struct _SYSTEMTIME;

namespace VApplication {

// Writes, on its first call in the process only, "<time> <host> Crash.txt"
// (the loaded modules) and "<time> <host> Crash.dmp" into "Orvandel\Crash
// Logs" in the user's documents. The label names the guard and is not
// written. Always answers 0 (continue the search): the exception goes on to
// the handlers outside the library. Never throws.
long VExceptionHandler_Win(_EXCEPTION_POINTERS* exception, const wchar_t* label);

// Offers the crash logs not yet reported (DialogYesNo) for copying to
// "Orvandel Crash Logs" on the desktop, then marks them ("x.txt" becomes
// "x.ignore.txt") whatever the answer. True only when they were copied; false
// too when the documents or desktop folder is unknown.
bool VExceptionHandler_CheckForCrashLogs();

// What the filter asks of the process; tests replace it.
class IExceptionHandlerSystem
{
public:
    virtual ~IExceptionHandlerSystem() = default;
    // The host executable's path (GetModuleFileNameW): its length, 0 when it
    // cannot be read.
    virtual unsigned ExecutablePath(wchar_t* path, unsigned capacity) = 0;
    virtual void LocalTime(_SYSTEMTIME& time) = 0;
};
// Null restores the system's own; the caller keeps ownership.
void VExceptionHandler_SetSystem(IExceptionHandlerSystem* system);

} // namespace VApplication

// Defines `static intptr_t guard(intptr_t (*entry)(void*), void* argument)`,
// which runs entry(argument) inside a frame-based structured-exception guard
// (the compiler has no __try): a fault or exception that leaves entry passes
// VExceptionHandler_Win with the wide label on its way to the outer handlers;
// those handled inside entry never reach it. The scope's labels are local to
// the guard function, so a source file may hold several guards.
#define V_CRASH_GUARD(guard, label)                                                                      \
    extern "C" {                                                                                         \
    __attribute__((used)) static long guard##_CrashFilter(_EXCEPTION_POINTERS* exception, void*)         \
    {                                                                                                    \
        return VApplication::VExceptionHandler_Win(exception, label);                                    \
    }                                                                                                    \
    }                                                                                                    \
    __attribute__((noinline)) static intptr_t guard(intptr_t (*entry)(void*), void* argument)            \
    {                                                                                                    \
        intptr_t (*volatile call)(void*) = entry;                                                        \
        intptr_t result = 0;                                                                             \
        __asm__ __volatile__("7301:\n\t.seh_handler __C_specific_handler, @except\n"                     \
                             "\t.seh_handlerdata\n\t.long 1\n"                                           \
                             "\t.rva 7301b, 7302f, " #guard "_CrashFilter, 7302f\n\t.text\n" ::          \
                                 : "memory");                                                            \
        result = call(argument);                                                                         \
        __asm__ __volatile__("\tnop\n7302:\tnop\n" ::: "memory");                                        \
        return result;                                                                                   \
    }

#endif
