// Trees (rows, opaque nodes, the depth-first iterator), the index iterator,
// and the set and hash-table class records.

#include "VFoundation/IIterator.h"
#include "VFoundation/TRingBuffer.h"
#include "VFoundation/VHashTable.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VSet.h"
#include "VFoundation/VString.h"
#include "VFoundation/VTree.h"

#include <gtest/gtest.h>

#include <string>

namespace CollectionTests_ {

namespace {

// The node takes its own reference to the string, so the one held here is given back and the
// string lives as long as the node keeps it. The caller owns the returned node and must release
// it.
VTree* NewNode(const char* name)
{
    VTree* node = VTree::New();
    VString* data = VString::NewString(name);
    node->SetNodeData(data);
    data->Release();
    return node;
}

std::string NameOf(const VObject* object)
{
    // The cast matches the exact class, so a null object and an object of any other class both end
    // as "<null>". A tree node whose data is missing or is not a string gives "?" instead, which
    // lets a test tell a cleared node from an absent one.
    const VTree* node = VObjectCastExact<VTree>(object);
    if (node == nullptr)
        return "<null>";
    const VString* name = VObjectCastExact<VString>(node->GetNodeData());
    return name != nullptr ? name->Buffer() : "?";
}

// A walk as one text: the names visited, and the iterator's depth at each.
std::string Walk(VTree* start, bool skipOpaque, bool reverse, bool includeStart, bool withDepth = false)
{
    std::string visited;
    VTree::Iterator it(start, skipOpaque, reverse, includeStart);
    // The guard caps the walk at 100 steps, so an iterator that never reports its end fails a text
    // comparison instead of hanging the run.
    for (int guard = 0; !it.IsDone() && guard < 100; it.Next(), ++guard)
    {
        visited += NameOf(*it);
        // The depth follows the name without a separator: "A12" is node A1 at depth 2, not a node
        // called A12.
        if (withDepth)
            visited += std::to_string(it.Depth());
        visited += ' ';
    }
    return visited;
}

// root: A (A1, A2), B.
class TreeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // All five nodes exist before the first ASSERT. A failed ASSERT leaves SetUp early, but
        // TearDown still runs and releases every pointer.
        root = NewNode("root");
        a = NewNode("A");
        a1 = NewNode("A1");
        a2 = NewNode("A2");
        b = NewNode("B");
        ASSERT_TRUE(root->AddLeaf(a));
        ASSERT_TRUE(a->AddLeaf(a1));
        ASSERT_TRUE(a->AddLeaf(a2));
        ASSERT_TRUE(root->AddLeaf(b));
    }
    void TearDown() override
    {
        // These are the fixture's own references; the tree holds separate ones for the nodes added
        // to it. That is why a test may detach nodes and still read them afterwards.
        for (VTree* node : {a1, a2, a, b, root})
            node->Release();
    }

    std::string Rows(const VTree& node)
    {
        std::string rows;
        // The span counts the node itself, which has no row, so the last real row is span - 2.
        // Reading rows 0 to span goes two past the end: the full tree has span 5 and rows 0 to 3,
        // so rows 4 and 5 must come back null.
        for (int row = 0; row < node.OpaqueSpan() + 1; ++row)
            rows += NameOf(node.ObjectForVisibleNodeWithFlatIndex(row)) + " ";
        return rows;
    }

    VTree* root = nullptr;
    VTree* a = nullptr;
    VTree* a1 = nullptr;
    VTree* a2 = nullptr;
    VTree* b = nullptr;
};

TEST_F(TreeFixture, SpanAndRowsFollowOpaqueNodes)
{
    // Five is root itself plus A, A1, A2 and B; a childless node such as B still counts 1.
    EXPECT_EQ(5, root->OpaqueSpan());
    EXPECT_EQ(5, root->Count());
    EXPECT_EQ(3, a->OpaqueSpan());
    EXPECT_EQ(1, b->OpaqueSpan());
    EXPECT_EQ("A A1 A2 B <null> <null> ", Rows(*root));
    // Flat indexes leave out the node that is asked: 0 is A, 1 is A1.
    EXPECT_EQ("A1", NameOf(root->ObjectAtIndex(1)));
    EXPECT_EQ(nullptr, root->ObjectAtIndex(-1));

    // Depth is counted from root's direct children, so B is at 0 and A2 at 1. Setting it back to 0
    // between the calls keeps the first answer from leaking into the second.
    int depth = 0;
    EXPECT_EQ("A2", NameOf(root->ObjectForVisibleNodeWithFlatIndex(2, &depth)));
    EXPECT_EQ(1, depth);
    depth = 0;
    EXPECT_EQ("B", NameOf(root->ObjectForVisibleNodeWithFlatIndex(3, &depth)));
    EXPECT_EQ(0, depth);

    // An opaque node keeps its own row but hides what is below it: A1 and A2 drop out and the span
    // goes from 5 to 3.
    a->SetNodeOpaque(true);
    EXPECT_TRUE(a->IsNodeOpaque());
    EXPECT_EQ(3, root->OpaqueSpan());
    EXPECT_EQ("A B <null> <null> ", Rows(*root));

    a->SetNodeTransparent(true);
    EXPECT_FALSE(a->IsNodeOpaque());
    EXPECT_EQ(5, root->OpaqueSpan());
}

TEST_F(TreeFixture, RowsSkipChildrenOfOtherClassesButSpansCountThem)
{
    class OtherNode : public VTree
    {
    public:
        // The object is a VTree in C++ but carries VObject's class record, so an exact class check
        // for VTree rejects it.
        OtherNode() : VTree(VObject::TheClass()) {}
    };
    OtherNode* other = new OtherNode();
    ASSERT_TRUE(root->AddLeaf(other));
    // The span grows from 5 to 6 although the typed lookups give null for this child. Only
    // ChildAtIndex returns it as it is, so a row within the span can still be null and callers
    // have to check for that.
    EXPECT_EQ(6, root->OpaqueSpan());
    EXPECT_EQ(nullptr, root->SubTreeAtIndex(2));
    EXPECT_EQ(other, root->ChildAtIndex(2));
    EXPECT_EQ(nullptr, root->ObjectAtIndex(4));
    other->Release();
}

TEST_F(TreeFixture, ForwardWalkIsPreOrder)
{
    EXPECT_EQ("A A1 A2 B ", Walk(root, false, false, false));
    EXPECT_EQ("root A A1 A2 B ", Walk(root, false, false, true));
    EXPECT_EQ("root0 A1 A12 A22 B1 ", Walk(root, false, false, true, true));
}

TEST_F(TreeFixture, SkipOpaqueLeavesOutCollapsedChildren)
{
    // Opacity matters to a walk only when it is asked to skip opaque nodes; the second walk passes
    // false and still visits A1 and A2.
    a->SetNodeOpaque(true);
    EXPECT_EQ("A B ", Walk(root, true, false, false));
    EXPECT_EQ("A A1 A2 B ", Walk(root, false, false, false));
}

TEST_F(TreeFixture, ReverseWalkTakesChildrenLastToFirst)
{
    // Reverse turns round the order of siblings only. Parents still come before their children, so
    // this is not the forward text read backwards, which would be "B A2 A1 A".
    EXPECT_EQ("B A A2 A1 ", Walk(root, false, true, false));
    EXPECT_EQ("root B A A2 A1 ", Walk(root, false, true, true));
    a->SetNodeOpaque(true);
    EXPECT_EQ("B A ", Walk(root, true, true, false));
}

TEST_F(TreeFixture, WalkFromAnInnerNodeGoesOnToItsFollowingSiblings)
{
    // The start node does not bound the walk: after A's children it goes on to B, which lies
    // outside A's subtree.
    EXPECT_EQ("A1 A2 B ", Walk(a, false, false, false));
    EXPECT_EQ("A A1 A2 B ", Walk(a, false, false, true));
    // Depth is relative to the start: A2 is A1's sibling, B one level up.
    EXPECT_EQ("A10 A20 B-1 ", Walk(a1, false, false, true, true));
}

TEST_F(TreeFixture, LeavesAndOpaqueRootsEndAtOnce)
{
    VTree* lone = NewNode("lone");
    EXPECT_EQ("", Walk(lone, false, false, false));
    EXPECT_EQ("lone ", Walk(lone, false, false, true));
    EXPECT_EQ("", Walk(lone, false, true, false));

    // An opaque start hides its children from a walk that skips opaque nodes.
    root->SetNodeOpaque(true);
    EXPECT_EQ("", Walk(root, true, false, false));
    EXPECT_EQ("", Walk(root, true, true, false));
    EXPECT_EQ("root ", Walk(root, true, false, true));
    lone->Release();

    // A null start gives an iterator that is done from the beginning, and its accessors answer
    // null.
    VTree::Iterator none(nullptr);
    EXPECT_TRUE(none.IsDone());
    EXPECT_EQ(nullptr, none.Current());
    EXPECT_EQ(nullptr, none.Container());
    EXPECT_TRUE(none.Next());
}

TEST_F(TreeFixture, IteratorResetsAndCountsSteps)
{
    VTree::Iterator it(root);
    EXPECT_EQ(static_cast<IObjectContainer*>(root), it.Container());
    // With the default arguments root is left out, so the iterator stands on A as soon as it is
    // built, with Position already at 1.
    EXPECT_EQ("A", NameOf(it.Current()));
    EXPECT_EQ(1, it.Position());
    // Next returns true when the walk is over, not when it has moved: the steps to A1, A2 and B
    // give false, the step past B gives true.
    EXPECT_FALSE(it.Next());
    EXPECT_FALSE(it.Next());
    EXPECT_EQ("A2", NameOf(it.CurrentNode()));
    EXPECT_FALSE(it.Next());
    EXPECT_TRUE(it.Next());
    EXPECT_TRUE(it.IsDone());
    EXPECT_EQ(nullptr, it.Current());
    EXPECT_TRUE(it.Next()); // stays done
    it.Reset();
    EXPECT_EQ("A", NameOf(*it));
    EXPECT_EQ(1, it.Position());
}

TEST_F(TreeFixture, ClearingNodesDuringAWalkEndsItSafely)
{
    VTree::Iterator it(root);
    it.Next(); // on A1
    ASSERT_EQ("A1", NameOf(it.Current()));
    // Clearing A detaches A1, the node the iterator is standing on. The fixture's reference keeps
    // A1 alive, and with no parent left there is no sibling to go on to.
    a->ClearTree();
    EXPECT_EQ(nullptr, a1->Parent());
    EXPECT_EQ("A1", NameOf(a1)); // A1 keeps its own data
    // A1 now stands alone: the walk ends there.
    EXPECT_TRUE(it.Next());
    EXPECT_EQ(nullptr, it.Current());

    VTree::Iterator fromRoot(root);
    std::string visited;
    for (; !fromRoot.IsDone(); fromRoot.Next())
        visited += NameOf(fromRoot.Current()) + " ";
    EXPECT_EQ("? B ", visited); // A has lost its data and its children
    // A itself stays in the tree after being cleared, so the span is root, A and B.
    EXPECT_EQ(3, root->OpaqueSpan());
}

TEST_F(TreeFixture, AddLeafRefusesNodesThatWouldBreakTheTree)
{
    EXPECT_FALSE(root->AddLeaf(nullptr));
    EXPECT_FALSE(a->AddLeaf(a));   // itself
    EXPECT_FALSE(a1->AddLeaf(root)); // an ancestor: a cycle
    EXPECT_FALSE(b->AddLeaf(a1));  // already in a tree
    // A refused add must change nothing: A1 keeps its parent, and the span and child count stay as
    // SetUp left them.
    EXPECT_EQ(a, a1->Parent());
    EXPECT_EQ(5, root->OpaqueSpan());
    EXPECT_EQ(2, a->ChildCount());
    EXPECT_EQ(1, a->IndexOfChild(a2));
    EXPECT_EQ(-1, a->IndexOfChild(b));
}

TEST(Tree, NodesRetainChildrenAndDataAndReleaseThemWhenCleared)
{
    VTree* root = VTree::New();
    VString* data = VString::NewString("payload");
    EXPECT_FALSE(root->HasChildren());
    EXPECT_EQ(1, root->OpaqueSpan());

    ASSERT_TRUE(root->AddDataLeaf(data));
    ASSERT_TRUE(root->AddObject(data)); // the container face adds a data leaf as well
    EXPECT_TRUE(root->HasChildren());
    EXPECT_EQ(2, root->ChildCount());
    // One reference is the test's own and each of the two data leaves holds another.
    EXPECT_EQ(3u, data->RetainCount());
    EXPECT_EQ(data, root->SubTreeAtIndex(0)->GetNodeData());
    EXPECT_EQ(root, root->SubTreeAtIndex(1)->Parent());
    EXPECT_EQ(nullptr, root->SubTreeAtIndex(2));
    EXPECT_EQ(nullptr, root->SubTreeAtIndex(-1));

    // The extra reference lets this child outlive the clear, so its parent pointer can be checked
    // afterwards.
    VTree* kept = root->SubTreeAtIndex(0);
    kept->Retain();
    // Setting the same data twice adds one reference, not two, because the node gives up its old
    // data when it takes the new: 3 becomes 4.
    root->SetNodeData(data);
    root->SetNodeData(data);
    EXPECT_EQ(4u, data->RetainCount());
    root->SetNodeOpaque(true);
    root->ClearTree();
    EXPECT_FALSE(root->IsNodeOpaque());
    EXPECT_FALSE(root->HasChildren());
    EXPECT_EQ(nullptr, root->GetNodeData());
    EXPECT_EQ(nullptr, kept->Parent()); // no pointer back to a node that let it go
    // Root's data reference and the freed second leaf's are gone, leaving the test's own and the
    // one in the kept leaf.
    EXPECT_EQ(2u, data->RetainCount());

    // The tree can be built again after a clear.
    EXPECT_TRUE(root->AddLeaf(kept));
    root->Release(); // the destructor clears the tree
    EXPECT_EQ(nullptr, kept->Parent());
    kept->Release();
    EXPECT_EQ(1u, data->RetainCount());
    data->Release();
}

// The plain index walk of the base iterator over an array.
class ArrayIterator : public IIterator
{
public:
    explicit ArrayIterator(VObjectArray* array) : m_array(array) {}
    // Supplying the container is all this class does; Reset, Next, Current and the rest come from
    // the base and work through this call.
    IObjectContainer* Container() const override { return m_array; }

private:
    // Borrowed: the constructor takes no reference, so the array has to stay alive while the
    // iterator is used.
    VObjectArray* m_array;
};

TEST(Iterator, BaseWalksAContainerByIndex)
{
    VObjectArray* array = VObjectArray::NewObjectArray();
    for (const char* text : {"x", "y", "z"})
    {
        VString* s = VString::NewString(text);
        array->AddObject(s);
        s->Release();
    }
    ArrayIterator it(array);
    std::string seen;
    // Reset runs on the finished object. During the base constructor a virtual call could not yet
    // reach this class's Container().
    for (it.Reset(); !it.IsDone(); it.Next())
        seen += static_cast<VString*>(*it)->Buffer();
    EXPECT_EQ("xyz", seen);
    // After the last step the position is 3, one past the last index, and Current answers null
    // there.
    EXPECT_EQ(3, it.Position());
    EXPECT_EQ(nullptr, it.Current());
    array->Release();

    ArrayIterator none(nullptr);
    EXPECT_TRUE(none.IsDone());
    EXPECT_EQ(nullptr, none.Current());
    EXPECT_TRUE(none.Next());
}

TEST(SetAndHashTable, ClassRecordsExistWithTheirSmallRecords)
{
    // This call has to come before the lookups by name below, since it is what registers the two
    // helper classes.
    VClass* setClass = VSet::TheClass();
    EXPECT_STREQ("VSet", setClass->Name());
    // Setting up the set class registers its member and ring classes.
    EXPECT_NE(nullptr, VClass::ClassForClassName("VSetMember"));
    EXPECT_NE(nullptr, VClass::ClassForClassName("TRingBuffer_VSetMember"));

    // The set's class record makes a VSetMember, not a VSet, so the class is checked before the
    // cast.
    VObject* made = setClass->NewInstance();
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(VSet::VSetMember::TheClass(), made->Class());
    VSet::VSetMember* member = static_cast<VSet::VSetMember*>(made);
    EXPECT_EQ(0u, member->m_word0);
    EXPECT_EQ(0u, member->m_word1);
    EXPECT_EQ(nullptr, member->m_object.Get());
    VString* held = VString::NewString("held");
    member->m_object.Exchange(held);
    // Exchange adds the member's own reference to the test's; releasing the member gives it back.
    EXPECT_EQ(2u, held->RetainCount());
    member->Release();
    EXPECT_EQ(1u, held->RetainCount());
    held->Release();

    EXPECT_STREQ("VHashTable", VHashTable::TheClass()->Name());
    VObject* table = VHashTable::TheClass()->NewInstance();
    ASSERT_NE(nullptr, table);
    VHashTable* hash = static_cast<VHashTable*>(table);
    // A new table has no capacity at all.
    EXPECT_EQ(0, hash->Count());
    EXPECT_EQ(0, hash->Capacity());
    EXPECT_EQ(32, hash->GrowStep());
    table->Release();
}

} // namespace

} // namespace CollectionTests_
