/*
 * Implements a graph of nodes and edges that can be edited, copied, merged, cut down to a
 * sub-graph and stored as XML. An edge refers to its two nodes directly and also caches their IDs;
 * copying and loading use those IDs to join the new edges to the new nodes. A node names the one
 * graph it currently belongs to, and the graph's methods keep that link in step with its node
 * array. Before saving, nodes are renumbered by position, because documents hold node positions on
 * the edges and no ID on the nodes. The graph's lock is handed out to callers and is not taken by
 * these methods.
 */
#include "VFoundation/VGraph.h"

#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VXMLFile.h"

namespace {

// Makes a static key text once; released by the class tear-down.
void MakeKey(VString*& slot, const char* text)
{
    if (slot == nullptr)
        slot = VString::NewString(text);
}

void ReleaseKey(VString*& slot)
{
    if (slot != nullptr)
        slot->Release();
    slot = nullptr;
}

// Lets the key getters return a reference even after the class tear-down has released the text.
const VString& KeyOrEmpty(const VString* slot)
{
    return slot != nullptr ? *slot : VString::EmptyString();
}

} // namespace

// ---------------------------------------------------------------------------
// VGraphNode

V_DEFINE_CLASS(VGraphNode, VObject)

std::atomic<int32_t> VGraphNode::ms_masterGraphNodeID{1};
VString* VGraphNode::ms_keyNodeID = nullptr;
VString* VGraphNode::ms_keyScreenXY = nullptr;
VString* VGraphNode::ms_keyScreenMinimised = nullptr;

void VGraphNode::InitializeClass()
{
    // Numbering starts again at each class set-up. IDs tell nodes apart within one graph, and
    // AssignUniqueIDs renumbers them there.
    ms_masterGraphNodeID = 1;
    MakeKey(ms_keyNodeID, "nodeID");
    MakeKey(ms_keyScreenXY, "screen_XY");
    MakeKey(ms_keyScreenMinimised, "screen_minimised");
}

void VGraphNode::UninitializeClass()
{
    ReleaseKey(ms_keyNodeID);
    ReleaseKey(ms_keyScreenXY);
    ReleaseKey(ms_keyScreenMinimised);
}

const VString& VGraphNode::KeyNodeID()
{
    // The result is dropped: the call is there to have the class set up, and with it the key made
    // in InitializeClass.
    TheClass();
    return KeyOrEmpty(ms_keyNodeID);
}

const VString& VGraphNode::KeyScreenXY()
{
    TheClass();
    return KeyOrEmpty(ms_keyScreenXY);
}

const VString& VGraphNode::KeyScreenMinimised()
{
    TheClass();
    return KeyOrEmpty(ms_keyScreenMinimised);
}

// A derived class passes its own record; null stands for VGraphNode. The atomic counter gives
// nodes made on several threads at once different IDs.
VGraphNode::VGraphNode(VClass* pClass)
    : VObject(pClass != nullptr ? pClass : TheClass()), m_liNodeID(ms_masterGraphNodeID.fetch_add(1))
{
}

VGraphNode::~VGraphNode() = default;

// The ID is copied too, so a node and its copy share it; VGraph relies on that to rejoin copied
// edges. The graph link is left alone, since membership is set by the graph that takes the node
// in.
VGraphNode& VGraphNode::operator=(const VGraphNode& other)
{
    if (this == &other)
        return *this;
    m_liNodeID = other.m_liNodeID;
    m_liAttrib = other.m_liAttrib;
    m_properties.DeepCopyContents(&other.m_properties);
    return *this;
}

bool VGraphNode::operator==(const VGraphNode& other) const
{
    // Identity, not content: a copy with the same ID and properties is not equal to its source.
    return this == &other;
}

void VGraphNode::SetAttrib(int32_t attrib)
{
    m_liAttrib = attrib;
}

int32_t VGraphNode::Attrib() const
{
    return m_liAttrib;
}

void VGraphNode::SetGraph(VGraph* graph)
{
    m_pGraph = graph;
}

VGraph* VGraphNode::Graph() const
{
    return m_pGraph;
}

VCriticalSection* VGraphNode::GraphCriticalSection() const
{
    // Null while the node belongs to no graph, so callers must check before locking.
    return m_pGraph != nullptr ? m_pGraph->CriticalSection() : nullptr;
}

int32_t VGraphNode::NodeID() const
{
    return m_liNodeID;
}

void VGraphNode::SetNodeID(int32_t nodeID)
{
    m_liNodeID = nodeID;
}

VGraphNode* VGraphNode::Copy() const
{
    // Made through the class record, so the copy of a derived node has the derived class. The ID
    // its constructor drew from the counter is overwritten by the assignment below.
    VObject* instance = Class()->NewInstance();
    if (instance == nullptr)
        return nullptr;
    if (!instance->IsKindOfClass(VGraphNode::TheClass()))
    {
        instance->Release();
        return nullptr;
    }
    VGraphNode* copy = static_cast<VGraphNode*>(instance);
    *copy = *this;
    return copy;
}

void VGraphNode::SerializeAsXML(VXMLFile& file)
{
    VObject::SerializeAsXML(file);
    // The node ID is not written; in a document the position in the node array takes its place.
    file.SerializeObject("properties", m_properties);
}

// ---------------------------------------------------------------------------
// VGraphEdge

V_DEFINE_CLASS(VGraphEdge, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VGraphEdge)

const char* const VGraphEdge::ms_attribTag_srcNodeID = "srcNode_ID";
const char* const VGraphEdge::ms_attribTag_dstNodeID = "dstNode_ID";

VGraphEdge::VGraphEdge(VClass* pClass) : VObject(pClass != nullptr ? pClass : TheClass()) {}

VGraphEdge::~VGraphEdge() = default;

// The copy joins the very same nodes as its source. Whoever needs it in another graph must call
// SetNodes afterwards, as VGraph does.
VGraphEdge& VGraphEdge::operator=(const VGraphEdge& other)
{
    if (this == &other)
        return *this;
    m_liEdgeID = other.m_liEdgeID;
    SetNodes(other.m_node1.Get(), other.m_node2.Get());
    return *this;
}

// The one place where the ends change, so the cached IDs are refreshed with them. Null is allowed
// and leaves that end open.
bool VGraphEdge::SetNodes(VGraphNode* node1, VGraphNode* node2)
{
    m_node1.Exchange(node1);
    m_node2.Exchange(node2);
    UpdateNodeIDs();
    return true;
}

VGraphNode* VGraphEdge::Node1() const
{
    return m_node1.Get();
}

VGraphNode* VGraphEdge::Node2() const
{
    return m_node2.Get();
}

void VGraphEdge::SetEdgeID(int32_t edgeID)
{
    m_liEdgeID = edgeID;
}

int32_t VGraphEdge::EdgeID() const
{
    return m_liEdgeID;
}

// An open end is cached as -1. The cache does not follow a later SetNodeID, so this has to run
// again after renumbering.
void VGraphEdge::UpdateNodeIDs()
{
    m_liNode1ID = m_node1.Get() != nullptr ? m_node1->NodeID() : -1;
    m_liNode2ID = m_node2.Get() != nullptr ? m_node2->NodeID() : -1;
}

VGraphEdge* VGraphEdge::Copy() const
{
    VObject* instance = Class()->NewInstance();
    if (instance == nullptr)
        return nullptr;
    if (!instance->IsKindOfClass(VGraphEdge::TheClass()))
    {
        instance->Release();
        return nullptr;
    }
    VGraphEdge* copy = static_cast<VGraphEdge*>(instance);
    *copy = *this;
    return copy;
}

void VGraphEdge::SerializeAsXML(VXMLFile& file)
{
    VObject::SerializeAsXML(file);
    if (file.IsSaving())
    {
        // Taken from the nodes themselves and not from the cache, which may be older than the last
        // renumbering.
        file.WriteAttribute(ms_attribTag_srcNodeID, m_node1.Get() != nullptr ? m_node1->NodeID() : -1);
        file.WriteAttribute(ms_attribTag_dstNodeID, m_node2.Get() != nullptr ? m_node2->NodeID() : -1);
        return;
    }
    if (!file.IsLoading())
        return;
    // Loading fills just the cached IDs; the graph turns them into nodes in UpdateEdgesFromIDs.
    // The -1 is set first so that IDs from before the load do not linger.
    m_liNode1ID = -1;
    m_liNode2ID = -1;
    file.ReadAttribute(ms_attribTag_srcNodeID, m_liNode1ID);
    file.ReadAttribute(ms_attribTag_dstNodeID, m_liNode2ID);
}

// ---------------------------------------------------------------------------
// VGraph

V_DEFINE_CLASS(VGraph, VObject)

VString* VGraph::ms_keySliderX = nullptr;
VString* VGraph::ms_keySliderY = nullptr;

void VGraph::InitializeClass()
{
    MakeKey(ms_keySliderX, "sliderX");
    MakeKey(ms_keySliderY, "sliderY");
}

void VGraph::UninitializeClass()
{
    ReleaseKey(ms_keySliderX);
    ReleaseKey(ms_keySliderY);
}

const VString& VGraph::KeySliderX()
{
    TheClass();
    return KeyOrEmpty(ms_keySliderX);
}

const VString& VGraph::KeySliderY()
{
    TheClass();
    return KeyOrEmpty(ms_keySliderY);
}

VGraph::VGraph(VClass* pClass)
    : VObject(pClass != nullptr ? pClass : TheClass()), m_lock(VCriticalSection::New(), true)
{
}

VGraph::~VGraph()
{
    DetachAll();
}

void VGraph::DetachAll()
{
    // Only nodes that still name this graph: a node taken over by another
    // graph keeps its new owner.
    for (int i = 0; i < m_nodes.Count(); ++i)
    {
        VGraphNode* node = m_nodes.ObjectAtIndex(i);
        if (node != nullptr && node->Graph() == this)
            node->SetGraph(nullptr);
    }
    m_edges.RemoveAllObjects();
    m_nodes.RemoveAllObjects();
}

VGraph* VGraph::NewEmptyOfSameClass() const
{
    VObject* instance = Class()->NewInstance();
    if (instance == nullptr)
        return nullptr;
    if (!instance->IsKindOfClass(VGraph::TheClass()))
    {
        instance->Release();
        return nullptr;
    }
    return static_cast<VGraph*>(instance);
}

VGraph& VGraph::operator=(const VGraph& other)
{
    if (this == &other)
        return *this;
    DetachAll();
    // The node copies have to exist, with their IDs, before the edges can be rejoined to them
    // below.
    m_nodes.DeepCopyContents(&other.m_nodes);
    m_edges.DeepCopyContents(&other.m_edges);
    for (int i = 0; i < m_nodes.Count(); ++i)
        if (VGraphNode* node = m_nodes.ObjectAtIndex(i))
            node->SetGraph(this);
    // The copied edges still join the other graph's nodes; the copies carry
    // the same IDs.
    for (int i = 0; i < m_edges.Count(); ++i)
        if (VGraphEdge* edge = m_edges.ObjectAtIndex(i))
            edge->SetNodes(NodeForID(edge->Node1ID()), NodeForID(edge->Node2ID()));
    SetChanged(true);
    return *this;
}

bool VGraph::AddNode(VGraphNode* node)
{
    // The link is set after the array has accepted the node, so a refused node keeps its former
    // graph. A node that belonged elsewhere now names this graph.
    if (node == nullptr || !m_nodes.AddObject(node))
        return false;
    node->SetGraph(this);
    SetChanged(true);
    return true;
}

// The ends are not checked against the node array; MergeWithGraph depends on that when it adds
// edges before their nodes.
bool VGraph::AddEdge(VGraphEdge* edge)
{
    if (edge == nullptr || !m_edges.AddObject(edge))
        return false;
    SetChanged(true);
    return true;
}

bool VGraph::RemoveNode(VGraphNode* node)
{
    if (node == nullptr || !m_nodes.ContainsObject(node))
        return false;
    // Held while it leaves: the arrays may hold the last references.
    VObjectRef<VGraphNode> keep(node);
    // Runs backwards because a removal moves the later entries down, and going forwards would step
    // over one.
    for (int i = m_edges.Count() - 1; i >= 0; --i)
    {
        VGraphEdge* edge = m_edges.ObjectAtIndex(i);
        if (edge != nullptr && (edge->Node1() == node || edge->Node2() == node))
            m_edges.RemoveObjectAtIndex(i);
    }
    if (node->Graph() == this)
        node->SetGraph(nullptr);
    // Repeats until the node is gone, since AddNode does not refuse one that is already in the
    // array.
    while (m_nodes.RemoveObject(node))
    {
    }
    SetChanged(true);
    return true;
}

bool VGraph::RemoveEdge(VGraphEdge* edge)
{
    if (edge == nullptr || !m_edges.RemoveObject(edge))
        return false;
    SetChanged(true);
    return true;
}

bool VGraph::ReplaceNode(VGraphNode* oldNode, VGraphNode* newNode)
{
    if (oldNode == nullptr || newNode == nullptr)
        return false;
    const int index = m_nodes.IndexOfObject(oldNode);
    if (index < 0)
        return false;
    // Replacing a node by itself succeeds without marking the graph as changed.
    if (oldNode == newNode)
        return true;
    // The edges and the array may hold the last references, yet the old node's graph link is still
    // read below.
    VObjectRef<VGraphNode> keep(oldNode);
    // Both ends: an edge from the old node to itself must not keep it.
    for (int i = 0; i < m_edges.Count(); ++i)
    {
        VGraphEdge* edge = m_edges.ObjectAtIndex(i);
        if (edge == nullptr || (edge->Node1() != oldNode && edge->Node2() != oldNode))
            continue;
        // Both arguments are worked out before the call, so the second test still sees the old
        // ends. An end that is not the old node is passed back unchanged.
        edge->SetNodes(edge->Node1() == oldNode ? newNode : edge->Node1(),
                       edge->Node2() == oldNode ? newNode : edge->Node2());
    }
    if (!m_nodes.ReplaceObjectAtIndex(newNode, index))
        return false;
    if (oldNode->Graph() == this)
        oldNode->SetGraph(nullptr);
    newNode->SetGraph(this);
    SetChanged(true);
    return true;
}

void VGraph::SetChanged(bool changed)
{
    m_bChanged = changed;
}

bool VGraph::Changed() const
{
    return m_bChanged;
}

void VGraph::Update() {}

int VGraph::NodeCount() const
{
    return m_nodes.Count();
}

int VGraph::EdgeCount() const
{
    return m_edges.Count();
}

bool VGraph::ContainsNode(const VGraphNode* node) const
{
    return node != nullptr && m_nodes.ContainsObject(node);
}

bool VGraph::ContainsEdge(const VGraphEdge* edge) const
{
    return edge != nullptr && m_edges.ContainsObject(edge);
}

// Counts edges, not distinct nodes: two edges between A and B count as 2 for A.
int VGraph::CountNeighboursOfNode(const VGraphNode* node) const
{
    if (node == nullptr)
        return 0;
    int count = 0;
    for (int i = 0; i < m_edges.Count(); ++i)
    {
        const VGraphEdge* edge = m_edges.ObjectAtIndex(i);
        // Skips an edge from a node to itself, and equally one with both ends open.
        if (edge == nullptr || edge->Node1() == edge->Node2())
            continue;
        if (edge->Node1() == node || edge->Node2() == node)
            ++count;
    }
    return count;
}

// A linear search that returns the first match, so the answer is unambiguous just while IDs are
// unique in the graph.
VGraphNode* VGraph::NodeForID(int32_t nodeID) const
{
    for (int i = 0; i < m_nodes.Count(); ++i)
    {
        VGraphNode* node = m_nodes.ObjectAtIndex(i);
        if (node != nullptr && node->NodeID() == nodeID)
            return node;
    }
    return nullptr;
}

// When each entry is a node and firstID is 0, the ID equals the position in the array, which is
// what UpdateEdgesFromIDs expects of saved IDs.
void VGraph::AssignUniqueIDsToAllNodes(int32_t firstID)
{
    int32_t nextID = firstID;
    for (int i = 0; i < m_nodes.Count(); ++i)
    {
        // Read through the untyped array so that the class can be checked before the cast. An
        // entry of another class is traced and uses up no ID.
        VObject* entry = static_cast<VObjectArray&>(m_nodes).ObjectAtIndex(i);
        if (entry == nullptr || !entry->IsKindOfClass(VGraphNode::TheClass()))
        {
            VLog::Trace("VGraph::SerializeAsXML - node expected to be VGraphNode: %s\n",
                        entry != nullptr ? entry->ClassName() : "NULL");
            continue;
        }
        static_cast<VGraphNode*>(entry)->SetNodeID(nextID++);
    }
}

void VGraph::AssignUniqueIDsToAllEdges(int32_t firstID)
{
    int32_t nextID = firstID;
    for (int i = 0; i < m_edges.Count(); ++i)
    {
        VObject* entry = static_cast<VObjectArray&>(m_edges).ObjectAtIndex(i);
        if (entry != nullptr && entry->IsKindOfClass(VGraphEdge::TheClass()))
            static_cast<VGraphEdge*>(entry)->SetEdgeID(nextID++);
    }
}

// The edge caches are refreshed last, because they copy the IDs the nodes have just been given.
void VGraph::AssignUniqueIDs()
{
    AssignUniqueIDsToAllNodes(0);
    AssignUniqueIDsToAllEdges(0);
    UpdateEdgeNodeIDs();
}

void VGraph::UpdateEdgeNodeIDs()
{
    for (int i = 0; i < m_edges.Count(); ++i)
        if (VGraphEdge* edge = m_edges.ObjectAtIndex(i))
            edge->UpdateNodeIDs();
}

void VGraph::UpdateEdgesFromIDs()
{
    const int nodeCount = m_nodes.Count();
    // The positions come from a document, so they are checked against the array. A -1 or a
    // position past the end leaves that end of the edge open.
    auto nodeAt = [&](int32_t position) -> VGraphNode* {
        return position >= 0 && position < nodeCount ? m_nodes.ObjectAtIndex(position) : nullptr;
    };
    for (int i = 0; i < m_edges.Count(); ++i)
        if (VGraphEdge* edge = m_edges.ObjectAtIndex(i))
            edge->SetNodes(nodeAt(edge->Node1ID()), nodeAt(edge->Node2ID()));
}

// Copies the given nodes and the edges that have both ends among them. With nodes 3 and 7 listed
// in that order and an edge from 3 to 7, the result has nodes 0 and 1 and an edge from 0 to 1.
VGraph* VGraph::CreateSubGraphWithNodes(const VObjectArrayTmpl<VGraphNode>* nodes) const
{
    if (nodes == nullptr)
        return nullptr;
    VGraph* subGraph = NewEmptyOfSameClass();
    if (subGraph == nullptr)
        return nullptr;
    try
    {
        for (int i = 0; i < nodes->Count(); ++i)
        {
            const VGraphNode* node = nodes->ObjectAtIndex(i);
            VGraphNode* copy = node != nullptr ? node->Copy() : nullptr;
            if (copy == nullptr)
                continue;
            subGraph->AddNode(copy);
            copy->Release();
        }
        for (int i = 0; i < m_edges.Count(); ++i)
        {
            const VGraphEdge* edge = m_edges.ObjectAtIndex(i);
            if (edge == nullptr || !nodes->ContainsObject(edge->Node1()) || !nodes->ContainsObject(edge->Node2()))
                continue;
            VGraphEdge* copy = edge->Copy();
            if (copy == nullptr)
                continue;
            // The copied edge still refers to the source nodes, but its cached IDs match the
            // copied nodes. This has to happen before AssignUniqueIDs, which changes the IDs on
            // one side of that match.
            copy->SetNodes(subGraph->NodeForID(copy->Node1ID()), subGraph->NodeForID(copy->Node2ID()));
            subGraph->AddEdge(copy);
            copy->Release();
        }
        subGraph->AssignUniqueIDs();
    }
    catch (...)
    {
        // Drops the half-built graph before the exception travels on, since the caller has not
        // received it yet.
        subGraph->Release();
        throw;
    }
    return subGraph;
}

bool VGraph::MergeWithGraph(const VGraph* other)
{
    if (other == nullptr)
        return false;
    // Works on a copy, so the other graph keeps its nodes and a graph can be merged with itself.
    VGraph* copy = other->CopyGraph();
    if (copy == nullptr)
        return false;
    try
    {
        for (int i = 0; i < copy->m_edges.Count(); ++i)
            AddEdge(copy->m_edges.ObjectAtIndex(i));
        for (int i = 0; i < copy->m_nodes.Count(); ++i)
            AddNode(copy->m_nodes.ObjectAtIndex(i));
        // The two graphs may have used the same IDs. The edges hold their nodes directly, so the
        // clash does no harm before this point.
        AssignUniqueIDs();
    }
    catch (...)
    {
        copy->Release();
        throw;
    }
    // The merged nodes now name this graph, so the copy lets them be.
    copy->Release();
    return true;
}

VGraph* VGraph::CopyGraph() const
{
    return Copy();
}

VGraph* VGraph::Copy() const
{
    // Null when the class cannot supply an instance, which MergeWithGraph checks for.
    VGraph* copy = NewEmptyOfSameClass();
    if (copy != nullptr)
        *copy = *this;
    return copy;
}

void VGraph::SerializeAsXML(VXMLFile& file)
{
    VObject::SerializeAsXML(file);
    if (file.IsSaving())
    {
        file.WriteObject("properties", &m_properties);
        // Must precede both arrays: an edge writes the ID of its node, and a reader will take that
        // number as a position. Saving therefore renumbers the live graph as well.
        AssignUniqueIDs();
        file.WriteObject("nodes", &m_nodes);
        file.WriteObject("edges", &m_edges);
        return;
    }
    if (!file.IsLoading())
        return;

    // Everything is read aside first and taken over only when the document
    // holds both arrays.
    VObjectRef<VDictionary> properties(VDictionary::New(), true);
    VObjectRef<VObjectArrayTmpl<VGraphNode>> nodes(VObjectArrayTmpl<VGraphNode>::NewTyped(), true);
    VObjectRef<VObjectArrayTmpl<VGraphEdge>> edges(VObjectArrayTmpl<VGraphEdge>::NewTyped(), true);
    // The result is not tested, so a document without properties still loads; the two arrays below
    // are required.
    file.ReadObject("properties", properties.Get());
    const bool nodesRead = file.ReadObject("nodes", nodes.Get());
    const bool edgesRead = file.ReadObject("edges", edges.Get());
    if (!nodesRead || !edgesRead)
    {
        VLog::Trace("VGraph::SerializeAsXML - Missing %s array, graph not read\n", nodesRead ? "edges" : "nodes");
        return;
    }

    // Merged key by key: properties the document does not mention stay in the graph.
    for (int i = 0; i < properties->Count(); ++i)
        m_properties.SetObjectForKey(properties->ValueAtIndex(i), properties->KeyAtIndex(i));
    DetachAll();
    m_nodes.CopyContents(nodes.Get());
    m_edges.CopyContents(edges.Get());
    for (int i = 0; i < m_nodes.Count(); ++i)
        if (VGraphNode* node = m_nodes.ObjectAtIndex(i))
            node->SetGraph(this);
    // Numbered before the edges are joined, because SetNodes caches the IDs the nodes have at that
    // moment. An edge stored with source 2 joins the third node, which by then has ID 2.
    AssignUniqueIDsToAllNodes(0);
    AssignUniqueIDsToAllEdges(0);
    // The stored IDs were positions in the node array.
    UpdateEdgesFromIDs();
}

// ---------------------------------------------------------------------------
// VPDFConnection

V_DEFINE_CLASS(VPDFConnection, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VPDFConnection)

VPDFConnection::VPDFConnection() : VObject(TheClass()), m_connectionName("Unconnected") {}

VPDFConnection::~VPDFConnection() = default;

void VPDFConnection::SerializeAsXML(VXMLFile& file)
{
    VObject::SerializeAsXML(file);
    if (file.IsSaving())
    {
        // An empty name is left out of the document, while the page is written whatever its value.
        if (m_connectionName.Length() > 0)
            file.WriteAttribute("connection_name", m_connectionName);
        file.WriteAttribute("connection_page", m_liConnectionPage);
        return;
    }
    if (!file.IsLoading())
        return;
    file.ReadAttribute("connection_name", m_connectionName);
    file.ReadAttribute("connection_page", m_liConnectionPage);
}
