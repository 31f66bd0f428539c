// Drag and drop through the root's drag mapper: internal drags from a drag
// source (a click that never moved, cancels, drops with and without an
// acceptor, disabled controls, leaving the root), system drags of names
// with and without import mappers.

#include "CtrlTestSupport.h"
#include "RecordingNativeRootView.h"
#include "ScriptedMouseBackEnd.h"

#include "VCtrl/CDragMapper.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/ICtrlDragSource.h"

#include "VFoundation/VObjectArray.h"

namespace dragtest {

using namespace ctrltest;
using VApplication::VMouseCursor;

// The log is shared by the controls and the source, so one vector shows the order of calls across
// them all. Being static, it outlives a test, and SetUp has to clear it.
std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

std::string At(const SPoint& p)
{
    return "(" + std::to_string(p.m_x) + "," + std::to_string(p.m_y) + ")";
}

// A dragged object as text: a string, or an array's strings joined by "|".
std::string Describe(const VObject* object)
{
    // Null is handled first because the next step calls a method through the pointer.
    if (object == nullptr)
        return "null";
    if (object->IsKindOfClass(VObjectArray::TheClass())) {
        const auto* array = static_cast<const VObjectArray*>(object);
        std::string text = "[";
        // Each element goes through Describe again, so two strings come out as "[a|b]" and a
        // nested array would get its own brackets. An object that is no array must be a VString,
        // since the cast below checks nothing.
        for (int i = 0; i < array->Count(); ++i)
            text += (i == 0 ? "" : "|") + Describe(array->ObjectAtIndex(i));
        return text + "]";
    }
    return static_cast<const VString*>(object)->Buffer();
}

// Writes down what the mapper tells it. The two switches act at different times: accepts answers
// the search for a target while the drag moves, takes answers the drop itself. Being asked whether
// it accepts leaves no log entry, only lastText.
class DropCtrl : public Ctrl
{
public:
    std::string Name() const { return GetName().Buffer(); }
    bool CanAcceptDraggedObject(const ICtrlDragSource*, const VObject* object) override
    {
        // Stored before the answer is given, so lastText shows that the control was asked even
        // when it refuses.
        lastText = Describe(object);
        return accepts;
    }
    VMouseCursor* GetDragCursor(const ICtrlDragSource*, const VObject*) override
    {
        // Differs from the source's cross hairs, so the cursor that gets set tells whose choice
        // was used.
        return VMouseCursor::SystemCursor(VMouseCursor::kPlusCursor);
    }
    bool DragEnter(const ICtrlDragSource*, const VObject* object, const SPoint& p, int modifiers) override
    {
        lastText = Describe(object);
        Log().push_back(Name() + ":Enter" + At(p) + "/" + std::to_string(modifiers));
        return true;
    }
    bool DragMove(const ICtrlDragSource*, const VObject* object, const SPoint& p, int modifiers) override
    {
        lastText = Describe(object);
        Log().push_back(Name() + ":Move" + At(p) + "/" + std::to_string(modifiers));
        return true;
    }
    bool DragExit(const ICtrlDragSource*, const VObject*) override
    {
        Log().push_back(Name() + ":Exit");
        return true;
    }
    bool OnDroppedObject(const SPoint& p, int modifiers, VObject* object, ICtrlDragSource*) override
    {
        lastText = Describe(object);
        Log().push_back(Name() + ":Drop" + At(p) + "/" + std::to_string(modifiers));
        // False lets the drop climb to the parent, true ends the climb here.
        return takes;
    }
    bool accepts = false;
    bool takes = false;
    std::string lastText;
};

// Logs how a drag ended for its origin: each drag the tests finish leaves either Ended or Aborted,
// never both.
class Source : public ICtrlDragSource
{
public:
    Ctrl* GetCtrl() override { return control; }
    VMouseCursor* GetDragCursor(const ICtrlDragSource*, const VObject*) override
    {
        return VMouseCursor::SystemCursor(VMouseCursor::kCrossHairsCursor);
    }
    void DragEnded(const VObject*) override { Log().push_back("source:Ended"); }
    void DragAborted(const VObject*) override { Log().push_back("source:Aborted"); }
    Ctrl* control = nullptr;
};

DropCtrl* AddDrop(Ctrl* parent, const char* name, const SRect& rect)
{
    DropCtrl* control = new DropCtrl();
    control->SetName(name);
    control->Init(0, rect, parent, nullptr);
    // Gives up the creating reference and leaves the control to its parent. The returned pointer
    // is borrowed and good only while the tree stands.
    control->Release();
    return control;
}

// Root (0, 0, 200, 100) > panel (20, 10, 100, 80) > leaf (5, 5, 30, 30),
// and a sibling (150, 0, 40, 40).
class DragSuite : public CtrlSuite
{
protected:
    void SetUp() override
    {
        Log().clear();
        root = Make<CtrlRootVstGui>(SRect(0, 0, 200, 100));
        panel = AddDrop(root.Get(), "panel", SRect(20, 10, 100, 80));
        leaf = AddDrop(panel, "leaf", SRect(5, 5, 30, 30));
        sibling = AddDrop(root.Get(), "sibling", SRect(150, 0, 40, 40));
        source.control = sibling;
        object = Make<VString>("dragged");
        mapper = root->GetDragMapper();
        // Throws away the calls recorded while the tree was built, so that the first Cursors() of
        // a test reports only what the test caused.
        mouse.BackEnd().TakeCalls();
    }
    void TearDown() override
    {
        // Members are destroyed only after TearDown has run, so the root is let go by hand here,
        // before the base class takes its own set-up down. The raw control pointers are not to be
        // used after this.
        root = VObjectRef<CtrlRootVstGui>();
        CtrlSuite::TearDown();
    }
    // The theme cursors set since the last call.
    std::vector<int> Cursors()
    {
        std::vector<int> themes;
        // Taking the calls empties the record, so calls of other kinds are lost as well. An entry
        // counts when it begins with "theme "; the number starts at index 6, so "theme 3" gives 3.
        for (const std::string& call : mouse.BackEnd().TakeCalls())
            if (call.rfind("theme ", 0) == 0)
                themes.push_back(std::stoi(call.substr(6)));
        return themes;
    }
    static int Theme(int type) { return VMouseCursor::ThemeCursorForType(type); }
    // A press at the point, then the drag starts there.
    void StartDrag(const SPoint& at)
    {
        // The start call is given no point, so the press must come first to settle where the drag
        // begins.
        root->OnMouseLButtonDown(at, 0);
        ASSERT_TRUE(root->StartDragFromSourceWithObject(&source, object.Get()));
        // Drops what the press and the start left behind, so tests see only later events. A failed
        // ASSERT above leaves just this helper; the calling test carries on.
        Log().clear();
        Cursors();
    }

    // Declared first, so it is in place before the other members are made and goes only after they
    // are destroyed.
    mousetest::ScopedScriptedBackEnd mouse;
    VObjectRef<CtrlRootVstGui> root;
    DropCtrl* panel = nullptr;
    DropCtrl* leaf = nullptr;
    DropCtrl* sibling = nullptr;
    Source source;
    VObjectRef<VString> object;
    CDragMapper* mapper = nullptr;
};

using CDragMapperTest = DragSuite;

TEST_F(CDragMapperTest, ANullObjectIsRefused)
{
    EXPECT_FALSE(mapper->DoMappedDrag(&source, nullptr));
    EXPECT_FALSE(root->StartDragFromSourceWithObject(&source, nullptr));
    EXPECT_FALSE(mapper->IsActive());
    // The path is a good one here, so the null second argument alone must cause the refusal.
    EXPECT_FALSE(CDragMapper::DoDragOut(VString("/tmp/x"), nullptr, SPoint()));
}

TEST_F(CDragMapperTest, APressAndReleaseWithinTenPixelsEndsAsAClick)
{
    StartDrag(SPoint(30, 20));
    EXPECT_TRUE(mapper->IsPending());
    // From (30,20) the pointer went 6 across and 8 down, and the root of 36 + 64 is 10. The limit
    // itself still counts as a click; only a longer way turns the pending drag into an active one.
    EXPECT_TRUE(mapper->OnDragMoveLL(SPoint(36, 28), 0, true));  // exactly 10.0
    root->OnMouseMove(SPoint(36, 28), 0);
    EXPECT_TRUE(Log().empty());
    // The release reports false because nothing was dropped: no control hears of it and the source
    // is told of an abort.
    EXPECT_FALSE(mapper->OnDropLL(SPoint(36, 28), 0));
    EXPECT_EQ(std::vector<std::string>{"source:Aborted"}, Log());
    EXPECT_FALSE(mapper->IsActive());
    EXPECT_EQ(std::vector<int>{Theme(VMouseCursor::kArrowCursor)}, Cursors());
}

TEST_F(CDragMapperTest, ARightPressCancelsAPendingOrActiveDragWithoutAnExit)
{
    // With no drag under way the cancel reports false and must leave the cursor alone.
    EXPECT_FALSE(mapper->OnDragCancelLL(SPoint(), 0));
    EXPECT_TRUE(Cursors().empty());

    StartDrag(SPoint(30, 20));
    EXPECT_TRUE(mapper->OnDragCancelLL(SPoint(30, 20), 0));
    EXPECT_EQ(std::vector<std::string>{"source:Aborted"}, Log());

    StartDrag(SPoint(30, 20));
    // 20 across and 20 down is about 28 pixels, past the limit, so the drag is active and has a
    // target.
    root->OnMouseMove(SPoint(50, 40), 0);
    // Without a target at this point, the missing Exit below would prove nothing.
    ASSERT_NE(nullptr, mapper->GetTarget());
    Log().clear();
    Cursors();
    root->OnMouseRButtonDown(SPoint(50, 40), 0);
    EXPECT_EQ(std::vector<std::string>{"source:Aborted"}, Log());
    EXPECT_EQ(std::vector<int>{Theme(VMouseCursor::kArrowCursor)}, Cursors());
    EXPECT_EQ(nullptr, mapper->GetTarget());
    EXPECT_FALSE(mapper->IsActive());
}

TEST_F(CDragMapperTest, WithoutAnAcceptorTheDeepestControlGetsTheDragAndTheDropClimbs)
{
    StartDrag(SPoint(30, 20));
    // About 15 pixels from the press, so the drag is active. The leaf starts at (20+5, 10+5) =
    // (25,15) in the root, which makes (31,35) its (6,20). Enter carries modifiers 0 although
    // Shift is down; the Move after it carries the 1.
    root->OnMouseMove(SPoint(31, 35), kModifierShift);
    EXPECT_EQ((std::vector<std::string>{"leaf:Enter(6,20)/0", "leaf:Move(6,20)/1"}), Log());
    EXPECT_EQ(std::vector<int>{Theme(VMouseCursor::kCrossHairsCursor)}, Cursors());
    EXPECT_EQ("dragged", leaf->lastText);
    Log().clear();
    panel->takes = true;
    // The release first sends a Move with its own modifiers, then offers the drop. The leaf
    // declines, and the panel gets the point in its own space, (31-20, 35-10) = (11,25). The
    // source hears the end before the Exit, which goes to the target leaf and not to the panel
    // that took the object.
    root->OnMouseLButtonUp(SPoint(31, 35), kModifierCtrl);
    EXPECT_EQ((std::vector<std::string>{"leaf:Move(6,20)/2", "leaf:Drop(6,20)/2", "panel:Drop(11,25)/2",
                                        "source:Ended", "leaf:Exit"}),
              Log());
    EXPECT_EQ(Theme(VMouseCursor::kArrowCursor), Cursors().back());
    EXPECT_FALSE(mapper->IsActive());

    // Nobody takes it: every control up to the root is offered it, and the
    // source still hears the end.
    panel->takes = false;
    StartDrag(SPoint(30, 20));
    root->OnMouseMove(SPoint(31, 35), 0);
    Log().clear();
    root->OnMouseLButtonUp(SPoint(31, 35), 0);
    // The same entries as with a taker, because the root writes no log. An untaken drop still
    // counts as Ended, not Aborted.
    EXPECT_EQ((std::vector<std::string>{"leaf:Move(6,20)/0", "leaf:Drop(6,20)/0", "panel:Drop(11,25)/0",
                                        "source:Ended", "leaf:Exit"}),
              Log());
}

TEST_F(CDragMapperTest, AnAcceptorUpTheTreeBecomesTheTargetWithItsCursor)
{
    panel->accepts = true;
    StartDrag(SPoint(30, 20));
    root->OnMouseMove(SPoint(31, 35), 0);
    // The leaf lies deeper but refuses, so the search goes on to its parent, whose plus cursor
    // replaces the source's.
    EXPECT_EQ(panel, mapper->GetTarget());
    EXPECT_EQ((std::vector<std::string>{"panel:Enter(11,25)/0", "panel:Move(11,25)/0"}), Log());
    EXPECT_EQ(std::vector<int>{Theme(VMouseCursor::kPlusCursor)}, Cursors());
    Log().clear();
    // Over the sibling: the panel hears the exit, the sibling the enter.
    root->OnMouseMove(SPoint(160, 10), 0);
    EXPECT_EQ((std::vector<std::string>{"panel:Exit", "sibling:Enter(10,10)/0", "sibling:Move(10,10)/0"}), Log());
}

TEST_F(CDragMapperTest, DisabledControlsGetNothing)
{
    leaf->SetEnabled(false);
    panel->SetEnabled(false);
    StartDrag(SPoint(30, 20));
    // Drilling stops above a disabled control: the root is hit.
    root->OnMouseMove(SPoint(31, 35), 0);
    root->OnMouseLButtonUp(SPoint(31, 35), 0);
    // The source may still log its end, so the test looks for the two names and does not ask for
    // an empty log.
    for (const std::string& entry : Log())
        EXPECT_EQ(std::string::npos, entry.find("leaf:")) << entry;
    for (const std::string& entry : Log())
        EXPECT_EQ(std::string::npos, entry.find("panel:")) << entry;
}

TEST_F(CDragMapperTest, LeavingTheRootWithoutAnExportMapperKeepsTheDragInside)
{
    StartDrag(SPoint(30, 20));
    root->OnMouseMove(SPoint(31, 35), 0);
    Log().clear();
    // The last argument says whether the pointer is inside the root; x = 250 lies beyond its width
    // of 200. True means the drag goes on.
    EXPECT_TRUE(mapper->OnDragMoveLL(SPoint(250, 35), 0, false));
    EXPECT_TRUE(mapper->IsActive());
    // Outside, the root itself is under the pointer; back inside, the leaf
    // gets the drag again.
    EXPECT_EQ(std::vector<std::string>{"leaf:Exit"}, Log());
    root->OnMouseMove(SPoint(32, 35), 0);
    // The Exit is the entry from before, as the log was not cleared; only Enter and Move are new.
    EXPECT_EQ((std::vector<std::string>{"leaf:Exit", "leaf:Enter(7,20)/0", "leaf:Move(7,20)/0"}), Log());
}

// Gives the same file for every object.
class FixedExporter : public IFileExportMapper
{
public:
    VString CreateFileFromObject(ICtrlDragSource*, VObject*, int32_t*) override
    {
        ++calls;
        return VString(path);
    }
    const char* path = "/tmp/drag/kick.txt";
    int calls = 0;
};

TEST_F(CDragMapperTest, LeavingTheRootWithAnExportMapperHandsTheFileToTheWindowAndEndsTheInternalDrag)
{
    FixedExporter exporter;
    mapper->AddGlobalExportMapper(&exporter, VString::TheClass());
    for (const bool starts : {true, false}) {
        SCOPED_TRACE(starts ? "the window starts the file drag" : "the window cannot");
        drawtest::RecordingViewFactory views;
        // The view factory has to exist before the window is created, so that the root gets a
        // recording view whose file drags can be read.
        root->GCreateWindow(reinterpret_cast<void*>(1), 0, 0, 200, 100);
        ASSERT_EQ(1u, views.live.size());
        views.live[0]->fileDragStarts = starts;
        // The exporter lives through both passes and its count runs on, so each pass compares with
        // the count at its own start: 0 to 1, then 1 to 2.
        const int calls = exporter.calls;
        StartDrag(SPoint(30, 20));
        root->OnMouseMove(SPoint(31, 35), 0);
        Log().clear();
        Cursors();

        // False, unlike the case without an export mapper: the internal drag is over, whether or
        // not the window could start the file drag. That outcome only decides between Ended and
        // Aborted.
        EXPECT_FALSE(mapper->OnDragMoveLL(SPoint(250, 35), 0, false));
        EXPECT_EQ(std::vector<std::string>{exporter.path}, views.live[0]->fileDrags);
        // The control under the drag last takes down what it showed.
        EXPECT_EQ((std::vector<std::string>{"leaf:Exit", starts ? "source:Ended" : "source:Aborted"}), Log());
        EXPECT_FALSE(mapper->IsActive());
        EXPECT_EQ(nullptr, mapper->GetTarget());
        EXPECT_EQ(std::vector<int>{Theme(VMouseCursor::kArrowCursor)}, Cursors());
        // Further moves and the release find no drag, and ask for no file.
        Log().clear();
        root->OnMouseMove(SPoint(260, 35), 0);
        root->OnMouseLButtonUp(SPoint(260, 35), 0);
        EXPECT_EQ(calls + 1, exporter.calls);
        EXPECT_TRUE(Log().empty());
        root->GDestroyWindow();
    }
}

TEST_F(CDragMapperTest, ASystemDragWithNoMappersChangesNoControlAndNoCursor)
{
    const VString names[] = {VString("/tmp/a.wav"), VString("/tmp/b.wav")};
    mapper->OnDragEnter(SPoint(31, 35), names, 2);
    // The drag is held as active although no mapper made an object from the names, so the move is
    // answered with true while there is no target.
    EXPECT_TRUE(mapper->OnDragMove(SPoint(40, 40), 0));
    EXPECT_EQ(nullptr, mapper->GetTarget());
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(Cursors().empty());
    EXPECT_TRUE(mapper->OnDrop(SPoint(40, 40), 0));
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(std::vector<int>{Theme(VMouseCursor::kArrowCursor)}, Cursors());
    EXPECT_FALSE(mapper->IsActive());
    // The first drop ended the drag, so a second one finds nothing to drop.
    EXPECT_FALSE(mapper->OnDrop(SPoint(40, 40), 0));
}

// Makes a string "tag:path" and counts its calls.
class TaggingMapper : public IFileImportMapper
{
public:
    explicit TaggingMapper(const char* t) : tag(t) {}
    VObject* CreateObjectFromFile(Ctrl*, const VString& path) override
    {
        // Counted before the refusal, so refused requests show up too.
        ++calls;
        if (refuse)
            return nullptr;
        // The tag tells which mapper answered: "leaf" and /tmp/kick.wav give "leaf:/tmp/kick.wav".
        return VString::NewString((tag + ":" + path.Buffer()).c_str());
    }
    std::string tag;
    int calls = 0;
    bool refuse = false;
};

TEST_F(CDragMapperTest, ImportLookupGoesControlThenClassThenGlobalAndReusesInstances)
{
    TaggingMapper forLeaf("leaf"), forClass("class"), global("global");
    mapper->AddGlobalImportMapper(&global, "WAV");
    mapper->AddClassImportMapper(DropCtrl::TheClass(), &forClass, "aif");
    mapper->AddCtrlImportMapper(leaf, &forLeaf, "wav");
    leaf->accepts = true;
    const VString one[] = {VString("/tmp/kick.wav")};
    // Both the leaf's own mapper and the global one take this extension, and the one bound to the
    // control wins.
    mapper->OnDragEnter(SPoint(31, 35), one, 1);
    EXPECT_EQ(leaf, mapper->GetTarget());
    EXPECT_EQ("leaf:/tmp/kick.wav", leaf->lastText);
    mapper->OnDragMove(SPoint(32, 35), 0);
    EXPECT_EQ(1, forLeaf.calls);  // the instance is reused
    mapper->OnDragExit(SPoint(32, 35));

    // The sibling has no control mapper and its class mapper takes ".aif"
    // only: the global mapper answers, matching the extension in any case.
    sibling->accepts = true;
    mapper->OnDragEnter(SPoint(160, 10), one, 1);
    EXPECT_EQ("global:/tmp/kick.wav", sibling->lastText);
    mapper->OnDragExit(SPoint(160, 10));

    const VString aiff[] = {VString("/tmp/snare.AIF")};
    // The global mapper takes only "WAV", so this text can come only from the class mapper, again
    // with the case of the extension ignored.
    mapper->OnDragEnter(SPoint(160, 10), aiff, 1);
    EXPECT_EQ("class:/tmp/snare.AIF", sibling->lastText);
    mapper->OnDragExit(SPoint(160, 10));

    // A mapper that returns null leaves the control unoffered.
    global.refuse = true;
    // Still holds the text of the previous drag. Staying empty after the next enter shows that the
    // control was not even asked, though it would accept.
    sibling->lastText.clear();
    mapper->OnDragEnter(SPoint(160, 10), one, 1);
    EXPECT_EQ(nullptr, mapper->GetTarget());
    EXPECT_EQ("", sibling->lastText);
    mapper->OnDragExit(SPoint(160, 10));
}

TEST_F(CDragMapperTest, SeveralNamesAreOfferedAsOneArrayAndTheDropTakesIt)
{
    mapper->AddGlobalImportMapper(&CStringDragMapper::ms_stringMapper, "txt");
    sibling->accepts = true;
    sibling->takes = true;
    const VString names[] = {VString("/tmp/a.txt"), VString("/tmp/b.png"), VString("/tmp/c.txt")};
    mapper->OnDragEnter(SPoint(160, 10), names, 3);
    ASSERT_EQ(sibling, mapper->GetTarget());
    // No mapper is registered for "png", so that name is left out and the other two keep their
    // order.
    EXPECT_EQ("[/tmp/a.txt|/tmp/c.txt]", sibling->lastText);
    Log().clear();
    EXPECT_TRUE(mapper->OnDrop(SPoint(161, 10), kModifierAlt));
    // The drop repeats the Move with its own modifiers, and x is 161-150 = 11. The suite's source
    // has no part in a system drag, so it logs nothing.
    EXPECT_EQ((std::vector<std::string>{"sibling:Move(11,10)/4", "sibling:Drop(11,10)/4", "sibling:Exit"}), Log());
    EXPECT_FALSE(mapper->IsActive());
}

} // namespace dragtest
