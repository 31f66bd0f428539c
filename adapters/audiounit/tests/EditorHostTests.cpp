// The adapter's editor-host operations with a recording editor view
// object: the held object is destroyed once when the adapter is told the
// view is gone, though the object's teardown reports its going again; a
// newer object takes over from an older one, which goes without closing the
// editor; size requests reach the held object; a view going away destroys
// only the object that shows in it; and the unit lets a held object go.

#include "FakeUnitFixture.h"

#include "AudioUnitAdapter/VST2AUViewBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace EditorHostTests_ {

using brontel::autest::FakeInstrument;
using brontel::autest::ProbedMusicDevice;
using brontel::autest::UnitUnderTest;
using Unit = UnitUnderTest<ProbedMusicDevice>;

namespace {

// What happened to the recording objects, in order.
std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

// Like the Cocoa object, its teardown announces its going to the interface
// it was given.
class RecordingView : public VST2AUViewBase
{
public:
    RecordingView(const char* name, const void* nativeView = nullptr) : m_name(name), m_nativeView(nativeView) {}
    ~RecordingView() override
    {
        Log().push_back(m_name + " destroyed");
        if (m_interface != nullptr)
            m_interface->SetEditorObject(nullptr);
    }
    void SetWrapper(CVST2AUPluginInterface* pluginInterface) override
    {
        Log().push_back(m_name + (pluginInterface != nullptr ? " given the interface" : " given none"));
        m_interface = pluginInterface;
    }
    void ResizeWindow(int32_t width, int32_t height) override
    {
        Log().push_back(m_name + " " + std::to_string(width) + "x" + std::to_string(height));
    }
    bool ShowsIn(const void* nativeView) const override { return nativeView == m_nativeView; }

private:
    std::string m_name;
    const void* m_nativeView;
    CVST2AUPluginInterface* m_interface = nullptr;
};

class EditorHost : public brontel::autest::FakeUnitTest
{
protected:
    void SetUp() override
    {
        FakeUnitTest::SetUp();
        Log().clear();
    }
    // A recording object made and handed over as CreateEditor would.
    static RecordingView* Give(Unit& unit, const char* name, const void* nativeView = nullptr)
    {
        RecordingView* view = new RecordingView(name, nativeView);
        view->SetWrapper(&unit.Unit());
        Log().clear();
        unit->SetEditorObject(view);
        return view;
    }
};

} // namespace

TEST_F(EditorHost, TheWrapperIsNoneUntilTheEditorObjectLoadsThePlugin)
{
    Unit unit;
    EXPECT_EQ(unit->GetWrapper(), nullptr);
    EXPECT_TRUE(FakeInstrument::Made().empty());
    RecordingView* view = Give(unit, "A");
    EXPECT_EQ(unit->m_editorView, view);
    ASSERT_NE(unit->GetWrapper(), nullptr);
    EXPECT_EQ(FakeInstrument::Made().size(), 1u);
}

TEST_F(EditorHost, NoneDestroysTheHeldObjectOnceThoughItsTeardownAnnouncesItsGoing)
{
    Unit unit;
    Give(unit, "A");
    unit->SetEditorObject(nullptr);
    EXPECT_EQ(Log(), std::vector<std::string>({"A destroyed"}));
    EXPECT_EQ(unit->m_editorView, nullptr);
    // Nothing is held any more: none again destroys nothing.
    unit->SetEditorObject(nullptr);
    EXPECT_EQ(Log().size(), 1u);
}

TEST_F(EditorHost, ANewerObjectTakesOverAndTheOlderGoesWithoutAnnouncingOrClosing)
{
    Unit unit;
    Give(unit, "A");
    ASSERT_TRUE(unit->GetWrapper()->OpenEditor(nullptr, 0, 0));
    RecordingView* newer = Give(unit, "B");
    // The older is cut loose before it goes, so it takes nothing with it.
    EXPECT_EQ(Log(), std::vector<std::string>({"A given none", "A destroyed"}));
    EXPECT_EQ(unit->m_editorView, newer);
    EXPECT_TRUE(unit->GetWrapper()->IsEditorOpen());
    EXPECT_EQ(FakeInstrument::Made().at(0)->CountOf(effEditClose), 0);
    // Handing over the held object again keeps it.
    Log().clear();
    unit->SetEditorObject(newer);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(unit->m_editorView, newer);
}

TEST_F(EditorHost, SizeRequestsReachTheHeldObjectOnly)
{
    Unit unit;
    unit->ResizeWindow(10, 20);
    Give(unit, "A");
    unit->ResizeWindow(1135, 640);
    EXPECT_EQ(Log(), std::vector<std::string>({"A 1135x640"}));
    unit->SetEditorObject(nullptr);
    Log().clear();
    unit->ResizeWindow(30, 40);
    EXPECT_TRUE(Log().empty());
}

TEST_F(EditorHost, AViewGoingAwayDestroysOnlyTheObjectThatShowsInIt)
{
    Unit unit;
    const int first = 0;
    const int second = 0;
    Give(unit, "A", &second);
    unit->EditorViewClosing(const_cast<int*>(&first));
    unit->EditorViewClosing(nullptr);
    EXPECT_TRUE(Log().empty());
    EXPECT_NE(unit->m_editorView, nullptr);
    unit->EditorViewClosing(const_cast<int*>(&second));
    EXPECT_EQ(Log(), std::vector<std::string>({"A destroyed"}));
    EXPECT_EQ(unit->m_editorView, nullptr);
}

TEST_F(EditorHost, TheUnitLetsAHeldObjectGoWithoutBeingCalledBack)
{
    Unit unit;
    Give(unit, "A");
    unit.Close();
    EXPECT_EQ(Log(), std::vector<std::string>({"A given none", "A destroyed"}));
}

} // namespace EditorHostTests_
