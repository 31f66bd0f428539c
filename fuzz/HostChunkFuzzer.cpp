// The state blob a host hands back: one instrument per process, each input
// given to effSetChunk, followed by one processReplacing block and an
// effGetChunk, through the VST interface alone.
//
// Properties beyond "no crash":
//  - the block after any chunk renders finite output;
//  - effSetChunk answers 0 whether it took the state or not, so a chunk
//    counts as taken when the model or the chunk given changed: a chunk that
//    is no state document never changes either;
//  - a taken chunk leaves parts that save and read back to the same text,
//    and gives a chunk that, handed back, gives itself again.
// FUZZ_SAVE_CHUNK=<path> writes the chunk of the fresh instrument there (the
// seed of this target's corpus) before the first input runs.

#include "FuzzSupport.h"
#include "InstrumentSupport.h"

#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VObject.h"
#include "VFoundation/VXMLFile.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace brontel::fuzz;

namespace {

// The bank chunk the instrument gives now (a copy: the memory stays the plug-in's).
std::string GetChunk()
{
    void* data = nullptr;
    const VstIntPtr size = Host().Dispatch(effGetChunk, 0, 0, &data);
    Check(size >= 0, "a negative chunk size");
    Check(size == 0 || data != nullptr, "a chunk size without data");
    return size > 0 ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
}

VstIntPtr SetChunk(const std::string& chunk)
{
    // The host's copy, as hosts keep it: the plug-in must not hold on to it.
    std::string copy(chunk);
    return Host().Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(copy.size()), copy.empty() ? nullptr : &copy[0]);
}

void RenderOneBlock()
{
    const unsigned violations = VObject::ForbiddenThreadViolationCount();
    Host().Render(128);
    Check(VObject::ForbiddenThreadViolationCount() == violations,
          "the block after a chunk made an object on the audio thread");
    // The host's calls come on this thread too: it is the audio thread only
    // while the block runs.
    VObject::SetForbiddenObjectCreationThreadID(nullptr);
    VCriticalSection::SetForbiddenObjectCreationThreadID(nullptr);
    for (int c = 0; c < brontel::test::TestHost::kNumberOfOutputs; ++c)
        for (float sample : Host().Output(c))
            Check(std::isfinite(sample), "the block after a chunk renders a NaN or an infinity");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Host();
    if (const char* path = std::getenv("FUZZ_SAVE_CHUNK")) {
        std::ofstream out(path, std::ios::binary);
        out << GetChunk();
        Check(out.good(), "the fresh instrument's chunk cannot be written");
    }
    return 0;
}

// Whether the bytes are a document with the state's root, as effSetChunk parses them.
static bool IsStateDocument(const uint8_t* data, size_t size)
{
    if (size == 0)
        return false;
    VXMLFile file;
    const bool parsed = file.LoadFile(nullptr, data, size, "root");
    if (parsed)
        file.CloseFile();
    return parsed;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Kriel& kriel = Instrument();
    const std::string modelBefore = Snapshot(kriel);
    const std::string chunkBefore = GetChunk();

    SetChunk(std::string(reinterpret_cast<const char*>(data), size));
    RenderOneBlock();
    const std::string chunk = GetChunk();
    const std::string modelAfter = Snapshot(kriel);
    if (modelAfter == modelBefore && chunk == chunkBefore)
        return 0;
    if (!IsStateDocument(data, size)) {
        Check(modelAfter == modelBefore, "a chunk that is no state document changed the model", modelBefore,
              modelAfter);
        Check(chunk == chunkBefore, "a chunk that is no state document changed the chunk given");
    }
    CheckInstrumentParts(kriel);
    SetChunk(chunk);
    RenderOneBlock();
    Check(GetChunk() == chunk, "the instrument's own chunk reads back differently");
    return 0;
}
