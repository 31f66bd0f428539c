// One document kind the instrument opens, read from the fuzz input through
// the reader the instrument uses for it. Built once per kind (DOCUMENT_KIND).
//
// Properties beyond "no crash":
//  - a refused document leaves what it was read into exactly as before
//    (compared through a serialisation);
//  - an accepted document saves, and what it saves reads back to the same
//    serialisation.

#include "FuzzSupport.h"

#include "core/EntryPoints.h"
#include "core/Kriel.h"
#include "core/MasterChannel.h"

#include "editor/BindingMap.h"
#include "effects/Effect.h"
#include "effects/EffectChain.h"
#include "model/Engine.h"
#include "model/StepPattern.h"
#include "model/SwingTemplate.h"

#include "InstrumentSupport.h"

#include "VDSP/SongInfo.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"

#include <memory>
#include <string>

#define KIND_DRUM 1
#define KIND_EFFECT 2
#define KIND_CHAIN 3
#define KIND_SWING 4
#define KIND_PATTERN 5
#define KIND_BINDINGS 6
#define KIND_STATE 7
#define KIND_KIT 8

using namespace brontel::fuzz;

namespace {

// Loads the document into the object; refused: unchanged; accepted: what it
// saves reads back (into the same object) to the same text.
template <class T>
void CheckDocument(const std::string& input, T& object)
{
    const char* name = object.ClassName();
    const std::string before = SaveDocument(object, name);
    if (!LoadDocument(input, object, name)) {
        const std::string after = SaveDocument(object, name);
        Check(after == before, "a refused document changed the object", before, after);
        return;
    }
    const std::string saved = SaveDocument(object, name);
    Check(LoadDocument(saved, object, name), "a saved document is refused", saved);
    const std::string again = SaveDocument(object, name);
    Check(again == saved, "a saved document reads back differently", saved, again);
}

VDSP::SongInfo* Song()
{
    static VDSP::SongInfo info;
    static VDSP::SongInfoSetter setter;
    static bool made = false;
    if (!made) {
        setter.SetSongInfo(&info);
        setter.Initialize(0, 1, 4096, 192000.0f);
        setter.SetOversample(1);
        setter.SetSampleRate(44100.0f);
        setter.SetBlockLength(128);
        setter.SetBpm(120.0f);
        setter.SetTimeSig(4, 4);
        setter.SetTune(440.0f);
        made = true;
    }
    return &info;
}


} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartLibrary();
    Song();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
#if DOCUMENT_KIND == KIND_DRUM
    // A drum document read into an engine, as the drum loader reads it.
    Engine engine;
    engine.Initialize(0, nullptr);
    CheckDocument(input, engine);
#elif DOCUMENT_KIND == KIND_EFFECT
    // An effect preset read into a slot, as a slot loads one.
    VObjectRef<Effect> effect(Effect::New(), true);
    effect->UpdateSongInfo(Song());
    CheckDocument(input, *effect);
#elif DOCUMENT_KIND == KIND_CHAIN
    VObjectRef<EffectChain> chain(new EffectChain(), true);
    chain->UpdateSongInfo(Song());
    CheckDocument(input, *chain);
#elif DOCUMENT_KIND == KIND_SWING
    SwingTemplate swing;
    CheckDocument(input, swing);
#elif DOCUMENT_KIND == KIND_PATTERN
    StepPattern pattern;
    CheckDocument(input, pattern);
#elif DOCUMENT_KIND == KIND_BINDINGS
    BindingMap* map = Instrument().GetBindingMap();
    Check(map != nullptr, "the instrument has no binding map");
    CheckDocument(input, *map);
#elif DOCUMENT_KIND == KIND_STATE
    // A whole-state preset, through the instrument's state loading.
    Kriel& kriel = Instrument();
    const std::string before = Snapshot(kriel);
    VXMLFile file;
    bool loaded = false;
    if (file.LoadFile("", input.data(), input.size(), "root")) {
        loaded = kriel.LoadEntireState(file, true);
        file.CloseFile();
    }
    if (!loaded) {
        const std::string after = Snapshot(kriel);
        Check(after == before, "a refused state changed the instrument", before, after);
        return 0;
    }
    CheckInstrumentParts(kriel);
#elif DOCUMENT_KIND == KIND_KIT
    // A kit, through the instrument's kit reader from a file, into new engines
    // and a new master channel as the editor's kit load reads one (they are
    // handed over only when the kit is taken): the live instrument never
    // changes; what a taken kit filled saves and reads back the same.
    Kriel& kriel = Instrument();
    const std::string before = Snapshot(kriel);
    const std::string path = WriteSandboxFile("input.brontelkit", data, size);
    std::unique_ptr<Engine> made[Kriel::kNumberOfEngines];
    Engine* engines[Kriel::kNumberOfEngines];
    for (int e = 0; e < Kriel::kNumberOfEngines; ++e) {
        made[e] = std::make_unique<Engine>();
        made[e]->Initialize(static_cast<unsigned>(e), &kriel);
        engines[e] = made[e].get();
    }
    VObjectRef<MasterChannel> master(new MasterChannel(), true);
    master->GetEffectChain().SetAllocationDelegate(&kriel);
    const bool taken = kriel.SerializeKit(VString(path.c_str()), false, master.Get(), engines);
    const std::string after = Snapshot(kriel);
    Check(after == before, "a kit load changed the live instrument", before, after);
    if (taken) {
        CheckPartRoundTrip(*master, "MasterChannel");
        for (Engine* engine : engines)
            CheckPartRoundTrip(*engine, "Engine");
    }
#else
#error "DOCUMENT_KIND names no document kind"
#endif
    return 0;
}
