// Brontel_64.dll for the launcher's tests: the standalone host's three
// entries, with the fake instrument in place of the instrument and the
// scripted PortAudio (one ASIO driver) and PortMidi in place of the device
// libraries. While the host's stream runs, a thread of the module plays the
// driver: it runs the stream's callback at the block rate, with one note
// queued on the keyboard. The file BRONTEL_TEST_MODULE_LOG names (when set)
// gets a line per entry called and a line per block that is not silent.

#include "ScriptedDevices.h"
#include "fake/FakeInstrument.h"

#include "Standalone/PAStandalone.h"
#include "application/VApplication.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

wchar_t g_logPath[MAX_PATH + 1] = {};
std::mutex g_logLock;

void Log(const char* line)
{
    if (g_logPath[0] == L'\0')
        return;
    char text[128];
    const int length = std::snprintf(text, sizeof text, "%s\n", line);
    std::lock_guard<std::mutex> lock(g_logLock);
    const HANDLE file = ::CreateFileW(g_logPath, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    ::WriteFile(file, text, static_cast<DWORD>(std::min<int>(length, sizeof text - 1)), &written, nullptr);
    ::CloseHandle(file);
}

// The driver's thread of the running stream, stopped before the host stops
// or closes the stream, as PortAudio does.
class StreamDriver
{
public:
    void Start()
    {
        Stop();
        m_stop = false;
        m_thread = std::thread(&StreamDriver::Run, this, scripted::StreamFrames(), scripted::StreamRate(),
                               scripted::StreamOutputChannels());
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void Run(unsigned long frames, double rate, int channels)
    {
        if (frames == 0 || rate <= 0.0 || channels <= 0)
            return;
        static std::atomic<bool> noteQueued{false};
        if (!noteQueued.exchange(true)) {
            // Waits on the keyboard until the host opens it; stamped by the stream's time.
            scripted::SendMidiAt(0, Pm_Message(0x90, 60, 100),
                                 static_cast<PmTimestamp>(scripted::Audio().streamTime * 1000.0));
        }
        std::vector<float> output(static_cast<size_t>(channels) * frames, 0.0f);
        const double period = static_cast<double>(frames) / rate;
        const auto wait = std::chrono::milliseconds(std::max(1, static_cast<int>(period * 1000.0)));
        double dacTime = 0.0;
        std::unique_lock<std::mutex> lock(m_lock);
        while (!m_wake.wait_for(lock, wait, [this] { return m_stop; })) {
            lock.unlock();
            std::fill(output.begin(), output.end(), 0.0f);
            const int result = scripted::DriveCallback(nullptr, output.data(), frames, dacTime);
            dacTime += period;
            float peak = 0.0f;
            for (float sample : output)
                peak = std::max(peak, std::fabs(sample));
            if (peak > 0.0f) {
                char line[64];
                std::snprintf(line, sizeof line, "Sound peak %.4f", static_cast<double>(peak));
                Log(line);
            }
            lock.lock();
            // Any answer but paContinue ends the callbacks, as the library does.
            if (result != paContinue)
                break;
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

StreamDriver g_driver;

} // namespace

extern "C" {

// The host's stream calls, wrapped at link time around the scripted library's.
PaError __real_Pa_StartStream(PaStream* stream);
PaError __real_Pa_StopStream(PaStream* stream);
PaError __real_Pa_CloseStream(PaStream* stream);

PaError __wrap_Pa_StartStream(PaStream* stream)
{
    const PaError result = __real_Pa_StartStream(stream);
    if (result == paNoError)
        g_driver.Start();
    return result;
}

PaError __wrap_Pa_StopStream(PaStream* stream)
{
    g_driver.Stop();
    return __real_Pa_StopStream(stream);
}

PaError __wrap_Pa_CloseStream(PaStream* stream)
{
    g_driver.Stop();
    return __real_Pa_CloseStream(stream);
}

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        VApplication::SetModuleInstance(module);
    return TRUE;
}

__declspec(dllexport) void PostLoadInitialize()
{
    const DWORD length = ::GetEnvironmentVariableW(L"BRONTEL_TEST_MODULE_LOG", g_logPath, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH)
        g_logPath[0] = L'\0';
    Log("PostLoadInitialize");
    VApplication::SetModuleAndManufacturer("Brontel", "Orvandel");
    standalone_win32_test::ScriptOneAsioDriver();
    fake_instrument::Install();
    Impl_PostLoadInitialize();
}

__declspec(dllexport) void StandAloneMain(char* commandLine)
{
    Log("StandAloneMain");
    Impl_StandAloneMain(commandLine);
}

__declspec(dllexport) void PreUnloadUninitialize()
{
    Log("PreUnloadUninitialize");
    g_driver.Stop();
    Impl_PreUnloadUninitialize();
    fake_instrument::Uninstall();
}

} // extern "C"
