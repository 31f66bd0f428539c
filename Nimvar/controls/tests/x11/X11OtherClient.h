#pragma once
// The X11 tests' own connection to the server, a second client beside the
// library's: opened patiently, since a server that resets when its last
// client leaves refuses connections for a moment.

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace x11test {

// Null, with the reason to skip the test, without DISPLAY or a server.
inline Display* OpenOtherClient(std::string* whyNot)
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || name[0] == '\0') {
        *whyNot = "no DISPLAY";
        return nullptr;
    }
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr))
            return display;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    *whyNot = std::string("cannot open ") + name;
    return nullptr;
}

} // namespace x11test
