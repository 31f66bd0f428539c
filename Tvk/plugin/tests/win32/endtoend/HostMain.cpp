// A small Windows VST 2.4 host, run as a child by the end-to-end tests:
//
//   BrontelEndToEndHost <module> <render.f32>
//
// loads the module, plays one session (a note of the first drum, the state
// read and handed back, a few blocks more) and unloads it, writing the
// note's master pair. It prints only its own failures, so that what the
// tests read from its output streams is the module's.

#include "EndToEndHost.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: BrontelEndToEndHost <module> <render.f32>\n");
        return 2;
    }
    endtoend::Host host;
    std::string error;
    if (!host.Load(argv[1], error)) {
        std::fprintf(stderr, "BrontelEndToEndHost: %s\n", error.c_str());
        return 1;
    }
    host.Start();
    const endtoend::Stereo note = endtoend::RenderNote(host, 0, 127);
    host.SetState(host.GetState());
    host.Render(endtoend::kBlock * 8);
    host.Unload();
    if (!endtoend::WriteFile(argv[2], endtoend::ToBytes(note))) {
        std::fprintf(stderr, "BrontelEndToEndHost: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
