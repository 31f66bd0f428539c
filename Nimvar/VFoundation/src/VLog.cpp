/*
 * Writes indented trace lines to standard error through one shared default log, made on first use.
 * Before SetSafeStartup and after SetSafeShutdown the formatted Trace prints directly, while
 * object traces, dividers and contexts do nothing. In between, Trace builds the line in a stack
 * buffer and passes it to AddString, which a derived log replaces to send it elsewhere. Contexts
 * nest on a stack: each prints a START and an END line and indents what is traced between them.
 */
#include "VFoundation/VLog.h"

#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VObjectStack.h"
#include "VFoundation/VStopWatch.h"
#include "VFoundation/VString.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace VFoundation {
bool ms_bVerbose = true;
} // namespace VFoundation

V_DEFINE_CLASS(VLog, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VLog)
V_DEFINE_CLASS_NAMED(VLog::VLogContext, VObject, "VLogContext")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VLog::VLogContext)

std::atomic<VLog*> VLog::ms_theLog{nullptr};
// Starts out true, so a Trace during static initialisation prints directly and makes no log.
std::atomic<bool> VLog::ms_bInStartup{true};
std::atomic<bool> VLog::ms_bInShutdown{false};
// True while a context prints its START or END line, which keeps the time stamp off those lines.
std::atomic<bool> VLog::ms_bHeaderFooter{false};

namespace {
// How long a writer waits for the log's lock before dropping its line.
constexpr int kLockWaitMs = 100;

bool EndsInLineFeed(const char* text, size_t length)
{
    // The length is tested first, since 0 - 1 would wrap round to a huge index.
    return length > 0 && text[length - 1] == '\n';
}
} // namespace

VLog::VLog(VClass* pClass)
    : VObject(pClass != nullptr ? pClass : TheClass()), m_pLock(new VCriticalSection()),
      m_pContexts(new VObjectStack())
{
}

VLog::~VLog()
{
    // The contexts' end lines still go through the log, so they go first,
    // innermost first so that each restores the indentation of its opening.
    if (m_pContexts != nullptr) {
        VObjectStack* contexts = m_pContexts;
        while (contexts->Elements().Count() > 0) {
            VObject* context = contexts->Pop();
            if (context == nullptr)
                break;
            context->Release();
        }
        m_pContexts = nullptr;
        contexts->Release();
    }
    // The lock goes last: the end lines above still need it, and WriteToStandardError drops lines
    // once it is null.
    if (m_pLock != nullptr) {
        m_pLock->Release();
        m_pLock = nullptr;
    }
}

int VLog::ContextDepth() const
{
    return m_pContexts != nullptr ? m_pContexts->Elements().Count() : 0;
}

VLog* VLog::DefaultLogMadeWhenMissing()
{
    VLog* log = ms_theLog.load();
    if (log != nullptr)
        return log;
    // Made outside any lock (making it may take the class registry's lock,
    // which a class dump holds while it traces); the first to install wins.
    VLog* made = VLog::New();
    VLog* expected = nullptr;
    // When another thread was faster, the failed exchange puts that thread's log into expected.
    // The log made here is then released and the winner returned.
    if (ms_theLog.compare_exchange_strong(expected, made))
        return made;
    made->Release();
    return expected;
}

VLog* VLog::GetDefaultLog()
{
    if (IsInStartupOrShutdown())
        return nullptr;
    return DefaultLogMadeWhenMissing();
}

void VLog::Trace(const char* format, ...)
{
    if (IsInStartupOrShutdown()) {
        if (VFoundation::ms_bVerbose && format != nullptr) {
            va_list arguments;
            va_start(arguments, format);
            std::vfprintf(stderr, format, arguments);
            va_end(arguments);
        }
        return;
    }
    VLog* log = DefaultLogMadeWhenMissing();
    if (log == nullptr || format == nullptr)
        return;

    // Indentation, time stamp and text share this buffer; whatever goes beyond kLineBufferSize - 1
    // characters is cut off.
    char line[kLineBufferSize];
    size_t used = 0;
    int indentation = log->GetIndentation();
    indentation = std::max(0, std::min(indentation, kLineBufferSize - 1));
    if (indentation > 0) {
        std::memset(line, ' ', static_cast<size_t>(indentation));
        used = static_cast<size_t>(indentation);
    }
    line[used] = '\0';

    // The flag comes first: the context stack is not locked, and nothing in
    // the system switches time stamps on.
    if (log->GetTimestampsFlag() && !ms_bHeaderFooter.load() && log->m_pContexts != nullptr) {
        const VObjectArray& contexts = log->m_pContexts->Elements();
        const int depth = contexts.Count();
        const VLogContext* innermost =
            depth > 0 ? static_cast<const VLogContext*>(contexts.ObjectAtIndex(depth - 1)) : nullptr;
        if (innermost != nullptr) {
            // The width is only a minimum: 1.5 seconds is written as 1.5000 and a space.
            const int written =
                std::snprintf(line + used, sizeof(line) - used, "%5.4lf ", innermost->ElapsedSeconds());
            // snprintf returns the length it would have needed, which can exceed the room left.
            // The cap keeps used within the buffer, at the terminating null at most.
            if (written > 0)
                used += std::min(static_cast<size_t>(written), sizeof(line) - 1 - used);
        }
    }

    if (used < sizeof(line) - 1) {
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(line + used, sizeof(line) - used, format, arguments);
        va_end(arguments);
    }
    log->AddString(line);
}

// Unlike the formatted Trace, this adds neither indentation nor time stamp and is not bound by the
// line buffer. An empty description gets no line feed, so it leaves no blank line.
void VLog::Trace(const VObject& object)
{
    if (IsInStartupOrShutdown())
        return;
    VLog* log = DefaultLogMadeWhenMissing();
    if (log == nullptr)
        return;
    VString text;
    object.GetDescription(text);
    if (!EndsInLineFeed(text.Buffer(), text.Length()) && text.Length() > 0)
        text.Append('\n');
    log->AddString(text.Buffer() != nullptr ? text.Buffer() : "");
}

void VLog::TraceDebug(const char*, ...) {}

void VLog::SetLog(VLog* log)
{
    VLog* previous = ms_theLog.load();
    // Setting the current log again changes no reference count.
    if (log == previous)
        return;
    std::fflush(stderr);
    if (log != nullptr)
        log->Retain();
    // The old log stays the default while it goes, so that lines it writes
    // on its way out (its contexts' end lines) reach it and not a new log.
    if (previous != nullptr)
        previous->Release();
    ms_theLog.store(log);
}

void VLog::DestroyDefaultLog()
{
    VLog* previous = ms_theLog.load();
    if (previous != nullptr)
        previous->Release();
    ms_theLog.store(nullptr);
}

void VLog::SetSafeStartup()
{
    ms_bInStartup.store(false);
    ms_bInShutdown.store(false);
}

void VLog::SetSafeShutdown()
{
    DestroyDefaultLog();
    // Set only after the log is gone, so that the end lines written while it is destroyed still
    // take the normal path through Trace and not the early return.
    ms_bInShutdown.store(true);
}

void VLog::StartLoggingContext(const char* name)
{
    if (IsInStartupOrShutdown())
        return;
    VLog* log = DefaultLogMadeWhenMissing();
    if (log == nullptr || log->m_pContexts == nullptr)
        return;
    VLogContext* context = new VLogContext(name, log);
    log->m_pContexts->Push(context);
    // The stack holds its own reference, so dropping this one leaves it as the holder. The release
    // in EndLoggingContext then runs the destructor, which prints the END line.
    context->Release();
}

void VLog::EndLoggingContext()
{
    if (IsInStartupOrShutdown())
        return;
    // Reads the pointer directly, so that ending a context does not create a log.
    VLog* log = ms_theLog.load();
    if (log == nullptr || log->m_pContexts == nullptr || log->m_pContexts->Elements().Count() == 0)
        return;
    VObject* context = log->m_pContexts->Pop();
    if (context != nullptr)
        context->Release();
}

void VLog::Divider()
{
    if (IsInStartupOrShutdown())
        return;
    VLog* log = DefaultLogMadeWhenMissing();
    if (log != nullptr)
        log->DividerI();
}

void VLog::AddString(const char* line)
{
    WriteToStandardError(line);
}

void VLog::WriteToStandardError(const char* line)
{
    if (!VFoundation::ms_bVerbose || line == nullptr || m_pLock == nullptr)
        return;
    if (!m_pLock->TryCriticalSection(kLockWaitMs))
        return;
    const size_t length = std::strlen(line);
    // Text and line feed are written under one lock, so lines from different threads do not mix.
    // An empty line writes nothing at all.
    std::fwrite(line, 1, length, stderr);
    if (length > 0 && !EndsInLineFeed(line, length))
        std::fputc('\n', stderr);
    m_pLock->LeaveCriticalSection();
}

void VLog::DividerI()
{
    Trace("------------------------------------------------------------------------------\n");
}

// ---- VLogContext

VLog::VLogContext::VLogContext(const char* name, VLog* log) : VObject(TheClass())
{
    if (log == nullptr)
        log = VLog::GetDefaultLog();
    // Kept without a retain, so the log has to outlive the context. It stays null during startup
    // and shutdown, when there is no default log to fall back on.
    m_pLog = log;
    if (name != nullptr)
        m_pName = VString::NewString(name);
    m_pStopWatch = new VStopWatch(true);

    ms_bHeaderFooter.store(true);
    VLog::Trace("[ %s - START ]\n", NameText());
    m_savedIndentation = m_pLog != nullptr ? m_pLog->GetIndentation() : 0;
    // START is printed before the indentation grows, and the destructor restores it before END, so
    // both stand in the same column: with a saved indentation of 2, the lines between them get 3.
    // At kMaxIndentation, deeper contexts stay level.
    if (m_pLog != nullptr && !VLog::IsInStartupOrShutdown() && m_savedIndentation < kMaxIndentation)
        m_pLog->SetIndentation(m_savedIndentation + 1);
    ms_bHeaderFooter.store(false);
}

VLog::VLogContext::~VLogContext()
{
    if (m_pLog != nullptr)
        m_pLog->SetIndentation(m_savedIndentation < 0 ? 0 : m_savedIndentation);
    ms_bHeaderFooter.store(true);
    VLog::Trace("[ %s - END ] %5.4lf\n", NameText(), ElapsedSeconds());
    ms_bHeaderFooter.store(false);
    if (m_pName != nullptr)
        m_pName->Release();
    m_pName = nullptr;
    if (m_pStopWatch != nullptr)
        m_pStopWatch->Release();
    m_pStopWatch = nullptr;
}

double VLog::VLogContext::ElapsedSeconds() const
{
    return m_pStopWatch != nullptr ? m_pStopWatch->GetElapsedTime() : 0.0;
}

const char* VLog::VLogContext::NameText() const
{
    return m_pName != nullptr && m_pName->Buffer() != nullptr ? m_pName->Buffer() : "";
}
