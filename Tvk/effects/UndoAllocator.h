#pragma once
// Builds the undo steps that capture whole objects (kit, preset, engine,
// graph, effect chain, pattern slot) and is the redo provider of those steps:
// asked for the opposite of one of them, it takes the same capture again.
// Captures fill a reference and record nothing; the Create forms record.

#include "effects/IUndoManager.h"
#include "effects/UndoObject.h"

#include "editor/EditorDelegateUser.h"

#include <initializer_list>
#include <vector>

class Kriel;

class UndoAllocator : public IRedoProvider, public EditorDelegateUser
{
public:
    static constexpr const char* kKitFileName = "TempKit";
    static constexpr const char* kPresetFileName = "TempPreset";

    // The instrument becomes the editor delegate (none without an instrument).
    UndoAllocator(IUndoManager* undoManager, Kriel* instrument);
    ~UndoAllocator() override;

    UndoAllocator(const UndoAllocator&) = delete;
    UndoAllocator& operator=(const UndoAllocator&) = delete;

    IUndoManager* GetUndoManager() const { return m_pUndoManager; }
    Kriel* GetInstrument() const { return m_pInstrument; }

    VObjectRef<UndoObject> GetRedoObject(const UndoObject& step) override;

    // Each leaves out unchanged when the capture cannot be made. The engine,
    // graph, chain and pattern captures copy the live model under the
    // instrument's live-model reading, so no load, paste or effect
    // allocation lands in the middle of one.
    void GetKitUndoRef(VObjectRef<UndoObject>& out, const VString& description);
    void GetPresetUndoRef(VObjectRef<UndoObject>& out, const VString& description);
    // The step keeps the absolute index (-2 and 32767: the current engine).
    void GetEngineChangeUndoRef(VObjectRef<UndoObject>& out, const VString& description, int engine);
    void GetGraphChangeUndoRef(VObjectRef<UndoObject>& out, const VString& description, int graph);
    void GetEffectChainUndo(VObjectRef<UndoObject>& out, const VString& description, int engine, int pad, int layer);
    // Eight pattern copies, one per engine; nothing when an engine lacks the slot.
    void GetSinglePatternChangeUndoRef(VObjectRef<UndoObject>& out, const VString& description, int unused,
                                       int pattern, bool keepSteps);

    // One pattern slot of a drum engine, or of a graph engine.
    struct PatternSlot
    {
        int engine;
        int pattern;
        bool graph;
    };
    // Slot p of the eight drum engines and/or of the four graph engines, for
    // each p given (absolute slot indices).
    static std::vector<PatternSlot> SlotsAcrossEngines(std::initializer_list<int> patterns, bool drums,
                                                       bool graphs);
    // One step restoring every listed slot as it is now; nothing when one of
    // them is missing. Drum engine and pattern indices -2 and 32767 are the
    // current ones.
    void GetPatternSlotsUndoRef(VObjectRef<UndoObject>& out, const VString& description,
                                const std::vector<PatternSlot>& slots, bool keepSteps);

    bool CreateKitUndo(const VString& description);
    bool CreatePresetUndo(const VString& description);
    bool CreateEngineUndo(const VString& description, int engine);
    bool CreateGraphUndo(const VString& description, int graph);
    bool CreateEffectChainUndo(const VString& description, int engine, int pad, int layer);
    bool CreateSinglePatternUndo(const VString& description, int unused, int pattern, bool keepSteps);
    bool CreatePatternSlotsUndo(const VString& description, const std::vector<PatternSlot>& slots);

private:
    void GetDocumentUndoRef(VObjectRef<UndoObject>& out, const VString& description, bool kit);
    template <class Capture>
    bool Record(Capture capture);

    IUndoManager* m_pUndoManager;
    Kriel* m_pInstrument;
};
