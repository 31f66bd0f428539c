#pragma once
// Shared by the Windows file tests: a private folder under the system's
// temporary folder (removed afterwards, whatever attributes its files got),
// whole-file reading and writing by UTF-8 path, and capture of the trace log.

#include "VFoundation/VException.h"
#include "VFoundation/VLog.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

namespace win32filetest {

inline std::wstring Wide(const std::string& text)
{
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(units > 0 ? units : 1), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], units);
    wide.resize(wide.size() - 1);
    return wide;
}

inline std::string Narrow(const std::wstring& text)
{
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(bytes > 0 ? bytes : 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &narrow[0], bytes, nullptr, nullptr);
    narrow.resize(narrow.size() - 1);
    return narrow;
}

// Removes a tree, clearing the attributes that would stop it.
inline void RemoveTree(const std::wstring& path)
{
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring child = path + L"\\" + name;
            ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                RemoveTree(child);
            else
                ::DeleteFileW(child.c_str());
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(path.c_str());
}

// A folder of its own in the temporary folder; paths use backslashes.
class TempFolder
{
public:
    TempFolder()
    {
        wchar_t base[MAX_PATH + 1];
        const DWORD n = ::GetTempPathW(MAX_PATH + 1, base);
        if (n == 0 || n > MAX_PATH)
            return;
        static unsigned s_serial = 0;
        for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
            wchar_t name[64];
            std::swprintf(name, 64, L"brontel-files-%lu-%u-%llu", ::GetCurrentProcessId(), ++s_serial,
                          static_cast<unsigned long long>(::GetTickCount64()));
            const std::wstring path = std::wstring(base) + name;
            if (::CreateDirectoryW(path.c_str(), nullptr))
                m_path = Narrow(path);
        }
    }
    ~TempFolder()
    {
        if (!m_path.empty())
            RemoveTree(Wide(m_path));
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "\\" + name; }

private:
    std::string m_path;
};

inline bool WriteWholeFile(const std::string& path, const std::string& contents)
{
    FILE* file = ::_wfopen(Wide(path).c_str(), L"wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(contents.data(), 1, contents.size(), file) == contents.size();
    return std::fclose(file) == 0 && ok;
}

// "<missing>" when the file cannot be opened.
inline std::string ReadWholeFile(const std::string& path)
{
    FILE* file = ::_wfopen(Wide(path).c_str(), L"rb");
    if (file == nullptr)
        return "<missing>";
    std::string contents;
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0)
        contents.append(block, n);
    std::fclose(file);
    return contents;
}

inline bool MakeFolder(const std::string& path)
{
    return ::CreateDirectoryW(Wide(path).c_str(), nullptr) != 0;
}

inline bool Exists(const std::string& path)
{
    return ::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The folder's names as the system spells them (without "." and "..").
inline int EntriesIn(const std::string& folder)
{
    int n = 0;
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileW((Wide(folder) + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    do {
        const std::wstring name = data.cFileName;
        n += name != L"." && name != L"..";
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return n;
}

// Logging on and no default log, before and after; the trace log captured.
class TraceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VLog::SetSafeStartup();
        VLog::DestroyDefaultLog();
        VFoundation::ms_bVerbose = true;
    }
    void TearDown() override
    {
        if (m_capturing)
            StopCapture();
        VLog::SetSafeStartup();
        VLog::DestroyDefaultLog();
    }
    void StartCapture()
    {
        std::fflush(stderr);
        ::testing::internal::CaptureStderr();
        m_capturing = true;
    }
    std::string StopCapture()
    {
        std::fflush(stderr);
        m_capturing = false;
        return ::testing::internal::GetCapturedStderr();
    }

private:
    bool m_capturing = false;
};

// Collects what is traced while it lives: before the library's start-up
// the trace goes to the standard error stream.
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush(stderr);
        ::testing::internal::CaptureStderr();
    }
    ~StderrCapture()
    {
        if (!m_taken)
            Text();
    }
    std::string Text()
    {
        std::fflush(stderr);
        m_taken = true;
        return ::testing::internal::GetCapturedStderr();
    }

private:
    bool m_taken = false;
};

} // namespace win32filetest
