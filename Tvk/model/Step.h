#pragma once
// One cell of a pattern row: switched on or off, selected in the editor or
// not, and three graph values (velocity, repeats, probability) that shape the
// hit the sequencer plays there.

#include "model/ICopyableObject.h"

#include "VFoundation/VObject.h"
#include "VFoundation/VRelaxed.h"

class VString;
class VXMLFile;

class Step : public VObject, public ICopyableObject<Step>
{
    V_DECLARE_CLASS(Step)
public:
    // Of a fixed type, so that a number read from a message or a document
    // stays a valid item value for IsValidItem to refuse.
    enum EStepGraphItems : int { e_velocity = 0, e_repeats = 1, e_probability = 2 };
    static constexpr int kNumberOfGraphItems = 3;

    // Off, unselected, default graph values.
    Step();
    Step(const Step& other);
    ~Step() override;
    static Step* New() { return new Step(); }

    // Copies the on flag, the graph values and the selection.
    Step& operator=(const Step& other);

    bool IsStepOn() const { return m_bOn; }
    // Sets the on flag and nothing else.
    void SetStepOn() { m_bOn = true; }
    // Off, unselected and default graph values.
    void SetStepOff();

    bool IsSelectedInEditor() const { return m_bEditorSelected; }
    void SetSelectedInEditor(bool selected) { m_bEditorSelected = selected; }

    // Off, unselected, default graph values.
    void Initialize();

    // 0 for an item that does not exist.
    float GetGraphStatus(EStepGraphItems item) const;
    // Stores the value limited to 0..1; a NaN or an item that does not exist
    // is ignored.
    void SetGraphStatus(EStepGraphItems item, float value);
    void RevertGraphsToDefault();
    void RevertGraphsToDefault(EStepGraphItems item);

    // False when on; otherwise true, unless checkGraphs asks for the graph
    // values to be exactly their defaults too.
    bool IsEmpty(bool checkGraphs) const;

    // The hand-over contract; the flag is not used.
    void CopyFrom(const Step& other, bool flag) override;
    void SwapWith(Step& other, bool flag) override;
    void ResetState(bool flag) override;

    // "Ver" (saving only), "State", then each graph value that differs from its default.
    void SerializeAsXML(VXMLFile& file) override;

    // Display text and XML key of an item; empty for one that does not exist.
    static const char* GetNameOfStepGraphItem(EStepGraphItems item);
    // Exact and case-sensitive: "Volume" and "Velocity" give 0, "Repeats" 1,
    // "Probability" 2, anything else 0.
    static EStepGraphItems GetStepGraphItemForName(const VString& name);
    // How the pattern editor draws the graph: 3 for repeats, 0 otherwise.
    static int GetStyleOfStepGraphItem(EStepGraphItems item);
    // The value the compression amount pulls toward: 1 for every item.
    static float GetCompressionTarget(EStepGraphItems item);
    // The graph value of a new step; 0 for an item that does not exist.
    static float GetDefaultGraphValue(EStepGraphItems item);

private:
    static bool IsValidItem(EStepGraphItems item)
    {
        return static_cast<int>(item) >= 0 && static_cast<int>(item) < kNumberOfGraphItems;
    }

    // The editor reads these while blocks play the pattern.
    VFoundation::VRelaxed<bool> m_bOn = false;
    VFoundation::VRelaxed<float> m_graphValues[kNumberOfGraphItems];
    VFoundation::VRelaxed<bool> m_bEditorSelected = false;
};
