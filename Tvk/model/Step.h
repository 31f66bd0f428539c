#pragma once
// One cell of a pattern row: the three graph values that shape the hit the
// sequencer plays there. Minimal form: the value conversions read the graph
// values and the compression targets; the on/selection state, copying and
// the XML form come with the rest of the sequencer model.

class Step
{
public:
    enum EStepGraphItems { e_velocity = 0, e_repeats = 1, e_probability = 2 };
    static constexpr int kNumberOfGraphItems = 3;

    Step() { RevertGraphsToDefault(); }

    // 0 for an item that does not exist.
    float GetGraphStatus(EStepGraphItems item) const
    {
        return IsValidItem(item) ? m_graphValues[item] : 0.0f;
    }

    // Stores the value limited to 0..1; an item that does not exist is ignored.
    void SetGraphStatus(EStepGraphItems item, float value)
    {
        if (!IsValidItem(item))
            return;
        if (value >= 1.0f)
            value = 1.0f;
        if (value <= 0.0f)
            value = 0.0f;
        m_graphValues[item] = value;
    }

    void RevertGraphsToDefault()
    {
        m_graphValues[e_velocity] = 1.0f;
        m_graphValues[e_repeats] = 0.0f;
        m_graphValues[e_probability] = 1.0f;
    }

    // The value the compression amount pulls toward: 1 for every item.
    static float GetCompressionTarget(EStepGraphItems) { return 1.0f; }

private:
    static bool IsValidItem(EStepGraphItems item)
    {
        return static_cast<int>(item) >= 0 && static_cast<int>(item) < kNumberOfGraphItems;
    }

    float m_graphValues[kNumberOfGraphItems];
};
