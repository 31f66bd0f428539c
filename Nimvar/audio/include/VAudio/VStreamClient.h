#pragma once
// A source of sound for the stream manager: each block it renders into its
// stream buffer, which then passes through its chain of processors.

#include "VAudio/VAudioBuffer.h"
#include "VAudio/VStreamManager.h"

#include "VFoundation/VObject.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VObjectRef.h"

#include <atomic>

namespace VAudio {

// One step of a client's processing chain.
class IAudioProcessor : public VObject
{
public:
    explicit IAudioProcessor(VClass* pClass) : VObject(pClass) {}

    // Reads the input and writes into the output, which arrives cleared.
    virtual void Process(VAudioBuffer& input, VAudioBuffer& output) = 0;
};

class VStreamClient : public VObject
{
    V_DECLARE_CLASS(VStreamClient)
public:
    explicit VStreamClient(VClass* pClass = nullptr);
    ~VStreamClient() override;
    static VStreamClient* New() { return new VStreamClient(); }

    // Holds the buffer (retained) and a work buffer of the same form.
    void SetStreamBuffer(VAudioBuffer* buffer);
    // Refused while connected.
    void SetStreamManager(VStreamManager* manager);
    // Joins the process-wide manager.
    bool Connect();
    // Leaves the manager; false when there is none.
    bool Disconnect();
    // Renders this block into the stream buffer.
    virtual void ProcessBuffer(double streamTime);
    // Clears the stream buffer, renders, then runs the processors; answers
    // the processor count.
    int DoNextBuffer(double streamTime);
    // The processors (IAudioProcessor), run in order.
    VObjectArray* GetProcessors() const { return m_pProcessors; }
    bool IsConnected() const { return m_bConnected.load(); }

protected:
    VAudioBuffer* GetStreamBuffer() const { return m_pStreamBuffer; }

private:
    VStreamClient(const VStreamClient&) = delete;
    VStreamClient& operator=(const VStreamClient&) = delete;

    friend class VStreamManager;

    VObjectRef<VStreamManager> m_manager;
    VAudioBuffer* m_pStreamBuffer = nullptr;
    VAudioBuffer* m_pWorkBuffer = nullptr;
    std::atomic<bool> m_bConnected{false};
    VObjectArray* m_pProcessors;
};

} // namespace VAudio
