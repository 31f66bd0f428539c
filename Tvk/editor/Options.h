#pragma once
// The user settings of the whole system, as typed values in the preference
// store under the root ProductDefines::kRegistryRoot ("com.Orvandel.Brontel").
// Nothing is cached: a value written anywhere is seen by the next read anywhere.
// Booleans are stored as the text "True" or "False".

#include "VFoundation/VString.h"

class MessagePort;

namespace OptionKeys {
// The texts are the stored keys; the constants' names do not always match them.
constexpr const char* kOptionKeyDeveloperMode = "DeveloperMode";
constexpr const char* kOptionKeyDeveloperShowRedraw = "DeveloperRainbowMode";
constexpr const char* kOptionKeyDeveloperDisableConsolidate = "DeveloperNoConsolidate";
constexpr const char* kOptionKeyLocalPath = "LocalDocumentsPath";
constexpr const char* kOptionKeyMIDINumbering = "MIDINumbering";
constexpr const char* kOptionKeyFirstRunFlag = "FirstRun";
constexpr const char* kOptionKeySaveSamplesWithChunks = "SaveSamplesWithChunks";
constexpr const char* kOptionKeyPadSelectionFollowsNotes = "PadSelectionFollowsMIDI";
constexpr const char* kOptionKeyAuxesArePreFade = "AuxesArePreFade";
constexpr const char* kOptionKeyMaxUndoSteps = "MaxUndoSteps";
constexpr const char* kOptionKeyMetronomeSounds = "MetronomeSound";
constexpr const char* kOptionKeyBindingsLocked = "BindingsLocked";
constexpr const char* kOptionKeySendActiveSensing = "SendActiveSensing";
constexpr const char* kOptionKeySendMIDINotes = "SendMIDINotes";
constexpr const char* kOptionKeySendMIDICCs = "SendMIDICCs";
constexpr const char* kOptionKeySelectMIDIBinding = "SelectIncomingBindings";
constexpr const char* kOptionKeyDoubleClickMode = "DoubleClickMode";
constexpr const char* kOptionKeyPatternEditorShadingMode = "PatternEditorShadingMode";
constexpr const char* kOptionKeyPatternEditorDragEditType = "PatternEditorDragEditType";
constexpr const char* kOptionKeyForcedLayersFallThrough = "ForcedLayersFallThrough";
} // namespace OptionKeys

class Options
{
public:
    // The stored text, or the default when the key is absent. Never writes.
    static VString ReadString(const VString& key, const VString& defaultValue);
    // True exactly for "True", "true", "Yes", "yes", "1" or "y"; the default
    // when the key is absent. Never writes.
    static bool ReadBoolean(const VString& key, bool defaultValue);
    // The stored integer; when the key holds none, the default, which is then
    // also stored under the key.
    static int ReadInteger(const VString& key, int defaultValue);

    // Each writes through at once and answers true whatever the store did.
    static bool WriteString(const VString& key, const VString& value);
    static bool WriteBoolean(const VString& key, bool value);
    static bool WriteInteger(const VString& key, int value);

    // Tells the synth the options it follows, as stored now.
    static void PostOptionsChangedToSynth(MessagePort& port);
};
