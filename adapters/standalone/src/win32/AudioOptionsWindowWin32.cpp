// The audio options window on Windows: one ASIO driver for both sides, a
// button that opens its own panel, and the driver's block size shown as
// text, followed through the ASIO layer's buffer-size notification.

#include "Standalone/AudioOptionsWindow.h"

#include "Standalone/AsioExtensions.h"
#include "Standalone/PAStandalone.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlComboBox.h"
#include "application/CApplicationRunLoop.h"

#include <cstdlib>
#include <string>

using namespace VCtrl;

void AudioOptionsWindow::SetupAndCreateDeviceControls()
{
    m_asioDeviceBox = NewSettingsRow(70, "ASIO device");
    m_asioPanelButton = new CtrlButton(m_closeButtonStyle);
    m_asioPanelButton->Init(0, SRect(88, 100, 200, 20), m_leftPanel, this);
    m_asioPanelButton->SetText("Open ASIO panel");
}

void AudioOptionsWindow::UpdateBlocksizeComboBox()
{
    // The driver decides the size: the box only shows it.
    if (m_blockSizeBox == nullptr)
        return;
    m_blockSizeBox->RemoveAllItems();
    m_blockSizeBox->SetText(std::to_string(m_delegate->GetBlockSize()).c_str());
}

void AudioOptionsWindow::UpdateASIODeviceComboBox()
{
    if (m_asioDeviceBox == nullptr)
        return;
    std::vector<std::string> names = m_delegate->GetInputOutputDevices();
    if (names.empty())
        names.push_back("None");
    FillDeviceBox(m_asioDeviceBox, names, m_delegate->GetOutputDeviceName());
}

void AudioOptionsWindow::UpdateDeviceControls()
{
    UpdateASIODeviceComboBox();
}

bool AudioOptionsWindow::IsDeviceBox(Ctrl* source) const
{
    return source == m_asioDeviceBox;
}

bool AudioOptionsWindow::PlatformControlEvent(Ctrl* source)
{
    if (source != m_asioPanelButton)
        return false;
    m_delegate->ShowASIOControlPanel();
    UpdateAll();
    return true;
}

void AudioOptionsWindow::SendAudioSettings()
{
    // The driver decides the rest; a rate that is not a number goes as 0,
    // which the host refuses.
    IAudioOptionsDelegate::AudioOptions options;
    options.sampleRate = static_cast<unsigned int>(std::atoi(m_sampleRateBox->GetText().Buffer()));
    options.asioDeviceName = m_asioDeviceBox->GetText().Buffer();
    m_delegate->UpdateAudioSettings(options);
}

void AudioOptionsWindow::WindowOpened(VWindow*)
{
    SetBufferSizeNotification(true);
}

void AudioOptionsWindow::SetBufferSizeNotification(bool set)
{
    PaAsio_SetBufferSizeNotification(set ? &AudioOptionsWindow::ASIOBufferSizeNotification : nullptr);
}

void AudioOptionsWindow::ASIOBufferSizeNotification(long preferredSize)
{
    // The driver's thread: the host only stores the size.
    if (CPAStandalone* const host = CPAStandalone::ms_standalone)
        host->ASIOBufferSizeReported(static_cast<int>(preferredSize));
}

void AudioOptionsWindow::SetPendingASIOBufferSize(int32_t size)
{
    m_bPendingASIOBufferSize = true;
    m_pendingASIOBufferSize = size;
}

void AudioOptionsWindow::ATC_Tick()
{
    int size = 0;
    if (CPAStandalone::ms_standalone != nullptr && CPAStandalone::ms_standalone->TakeReportedASIOBufferSize(size))
        SetPendingASIOBufferSize(size);
    if (!m_bPendingASIOBufferSize || m_delegate == nullptr)
        return;
    m_bPendingASIOBufferSize = false;
    // The host may release the window while the loop below runs.
    VObjectRef<AudioOptionsWindow> keep(this);
    m_delegate->ASIOBufferSizeChanged(m_pendingASIOBufferSize);
    VApplication::CApplicationRunLoop::RunEventLoopForPeriod(0.25);
    UpdateAll();
}

void AudioOptionsWindow::StartPlatformParts()
{
    SetTickDivider(1);
    CStaticTimer::RegisterCallback(this);
    SetBufferSizeNotification(true);
}

void AudioOptionsWindow::StopPlatformParts()
{
    SetBufferSizeNotification(false);
    CStaticTimer::UnregisterCallback(this);
    if (m_asioDeviceBox != nullptr)
        m_asioDeviceBox->Release();
    if (m_asioPanelButton != nullptr)
        m_asioPanelButton->Release();
    m_asioDeviceBox = nullptr;
    m_asioPanelButton = nullptr;
}
