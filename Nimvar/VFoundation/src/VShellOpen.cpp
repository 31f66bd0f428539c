#include "VFoundation/VShellOpen.h"

#include "VFoundation/VFileManager.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VString.h"

#include <cctype>
#include <cstring>
#include <string>

namespace VFoundation {

const char* const VShellOpen::kRunnableExtensions[] = {
    "exe", "com", "bat", "cmd", "lnk", "url", "pif", "scr", "msi", "cpl",
    "hta", "js",  "jse", "vbs", "vbe", "wsf", "ps1", "reg", nullptr,
};

namespace {

std::string ShellLowerCase(const char* text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool IsWebAddress(const char* target)
{
    const std::string lower = ShellLowerCase(target);
    return lower.compare(0, 7, "http://") == 0 || lower.compare(0, 8, "https://") == 0;
}

// The extension the system goes by: after the last full stop of the last
// component, once the full stops and spaces it ignores at the end are gone.
std::string EffectiveExtension(const char* path)
{
    std::string name(path);
    const size_t separator = name.find_last_of("\\/");
    if (separator != std::string::npos)
        name.erase(0, separator + 1);
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : ShellLowerCase(name.c_str() + dot + 1);
}

// Why the target may not be opened; null when it may.
const char* Refusal(const char* target)
{
    if (target == nullptr || target[0] == 0)
        return "nothing to open";
    if (IsWebAddress(target))
        return nullptr;
    const VString path(target);
    // A bare name would be looked up where programs are.
    if (!VFileManager::IsFullyQualifiedPath(path))
        return "neither a web address nor a full path";
    bool isFolder = false;
    if (!VFileManager::FileExistsAtPath(path, &isFolder))
        return "no such file or folder";
    if (isFolder)
        return nullptr;
    if (VShellOpen::IsRunnableExtension(EffectiveExtension(target).c_str()))
        return "a type that runs";
    return nullptr;
}

} // namespace

bool VShellOpen::IsRunnableExtension(const char* extension)
{
    if (extension == nullptr)
        return false;
    const std::string lower = ShellLowerCase(extension);
    for (const char* const* runnable = kRunnableExtensions; *runnable != nullptr; ++runnable)
        if (lower == *runnable)
            return true;
    return false;
}

bool VShellOpen::MayOpen(const char* target)
{
    const char* refusal = Refusal(target);
    if (refusal == nullptr)
        return true;
    VLog::Trace("Refused to open \"%s\": %s\n", target != nullptr ? target : "", refusal);
    return false;
}

} // namespace VFoundation
