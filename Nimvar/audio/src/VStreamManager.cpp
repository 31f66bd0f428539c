#include "VAudio/VStreamManager.h"

#include "VAudio/VStreamClient.h"
#include "VStreamBufferOps.h"

#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VObjectArray.h"

namespace VAudio {

V_DEFINE_CLASS(VStreamManager, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VStreamManager)

VStreamManager::VStreamManager(VClass* pClass)
    : VObject(pClass != nullptr ? pClass : TheClass()), m_pClients(VObjectArray::NewObjectArray()),
      m_pLock(VCriticalSection::New())
{
}

VStreamManager::~VStreamManager()
{
    m_pClients->Release();
    m_pLock->Release();
}

VStreamManager* VStreamManager::DefaultManager()
{
    static VStreamManager* const manager = New();
    return manager;
}

void VStreamManager::SetStreamDevice(IStreamDevice* device)
{
    m_device.Exchange(device);
}

bool VStreamManager::AddClient(VStreamClient* client)
{
    if (client == nullptr)
        return false;
    {
        // The callback renders every listed client under this lock, so a
        // client is never rendered before its buffer is in place.
        VCriticalSectionScope lock(m_pLock);
        if (m_pClients->ContainsObject(client))
            VLog::Trace("VStreamManager::AddClient - WARN: Client is already connected to manager!");
        else
            m_pClients->AddObject(client);
        if (m_device.Get() == nullptr)
            return false;
        VAudioBuffer* buffer = new VAudioBuffer(m_device->GetChannelCount(), m_device->GetBlockLength());
        client->SetStreamBuffer(buffer);
        buffer->Release();
        client->SetStreamManager(this);
    }
    if (m_bActive.load())
        return true;
    return StartStreaming();
}

bool VStreamManager::RemoveClient(VStreamClient* client)
{
    if (client == nullptr)
        return false;
    if (client->m_bConnected.exchange(false))
        return true;
    VCriticalSectionScope lock(m_pLock);
    m_pClients->RemoveObject(client);
    return true;
}

bool VStreamManager::StartStreaming()
{
    if (m_bActive.load()) {
        VLog::Trace("VStreamManager::StartStreaming - WARN: stream is already active!");
        return false;
    }
    if (m_device.Get() == nullptr) {
        VLog::Trace("VStreamManager::StartStreaming - ERR: No stream manager!");
        return false;
    }
    m_device->SetBlockCallback(&StreamCallback, this);
    m_streamTime.store(0.0);
    VLog::TraceDebug("Audio stream STARTED [%li x %li]", static_cast<long>(m_device->GetChannelCount()),
                     static_cast<long>(m_device->GetBlockLength()));
    // Active before the first block can come, which may find no client and
    // stop the stream again.
    m_bActive.store(true);
    const bool started = m_device->Start();
    if (!started)
        m_bActive.store(false);
    return started;
}

bool VStreamManager::StopStreaming()
{
    VLog::TraceDebug("Audio stream STOPPED");
    m_bActive.store(false);
    if (m_device.Get() != nullptr)
        m_device->Stop();
    return true;
}

void VStreamManager::StreamCallback(VAudioBuffer* deviceBuffer, void* context)
{
    VStreamManager* manager = static_cast<VStreamManager*>(context);
    if (manager == nullptr || deviceBuffer == nullptr)
        return;
    ClearStreamSamples(*deviceBuffer);
    int rendered = 0;
    {
        VCriticalSectionScope lock(manager->m_pLock);
        VObjectArray& clients = *manager->m_pClients;
        const double streamTime = manager->m_streamTime.load();
        for (int i = 0; i < clients.Count();) {
            VStreamClient* client = static_cast<VStreamClient*>(clients.ObjectAtIndex(i));
            // A client that disconnects while it renders leaves the list,
            // which may have held its last reference.
            client->Retain();
            client->DoNextBuffer(streamTime);
            if (client->m_pStreamBuffer != nullptr)
                AccumulateStreamSamples(*deviceBuffer, *client->m_pStreamBuffer);
            ++rendered;
            // The next client moved into this place when this one left.
            if (clients.ObjectAtIndex(i) == client)
                ++i;
            client->Release();
        }
        const float rate = deviceBuffer->GetSampleRate();
        if (rate > 0.0f)
            manager->m_streamTime.store(streamTime + static_cast<double>(deviceBuffer->GetFrames()) / rate);
        // Decided and done under the lock: a client added meanwhile either
        // was rendered here or finds the stream stopped and starts it again,
        // never listed on a stream that stops after it.
        if (rendered == 0)
            manager->StopStreaming();
    }
}

} // namespace VAudio
