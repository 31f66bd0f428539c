#pragma once
// The instrument's menus and shortcuts as the standalone host shows them:
// the host asks for the menus ("Menu" through the vendor-specific call) and
// hands back the command of the item chosen ("MCmd"), which is carried out by
// a message to the editor side or to the synth.

#include "VCtrl/VAppMenuRequestor.h"

#include <vector>

class Kriel;

class KeyboardAccelerator
{
public:
    // Command ids the host passes back; the views are 15 to 21 (view =
    // command - 15).
    enum ECommand {
        e_preferences = 0,
        e_openPreset = 1,
        e_openDrum = 2,
        e_openKit = 3,
        e_savePreset = 4,
        e_saveDrum = 5,
        e_saveKit = 6,
        e_quit = 7,
        e_undo = 8,
        e_redo = 9,
        e_play = 10,
        e_record = 11,
        e_grabRetroRecording = 12,
        e_metronome = 13,
        e_quantise = 14,
        e_firstView = 15,
        e_lastView = 21,
    };

    KeyboardAccelerator() {}

    // Appends the five menus to the host's list (which it owns; a second call
    // appends them again) and remembers the instrument.
    void Initialize(std::vector<VCtrl::VAppMenuRequestor>* requests, Kriel* instrument);
    // Carries out one command; nothing before Initialize or for an unknown id.
    void AcceleratorTriggered(int command);

    Kriel* GetInstrument() const { return m_pInstrument; }

private:
    void ConstructPrefsMenu(VCtrl::VAppMenuRequestor& request);
    void ConstructFileMenu(VCtrl::VAppMenuRequestor& request);
    void ConstructEditMenu(VCtrl::VAppMenuRequestor& request);
    void ConstructTransportMenu(VCtrl::VAppMenuRequestor& request);
    void ConstructViewMenu(VCtrl::VAppMenuRequestor& request);

    Kriel* m_pInstrument = nullptr;
};
