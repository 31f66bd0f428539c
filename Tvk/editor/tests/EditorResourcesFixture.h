#pragma once
// The libraries started as a host's load starts them, over a factory root in
// the sandbox whose resource folder is a copy of the build tree's (skins,
// style sheet, cursors and images), which a test may thin out before the
// first look-up. The cursor table, kept for the whole process, is emptied
// around each test.

#include "HomeSandbox.h"

#include "core/EntryPoints.h"
#include "core/Paths.h"
#include "editor/Cursors.h"

#include "VFoundation/VModuleLocation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace editortest {

class EditorResourcesFixture : public sandbox::HomeSandboxTest
{
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        const std::string root = Sandbox().System() + "/Orvandel/Brontel";
        fs::create_directories(root + "/System/Presets");
        fs::copy(std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel/Resources", root + "/Resources",
                 fs::copy_options::recursive);
        m_resources = root + "/Resources";
        Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, Sandbox().System());
        Cursors::ForgetCursorsForTesting();
    }

    void TearDown() override
    {
        Cursors::ForgetCursorsForTesting();
        if (IsLibraryLoadInitialized())
            UninitializeLibraryOnUnload();
    }

    void StartLibrary() { InitializeLibraryOnLoad(); }

    // The sandbox's resource folder.
    const std::string& Resources() const { return m_resources; }
    void RemoveResource(const std::string& relative) { std::filesystem::remove_all(m_resources + "/" + relative); }

    std::string m_resources;
};

} // namespace editortest
