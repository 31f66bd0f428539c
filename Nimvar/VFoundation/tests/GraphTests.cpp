// Graphs: node and edge identifiers, removal and replacement, copies,
// sub-graphs and merges, and the XML form (only node and edge elements are
// taken into the arrays; damaged documents leave the graph as it was).

#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VGraph.h"
#include "VFoundation/VString.h"
#include "VFoundation/VValue.h"
#include "VFoundation/VXMLFile.h"

#include "LogTestSupport.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace GraphTests_ {

namespace {

// Puts the name into the node's property dictionary under the key "name". NodeName later looks it
// up with a different key object of the same text, so the match goes by content and not by
// address.
void SetNodeName(VGraphNode& node, const char* name)
{
    VString key("name");
    // NewString hands this function a reference of its own. It is given back once the dictionary
    // holds the value, which then lives as long as its entry does.
    VString* value = VString::NewString(name);
    node.Properties().SetObjectForKey(value, &key);
    value->Release();
}

// Gives a printable name even where something is missing: "-" for a null node, such as the open
// end of an edge, and "?" for a node without a string under "name". A failed comparison of Edges
// or Nodes thus tells the two cases apart.
std::string NodeName(const VGraphNode* node)
{
    if (node == nullptr)
        return "-";
    VString key("name");
    const VString* name = VObjectCastExact<VString>(node->Properties().ObjectForKeyMutable(&key));
    return name != nullptr ? name->Buffer() : "?";
}

// The edges as "first-second" by node names, in array order.
std::string Edges(const VGraph& graph)
{
    // A space follows each edge, the last one included, so expected texts end in a space and a
    // graph without edges gives "".
    std::string text;
    for (int i = 0; i < graph.EdgeCount(); ++i)
    {
        const VGraphEdge* edge = graph.EdgeAtIndex(i);
        text += NodeName(edge->Node1()) + "-" + NodeName(edge->Node2()) + " ";
    }
    return text;
}

// Joins name and identifier without a separator, in array order, so one comparison covers names,
// numbering and order: "A0 B1 C2 " is node A with identifier 0 at index 0, and so on.
std::string Nodes(const VGraph& graph)
{
    std::string text;
    for (int i = 0; i < graph.NodeCount(); ++i)
        text += NodeName(graph.NodeAtIndex(i)) + std::to_string(graph.NodeAtIndex(i)->NodeID()) + " ";
    return text;
}

// A, B, C with edges A-B and B-C.
class GraphFixture : public logtest::LogFixture
{
protected:
    // The base fixture comes first, and the XML back end must be set before a test calls Write or
    // Read. The class records of the objects that occur in the documents are requested up front,
    // so a missing one is reported here and not as a puzzling read failure.
    void SetUp() override
    {
        logtest::LogFixture::SetUp();
        VXMLFile::SetIXMLFileIOFactory(xmltest::NewBackEndFactory());
        for (VClass* record : {VString::TheClass(), VValue::TheClass(), VObjectArray::TheClass(),
                               VDictionary::TheClass(), VDictionaryPair::TheClass(), VGraph::TheClass(),
                               VGraphNode::TheClass(), VGraphEdge::TheClass(), VPDFConnection::TheClass()})
            ASSERT_NE(nullptr, record);
        // The fixture owns this one reference. The nodes added next carry numbers from the master
        // counter, which depend on how many nodes were made earlier in the process, so a test that
        // compares identifiers has to have them reassigned first.
        graph = VGraph::New();
        a = AddNode("A");
        b = AddNode("B");
        c = AddNode("C");
        ab = AddEdge(a, b);
        bc = AddEdge(b, c);
    }
    // Releases whatever graph the member points to at that time. A test that releases the graph
    // itself must therefore put another in its place, as DestroyingTheGraphDetachesNodesOthersHold
    // does.
    void TearDown() override
    {
        graph->Release();
        logtest::LogFixture::TearDown();
    }

    // Returns a borrowed pointer: the creating reference is given up once the graph has its own.
    // The pointer is good while the graph keeps the node, so a test that removes the node and
    // still wants to look at it must call Retain first. Without a target the node goes to the
    // fixture's graph.
    VGraphNode* AddNode(const char* name, VGraph* target = nullptr)
    {
        VGraphNode* node = VGraphNode::New();
        SetNodeName(*node, name);
        EXPECT_TRUE((target != nullptr ? target : graph)->AddNode(node));
        node->Release();
        return node;
    }

    // The ends are set before the edge is added, so the graph receives it already joined. As with
    // AddNode, the returned pointer is borrowed from the graph.
    VGraphEdge* AddEdge(VGraphNode* from, VGraphNode* to, VGraph* target = nullptr)
    {
        VGraphEdge* edge = VGraphEdge::New();
        edge->SetNodes(from, to);
        EXPECT_TRUE((target != nullptr ? target : graph)->AddEdge(edge));
        edge->Release();
        return edge;
    }

    // Stores the object without a name inside a "root" element. The text is taken after CloseFile,
    // so that it includes the closing root tag that the expected documents end with.
    static std::string Write(VObject& object)
    {
        VString target;
        VXMLFile file;
        EXPECT_TRUE(file.WriteFileToString(target, "root"));
        EXPECT_TRUE(file.WriteObject(nullptr, object));
        EXPECT_TRUE(file.CloseFile());
        return target.Buffer();
    }

    // Answers false both when the root element can't be opened and when the object can't be read.
    // Whatever ReadObject answers, the reader must be back at level 1, inside the root element; a
    // failed read that left it deeper would upset whatever is read next.
    static bool Read(const std::string& document, VObject& object)
    {
        VXMLFile file;
        // The text passes through c_str(), so a zero byte ends the document. The 16-byte damaged
        // input further down arrives as the 14 characters "<root><VGraph>".
        if (!file.ReadFileFromString(VString(document.c_str()), "root"))
            return false;
        const bool read = file.ReadObject(nullptr, object);
        EXPECT_EQ(1, file.GetLevel());
        return read;
    }

    // The one owning pointer here; the node and edge pointers below are borrowed from this graph
    // and hold no reference.
    VGraph* graph = nullptr;
    VGraphNode* a = nullptr;
    VGraphNode* b = nullptr;
    VGraphNode* c = nullptr;
    VGraphEdge* ab = nullptr;
    VGraphEdge* bc = nullptr;
};

// Compares identifiers relative to each other, since the counter's start depends on the tests run
// before. MasterGraphNodeID is the number the next node will get: after nodes n and n+1 it stands
// at n+2. A node made between these lines would break the sums.
TEST(GraphNode, NewNodesTakeTheNextMasterIdentifier)
{
    VGraphNode* first = VGraphNode::New();
    VGraphNode* second = VGraphNode::New();
    EXPECT_EQ(first->NodeID() + 1, second->NodeID());
    EXPECT_EQ(second->NodeID() + 1, VGraphNode::MasterGraphNodeID());
    EXPECT_EQ(0, first->Attrib());
    EXPECT_EQ(nullptr, first->Graph());
    EXPECT_EQ(nullptr, first->GraphCriticalSection());
    EXPECT_TRUE(*first == *first);
    EXPECT_FALSE(*first == *second);
    first->Release();
    second->Release();

    // Fixed texts of the stored form. The last two appear as attributes in the golden document, so
    // changing them would make existing documents lose their edge ends.
    EXPECT_STREQ("nodeID", VGraphNode::KeyNodeID().Buffer());
    EXPECT_STREQ("screen_XY", VGraphNode::KeyScreenXY().Buffer());
    EXPECT_STREQ("screen_minimised", VGraphNode::KeyScreenMinimised().Buffer());
    EXPECT_STREQ("sliderX", VGraph::KeySliderX().Buffer());
    EXPECT_STREQ("sliderY", VGraph::KeySliderY().Buffer());
    EXPECT_STREQ("srcNode_ID", VGraphEdge::ms_attribTag_srcNodeID);
    EXPECT_STREQ("dstNode_ID", VGraphEdge::ms_attribTag_dstNodeID);
}

// The copy starts outside any graph although the original belongs to one, while the original's
// link and critical section stay as they were.
TEST(GraphNode, CopyTakesIdentifierAttribAndPropertiesButNotTheGraph)
{
    VGraph graph;
    VGraphNode* node = VGraphNode::New();
    node->SetAttrib(7);
    node->SetNodeID(42);
    SetNodeName(*node, "n");
    graph.AddNode(node);

    VGraphNode* copy = node->Copy();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(42, copy->NodeID());
    EXPECT_EQ(7, copy->Attrib());
    EXPECT_EQ("n", NodeName(copy));
    // Different addresses for the same name show that the property values are duplicated too, not
    // shared between the two dictionaries.
    EXPECT_NE(node->Properties().ValueAtIndex(0), copy->Properties().ValueAtIndex(0));
    EXPECT_EQ(nullptr, copy->Graph());
    EXPECT_EQ(&graph, node->Graph());
    EXPECT_EQ(graph.CriticalSection(), node->GraphCriticalSection());
    EXPECT_NE(nullptr, graph.CriticalSection());
    copy->Release();
    node->Release();
}

// The edge keeps node identifiers beside its node pointers, as a snapshot taken by SetNodes.
// Renumbering a node doesn't reach the edge by itself, and -1 stands for an end without a node.
TEST(GraphEdge, RecordsTheIdentifiersOfItsNodes)
{
    VGraphEdge* edge = VGraphEdge::New();
    EXPECT_EQ(-1, edge->EdgeID());
    EXPECT_EQ(-1, edge->Node1ID());
    EXPECT_EQ(-1, edge->Node2ID());
    VGraphNode* first = VGraphNode::New();
    VGraphNode* second = VGraphNode::New();
    first->SetNodeID(3);
    second->SetNodeID(4);
    EXPECT_TRUE(edge->SetNodes(first, second));
    EXPECT_EQ(3, edge->Node1ID());
    EXPECT_EQ(4, edge->Node2ID());
    // One reference is the test's, the other the edge's.
    EXPECT_EQ(2u, first->RetainCount());

    // The snapshot still says 4 after the node has become 9; UpdateNodeIDs brings it up to date.
    second->SetNodeID(9);
    EXPECT_EQ(4, edge->Node2ID());
    edge->UpdateNodeIDs();
    EXPECT_EQ(9, edge->Node2ID());

    edge->SetEdgeID(5);
    // An edge copy is shallow in its ends: it points to the same two node objects. It is released
    // before the retain counts below are checked, because its own references would show up in
    // them.
    VGraphEdge* copy = edge->Copy();
    EXPECT_EQ(5, copy->EdgeID());
    EXPECT_EQ(first, copy->Node1());
    EXPECT_EQ(second, copy->Node2());
    copy->Release();

    // Moves the first node from one end to the other and drops the second. The edge must let go of
    // the node it no longer uses, hence the count of 1 for second, and first must survive the
    // change of ends.
    edge->SetNodes(nullptr, first);
    EXPECT_EQ(-1, edge->Node1ID());
    EXPECT_EQ(3, edge->Node2ID());
    EXPECT_EQ(1u, second->RetainCount());
    edge->Release();
    EXPECT_EQ(1u, first->RetainCount());
    first->Release();
    second->Release();
}

// B has neighbours A and C, so it counts 2, and the added edge B-B leaves that at 2. A null node
// has no neighbours and is not contained, without being an error.
TEST_F(GraphFixture, CountsNeighboursWithoutSelfLoops)
{
    EXPECT_EQ(3, graph->NodeCount());
    EXPECT_EQ(2, graph->EdgeCount());
    EXPECT_EQ(1, graph->CountNeighboursOfNode(a));
    EXPECT_EQ(2, graph->CountNeighboursOfNode(b));
    AddEdge(b, b);
    EXPECT_EQ(2, graph->CountNeighboursOfNode(b));
    EXPECT_EQ(0, graph->CountNeighboursOfNode(nullptr));
    EXPECT_TRUE(graph->ContainsNode(a));
    EXPECT_TRUE(graph->ContainsEdge(ab));
    EXPECT_FALSE(graph->ContainsNode(nullptr));
}

TEST_F(GraphFixture, AssignsDenseIdentifiersAndFindsNodesByThem)
{
    // Numbers nodes and edges by array position from 0 and refreshes the identifiers recorded in
    // the edges, so the edge B-C now says 1 and 2. With three nodes, 3 is the first identifier
    // that finds nothing.
    graph->AssignUniqueIDs();
    EXPECT_EQ("A0 B1 C2 ", Nodes(*graph));
    EXPECT_EQ(0, ab->EdgeID());
    EXPECT_EQ(1, bc->EdgeID());
    EXPECT_EQ(1, bc->Node1ID());
    EXPECT_EQ(2, bc->Node2ID());
    EXPECT_EQ(b, graph->NodeForID(1));
    EXPECT_EQ(nullptr, graph->NodeForID(3));

    // Renumbers the nodes alone, starting at 10. The edge B-C goes on saying 2 for C until
    // UpdateEdgeNodeIDs copies the new 12 into it.
    graph->AssignUniqueIDsToAllNodes(10);
    EXPECT_EQ("A10 B11 C12 ", Nodes(*graph));
    EXPECT_EQ(2, bc->Node2ID()); // recorded until updated
    graph->UpdateEdgeNodeIDs();
    EXPECT_EQ(12, bc->Node2ID());
}

// Both edges end at B, so none is left, although A and C stay. The changed flag is cleared before
// each part: a successful removal must set it, and refused ones, for a foreign or a null node,
// must leave it alone.
TEST_F(GraphFixture, RemovingANodeTakesItsEdgesWithIt)
{
    graph->SetChanged(false);
    EXPECT_TRUE(graph->RemoveNode(b));
    EXPECT_TRUE(graph->Changed());
    EXPECT_EQ(0, graph->EdgeCount());
    EXPECT_EQ(2, graph->NodeCount());
    EXPECT_FALSE(graph->ContainsNode(b));

    VGraphNode* outside = VGraphNode::New();
    graph->SetChanged(false);
    EXPECT_FALSE(graph->RemoveNode(outside));
    EXPECT_FALSE(graph->RemoveNode(nullptr));
    EXPECT_FALSE(graph->Changed());
    outside->Release();
}

TEST_F(GraphFixture, RemovingANodeThatOthersHoldDetachesIt)
{
    ASSERT_TRUE(graph->RemoveEdge(ab));
    EXPECT_FALSE(graph->RemoveEdge(ab));
    EXPECT_FALSE(graph->RemoveEdge(nullptr));
    EXPECT_EQ(1, graph->EdgeCount());

    // Keeps B alive past its removal; without this reference the checks of its graph and critical
    // section would read a destroyed node. Its remaining edge B-C still goes with it.
    b->Retain();
    EXPECT_EQ(graph, b->Graph());
    ASSERT_TRUE(graph->RemoveNode(b));
    EXPECT_EQ(nullptr, b->Graph());
    EXPECT_EQ(nullptr, b->GraphCriticalSection());
    b->Release();
    EXPECT_EQ(0, graph->EdgeCount());
}

// The extra loop B-B is the hard case, since both of its ends have to move to D. Edge order and
// directions stay as they were.
TEST_F(GraphFixture, ReplacingANodeRejoinsEveryEdge)
{
    AddEdge(b, b);
    VGraphNode* d = VGraphNode::New();
    SetNodeName(*d, "D");
    // Needed to look at B after the graph has dropped it.
    b->Retain();
    ASSERT_TRUE(graph->ReplaceNode(b, d));
    EXPECT_EQ("A-D D-C D-D ", Edges(*graph));
    // D takes over B's index, so the positions of the other nodes don't shift.
    EXPECT_EQ(d, graph->NodeAtIndex(1));
    EXPECT_EQ(graph, d->Graph());
    EXPECT_EQ(nullptr, b->Graph());
    // The count left is the test's own. The graph's reference is gone, and so are those of A-B,
    // B-C and both ends of the loop.
    EXPECT_EQ(1u, b->RetainCount()); // no edge holds it any more
    EXPECT_FALSE(graph->ReplaceNode(b, d));
    EXPECT_FALSE(graph->ReplaceNode(a, nullptr));
    b->Release();
    d->Release();
}

TEST_F(GraphFixture, CopiesAreDeepAndJoinedToTheirOwnNodes)
{
    // Gives the original a property, so that the empty property set of the copy further down means
    // something.
    VString key("owner");
    VValue* value = new VValue(1);
    graph->Properties().SetObjectForKey(value, &key);
    value->Release();

    VGraph* copy = graph->Copy();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ("A-B B-C ", Edges(*copy));
    for (int i = 0; i < copy->NodeCount(); ++i)
    {
        EXPECT_NE(graph->NodeAtIndex(i), copy->NodeAtIndex(i));
        EXPECT_EQ(graph->NodeAtIndex(i)->NodeID(), copy->NodeAtIndex(i)->NodeID());
        EXPECT_EQ(copy, copy->NodeAtIndex(i)->Graph());
    }
    // Compares addresses, because names alone would also match if the copied edges still pointed
    // to the original's nodes.
    EXPECT_EQ(copy->NodeAtIndex(0), copy->EdgeAtIndex(0)->Node1());
    EXPECT_EQ(copy->NodeAtIndex(1), copy->EdgeAtIndex(1)->Node1());
    EXPECT_EQ(0, copy->Properties().Count()); // properties stay with the original
    EXPECT_EQ(graph, a->Graph());

    // Assigns the copy, then the graph to itself, which must not empty it. The copy is released
    // between the two checks, so the assigned graph has to stand on nodes and edges of its own.
    VGraph* assigned = VGraph::New();
    *assigned = *copy;
    *assigned = *assigned;
    EXPECT_EQ("A-B B-C ", Edges(*assigned));
    copy->Release();
    EXPECT_EQ("A-B B-C ", Edges(*assigned));
    assigned->Release();

    VGraph* viaCopyGraph = graph->CopyGraph();
    EXPECT_EQ(3, viaCopyGraph->NodeCount());
    viaCopyGraph->Release();
}

TEST_F(GraphFixture, SubGraphHoldsCopiesOfTheChosenNodesAndTheirEdges)
{
    EXPECT_EQ(nullptr, graph->CreateSubGraphWithNodes(nullptr));

    // A and B are chosen and C is not, so A-B comes along and B-C is dropped for want of one end.
    // The list is released before the result is examined; the sub-graph doesn't depend on it.
    VObjectArrayTmpl<VGraphNode>* chosen = VObjectArrayTmpl<VGraphNode>::NewTyped();
    chosen->AddObject(a);
    chosen->AddObject(b);
    VGraph* sub = graph->CreateSubGraphWithNodes(chosen);
    chosen->Release();
    ASSERT_NE(nullptr, sub);
    // The sub-graph numbers its nodes from 0, whatever identifiers the originals carry.
    EXPECT_EQ("A0 B1 ", Nodes(*sub));
    EXPECT_EQ("A-B ", Edges(*sub));
    EXPECT_NE(a, sub->NodeAtIndex(0));
    EXPECT_EQ(sub->NodeAtIndex(0), sub->EdgeAtIndex(0)->Node1());
    EXPECT_EQ(sub->NodeAtIndex(1), sub->EdgeAtIndex(0)->Node2());
    EXPECT_EQ(0, sub->EdgeAtIndex(0)->EdgeID());
    EXPECT_EQ(sub, sub->NodeAtIndex(1)->Graph());
    EXPECT_EQ(3, graph->NodeCount()); // the original is untouched
    EXPECT_EQ(graph, a->Graph());
    sub->Release();
}

TEST_F(GraphFixture, MergeTakesOverACopyOfTheOtherGraph)
{
    EXPECT_FALSE(graph->MergeWithGraph(nullptr));
    VGraph* other = VGraph::New();
    VGraphNode* x = AddNode("X", other);
    VGraphNode* y = AddNode("Y", other);
    AddEdge(x, y, other);

    // Nodes and edges are renumbered across the joined arrays: X and Y follow C as 3 and 4, and
    // their edge gets identifier 2 and records 3 as its first node. The other graph keeps its own
    // X, so the caller still owns and releases it unchanged.
    ASSERT_TRUE(graph->MergeWithGraph(other));
    EXPECT_EQ("A0 B1 C2 X3 Y4 ", Nodes(*graph));
    EXPECT_EQ("A-B B-C X-Y ", Edges(*graph));
    EXPECT_EQ(2, graph->EdgeAtIndex(2)->EdgeID());
    EXPECT_EQ(3, graph->EdgeAtIndex(2)->Node1ID());
    for (int i = 0; i < graph->NodeCount(); ++i)
        EXPECT_EQ(graph, graph->NodeAtIndex(i)->Graph()) << i;
    EXPECT_NE(x, graph->NodeAtIndex(3));
    EXPECT_EQ(other, x->Graph());
    other->Release();

    // Merging a graph into itself doubles it.
    ASSERT_TRUE(graph->MergeWithGraph(graph));
    // Five nodes and three edges become ten and six. The source is also the target here, so the
    // additions must not be taken up again as input.
    EXPECT_EQ(10, graph->NodeCount());
    EXPECT_EQ(6, graph->EdgeCount());
}

// The graph lets go of a node that outlives it and clears the node's link back, which would
// otherwise point to a destroyed graph.
TEST_F(GraphFixture, DestroyingTheGraphDetachesNodesOthersHold)
{
    VGraphNode* held = graph->NodeAtIndex(0);
    held->Retain();
    graph->Release();
    // Gives TearDown a graph to release. The fixture's node and edge pointers are not renewed and
    // must not be used after this.
    graph = VGraph::New();
    EXPECT_EQ(nullptr, held->Graph());
    EXPECT_EQ(nullptr, held->GraphCriticalSection());
    held->Release();
}

TEST_F(GraphFixture, WritesTheGoldenDocument)
{
    graph->AssignUniqueIDsToAllNodes(50); // saving renumbers anyway
    VGraph small;
    VGraphNode* first = AddNode("A", &small);
    VGraphNode* second = AddNode("B", &small);
    AddEdge(first, second, &small);
    // The comparison is exact, down to element order, attribute order and the blank before "/>".
    // Node elements carry no identifier: an edge names its ends by position in the node array, so
    // the order of that array is part of the format.
    EXPECT_EQ("<root><VGraph>"
              "<VDictionary name=\"properties\" version=\"2\" count=\"0\" />"
              "<VObjectArray name=\"nodes\" count=\"2\">"
              "<VGraphNode><VDictionary name=\"properties\" version=\"2\" count=\"1\"><VDictionaryPair>"
              "<VString string=\"name\" /><VString string=\"A\" /></VDictionaryPair></VDictionary></VGraphNode>"
              "<VGraphNode><VDictionary name=\"properties\" version=\"2\" count=\"1\"><VDictionaryPair>"
              "<VString string=\"name\" /><VString string=\"B\" /></VDictionaryPair></VDictionary></VGraphNode>"
              "</VObjectArray>"
              "<VObjectArray name=\"edges\" count=\"1\"><VGraphEdge srcNode_ID=\"0\" dstNode_ID=\"1\" /></VObjectArray>"
              "</VGraph></root>",
              Write(small));
    // Saving changes the live nodes: they are renumbered to match their positions, so callers
    // can't rely on identifiers staying the same across a save.
    EXPECT_EQ(0, first->NodeID());
    EXPECT_EQ(1, second->NodeID());
}

// Besides names and numbers this compares node addresses: B must be one object shared by both
// loaded edges, not two equal ones.
TEST_F(GraphFixture, RoundTripJoinsTheSameNodes)
{
    VString key("title");
    VString* title = VString::NewString("drum map");
    graph->Properties().SetObjectForKey(title, &key);
    title->Release();
    // Set so that the 0 read back shows the attribute was left out of the document.
    a->SetAttrib(3); // not part of the stored form

    VGraph loaded;
    ASSERT_TRUE(Read(Write(*graph), loaded));
    EXPECT_EQ("A0 B1 C2 ", Nodes(loaded));
    EXPECT_EQ("A-B B-C ", Edges(loaded));
    EXPECT_EQ(loaded.NodeAtIndex(1), loaded.EdgeAtIndex(0)->Node2());
    EXPECT_EQ(loaded.NodeAtIndex(1), loaded.EdgeAtIndex(1)->Node1());
    EXPECT_EQ(2, loaded.CountNeighboursOfNode(loaded.NodeAtIndex(1)));
    EXPECT_EQ(1, loaded.EdgeAtIndex(1)->EdgeID());
    EXPECT_EQ(&loaded, loaded.NodeAtIndex(2)->Graph());
    EXPECT_EQ(0, loaded.NodeAtIndex(0)->Attrib());
    const VString* loadedTitle = VObjectCastExact<VString>(loaded.Properties().ObjectForKeyMutable(&key));
    ASSERT_NE(nullptr, loadedTitle);
    EXPECT_STREQ("drum map", loadedTitle->Buffer());

    // Reading again replaces the nodes and edges.
    ASSERT_TRUE(Read(Write(*graph), loaded));
    EXPECT_EQ(3, loaded.NodeCount());
    EXPECT_EQ(2, loaded.EdgeCount());
}

// These documents also omit the property dictionaries, and still load. The missing attribute
// leaves the second end null with the identifier -1, while the edge itself is kept.
TEST_F(GraphFixture, EdgeWithoutADestinationLoadsWithoutNodeTwo)
{
    VGraph loaded;
    ASSERT_TRUE(Read("<root><VGraph>"
                     "<VObjectArray name=\"nodes\" count=\"2\"><VGraphNode /><VGraphNode /></VObjectArray>"
                     "<VObjectArray name=\"edges\" count=\"1\"><VGraphEdge srcNode_ID=\"1\" /></VObjectArray>"
                     "</VGraph></root>",
                     loaded));
    ASSERT_EQ(1, loaded.EdgeCount());
    EXPECT_EQ(loaded.NodeAtIndex(1), loaded.EdgeAtIndex(0)->Node1());
    EXPECT_EQ(nullptr, loaded.EdgeAtIndex(0)->Node2());
    EXPECT_EQ(-1, loaded.EdgeAtIndex(0)->Node2ID());
}

TEST_F(GraphFixture, NodeIdentifiersOutOfRangeGiveNoNode)
{
    // With two nodes, 0 and 1 are the usable positions. The rows try one past the end, negative
    // numbers, both limits of a 32-bit int, a number beyond them and plain text.
    const char* const edges[] = {
        "srcNode_ID=\"2\" dstNode_ID=\"0\"",
        "srcNode_ID=\"-1\" dstNode_ID=\"-7\"",
        "srcNode_ID=\"2147483647\" dstNode_ID=\"-2147483648\"",
        "srcNode_ID=\"99999999999\" dstNode_ID=\"abc\"",
    };
    for (const char* attributes : edges)
    {
        VGraph loaded;
        ASSERT_TRUE(Read(std::string("<root><VGraph>"
                                     "<VObjectArray name=\"nodes\" count=\"2\"><VGraphNode /><VGraphNode /></VObjectArray>"
                                     "<VObjectArray name=\"edges\" count=\"1\"><VGraphEdge ") +
                             attributes + " /></VObjectArray></VGraph></root>",
                         loaded));
        ASSERT_EQ(1, loaded.EdgeCount()) << attributes;
        const VGraphEdge* edge = loaded.EdgeAtIndex(0);
        // Doesn't fix which number odd text turns into. An end must either be null or be the node
        // at the recorded position, and NodeAtIndex is asked only in the second case. The load as
        // a whole succeeds in each row.
        EXPECT_TRUE(edge->Node1() == nullptr || edge->Node1() == loaded.NodeAtIndex(edge->Node1ID())) << attributes;
        EXPECT_TRUE(edge->Node2() == nullptr || edge->Node2() == loaded.NodeAtIndex(edge->Node2ID())) << attributes;
    }
}

// The counts in the document are wrong on purpose: the node array claims 4 and has five elements,
// yet its last node is taken. Identifiers refer to positions among the accepted nodes, so that
// last element is node 1 for the edge.
TEST_F(GraphFixture, ArraysTakeOnlyTheirOwnClasses)
{
    VGraph loaded;
    StartCapture();
    const bool read = Read("<root><VGraph>"
                           "<VObjectArray name=\"nodes\" count=\"4\"><VGraphNode /><VString string=\"x\" />"
                           "<VGraphEdge /><VGraph /><VGraphNode /></VObjectArray>"
                           "<VObjectArray name=\"edges\" count=\"2\"><VGraphNode /><VGraphEdge srcNode_ID=\"0\" "
                           "dstNode_ID=\"1\" /><VValue type=\"int\" value=\"3\" /></VObjectArray>"
                           "</VGraph></root>",
                           loaded);
    const std::string trace = StopCapture();
    ASSERT_TRUE(read);
    EXPECT_EQ(2, loaded.NodeCount());
    EXPECT_EQ(1, loaded.EdgeCount());
    for (int i = 0; i < loaded.NodeCount(); ++i)
        EXPECT_EQ(VGraphNode::TheClass(), loaded.NodeAtIndex(i)->Class());
    EXPECT_EQ(VGraphEdge::TheClass(), loaded.EdgeAtIndex(0)->Class());
    EXPECT_EQ(loaded.NodeAtIndex(1), loaded.EdgeAtIndex(0)->Node2());
    // Elements of a foreign class are skipped with a trace that names the class, so a loss of data
    // can be found in the log.
    EXPECT_NE(std::string::npos, trace.find("VString")) << trace;
    EXPECT_NE(std::string::npos, trace.find("VValue")) << trace;
}

TEST_F(GraphFixture, DamagedDocumentsLeaveTheGraphAsItWas)
{
    // The two cuts below are measured on this text. It ends in "</VGraph></root>", 16 characters,
    // so dropping 20 cuts into the closing tag of the edge array: the nodes and edges are there,
    // but the array is never finished.
    const std::string good = Write(*graph);
    const std::string inputs[] = {
        // No node array.
        "<root><VGraph><VObjectArray name=\"edges\" count=\"0\" /></VGraph></root>",
        // No edge array.
        "<root><VGraph><VObjectArray name=\"nodes\" count=\"1\"><VGraphNode /></VObjectArray></VGraph></root>",
        // Arrays under other names.
        "<root><VGraph><VObjectArray name=\"knots\" count=\"0\" /><VObjectArray name=\"links\" count=\"0\" />"
        "</VGraph></root>",
        good.substr(0, good.size() - 20),
        good.substr(0, 40),
        std::string("<root><VGraph>\0<", 16),
    };
    for (const std::string& input : inputs)
    {
        // The answer is ignored on purpose, as the state of the graph is what counts. Asking A
        // itself for its graph shows that the original nodes are still in place, not equal ones
        // read anew; a reader must therefore finish both arrays before it replaces anything.
        Read(input, *graph);
        EXPECT_EQ("A-B B-C ", Edges(*graph)) << input;
        EXPECT_EQ(3, graph->NodeCount()) << input;
        EXPECT_EQ(graph, a->Graph());
    }
}

TEST_F(GraphFixture, ConnectionRecordsWriteNameAndPage)
{
    VPDFConnection connection;
    EXPECT_STREQ("Unconnected", connection.ConnectionName().Buffer());
    EXPECT_EQ(0, connection.ConnectionPage());
    EXPECT_EQ("<root><VPDFConnection connection_name=\"Unconnected\" connection_page=\"0\" /></root>",
              Write(connection));

    // An empty name is not written at all. Reading that document into a new record leaves the
    // default "Unconnected" there, so an empty name doesn't survive a round trip.
    connection.SetConnectionName(VString(""));
    connection.SetConnectionPage(4);
    const std::string unnamed = Write(connection);
    EXPECT_EQ("<root><VPDFConnection connection_page=\"4\" /></root>", unnamed);

    VPDFConnection loaded;
    ASSERT_TRUE(Read(unnamed, loaded));
    EXPECT_STREQ("Unconnected", loaded.ConnectionName().Buffer());
    EXPECT_EQ(4, loaded.ConnectionPage());
    // Reads into a record that already has values, and both are overwritten.
    ASSERT_TRUE(Read("<root><VPDFConnection connection_name=\"Out 2\" connection_page=\"9\" /></root>", loaded));
    EXPECT_STREQ("Out 2", loaded.ConnectionName().Buffer());
    EXPECT_EQ(9, loaded.ConnectionPage());
}

} // namespace

} // namespace GraphTests_
