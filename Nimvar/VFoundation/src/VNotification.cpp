/*
 * Provides a notification record, which carries a name, an object, a dictionary and a value, and a
 * centre that keeps a list of registrations. Each registration is tagged with a qualifier object,
 * through which a whole group can be removed at once. The default centre is shared and lasts until
 * class teardown.
 */
#include "VFoundation/VNotification.h"

#include "VFoundation/VCriticalSection.h"

V_DEFINE_CLASS(VNotificationTuple, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VNotificationTuple)

V_DEFINE_CLASS(VNotification, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VNotification)

V_DEFINE_CLASS(VNotificationCenter, VObject)

VNotificationCenter* VNotificationCenter::ms_defaultNotificationCenter = nullptr;

VNotificationTuple::VNotificationTuple(VObject* qualifier) : VObject(TheClass()), m_pQualifier(qualifier) {}

VNotificationTuple::~VNotificationTuple() = default;

VNotification::VNotification() : VObject(TheClass()) {}

VNotification::~VNotification() = default;

void VNotification::SetName(const VString& name)
{
    m_name = name;
}

void VNotification::SetObject(VObject* object)
{
    m_object.Exchange(object);
}

void VNotification::SetUserInfo(VDictionary* userInfo)
{
    m_userInfo.Exchange(userInfo);
}

void VNotification::SetUserVal(const SValue& value)
{
    m_userVal = value;
}

const VString& VNotification::Name() const
{
    return m_name;
}

VObject* VNotification::Object() const
{
    return m_object.Get();
}

VDictionary* VNotification::UserInfo() const
{
    return m_userInfo.Get();
}

const SValue& VNotification::UserVal() const
{
    return m_userVal;
}

void VNotificationCenter::InitializeClass() {}

void VNotificationCenter::UninitializeClass()
{
    VNotificationCenter* center = ms_defaultNotificationCenter;
    ms_defaultNotificationCenter = nullptr;
    if (center != nullptr)
        center->Release();
}

VNotificationCenter::VNotificationCenter() : VObject(TheClass()) {}

VNotificationCenter::~VNotificationCenter() = default;

void VNotificationCenter::Retain() const
{
    VObject::Retain();
}

void VNotificationCenter::Release() const
{
    VObject::Release();
}

// Created on first use and owned by the static, so callers borrow the pointer and must retain it
// to keep it. A call after UninitializeClass would create a new centre.
VNotificationCenter* VNotificationCenter::DefaultCenter()
{
    if (ms_defaultNotificationCenter == nullptr)
        ms_defaultNotificationCenter = New();
    return ms_defaultNotificationCenter;
}

void VNotificationCenter::RemoveAllNotificationsWithQualifier(VObject* qualifier)
{
    // Null is not a wildcard: it removes nothing, not even registrations that have no qualifier.
    if (qualifier == nullptr)
        return;
    // The list has no lock, so this scope locks nothing; it is here for a
    // centre made thread-safe.
    VCriticalSectionScope scope(m_registrations.CriticalSection());
    // Survivors are gathered in a second list, so no index shifts during the loop and their order
    // is kept. With qualifiers A, B, A, removing A leaves B; null entries are dropped as well.
    // This list also keeps the survivors alive while the original is emptied.
    VObjectArrayTmpl<VNotificationTuple> kept;
    const int n = m_registrations.Count();
    for (int i = 0; i < n; ++i) {
        VNotificationTuple* registration = m_registrations.ObjectAtIndex(i);
        if (registration != nullptr && registration->Qualifier() != qualifier)
            kept.AddObject(registration);
    }
    m_registrations.RemoveAllObjects();
    m_registrations.AddObjects(&kept);
}
