#pragma once
// The process-wide trace log. Every diagnostic goes through VLog::Trace, which
// indents the line by the open logging contexts and hands it to the default
// log; the plain log writes to standard error.

#include "VFoundation/VObject.h"

#include <atomic>

class VCriticalSection;
class VObjectStack;
class VStopWatch;

namespace VFoundation {
// When false the log writes nothing to standard error. On at program load.
extern bool ms_bVerbose;
} // namespace VFoundation

#if defined(__GNUC__)
#define V_LOG_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define V_LOG_PRINTF_FORMAT(fmtIndex, firstArg)
#endif

class VLog : public VObject
{
    V_DECLARE_CLASS(VLog)
public:
    class VLogContext;

    // The size of the buffer a formatted line is built in (terminator included).
    static constexpr int kLineBufferSize = 1024;
    // The deepest indentation logging contexts give.
    static constexpr int kMaxIndentation = 10;

    explicit VLog(VClass* pClass = nullptr);
    ~VLog() override;
    static VLog* New() { return new VLog(); }
    VLog(const VLog&) = delete;
    VLog& operator=(const VLog&) = delete;

    // Logging entry points.
    static void Trace(const char* format, ...) V_LOG_PRINTF_FORMAT(1, 2);
    // One line holding the object's description, without indentation.
    static void Trace(const VObject& object);
    // Debug-only tracing: silent in this system.
    static void TraceDebug(const char* format, ...) V_LOG_PRINTF_FORMAT(1, 2);

    // Null during start-up or shut-down; otherwise the default log, made when missing.
    static VLog* GetDefaultLog();
    // Installs a log as the default (retained); null leaves none.
    static void SetLog(VLog* log);
    static void DestroyDefaultLog();
    static void SetSafeStartup();
    static void SetSafeShutdown();
    static bool IsInStartupOrShutdown() { return ms_bInStartup || ms_bInShutdown; }

    // A named context pushed on the default log's context stack (the stack
    // holds the only reference) and the pop that ends the innermost one.
    static void StartLoggingContext(const char* name);
    static void EndLoggingContext();
    static void Divider();

    bool GetTimestampsFlag() const { return m_bTimestamps.load(std::memory_order_relaxed); }
    void SetTimestampsFlag(bool on) { m_bTimestamps.store(on, std::memory_order_relaxed); }
    bool GetSecondLineFormatFlag() const { return m_bSecondLineFormat.load(std::memory_order_relaxed); }
    void SetSecondLineFormatFlag(bool on) { m_bSecondLineFormat.store(on, std::memory_order_relaxed); }
    int GetIndentation() const { return m_indentation.load(std::memory_order_relaxed); }
    void SetIndentation(int indentation) { m_indentation.store(indentation, std::memory_order_relaxed); }
    // The number of contexts opened by StartLoggingContext and not yet ended.
    int ContextDepth() const;

    virtual void AddString(const char* line);
    virtual void DividerI();

    // Lines may be traced from any thread while another opens a context, so
    // the values they read are atomic (relaxed: they only shape the text).
    static std::atomic<VLog*> ms_theLog;
    static std::atomic<bool> ms_bInStartup;
    static std::atomic<bool> ms_bInShutdown;
    static std::atomic<bool> ms_bHeaderFooter;

protected:
    // Writes the line to standard error under the log's lock.
    void WriteToStandardError(const char* line);

    std::atomic<int> m_indentation{0};
    std::atomic<bool> m_bTimestamps{false};
    std::atomic<bool> m_bSecondLineFormat{true};
    VCriticalSection* m_pLock = nullptr;
    VObjectStack* m_pContexts = nullptr;

private:
    static VLog* DefaultLogMadeWhenMissing();
};

// Brackets an operation with a start line and an end line stating its length,
// and indents everything logged in between by one more space.
class VLog::VLogContext : public VObject
{
    V_DECLARE_CLASS(VLogContext)
public:
    // A null log means the default log (none during start-up or shut-down).
    explicit VLogContext(const char* name = nullptr, VLog* log = nullptr);
    ~VLogContext() override;
    static VLogContext* New() { return nullptr; }

    // Seconds since the context was opened.
    double ElapsedSeconds() const;
    // The name, or an empty text when made without one.
    const char* NameText() const;
    VLog* Log() const { return m_pLog; }

    VLogContext(const VLogContext&) = delete;
    VLogContext& operator=(const VLogContext&) = delete;

private:
    VString* m_pName = nullptr;
    VStopWatch* m_pStopWatch = nullptr;
    int m_savedIndentation = 0;
    VLog* m_pLog = nullptr;
};
