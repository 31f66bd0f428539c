/*
 * Builds the editor panels for the effect types and maps each supported type to its panel class.
 * Most panels are only a skin and a parameter count, stamped out by a macro; others add a combo
 * box, a moving meter or tips in physical units. For panels with a mode list, an EffectModeList
 * converts both ways between a combo index and the 0 to 1 parameter value: choices go out through
 * HandleChoice, and effect changes come back through UpdateToMatchEffect. A skin has to be loaded
 * before combos are filled or meters connected, because those steps look up controls in the panel.
 * The two switches at the end are the way in from an effect type.
 */
#include "effect_editors/EffectEditors.h"

#include "editor/SmartControl.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlMeter.h"

#include "VFoundation/VCLocale.h"
#include "VFoundation/VMethodGuard.h"
#include "VMusic/VMIDI.h"

#include <cmath>

#define BRONTEL_EFFECT_EDITOR_CLASS(Cls, Parent)                \
    V_DEFINE_CLASS_NAMED(Cls, Parent, #Cls)                     \
    V_DEFINE_EMPTY_CLASS_FUNCTIONS(Cls)

// The type is used both to look up the parameter count and as the panel's own type, so the two
// cannot disagree. Loading happens in the constructor body, so the panel has its controls as soon
// as it exists.
#define BRONTEL_PLAIN_EFFECT_EDITOR_BODY(Cls, Type, Skin)                                       \
    BRONTEL_EFFECT_EDITOR_CLASS(Cls, EditorEffectEditorPanel)                                   \
    Cls::Cls() : EditorEffectEditorPanel(TheClass())                                            \
    {                                                                                           \
        V_GUARD_BEGIN                                                                           \
        LoadSkin(Skin, Effect::GetNumberOfParametersForEffect(Effect::Type), Effect::Type);     \
        V_GUARD_END(#Cls)                                                                       \
    }

BRONTEL_PLAIN_EFFECT_EDITOR_BODY(EditorEffectGain, e_gain, "Gain.skin")
BRONTEL_PLAIN_EFFECT_EDITOR_BODY(EditorEffectWidth, e_stereoWidth, "StereoWidth.skin")
BRONTEL_PLAIN_EFFECT_EDITOR_BODY(EditorEffectNoiseGate, e_noiseGate, "NoiseGate.skin")
BRONTEL_PLAIN_EFFECT_EDITOR_BODY(EditorEffectDelay, e_delay, "Delay.skin")
BRONTEL_PLAIN_EFFECT_EDITOR_BODY(EditorEffectFlanger, e_flanger, "Flanger.skin")
BRONTEL_PLAIN_EFFECT_EDITOR_BODY(EditorEffectChorus, e_chorus, "Chorus.skin")
BRONTEL_PLAIN_EFFECT_EDITOR_BODY(EditorEffectCrusher, e_bitCrusher, "Crusher.skin")
BRONTEL_PLAIN_EFFECT_EDITOR_BODY(EditorEffectShifter, e_frequencyShifter, "Shifter.skin")
BRONTEL_PLAIN_EFFECT_EDITOR_BODY(EditorEffectFreeze, e_audioFreezer, "Freezer.skin")
BRONTEL_PLAIN_EFFECT_EDITOR_BODY(EditorEffectTinCan, e_tinCanVerb, "TinCan.skin")
BRONTEL_PLAIN_EFFECT_EDITOR_BODY(EditorEffectComb, e_combFilter, "Comb.skin")
BRONTEL_PLAIN_EFFECT_EDITOR_BODY(EditorEffectTransientDesigner, e_envelopeShaper, "EnvShaper.skin")

// ---------------------------------------------------------------------------
// Item lists

namespace {

// In these tables the position of an entry is what the parameter encodes, as index over count
// minus one. Inserting, removing or reordering an entry therefore changes which mode an existing
// parameter value selects.
const char* const kDistortionModes[] = {"Diode", "OTA", "Op-amp", "Half-rect"};
const char* const kModFilterModes[] = {"Low", "Band", "High", "Peak", "Notch"};
const char* const kRatios[] = {"4", "8", "12", "20", "Nuke!"};
// The ring modulator does not go through EffectModeList: its count of 7 and last index of 6 are
// written out where this table is used, and must change along with it.
const char* const kRingWaveforms[] = {"Sine",     "Triangle",    "Sawtooth",  "Square",
                                      "Parabola", "White noise", "Pink noise"};
const char* const kListA[] = {"L1",       "L2",       "L3",        "L4",        "B2",        "B4",
                              "H1",       "H2",       "H3",        "H4",        "H2+L1",     "H3+L1",
                              "N2",       "N2+L1",    "N2+L2",     "H1+N2",     "H1+N2+L1",  "A3",
                              "A3+L1",    "N2+L1 SEP", "N2+L2 SEP", "N2+H1 SEP", "N2+H1+L1 SEP", "P2"};
// Differs from kListA only in how entries 21 and 22, counted from 0, are spelled; both lists have
// 24 entries, so indices and values match.
const char* const kListB[] = {"L1",       "L2",        "L3",        "L4",        "B2",           "B4",
                              "H1",       "H2",        "H3",        "H4",        "H2+L1",        "H3+L1",
                              "N2",       "N2+L1",     "N2+L2",     "H1+N2",     "H1+N2+L1",     "A3",
                              "A3+L1",    "N2+L1 SEP", "N2+L2 SEP", "H1+N2 SEP", "H1+N2+L1 SEP", "P2"};
const char* const kListC[] = {"L2",         "L4",         "B2",          "B4",         "H2",        "H4",
                              "P2",         "NP2",        "N2+P2 T",     "N2+L2 T",    "N2+H1+L1 T", "P2+N2 T",
                              "H2+N2 T",    "H1+L1+N2 T", "N2+P2+N2 T",  "N2",         "N4",        "N2+L2",
                              "H2+N2",      "H1+N2+L1",   "N2+N2A T",    "N2+N2B T"};
// Matches kListC entry for entry apart from the spelling of entry 7, counted from 0. Both have 22
// entries.
const char* const kListD[] = {"L2",         "L4",         "B2",          "B4",         "H2",        "H4",
                              "P2",         "N+P2",       "N2+P2 T",     "N2+L2 T",    "N2+H1+L1 T", "P2+N2 T",
                              "H2+N2 T",    "H1+L1+N2 T", "N2+P2+N2 T",  "N2",         "N4",        "N2+L2",
                              "H2+N2",      "H1+N2+L1",   "N2+N2A T",    "N2+N2B T"};
const char* const kListE[] = {"Low Pass", "High Pass", "Band Pass", "Notch"};
const char* const kListF[] = {"P2+", "P2-", "P4+", "P4-", "P6+", "P6-", "P8+", "P8-"};

// The array length is deduced, so the count follows the table when an entry is added. Only a
// pointer to the items is stored, which means the array must outlive the list, as the static
// tables above do.
template <int N>
constexpr EffectModeList List(unsigned int parameter, const char* const (&items)[N], float offset, int lines,
                              bool drops)
{
    return EffectModeList{parameter, items, N, offset, lines, drops};
}

// The modelled filters keep their lists whole on screen.
constexpr int kFilterLines = 50;

} // namespace

// Spreads the items evenly over 0 to 1, then adds the offset. With 5 items and no offset, item 3
// gives 0.75. With 24 items and an offset of 0.02, item 1 gives about 0.0635 and item 23 would
// give 1.02, which is capped at 1. The count must be at least 2, or the step divides by zero.
float EffectModeList::ValueForItem(int item) const
{
    const float step = 1.0f / static_cast<float>(count - 1);
    const float value = static_cast<float>(item) * step + offset;
    return value >= 1.0f ? 1.0f : value;
}

// Truncates, so a value between two steps belongs to the lower item, and the last item needs a
// full 1. The offset of 0.02 survives the round trip: 0.0635 times 23 is about 1.46, which is item
// 1 again. The value is expected within 0 to 1, as the result is not clamped.
int EffectModeList::ItemForValue(float value) const
{
    return static_cast<int>(value * static_cast<float>(count - 1));
}

EditorEffectModeListPanel::EditorEffectModeListPanel(VClass* pClass, const EffectModeList& list)
    : EditorEffectEditorPanel(pClass), m_list(list)
{
}

// Called from the constructor body of the concrete panel and not from this class's constructor.
// During construction a virtual call reaches no further than the class being built, so an earlier
// call would miss an override such as EditorEffectChannelComp::LoadSkin.
void EditorEffectModeListPanel::Build(const char* skin, Effect::EEffectType type)
{
    LoadSkin(skin, Effect::GetNumberOfParametersForEffect(type), type);
}

void EditorEffectModeListPanel::LoadSkin(const char* fileName, unsigned int parameterCount, Effect::EEffectType type)
{
    V_GUARD_BEGIN
    EditorEffectEditorPanel::LoadSkin(fileName, parameterCount, type);
    // The combo comes from the skin, so it can be filled only after the base class has loaded it.
    FillCombo(GetControl(m_list.parameter), m_list.items, m_list.count, m_list.lines);
    V_GUARD_END("LoadSkin")
}

// The base class brings the panel up to date first; the combo is then set again here, because it
// needs an item index worked out by the list's own rule.
void EditorEffectModeListPanel::UpdateToMatchEffect(const Effect* effect, bool force)
{
    V_GUARD_BEGIN
    EditorEffectEditorPanel::UpdateToMatchEffect(effect, force);
    // With an effect of another type the same parameter number would stand for something else, so
    // the combo is left as it was.
    if (effect == nullptr || effect->GetEffectType() != m_effectType)
        return;
    VCtrl::Ctrl* control = GetControl(m_list.parameter);
    // The skin decides what kind of control sits at this parameter, so the class is checked before
    // the static cast.
    if (control == nullptr || !control->IsKindOfClass(VCtrl::CtrlComboBox::TheClass()))
        return;
    auto* combo = static_cast<VCtrl::CtrlComboBox*>(control);
    // For example, 0.75 in the five-entry filter list gives index 3, Peak.
    combo->SetCurrentSelection(m_list.ItemForValue(effect->GetParameter(m_list.parameter, ModulationSources::e_actual)));
    combo->Invalidate();
    V_GUARD_END("UpdateToMatchEffect")
}

// Returns true when the event has been dealt with and false when the caller should pass it to the
// base panel. Only a value change from the control with this list's parameter number qualifies.
bool EffectModeList::HandleChoice(EditorEffectEditorPanel& panel, VCtrl::CtrlEvent& event) const
{
    VCtrl::Ctrl* source = event.GetSource();
    // The panel's field editor is left to the base class even when its ID equals the parameter
    // number.
    if (source == nullptr || event.GetEventID() != VCtrl::CtrlEvent::kCtrlValCh ||
        source->GetID() != static_cast<int>(parameter) || source == panel.GetFieldEditor())
        return false;
    VCtrl::Ctrl* control = panel.GetControl(parameter);
    // The event still counts as handled when the control is not a combo box, so nothing is sent
    // and the base panel does not see it.
    if (control == nullptr || !control->IsKindOfClass(VCtrl::CtrlComboBox::TheClass()))
        return true;
    // A combo box reports no press: the step goes in before the change.
    VCtrl::CtrlEvent change(VCtrl::CtrlEvent::kCtrlValCh, 0, ISmartControl::ePrimary, 0, 0, control);
    panel.StartUndo(control, &change);
    const int item = static_cast<VCtrl::CtrlComboBox*>(control)->GetIndexOfSelectedItem();
    // Sends the value worked out from the index. Picking the last of five entries, index 4, sends
    // 1.
    panel.DoSendEffectFloatMessageChange(ValueForItem(item), parameter, 0);
    return true;
}

void EditorEffectModeListPanel::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->GetSource() == nullptr)
        return;
    // The list gets the first look, and the base panel handles whatever it declines. Doing both
    // would process a single choice twice.
    if (!m_list.HandleChoice(*this, *event))
        EditorEffectEditorPanel::ControlEvent(event);
    V_GUARD_END("ControlEvent")
}

// Hands the class and the list to the parent constructor, then builds in the body once the parent
// part is complete. ListExpr may contain commas because they sit inside the parentheses of the
// List call, which keeps it one macro argument.
#define BRONTEL_MODE_LIST_EFFECT_EDITOR_BODY(Cls, Parent, Type, Skin, ListExpr) \
    BRONTEL_EFFECT_EDITOR_CLASS(Cls, Parent)                                    \
    Cls::Cls() : Parent(TheClass(), ListExpr)                                   \
    {                                                                           \
        V_GUARD_BEGIN                                                           \
        Build(Skin, Effect::Type);                                              \
        V_GUARD_END(#Cls)                                                       \
    }

// The first argument to List is the parameter the combo edits, and it also serves to find the
// control: 0 for these two, 1 for the phaser and the modelled filters, 3 for the channel
// compressor.
BRONTEL_MODE_LIST_EFFECT_EDITOR_BODY(EditorEffectDistortion, EditorEffectModeListPanel, e_distortion,
                                     "Distortion.skin", List(0, kDistortionModes, 0.0f, 0, true))
BRONTEL_MODE_LIST_EFFECT_EDITOR_BODY(EditorEffectModFilter, EditorEffectModeListPanel, e_modulatedFilter,
                                     "ModFilter.skin", List(0, kModFilterModes, 0.0f, 0, true))
BRONTEL_MODE_LIST_EFFECT_EDITOR_BODY(EditorEffectPhaser, EditorEffectModeListPanel, e_phaser, "Phaser.skin",
                                     List(1, kListF, 0.0f, kFilterLines, true))

// ---------------------------------------------------------------------------
// Compressors

void CompressorNeedle::Connect(EditorEffectEditorPanel& panel)
{
    // Starts as null so that a lookup which sets nothing leaves m_meter null, and Tick then
    // returns early. The class passed to Connect is the one the cast below relies on.
    VCtrl::Ctrl* found = nullptr;
    VCtrl::Ctrl::Connect(&found, &panel, "DasMeter", 666, VCtrl::CtrlMeter::TheClass(), nullptr);
    m_meter = static_cast<VCtrl::CtrlMeter*>(found);
}

void CompressorNeedle::Tick(EditorEffectEditorPanel& panel)
{
    // The panel's own flag: a slot page hidden behind a tab keeps its needle
    // moving, so it shows the present level when the page comes back.
    if (!panel.IsVisible() || m_meter == nullptr)
        return;
    const Effect* effect = panel.GetEditedEffect();
    if (effect == nullptr)
        return;
    const float value = effect->GetOutputParameter(0);
    // Compared with the previous reading, not with the value on show, since the shown value drifts
    // away from it while the reading stands still.
    if (std::fabs(value - m_meterLastValue) >= 1e-6f) {
        m_meter->SetValue(value);
        m_meterShownValue = value;
        m_meterLastValue = value;
    } else {
        // With an unchanged reading the needle climbs by 0.01 per tick: from 0.40 it shows 0.41,
        // then 0.42, and reaches the top after about 60 ticks. Only the value passed to the meter
        // is capped at 1; the next changed reading replaces the running one outright.
        m_meterShownValue += 0.01f;
        m_meter->SetValue(m_meterShownValue < 1.0f ? m_meterShownValue : 1.0f);
    }
    m_meter->Invalidate();
}

// The ratio list sits on parameter 3. Its five entries are 0.25 apart, so 12 is sent as 0.5.
BRONTEL_MODE_LIST_EFFECT_EDITOR_BODY(EditorEffectChannelComp, EditorEffectModeListPanel, e_channelCompressor,
                                     "ChanComp.skin", List(3, kRatios, 0.0f, 50, true))

void EditorEffectChannelComp::LoadSkin(const char* fileName, unsigned int parameterCount, Effect::EEffectType type)
{
    V_GUARD_BEGIN
    EditorEffectModeListPanel::LoadSkin(fileName, parameterCount, type);
    // Being part of LoadSkin, the connection is made again for each skin loaded, after its
    // controls have been created.
    m_needle.Connect(*this);
    V_GUARD_END("LoadSkin")
}

void EditorEffectChannelComp::ATC_Tick()
{
    V_GUARD_BEGIN
    EditorEffectModeListPanel::ATC_Tick();
    m_needle.Tick(*this);
    V_GUARD_END("ATC_Tick")
}

BRONTEL_EFFECT_EDITOR_CLASS(EditorEffectBusComp, EditorEffectEditorPanel)

EditorEffectBusComp::EditorEffectBusComp() : EditorEffectEditorPanel(TheClass())
{
    V_GUARD_BEGIN
    LoadSkin("BusComp.skin", Effect::GetNumberOfParametersForEffect(Effect::e_busCompressor), Effect::e_busCompressor);
    // Here the meter is connected from the constructor, after the skin, as this panel has no
    // LoadSkin step of its own in which to do it.
    m_needle.Connect(*this);
    V_GUARD_END("EditorEffectBusComp")
}

void EditorEffectBusComp::ATC_Tick()
{
    V_GUARD_BEGIN
    EditorEffectEditorPanel::ATC_Tick();
    // The needle moves once per tick, so the tick rate sets how fast it climbs back.
    m_needle.Tick(*this);
    V_GUARD_END("ATC_Tick")
}

BRONTEL_EFFECT_EDITOR_CLASS(EditorEffectFilterBase, EditorEffectEditorPanel)

EditorEffectFilterBase::EditorEffectFilterBase(VClass* pClass, const EffectModeList& list)
    : EditorEffectModeListPanel(pClass, list)
{
}

void EditorEffectFilterBase::GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text,
                                            SRect& placement)
{
    V_GUARD_BEGIN
    // Tips read the same whatever locale the host set.
    VFoundation::VCLocaleScope cLocale;
    // The locale object lives until the method returns, so the base class does its formatting
    // while it is in force.
    EditorEffectEditorPanel::GetToolTipText(request, text, placement);
    V_GUARD_END("GetToolTipText")
}

// The offset is chosen per effect and not per list. Two of these panels share kListB, yet item 1
// is sent as about 0.0635 with the 0.02 offset and as about 0.0435 without it.
BRONTEL_MODE_LIST_EFFECT_EDITOR_BODY(EditorEffectFilter303, EditorEffectFilterBase, e_filter303, "Filter303.skin",
                                     List(1, kListA, 0.02f, kFilterLines, true))
BRONTEL_MODE_LIST_EFFECT_EDITOR_BODY(EditorEffectFilterJuno106, EditorEffectFilterBase, e_filterHoover,
                                     "Filter106.skin", List(1, kListB, 0.02f, kFilterLines, true))
BRONTEL_MODE_LIST_EFFECT_EDITOR_BODY(EditorEffectFilterLadder, EditorEffectFilterBase, e_filterGrandad,
                                     "FilterLadder.skin", List(1, kListC, 0.0f, kFilterLines, true))
BRONTEL_MODE_LIST_EFFECT_EDITOR_BODY(EditorEffectFilterMS20, EditorEffectFilterBase, e_filterFatty,
                                     "FilterMS20.skin", List(1, kListE, 0.0f, kFilterLines, true))
BRONTEL_MODE_LIST_EFFECT_EDITOR_BODY(EditorEffectFilterProdigy, EditorEffectFilterBase, e_filterGenius,
                                     "FilterProdigy.skin", List(1, kListB, 0.0f, kFilterLines, true))
BRONTEL_MODE_LIST_EFFECT_EDITOR_BODY(EditorEffectFilterSH101, EditorEffectFilterBase, e_filterJapan,
                                     "Filter101.skin", List(1, kListD, 0.02f, kFilterLines, true))

// ---------------------------------------------------------------------------
// Ring modulator

BRONTEL_EFFECT_EDITOR_CLASS(EditorEffectRingSting, EditorEffectEditorPanel)

namespace {
// These numbers serve both as parameter indices and as the keys given to GetControl.
constexpr unsigned int kRingTypeParameter = 1;
constexpr unsigned int kRingPitchParameter = 2;
} // namespace

// The LoadSkin call reaches this class's own version, which also fills the waveform combo, because
// the object is already of this class when the constructor body runs.
EditorEffectRingSting::EditorEffectRingSting() : EditorEffectEditorPanel(TheClass())
{
    V_GUARD_BEGIN
    LoadSkin("RingSting.skin", Effect::GetNumberOfParametersForEffect(Effect::e_ringMod), Effect::e_ringMod);
    V_GUARD_END("EditorEffectRingSting")
}

void EditorEffectRingSting::LoadSkin(const char* fileName, unsigned int parameterCount, Effect::EEffectType type)
{
    V_GUARD_BEGIN
    EditorEffectEditorPanel::LoadSkin(fileName, parameterCount, type);
    FillCombo(GetControl(kRingTypeParameter), kRingWaveforms, 7, 0);
    V_GUARD_END("LoadSkin")
}

void EditorEffectRingSting::UpdateToMatchEffect(const Effect* effect, bool force)
{
    V_GUARD_BEGIN
    EditorEffectEditorPanel::UpdateToMatchEffect(effect, force);
    // As with the mode lists, the combo is set after the base update and only for an effect of
    // this panel's type. The 6 is the last index of the seven waveforms.
    if (effect != nullptr && effect->GetEffectType() == m_effectType)
        ShowComboItem(GetControl(kRingTypeParameter),
                      effect->GetParameter(kRingTypeParameter, ModulationSources::e_actual), 6.0f);
    V_GUARD_END("UpdateToMatchEffect")
}

void EditorEffectRingSting::GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text,
                                           SRect& placement)
{
    V_GUARD_BEGIN
    // Tips read the same whatever locale the host set.
    VFoundation::VCLocaleScope cLocale;
    VCtrl::Ctrl* control = request.GetCtrl();
    // Only the pitch control gets the frequency text. If the skin puts a combo box at that
    // parameter, the tip comes from the base class instead.
    if (control == nullptr || control != GetControl(kRingPitchParameter) ||
        control->IsKindOfClass(VCtrl::CtrlComboBox::TheClass())) {
        EditorEffectEditorPanel::GetToolTipText(request, text, placement);
        return;
    }
    const float v = control->FloatValue();
    // Maps 0 to 1 onto six octaves either side of key 69: 0 gives -3, 0.5 gives 69 and 1 gives
    // 141. The cast drops fractions towards zero before 69 is added, so 0.51, which is 1.44
    // semitones up, reads as key 70, and 0.49 as key 68.
    const int key = static_cast<int>((12.0f * v - 6.0f) * 12.0f) + 69;
    const float frequency = VMIDIConvert::MIDIKeyToFrequency(key);
    char name[128] = {};
    VMIDIConvert::IntToKeyName(key, name, sizeof(name));
    // The unit changes at 1000, so 999 stays in Hz and 1500 reads as 1.50 kHz.
    if (frequency >= 1000.0f)
        text.Format("%s: %.02f kHz (%s)", control->GetDisplayName().Buffer(), frequency * 0.001, name);
    else
        text.Format("%s: %.02f Hz (%s)", control->GetDisplayName().Buffer(), static_cast<double>(frequency), name);
    V_GUARD_END("GetToolTipText")
}

// ---------------------------------------------------------------------------
// Tool tips in physical units

void EditorEffectTinCan::GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text,
                                        SRect& placement)
{
    V_GUARD_BEGIN
    // Tips read the same whatever locale the host set.
    VFoundation::VCLocaleScope cLocale;
    VCtrl::Ctrl* control = request.GetCtrl();
    if (control != nullptr && control == GetControl(0)) {
        const float v = control->FloatValue();
        const float lnMin = std::log(0.001f);
        // An exponential curve from 0.001 at 0 to 1 at 1, rising a thousandfold over the control's
        // travel. Halfway it gives about 0.0316.
        float g = std::exp(v * -lnMin + lnMin);
        // Keeps rounding in the exponential from pushing the time outside 200 to 50000 ms.
        g = g < 0.0f ? 0.0f : (g > 1.0f ? 1.0f : g);
        // The ends come out at 249.8 ms, shown as 249 msec because the cast below truncates, and
        // 50 seconds; the middle is about 1775 ms, shown as 1.77 sec.
        const float ms = 49800.0f * g + 200.0f;
        if (ms >= 1000.0f)
            text.Format("%s: %.02f sec", control->GetDisplayName().Buffer(), static_cast<double>(ms) * 0.001);
        else
            text.Format("%s: %03li msec", control->GetDisplayName().Buffer(), static_cast<long>(ms));
        return;
    }
    if (control != nullptr && control == GetControl(1)) {
        // A straight line from 0.07 at 0 to 0.98 at 1.
        const double meters = 0.91 * static_cast<double>(control->FloatValue()) + 0.07;
        text.Format("%s: %.02f meters", control->GetDisplayName().Buffer(), meters);
        return;
    }
    EditorEffectEditorPanel::GetToolTipText(request, text, placement);
    V_GUARD_END("GetToolTipText")
}

void EditorEffectComb::GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text,
                                      SRect& placement)
{
    V_GUARD_BEGIN
    // Tips read the same whatever locale the host set.
    VFoundation::VCLocaleScope cLocale;
    VCtrl::Ctrl* control = request.GetCtrl();
    // Matches a button whatever its ID, and comes before the ID test below, so a button with ID 3
    // would still show a sign and not a percentage.
    if (control != nullptr && control->IsKindOfClass(VCtrl::CtrlButton::TheClass())) {
        // The module's own names: value 0 is positive feedback, 1 negative.
        text.Format("%s: %s", control->GetDisplayName().Buffer(), control->BoolValue() ? "-ve" : "+ve");
        return;
    }
    if (control != nullptr && control->GetID() == 3) {
        // Padded to three digits and truncated: 0.5 reads 050% and 0.999 reads 099%.
        text.Format("%s: %03li%%", control->GetDisplayName().Buffer(),
                    static_cast<long>(control->FloatValue() * 100.0f));
        return;
    }
    EditorEffectEditorPanel::GetToolTipText(request, text, placement);
    V_GUARD_END("GetToolTipText")
}

void EditorEffectTransientDesigner::GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text,
                                                   SRect& placement)
{
    V_GUARD_BEGIN
    // Tips read the same whatever locale the host set.
    VFoundation::VCLocaleScope cLocale;
    VCtrl::Ctrl* control = request.GetCtrl();
    // Full span in dB for controls 0, 1 and 2, indexed by control ID. The ID test below has to
    // match the number of entries, or the lookup would run past the table.
    static const float kRanges[] = {30.0f, 48.0f, 24.0f};
    if (control != nullptr && !control->IsKindOfClass(VCtrl::CtrlButton::TheClass()) && control->GetID() >= 0 &&
        control->GetID() < 3) {
        // The middle of the travel is 0 dB, and half the span lies on each side, so control 0
        // covers -15 to +15. Control 1 at 0.75 gives 0.25 times 48, which is 12 dB.
        const float db = (control->FloatValue() - 0.5f) * kRanges[control->GetID()];
        text.Format("%s: %0.2fdB", control->GetDisplayName().Buffer(), static_cast<double>(db));
        return;
    }
    EditorEffectEditorPanel::GetToolTipText(request, text, placement);
    V_GUARD_END("GetToolTipText")
}

// ---------------------------------------------------------------------------

VClass* EditorEffectEditorPanel::EditorClassForType(Effect::EEffectType type)
{
    // Answers which class would edit a type without creating a panel. It has the same cases as
    // MakeEditorForType; a type added to only one of them would report a class that is never
    // built, or build a panel whose class is not reported.
    switch (type) {
    case Effect::e_gain: return EditorEffectGain::TheClass();
    case Effect::e_stereoWidth: return EditorEffectWidth::TheClass();
    case Effect::e_parametricEQ: return EditorEffectParaEQ::TheClass();
    case Effect::e_djEQ: return EditorEffectDJEQ::TheClass();
    case Effect::e_channelCompressor: return EditorEffectChannelComp::TheClass();
    case Effect::e_busCompressor: return EditorEffectBusComp::TheClass();
    case Effect::e_noiseGate: return EditorEffectNoiseGate::TheClass();
    case Effect::e_envelopeShaper: return EditorEffectTransientDesigner::TheClass();
    case Effect::e_delay: return EditorEffectDelay::TheClass();
    case Effect::e_flanger: return EditorEffectFlanger::TheClass();
    case Effect::e_chorus: return EditorEffectChorus::TheClass();
    case Effect::e_phaser: return EditorEffectPhaser::TheClass();
    case Effect::e_distortion: return EditorEffectDistortion::TheClass();
    case Effect::e_bitCrusher: return EditorEffectCrusher::TheClass();
    case Effect::e_ringMod: return EditorEffectRingSting::TheClass();
    case Effect::e_frequencyShifter: return EditorEffectShifter::TheClass();
    case Effect::e_filter: return EditorEffectFilter::TheClass();
    case Effect::e_modulatedFilter: return EditorEffectModFilter::TheClass();
    case Effect::e_combFilter: return EditorEffectComb::TheClass();
    case Effect::e_filter303: return EditorEffectFilter303::TheClass();
    // The enum names of the modelled filters do not resemble their class names, so the pairing
    // here has to agree with the type given to each class's constructor macro above.
    case Effect::e_filterHoover: return EditorEffectFilterJuno106::TheClass();
    case Effect::e_filterGrandad: return EditorEffectFilterLadder::TheClass();
    case Effect::e_filterFatty: return EditorEffectFilterMS20::TheClass();
    case Effect::e_filterGenius: return EditorEffectFilterProdigy::TheClass();
    case Effect::e_filterJapan: return EditorEffectFilterSH101::TheClass();
    case Effect::e_audioFreezer: return EditorEffectFreeze::TheClass();
    case Effect::e_tinCanVerb: return EditorEffectTinCan::TheClass();
    case Effect::e_variEQ: return EditorEffectVariEQ::TheClass();
    // A type with no case has no editor, and the caller must be ready for null.
    default: return nullptr;
    }
}

// Each call allocates a new panel and keeps no pointer to it, so the caller is responsible for the
// result. It takes no parent or effect; those have to be supplied afterwards.
EditorEffectEditorPanel* EditorEffectEditorPanel::MakeEditorForType(Effect::EEffectType type)
{
    switch (type) {
    case Effect::e_gain: return new EditorEffectGain();
    case Effect::e_stereoWidth: return new EditorEffectWidth();
    case Effect::e_parametricEQ: return new EditorEffectParaEQ();
    case Effect::e_djEQ: return new EditorEffectDJEQ();
    case Effect::e_channelCompressor: return new EditorEffectChannelComp();
    case Effect::e_busCompressor: return new EditorEffectBusComp();
    case Effect::e_noiseGate: return new EditorEffectNoiseGate();
    case Effect::e_envelopeShaper: return new EditorEffectTransientDesigner();
    case Effect::e_delay: return new EditorEffectDelay();
    case Effect::e_flanger: return new EditorEffectFlanger();
    case Effect::e_chorus: return new EditorEffectChorus();
    case Effect::e_phaser: return new EditorEffectPhaser();
    case Effect::e_distortion: return new EditorEffectDistortion();
    case Effect::e_bitCrusher: return new EditorEffectCrusher();
    case Effect::e_ringMod: return new EditorEffectRingSting();
    case Effect::e_frequencyShifter: return new EditorEffectShifter();
    case Effect::e_filter: return new EditorEffectFilter();
    case Effect::e_modulatedFilter: return new EditorEffectModFilter();
    case Effect::e_combFilter: return new EditorEffectComb();
    case Effect::e_filter303: return new EditorEffectFilter303();
    case Effect::e_filterHoover: return new EditorEffectFilterJuno106();
    case Effect::e_filterGrandad: return new EditorEffectFilterLadder();
    case Effect::e_filterFatty: return new EditorEffectFilterMS20();
    case Effect::e_filterGenius: return new EditorEffectFilterProdigy();
    case Effect::e_filterJapan: return new EditorEffectFilterSH101();
    case Effect::e_audioFreezer: return new EditorEffectFreeze();
    case Effect::e_tinCanVerb: return new EditorEffectTinCan();
    case Effect::e_variEQ: return new EditorEffectVariEQ();
    // Returns null for the same types as the class lookup, with nothing allocated.
    default: return nullptr;
    }
}
