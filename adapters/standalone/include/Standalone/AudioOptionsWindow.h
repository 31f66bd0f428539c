#pragma once
// The standalone application's "Audio preferences" window: sample rate,
// block size, the device (an input and an output device; on Windows one
// ASIO driver, whose own panel it opens and which decides the block size)
// and the stereo pair read from or written to. Built in code (no skin); it reads and changes the host's audio
// settings only through IAudioOptionsDelegate. Made hidden; the host shows
// it over its main window and releases it when it hides it. The window's
// own "Finished" button and close box only hide it, so the host can show
// the same window again.
//
// User-interface thread only, under the UI lock. On Windows a driver's
// buffer-size change arrives on the driver's thread through the ASIO
// layer's notification, which the window sets while it is shown: the host
// only stores the size, and the window's timer tick applies it.

#include "Standalone/OptionsDelegates.h"

#include "VCtrl/CAutoTimerCallback.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/VWindow.h"
#include "VCtrl/VWindowDelegate.h"

namespace VApplication {
class VFont;
}
namespace VCtrl {
class CtrlButton;
class CtrlButtonGroup;
class CtrlButtonStyle;
class CtrlComboBox;
class CtrlLabelStyle;
class CtrlOptionMenuStyle;
class CtrlPanel;
class CtrlPanelStyle;
class CtrlScrollView;
class CtrlScrollViewStyle;
class CtrlSliderStyle;
class CtrlTextBoxStyle;
}

class AudioOptionsWindow : public VCtrl::VWindow,
                           public VCtrl::VWindowDelegate,
                           public VCtrl::ICtrlListener
#ifdef _WIN32
    ,
                           public VCtrl::CAutoTimerCallback
#endif
{
    V_DECLARE_CLASS(AudioOptionsWindow)
public:
    static constexpr int kWidth = 680;
    static constexpr int kHeight = 480;
    static constexpr int kCloseButtonID = 666;
    // The output pair that stands for every output channel.
    static constexpr int kAllOutputs = -666;
    static constexpr int kChannelRowHeight = 30;

    // Builds the window hidden, its controls filled from the delegate (not owned).
    explicit AudioOptionsWindow(IAudioOptionsDelegate* delegate);
    ~AudioOptionsWindow() override;
    AudioOptionsWindow(const AudioOptionsWindow&) = delete;
    AudioOptionsWindow& operator=(const AudioOptionsWindow&) = delete;
    // Only the constructor builds one.
    static AudioOptionsWindow* New() { return nullptr; }

    bool CreateControls() override;
    // Hides the window over the main window and refuses the close, so the
    // native window stays for the host to show again.
    bool WindowClosed(VCtrl::VWindow* window) override;
    void WindowOpened(VCtrl::VWindow* window) override;
    void ControlEvent(VCtrl::CtrlEvent* event) override;

    // Every box and the channel list from the delegate's current answers.
    void UpdateAll();
    void UpdateSampleRateComboBox();
    void UpdateBlocksizeComboBox();
    void UpdateInputDeviceComboBox();
    void UpdateOutputDeviceComboBox();
    void UpdateInputChannelBox();
    void UpdateOutputChannelBox();
#ifdef _WIN32
    // The driver names, or the single item "None".
    void UpdateASIODeviceComboBox();
    // The size the next tick applies (user-interface thread).
    void SetPendingASIOBufferSize(int32_t size);
    // Applies a size reported since the last tick: the host restarts with it.
    void ATC_Tick() override;
    // The ASIO layer's notification while the window is shown.
    static void ASIOBufferSizeNotification(long preferredSize);
    VCtrl::CtrlComboBox* ASIODeviceBox() const { return m_asioDeviceBox; }
    VCtrl::CtrlButton* ASIOPanelButton() const { return m_asioPanelButton; }
#endif

    // What tests look at (null before the native window exists).
    VCtrl::CtrlComboBox* SampleRateBox() const { return m_sampleRateBox; }
    VCtrl::CtrlComboBox* BlockSizeBox() const { return m_blockSizeBox; }
    VCtrl::CtrlComboBox* InputDeviceBox() const { return m_inputDeviceBox; }
    VCtrl::CtrlComboBox* OutputDeviceBox() const { return m_outputDeviceBox; }
    VCtrl::CtrlButtonGroup* DirectionGroup() const { return m_directionGroup; }
    VCtrl::CtrlButton* InputsButton() const { return m_inputsButton; }
    VCtrl::CtrlButton* OutputsButton() const { return m_outputsButton; }
    VCtrl::CtrlScrollView* ChannelScrollView() const { return m_channelScrollView; }
    VCtrl::CtrlPanel* ChannelPanel() const { return m_channelPanel; }
    VCtrl::CtrlButtonGroup* ChannelGroup() const { return m_channelGroup; }
    VCtrl::CtrlButton* CloseButton() const { return m_closeButton; }

private:
    void SetupAndCreateStyles();
    void SetupAndCreateMainPanels();
    void SetupAndCreateAllControls();
    // The platform's parts: the device rows, their filling, whether a
    // control is one of its settings boxes and what its other controls do,
    // the record sent, and the ASIO notification set or removed (Windows).
    void SetupAndCreateDeviceControls();
    // A labelled combo box of the left panel at that height.
    VCtrl::CtrlComboBox* NewSettingsRow(int y, const char* label);
    void UpdateDeviceControls();
    bool IsDeviceBox(VCtrl::Ctrl* source) const;
    bool PlatformControlEvent(VCtrl::Ctrl* source);
    void SetBufferSizeNotification(bool set);
    // After the native window exists, and before the destructor takes the
    // window apart.
    void StartPlatformParts();
    void StopPlatformParts();
    // Items of the numbers in "%d", the last one equal to current selected
    // (else the first).
    static void FillNumberBox(VCtrl::CtrlComboBox* box, const std::vector<int>& values, int current);
    // The device boxes share this: the names in order, the last one equal
    // to the current name selected (else the first).
    static void FillDeviceBox(VCtrl::CtrlComboBox* box, const std::vector<std::string>& names,
                              const std::string& current);
    // A box left without items says so in words.
    static void ExplainEmptyBox(VCtrl::CtrlComboBox* box);
    // The channel list: one radio button per name, plus "All outputs" when asked.
    void FillChannelList(const std::vector<std::string>& names, int selected, bool withAllOutputs);
    void SendAudioSettings();
    void HideOverPluginWindow();

    IAudioOptionsDelegate* m_delegate;

    VApplication::VFont* m_font = nullptr;
    VCtrl::CtrlLabelStyle* m_titleLabelStyle = nullptr;
    VCtrl::CtrlLabelStyle* m_rowLabelStyle = nullptr;
    VCtrl::CtrlButtonStyle* m_closeButtonStyle = nullptr;
    VCtrl::CtrlButtonStyle* m_groupButtonStyle = nullptr;
    VCtrl::CtrlButtonStyle* m_channelButtonStyle = nullptr;
    VCtrl::CtrlTextBoxStyle* m_comboTextStyle = nullptr;
    VCtrl::CtrlOptionMenuStyle* m_comboMenuStyle = nullptr;
    VCtrl::CtrlPanelStyle* m_mainPanelStyle = nullptr;
    VCtrl::CtrlPanelStyle* m_innerPanelStyle = nullptr;
    VCtrl::CtrlScrollViewStyle* m_scrollViewStyle = nullptr;

    VCtrl::CtrlPanel* m_leftPanel = nullptr;
    VCtrl::CtrlPanel* m_rightPanel = nullptr;
    VCtrl::CtrlComboBox* m_sampleRateBox = nullptr;
    VCtrl::CtrlComboBox* m_blockSizeBox = nullptr;
    VCtrl::CtrlComboBox* m_inputDeviceBox = nullptr;
    VCtrl::CtrlComboBox* m_outputDeviceBox = nullptr;
    VCtrl::CtrlButton* m_closeButton = nullptr;
    VCtrl::CtrlButtonGroup* m_directionGroup = nullptr;
    VCtrl::CtrlButton* m_inputsButton = nullptr;
    VCtrl::CtrlButton* m_outputsButton = nullptr;
    VCtrl::CtrlScrollView* m_channelScrollView = nullptr;
    VCtrl::CtrlPanel* m_channelPanel = nullptr;
    VCtrl::CtrlButtonGroup* m_channelGroup = nullptr;
#ifdef _WIN32
    VCtrl::CtrlComboBox* m_asioDeviceBox = nullptr;
    VCtrl::CtrlButton* m_asioPanelButton = nullptr;
    bool m_bPendingASIOBufferSize = false;
    int32_t m_pendingASIOBufferSize = 0;
#endif
};
