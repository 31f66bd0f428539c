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
// major * 1,000,000 + minor * 1,000 + revision: 0, as nothing sets them.
int32_t GetModuleVersionMajorMinorRevision();
// The hosting process's command name; "" when it cannot be found.
VString GetProcessName();
// The window that dialogs belong to (not owned; the dialogs do not use it).
void SetAppWindow(void* window);
void* GetAppWindow();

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

} // namespace VApplication
