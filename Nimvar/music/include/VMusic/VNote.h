#pragma once
// Timed note events, recycled through a lock-free pool, and the records of
// sounding and pending notes.

#include "VFoundation/VObject.h"
#include "VFoundation/VObjectStack.h"

#include <cstdint>

class VString;

class VNote : public VObject
{
    V_DECLARE_CLASS(VNote)
public:
    enum EKind : int32_t {
        kNoteWithDuration = 1,
        kNoteOn = 2,
        kNoteOff = 4,
        kControllerUpdate = 8,
        kInformation = 16,
        kHit = 32,
    };
    static constexpr unsigned kPoolCapacity = 1000;

    VNote();
    // A pooled note (values as it was left) when recycling has one, else a new one.
    static VNote* NewNote();
    static VNote* New() { return NewNote(); }

    // Back to the state of a new note: every value 0, kind 1.
    void Clear();

    // A new note assigned from this one; null for kinds 16 and unknown kinds.
    VNote* CopyNote() const;
    VObject* Copy() const override { return CopyNote(); }
    // Copies kind and time, then the values the source's kind keeps.
    VNote& operator=(const VNote& other);

    // Recycles a note whose last reference goes, when recycling is on.
    void Release() const override;
    void GetDescription(VString& out) const override;

    static void ReleaseAllRecycledNotes();
    static int GetRecycledNotesCount();
    static void SetRecycling(bool on);
    static bool GetRecycling();

    // Earlier time first; at equal times controller and information events
    // order against others by kind, a note-off first.
    static int TimeTagComparisonFn(const VNote* a, const VNote* b);

    double GetTime() const { return m_time; }
    void SetTime(double time) { m_time = time; }
    int32_t GetKind() const { return m_kind; }
    void SetKind(int32_t kind) { m_kind = kind; }
    int32_t GetNumber1() const { return m_number1; }
    int32_t GetNumber2() const { return m_number2; }
    int32_t GetNumber3() const { return m_number3; }
    void SetNumber1(int32_t n) { m_number1 = n; }
    void SetNumber2(int32_t n) { m_number2 = n; }
    void SetNumber3(int32_t n) { m_number3 = n; }
    // 0 for every kind but 1; kept for kinds 1 and 32.
    double GetDuration() const { return m_kind == kNoteWithDuration ? m_durationOrController.duration : 0.0; }
    void SetDuration(double duration);
    double GetKey() const { return m_keyOrValue; }
    void SetKey(double key) { m_keyOrValue = key; }
    float GetVelocity() const { return m_velocity; }
    void SetVelocity(float velocity) { m_velocity = velocity; }
    // Kind 8 keeps its controller number where others keep the duration,
    // and the controller value where others keep the key.
    int32_t GetControllerNumber() const { return m_durationOrController.controller; }
    void SetControllerNumber(int32_t n) { m_durationOrController.controller = n; }
    double GetControllerValue() const { return m_keyOrValue; }
    void SetControllerValue(double v) { m_keyOrValue = v; }
    bool IsPooled() const { return m_bPooled; }

private:
    VNote(const VNote&) = delete;

    double m_time = 0.0;
    int32_t m_number1 = 0;
    int32_t m_number2 = 0;
    int32_t m_number3 = 0;
    union {
        double duration;
        int32_t controller;
    } m_durationOrController{0.0};
    double m_keyOrValue = 0.0;
    float m_velocity = 0.0f;
    int32_t m_kind = kNoteWithDuration;
    mutable bool m_bPooled = false;
};

class VActiveNoteData : public VObject
{
    V_DECLARE_CLASS(VActiveNoteData)
public:
    VActiveNoteData() : VActiveNoteData(nullptr, 0.0, 0u, 0.0) {}
    // Retains the note; without one every value stays 0.
    VActiveNoteData(VNote* note, double keyOffset, uint32_t tag, double time);
    ~VActiveNoteData() override;
    static VActiveNoteData* New() { return new VActiveNoteData(); }

    VNote* GetNote() const { return m_pNote; }
    double GetSoundingKey() const { return m_soundingKey; }
    uint32_t GetTag() const { return m_tag; }
    double GetTime() const { return m_time; }

private:
    VActiveNoteData(const VActiveNoteData&) = delete;
    VActiveNoteData& operator=(const VActiveNoteData&) = delete;

    VNote* m_pNote = nullptr;
    double m_soundingKey = 0.0;
    uint32_t m_tag = 0;
    double m_time = 0.0;
};

class VActiveNoteQueue : public VObject
{
    V_DECLARE_CLASS(VActiveNoteQueue)
public:
    VActiveNoteQueue();
    static VActiveNoteQueue* New() { return new VActiveNoteQueue(); }
    VObjectQueue& Queue() { return m_queue; }

private:
    VObjectQueue m_queue;
};

class VPendingNoteQueue : public VObject
{
    V_DECLARE_CLASS(VPendingNoteQueue)
public:
    VPendingNoteQueue();
    static VPendingNoteQueue* New() { return new VPendingNoteQueue(); }
    VObjectQueue& Queue() { return m_queue; }

private:
    VObjectQueue m_queue;
};
