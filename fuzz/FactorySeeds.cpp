// Writes the fuzz seeds that only the instrument itself can make from the
// factory content (tools/fuzz-seeds --factory runs it, once per document):
//   factory_seeds chunk PRESET OUT      a fresh instrument given the preset as
//                                       a host restores a state (effSetChunk,
//                                       one block), its chunk (effGetChunk)
//   factory_seeds patterns PRESET DIR   each pattern of the preset's engines and
//                                       graph engines that differs from a new
//                                       one, as the instrument writes a pattern
//   factory_seeds bindings OUT          a fresh instrument's bindings document,
//                                       through its own bindings writer
// Each run is a process of its own, so each instrument is a fresh one.

#include "FuzzSupport.h"
#include "InstrumentSupport.h"

#include "model/Engine.h"
#include "model/GraphEngine.h"
#include "model/StepPattern.h"

#include "VFoundation/VString.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

using namespace brontel::fuzz;

namespace {

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    Check(in.good(), "cannot read the factory document", path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteWholeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    Check(out.good(), "cannot write the seed", path);
}

std::string GetChunk()
{
    void* data = nullptr;
    const VstIntPtr size = Host().Dispatch(effGetChunk, 0, 0, &data);
    Check(size > 0 && data != nullptr, "the instrument gives no chunk");
    return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

int Chunk(const std::string& preset, const std::string& out)
{
    std::string copy = ReadWholeFile(preset);
    Host().Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(copy.size()), &copy[0]);
    Host().Render(128);
    const std::string chunk = GetChunk();
    Check(chunk.find("StateVersion") != std::string::npos, "the preset's chunk is no state", preset);
    WriteWholeFile(out, chunk);
    return 0;
}

int Patterns(const std::string& preset, const std::string& folder)
{
    Kriel& kriel = Instrument();
    Check(kriel.LoadEntireStateFromFile(VString(preset.c_str()), false), "the preset does not load", preset);
    StepPattern fresh;
    std::set<std::string> written{SaveDocument(fresh, "StepPattern")};
    std::string stem = preset.substr(preset.find_last_of('/') + 1);
    stem = stem.substr(0, stem.find_last_of('.'));
    for (char& c : stem)
        c = (c == ' ') ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const int engines = Kriel::kNumberOfEngines + Kriel::kNumberOfGraphEngines;
    for (int e = 0; e < engines; ++e) {
        Engine* engine = e < Kriel::kNumberOfEngines ? kriel.GetEngine(e)
                                                     : kriel.GetGraphEngine(e - Kriel::kNumberOfEngines);
        for (unsigned p = 0; p < Engine::kNumberOfPatterns; ++p) {
            const std::string text = SaveDocument(*engine->GetPattern(p), "StepPattern");
            if (!written.insert(text).second)
                continue;
            char name[64];
            std::snprintf(name, sizeof name, "-%s%d-%02u.xml", e < Kriel::kNumberOfEngines ? "engine" : "graph",
                          e < Kriel::kNumberOfEngines ? e : e - Kriel::kNumberOfEngines, p);
            WriteWholeFile(folder + "/factory-" + stem + name, text);
        }
    }
    return 0;
}

int Bindings(const std::string& out)
{
    Check(Instrument().SerializeBindingMap(VString(out.c_str()), true), "the bindings do not save", out);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "chunk" && argc == 4)
        return Chunk(argv[2], argv[3]);
    if (what == "patterns" && argc == 4)
        return Patterns(argv[2], argv[3]);
    if (what == "bindings" && argc == 3)
        return Bindings(argv[2]);
    std::fprintf(stderr, "usage: factory_seeds chunk PRESET OUT | patterns PRESET FOLDER | bindings OUT\n");
    return 2;
}
