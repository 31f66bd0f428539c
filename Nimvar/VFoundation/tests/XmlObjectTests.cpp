// Objects in XML documents: object elements named by class, nested members,
// creation by class name (with the expected class), strings and arrays.

#include "VFoundation/VXMLFile.h"

#include "VFoundation/VObjectArray.h"
#include "VFoundation/VString.h"

#include "DecimalCommaLocale.h"
#include "LogTestSupport.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace XmlObjectTests_ {

using xmltest::WriteObjectToString;

namespace {

// Runs small test classes through VXMLFile and compares the result with exact document texts,
// object fields and log lines. Parts, wheels and cars share one SerializeAsXML for both
// directions, and the faulty class throws on loading. The fixture installs the platform's back end
// and registers the class records before a test body runs, because elements are matched to classes
// through those records. ReadFromString then parses a text, reads one object below the root and
// checks that the document is back at level 1. Objects made with New are reference counted, so a
// test releases what it creates or receives.
class XmlTestPart : public VObject
{
    V_DECLARE_CLASS(XmlTestPart)
public:
    XmlTestPart() : VObject(TheClass()) {}
    static XmlTestPart* New() { return new XmlTestPart(); }

    // The same calls write when saving and read when loading. Attributes come out in call order,
    // so reordering these lines changes the golden documents. Size and gain have no default and
    // are written even when zero, while label has a default and is left out when it equals it: a
    // fresh part gives size="0" gain="0" and no label.
    void SerializeAsXML(VXMLFile& file) override
    {
        VObject::SerializeAsXML(file);
        file.SerializeAttribute("size", m_size);
        file.SerializeAttribute("gain", m_gain);
        file.SerializeAttribute("label", m_label, VString::EmptyString());
    }

    int m_size = 0;
    double m_gain = 0.0;
    VString m_label;

protected:
    // Lets a derived class pass its own record up. Without it a wheel would be built with the
    // part's record, and Class() and the element name would say XmlTestPart.
    explicit XmlTestPart(VClass* pClass) : VObject(pClass) {}
};
V_DEFINE_CLASS(XmlTestPart, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(XmlTestPart)

class XmlTestWheel : public XmlTestPart
{
    V_DECLARE_CLASS(XmlTestWheel)
public:
    XmlTestWheel() : XmlTestPart(TheClass()) {}
    static XmlTestWheel* New() { return new XmlTestWheel(); }

    // The part's attributes go first, so radius follows size and gain in the golden documents.
    void SerializeAsXML(VXMLFile& file) override
    {
        XmlTestPart::SerializeAsXML(file);
        file.SerializeAttribute("radius", m_radius);
    }

    float m_radius = 0.0f;
};
// The base named here has to agree with the C++ base: the tests expect a wheel to be accepted
// where a part is asked for, and a part element to be readable into a wheel.
V_DEFINE_CLASS(XmlTestWheel, XmlTestPart)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(XmlTestWheel)

// Throws while reading, to show that nothing half-read is kept.
class XmlTestFaulty : public VObject
{
    V_DECLARE_CLASS(XmlTestFaulty)
public:
    XmlTestFaulty() : VObject(TheClass()) {}
    static XmlTestFaulty* New() { return new XmlTestFaulty(); }
    void SerializeAsXML(VXMLFile& file) override
    {
        // Throws only on loading, so the failure comes after the reader has already made the
        // object. That is the moment AnObjectThatThrowsWhileReadingIsNotKept looks at.
        if (file.IsLoading())
            throw std::runtime_error("unreadable");
    }
};
V_DEFINE_CLASS(XmlTestFaulty, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(XmlTestFaulty)

class XmlTestCar : public VObject
{
    V_DECLARE_CLASS(XmlTestCar)
public:
    XmlTestCar() : VObject(TheClass()) {}
    static XmlTestCar* New() { return new XmlTestCar(); }

    // Members become child elements named by their class, with the member name in the name
    // attribute: the engine is written as XmlTestPart name="engine", and the typed array as
    // VObjectArray name="parts".
    void SerializeAsXML(VXMLFile& file) override
    {
        VObject::SerializeAsXML(file);
        file.SerializeAttribute("make", m_make, VString::EmptyString());
        file.SerializeObject("engine", m_engine);
        file.SerializeObject("parts", m_parts);
    }

    VString m_make;
    // Held by value, so loading fills this object in place. The members of m_parts are instead
    // created from the class each element names.
    XmlTestPart m_engine;
    VObjectArrayTmpl<XmlTestPart> m_parts;
};
V_DEFINE_CLASS(XmlTestCar, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(XmlTestCar)

class XmlObjects : public logtest::LogFixture
{
protected:
    void SetUp() override
    {
        logtest::LogFixture::SetUp();
        // Has to come before a test opens a document, so that reading and writing go through the
        // back end chosen for this platform.
        VXMLFile::SetIXMLFileIOFactory(xmltest::NewBackEndFactory());
        // Documents find classes only once their records exist.
        VXMLFile::TheClass();
        VString::TheClass();
        VObjectArray::TheClass();
        XmlTestPart::TheClass();
        // Gives the wheel's record a version other than the default, which is why wheel elements
        // carry version="2" in the golden documents while parts have no version attribute.
        XmlTestWheel::TheClass()->SetVersion(2);
        XmlTestFaulty::TheClass();
        XmlTestCar::TheClass();
    }

    // Returns false both when the text does not parse and when no element fits, so a caller cannot
    // tell the two apart. The name is optional; null takes the first element whose class fits.
    static bool ReadFromString(const std::string& document, VObject& object, const char* name = nullptr)
    {
        VXMLFile file;
        if (!file.ReadFileFromString(VString(document.c_str()), "root"))
            return false;
        const bool read = file.ReadObject(name, object);
        // Checked whether or not an object was found: a failed search must also leave the document
        // at the root, or a following read would start in the wrong place.
        EXPECT_EQ(1, file.GetLevel());
        return read;
    }
};

// The caller owns the returned reference and must release it, also after adding the part to an
// array.
XmlTestPart* NewPart(int size, double gain)
{
    XmlTestPart* part = XmlTestPart::New();
    part->m_size = size;
    part->m_gain = gain;
    return part;
}

void FillCar(XmlTestCar& car)
{
    car.m_make = "Brontel";
    car.m_engine.m_size = 8;
    car.m_engine.m_gain = 0.75;
    car.m_engine.m_label = "V8 & co";
    XmlTestPart* part = NewPart(1, 0.1);
    XmlTestWheel* wheel = XmlTestWheel::New();
    wheel->m_size = 4;
    wheel->m_gain = -2.5;
    // One third has no short decimal form. It is written with six significant digits as 0.333333,
    // so the value read back differs slightly from the one set here.
    wheel->m_radius = 1.0f / 3.0f;
    car.m_parts.AddObject(part);
    car.m_parts.AddObject(wheel);
    // The array keeps its own reference from AddObject, so dropping these two leaves the members
    // alive and owned by the array alone.
    part->Release();
    wheel->Release();
}

// The layout for files, with line breaks and four spaces per level. Documents written to a string
// hold the same elements without any white space between them.
const char* const kCarFileForm = "<root>\n"
                                 "    <XmlTestCar make=\"Brontel\">\n"
                                 "        <XmlTestPart name=\"engine\" size=\"8\" gain=\"0.75\" label=\"V8 &amp; co\" />\n"
                                 "        <VObjectArray name=\"parts\" count=\"2\">\n"
                                 "            <XmlTestPart size=\"1\" gain=\"0.1\" />\n"
                                 "            <XmlTestWheel version=\"2\" size=\"4\" gain=\"-2.5\" radius=\"0.333333\" />\n"
                                 "        </VObjectArray>\n"
                                 "    </XmlTestCar>\n"
                                 "</root>\n";

// Meant for a car that has been read back, not for one fresh from FillCar: the radius is compared
// with the rounded 0.333333, and 1/3 as a float lies outside the tolerance of EXPECT_FLOAT_EQ.
void ExpectSameCar(const XmlTestCar& car)
{
    EXPECT_STREQ("Brontel", car.m_make.Buffer());
    EXPECT_EQ(8, car.m_engine.m_size);
    EXPECT_EQ(0.75, car.m_engine.m_gain);
    EXPECT_STREQ("V8 & co", car.m_engine.m_label.Buffer());
    // An ASSERT in a helper leaves the helper only, and the calling test goes on. Here it keeps
    // the indexing below from running on a short array; the one on the class guards the cast to a
    // wheel.
    ASSERT_EQ(2, car.m_parts.Count());
    EXPECT_EQ(XmlTestPart::TheClass(), car.m_parts[0]->Class());
    EXPECT_EQ(1, car.m_parts[0]->m_size);
    EXPECT_EQ(0.1, car.m_parts[0]->m_gain);
    ASSERT_EQ(XmlTestWheel::TheClass(), car.m_parts[1]->Class());
    EXPECT_EQ(-2.5, car.m_parts[1]->m_gain);
    EXPECT_FLOAT_EQ(0.333333f, static_cast<XmlTestWheel*>(car.m_parts[1])->m_radius);
}

TEST_F(XmlObjects, NestedObjectsWriteTheGoldenDocumentAndReadBack)
{
    logtest::TempFolder folder;
    const std::string path = folder.File("car.xml");
    {
        // The inner scope ends the writer and its car before the file is opened again, so what is
        // compared later can only have come from the file.
        XmlTestCar car;
        FillCar(car);
        VXMLFile file;
        ASSERT_TRUE(file.OpenFileForWrite(path.c_str(), "root"));
        EXPECT_TRUE(file.SerializeObject(nullptr, car));
        EXPECT_TRUE(file.CloseFile());
    }
    EXPECT_EQ(kCarFileForm, logtest::ReadWholeFile(path));

    XmlTestCar car;
    VXMLFile file;
    ASSERT_TRUE(file.OpenFileForRead(path.c_str(), "root"));
    // The same call as for writing; the direction follows from how the document was opened.
    EXPECT_TRUE(file.SerializeObject(nullptr, car));
    ExpectSameCar(car);
}

TEST_F(XmlObjects, GoldenDocumentsHoldInADecimalCommaLocale)
{
    brontel::test::DecimalCommaLocale locale;
    if (!locale.IsActive())
        GTEST_SKIP() << "no decimal-comma locale installed";
    XmlTestCar written;
    FillCar(written);
    const std::string text = WriteObjectToString(written);
    XmlTestCar read;
    const bool ok = ReadFromString(text, read);
    // Both writing and reading have run under the comma locale by now. It is put back before the
    // checks, so a decimal comma can only show up through the text or the values already taken.
    locale.Restore();

    EXPECT_EQ("<root><XmlTestCar make=\"Brontel\"><XmlTestPart name=\"engine\" size=\"8\" gain=\"0.75\" "
              "label=\"V8 &amp; co\" /><VObjectArray name=\"parts\" count=\"2\"><XmlTestPart size=\"1\" "
              "gain=\"0.1\" /><XmlTestWheel version=\"2\" size=\"4\" gain=\"-2.5\" radius=\"0.333333\" />"
              "</VObjectArray></XmlTestCar></root>",
              text);
    EXPECT_TRUE(ok);
    ExpectSameCar(read);
}

TEST_F(XmlObjects, ReadObjectMatchesTheObjectsClassOrItsBases)
{
    // The wheel comes first on purpose. Reading into a part passes over it, since a wheel is more
    // than a part, and takes the second element with size 3.
    const std::string document = "<root><XmlTestWheel size=\"4\" radius=\"2\" /><XmlTestPart size=\"3\" /></root>";
    XmlTestPart part;
    EXPECT_TRUE(ReadFromString(document, part));
    EXPECT_EQ(3, part.m_size) << "a wheel element is not read into a plain part";

    XmlTestWheel wheel;
    EXPECT_TRUE(ReadFromString("<root><XmlTestPart size=\"5\" /></root>", wheel));
    EXPECT_EQ(5, wheel.m_size) << "a base-class element is read into a wheel";

    XmlTestPart untouched;
    untouched.m_size = 9;
    EXPECT_FALSE(ReadFromString("<root><VString string=\"x\" /><xmltestpart size=\"1\" /></root>", untouched))
        << "class names are looked up exactly";
    EXPECT_EQ(9, untouched.m_size);
}

TEST_F(XmlObjects, TheClassAttributeOverridesTheElementName)
{
    const std::string document =
        "<root><Item class=\"XmlTestWheel\" name=\"front\" size=\"6\" /><XmlTestPart class=\"VString\" /></root>";
    XmlTestWheel wheel;
    // The element is called Item, so only its class attribute can make it fit. The name is
    // compared without regard to case: "FRONT" finds "front".
    EXPECT_TRUE(ReadFromString(document, wheel, "FRONT"));
    EXPECT_EQ(6, wheel.m_size);

    XmlTestPart part;
    part.m_size = 2;
    // Works both ways: the XmlTestPart element counts as a VString and is passed over, while Thing
    // counts as a part and gives size 7.
    EXPECT_TRUE(ReadFromString("<root><XmlTestPart class=\"VString\" size=\"1\" /><Thing class=\"XmlTestPart\" "
                               "size=\"7\" /></root>",
                               part));
    EXPECT_EQ(7, part.m_size);

    VXMLFile file;
    ASSERT_TRUE(file.ReadFileFromString(VString(document.c_str()), "root"));
    EXPECT_TRUE(file.CanReadObject("front", XmlTestWheel::TheClass()));
    EXPECT_FALSE(file.CanReadObject("rear", XmlTestWheel::TheClass()));
    // The first element does not fit either: its class is the wheel, which cannot be read into a
    // plain part.
    EXPECT_FALSE(file.CanReadObject(nullptr, XmlTestPart::TheClass())) << "the second element claims VString";
    EXPECT_TRUE(file.CanReadObject(nullptr, VString::TheClass()));
    EXPECT_FALSE(file.CanReadObject(nullptr, nullptr));
    EXPECT_EQ(1, file.GetLevel());
}

TEST_F(XmlObjects, NamesSelectAmongElementsOfTheSameClass)
{
    const std::string document =
        "<root><XmlTestPart name=\"a\" size=\"1\" /><XmlTestPart Name=\"b\" size=\"2\" />"
        "<XmlTestPart name=\"B\" size=\"3\" /></root>";
    XmlTestPart part;
    // The value is matched ignoring case but the attribute's own name is not. The second element
    // has no "name" attribute at all, so "b" finds the third one, spelled "B".
    EXPECT_TRUE(ReadFromString(document, part, "b"));
    EXPECT_EQ(3, part.m_size) << "\"Name\" is not \"name\"";
    part.m_size = 0;
    EXPECT_FALSE(ReadFromString(document, part, "c"));
    EXPECT_EQ(0, part.m_size);
}

TEST_F(XmlObjects, NumberedObjectsReadAsReadObjectReadsEachName)
{
    // Names as "%d" writes them, ignoring case; the first element of a
    // fitting class wins; other classes, other spellings and numbers past the
    // count are passed over.
    const std::string document = "<root>"
                                 "<XmlTestPart name=\"p3\" size=\"30\" />"
                                 "<VString name=\"p1\" string=\"x\" />"
                                 "<XmlTestPart name=\"P1\" size=\"10\" />"
                                 "<XmlTestPart name=\"p1\" size=\"11\" />"
                                 "<XmlTestWheel name=\"p0\" size=\"1\" />"
                                 "<XmlTestPart name=\"p0\" size=\"2\" />"
                                 "<XmlTestPart name=\"p02\" size=\"20\" />"
                                 "<XmlTestPart name=\"p+4\" size=\"40\" />"
                                 "<XmlTestPart name=\"p4 \" size=\"41\" />"
                                 "<XmlTestPart name=\"p5\" size=\"50\" />"
                                 "<XmlTestPart name=\"p\" size=\"60\" />"
                                 "<XmlTestPart name=\"q4\" size=\"42\" />"
                                 "<XmlTestPart name=\"p4\" size=\"43\"><XmlTestPart name=\"p2\" size=\"21\" /></XmlTestPart>"
                                 "<XmlTestPart name=\"p99999999999\" size=\"70\" />"
                                 "</root>";
    // Numbers 0 to 4 are asked for, so p5 is past the end. Number 2 stays unread: "p02" is another
    // spelling, and the real p2 sits inside p4, where a search among the root's children does not
    // look.
    constexpr int kCount = 5;
    XmlTestPart oneByOne[kCount];
    XmlTestPart inOnePass[kCount];
    VXMLFile each;
    ASSERT_TRUE(each.ReadFileFromString(VString(document.c_str()), "root"));
    bool expected[kCount];
    for (int n = 0; n < kCount; ++n) {
        // The value -1 marks a part that was not read. Number 2 must still hold it in both arrays,
        // which the comparison below checks along with the flags.
        oneByOne[n].m_size = inOnePass[n].m_size = -1;
        expected[n] = each.ReadObject(("p" + std::to_string(n)).c_str(), oneByOne[n]);
    }
    VXMLFile file;
    ASSERT_TRUE(file.ReadFileFromString(VString(document.c_str()), "root"));
    VObject* objects[kCount] = {&inOnePass[0], &inOnePass[1], &inOnePass[2], &inOnePass[3], &inOnePass[4]};
    bool read[kCount];
    StartCapture();
    // Four of the five are found: 0, 1, 3 and 4. The prefix is given in upper case here and in
    // lower case in the loop above, and both must give the same result.
    EXPECT_EQ(4, file.ReadNumberedObjects("P", objects, read, kCount));
    const std::string log = StopCapture();
    EXPECT_EQ(1, file.GetLevel());
    for (int n = 0; n < kCount; ++n) {
        EXPECT_EQ(expected[n], read[n]) << n;
        EXPECT_EQ(oneByOne[n].m_size, inOnePass[n].m_size) << n;
    }
    EXPECT_EQ(2, inOnePass[0].m_size);
    EXPECT_EQ(10, inOnePass[1].m_size);
    EXPECT_EQ(30, inOnePass[3].m_size);
    EXPECT_EQ(43, inOnePass[4].m_size);
    EXPECT_NE(std::string::npos, log.find("Skipped element 'p1' of class 'VString'")) << log;

    // A null object is not read; nothing is read outside a loading document.
    objects[1] = nullptr;
    EXPECT_EQ(3, file.ReadNumberedObjects("p", objects, read, kCount));
    EXPECT_FALSE(read[1]);
    VXMLFile closed;
    // Set beforehand to show that the call clears the flags even when it has no document to read
    // from.
    read[0] = true;
    EXPECT_EQ(0, closed.ReadNumberedObjects("p", objects, read, kCount));
    EXPECT_FALSE(read[0]);
}

TEST_F(XmlObjects, ReadAndCreateObjectMakesOnlyTheExpectedKind)
{
    const std::string document = "<root><NoSuchClass /><VString string=\"x\" /><XmlTestPart name=\"p\" size=\"1\" />"
                                 "<Item class=\"XmlTestWheel\" name=\"w\" size=\"2\" /></root>";
    VXMLFile file;
    ASSERT_TRUE(file.ReadFileFromString(VString(document.c_str()), "root"));

    StartCapture();
    // Passes over three elements, each with its own log line: an unknown class, a VString, and a
    // part, which is a base of the wheel and so not enough. The Item element then yields the wheel
    // with size 2.
    VObject* wheel = file.ReadAndCreateObject(nullptr, XmlTestWheel::TheClass());
    const std::string log = StopCapture();
    ASSERT_NE(nullptr, wheel);
    EXPECT_EQ(XmlTestWheel::TheClass(), wheel->Class());
    EXPECT_EQ(2, static_cast<XmlTestWheel*>(wheel)->m_size);
    // The caller receives the single reference and has to release it.
    EXPECT_EQ(1u, wheel->RetainCount());
    wheel->Release();
    EXPECT_NE(std::string::npos, log.find("No class for className 'NoSuchClass'")) << log;
    EXPECT_NE(std::string::npos, log.find("Skipped element of class 'VString'")) << log;
    EXPECT_NE(std::string::npos, log.find("Skipped element of class 'XmlTestPart'")) << log;

    StartCapture();
    // With no expected class the first element that can be created wins. The search starts again
    // at the root's first child, passes NoSuchClass and makes the VString.
    VObject* any = file.ReadAndCreateObject(nullptr, nullptr);
    StopCapture();
    ASSERT_NE(nullptr, any);
    EXPECT_EQ(VString::TheClass(), any->Class());
    any->Release();

    VObject* named = file.ReadAndCreateObject("P", XmlTestPart::TheClass());
    ASSERT_NE(nullptr, named);
    EXPECT_EQ(XmlTestPart::TheClass(), named->Class());
    named->Release();

    EXPECT_EQ(nullptr, file.ReadAndCreateObject("nobody", nullptr));
    EXPECT_EQ(1, file.GetLevel());

    VString target;
    VXMLFile writer;
    ASSERT_TRUE(writer.WriteFileToString(target, "root"));
    EXPECT_EQ(nullptr, writer.ReadAndCreateObject(nullptr, nullptr)) << "never while saving";
}

TEST_F(XmlObjects, WriteObjectNeedsAnObjectAndAPosition)
{
    XmlTestPart part;
    VXMLFile file;
    // No document is open yet, so there is nowhere to write.
    EXPECT_FALSE(file.WriteObject(nullptr, part));
    EXPECT_FALSE(file.SerializeObject(nullptr, part));
    VString target;
    ASSERT_TRUE(file.WriteFileToString(target, "root"));
    EXPECT_FALSE(file.WriteObject("x", static_cast<VObject*>(nullptr)));
    EXPECT_TRUE(file.WriteObject("", part)) << "an empty name is not written";
    EXPECT_FALSE(file.ReadObject(nullptr, part)) << "never while saving";
    file.CloseFile();
    // Holds just the one successful write, so the refused calls before and after it left nothing
    // in the document.
    EXPECT_STREQ("<root><XmlTestPart size=\"0\" gain=\"0\" /></root>", target.Buffer());
}

// --- Strings ----------------------------------------------------------------

TEST_F(XmlObjects, ShortStringsAreAttributesAndLongOnesText)
{
    struct Case
    {
        const char* text;
        const char* document;
    };
    // The limit is ten bytes: "ten bytes!" has exactly ten and stays an attribute, "eleven byte"
    // has eleven and becomes text.
    const Case cases[] = {
        {"", "<root><VString string=\"\" /></root>"},
        {"ten bytes!", "<root><VString string=\"ten bytes!\" /></root>"},
        {"eleven byte", "<root><VString>eleven byte</VString></root>"},
        {"a <long> & \"quoted\" text", "<root><VString>a &lt;long&gt; &amp; &quot;quoted&quot; text</VString></root>"},
    };
    for (const Case& c : cases)
    {
        VString written(c.text);
        EXPECT_EQ(c.document, WriteObjectToString(written)) << c.text;
        // Starts with other content, so the empty case proves that reading replaces the old text
        // and does not just leave it.
        VString read("previous");
        EXPECT_TRUE(ReadFromString(c.document, read));
        EXPECT_STREQ(c.text, read.Buffer());
    }

    VString named("x");
    EXPECT_EQ("<root><VString name=\"title\" string=\"x\" /></root>", WriteObjectToString(named, "title"));
}

TEST_F(XmlObjects, StringsReadTheAttributeTheTextOrNothing)
{
    struct Case
    {
        const char* document;
        const char* text;
    };
    // The attribute wins over text. Without one, the element's text is used with its white space
    // condensed, even after a comment or a child element. With neither, the read succeeds and
    // gives an empty string.
    const Case cases[] = {
        {"<root><VString string=\"attr\">text wins not</VString></root>", "attr"},
        {"<root><VString><!-- before -->  long   text\n\twith  runs </VString></root>", "long text with runs"},
        {"<root><VString><Child />after</VString></root>", "after"},
        {"<root><VString /></root>", ""},
        {"<root><VString string=\"\" /></root>", ""},
    };
    for (const Case& c : cases)
    {
        VString read("previous");
        EXPECT_TRUE(ReadFromString(c.document, read)) << c.document;
        EXPECT_STREQ(c.text, read.Buffer()) << c.document;
    }
}

// --- Arrays -----------------------------------------------------------------

TEST_F(XmlObjects, ArraysRoundTripTheirMembersInOrder)
{
    VObjectArray* array = VObjectArray::NewObjectArray();
    VString* shortText = VString::NewString("short");
    VString* longText = VString::NewString("a text longer than ten bytes");
    XmlTestPart* part = NewPart(3, 0.5);
    array->AddObject(shortText);
    array->AddObject(part);
    array->AddObject(longText);
    shortText->Release();
    longText->Release();
    part->Release();

    const std::string document = WriteObjectToString(*array);
    EXPECT_EQ("<root><VObjectArray count=\"3\"><VString string=\"short\" /><XmlTestPart size=\"3\" gain=\"0.5\" />"
              "<VString>a text longer than ten bytes</VString></VObjectArray></root>",
              document);

    VObjectArray* read = VObjectArray::NewObjectArray();
    // Reading has to replace the old members: with this one kept, the count below would be 4 and
    // not 3.
    VString* stale = VString::NewString("stale");
    read->AddObject(stale);
    stale->Release();
    EXPECT_TRUE(ReadFromString(document, *read));
    ASSERT_EQ(3, read->Count());
    EXPECT_TRUE(read->ObjectAtIndex(0)->IsEqual(array->ObjectAtIndex(0)));
    EXPECT_EQ(3, static_cast<XmlTestPart*>(read->ObjectAtIndex(1))->m_size);
    EXPECT_TRUE(read->ObjectAtIndex(2)->IsEqual(array->ObjectAtIndex(2)));
    EXPECT_EQ(1u, read->ObjectAtIndex(1)->RetainCount()) << "the array holds the only reference";
    read->Release();
    array->Release();
}

TEST_F(XmlObjects, ArrayReadingSkipsUnknownAndUnexpectedClasses)
{
    // Five children against a count of 9. NoSuchClass has no record, and VClass has one but no
    // object can be made from it, which leaves the part, the string and the wheel.
    const std::string document = "<root><VObjectArray count=\"9\"><NoSuchClass /><XmlTestPart size=\"1\" />"
                                 "<VString string=\"x\" /><Item class=\"XmlTestWheel\" size=\"2\" />"
                                 "<VClass /></VObjectArray></root>";
    VObjectArray* any = VObjectArray::NewObjectArray();
    StartCapture();
    EXPECT_TRUE(ReadFromString(document, *any));
    std::string log = StopCapture();
    EXPECT_EQ(3, any->Count()) << "the count attribute does not decide";
    EXPECT_NE(std::string::npos, log.find("VObjectArray::SerializeAsXML - No class for className 'NoSuchClass'"));
    EXPECT_NE(std::string::npos, log.find("VObjectArray::SerializeAsXML - Error allocating new object of class: VClass"));
    any->Release();

    // A typed array makes only its own kind.
    VObjectArrayTmpl<XmlTestPart> parts;
    StartCapture();
    EXPECT_TRUE(ReadFromString(document, parts));
    log = StopCapture();
    // The part and the wheel, since a derived class counts as the expected kind; the string is
    // passed over.
    ASSERT_EQ(2, parts.Count());
    EXPECT_EQ(1, parts[0]->m_size);
    EXPECT_EQ(XmlTestWheel::TheClass(), parts[1]->Class());
    EXPECT_NE(std::string::npos, log.find("Skipped element of class 'VString': not a XmlTestPart")) << log;

    // An explicit expectation on a plain array.
    VObjectArray* wheels = VObjectArray::NewObjectArray();
    VXMLFile file;
    ASSERT_TRUE(file.ReadFileFromString(VString(document.c_str()), "root"));
    // SerializeAsXMLExpecting reads from the current element, so the array element must be opened
    // first, a step ReadObject otherwise takes care of. The level must still be 2 afterwards.
    ASSERT_TRUE(file.OpenFirstChildElement("VObjectArray"));
    StartCapture();
    wheels->SerializeAsXMLExpecting(file, XmlTestWheel::TheClass());
    StopCapture();
    EXPECT_EQ(2, file.GetLevel());
    ASSERT_EQ(1, wheels->Count());
    EXPECT_EQ(XmlTestWheel::TheClass(), wheels->ObjectAtIndex(0)->Class());
    wheels->Release();
}

TEST_F(XmlObjects, ArrayWithoutCountOrChildren)
{
    VObjectArray* array = VObjectArray::NewObjectArray();
    StartCapture();
    EXPECT_TRUE(ReadFromString("<root><VObjectArray><VString string=\"a\" /></VObjectArray></root>", *array));
    const std::string log = StopCapture();
    EXPECT_EQ(1, array->Count());
    EXPECT_NE(std::string::npos, log.find("VObjectArray::SerializeAsXML - Attribute 'count' not found"));

    // The array still holds the member from the first read. An element without children empties
    // it, whatever its count says.
    EXPECT_TRUE(ReadFromString("<root><VObjectArray count=\"2\" /></root>", *array));
    EXPECT_EQ(0, array->Count());
    EXPECT_EQ("<root><VObjectArray count=\"0\" /></root>", WriteObjectToString(*array));
    array->Release();
}

TEST_F(XmlObjects, AnObjectThatThrowsWhileReadingIsNotKept)
{
    VObjectArray* array = VObjectArray::NewObjectArray();
    // Compared again after the throw: an equal count shows that the half-read object was
    // destroyed, and did not merely stay out of the array.
    const int liveBefore = XmlTestFaulty::TheClass()->LiveCount();
    StartCapture();
    EXPECT_THROW(ReadFromString("<root><VObjectArray count=\"1\"><XmlTestFaulty /></VObjectArray></root>", *array),
                 std::runtime_error);
    // Reached because EXPECT_THROW catches the exception, so the capture is ended here as usual.
    StopCapture();
    EXPECT_EQ(0, array->Count());
    EXPECT_EQ(liveBefore, XmlTestFaulty::TheClass()->LiveCount());
    array->Release();
}

TEST_F(XmlObjects, MalformedDocumentsLeaveTheObjectAsItWas)
{
    XmlTestCar car;
    FillCar(car);
    const std::string golden = WriteObjectToString(car);
    // Cuts the document at each length from 0, the empty text, to two bytes short of the whole.
    for (size_t length = 0; length + 1 < golden.size(); ++length)
    {
        XmlTestCar target;
        FillCar(target);
        // Differs from the "Brontel" in the document, so even a read that stopped right after the
        // first attribute would show.
        target.m_make = "kept";
        EXPECT_FALSE(ReadFromString(golden.substr(0, length), target)) << length;
        EXPECT_STREQ("kept", target.m_make.Buffer());
        EXPECT_EQ(2, target.m_parts.Count());
    }
}

} // namespace

} // namespace XmlObjectTests_
