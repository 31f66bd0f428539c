#pragma once
// The 28 effect types of an effect slot and the module class behind each:
// names, class, descriptor, expected port counts, and the class record of the
// classes the library has. Effect type t is registry entry t - 1 of the
// module host (VDSP/VDSPNodeAdaptor.h).

#include "VFoundation/VObject.h"

namespace VDSP {

class VDSPNode;

struct ModuleCatalogueEntry
{
    int m_type;                  // effect type, 1 .. 28
    const char* m_shortName;     // "Gain", "Width", ...
    const char* m_registryName;  // the long name the registry holds
    const char* m_className;     // "VAmpM", ...
    const char* m_descriptor;    // "Orvandel/Mixer/A-Amp", ...
    int m_controlIns;
    int m_audioIns;
    int m_audioOuts;
    int m_controlOuts;
    // The class record, or null while the library has no such class.
    VClass* (*m_theClass)();
};

constexpr int kModuleCatalogueCount = 28;

// The entries in effect-type order.
const ModuleCatalogueEntry* GetModuleCatalogue();
// The entry of an effect type, or null outside 1 .. 28.
const ModuleCatalogueEntry* FindModuleByType(int type);
// The first entry of that class name (exact), or null.
const ModuleCatalogueEntry* FindModuleByClassName(const char* className);
// The class record of an entry, or null when the class is not built.
VClass* ModuleClass(const ModuleCatalogueEntry* entry);
// A new module of that effect type (the caller's reference, no song context
// yet), or null when the type is unknown or its class is not built.
VDSPNode* NewModuleForType(int type);
// Appends the 28 types to the module host's registry in effect-type order,
// as the effect slot's registration does (a type without a class gets an
// entry with no class record).
void RegisterModuleCatalogue();

} // namespace VDSP
