#include "effects/PresetPicker.h"

#include "effects/PresetDatabase.h"

PresetDatabase* PresetPicker::ms_presetDatabase = nullptr;

void PresetPicker::InitializeClass()
{
    if (ms_presetDatabase == nullptr)
        ms_presetDatabase = new PresetDatabase();
}

void PresetPicker::UninitializeClass()
{
    PresetDatabase* database = ms_presetDatabase;
    ms_presetDatabase = nullptr;
    if (database != nullptr)
        database->Release();
}
