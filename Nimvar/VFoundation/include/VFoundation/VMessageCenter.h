#pragma once
// Delayed delivery: a command delayer queues connects, disconnects and
// messages for another thread, and the message centre is the delayer whose
// job thread serves that queue at a fixed pace.

#include "VFoundation/TRingBuffer.h"
#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VGarbageCan.h"
#include "VFoundation/VJob.h"
#include "VFoundation/VJobServer.h"
#include "VFoundation/VMessage.h"
#include "VFoundation/VMessenger.h"
#include "VFoundation/VObject.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VStopWatch.h"

#include <atomic>
#include <cstdint>

namespace VFoundation {

class VMessageCenter;
class VMessageCenterJob;

class VCommandDelayer : public VObject
{
    V_DECLARE_CLASS(VCommandDelayer)
public:
    // pClass null means "VCommandDelayer".
    explicit VCommandDelayer(VClass* pClass = nullptr);
    ~VCommandDelayer() override;
    // Abstract.
    static VCommandDelayer* New() { return nullptr; }

    VCommandDelayer(const VCommandDelayer&) = delete;
    VCommandDelayer& operator=(const VCommandDelayer&) = delete;

    // Queues the message (copied) for the receiver; true when queued.
    virtual bool MessageDelay(VMessenger* receiver, VMessage* message) = 0;
    // Serves what is queued; answers the number of commands served. The
    // base only notes the time of the pass and serves nothing.
    virtual int SendDelayedCommands();
    virtual VCriticalSection* GetCriticalSection() = 0;

    // The delayer's time base: seconds since it was made.
    double GetElapsedTime() const { return m_clock.GetElapsedTime(); }
    double GetLastDeliveryTime() const { return m_dLastDeliveryTime.load(); }
    double GetDeliveryInterval() const { return m_dDeliveryInterval; }

    // Set by every delivery pass; cleared by every command queued, so that a
    // pass follows each post.
    bool IsDelivered() const { return m_bDelivered.load(); }
    void SetDelivered(bool delivered) { m_bDelivered.store(delivered); }
    // Sets the flag and answers its previous state.
    bool TestAndSetDelivered() { return m_bDelivered.exchange(true); }

protected:
    void NoteDeliveryTime() { m_dLastDeliveryTime.store(m_clock.GetElapsedTime()); }

    VStopWatch m_serviceWatch;
    std::atomic<bool> m_bDelivered{false};
    VStopWatch m_clock;
    std::atomic<double> m_dLastDeliveryTime{0.0};
    double m_dDeliveryInterval = 0.1;
};

// One delayed command.
class VCommandTuple : public VObject
{
    V_DECLARE_CLASS(VCommandTuple)
public:
    enum EKind { eNone = 0, eMessage = 1, eConnect = 2, eDisconnect = 3 };

    VCommandTuple();
    ~VCommandTuple() override;
    static VCommandTuple* New() { return new VCommandTuple(); }

    VCommandTuple(const VCommandTuple&) = delete;
    VCommandTuple& operator=(const VCommandTuple&) = delete;

    void SetAndRetainConnect(VMessenger* sender, int outlet, VMessageCenter* center, VMessenger* receiver,
                             int inlet);
    void SetAndRetainDisconnect(VMessenger* sender, int outlet, VMessageCenter* center, VMessenger* receiver,
                                int inlet);
    // The message's identifier and values are copied, never its name.
    void SetAndRetainMessage(VMessenger* receiver, const VMessage* message);
    // Back to blank: references dropped (the last reference to a messenger
    // goes to the garbage can when one is set), indexes -1, kind none.
    void ClearAndRelease();

    int GetKind() const { return m_liKind; }
    VMessenger* GetSender() const { return m_sender.Get(); }
    int GetOutlet() const { return m_liOutlet; }
    VMessageCenter* GetMessageCenter() const { return m_center.Get(); }
    VMessenger* GetReceiver() const { return m_receiver.Get(); }
    int GetInlet() const { return m_liInlet; }
    VMessage& GetMessage() { return m_message; }
    const VMessage& GetMessage() const { return m_message; }

    // Where the last references to messengers go; empty unless an owner sets it.
    static void SetGarbageCan(VGarbageCan* can);
    static VGarbageCan* GetGarbageCan();

private:
    void Store(int kind, VMessenger* sender, int outlet, VMessageCenter* center, VMessenger* receiver, int inlet);

    int32_t m_liKind = eNone;
    VObjectRef<VMessenger> m_sender;
    int32_t m_liOutlet = -1;
    VObjectRef<VMessageCenter> m_center;
    VObjectRef<VMessenger> m_receiver;
    int32_t m_liInlet = -1;
    VMessage m_message;

    static VObjectRef<VGarbageCan> ms_garbageCan;
};

class VMessageCenter : public VCommandDelayer
{
    V_DECLARE_CLASS(VMessageCenter)
public:
    // Room for capacity pending commands; as many blank records are made now.
    explicit VMessageCenter(int capacity, VClass* pClass = nullptr);
    ~VMessageCenter() override;
    static VMessageCenter* New() { return new VMessageCenter(kDefaultCapacity); }
    static constexpr int kDefaultCapacity = 8192;

    void Retain() const override;
    void Release() const override;

    bool MessageDelay(VMessenger* receiver, VMessage* message) override;
    // Serves every pending command, those posted meanwhile included.
    int SendDelayedCommands() override;
    VCriticalSection* GetCriticalSection() override;

    // The section the serving job tries (without waiting) before each pass;
    // not owned.
    virtual void SetCriticalSection(VCriticalSection* section);
    // Starts a job server of that name whose job serves the queue, sleeping
    // sleepMs between its turns. A centre is started and stopped once.
    virtual bool StartCenter(const char* name, int sleepMs);
    // Stops the job and its thread, then drops every command record: later
    // posts answer false.
    virtual void StopCenter();
    // Pending commands at the moment of the call.
    virtual int CommandCountMin();
    virtual bool ConnectDelayed(VMessenger* sender, int outlet, VMessageCenter* center, VMessenger* receiver,
                                int inlet);
    virtual bool DisconnectDelayed(VMessenger* sender, int outlet, VMessageCenter* center, VMessenger* receiver,
                                   int inlet);
    virtual bool ConnectImmediate(VMessenger* sender, int outlet, VMessageCenter* center, VMessenger* receiver,
                                  int inlet);
    virtual bool DisconnectImmediate(VMessenger* sender, int outlet, VMessageCenter* center,
                                     VMessenger* receiver, int inlet);
    virtual bool ReconnectImmediate(VMessenger* sender, int outlet, VMessageCenter* center,
                                    VMessenger* receiver, int inlet);

    int Capacity() const { return m_liCapacity; }
    // Blank records left for posting.
    int FreeCommandCount() const { return m_freeCommands.UsedCount(); }

private:
    // Takes a blank record, lets fill() set it, queues it; false when none is
    // left or the queue refused it.
    template <class Fill>
    bool Post(Fill fill);

    int m_liCapacity;
    VObjectRingBufferTmpl<VCommandTuple> m_pendingCommands;
    VObjectRingBufferTmpl<VCommandTuple> m_freeCommands;
    VObjectRef<VJobServer> m_server;
    VObjectRef<VMessageCenterJob> m_job;
    std::atomic<VCriticalSection*> m_pCriticalSection{nullptr};
};

// The job that serves a delayer's queue on a job server's thread.
class VMessageCenterJob : public VJob
{
public:
    // Holds a reference to the delayer until the job ends.
    VMessageCenterJob(VCommandDelayer* delayer, int sleepMs);
    ~VMessageCenterJob() override;

    bool DoJob() override;
    // Always 0.5.
    float JobProgress() override;
    // Asks the job to stop and waits until it has.
    bool AbortJob() override;

    bool IsFinished() const { return m_bFinished.load(); }
    bool IsAborted() const { return m_bAbort.load(); }
    int GetSleepTime() const { return m_liSleepTime; }
    // Lets go of the delayer; for an owner whose job never ran (or has ended).
    void DropDelayer();

private:
    VObjectRef<VCommandDelayer> m_delayer;
    std::atomic<bool> m_bAbort{false};
    std::atomic<bool> m_bFinished{false};
    int32_t m_liSleepTime;
};

} // namespace VFoundation

using VFoundation::VCommandDelayer;
using VFoundation::VCommandTuple;
using VFoundation::VMessageCenter;
using VFoundation::VMessageCenterJob;
