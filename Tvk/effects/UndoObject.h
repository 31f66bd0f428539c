#pragma once
// Undo steps: objects that, processed on the editor thread, bring part of the
// model back to a recorded state. A step is processed at most once: what it
// posts then belongs to the synth side, which may pool and reuse it.

#include "core/Message.h"
#include "effects/LoadedDocuments.h"

#include "model/Engine.h"

#include "VFoundation/VData.h"
#include "VFoundation/VObject.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <vector>

class AllocationManager;
class Clipboard;
class IEditorDelegate;
class IRedoProvider;
class Kriel;
class MessagePort;

// One message for the synth.
class UndoObject : public VObject
{
    V_DECLARE_CLASS(UndoObject)
public:
    explicit UndoObject(VClass* pClass = nullptr);
    ~UndoObject() override;
    static UndoObject* New() { return new UndoObject(); }

    // Gives the message back to the port's pool; the reference stays.
    virtual void ClearMessage();
    // Posts the message to the synth.
    virtual void Process();
    // Posts e_undoRedoCheckpoint to the synth; false when it was not queued
    // (no port, no free message, full queue), so that nobody waits for an
    // answer that cannot come.
    bool SendCheckpoint();

    VObjectRef<Message> m_message;
    MessagePort* m_pMessagePort = nullptr;
    IRedoProvider* m_pRedoProvider = nullptr;
    VString m_description;
};

// Several messages, posted in the order they were added, after the single one.
class MultiMessageUndoObject : public UndoObject
{
    V_DECLARE_CLASS(MultiMessageUndoObject)
public:
    explicit MultiMessageUndoObject(VClass* pClass = nullptr);
    ~MultiMessageUndoObject() override;
    static MultiMessageUndoObject* New() { return new MultiMessageUndoObject(); }

    void ClearMessage() override;
    void Process() override;

    // Appends and retains.
    void AddMessage(Message* message);
    // Null outside 0..count-1.
    Message* GetMessage(int index) const;
    int GetNumberOfMessages() const { return static_cast<int>(m_messages.size()); }

private:
    std::vector<VObjectRef<Message>> m_messages;
};

// A saved drum engine (or graph engine) handed back to the synth through the
// clipboard's loading rings.
class AllocationUndoObject : public UndoObject
{
    V_DECLARE_CLASS(AllocationUndoObject)
public:
    explicit AllocationUndoObject(VClass* pClass = nullptr);
    ~AllocationUndoObject() override;
    static AllocationUndoObject* New() { return new AllocationUndoObject(); }

    // Gives the saved engine up to the synth: e_loadEngine, or
    // e_loadGraphEngine for a graph engine, with the engine index.
    void Process() override;
    void SetIndicies(int engine) { m_liEngineIndex = engine; }
    int GetEngineIndex() const { return m_liEngineIndex; }

    Clipboard* m_pClipboard = nullptr;
    VObjectRef<Engine> m_savedEngine;
    int m_liEngineIndex = -1;
    // A drum engine's document as it was (the picker names it again with
    // the drum); null delegate: none kept.
    IEditorDelegate* m_pDelegate = nullptr;
    VString m_lastLoadPath;
};

// The bytes of a saved kit or preset document, written back to a temporary
// file and loaded from there.
class PresetUndoObject : public UndoObject
{
    V_DECLARE_CLASS(PresetUndoObject)
public:
    static constexpr const char* kTemporaryName = "UndoTemp";

    explicit PresetUndoObject(VClass* pClass = nullptr);
    ~PresetUndoObject() override;
    static PresetUndoObject* New() { return new PresetUndoObject(); }

    void Process() override;
    // "UndoTemp" with the kit or the preset extension in the temporary folder.
    static VString TemporaryPath(bool kit);

    VObjectRef<VData> m_savedDocument;
    // The documents the saved state came from, named again once it is back.
    LoadedDocuments m_documents;
    bool m_bKit = true;
    AllocationManager* m_pAllocationManager = nullptr;
    Kriel* m_pInstrument = nullptr;
};
