#pragma once
// A tree of nodes that each carry a data object, shown by tree views as rows
// (an opaque node is one collapsed row), and its depth-first iterator.

#include "VFoundation/IIterator.h"
#include "VFoundation/IObjectContainer.h"
#include "VFoundation/VObject.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VObjectRef.h"

#include <cstdint>

class VTree : public VObject, public IObjectContainer
{
    V_DECLARE_CLASS(VTree)
public:
    class Iterator;

    // pClass null means "VTree".
    explicit VTree(VClass* pClass = nullptr);
    ~VTree() override;
    static VTree* New() { return new VTree(); }

    VTree(const VTree&) = delete;
    VTree& operator=(const VTree&) = delete;

    // The rows this node shows (OpaqueSpan).
    int Count() const override;
    // The node shown at that row (ObjectForVisibleNodeWithFlatIndex).
    VObject* ObjectAtIndex(int row) const override;
    // AddDataLeaf.
    bool AddObject(VObject* data) override;
    virtual void SetNodeOpaque(bool opaque);
    // Appends the node (retained) as the last child. Fails for null, for this
    // node, for one of its ancestors and for a node that already has a parent.
    virtual bool AddLeaf(VTree* node);
    // Drops the data and every child; the node becomes transparent.
    virtual void ClearTree();

    // A new node holding the data, added with AddLeaf.
    bool AddDataLeaf(VObject* data);
    // Retains the new object and releases the old one.
    void SetNodeData(VObject* data);
    VObject* GetNodeData() const { return m_pNodeData; }
    void SetNodeTransparent(bool transparent) { SetNodeOpaque(!transparent); }
    bool IsNodeOpaque() const { return m_bOpaque; }
    bool HasChildren() const;
    VTree* Parent() const { return m_pParent; }

    int ChildCount() const;
    // The child at that index, whatever its class; null out of range.
    VTree* ChildAtIndex(int index) const;
    // The child at that index when it is exactly a VTree; else null.
    VTree* SubTreeAtIndex(int index) const;
    // The index of the node among this node's children, or -1.
    int IndexOfChild(const VTree* node) const;

    // 1 for a node without children or an opaque one, else 1 plus the spans
    // of the children.
    int OpaqueSpan() const;
    // The node shown at that row of this node's visible rows (rows start at 0
    // with the first child); null past the end. depth, when given, gains one
    // per level descended.
    VTree* ObjectForVisibleNodeWithFlatIndex(int row, int* depth = nullptr) const;

private:
    VTree* m_pParent = nullptr;
    bool m_bOpaque = false;
    VObjectArrayTmpl<VTree>* m_pChildren = nullptr;
    VObject* m_pNodeData = nullptr;
};

// Depth-first (pre-order) walk. Without includeStart the first node visited
// is the start's first child. The walk is not confined to the start's
// subtree: after its last descendant it goes on with the start's following
// siblings, up to the topmost root.
class VTree::Iterator : public IIterator
{
public:
    Iterator(VTree* start, bool skipOpaque = false, bool reverse = false, bool includeStart = false);
    ~Iterator() override;

    IObjectContainer* Container() const override;
    void Reset() override;
    bool Next() override;
    bool IsDone() const override;
    VObject* Current() const override;
    VObject* operator*() const override;

    // The node Current stands on, as a tree node.
    VTree* CurrentNode() const;
    // Levels below the start (one more per descent, one less per ascent).
    int32_t Depth() const { return m_liDepth; }

    static constexpr int32_t kOnCurrentNode = -999;

private:
    VObjectRef<VTree> m_start;
    VObjectRef<VTree> m_current;
    int32_t m_liChildIndex = kOnCurrentNode;
    int32_t m_liDepth = 0;
    bool m_bSkipOpaque;
    bool m_bReverse;
    bool m_bIncludeStart;
};
