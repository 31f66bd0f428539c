/*
 * Starts and stops the GUI library by a count, so several users in one process can share it. The
 * first start sets up the classes in the table and then installs the dialog back end; the stop
 * that brings the count to zero removes the back end first and the classes last. Count and started
 * flag live in LibraryState and are reached here through references. Each start needs its own
 * stop.
 */
#include "VCtrl/VCtrlLibrary.h"

#include "VCtrlLibraryState.h"

#include "VCtrl/Ctrl.h"
#include "VCtrl/CDragMapper.h"
#include "VCtrl/CtrlAutoScrollBox.h"
#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlImageView.h"
#include "VCtrl/CtrlIndicator.h"
#include "VCtrl/CtrlListBox.h"
#include "VCtrl/CtrlKnob.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlMeter.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlPanSlider.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlPlot.h"
#include "VCtrl/CtrlPopupEditBox.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlScrollView.h"
#include "VCtrl/CtrlTableView.h"
#include "VCtrl/CtrlSlider.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/CtrlToolTip.h"
#include "VCtrl/CtrlTreeView.h"
#include "VCtrl/CtrlValueBox.h"
#include "VCtrl/CtrlView.h"
#include "VCtrl/GraphicsContext.h"
#include "VCtrl/OffscreenGraphicsContext.h"
#include "VCtrl/VProgressBar.h"
#include "VCtrl/VWindow.h"
#include "VCtrl/CDialogRunner.h"
#include "VCtrl/CUILock.h"

#if defined(__linux__)
#include "application/VXConnection.h"
#endif

#include "VFoundation/VException.h"
#include "VFoundation/VLog.h"

namespace VCtrl {

namespace {

// References, not copies: a change made here is what GetInitCount and IsLibraryInitialized report.
int& ms_iInitCount = LibraryState::initCount;
bool& ms_bInit = LibraryState::started;

// The library's classes in registration order; each later control class
// takes its place in this order.
const ClassRecordFunction kLibraryClasses[] = {
    &Ctrl::TheClass,
    &CtrlButton::TheClass,
    &CtrlButtonStyle::TheClass,
    &CtrlButtonGroup::TheClass,
    &CtrlComboBox::TheClass,
    &CtrlKnob::TheClass,
    &CtrlKnobStyle::TheClass,
    &CtrlLabel::TheClass,
    &CtrlLabelStyle::TheClass,
    &CtrlPanel::TheClass,
    &CtrlPanelStyle::TheClass,
    &CtrlSlider::TheClass,
    &CtrlSliderStyle::TheClass,
    &CtrlFader::TheClass,
    &CtrlFaderStyle::TheClass,
    &CtrlFaderAlpha::TheClass,
    &CtrlLevelStrip::TheClass,
    &CtrlTextBox::TheClass,
    &CtrlTextBoxStyle::TheClass,
    &CtrlSearchTextBox::TheClass,
    &CtrlValueBox::TheClass,
    &CtrlView::TheClass,
    &CtrlImageView::TheClass,
    &CtrlImageViewStyle::TheClass,
    &CtrlIndicator::TheClass,
    &CtrlIndicatorStyle::TheClass,
    &CtrlListBox::TheClass,
    &CtrlListBoxStyle::TheClass,
    &CtrlMeter::TheClass,
    &CtrlMeterStyle::TheClass,
    &CtrlPanSlider::TheClass,
    &CtrlPanSliderStyle::TheClass,
    &CtrlPlot::TheClass,
    &CtrlPlotStyle::TheClass,
    &CtrlPopupEditBox::TheClass,
    &CtrlScrollView::TheClass,
    &CtrlScrollViewStyle::TheClass,
    &CtrlScrollViewSlider::TheClass,
    &CtrlTableView::TheClass,
    &CtrlTableViewStyle::TheClass,
    &CtrlTableHeaderView::TheClass,
    &CtrlTableColumn::TheClass,
    &CtrlTableHeaderCell::TheClass,
    &CtrlTreeView::TheClass,
    &CtrlTreeViewStyle::TheClass,
    &CtrlAutoScrollBox::TheClass,
    &CtrlAutoScrollView::TheClass,
    &VProgressBar::TheClass,
    &CtrlToolTip::TheClass,
    &CtrlRootVstGui::TheClass,
    &CtrlEvent::TheClass,
    &GraphicsContext::TheClass,
    &VWindow::TheClass,
    &CtrlOptionMenu::TheClass,
    &CtrlOptionMenuItem::TheClass,
    &CtrlOptionMenuDivider::TheClass,
    &CtrlOptionMenuCheckItem::TheClass,
    &CtrlOptionMenuStyle::TheClass,
    &OffscreenGraphicsContext::TheClass,
};

void UninitializeClasses()
{
    VClass* const ctrlClass = Ctrl::TheClass();
    VClass* const styleClass = CtrlStyle::TheClass();
    // The count is read after both TheClass calls above and only once, so a class registered
    // during the loop is not visited.
    const int count = VClass::ClassesCount();
    for (int i = 0; i < count; ++i) {
        VClass* record = VClass::ClassAtIndex(i);
        // The Ctrl record is passed over here because its own teardown has to wait until the
        // classes built on it are done.
        if (record == nullptr || record == ctrlClass)
            continue;
        // Only controls and styles are torn down by this loop; other registered classes, such as
        // VWindow, which derives from VObject, are left alone.
        if (record->IsSubClassOfClass(ctrlClass) || record->IsSubClassOfClass(styleClass))
            record->UninitializeClass();
    }
    // The shared base parts go last, after the loop has finished with the subclasses that rest on
    // them.
    Ctrl::UninitializeClass();
    CtrlStyle::ReleaseStylesKnowledge();
    CtrlEvent::UninitializeClass();
}

} // namespace

// Sets up the classes in table order and returns how many gave no record. A null entry or a null
// record is counted and skipped, so three entries with one null give 1 and the other two are still
// set up.
int InitializeClasses(const ClassRecordFunction* classes, int count)
{
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        VClass* record = classes[i] != nullptr ? classes[i]() : nullptr;
        if (record == nullptr) {
            ++failed;
            continue;
        }
        // A record made by an earlier start was torn down by its stop: set
        // it up again (the library's class set-ups do nothing when done).
        record->InitializeClass();
    }
    if (failed != 0)
        VLog::Trace("%i classes failed to initialize.\n", failed);
    return failed;
}

void InitializeLibrary()
{
    // Counted before the early return, so a repeated start is remembered and needs a matching
    // stop.
    ++ms_iInitCount;
    if (ms_bInit)
        return;
    // The length comes from the table itself, so a new entry needs no other change here. Classes
    // that fail are traced, and the start goes on without them.
    InitializeClasses(kLibraryClasses, static_cast<int>(sizeof(kLibraryClasses) / sizeof(kLibraryClasses[0])));
    // CtrlStyle has no entry in the table, so its record is set up separately.
    CtrlStyle::TheClass()->InitializeClass();
    CDialogRunner::Install();
    ms_bInit = true;
}

void UninitializeLibrary()
{
    // A stop without a running library returns before the count is touched, so it cannot drive the
    // count below zero.
    if (!ms_bInit)
        return;
    // After two starts the count is 2: the first stop leaves 1 and returns, the second reaches 0
    // and does the teardown.
    if (--ms_iInitCount > 0)
        return;
#if defined(__linux__)
    {
        // The display connection (and its error handler) never outlives
        // the library, whatever windows are still open.
        CUILockScope lock;
        // The dialog back end goes while the connection is still there. Uninstalling also gives
        // waiting dialogs their headless answers, so none is left to open a window later.
        CDialogRunner::Uninstall();
        VApplication::VXConnection::Shutdown();
        // Drags out have ended with the connection: their files can go.
        CDragMapper::RemoveExportFolder();
    }
#else
    // Without a display connection to close, only the back end and the exported files have to go
    // before the classes.
    CDialogRunner::Uninstall();
    // A drag out is modal and has ended by now: its files can go.
    CDragMapper::RemoveExportFolder();
#endif
    // Each way out below, normal or by exception, has to end this logging context.
    VLog::StartLoggingContext("UninitializeLibrary");
    try {
        UninitializeClasses();
    } catch (const VException& exception) {
        VLog::EndLoggingContext();
        // The flag falls on failure too. If it stayed set, the next InitializeLibrary would return
        // early and leave the torn-down classes as they are.
        ms_bInit = false;
        throw VException(exception);
    } catch (...) {
        VLog::EndLoggingContext();
        ms_bInit = false;
        // Exceptions of other types leave as a VException, so a caller has one type to catch.
        throw VException(0, nullptr, "UninitializeLibrary", -1);
    }
    VLog::EndLoggingContext();
    ms_bInit = false;
}

} // namespace VCtrl
