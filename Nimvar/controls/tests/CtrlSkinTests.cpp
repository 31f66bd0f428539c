// Skin files: a page skin read into a panel subclass (styles, a named
// colour and font, nested controls, an image resolved against the skin's
// folder), the elements a loader passes over, saving and reloading a tree,
// and the cache of parsed skins.

#include "CtrlTestSupport.h"
#include "ScriptedDialogs.h"

#include "VCtrl/CtrlPanel.h"

#include "VFoundation/VColour.h"
#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VDictionary.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VXMLFile.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace CtrlSkinTests_ {

using namespace ctrltest;
using VApplication::VFontManager;

namespace {

// A control with a picture named in its skin element.
class SkinImageCtrl : public Ctrl
{
    V_DECLARE_CLASS(SkinImageCtrl)
public:
    static SkinImageCtrl* New() { return new SkinImageCtrl(); }
    SkinImageCtrl() : Ctrl(TheClass(), nullptr) {}
    ~SkinImageCtrl() override
    {
        // The control holds one reference to its picture and gives it back here. The pointer
        // starts as null and stays null when no image was read, hence the check.
        if (m_pPicture != nullptr)
            m_pPicture->Release();
    }
    void SerializeAsXML(VXMLFile& file) override
    {
        Ctrl::SerializeAsXML(file);
        file.SerializeImageAttribute("imPicture", m_pPicture);
        // The hook runs on loading and not on saving, after the picture is read and while the load
        // of the whole document is still under way. The cache test depends on that moment to try
        // the entry's lock.
        if (file.IsLoading() && onRead)
            onRead();
    }
    VImage* m_pPicture = nullptr;
    // Runs while an element of this class is read.
    static std::function<void()> onRead;
};

V_DEFINE_CLASS(SkinImageCtrl, Ctrl)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(SkinImageCtrl)
std::function<void()> SkinImageCtrl::onRead;

// The panel of a page, made in code; its skin names it by its base class.
class TestPagePanel : public CtrlPanel
{
    V_DECLARE_CLASS(TestPagePanel)
public:
    static TestPagePanel* New() { return new TestPagePanel(); }
    // Handing its own class record to the base keeps the run-time class TestPagePanel, so a skin
    // element that names a base class has to be matched through the parent chain.
    TestPagePanel() : CtrlPanel(nullptr, TheClass()) {}
};

V_DEFINE_CLASS(TestPagePanel, CtrlPanel)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(TestPagePanel)

// A registered control class that cannot be made.
class UnmakeableCtrl : public Ctrl
{
    V_DECLARE_CLASS(UnmakeableCtrl)
public:
    // The class has a record, so the loader finds its name, but making an object yields null. That
    // is a different path from a name the loader does not know, and the faults test takes both.
    static UnmakeableCtrl* New() { return nullptr; }
};

V_DEFINE_CLASS(UnmakeableCtrl, Ctrl)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(UnmakeableCtrl)

std::string SkinPath(const char* name)
{
    // The folder comes from a macro set by the build and has no slash at its end, so one is put in
    // here.
    return std::string(VCONTROLS_TEST_SKINS) + "/" + name;
}

// Every control of a subtree as "class dictionary" lines, depth first.
void Describe(Ctrl* control, std::vector<std::string>& lines, int depth = 0)
{
    // Two spaces per level put the nesting into the text, so a control at depth 2 starts with
    // four. Comparing two lists therefore compares the shape of the trees as well as the
    // attributes.
    lines.push_back(std::string(depth * 2, ' ') + control->ClassName() + " " + ParamsText(control));
    for (int i = 0; i < control->ChildCtrlCount(); ++i)
        Describe(control->GetChildAtIndex(i), lines, depth + 1);
}

// The control itself is left out, so a TestPagePanel and a plain CtrlPanel compare equal when they
// hold the same children.
std::vector<std::string> DescribeChildren(Ctrl* control)
{
    std::vector<std::string> lines;
    for (int i = 0; i < control->ChildCtrlCount(); ++i)
        Describe(control->GetChildAtIndex(i), lines);
    return lines;
}

class CtrlSkins : public CtrlSuite
{
protected:
    static void SetUpTestSuite()
    {
        CtrlSuite::SetUpTestSuite();
        // The class records are asked for once per suite, before the first load, so that they
        // exist by the time a skin names these classes.
        SkinImageCtrl::TheClass();
        TestPagePanel::TheClass();
        UnmakeableCtrl::TheClass();
    }
    void TearDown() override
    {
        // The hook is static and the cache test's lambda refers to that test's local variables, so
        // it must not outlive the test. Cached documents are shared between tests in the same way
        // and are dropped with it.
        SkinImageCtrl::onRead = nullptr;
        Ctrl::ClearCachedSkins();
        CtrlSuite::TearDown();
    }
};

TEST_F(CtrlSkins, APageSkinLoadsIntoAPanelNamedByItsBaseClass)
{
    // A folder that cannot hold the picture is set as the default. The load has to use the skin's
    // own folder for the image and then put this value back.
    VImage::SetDefaultImageResourcePath("/nowhere");
    auto root = Make<TestRoot>(SRect(0, 0, 400, 400));
    auto page = Make<TestPagePanel>();
    // The panel starts with an origin and size unlike the skin's, so the checks on GetRect and
    // AbsRect can pass only if the load replaced the rectangle and moved the cached offset from
    // (50, 60) to (0, 0).
    page->Init(0, SRect(50, 60, 1, 1), root.Get(), nullptr);
    ASSERT_TRUE(page->InitializeSkinFromXMLDefinitionFileNamed(VString(SkinPath("page.skin").c_str()), false, false,
                                                               false));
    EXPECT_STREQ("/nowhere", VImage::DefaultImageResourcePath().Buffer()) << "the image folder is put back";

    // The first element of the panel's class or a base loads into it; the
    // earlier element of another class and the later one do not.
    EXPECT_STREQ("page", page->GetName().Buffer());
    EXPECT_EQ(SRect(0, 0, 240, 160), page->GetRect());
    EXPECT_EQ(SRect(0, 0, 240, 160), page->AbsRect()) << "the cached offset follows the skin's rectangle";
    EXPECT_EQ(1, page->GetID());
    EXPECT_STREQ("The page", page->GetDisplayName().Buffer());
    ASSERT_NE(nullptr, page->GetStyle());
    EXPECT_STREQ("skinPage", page->GetStyle()->GetName().Buffer());
    ASSERT_NE(nullptr, page->GetStyle()->GetOwnFont());
    EXPECT_EQ(11, page->GetStyle()->GetOwnFont()->GetFontSize());
    ASSERT_EQ(2, page->ChildCtrlCount());

    // Styles, the named colour and the named font are known now.
    CtrlStyle* inset = CtrlStyle::FindStyleWithName("skinInset");
    ASSERT_NE(nullptr, inset);
    EXPECT_EQ(4, static_cast<CtrlPanelStyle*>(inset)->m_liRoundedRectRadius) << "the first definition stays";
    EXPECT_TRUE(inset->HasFlag(CtrlStyle::kHighlight));
    ASSERT_NE(nullptr, VColour::GetColourNamed("skinTeal"));
    ASSERT_NE(nullptr, VFontManager::FindFontByName("DejaVu Serif"));
    EXPECT_EQ(128, VColour::GetColourNamed("skinTeal")->iGreen());

    Ctrl* left = page->GetChildWithName("left", false);
    ASSERT_NE(nullptr, left);
    EXPECT_TRUE(left->IsKindOfClass(CtrlPanel::TheClass()));
    // The same pointer is expected, not an equal style: the child uses the registered object that
    // FindStyleWithName returns.
    EXPECT_EQ(inset, left->GetStyle());
    EXPECT_STREQ("Left side", left->GetDisplayDescription().Buffer());
    EXPECT_EQ(SPoint(10, 10), left->CachedAbsoluteOffset());

    auto* picture = static_cast<SkinImageCtrl*>(page->GetChildWithNameAndClass("picture", SkinImageCtrl::TheClass(), true));
    ASSERT_NE(nullptr, picture);
    ASSERT_NE(nullptr, picture->m_pPicture) << "the bare image name resolves against the skin's folder";
    EXPECT_EQ(12, picture->m_pPicture->Width());
    // Cached offsets add up the parents. The page is at (0, 0) and the left panel at (10, 10), so
    // the picture's (20, 20) is its own (10, 10) inside that panel. The search passes true to go
    // below the page's direct children.
    EXPECT_EQ(SPoint(20, 20), picture->CachedAbsoluteOffset());

    Ctrl* spacer = page->GetChildWithName("spacer", true);
    ASSERT_NE(nullptr, spacer);
    EXPECT_EQ(SRect(5, 60, 20, 10), spacer->GetRect()) << "the first VRect gives the rectangle";
    EXPECT_EQ(0, spacer->GetZOrder());
    EXPECT_EQ(1, picture->GetZOrder());

    Ctrl* right = page->GetChildWithName("right", false);
    ASSERT_NE(nullptr, right);
    EXPECT_EQ(3, right->GetZOrder());
    EXPECT_STREQ("CtrlPanel", right->GetOverloadClassName().Buffer());
    Ctrl* view = right->GetChildWithID(6);
    ASSERT_NE(nullptr, view);
    // The class records are compared directly, because IsKindOfClass would also accept a subclass
    // of CtrlView.
    EXPECT_EQ(CtrlView::TheClass(), view->Class());
}

TEST_F(CtrlSkins, DuplicatesAreTracedForColoursAndFontsAndSkippedForStyles)
{
    const VString path(SkinPath("page.skin").c_str());
    auto first = Make<TestPagePanel>();
    ASSERT_TRUE(first->InitializeSkinFromXMLDefinitionFileNamed(path, false, false, false));
    CtrlStyle* inset = CtrlStyle::FindStyleWithName("skinInset");
    const int styles = CtrlStyle::GetRegisteredStylesArray()->Count();

    auto second = Make<TestPagePanel>();
    // Capturing starts after the first load, so the text holds what the second load traced and
    // nothing from the first.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(second->InitializeSkinFromXMLDefinitionFileNamed(path, false, false, false));
    const std::string traced = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, traced.find("Ctrl::InitializeSkinFromXML..: Duplicate colour: skinTeal\n")) << traced;
    EXPECT_NE(std::string::npos, traced.find("Ctrl::InitializeSkinFromXML..: Duplicate font: DejaVu Serif\n"))
        << traced;
    EXPECT_EQ(std::string::npos, traced.find("skinInset")) << traced;
    EXPECT_EQ(inset, CtrlStyle::FindStyleWithName("skinInset"));
    // Only the style inside a control element is read again.
    EXPECT_EQ(styles + 1, CtrlStyle::GetRegisteredStylesArray()->Count());
    EXPECT_EQ(inset, second->GetChildWithName("left", false)->GetStyle());
}

TEST_F(CtrlSkins, UnknownClassesAreSkippedSilentlyAndAnUnmakeableControlEndsItsSiblings)
{
    dialogs::ScriptedDialogs dialogs;
    // Failing to make a control raises an alert. The answer is queued before the load so that it
    // can go on, and the alert's text is kept in dialogs.alerts for the checks below.
    dialogs.AnswerAlert(0);
    auto panel = Make<CtrlPanel>();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(panel->InitializeSkinFromXMLDefinitionFileNamed(VString(SkinPath("faults.skin").c_str()), false,
                                                                false, false));
    const std::string traced = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string::npos, traced.find("NoSuch")) << traced;
    EXPECT_STREQ("faulty", panel->GetName().Buffer());
    // The load reports success although an element could not be made. What was read before that
    // element stays, and the siblings after it are not added.
    ASSERT_EQ(1, panel->ChildCtrlCount());
    EXPECT_STREQ("before", panel->GetChildAtIndex(0)->GetName().Buffer());
    ASSERT_EQ(1u, dialogs.alerts.size());
    EXPECT_STREQ("Error creating a ctrl of class UnmakeableCtrl from XML skin definition",
                 dialogs.alerts[0].informativeText.Buffer());

    // A missing file: traced, false, the control unchanged.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(panel->InitializeSkinFromXMLDefinitionFileNamed(VString(SkinPath("missing.skin").c_str()), false,
                                                                 false, false));
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStderr().find("Error opening \"" + SkinPath("missing.skin") + "\""));
    // A file that cannot be opened leaves the children alone, whereas a successful load replaces
    // them.
    EXPECT_EQ(1, panel->ChildCtrlCount());
    EXPECT_FALSE(panel->InitializeSkinFromXMLDefinitionFile(nullptr, false, false, false));
}

TEST_F(CtrlSkins, ChildrenDroppedByALoadAreDetachedAndTheFlagsKeepNameAndRectangle)
{
    auto root = Make<TestRoot>(SRect(0, 0, 400, 400));
    auto page = Make<TestPagePanel>();
    page->Init(0, SRect(7, 8, 9, 10), root.Get(), nullptr);
    page->SetName("kept");
    auto old = Make<Ctrl>();
    old->Init(0, SRect(0, 0, 5, 5), page.Get(), nullptr);
    // As the hover control the old child is also known to the root, so the load has to clear that
    // pointer as well as the child list.
    root->MakeHover(old.Get());

    ASSERT_TRUE(page->InitializeSkinFromXMLDefinitionFileNamed(VString(SkinPath("page.skin").c_str()), true, true,
                                                               false));
    EXPECT_EQ(nullptr, old->GetParent()) << "a dropped child keeps no pointer to its old parent";
    EXPECT_EQ(nullptr, root->GetHoverCtrl());
    // The test's own reference is the last one left, so the panel has released the reference it
    // held.
    EXPECT_EQ(1u, old->RetainCount());
    EXPECT_STREQ("kept", page->GetName().Buffer());
    EXPECT_EQ(SRect(7, 8, 9, 10), page->GetRect());
    EXPECT_EQ(2, page->ChildCtrlCount());
    // The loaded children know where they are under the kept rectangle.
    EXPECT_EQ(SPoint(17, 18), page->GetChildWithName("left", false)->CachedAbsoluteOffset());
}

TEST_F(CtrlSkins, ASavedTreeLoadsBackWithCreateAll)
{
    ScratchFolder folder;
    // A bare image name resolves against the folder of the skin being read. The saved skin is read
    // back from the scratch folder, so the picture has to be there too.
    std::filesystem::copy_file(SkinPath("skinpicture.png"), folder.File("skinpicture.png"));
    auto page = Make<TestPagePanel>();
    ASSERT_TRUE(page->InitializeSkinFromXMLDefinitionFileNamed(VString(SkinPath("page.skin").c_str()), false, false,
                                                               false));
    // A control made at run time is not saved.
    auto dynamic = Make<Ctrl>();
    dynamic->SetName("madeByCode");
    dynamic->SetDynamicCtrl(true);
    dynamic->Init(0, SRect(1, 1, 1, 1), page->GetChildWithName("left", false), nullptr);

    const std::string saved = folder.File("saved.skin");
    ASSERT_TRUE(page->SaveSkinToXMLDefinitionFileNamed(VString(saved.c_str())));
    const std::string text = FileText(saved);
    EXPECT_EQ(std::string::npos, text.find("madeByCode")) << text;
    EXPECT_NE(std::string::npos, text.find("<CtrlPanelStyle name=\"skinPage\"")) << text;
    // Only the controls whose z-order is not 1 write one.
    size_t zOrders = 0;
    // The search goes on one character after the last match, so it moves forward and ends at npos.
    for (size_t at = text.find("zorder="); at != std::string::npos; at = text.find("zorder=", at + 1))
        ++zOrders;
    // The spacer has z-order 0 and the right panel 3; these are the two that get written.
    EXPECT_EQ(2u, zOrders) << text;

    // The file does not hold the run-time control, so it is taken out of the live tree before the
    // two trees are compared.
    page->GetChildWithName("left", false)->RemoveChild(dynamic.Get());
    auto rebuilt = Make<CtrlPanel>();
    // With the last flag true the top-level elements become children of the panel instead of one
    // of them loading into the panel itself.
    ASSERT_TRUE(rebuilt->InitializeSkinFromXMLDefinitionFileNamed(VString(saved.c_str()), false, false, true));
    const std::vector<std::string> expected = DescribeChildren(page.Get());
    // Depth first, the lines are the left panel, its two controls, the right panel at index 3 and
    // the view inside it.
    ASSERT_EQ(5u, expected.size());
    EXPECT_NE(std::string::npos, expected[3].find("right")) << expected[3];
    EXPECT_NE(std::string::npos, expected[3].find("110")) << expected[3];
    EXPECT_EQ(expected, DescribeChildren(rebuilt.Get()));
}

TEST_F(CtrlSkins, TheCacheOpensAPathOnceAndLocksItsDocumentForEachLoad)
{
    ScratchFolder folder;
    const std::string path = folder.File("cached.skin");
    std::filesystem::copy_file(SkinPath("page.skin"), path);
    std::filesystem::copy_file(SkinPath("skinpicture.png"), folder.File("skinpicture.png"));
    Ctrl::EnableSkinCache();

    bool lockedDuringLoad = false;
    SkinImageCtrl::onRead = [&] {
        VCriticalSection* lock = nullptr;
        // Returning early leaves lockedDuringLoad false, so a missing cache entry or lock fails
        // the test instead of being followed as a null pointer.
        if (Ctrl::FindCachedSkinForPath(VString(path.c_str()), &lock) == nullptr || lock == nullptr)
            return;
        // Another thread cannot take the entry's lock while the load runs.
        bool taken = true;
        // The try needs a second thread, since the loading thread is the one expected to hold the
        // lock. A timeout of 0 makes it return at once, so the join cannot wait for a load that is
        // itself waiting here. If the lock was free, the thread that took it gives it back.
        std::thread other([&] {
            taken = lock->TryCriticalSection(0);
            if (taken)
                lock->LeaveCriticalSection();
        });
        // The join must come before taken is read; until then the other thread may still write to
        // it.
        other.join();
        lockedDuringLoad = !taken;
    };

    auto first = Make<TestPagePanel>();
    ASSERT_TRUE(first->InitializeSkinFromXMLDefinitionFileNamed(VString(path.c_str()), false, false, false));
    EXPECT_TRUE(lockedDuringLoad);
    ASSERT_NE(nullptr, Ctrl::FindCachedSkinForPath(VString(path.c_str()), nullptr));

    // The file changes on disk; the cached document is read again from its start.
    { std::ofstream(path, std::ios::trunc) << "not a skin"; }
    auto second = Make<TestPagePanel>();
    ASSERT_TRUE(second->InitializeSkinFromXMLDefinitionFileNamed(VString(path.c_str()), false, false, false));
    EXPECT_EQ(DescribeChildren(first.Get()), DescribeChildren(second.Get()));

    // Without the cached document the file is opened again, and refused.
    Ctrl::ClearCachedSkins();
    auto third = Make<TestPagePanel>();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(third->InitializeSkinFromXMLDefinitionFileNamed(VString(path.c_str()), false, false, false));
    // The text is not checked, but the capture has to be ended to give standard error back to
    // later tests.
    testing::internal::GetCapturedStderr();
}

} // namespace

} // namespace CtrlSkinTests_
