/*
 * Renders one client's block: the stream buffer is cleared, filled by ProcessBuffer, then passed
 * through the processors in list order, swapping with the work buffer after each. The result
 * therefore ends in m_pStreamBuffer, which the manager mixes. Connecting goes through the default
 * manager, which installs the buffer and itself here.
 */
#include "VAudio/VStreamClient.h"

#include "VStreamBufferOps.h"

#include "VFoundation/VLog.h"

#include <utility>

namespace VAudio {

V_DEFINE_CLASS(VStreamClient, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VStreamClient)

VStreamClient::VStreamClient(VClass* pClass)
    : VObject(pClass != nullptr ? pClass : TheClass()), m_pProcessors(VObjectArray::NewObjectArray())
{
}

VStreamClient::~VStreamClient()
{
    SetStreamBuffer(nullptr);
    m_pProcessors->Release();
}

void VStreamClient::SetStreamBuffer(VAudioBuffer* buffer)
{
    // Retained before the old one is released, so setting the same buffer again cannot free it.
    if (buffer != nullptr)
        buffer->Retain();
    if (m_pStreamBuffer != nullptr)
        m_pStreamBuffer->Release();
    if (m_pWorkBuffer != nullptr)
        m_pWorkBuffer->Release();
    m_pStreamBuffer = buffer;
    m_pWorkBuffer = buffer != nullptr ? static_cast<VAudioBuffer*>(buffer->Copy()) : nullptr;
}

void VStreamClient::SetStreamManager(VStreamManager* manager)
{
    if (m_bConnected.load()) {
        VLog::Trace("VStreamClient::SetStreamManager - ERR: Can't set manager whilst active!");
        return;
    }
    m_manager.Exchange(manager);
}

bool VStreamClient::Connect()
{
    const bool connected = VStreamManager::DefaultManager()->AddClient(this);
    m_bConnected.store(connected);
    return connected;
}

bool VStreamClient::Disconnect()
{
    // Cleared before RemoveClient, which returns without unlisting the client if it finds the flag
    // still set.
    m_bConnected.store(false);
    VObjectRef<VStreamManager> manager(std::move(m_manager));
    if (manager.Get() == nullptr)
        return false;
    manager->RemoveClient(this);
    return true;
}

void VStreamClient::ProcessBuffer(double) {}

int VStreamClient::DoNextBuffer(double streamTime)
{
    if (m_pStreamBuffer != nullptr)
        ClearStreamSamples(*m_pStreamBuffer);
    ProcessBuffer(streamTime);
    const int count = m_pProcessors->Count();
    if (m_pWorkBuffer == nullptr)
        return count;
    for (int i = 0; i < count; ++i) {
        // After a swap this holds the previous processor's input, which must not leak into the
        // next output.
        ClearStreamSamples(*m_pWorkBuffer);
        IAudioProcessor* processor = dynamic_cast<IAudioProcessor*>(m_pProcessors->ObjectAtIndex(i));
        // Skipping leaves the buffers unswapped, so the signal passes on unchanged.
        if (processor == nullptr) {
            VLog::Trace("VStreamClient::DoNextBuffer - Audio processor %i is NULL?", i);
            continue;
        }
        processor->Process(*m_pStreamBuffer, *m_pWorkBuffer);
        std::swap(m_pStreamBuffer, m_pWorkBuffer);
    }
    return count;
}

} // namespace VAudio
