#pragma once
// The folder scan and the stored references ("$U$/Sub/Name", "$S$/Name")
// shared by the effect presets and the effect-chain presets.

#include "VFoundation/VObjectArray.h"
#include "VFoundation/VString.h"

namespace EffectPresetFiles {

// Appends the full paths of the files with the extension (any case) below the
// folder: entries sorted folders first and then by name, sub-folders scanned
// in place, depth first. With skipDefault a file named exactly "Default" is
// left out. A missing folder adds nothing.
void ScanFolder(const VString& folder, VObjectArrayTmpl<VString>& list, const char* extension, bool skipDefault);

// "$U$" or "$S$" followed by the path below the user or system folder, the
// extension removed; empty for a path below neither. True when the
// reference, measured before the extension was removed, fits 63 characters.
bool Shorten(const VString& path, const VString& userFolder, const VString& systemFolder, VString& reference);

// The path a reference stands for, with the extension added; false (path
// unchanged) for a text that is no reference.
bool Expand(const VString& reference, const VString& userFolder, const VString& systemFolder, const char* extension,
            VString& path);

} // namespace EffectPresetFiles
