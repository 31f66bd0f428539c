#pragma once
// What the open, save and choose-folder dialogs show and do, apart from
// their window: the current folder, its folders and then its files of the
// allowed types (hidden entries left out; every file when no type is
// given), moving into and out of folders, making folders, and what the
// confirming button leads to.

#include "application/VDialogBackEnd.h"

#include <string>
#include <vector>

namespace VCtrl {

class CFileDialogModel
{
public:
    struct Entry
    {
        std::string name;
        bool folder = false;
    };
    enum EOutcome {
        // Nothing chosen (or a folder entered).
        kNothing,
        kChosen,
        // The save name names an existing file: ask before replacing it.
        kAskReplace,
    };

    explicit CFileDialogModel(const VApplication::SFilePanel& panel);

    const VApplication::SFilePanel& Panel() const { return m_panel; }
    const std::string& Folder() const { return m_folder; }
    const std::vector<Entry>& Entries() const { return m_entries; }

    // Lists the folder; false (nothing changed) when it cannot be read.
    bool SetFolder(const std::string& folder);
    void Refresh();
    // To the folder that holds the current one; false at the top.
    bool Up();
    // Into the entry when it is a folder.
    bool Enter(int index);
    // Makes a new folder ("New Folder", "New Folder 2"...) in the current
    // one: its index in the entries, or -1.
    int NewFolder();
    // Whether a file of that name may be chosen by its type.
    bool IsAllowed(const std::string& name) const;

    // The confirming button ("Open", "Save", "Choose") with the selected
    // entry (-1: none) and, in the save dialog, the typed name. A folder
    // selected in the open or save dialog is entered; the choose-folder
    // dialog takes the selected folder, or the current one.
    EOutcome Confirm(int selection, const std::string& name, std::string& path);
    // The entry at a double click: a folder is entered, a file chosen.
    EOutcome Activate(int index, std::string& path);

private:
    std::string PathOf(const std::string& name) const;

    VApplication::SFilePanel m_panel;
    std::string m_folder;
    std::vector<Entry> m_entries;
};

} // namespace VCtrl
