#pragma once
// Runs an audio stream device and, for every block it asks for, sums the
// connected clients into the device's buffer.

#include "VAudio/VAudioBuffer.h"

#include "VFoundation/VObject.h"
#include "VFoundation/VObjectRef.h"

#include <atomic>
#include <cstdint>

class VCriticalSection;
class VObjectArray;

namespace VAudio {

class VStreamClient;

// The audio interface behind the stream: each block it calls the registered
// callback, on its own thread, with a buffer of its channel count and block
// length.
class IStreamDevice : public VObject
{
public:
    typedef void (*BlockCallback)(VAudioBuffer* deviceBuffer, void* context);

    IStreamDevice(VClass* pClass, uint32_t channels, uint32_t blockLength)
        : VObject(pClass), m_channels(channels), m_blockLength(blockLength)
    {
    }

    uint32_t GetChannelCount() const { return m_channels; }
    uint32_t GetBlockLength() const { return m_blockLength; }

    virtual void SetBlockCallback(BlockCallback callback, void* context) = 0;
    virtual bool Start() = 0;
    virtual void Stop() = 0;

protected:
    uint32_t m_channels;
    uint32_t m_blockLength;
};

class VStreamManager : public VObject
{
    V_DECLARE_CLASS(VStreamManager)
public:
    explicit VStreamManager(VClass* pClass = nullptr);
    ~VStreamManager() override;
    static VStreamManager* New() { return new VStreamManager(); }

    // The process-wide manager, made on first use and kept for the process.
    static VStreamManager* DefaultManager();

    void SetStreamDevice(IStreamDevice* device);
    // Lists the client, gives it a stream buffer of the device's form and
    // starts the stream when it is not running.
    bool AddClient(VStreamClient* client);
    bool RemoveClient(VStreamClient* client);
    bool StartStreaming();
    bool StopStreaming();

    // The device's block callback; the context is the manager.
    static void StreamCallback(VAudioBuffer* deviceBuffer, void* manager);

private:
    VStreamManager(const VStreamManager&) = delete;
    VStreamManager& operator=(const VStreamManager&) = delete;

    // The player changes its performances under this manager's lock.
    friend class VSoundPlayer;

    std::atomic<bool> m_bActive{false};
    VObjectArray* m_pClients;
    // Held by the callback while it renders the clients, and around every
    // change of the client list.
    VCriticalSection* m_pLock;
    std::atomic<double> m_streamTime{0.0};
    VObjectRef<IStreamDevice> m_device;
};

} // namespace VAudio
