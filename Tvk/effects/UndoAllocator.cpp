#include "effects/UndoAllocator.h"

#include "core/Kriel.h"

UndoAllocator::UndoAllocator(IUndoManager* undoManager, Kriel* instrument)
    : m_pUndoManager(undoManager), m_pInstrument(instrument)
{
    if (instrument != nullptr)
        SetDelegate(instrument);
}

UndoAllocator::~UndoAllocator() {}
