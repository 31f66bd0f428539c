#pragma once
// Named notices carrying an object, a tagged value and a dictionary of extra
// information, and the centre that keeps the list of registrations.

#include "VFoundation/VDictionary.h"
#include "VFoundation/VObject.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"
#include "VFoundation/VValue.h"

class INotification
{
public:
    virtual ~INotification() {}
};

// One registration of the centre, made on behalf of its qualifier.
class VNotificationTuple : public VObject
{
    V_DECLARE_CLASS(VNotificationTuple)
public:
    // The qualifier is not retained.
    explicit VNotificationTuple(VObject* qualifier = nullptr);
    ~VNotificationTuple() override;
    // Not made by class name.
    static VNotificationTuple* New() { return nullptr; }

    VNotificationTuple(const VNotificationTuple&) = delete;
    VNotificationTuple& operator=(const VNotificationTuple&) = delete;

    VObject* Qualifier() const { return m_pQualifier; }

private:
    VObject* m_pQualifier;
};

class VNotification : public INotification, public VObject
{
    V_DECLARE_CLASS(VNotification)
public:
    VNotification();
    ~VNotification() override;
    static VNotification* New() { return new VNotification(); }

    VNotification(const VNotification&) = delete;
    VNotification& operator=(const VNotification&) = delete;

    virtual void SetName(const VString& name);
    // Retains the new object and releases the old one.
    virtual void SetObject(VObject* object);
    virtual void SetUserInfo(VDictionary* userInfo);
    virtual void SetUserVal(const SValue& value);
    virtual const VString& Name() const;
    // Null when nothing is held.
    virtual VObject* Object() const;
    virtual VDictionary* UserInfo() const;
    virtual const SValue& UserVal() const;

private:
    VString m_name;
    VObjectRef<VObject> m_object;
    SValue m_userVal;
    VObjectRef<VDictionary> m_userInfo;
    VObjectRef<VNotificationTuple> m_registration;
};

class VNotificationCenter : public VObject
{
    V_DECLARE_CLASS(VNotificationCenter)
public:
    VNotificationCenter();
    ~VNotificationCenter() override;
    static VNotificationCenter* New() { return new VNotificationCenter(); }

    VNotificationCenter(const VNotificationCenter&) = delete;
    VNotificationCenter& operator=(const VNotificationCenter&) = delete;

    void Retain() const override;
    void Release() const override;

    // The default centre, made on the first call.
    static VNotificationCenter* DefaultCenter();

    // Drops every registration made for the qualifier (and every empty
    // entry), keeping the others in their order. Null does nothing.
    void RemoveAllNotificationsWithQualifier(VObject* qualifier);

protected:
    // Without a lock: the centre belongs to the user-interface thread.
    VObjectArrayTmpl<VNotificationTuple> m_registrations;

private:
    static VNotificationCenter* ms_defaultNotificationCenter;
};
