/*
 * Keeps what a file dialog shows and decides what a confirmation means, without any user
 * interface. SetFolder reads a directory into a sorted list, and moving in, moving up, refreshing
 * and creating a folder all go through it. Confirm and Activate turn a row or a typed name into a
 * path and an outcome; asking about a replacement is left to the caller. Each successful SetFolder
 * rebuilds the list, so indexes and entry references from before it no longer hold.
 */
#include "VCtrl/CFileDialogModel.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace VCtrl {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNewFolderName = "New Folder";

std::string TextOf(const VString& text)
{
    // A VString may have a null buffer, from which a std::string must not be built.
    return text.Buffer() != nullptr ? text.Buffer() : "";
}

} // namespace

CFileDialogModel::CFileDialogModel(const VApplication::SFilePanel& panel) : m_panel(panel)
{
    // If the starting folder is empty or cannot be read, the model starts at the root.
    if (!SetFolder(TextOf(panel.startingFolder)))
        SetFolder("/");
}

bool CFileDialogModel::IsAllowed(const std::string& name) const
{
    if (m_panel.allowedExtensions.empty())
        return true;
    const size_t dot = name.rfind('.');
    // A leading dot marks a hidden name, not an extension, so ".profile" has none and is refused.
    // Otherwise the last dot counts: "archive.tar.gz" is tested as "gz".
    if (dot == std::string::npos || dot == 0)
        return false;
    const std::string extension = name.substr(dot + 1);
    return std::find(m_panel.allowedExtensions.begin(), m_panel.allowedExtensions.end(), extension) !=
           m_panel.allowedExtensions.end();
}

bool CFileDialogModel::SetFolder(const std::string& folder)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    // Returns before any member is touched, so an unreadable folder leaves the current folder and
    // its list in place.
    if (error)
        return false;
    std::vector<Entry> folders;
    std::vector<Entry> files;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        // A separate error code keeps a failed query on one entry from ending the whole listing;
        // such an entry is treated as a file.
        std::error_code kindError;
        if (it->is_directory(kindError)) {
            // Folders skip the extension filter, since the user has to pass through them to reach
            // the files.
            folders.push_back(Entry{name, true});
        } else if (m_panel.canChooseFiles && IsAllowed(name)) {
            files.push_back(Entry{name, false});
        }
    }
    auto byName = [](const Entry& a, const Entry& b) { return a.name < b.name; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    m_entries = std::move(folders);
    m_entries.insert(m_entries.end(), files.begin(), files.end());
    // The stored folder has no trailing slash unless it is the root, which PathOf and Up depend
    // on. "/home/a/../b/" becomes "/home/b/" and then "/home/b".
    std::string normal = fs::path(folder).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    m_folder = normal;
    return true;
}

void CFileDialogModel::Refresh()
{
    SetFolder(m_folder);
}

bool CFileDialogModel::Up()
{
    if (m_folder == "/" || m_folder.empty())
        return false;
    return SetFolder(fs::path(m_folder).parent_path().string());
}

bool CFileDialogModel::Enter(int index)
{
    if (index < 0 || index >= static_cast<int>(m_entries.size()) || !m_entries[static_cast<size_t>(index)].folder)
        return false;
    return SetFolder(PathOf(m_entries[static_cast<size_t>(index)].name));
}

int CFileDialogModel::NewFolder()
{
    if (!m_panel.canCreateDirectories)
        return -1;
    // Tries "New Folder", then "New Folder 2" up to "New Folder 999", taking the first name that
    // does not exist. The result is the new folder's row, or -1 on failure.
    for (int n = 1; n < 1000; ++n) {
        const std::string name = n == 1 ? kNewFolderName : std::string(kNewFolderName) + " " + std::to_string(n);
        std::error_code error;
        if (fs::exists(PathOf(name), error))
            continue;
        if (!fs::create_directory(PathOf(name), error))
            return -1;
        // The list is read again first, because the row returned must fit the new sorted order.
        Refresh();
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].name == name)
                return static_cast<int>(i);
        return -1;
    }
    return -1;
}

std::string CFileDialogModel::PathOf(const std::string& name) const
{
    // The root already ends in a slash, so adding another would give "//name".
    return m_folder == "/" ? "/" + name : m_folder + "/" + name;
}

CFileDialogModel::EOutcome CFileDialogModel::Confirm(int selection, const std::string& name, std::string& path)
{
    const bool selected = selection >= 0 && selection < static_cast<int>(m_entries.size());
    const Entry* entry = selected ? &m_entries[static_cast<size_t>(selection)] : nullptr;
    switch (m_panel.kind) {
    case VApplication::SFilePanel::kChooseDirectory:
        // A selected folder is the choice; with a file or nothing selected, it is the folder being
        // shown.
        path = entry != nullptr && entry->folder ? PathOf(entry->name) : m_folder;
        return kChosen;
    case VApplication::SFilePanel::kOpenFile:
        if (entry == nullptr)
            return kNothing;
        if (entry->folder) {
            // Entering replaces the list, so entry must not be used after this call.
            Enter(selection);
            return kNothing;
        }
        path = PathOf(entry->name);
        return kChosen;
    case VApplication::SFilePanel::kSaveFile: {
        // A selected folder is entered only if the name box is empty or repeats its name. Any
        // other typed name wins and is saved in the current folder.
        if (entry != nullptr && entry->folder && (name.empty() || name == entry->name)) {
            Enter(selection);
            return kNothing;
        }
        // A name is one path component.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
            return kNothing;
        path = PathOf(name);
        std::error_code error;
        // A file cannot replace a folder of the same name, so that case does not reach the replace
        // question.
        if (fs::is_directory(path, error))
            return kNothing;
        return fs::exists(path, error) ? kAskReplace : kChosen;
    }
    }
    return kNothing;
}

CFileDialogModel::EOutcome CFileDialogModel::Activate(int index, std::string& path)
{
    if (index < 0 || index >= static_cast<int>(m_entries.size()))
        return kNothing;
    const Entry& entry = m_entries[static_cast<size_t>(index)];
    if (entry.folder) {
        Enter(index);
        return kNothing;
    }
    if (m_panel.kind == VApplication::SFilePanel::kSaveFile) {
        // Passing -1 makes Confirm go by the name alone, so activating an existing file leads to
        // the same replace check as typing its name.
        const std::string name = entry.name;
        return Confirm(-1, name, path);
    }
    return Confirm(index, std::string(), path);
}

} // namespace VCtrl
