/*
 * Moves a step pattern with a message: the base class's own carried objects and reset are always
 * handled along with the pattern.
 */
#include "effects/PatternAllocationMessage.h"

V_DEFINE_CLASS(PatternAllocationMessage, Message)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(PatternAllocationMessage)

PatternAllocationMessage::PatternAllocationMessage(VClass* pClass)
    : Message(pClass != nullptr ? pClass : TheClass())
{
}

PatternAllocationMessage::~PatternAllocationMessage() {}

void PatternAllocationMessage::Initialize()
{
    Message::Initialize();
    m_bKeepSteps = true;
    // Reset as well, so that a reused message does not address a graph engine through a leftover
    // flag.
    m_bGraphEngine = false;
}

bool PatternAllocationMessage::CarriesObjects() const
{
    return m_pattern.Get() != nullptr || Message::CarriesObjects();
}

void PatternAllocationMessage::ReleaseCarriedObjects()
{
    m_pattern.Exchange(nullptr);
    Message::ReleaseCarriedObjects();
}
