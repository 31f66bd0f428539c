#include "application/VApplication.h"

#include "application/FileDialog.h"
#include "application/VPreference.h"
#include "application/VClipboard.h"
#include "application/VFont.h"
#include "application/VMouse.h"
#include "application/VMouseBackEnd.h"
#include "application/VRegistry.h"
#include "application/VText.h"
#include "application/VUIClock.h"
#if defined(__linux__)
#include "application/VXConnection.h"
#endif

#include "VFoundation/VException.h"
#include "VFoundation/VLog.h"

namespace VApplication {

// The module string table and the bundle live until the library stops.
void UninitGlobalStringTable();
void ForgetModuleBundleRef();

namespace {

int32_t s_initCount = 0;
bool s_init = false;

// The class set-ups that run before any record is made, in order.
void (*const kClassSetUps[])() = {
    &VMouseCursor::InitializeClass,
    &VFont::InitializeClass,
    &VBitmapFont::InitializeClass,
    &VFontManager::InitializeClass,
    &VClipboard::InitializeClass,
};

// The classes this library registers, in order.
VClass* (*const kClassRecords[])() = {
    &VText::TheClass,
    &VPreference::TheClass,
    &VPreferenceCategory::TheClass,
    &VPreferenceGroup::TheClass,
    &VPreferenceManager::TheClass,
    &VPresetManager::TheClass,
    &VPreference::VLongMinMax::TheClass,
    &VPreference::VFloatMinMax::TheClass,
    &VFont::TheClass,
    &VRegistry::TheClass,
    &VBitmapFont::TheClass,
    &VClipboard::TheClass,
    &FileDialog::FileFilter::TheClass,
};

// The class tear-downs, in order: the cursor one releases the system
// cursors, the text one empties the text pool.
void RunClassTearDowns()
{
    VMouse::CleanUp();
#if defined(__linux__)
    // No connection of ours may outlive the library (nor its error handler),
    // nor what the back ends keep for the next one.
    VXConnection::Shutdown();
    ReleaseXlibMouseBackEnd();
    VXConnection::ReleaseState();
#elif defined(_WIN32)
    ReleaseWin32MouseBackEnd();
    FileDialog::RouteShellOpenThroughModalCalls(false);
#endif
    ReleaseSystemUIClock();
    VMouseCursor::UninitializeClass();
    VRegistry::ReleaseApplicationRegistry();
    VText::UninitializeClass();
    VBitmapFont::UninitializeClass();
    VFontManager::UninitializeClass();
    VPreferenceGroup::UninitializeClass();
    VPreferenceCategory::UninitializeClass();
    VPreference::UninitializeClass();
    FileDialog::FileFilter::UninitializeClass();
}

} // namespace

bool InitializeLibrary(bool)
{
    ++s_initCount;
    if (s_init)
        return true;
    for (void (*setUp)() : kClassSetUps)
        setUp();
    int failed = 0;
    for (VClass* (*theClass)() : kClassRecords)
        if (theClass() == nullptr)
            ++failed;
    if (failed > 0)
        VLog::Trace("%i classes failed to initialize.\n", failed);
#if defined(_WIN32)
    // Every shell open goes through the one table tests can replace.
    FileDialog::RouteShellOpenThroughModalCalls(true);
#endif
    s_init = true;
    return true;
}

bool UninitializeLibrary(bool)
{
    if (!s_init)
        return false;
    if (--s_initCount > 0)
        return false;
    s_initCount = 0;

    ForgetModuleBundleRef();
    UninitGlobalStringTable();
    try {
        RunClassTearDowns();
    } catch (const VException& e) {
        throw VException(e);
    } catch (...) {
        throw VException(0, nullptr, "VApplication::UninitializeLibrary", -1);
    }
    s_init = false;
    return true;
}

bool IsLibraryInitialized()
{
    return s_init;
}

} // namespace VApplication
