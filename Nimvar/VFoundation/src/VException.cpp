/*
 * Builds exceptions that carry a code, texts and a stage, marks and traces each one as it is
 * constructed, and turns them into log text or an email report. The texts are owned strings that
 * may be null after a failed allocation, so the accessors supply fallbacks. AppendStackTrace adds
 * one line per call, and ReportException mails the result if reporting is enabled and a
 * destination is set. Product name and destination are shared by the whole class and last until
 * UninitializeClass.
 */
#include "VFoundation/VException.h"

#include "VFoundation/VData.h"
#include "VFoundation/VEmail.h"
#include "VFoundation/VFileManager.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VLogFile.h"
#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

V_DEFINE_CLASS(VException, VObject)

VString* VException::ms_productName = nullptr;
VString* VException::ms_exceptionReportEmail = nullptr;

std::atomic<bool> VExceptionManager::ms_bExceptionHasOccured{false};
std::atomic<bool> VExceptionManager::ms_bExceptionReportingEnabled{false};

namespace {
// A log file larger than this is cut to its head and tail in a report.
constexpr uint64_t kWholeLogLimit = 65536;
// Half of kWholeLogLimit: head and tail together are 65536 bytes, so in a longer file the two
// parts cannot overlap.
constexpr uint32_t kLogPartLength = 32768;

// A new string with the text, or null when none can be had: making an
// exception must not fail because storage ran out.
VString* NewTextOrNull(const char* text)
{
    try {
        return VString::NewString(text);
    } catch (...) {
        return nullptr;
    }
}

// Takes the pointer by reference so that it is null afterwards; releasing the same member twice is
// then harmless.
void ReleaseText(VString*& text)
{
    if (text != nullptr)
        text->Release();
    text = nullptr;
}
} // namespace

void VException::InitializeClass() {}

void VException::UninitializeClass()
{
    ReleaseText(ms_productName);
    ReleaseText(ms_exceptionReportEmail);
}

VException::VException(int code, const VObject* source, const char* description, int stage)
    : VObject(TheClass()), m_code(code), m_pSource(source), m_stage(stage)
{
    m_pDescription = NewTextOrNull(description);
    m_pStackTrace = NewTextOrNull(nullptr);
    // The class name is kept as text, so SourceClassName never has to follow m_pSource. Without a
    // source it reports "Unknown".
    if (source != nullptr)
        m_pSourceClassName = NewTextOrNull(source->ClassName());
    NoteAndTrace();
}

// Gives the copy strings of its own, since each destructor releases its texts. A copy is marked
// and traced like a new exception, so copying has visible effects in the log.
VException::VException(const VException& other)
    : VObject(other), m_code(other.m_code), m_pSource(other.m_pSource), m_stage(other.m_stage)
{
    m_pDescription = NewTextOrNull(other.m_pDescription != nullptr ? other.m_pDescription->Buffer() : nullptr);
    m_pStackTrace = NewTextOrNull(other.m_pStackTrace != nullptr ? other.m_pStackTrace->Buffer() : nullptr);
    if (other.m_pSourceClassName != nullptr)
        m_pSourceClassName = NewTextOrNull(other.m_pSourceClassName->Buffer());
    NoteAndTrace();
}

VException::~VException()
{
    ReleaseText(m_pDescription);
    ReleaseText(m_pStackTrace);
    ReleaseText(m_pSourceClassName);
}

void VException::NoteAndTrace()
{
    // Set outside the try block, so the mark stays even when tracing throws.
    VExceptionManager::SetExceptionHasOccured(true);
    try {
        VLog::Trace(*this);
    } catch (...) {
        // The trace is a courtesy; the exception itself must still be made.
    }
}

const char* VException::MessageForCode(int code)
{
    switch (code) {
    case kOutOfMemory:
        return "Out of memory exception";
    case kNullPointer:
        return "Null pointer exception";
    case kErrorCreatingVObject:
        return "Error creating a VObject";
    case kUnknown:
        return "Unknown exception";
    case kFileNotFound:
        return "File not found";
    case kFileNotReadable:
        return "File not readable";
    case kFileNotWriteable:
        return "File not writeable";
    default:
        return "Unrecognized exception";
    }
}

const VString& VException::DescriptionText() const
{
    return m_pDescription != nullptr ? *m_pDescription : VString::EmptyString();
}

const VString& VException::StackTrace() const
{
    return m_pStackTrace != nullptr ? *m_pStackTrace : VString::EmptyString();
}

const char* VException::SourceClassName() const
{
    if (m_pSourceClassName != nullptr && m_pSourceClassName->Buffer() != nullptr)
        return m_pSourceClassName->Buffer();
    return "Unknown";
}

void VException::GetDescription(VString& out) const
{
    const char* text = DescriptionText().Buffer();
    out = "VException: id: \"";
    out << MessageForCode(m_code) << "\"  src:\"" << SourceClassName() << "\"  descr: \""
        << (text != nullptr ? text : "") << "\"";
    // A negative stage means that none was given; stage 0 is a real one and is printed.
    if (m_stage >= 0) {
        VString stage;
        stage.Format("stage: %i", m_stage);
        out << stage;
    }
}

void VException::AppendStackTrace(const char* function, int stage)
{
    // The constructor may have failed to get this string, so it is tried again here. If that fails
    // too, the line is dropped and the exception goes on without a trace.
    if (m_pStackTrace == nullptr) {
        m_pStackTrace = NewTextOrNull(nullptr);
        if (m_pStackTrace == nullptr)
            return;
    }
    m_pStackTrace->Append(function);
    m_pStackTrace->Append("()");
    // One line per call: "Load" with stage 2 gives "Load() [stage: 2]", and with stage -1 just
    // "Load()".
    if (stage >= 0) {
        VString stageText;
        stageText.Format(" [stage: %d]", stage);
        *m_pStackTrace << stageText;
    }
    m_pStackTrace->Append('\n');
}

void VException::SetProductName(const VString& name)
{
    // The first name wins. Later calls change nothing until UninitializeClass has released the
    // string; the email destination below follows the same rule.
    if (ms_productName == nullptr)
        ms_productName = VString::NewString(name.Buffer());
}

void VException::SetExceptionEmailDestination(const VString& address)
{
    if (ms_exceptionReportEmail == nullptr)
        ms_exceptionReportEmail = VString::NewString(address.Buffer());
}

// ---- VExceptionManager

namespace {
// The text of the default log's file, cut to its head and tail when long;
// nothing when the default log is not a file log or its file cannot be read.
void AppendLogFilePart(VString& message)
{
    VLog* log = VLog::ms_theLog.load();
    // The kind check must come before the static_cast below, which is valid only for a file log.
    if (log == nullptr || !log->IsKindOfClass(VLogFile::TheClass()))
        return;
    const char* path = static_cast<VLogFile*>(log)->Path();
    if (path == nullptr)
        return;
    VObjectRef<VData> contents = VFileManager::ContentsAtPath(path);
    if (contents.Get() == nullptr)
        return;
    const char* bytes = reinterpret_cast<const char*>(contents->Bytes());
    const uint64_t length = contents->Length();
    if (bytes == nullptr || length == 0)
        return;
    if (length <= kWholeLogLimit) {
        message << VString(bytes, static_cast<uint32_t>(length));
        return;
    }
    message << VString(bytes, kLogPartLength);
    message << "\n\n...(Logfile contents too long, cut)...\n\n";
    // For a log of 100000 bytes the tail starts at 67232, so bytes 0 to 32767 and 67232 to 99999
    // are kept and the 34464 between them are replaced by the note.
    message << VString(bytes + (length - kLogPartLength), kLogPartLength);
}
} // namespace

bool VExceptionManager::BuildExceptionReport(const VException& exception, VFoundation::SEmailDescription& out)
{
    const VString* destination = VException::ms_exceptionReportEmail;
    // Refused before anything is written, so on false the caller's description is as it was passed
    // in.
    if (!ExceptionReportingEnabled() || destination == nullptr || destination->Length() == 0)
        return false;

    const char* product =
        VException::ms_productName != nullptr && VException::ms_productName->Buffer() != nullptr
            ? VException::ms_productName->Buffer()
            : "Orvandel";
    out.m_recipientAddress = *destination;
    out.m_recipientName.Format("%s Developer", product);
    out.m_subject.Format("[%s Exception Report]", product);

    VString& message = out.m_message;
    message = "EXCEPTION in ";
    message << product << "!\n\nStack trace:\n\n" << exception.StackTrace() << "\n\nDescription:\n\n"
            << exception.Description() << "\n\nLog file:\n\n";
    // The log part comes last, so a failure here leaves the stack trace and description already in
    // the message.
    try {
        AppendLogFilePart(message);
    } catch (...) {
        // An unreadable log leaves the log part empty.
    }
    out.m_bFlag = false;
    return true;
}

void VExceptionManager::ReportException(VException& exception)
{
    try {
        const VString* destination = VException::ms_exceptionReportEmail;
        // BuildExceptionReport makes the same test, but it is needed here as well: otherwise the
        // log would announce a report that is never sent.
        if (!ExceptionReportingEnabled() || destination == nullptr || destination->Length() == 0)
            return;
        VLog::Trace("Nimvar has detected an Exception! Generating an email report to send to the Orvandel "
                    "developers...\n");
        VFoundation::SEmailDescription report;
        if (BuildExceptionReport(exception, report))
            VEmail::SendEmail(report);
    } catch (...) {
        // Reporting runs where nothing may escape (destructors, outermost entries).
    }
}

// ---- the class-method guard

void VMethodGuard_LogVException(const char* method, const VException& exception)
{
    try {
        // The by-value catch of the pattern: the copy logs the exception once more.
        VException copy(exception);
        VLog::Trace("Caught VException in %s. Exception message\n%s\n", method != nullptr ? method : "",
                    copy.Description().Buffer());
    } catch (...) {
        // Logging must never replace the exception being passed on.
    }
}

void VMethodGuard_LogUnknownException(const char* method)
{
    try {
        // A null method name is replaced by empty text, because %s needs a valid string.
        VLog::Trace("Unknown Exception in %s\n", method != nullptr ? method : "");
    } catch (...) {
    }
}
