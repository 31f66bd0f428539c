#pragma once
// The standalone application's "MIDI preferences" window: a check box per
// MIDI input, a radio button per MIDI output (at most one chosen) and the
// MIDI clock switch. Built in code; it reads and changes the host's settings
// only through IMIDIOptionsDelegate. Closing it only hides it: the host keeps
// the object until it releases it, and showing it again shows it unchanged.

#include "VCtrl/CtrlEvent.h"
#include "VCtrl/VWindow.h"
#include "VCtrl/VWindowDelegate.h"

class CheckBoxButton;
class IMIDIOptionsDelegate;

namespace VApplication {
class VFont;
}
namespace VCtrl {
class CtrlButton;
class CtrlButtonGroup;
class CtrlButtonStyle;
class CtrlLabelStyle;
class CtrlPanel;
class CtrlPanelStyle;
class CtrlScrollView;
class CtrlScrollViewStyle;
}

class MIDIOptionsWindow : public VCtrl::VWindow, public VCtrl::VWindowDelegate, public VCtrl::ICtrlListener
{
    V_DECLARE_CLASS(MIDIOptionsWindow)
public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 500;
    // Rows of the device lists.
    static constexpr int kRowHeight = 30;
    static constexpr int kDeviceButtonWidth = 190;

    // Builds the window hidden, its lists filled from the delegate.
    explicit MIDIOptionsWindow(IMIDIOptionsDelegate* delegate);
    ~MIDIOptionsWindow() override;
    // Only the constructor builds one: it needs its delegate.
    static MIDIOptionsWindow* New() { return nullptr; }

    bool WindowClosed(VCtrl::VWindow* window) override;
    void ControlEvent(VCtrl::CtrlEvent* event) override;
    bool CreateControls() override;

    void UpdateAll();
    void UpdateSyncStatus();
    void UpdateInputDevices();
    void UpdateOutputDevices();

    // What tests look at.
    VCtrl::CtrlPanel* InputListPanel() const { return m_inputListPanel; }
    VCtrl::CtrlPanel* OutputListPanel() const { return m_outputListPanel; }
    VCtrl::CtrlButtonGroup* OutputGroup() const { return m_outputGroup; }
    VCtrl::CtrlButton* CloseButton() const { return m_closeButton; }
    CheckBoxButton* SyncBox() const { return m_syncBox; }
    VApplication::VFont* WindowFont() const { return m_windowFont; }

private:
    void SetupAndCreateStyles();
    void SetupAndCreateAllControls();
    // A panel of the list's width and rows, back at the top of its view.
    void HideOverPluginWindow();
    void SizeListPanel(VCtrl::CtrlScrollView* view, VCtrl::CtrlPanel* panel, int rows);
    // The line an empty list shows in place of its devices.
    void ExplainEmptyList(VCtrl::CtrlPanel* panel, int rows);

    IMIDIOptionsDelegate* m_delegate;
    VApplication::VFont* m_windowFont = nullptr;
    VCtrl::CtrlLabelStyle* m_titleLabelStyle = nullptr;
    VCtrl::CtrlLabelStyle* m_rowLabelStyle = nullptr;
    VCtrl::CtrlLabelStyle* m_emptyListLabelStyle = nullptr;
    VCtrl::CtrlButtonStyle* m_closeButtonStyle = nullptr;
    VCtrl::CtrlButtonStyle* m_syncBoxStyle = nullptr;
    VCtrl::CtrlButtonStyle* m_deviceButtonStyle = nullptr;
    VCtrl::CtrlPanelStyle* m_mainPanelStyle = nullptr;
    VCtrl::CtrlPanelStyle* m_innerPanelStyle = nullptr;
    VCtrl::CtrlScrollViewStyle* m_scrollViewStyle = nullptr;
    VCtrl::CtrlPanel* m_inputPanel = nullptr;
    VCtrl::CtrlPanel* m_outputPanel = nullptr;
    VCtrl::CtrlScrollView* m_inputScrollView = nullptr;
    VCtrl::CtrlPanel* m_inputListPanel = nullptr;
    VCtrl::CtrlScrollView* m_outputScrollView = nullptr;
    VCtrl::CtrlPanel* m_outputListPanel = nullptr;
    VCtrl::CtrlButtonGroup* m_outputGroup = nullptr;
    VCtrl::CtrlButton* m_closeButton = nullptr;
    CheckBoxButton* m_syncBox = nullptr;
};
