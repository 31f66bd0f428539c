#pragma once
// The libraries and the style sheet started, and a 200 x 100 root for the
// controls under test, released before the libraries stop.

#include "EditorResourcesFixture.h"

#include "editor/Styles.h"

#include "VCtrl/CtrlRootVstGui.h"

#include "VFoundation/VObjectRef.h"

namespace editortest {

class RootedControlFixture : public EditorResourcesFixture
{
protected:
    void SetUp() override
    {
        EditorResourcesFixture::SetUp();
        StartLibrary();
        Styles::InitializeStyles();
        m_root = VObjectRef<VCtrl::CtrlRootVstGui>(new VCtrl::CtrlRootVstGui(SRect(0, 0, 200, 100)), true);
    }
    void TearDown() override
    {
        ReleaseControls();
        m_root = VObjectRef<VCtrl::CtrlRootVstGui>();
        EditorResourcesFixture::TearDown();
    }
    // What the test holds goes before the root.
    virtual void ReleaseControls() {}

    VObjectRef<VCtrl::CtrlRootVstGui> m_root;
};

} // namespace editortest
