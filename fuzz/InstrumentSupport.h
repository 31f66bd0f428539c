#pragma once
// The instrument the instrument-level fuzz targets share: one per process,
// made through the plug-in's own entry in the in-process test host, and the
// record of its model that their properties compare against.

#include "core/Kriel.h"

#include "DocumentDigest.h"
#include "FuzzSupport.h"
#include "TestHost.h"

#include <memory>
#include <string>
#include <vector>

namespace brontel::fuzz {

// Made and started (44.1 kHz, 128-frame blocks) on first use. A load that
// waits for the audio thread to lock the synth gets a block in each of its
// pauses, as from a host whose audio thread runs beside it.
brontel::test::TestHost& Host();
Kriel& Instrument();
// One pass of the editor side, as the host's idle or the library's timer
// thread runs it: what the audio side handed back is freed, messages are
// delivered and the pools refilled. At the end of each input, so that what
// an input made and let go of is freed within the same input.
void RunEditorPass();
struct EditorPassAtEnd
{
    EditorPassAtEnd() = default;
    EditorPassAtEnd(const EditorPassAtEnd&) = delete;
    EditorPassAtEnd& operator=(const EditorPassAtEnd&) = delete;
    ~EditorPassAtEnd() { RunEditorPass(); }
};

// The model's parts (the master channel, every engine and graph engine, the
// bindings) as last checked; made on first use.
class ModelRecord
{
public:
    explicit ModelRecord(Kriel& kriel);

    // Whether any part's document differs from the one checked.
    bool Changed();
    // Fails, with the texts of the parts that changed, when one did.
    void CheckUnchanged(const char* what);
    // Each part that changed (but the bindings) saves and reads back to the
    // same text; the parts as they are now are the ones checked.
    void CheckChangedParts();
    // The parts as they are now are the ones checked.
    void Retake();
    // Each part (but the bindings) saves and reads back to the same text.
    void CheckPartsReadBack();

private:
    std::vector<std::unique_ptr<CheckedDocument>> m_parts;
    // The binding map's, last: read back on its own target.
    size_t m_liReadBack = 0;
};
ModelRecord& Model();

} // namespace brontel::fuzz
