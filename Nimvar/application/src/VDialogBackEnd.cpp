#include "application/VDialogBackEnd.h"

namespace VApplication {

namespace {

// Answers at once: nothing here can show a window.
class ImmediateDialogBackEnd : public IDialogBackEnd
{
public:
    int RunAlert(const SAlert& alert) override
    {
        // The last button declines ("Cancel", "No"); a lone "OK" acknowledges.
        return alert.buttons.empty() ? 0 : static_cast<int>(alert.buttons.size()) - 1;
    }
    bool RunFilePanel(const SFilePanel&, VString&) override { return false; }
};

ImmediateDialogBackEnd s_immediate;
IDialogBackEnd* s_backEnd = nullptr;
#ifdef _WIN32
IDialogBackEnd* s_platformBackEnd = &MessageBoxDialogBackEnd();
#else
IDialogBackEnd* s_platformBackEnd = nullptr;
#endif

} // namespace

void SetDialogBackEnd(IDialogBackEnd* backEnd)
{
    s_backEnd = backEnd;
}

void SetPlatformDialogBackEnd(IDialogBackEnd* backEnd)
{
    s_platformBackEnd = backEnd;
}

IDialogBackEnd& GetDialogBackEnd()
{
    if (s_backEnd != nullptr)
        return *s_backEnd;
    return s_platformBackEnd != nullptr ? *s_platformBackEnd : s_immediate;
}

IDialogBackEnd& HeadlessDialogBackEnd()
{
    return s_immediate;
}

} // namespace VApplication
