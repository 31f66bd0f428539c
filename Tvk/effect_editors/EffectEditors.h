#pragma once
// The editor of each effect type: most are their skin and the base; some
// add a named item list for a stepped parameter, tool tips in physical
// units, a response plot (EffectPlotEditors.h) or a needle meter.

#include "effect_editors/EditorEffectEditorPanel.h"
#include "effect_editors/EffectPlotEditors.h"

namespace VCtrl {
class CtrlMeter;
}

#define BRONTEL_PLAIN_EFFECT_EDITOR(Cls)          \
    class Cls : public EditorEffectEditorPanel    \
    {                                             \
        V_DECLARE_CLASS(Cls)                      \
    public:                                       \
        Cls();                                    \
        static Cls* New() { return nullptr; }     \
    };

BRONTEL_PLAIN_EFFECT_EDITOR(EditorEffectGain)
BRONTEL_PLAIN_EFFECT_EDITOR(EditorEffectWidth)
BRONTEL_PLAIN_EFFECT_EDITOR(EditorEffectNoiseGate)
BRONTEL_PLAIN_EFFECT_EDITOR(EditorEffectDelay)
BRONTEL_PLAIN_EFFECT_EDITOR(EditorEffectFlanger)
BRONTEL_PLAIN_EFFECT_EDITOR(EditorEffectChorus)
BRONTEL_PLAIN_EFFECT_EDITOR(EditorEffectCrusher)
BRONTEL_PLAIN_EFFECT_EDITOR(EditorEffectShifter)
BRONTEL_PLAIN_EFFECT_EDITOR(EditorEffectFreeze)

#undef BRONTEL_PLAIN_EFFECT_EDITOR

// One stepped parameter shown as a named item list: item k of N sends
// k × step (+ offset, at most 1) and a stored value v shows item v × (N - 1),
// truncated, so a value between two items shows the lower one.
struct EffectModeList
{
    unsigned int parameter;
    const char* const* items;
    int count;
    float offset;
    int lines;
    // Whether a non-combo control in the list's place sends nothing.
    bool dropsOtherControls;

    float ValueForItem(int item) const;
    int ItemForValue(float value) const;
    // A value change of the list's control on a panel: the choice's value
    // sent after its undo step, or nothing when that control is not a combo
    // box. False for any other event, which the caller handles.
    bool HandleChoice(EditorEffectEditorPanel& panel, VCtrl::CtrlEvent& event) const;
};

class EditorEffectModeListPanel : public EditorEffectEditorPanel
{
public:
    void ControlEvent(VCtrl::CtrlEvent* event) override;
    void UpdateToMatchEffect(const Effect* effect, bool force) override;
    void LoadSkin(const char* fileName, unsigned int parameterCount, Effect::EEffectType type) override;
    const EffectModeList& GetModeList() const { return m_list; }

protected:
    EditorEffectModeListPanel(VClass* pClass, const EffectModeList& list);
    // Builds the editor: the skin of the type with its item list.
    void Build(const char* skin, Effect::EEffectType type);

    const EffectModeList m_list;
};

#define BRONTEL_MODE_LIST_EFFECT_EDITOR(Cls, Base) \
    class Cls : public Base                        \
    {                                              \
        V_DECLARE_CLASS(Cls)                       \
    public:                                        \
        Cls();                                     \
        static Cls* New() { return nullptr; }      \
    };

BRONTEL_MODE_LIST_EFFECT_EDITOR(EditorEffectDistortion, EditorEffectModeListPanel)
BRONTEL_MODE_LIST_EFFECT_EDITOR(EditorEffectModFilter, EditorEffectModeListPanel)
BRONTEL_MODE_LIST_EFFECT_EDITOR(EditorEffectPhaser, EditorEffectModeListPanel)

// A compressor's needle meter ("DasMeter"), fed on each tick with control
// output 0 of the slot's module. An output that stops changing (the slot
// off, no blocks, a steady signal) lets the needle climb by 0.01 a tick to
// the top of its scale.
class CompressorNeedle
{
public:
    void Connect(EditorEffectEditorPanel& panel);
    void Tick(EditorEffectEditorPanel& panel);
    VCtrl::CtrlMeter* GetMeter() const { return m_meter; }

private:
    VCtrl::CtrlMeter* m_meter = nullptr;
    float m_meterShownValue = -50.0f;
    float m_meterLastValue = -20.0f;
};

// The ratio as a named list on "Control4", and the meter.
class EditorEffectChannelComp : public EditorEffectModeListPanel
{
    V_DECLARE_CLASS(EditorEffectChannelComp)
public:
    EditorEffectChannelComp();
    static EditorEffectChannelComp* New() { return nullptr; }
    void ATC_Tick() override;
    void LoadSkin(const char* fileName, unsigned int parameterCount, Effect::EEffectType type) override;
    VCtrl::CtrlMeter* GetMeter() const { return m_needle.GetMeter(); }

private:
    CompressorNeedle m_needle;
};

class EditorEffectBusComp : public EditorEffectEditorPanel
{
    V_DECLARE_CLASS(EditorEffectBusComp)
public:
    EditorEffectBusComp();
    static EditorEffectBusComp* New() { return nullptr; }
    void ATC_Tick() override;
    VCtrl::CtrlMeter* GetMeter() const { return m_needle.GetMeter(); }

private:
    CompressorNeedle m_needle;
};

// The six modelled filters.
class EditorEffectFilterBase : public EditorEffectModeListPanel
{
    V_DECLARE_CLASS(EditorEffectFilterBase)
public:
    static EditorEffectFilterBase* New() { return nullptr; }
    void GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text, SRect& placement) override;

protected:
    EditorEffectFilterBase(VClass* pClass, const EffectModeList& list);
};

BRONTEL_MODE_LIST_EFFECT_EDITOR(EditorEffectFilter303, EditorEffectFilterBase)
BRONTEL_MODE_LIST_EFFECT_EDITOR(EditorEffectFilterJuno106, EditorEffectFilterBase)
BRONTEL_MODE_LIST_EFFECT_EDITOR(EditorEffectFilterLadder, EditorEffectFilterBase)
BRONTEL_MODE_LIST_EFFECT_EDITOR(EditorEffectFilterMS20, EditorEffectFilterBase)
BRONTEL_MODE_LIST_EFFECT_EDITOR(EditorEffectFilterProdigy, EditorEffectFilterBase)
BRONTEL_MODE_LIST_EFFECT_EDITOR(EditorEffectFilterSH101, EditorEffectFilterBase)

#undef BRONTEL_MODE_LIST_EFFECT_EDITOR

// The waveform list on "Control2" (its changes take the base's path) and
// the pitch in Hz with its key name on "Control3".
class EditorEffectRingSting : public EditorEffectEditorPanel
{
    V_DECLARE_CLASS(EditorEffectRingSting)
public:
    EditorEffectRingSting();
    static EditorEffectRingSting* New() { return nullptr; }
    void GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text, SRect& placement) override;
    void UpdateToMatchEffect(const Effect* effect, bool force) override;
    void LoadSkin(const char* fileName, unsigned int parameterCount, Effect::EEffectType type) override;
};

#define BRONTEL_TOOL_TIP_EFFECT_EDITOR(Cls)                                                                     \
    class Cls : public EditorEffectEditorPanel                                                                  \
    {                                                                                                           \
        V_DECLARE_CLASS(Cls)                                                                                    \
    public:                                                                                                     \
        Cls();                                                                                                  \
        static Cls* New() { return nullptr; }                                                                   \
        void GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text, SRect& placement) override; \
    };

// Decay in time, size in meters.
BRONTEL_TOOL_TIP_EFFECT_EDITOR(EditorEffectTinCan)
// The mode switch by the module's names, the resonance in percent.
BRONTEL_TOOL_TIP_EFFECT_EDITOR(EditorEffectComb)
// Attack, sustain and gain in dB.
BRONTEL_TOOL_TIP_EFFECT_EDITOR(EditorEffectTransientDesigner)

#undef BRONTEL_TOOL_TIP_EFFECT_EDITOR
