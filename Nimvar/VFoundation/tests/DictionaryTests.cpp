// Dictionaries: lookup by equal keys, replacement, storing order, copies,
// and both XML forms (the written one text-exact, damaged ones harmless).

#include "VFoundation/VDictionary.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VString.h"
#include "VFoundation/VValue.h"
#include "VFoundation/VXMLFile.h"

#include "LogTestSupport.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace DictionaryTests_ {

namespace {

// Keys by text: the dictionary takes its own copy of each.
void Put(VDictionary& dictionary, const char* key, int value)
{
    VString keyObject(key);
    // The new value starts with one reference, held here, and the dictionary adds its own. The
    // Release below gives up the first, so a stored value then belongs to the dictionary alone and
    // a refused one is freed.
    VValue* valueObject = new VValue(value);
    EXPECT_TRUE(dictionary.SetObjectForKey(valueObject, &keyObject));
    valueObject->Release();
}

// The value stored for the text, or -1 when there is none.
int Get(const VDictionary& dictionary, const char* key)
{
    VString keyObject(key);
    const VObject* value = dictionary.ObjectForKeyMutable(&keyObject);
    if (value == nullptr)
        return -1;
    // A value of another class makes the exact cast return null and gives -2, so a failed check
    // shows whether the key was missing (-1) or held the wrong kind of object. Stored test values
    // must therefore not be -1 or -2.
    const VValue* asValue = VObjectCastExact<VValue>(value);
    return asValue != nullptr ? asValue->GetValue().ValueAsInt() : -2;
}

// Walks the keys by index and ends each with a semicolon, so the keys a and b give "a;b;" and an
// empty dictionary gives an empty string. A key that is not a VString shows up as a question mark
// instead of being dropped, which keeps the positions visible.
std::string KeysInOrder(const VDictionary& dictionary)
{
    std::string keys;
    for (int i = 0; i < dictionary.Count(); ++i)
    {
        const VString* key = VObjectCastExact<VString>(dictionary.KeyAtIndex(i));
        keys += key != nullptr ? key->Buffer() : "?";
        keys += ';';
    }
    return keys;
}

TEST(Dictionary, StoresLooksUpAndReplacesByEqualKeys)
{
    VDictionary dictionary;
    EXPECT_EQ(0, dictionary.Count());
    EXPECT_EQ(-1, Get(dictionary, "gain"));

    Put(dictionary, "gain", 1);
    Put(dictionary, "pan", 2);
    Put(dictionary, "tune", 3);
    EXPECT_EQ(1, Get(dictionary, "gain"));
    EXPECT_EQ(2, Get(dictionary, "pan"));
    EXPECT_EQ(3, Get(dictionary, "tune"));
    EXPECT_EQ(-1, Get(dictionary, "Gain")); // equality is exact

    // Index 1 is "pan", the second key stored. Its address is kept so that the later check
    // compares the object itself; a new key with the same text would fail it.
    const VObject* firstKey = dictionary.KeyAtIndex(1);
    Put(dictionary, "pan", 20);
    EXPECT_EQ(3, dictionary.Count());
    EXPECT_EQ(20, Get(dictionary, "pan"));
    // The first key object stays; only the value changes.
    EXPECT_EQ(firstKey, dictionary.KeyAtIndex(1));
    EXPECT_EQ("gain;pan;tune;", KeysInOrder(dictionary));
}

TEST(Dictionary, KeepsItsOwnCopyOfEachKeyAndRetainsValues)
{
    VDictionary dictionary;
    VString* key = VString::NewString("name");
    VValue* value = new VValue(5);
    ASSERT_TRUE(dictionary.SetObjectForKey(value, key));
    // The count of 1 shows that the dictionary did not retain the caller's key, while the value's
    // count of 2 is one reference for this test and one for the dictionary.
    EXPECT_EQ(1u, key->RetainCount());
    EXPECT_NE(key, dictionary.KeyAtIndex(0));
    EXPECT_EQ(2u, value->RetainCount());

    *key = "changed";
    // The caller's key now reads "changed", yet the entry is still found under "name", so changing
    // a key object after storing it cannot move or lose the entry.
    EXPECT_EQ(5, Get(dictionary, "name"));

    // Replacing releases the old value.
    VValue* other = new VValue(6);
    VString sameKey("name");
    ASSERT_TRUE(dictionary.SetObjectForKey(other, &sameKey));
    // Back to the test's own reference: the dictionary let go of the old value when it took the
    // new one.
    EXPECT_EQ(1u, value->RetainCount());
    EXPECT_EQ(2u, other->RetainCount());

    dictionary.RemoveAllObjects();
    EXPECT_EQ(0, dictionary.Count());
    EXPECT_EQ(1u, other->RetainCount());
    // Each of the three heap objects is down to the reference it was created with, so one Release
    // apiece ends them.
    key->Release();
    value->Release();
    other->Release();
}

// A refused call must leave no half-stored entry behind, hence the count of 0 after both attempts.
// Looking up a null key is allowed and finds nothing.
TEST(Dictionary, RefusesNullKeysAndValues)
{
    VDictionary dictionary;
    VString key("k");
    VValue* value = new VValue(1);
    EXPECT_FALSE(dictionary.SetObjectForKey(value, nullptr));
    EXPECT_FALSE(dictionary.SetObjectForKey(nullptr, &key));
    EXPECT_EQ(0, dictionary.Count());
    EXPECT_EQ(nullptr, dictionary.ObjectForKeyMutable(nullptr));
    value->Release();
}

TEST(Dictionary, CopyIsDeepAndDescriptionListsBothArrays)
{
    VDictionary dictionary;
    Put(dictionary, "a", 1);
    Put(dictionary, "b", 2);

    VDictionary* copy = dictionary.Copy();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(VDictionary::TheClass(), copy->Class());
    EXPECT_EQ("a;b;", KeysInOrder(*copy));
    // Different addresses prove that the values themselves were duplicated and not just retained a
    // second time.
    EXPECT_NE(dictionary.ValueAtIndex(0), copy->ValueAtIndex(0));
    EXPECT_EQ(1, Get(*copy, "a"));
    // Replacing the value in the source must not reach the copy, which still answers 1 afterwards.
    Put(dictionary, "a", 10);
    EXPECT_EQ(1, Get(*copy, "a"));

    // Copying from null empties the target instead of leaving its two entries in place.
    copy->DeepCopyContents(nullptr);
    EXPECT_EQ(0, copy->Count());
    // Source and target are the same object here. Nothing is checked afterwards; the call only has
    // to return and leave an object that can be released.
    copy->DeepCopyContents(copy);
    copy->Release();

    const std::string description = dictionary.Description().Buffer();
    // Position 0 ties the text to the very start of the description. The item count appears once
    // for the dictionary and once for each of its two arrays, and the key array comes before the
    // value array.
    EXPECT_EQ(0u, description.find("[VDictionary]\n items: 2\nkeyArray:\n[VObjectArray] items: 2")) << description;
    EXPECT_NE(std::string::npos, description.find("\nvalueArray:\n[VObjectArray] items: 2")) << description;
}

// These values are part of the XML format: the version is the number written into the version
// attribute, and the two member names are the name attributes by which the older form marks its
// arrays. Changing one affects documents already written.
TEST(Dictionary, ClassRecordCarriesVersionTwoAndTheMemberNames)
{
    EXPECT_STREQ("VDictionary", VDictionary::TheClass()->Name());
    EXPECT_EQ(2, VDictionary::TheClass()->Version());
    EXPECT_STREQ("keyArray", VDictionary::KeyArrayMemberName().Buffer());
    EXPECT_STREQ("valueArray", VDictionary::ValueArrayMemberName().Buffer());
    EXPECT_STREQ("VDictionaryPair", VDictionaryPair::TheClass()->Name());
    EXPECT_EQ(1, VDictionaryPair::TheClass()->Version());
}

// Runs dictionaries through the XML classes entirely in memory. Write turns an object into a
// document string and Read fills an object from one, so a test can chain them or feed Read a
// handmade document.
class DictionaryXml : public logtest::LogFixture
{
protected:
    // The base fixture comes first because the trace capture used below belongs to it. The reader
    // looks up classes by the names found in a document, so the classes these documents use are
    // touched here, before anything is read.
    void SetUp() override
    {
        logtest::LogFixture::SetUp();
        VXMLFile::SetIXMLFileIOFactory(xmltest::NewBackEndFactory());
        VString::TheClass();
        VValue::TheClass();
        VObjectArray::TheClass();
        VDictionary::TheClass();
        VDictionaryPair::TheClass();
    }

    static std::string Write(VObject& object)
    {
        VString target;
        VXMLFile file;
        EXPECT_TRUE(file.WriteFileToString(target, "root"));
        EXPECT_TRUE(file.WriteObject(nullptr, object));
        EXPECT_TRUE(file.CloseFile());
        // The text is returned as a std::string, a copy that stays valid after target is
        // destroyed.
        return target.Buffer();
    }

    // Returns false when the document cannot be opened under the root element, and otherwise
    // whatever ReadObject reports. Tests on damaged input ignore the result and look at the object
    // instead.
    static bool Read(const std::string& document, VObject& object)
    {
        VXMLFile file;
        if (!file.ReadFileFromString(VString(document.c_str()), "root"))
            return false;
        const bool read = file.ReadObject(nullptr, object);
        // The level must be back at 1 whether or not the object was read; a reader that stopped
        // inside a nested element would leave the file at a deeper level and fail here.
        EXPECT_EQ(1, file.GetLevel());
        return read;
    }

    // Reads the document while capturing the trace.
    std::string ReadTraced(const std::string& document, VObject& object)
    {
        StartCapture();
        // The result is dropped on purpose: callers judge by the returned trace and by what ended
        // up in the object.
        Read(document, object);
        return StopCapture();
    }
};

TEST_F(DictionaryXml, WritesVersionTwoWithOnePairElementPerEntry)
{
    VDictionary dictionary;
    Put(dictionary, "gain", 1);
    Put(dictionary, "pan", 2);
    // The whole document is compared, so attribute order, the space before a closing slash and the
    // absence of line breaks are all fixed by this test. Without entries the element has no
    // children and closes itself.
    EXPECT_EQ("<root><VDictionary version=\"2\" count=\"2\">"
              "<VDictionaryPair><VString string=\"gain\" /><VValue type=\"int\" value=\"1\" /></VDictionaryPair>"
              "<VDictionaryPair><VString string=\"pan\" /><VValue type=\"int\" value=\"2\" /></VDictionaryPair>"
              "</VDictionary></root>",
              Write(dictionary));

    VDictionary empty;
    EXPECT_EQ("<root><VDictionary version=\"2\" count=\"0\" /></root>", Write(empty));
}

TEST_F(DictionaryXml, RoundTripKeepsEntriesInOrder)
{
    VDictionary dictionary;
    // The keys are deliberately not in alphabetical order, so a store that sorted them would be
    // noticed. Their values are 0, 10, 20 and 30, which ties each value to its key.
    const char* const keys[] = {"zeta", "alpha", "mid", "a much longer key text than ten"};
    for (int i = 0; i < 4; ++i)
        Put(dictionary, keys[i], i * 10);

    VDictionary loaded;
    ASSERT_TRUE(Read(Write(dictionary), loaded));
    EXPECT_EQ("zeta;alpha;mid;a much longer key text than ten;", KeysInOrder(loaded));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(i * 10, Get(loaded, keys[i])) << keys[i];
}

TEST_F(DictionaryXml, ElementWithoutVersionIsReadInTheTwoArrayForm)
{
    // Keys and values stand in two separate arrays and are matched by position: x with 7, y with
    // 8.
    const std::string document =
        "<root><VDictionary>"
        "<VObjectArray name=\"keyArray\" count=\"2\"><VString string=\"x\" /><VString string=\"y\" /></VObjectArray>"
        "<VObjectArray name=\"valueArray\" count=\"2\"><VValue type=\"int\" value=\"7\" />"
        "<VValue type=\"int\" value=\"8\" /></VObjectArray>"
        "</VDictionary></root>";
    VDictionary loaded;
    ASSERT_TRUE(Read(document, loaded));
    EXPECT_EQ("x;y;", KeysInOrder(loaded));
    EXPECT_EQ(7, Get(loaded, "x"));
    EXPECT_EQ(8, Get(loaded, "y"));

    // Another version number means the older form too.
    VDictionary fromVersionOne;
    std::string versionOne = document;
    // 13 is the length of the opening tag being replaced. The search cannot hit the closing tag,
    // since that one has a slash after the bracket.
    versionOne.replace(versionOne.find("<VDictionary>"), 13, "<VDictionary version=\"1\">");
    ASSERT_TRUE(Read(versionOne, fromVersionOne));
    EXPECT_EQ("x;y;", KeysInOrder(fromVersionOne));
}

// The arrays are matched by position, so unequal lengths leave no valid pairing and nothing is
// taken over, not even the pairs that would fit. In the first document x could be matched with 7,
// but it must not appear.
TEST_F(DictionaryXml, TwoArrayFormThatDoesNotPairUpLeavesTheDictionaryAsItWas)
{
    const char* const documents[] = {
        // More keys than values.
        "<root><VDictionary>"
        "<VObjectArray name=\"keyArray\" count=\"2\"><VString string=\"x\" /><VString string=\"y\" /></VObjectArray>"
        "<VObjectArray name=\"valueArray\" count=\"1\"><VValue type=\"int\" value=\"7\" /></VObjectArray>"
        "</VDictionary></root>",
        // No value array at all.
        "<root><VDictionary>"
        "<VObjectArray name=\"keyArray\" count=\"1\"><VString string=\"x\" /></VObjectArray>"
        "</VDictionary></root>",
        // A value of an unknown class leaves the arrays unequal.
        "<root><VDictionary>"
        "<VObjectArray name=\"keyArray\" count=\"1\"><VString string=\"x\" /></VObjectArray>"
        "<VObjectArray name=\"valueArray\" count=\"1\"><NoSuchClass /></VObjectArray>"
        "</VDictionary></root>",
    };
    for (const char* document : documents)
    {
        VDictionary dictionary;
        // An entry put in beforehand tells an untouched dictionary from one that was emptied and
        // then not refilled.
        Put(dictionary, "kept", 1);
        Read(document, dictionary);
        EXPECT_EQ("kept;", KeysInOrder(dictionary)) << document;
        EXPECT_EQ(1, Get(dictionary, "kept")) << document;
    }
}

// Each document holds one sound pair, so only the count can be what stops it from being read.
// Zero, a negative number, a missing attribute and a text that is no number all give an empty
// dictionary.
TEST_F(DictionaryXml, VersionTwoNeedsAPositiveCount)
{
    const char* const documents[] = {
        "<root><VDictionary version=\"2\" count=\"0\"><VDictionaryPair><VString string=\"x\" />"
        "<VValue type=\"int\" value=\"1\" /></VDictionaryPair></VDictionary></root>",
        "<root><VDictionary version=\"2\" count=\"-3\"><VDictionaryPair><VString string=\"x\" />"
        "<VValue type=\"int\" value=\"1\" /></VDictionaryPair></VDictionary></root>",
        "<root><VDictionary version=\"2\"><VDictionaryPair><VString string=\"x\" />"
        "<VValue type=\"int\" value=\"1\" /></VDictionaryPair></VDictionary></root>",
        "<root><VDictionary version=\"2\" count=\"lots\"><VDictionaryPair><VString string=\"x\" />"
        "<VValue type=\"int\" value=\"1\" /></VDictionaryPair></VDictionary></root>",
    };
    for (const char* document : documents)
    {
        VDictionary loaded;
        Read(document, loaded);
        EXPECT_EQ(0, loaded.Count()) << document;
    }
}

// A positive count only opens the way to the children and does not limit them: with a count of 1
// and two pairs in the document, both a and b are loaded.
TEST_F(DictionaryXml, TheChildrenDecideHowManyPairsAreRead)
{
    VDictionary loaded;
    Read("<root><VDictionary version=\"2\" count=\"1\">"
         "<VDictionaryPair><VString string=\"a\" /><VValue type=\"int\" value=\"1\" /></VDictionaryPair>"
         "<VDictionaryPair><VString string=\"b\" /><VValue type=\"int\" value=\"2\" /></VDictionaryPair>"
         "</VDictionary></root>",
         loaded);
    EXPECT_EQ("a;b;", KeysInOrder(loaded));

    // A repeated key replaces the value it had.
    VDictionary repeated;
    Read("<root><VDictionary version=\"2\" count=\"2\">"
         "<VDictionaryPair><VString string=\"a\" /><VValue type=\"int\" value=\"1\" /></VDictionaryPair>"
         "<VDictionaryPair><VString string=\"a\" /><VValue type=\"int\" value=\"9\" /></VDictionaryPair>"
         "</VDictionary></root>",
         repeated);
    // Two pairs with one key give a single entry holding 9, the later value, just as storing twice
    // through SetObjectForKey would.
    EXPECT_EQ("a;", KeysInOrder(repeated));
    EXPECT_EQ(9, Get(repeated, "a"));
}

TEST_F(DictionaryXml, DamagedPairsAreTracedAndSkipped)
{
    struct Case
    {
        const char* element;
        const char* trace;
    };
    // A wrong element in the place of a pair is traced under VObjectArray, a fault inside a pair
    // under VDictionaryPair. In the second case the class attribute and not the element name
    // decides, and its extra letter s is enough to have it refused.
    const Case cases[] = {
        {"<VString string=\"stray\" />",
         "VObjectArray::SerializeAsXML - Inappropriate class element in VDictionary 'VString'\n"},
        {"<Other class=\"VDictionaryPairs\" />",
         "VObjectArray::SerializeAsXML - Inappropriate class element in VDictionary 'VDictionaryPairs'\n"},
        {"<VDictionaryPair />", "VDictionaryPair::SerializeAsXML - Error opening first child element\n"},
        {"<VDictionaryPair><NoSuchClass /><VValue type=\"int\" value=\"1\" /></VDictionaryPair>",
         "VDictionaryPair::SerializeAsXML - No class for className 'NoSuchClass'\n"},
        {"<VDictionaryPair><VObject /><VValue type=\"int\" value=\"1\" /></VDictionaryPair>",
         "VDictionaryPair::SerializeAsXML - Error allocating new object of class: VObject\n"},
        {"<VDictionaryPair><VString string=\"lonely\" /></VDictionaryPair>",
         "VDictionaryPair::SerializeAsXML - Error opening second child element\n"},
        {"<VDictionaryPair><VString string=\"k\" /><NoSuchClass /></VDictionaryPair>",
         "VDictionaryPair::SerializeAsXML - No class for className 'NoSuchClass'\n"},
    };
    for (const Case& c : cases)
    {
        // The damaged element comes first and a sound pair follows, so the checks on "good" prove
        // that reading goes on after the fault and that nothing of the damaged pair was stored.
        const std::string document = std::string("<root><VDictionary version=\"2\" count=\"2\">") + c.element +
                                     "<VDictionaryPair><VString string=\"good\" /><VValue type=\"int\" value=\"4\" />"
                                     "</VDictionaryPair></VDictionary></root>";
        VDictionary loaded;
        const std::string trace = ReadTraced(document, loaded);
        // The message is searched for and not compared whole, so other trace lines around it do
        // not matter.
        EXPECT_NE(std::string::npos, trace.find(c.trace)) << c.element << "\n" << trace;
        EXPECT_EQ("good;", KeysInOrder(loaded)) << c.element;
        EXPECT_EQ(4, Get(loaded, "good")) << c.element;
    }
}

// The count promises three pairs but there is no child to open. This differs from a count of 0,
// which is how an empty dictionary is written.
TEST_F(DictionaryXml, VersionTwoWithoutChildrenIsTraced)
{
    VDictionary loaded;
    const std::string trace = ReadTraced("<root><VDictionary version=\"2\" count=\"3\" /></root>", loaded);
    EXPECT_NE(std::string::npos, trace.find("VObjectArray::SerializeAsXML - Error opening first child element\n"))
        << trace;
    EXPECT_EQ(0, loaded.Count());
}

TEST_F(DictionaryXml, DictionariesNestAsValues)
{
    VDictionary inner;
    Put(inner, "depth", 2);
    VDictionary outer;
    VString key("inner");
    // The outer dictionary keeps a reference to an object on the stack. It is declared after inner
    // and therefore destroyed before it; swapping the two declarations would break that.
    ASSERT_TRUE(outer.SetObjectForKey(&inner, &key));

    VDictionary loaded;
    ASSERT_TRUE(Read(Write(outer), loaded));
    ASSERT_EQ(1, loaded.Count());
    // The same key object serves for the lookup, since keys are matched by their text and not by
    // address.
    const VDictionary* loadedInner = VObjectCastExact<VDictionary>(loaded.ObjectForKeyMutable(&key));
    ASSERT_NE(nullptr, loadedInner);
    EXPECT_EQ(2, Get(*loadedInner, "depth"));
}

TEST_F(DictionaryXml, GarbageDocumentsLeaveTheDictionaryAlone)
{
    VDictionary dictionary;
    Put(dictionary, "kept", 1);
    const std::string good = Write(dictionary);
    // The first input is a valid document cut in half, which falls inside the key element of its
    // only pair. The third is given with its length because it is raw bytes, not readable text.
    const std::string inputs[] = {
        good.substr(0, good.size() / 2),
        "<root><VDictionary version=\"2\" count=\"2\"><VDictionaryPair><VString",
        std::string("\x01\x02<<>>\xff", 7),
        "",
    };
    for (const std::string& input : inputs)
    {
        // One dictionary is used for the whole list, so its entry has to survive the inputs one
        // after another.
        Read(input, dictionary);
        EXPECT_EQ("kept;", KeysInOrder(dictionary));
        EXPECT_EQ(1, Get(dictionary, "kept"));
    }
}

} // namespace

} // namespace DictionaryTests_
