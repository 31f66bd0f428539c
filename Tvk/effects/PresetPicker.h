#pragma once
// The preset browser's shared state: the process-wide preset database, made
// when the class starts up with the libraries and deleted when they shut
// down. The browser control itself joins with the control library.

class PresetDatabase;

class PresetPicker
{
public:
    // Null outside the library's start-up and shut-down.
    static PresetDatabase* ms_presetDatabase;

    // Makes the database when there is none.
    static void InitializeClass();
    // Deletes it.
    static void UninitializeClass();
};
