// Devices, events and command events, and the date's equality with other classes.

#include "VFoundation/VCmdEvent.h"
#include "VFoundation/VDate.h"
#include "VFoundation/VDev.h"
#include "VFoundation/VEvent.h"
#include "VFoundation/VGeometry.h"
#include "VFoundation/VString.h"
#include "VFoundation/VValue.h"
#include "VFoundation/VXMLFile.h"

#include "LogTestSupport.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace DateEventTests_ {

namespace {

// A device class as the MIDI ports make one.
class TestDevice : public VDev
{
    V_DECLARE_CLASS(TestDevice)
public:
    // Hands its own class object up to VDev, so an instance is known by the derived class and not
    // by the base.
    TestDevice() : VDev(TheClass()) {}
    static TestDevice* New() { return new TestDevice(); }
};
V_DEFINE_CLASS(TestDevice, VDev)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(TestDevice)

// An event with its own identifier names, to show that the XML form goes
// through the virtual name table.
class TestNamedEvent : public VEvent
{
    V_DECLARE_CLASS(TestNamedEvent)
public:
    TestNamedEvent() : VEvent(TheClass(), 0) {}
    static TestNamedEvent* New() { return new TestNamedEvent(); }

    // The range check keeps the index inside the table: 2 gives "control", while 3 or -1 gives
    // "unknown".
    const char* EventIDToText(int32_t eventID) const override
    {
        return eventID >= 0 && eventID < 3 ? kNames[eventID] : "unknown";
    }
    // Inverse of EventIDToText for the three names only. "unknown" is not in the table, so an
    // out-of-range identifier written as text comes back as -1. The text must not be null, since
    // strcmp reads it.
    int32_t TextToEventID(const char* text) const override
    {
        for (int32_t i = 0; i < 3; ++i)
            if (std::strcmp(kNames[i], text) == 0)
                return i;
        return -1;
    }

    // A name's position is its identifier, so reordering changes the mapping. Both lookups above
    // spell out the bound 3 and must change along with the table.
    static constexpr const char* kNames[3] = {"noteOn", "noteOff", "control"};
};
V_DEFINE_CLASS(TestNamedEvent, VEvent)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(TestNamedEvent)

class RecordingListener : public ICmdListener
{
public:
    // Pushes to both lists on each call, so the same index in ids and values belongs to one event.
    // A null event is recorded as -100, which stays distinct from the -1 that a new command event
    // carries.
    void CommandEvent(CmdEvent* event) override
    {
        ids.push_back(event != nullptr ? event->GetCmdID() : -100);
        values.push_back(event != nullptr ? event->GetValue().GetValue().ValueAsInt() : -100);
    }
    std::vector<int> ids;
    std::vector<int> values;
};

// Fixture for the XML tests. Write turns an object into document text and Read loads such text
// into an object the caller has already made, so a test can preset fields and see which ones the
// reading replaces.
class EventXml : public logtest::LogFixture
{
protected:
    void SetUp() override
    {
        // The base fixture's own setup has to be called by hand, because this override hides it.
        logtest::LogFixture::SetUp();
        VXMLFile::SetIXMLFileIOFactory(xmltest::NewBackEndFactory());
        VEvent::TheClass();
        VCmdEvent::TheClass();
        TestNamedEvent::TheClass();
    }

    // The text is taken only after CloseFile, when the document is complete. The checks are EXPECT
    // because gtest's ASSERT macros return without a value and cannot be used in a function that
    // returns a string.
    static std::string Write(VObject& object)
    {
        VString target;
        VXMLFile file;
        EXPECT_TRUE(file.WriteFileToString(target, "root"));
        EXPECT_TRUE(file.WriteObject(nullptr, object));
        EXPECT_TRUE(file.CloseFile());
        return target.Buffer();
    }

    // False means either that the document did not open under the "root" element or that the
    // object could not be read from it.
    static bool Read(const std::string& document, VObject& object)
    {
        VXMLFile file;
        if (!file.ReadFileFromString(VString(document.c_str()), "root"))
            return false;
        return file.ReadObject(nullptr, object);
    }
};

TEST(Device, IsAnAbstractBaseThatDerivedClassesInstantiate)
{
    EXPECT_STREQ("VDev", VDev::TheClass()->Name());
    EXPECT_EQ(VObject::TheClass(), VDev::TheClass()->Parent());
    // Neither route makes a bare VDev: both give null, while the derived class below yields a real
    // instance.
    EXPECT_EQ(nullptr, VDev::New());
    EXPECT_EQ(nullptr, VDev::TheClass()->NewInstance());

    VObject* device = TestDevice::TheClass()->NewInstance();
    ASSERT_NE(nullptr, device);
    // IsKindOfClass accepts an ancestor class, whereas IsMemberOfClass wants the exact class, so
    // the same argument gives opposite answers.
    EXPECT_TRUE(device->IsKindOfClass(VDev::TheClass()));
    EXPECT_FALSE(device->IsMemberOfClass(VDev::TheClass()));
    device->Release();
}

TEST(Date, IsNotEqualToAPointOrANull)
{
    VDate date;
    VPoint point(1, 2);
    EXPECT_FALSE(date.IsEqual(&point));
    // Asked from both sides, since each class has to turn down the foreign type in its own
    // comparison.
    EXPECT_FALSE(point.IsEqual(&date));
    EXPECT_FALSE(date.IsEqual(nullptr));
}

TEST(Event, StartsEmptyAndHoldsItsAttachedObject)
{
    VEvent* event = VEvent::New();
    EXPECT_EQ(VEvent::TheClass(), event->Class());
    EXPECT_STREQ("VEvent", event->ClassName());
    EXPECT_EQ(0, event->EventID());
    EXPECT_EQ(0, event->GetEventID());
    EXPECT_EQ(nullptr, event->AttachedObject());
    EXPECT_EQ(0.0, event->Time());

    event->SetEventID(12);
    EXPECT_EQ(12, event->EventID());
    EXPECT_EQ(12, event->GetEventID());
    // The base event has no names of its own: 12 turns into "unknown", and that text turns back
    // into -1.
    EXPECT_STREQ("unknown", event->EventIDToText(12));
    EXPECT_EQ(-1, event->TextToEventID("unknown"));

    VString* payload = VString::NewString("payload");
    event->SetAttachedObject(payload);
    // One reference belongs to the test and one to the event.
    EXPECT_EQ(2u, payload->RetainCount());
    event->SetAttachedObject(payload); // the same object: no second reference
    EXPECT_EQ(2u, payload->RetainCount());
    event->Release();
    // Releasing the event gives up its single reference, 2 to 1, and the test must still drop its
    // own.
    EXPECT_EQ(1u, payload->RetainCount());
    payload->Release();
}

TEST(Event, AGivenNullClassMeansTheEventClass)
{
    VEvent event(nullptr, 7);
    EXPECT_EQ(VEvent::TheClass(), event.Class());
    EXPECT_EQ(7, event.EventID());
}

TEST_F(EventXml, BaseEventWritesUnknownAndReadsBackMinusOne)
{
    VEvent event(nullptr, 4);
    event.SetTime(1.25);
    const std::string text = Write(event);
    // The identifier is written as text, so the number 4 is lost here and cannot be recovered on
    // reading.
    EXPECT_NE(std::string::npos, text.find("<VEvent time=\"1.25\" evID=\"unknown\" />")) << text;

    // Starts at 9 so that the -1 below can only come from the reading.
    VEvent loaded(nullptr, 9);
    ASSERT_TRUE(Read(text, loaded));
    EXPECT_EQ(-1, loaded.EventID());
    EXPECT_EQ(1.25, loaded.Time());
}

TEST_F(EventXml, AbsentAttributesKeepTheTimeAndGiveIdentifierMinusOne)
{
    // Both fields start with distinct values because a missing attribute affects them differently:
    // the time stays 8.5, but the identifier goes from 3 to -1.
    VEvent loaded(nullptr, 3);
    loaded.SetTime(8.5);
    ASSERT_TRUE(Read("<root><VEvent /></root>", loaded));
    EXPECT_EQ(8.5, loaded.Time());
    EXPECT_EQ(-1, loaded.EventID());
}

TEST_F(EventXml, DerivedNameTablesRoundTripTheIdentifier)
{
    TestNamedEvent event;
    // The full path is 2 to "control" in the text and back to 2, through the overridden lookups in
    // both directions.
    event.SetEventID(2);
    const std::string text = Write(event);
    EXPECT_NE(std::string::npos, text.find("evID=\"control\"")) << text;

    TestNamedEvent loaded;
    ASSERT_TRUE(Read(text, loaded));
    EXPECT_EQ(2, loaded.EventID());

    // Reuses the object that now holds 2, which shows that an unrecognised name overwrites the old
    // identifier with -1.
    ASSERT_TRUE(Read("<root><TestNamedEvent evID=\"bogus\" /></root>", loaded));
    EXPECT_EQ(-1, loaded.EventID());
}

TEST_F(EventXml, CommandEventWritesAndReadsThroughItsCommandIdentifier)
{
    VCmdEvent event;
    event.SetEventID(5);
    const std::string text = Write(event);
    EXPECT_NE(std::string::npos, text.find("<VCmdEvent time=\"0\" evID=\"unknown\" />")) << text;

    VCmdEvent loaded;
    loaded.SetEventID(8);
    ASSERT_TRUE(Read(text, loaded));
    EXPECT_EQ(-1, loaded.EventID());
    EXPECT_EQ(-1, loaded.GetCmdID());
    // The qualified call bypasses the override and reads the base event's own identifier. It stays
    // 0, so the -1 from the document went to the command identifier alone.
    EXPECT_EQ(0, loaded.VEvent::EventID());
}

TEST(CommandEvent, IsMadeWithMinusOneAnUnknownValueAndNoListener)
{
    VCmdEvent* event = VCmdEvent::New();
    EXPECT_STREQ("VCmdEvent", event->ClassName());
    EXPECT_EQ(VEvent::TheClass(), VCmdEvent::TheClass()->Parent());
    EXPECT_TRUE(event->IsKindOfClass(VEvent::TheClass()));
    EXPECT_EQ(-1, event->EventID());
    EXPECT_EQ(-1, event->GetEventID());
    EXPECT_EQ(-1, event->GetCmdID());
    // A command event carries two identifiers: the virtual calls answer with the command's -1,
    // while the base part keeps its own 0.
    EXPECT_EQ(0, event->VEvent::EventID());
    EXPECT_EQ(static_cast<uint32_t>(SValue::e_unknown), event->GetValue().GetValue().Type());
    EXPECT_EQ(nullptr, event->GetListener());
    EXPECT_EQ(nullptr, event->OwnedObject());
    event->Release();
}

TEST(CommandEvent, SetEventIDChangesTheCommandIdentifierOnly)
{
    VCmdEvent event;
    event.SetEventID(5);
    EXPECT_EQ(5, event.EventID());
    EXPECT_EQ(5, event.GetEventID());
    EXPECT_EQ(5, event.GetCmdID());
    EXPECT_EQ(0, event.VEvent::EventID());

    // Through the base pointer the same.
    VEvent* asEvent = &event;
    // The call is virtual, so code that knows only VEvent still changes the command identifier.
    asEvent->SetEventID(6);
    EXPECT_EQ(6, asEvent->EventID());
    EXPECT_EQ(0, event.VEvent::EventID());
}

TEST(CommandEvent, OwnedAndAttachedObjectsAreReleasedWithTheEvent)
{
    VString* owned = VString::NewString("owned");
    VString* attached = VString::NewString("attached");
    VObject* inValue = VString::NewString("value");
    {
        VCmdEvent* event = VCmdEvent::New();
        event->SetOwnedObject(owned);
        event->SetAttachedObject(attached);
        // GetValue gives access to the stored value itself, so assigning through it changes the
        // event. The temporary SValue is gone by the end of the statement, which leaves two
        // references: the test's and the event's.
        event->GetValue() = SValue(inValue);
        EXPECT_EQ(2u, owned->RetainCount());
        EXPECT_EQ(2u, attached->RetainCount());
        EXPECT_EQ(2u, inValue->RetainCount());
        // Setting the object already owned must not add a reference, or the count would not return
        // to 1 after the release.
        event->SetOwnedObject(owned);
        EXPECT_EQ(2u, owned->RetainCount());
        event->Release();
    }
    // All three references held by the event are gone, leaving only the test's own.
    EXPECT_EQ(1u, owned->RetainCount());
    EXPECT_EQ(1u, attached->RetainCount());
    EXPECT_EQ(1u, inValue->RetainCount());
    owned->Release();
    attached->Release();
    inValue->Release();
}

TEST(CommandEvent, PlainRecordStoresCopiesAndReachesItsListener)
{
    // Declared outside the block, so the listener outlives the records that point to it.
    RecordingListener listener;
    VString* object = VString::NewString("item");
    {
        CmdEvent event(3, SValue(object), &listener);
        EXPECT_EQ(3, event.GetCmdID());
        EXPECT_EQ(&listener, event.GetListener());
        EXPECT_EQ(object, event.GetValue().GetValue().ValueAsObject());
        EXPECT_EQ(2u, object->RetainCount());

        // Copying takes another reference to the object in the value, 2 to 3, while the listener
        // pointer is copied as the same address.
        CmdEvent copy(event);
        EXPECT_EQ(3, copy.GetCmdID());
        EXPECT_EQ(&listener, copy.GetListener());
        EXPECT_EQ(object, copy.GetValue().GetValue().ValueAsObject());
        EXPECT_EQ(3u, object->RetainCount());

        // The copy's value is its own: changing it leaves the original alone.
        copy.GetValue().GetValue().SetValueToInt(42);
        EXPECT_EQ(object, event.GetValue().GetValue().ValueAsObject());
        // Turning the copy's value into an integer gave up its reference, 3 to 2.
        EXPECT_EQ(2u, object->RetainCount());

        CmdEvent assigned(0, SValue(), nullptr);
        assigned = copy;
        CmdEvent& same = assigned;
        // Self-assignment through an alias; the identifier, the 42 and the listener must all
        // survive it.
        assigned = same;
        EXPECT_EQ(3, assigned.GetCmdID());
        EXPECT_EQ(42, assigned.GetValue().GetValue().ValueAsInt());
        EXPECT_EQ(&listener, assigned.GetListener());

        // The test makes the call itself, by fetching the listener from the record and passing
        // that same record to it.
        assigned.GetListener()->CommandEvent(&assigned);
        ASSERT_EQ(1u, listener.ids.size());
        EXPECT_EQ(3, listener.ids[0]);
        EXPECT_EQ(42, listener.values[0]);
    }
    // The records ended with the block, and only the original still held the object, so the count
    // falls from 2 to 1.
    EXPECT_EQ(1u, object->RetainCount());
    object->Release();
}

TEST(CommandEvent, ACommandObjectIsACmdEventForItsListener)
{
    RecordingListener listener;
    VCmdEvent event;
    event.SetListener(&listener);
    event.SetCmdID(11);
    event.GetValue() = SValue(7);
    // The conversion to the plain record type is what lets one listener interface serve both
    // kinds. The listener then sees the 11 and 7 that were set on the full object.
    CmdEvent* record = &event;
    record->GetListener()->CommandEvent(record);
    ASSERT_EQ(1u, listener.ids.size());
    EXPECT_EQ(11, listener.ids[0]);
    EXPECT_EQ(7, listener.values[0]);
    // SetCmdID and EventID work on the same number, so the identifier set as a command is also the
    // event's.
    EXPECT_EQ(11, event.EventID());
}

} // namespace

} // namespace DateEventTests_
