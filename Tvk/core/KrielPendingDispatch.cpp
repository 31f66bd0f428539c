// Until the synth-side dispatch lands: what the handlers call of it.

#include "core/Kriel.h"

void Kriel::PostPatternChangedMessage()
{
    if (m_bPatternChanged || m_pMessagePort == nullptr)
        return;
    m_bPatternChanged = true;
    m_pMessagePort->PostMessageToEditor(MessageType::e_updatePattern, m_liCurrentEngineIndex, 0, -1,
                                        GetCurrentPatternIndexOfCurrentEngine(), -1, -1);
}

void Kriel::HandleHostAutomationMessage(Message*) {}
