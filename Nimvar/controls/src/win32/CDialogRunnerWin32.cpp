// CDialogRunner on Windows: the system's dialogs, through the Windows dialog
// back end, opened outside the GUI timer's passes only.

#include "VCtrl/CDialogRunner.h"

#include "CDialogLoopScope.h"
#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CUILock.h"

#include "application/VDialogBackEnd.h"

#include "VFoundation/VLog.h"

namespace VCtrl {

using VApplication::SAlert;
using VApplication::SFilePanel;

namespace {

VApplication::IDialogBackEnd& SystemDialogs()
{
    return VApplication::MessageBoxDialogBackEnd();
}

// The back end the application's dialogs reach while the library runs: a
// system dialog's loop dispatches every window's messages, so none opens
// inside a pass.
class PassAwareDialogBackEnd : public VApplication::IDialogBackEnd
{
public:
    int RunAlert(const SAlert& alert) override
    {
        if (CDialogRunner::MayOpenNow()) {
            CDialogLoopScope loop;
            return SystemDialogs().RunAlert(alert);
        }
        // The caller cannot wait: it gets the headless answer now, and the
        // user sees the dialog once the pass is over.
        VLog::Trace("Dialog deferred to the end of the pass: %s\n", alert.informativeText.Buffer());
        CDialogRunner::RequestAlert(alert, CDialogRunner::Continuation());
        return VApplication::HeadlessDialogBackEnd().RunAlert(alert);
    }

    bool RunFilePanel(const SFilePanel& panel, VString& chosenPath) override
    {
        if (CDialogRunner::MayOpenNow()) {
            CDialogLoopScope loop;
            return SystemDialogs().RunFilePanel(panel, chosenPath);
        }
        // A panel's answer cannot wait for the pass to end: its caller asks
        // with a continuation instead (RequestFilePanel).
        VLog::Trace("File dialog asked for during a pass, cancelled: %s\n", panel.message.Buffer());
        return VApplication::HeadlessDialogBackEnd().RunFilePanel(panel, chosenPath);
    }

    bool RunFilesPanel(const SFilePanel& panel, std::vector<VString>& chosenPaths) override
    {
        if (CDialogRunner::MayOpenNow()) {
            CDialogLoopScope loop;
            return SystemDialogs().RunFilesPanel(panel, chosenPaths);
        }
        VLog::Trace("File dialog asked for during a pass, cancelled: %s\n", panel.message.Buffer());
        return VApplication::HeadlessDialogBackEnd().RunFilesPanel(panel, chosenPaths);
    }
};

PassAwareDialogBackEnd s_passAwareBackEnd;

} // namespace

bool CDialogRunner::MayOpenNow()
{
    CUILockScope lock;
    return !CStaticTimer::IsPassRunning();
}

void CDialogRunner::Install()
{
    VApplication::SetPlatformDialogBackEnd(&s_passAwareBackEnd);
}

void CDialogRunner::Uninstall()
{
    VApplication::SetPlatformDialogBackEnd(&SystemDialogs());
    AnswerWaitingHeadless();
}

} // namespace VCtrl
