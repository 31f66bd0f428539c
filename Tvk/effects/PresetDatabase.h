#pragma once
// Where the instrument's documents live: the sub-folders of the system
// presets folder (each a location of factory or add-on content) and the
// user's presets folder. One database per process (PresetPicker owns it).
// The folder list is read once, when the database is made.

#include "VFoundation/VObjectArray.h"
#include "VFoundation/VString.h"

class PresetDatabase : public VObjectArrayTmpl<VString>
{
public:
    // The folder that holds the factory content.
    static constexpr const char* kFactoryFolderName = "Factory";

    PresetDatabase();
    ~PresetDatabase() override;

    PresetDatabase(const PresetDatabase&) = delete;
    PresetDatabase& operator=(const PresetDatabase&) = delete;

    // The user presets path, then every folder of the system presets folder
    // (folders first, then by name ignoring case), as full paths.
    void LoadDatabase();
    // The first folder whose last path component is "Factory" (exactly);
    // empty when there is none.
    VString GetFactoryFolder() const;
    const VString& GetUserPresetsPath() const { return m_userPresetsPath; }

private:
    VString m_userPresetsPath;
};
