#pragma once
// Opens a file with the desktop's default application and tells the user
// when that fails: when no opener could be started at once, and when the
// opener ends with a failure (no browser, say) on the next GUI tick after
// it ended, since the opener ends on a thread of its own.

#include "VCtrl/CAutoTimerCallback.h"

#include "VFoundation/VString.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DocumentOpener : public VCtrl::CAutoTimerCallback
{
public:
    DocumentOpener();
    ~DocumentOpener() override;
    DocumentOpener(const DocumentOpener&) = delete;
    DocumentOpener& operator=(const DocumentOpener&) = delete;

    // False when no opener could be started (the alert is shown then).
    bool Open(const VString& path);

    // Shows the alerts of the openings that failed since the last tick.
    void ATC_Tick() override;

    // The alert's text: which file, and the folder that holds it.
    static std::string FailureText(const std::string& path);

private:
    struct Failures
    {
        std::mutex lock;
        std::vector<std::string> paths;
    };
    std::shared_ptr<Failures> m_failures;
};
