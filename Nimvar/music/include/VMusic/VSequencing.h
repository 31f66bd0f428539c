#pragma once
// Patterns gathered into parts and a score, a pattern played from a position,
// and the data a sequencer keeps.

#include "VMusic/VPattern.h"
#include "VMusic/VTimeSignature.h"

#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VRange.h"
#include "VFoundation/VStopWatch.h"
#include "VFoundation/VString.h"

#include <cstdint>

typedef VObjectArrayTmpl<VPattern> VPatternArray;

class VPart : public VObject
{
    V_DECLARE_CLASS(VPart)
public:
    VPart();
    static VPart* New() { return new VPart(); }

    // Stores nothing.
    void Serialize(IAIFile& file) override;

    VPatternArray& GetPatterns() { return m_patterns; }
    VString& GetFirstText() { return m_firstText; }
    VString& GetSecondText() { return m_secondText; }
    int16_t GetShortValue1() const { return m_sValue1; }
    int16_t GetShortValue2() const { return m_sValue2; }
    int32_t GetInt32Value() const { return m_liValue; }

private:
    VPart(const VPart&) = delete;
    VPart& operator=(const VPart&) = delete;

    VPatternArray m_patterns;
    VString m_firstText;
    VString m_secondText;
    int16_t m_sValue1 = 0;
    int16_t m_sValue2 = 1;
    int32_t m_liValue = 0;
};

typedef VObjectArrayTmpl<VPart> VPartArray;

class VScore : public VObject
{
    V_DECLARE_CLASS(VScore)
public:
    VScore();
    ~VScore() override;
    static VScore* New() { return new VScore(); }

    // Frees the part array's storage and drops the held object.
    void FreeMem();
    // Stores nothing.
    void Serialize(IAIFile& file) override;

    VCriticalSection& GetCriticalSection() { return m_critsect; }
    VPartArray& GetParts() { return m_parts; }
    double GetTempo() const { return m_tempo; }
    void SetTempo(double tempo) { m_tempo = tempo; }
    VTimeSignature& GetTimeSignature() { return m_timeSignature; }
    VObject* GetHeldObject() const { return m_heldObject.Get(); }

private:
    VScore(const VScore&) = delete;
    VScore& operator=(const VScore&) = delete;

    VCriticalSection m_critsect;
    VPartArray m_parts;
    double m_tempo = 120.0;
    VTimeSignature m_timeSignature;
    VObjectRef<VObject> m_heldObject;
};

// A pattern played from a position: the index of the first note at or after it.
class VActivePattern : public VObject
{
    V_DECLARE_CLASS(VActivePattern)
public:
    static constexpr unsigned kPoolCapacity = 1000;
    // Blank active patterns the class puts in its pool up front.
    static constexpr int kPreallocatedCount = 128;

    explicit VActivePattern(VPattern* pattern = nullptr, double startTime = 0.0, void* userData = nullptr,
                            double position = 0.0);
    ~VActivePattern() override;
    // A blank one (no pattern, zeros): from the pool when it has one.
    static VActivePattern* NewActivePattern();
    static VActivePattern* New() { return NewActivePattern(); }

    // Holds the pattern (retained) and finds its first note at or after the
    // position (0 when none is).
    void Init(VPattern* pattern, double startTime, void* userData, double position);

    // While recycling is on, the last release drops the pattern and pools the object.
    void Release() const override;

    static void SetRecycling(bool on);
    static bool GetRecycling();
    static int GetRecycledCount();

    double GetStartTime() const { return m_startTime; }
    VPattern* GetPattern() const { return m_pPattern; }
    bool GetFlag() const { return m_bFlag; }
    void SetFlag(bool flag) { m_bFlag = flag; }
    void* GetUserData() const { return m_pUserData; }
    double GetPosition() const { return m_position; }
    int32_t GetCurrentNote() const { return m_liCurrentNote; }
    void SetCurrentNote(int32_t index) { m_liCurrentNote = index; }
    bool IsPooled() const { return m_bPooled; }

private:
    VActivePattern(const VActivePattern&) = delete;
    VActivePattern& operator=(const VActivePattern&) = delete;

    void DropPattern();

    double m_startTime = 0.0;
    VPattern* m_pPattern = nullptr;
    bool m_bFlag = false;
    void* m_pUserData = nullptr;
    double m_position = 0.0;
    int32_t m_liCurrentNote = 0;
    mutable bool m_bPooled = false;
};

typedef VObjectArrayTmpl<VActivePattern> VActivePatternArray;

// What a sequencer keeps; it has no operations of its own.
class VSequencerNew : public VObject
{
    V_DECLARE_CLASS(VSequencerNew)
public:
    static constexpr int kActivePatternRoom = 128;

    VSequencerNew();
    ~VSequencerNew() override;
    static VSequencerNew* New() { return new VSequencerNew(); }

    VStopWatch& GetStopWatch() { return m_stopWatch; }
    bool GetFlag() const { return m_bFlag; }
    VTimeRange& GetTimeRange() { return m_timeRange; }
    // The first holds no array; the other two are made with room for 128.
    VActivePatternArray* GetActivePatterns(int which) const;
    VTimeSignature& GetTimeSignature() { return m_timeSignature; }
    double GetTempo() const { return m_tempo; }

private:
    VSequencerNew(const VSequencerNew&) = delete;
    VSequencerNew& operator=(const VSequencerNew&) = delete;

    VStopWatch m_stopWatch;
    bool m_bFlag = false;
    VTimeRange m_timeRange;
    VObjectRef<VActivePatternArray> m_activePatterns[3];
    VTimeSignature m_timeSignature;
    double m_tempo = 120.0;
};
