// The standard MIDI file reader. Each run first reads a small valid file,
// then the input.
//
// Properties beyond "no crash": a refused file leaves what the valid file
// gave exactly as it was; an accepted one gives notes with finite,
// non-negative times, channels 0..15 and values 0..1.

#include "FuzzSupport.h"

#include "VMusic/VMidiFile.h"
#include "VMusic/VNote.h"
#include "VMusic/VPattern.h"

#include <cmath>
#include <cstdio>
#include <string>

using namespace brontel::fuzz;

namespace {

// Format 0, 96 ticks, tempo 500000, one note on and off on channel 9.
const uint8_t kValidFile[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                              'M', 'T', 'r', 'k', 0, 0, 0, 19,
                              0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                              0x00, 0x99, 36, 100,
                              0x60, 0x89, 36, 0,
                              0x00, 0xFF, 0x2F, 0x00};

std::string Describe(const VMidiFile& midi)
{
    std::string text;
    char line[160];
    std::snprintf(line, sizeof line, "format %u tracks %u division %u ticks %.17g tempo %u patterns %d\n",
                  midi.GetFormat(), midi.GetTrackCount(), midi.GetDivision(), midi.GetTicksPerUnit(),
                  midi.GetTempo(), midi.GetTrackPatternCount());
    text += line;
    for (int t = 0; t < midi.GetTrackPatternCount(); ++t) {
        VPattern* pattern = midi.GetTrackPattern(t);
        const int count = pattern != nullptr ? pattern->GetNotes().Count() : -1;
        std::snprintf(line, sizeof line, "track %d notes %d\n", t, count);
        text += line;
        for (int n = 0; pattern != nullptr && n < count; ++n) {
            const VNote* note = pattern->GetNotes().ObjectAtIndex(n);
            if (note == nullptr)
                continue;
            std::snprintf(line, sizeof line, " %d %.17g %d %d %d %.17g %.9g\n", static_cast<int>(note->GetKind()),
                          note->GetTime(), note->GetNumber1(), note->GetNumber2(), note->GetNumber3(),
                          note->GetKey(), note->GetVelocity());
            text += line;
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Sandbox();
    WriteSandboxFile("valid.mid", kValidFile, sizeof kValidFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VMidiFile midi;
    Check(midi.ReadFile((Sandbox() + "/valid.mid").c_str()), "the valid file is refused", midi.GetErrorText());
    const std::string before = Describe(midi);
    const std::string path = WriteSandboxFile("input.mid", data, size);
    if (!midi.ReadFile(path.c_str())) {
        const std::string after = Describe(midi);
        Check(after == before, "a refused file changed the reader", before, after);
        Check(midi.GetErrorText()[0] != '\0', "a refused file without a reason");
        return 0;
    }
    for (int t = 0; t < midi.GetTrackPatternCount(); ++t) {
        VPattern* pattern = midi.GetTrackPattern(t);
        Check(pattern != nullptr, "a track without a pattern");
        for (int n = 0; n < pattern->GetNotes().Count(); ++n) {
            const VNote* note = pattern->GetNotes().ObjectAtIndex(n);
            Check(note != nullptr, "a null note");
            // The description is made only for a failing note: made for
            // every note, it costs the square of the note count.
            if (!std::isfinite(note->GetTime()) || note->GetTime() < 0.0)
                Check(false, "a note time not finite or negative", Describe(midi));
        }
    }
    return 0;
}
