// The state blob a host hands back: one instrument per process, each input
// given to effSetChunk, followed by one processReplacing block and an
// effGetChunk, through the VST interface alone.
//
// Properties beyond "no crash":
//  - the block after any chunk renders finite output;
//  - a refused chunk (effSetChunk answers 0) leaves the model and the chunk
//    the instrument gives as they were;
//  - an accepted chunk gives a chunk that, handed back, is accepted and
//    gives itself again.

#include "FuzzSupport.h"
#include "InstrumentSupport.h"

#include <cmath>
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
    Host().Render(128);
    for (int c = 0; c < brontel::test::TestHost::kNumberOfOutputs; ++c)
        for (float sample : Host().Output(c))
            Check(std::isfinite(sample), "the block after a chunk renders a NaN or an infinity");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Host();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Kriel& kriel = Instrument();
    const std::string modelBefore = Snapshot(kriel);
    const std::string chunkBefore = GetChunk();

    const VstIntPtr accepted = SetChunk(std::string(reinterpret_cast<const char*>(data), size));
    RenderOneBlock();
    const std::string chunk = GetChunk();
    if (accepted == 0) {
        const std::string modelAfter = Snapshot(kriel);
        Check(modelAfter == modelBefore, "a refused chunk changed the model", modelBefore, modelAfter);
        Check(chunk == chunkBefore, "a refused chunk changed the chunk given");
        return 0;
    }
    CheckInstrumentParts(kriel);
    Check(SetChunk(chunk) != 0, "the instrument refuses its own chunk");
    RenderOneBlock();
    Check(GetChunk() == chunk, "the instrument's own chunk reads back differently");
    return 0;
}
