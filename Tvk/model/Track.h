#pragma once
// A pattern row. Minimal form: the per-graph randomisation, scale and
// compression amounts that the value conversions read (0.5 is neutral); the
// step array, lock and mix state, editing operations and the XML form come
// with the rest of the sequencer model.

#include "model/Step.h"

class Track
{
public:
    Track()
    {
        for (int i = 0; i < Step::kNumberOfGraphItems; ++i) {
            m_randomisationAmount[i] = 0.5f;
            m_scaleAmount[i] = 0.5f;
            m_compressionAmount[i] = 0.5f;
        }
    }

    // Plain stores and reads without limiting; an item that does not exist
    // reads as the neutral 0.5 and is not stored.
    void SetRandomisationAmount(float value, Step::EStepGraphItems item) { Store(m_randomisationAmount, item, value); }
    float GetRandomisationAmount(Step::EStepGraphItems item) const { return Read(m_randomisationAmount, item); }
    void SetScaleAmount(float value, Step::EStepGraphItems item) { Store(m_scaleAmount, item, value); }
    float GetScaleAmount(Step::EStepGraphItems item) const { return Read(m_scaleAmount, item); }
    void SetCompressionAmount(float value, Step::EStepGraphItems item) { Store(m_compressionAmount, item, value); }
    float GetCompressionAmount(Step::EStepGraphItems item) const { return Read(m_compressionAmount, item); }

private:
    static bool IsValidItem(Step::EStepGraphItems item)
    {
        return static_cast<int>(item) >= 0 && static_cast<int>(item) < Step::kNumberOfGraphItems;
    }
    static void Store(float* amounts, Step::EStepGraphItems item, float value)
    {
        if (IsValidItem(item))
            amounts[item] = value;
    }
    static float Read(const float* amounts, Step::EStepGraphItems item)
    {
        return IsValidItem(item) ? amounts[item] : 0.5f;
    }

    float m_randomisationAmount[Step::kNumberOfGraphItems];
    float m_scaleAmount[Step::kNumberOfGraphItems];
    float m_compressionAmount[Step::kNumberOfGraphItems];
};
