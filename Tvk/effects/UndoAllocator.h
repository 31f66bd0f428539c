#pragma once
// Builds the undo steps that capture whole objects (kit, preset, engine,
// graph, effect chain, pattern slot) and is the redo provider of those
// steps. Here: its place among the instrument's managers; the captures and
// the redo provider join with the undo steps.

#include "effects/IUndoManager.h"

#include "editor/EditorDelegateUser.h"

class Kriel;

class UndoAllocator : public EditorDelegateUser
{
public:
    // The instrument becomes the editor delegate (none without an instrument).
    UndoAllocator(IUndoManager* undoManager, Kriel* instrument);
    ~UndoAllocator() override;

    UndoAllocator(const UndoAllocator&) = delete;
    UndoAllocator& operator=(const UndoAllocator&) = delete;

    IUndoManager* GetUndoManager() const { return m_pUndoManager; }
    Kriel* GetInstrument() const { return m_pInstrument; }

private:
    IUndoManager* m_pUndoManager;
    Kriel* m_pInstrument;
};
