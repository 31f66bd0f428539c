#pragma once
// A node-and-edge graph: nodes and edges with dense identifiers, copies,
// merges and sub-graphs, and an XML form that stores edges as pairs of node
// identifiers. Graphs and nodes carry a property dictionary for editors.

#include "VFoundation/VDictionary.h"
#include "VFoundation/VObject.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <atomic>
#include <cstdint>

class VCriticalSection;
class VGraph;

class VGraphNode : public VObject
{
    V_DECLARE_CLASS(VGraphNode)
public:
    // pClass null means "VGraphNode". Takes the next master node ID.
    explicit VGraphNode(VClass* pClass = nullptr);
    ~VGraphNode() override;
    static VGraphNode* New() { return new VGraphNode(); }

    VGraphNode(const VGraphNode&) = delete;

    // Node ID, attrib and a deep copy of the properties; not the graph.
    virtual VGraphNode& operator=(const VGraphNode& other);
    // Identity.
    virtual bool operator==(const VGraphNode& other) const;
    virtual void SetAttrib(int32_t attrib);
    virtual int32_t Attrib() const;
    // The owning graph, not retained.
    virtual void SetGraph(VGraph* graph);
    virtual VGraph* Graph() const;
    // The owning graph's lock, or null.
    virtual VCriticalSection* GraphCriticalSection() const;
    virtual int32_t NodeID() const;
    virtual void SetNodeID(int32_t nodeID);

    // A new node of this node's class, assigned from this one.
    VGraphNode* Copy() const override;
    // The properties, as a "VDictionary" element named "properties".
    void SerializeAsXML(VXMLFile& file) override;

    VDictionary& Properties() { return m_properties; }
    const VDictionary& Properties() const { return m_properties; }

    // Property keys for users of the class: "nodeID", "screen_XY", "screen_minimised".
    static const VString& KeyNodeID();
    static const VString& KeyScreenXY();
    static const VString& KeyScreenMinimised();
    // The ID the next new node takes.
    static int32_t MasterGraphNodeID() { return ms_masterGraphNodeID.load(); }

private:
    VDictionary m_properties;
    int32_t m_liNodeID;
    int32_t m_liAttrib = 0;
    VGraph* m_pGraph = nullptr;

    static std::atomic<int32_t> ms_masterGraphNodeID;
    static VString* ms_keyNodeID;
    static VString* ms_keyScreenXY;
    static VString* ms_keyScreenMinimised;
};

class VGraphEdge : public VObject
{
    V_DECLARE_CLASS(VGraphEdge)
public:
    // pClass null means "VGraphEdge".
    explicit VGraphEdge(VClass* pClass = nullptr);
    ~VGraphEdge() override;
    static VGraphEdge* New() { return new VGraphEdge(); }

    VGraphEdge(const VGraphEdge&) = delete;

    // The edge ID and the same two nodes.
    virtual VGraphEdge& operator=(const VGraphEdge& other);
    // Holds both nodes (retained; either may be null), then records their IDs.
    virtual bool SetNodes(VGraphNode* node1, VGraphNode* node2);
    virtual VGraphNode* Node1() const;
    virtual VGraphNode* Node2() const;
    virtual void SetEdgeID(int32_t edgeID);
    virtual int32_t EdgeID() const;
    // Each recorded node ID becomes its node's ID, or -1 without a node.
    virtual void UpdateNodeIDs();

    // A new edge of this edge's class, assigned from this one.
    VGraphEdge* Copy() const override;
    // "srcNode_ID" and "dstNode_ID".
    void SerializeAsXML(VXMLFile& file) override;

    // The node IDs as last recorded.
    int32_t Node1ID() const { return m_liNode1ID; }
    int32_t Node2ID() const { return m_liNode2ID; }

    static const char* const ms_attribTag_srcNodeID;
    static const char* const ms_attribTag_dstNodeID;

private:
    VObjectRef<VGraphNode> m_node1;
    VObjectRef<VGraphNode> m_node2;
    int32_t m_liEdgeID = -1;
    int32_t m_liNode1ID = -1;
    int32_t m_liNode2ID = -1;
};

class VGraph : public VObject
{
    V_DECLARE_CLASS(VGraph)
public:
    // pClass null means "VGraph".
    explicit VGraph(VClass* pClass = nullptr);
    ~VGraph() override;
    static VGraph* New() { return new VGraph(); }

    VGraph(const VGraph&) = delete;

    // Deep copies of the other's nodes and edges, the edges joined to the
    // copies by their recorded node IDs. The properties are not copied.
    virtual VGraph& operator=(const VGraph& other);
    // Appends the node (retained) and makes this graph its graph; false for null.
    virtual bool AddNode(VGraphNode* node);
    // Appends the edge (retained); false for null.
    virtual bool AddEdge(VGraphEdge* edge);
    // Removes the node and every edge that touches it; false when the node
    // is not in this graph.
    virtual bool RemoveNode(VGraphNode* node);
    // False when the edge is not in this graph.
    virtual bool RemoveEdge(VGraphEdge* edge);
    // The new node takes the old one's place, in the node array and at both
    // ends of every edge; false when the old node is not in this graph or
    // the new one is null.
    virtual bool ReplaceNode(VGraphNode* oldNode, VGraphNode* newNode);
    virtual void SetChanged(bool changed);
    virtual bool Changed() const;
    virtual void Update();
    virtual int NodeCount() const;
    virtual int EdgeCount() const;
    virtual bool ContainsNode(const VGraphNode* node) const;
    virtual bool ContainsEdge(const VGraphEdge* edge) const;
    // Edges with the node at either end and two different ends.
    virtual int CountNeighboursOfNode(const VGraphNode* node) const;
    // Every edge records its nodes' current IDs.
    virtual void UpdateEdgeNodeIDs();
    // A new graph (the caller's) with copies of the given nodes and of the
    // edges between them; null for a null array.
    virtual VGraph* CreateSubGraphWithNodes(const VObjectArrayTmpl<VGraphNode>* nodes) const;
    // Takes over the nodes and edges of a copy of the other graph (the nodes
    // then belong to this graph), then renumbers; false for null.
    virtual bool MergeWithGraph(const VGraph* other);
    virtual VGraph* CopyGraph() const;

    VGraph* Copy() const override;
    // The properties, then the nodes and the edges as arrays, the edges
    // holding node IDs that are positions in the node array. Reading takes
    // only node and edge elements into the arrays; a document without the
    // node or edge array leaves the graph as it was.
    void SerializeAsXML(VXMLFile& file) override;

    VGraphNode* NodeAtIndex(int index) const { return m_nodes.ObjectAtIndex(index); }
    VGraphEdge* EdgeAtIndex(int index) const { return m_edges.ObjectAtIndex(index); }
    // The first node with that ID, or null.
    VGraphNode* NodeForID(int32_t nodeID) const;
    // Consecutive node IDs from the first, in array order.
    void AssignUniqueIDsToAllNodes(int32_t firstID);
    void AssignUniqueIDsToAllEdges(int32_t firstID);
    // Nodes and edges from 0, then UpdateEdgeNodeIDs.
    void AssignUniqueIDs();
    // Every edge joined again to the nodes at the positions of its recorded
    // node IDs (no node for a position out of range).
    void UpdateEdgesFromIDs();

    VCriticalSection* CriticalSection() const { return m_lock.Get(); }
    VDictionary& Properties() { return m_properties; }
    const VDictionary& Properties() const { return m_properties; }

    // Property keys for users of the class: "sliderX" and "sliderY".
    static const VString& KeySliderX();
    static const VString& KeySliderY();

private:
    // A new, empty graph of this graph's class; null when it cannot be made.
    VGraph* NewEmptyOfSameClass() const;
    // Drops the link to this graph of every node that has it and empties
    // both arrays.
    void DetachAll();

    VObjectRef<VCriticalSection> m_lock;
    VObjectArrayTmpl<VGraphNode> m_nodes;
    VObjectArrayTmpl<VGraphEdge> m_edges;
    VDictionary m_properties;
    bool m_bChanged = false;

    static VString* ms_keySliderX;
    static VString* ms_keySliderY;
};

// Names a connection and a page.
class VPDFConnection : public VObject
{
    V_DECLARE_CLASS(VPDFConnection)
public:
    VPDFConnection();
    ~VPDFConnection() override;
    static VPDFConnection* New() { return new VPDFConnection(); }

    VPDFConnection(const VPDFConnection&) = delete;
    VPDFConnection& operator=(const VPDFConnection&) = delete;

    // "connection_name" (only when not empty) and "connection_page".
    void SerializeAsXML(VXMLFile& file) override;

    const VString& ConnectionName() const { return m_connectionName; }
    void SetConnectionName(const VString& name) { m_connectionName = name; }
    int32_t ConnectionPage() const { return m_liConnectionPage; }
    void SetConnectionPage(int32_t page) { m_liConnectionPage = page; }

private:
    VString m_connectionName;
    int32_t m_liConnectionPage = 0;
};
