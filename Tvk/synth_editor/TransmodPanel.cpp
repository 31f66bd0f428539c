/*
 * Ties a row of source buttons to the current engine and turns clicks into calls or synth
 * messages. The constructor finds the buttons through LoadSkin, and SetDelegate supplies the
 * engine that their styles and macro names are read from. HandleMessage then chooses how much to
 * refresh, from one button's style to the whole row. In the other direction a value change goes to
 * the registered delegates, while a right click opens a menu whose choice comes back through
 * CommandEvent. A source number is name index, child ID and modulation source at once, so those
 * three numberings must agree.
 */
#include "synth_editor/TransmodPanel.h"

#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "editor/EditorUtility.h"
#include "editor/FlashingButton.h"
#include "effects/Effect.h"
#include "effects/EffectChain.h"
#include "effects/UndoAllocator.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlOptionMenu.h"

#include "VFoundation/VLog.h"
#include "VFoundation/VMethodGuard.h"

#include <cctype>
#include <cmath>
#include <string>

V_DEFINE_CLASS_NAMED(TransmodPanel, VCtrl::CtrlPanel, "TransmodPanel")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(TransmodPanel)

namespace {

const char* const kSourceNames[TransmodPanel::kNumberOfSources] = {
    "Actual parameter", "Fast envelope", "Slow envelope", "Velocity", "Note on randomisation", "Voice LFO 1",
    "Voice LFO 2", "Amp envelope * velocity", "Fast envelope * velocity", "Ramp", "Sample and Hold",
    "Macro Dial 1", "Macro Dial 2", "Fast envelope * macro dial 3", "Slow envelope * macro dial 4",
    "Global LFO 1", "Global LFO 2", "Graph 1", "Graph 2", "Graph 3", "Graph 4"};

constexpr int kNumberOfMacros = 4;

// Source 0 is the parameter's own value and not a modulator, so it is left out: 1 and 14 give
// true, 0 and 15 give false.
bool IsNonGlobal(int source)
{
    return source >= 1 && source < TransmodPanel::kFirstGlobalSource;
}

// The magnitude is compared, so a negative depth counts as modulation just like a positive one of
// the same size.
bool IsDepth(float value)
{
    return std::fabs(value) >= Engine::kModulationThreshold;
}

ModulationSources::EModulationSources AsSource(int source)
{
    return static_cast<ModulationSources::EModulationSources>(source);
}

// An effect of the chain that holds something: a slot without an effect counts as empty.
const Effect* FilledEffect(const Engine& engine, int slot)
{
    const Effect* effect = engine.GetEffectChain().GetEffect(static_cast<unsigned>(slot));
    return effect != nullptr && effect->GetEffectType() != Effect::e_noEffect ? effect : nullptr;
}

} // namespace

// An index outside the table yields an empty string and not null, so the result can be used as
// text without a check.
const char* TransmodPanel::SourceDisplayName(int source)
{
    return source >= 0 && source < kNumberOfSources ? kSourceNames[source] : "";
}

TransmodPanel::TransmodPanel(VClass* pClass) : CtrlPanel(nullptr, pClass != nullptr ? pClass : TheClass())
{
    V_GUARD_BEGIN
    LoadSkin();
    V_GUARD_END("TransmodPanel")
}

// The menu's command events name this panel as their listener, so the shared menu has to be given
// up before the panel goes.
TransmodPanel::~TransmodPanel()
{
    EditorUtility::ReleaseSharedRightClickMenu(this);
}

// Works without a delegate or engine. If the button group is not found, m_group stays null;
// GetButton then returns null for each source and the refresh methods pass over them.
void TransmodPanel::LoadSkin()
{
    V_GUARD_BEGIN
    EditorUtility::LoadPanelSkin(*this, kSkinSection, kSkinFileName, false, false);
    VCtrl::Ctrl* found = nullptr;
    VCtrl::Ctrl::Connect(&found, this, "TransmodButtons", -1, VCtrl::CtrlButtonGroup::TheClass(), this);
    // The static cast relies on Connect having been asked for the CtrlButtonGroup class; change
    // that argument and this cast has to change with it.
    m_group = static_cast<VCtrl::CtrlButtonGroup*>(found);
    // Buttons are looked up by ID in GetButton and the group's value is read as a source number in
    // ControlEvent, so child IDs, not positions, have to identify them.
    if (m_group != nullptr)
        m_group->SetUseChildIDs(true);
    m_normalStyle = VObjectRef<VCtrl::CtrlStyle>(VCtrl::CtrlStyle::FindStyleWithName("TransmodButtonStyle"));
    m_usedStyle = VObjectRef<VCtrl::CtrlStyle>(VCtrl::CtrlStyle::FindStyleWithName("TransmodUsedButtonStyle"));
    for (int source = 0; source < kNumberOfSources; ++source)
        if (VCtrl::CtrlButton* button = GetButton(source)) {
            // The display name is what GetToolTipText shows. UpdateControlSource later changes
            // only the text on a macro button, so its tooltip keeps the fixed name from the table.
            button->SetDisplayName(kSourceNames[source]);
            button->SetToolTipProvider(this);
        }
    V_GUARD_END("LoadSkin")
}

// Null covers three cases: no group, a source out of range, or a child with that ID that is not a
// CtrlButton. Callers have to test the result.
VCtrl::CtrlButton* TransmodPanel::GetButton(int source) const
{
    if (m_group == nullptr || source < 0 || source >= kNumberOfSources)
        return nullptr;
    return dynamic_cast<VCtrl::CtrlButton*>(m_group->GetChildWithID(source));
}

// Looked up afresh on each call, because the current engine index can change between calls. Null
// without a delegate.
Engine* TransmodPanel::CurrentEngine() const
{
    return m_pDelegate != nullptr ? m_pDelegate->GetEngineUI(m_pDelegate->GetCurrentEngineIndex()) : nullptr;
}

// The refresh runs only if SetDelegateAndListen reports success; otherwise the buttons keep the
// state they had.
void TransmodPanel::SetDelegate(IEditorDelegate* delegate)
{
    V_GUARD_BEGIN
    if (!SetDelegateAndListen(delegate, this))
        return;
    UpdateControls();
    V_GUARD_END("SetDelegate")
}

// Keeps the bare pointer without owning it, and the panel has no call to remove it, so a delegate
// must outlive the last selection this panel reports. One registered twice is told twice.
void TransmodPanel::RegisterTransmodDelegate(ITransmodDelegate* delegate)
{
    if (delegate != nullptr)
        m_transmodDelegates.push_back(delegate);
}

// The size is read again on each pass, so a delegate added during the round is told in that same
// round.
void TransmodPanel::TellDelegates(int source)
{
    // A delegate may register another while it is told: index, not iterator.
    for (size_t i = 0; i < m_transmodDelegates.size(); ++i)
        m_transmodDelegates[i]->TransmodIndexWasSelected(source);
}

void TransmodPanel::UpdateControls()
{
    V_GUARD_BEGIN
    for (int macro = 0; macro < kNumberOfMacros; ++macro)
        UpdateControlSource(macro);
    // Starts at 1 because source 0 is never counted as used and so has no second style to switch
    // to.
    for (int source = 1; source < kNumberOfSources; ++source)
        UpdateButtonStyle(source);
    Invalidate();
    V_GUARD_END("UpdateControls")
}

// Takes a macro number from 0 to 3, not a source number: macro 2 belongs to the button of source
// 11 + 2 = 13. Other numbers are ignored.
void TransmodPanel::UpdateControlSource(int macro)
{
    V_GUARD_BEGIN
    const Engine* engine = CurrentEngine();
    VCtrl::CtrlButton* button = macro >= 0 && macro < kNumberOfMacros ? GetButton(kFirstMacroSource + macro) : nullptr;
    if (engine == nullptr || button == nullptr)
        return;
    // The audio thread may rename the macro while this reads it.
    char text[FixedString::kBufferSize];
    engine->GetControlName(static_cast<unsigned>(macro)).CopyTo(text);
    std::string name = text;
    // std::toupper is defined only for unsigned char values and EOF, and a plain char above 127
    // may be negative, hence the cast before the call.
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    button->SetText(name.c_str());
    button->Invalidate();
    V_GUARD_END("UpdateControlSource")
}

// Works out the used state from the engine each time and keeps no copy, so it can be called after
// any change and in any order.
void TransmodPanel::UpdateButtonStyle(int source)
{
    V_GUARD_BEGIN
    VCtrl::CtrlButton* button = GetButton(source);
    if (button == nullptr)
        return;
    // A style the skin did not provide is null; the button then keeps its present style but is
    // still redrawn.
    VCtrl::CtrlStyle* style = IsTransmodSourceUsed(source) ? m_usedStyle.Get() : m_normalStyle.Get();
    if (style != nullptr)
        button->SetStyle(style);
    button->Invalidate();
    V_GUARD_END("UpdateButtonStyle")
}

// Searches the engine's own parameters first, then the mix and parameters of each filled effect
// slot, and stops at the first depth that reaches the threshold. An unused source therefore costs
// the full search, which UpdateControls repeats for 20 sources.
bool TransmodPanel::IsTransmodSourceUsed(int source) const
{
    V_GUARD_BEGIN
    const Engine* engine = CurrentEngine();
    if (source <= 0 || source >= kNumberOfSources || engine == nullptr)
        return false;
    for (int parameter = 0; parameter < Engine::kNumberOfEngineParameters; ++parameter)
        if (IsDepth(engine->GetEngineParameter(static_cast<Engine::EEngineParameters>(parameter), AsSource(source))))
            return true;
    for (int slot = 0; slot < EffectChain::kNumberOfEffects; ++slot) {
        const Effect* effect = FilledEffect(*engine, slot);
        if (effect == nullptr)
            continue;
        // The mix has its own depths, apart from the numbered parameters, so a source that
        // modulates only the mix would be missed without this test.
        if (IsDepth(effect->GetMix(AsSource(source))))
            return true;
        for (unsigned parameter = 0; parameter < Effect::kNumberOfParameters; ++parameter)
            if (IsDepth(effect->GetParameter(parameter, AsSource(source))))
                return true;
    }
    V_GUARD_END("IsTransmodSourceUsed")
    return false;
}

// Switches sources 1 to 14 off or every button of the group back on. The flag is stored even when
// there is no group, since the right-click menu depends on it as well.
void TransmodPanel::HideNonGlobalTransmodSources(bool globalOnly)
{
    V_GUARD_BEGIN
    m_globalOnly = globalOnly;
    if (m_group == nullptr) {
        Invalidate();
        return;
    }
    if (!globalOnly) {
        for (int i = 0; i < m_group->ButtonCount(); ++i)
            if (VCtrl::CtrlButton* button = m_group->ButtonAtIndex(i))
                button->SetEnabled(true);
    } else {
        const int current = m_group->IntValue();
        for (int source = 1; source < kFirstGlobalSource; ++source)
            if (VCtrl::CtrlButton* button = GetButton(source))
                button->SetEnabled(false);
        // A selection that has just been disabled cannot stay: with source 5 chosen, the group
        // falls back to 0 and the delegates are told so. A global source such as 16 stays
        // selected.
        if (IsNonGlobal(current)) {
            m_group->SetValue(0);
            TellDelegates(0);
        }
    }
    Invalidate();
    V_GUARD_END("HideNonGlobalTransmodSources")
}

// Calls the given function once for each source from 1 up, leaving out 0, whose value is the
// parameter itself and not a depth. The template is defined in this source file, so it can only be
// instantiated here.
template <class Depth>
void TransmodPanel::FlashSources(Depth depth)
{
    for (int source = 1; source < kNumberOfSources; ++source) {
        if (!IsDepth(depth(AsSource(source))))
            continue;
        // The cast gives null both for a missing button and for one of another class, so a skin
        // with plain buttons simply does not flash.
        if (auto* button = dynamic_cast<SingleFlashButton*>(GetButton(source)))
            button->DoFlash();
    }
}

void TransmodPanel::FlashTransmodSourcesForParameter(Engine::EEngineParameters parameter)
{
    V_GUARD_BEGIN
    const Engine* engine = CurrentEngine();
    if (engine == nullptr || parameter < 0 || parameter >= Engine::kNumberOfEngineParameters)
        return;
    FlashSources([&](ModulationSources::EModulationSources source) {
        return engine->GetEngineParameter(parameter, source);
    });
    V_GUARD_END("FlashTransmodSourcesForParameter")
}

// Slot and parameter arrive straight from a message in HandleMessage, so both are checked here
// before they are used as indices. An empty slot flashes nothing.
void TransmodPanel::FlashTransmodSourcesForEffectParameter(int slot, int parameter)
{
    V_GUARD_BEGIN
    const Engine* engine = CurrentEngine();
    if (engine == nullptr || slot < 0 || slot >= EffectChain::kNumberOfEffects || parameter < 0 ||
        parameter >= static_cast<int>(Effect::kNumberOfParameters))
        return;
    const Effect* effect = FilledEffect(*engine, slot);
    if (effect == nullptr)
        return;
    FlashSources([&](ModulationSources::EModulationSources source) {
        return effect->GetParameter(static_cast<unsigned>(parameter), source);
    });
    V_GUARD_END("FlashTransmodSourcesForEffectParameter")
}

// The point is taken relative to the button group. Choosing an item changes nothing here; it sends
// a command with the source as its value to CommandEvent.
void TransmodPanel::ShowMenuForTransmodSource(int source, const SPoint& point)
{
    V_GUARD_BEGIN
    const Engine* engine = CurrentEngine();
    if (engine == nullptr || source < 0 || source >= kNumberOfSources)
        return;
    // In global-only mode the source is shown as uni-polar whatever the engine holds, and the
    // bi-polar item is disabled below.
    const bool uniPolar = m_globalOnly || engine->IsModulationSourceUniPolar(AsSource(source));
    // For source 0 the menu still appears, but with all three items disabled and neither polarity
    // ticked.
    const bool real = source != 0;
    VCtrl::CtrlOptionMenu* menu = EditorUtility::TakeSharedRightClickMenu(this);
    if (menu == nullptr)
        return;
    // Holds a reference for the rest of the method, so the menu stays alive while it is filled and
    // shown.
    VObjectRef<VCtrl::CtrlOptionMenu> keep(menu);
    menu->AddCheckItem(real && uniPolar, "Uni-polar modulator", CmdEvent(e_uniPolar, SValue(source), this), real);
    menu->AddCheckItem(real && !uniPolar, "Bi-polar modulator", CmdEvent(e_biPolar, SValue(source), this),
                       real && !m_globalOnly);
    menu->AddDivider();
    VString remove;
    remove.Format("Remove all modulation destinations for %s", Engine::ModulationParameterToUserString(source).Buffer());
    menu->AddItem(nullptr, remove.Buffer(), CmdEvent(e_removeDestinations, SValue(source), this),
                  real && IsTransmodSourceUsed(source));
    // Moves the point from the group's coordinates to the panel's, as the menu is opened with the
    // panel as its parent.
    SPoint at = point;
    if (m_group != nullptr)
        at += m_group->GetRect().m_origin;
    menu->SetIsAttatchedMenu();
    menu->Appear(at, 0, this, 0, 0);
    V_GUARD_END("ShowMenuForTransmodSource")
}

// Each known command becomes one undo step and one message to the synth; an unknown command leaves
// before either. The engine is not changed directly from here.
void TransmodPanel::CommandEvent(CmdEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr) {
        VLog::Trace("%s, Failed because the event is NULL\n", "CommandEvent");
        return;
    }
    if (m_pDelegate == nullptr)
        return;
    const int source = event->GetValue().GetValue().ValueAsInt();
    const int engine = m_pDelegate->GetCurrentEngineIndex();
    const char* format = nullptr;
    MessageType::EMessageType type = MessageType::e_removeModDestinations;
    SValue value0(source);
    SValue value1;
    switch (event->GetCmdID()) {
    case e_uniPolar:
    case e_biPolar:
        format = "Changed %s modulation mode";
        type = MessageType::e_setModSourcePolarMode;
        // True asks for uni-polar and false for bi-polar, which lets both commands share one
        // message type.
        value1 = SValue(event->GetCmdID() == e_uniPolar);
        break;
    case e_removeDestinations:
        format = "Changed %s modulation destinations";
        break;
    case e_removeAllDestinations:
        format = "Cleared all modulation destinations";
        // A source of -1 stands for all sources in the message, replacing whatever source the
        // event carried.
        value0 = SValue(-1);
        break;
    default:
        return;
    }
    // The format for clearing everything has no placeholder, so the source name passed along is
    // simply not used there.
    VString description;
    description.Format(format, Engine::ModulationParameterToUserString(source).Buffer());
    // The undo step comes before the post, so that it is made from the engine as it was before the
    // change.
    if (UndoAllocator* allocator = m_pDelegate->GetUndoAllocator())
        allocator->CreateEngineUndo(description, engine);
    if (MessagePort* port = m_pDelegate->GetMessagePort())
        port->PostMessageToSynth(type, engine, -1, -1, -1, -1, -1, value0, value1);
    V_GUARD_END("CommandEvent")
}

// Does nothing until a delegate is set, so a button chosen before that is not reported to the
// transmod delegates.
void TransmodPanel::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->GetSource() == nullptr || m_pDelegate == nullptr)
        return;
    switch (event->GetEventID()) {
    case VCtrl::CtrlEvent::kMouseRBD:
        if (event->GetSource() == m_group)
            ShowMenuForTransmodSource(event->GetExtraCode(), event->GetPoint());
        break;
    case VCtrl::CtrlEvent::kCtrlValCh:
        if (m_group != nullptr)
            TellDelegates(m_group->IntValue());
        break;
    default:
        break;
    }
    V_GUARD_END("ControlEvent")
}

// Messages that touch one source restyle one button; a new preset or engine, or a source of -1,
// refreshes the whole row.
void TransmodPanel::HandleMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr || m_pDelegate == nullptr)
        return;
    switch (message->GetMessageType()) {
    case MessageType::e_updatePresetLoaded:
    case MessageType::e_updateSelectedEngineChanged:
        UpdateControls();
        break;
    case MessageType::e_updateEngineParameter: {
        const int source = message->GetValue1().ValueAsInt();
        // Source 0 is a change of the parameter's own value, which cannot alter which sources are
        // in use, so nothing is refreshed.
        if (source == -1)
            UpdateControls();
        else if (source != 0)
            UpdateButtonStyle(source);
        break;
    }
    case MessageType::e_updateEngineControlSource:
        UpdateControlSource(message->GetValue0().ValueAsInt());
        break;
    case MessageType::e_updateFlashTransmod:
        FlashTransmodSourcesForEffectParameter(message->GetValue0().ValueAsInt(), message->GetValue1().ValueAsInt());
        break;
    case MessageType::e_updateEffectMix:
        for (int source = kFirstMacroSource; source < kFirstMacroSource + kNumberOfMacros; ++source)
            UpdateButtonStyle(source);
        break;
    case MessageType::e_updateEffectParameter: {
        // An index of -2 is accepted whichever engine is current; any other index has to match the
        // engine on display.
        const int engine = message->GetEngineIndex();
        if (engine != -2 && engine != m_pDelegate->GetCurrentEngineIndex())
            break;
        // Apart from -1, the source is this value modulo the 21 sources: 47 gives 5. The second
        // addition and modulo keep a negative value in range, so -3 gives 18 and not -3.
        const int value = message->GetValue1().ValueAsInt();
        if (value == -1)
            UpdateControls();
        else
            UpdateButtonStyle(((value % kNumberOfSources) + kNumberOfSources) % kNumberOfSources);
        break;
    }
    default:
        break;
    }
    V_GUARD_END("HandleMessage")
}

// Without a control the text is left as the caller passed it, and the placement rectangle is never
// changed.
void TransmodPanel::GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text, SRect&)
{
    V_GUARD_BEGIN
    if (const VCtrl::Ctrl* control = request.GetCtrl())
        text = control->GetDisplayName();
    V_GUARD_END("GetToolTipText")
}
