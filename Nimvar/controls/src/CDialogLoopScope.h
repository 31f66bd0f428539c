#pragma once
// Counts a dialog's modal loop while it runs on the stack: no waiting
// request opens inside one (CDialogRunner::RunWaiting).

namespace VCtrl {

class CDialogLoopScope
{
public:
    CDialogLoopScope();
    ~CDialogLoopScope();
    CDialogLoopScope(const CDialogLoopScope&) = delete;
    CDialogLoopScope& operator=(const CDialogLoopScope&) = delete;
};

} // namespace VCtrl
