#pragma once
// Thin object wrappers around an object array: a stack (top = last element),
// a queue and an undo stack. Users work on the element array directly.

#include "VFoundation/VObjectArray.h"

class VObjectStack : public VObject
{
    V_DECLARE_CLASS(VObjectStack)
public:
    VObjectStack();
    ~VObjectStack() override;
    static VObjectStack* New() { return new VObjectStack(); }

    // Appends (retaining).
    void Push(VObject* object);
    // The top element with one reference for the caller, who releases it;
    // null when empty. A null top element stays on the stack.
    VObject* Pop();

    VObjectArray& Elements() { return m_elements; }
    const VObjectArray& Elements() const { return m_elements; }

private:
    VObjectArray m_elements;
};

class VObjectQueue : public VObject
{
    V_DECLARE_CLASS(VObjectQueue)
public:
    VObjectQueue();
    ~VObjectQueue() override;
    static VObjectQueue* New() { return new VObjectQueue(); }

    VObjectArray& Elements() { return m_elements; }
    const VObjectArray& Elements() const { return m_elements; }

private:
    VObjectArray m_elements;
};

class VObjectUndoStack : public VObject
{
    V_DECLARE_CLASS(VObjectUndoStack)
public:
    VObjectUndoStack();
    ~VObjectUndoStack() override;
    static VObjectUndoStack* New() { return new VObjectUndoStack(); }

    VObjectArray& Elements() { return m_elements; }
    const VObjectArray& Elements() const { return m_elements; }

    // Free for the user's bookkeeping; 0 when made.
    int m_liIndex = 0;

private:
    VObjectArray m_elements;
};
