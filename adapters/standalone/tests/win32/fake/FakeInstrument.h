#pragma once
// A stand-in for the instrument in the Windows host's tests, made through the
// in-process host's entry seam: 32 parameters, 18 outputs, an editor of
// 1135 x 640 that opens a child window in the window it is given, menus
// handed over as the instrument hands them ("OVDL"/"Menu"), every menu
// command it is sent ("OVDL"/"MCmd") recorded, and a 440 Hz sine on outputs
// 0 and 1 while a note is held.

#include "VCtrl/VAppMenuRequestor.h"
#include "vst2/Vst2.h"

#include <string>
#include <vector>

namespace fake_instrument {

constexpr int kParameters = 32;
constexpr int kOutputs = 18;
constexpr int kEditorWidth = 1135;
constexpr int kEditorHeight = 640;
constexpr double kToneFrequency = 440.0;
constexpr float kToneLevel = 0.5f;

// The editor's child window class.
extern const wchar_t* const kEditorClassName;

// The menus the fake hands over, in order: "Preferences" (its item with 'P' +
// control), "File" (Save with
// 'S' + control, a separator, Close without key), "Edit" (Undo with 'Z' +
// control + shift, Find with 'F' + Alt).
std::vector<VCtrl::VAppMenuRequestor> Menus();

// Sets the in-process host's entry to the fake and forgets what it recorded.
void Install();
// Takes the entry away again.
void Uninstall();
AEffect* Entry(audioMasterCallback host);

// What the fake recorded. Commands and the editor belong to the window
// thread; the note is held across threads.
const std::vector<int>& Commands();
int MenuRequests();
// The editor's child window (HWND) while it is open.
void* EditorWindow();
bool NoteHeld();
int ProcessedBlocks();

} // namespace fake_instrument
