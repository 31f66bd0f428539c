#include "StateDigest.h"

#include "DocumentDigest.h"

#include "core/Kriel.h"
#include "model/Defines.h"
#include "model/Engine.h"
#include "model/Step.h"
#include "model/StepPattern.h"
#include "model/Track.h"

#include "VCtrl/CUILock.h"
#include "VFoundation/VXMLFile.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace brontel::fuzz {

namespace {

// Harness code, no input's path: outside the coverage libFuzzer follows.
#define NOT_TRACED __attribute__((no_sanitize("coverage", "address", "undefined")))

// Two 64-bit lanes over whole words.
class FieldHash
{
public:
    NOT_TRACED void Add(uint64_t word)
    {
        m_a = ((m_a ^ word) * 0x9e3779b97f4a7c15ull);
        m_a ^= m_a >> 31;
        m_b = (m_b + word + 1) * 0xff51afd7ed558ccdull;
        m_b ^= m_b >> 29;
    }
    NOT_TRACED void Add(float value)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        Add(static_cast<uint64_t>(bits) | (uint64_t(0xf1) << 32));
    }
    NOT_TRACED void Add(const char* text)
    {
        uint64_t length = 0;
        for (const char* c = text; *c != '\0'; ++c, ++length)
            Add(static_cast<uint64_t>(static_cast<unsigned char>(*c)));
        Add(length | (uint64_t(0x57) << 56));
    }
    std::string Text() const
    {
        char text[40];
        std::snprintf(text, sizeof text, "%016" PRIx64 "%016" PRIx64, m_a, m_b);
        return text;
    }

private:
    uint64_t m_a = 0x243f6a8885a308d3ull;
    uint64_t m_b = 0x13198a2e03707344ull;
};

// What a track's writer reads: lock, mix, length, each step (a step that is
// off is written as nothing, so only its being off counts; an empty slot
// likewise), the nine amounts.
NOT_TRACED void HashTrack(FieldHash& hash, const Track& track)
{
    hash.Add(uint64_t(track.IsObjectLocked()));
    hash.Add(track.GetGain());
    hash.Add(track.GetPan());
    hash.Add(uint64_t(track.IsMuted()));
    hash.Add(uint64_t(track.IsSoloed()));
    hash.Add(uint64_t(uint32_t(track.GetNumberOfSteps())));
    const StepArray* steps = track.GetSteps();
    const int count = track.GetNumberOfAllocatedSteps();
    hash.Add(uint64_t(uint32_t(count)) | (uint64_t(steps != nullptr) << 32));
    for (int i = 0; i < count; ++i) {
        const Step* step = steps->ObjectAtIndex(i);
        if (step == nullptr || !step->IsStepOn()) {
            hash.Add(uint64_t(0));
            continue;
        }
        hash.Add(uint64_t(1));
        for (int item = 0; item < Step::kNumberOfGraphItems; ++item)
            hash.Add(step->GetGraphStatus(static_cast<Step::EStepGraphItems>(item)));
    }
    for (int item = 0; item < Step::kNumberOfGraphItems; ++item) {
        const auto graph = static_cast<Step::EStepGraphItems>(item);
        hash.Add(track.GetRandomisationAmount(graph));
        hash.Add(track.GetScaleAmount(graph));
        hash.Add(track.GetCompressionAmount(graph));
    }
}

// What a pattern's writer reads: lock, name, length, mono mode, its track
// (hashed even where the writer leaves an empty one out), sync and resolution.
NOT_TRACED void HashPattern(FieldHash& hash, const StepPattern& pattern)
{
    hash.Add(uint64_t(pattern.IsObjectLocked()));
    hash.Add(pattern.GetNameOfPattern().GetString());
    hash.Add(uint64_t(uint32_t(pattern.GetNumberOfSteps())));
    hash.Add(uint64_t(pattern.IsMonoModeActive()));
    HashTrack(hash, *pattern.GetTrack(0));
    hash.Add(uint64_t(uint32_t(pattern.GetSyncMode())));
    hash.Add(uint64_t(uint32_t(pattern.GetResolution())));
}

// An engine's pattern parts, which the kit form leaves out: the swing
// template and engine state through their writers, the tempo and swing depth,
// and the patterns' hash.
bool WritePatternParts(VXMLFile& file, Engine& engine, int index)
{
    char key[32];
    std::snprintf(key, sizeof key, "SwingTemplate%d", index);
    bool written = file.SerializeObject(key, engine.GetSwingTemplate());
    std::snprintf(key, sizeof key, "EngineState%d", index);
    written = file.SerializeObject(key, engine.GetEngineState()) && written;
    std::snprintf(key, sizeof key, "TempoNumerator%d", index);
    written = file.WriteAttribute(key, engine.GetTempoNumerator()) && written;
    std::snprintf(key, sizeof key, "TempoDenominator%d", index);
    written = file.WriteAttribute(key, engine.GetTempoDenominator()) && written;
    std::snprintf(key, sizeof key, "SwingTemplateDepth%d", index);
    written = file.WriteAttribute(key, engine.GetSwingTemplateDepth()) && written;
    FieldHash hash;
    for (unsigned p = 0; p < static_cast<unsigned>(Engine::kNumberOfPatterns); ++p)
        HashPattern(hash, *engine.GetPatternUI(p));
    std::snprintf(key, sizeof key, "Patterns%d", index);
    return file.WriteAttribute(key, hash.Text().c_str()) && written;
}

} // namespace

std::string StateDigest(Kriel& kriel)
{
    // As the chunk is taken: under the UI lock, with no chunk waiting and
    // every hand-over carried out.
    VCtrl::CUILockScope uiLock;
    if (kriel.HasPendingHostChunk())
        return std::string();
    Kriel::LiveModelReading reading(kriel);
    if (!reading.IsSettled())
        return std::string();
    const std::string kitForm = std::string("state.") + Defines::kFileExtensionKit;
    const std::string digest = DigestFileForm(kitForm.c_str(), [&](VXMLFile& file) {
        bool written = kriel.WriteEntireState(file);
        for (int e = 0; e < Defines::kNumberOfEngines; ++e)
            written = WritePatternParts(file, *kriel.GetEngine(e), e) && written;
        for (int g = 0; g < Defines::kNumberOfGraphEngines; ++g)
            written = WritePatternParts(file, *kriel.GetGraphEngine(g), Defines::kNumberOfEngines + g) && written;
        return written;
    });
    return digest.empty() ? digest : "state " + digest;
}

} // namespace brontel::fuzz
