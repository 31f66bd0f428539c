// Writes what Brontel.so renders and answers through the end-to-end host, for
// the Windows module to be compared with:
//
//   BrontelEndToEndReference <Brontel.so> <System folder> <output folder>
//
// answers.txt (what the open module answers a host),
// default.chunk (the state of a new instrument), demo.chunk (that state with
// the demo beat), demo-applied.chunk (the state read back after it was set),
// demo.f32 and note-<engine>-<velocity>.f32 (the master pair,
// interleaved), presets.txt (one factory preset a line, below the System
// folder) with preset-<n>.chunk (its state read back after it was set).
// Exits 1 when a render is not finite, silent or its velocities lie less
// than 12 dB apart.

#include "../EndToEndHost.h"

#include "KitHost.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

bool Fail(const std::string& what)
{
    std::fprintf(stderr, "BrontelEndToEndReference: %s\n", what.c_str());
    return false;
}

bool Write(const std::string& folder, const std::string& name, const std::string& bytes)
{
    return endtoend::WriteFile(folder + "/" + name, bytes) || Fail("cannot write " + folder + "/" + name);
}

bool WriteRenders(endtoend::Host& host, const std::string& out)
{
    std::string error;
    std::string demo = host.GetState();
    if (!Write(out, "default.chunk", demo))
        return false;
    for (unsigned e = 0; e < endtoend::kEngines; ++e)
        if (!KitHost::SetPattern(demo, e, KitHost::DemoPattern(e), error))
            return Fail(error);
    if (!Write(out, "demo.chunk", demo))
        return false;
    const endtoend::Stereo render = endtoend::RenderDemo(host, demo);
    if (!(error = endtoend::CheckRender(render)).empty())
        return Fail("the demo: " + error);
    if (!Write(out, "demo.f32", endtoend::ToBytes(render)) || !Write(out, "demo-applied.chunk", host.GetState()))
        return false;
    for (unsigned e = 0; e < endtoend::kEngines; ++e) {
        double peaks[2] = {};
        for (int v = 0; v < 2; ++v) {
            const endtoend::Stereo note = endtoend::RenderNote(host, e, endtoend::kVelocities[v]);
            if (!(error = endtoend::CheckRender(note)).empty())
                return Fail(endtoend::NoteFileName(e, endtoend::kVelocities[v]) + ": " + error);
            peaks[v] = endtoend::PeakDb(note);
            if (!Write(out, endtoend::NoteFileName(e, endtoend::kVelocities[v]), endtoend::ToBytes(note)))
                return false;
        }
        std::printf("engine %u: velocity 30 peaks %.2f dBFS, 127 %.2f dBFS\n", e, peaks[0], peaks[1]);
        if (peaks[1] - peaks[0] < 12.0)
            return Fail("engine " + std::to_string(e) + "'s velocities lie only " +
                        std::to_string(peaks[1] - peaks[0]) + " dB apart");
    }
    return true;
}

bool WritePresets(endtoend::Host& host, const std::string& system, const std::string& out)
{
    namespace fs = std::filesystem;
    std::vector<std::string> presets;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(system))
        if (entry.is_regular_file() && entry.path().extension() == ".brontel")
            presets.push_back(fs::relative(entry.path(), system).generic_string());
    std::sort(presets.begin(), presets.end());
    if (presets.empty())
        return Fail("no factory presets below " + system);
    std::string list;
    for (size_t n = 0; n < presets.size(); ++n) {
        std::string bytes;
        if (!endtoend::ReadFile(system + "/" + presets[n], bytes))
            return Fail("cannot read " + presets[n]);
        host.Render(endtoend::kBlock);
        host.SetState(bytes);
        const std::string state = host.GetState();
        if (state.empty())
            return Fail(presets[n] + " gives no state");
        if (!Write(out, "preset-" + std::to_string(n) + ".chunk", state))
            return false;
        list += presets[n] + "\n";
    }
    return Write(out, "presets.txt", list);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: BrontelEndToEndReference <Brontel.so> <System folder> <output folder>\n");
        return 2;
    }
    std::error_code ignored;
    std::filesystem::create_directories(argv[3], ignored);
    endtoend::Host host;
    std::string error;
    if (!host.Load(argv[1], error))
        return Fail(error), 1;
    // The Windows program makes the same calls in the same order.
    host.Start();
    if (!host.SetRandomSeed(endtoend::kSeed))
        return Fail("the instrument takes no seed"), 1;
    if (!Write(argv[3], "answers.txt", endtoend::Describe(host)))
        return 1;
    const bool written = WriteRenders(host, argv[3]) && WritePresets(host, argv[2], argv[3]);
    host.Unload();
    return written ? 0 : 1;
}
