// Preference records: type names, the XML form both ways, the ranges made
// on reading, run-time-only records, and the records made by class name.

#include "DecimalCommaLocale.h"
#include "XmlTestSupport.h"

#include "application/VApplication.h"
#include "application/VPreference.h"

#include "VFoundation/VXMLFile.h"
#include "VFoundation/VXMLFileIOTinyXml.h"

#include <gtest/gtest.h>

#include <string>

namespace PreferenceRecordTests_ {

using namespace VApplication;
using xmltest::ReadObjectFromString;
using xmltest::WriteObjectToString;

namespace {

// Puts each test between InitializeLibrary and UninitializeLibrary, so no test builds on library
// state left by an earlier one.
class PreferenceRecords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The XML factory is installed before the library starts, anew for each test; the fixture
        // keeps no pointer to it.
        VXMLFile::SetIXMLFileIOFactory(new VXMLFileIOTinyXmlFactory());
        InitializeLibrary();
    }
    void TearDown() override { UninitializeLibrary(); }
};

// The cast yields null when the user data is of another class. The range checks below rely on
// that: they try one range type, then the other, and touch the members only of the one that
// matches.
template <class T>
T* UserDataAs(const VPreference& preference)
{
    return VObjectCastExact<T>(preference.GetUserData());
}

TEST_F(PreferenceRecords, TypeNamesBothWays)
{
    // A name's position is its numeric type, so the order here must follow the enum and the ten
    // entries must match the loop bound.
    const char* const kNames[] = {"Boolean", "Midi",      "Integer", "Floating", "Path",
                                  "MultiPath", "String", "Selection", "Notify", "Keyboard Shortcuts"};
    for (int type = 0; type < 10; ++type) {
        EXPECT_STREQ(kNames[type], VPreference::StringForType(type).Buffer());
        EXPECT_EQ(type, VPreference::TypeForString(kNames[type]));
    }
    // One step outside either end of the range gives an empty string.
    EXPECT_STREQ("", VPreference::StringForType(10).Buffer());
    EXPECT_STREQ("", VPreference::StringForType(-1).Buffer());
    // Names match by exact case, and an unknown one falls back to Boolean. A caller therefore
    // can't tell a misspelt type from a real Boolean.
    for (const char* unknown : {"boolean", "midi", "Keyboard shortcuts", "", "Colour"})
        EXPECT_EQ(e_prefBoolean, VPreference::TypeForString(unknown)) << unknown;
}

TEST_F(PreferenceRecords, AWrittenRecordReadsBackWithItsRange)
{
    VPreference written;
    written.SetTitle("Velocity curve");
    written.SetType(e_prefMidi);
    written.GetActualValue() = VValue(64);
    written.SetVisible(true);
    // The range 1 to 100 is deliberately not the Midi default of 0 to 127. A reader that lost the
    // written range and made the default would fail the last two checks.
    VPreference::VLongMinMax* range = new VPreference::VLongMinMax(1, 100);
    written.SetUserData(range);
    // This drops only the test's own reference. The record must hold another, since the range is
    // still needed when the record is written on the next line.
    range->Release();
    const std::string document = WriteObjectToString(written, "curve");
    EXPECT_NE(std::string::npos, document.find("pref_type=\"Midi\"")) << document;
    EXPECT_NE(std::string::npos, document.find("pref_title=\"Velocity curve\"")) << document;

    VPreference read;
    ASSERT_TRUE(ReadObjectFromString(document, read, "curve"));
    EXPECT_STREQ("Velocity curve", read.GetTitle().Buffer());
    EXPECT_EQ(e_prefMidi, read.GetType());
    EXPECT_EQ(64, read.GetActualValue().GetValue().ValueAsInt());
    EXPECT_TRUE(read.IsVisible());
    // The user level was never set on the written record, so it has to come back false.
    EXPECT_FALSE(read.IsUserLevel());
    const VPreference::VLongMinMax* back = UserDataAs<VPreference::VLongMinMax>(read);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(1, back->m_liMin);
    EXPECT_EQ(100, back->m_liMax);
}

TEST_F(PreferenceRecords, ReadingMakesTheTypesDefaultRange)
{
    // Both limits are doubles so that one table serves integer and floating ranges. Rows without a
    // range carry zeros there, which are never compared.
    const struct
    {
        const char* element;
        EPreferenceType type;
        const char* dataClass; // null: no extra data
        double minimum, maximum;
    } cases[] = {
        {"<VPreference pref_title=\"A\" pref_type=\"Midi\"/>", e_prefMidi, "VLongMinMax", 0, 127},
        {"<VPreference pref_title=\"A\" pref_type=\"Integer\"/>", e_prefInteger, "VLongMinMax", 0, 10},
        {"<VPreference pref_title=\"A\" pref_type=\"Floating\"/>", e_prefFloating, "VFloatMinMax", 0, 1},
        {"<VPreference pref_title=\"A\" pref_type=\"Selection\"/>", e_prefSelection, "VObjectArray", 0, 0},
        {"<VPreference pref_title=\"A\" pref_type=\"Path\"/>", e_prefPath, nullptr, 0, 0},
        {"<VPreference pref_title=\"A\" pref_type=\"Nonsense\"/>", e_prefBoolean, nullptr, 0, 0},
        // The range in the document wins over the default.
        {"<VPreference pref_type=\"Integer\"><VLongMinMax name=\"pref_user_data\" pref_min=\"-5\" pref_max=\"5\"/>"
         "</VPreference>",
         e_prefInteger, "VLongMinMax", -5, 5},
        // The type as a child string.
        {"<VPreference><VString name=\"pref_type\" string=\"Midi\"/></VPreference>", e_prefMidi, "VLongMinMax", 0,
         127},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        VPreference read;
        // The fragment is wrapped in a root element, and no object name is passed because these
        // records have none.
        ASSERT_TRUE(ReadObjectFromString(std::string("<root>") + c.element + "</root>", read));
        EXPECT_EQ(c.type, read.GetType());
        // Types without extra data must leave the pointer null. The "Nonsense" row lands here too,
        // because it reads as Boolean.
        if (c.dataClass == nullptr) {
            EXPECT_EQ(nullptr, read.GetUserData());
            continue;
        }
        ASSERT_NE(nullptr, read.GetUserData());
        EXPECT_STREQ(c.dataClass, read.GetUserData()->ClassName());
        // At most one of these two branches runs. For the Selection row neither does, so only its
        // class name is checked.
        if (const auto* range = UserDataAs<VPreference::VLongMinMax>(read)) {
            EXPECT_EQ(c.minimum, range->m_liMin);
            EXPECT_EQ(c.maximum, range->m_liMax);
        }
        if (const auto* range = UserDataAs<VPreference::VFloatMinMax>(read)) {
            EXPECT_EQ(c.minimum, range->m_dMin);
            EXPECT_EQ(c.maximum, range->m_dMax);
        }
    }
}

TEST_F(PreferenceRecords, RunTimeOnlyRecordsWriteAndReadNothing)
{
    // Title and type are set so that an ordinary record would have something to write. Finding no
    // "pref_" at all shows that even the run-time-only flag stays out of the document.
    VPreference runTime;
    runTime.SetTitle("Scratch");
    runTime.SetType(e_prefInteger);
    runTime.SetRunTimeOnly(true);
    const std::string document = WriteObjectToString(runTime);
    EXPECT_EQ(std::string::npos, document.find("pref_")) << document;

    // A document that says so stops the reading there.
    VPreference read;
    // Stopping early still counts as a successful read.
    ASSERT_TRUE(ReadObjectFromString(
        "<root><VPreference pref_run_time_only=\"true\" pref_title=\"Ignored\" pref_type=\"Midi\"/></root>", read));
    EXPECT_TRUE(read.IsRunTimeOnly());
    // "Unknown" is the title of a new record, so the title in the document was not taken. The null
    // user data shows that no Midi range of 0 to 127 was made either.
    EXPECT_STREQ("Unknown", read.GetTitle().Buffer());
    EXPECT_EQ(nullptr, read.GetUserData());
}

TEST_F(PreferenceRecords, ClassRecordsMakeWhatTheirFactoriesPromise)
{
    // NewInstance hands its caller a reference, which is why each object made here is released by
    // hand.
    VObject* preference = VClass::ClassForClassName("VPreference")->NewInstance();
    ASSERT_NE(nullptr, preference);
    EXPECT_STREQ("Unknown", static_cast<VPreference*>(preference)->GetTitle().Buffer());
    preference->Release();
    VObject* range = VClass::ClassForClassName("VFloatMinMax")->NewInstance();
    ASSERT_NE(nullptr, range);
    // The factory's maximum is 10, whereas reading a Floating record without a range gives a
    // maximum of 1. The two defaults are separate, and changing one must not change the other.
    EXPECT_EQ(10.0, static_cast<VPreference::VFloatMinMax*>(range)->m_dMax);
    range->Release();
    VObject* presets = VClass::ClassForClassName("VPresetManager")->NewInstance();
    ASSERT_NE(nullptr, presets);
    EXPECT_EQ(nullptr, static_cast<VPresetManager*>(presets)->GetPresetClass());
    presets->Release();
    // These three classes are known by name but can't be made that way: the lookup has to succeed,
    // and NewInstance then returns null.
    for (const char* name : {"VPreferenceManager", "VPreferenceGroup", "VPreferenceCategory"})
        EXPECT_EQ(nullptr, VClass::ClassForClassName(name)->NewInstance()) << name;
}

TEST_F(PreferenceRecords, RangesKeepTheirPointInADecimalCommaLocale)
{
    brontel::test::DecimalCommaLocale comma;
    // Without such a locale the test would pass without proving anything, so it is reported as
    // skipped.
    if (!comma.IsActive())
        GTEST_SKIP() << "no decimal-comma locale installed";
    // Both numbers are exact in binary, so the plain equality checks at the end need no tolerance.
    VPreference::VFloatMinMax written(-0.25, 2.5);
    const std::string document = WriteObjectToString(written);
    EXPECT_NE(std::string::npos, document.find("pref_min=\"-0.25\"")) << document;
    EXPECT_NE(std::string::npos, document.find("pref_max=\"2.5\"")) << document;
    // It starts at zero for both limits, so the values compared below can only come from the
    // document.
    VPreference::VFloatMinMax read(0.0, 0.0);
    ASSERT_TRUE(ReadObjectFromString(document, read));
    EXPECT_EQ(-0.25, read.m_dMin);
    EXPECT_EQ(2.5, read.m_dMax);
}

} // namespace

} // namespace PreferenceRecordTests_
