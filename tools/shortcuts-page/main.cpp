// shortcuts-page <file>: writes the keyboard shortcuts page of the
// instrument's menus to the file (its folder made when missing).

#include "ShortcutsPage.h"

#include "VFoundation/VReplacingFile.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: shortcuts-page <file>\n");
        return 2;
    }
    const std::filesystem::path path(argv[1]);
    std::error_code error;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), error);
    const std::string page = shortcutspage::PageText(shortcutspage::InstrumentMenus());
    if (!VFoundation::WriteReplacingFile(path.string(), page.data(), page.size())) {
        std::fprintf(stderr, "shortcuts-page: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
