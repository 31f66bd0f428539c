#pragma once
// The application services' module-wide state: who this module is (its
// identifier, name, maker, file and folders), the counted start-up and
// shut-down of the library, the host process's name, and the alert and the
// two question dialogs.
//
// On Linux the module is the shared library that carries this code; its
// loader names it with an identifier of the form com.<maker>.<module> (for
// this product "com.Orvandel.Brontel") before anything else runs.

#include "application/VDialogBackEnd.h"

#include "VFoundation/VString.h"

#include <cstddef>
#include <cstdint>

namespace VApplication {

// A loaded module: its identifier and its library file.
struct SModuleBundle
{
    // "com.<maker>.<module>"; null or empty when it has none.
    const char* identifier;
    // The library file; null for the library holding this code.
    const char* libraryPath;
};
// Not owned: the loader keeps the bundle alive while the library is up.
typedef const SModuleBundle* VModuleBundleRef;

// The module string table's slots.
enum EModuleString
{
    kModuleNameString = 1,
    kBundleIdentifierString = 3,
    kManufacturerNameString = 4,
    // maker + "/" + module
    kManufacturerAndModuleString = 5,
    // the library's file name without its extension
    kApplicationFilenameString = 6,
    // the library file
    kApplicationPathString = 7,
    // "major.minor.revision.build"
    kModuleVersionString = 8,
    // the user's desktop folder, once looked up (Windows)
    kDesktopFolderString = 11,
    // <installed-programs folder>/<maker>/<module>
    kProgramFolderString = 13,
    // <user application support>/<maker>/<module>
    kUserApplicationSupportString = 14,
    kModuleStringCount = 15
};
// Every slot holds at most this many bytes of text.
constexpr int kModuleStringCapacity = 1023;
// The maker when none is known.
constexpr const char* kDefaultManufacturerName = "Orvandel";

// Remembers the bundle and fills the table from its identifier: the text
// between the first two dots is the maker, everything after the second dot
// the module. An identifier with fewer than two dots fills only its own slot.
void SetModuleBundleRef(VModuleBundleRef bundle);
VModuleBundleRef GetModuleBundleRef();
// Module, maker, their joined form, the library's file name and path (when
// the stored identifier is the remembered bundle's), and, while they are
// empty, the programs folder and the per-user folder (named, not made).
void SetModuleAndManufacturer(const char* module, const char* maker);
void SetApplicationFilename(const char* name);
// When empty, derived from the application file name (without extension)
// with the known or the default maker, and stored.
VString GetModuleName();
// When empty, the default maker is stored with the module name.
VString GetManufacturerName();
VString GetApplicationFilename();
VString GetApplicationPath();
// Any slot of the table ("" for a slot out of range).
VString GetModuleString(int slot);
// The parts are kept to 7, 8, 8 and 8 bits (a major of 200 is stored as 72);
// slot 8 gets their text "major.minor.revision.build".
void SetModuleVersion(int major, int minor, int revision, int build);
// major * 1,000,000 + minor * 1,000 + revision: 0 until the version is set.
int32_t GetModuleVersionMajorMinorRevision();
// major * 100 + minor.
int32_t GetModuleVersionMajorMinor();
void SetModuleVersionString(const char* text);
VString GetModuleVersionString();
// The hosting process's command name (on Windows the executable's
// description, else its file name without extension); "" when unknown.
VString GetProcessName();
// The window that dialogs belong to (not owned; the dialogs do not use it).
void SetAppWindow(void* window);
void* GetAppWindow();

#ifdef _WIN32
// The plug-in library's module handle (HMODULE): slot 7 gets its full path,
// slot 6 its file name, and the module is named after the file name cut at
// the first "_64", else at its last full stop, made by the default maker.
void SetModuleInstance(void* module);
void* GetModuleInstance();
// The library's path, read afresh from the system; "" without a module.
VString GetModuleFilePath();
// The host executable's "ProductVersion" and "FileVersion" texts of its first
// translation; "" when it has none.
VString GetHostProductVersion();
VString GetHostFileVersion();
// True unless another process of the same executable file name, run by this
// user in this session, asked first (a mutex named "Local\" + the user's SID
// + "_" + that name, never released). Asked once, then remembered.
bool IsFirstInstance();
// The file's icon (HICON) at that index; null when it has none.
void* ExtractModuleIcon(const VString& path, int index);
// Every byte but letters, digits and "-._/:" as "%XX"; the caller frees the
// text with delete[].
char* EscapeForURL(const char* bytes, size_t length);
#endif

// Counted: only the first start and the matching last stop do work. The
// start registers the library's classes; always true. The stop answers true
// only on the call that shuts the library down. The flags are not used.
bool InitializeLibrary(bool unused = true);
bool UninitializeLibrary(bool unused = true);
bool IsLibraryInitialized();

// Modal dialogs, through the dialog back end (VDialogBackEnd.h).
// Formats (at most 1,023 characters), logs "ALERT: %s" and shows the text
// with one "OK" button.
void AlertBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "OK" and "Cancel": true for "OK".
bool ConfirmationDialog(const char* text);
// The alert ConfirmationDialog shows, for callers that ask with a
// continuation instead of waiting.
SAlert ConfirmationAlert(const char* text);
// "Yes" and "No": 0 for "Yes", 1 for "No".
int32_t DialogYesNo(const char* text);
// "Yes", "No" and "Cancel": 0 for "Yes", 1 for "No", 2 otherwise (a close).
int32_t DialogYesNoCancel(const char* text);

} // namespace VApplication
