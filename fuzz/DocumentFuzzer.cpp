// One document kind the instrument opens, read from the fuzz input through
// the reader the instrument uses for it. Built once per kind (DOCUMENT_KIND).
// What a document is read into lives from input to input, as in the
// instrument (a drum slot, an effect slot, the binding map, the instrument
// itself); each input is compared with the state the one before left.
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
#include "pattern_editor/InsertablePatterns.h"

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
#define KIND_TEMPLATE 9

using namespace brontel::fuzz;

namespace {

// Loads the document into the object, whose document as it was the record
// holds; refused: unchanged; accepted: what it saves reads back (into the
// same object) to the same text.
void CheckDocument(const std::string& input, VObject& object, CheckedDocument& record)
{
    if (!LoadDocument(input, object, object.ClassName())) {
        record.CheckUnchanged("a refused document changed the object");
        return;
    }
    record.CheckRoundTrip("a saved document is refused", "a saved document reads back differently");
}

// An object made for this input alone.
[[maybe_unused]] void CheckDocument(const std::string& input, VObject& object)
{
    CheckedDocument record(object, object.ClassName());
    CheckDocument(input, object, record);
}

// The object every input is read into, and its record.
template <class T>
struct Live
{
    T& object;
    CheckedDocument record{object, object.ClassName()};
};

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

#if DOCUMENT_KIND == KIND_DRUM
// A drum slot.
Live<Engine>& Target()
{
    static Live<Engine>* live = [] {
        auto* engine = new Engine();
        engine->Initialize(0, nullptr);
        return new Live<Engine>{*engine};
    }();
    return *live;
}
#elif DOCUMENT_KIND == KIND_EFFECT
// An effect slot.
Live<Effect>& Target()
{
    static Live<Effect>* live = [] {
        Effect* effect = Effect::New();
        effect->UpdateSongInfo(Song());
        return new Live<Effect>{*effect};
    }();
    return *live;
}
#elif DOCUMENT_KIND == KIND_PATTERN
Live<StepPattern>& Target()
{
    static Live<StepPattern>* live = new Live<StepPattern>{*new StepPattern()};
    return *live;
}
#elif DOCUMENT_KIND == KIND_BINDINGS
Live<BindingMap>& Target()
{
    static Live<BindingMap>* live = [] {
        BindingMap* map = Instrument().GetBindingMap();
        Check(map != nullptr, "the instrument has no binding map");
        return new Live<BindingMap>{*map};
    }();
    return *live;
}
#elif DOCUMENT_KIND == KIND_KIT
// New engines and a new master channel, as the editor's kit load makes them
// for each kit (they are handed over only when the kit is taken). Making
// eight engines costs more than reading most kits, so one that a kit left
// as it was made (the same document) serves the next kit; any other is
// made again.
struct KitTargets
{
    KitTargets()
    {
        for (int e = 0; e < Kriel::kNumberOfEngines; ++e) {
            MakeEngine(e);
            freshEngines[e] = Fingerprint(*engines[e], "Engine");
        }
        MakeMaster();
        freshMaster = Fingerprint(*master, "MasterChannel");
    }
    void MakeEngine(int e)
    {
        engines[e] = std::make_unique<Engine>();
        engines[e]->Initialize(static_cast<unsigned>(e), &Instrument());
    }
    void MakeMaster()
    {
        master = VObjectRef<MasterChannel>(new MasterChannel(), true);
        master->GetEffectChain().SetAllocationDelegate(&Instrument());
    }
    // Each part's fingerprint as the input left it, when known (the round
    // trip of a taken kit gives them), is not taken again.
    void Renew(const std::string* engineNow = nullptr, const std::string* masterNow = nullptr)
    {
        for (int e = 0; e < Kriel::kNumberOfEngines; ++e)
            if ((engineNow != nullptr ? engineNow[e] : Fingerprint(*engines[e], "Engine")) != freshEngines[e])
                MakeEngine(e);
        if ((masterNow != nullptr ? *masterNow : Fingerprint(*master, "MasterChannel")) != freshMaster)
            MakeMaster();
    }

    std::unique_ptr<Engine> engines[Kriel::kNumberOfEngines];
    VObjectRef<MasterChannel> master;
    std::string freshEngines[Kriel::kNumberOfEngines];
    std::string freshMaster;
};

// Whether the kit reader's parse of the file succeeds (the same call).
bool KitParses(const std::string& path)
{
    VXMLFile file;
    const bool parsed = file.OpenFileForRead(path.c_str(), "root");
    if (parsed)
        file.CloseFile();
    return parsed;
}

KitTargets& Kit()
{
    static KitTargets* kit = new KitTargets();
    return *kit;
}
#endif

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartLibrary();
    Song();
#if DOCUMENT_KIND == KIND_DRUM || DOCUMENT_KIND == KIND_EFFECT || DOCUMENT_KIND == KIND_PATTERN || \
    DOCUMENT_KIND == KIND_BINDINGS
    // The object reads its own document once before the first input, so
    // that what a first load makes is not counted against the first input.
    auto& target = Target();
    Check(LoadDocument(SaveDocument(target.object, target.object.ClassName()), target.object,
                       target.object.ClassName()),
          "the object refuses its own document");
    target.record.Retake();
#elif DOCUMENT_KIND == KIND_STATE
    Model();
#elif DOCUMENT_KIND == KIND_KIT
    Model();
    Kit();
#endif
    RunEditorPass();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EditorPassAtEnd pass;
    const std::string input(reinterpret_cast<const char*>(data), size);
#if DOCUMENT_KIND == KIND_DRUM || DOCUMENT_KIND == KIND_EFFECT || DOCUMENT_KIND == KIND_PATTERN || \
    DOCUMENT_KIND == KIND_BINDINGS
    // A drum read into an engine as the drum loader reads it, an effect
    // preset into a slot, a pattern, the instrument's bindings.
    auto& target = Target();
    CheckDocument(input, target.object, target.record);
#elif DOCUMENT_KIND == KIND_CHAIN
    VObjectRef<EffectChain> chain(new EffectChain(), true);
    chain->UpdateSongInfo(Song());
    CheckDocument(input, *chain);
#elif DOCUMENT_KIND == KIND_SWING
    SwingTemplate swing;
    CheckDocument(input, swing);
#elif DOCUMENT_KIND == KIND_TEMPLATE
    InsertablePattern rhythm;
    CheckDocument(input, rhythm);
#elif DOCUMENT_KIND == KIND_STATE
    // A whole-state preset, through the instrument's state loading.
    Kriel& kriel = Instrument();
    VXMLFile file;
    // No document: the instrument is not called at all.
    if (!file.LoadFile("", input.data(), input.size(), "root"))
        return 0;
    const bool loaded = kriel.LoadEntireState(file, true);
    file.CloseFile();
    if (!loaded) {
        Model().CheckUnchanged("a refused state changed the instrument");
        return 0;
    }
    Model().CheckChangedParts();
#elif DOCUMENT_KIND == KIND_KIT
    // A kit, through the instrument's kit reader from a file, into engines and
    // a master channel as new (Kit()): the live instrument never changes; what
    // a taken kit filled saves and reads back the same.
    Kriel& kriel = Instrument();
    const std::string path = WriteSandboxFile("input.brontelkit", data, size);
    KitTargets& targets = Kit();
    Engine* engines[Kriel::kNumberOfEngines];
    for (int e = 0; e < Kriel::kNumberOfEngines; ++e)
        engines[e] = targets.engines[e].get();
    // A kit the reader cannot parse runs nothing past the parse: neither
    // the targets nor the instrument can have changed, and digesting the whole
    // instrument cost more than most kits. The editor pass that ends an input
    // the readers ran may still deliver what they posted: the next input
    // looks. The record moves only when nothing changed, so a change made
    // later still fails the next look.
    static bool s_bLookOwed = false;
    const bool parses = KitParses(path);
    const bool taken = kriel.SerializeKit(VString(path.c_str()), false, targets.master.Get(), engines);
    Check(parses || !taken, "a kit that is no document was taken");
    if (parses || s_bLookOwed)
        Model().CheckUnchanged("a kit load changed the live instrument");
    s_bLookOwed = parses;
    if (!taken) {
        if (parses)
            targets.Renew();
        return 0;
    }
    const char* refused = "a saved part is refused";
    const char* differs = "a saved part reads back differently";
    std::string masterNow;
    std::string engineNow[Kriel::kNumberOfEngines];
    CheckRoundTrip(*targets.master, "MasterChannel", Fingerprint(*targets.master, "MasterChannel"), refused, differs,
                   &masterNow);
    for (int e = 0; e < Kriel::kNumberOfEngines; ++e)
        CheckRoundTrip(*engines[e], "Engine", Fingerprint(*engines[e], "Engine"), refused, differs, &engineNow[e]);
    targets.Renew(engineNow, &masterNow);
#else
#error "DOCUMENT_KIND names no document kind"
#endif
    return 0;
}
