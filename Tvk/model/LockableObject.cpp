/*
 * Holds one flag that can be set, flipped, copied and stored; SetLockState and InvertLockState go
 * through the virtual operations, so overrides see those changes, while copying, resetting and
 * loading write the flag directly and bypass them.
 */
#include "model/LockableObject.h"

#include "VFoundation/VXMLFile.h"

LockableObject::~LockableObject() = default;

void LockableObject::Lock()
{
    m_bLocked = true;
}

void LockableObject::UnLock()
{
    m_bLocked = false;
}

void LockableObject::InvertLockState()
{
    SetLockState(!IsObjectLocked());
}

bool LockableObject::IsObjectLocked() const
{
    return m_bLocked;
}

void LockableObject::SetLockState(bool locked)
{
    if (locked)
        Lock();
    else
        UnLock();
}

void LockableObject::CopyLockFrom(const LockableObject& other)
{
    m_bLocked = other.m_bLocked;
}

void LockableObject::ResetLockState()
{
    m_bLocked = false;
}

void LockableObject::SerializeLockState(VXMLFile& file)
{
    file.SerializeAttribute("LockState", m_bLocked);
}
