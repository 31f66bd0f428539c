/*
 * Keeps a single product description for the process and counts its users. The first
 * InitializeSynth starts the foundation, application, music and control libraries and then the
 * product's own set-up; the last UninitializeSynth takes them down in the opposite order and
 * deletes the very object it runs on. The module name is worked out once, cached, and feeds both
 * the registry key root and the hashed identifier. The counter and both caches are static, so they
 * outlast the object.
 */
#include "core/SynthInfo.h"

#include "core/ClassRegistration.h"
#include "core/Kriel.h"
#include "core/ProductDefines.h"

#include "application/VApplication.h"
#include "application/VFont.h"
#include "application/VMouse.h"
#include "application/VRegistry.h"
#include "application/VText.h"
#include "VMusic/VMusicLibrary.h"
#include "VCtrl/CtrlValueBox.h"
#include "VCtrl/VCtrlLibrary.h"
#include "VMusic/VNote.h"
#include "VMusic/VPattern.h"

#include "VFoundation/VFileInfo.h"
#include "VFoundation/VFileManager.h"
#include "VFoundation/VFoundationLibrary.h"
#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VNotification.h"
#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"

#include <cstring>
#include <string>

ISynthInfo* ISynthInfo::s_synthInfo = nullptr;

int32_t SynthInfoBase::s_initializeSynthCount = 0;
char* SynthInfoBase::s_module_name = nullptr;
char* SynthInfoBase::s_registry_key_root = nullptr;

// The nine twos add up to the 18 that GetNumOutputs returns, so the two must change together.
const int32_t SynthInfo::s_outputChannelLayout[10] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 0};

namespace {

// The extra byte carries the terminating zero along. The caller owns the array and gives it back
// through FreeCopy, which matches the new[] here.
char* HeapCopy(const std::string& text)
{
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Setting the pointer to null makes the next getter call build its text again after a shutdown.
void FreeCopy(char*& text)
{
    delete[] text;
    text = nullptr;
}

} // namespace

void InitializeSynthInfo()
{
    if (ISynthInfo::Get() == nullptr)
        ISynthInfo::Set(new SynthInfo());
}

void UninitializeSynthInfo()
{
    ISynthInfo* info = ISynthInfo::Get();
    if (info == nullptr)
        return;
    // Cleared before the delete, so that Get cannot return an object whose destructor is already
    // running.
    ISynthInfo::Set(nullptr);
    delete info;
}

// The returned pointer stays valid until the last UninitializeSynth frees the cache; a caller that
// needs the name longer must copy it.
const char* SynthInfoBase::GetModuleName()
{
    if (s_module_name == nullptr) {
        std::string name(VApplication::GetApplicationFilename().Buffer());
        const size_t dot = name.rfind('.');
        // Only the last dot counts: "Kriel.x64.so" becomes "Kriel.x64", and a name without a dot
        // stays whole.
        if (dot != std::string::npos)
            name.erase(dot);
        s_module_name = HeapCopy(name);
    }
    return s_module_name;
}

const char* SynthInfoBase::GetRegistryKeyRoot()
{
    if (s_registry_key_root == nullptr) {
#ifdef _WIN32
        s_registry_key_root = HeapCopy(std::string("Software\\Orvandel\\") + GetModuleName());
#else
        s_registry_key_root = HeapCopy(std::string("com.Orvandel.") + GetModuleName());
#endif
    }
    return s_registry_key_root;
}

int32_t SynthInfoBase::GetUniqueID()
{
    return LongToVstID(RSHash(GetModuleName()));
}

int32_t SynthInfoBase::GetSynthVersion()
{
    return VApplication::GetModuleVersionMajorMinorRevision();
}

// The multiplier changes after every byte, so the order of the characters matters as well as their
// values. Products wrap modulo 2^32. Null and empty text both give 0, and the single letter "A"
// gives 65.
uint32_t SynthInfoBase::RSHash(const char* text)
{
    uint32_t hash = 0;
    uint32_t a = 63689;
    const uint32_t b = 378551;
    // Plain char is unsigned on some platforms; fixing the sign keeps the hash of a non-ASCII name
    // the same everywhere. A byte of 0xFF adds -1, not 255.
    for (const char* c = text; c != nullptr && *c != 0; ++c) {
        // Each byte as a signed character, widened.
        hash = hash * a + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
        a = a * b;
    }
    return hash & 0x7FFFFFFFu;
}

// For example 0x001A3334 has the bytes 0, 26, 51 and 52, which give A, a, z and, since 52 wraps to
// 0, A again: "AazA". Different values can therefore share an identifier. Letters stay below 0x80,
// so the result is never negative.
int32_t SynthInfoBase::LongToVstID(uint32_t value)
{
    uint32_t id = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const uint32_t v = ((value >> shift) & 0xFFu) % 52u;
        const uint32_t letter = v < 26 ? 'A' + v : 'a' + (v - 26);
        id |= letter << shift;
    }
    return static_cast<int32_t>(id);
}

void SynthInfoBase::InitializeSynth(int32_t vstVersion)
{
    // Only the step from 0 to 1 goes on. The version passed by later callers is dropped, and
    // GetVstVersion keeps answering the first one.
    if (s_initializeSynthCount++ != 0)
        return;
    m_liVstVersion = vstVersion;
    VFoundation::InitializeLibrary(true);
    VApplication::InitializeLibrary(true);
    VMusic::InitializeLibrary();
    VCtrl::InitializeLibrary();
    InitializeSynthCustom();
}

void SynthInfoBase::UninitializeSynth()
{
    // A call without a matching InitializeSynth does nothing, so the count cannot fall below zero.
    if (s_initializeSynthCount <= 0)
        return;
    if (--s_initializeSynthCount != 0)
        return;
    // Recycled objects and class-wide state are let go while the libraries they belong to are
    // still running.
    VApplication::VText::ReleaseAllRecycledTexts();
    VNote::ReleaseAllRecycledNotes();
    VPattern::ReleaseAllRecycledPatterns();
    VFileInfo::ReleaseAllRecycledFileInfos();
    VString::ReleaseAllRecycledStrings();
    VApplication::VMouseCursor::ReleaseSystemCursors();
    VApplication::VFontManager::UninitializeClass();
    VFileManager::DeleteDefaultManager();
    VCtrl::CtrlValueBox::UninitializeClass();
    VCtrl::CtrlTextBox::UninitializeClass();
    VNotificationCenter::UninitializeClass();
    VXMLFile::UninitializeClass();

    UninitializeSynthCustom();

    VCtrl::UninitializeLibrary();
    VMusic::UninitializeLibrary();
    VApplication::UninitializeLibrary(true);
    // The singleton is this object: nothing below touches a member.
    UninitializeSynthInfo();
    // Both caches are static and so can still be reached after the object is gone. They are freed
    // before the foundation library, which was started first and stops last.
    FreeCopy(s_registry_key_root);
    FreeCopy(s_module_name);
    VFoundation::UninitializeLibrary(true, true, true);
}

void SynthInfo::InitializeSynthCustom()
{
    // This is the fixed product root, not the one GetRegistryKeyRoot builds from the module's file
    // name, so renaming the module does not change it.
    VApplication::VRegistry::InitRegistryWithKeyRoot(VString(ProductDefines::kRegistryRoot));
    Start();
}

void SynthInfo::UninitializeSynthCustom()
{
    Stop();
}

AudioEffect* SynthInfo::NewSynth(audioMasterCallback host)
{
    V_GUARD_BEGIN
    VString wait;
    VApplication::VRegistry::ReadStringForKeyAbsolute(VString("Orvandel/Kriel/DeveloperWaitForGlowcode"), wait, true);
    if (!wait.IsEmpty())
        VApplication::AlertBox("%s", "pause for glowcode");
    return new Kriel(host);
    V_GUARD_END("NewSynth")
}
