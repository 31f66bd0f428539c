#pragma once
// COM set up for the calling thread while the shell runs: the shell's
// handlers may be COM objects. A thread set up otherwise keeps its own set-up.

#include <objbase.h>

namespace VFoundation {

class ComForThisThread
{
public:
    ComForThisThread() : m_result(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComForThisThread()
    {
        if (SUCCEEDED(m_result))
            ::CoUninitialize();
    }
    ComForThisThread(const ComForThisThread&) = delete;
    ComForThisThread& operator=(const ComForThisThread&) = delete;

private:
    HRESULT m_result;
};

} // namespace VFoundation
