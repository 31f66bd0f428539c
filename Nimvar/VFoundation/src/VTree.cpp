/*
 * Keeps a tree of reference-counted nodes, each with one data object and an array of children, and
 * presents it as a flat list of rows in which an opaque node hides its descendants. AddLeaf sets
 * the parent link and ClearTree cuts it, and the iterator depends on that link to climb back up.
 * OpaqueSpan counts visible nodes, and the row lookup uses those spans to skip whole subtrees. The
 * iterator walks depth first, holding a reference to its current node.
 */
#include "VFoundation/VTree.h"

#include "VFoundation/VCriticalSection.h"

V_DEFINE_CLASS(VTree, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VTree)

VTree::VTree(VClass* pClass) : VObject(pClass != nullptr ? pClass : TheClass()) {}

VTree::~VTree()
{
    ClearTree();
}

int VTree::Count() const
{
    return OpaqueSpan();
}

VObject* VTree::ObjectAtIndex(int row) const
{
    return ObjectForVisibleNodeWithFlatIndex(row, nullptr);
}

bool VTree::AddObject(VObject* data)
{
    return AddDataLeaf(data);
}

void VTree::SetNodeOpaque(bool opaque)
{
    m_bOpaque = opaque;
}

bool VTree::AddLeaf(VTree* node)
{
    if (node == nullptr || node == this)
        return false;
    // A node has one place in one tree: a second parent would leave the
    // walk unable to find its way back, and an ancestor would close a cycle.
    if (node->m_pParent != nullptr)
        return false;
    // The node has no parent here, so the only ancestor it could be is the root of this tree.
    for (const VTree* ancestor = m_pParent; ancestor != nullptr; ancestor = ancestor->m_pParent)
        if (ancestor == node)
            return false;
    if (m_pChildren == nullptr)
        m_pChildren = VObjectArrayTmpl<VTree>::NewTyped();
    if (!m_pChildren->AddObject(node))
        return false;
    // The link is set only once the array has accepted the node, so a failed add leaves it free to
    // go elsewhere.
    node->m_pParent = this;
    return true;
}

void VTree::ClearTree()
{
    SetNodeData(nullptr);
    if (m_pChildren != nullptr)
    {
        // The field is cleared before the release, so this node already reads as childless while
        // its children go.
        VObjectArrayTmpl<VTree>* children = m_pChildren;
        m_pChildren = nullptr;
        // Children that others still hold must not point back at this node.
        for (int i = 0; i < children->Count(); ++i)
        {
            VTree* child = children->ObjectAtIndex(i);
            if (child != nullptr && child->m_pParent == this)
                child->m_pParent = nullptr;
        }
        children->Release();
    }
    m_bOpaque = false;
}

bool VTree::AddDataLeaf(VObject* data)
{
    VTree* node = New();
    node->SetNodeData(data);
    const bool added = AddLeaf(node);
    // Drops the creation reference: the child array keeps an added node alive, and a rejected one
    // ends here together with its hold on the data.
    node->Release();
    return added;
}

void VTree::SetNodeData(VObject* data)
{
    if (data == m_pNodeData)
        return;
    // The new data is retained and stored before the old is released, so the field never points at
    // an object that is going away.
    if (data != nullptr)
        data->Retain();
    VObject* previous = m_pNodeData;
    m_pNodeData = data;
    if (previous != nullptr)
        previous->Release();
}

bool VTree::HasChildren() const
{
    return m_pChildren != nullptr && m_pChildren->Count() > 0;
}

int VTree::ChildCount() const
{
    return m_pChildren != nullptr ? m_pChildren->Count() : 0;
}

VTree* VTree::ChildAtIndex(int index) const
{
    if (m_pChildren == nullptr || index < 0 || index >= m_pChildren->Count())
        return nullptr;
    return m_pChildren->ObjectAtIndex(index);
}

VTree* VTree::SubTreeAtIndex(int index) const
{
    VTree* child = ChildAtIndex(index);
    // The class must match exactly, so a child of a derived class gives null just as a bad index
    // does.
    return child != nullptr && child->Class() == TheClass() ? child : nullptr;
}

int VTree::IndexOfChild(const VTree* node) const
{
    return m_pChildren != nullptr && node != nullptr ? m_pChildren->IndexOfObject(node) : -1;
}

// Counts this node plus the visible nodes below it. With two children, the first holding three
// leaves, the span is 1 + (1 + 3) + 1 = 6; if that first child is opaque it is 1 + 1 + 1 = 3.
int VTree::OpaqueSpan() const
{
    if (m_pChildren == nullptr || m_bOpaque)
        return 1;
    // Held while the children are counted recursively, so the locks nest from parent to child.
    VCriticalSectionScope lock(m_pChildren->CriticalSection());
    int span = 1;
    const int count = m_pChildren->Count();
    for (int i = 0; i < count; ++i)
    {
        const VTree* child = m_pChildren->ObjectAtIndex(i);
        if (child != nullptr)
            span += child->OpaqueSpan();
    }
    return span;
}

// Row 0 is the first child; the starting node has no row. If A holds a1 and a2 and is followed by
// B, the rows are A, a1, a2, B. Row 2 lies below A's end of 3, so the search enters A with row 2 -
// (0 + 1) = 1 and finds a2. A row past the end gives null.
VTree* VTree::ObjectForVisibleNodeWithFlatIndex(int row, int* depth) const
{
    if (row < 0)
        return nullptr;
    const VTree* node = this;
    for (;;)
    {
        int running = 0;
        const VTree* descendInto = nullptr;
        const int count = node->ChildCount();
        for (int i = 0; i < count; ++i)
        {
            VTree* child = node->SubTreeAtIndex(i);
            if (child == nullptr)
                continue;
            if (child->HasChildren())
            {
                if (row == running)
                    return child;
                // An opaque child spans one row, so once its own row has been ruled out the search
                // passes it without entering.
                const int end = running + child->OpaqueSpan();
                if (row < end)
                {
                    // Adds to the caller's value, which must therefore be set before the call.
                    // Each level entered adds one.
                    if (depth != nullptr)
                        ++*depth;
                    row -= running + 1;
                    descendInto = child;
                    break;
                }
                running = end;
            }
            else
            {
                if (row == running)
                    return child;
                ++running;
            }
        }
        if (descendInto == nullptr)
            return nullptr;
        node = descendInto;
    }
}

// ---------------------------------------------------------------------------
// VTree::Iterator

VTree::Iterator::Iterator(VTree* start, bool skipOpaque, bool reverse, bool includeStart)
    : m_start(start), m_bSkipOpaque(skipOpaque), m_bReverse(reverse), m_bIncludeStart(includeStart)
{
    Reset();
}

VTree::Iterator::~Iterator() = default;

IObjectContainer* VTree::Iterator::Container() const
{
    return m_start.Get();
}

void VTree::Iterator::Reset()
{
    IIterator::Reset();
    m_current = m_start;
    m_liDepth = 0;
    // This marker means that m_current itself is the item, not one of its children.
    m_liChildIndex = kOnCurrentNode;
    if (!m_bIncludeStart && !IsDone())
        Next();
}

// Moves to the next node in depth-first order. A parent comes before its children in both
// directions; reverse only takes the children from last to first.
bool VTree::Iterator::Next()
{
    if (m_current.Get() == nullptr)
        return IsDone();
    ++m_liPosition;

    if (m_bReverse)
        m_liChildIndex = m_liChildIndex == kOnCurrentNode ? m_current->ChildCount() - 1 : m_liChildIndex - 1;
    else
        m_liChildIndex = m_liChildIndex == kOnCurrentNode ? 0 : m_liChildIndex + 1;

    for (;;)
    {
        VTree* node = m_current.Get();
        const bool outOfChildren = m_bReverse ? m_liChildIndex < 0 : m_liChildIndex >= node->ChildCount();
        if (!outOfChildren && !(m_bSkipOpaque && node->IsNodeOpaque()))
            break;
        VTree* parent = node->Parent();
        if (parent == nullptr)
        {
            // The walk is over: leave the index past the root's children, so
            // that the iteration reads as done even on an opaque root.
            m_liChildIndex = m_bReverse ? -1 : node->ChildCount();
            return IsDone();
        }
        const int position = parent->IndexOfChild(node);
        // Resumes at the sibling beside the finished node. After child 2 of 3, the forward index
        // becomes 3, which is out of range, so the loop climbs again.
        m_liChildIndex = m_bReverse ? position - 1 : position + 1;
        m_current = VObjectRef<VTree>(parent);
        --m_liDepth;
    }

    VTree* child = m_current->ChildAtIndex(m_liChildIndex);
    m_current = VObjectRef<VTree>(child);
    m_liChildIndex = kOnCurrentNode;
    ++m_liDepth;
    return IsDone();
}

// Only a node without a parent can end the walk. A root still on the marker has yet to be visited,
// so even a childless root is returned once.
bool VTree::Iterator::IsDone() const
{
    const VTree* node = m_current.Get();
    if (node == nullptr)
        return true;
    if (node->Parent() != nullptr)
        return false;
    // A finished reverse walk leaves -1 here, so kOnCurrentNode must have a different value.
    if (m_bReverse)
        return m_liChildIndex < 0 && m_liChildIndex != kOnCurrentNode;
    return m_liChildIndex != kOnCurrentNode && m_liChildIndex >= node->ChildCount();
}

VObject* VTree::Iterator::Current() const
{
    return CurrentNode();
}

VObject* VTree::Iterator::operator*() const
{
    return Current();
}

VTree* VTree::Iterator::CurrentNode() const
{
    VTree* node = m_current.Get();
    if (node == nullptr)
        return nullptr;
    if (m_liChildIndex == kOnCurrentNode)
        return node;
    // Reached once the walk is over, when the index is out of range and the result is null.
    return node->ChildAtIndex(m_liChildIndex);
}
