#include "editor/KeyboardAccelerator.h"

#include "core/Kriel.h"
#include "core/Message.h"
#include "core/MessagePort.h"
#include "editor/Editor.h"
#include "model/Defines.h"
#include "model/TimeInfo.h"

#include "VCtrl/VAppMenu.h"

#include "VFoundation/VMethodGuard.h"

#include <cstdio>

namespace {

using VCtrl::VAppMenuRequestor;
using VCtrl::VAppMenuRequestorItem;
using KA = KeyboardAccelerator;

// One menu item; the keys are stored upper case.
struct ItemRow
{
    const char* text;
    int command;
    int key;
    bool shift;
    bool commandKey;
    bool option;
};

constexpr int kNoKey = -1;
#ifdef _WIN32
// The keys are virtual-key codes on Windows, where the comma's is not its
// character code (44 is the Print Screen key).
constexpr int kCommaKey = 0xBC;
#else
constexpr int kCommaKey = ',';
#endif
// A separator is never chosen: its id matches no command.
constexpr int kNoCommand = -1;

void Fill(VAppMenuRequestor& request, const char* title, const ItemRow* rows, size_t count)
{
    request.m_title = title;
    for (size_t i = 0; i < count; ++i) {
        const ItemRow& row = rows[i];
#ifdef _WIN32
        // The command key is Control there, and only the control flag reaches
        // the host's accelerator table.
        const bool control = row.commandKey;
#else
        const bool control = false;
#endif
        request.m_items.emplace_back(row.text, row.command, row.key, row.shift, row.commandKey, row.option, control);
    }
}

template <size_t N>
void Fill(VAppMenuRequestor& request, const char* title, const ItemRow (&rows)[N])
{
    Fill(request, title, rows, N);
}

// How a command is carried out.
enum class Action {
    e_editor,     // a message to the editor side, no values
    e_synth,      // a message to the synth, no values
    e_toggle,     // a message to the synth with the opposite of the live state
    e_quit,       // the host is asked to quit
};

// The live state a toggle turns round.
enum class State { e_none, e_playing, e_recording, e_metronome, e_quantise };

struct CommandRow
{
    Action action;
    MessageType::EMessageType type;
    State state;
};

namespace MT = MessageType;

// Indexed by command id, 0 to 14; the views follow.
constexpr CommandRow kCommands[] = {
    {Action::e_editor, MT::e_updateOpenPrefs, State::e_none},
    {Action::e_editor, MT::e_updateOpenPreset, State::e_none},
    {Action::e_editor, MT::e_updateOpenEngine, State::e_none},
    {Action::e_editor, MT::e_updateOpenKit, State::e_none},
    {Action::e_editor, MT::e_updateSavePreset, State::e_none},
    {Action::e_editor, MT::e_updateSaveEngine, State::e_none},
    {Action::e_editor, MT::e_updateSaveKit, State::e_none},
    {Action::e_quit, MT::e_noMessage, State::e_none},
    {Action::e_editor, MT::e_updateUndo, State::e_none},
    {Action::e_editor, MT::e_updateRedo, State::e_none},
    {Action::e_toggle, MT::e_togglePlayback, State::e_playing},
    {Action::e_toggle, MT::e_toggleRecord, State::e_recording},
    {Action::e_synth, MT::e_grabRetroRecording, State::e_none},
    {Action::e_toggle, MT::e_toggleMetronome, State::e_metronome},
    {Action::e_toggle, MT::e_toggleQuantize, State::e_quantise},
};
static_assert(sizeof(kCommands) / sizeof(kCommands[0]) == KA::e_firstView, "one row per command before the views");

bool LiveState(Kriel& kriel, State state)
{
    const TimeInfo* live = kriel.GetTimeInfo();
    if (live == nullptr)
        return false;
    switch (state) {
    case State::e_playing:
        return live->m_bPlaying;
    case State::e_recording:
        return live->m_bRecord;
    case State::e_metronome:
    case State::e_quantise: {
        // Written by the audio block: read as it last published them.
        TimeInfo published;
        live->ReadPublishedFields(published);
        return state == State::e_metronome ? published.m_bMetronome : published.m_bQuantise;
    }
    case State::e_none:
        break;
    }
    return false;
}

// The editor's handlers only register when it first opens; a request queued
// before then would take effect at the first pass after it.
bool EditorHasOpened(Kriel& kriel)
{
    const Editor* editor = kriel.GetProductEditor();
    return editor != nullptr && editor->IsInitialized();
}

} // namespace

void KeyboardAccelerator::Initialize(std::vector<VCtrl::VAppMenuRequestor>* requests, Kriel* instrument)
{
    V_GUARD_BEGIN
    if (requests != nullptr) {
        void (KeyboardAccelerator::*const construct[])(VAppMenuRequestor&) = {
            &KeyboardAccelerator::ConstructPrefsMenu, &KeyboardAccelerator::ConstructFileMenu,
            &KeyboardAccelerator::ConstructEditMenu, &KeyboardAccelerator::ConstructTransportMenu,
            &KeyboardAccelerator::ConstructViewMenu};
        for (auto method : construct) {
            VAppMenuRequestor request;
            (this->*method)(request);
            requests->push_back(request);
        }
    }
    m_pInstrument = instrument;
    V_GUARD_END("Initialize")
}

void KeyboardAccelerator::ConstructPrefsMenu(VAppMenuRequestor& request)
{
    V_GUARD_BEGIN
    char text[64];
    std::snprintf(text, sizeof(text), "%s Preferences", Defines::kName);
    const ItemRow rows[] = {{text, e_preferences, kCommaKey, false, true, false}};
    Fill(request, "Preferences", rows);
    V_GUARD_END("ConstructPrefsMenu")
}

void KeyboardAccelerator::ConstructFileMenu(VAppMenuRequestor& request)
{
    V_GUARD_BEGIN
    const ItemRow rows[] = {
        {"Open preset...", e_openPreset, 'O', false, true, false},
        {"Open kit...", e_openKit, 'O', true, true, false},
        {"Open drum...", e_openDrum, 'O', false, true, true},
        {VCtrl::VAppMenu::kAppMenuSeperator, kNoCommand, kNoKey, false, false, false},
        {"Save preset...", e_savePreset, 'S', false, true, false},
        {"Save kit...", e_saveKit, 'S', true, true, false},
        {"Save drum...", e_saveDrum, 'S', false, true, true},
    };
    Fill(request, "File", rows);
    V_GUARD_END("ConstructFileMenu")
}

void KeyboardAccelerator::ConstructEditMenu(VAppMenuRequestor& request)
{
    V_GUARD_BEGIN
    const ItemRow rows[] = {
        {"Undo", e_undo, 'Z', false, true, false},
        {"Redo", e_redo, 'Z', true, true, false},
    };
    Fill(request, "Edit", rows);
    V_GUARD_END("ConstructEditMenu")
}

void KeyboardAccelerator::ConstructTransportMenu(VAppMenuRequestor& request)
{
    V_GUARD_BEGIN
    const ItemRow rows[] = {
        {"Play", e_play, ' ', false, false, false},
        {"Record", e_record, 'R', false, false, false},
        {"Metronome", e_metronome, 'M', false, false, false},
    };
    Fill(request, "Transport", rows);
    V_GUARD_END("ConstructTransportMenu")
}

void KeyboardAccelerator::ConstructViewMenu(VAppMenuRequestor& request)
{
    V_GUARD_BEGIN
    const ItemRow rows[] = {
        {"Pattern", e_firstView, '1', false, false, false},
        {"Graphs", e_firstView + 1, '2', false, false, false},
        {"Mapping", e_firstView + 2, '3', false, false, false},
    };
    Fill(request, "View", rows);
    V_GUARD_END("ConstructViewMenu")
}

void KeyboardAccelerator::AcceleratorTriggered(int command)
{
    V_GUARD_BEGIN
    // Unsigned: a negative id is out of range too.
    if (m_pInstrument == nullptr || static_cast<unsigned>(command) > static_cast<unsigned>(e_lastView))
        return;
    Kriel& kriel = *m_pInstrument;
    MessagePort* port = kriel.GetMessagePort();
    if (command >= e_firstView) {
        if (port != nullptr && EditorHasOpened(kriel))
            port->PostGlobalMessageToEditor(MT::e_updateSelectView, SValue(command - e_firstView));
        return;
    }
    const CommandRow& row = kCommands[command];
    switch (row.action) {
    case Action::e_quit:
        kriel.SendHostQuit();
        break;
    case Action::e_editor:
        if (port != nullptr && EditorHasOpened(kriel))
            port->PostGlobalMessageToEditor(row.type);
        break;
    case Action::e_synth:
        if (port != nullptr)
            port->PostGlobalMessageToSynth(row.type);
        break;
    case Action::e_toggle:
        if (port != nullptr)
            port->PostGlobalMessageToSynth(row.type, SValue(!LiveState(kriel, row.state)));
        break;
    }
    V_GUARD_END("AcceleratorTriggered")
}
