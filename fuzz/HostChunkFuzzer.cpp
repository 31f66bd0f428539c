// The state blob a host hands back: one instrument per process, each input
// given to effSetChunk, followed by one processReplacing block and an
// effGetChunk, through the VST interface alone. The instrument lives on from
// input to input, as in a host; each input is compared with the state the
// one before left (every part of the model, by digest: the state's digest,
// checked now and then against the chunk's own).
//
// Properties beyond "no crash":
//  - the block after any chunk renders finite output and makes no object;
//  - effSetChunk answers 0 whether it took the state or not, so a chunk
//    counts as taken when the chunk given changed: a chunk that is no state
//    document never changes it;
//  - a taken chunk gives a chunk that, handed back, gives itself again and
//    leaves every part as it was (so each part's text reads back to itself;
//    when it does not, the parts are read back one by one to name the part).
// FUZZ_SAVE_CHUNK=<path> writes the chunk of the fresh instrument there (the
// seed of this target's corpus) before the first input runs.

#include "FuzzSupport.h"
#include "InstrumentSupport.h"
#include "StateDigest.h"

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

// The fingerprint of the chunk the instrument would give now.
std::string GetChunkDigest()
{
    return Fingerprint(&GetChunk);
}

// The fingerprint of the whole state: its digest taken from the model, or the
// chunk's when that cannot be taken.
std::string GetStateDigest()
{
    std::string digest = StateDigest(Instrument());
    if (!digest.empty())
        return digest;
    // Taking the chunk loads one still waiting; the model's digest may then serve.
    const std::string chunkDigest = GetChunkDigest();
    digest = StateDigest(Instrument());
    return digest.empty() ? chunkDigest : digest;
}

// Every so many inputs the chunk's own digest as well: a change the chunk
// shows that the state's digest missed would be a field it leaves out.
class DigestCrossCheck
{
public:
    void Take(const std::string& state)
    {
        m_state = state;
        m_chunk = GetChunkDigest();
    }
    void AfterInput(const std::string& state)
    {
        if (++m_liInputs % kEvery != 0)
            return;
        const std::string chunk = GetChunkDigest();
        Check(chunk == m_chunk || state != m_state, "the state's digest missed a change the chunk shows", m_chunk,
              chunk);
        m_state = state;
        m_chunk = chunk;
    }

private:
    static constexpr unsigned kEvery = 64;
    std::string m_state;
    std::string m_chunk;
    unsigned m_liInputs = 0;
};

DigestCrossCheck& CrossCheck()
{
    static DigestCrossCheck* check = new DigestCrossCheck();
    return *check;
}

VstIntPtr SetChunk(const char* bytes, size_t size)
{
    // The host's copy, as hosts keep it: the plug-in must not hold on to it.
    std::string copy(bytes, size);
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

// The chunk the instrument gave after the last input, and its digest.
struct KnownChunk
{
    KnownChunk()
    {
        // Room for any chunk to come: replacing the text then allocates nothing.
        text.reserve(kTextRoom);
        text.assign(GetChunk());
    }
    static constexpr size_t kTextRoom = size_t(4) << 20;
    std::string text;
    std::string digest = GetStateDigest();
};

KnownChunk& Known()
{
    static KnownChunk* known = new KnownChunk();
    return *known;
}

// The digests of the states whose chunks were handed back and gave
// themselves again.
SeenFingerprints& HandedBack()
{
    static SeenFingerprints* seen = new SeenFingerprints();
    return *seen;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Host();
    Model();
    if (const char* path = std::getenv("FUZZ_SAVE_CHUNK")) {
        std::ofstream out(path, std::ios::binary);
        out << GetChunk();
        Check(out.good(), "the fresh instrument's chunk cannot be written");
    }
    // The instrument takes its own chunk once before the first input, so
    // that what a first load makes (the binding map's second set, say) is
    // not counted against the first input's time.
    KnownChunk& known = Known();
    const std::string chunkDigest = GetChunkDigest();
    SetChunk(known.text.data(), known.text.size());
    RenderOneBlock();
    Check(GetChunkDigest() == chunkDigest, "the instrument's own chunk changed the state");
    // Values as the chunk's text gives them back.
    known.digest = GetStateDigest();
    CrossCheck().Take(known.digest);
    // The fresh state, which every input that brings it back would hand back again.
    HandedBack().Insert("chunk", known.digest);
    RunEditorPass();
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
    KnownChunk& known = Known();
    EditorPassAtEnd pass;

    SetChunk(reinterpret_cast<const char*>(data), size);
    RenderOneBlock();
    // The chunk holds every part's own document (the master channel, each
    // engine and graph engine, the bindings): the same chunk, the same model.
    // The state's digest covers what the chunk holds, taken once per input.
    const std::string digest = GetStateDigest();
    CrossCheck().AfterInput(digest);
    if (digest == known.digest)
        return 0;
    if (!IsStateDocument(data, size)) {
        const std::string chunk = GetChunk();
        Check(chunk == known.text, "a chunk that is no state document changed the state", known.text, chunk);
        known.digest.assign(digest);
        return 0;
    }
    known.digest.assign(digest);
    // Handed back, the chunk reads every part back from its own text; a
    // chunk handed back once gives itself again each time.
    SeenFingerprints& handedBack = HandedBack();
    if (handedBack.Contains("chunk", digest)) {
        // Into the text's own room, which stays for the chunks to come.
        known.text.assign("(a chunk handed back before, ").append(digest).append(")");
        return 0;
    }
    const std::string chunk = GetChunk();
    SetChunk(chunk.data(), chunk.size());
    RenderOneBlock();
    const std::string after = GetStateDigest();
    if (after != digest) {
        // Values the chunk's text rounded, or a part that reads back
        // differently: the part is named when one does.
        const std::string again = GetChunk();
        if (again != chunk)
            Model().CheckPartsReadBack();
        Check(again == chunk, "the instrument's own chunk reads back differently", chunk, again);
        known.digest.assign(after);
    }
    known.text.assign(chunk);
    handedBack.Insert("chunk", digest);
    return 0;
}
