/*
 * Builds a panel from a skin, fills a scrolling text box with credits and closing remarks, and
 * moves that box along from a shared timer. The constructor registers for ticks and loads the
 * skin, which also makes the roll and sets the date label. SetKriel has to supply the Kriel before
 * Show does anything, because both opening and closing reach the editor through it. While the
 * panel has a parent and is visible, each tick is passed to the roll. Events from the panel and
 * most of its children arrive in ControlEvent, which takes the dialog down again.
 */
#include "editor/AboutPanel.h"

#include "core/Kriel.h"
#include "editor/Editor.h"
#include "editor/EditorUtility.h"
#include "editor/Styles.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CtrlAutoScrollBox.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlScrollView.h"
#include "VCtrl/CtrlSlider.h"
#include "VCtrl/CtrlStyle.h"

#include "application/VText.h"

#include "VFoundation/VColour.h"
#include "VFoundation/VMethodGuard.h"

#include <cstdio>

V_DEFINE_CLASS(AboutPanel, VCtrl::CtrlPanel)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(AboutPanel)

namespace {

const SColour kRollColour(168, 204, 226, 255);
constexpr const char* kBlank = " ";

// The remarks for whoever keeps watching, each after its run of blank lines.
struct Remark
{
    int blanksBefore;
    const char* text;
};
// With the opening blank line, the 15 credit lines, these remarks with their blanks (30 + 19 + 18
// + 17 lines) and the 16 trailing blanks, the roll comes to 116 lines.
const Remark kRemarks[] = {
    {29, "Thanks for reading this far."},
    {18, "Really? You're still reading?"},
    {17, "Okay, here, have a cookie :-) (*)"},
    {16, "Seriously - enough, go make some music!"},
};
constexpr int kTrailingBlanks = 16;

// Kept as std::string so that SetBuildStrings copies its arguments and the caller's buffers may go
// away afterwards.
std::string g_buildDate = __DATE__;
std::string g_buildTime = __TIME__;

} // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// returned reference.
const std::vector<std::string>& AboutPanel::CreditLines()
{
    static const std::vector<std::string> lines = {
        "Brontel",
        "Drum synthesiser",
        kBlank,
        "Designed and programmed by the Orvandel team",
        kBlank,
        "User interface design by the Orvandel team",
        kBlank,
        "Brontel is a product of Orvandel.",
        "Copyright (c) Orvandel. All rights reserved.",
        kBlank,
        "VST is a trademark of its owner.",
        "Audio Units is a trademark of its owner.",
        "RTAS is a trademark of its owner.",
        kBlank,
        "All rights reserved.",
    };
    return lines;
}

// A null part becomes empty text. The compiler's strings give 9 + 11 + 1 + 8 = 29 characters;
// anything beyond 127 is cut off by snprintf rather than overrunning the buffer.
VString AboutPanel::BuildDateText(const char* date, const char* time)
{
    char text[128];
    std::snprintf(text, sizeof(text), "Built on %s %s", date != nullptr ? date : "", time != nullptr ? time : "");
    return VString(text);
}

// Null puts back the compiler's string for that part alone. The strings are read only while a
// panel loads its skin, so call this before constructing the panel; a label already filled keeps
// its text.
void AboutPanel::SetBuildStrings(const char* date, const char* time)
{
    g_buildDate = date != nullptr ? date : __DATE__;
    g_buildTime = time != nullptr ? time : __TIME__;
}

AboutPanel::AboutPanel() : CtrlPanel(nullptr, TheClass())
{
    V_GUARD_BEGIN
    VCtrl::CStaticTimer::RegisterCallback(this);
    // Set only once registration has returned, so the destructor does not unregister a callback
    // that was never registered.
    m_bRegistered = true;
    LoadSkin();
    V_GUARD_END("AboutPanel")
}

AboutPanel::~AboutPanel()
{
    // Before the roll goes: a pass must not reach a half-destroyed panel.
    if (m_bRegistered)
        VCtrl::CStaticTimer::UnregisterCallback(this);
    m_scrollBox = VObjectRef<VCtrl::CtrlAutoScrollBox>();
}

// The order matters: the roll must exist before FillRoll, and it must be in the tree before the
// listeners are handed out. Both label pointers may stay null when the skin lacks them, and later
// uses check for that.
void AboutPanel::LoadSkin()
{
    V_GUARD_BEGIN
    EditorUtility::LoadPanelSkin(*this, "About", "AboutPanel.skin", false, false);
    VCtrl::Ctrl* found = nullptr;
    VCtrl::Ctrl::Connect(&found, this, "VersionLabel", 0, VCtrl::CtrlLabel::TheClass(), this);
    m_pVersionLabel = static_cast<VCtrl::CtrlLabel*>(found);
    // Cleared so that a failed lookup of the date label cannot leave the version label's pointer
    // in its place.
    found = nullptr;
    VCtrl::Ctrl::Connect(&found, this, "DateLabel", 0, VCtrl::CtrlLabel::TheClass(), this);
    m_pDateLabel = static_cast<VCtrl::CtrlLabel*>(found);
    VCtrl::Ctrl* view = nullptr;
    VCtrl::Ctrl::Connect(&view, this, "AboutView", 0, VCtrl::CtrlPanel::TheClass(), this);
    VObjectRef<VCtrl::Ctrl> keepView(view);

    m_scrollBox = VObjectRef<VCtrl::CtrlAutoScrollBox>(VCtrl::CtrlAutoScrollBox::New(), true);
    VObjectRef<VCtrl::CtrlStyle> style(new VCtrl::CtrlStyle(), true);
    style->SetFont(Styles::ms_defaultFontBold);
    m_scrollBox->SetStyle(style.Get());
    // Without its place in the skin the roll is made and filled but shown
    // nowhere.
    if (view != nullptr && view->GetParent() != nullptr) {
        // The skin's AboutView is only a placeholder: the roll takes over its rectangle and
        // parent, so both are read before the placeholder is removed.
        VCtrl::Ctrl* parent = view->GetParent();
        m_scrollBox->Init(0, view->GetRect(), parent, nullptr);
        parent->RemoveChild(view);
    }
    FillRoll();
    if (m_pDateLabel != nullptr)
        m_pDateLabel->SetText(BuildDateText(g_buildDate.c_str(), g_buildTime.c_str()).Buffer());

    VObjectRef<VCtrl::CtrlArray> all(new VCtrl::CtrlArray(), true);
    GetChildrenWithClass(VCtrl::Ctrl::TheClass(), all.Get(), true);
    for (int i = 0; i < all->Count(); ++i) {
        auto* control = static_cast<VCtrl::Ctrl*>(all->ObjectAtIndex(i));
        // Scroll views and sliders are not given this panel as their listener, because
        // ControlEvent closes the box on kCtrlValCh and moving a slider would otherwise count as a
        // wish to close.
        if (control == nullptr || control->IsKindOfClass(VCtrl::CtrlScrollView::TheClass()) ||
            control->IsKindOfClass(VCtrl::CtrlSlider::TheClass()))
            continue;
        control->SetListener(this);
    }
    all->RemoveAllObjects();
    // The panel listens to itself as well, so a click that hits no child also closes the box.
    SetListener(this);
    Invalidate();
    V_GUARD_END("LoadSkin")
}

// Expects m_scrollBox to be set, as it does not check. Lines are only appended, so a second call
// on the same box would add the whole text again.
void AboutPanel::FillRoll()
{
    VCtrl::CtrlAutoScrollBox* roll = m_scrollBox.Get();
    const auto centred = VApplication::VText::eAlignCentre;
    roll->AddTextToList(kBlank, kRollColour, centred);
    for (const std::string& line : CreditLines())
        roll->AddTextToList(line.c_str(), kRollColour, centred);
    for (const Remark& remark : kRemarks) {
        for (int i = 0; i < remark.blanksBefore; ++i)
            roll->AddTextToList(kBlank, kRollColour, centred);
        roll->AddTextToList(remark.text, kRollColour, centred);
    }
    for (int i = 0; i < kTrailingBlanks; ++i)
        roll->AddTextToList(kBlank, kRollColour, centred);
}

// The pointer is stored before the label is checked, so Show works even with a skin that has no
// version label. The panel does not own the Kriel, which must outlive its use here or be replaced
// by null; null leaves the label's text as it was and turns Show into a no-op.
void AboutPanel::SetKriel(Kriel* kriel)
{
    V_GUARD_BEGIN
    m_pKriel = kriel;
    if (m_pVersionLabel == nullptr || kriel == nullptr)
        return;
    VString version;
    kriel->GetVersionString(true, version);
    version += " (64-bit)";
    m_pVersionLabel->SetText(version.Buffer());
    V_GUARD_END("SetKriel")
}

void AboutPanel::Show()
{
    V_GUARD_BEGIN
    if (m_pKriel == nullptr)
        return;
    // Started before the panel is added to the editor. Ticks in between do not move the roll while
    // the panel still has no parent.
    if (m_scrollBox.Get() != nullptr)
        m_scrollBox->StartAnimation(42);
    if (Editor* editor = m_pKriel->GetProductEditor())
        editor->AddDialogControl(this, VString(""), true);
    V_GUARD_END("Show")
}

// Ticks come from construction to destruction, not just while the box is shown, and may arrive
// before LoadSkin has made the roll, hence the null check.
void AboutPanel::ATC_Tick()
{
    V_GUARD_BEGIN
    VCtrl::CtrlAutoScrollBox* roll = m_scrollBox.Get();
    // Closed, the box hangs in no tree: the roll waits for the next showing.
    if (roll != nullptr && IsVisible() && GetParent() != nullptr)
        roll->OnTimer(roll->GetID());
    V_GUARD_END("ATC_Tick")
}

void AboutPanel::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->GetSource() == nullptr)
        return;
    // Other event ids are dropped, so the box does not close on just any event its children send.
    // Which control sent the event makes no difference, as long as there is a source.
    const int id = event->GetEventID();
    if (id != VCtrl::CtrlEvent::kMouseLBD && id != VCtrl::CtrlEvent::kMouseLDC && id != VCtrl::CtrlEvent::kCtrlValCh)
        return;
    if (m_pKriel != nullptr)
        if (Editor* editor = m_pKriel->GetProductEditor())
            editor->RemoveDialogControl();
    V_GUARD_END("ControlEvent")
}
