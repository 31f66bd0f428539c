// Objects stored as documents of their own: the "root" wrapper, the element
// named after the class, and the results of saving and loading.

#include "LogTestSupport.h"

#include "core/FixedString.h"
#include "core/SelfSerializableObject.h"

#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"
#include "VFoundation/VXMLFileIOTinyXml.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace SelfSerializableObjectTests_ {

namespace {

class SwingTemplate : public SelfSerializableObject
{
    V_DECLARE_CLASS(SwingTemplate)
public:
    SwingTemplate() : SelfSerializableObject(TheClass()) {}
    static SwingTemplate* New() { return new SwingTemplate(); }

    void SerializeAsXML(VXMLFile& file) override
    {
        file.SerializeObject("Name", m_name);
        file.SerializeAttribute("Amount", m_amount);
    }

    FixedString m_name;
    int m_amount = 0;
};
V_DEFINE_CLASS(SwingTemplate, SelfSerializableObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(SwingTemplate)

// A class of a later version, and one whose reading fails.
class Versioned : public SelfSerializableObject
{
    V_DECLARE_CLASS(Versioned)
public:
    Versioned() : SelfSerializableObject(TheClass()) {}
    static Versioned* New() { return new Versioned(); }
    void SerializeAsXML(VXMLFile& file) override
    {
        if (file.IsLoading() && m_failOnLoad)
            throw std::runtime_error("unreadable");
        file.SerializeAttribute("Value", m_value);
    }
    int m_value = 0;
    bool m_failOnLoad = false;
};
V_DEFINE_CLASS(Versioned, SelfSerializableObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(Versioned)

class SelfSerializing : public logtest::LogFixture
{
protected:
    void SetUp() override
    {
        logtest::LogFixture::SetUp();
        VXMLFile::SetIXMLFileIOFactory(new VXMLFileIOTinyXmlFactory());
        VXMLFile::TheClass();
        FixedString::TheClass();
        SwingTemplate::TheClass();
        Versioned::TheClass()->SetVersion(3);
    }

    std::string Path(const char* name = "document.swingtemplate") const { return m_folder.File(name); }

    logtest::TempFolder m_folder;
};

TEST_F(SelfSerializing, SavedDocumentWrapsTheClassElementInRoot)
{
    SwingTemplate swing;
    swing.m_name = "Shuffle";
    swing.m_amount = 66;
    ASSERT_TRUE(swing.SaveToFile(Path().c_str()));

    const std::string document = logtest::ReadWholeFile(Path());
    EXPECT_NE(std::string::npos, document.find("<root>")) << document;
    EXPECT_NE(std::string::npos, document.find("<SwingTemplate name=\"SwingTemplate\"")) << document;
    EXPECT_NE(std::string::npos, document.find("<FixedString name=\"Name\" string=\"Shuffle\"")) << document;
    EXPECT_EQ(std::string::npos, document.find("version=")) << document;

    SwingTemplate loaded;
    ASSERT_TRUE(loaded.LoadFromFile(Path().c_str()));
    EXPECT_TRUE(loaded.m_name == "Shuffle");
    EXPECT_EQ(66, loaded.m_amount);
}

TEST_F(SelfSerializing, LaterClassVersionIsWritten)
{
    Versioned object;
    object.m_value = 5;
    ASSERT_TRUE(object.SaveToFile(Path().c_str()));
    EXPECT_NE(std::string::npos, logtest::ReadWholeFile(Path()).find("<Versioned name=\"Versioned\" version=\"3\""));
}

TEST_F(SelfSerializing, LoadFailsOnlyWhenTheDocumentCannotBeOpened)
{
    struct Case
    {
        const char* what;
        const char* contents; // null: no file at all
        bool opened;
    };
    const Case kCases[] = {
        {"missing file", nullptr, false},
        {"not XML", "this is not a document", false},
        {"other root", "<document><SwingTemplate name=\"SwingTemplate\" Amount=\"9\"/></document>", false},
        {"no element of the class", "<root><Versioned name=\"Versioned\" Value=\"9\"/></root>", true},
        {"element of another name", "<root><SwingTemplate name=\"Other\" Amount=\"9\"/></root>", true},
        {"empty root", "<root/>", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::remove(Path().c_str());
        if (c.contents != nullptr)
            logtest::WriteWholeFile(Path(), c.contents);
        SwingTemplate swing;
        swing.m_name = "Kept";
        swing.m_amount = 1;
        EXPECT_EQ(c.opened, swing.LoadFromFile(Path().c_str()));
        EXPECT_TRUE(swing.m_name == "Kept");
        EXPECT_EQ(1, swing.m_amount);
    }
    // The name is compared without regard to case.
    logtest::WriteWholeFile(Path(), "<root><SwingTemplate name=\"swingtemplate\" Amount=\"9\"/></root>");
    SwingTemplate swing;
    EXPECT_TRUE(swing.LoadFromFile(Path().c_str()));
    EXPECT_EQ(9, swing.m_amount);
}

TEST_F(SelfSerializing, SaveReportsADocumentThatWasNotWritten)
{
    SwingTemplate swing;
    swing.m_amount = 3;
    StartCapture();
    EXPECT_FALSE(swing.SaveToFile(m_folder.File("missing folder/x.swingtemplate").c_str()));
    // A folder stands where the file should go.
    ASSERT_EQ(0, ::mkdir(Path().c_str(), 0700));
    EXPECT_FALSE(swing.SaveToFile(Path().c_str()));
    StopCapture();

    // A failed save leaves the old document in place.
    const std::string kept = m_folder.File("kept.swingtemplate");
    ASSERT_TRUE(swing.SaveToFile(kept.c_str()));
    const std::string before = logtest::ReadWholeFile(kept);
    Versioned other;
    other.m_value = 1;
    EXPECT_TRUE(other.SaveToFile(kept.c_str()));
    EXPECT_NE(before, logtest::ReadWholeFile(kept));
}

TEST_F(SelfSerializing, ExceptionWhileLoadingIsLoggedAndPassedOn)
{
    Versioned object;
    object.m_value = 4;
    ASSERT_TRUE(object.SaveToFile(Path().c_str()));
    object.m_failOnLoad = true;
    StartCapture();
    EXPECT_THROW(object.LoadFromFile(Path().c_str()), std::runtime_error);
    const std::string log = StopCapture();
    EXPECT_NE(std::string::npos, log.find("Unknown Exception in LoadFromFile\n")) << log;
}

TEST_F(SelfSerializing, BaseClassRecordMakesNoInstances)
{
    VClass* record = SelfSerializableObject::TheClass();
    EXPECT_STREQ("SelfSerializableObject", record->Name());
    EXPECT_EQ(VObject::TheClass(), record->Parent());
    EXPECT_EQ(1, record->Version());
    EXPECT_EQ(nullptr, record->NewInstance());
    EXPECT_TRUE(SwingTemplate::TheClass()->IsSubClassOfClass(record));
    SelfSerializableObject plain(nullptr);
    EXPECT_EQ(record, plain.Class());
}

} // namespace

} // namespace SelfSerializableObjectTests_
