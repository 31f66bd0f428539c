/*
 * Builds and runs the audio preferences window, whose boxes and channel list are filled from a
 * delegate and send the user's choices back. The constructor makes styles and panels;
 * CreateControls then builds the controls on them and fills them through UpdateAll. A change
 * arrives in ControlEvent, which passes it on and, for the settings boxes, refills everything, so
 * that the window shows what the delegate reports rather than what was clicked. Closing hides the
 * window; its fonts, styles and controls stay until the destructor releases them.
 */
#include "Standalone/AudioOptionsWindow.h"

#include "Standalone/CheckBoxButton.h"
#include "Standalone/PAStandalone.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlScrollView.h"
#include "VCtrl/CtrlSlider.h"
#include "VCtrl/CtrlTextBox.h"

#include "application/VFont.h"

#include <cstdio>

using namespace VCtrl;

V_DEFINE_CLASS(AudioOptionsWindow, VWindow)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(AudioOptionsWindow)

// Named, so the sources of one unity batch keep their constants apart.
namespace audiowin {

const SColour kBlack(0, 0, 0, 255);
const SColour kWhite(255, 255, 255, 255);
const SColour kRed(255, 0, 0, 255);
const SColour kClear(0, 0, 0, 0);
const SColour kWindowBackground(237, 237, 237, 255);
const SColour kButtonBorder(91, 91, 91, 255);
const SColour kButtonFillOff(229, 229, 229, 255);
const SColour kSliderBackground(189, 196, 205, 255);

const char* const kFontName = "Arial";
// What a box without items says instead of the combo box's own "Error!".
const char* const kNoDeviceText = "No audio device found";
constexpr int kFontSize = 12;
constexpr int kTitleFontSize = 14;

// The window's styles are its own: kept out of the registry that skins are
// saved from.
template <class Style>
Style* Private(Style* style)
{
    // The pointer goes back unchanged, so the call can wrap a new expression; ownership stays with
    // the caller.
    CtrlStyle::UnregisterStyle(style);
    return style;
}

// Drops the window's hold on an object and, because the pointer is taken by reference, clears the
// member too. A null member is skipped, so the destructor can name members that were never
// created.
template <class T>
void ReleaseMember(T*& member)
{
    if (member != nullptr)
        member->Release();
    member = nullptr;
}

// Gives the window's buttons their common border, off fill and black text; a caller picks only
// flags, font and the fill for the on state. The caller owns the result, and the destructor
// releases the three styles made this way.
CtrlButtonStyle* NewButtonStyle(uint32_t flags, VApplication::VFont* font, const SColour& fillOn)
{
    auto* style = Private(new CtrlButtonStyle(nullptr, nullptr, nullptr, nullptr, flags, font));
    style->m_colBorder = kButtonBorder;
    style->m_colFillOn = fillOn;
    style->m_colFillOff = kButtonFillOff;
    style->m_colTextOn = kBlack;
    style->m_colTextOff = kBlack;
    return style;
}

// A control the window keeps no member for: the parent holds it.
template <class Control>
void AddUnkept(Control* control, const SRect& rect, Ctrl* parent, const char* text)
{
    // Init has to come before Release: the parent takes its hold there, and giving up the
    // creator's reference first would destroy the control. The null listener means that no one
    // hears its events.
    control->Init(0, rect, parent, nullptr);
    if (text != nullptr)
        control->SetText(text);
    control->Release();
}

std::string Decimal(int value)
{
    // The longest 32-bit int, -2147483648, needs 11 characters and a terminator, so 16 bytes hold
    // any value.
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return text;
}

// Falls back to 0, the first item, when the name is missing or the list is empty, so a caller
// can't tell "not found" from "first". Of equal names the last wins: in {"A", "B", "A"}, "A" gives
// 2 and "C" gives 0.
int LastIndexOf(const std::vector<std::string>& names, const std::string& wanted)
{
    int found = 0;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == wanted)
            found = static_cast<int>(i);
    return found;
}

} // namespace audiowin

AudioOptionsWindow::AudioOptionsWindow(IAudioOptionsDelegate* delegate)
    : VWindow(nullptr, TheClass()), m_delegate(delegate)
{
    // Styles and panels must exist before the controls, since CreateControls places the panels and
    // passes the styles to each new control. The platform parts start last, on an initialised
    // window.
    SetupAndCreateStyles();
    SetupAndCreateMainPanels();
    SetWindowDelegate(this);
    const CWindowAttributes attributes("Audio preferences", CWindowAttributes::kWindowFixedAlt,
                                       SRect(0, 0, kWidth, kHeight), 0);
    InitialiseWindow(attributes, false);
    StartPlatformParts();
}

AudioOptionsWindow::~AudioOptionsWindow()
{
    // Mirrors the constructor: what started last stops first, while the controls and styles are
    // still there.
    StopPlatformParts();
    audiowin::ReleaseMember(m_titleLabelStyle);
    audiowin::ReleaseMember(m_rowLabelStyle);
    audiowin::ReleaseMember(m_closeButtonStyle);
    audiowin::ReleaseMember(m_groupButtonStyle);
    audiowin::ReleaseMember(m_channelButtonStyle);
    audiowin::ReleaseMember(m_comboTextStyle);
    audiowin::ReleaseMember(m_comboMenuStyle);
    audiowin::ReleaseMember(m_mainPanelStyle);
    audiowin::ReleaseMember(m_innerPanelStyle);
    audiowin::ReleaseMember(m_scrollViewStyle);
    audiowin::ReleaseMember(m_font);
    audiowin::ReleaseMember(m_leftPanel);
    audiowin::ReleaseMember(m_rightPanel);
    audiowin::ReleaseMember(m_sampleRateBox);
    audiowin::ReleaseMember(m_blockSizeBox);
    audiowin::ReleaseMember(m_inputDeviceBox);
    audiowin::ReleaseMember(m_outputDeviceBox);
    audiowin::ReleaseMember(m_closeButton);
    audiowin::ReleaseMember(m_directionGroup);
    audiowin::ReleaseMember(m_inputsButton);
    audiowin::ReleaseMember(m_outputsButton);
    audiowin::ReleaseMember(m_channelScrollView);
    audiowin::ReleaseMember(m_channelPanel);
    audiowin::ReleaseMember(m_channelGroup);
    // The window has been its own delegate since the constructor; the link is cut before the base
    // class is torn down.
    SetWindowDelegate(nullptr);
}

void AudioOptionsWindow::SetupAndCreateStyles()
{
    m_font = new VApplication::VFont();
    m_font->LoadFont(audiowin::kFontName, audiowin::kFontSize, 0.0, VApplication::VFont::kWeightNormal, true);
    VObjectRef<VApplication::VFont> titleFont(new VApplication::VFont(), true);
    titleFont->LoadFont(audiowin::kFontName, audiowin::kTitleFontSize, 0.0, VApplication::VFont::kWeightBold, true);

    m_titleLabelStyle = audiowin::Private(new CtrlLabelStyle(titleFont.Get(), audiowin::kBlack, audiowin::kRed));
    m_rowLabelStyle = audiowin::Private(new CtrlLabelStyle(m_font, audiowin::kBlack, audiowin::kRed));
    // The flag is added to those the style already has, so its defaults survive.
    m_rowLabelStyle->SetFlags(m_rowLabelStyle->GetFlags() | CtrlLabelStyle::kRightAlignText);

    // Only the close button is momentary. The group style below leaves that flag out because a tab
    // has to stay on to show which direction is chosen.
    m_closeButtonStyle = audiowin::NewButtonStyle(CtrlButtonStyle::kOptMomentary | CtrlButtonStyle::kOptDrawText, m_font,
                                        SColour(189, 196, 205, 255));
    m_groupButtonStyle = audiowin::NewButtonStyle(CtrlButtonStyle::kOptDrawText, m_font, SColour(189, 196, 205, 255));
    // A tab with nothing to show is greyed as the lists grey what cannot be chosen.
    m_groupButtonStyle->m_colTextDisabled = SColour(150, 150, 150, 255);
    m_channelButtonStyle = audiowin::NewButtonStyle(CtrlButtonStyle::kOptDrawText | CtrlButtonStyle::kSmartShortenText,
                                          m_font, SColour(167, 208, 135, 255));

    m_comboTextStyle = audiowin::Private(new CtrlTextBoxStyle(audiowin::kBlack, audiowin::kBlack, SColour(243, 243, 243, 255),
                                                    SColour(87, 87, 87, 255), nullptr, m_font, nullptr, 0,
                                                    CtrlTextBoxStyle::kOptGreyOutDisabled |
                                                        CtrlTextBoxStyle::kOptSmartTile));
    m_comboMenuStyle = audiowin::Private(new CtrlOptionMenuStyle(
        SColour(116, 124, 132, 255), SColour(255, 255, 255, 235), audiowin::kBlack, audiowin::kWhite, SColour(150, 150, 150, 255),
        SColour(108, 108, 108, 255), SColour(118, 125, 134, 255), SColour(226, 226, 226, 255), m_font));

    // The styles that use it hold the slider style; the window keeps none.
    VObjectRef<CtrlSliderStyle> slider(
        audiowin::Private(new CtrlSliderStyle(audiowin::kButtonBorder, audiowin::kSliderBackground,
                                    CtrlSliderStyle::kOptShiftFineBehaviour | CtrlSliderStyle::kOptScaleKnob, nullptr,
                                    nullptr, nullptr, nullptr, nullptr)),
        true);
    if (m_comboMenuStyle->m_scrollViewStyle) {
        m_comboMenuStyle->m_scrollViewStyle->SetHorizontalSliderStyle(slider.Get());
        m_comboMenuStyle->m_scrollViewStyle->SetVerticalSliderStyle(slider.Get());
    }

    m_mainPanelStyle = audiowin::Private(new CtrlPanelStyle());
    m_mainPanelStyle->m_colBorder = SColour(137, 137, 137, 255);
    m_mainPanelStyle->m_colFill = audiowin::kButtonFillOff;
    m_mainPanelStyle->m_liRoundedRectRadius = 5;

    // Clear border and fill let the right panel show through behind the channel list.
    m_innerPanelStyle = audiowin::Private(new CtrlPanelStyle());
    m_innerPanelStyle->m_colBorder = audiowin::kClear;
    m_innerPanelStyle->m_colFill = audiowin::kClear;

    m_scrollViewStyle = audiowin::Private(new CtrlScrollViewStyle());
    // Channel rows are cut to the panel's width, so the list needs to scroll only vertically.
    m_scrollViewStyle->SetFlags(m_scrollViewStyle->GetFlags() | CtrlScrollViewStyle::kAlwaysHideHSlider);
    m_scrollViewStyle->SetHorizontalSliderStyle(slider.Get());
    m_scrollViewStyle->SetVerticalSliderStyle(slider.Get());
    m_scrollViewStyle->m_colBorder = audiowin::kClear;
    m_scrollViewStyle->m_colFill = audiowin::kClear;
}

void AudioOptionsWindow::SetupAndCreateMainPanels()
{
    m_leftPanel = new CtrlPanel(m_mainPanelStyle);
    m_rightPanel = new CtrlPanel(m_mainPanelStyle);
}

bool AudioOptionsWindow::CreateControls()
{
    // The order matters: UpdateAll returns without filling anything while the sample rate box is
    // null.
    SetupAndCreateAllControls();
    UpdateAll();
    GetRootControl()->Invalidate();
    return true;
}

void AudioOptionsWindow::SetupAndCreateAllControls()
{
    CtrlRootVstGui* root = GetRootControl();
    root->SetBackgroundColour(audiowin::kWindowBackground);

    audiowin::AddUnkept(new CtrlLabel(m_titleLabelStyle), SRect(10, 10, 300, 20), root, "Audio settings");
    m_leftPanel->Init(0, SRect(10, 40, 300, 400), root, nullptr);
    m_rightPanel->Init(0, SRect(320, 40, 350, 400), root, nullptr);

    m_sampleRateBox = NewSettingsRow(10, "Samplerate");
    m_blockSizeBox = NewSettingsRow(40, "Buffer size");

    // The button order carries meaning: value 0 is Inputs and 1 is Outputs, and UpdateAll and
    // ControlEvent test the group for 0 to choose the direction.
    m_directionGroup = new CtrlButtonGroup(m_groupButtonStyle);
    m_directionGroup->Init(0, SRect(320, 10, 150, 20), root, this);
    m_inputsButton = new CtrlButton(m_groupButtonStyle);
    m_inputsButton->Init(0, SRect(0, 0, 75, 20), m_directionGroup, nullptr);
    m_inputsButton->SetText("Inputs");
    m_outputsButton = new CtrlButton(m_groupButtonStyle);
    m_outputsButton->Init(1, SRect(75, 0, 75, 20), m_directionGroup, nullptr);
    m_outputsButton->SetText("Outputs");
    // Init gives each button the listener it names (none) after the group
    // took it on: the group becomes the listener of both again.
    m_directionGroup->RescanButtons();

    m_channelScrollView = new CtrlScrollView(m_scrollViewStyle);
    m_channelScrollView->Init(0, SRect(10, 10, m_rightPanel->Width() - 20, m_rightPanel->Height() - 20),
                              m_rightPanel, nullptr);
    m_channelPanel = new CtrlPanel(m_innerPanelStyle);
    // The height of 500 is provisional; FillChannelList sets the real one from the number of rows.
    m_channelPanel->SetRect(SRect(0, 0, m_channelScrollView->Width(), 500));
    m_channelScrollView->SetScrollCtrl(m_channelPanel);
    m_channelScrollView->SetScrollCtrlPosition(SPoint(0, 0));
    m_channelScrollView->UpdateScrollVisibility();
    m_channelScrollView->UpdateScrollPosition();
    // Placed only when a list is built.
    m_channelGroup = new CtrlButtonGroup();

    SetupAndCreateDeviceControls();

    m_closeButton = new CtrlButton(m_closeButtonStyle);
    // The panels span x 10 to 670, so a 75-pixel button starting at 303 sits centred below them.
    m_closeButton->Init(kCloseButtonID, SRect(303, 450, 75, 20), root, this);
    m_closeButton->SetText("Finished");
}

// Adds one label and box to the left panel, y being relative to that panel. The label ends at 78
// and the box runs from 88 to 288 in a panel 300 wide. The label is left to the panel, but the box
// comes back with its reference, which the caller keeps in a member for the destructor.
CtrlComboBox* AudioOptionsWindow::NewSettingsRow(int y, const char* label)
{
    audiowin::AddUnkept(new CtrlLabel(m_rowLabelStyle), SRect(8, y, 70, 20), m_leftPanel, label);
    auto* box = new CtrlComboBox(m_comboTextStyle, m_comboMenuStyle);
    box->Init(0, SRect(88, y, 200, 20), m_leftPanel, this);
    return box;
}

// ------------------------------------------------------------ filling

void AudioOptionsWindow::UpdateAll()
{
    // A null sample rate box stands for controls not yet built. The fill methods below use the
    // delegate unchecked, so this test covers them when they are called from here.
    if (m_sampleRateBox == nullptr || m_delegate == nullptr)
        return;
    UpdateSampleRateComboBox();
    UpdateBlocksizeComboBox();
    UpdateDeviceControls();
    if (m_directionGroup->IntValue() == 0)
        UpdateInputChannelBox();
    else
        UpdateOutputChannelBox();
}

void AudioOptionsWindow::UpdateSampleRateComboBox()
{
    if (m_sampleRateBox == nullptr)
        return;
    FillNumberBox(m_sampleRateBox, m_delegate->GetSupportedSampleRates(), m_delegate->GetSampleRate());
    ExplainEmptyBox(m_sampleRateBox);
}

// Rebuilds the list and selects the current value. With 44100, 48000 and 96000, a current 48000
// selects index 1; a value not in the list selects index 0, so the box then shows a rate or size
// that isn't in use.
void AudioOptionsWindow::FillNumberBox(CtrlComboBox* box, const std::vector<int>& values, int current)
{
    box->RemoveAllItems();
    int selection = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        box->AddItem(audiowin::Decimal(values[i]).c_str(), nullptr, audiowin::kBlack);
        if (values[i] == current)
            selection = static_cast<int>(i);
    }
    box->SetCurrentSelection(selection);
}

void AudioOptionsWindow::FillDeviceBox(CtrlComboBox* box, const std::vector<std::string>& names,
                                       const std::string& current)
{
    if (box == nullptr)
        return;
    box->RemoveAllItems();
    for (const std::string& name : names)
        box->AddItem(name.c_str(), nullptr, audiowin::kBlack);
    box->SetCurrentSelection(audiowin::LastIndexOf(names, current));
    // Comes after the selection, so that the explanation is the last text written to an empty box.
    ExplainEmptyBox(box);
}

void AudioOptionsWindow::ExplainEmptyBox(CtrlComboBox* box)
{
    if (box->GetItemCount() == 0)
        box->SetText(audiowin::kNoDeviceText);
}

void AudioOptionsWindow::UpdateInputDeviceComboBox()
{
    // The box may be null, in which case FillDeviceBox returns at once; the delegate is still
    // asked for its lists, as arguments are evaluated first.
    FillDeviceBox(m_inputDeviceBox, m_delegate->GetInputDevices(), m_delegate->GetInputDeviceName());
}

void AudioOptionsWindow::UpdateOutputDeviceComboBox()
{
    FillDeviceBox(m_outputDeviceBox, m_delegate->GetOutputDevices(), m_delegate->GetOutputDeviceName());
}

void AudioOptionsWindow::UpdateInputChannelBox()
{
    if (m_channelGroup != nullptr)
        FillChannelList(m_delegate->GetInputDeviceChannels(), m_delegate->GetInputDeviceChannelIndex(), false);
}

void AudioOptionsWindow::UpdateOutputChannelBox()
{
    if (m_channelGroup != nullptr)
        FillChannelList(m_delegate->GetOutputDeviceChannels(), m_delegate->GetOutputDeviceChannelIndex(), true);
}

// Rebuilds the radio list for one direction, with button ids equal to the indexes in names.
// Outputs get one extra row at the end: three names give four buttons, ids 0 to 3, with "All
// outputs" as 3. ControlEvent relies on that last position to turn the choice back into
// kAllOutputs.
void AudioOptionsWindow::FillChannelList(const std::vector<std::string>& names, int selected, bool withAllOutputs)
{
    const int count = static_cast<int>(names.size()) + (withAllOutputs ? 1 : 0);
    const int height = count * kChannelRowHeight;
    m_channelPanel->SetRect(SRect(0, 0, m_channelScrollView->Width(), height));
    // The scroll view is refreshed after the resize, as its slider depends on the panel's new
    // height.
    m_channelScrollView->UpdateScrollVisibility();
    m_channelScrollView->UpdateScrollPosition();

    // The group leaves the panel and sheds its old buttons before Init places it again; otherwise
    // old rows would remain among the new ones.
    m_channelPanel->RemoveAllChildren();
    m_channelGroup->RemoveAllChildren();
    m_channelGroup->Init(0, SRect(0, 0, m_channelPanel->Width(), height), m_channelPanel, this);
    for (int i = 0; i < count; ++i) {
        auto* button = new RadioBoxButton(m_channelButtonStyle);
        button->Init(i, SRect(2, kChannelRowHeight * i, m_channelPanel->Width() - 4, 20), m_channelGroup, nullptr);
        button->SetText(i < static_cast<int>(names.size()) ? names[i].c_str() : "All outputs");
        // The group holds the button from Init on, so the next RemoveAllChildren can let it go.
        button->Release();
    }
    // The buttons were given no listener, so the group must take them on again before a value is
    // set. An input device without channels yields no buttons and no selection. kAllOutputs is a
    // marker, not an index, and is mapped to the last button.
    const int buttons = m_channelGroup->RescanButtons();
    if (buttons > 0)
        m_channelGroup->SetValue(withAllOutputs && selected == kAllOutputs ? buttons - 1 : selected);
}

// ------------------------------------------------------------ events

void AudioOptionsWindow::ControlEvent(CtrlEvent* event)
{
    if (event == nullptr || event->EventID() != CtrlEvent::kCtrlValCh || event->GetSource() == nullptr)
        return;
    Ctrl* const source = event->GetSource();
    // Settings go out first and the whole window is then refilled, because a new device can change
    // the rates, sizes and channels on offer.
    if (source == m_sampleRateBox || source == m_blockSizeBox || IsDeviceBox(source)) {
        SendAudioSettings();
        UpdateAll();
    } else if (PlatformControlEvent(source)) {
    } else if (source == m_closeButton) {
        SetBufferSizeNotification(false);
        HideOverPluginWindow();
    } else if (source == m_directionGroup) {
        if (m_directionGroup->IntValue() == 0)
            UpdateInputChannelBox();
        else
            UpdateOutputChannelBox();
    } else if (source == m_channelGroup) {
        // Reverses the mapping of FillChannelList. With four output buttons, value 3 is sent as
        // kAllOutputs and 0 to 2 as they are; for inputs the last button is an ordinary channel
        // entry.
        const int pair = m_channelGroup->IntValue();
        if (m_directionGroup->IntValue() == 0)
            m_delegate->UpdateAudioChannelSettings(pair, true);
        else if (pair == m_channelGroup->ButtonCount() - 1)
            m_delegate->UpdateAudioChannelSettings(kAllOutputs, false);
        else
            m_delegate->UpdateAudioChannelSettings(pair, false);
    }
}

bool AudioOptionsWindow::WindowClosed(VWindow*)
{
    // Takes the same steps as the "Finished" button, so both ways of closing leave the same state.
    SetBufferSizeNotification(false);
    HideOverPluginWindow();
    return false;
}

void AudioOptionsWindow::HideOverPluginWindow()
{
    // Without a delegate or a plug-in window, a null handle is passed as the owner.
    VWindow* const owner = m_delegate != nullptr ? m_delegate->GetPluginWindow() : nullptr;
    HideModal(owner != nullptr ? owner->GetWindowHandle() : nullptr);
}
