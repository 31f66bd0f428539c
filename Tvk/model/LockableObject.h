#pragma once
// A lock flag that makes the editing operations of its owner do nothing.

#include "VFoundation/VRelaxed.h"

class VXMLFile;

class LockableObject
{
public:
    LockableObject() = default;
    virtual ~LockableObject();

    virtual void Lock();
    virtual void UnLock();
    virtual void InvertLockState();
    virtual bool IsObjectLocked() const;

    // Lock or UnLock, through the virtual operations.
    void SetLockState(bool locked);
    void CopyLockFrom(const LockableObject& other);
    // Unlocks.
    void ResetLockState();
    // "LockState", both directions; an absent key leaves the flag alone.
    void SerializeLockState(VXMLFile& file);

protected:
    VFoundation::VRelaxed<bool> m_bLocked = false;
};
