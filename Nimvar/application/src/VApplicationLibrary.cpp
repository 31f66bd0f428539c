#include "application/VApplication.h"

#include "application/FileDialog.h"
#include "application/VPreference.h"
#include "application/VRegistry.h"

#include "VFoundation/VException.h"
#include "VFoundation/VLog.h"

namespace VApplication {

// The module string table and the bundle live until the library stops.
void UninitGlobalStringTable();
void ForgetModuleBundleRef();

namespace {

int32_t s_initCount = 0;
bool s_init = false;

// The classes this library registers, in order. The font, text, cursor and
// clipboard classes join these lists where they stand in the comments: their
// set-up runs first (VMouseCursor, VFont, VBitmapFont, VFontManager,
// VClipboard), VText's record comes before VPreference's, VFont's after
// VFloatMinMax's, VBitmapFont's and VClipboard's after VRegistry's.
VClass* (*const kClassRecords[])() = {
    // VText
    &VPreference::TheClass,
    &VPreferenceCategory::TheClass,
    &VPreferenceGroup::TheClass,
    &VPreferenceManager::TheClass,
    &VPresetManager::TheClass,
    &VPreference::VLongMinMax::TheClass,
    &VPreference::VFloatMinMax::TheClass,
    // VFont
    &VRegistry::TheClass,
    // VBitmapFont, VClipboard
    &FileDialog::FileFilter::TheClass,
};

// The class tear-downs, in order. The cursor and pointer ones come first
// (VMouse::CleanUp, VMouseCursor, whose tear-down releases the system
// cursors), the text and font ones (VText, which empties the text pool,
// VBitmapFont, VFontManager) directly after the application registry is
// released.
void RunClassTearDowns()
{
    VRegistry::ReleaseApplicationRegistry();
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
    int failed = 0;
    for (VClass* (*theClass)() : kClassRecords)
        if (theClass() == nullptr)
            ++failed;
    if (failed > 0)
        VLog::Trace("%i classes failed to initialize.\n", failed);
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
        throw VException(0, nullptr, "UninitializeLibrary", -1);
    }
    s_init = false;
    return true;
}

bool IsLibraryInitialized()
{
    return s_init;
}

} // namespace VApplication
