#include "VFoundation/VFileManager.h"

#include "VFoundation/VException.h"
#include "VFoundation/VString.h"

#include <sys/stat.h>

#include <cstdio>

namespace VFoundation {

V_DEFINE_CLASS(VFileManager, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VFileManager)

VFileManager::VFileManager() : VObject(TheClass()) {}

VFileManager::~VFileManager() = default;

char VFileManager::HostFileSystemPathComponentSeparator()
{
    return '/';
}

FILE* VFileManager::nimvar_fopen(const char* path, const char* mode)
{
    // Paths are UTF-8 bytes, which the C library takes as they are here.
    if (path == nullptr || mode == nullptr)
        return nullptr;
    return std::fopen(path, mode);
}

FILE* VFileManager::nimvar_fopen(const VString& path, const char* mode)
{
    return nimvar_fopen(path.Buffer(), mode);
}

namespace {
class FileCloser
{
public:
    explicit FileCloser(FILE* file) : m_file(file) {}
    ~FileCloser()
    {
        if (m_file != nullptr)
            std::fclose(m_file);
    }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    FILE* m_file;
};
} // namespace

VObjectRef<VData> VFileManager::ContentsAtPath(const char* path)
{
    if (path == nullptr)
        return VObjectRef<VData>();
    struct stat status;
    if (::stat(path, &status) != 0)
        return VObjectRef<VData>();
    FILE* file = nimvar_fopen(path, "rb");
    if (file == nullptr)
        return VObjectRef<VData>();
    FileCloser closer(file);

    // The length of what was opened, not of what the path named a moment ago.
    struct stat opened;
    if (::fstat(fileno(file), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_size < 0)
        return VObjectRef<VData>();
    const uint64_t length = static_cast<uint64_t>(opened.st_size);

    VObjectRef<VData> contents;
    try {
        contents = VObjectRef<VData>(new VData(length), true);
    } catch (...) {
        throw VException(VException::kOutOfMemory, nullptr, nullptr, -1);
    }
    if (length > 0 && (contents->Bytes() == nullptr || std::fread(contents->Bytes(), 1, length, file) != length))
        return VObjectRef<VData>();
    return contents;
}

} // namespace VFoundation
