#pragma once
// The messages that carry an object, or a request for one, between the audio
// thread and the editor thread. Objects the audio thread uses are made and
// destroyed only on the editor thread: the audio thread hands replaced objects
// back, asks for new effects and gets them delivered, all through pooled
// messages. Each class has its own pool in the port and is dispatched by its
// exact class, whatever its type says.

#include "core/Message.h"

#include "model/Step.h"
#include "model/StepPattern.h"

#include "VFoundation/VObjectArray.h"
#include "VFoundation/VObjectRef.h"

class Effect;

namespace VDSP {
class SongInfo;
}

// An object handed back for destruction on the editor thread. Uninitialize
// keeps the object; the port lets go of it only on the editor thread, before
// the message goes back to its pool.
class DeallocationMessage : public Message
{
    V_DECLARE_CLASS(DeallocationMessage)
public:
    explicit DeallocationMessage(VClass* pClass = nullptr);
    ~DeallocationMessage() override;
    static DeallocationMessage* New() { return new DeallocationMessage(); }

    bool CarriesObjects() const override;
    void ReleaseCarriedObjects() override;

    VObject* GetObject() const { return m_object.Get(); }
    // Takes over the caller's reference; the previously held object is released.
    void AdoptObject(VObject* object);
    // Holds the object with a reference of its own; the previous one is released.
    void SetObject(VObject* object) { m_object.Exchange(object); }
    // Gives up the held object (which may destroy it).
    void ClearObject() { m_object.Exchange(nullptr); }

private:
    VObjectRef<VObject> m_object;
};

// A pasted pattern travelling to the editor, which answers with a new pattern
// built from it; the pattern index names the target slot.
class TrackAllocationMessage : public Message
{
    V_DECLARE_CLASS(TrackAllocationMessage)
public:
    typedef VObjectArrayTmpl<Step> StepArray;

    explicit TrackAllocationMessage(VClass* pClass = nullptr);
    ~TrackAllocationMessage() override;
    static TrackAllocationMessage* New() { return new TrackAllocationMessage(); }

    // Releases the step array; the pattern stays until the message is filled again.
    void Uninitialize() override;
    bool CarriesObjects() const override;
    void ReleaseCarriedObjects() override;

    StepPattern* GetPattern() const { return m_pattern.Get(); }
    void SetPattern(StepPattern* pattern) { m_pattern.Exchange(pattern); }
    StepArray* GetStepArray() const { return m_stepArray.Get(); }
    void SetStepArray(StepArray* steps) { m_stepArray.Exchange(steps); }

private:
    VObjectRef<StepPattern> m_pattern;
    VObjectRef<StepArray> m_stepArray;
};

// A new effect for slot 0..2 of the chain named by the engine, pad and layer
// indices. With the push flag set the effect is a copy whose parameter values
// are pushed into its module; clear, it is switched on as new.
class EffectAllocationMessage : public Message
{
    V_DECLARE_CLASS(EffectAllocationMessage)
public:
    explicit EffectAllocationMessage(VClass* pClass = nullptr);
    ~EffectAllocationMessage() override;
    static EffectAllocationMessage* New() { return new EffectAllocationMessage(); }

    // Releases the effect and clears the push flag.
    void Uninitialize() override;
    bool CarriesObjects() const override;
    void ReleaseCarriedObjects() override;

    bool GetPushFlag() const { return m_bPush; }
    void SetPushFlag(bool push) { m_bPush = push; }
    Effect* GetEffect() const { return m_effect.Get(); }
    // Holds the effect with a reference of its own; the previous one is released.
    void SetEffect(Effect* effect);
    unsigned GetSlotIndex() const { return m_uSlotIndex; }
    void SetSlotIndex(unsigned slot) { m_uSlotIndex = slot; }

private:
    bool m_bPush = false;
    VObjectRef<Effect> m_effect;
    unsigned m_uSlotIndex = 0;
};

// The audio thread's request for a copy of an effect: the inherited effect is
// the source to copy, the engine, pad and layer indices name the chain.
class EffectAllocationRequestMessage : public EffectAllocationMessage
{
    V_DECLARE_CLASS(EffectAllocationRequestMessage)
public:
    explicit EffectAllocationRequestMessage(VClass* pClass = nullptr);
    ~EffectAllocationRequestMessage() override;
    static EffectAllocationRequestMessage* New() { return new EffectAllocationRequestMessage(); }

    unsigned GetEffectType() const { return m_uEffectType; }
    void SetEffectType(unsigned type) { m_uEffectType = type; }
    // The instrument's own record, which outlives every message.
    VDSP::SongInfo* GetSongInfo() const { return m_pSongInfo; }
    void SetSongInfo(VDSP::SongInfo* songInfo) { m_pSongInfo = songInfo; }

private:
    unsigned m_uEffectType = 0;
    VDSP::SongInfo* m_pSongInfo = nullptr;
};

// A step recorded from a live hit, addressed to its engine, pattern and step;
// the step is held by value.
class StepRecordMessage : public Message
{
    V_DECLARE_CLASS(StepRecordMessage)
public:
    explicit StepRecordMessage(VClass* pClass = nullptr);
    ~StepRecordMessage() override;
    static StepRecordMessage* New() { return new StepRecordMessage(); }

    Step& GetStep() { return m_step; }
    const Step& GetStep() const { return m_step; }

private:
    Step m_step;
};
