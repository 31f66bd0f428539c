/*
 * Checks that a node-and-port identifier has the expected defaults, copies independently and
 * survives a trip through XML, including documents that leave attributes out. The identifier tests
 * share a fixture that installs an XML file factory before each test and clears it afterwards, so
 * no test inherits another's. The last test stands outside that fixture and builds a downsampler
 * in deliberately dirty memory to see its state zeroed.
 */
#include "../../VFoundation/tests/XmlTestSupport.h"
#include "VDSP/DSPTables.h"
#include "VDSP/VDSPNodePortID.h"
#include "VFoundation/VXMLFile.h"
#include "VFoundation/VXMLFileIOTinyXml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

namespace NodePortIDTests_ {

using namespace VDSP;

namespace {

class NodePortID : public ::testing::Test
{
protected:
    void SetUp() override { VXMLFile::SetIXMLFileIOFactory(new VXMLFileIOTinyXmlFactory()); }
    void TearDown() override { VXMLFile::ClearIXMLFileIOFactory(); }
};

TEST_F(NodePortID, ClassRecordAndDefaults)
{
    VDSPNodePortID id;
    EXPECT_EQ(-1, id.m_nodeIndex);
    EXPECT_EQ(VDSPPortID(-1, -1), id.m_portID);

    VClass* record = VDSPNodePortID::TheClass();
    EXPECT_STREQ("VDSPNodePortID", record->Name());
    ASSERT_NE(nullptr, record->Parent());
    EXPECT_STREQ("VObject", record->Parent()->Name());
    EXPECT_EQ(1, record->Version());
    EXPECT_EQ(record, VClass::ClassForClassName("VDSPNodePortID"));
    VObject* made = record->NewInstance();
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(record, made->Class());
    EXPECT_EQ(VDSPNodePortID(), *static_cast<VDSPNodePortID*>(made));
    made->Release();

    const VDSPNodePortID given(3, VDSPPortID(kPortAudioOut, 2));
    EXPECT_EQ(3, given.m_nodeIndex);
    EXPECT_EQ(VDSPPortID(kPortAudioOut, 2), given.m_portID);
}

TEST_F(NodePortID, CopiesAreEqualAndSeparate)
{
    VDSPNodePortID original(7, VDSPPortID(kPortControlIn, 4));
    VDSPNodePortID* copy = original.Copy();
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(&original, copy);
    EXPECT_EQ(VDSPNodePortID::TheClass(), copy->Class());
    EXPECT_EQ(1u, copy->RetainCount());
    EXPECT_EQ(original, *copy);
    // Both the plain index and the nested port are changed, so a copy sharing either with its
    // source would show up in the two checks below.
    copy->m_nodeIndex = 8;
    copy->m_portID.m_index = 5;
    EXPECT_EQ(7, original.m_nodeIndex);
    EXPECT_EQ(4, original.m_portID.m_index);
    copy->Release();

    VDSPNodePortID constructed(original);
    EXPECT_EQ(original, constructed);
    VDSPNodePortID assigned;
    assigned = original;
    EXPECT_EQ(original, assigned);
    // Going through a reference makes the next line a self-assignment, which must leave the value
    // as it was.
    VDSPNodePortID& self = assigned;
    assigned = self;
    EXPECT_EQ(original, assigned);
}

TEST_F(NodePortID, RoundTripsThroughXml)
{
    const VDSPNodePortID cases[] = {
        VDSPNodePortID(),
        VDSPNodePortID(12, VDSPPortID(kPortAudioIn, 3)),
        VDSPNodePortID(0, VDSPPortID(kPortControlOut, 0)),
    };
    for (const VDSPNodePortID& written : cases) {
        VDSPNodePortID source(written);
        const std::string document = xmltest::WriteObjectToString(source);
        // Node index 99 and port index 6 occur in none of the cases, so a read that skipped either
        // would fail the comparison instead of passing on leftovers.
        VDSPNodePortID read(99, VDSPPortID(5, 6));
        ASSERT_TRUE(xmltest::ReadObjectFromString(document, read)) << document;
        EXPECT_EQ(written, read) << document;
    }
    VDSPNodePortID none;
    const std::string document = xmltest::WriteObjectToString(none);
    EXPECT_NE(std::string::npos, document.find("node_index=\"-1\"")) << document;
    EXPECT_NE(std::string::npos, document.find("name=\"port_id\" type=\"-1\" index=\"-1\"")) << document;
}

// Documents written elsewhere: absent attributes keep what was there.
TEST_F(NodePortID, ReadsPartialDocuments)
{
    // The rows fix the reading rules: "id" supplies the port index when "index" is absent, "index"
    // wins when both are given, and a child with a name other than "port_id" changes nothing.
    const struct
    {
        const char* element;
        VDSPNodePortID expected;
    } cases[] = {
        {R"(<VDSPNodePortID node_index="4"><VDSPPortID name="port_id" type="3" id="2"/></VDSPNodePortID>)",
         VDSPNodePortID(4, VDSPPortID(3, 2))},
        {R"(<VDSPNodePortID node_index="4"><VDSPPortID name="port_id" type="3" index="1" id="2"/></VDSPNodePortID>)",
         VDSPNodePortID(4, VDSPPortID(3, 1))},
        {R"(<VDSPNodePortID><VDSPPortID name="port_id" index="8"/></VDSPNodePortID>)",
         VDSPNodePortID(9, VDSPPortID(1, 8))},
        {R"(<VDSPNodePortID node_index="-2"/>)", VDSPNodePortID(-2, VDSPPortID(1, 1))},
        {R"(<VDSPNodePortID node_index="6"><VDSPPortID name="other" type="0" index="0"/></VDSPNodePortID>)",
         VDSPNodePortID(6, VDSPPortID(1, 1))},
    };
    for (const auto& t : cases) {
        // These starting values show through wherever the document is silent. The third row gives
        // only index 8, so the result is node 9, type 1, index 8.
        VDSPNodePortID read(9, VDSPPortID(1, 1));
        ASSERT_TRUE(xmltest::ReadObjectFromString(std::string("<root>") + t.element + "</root>", read)) << t.element;
        EXPECT_EQ(t.expected.m_nodeIndex, read.m_nodeIndex) << t.element;
        EXPECT_EQ(t.expected.m_portID, read.m_portID) << t.element;
    }
}

TEST(DownsamplerVariant, StateIsClearedAtConstructionAndByReset)
{
    static_assert(sizeof(VDownsampler2FltNoDecimateA::m_state) == 68, "17 single-precision values");
    alignas(VDownsampler2FltNoDecimateA) unsigned char storage[sizeof(VDownsampler2FltNoDecimateA)];
    // Fresh memory may happen to be zero, so it is filled with a non-zero pattern first; only a
    // constructor that clears the state can then pass.
    std::memset(storage, 0x5a, sizeof storage);
    auto* d = new (storage) VDownsampler2FltNoDecimateA();
    for (float v : d->m_state)
        EXPECT_EQ(0.0f, v);

    // Each slot gets a non-zero value, counting up from 1, so a Reset that missed one would be
    // caught.
    for (int i = 0; i < VDownsampler2FltNoDecimateA::kStateCount; ++i)
        d->m_state[i] = 1.0f + static_cast<float>(i);
    EXPECT_EQ(0, d->Reset());
    for (float v : d->m_state)
        EXPECT_EQ(0.0f, v);
    // Placement new took no heap memory, so the destructor is called by hand and there is no
    // delete.
    d->~VDownsampler2FltNoDecimateA();
}

} // namespace

} // namespace NodePortIDTests_
