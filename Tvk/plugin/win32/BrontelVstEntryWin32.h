#pragma once
// The instrument's audio entries on Windows run under the crash guard: a
// fault inside a block leaves a crash log and a minidump before it reaches
// the host.

#include "vst2/Vst2.h"

// Points the record's process and processReplacing at guarded forms of the
// object's replacing entry. Null does nothing.
void GuardInstrumentAudioEntries(AEffect* effect);
