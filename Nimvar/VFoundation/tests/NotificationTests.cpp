/*
 * Exercises notifications, the notification centre with its registrations, and the memory
 * profiler. Two subclasses open up state that the tests could not otherwise reach: the centre's
 * registration list and the profiler's table and map. Lifetimes are judged by reference counts and
 * by changes in a class's live count, since the absolute number may include objects from
 * elsewhere. The default centre and default profiler are shared by the whole process, so a test
 * that tears one down also makes it anew. Destroying a profiler sets a static shut-down flag,
 * which the profiler tests clear before they end.
 */
#include "VFoundation/VDictionary.h"
#include "VFoundation/VMemoryProfiler.h"
#include "VFoundation/VNotification.h"
#include "VFoundation/VString.h"
#include "VFoundation/VValue.h"

#include "TestProbes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace NotificationTests_ {

namespace {

// A plain counted object: the tests need only its reference count and the live count of its class.
V_TEST_PROBE_CLASS(NotificationProbe)

// Reaches the registration list, which the centre keeps to itself.
class RegistrationCentre : public VNotificationCenter
{
public:
    // Hands out the centre's own list and not a copy, so changes made through it affect the
    // centre.
    VObjectArrayTmpl<VNotificationTuple>& Registrations() { return m_registrations; }

    // Registrations made for the given qualifiers (null: an empty entry).
    void Register(const std::vector<VObject*>& qualifiers)
    {
        for (VObject* qualifier : qualifiers) {
            if (qualifier == nullptr) {
                m_registrations.AddObject(nullptr);
                continue;
            }
            VNotificationTuple* registration = new VNotificationTuple(qualifier);
            m_registrations.AddObject(registration);
            // The list has taken its own reference, so giving up this one leaves it as the
            // registration's owner. Otherwise the live counts compared below would not fall.
            registration->Release();
        }
    }

    // Keeps the list's order and reports an empty entry as null. That is unambiguous because
    // Register never makes a registration with a null qualifier.
    std::vector<VObject*> Qualifiers()
    {
        std::vector<VObject*> result;
        for (int i = 0; i < m_registrations.Count(); ++i) {
            VNotificationTuple* registration = m_registrations.ObjectAtIndex(i);
            result.push_back(registration != nullptr ? registration->Qualifier() : nullptr);
        }
        return result;
    }
};

// Reaches the profiler's table and map.
class InspectedProfiler : public VMemoryProfiler
{
public:
    const SStatistics* Statistics() const { return m_pStatistics; }
    void SetMap(VObject* map)
    {
        // The profiler releases its map when destroying it, so it needs a share of its own. A map
        // already held is not released here, so call this only when HasMap is false.
        map->Retain();
        m_pMemoryUseMap = map;
    }
    bool HasMap() const { return m_pMemoryUseMap != nullptr; }
};

// ---- notifications

TEST(Notification, NewNotificationHoldsNothing)
{
    VNotification* notification = VNotification::New();
    EXPECT_STREQ("VNotification", notification->ClassName());
    EXPECT_TRUE(notification->Name().IsEmpty());
    EXPECT_EQ(nullptr, notification->Object());
    EXPECT_EQ(nullptr, notification->UserInfo());
    EXPECT_EQ(SValue::e_unknown, notification->UserVal().Type());
    notification->Release();
}

TEST(Notification, ClassFactoryMakesAnEmptyNotification)
{
    VObject* made = VNotification::TheClass()->NewInstance();
    ASSERT_NE(nullptr, made);
    // The factory returns the general base type; the checked cast confirms which class was really
    // made.
    VNotification* notification = dynamic_cast<VNotification*>(made);
    ASSERT_NE(nullptr, notification);
    EXPECT_EQ(nullptr, notification->Object());
    EXPECT_TRUE(notification->Name().IsEmpty());
    // The interface side reaches the same object.
    INotification* asInterface = notification;
    // The two base pointers need not have the same address, so both sides are brought to VObject
    // before they are compared.
    EXPECT_EQ(static_cast<VObject*>(notification), dynamic_cast<VObject*>(asInterface));
    made->Release();
}

TEST(Notification, ObjectAndUserInfoAreHeldByReference)
{
    const int liveBefore = NotificationProbe::TheClass()->LiveCount();
    VNotification* notification = VNotification::New();
    NotificationProbe* first = NotificationProbe::New();
    NotificationProbe* second = NotificationProbe::New();

    notification->SetObject(first);
    EXPECT_EQ(2u, first->RetainCount());
    notification->SetObject(first);
    EXPECT_EQ(2u, first->RetainCount()) << "setting the held object again changes nothing";
    // Replacing the object must release the old one as well as retain the new.
    notification->SetObject(second);
    EXPECT_EQ(1u, first->RetainCount());
    EXPECT_EQ(second, notification->Object());

    VDictionary* info = VDictionary::New();
    notification->SetUserInfo(info);
    EXPECT_EQ(info, notification->UserInfo());
    EXPECT_EQ(2u, info->RetainCount());
    notification->SetUserInfo(nullptr);
    EXPECT_EQ(nullptr, notification->UserInfo());
    EXPECT_EQ(1u, info->RetainCount());
    notification->SetUserInfo(info);

    first->Release();
    second->Release();
    info->Release();
    // The first probe is destroyed by its release, while the second lives on through the
    // notification, hence exactly one more than before.
    EXPECT_EQ(liveBefore + 1, NotificationProbe::TheClass()->LiveCount()) << "the notification keeps its object";
    // Taken while the notification still keeps the dictionary alive, so its destruction shows as a
    // drop of one.
    const int dictionariesBefore = VDictionary::TheClass()->LiveCount();
    notification->Release();
    EXPECT_EQ(liveBefore, NotificationProbe::TheClass()->LiveCount());
    EXPECT_EQ(dictionariesBefore - 1, VDictionary::TheClass()->LiveCount());
}

TEST(Notification, NameAndValueAreCopies)
{
    VNotification* notification = VNotification::New();
    VString name("Changed");
    notification->SetName(name);
    // Altering the source after the call shows that the notification keeps its own text. The value
    // below is tested in the same way.
    name = "Other";
    EXPECT_STREQ("Changed", notification->Name().Buffer());

    SValue value;
    value.SetValueToString(VString("payload"));
    notification->SetUserVal(value);
    value.SetValueToInt(3);
    ASSERT_EQ(SValue::e_string, notification->UserVal().Type());
    EXPECT_STREQ("payload", notification->UserVal().ValueAsString().Buffer());

    // The stored value changes from a string to a float, so setting must replace the type along
    // with the content.
    notification->SetUserVal(SValue(2.5f));
    EXPECT_FLOAT_EQ(2.5f, notification->UserVal().ValueAsFloat());
    notification->Release();
}

// ---- the centre

TEST(NotificationCenter, DefaultCenterIsMadeOnceUntilTornDown)
{
    // The class owns the default centre, so the test does not release the pointer it gets.
    VNotificationCenter* first = VNotificationCenter::DefaultCenter();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, VNotificationCenter::DefaultCenter());
    EXPECT_STREQ("VNotificationCenter", first->ClassName());

    const int liveBefore = VNotificationCenter::TheClass()->LiveCount();
    VNotificationCenter::UninitializeClass();
    EXPECT_EQ(liveBefore - 1, VNotificationCenter::TheClass()->LiveCount()) << "tear-down releases the centre";
    VNotificationCenter::UninitializeClass(); // nothing left to release

    // Not compared with the first pointer, because a new centre may be placed at the freed
    // address. The live count shows that one was made, and it stays available to later tests.
    VNotificationCenter* second = VNotificationCenter::DefaultCenter();
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(second, VNotificationCenter::DefaultCenter());
    EXPECT_EQ(liveBefore, VNotificationCenter::TheClass()->LiveCount());
}

TEST(NotificationCenter, ClassFactoryMakesACentreButNoRegistration)
{
    VObject* centre = VNotificationCenter::TheClass()->NewInstance();
    ASSERT_NE(nullptr, centre);
    EXPECT_NE(static_cast<VObject*>(VNotificationCenter::DefaultCenter()), centre);
    centre->Release();
    // A registration is built around a qualifier, which the factory cannot supply, so it answers
    // null.
    EXPECT_EQ(nullptr, VNotificationTuple::TheClass()->NewInstance());
}

TEST(NotificationCenter, RemovingForAQualifierKeepsTheOthersInOrder)
{
    NotificationProbe* root = NotificationProbe::New();
    NotificationProbe* a = NotificationProbe::New();
    NotificationProbe* b = NotificationProbe::New();
    NotificationProbe* unregistered = NotificationProbe::New();
    const int registrationsBefore = VNotificationTuple::TheClass()->LiveCount();

    struct Case
    {
        const char* what;
        VObject* qualifier;
        std::vector<VObject*> before;
        std::vector<VObject*> after;
    };
    // A call with a null qualifier does nothing at all, while one with a real qualifier also
    // clears out empty entries, even if it finds no match. For an unregistered qualifier, the list
    // a, null, b becomes a, b.
    const Case cases[] = {
        {"null qualifier leaves even empty entries", nullptr, {a, nullptr, root, b}, {a, nullptr, root, b}},
        {"unknown qualifier keeps every registration", unregistered, {a, root, b}, {a, root, b}},
        {"unknown qualifier still drops empty entries", unregistered, {a, nullptr, b}, {a, b}},
        {"every registration of the qualifier goes", root, {root, a, root, b, root}, {a, b}},
        {"only the qualifier's registrations", a, {root, a, b}, {root, b}},
        {"all of them", root, {root, root}, {}},
        {"an empty list stays empty", root, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegistrationCentre* centre = new RegistrationCentre();
        centre->Register(c.before);
        centre->RemoveAllNotificationsWithQualifier(c.qualifier);
        EXPECT_EQ(c.after, centre->Qualifiers());
        centre->Release();
    }

    // Each centre took its remaining registrations with it, so the count must be back where it was
    // before the first case.
    EXPECT_EQ(registrationsBefore, VNotificationTuple::TheClass()->LiveCount()) << "dropped registrations are released";
    for (NotificationProbe* probe : {root, a, b, unregistered}) {
        EXPECT_EQ(1u, probe->RetainCount()) << "registrations do not hold their qualifier";
        probe->Release();
    }
}

TEST(NotificationCenter, DroppedRegistrationsAreReleasedAndKeptOnesSurvive)
{
    NotificationProbe* root = NotificationProbe::New();
    NotificationProbe* other = NotificationProbe::New();
    RegistrationCentre centre;
    centre.Register({root, other});
    VNotificationTuple* kept = centre.Registrations().ObjectAtIndex(1);
    // A second reference besides the list's, so that a removal which released the kept record by
    // mistake would show in its count.
    kept->Retain();
    const int liveBefore = VNotificationTuple::TheClass()->LiveCount();

    centre.RemoveAllNotificationsWithQualifier(root);
    EXPECT_EQ(liveBefore - 1, VNotificationTuple::TheClass()->LiveCount());
    ASSERT_EQ(1, centre.Registrations().Count());
    EXPECT_EQ(kept, centre.Registrations().ObjectAtIndex(0)) << "the same record, not a copy";
    EXPECT_EQ(2u, kept->RetainCount());

    kept->Release();
    // Registrations only point to their qualifiers without holding them, so they are dropped
    // before the probes are released.
    centre.Registrations().RemoveAllObjects();
    root->Release();
    other->Release();
}

// ---- the memory profiler

TEST(MemoryProfiler, TableIsOneZeroedBlockOfItsFixedLayout)
{
    // Checked at compile time: 1820 x 36 is 65520, and the leading 16 bytes bring it to 65536.
    static_assert(sizeof(VMemoryProfiler::SStatistics) == 65536, "16 + 1820 x 36 bytes");
    InspectedProfiler* profiler = new InspectedProfiler();
    const VMemoryProfiler::SStatistics* table = profiler->Statistics();
    ASSERT_NE(nullptr, table);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(table);
    size_t nonZero = 0;
    // Goes over the raw bytes instead of the fields, so no part of the block can be left unset
    // unnoticed.
    for (size_t i = 0; i < VMemoryProfiler::kTableSize; ++i)
        if (bytes[i] != 0)
            ++nonZero;
    EXPECT_EQ(0u, nonZero);
    EXPECT_FALSE(profiler->HasMap());
    profiler->Release();
    VMemoryProfiler::ms_bIsShuttingDown = false;
}

TEST(MemoryProfiler, DestroyingTheMapReleasesItOnceAndOnlyOnce)
{
    InspectedProfiler* profiler = new InspectedProfiler();
    profiler->DestroyMemoryUseMap(); // no map: nothing happens
    EXPECT_FALSE(profiler->HasMap());

    NotificationProbe* map = NotificationProbe::New();
    profiler->SetMap(map);
    EXPECT_EQ(2u, map->RetainCount());
    profiler->DestroyMemoryUseMap();
    EXPECT_FALSE(profiler->HasMap());
    EXPECT_EQ(1u, map->RetainCount());
    // The pointer was cleared by the call before, so a repeated call must find nothing and leave
    // the test's own reference alone.
    profiler->DestroyMemoryUseMap();
    EXPECT_EQ(1u, map->RetainCount());

    // The destructor releases a map still held.
    profiler->SetMap(map);
    // The map is held again at this point, so the count returns to 1 only if destruction releases
    // it.
    profiler->Release();
    EXPECT_EQ(1u, map->RetainCount());
    map->Release();
    VMemoryProfiler::ms_bIsShuttingDown = false;
}

TEST(MemoryProfiler, DestructionMarksShutDown)
{
    // Set explicitly so that the result does not depend on which tests ran before.
    VMemoryProfiler::ms_bIsShuttingDown = false;
    VMemoryProfiler* profiler = VMemoryProfiler::New();
    EXPECT_FALSE(VMemoryProfiler::ms_bIsShuttingDown);
    profiler->Release();
    EXPECT_TRUE(VMemoryProfiler::ms_bIsShuttingDown);
    VMemoryProfiler::ms_bIsShuttingDown = false;
}

TEST(MemoryProfiler, ClassSetUpMakesTheDefaultProfilerOnce)
{
    // Making the record made the default profiler.
    VMemoryProfiler::TheClass();
    VMemoryProfiler* profiler = VMemoryProfiler::DefaultProfiler();
    ASSERT_NE(nullptr, profiler);
    // Setting up again must keep the existing profiler and not replace it.
    VMemoryProfiler::InitializeClass();
    EXPECT_EQ(profiler, VMemoryProfiler::DefaultProfiler());

    const int liveBefore = VMemoryProfiler::TheClass()->LiveCount();
    VMemoryProfiler::UninitializeClass();
    // Unlike the default centre, the default profiler is not made on request: after tear-down the
    // getter answers null until the class is set up again.
    EXPECT_EQ(nullptr, VMemoryProfiler::DefaultProfiler());
    EXPECT_EQ(liveBefore - 1, VMemoryProfiler::TheClass()->LiveCount());
    VMemoryProfiler::UninitializeClass();

    // Puts a default profiler back for whatever runs next. The flag has to be cleared too, since
    // the tear-down above destroyed a profiler.
    VMemoryProfiler::InitializeClass();
    EXPECT_NE(nullptr, VMemoryProfiler::DefaultProfiler());
    VMemoryProfiler::ms_bIsShuttingDown = false;
}

} // namespace

} // namespace NotificationTests_
