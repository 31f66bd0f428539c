#include "application/VExceptionHandler.h"

#include "application/VApplication.h"

#include "VFoundation/VHostInfo.h"
#include "VFoundation/VObject.h"
#include "VFoundation/VString.h"

#include <windows.h>

#include <dbghelp.h>

#include <atomic>
#include <cstdarg>
#include <cwchar>
#include <string>

namespace VApplication {

namespace {

class SystemExceptionHandlerSystem : public IExceptionHandlerSystem
{
public:
    unsigned ExecutablePath(wchar_t* path, unsigned capacity) override
    {
        const DWORD length = ::GetModuleFileNameW(nullptr, path, capacity);
        return length < capacity ? length : 0;
    }
    void LocalTime(SYSTEMTIME& time) override { ::GetLocalTime(&time); }
};

SystemExceptionHandlerSystem s_systemSystem;
std::atomic<IExceptionHandlerSystem*> s_system{&s_systemSystem};

// Cleared by the first crash: two threads faulting at once write one log.
std::atomic<bool> s_firstCrash{true};

// The crashing process may be short of stack: the filter's large buffers
// are static, which is safe because only the first crash uses them.
constexpr int kLogBufferCapacity = 16384;
constexpr int kLogFlushThreshold = 14336;
constexpr int kLineCapacity = 1024;
wchar_t s_logBuffer[kLogBufferCapacity];
int s_logPending = 0;

constexpr unsigned kPathCapacity = 32768;
wchar_t s_executablePath[kPathCapacity];
wchar_t s_modulePath[kPathCapacity];

// The host's file name without its extension: 518 characters at most.
constexpr size_t kHostNameCapacity = 519;

class CrashLog
{
public:
    explicit CrashLog(HANDLE file)
        : m_file(file)
    {
        s_logPending = 0;
    }

    void Line(const wchar_t* format, ...)
    {
        if (s_logPending > kLogFlushThreshold)
            Flush();
        wchar_t* line = s_logBuffer + s_logPending;
        line[0] = 0;
        line[kLineCapacity - 1] = 0;
        va_list arguments;
        va_start(arguments, format);
        std::vswprintf(line, kLineCapacity, format, arguments);
        va_end(arguments);
        // A line cut at the capacity keeps what fitted.
        s_logPending += static_cast<int>(std::wcslen(line));
    }

    void Flush()
    {
        DWORD written = 0;
        if (s_logPending > 0)
            ::WriteFile(m_file, s_logBuffer, static_cast<DWORD>(s_logPending) * sizeof(wchar_t), &written, nullptr);
        s_logPending = 0;
    }

private:
    HANDLE m_file;
};

// The module's file size and last-write time ("month/day/year hh:mm:ss" in
// local time, at the two-second precision of a DOS time; empty when unknown).
void ModuleFileFacts(const wchar_t* path, DWORD& size, wchar_t* time, size_t capacity)
{
    size = 0;
    time[0] = 0;
    const HANDLE file =
        ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    size = ::GetFileSize(file, nullptr);
    if (size == INVALID_FILE_SIZE)
        size = 0;
    FILETIME written;
    FILETIME local;
    WORD dosDate = 0;
    WORD dosTime = 0;
    if (::GetFileTime(file, nullptr, nullptr, &written) && ::FileTimeToLocalFileTime(&written, &local) &&
        ::FileTimeToDosDateTime(&local, &dosDate, &dosTime)) {
        std::swprintf(time, capacity, L"%d/%d/%d %02d:%02d:%02d", (dosDate >> 5) & 0x0f, dosDate & 0x1f,
                      (dosDate >> 9) + 1980, dosTime >> 11, (dosTime >> 5) & 0x3f, (dosTime & 0x1f) * 2);
    }
    ::CloseHandle(file);
}

// The module's entry when the system names a module at the base and its
// headers carry the image signatures.
bool WriteModule(CrashLog& log, const void* base, int number)
{
    const DWORD length = ::GetModuleFileNameW(static_cast<HMODULE>(const_cast<void*>(base)), s_modulePath, 520);
    if (length == 0 || length >= 520)
        return false;
    const auto* dos = static_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return false;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(static_cast<const char*>(base) + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE)
        return false;

    DWORD fileSize = 0;
    wchar_t fileTime[64];
    ModuleFileFacts(s_modulePath, fileSize, fileTime, 64);
    log.Line(L"Module %d\r\n", number);
    log.Line(L"%ls\r\n", s_modulePath);
    log.Line(L"Image Base: 0x%016llx  Image Size: 0x%08x\r\n",
             static_cast<unsigned long long>(nt->OptionalHeader.ImageBase),
             static_cast<unsigned>(nt->OptionalHeader.SizeOfImage));
    log.Line(L"Checksum:   0x%08x  Time Stamp: 0x%08x\r\n", static_cast<unsigned>(nt->OptionalHeader.CheckSum),
             static_cast<unsigned>(nt->FileHeader.TimeDateStamp));
    log.Line(L"File Size:  %-10d  File Time:  %ls\r\n", static_cast<int>(fileSize), fileTime);
    log.Line(L"Version Information:\r\n");
    log.Line(L"\r\n");
    return true;
}

// Every module of the process: the allocation bases of the committed
// regions over the whole user address space, in address order.
void WriteModuleList(CrashLog& log)
{
    SYSTEM_INFO system;
    ::GetSystemInfo(&system);
    const auto highest = reinterpret_cast<uintptr_t>(system.lpMaximumApplicationAddress);
    uintptr_t address = 0;
    uintptr_t lastBase = 0;
    int written = 0;
    while (address < highest) {
        MEMORY_BASIC_INFORMATION region;
        if (::VirtualQuery(reinterpret_cast<void*>(address), &region, sizeof region) == 0 ||
            region.RegionSize == 0) {
            address += 65536;
            continue;
        }
        address = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
        const auto base = reinterpret_cast<uintptr_t>(region.AllocationBase);
        if (region.State == MEM_COMMIT && base > lastBase) {
            lastBase = base;
            if (WriteModule(log, region.AllocationBase, written + 1))
                ++written;
        }
    }
}

// "name" of "...\name.ext", at most kHostNameCapacity - 1 characters;
// "Unknown" when the path cannot be read.
std::wstring HostName()
{
    const unsigned length = s_system.load()->ExecutablePath(s_executablePath, kPathCapacity);
    if (length == 0 || length >= kPathCapacity)
        return L"Unknown";
    std::wstring name(s_executablePath, length);
    name = name.substr(name.rfind(L'\\') + 1);
    if (name.size() > kHostNameCapacity - 1)
        name.resize(kHostNameCapacity - 1);
    const size_t stop = name.rfind(L'.');
    if (stop != std::wstring::npos)
        name.resize(stop);
    return name;
}

// "<documents>\Orvandel\Crash Logs", made when missing; empty (after the
// debugger has been told) when it cannot be.
std::wstring CrashLogFolder()
{
    VString documents;
    try {
        documents = VHostArchitecture::GetUserDocumentsFolder();
    } catch (...) {
        documents = "";
    }
    if (documents.IsEmpty()) {
        ::OutputDebugStringW(L"Error getting my documents directory\r\n");
        return std::wstring();
    }
    std::wstring folder = documents.GetUTF16String();
    for (const char* component : {kDefaultManufacturerName, "Crash Logs"}) {
        if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/')
            folder += L'\\';
        folder += VString(component).GetUTF16String();
        if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
            ::OutputDebugStringW(L"Error creating crash log directory\r\n");
            return std::wstring();
        }
    }
    return folder;
}

HANDLE CreateCrashFile(const std::wstring& path)
{
    return ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
}

// The system's own debug-help library, loaded only for the dump.
void WriteMinidump(HANDLE file, _EXCEPTION_POINTERS* exception)
{
    using WriteDump = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                    PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);
    wchar_t path[MAX_PATH + 32];
    const UINT length = ::GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    std::wcscpy(path + length, L"\\dbghelp.dll");
    const HMODULE library = ::LoadLibraryW(path);
    if (library == nullptr)
        return;
    const auto write = reinterpret_cast<WriteDump>(
        reinterpret_cast<void (*)()>(::GetProcAddress(library, "MiniDumpWriteDump")));
    if (write != nullptr) {
        MINIDUMP_EXCEPTION_INFORMATION information;
        information.ThreadId = ::GetCurrentThreadId();
        information.ExceptionPointers = exception;
        information.ClientPointers = FALSE;
        write(::GetCurrentProcess(), ::GetCurrentProcessId(), file, MiniDumpNormal, &information, nullptr, nullptr);
    }
    ::FreeLibrary(library);
}

void WriteCrashFiles(_EXCEPTION_POINTERS* exception)
{
    const std::wstring name = HostName();
    const std::wstring folder = CrashLogFolder();
    if (folder.empty())
        return;

    SYSTEMTIME now;
    s_system.load()->LocalTime(now);
    wchar_t prefix[64];
    std::swprintf(prefix, 64, L"%02d.%02d.%02d %02d%02d_%02d ", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    const std::wstring stem = folder + L"\\" + prefix + name + L" ";

    const HANDLE logFile = CreateCrashFile(stem + L"Crash.txt");
    if (logFile == INVALID_HANDLE_VALUE) {
        ::OutputDebugStringW(L"Error creating exception report\r\n");
        return;
    }
    CrashLog log(logFile);
    WriteModuleList(log);
    log.Line(L"\r\n===== [end of %ls] =====\r\n", L"Crash.txt");
    log.Flush();
    ::CloseHandle(logFile);

    const HANDLE dumpFile = CreateCrashFile(stem + L"Crash.dmp");
    if (dumpFile == INVALID_HANDLE_VALUE)
        return;
    ::OutputDebugStringW(L"writing minidump\r\n");
    WriteMinidump(dumpFile, exception);
    ::CloseHandle(dumpFile);
}

} // namespace

void VExceptionHandler_SetSystem(IExceptionHandlerSystem* system)
{
    s_system.store(system != nullptr ? system : &s_systemSystem);
}

long VExceptionHandler_Win(_EXCEPTION_POINTERS* exception, const wchar_t*)
{
    if (!s_firstCrash.exchange(false))
        return EXCEPTION_CONTINUE_SEARCH;
    // The crash files are written whatever thread faulted.
    VObject::SetForbiddenObjectCreationThreadID(nullptr);
    // No symbol handler: the dump does not need one, and its failure would
    // show a message box in a crashing process.
    try {
        WriteCrashFiles(exception);
    } catch (...) {
        // The exception goes on its way whatever happened here.
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace VApplication
