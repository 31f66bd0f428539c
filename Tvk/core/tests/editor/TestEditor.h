#pragma once
// An editor for tests, derived from the shell as the product's editor will
// be: a 1135 x 640 rectangle, an open that does the window steps (the root's
// rectangle, its window inside the host's at the offsets, the tool tip bound
// to the window, the whole root invalidated) and, on the first open, loads a
// skin when one is named; each drawing pass of the GUI timer flushes the
// root's invalid rectangles to the window; one host parameter per control of
// a small table.

#include "core/SynthEditorBase.h"

#include "VCtrl/CAutoTimerCallback.h"
#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlToolTip.h"

#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"

#include <map>
#include <string>

namespace brontel::test {

class TestEditor : public SynthEditorBase, public VCtrl::CAutoTimerCallback
{
public:
    static constexpr int kWidth = 1135;
    static constexpr int kHeight = 640;

    explicit TestEditor(SynthBase* plugIn, const std::string& skinPath = std::string())
        : SynthEditorBase(plugIn, nullptr, nullptr), m_skinPath(skinPath)
    {
        m_editorRect = ERect{0, 0, kHeight, kWidth};
        if (GetCtrlRoot() != nullptr)
            GetCtrlRoot()->SetRect(0, 0, kWidth, kHeight);
        VCtrl::CStaticTimer::RegisterCallback(this);
    }
    ~TestEditor() override { VCtrl::CStaticTimer::UnregisterCallback(this); }

    // The editor's part of each drawing pass: the root's invalid rectangles
    // go to the window.
    void ATC_Tick() override
    {
        if (GetCtrlRoot() != nullptr)
            GetCtrlRoot()->ExtIdle();
    }

    bool getRect(ERect** rect) override
    {
        *rect = &m_editorRect;
        return true;
    }

    bool open(void* window) override
    {
        VCtrl::CtrlRootVstGui* root = GetCtrlRoot();
        if (root == nullptr)
            return false;
        if (!m_bOpenedOnce) {
            m_bOpenedOnce = true;
            if (!m_skinPath.empty()) {
                VObjectRef<VXMLFile> file(VXMLFile::New(), true);
                m_bSkinLoaded = file->OpenFileForRead(m_skinPath.c_str(), "root") &&
                                root->InitializeSkinFromXMLDefinitionFile(file.Get());
                file->CloseFile();
            }
        }
        root->SetRect(0, 0, kWidth, kHeight);
        root->GCreateWindow(window, GetOffsetX(), GetOffsetY(), kWidth, kHeight);
        if (root->GetNativeView() == nullptr)
            return false;
        if (GetToolTip() != nullptr)
            GetToolTip()->Initialise(root, window);
        root->Invalidate();
        SetSystemWindow(window);
        ++m_opens;
        return true;
    }

    VCtrl::Ctrl* GetCtrlForSynthParam(int index) override
    {
        for (const auto& entry : m_params)
            if (entry.second == index)
                return entry.first;
        return nullptr;
    }
    int GetSynthParamForCtrl(VCtrl::Ctrl* control) override
    {
        auto found = m_params.find(control);
        return found != m_params.end() ? found->second : -1;
    }
    void CommandEvent(VFoundation::CmdEvent*) override {}

    void BindParam(VCtrl::Ctrl* control, int index) { m_params[control] = index; }
    bool SkinLoaded() const { return m_bSkinLoaded; }
    int Opens() const { return m_opens; }

private:
    std::string m_skinPath;
    std::map<VCtrl::Ctrl*, int> m_params;
    bool m_bOpenedOnce = false;
    bool m_bSkinLoaded = false;
    int m_opens = 0;
};

} // namespace brontel::test
