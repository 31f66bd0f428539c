// The audio options window's devices where any device may be chosen for
// input and for output, and the block sizes the window offers.

#include "Standalone/AudioOptionsWindow.h"

#include "Standalone/PAStandalone.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlComboBox.h"

#include <cstdlib>
#include <iterator>

using namespace VCtrl;

void AudioOptionsWindow::SetupAndCreateDeviceControls()
{
    m_inputDeviceBox = NewSettingsRow(70, "Input device");
    m_outputDeviceBox = NewSettingsRow(100, "Output device");
}

void AudioOptionsWindow::UpdateBlocksizeComboBox()
{
    if (m_blockSizeBox != nullptr)
        FillNumberBox(m_blockSizeBox,
                      std::vector<int>(std::begin(CPAStandalone::ms_tryBlockSizes),
                                       std::end(CPAStandalone::ms_tryBlockSizes)),
                      m_delegate->GetBlockSize());
}

void AudioOptionsWindow::UpdateDeviceControls()
{
    UpdateInputDeviceComboBox();
    UpdateOutputDeviceComboBox();
    m_inputDeviceBox->SetEnabled(m_delegate->GetNumberOfInputs() > 0);
    // Without an input device the Inputs list has nothing to show either.
    if (!m_inputDeviceBox->IsEnabled() || m_delegate->GetInputDevices().empty()) {
        m_inputsButton->SetEnabled(false);
        m_directionGroup->SetValue(1);
    }
}

bool AudioOptionsWindow::IsDeviceBox(Ctrl* source) const
{
    return source == m_inputDeviceBox || source == m_outputDeviceBox;
}

bool AudioOptionsWindow::PlatformControlEvent(Ctrl*)
{
    return false;
}

void AudioOptionsWindow::SendAudioSettings()
{
    // Texts that are not numbers go as 0: the host refuses what it cannot use.
    IAudioOptionsDelegate::AudioOptions options;
    options.sampleRate = static_cast<unsigned int>(std::atoi(m_sampleRateBox->GetText().Buffer()));
    options.blockSize = static_cast<unsigned int>(std::atoi(m_blockSizeBox->GetText().Buffer()));
    options.inputDeviceName = m_inputDeviceBox->GetText().Buffer();
    options.outputDeviceName = m_outputDeviceBox->GetText().Buffer();
    m_delegate->UpdateAudioSettings(options);
}

void AudioOptionsWindow::WindowOpened(VWindow*) {}

void AudioOptionsWindow::SetBufferSizeNotification(bool) {}

void AudioOptionsWindow::StartPlatformParts() {}

void AudioOptionsWindow::StopPlatformParts() {}
