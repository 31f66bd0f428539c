#pragma once
// A window-system back end for the pointer services that records every call
// as a line of text and answers pointer positions from a script.

#include "application/VMouse.h"
#include "application/VMouseBackEnd.h"

#include <string>
#include <vector>

namespace mousetest {

class ScriptedMouseBackEnd : public VApplication::IMouseBackEnd
{
public:
    bool GetPointerPosition(SPoint& position) override
    {
        m_calls.push_back("get");
        if (!m_hasPointer)
            return false;
        position = m_pointer;
        return true;
    }
    void SetPointerPosition(const SPoint& position) override
    {
        m_calls.push_back("move " + std::to_string(position.m_x) + "," + std::to_string(position.m_y));
        m_pointer = position;
    }
    void DefineThemeCursor(uint64_t window, int32_t themeCursor) override
    {
        m_calls.push_back("theme " + std::to_string(themeCursor) + " on " + std::to_string(window));
    }
    void DefineImageCursor(uint64_t window, const VApplication::VCursorImage& image) override
    {
        m_calls.push_back("image " + std::to_string(image.serial) + " on " + std::to_string(window));
        m_lastImage = image;
    }
    void ForgetImageCursor(uint64_t serial) override { m_calls.push_back("forget " + std::to_string(serial)); }
    void HidePointer() override { m_calls.push_back("hide"); }
    void ShowPointer() override { m_calls.push_back("show"); }
    void Close() override { m_calls.push_back("close"); }

    // The calls since the last look, then forgotten.
    std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> calls;
        calls.swap(m_calls);
        return calls;
    }

    bool m_hasPointer = true;
    SPoint m_pointer;
    VApplication::VCursorImage m_lastImage;

private:
    std::vector<std::string> m_calls;
};

// Installs a scripted back end for a scope and puts the previous one back.
class ScopedScriptedBackEnd
{
public:
    ScopedScriptedBackEnd() : m_previous(VApplication::VMouse::SetBackEnd(&m_backEnd)) {}
    ~ScopedScriptedBackEnd()
    {
        VApplication::VMouseCursor::ReleaseSystemCursors();
        VApplication::VMouse::SetBackEnd(m_previous);
    }
    ScopedScriptedBackEnd(const ScopedScriptedBackEnd&) = delete;
    ScopedScriptedBackEnd& operator=(const ScopedScriptedBackEnd&) = delete;

    ScriptedMouseBackEnd& BackEnd() { return m_backEnd; }

private:
    ScriptedMouseBackEnd m_backEnd;
    VApplication::IMouseBackEnd* m_previous;
};

} // namespace mousetest
