/*
 * Shows the MIDI preferences and passes the user's choices on to a delegate, which holds the
 * settings; the window keeps no copy of them. The constructor makes the shared styles,
 * CreateControls builds the fixed controls, and the update methods then rebuild the device rows
 * from what the delegate reports. Clicks come back through ControlEvent, which writes to the
 * delegate. Input devices are independent check boxes and output devices form one radio group, and
 * in both a row's number is the delegate's device index. Closing hides the window, so its styles
 * and controls last until the destructor.
 */
#include "Standalone/MIDIOptionsWindow.h"

#include "Standalone/CheckBoxButton.h"
#include "Standalone/OptionsDelegates.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlScrollView.h"
#include "VCtrl/CtrlSlider.h"
#include "application/VFont.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace VCtrl;
using VApplication::VFont;

V_DEFINE_CLASS(MIDIOptionsWindow, VWindow)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(MIDIOptionsWindow)

namespace {

const SColour kOptionsBlack(0, 0, 0, 255);
const SColour kOptionsRed(255, 0, 0, 255);
// Alpha 0: inner panels and scroll views drawn in it leave the main panel behind them visible.
const SColour kOptionsClear(0, 0, 0, 0);
const SColour kOptionsWindowBackground(237, 237, 237, 255);
const SColour kOptionsButtonBorder(91, 91, 91, 255);
const SColour kOptionsPressedFill(189, 196, 205, 255);
const SColour kOptionsChosenFill(167, 208, 135, 255);
const SColour kOptionsButtonFill(229, 229, 229, 255);
const SColour kOptionsPanelBorder(137, 137, 137, 255);
const SColour kOptionsPanelFill(229, 229, 229, 255);

// Taken off on both sides: a main panel 235 wide and 390 high leaves a list view of 215 by 370.
constexpr int kListMargin = 10;
const char* const kNoMidiDevicesText = "No MIDI devices found";
// The list panels' height before the first update.
constexpr int kInitialListHeight = 500;

// The caller owns the returned font and has to release it.
VFont* MakeFont(int size, int weight)
{
    auto* font = new VFont();
    font->LoadFont("Arial", size, 0.0, weight, false);
    return font;
}

// A button style without images or cursor, in the window's font.
CtrlButtonStyle* MakeButtonStyle(VFont* font, uint32_t flags, const SColour& fillOn)
{
    auto* style = new CtrlButtonStyle(nullptr, nullptr, nullptr, nullptr, flags, font);
    style->m_colBorder = kOptionsButtonBorder;
    style->m_colFillOn = fillOn;
    style->m_colFillOff = kOptionsButtonFill;
    // The text colour is the same on and off, so the fill alone tells the two states apart.
    style->m_colTextOn = kOptionsBlack;
    style->m_colTextOff = kOptionsBlack;
    return style;
}

CtrlPanelStyle* MakePanelStyle(const SColour& border, const SColour& fill, int radius)
{
    auto* style = new CtrlPanelStyle();
    style->m_colBorder = border;
    style->m_colFill = fill;
    style->m_liRoundedRectRadius = radius;
    return style;
}

// A label the root keeps; the window needs no hold on it.
void AddLabel(Ctrl* parent, const SRect& rect, CtrlLabelStyle* style, const char* text)
{
    auto* label = new CtrlLabel(style);
    label->SetText(text);
    label->Init(0, rect, parent, nullptr);
    // Only after Init, when the parent has taken hold of the label; before that this is the sole
    // reference, and releasing it would delete the label.
    label->Release();
}

// Takes the pointer by reference so that the member itself is cleared, and accepts null, so a
// control that was not created needs no special case.
template <class Object>
void ReleaseMember(Object*& member)
{
    if (member != nullptr)
        member->Release();
    member = nullptr;
}

} // namespace

// The delegate is used throughout without a null test, so one must be given.
MIDIOptionsWindow::MIDIOptionsWindow(IMIDIOptionsDelegate* delegate)
    : VWindow(nullptr, TheClass()), m_delegate(delegate)
{
    // Ahead of the window, since the controls are constructed with these styles.
    SetupAndCreateStyles();
    // The window is its own delegate, which is how WindowClosed below gets the close request.
    SetWindowDelegate(this);
    const CWindowAttributes attributes("MIDI preferences", CWindowAttributes::kWindowFixedAlt,
                                       SRect(0, 0, kWidth, kHeight), 0);
    InitialiseWindow(attributes, false);
}

MIDIOptionsWindow::~MIDIOptionsWindow()
{
    // Detached first, so that no window callback reaches an object whose members are being
    // released.
    SetWindowDelegate(nullptr);
    ReleaseMember(m_titleLabelStyle);
    ReleaseMember(m_rowLabelStyle);
    ReleaseMember(m_emptyListLabelStyle);
    ReleaseMember(m_closeButtonStyle);
    ReleaseMember(m_syncBoxStyle);
    ReleaseMember(m_deviceButtonStyle);
    ReleaseMember(m_mainPanelStyle);
    ReleaseMember(m_innerPanelStyle);
    ReleaseMember(m_scrollViewStyle);
    ReleaseMember(m_windowFont);
    ReleaseMember(m_inputPanel);
    ReleaseMember(m_outputPanel);
    ReleaseMember(m_inputScrollView);
    ReleaseMember(m_inputListPanel);
    ReleaseMember(m_outputScrollView);
    ReleaseMember(m_outputListPanel);
    ReleaseMember(m_outputGroup);
    ReleaseMember(m_closeButton);
    ReleaseMember(m_syncBox);
}

void MIDIOptionsWindow::SetupAndCreateStyles()
{
    // Kept in a member because five styles share it; the title font has a single user and is
    // released as soon as its style is made.
    m_windowFont = MakeFont(12, VFont::kWeightNormal);
    VFont* titleFont = MakeFont(14, VFont::kWeightBold);
    m_titleLabelStyle = new CtrlLabelStyle(titleFont, kOptionsBlack, kOptionsRed);
    titleFont->Release();
    m_rowLabelStyle = new CtrlLabelStyle(m_windowFont, kOptionsBlack, kOptionsRed);
    m_rowLabelStyle->SetFlags(CtrlLabelStyle::kRightAlignText);
    m_emptyListLabelStyle = new CtrlLabelStyle(m_windowFont, kOptionsBlack, kOptionsRed);
    m_emptyListLabelStyle->SetFlags(CtrlLabelStyle::kCenteredText);

    // Momentary, since the button triggers an action and has no state to show.
    m_closeButtonStyle = MakeButtonStyle(m_windowFont, CtrlButtonStyle::kOptMomentary | CtrlButtonStyle::kOptDrawText,
                                         kOptionsPressedFill);
    // No text flag: the caption of the sync box is a separate label to its left.
    m_syncBoxStyle = MakeButtonStyle(m_windowFont, 0, kOptionsChosenFill);
    // Shared by the input check boxes and the output radio buttons, which draw the device's name
    // inside the button.
    m_deviceButtonStyle = MakeButtonStyle(m_windowFont, CtrlButtonStyle::kOptDrawText, kOptionsChosenFill);

    m_mainPanelStyle = MakePanelStyle(kOptionsPanelBorder, kOptionsPanelFill, 5);
    m_innerPanelStyle = MakePanelStyle(kOptionsClear, kOptionsClear, 0);

    auto* slider = new CtrlSliderStyle(kOptionsPressedFill, kOptionsButtonBorder,
                                       CtrlSliderStyle::kOptShiftFineBehaviour | CtrlSliderStyle::kOptScaleKnob,
                                       nullptr, nullptr, nullptr, nullptr, nullptr);
    slider->m_colFill = kOptionsPressedFill;
    m_scrollViewStyle = new CtrlScrollViewStyle();
    // The list is made exactly as wide as its view, so there is nothing to scroll sideways.
    m_scrollViewStyle->SetFlags(CtrlScrollViewStyle::kAlwaysHideHSlider);
    m_scrollViewStyle->SetHorizontalSliderStyle(slider);
    m_scrollViewStyle->SetVerticalSliderStyle(slider);
    m_scrollViewStyle->m_colBorder = kOptionsClear;
    m_scrollViewStyle->m_colFill = kOptionsClear;
    // One slider style serves both directions, so it is released after the second setter and not
    // between them.
    slider->Release();
}

// The controls must exist before UpdateAll fills them. Without a root control none are built, the
// updates find nothing to do, and the result is still true.
bool MIDIOptionsWindow::CreateControls()
{
    SetupAndCreateAllControls();
    UpdateAll();
    if (GetRootControl() != nullptr)
        GetRootControl()->Invalidate();
    return true;
}

void MIDIOptionsWindow::SetupAndCreateAllControls()
{
    CtrlRootVstGui* root = GetRootControl();
    if (root == nullptr)
        return;
    root->SetBackgroundColour(kOptionsWindowBackground);

    AddLabel(root, SRect(10, 10, 235, 20), m_titleLabelStyle, "Input devices");
    // Rectangles are x, y, width, height. The second column starts at 255: the left margin of 10,
    // a column of 235 and a gap of 10.
    AddLabel(root, SRect(255, 10, 255, 20), m_titleLabelStyle, "Output devices");
    m_inputPanel = new CtrlPanel(m_mainPanelStyle);
    m_inputPanel->Init(0, SRect(10, 40, 235, 390), root, nullptr);
    m_outputPanel = new CtrlPanel(m_mainPanelStyle);
    m_outputPanel->Init(0, SRect(255, 40, 235, 390), root, nullptr);

    m_closeButton = new CtrlButton(m_closeButtonStyle);
    m_closeButton->SetText("Finished");
    // The last argument makes this window the receiver of the control's events; the panels pass
    // null there. The ID of 0 is shared with the sync box and the first input row, so ControlEvent
    // tells this button by its pointer.
    m_closeButton->Init(0, SRect(213, 470, 75, 20), root, this);

    // Right-aligned and ending at 325 + 140 = 465, which leaves 5 before the box at 470.
    AddLabel(root, SRect(325, 440, 140, 20), m_rowLabelStyle, "Sync to MIDI clock");
    m_syncBox = new CheckBoxButton(m_syncBoxStyle);
    m_syncBox->Init(0, SRect(470, 440, 20, 20), root, this);

    // Both columns are built alike; the view and the list are reference parameters, so the calls
    // below store straight into the members.
    auto makeList = [this](CtrlPanel* owner, CtrlScrollView*& view, CtrlPanel*& list) {
        view = new CtrlScrollView(m_scrollViewStyle);
        view->Init(0, SRect(kListMargin, kListMargin, owner->Width() - 2 * kListMargin,
                            owner->Height() - 2 * kListMargin),
                   owner, nullptr);
        list = new CtrlPanel(m_innerPanelStyle);
        list->SetRect(0, 0, view->Width(), kInitialListHeight);
        // The list enters the view as its scrolled content and not through Init with a parent. Its
        // height is provisional until SizeListPanel sets it from the number of rows.
        view->SetScrollCtrl(list);
        view->SetScrollCtrlPosition(SPoint(0, 0));
        view->UpdateScrollVisibility();
        view->UpdateScrollPosition();
    };
    makeList(m_inputPanel, m_inputScrollView, m_inputListPanel);
    makeList(m_outputPanel, m_outputScrollView, m_outputListPanel);
    m_outputGroup = new CtrlButtonGroup();
    // With no devices the group has no button that could be on, so it must accept having none
    // chosen.
    m_outputGroup->m_bAllowNoSelection = true;
}

// The three updates do not depend on each other, and each does nothing while its controls do not
// exist, so this may be called at any time.
void MIDIOptionsWindow::UpdateAll()
{
    UpdateSyncStatus();
    UpdateOutputDevices();
    UpdateInputDevices();
}

void MIDIOptionsWindow::UpdateSyncStatus()
{
    // Set without a notification, which would come back through ControlEvent and write the value
    // just read to the delegate again.
    if (m_syncBox != nullptr)
        m_syncBox->SetValueAndDontSendNotification(m_delegate->GetSyncStatus());
}

void MIDIOptionsWindow::SizeListPanel(CtrlScrollView* view, CtrlPanel* panel, int rows)
{
    // An empty list holds one line saying why.
    panel->SetRect(0, 0, view->Width(), std::max(rows, 1) * kRowHeight);
    // The need for a scroll bar depends on the new height, so the view is updated after the
    // panel's size is set.
    view->UpdateScrollVisibility();
    view->UpdateScrollPosition();
}

// Has to run after the old children are removed, or its label would go with them. The next update
// clears the label in the same way.
void MIDIOptionsWindow::ExplainEmptyList(CtrlPanel* panel, int rows)
{
    if (rows == 0)
        AddLabel(panel, SRect(0, 0, panel->Width(), 20), m_emptyListLabelStyle, kNoMidiDevicesText);
}

void MIDIOptionsWindow::UpdateOutputDevices()
{
    if (m_outputListPanel == nullptr || m_outputGroup == nullptr)
        return;
    const std::vector<std::string> names = m_delegate->GetMIDIOutDevices();
    const int chosen = m_delegate->GetMIDIOutDeviceIndex();
    const int rows = static_cast<int>(names.size());
    SizeListPanel(m_outputScrollView, m_outputListPanel, rows);
    // Takes the group out of the list along with any label for an empty list. The group lives on
    // through m_outputGroup, is emptied of its old buttons next, and is then attached again by
    // Init.
    m_outputListPanel->RemoveAllChildren();
    m_outputGroup->RemoveAllChildren();
    const int width = m_outputListPanel->Width();
    m_outputGroup->Init(0, SRect(width / 2 - kDeviceButtonWidth / 2, 0, kDeviceButtonWidth, rows * kRowHeight),
                        m_outputListPanel, this);
    for (int i = 0; i < rows; ++i) {
        auto* button = new RadioBoxButton(m_deviceButtonStyle);
        // The buttons have no event receiver of their own: the group reports for them, so one
        // click gives one event with the chosen index.
        button->Init(i, SRect(0, kRowHeight * i, kDeviceButtonWidth, 20), m_outputGroup, nullptr);
        button->SetText(names[static_cast<size_t>(i)].c_str());
        button->Release();
    }
    // After the buttons are added and before the value is set, so that the group knows the button
    // that the value refers to.
    m_outputGroup->RescanButtons();
    m_outputGroup->SetValue(chosen);
    ExplainEmptyList(m_outputListPanel, rows);
    m_outputListPanel->Invalidate();
}

void MIDIOptionsWindow::UpdateInputDevices()
{
    if (m_inputListPanel == nullptr)
        return;
    const std::vector<std::string> names = m_delegate->GetMIDIInDevices();
    const int rows = static_cast<int>(names.size());
    SizeListPanel(m_inputScrollView, m_inputListPanel, rows);
    // Rows are rebuilt from nothing at every update, so no old row can stand for a device that has
    // since moved or gone.
    m_inputListPanel->RemoveAllChildren();
    const int width = m_inputListPanel->Width();
    for (int i = 0; i < rows; ++i) {
        auto* box = new CheckBoxButton(m_deviceButtonStyle);
        // The ID is the device index that ControlEvent hands to the delegate, so rows must stay in
        // the order of GetMIDIInDevices.
        box->Init(i, SRect(width / 2 - kDeviceButtonWidth / 2, kRowHeight * i, kDeviceButtonWidth, 20),
                  m_inputListPanel, this);
        box->SetText(names[static_cast<size_t>(i)].c_str());
        // Silent, because this window already receives the box's events: a notification would
        // write every device's state back on each update.
        box->SetValueAndDontSendNotification(m_delegate->IsMIDIInDeviceEnabled(i));
        box->Release();
    }
    ExplainEmptyList(m_inputListPanel, rows);
    m_inputListPanel->Invalidate();
}

void MIDIOptionsWindow::ControlEvent(CtrlEvent* event)
{
    if (event == nullptr || event->EventID() != CtrlEvent::kCtrlValCh || event->GetSource() == nullptr)
        return;
    Ctrl* source = event->GetSource();
    // The known controls are compared by pointer first. The sync box is a button too, and in the
    // last branch its ID of 0 would switch the first input device.
    if (source == m_closeButton) {
        HideOverPluginWindow();
    } else if (source == m_syncBox) {
        m_delegate->SetSyncStatus(m_syncBox->BoolValue());
    } else if (source == m_outputGroup) {
        m_delegate->SetMIDIOutDeviceIndex(m_outputGroup->IntValue());
    } else if (source->IsKindOfClass(CtrlButton::TheClass()) && source->GetParent() != m_outputGroup) {
        // What is left is an input row: its ID is the device index. Radio buttons are kept out by
        // the test on their parent, since an output choice is reported by the group.
        m_delegate->SetMIDIInDeviceEnabled(source->GetID(), source->BoolValue());
    }
}

bool MIDIOptionsWindow::WindowClosed(VWindow*)
{
    HideOverPluginWindow();
    // Refused: the host keeps the object and may show it again, so the
    // native window must stay.
    return false;
}

void MIDIOptionsWindow::HideOverPluginWindow()
{
    // The plug-in window may be absent; the modal state then ends without a parent handle.
    VWindow* parent = m_delegate->GetPluginWindow();
    HideModal(parent != nullptr ? parent->GetWindowHandle() : nullptr);
}
