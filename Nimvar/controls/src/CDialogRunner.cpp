// The requests of CDialogRunner, alike on every platform: what opens now,
// what waits for the pass to end, and the answers of those still waiting
// when the library stops. What may open when, and how, is the platform's.

#include "VCtrl/CDialogRunner.h"

#include "CDialogLoopScope.h"
#include "VCtrl/CUILock.h"

#include "application/FileDialog.h"
#include "application/VApplication.h"

#include "VFoundation/VLog.h"

#include <deque>
#include <utility>

namespace VCtrl {

using VApplication::SAlert;

namespace {

// A dialog that waits for the pass to end: what shows it and hands on the
// answer, and what answers it without a window.
struct WaitingDialogRequest
{
    std::function<void()> show;
    std::function<void()> answerHeadless;
    std::string what;
};

// Under the UI lock.
std::deque<WaitingDialogRequest> s_waitingRequests;
int s_dialogLoopDepth = 0;

int HeadlessAlertAnswer(const SAlert& alert)
{
    return VApplication::HeadlessDialogBackEnd().RunAlert(alert);
}

} // namespace

CDialogLoopScope::CDialogLoopScope()
{
    ++s_dialogLoopDepth;
}

CDialogLoopScope::~CDialogLoopScope()
{
    --s_dialogLoopDepth;
}

void CDialogRunner::RequestAlert(const SAlert& alert, Continuation continuation)
{
    CUILockScope lock;
    // Through the installed back end, as file panels go: the window when
    // the platform's shows it, a script's answer in tests.
    auto show = [alert, continuation] {
        const int answer = VApplication::GetDialogBackEnd().RunAlert(alert);
        if (continuation)
            continuation(answer);
    };
    if (MayOpenNow()) {
        show();
        return;
    }
    auto headless = [alert, continuation] {
        const int answer = HeadlessAlertAnswer(alert);
        if (continuation)
            continuation(answer);
    };
    const char* text = alert.informativeText.Buffer();
    s_waitingRequests.push_back(WaitingDialogRequest{show, headless, text != nullptr ? text : ""});
}

void CDialogRunner::RequestFilePanel(const VApplication::SFilePanel& panel, FileContinuation continuation)
{
    CUILockScope lock;
    auto show = [panel, continuation] {
        VString chosen;
        const bool ok = VApplication::GetDialogBackEnd().RunFilePanel(panel, chosen);
        if (continuation)
            continuation(ok, ok && chosen.Buffer() != nullptr ? std::string(chosen.Buffer()) : std::string());
    };
    if (MayOpenNow()) {
        show();
        return;
    }
    auto headless = [panel, continuation] {
        VString chosen;
        const bool ok = VApplication::HeadlessDialogBackEnd().RunFilePanel(panel, chosen);
        if (continuation)
            continuation(ok, ok && chosen.Buffer() != nullptr ? std::string(chosen.Buffer()) : std::string());
    };
    const char* title = panel.message.Buffer();
    s_waitingRequests.push_back(WaitingDialogRequest{show, headless, title != nullptr ? title : ""});
}

void CDialogRunner::RequestSaveFileWithForcedExtension(const VApplication::SFilePanel& panel,
                                                       const std::string& forcedExtension,
                                                       FileContinuation continuation)
{
    RequestFilePanel(panel, [panel, forcedExtension, continuation](bool chosen, const std::string& path) {
        if (!chosen || path.empty()) {
            if (continuation)
                continuation(false, std::string());
            return;
        }
        VString result(path.c_str());
        if (!VApplication::FileDialog::ForceExtension(result, VString(forcedExtension.c_str()))) {
            if (continuation)
                continuation(true, std::string(result.Buffer()));
            return;
        }
        const std::string named(result.Buffer());
        const SAlert question = VApplication::ConfirmationAlert(VApplication::FileDialog::kOverwriteQuestion);
        RequestAlert(question, [panel, forcedExtension, continuation, named](int answer) {
            if (answer == 0) {
                if (continuation)
                    continuation(true, named);
                return;
            }
            // Back to the same folder, proposing the name with the extension.
            VApplication::SFilePanel again = panel;
            const VString where(named.c_str());
            again.startingFolder = where.GetDirectoryComponent();
            again.proposedName = where.GetLastPathComponent();
            RequestSaveFileWithForcedExtension(again, forcedExtension, continuation);
        });
    });
}

void CDialogRunner::RunWaiting()
{
    CUILockScope lock;
    while (!s_waitingRequests.empty() && s_dialogLoopDepth == 0 && MayOpenNow()) {
        WaitingDialogRequest request = std::move(s_waitingRequests.front());
        s_waitingRequests.pop_front();
        request.show();
    }
}

void CDialogRunner::AnswerWaitingHeadless()
{
    CUILockScope lock;
    while (!s_waitingRequests.empty()) {
        WaitingDialogRequest request = std::move(s_waitingRequests.front());
        s_waitingRequests.pop_front();
        VLog::Trace("Dialog never shown, answered as without a display: %s\n", request.what.c_str());
        request.answerHeadless();
    }
}

int CDialogRunner::WaitingCount()
{
    CUILockScope lock;
    return static_cast<int>(s_waitingRequests.size());
}

int CDialogRunner::LoopDepth()
{
    return s_dialogLoopDepth;
}

} // namespace VCtrl
