/*
 * Lets callers post connect, disconnect and message commands that are carried out later in one
 * delivery pass. A fixed set of command records circulates between a free ring and a pending ring:
 * a post takes a free record, fills it and queues it, and the pass serves it, clears it and hands
 * it back. A job on a one-thread server runs the passes at an interval, unless the owner calls
 * SendDelayedCommands itself. The centre and its job hold each other, so a started centre must be
 * stopped with StopCenter before it can be destroyed.
 */
#include "VFoundation/VMessageCenter.h"

#include "VFoundation/VFpuMode.h"
#include "VFoundation/VThread.h"

#include <algorithm>
#include <cstdio>

namespace VFoundation {

V_DEFINE_CLASS(VCommandDelayer, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VCommandDelayer)

V_DEFINE_CLASS(VCommandTuple, VObject)

V_DEFINE_CLASS(VMessageCenter, VCommandDelayer)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VMessageCenter)

VObjectRef<VGarbageCan> VCommandTuple::ms_garbageCan;

// ---- VCommandDelayer

VCommandDelayer::VCommandDelayer(VClass* pClass)
    : VObject(pClass != nullptr ? pClass : TheClass()), m_serviceWatch(false), m_clock(true)
{
}

VCommandDelayer::~VCommandDelayer() = default;

// The base delayer has no queue: it notes the time and reports zero commands served.
int VCommandDelayer::SendDelayedCommands()
{
    NoteDeliveryTime();
    return 0;
}

// ---- VCommandTuple

void VCommandTuple::InitializeClass() {}

void VCommandTuple::UninitializeClass()
{
    ms_garbageCan.Exchange(nullptr);
}

void VCommandTuple::SetGarbageCan(VGarbageCan* can)
{
    ms_garbageCan.Exchange(can);
}

VGarbageCan* VCommandTuple::GetGarbageCan()
{
    return ms_garbageCan.Get();
}

VCommandTuple::VCommandTuple() : VObject(TheClass()) {}

VCommandTuple::~VCommandTuple() = default;

// Clearing first sends the messengers of an earlier command through the garbage can; the exchanges
// alone would skip it.
void VCommandTuple::Store(int kind, VMessenger* sender, int outlet, VMessageCenter* center, VMessenger* receiver,
                          int inlet)
{
    ClearAndRelease();
    m_liKind = kind;
    m_sender.Exchange(sender);
    m_liOutlet = outlet;
    m_center.Exchange(center);
    m_receiver.Exchange(receiver);
    m_liInlet = inlet;
}

void VCommandTuple::SetAndRetainConnect(VMessenger* sender, int outlet, VMessageCenter* center,
                                        VMessenger* receiver, int inlet)
{
    Store(eConnect, sender, outlet, center, receiver, inlet);
}

void VCommandTuple::SetAndRetainDisconnect(VMessenger* sender, int outlet, VMessageCenter* center,
                                           VMessenger* receiver, int inlet)
{
    Store(eDisconnect, sender, outlet, center, receiver, inlet);
}

// The message is copied because the caller may change its own right after posting, as
// VConnectionTuple::MessageSend does when it restores the identifier. Sender, outlet and inlet
// keep their cleared values of null, -1 and -1. A null message leaves the record with identifier
// -1 and two unknown values.
void VCommandTuple::SetAndRetainMessage(VMessenger* receiver, const VMessage* message)
{
    ClearAndRelease();
    m_liKind = eMessage;
    m_receiver.Exchange(receiver);
    if (message != nullptr)
        m_message = *message;
}

void VCommandTuple::ClearAndRelease()
{
    VGarbageCan* can = ms_garbageCan.Get();
    if (can != nullptr) {
        // A messenger this command holds the last reference to is destroyed
        // later by the can's owner, not on the serving thread.
        VGarbageCan::Context context(can);
        // A count of 1 means that this record is the last holder, so the can must receive the
        // messenger before the exchanges below drop it.
        if (m_sender.Get() != nullptr && m_sender->RetainCount() == 1)
            can->AddGarbageToCan(m_sender.Get());
        if (m_receiver.Get() != nullptr && m_receiver->RetainCount() == 1)
            can->AddGarbageToCan(m_receiver.Get());
        m_sender.Exchange(nullptr);
        m_receiver.Exchange(nullptr);
    } else {
        m_sender.Exchange(nullptr);
        m_receiver.Exchange(nullptr);
    }
    m_center.Exchange(nullptr);
    m_liOutlet = -1;
    m_liInlet = -1;
    m_liKind = eNone;
    m_message.Clear();
}

// ---- VMessageCenter

VMessageCenter::VMessageCenter(int capacity, VClass* pClass)
    : VCommandDelayer(pClass != nullptr ? pClass : TheClass()),
      m_liCapacity(std::max(capacity, 0)),
      m_pendingCommands(static_cast<unsigned>(m_liCapacity)),
      m_freeCommands(static_cast<unsigned>(m_liCapacity))
{
    // Every record is made now: posting and serving only move them between
    // the two rings.
    for (int i = 0; i < m_liCapacity; ++i) {
        // The ring keeps a reference of its own, so releasing the local one leaves the ring as
        // sole owner. A negative capacity was raised to zero, in which case no record is made and
        // every post fails.
        VCommandTuple* record = new VCommandTuple();
        m_freeCommands.Push(record);
        record->Release();
    }
}

VMessageCenter::~VMessageCenter()
{
    StopCenter();
    m_job.Exchange(nullptr);
    m_server.Exchange(nullptr);
}

void VMessageCenter::Retain() const
{
    VObject::Retain();
}

void VMessageCenter::Release() const
{
    VObject::Release();
}

// Takes a free record, lets the functor fill it and queues it. An empty free ring is what limits
// the backlog: with a capacity of 2, a third post before any pass returns false. Pop leaves this
// method with a reference, which the final Release gives up once a ring holds the record again.
template <class Fill>
bool VMessageCenter::Post(Fill fill)
{
    VCommandTuple* record = nullptr;
    if (!m_freeCommands.Pop(&record))
        return false;
    fill(record);
    const bool queued = m_pendingCommands.Push(record);
    if (queued) {
        // Every post asks for another delivery pass; cleared after the push,
        // so the pass that sees the flag clear also sees this command.
        SetDelivered(false);
    } else {
        // A record that could not be queued lets go of its messengers and returns to the free
        // ring, so a failed post does not shrink the capacity.
        record->ClearAndRelease();
        m_freeCommands.Push(record);
    }
    record->Release();
    return queued;
}

// True means that the message was queued, not that the receiver has handled it.
bool VMessageCenter::MessageDelay(VMessenger* receiver, VMessage* message)
{
    return Post([&](VCommandTuple* record) { record->SetAndRetainMessage(receiver, message); });
}

bool VMessageCenter::ConnectDelayed(VMessenger* sender, int outlet, VMessageCenter* center, VMessenger* receiver,
                                    int inlet)
{
    return Post(
        [&](VCommandTuple* record) { record->SetAndRetainConnect(sender, outlet, center, receiver, inlet); });
}

bool VMessageCenter::DisconnectDelayed(VMessenger* sender, int outlet, VMessageCenter* center,
                                       VMessenger* receiver, int inlet)
{
    return Post(
        [&](VCommandTuple* record) { record->SetAndRetainDisconnect(sender, outlet, center, receiver, inlet); });
}

namespace {

bool InRange(const VMessenger* sender, int outlet, const VMessenger* receiver, int inlet)
{
    if (sender == nullptr || receiver == nullptr || outlet < 0 || inlet < 0)
        return false;
    // Indexes start at zero: a sender with 2 sendable messages accepts outlets 0 and 1.
    return outlet < sender->GetSendableMessageCount() && inlet < receiver->GetReceivableMessageCount();
}

} // namespace

// The centre becomes the connection's delayer: with one, later messages are queued there, and with
// null they go straight to the receiver. Existing connections are not checked, so connecting the
// same pair twice makes two records.
bool VMessageCenter::ConnectImmediate(VMessenger* sender, int outlet, VMessageCenter* center, VMessenger* receiver,
                                      int inlet)
{
    if (!InRange(sender, outlet, receiver, inlet))
        return false;
    return sender->AddConnection(outlet, receiver, inlet, center).Get() != nullptr;
}

bool VMessageCenter::DisconnectImmediate(VMessenger* sender, int outlet, VMessageCenter* center,
                                         VMessenger* receiver, int inlet)
{
    if (!InRange(sender, outlet, receiver, inlet))
        return false;
    // No table, or an empty one, matches nothing.
    return sender->RemoveConnection(outlet, receiver, inlet, center).Get() != nullptr;
}

bool VMessageCenter::ReconnectImmediate(VMessenger* sender, int outlet, VMessageCenter* center,
                                        VMessenger* receiver, int inlet)
{
    // The result is ignored because having nothing to remove is fine. Removing one match before
    // adding one keeps repeated calls from piling up duplicates.
    DisconnectImmediate(sender, outlet, center, receiver, inlet);
    return ConnectImmediate(sender, outlet, center, receiver, inlet);
}

int VMessageCenter::SendDelayedCommands()
{
    NoteDeliveryTime();
    // Set before the ring is read, for callers that arrive without the job's TestAndSetDelivered.
    // A later post clears it again.
    SetDelivered(true);
    if (m_pendingCommands.UsedCount() == 0)
        return 0;

    int served = 0;
    VCommandTuple* command = nullptr;
    // Runs until the ring is empty, so a command that a receiver posts while being served can go
    // out in this same pass.
    while (m_pendingCommands.Pop(&command)) {
        m_serviceWatch.StartTimer();
        const char* label = "Undefined";
        switch (command->GetKind()) {
        case VCommandTuple::eConnect:
            label = "Connect";
            if (command->GetSender() != nullptr && command->GetReceiver() != nullptr)
                ConnectImmediate(command->GetSender(), command->GetOutlet(), command->GetMessageCenter(),
                                 command->GetReceiver(), command->GetInlet());
            break;
        case VCommandTuple::eDisconnect:
            label = "Disconnect";
            if (command->GetSender() != nullptr && command->GetReceiver() != nullptr)
                DisconnectImmediate(command->GetSender(), command->GetOutlet(), command->GetMessageCenter(),
                                    command->GetReceiver(), command->GetInlet());
            break;
        case VCommandTuple::eMessage:
            label = "Message";
            if (command->GetReceiver() != nullptr)
                command->GetReceiver()->MessageReceive(&command->GetMessage());
            break;
        default:
            break;
        }

        const double seconds = m_serviceWatch.GetElapsedTime();
        if (seconds > 0.0001) {
            std::fprintf(stderr, "[%s] int32 MESSAGE SERVICE TIME DETECTED! %.6lf\n", label, seconds);
            // Message commands store no sender, outlet or inlet, so their line shows NULL and -1
            // there; the receiver's name is the useful part.
            if (command->GetKind() == VCommandTuple::eMessage) {
                const VMessenger* sender = command->GetSender();
                const VMessenger* receiver = command->GetReceiver();
                std::fprintf(stderr, "%s: %s [msg:%i] -> %s [msg:%i]\n", label,
                             sender != nullptr ? sender->GetMessengerName() : "NULL", command->GetOutlet(),
                             receiver != nullptr ? receiver->GetMessengerName() : "NULL", command->GetInlet());
            }
        }

        // Cleared after the log has read the names and before the record is offered for reuse, so
        // an idle record keeps no messenger alive.
        command->ClearAndRelease();
        m_freeCommands.Push(command);
        command->Release();
        ++served;
    }
    return served;
}

VCriticalSection* VMessageCenter::GetCriticalSection()
{
    return m_pCriticalSection.load();
}

// The job reads this pointer once, before its loop, so it has to be set before StartCenter to take
// effect there.
void VMessageCenter::SetCriticalSection(VCriticalSection* section)
{
    m_pCriticalSection.store(section);
}

bool VMessageCenter::StartCenter(const char* name, int sleepMs)
{
    // The name and the sleep time count only when the server and the job are created. Passing true
    // hands the new object's own reference to the holder, so no Release follows.
    if (m_server.Get() == nullptr)
        m_server = VObjectRef<VJobServer>(new VJobServer(name, 1), true);
    if (m_job.Get() == nullptr)
        m_job = VObjectRef<VMessageCenterJob>(new VMessageCenterJob(this, sleepMs), true);
    m_server->StartServer();
    return m_server->AddJob(m_job.Get());
}

void VMessageCenter::StopCenter()
{
    if (m_server.Get() != nullptr) {
        m_server->KillAllJobs();
        m_server->EndServer(true);
        m_server.Exchange(nullptr);
    }
    // A job that never ran still holds the centre; let go of it, or the
    // centre would keep itself alive.
    if (m_job.Get() != nullptr && !m_job->IsRunning())
        m_job->DropDelayer();
    // The rings are emptied last, since a running pass moves records between them. With no free
    // record left, later posts return false.
    m_freeCommands.RemoveAllObjects();
    m_pendingCommands.RemoveAllObjects();
}

int VMessageCenter::CommandCountMin()
{
    return m_pendingCommands.UsedCount();
}

// ---- VMessageCenterJob

VMessageCenterJob::VMessageCenterJob(VCommandDelayer* delayer, int sleepMs)
    : VJob(nullptr, nullptr, VJob::TheClass()), m_delayer(delayer), m_liSleepTime(sleepMs)
{
}

VMessageCenterJob::~VMessageCenterJob() = default;

bool VMessageCenterJob::DoJob()
{
    VFpuMode rounding(VFpuMode::eRoundDown);
    VCommandDelayer* delayer = m_delayer.Get();
    if (delayer != nullptr) {
        VCriticalSection* section = delayer->GetCriticalSection();
        while (!m_bAbort.load()) {
            // With a last delivery at 2.0 and an interval of 0.5, passes are considered once the
            // clock is beyond 2.5. A round that serves nothing notes no new time, so the next
            // round tests again.
            if (delayer->GetElapsedTime() > delayer->GetLastDeliveryTime() + delayer->GetDeliveryInterval()) {
                VCriticalSectionScope scope;
                // The try does not wait: if the section is busy, the round is skipped and tried
                // again after the sleep. The scope ends before the sleep, so the section is not
                // held while idle.
                if (scope.SetAndTryToEnter(section, 0)) {
                    // Set before the pass: a command posted during it clears
                    // the flag again and so gets a pass of its own.
                    if (!delayer->TestAndSetDelivered())
                        delayer->SendDelayedCommands();
                }
            }
            VThread::Sleep(m_liSleepTime);
        }
    }
    // The reference goes before the finished flag is set, so when AbortJob returns the job no
    // longer holds the centre.
    m_delayer.Exchange(nullptr);
    m_bFinished.store(true);
    return true;
}

float VMessageCenterJob::JobProgress()
{
    return 0.5f;
}

// Blocks until DoJob has left its loop, checking every 100 ms. It must be called from another
// thread, since a receiver calling it during a pass would wait for itself.
bool VMessageCenterJob::AbortJob()
{
    m_bAbort.store(true);
    while (!m_bFinished.load())
        VThread::Sleep(100);
    return true;
}

void VMessageCenterJob::DropDelayer()
{
    m_delayer.Exchange(nullptr);
}

} // namespace VFoundation
