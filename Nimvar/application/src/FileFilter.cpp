// The file type filters of the file dialogs, apart from the dialogs
// themselves so that a program that only registers the class links without
// the platform's dialogs.

#include "application/FileDialog.h"

namespace VApplication {

V_DEFINE_CLASS_NAMED(FileDialog::FileFilter, VObject, "FileFilter")

const char* const FileDialog::FileFilter::ms_allFilesExtension = "*";
const char* const FileDialog::FileFilter::ms_allFilesDescription = "All Files";

// Nothing to load: the platform's services need no start.
void FileDialog::FileFilter::InitializeClass() {}
void FileDialog::FileFilter::UninitializeClass() {}

FileDialog::FileFilter::FileFilter(const VString& extension, const VString& description)
    : VObject(TheClass()), m_extension(extension), m_description(description)
{
}

FileDialog::FileFilter::~FileFilter() = default;

FileDialog::FileFilter* FileDialog::FileFilter::New()
{
    return new FileFilter(ms_allFilesExtension, ms_allFilesDescription);
}

bool FileDialog::FileFilter::IsAllFilesFilter() const
{
    return m_extension == ms_allFilesExtension && m_description == ms_allFilesDescription;
}

void FileDialog::FileFilter::GetSingleFilters(VObjectArrayTmpl<FileFilter>& filters, const VString& extension,
                                               const VString& description)
{
    FileFilter* filter = new FileFilter(extension, description);
    filters.AddObject(filter);
    filter->Release();
}

#ifdef _WIN32
// The Windows type list offers every file as one of its entries.
bool FileDialog::FileFilter::GetAllFilesFilter(VObjectArrayTmpl<FileFilter>& filters)
{
    FileFilter* filter = New();
    filters.AddObject(filter);
    filter->Release();
    return true;
}
#else
bool FileDialog::FileFilter::GetAllFilesFilter(VObjectArrayTmpl<FileFilter>&)
{
    return true;
}
#endif

} // namespace VApplication
