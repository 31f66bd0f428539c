/*
 * Plays the plug-in side of the VST 2 interface on one process-wide state. Install clears the
 * record and registers Entry, which hands the host an effect whose callbacks all work on that
 * state. MIDI events that reach Dispatch set or clear a held-note flag, and Process reads it to
 * write a sine or silence. Menu requests and commands arrive as vendor-specific calls and are kept
 * for the tests to read. The flag and the block count are atomic because a test may drive audio
 * from a thread of its own.
 */
#include "FakeInstrument.h"

#include "VstWrapper/PluginWrapper.h"

#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstring>

namespace fake_instrument {

const wchar_t* const kEditorClassName = L"BrontelFakeInstrumentEditor";

namespace {

struct State
{
    AEffect effect{};
    audioMasterCallback host = nullptr;
    std::vector<int> commands;
    int menuRequests = 0;
    HWND editor = nullptr;
    // ERect runs top, left, bottom, right, so the height comes before the width.
    ERect rect{0, 0, kEditorHeight, kEditorWidth};
    float parameters[kParameters] = {};
    double sampleRate = 44100.0;
    double phase = 0.0;
    std::atomic<bool> noteHeld{false};
    std::atomic<int> blocks{0};
};

// The state is built on the first call and lasts as long as the process. Parameters and the sample
// rate therefore carry over from one Install to the next.
State& TheState()
{
    static State state;
    return state;
}

LRESULT CALLBACK EditorProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

bool OpenEditor(HWND parent)
{
    State& state = TheState();
    // One editor at a time: a second open fails until CloseEditor has cleared the handle.
    if (state.editor != nullptr || parent == nullptr)
        return false;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &EditorProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kEditorClassName;
    // On a later open the class is already registered and this call fails; the window is then made
    // from the first registration, so the result is not checked.
    RegisterClassW(&windowClass);
    state.editor = CreateWindowExW(0, kEditorClassName, L"Editor", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0,
                                   kEditorWidth, kEditorHeight, parent, nullptr, windowClass.hInstance, nullptr);
    return state.editor != nullptr;
}

void CloseEditor()
{
    State& state = TheState();
    // Destroying the parent window destroys the editor with it, so the handle may be stale here;
    // then it is just cleared.
    if (state.editor != nullptr && IsWindow(state.editor))
        DestroyWindow(state.editor);
    state.editor = nullptr;
}

void ReceiveEvents(const VstEvents* events)
{
    if (events == nullptr)
        return;
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = events->events[i];
        if (event == nullptr || event->type != kVstMidiType)
            continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        const int status = static_cast<unsigned char>(midi->midiData[0]) & 0xF0;
        const int velocity = static_cast<unsigned char>(midi->midiData[2]);
        // The mask above drops the channel, so 0x93 counts as 0x90. A note-on with velocity 0 is a
        // note-off by MIDI convention. One flag serves all keys: any note-off ends the tone, even
        // with another key down.
        if (status == 0x90 && velocity > 0)
            TheState().noteHeld = true;
        else if (status == 0x80 || status == 0x90)
            TheState().noteHeld = false;
    }
}

// The type behind ptr depends on value: a vector of menus to append to, or an int holding a
// command. The answer is 0 even for a request that was handled.
VstIntPtr VendorSpecific(VstInt32 index, VstIntPtr value, void* ptr)
{
    if (index != VstFourCharCode('O', 'V', 'D', 'L') || ptr == nullptr)
        return 0;
    State& state = TheState();
    if (value == VstFourCharCode('M', 'e', 'n', 'u')) {
        auto* requests = static_cast<std::vector<VCtrl::VAppMenuRequestor>*>(ptr);
        for (const VCtrl::VAppMenuRequestor& request : Menus())
            requests->push_back(request);
        ++state.menuRequests;
    } else if (value == VstFourCharCode('M', 'C', 'm', 'd')) {
        state.commands.push_back(*static_cast<int*>(ptr));
    }
    return 0;
}

VstIntPtr Dispatch(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    State& state = TheState();
    switch (opcode) {
    case effSetSampleRate:
        // Process divides by the rate, so zero or a negative one is ignored and the last rate
        // stays.
        if (opt > 0.0f)
            state.sampleRate = opt;
        return 0;
    case effEditGetRect:
        // The caller gets a pointer into the static state, which stays valid and must not be
        // freed.
        if (ptr != nullptr)
            *static_cast<ERect**>(ptr) = &state.rect;
        return 1;
    case effEditOpen:
        return OpenEditor(static_cast<HWND>(ptr)) ? 1 : 0;
    case effEditClose:
        CloseEditor();
        return 0;
    case effProcessEvents:
        ReceiveEvents(static_cast<const VstEvents*>(ptr));
        return 1;
    case effVendorSpecific:
        return VendorSpecific(index, value, ptr);
    case effGetVstVersion:
        return kVstVersion;
    default:
        return 0;
    }
}

void Process(AEffect* effect, float**, float** outputs, VstInt32 frames)
{
    State& state = TheState();
    // Clearing every output first gives silence without a note and keeps outputs 2 to 17 silent
    // during one.
    for (VstInt32 j = 0; j < effect->numOutputs; ++j)
        std::memset(outputs[j], 0, sizeof(float) * static_cast<size_t>(frames));
    if (state.noteHeld) {
        // Radians per frame: at 44100 Hz, 440 Hz gives about 0.0627, or some 100 frames a cycle.
        const double step = 2.0 * 3.14159265358979323846 * kToneFrequency / state.sampleRate;
        for (VstInt32 f = 0; f < frames; ++f) {
            const float sample = kToneLevel * static_cast<float>(std::sin(state.phase));
            outputs[0][f] = sample;
            outputs[1][f] = sample;
            // The phase lives in the state, so the sine runs on smoothly across blocks; wrapping
            // it at a full turn keeps it small and precise.
            state.phase = std::fmod(state.phase + step, 2.0 * 3.14159265358979323846);
        }
    }
    ++state.blocks;
}

void SetParameter(AEffect*, VstInt32 index, float value)
{
    if (index >= 0 && index < kParameters)
        TheState().parameters[index] = value;
}

float GetParameter(AEffect*, VstInt32 index)
{
    return index >= 0 && index < kParameters ? TheState().parameters[index] : 0.0f;
}

} // namespace

std::vector<VCtrl::VAppMenuRequestor> Menus()
{
    std::vector<VCtrl::VAppMenuRequestor> menus(3);
    menus[0].m_title = "Preferences";
    // Judging by the accelerators MenuTests expects, the first flag is shift, the third Alt and
    // the fourth control. The ids are relative to the host's first plug-in command, so Save's 4
    // shows up there as first + 4.
    menus[0].m_items.emplace_back("Fake Preferences", 0, 'P', false, false, false, true);
    menus[1].m_title = "File";
    menus[1].m_items.emplace_back("Save", 4, 'S', false, false, false, true);
    menus[1].m_items.emplace_back("---", -1);
    menus[1].m_items.emplace_back("Close", 5);
    menus[2].m_title = "Edit";
    menus[2].m_items.emplace_back("Undo", 8, 'Z', true, false, false, true);
    menus[2].m_items.emplace_back("Find", 9, 'F', false, false, true, false);
    return menus;
}

AEffect* Entry(audioMasterCallback host)
{
    State& state = TheState();
    state.host = host;
    // Each call refills the same effect, so fields not set below are zero or null.
    std::memset(&state.effect, 0, sizeof(state.effect));
    state.effect.magic = kEffectMagic;
    state.effect.dispatcher = &Dispatch;
    state.effect.setParameter = &SetParameter;
    state.effect.getParameter = &GetParameter;
    state.effect.processReplacing = &Process;
    state.effect.numPrograms = 1;
    state.effect.numParams = kParameters;
    state.effect.numInputs = 0;
    state.effect.numOutputs = kOutputs;
    state.effect.flags = effFlagsHasEditor | effFlagsCanReplacing | effFlagsIsSynth;
    return &state.effect;
}

void Install()
{
    State& state = TheState();
    state.commands.clear();
    state.menuRequests = 0;
    state.noteHeld = false;
    state.blocks = 0;
    state.phase = 0.0;
    VstWrapper::SetPluginEntry(&Entry);
}

void Uninstall()
{
    // This closes an editor the host left open; the recorded commands and counts stay readable
    // until the next Install.
    CloseEditor();
    VstWrapper::SetPluginEntry(nullptr);
}

const std::vector<int>& Commands()
{
    return TheState().commands;
}

int MenuRequests()
{
    return TheState().menuRequests;
}

void* EditorWindow()
{
    return TheState().editor;
}

bool NoteHeld()
{
    return TheState().noteHeld;
}

int ProcessedBlocks()
{
    return TheState().blocks;
}

} // namespace fake_instrument
