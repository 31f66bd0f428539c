/*
 * Implements how the pooled messages hold and let go of the objects they carry between the
 * threads. Each class with references of its own answers CarriesObjects from them first and then
 * from Message, and ReleaseCarriedObjects empties those same references before it calls the base,
 * so the two must change together when a reference is added. The step message holds a plain value
 * and overrides neither.
 */
#include "core/HandOverMessages.h"

#include "effects/Effect.h"

V_DEFINE_CLASS(DeallocationMessage, Message)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(DeallocationMessage)
V_DEFINE_CLASS(TrackAllocationMessage, Message)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(TrackAllocationMessage)
V_DEFINE_CLASS(EffectAllocationMessage, Message)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(EffectAllocationMessage)
V_DEFINE_CLASS(EffectAllocationRequestMessage, EffectAllocationMessage)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(EffectAllocationRequestMessage)
V_DEFINE_CLASS(StepRecordMessage, Message)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(StepRecordMessage)

// ---- DeallocationMessage

DeallocationMessage::DeallocationMessage(VClass* pClass) : Message(pClass != nullptr ? pClass : TheClass()) {}

DeallocationMessage::~DeallocationMessage() = default;

void DeallocationMessage::AdoptObject(VObject* object)
{
    // Held without a further retain: the caller's reference moves in.
    VObjectRef<VObject> adopted(object, true);
    m_object = std::move(adopted);
}

bool DeallocationMessage::CarriesObjects() const
{
    return m_object.Get() != nullptr || Message::CarriesObjects();
}

void DeallocationMessage::ReleaseCarriedObjects()
{
    // Dropping the last reference destroys the object on the calling thread, so this belongs to
    // the editor thread.
    m_object.Exchange(nullptr);
    Message::ReleaseCarriedObjects();
}

// ---- TrackAllocationMessage

TrackAllocationMessage::TrackAllocationMessage(VClass* pClass) : Message(pClass != nullptr ? pClass : TheClass()) {}

TrackAllocationMessage::~TrackAllocationMessage() = default;

void TrackAllocationMessage::Uninitialize()
{
    // Only the step array goes: m_pattern stays, so CarriesObjects can still answer true after
    // this call, and ReleaseCarriedObjects is what empties the message.
    m_stepArray.Exchange(nullptr);
}

bool TrackAllocationMessage::CarriesObjects() const
{
    return m_pattern.Get() != nullptr || m_stepArray.Get() != nullptr || Message::CarriesObjects();
}

void TrackAllocationMessage::ReleaseCarriedObjects()
{
    m_pattern.Exchange(nullptr);
    m_stepArray.Exchange(nullptr);
    Message::ReleaseCarriedObjects();
}

// ---- EffectAllocationMessage

EffectAllocationMessage::EffectAllocationMessage(VClass* pClass) : Message(pClass != nullptr ? pClass : TheClass()) {}

EffectAllocationMessage::~EffectAllocationMessage() = default;

void EffectAllocationMessage::SetEffect(Effect* effect)
{
    m_effect.Exchange(effect);
}

void EffectAllocationMessage::Uninitialize()
{
    m_effect.Exchange(nullptr);
    // A flag left set would mark the next effect put into this message as a copy whose values are
    // to be pushed.
    m_bPush = false;
}

bool EffectAllocationMessage::CarriesObjects() const
{
    return m_effect.Get() != nullptr || Message::CarriesObjects();
}

void EffectAllocationMessage::ReleaseCarriedObjects()
{
    m_effect.Exchange(nullptr);
    Message::ReleaseCarriedObjects();
}

// ---- EffectAllocationRequestMessage

EffectAllocationRequestMessage::EffectAllocationRequestMessage(VClass* pClass)
    : EffectAllocationMessage(pClass != nullptr ? pClass : TheClass())
{
}

EffectAllocationRequestMessage::~EffectAllocationRequestMessage() = default;

// ---- StepRecordMessage

StepRecordMessage::StepRecordMessage(VClass* pClass) : Message(pClass != nullptr ? pClass : TheClass())
{
    m_step.ResetState(true);
}

StepRecordMessage::~StepRecordMessage() = default;
