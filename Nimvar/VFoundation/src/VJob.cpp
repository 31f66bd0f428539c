/*
 * Keeps the state a job server needs for one piece of work: a description object the job holds a
 * reference to, a delegate it only borrows, a priority, and the queued and running flags.
 * StartedJob raises the running flag before the work, and FinishedJob clears both flags after it.
 */
#include "VFoundation/VJob.h"

#include "VFoundation/VString.h"

V_DEFINE_CLASS(VJob, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VJob)

V_DEFINE_CLASS(VJobPoolTicket, VJob)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VJobPoolTicket)

VJob::VJob(VObject* description, IVJobDelegate* delegate, VClass* pClass)
    : VObject(pClass != nullptr ? pClass : TheClass()), m_pDelegate(delegate), m_pDescription(description)
{
    if (m_pDescription != nullptr)
        m_pDescription->Retain();
}

VJob::~VJob()
{
    if (m_pDescription != nullptr)
        m_pDescription->Release();
    m_pDescription = nullptr;
    m_pDelegate = nullptr;
}

void VJob::StartedJob()
{
    m_bRunning.store(true);
}

void VJob::FinishedJob()
{
    m_bRunning.store(false);
    m_bQueued.store(false);
}

VObject* VJob::GetDescriptionObject() const
{
    return m_pDescription;
}

void VJob::Init(VObject* description, IVJobDelegate* delegate, int priority)
{
    m_bRunning.store(false);
    m_bQueued.store(false);
    SetDescription(description);
    m_pDelegate = delegate;
    m_liPriority = priority;
}

void VJob::SetDescription(VObject* description)
{
    if (description == m_pDescription)
        return;
    // The new object is retained before the old one is released, because that release could
    // otherwise destroy the new one if the old object was its last holder.
    if (description != nullptr)
        description->Retain();
    VObject* previous = m_pDescription;
    m_pDescription = description;
    if (previous != nullptr)
        previous->Release();
}

void VJob::SetDelegate(IVJobDelegate* delegate)
{
    m_pDelegate = delegate;
}

void VJob::GetDescription(VString& out) const
{
    out = "A Job";
}
