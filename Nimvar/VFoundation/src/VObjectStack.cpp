/*
 * An object stack kept in an array whose end is the top, together with the basic definitions of a
 * queue and an undo stack. Push lets the array retain the object, and Pop hands a reference to the
 * caller.
 */
#include "VFoundation/VObjectStack.h"

V_DEFINE_CLASS(VObjectStack, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VObjectStack)
V_DEFINE_CLASS(VObjectQueue, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VObjectQueue)
V_DEFINE_CLASS(VObjectUndoStack, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VObjectUndoStack)

VObjectStack::VObjectStack() : VObject(TheClass()) {}

VObjectStack::~VObjectStack() = default;

void VObjectStack::Push(VObject* object)
{
    m_elements.AddObject(object);
}

// With 3 elements, the one at index 2 comes off. The caller must Release the result; an empty
// stack gives null.
VObject* VObjectStack::Pop()
{
    const int count = m_elements.Count();
    if (count == 0)
        return nullptr;
    VObject* top = m_elements.ObjectAtIndex(count - 1);
    if (top == nullptr)
        return nullptr;
    // The caller's reference, taken before the array gives up its own.
    top->Retain();
    m_elements.RemoveObjectAtIndex(count - 1);
    return top;
}

VObjectQueue::VObjectQueue() : VObject(TheClass()) {}

VObjectQueue::~VObjectQueue() = default;

VObjectUndoStack::VObjectUndoStack() : VObject(TheClass()) {}

VObjectUndoStack::~VObjectUndoStack() = default;
