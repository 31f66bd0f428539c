#include "VFoundation/VGarbageCan.h"

#include "VFoundation/VAtomicOp.h"

V_DEFINE_CLASS(VGarbageCan, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VGarbageCan)

VGarbageCan::VGarbageCan(int capacity)
    : VObject(TheClass()), m_contents(capacity > 0 ? static_cast<unsigned>(capacity) : 0u)
{
}

// The ring's destructor releases everything still in the can.
VGarbageCan::~VGarbageCan() = default;

bool VGarbageCan::OpenGarbageCan()
{
    return VAtomicOp::AtomicIncrement32(&m_liOpenCount) > 0;
}

bool VGarbageCan::CloseGarbageCan()
{
    // Only an open can closes: the test and the decrement are one exchange, so
    // racing closes never take the count below 0.
    int seen = __atomic_load_n(&m_liOpenCount, __ATOMIC_SEQ_CST);
    for (;;) {
        if (seen <= 0)
            return false;
        if (__atomic_compare_exchange_n(&m_liOpenCount, &seen, seen - 1, false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST))
            return true;
    }
}

bool VGarbageCan::AddGarbageToCan(VObject* object)
{
    return m_contents.Push(object);
}

int VGarbageCan::OpenCount() const
{
    return __atomic_load_n(&m_liOpenCount, __ATOMIC_SEQ_CST);
}

VGarbageCan::Context::Context(VGarbageCan* can) : m_can(can, false)
{
    if (can != nullptr)
        can->OpenGarbageCan();
}

// Closes the can; the reference goes with the member.
VGarbageCan::Context::~Context()
{
    if (m_can.Get() != nullptr)
        m_can->CloseGarbageCan();
}
