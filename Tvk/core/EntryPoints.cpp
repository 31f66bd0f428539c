#include "core/EntryPoints.h"

#include "core/ProductDefines.h"
#include "core/SynthInfo.h"

#include "VCtrl/CTimerPassRunner.h"

#include "application/VApplication.h"

#include "VDSP/SimdPath.h"
#include "VFoundation/VException.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VModuleLocation.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VString.h"

#include <cstdio>
#include <string>

namespace {

bool s_didInitLibrary = false;
bool s_didShutdownLibrary = false;

// The module's identity: the loader's name for it and the library file.
std::string s_libraryPath;
#ifndef _WIN32
VApplication::SModuleBundle s_bundle = {nullptr, nullptr};
#endif

// Texts from the library's own entries go to the user; a text may carry a
// file name with '%', so it is always an argument, never the format.
void AlertText(const char* text)
{
    VApplication::AlertBox("%s", text != nullptr ? text : "");
}

void AlertException(const VException& exception)
{
    VString description;
    exception.GetDescription(description);
    AlertText(description.Buffer());
}

} // namespace

bool StartLibrary(const VApplication::SModuleBundle* bundle)
{
    try {
#ifndef _WIN32
        VApplication::SetModuleBundleRef(bundle);
#else
        (void)bundle;
#endif
        InitializeSynthInfo();
        ISynthInfo::Get()->InitializeSynth(kVstVersion);
        VLog::Trace("Vector path of the voice kernels: %s\n", VDSP::SimdPathChoice());
        return true;
    } catch (const char* text) {
        AlertText(text);
    } catch (const VException& exception) {
        AlertException(exception);
    } catch (...) {
        std::fputs("Unknown Exception in InitializeLibraryOnLoad\n", stderr);
    }
    return false;
}

bool StopLibrary(bool started)
{
    // First: the GUI timer's thread may still tick instruments the host
    // never closed, and runs on the code and data about to go.
    VCtrl::CTimerPassRunner::EndThreads();
    try {
        if (started) {
            VObjectArray::SetRecyclingEnabled(false);
            if (ISynthInfo* info = ISynthInfo::Get())
                info->UninitializeSynth();
            UninitializeSynthInfo();
        }
        return true;
    } catch (const char* text) {
        AlertText(text);
    } catch (const VException& exception) {
        AlertException(exception);
    } catch (...) {
        std::fputs("Unknown Exception in UninitializeLibraryOnUnload\n", stderr);
    }
    return false;
}

void InitializeLibraryOnLoad()
{
    if (s_didInitLibrary)
        return;
    try {
        s_libraryPath = VFoundation::ThisModulePath().Buffer();
    } catch (const char* text) {
        AlertText(text);
        return;
    } catch (const VException& exception) {
        AlertException(exception);
        return;
    } catch (...) {
        std::fputs("Unknown Exception in InitializeLibraryOnLoad\n", stderr);
        return;
    }
    if (s_libraryPath.empty()) {
        std::fputs("DIDNT GET THE DYLIB HEADER\n", stderr);
        return;
    }
    const VApplication::SModuleBundle* bundle = nullptr;
#ifndef _WIN32
    // On Windows the library entry names the module from its handle
    // (its file name, not the product's identifier).
    s_bundle.identifier = ProductDefines::kRegistryRoot;
    s_bundle.libraryPath = s_libraryPath.c_str();
    bundle = &s_bundle;
#endif
    if (StartLibrary(bundle)) {
        s_didInitLibrary = true;
        s_didShutdownLibrary = false;
    }
}

void UninitializeLibraryOnUnload()
{
    if (StopLibrary(s_didInitLibrary && !s_didShutdownLibrary)) {
        s_didInitLibrary = false;
        s_didShutdownLibrary = true;
    }
}

bool IsLibraryLoadInitialized()
{
    return s_didInitLibrary;
}

bool IsLibraryUnloadDone()
{
    return s_didShutdownLibrary;
}

AEffect* orvandel_vstmain(audioMasterCallback host)
{
    try {
        if (host == nullptr)
            return nullptr;
        if (host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
            return nullptr;
        ISynthInfo* info = ISynthInfo::Get();
        if (info == nullptr)
            return nullptr;
        AudioEffect* effect = info->NewSynth(host);
        return effect != nullptr ? effect->getAeffect() : nullptr;
    } catch (const char* text) {
        AlertText(text);
    } catch (const VException& exception) {
        AlertException(exception);
    } catch (...) {
        // Logged by the instrument's guard; nothing reaches the host.
    }
    return nullptr;
}
