#pragma once
// Transformations of one pattern into another: transposition, a per-key note
// filter and a duration limiter. Input and output may be the same pattern.

#include "VMusic/VPattern.h"

#include "VFoundation/VBitString.h"

#include <cstdint>

class VPatternProcessor : public VObject
{
    V_DECLARE_CLASS(VPatternProcessor)
public:
    explicit VPatternProcessor(VClass* pClass = nullptr);
    static VPatternProcessor* New() { return new VPatternProcessor(); }

    // Nothing here. With lock set, the pattern arrays are read and changed
    // under their locks.
    virtual void ProcessPattern(VPattern* input, VPattern* output, bool lock);
};

class VPatternTransposer : public VPatternProcessor
{
    V_DECLARE_CLASS(VPatternTransposer)
public:
    VPatternTransposer();
    static VPatternTransposer* New() { return new VPatternTransposer(); }

    // Adds to the output a copy of every note that can be copied, notes with
    // keys moved by the amount; in place, moves the keys where they are.
    void ProcessPattern(VPattern* input, VPattern* output, bool lock) override;

    int32_t GetAmount() const { return m_liAmount; }
    void SetAmount(int32_t semitones) { m_liAmount = semitones; }

private:
    int32_t m_liAmount = 0;
};

class VNoteFilter : public VPatternProcessor
{
    V_DECLARE_CLASS(VNoteFilter)
public:
    static constexpr int kKeyCount = 128;

    VNoteFilter();
    ~VNoteFilter() override;
    static VNoteFilter* New() { return new VNoteFilter(); }

    // Keeps copies of the notes whose key the table passes (keys outside
    // 0..127 pass nowhere) and of controller updates; information events
    // cannot be copied and hits are dropped. The output ends sorted.
    void ProcessPattern(VPattern* input, VPattern* output, bool lock) override;

    // The key bits, in the current or the old stored form; reading sets the
    // pass table from them.
    void Serialize(IAIFile& file) override;
    virtual void Serialize_YeOldeQMXStyle(IAIFile& file);

    // False outside 0..127.
    bool KeyPasses(int key) const;
    // Sets the table and its stored bits; ignored outside 0..127.
    void SetKeyPasses(int key, bool passes);

private:
    VNoteFilter(const VNoteFilter&) = delete;
    VNoteFilter& operator=(const VNoteFilter&) = delete;

    bool Passes(const VNote& note) const;
    void StoreBit(int key, bool passes);
    void TableFromBits();

    bool m_passes[kKeyCount];
    VBitString m_keyBits;
    VNoteArray m_scratch;
};

class VNoteDurationLimiter : public VPatternProcessor
{
    V_DECLARE_CLASS(VNoteDurationLimiter)
public:
    static constexpr double kDefaultMaximum = 999999999.0;

    VNoteDurationLimiter();
    static VNoteDurationLimiter* New() { return new VNoteDurationLimiter(); }

    // Brings the duration of every note with a duration within the limits
    // (the maximum first, then the minimum).
    void ProcessPattern(VPattern* input, VPattern* output, bool lock) override;
    // The minimum and the maximum, as two doubles.
    void Serialize(IAIFile& file) override;

    double GetMinimum() const { return m_minimum; }
    double GetMaximum() const { return m_maximum; }
    void SetMinimum(double duration) { m_minimum = duration; }
    void SetMaximum(double duration) { m_maximum = duration; }

private:
    double m_minimum = 0.0;
    double m_maximum = kDefaultMaximum;
};
