#pragma once
// The one exception type of the libraries, thrown by value. Making or copying
// one sets the process-wide occurred flag and writes its description to the
// trace log, so every exception leaves a trace even when it is swallowed.

#include "VFoundation/VObject.h"

#include <atomic>

class VString;
namespace VFoundation {
struct SEmailDescription;
}

class VException : public VObject
{
    V_DECLARE_CLASS(VException)
public:
    // Codes with fixed messages; any other value reads "Unrecognized exception".
    enum {
        kOutOfMemory = 1,
        kNullPointer = 2,
        kErrorCreatingVObject = 3,
        kUnknown = 4,
        kFileNotFound = 5,
        kFileNotReadable = 6,
        kFileNotWriteable = 7
    };

    // The source is not retained; its class name is kept as text so that an
    // exception outliving its source still describes itself safely.
    VException(int code, const VObject* source, const char* description, int stage);
    VException(const VException& other);
    ~VException() override;
    static VException* New() { return new VException(0, nullptr, nullptr, -1); }

    VException& operator=(const VException&) = delete;

    void GetDescription(VString& out) const override;
    virtual void AppendStackTrace(const char* function, int stage);

    int Code() const { return m_code; }
    int Stage() const { return m_stage; }
    const VObject* Source() const { return m_pSource; }
    // The text given at construction (empty for none).
    const VString& DescriptionText() const;
    const VString& StackTrace() const;
    // The source's class name captured at construction, or "Unknown".
    const char* SourceClassName() const;

    // The fixed message of a code.
    static const char* MessageForCode(int code);

    // Set once; later calls change nothing.
    static void SetProductName(const VString& name);
    static void SetExceptionEmailDestination(const VString& address);
    static const VString* ProductName() { return ms_productName; }
    static const VString* ExceptionEmailDestination() { return ms_exceptionReportEmail; }

    static VString* ms_productName;
    static VString* ms_exceptionReportEmail;

private:
    void NoteAndTrace();

    int m_code;
    const VObject* m_pSource;
    VString* m_pDescription = nullptr;
    VString* m_pStackTrace = nullptr;
    int m_stage;
    VString* m_pSourceClassName = nullptr;
};

class VExceptionManager
{
public:
    static bool ExceptionHasOccured() { return ms_bExceptionHasOccured; }
    static void SetExceptionHasOccured(bool occurred) { ms_bExceptionHasOccured = occurred; }
    static bool ExceptionReportingEnabled() { return ms_bExceptionReportingEnabled; }
    static void SetExceptionReportingEnabled(bool enabled) { ms_bExceptionReportingEnabled = enabled; }

    // Turns the exception into an e-mail report when reporting is enabled and
    // a destination is set. Never throws on its own account.
    static void ReportException(VException& exception);
    // The report ReportException sends: false (and the description untouched)
    // when reporting is off or no destination is set.
    static bool BuildExceptionReport(const VException& exception, VFoundation::SEmailDescription& out);

    // Any thread may set the flag; readers only need to see it eventually.
    static std::atomic<bool> ms_bExceptionHasOccured;
    static std::atomic<bool> ms_bExceptionReportingEnabled;
};
