#include "VFoundation/VURL.h"

#include "VFoundation/VProcessLauncher.h"

#include <cstring>

namespace VFoundation {

bool VURL::OpenURLWithDefaultBrowser()
{
    // A local file goes to the opener as a plain path: "file:///" + an
    // absolute path doubles the slash, and paths need no escaping this way.
    const char* text = m_text.Buffer() != nullptr ? m_text.Buffer() : "";
    static const char kFileScheme[] = "file://";
    if (std::strncmp(text, kFileScheme, sizeof(kFileScheme) - 1) == 0) {
        const char* path = text + sizeof(kFileScheme) - 1;
        while (path[0] == '/' && path[1] == '/')
            ++path;
        VProcessLauncher::OpenWithDefaultApplication(path);
    } else {
        VProcessLauncher::OpenWithDefaultApplication(text);
    }
    return true;
}

} // namespace VFoundation
