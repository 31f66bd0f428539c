/*
 * Passes input to the editor's controls or, in learn mode, turns a click into the choice of a
 * target whose binding is sent to the synth. A registry pairs learnable controls with their
 * delegates and copies of their bindings. A message about changed bindings only marks the labels
 * stale; the next tick in learn mode rebuilds them from a copy of the binding map. Outside learn
 * mode a press on a control bound to a host parameter opens a host edit, mouse moves report the
 * value and the release closes it. Requests to the synth need the delegate, and host edits need
 * the instrument as well.
 */
#include "editor/RootControl.h"

#include "core/IEditorDelegate.h"
#include "core/Kriel.h"
#include "core/Message.h"
#include "core/SynthEditorBase.h"
#include "editor/Binding.h"
#include "editor/EditorUtility.h"
#include "editor/HostParamPanel.h"
#include "editor/Styles.h"
#include "editor/TabbedPanel.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlStyle.h"
#include "VCtrl/CtrlTableView.h"
#include "VCtrl/IGraphicsContext.h"
#include "VCtrl/CtrlToolTip.h"

#include "VFoundation/VMethodGuard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// A control of this root's tree, the root included.
bool InTree(const VCtrl::Ctrl* root, const VCtrl::Ctrl* control)
{
    return control != nullptr && (control == root || root->IsADescendent(control));
}

// Indices run from 0 up to, but not including, kNumberOfHostParameters; negative ones are refused.
bool IsHostParameter(int parameter)
{
    return parameter >= 0 && parameter < RootControl::kNumberOfHostParameters;
}

} // namespace

RootControl::RootControl(const SRect& rect) : CtrlRootVstGui(rect)
{
    V_GUARD_BEGIN
    Styles::InitializeStyles();
    // Where Ctrl is the gestures' command key, a Ctrl-click is no right click.
    SetRemapCtrlLeftClickToRightClick(!EditorUtility::kCtrlStandsForCommand);
    // This reference is kept until the destructor releases it. The button gets its parent only
    // when ShowClearButtonOver first needs it.
    m_pClearButton = VCtrl::CtrlButton::New();
    m_pClearButton->SetStyle(VCtrl::CtrlStyle::FindStyleWithName(kClearButtonStyleName));
    V_GUARD_END("RootControl")
}

RootControl::~RootControl()
{
    m_learnTarget = VObjectRef<VCtrl::Ctrl>();
    m_learnables.clear();
    m_learnableSet.clear();
    m_savedToolTip = VObjectRef<VCtrl::CtrlToolTip>();
    if (m_pClearButton != nullptr) {
        // Taken out of the tree before the root gives up its own reference.
        if (m_pClearButton->GetParent() != nullptr)
            m_pClearButton->GetParent()->RemoveChild(m_pClearButton);
        m_pClearButton->Release();
        m_pClearButton = nullptr;
    }
}

// Rebuilds the labels at most once per tick, however many changes were flagged since the last.
// Outside learn mode the pending flag stays set, so the labels are brought up to date on the first
// tick after learning starts.
void RootControl::ATC_Tick()
{
    V_GUARD_BEGIN
    CtrlRootVstGui::ATC_Tick();
    if (!m_bLearnMode || !m_bRefreshPending)
        return;
    m_bRefreshPending = false;
    m_bRegistryChanged = false;
    // Emptied even when there is no delegate or map, so that the labels then come out blank
    // instead of keeping old text.
    m_bindingsCopy.clear();
    if (const BindingMap* map = m_pDelegate != nullptr ? m_pDelegate->GetBindingMap() : nullptr)
        map->CopyBindings(m_bindingsCopy);
    for (size_t i = 0; i < m_learnables.size(); ++i)
        if (m_learnables[i].ctrl.Get() != nullptr && m_learnables[i].binding.Get() != nullptr)
            GetBindingDrawString(i, m_learnables[i].label);
    Invalidate();
    V_GUARD_END("ATC_Tick")
}

void RootControl::SetDelegate(IEditorDelegate* delegate)
{
    V_GUARD_BEGIN
    m_pDelegate = delegate;
    ListenFor(Message::TheClass(), this);
    // Without a delegate the copied bindings and the colours stay as they were.
    if (delegate == nullptr)
        return;
    m_bindingsCopy.clear();
    if (const BindingMap* map = delegate->GetBindingMap())
        map->CopyBindings(m_bindingsCopy);
    m_overlayColour = Styles::GetNamedColour(VString(kOverlayColourName));
    m_targetColour = Styles::GetNamedColour(VString(kTargetColourName));
    V_GUARD_END("SetDelegate")
}

void RootControl::SetKriel(Kriel* instrument)
{
    V_GUARD_BEGIN
    m_pKriel = instrument;
    if (instrument == nullptr)
        return;
    // Hosts write at most 64 characters; room for a careless one.
    char product[256] = {};
    char vendor[256] = {};
    instrument->getHostProductString(product);
    instrument->getHostVendorString(vendor);
    // Ends both strings even if the host filled the buffers without a terminator, since strcmp
    // reads up to one.
    product[sizeof(product) - 1] = vendor[sizeof(vendor) - 1] = '\0';
    // Product and vendor must both match; one match alone still counts as a VST host.
    m_bInVSTHost = !(std::strcmp(product, kOwnHostProduct) == 0 && std::strcmp(vendor, kOwnHostVendor) == 0);
    V_GUARD_END("SetKriel")
}

// Gives a binding to the entries that were added with resolveNow false. One whose delegate still
// has no answer is kept and asked about again when a learn request or a host edit needs it.
void RootControl::PostInitializeUpdateBindings()
{
    V_GUARD_BEGIN
    for (SLearnableControls& entry : m_learnables)
        if (entry.binding.Get() == nullptr && entry.delegate != nullptr)
            ResolveBinding(entry);
    UpdateCurrentBindings(true);
    Invalidate();
    V_GUARD_END("PostInitializeUpdateBindings")
}

// ---------------------------------------------------------------------------
// Registry

int RootControl::FindEntry(const VCtrl::Ctrl* control) const
{
    // Null controls are never registered, so a search for null, as when there is no learn target,
    // gives -1.
    for (size_t i = 0; i < m_learnables.size(); ++i)
        if (m_learnables[i].ctrl.Get() == control)
            return static_cast<int>(i);
    return -1;
}

bool RootControl::IsLearnable(const VCtrl::Ctrl* control) const
{
    return control != nullptr && std::any_of(m_learnableSet.begin(), m_learnableSet.end(),
                                              [control](const VObjectRef<VCtrl::Ctrl>& one) { return one.Get() == control; });
}

// Keeps a control in the set at most once, so a single erase removes it even if several entries
// named it.
void RootControl::SetLearnable(VCtrl::Ctrl* control, bool learnable)
{
    auto found = std::find_if(m_learnableSet.begin(), m_learnableSet.end(),
                              [control](const VObjectRef<VCtrl::Ctrl>& one) { return one.Get() == control; });
    if (learnable && found == m_learnableSet.end())
        m_learnableSet.emplace_back(control);
    else if (!learnable && found != m_learnableSet.end())
        m_learnableSet.erase(found);
}

// Asks the delegate only while the entry has no binding, then keeps a private copy, so later
// changes to the delegate's object do not reach the registry. Null means there was no answer, and
// the next call asks again.
Binding* RootControl::ResolveBinding(SLearnableControls& entry)
{
    if (entry.binding.Get() == nullptr && entry.delegate != nullptr) {
        VObjectRef<Binding> answer;
        entry.delegate->GetBindingForControl(entry.ctrl.Get(), answer);
        if (answer.Get() != nullptr)
            entry.binding = VObjectRef<Binding>(new Binding(*answer.Get()), true);
    }
    return entry.binding.Get();
}

// With resolveNow false the entry is added without a binding and without a search for duplicates.
// Otherwise the delegate's answer decides: with no binding the control is not registered, and with
// one equal to an entry's binding that entry is reused.
void RootControl::AddLearnableControl(VCtrl::Ctrl* control, ILearnDelegate* delegate, bool resolveNow)
{
    V_GUARD_BEGIN
    if (control == nullptr || delegate == nullptr)
        return;
    m_bRegistryChanged = true;
    if (!resolveNow) {
        SLearnableControls entry;
        entry.ctrl = VObjectRef<VCtrl::Ctrl>(control);
        entry.delegate = delegate;
        m_learnables.push_back(entry);
        SetLearnable(control, true);
        if (m_bLearnMode)
            Invalidate();
        return;
    }
    VObjectRef<Binding> answer;
    delegate->GetBindingForControl(control, answer);
    if (answer.Get() == nullptr)
        return;
    VObjectRef<Binding> copy(new Binding(*answer.Get()), true);
    // A re-created control of the same target takes over its entry.
    for (SLearnableControls& entry : m_learnables) {
        if (entry.binding.Get() != nullptr && *entry.binding.Get() == *copy.Get()) {
            // Held in a local because the old control is still needed after the entry stops naming
            // it. It remains learnable if another entry names it.
            VObjectRef<VCtrl::Ctrl> previous = entry.ctrl;
            entry.ctrl = VObjectRef<VCtrl::Ctrl>(control);
            entry.delegate = delegate;
            entry.binding = copy;
            SetLearnable(control, true);
            // The control it replaces is no longer held for nothing.
            if (previous.Get() != control && FindEntry(previous.Get()) == -1)
                SetLearnable(previous.Get(), false);
            return;
        }
    }
    SLearnableControls entry;
    entry.ctrl = VObjectRef<VCtrl::Ctrl>(control);
    entry.binding = copy;
    entry.delegate = delegate;
    m_learnables.push_back(entry);
    SetLearnable(control, true);
    V_GUARD_END("AddLearnableControl")
}

// For a control whose target has changed. An entry that has no binding yet is left for
// ResolveBinding to fill later; if the delegate has no binding any more, the entry stays
// registered without one.
void RootControl::RebindLearnableControl(VCtrl::Ctrl* control)
{
    V_GUARD_BEGIN
    const int index = FindEntry(control);
    if (index != -1 && m_learnables[static_cast<size_t>(index)].binding.Get() != nullptr) {
        SLearnableControls& entry = m_learnables[static_cast<size_t>(index)];
        // Must be emptied first, because ResolveBinding asks the delegate only when the entry has
        // no binding.
        entry.binding = VObjectRef<Binding>();
        entry.label = VString();
        if (ResolveBinding(entry) == nullptr)
            return;
    }
    m_bRegistryChanged = true;
    m_bRefreshPending = true;
    V_GUARD_END("RebindLearnableControl")
}

void RootControl::RemoveLearnableControl(VCtrl::Ctrl* control, bool removeBinding)
{
    V_GUARD_BEGIN
    const int index = FindEntry(control);
    if (index != -1) {
        const SLearnableControls& entry = m_learnables[static_cast<size_t>(index)];
        if (removeBinding && entry.binding.Get() != nullptr)
            SendBindingMessage(MessageType::e_removeBinding, *entry.binding.Get());
        // Ends the selection, so that the corner marks and the clear button do not outlive the
        // entry. The removal message above has to be sent before the erase, as it is built from
        // the entry's binding.
        if (m_learnTarget.Get() == control)
            DoClearOnScreenLearnTarget();
        m_learnables.erase(m_learnables.begin() + index);
    }
    m_bRegistryChanged = true;
    // One call removes one entry, so the control stays learnable while another entry still names
    // it.
    if (FindEntry(control) == -1)
        SetLearnable(control, false);
    V_GUARD_END("RemoveLearnableControl")
}

// Does no work itself: it asks the tick for a refresh, either when forced or when the registry has
// changed since the last one.
void RootControl::UpdateCurrentBindings(bool force)
{
    if (m_bRegistryChanged || force)
        m_bRefreshPending = true;
}

// Matches by equality of bindings, not by object, so a binding that arrives in a message finds its
// control. The first equal entry wins.
VCtrl::Ctrl* RootControl::GetCtrlForBinding(const Binding& binding) const
{
    for (const SLearnableControls& entry : m_learnables)
        if (entry.binding.Get() != nullptr && *entry.binding.Get() == binding)
            return entry.ctrl.Get();
    return nullptr;
}

// The entry's binding is only the key; the numbers shown come from the equal binding in the copied
// map. The text stays empty when the map has none, and OnMouseLButtonDown takes an empty label to
// mean there is nothing to clear.
void RootControl::GetBindingDrawString(size_t index, VString& text) const
{
    text = VString();
    if (index >= m_learnables.size() || m_learnables[index].binding.Get() == nullptr)
        return;
    const Binding& cached = *m_learnables[index].binding.Get();
    for (const Binding& bound : m_bindingsCopy) {
        if (!(bound == cached))
            continue;
        // Major indices are shown counting from one and minor ones as they are: a MIDI binding
        // with major 0 and minor 74 reads "M 1.74", a host binding with major 4 reads "H 5".
        char buffer[32];
        if (bound.IsMIDI())
            std::snprintf(buffer, sizeof(buffer), "M %d.%d", bound.GetMajorIndex() + 1, bound.GetMinorIndex());
        else
            std::snprintf(buffer, sizeof(buffer), "H %d", bound.GetMajorIndex() + 1);
        text = buffer;
        return;
    }
}

// ---------------------------------------------------------------------------
// Learn mode and requests

void RootControl::SetMIDILearnState(bool learning)
{
    // A repeated state only repaints. Running the change twice would save the tool tip after it
    // had been set to null, and the real one would be lost.
    V_GUARD_BEGIN
    if (learning != m_bLearnMode) {
        m_bLearnMode = learning;
        // Kept as it is, but drawn only in learn mode.
        if (m_pClearButton != nullptr)
            m_pClearButton->SetVisible(learning && m_bClearButtonShown);
        if (learning) {
            // No tool tips while learning.
            m_savedToolTip = VObjectRef<VCtrl::CtrlToolTip>(GetToolTip());
            if (m_savedToolTip.Get() != nullptr)
                SetToolTip(nullptr);
        } else {
            // Clears the synth's learn target only; the one marked on the screen is left as it is.
            DoSendClearLearnRequest();
            // The saved tool tip goes back only if no other has been set in the meantime.
            if (m_savedToolTip.Get() != nullptr && GetToolTip() == nullptr)
                SetToolTip(m_savedToolTip.Get());
            m_savedToolTip = VObjectRef<VCtrl::CtrlToolTip>();
        }
    }
    Invalidate();
    V_GUARD_END("SetMIDILearnState")
}

void RootControl::SendBindingMessage(unsigned type, const Binding& binding)
{
    if (m_pDelegate == nullptr)
        return;
    // The message carries its own copy, so the caller may erase or change the entry right after
    // the call, as RemoveLearnableControl does.
    VObjectRef<Binding> copy(new Binding(binding), true);
    m_pDelegate->SendMessageToSynth(type, -1, -1, -1, -1, -1, -1, SValue(copy.Get()), SValue(0), SValue(0));
}

void RootControl::DoSendLearnRequest()
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr || m_learnTarget.Get() == nullptr)
        return;
    const int index = FindEntry(m_learnTarget.Get());
    if (index == -1 || m_learnables[static_cast<size_t>(index)].delegate == nullptr)
        return;
    // An entry added without a binding can still get one here, if its delegate has an answer by
    // now. Without one nothing is sent.
    if (Binding* binding = ResolveBinding(m_learnables[static_cast<size_t>(index)]))
        SendBindingMessage(MessageType::e_setTargetLearnBinding, *binding);
    V_GUARD_END("DoSendLearnRequest")
}

void RootControl::DoSendClearLearnRequest()
{
    V_GUARD_BEGIN
    if (m_pDelegate != nullptr)
        m_pDelegate->SendMessageToSynth(MessageType::e_clearTargetLearnBinding, -1, -1, -1, -1, -1, -1, SValue(0),
                                        SValue(0), SValue(0));
    V_GUARD_END("DoSendClearLearnRequest")
}

void RootControl::InvalidateTarget()
{
    if (m_learnTarget.Get() != nullptr)
        m_learnTarget->Invalidate();
}

void RootControl::HideClearButton()
{
    // Records whether the button belongs to the current target, apart from whether it is visible
    // now; SetMIDILearnState uses it to bring the button back.
    m_bClearButtonShown = false;
    if (m_pClearButton != nullptr && m_pClearButton->IsVisible()) {
        m_pClearButton->SetVisible(false);
        m_pClearButton->Invalidate();
    }
}

void RootControl::ShowClearButtonOver(const SRect& target)
{
    if (m_pClearButton == nullptr)
        return;
    if (m_pClearButton->GetParent() != this)
        m_pClearButton->SetParent(this);
    m_pClearButton->SetID(kClearButtonID);
    // The target's rectangle is in root coordinates, as RootRectOf gives it. A target at 100, 50
    // with a width of 40 puts the button at 111, 33: 9 left of the target's middle and 17 above
    // its top.
    m_pClearButton->SetRect(target.m_origin.m_x + target.m_size.m_width / 2 - 9, target.m_origin.m_y - 17,
                            kClearButtonWidth, kClearButtonHeight);
    m_pClearButton->SetListener(this);
    m_bClearButtonShown = true;
    m_pClearButton->SetVisible(m_bLearnMode);
    m_pClearButton->Invalidate();
}

void RootControl::DoClearOnScreenLearnTarget()
{
    V_GUARD_BEGIN
    HideClearButton();
    // Must come before the reference is dropped, or the old target's marks would not be repainted
    // away. The synth is not told here.
    InvalidateTarget();
    m_learnTarget = VObjectRef<VCtrl::Ctrl>();
    V_GUARD_END("DoClearOnScreenLearnTarget")
}

void RootControl::SetHostParamTarget(int parameter)
{
    V_GUARD_BEGIN
    if (m_learnTarget.Get() == nullptr || m_pDelegate == nullptr || !IsHostParameter(parameter))
        return;
    // The host parameter is given the target's current value before the synth is asked to bind it,
    // so it does not start from an unrelated one.
    if (m_pKriel != nullptr)
        m_pKriel->SendAutomationToHost(parameter, m_learnTarget->FloatValue(), true);
    // Names only the parameter. The control's binding is the one DoSendLearnRequest sent when the
    // target was clicked.
    m_pDelegate->SendMessageToSynth(MessageType::e_bindToVSTParameter, -1, -1, -1, -1, -1, -1, SValue(parameter),
                                    SValue(0), SValue(0));
    V_GUARD_END("SetHostParamTarget")
}

// ---------------------------------------------------------------------------
// Host-automation gestures

void RootControl::DoSendBeginEditMessage(VCtrl::Ctrl* control)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    const int index = FindEntry(control);
    if (index == -1 || m_learnables[static_cast<size_t>(index)].delegate == nullptr)
        return;
    const Binding* binding = ResolveBinding(m_learnables[static_cast<size_t>(index)]);
    const BindingMap* map = m_pDelegate->GetBindingMap();
    if (binding == nullptr || m_pKriel == nullptr || map == nullptr)
        return;
    // Is -1 when the map ties no host parameter to this binding. With parameter 3 open and 5
    // found, endEdit(3) comes before beginEdit(5); with -1 found, 3 is closed and nothing opens.
    const int parameter = map->GetIndexOfHostBindingWithMatchingPrototype(*binding);
    // A gesture still open is closed before another opens.
    if (m_liOpenHostEdit != -1 && m_liOpenHostEdit != parameter)
        EndOpenHostEdit();
    m_liOpenHostEdit = parameter;
    if (parameter != -1)
        m_pKriel->beginEdit(parameter);
    V_GUARD_END("DoSendBeginEditMessage")
}

void RootControl::EndOpenHostEdit()
{
    if (m_liOpenHostEdit == -1)
        return;
    const int parameter = m_liOpenHostEdit;
    // Reset before the host is called, so that a call coming back from within endEdit finds
    // nothing open and does not end the edit twice.
    m_liOpenHostEdit = -1;
    if (m_pKriel != nullptr)
        m_pKriel->endEdit(parameter);
}

void RootControl::HandleHostParametersMessage(Message& message)
{
    // The binding travelled with its own reference: it is let go here.
    VObjectRef<VObject> carried(message.GetValue1().ValueAsMutableObject());
    // The value must not go on pointing at an object that is let go when this method returns. This
    // is done before the checks, so a refused message is cleaned up too.
    message.GetValue1().SetValueToUnknown();
    const int parameter = message.GetValue0().ValueAsInt();
    if (!IsHostParameter(parameter) || m_pKriel == nullptr)
        return;
    VObject* object = carried.Get();
    if (object != nullptr && object->IsKindOfClass(Binding::TheClass()))
        if (VCtrl::Ctrl* control = GetCtrlForBinding(*static_cast<Binding*>(object)))
            DoSendBeginEditMessage(control);
    // Comes after the begin and before the end, so the host receives the value inside the gesture.
    // While the button is held, OnMouseLButtonUp does the closing.
    m_pKriel->SendAutomationToHost(parameter, m_pKriel->getParameter(parameter), false);
    // Without a held button no release would close the gesture.
    if (!m_bLeftButtonHeld)
        EndOpenHostEdit();
}

// ---------------------------------------------------------------------------
// Messages and the clear button

void RootControl::HandleMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr)
        return;
    switch (message->GetMessageType()) {
    case MessageType::e_updateMIDILearnStateChanged:
        SetMIDILearnState(message->GetValue0().ValueAsBool());
        break;
    case MessageType::e_updateBindingChanged:
        // Set first, because UpdateCurrentBindings acts on this flag when it is not forced.
        m_bRegistryChanged = true;
        UpdateCurrentBindings(false);
        // With a target, only that control is repainted now; the tick repaints the whole root once
        // the labels are rebuilt in learn mode.
        if (m_learnTarget.Get() != nullptr)
            InvalidateTarget();
        else
            Invalidate();
        break;
    case MessageType::e_updateHostParameters:
        HandleHostParametersMessage(*message);
        break;
    default:
        break;
    }
    V_GUARD_END("HandleMessage")
}

// Answers only the clear button. The control stays the learn target, and its label stays until a
// refresh no longer finds the binding in the map. The null test on the button keeps an event
// without a source from matching a button that does not exist.
void RootControl::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->GetEventID() != VCtrl::CtrlEvent::kCtrlValCh ||
        event->GetSource() != m_pClearButton || m_pClearButton == nullptr)
        return;
    const int index = FindEntry(m_learnTarget.Get());
    if (index == -1 || m_learnables[static_cast<size_t>(index)].binding.Get() == nullptr)
        return;
    SendBindingMessage(MessageType::e_removeBinding, *m_learnables[static_cast<size_t>(index)].binding.Get());
    HideClearButton();
    Invalidate();
    V_GUARD_END("ControlEvent")
}

// ---------------------------------------------------------------------------
// Input

VCtrl::Ctrl* RootControl::HitControl(const SPoint& windowPoint)
{
    const SPoint offset = GetRootOffsetInWindow();
    const SPoint point(windowPoint.m_x - offset.m_x, windowPoint.m_y + offset.m_y);
    VCtrl::Ctrl* hit = DrillDownToChildAtPoint(point, true);
    // The root itself counts as no hit, so callers can read null as a click on the background.
    return hit != this ? hit : nullptr;
}

bool RootControl::OnMouseLButtonDown(const SPoint& point, int modifiers)
{
    V_GUARD_BEGIN
    m_bLeftButtonHeld = true;
    VCtrl::Ctrl* hit = HitControl(point);
    if (!m_bLearnMode) {
        // The edit is opened before the base class handles the press, since the press may already
        // change the value and the host must see the begin first.
        if (IsLearnable(hit))
            DoSendBeginEditMessage(hit);
        return CtrlRootVstGui::OnMouseLButtonDown(point, modifiers);
    }
    // The button acts on the current target, so its press must get through without changing that
    // target.
    if (hit != nullptr && hit == m_pClearButton)
        return CtrlRootVstGui::OnMouseLButtonDown(point, modifiers);
    if (hit == nullptr) {
        DoClearOnScreenLearnTarget();
        return CtrlRootVstGui::OnMouseLButtonDown(point, modifiers);
    }
    // Clicks inside the host parameter panel work as usual and keep the target, which
    // SetHostParamTarget needs in order to bind anything.
    for (VCtrl::Ctrl* up = hit->GetParent(); up != nullptr; up = up->GetParent())
        if (up->IsKindOfClass(HostParamPanel::TheClass()))
            return CtrlRootVstGui::OnMouseLButtonDown(point, modifiers);
    // A page change keeps the target, so that the mapping page can be
    // opened to bind it to a host parameter.
    if (TabbedPanel::IsTabButton(hit))
        return CtrlRootVstGui::OnMouseLButtonDown(point, modifiers);
    // A control that cannot be learned ends the selection but still gets its click.
    if (!IsLearnable(hit)) {
        DoClearOnScreenLearnTarget();
        return CtrlRootVstGui::OnMouseLButtonDown(point, modifiers);
    }
    // Called once for the old target, to remove its marks, and again below for the new one.
    InvalidateTarget();
    m_learnTarget = VObjectRef<VCtrl::Ctrl>(hit);
    HideClearButton();
    // The clear button is offered only if the last refresh found this entry's binding in the map.
    const int index = FindEntry(hit);
    if (index != -1 && m_learnables[static_cast<size_t>(index)].binding.Get() != nullptr &&
        !m_learnables[static_cast<size_t>(index)].label.IsEmpty())
        ShowClearButtonOver(RootRectOf(hit));
    InvalidateTarget();
    DoSendLearnRequest();
    // The press is not passed on, so choosing a target does not move its value.
    return true;
    V_GUARD_END("OnMouseLButtonDown")
}

bool RootControl::OnMouseLButtonUp(const SPoint& point, int modifiers)
{
    V_GUARD_BEGIN
    m_bLeftButtonHeld = false;
    bool handled = false;
    // A release in learn mode that meets no control is taken as one on the modal control, if there
    // is one.
    VCtrl::Ctrl* hit = m_bLearnMode ? HitControl(point) : nullptr;
    if (m_bLearnMode && hit == nullptr)
        hit = ModalCtrl();
    // The press that chose the target never reached the base class, so its release is kept back as
    // well.
    if (m_bLearnMode && hit != nullptr && hit == m_learnTarget.Get())
        handled = true;
    else
        handled = CtrlRootVstGui::OnMouseLButtonUp(point, modifiers);
    // Closed only after the base class has handled the release, so that a last change of value
    // still falls inside the gesture.
    EndOpenHostEdit();
    return handled;
    V_GUARD_END("OnMouseLButtonUp")
}

bool RootControl::OnMouseRButtonDown(const SPoint& point, int modifiers)
{
    V_GUARD_BEGIN
    if (m_bLearnMode) {
        VCtrl::Ctrl* hit = HitControl(point);
        // Tables keep their right-click menus.
        const bool table = hit != nullptr && (hit->IsKindOfClass(VCtrl::CtrlTableColumn::TheClass()) ||
                                              hit->IsKindOfClass(VCtrl::CtrlTableView::TheClass()) ||
                                              hit->IsKindOfClass(VCtrl::CtrlTableHeaderView::TheClass()));
        if (!table)
            return true;
    }
    return CtrlRootVstGui::OnMouseRButtonDown(point, modifiers);
    V_GUARD_END("OnMouseRButtonDown")
}

// Unlike the press, the release is swallowed over tables too while learning.
bool RootControl::OnMouseRButtonUp(const SPoint& point, int modifiers)
{
    V_GUARD_BEGIN
    if (m_bLearnMode)
        return true;
    return CtrlRootVstGui::OnMouseRButtonUp(point, modifiers);
    V_GUARD_END("OnMouseRButtonUp")
}

// In learn mode the first click has already chosen the target; the second must not reach the
// control and edit it.
bool RootControl::OnMouseLButtonDblClick(const SPoint& point, int modifiers)
{
    V_GUARD_BEGIN
    if (m_bLearnMode)
        return true;
    return CtrlRootVstGui::OnMouseLButtonDblClick(point, modifiers);
    V_GUARD_END("OnMouseLButtonDblClick")
}

bool RootControl::OnMouseMove(const SPoint& point, int modifiers)
{
    V_GUARD_BEGIN
    const bool handled = CtrlRootVstGui::OnMouseMove(point, modifiers);
    // Read after the base class has handled the move, so the host gets the value the drag has just
    // set.
    if (m_liOpenHostEdit != -1 && m_pKriel != nullptr)
        m_pKriel->SendAutomationToHost(m_liOpenHostEdit, m_pKriel->getParameter(m_liOpenHostEdit), false);
    return handled;
    V_GUARD_END("OnMouseMove")
}

// Offers the change to the control under the mouse and then to its parents, until one takes it.
// The move is then repeated at the same point, so that a drag or hover sees the new modifiers
// without the mouse moving.
bool RootControl::OnModifiersChanged(int modifiers)
{
    V_GUARD_BEGIN
    if (m_bLearnMode)
        return true;
    const SPoint last = GetLastMousePoint();
    for (VCtrl::Ctrl* current = HitControl(last); current != nullptr && current != this;
         current = current->GetParent())
        if (current->OnModifiersChanged(modifiers))
            break;
    return OnMouseMove(last, modifiers);
    V_GUARD_END("OnModifiersChanged")
}

// Only an open option menu gets key releases; otherwise the key is reported as not handled.
bool RootControl::OnKeyUp(int key, int modifiers)
{
    V_GUARD_BEGIN
    VCtrl::Ctrl* modal = ModalCtrl();
    if (modal != nullptr && modal->IsKindOfClass(VCtrl::CtrlOptionMenu::TheClass()))
        return modal->OnKeyUp(key, modifiers);
    return false;
    V_GUARD_END("OnKeyUp")
}

bool RootControl::HoldsKeysFromHost()
{
    V_GUARD_BEGIN
    if (VCtrl::CtrlRootVstGui::HoldsKeysFromHost())
        return true;
    // Null when there is no instrument or its editor is of another type, and the answer is then
    // false. The dialog layer's parent is compared so that a dialog shown in another root does not
    // hold the keys here.
    auto* editor = m_pKriel != nullptr ? dynamic_cast<SynthEditorBase*>(m_pKriel->GetEditor()) : nullptr;
    return editor != nullptr && editor->IsDialogShown() && editor->GetDialogLayer()->GetParent() == this;
    V_GUARD_END("HoldsKeysFromHost")
}

// Claims the drop but does nothing with it; CanAcceptDraggedObject refuses all objects.
bool RootControl::OnDroppedObject(const SPoint&, int, VObject*, VCtrl::ICtrlDragSource*)
{
    return true;
}

bool RootControl::CanAcceptDraggedObject(const VCtrl::ICtrlDragSource*, const VObject*)
{
    return false;
}

bool RootControl::DragEnter(const VCtrl::ICtrlDragSource* source, const VObject* object, const SPoint& point,
                            int modifiers)
{
    return DragMove(source, object, point, modifiers);
}

bool RootControl::DragExit(const VCtrl::ICtrlDragSource*, const VObject*)
{
    Invalidate();
    return true;
}

bool RootControl::DragMove(const VCtrl::ICtrlDragSource*, const VObject*, const SPoint&, int)
{
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

SRect RootControl::RootRectOf(VCtrl::Ctrl* control)
{
    // Taking away the root's own origin gives coordinates to draw with: a control at 130, 90 in a
    // root at 10, 20 comes out at 120, 70.
    const SPoint absolute = control->AbsoluteOffset();
    const SPoint& own = GetRect().m_origin;
    return SRect(absolute.m_x - own.m_x, absolute.m_y - own.m_y, control->Width(), control->Height());
}

// The root draws the overlays itself, without the clipping of the panels between, so a control
// partly scrolled out of one would have its overlay spill over the neighbours.
bool RootControl::IsWhollyShown(VCtrl::Ctrl* control)
{
    if (control == nullptr || !control->IsHierarchyVisible())
        return false;
    const SRect rect = RootRectOf(control);
    VCtrl::Ctrl* up = control->GetParent();
    for (; up != nullptr && up != this; up = up->GetParent())
        if (!RootRectOf(up).ContainsRect(rect))
            return false;
    // Running out of parents before reaching the root means the control is not in this tree at
    // present.
    return up == this;
}

void RootControl::Draw(VCtrl::IGraphicsContext& context)
{
    V_GUARD_BEGIN
    CtrlRootVstGui::Draw(context);
    if (!m_bLearnMode)
        return;
    context.SaveState();
    context.SetFont(Styles::ms_defaultFont);
    // Drawn after the base class, so the overlays lie on top of the controls. Hidden or partly
    // shown controls are skipped but stay registered.
    for (const SLearnableControls& entry : m_learnables) {
        VCtrl::Ctrl* control = entry.ctrl.Get();
        if (!IsWhollyShown(control))
            continue;
        const SRect rect = RootRectOf(control);
        context.DrawRectSolid(rect.m_origin.m_x, rect.m_origin.m_y, rect.m_size.m_width, rect.m_size.m_height,
                              m_overlayColour);
        if (entry.binding.Get() != nullptr && !entry.label.IsEmpty())
            context.DrawTextCentered(rect.m_origin.m_x, rect.m_origin.m_y, rect.m_size.m_width, rect.m_size.m_height,
                                     entry.label.Buffer(), m_targetColour);
    }
    if (m_learnTarget.Get() != nullptr) {
        const SRect rect = RootRectOf(m_learnTarget.Get());
        const int x = rect.m_origin.m_x;
        const int y = rect.m_origin.m_y;
        // Each corner gets two strokes, a quarter of the width and height long. For a target at
        // 10, 20 of 40 by 24, a is 10 and b is 6, while r is 49 and s is 43: the less one keeps
        // the marks on the last pixel inside.
        const int a = rect.m_size.m_width / 4;
        const int b = rect.m_size.m_height / 4;
        const int r = x + rect.m_size.m_width - 1;
        const int s = y + rect.m_size.m_height - 1;
        const int lines[8][4] = {{x, y, x + a, y}, {x, y, x, y + b}, {r, y, r - a, y}, {r, y, r, y + b},
                                 {x, s, x + a, s}, {x, s, x, s - b}, {r, s, r - a, s}, {r, s, r, s - b}};
        for (const auto& line : lines)
            context.DrawLine(line[0], line[1], line[2], line[3], m_targetColour, VCtrl::eLineSolid, 1.0f);
    }
    // Drawn last, so that no overlay covers it. The button draws from its own origin, so the
    // context is moved there and back.
    if (m_pClearButton != nullptr && m_pClearButton->IsVisible() && m_pClearButton->GetParent() == this) {
        const SPoint position = m_pClearButton->GetRect().m_origin;
        context.OffsetOrigin(position.m_x, position.m_y);
        m_pClearButton->Draw(context);
        context.OffsetOrigin(-position.m_x, -position.m_y);
    }
    context.RestoreState();
    V_GUARD_END("Draw")
}

// Lets go of the target, hover and highlight before the children leave, so that none of them names
// a removed control. Modal and focus controls are reset only if they are in this tree, since they
// may belong elsewhere. The registry is not touched; entries leave through RemoveLearnableControl.
bool RootControl::RemoveAllChildren()
{
    V_GUARD_BEGIN
    m_learnTarget = VObjectRef<VCtrl::Ctrl>();
    SetHoverCtrl(nullptr);
    SetHighlightedCtrl(nullptr);
    if (InTree(this, ModalCtrl()))
        SetModalCtrl(nullptr);
    if (InTree(this, FocusCtrl()))
        SetFocusCtrl(nullptr);
    return CtrlRootVstGui::RemoveAllChildren();
    V_GUARD_END("RemoveAllChildren")
}
