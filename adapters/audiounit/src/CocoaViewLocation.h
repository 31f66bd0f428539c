#pragma once
// Where the unit's Cocoa view lives: the bundle named after the module
// followed by "Vistrel.bundle" in the plug-in bundle's Resources folder, and
// the factory class named after the module followed by "ViewFactory". The
// module is the last component of the library's path, which lies in the
// bundle's Contents/MacOS folder. The bundle's existence is not checked.

#include <AudioUnit/AudioUnit.h>

#include <string>

namespace VST2AUPluginDetail {

// Fills the record with new references for the caller; false, with nothing
// made, when the library's path gives no URL.
bool MakeCocoaViewInfo(const std::string& applicationPath, AudioUnitCocoaViewInfo& info);
// The same for the module's own path.
bool MakeCocoaViewInfo(AudioUnitCocoaViewInfo& info);

} // namespace VST2AUPluginDetail
