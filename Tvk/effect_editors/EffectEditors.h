#pragma once
// The editor of each effect type but the Vari-EQ: most are their skin and
// the base; some add a named item list for a stepped parameter or tool tips
// in physical units.

#include "effect_editors/EditorEffectEditorPanel.h"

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
BRONTEL_PLAIN_EFFECT_EDITOR(EditorEffectParaEQ)
BRONTEL_PLAIN_EFFECT_EDITOR(EditorEffectDJEQ)
BRONTEL_PLAIN_EFFECT_EDITOR(EditorEffectChannelComp)
BRONTEL_PLAIN_EFFECT_EDITOR(EditorEffectBusComp)
BRONTEL_PLAIN_EFFECT_EDITOR(EditorEffectNoiseGate)
BRONTEL_PLAIN_EFFECT_EDITOR(EditorEffectDelay)
BRONTEL_PLAIN_EFFECT_EDITOR(EditorEffectFlanger)
BRONTEL_PLAIN_EFFECT_EDITOR(EditorEffectChorus)
BRONTEL_PLAIN_EFFECT_EDITOR(EditorEffectCrusher)
BRONTEL_PLAIN_EFFECT_EDITOR(EditorEffectShifter)
BRONTEL_PLAIN_EFFECT_EDITOR(EditorEffectFilter)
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
