/*
 * Holds the data of one pattern step: an on switch, an editor selection flag and a few graph
 * values limited to 0..1. The graph values, their document names and their defaults are arrays
 * indexed by the same enum, so resetting, copying and serializing are loops over it. Loaded values
 * pass through SetGraphStatus, which keeps the range.
 */
#include "model/Step.h"

#include "model/ModelDocumentSupport.h"

#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"

#include <cmath>

V_DEFINE_CLASS(Step, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(Step)

namespace {

// The order must match EStepGraphItems. These names are also the document keys, so a changed name
// would no longer find values already saved.
const char* const kGraphItemNames[Step::kNumberOfGraphItems] = {"Velocity", "Repeats", "Probability"};
// Documents leave out values equal to these, so changing one changes how existing documents load.
// IsEmpty repeats the same numbers and must change with them.
const float kGraphDefaults[Step::kNumberOfGraphItems] = {1.0f, 0.0f, 1.0f};

// The version written into step elements.
constexpr float kStepDocumentVersion = 2.0f;

} // namespace

Step::Step() : VObject(TheClass())
{
    RevertGraphsToDefault();
}

Step::Step(const Step& other) : VObject(other), ICopyableObject<Step>()
{
    *this = other;
}

Step::~Step() = default;

// Copies the step's own fields one by one; the VObject base is not assigned.
Step& Step::operator=(const Step& other)
{
    m_bOn = other.m_bOn;
    for (int i = 0; i < kNumberOfGraphItems; ++i)
        m_graphValues[i] = other.m_graphValues[i];
    m_bEditorSelected = other.m_bEditorSelected;
    return *this;
}

// Does more than clear the switch: the graph values and the editor selection are lost too.
void Step::SetStepOff()
{
    m_bOn = false;
    m_bEditorSelected = false;
    RevertGraphsToDefault();
}

void Step::Initialize()
{
    m_bOn = false;
    m_bEditorSelected = false;
    RevertGraphsToDefault();
}

float Step::GetGraphStatus(EStepGraphItems item) const
{
    return IsValidItem(item) ? m_graphValues[item].load() : 0.0f;
}

void Step::SetGraphStatus(EStepGraphItems item, float value)
{
    // NaN has to be refused here, because it would fail both comparisons below and be stored.
    if (!IsValidItem(item) || std::isnan(value))
        return;
    if (value >= 1.0f)
        value = 1.0f;
    // Including 0 in the test also turns -0.0 into plain 0.
    if (value <= 0.0f)
        value = 0.0f;
    m_graphValues[item] = value;
}

void Step::RevertGraphsToDefault()
{
    for (int i = 0; i < kNumberOfGraphItems; ++i)
        m_graphValues[i] = kGraphDefaults[i];
}

void Step::RevertGraphsToDefault(EStepGraphItems item)
{
    if (IsValidItem(item))
        m_graphValues[item] = kGraphDefaults[item];
}

// The editor selection does not count. The comparison is exact, so a velocity of 0.9999998 is not
// empty, although a document leaves it out and it loads back as 1.
bool Step::IsEmpty(bool checkGraphs) const
{
    if (m_bOn)
        return false;
    if (!checkGraphs)
        return true;
    return m_graphValues[e_velocity] == 1.0f && m_graphValues[e_repeats] == 0.0f &&
           m_graphValues[e_probability] == 1.0f;
}

void Step::CopyFrom(const Step& other, bool)
{
    *this = other;
}

void Step::SwapWith(Step& other, bool)
{
    SwapVariables(m_bOn, other.m_bOn);
    for (int i = 0; i < kNumberOfGraphItems; ++i)
        SwapVariables(m_graphValues[i], other.m_graphValues[i]);
    SwapVariables(m_bEditorSelected, other.m_bEditorSelected);
}

void Step::ResetState(bool)
{
    Initialize();
}

// The editor selection is not saved. On loading, an absent graph value becomes its default rather
// than keeping the current one, and a value such as 1.5 is stored as 1.
void Step::SerializeAsXML(VXMLFile& file)
{
    V_GUARD_BEGIN
    if (file.IsSaving()) {
        file.WriteAttribute("Ver", kStepDocumentVersion);
    }
    file.SerializeAttribute("State", m_bOn);
    for (int i = 0; i < kNumberOfGraphItems; ++i) {
        const EStepGraphItems item = static_cast<EStepGraphItems>(i);
        const float value = ModelDocument::SerializeDefaulted(file, kGraphItemNames[i], m_graphValues[i],
                                                              kGraphDefaults[i]);
        if (file.IsLoading())
            SetGraphStatus(item, value);
    }
    V_GUARD_END("SerializeAsXML")
}

const char* Step::GetNameOfStepGraphItem(EStepGraphItems item)
{
    return IsValidItem(item) ? kGraphItemNames[item] : "";
}

// "Volume" is accepted as another name for velocity. An unknown name also gives e_velocity, so
// callers cannot tell the two apart.
Step::EStepGraphItems Step::GetStepGraphItemForName(const VString& name)
{
    if (name == "Volume" || name == "Velocity")
        return e_velocity;
    if (name == "Probability")
        return e_probability;
    if (name == "Repeats")
        return e_repeats;
    return e_velocity;
}

int Step::GetStyleOfStepGraphItem(EStepGraphItems item)
{
    return item == e_repeats ? 3 : 0;
}

float Step::GetCompressionTarget(EStepGraphItems)
{
    return 1.0f;
}

float Step::GetDefaultGraphValue(EStepGraphItems item)
{
    // An invalid item gives 0, as in GetGraphStatus.
    return IsValidItem(item) ? kGraphDefaults[item] : 0.0f;
}
