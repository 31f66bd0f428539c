/*
 * Keeps what the module knows about itself (names, paths, version, bundle, window) in file-level
 * variables, and shows the simple alerts through the current dialog back end. Most texts live in a
 * table of fixed-size slots that Store writes and Slot reads. SetModuleBundleRef splits the bundle
 * identifier into maker and module and passes them to SetModuleAndManufacturer, which works out
 * the paths and folders. GetModuleName and GetManufacturerName derive a missing name on demand, so
 * these getters can write to the table as well.
 */
#include "application/VApplication.h"

#include "VApplicationPlatform.h"
#include "application/VApplicationFolders.h"
#include "application/VDialogBackEnd.h"

#include "VFoundation/VException.h"
#include "VFoundation/VFileManager.h"
#include "VFoundation/VHostInfo.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace VApplication {

namespace {

// The extra byte holds the terminating null of a text that fills the whole capacity.
typedef char ModuleString[kModuleStringCapacity + 1];

// The module string table, made (zeroed) on first use and freed at shut-down.
ModuleString* s_moduleGlobalStrings = nullptr;
// Borrowed, not owned: SetModuleAndManufacturer reads the bundle again on later calls, so it must
// stay alive until it is replaced or forgotten.
VModuleBundleRef s_bundleRef = nullptr;
void* s_appWindow = nullptr;
// The masked version parts, kept apart from the version text; they are not reset when the string
// table is freed.
int32_t s_versionMajor = 0;
int32_t s_versionMinor = 0;
int32_t s_versionRevision = 0;
int32_t s_versionBuild = 0;

// Makes the table again if it is used after UninitGlobalStringTable, so a late getter reads empty
// texts, not freed memory.
ModuleString* Table()
{
    if (s_moduleGlobalStrings == nullptr)
        s_moduleGlobalStrings = new ModuleString[kModuleStringCount]();
    return s_moduleGlobalStrings;
}

// A null text clears the slot and a longer one is cut to the capacity. The slot number is not
// checked, so callers must pass a valid one.
void Store(int slot, const char* text)
{
    char* target = Table()[slot];
    // Clearing the extra byte too is what terminates a text of full length, since strncpy adds no
    // null then. It also wipes a text that points into this same slot, so such a text must be
    // copied before the call.
    std::memset(target, 0, kModuleStringCapacity + 1);
    if (text != nullptr)
        std::strncpy(target, text, kModuleStringCapacity);
}

// The pointer leads into the table itself: the next Store to the slot changes the text, and
// UninitGlobalStringTable ends its life.
const char* Slot(int slot)
{
    return Table()[slot];
}

bool IsEmptySlot(int slot)
{
    return Slot(slot)[0] == 0;
}

// The text without its extension (from the last '.').
std::string WithoutExtension(const std::string& name)
{
    // "Synth.x.vst3" gives "Synth.x", and a name without a dot is returned whole.
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// A folder of the table, or empty when the system cannot name it: module
// start-up must not fail for want of a folder.
template <typename Query>
VString FolderOrEmpty(Query query)
{
    try {
        return query();
    } catch (const VException& exception) {
        VLog::Trace("%s\n", exception.DescriptionText().Buffer());
        return VString();
    }
}

} // namespace

void StoreModuleString(int slot, const char* text)
{
    Store(slot, text);
}

void UninitGlobalStringTable()
{
    delete[] s_moduleGlobalStrings;
    s_moduleGlobalStrings = nullptr;
}

void ForgetModuleBundleRef()
{
    s_bundleRef = nullptr;
}

// The identifier must have at least two dots to yield names; with fewer it is stored and the names
// stay as they were. A null bundle replaces the held one and leaves the texts alone.
void SetModuleBundleRef(VModuleBundleRef bundle)
{
    Table();
    s_bundleRef = bundle;
    const char* identifier = bundle != nullptr ? bundle->identifier : nullptr;
    if (identifier == nullptr || identifier[0] == 0)
        return;
    Store(kBundleIdentifierString, identifier);
#ifndef _WIN32
    // Images find their resources through the bundle; a Windows module has none (its images ask the plug-in shell).
    VImage::SetBundleIdentifier(identifier);
#endif

    // For "com.maker.synth" the dots are at 3 and 9, so the maker is the 5 characters from 4 on
    // and the module is "synth". Further dots stay in the module: "com.maker.synth.one" gives
    // "synth.one".
    const std::string text(Slot(kBundleIdentifierString));
    const size_t firstDot = text.find('.');
    const size_t secondDot = firstDot == std::string::npos ? std::string::npos : text.find('.', firstDot + 1);
    if (secondDot == std::string::npos)
        return;
    const std::string maker = text.substr(firstDot + 1, secondDot - firstDot - 1);
    const std::string module = text.substr(secondDot + 1);
    // The file name goes in first, because SetModuleAndManufacturer may replace it with the name
    // of the bundle's own file; the other order would undo that.
    SetApplicationFilename(module.c_str());
    SetModuleAndManufacturer(module.c_str(), maker.c_str());
}

VModuleBundleRef GetModuleBundleRef()
{
    return s_bundleRef;
}

// Stores the names on each call, but fills the two folder slots only while they are empty, so a
// later call with other names keeps the earlier folders.
void SetModuleAndManufacturer(const char* module, const char* maker)
{
    // Either argument may be a slot of the table itself.
    const std::string moduleText(module != nullptr ? module : "");
    const std::string makerText(maker != nullptr ? maker : "");
    Store(kModuleNameString, moduleText.c_str());
    Store(kManufacturerNameString, makerText.c_str());
    Store(kManufacturerAndModuleString, (makerText + "/" + moduleText).c_str());

    if (!IsEmptySlot(kBundleIdentifierString)) {
        // The bundle's location is used only while its identifier equals the stored one; otherwise
        // a line goes to stderr and the path is left to the fallback below.
        if (s_bundleRef == nullptr || s_bundleRef->identifier == nullptr ||
            std::strcmp(s_bundleRef->identifier, Slot(kBundleIdentifierString)) != 0) {
            std::fputs("ThisBundle == 0\n", stderr);
        } else {
            const std::string location = Platform::BundleLocation(*s_bundleRef);
            if (location.empty()) {
                std::fputs("bundleURL == 0\n", stderr);
            } else {
                // A bundle at "/x/Synth.vst3" gives the file name "Synth", while the path slot
                // keeps the full location.
                const VString fileName = VString(location.c_str()).GetLastPathComponent();
                Store(kApplicationFilenameString, WithoutExtension(fileName.Buffer()).c_str());
                // The library itself stands for the executable inside a bundle.
                Store(kApplicationPathString, location.c_str());
            }
        }
    }

    // The fallback when no bundle gave a path. The file name keeps its extension here;
    // GetModuleName drops it when it derives a module name.
    if (IsEmptySlot(kApplicationPathString)) {
        const std::string path = Platform::ModuleInstancePath();
        if (!path.empty()) {
            Store(kApplicationPathString, path.c_str());
            Store(kApplicationFilenameString, VString(path.c_str()).GetLastPathComponent().Buffer());
        }
    }

    if (IsEmptySlot(kProgramFolderString)) {
        VString folder = FolderOrEmpty([] { return VHostArchitecture::GetProgramFilesFolder(); });
        // An empty folder leaves the slot empty, so the next call tries again. Otherwise the maker
        // and then the module are appended as two path levels.
        if (!folder.IsEmpty()) {
            folder.AppendPathComponent(makerText.c_str());
            folder.AppendPathComponent(moduleText.c_str());
            Store(kProgramFolderString, folder.Buffer());
        }
    }

    if (IsEmptySlot(kUserApplicationSupportString)) {
        VString folder = FolderOrEmpty([] {
            VString support;
            VApplicationFolders::GetUserApplicationSupportFolder(support);
            return support;
        });
        // Without a home there is no per-user folder.
        if (!folder.IsEmpty()) {
            folder.AppendPathComponent(makerText.c_str());
            folder.AppendPathComponent(moduleText.c_str());
            Store(kUserApplicationSupportString, folder.Buffer());
#ifdef _WIN32
            // Windows modules find their per-user folder in place from the start.
            if (!VFileManager::DirectoryExistsAtPath(folder))
                VFileManager::CreateFullDirectoryAtPathWithAttributes(folder, 511);
#else
            // Only named here: whatever first writes into it makes it, so
            // that a module that merely loads leaves nothing behind.
#endif
        }
    }
}

void SetApplicationFilename(const char* name)
{
    Store(kApplicationFilenameString, name);
}

VString GetModuleName()
{
    if (IsEmptySlot(kModuleNameString)) {
        const std::string module = WithoutExtension(Slot(kApplicationFilenameString));
        // The default maker stands in only where none is stored, so deriving the module name does
        // not replace a maker set earlier.
        const std::string maker =
            IsEmptySlot(kManufacturerNameString) ? kDefaultManufacturerName : Slot(kManufacturerNameString);
        SetModuleAndManufacturer(module.c_str(), maker.c_str());
    }
    return VString(Slot(kModuleNameString));
}

VString GetManufacturerName()
{
    // Two steps are needed: GetModuleName stores a maker only when it has to derive the module
    // name, so a module stored with an empty maker still gets the default below.
    if (IsEmptySlot(kManufacturerNameString)) {
        const VString module = GetModuleName();
        // Deriving the module name may have stored a maker already.
        if (IsEmptySlot(kManufacturerNameString))
            SetModuleAndManufacturer(module.Buffer(), kDefaultManufacturerName);
    }
    return VString(Slot(kManufacturerNameString));
}

VString GetApplicationFilename()
{
    return VString(Slot(kApplicationFilenameString));
}

VString GetApplicationPath()
{
    return VString(Slot(kApplicationPathString));
}

VString GetModuleString(int slot)
{
    // Slot does no range check, so a bad number is turned into an empty text before it can index
    // outside the table.
    if (slot < 0 || slot >= kModuleStringCount)
        return VString();
    return VString(Slot(slot));
}

// The major part keeps 7 bits and the others 8, so larger values wrap: a minor of 300 becomes 44.
// Numbers and text are stored from the same masked values.
void SetModuleVersion(int major, int minor, int revision, int build)
{
    s_versionMajor = major & 0x7f;
    s_versionMinor = minor & 0xff;
    s_versionRevision = revision & 0xff;
    s_versionBuild = build & 0xff;
    char text[64];
    std::snprintf(text, sizeof(text), "%d.%d.%d.%d", static_cast<int>(s_versionMajor), static_cast<int>(s_versionMinor),
                  static_cast<int>(s_versionRevision), static_cast<int>(s_versionBuild));
    Store(kModuleVersionString, text);
}

int32_t GetModuleVersionMajorMinorRevision()
{
    // Version 2.5.13 gives 2005013. The masked parts stay at or below 255, so they fit their three
    // digits and the result fits 32 bits.
    return s_versionMajor * 1000000 + s_versionMinor * 1000 + s_versionRevision;
}

int32_t GetModuleVersionMajorMinor()
{
    return s_versionMajor * 100 + s_versionMinor;
}

// Replaces only the text; the numbers behind the two numeric getters stay as SetModuleVersion left
// them.
void SetModuleVersionString(const char* text)
{
    Store(kModuleVersionString, text);
}

VString GetModuleVersionString()
{
    return VString(Slot(kModuleVersionString));
}

VString GetProcessName()
{
    const std::string name = Platform::ProcessName();
    if (name.empty())
        VLog::Trace("VApplication::GetProcessName(): erk, no main bundle?\n");
    return VString(name.c_str());
}

void SetAppWindow(void* window)
{
    s_appWindow = window;
}

void* GetAppWindow()
{
    return s_appWindow;
}

// ---- dialogs

namespace {

// The order of the buttons matters, as the answer is a button's index: first is 0 and second is 1.
// A null second leaves a single button.
SAlert MakeAlert(const char* messageText, const char* informativeText, const char* first, const char* second)
{
    SAlert alert;
    alert.messageText = messageText;
    alert.informativeText = informativeText != nullptr ? informativeText : "";
    alert.buttons.push_back(first);
    if (second != nullptr)
        alert.buttons.push_back(second);
    return alert;
}

int RunAlert(const char* messageText, const char* informativeText, const char* first, const char* second)
{
    return GetDialogBackEnd().RunAlert(MakeAlert(messageText, informativeText, first, second));
}

} // namespace

SAlert ConfirmationAlert(const char* text)
{
    return MakeAlert("Confirm", text, "OK", "Cancel");
}

void AlertBox(const char* format, ...)
{
    // Starts as zeros so that a null format shows an empty text; vsnprintf cuts longer results to
    // the buffer.
    char text[kModuleStringCapacity + 1] = {0};
    if (format != nullptr) {
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof(text), format, arguments);
        va_end(arguments);
    }
    VLog::Trace("ALERT: %s", text);
    RunAlert("ALERT!", text, "OK", nullptr);
}

// Only index 0, the "OK" button, counts as consent; any other answer is a refusal.
bool ConfirmationDialog(const char* text)
{
    return GetDialogBackEnd().RunAlert(ConfirmationAlert(text)) == 0;
}

// Returns 0 for yes and 1 for any other answer, so the result must not be used as a truth value.
int32_t DialogYesNo(const char* text)
{
    return RunAlert("Confirm", text, "Yes", "No") == 0 ? 0 : 1;
}

int32_t DialogYesNoCancel(const char* text)
{
    SAlert alert = MakeAlert("Confirm", text, "Yes", "No");
    alert.buttons.push_back("Cancel");
    const int answer = GetDialogBackEnd().RunAlert(alert);
    // An answer outside the two known buttons, such as -1, is treated as "Cancel" and returned as
    // 2.
    return answer == 0 || answer == 1 ? answer : 2;
}

} // namespace VApplication
