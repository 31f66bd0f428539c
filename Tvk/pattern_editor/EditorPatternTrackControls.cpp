/*
 * Keeps the name label and the mute and solo buttons of one track row in step with the model. User
 * input enters through ControlEvent and leaves through Post as messages to the synth; the model is
 * only read here. Changes come back through HandleMessage, which has DoUpdate fetch the flags and
 * the name again. m_trackIndex ties both directions together: it picks the engine that is shown
 * and the one that messages address. For undo, a mouse press records the old flag before the value
 * change is posted, and GetRedoObject later captures the current flag in the same form.
 */
#include "pattern_editor/EditorPatternTrackControls.h"

#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "core/Paths.h"
#include "editor/EditorUtility.h"
#include "effects/UndoObject.h"
#include "model/Engine.h"
#include "model/StepPattern.h"
#include "model/Track.h"
#include "pattern_editor/PatternSelectors.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlLabel.h"

#include "VFoundation/VMethodGuard.h"

#include <cctype>
#include <cstdio>
#include <string>

V_DEFINE_CLASS_NAMED(EditorPatternTrackControls, VCtrl::CtrlPanel, "EditorPatternTrackControls")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(EditorPatternTrackControls)


EditorPatternTrackControls::EditorPatternTrackControls(unsigned trackIndex, VClass* pClass)
    : CtrlPanel(nullptr, pClass != nullptr ? pClass : TheClass()), m_trackIndex(trackIndex)
{
    V_GUARD_BEGIN
    LoadSkin();
    V_GUARD_END("EditorPatternTrackControls")
}

EditorPatternTrackControls::~EditorPatternTrackControls() {}

// Runs from the constructor, so m_trackIndex must already be set there: the name update at the end
// reads it.
void EditorPatternTrackControls::LoadSkin()
{
    V_GUARD_BEGIN
    EditorUtility::LoadPanelSkin(*this, PatternSelectors::kSkinSection, kSkinFileName, true, false);
    VCtrl::Ctrl* found = nullptr;
    VCtrl::Ctrl::Connect(&found, this, "SelectArea", e_selectArea, VCtrl::CtrlLabel::TheClass(), this);
    m_pSelectArea = static_cast<VCtrl::CtrlLabel*>(found);
    // Cleared before the next lookup, so that one which leaves it untouched yields null and not
    // the control found before.
    found = nullptr;
    VCtrl::Ctrl::Connect(&found, this, "MuteButton", e_mute, VCtrl::CtrlButton::TheClass(), this);
    m_pMuteButton = static_cast<VCtrl::CtrlButton*>(found);
    found = nullptr;
    VCtrl::Ctrl::Connect(&found, this, "SoloButton", e_solo, VCtrl::CtrlButton::TheClass(), this);
    m_pSoloButton = static_cast<VCtrl::CtrlButton*>(found);
    UpdateTrackName();
    V_GUARD_END("LoadSkin")
}

void EditorPatternTrackControls::SetTrackIndex(unsigned index)
{
    V_GUARD_BEGIN
    m_trackIndex = index;
    UpdateTrackName();
    V_GUARD_END("SetTrackIndex")
}

void EditorPatternTrackControls::SetDelegate(IEditorDelegate* delegate)
{
    V_GUARD_BEGIN
    SetDelegateAndListen(delegate, this);
    // Comes after the delegate is stored, because the engine name is looked up through it.
    UpdateTrackName();
    V_GUARD_END("SetDelegate")
}

void EditorPatternTrackControls::UpdateTrackName()
{
    V_GUARD_BEGIN
    if (m_pSelectArea == nullptr)
        return;
    Engine* engine = m_pDelegate != nullptr ? m_pDelegate->GetEngineUI(static_cast<int>(m_trackIndex)) : nullptr;
    std::string name;
    if (engine != nullptr) {
        // The audio thread may rename the engine while this reads it.
        char text[FixedString::kBufferSize];
        engine->GetName().CopyTo(text);
        name = text;
    } else {
        char fallback[32];
        // The index counts from 0 and the label from 1: index 2 gives "Synth 3", shown as "SYNTH
        // 3" after the loop below. The longest text, "Synth 4294967295", needs 17 bytes with its
        // terminator, so it fits.
        std::snprintf(fallback, sizeof fallback, "Synth %u", m_trackIndex + 1);
        name = fallback;
    }
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold for bytes above 127.
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    m_pSelectArea->SetText(name.c_str());
    m_pSelectArea->Invalidate();
    m_pSelectArea->SetStyle(VCtrl::CtrlStyle::FindStyleWithName(kLabelStyleName));
    V_GUARD_END("UpdateTrackName")
}

// Combines the slot selected on the current engine with this row's own engine. With slot 3
// selected and m_trackIndex 5, it returns pattern 3 of engine 5, whichever engine is current.
// Callers must expect null.
const StepPattern* EditorPatternTrackControls::RowPattern()
{
    if (m_pDelegate == nullptr)
        return nullptr;
    return m_pDelegate->GetPatternOfEngine(m_pDelegate->GetCurrentPatternOfCurrentEngineIndex(),
                                           static_cast<int>(m_trackIndex));
}

void EditorPatternTrackControls::DoUpdate()
{
    V_GUARD_BEGIN
    const StepPattern* pattern = RowPattern();
    // The row's flags are read from track 0 of its pattern, here as well as in StartUndo and
    // GetRedoObject.
    const Track* track = pattern != nullptr ? pattern->GetTrack(0) : nullptr;
    if (m_pMuteButton != nullptr && m_pSoloButton != nullptr && track != nullptr) {
        // Set without notification: a value change event would reach ControlEvent, which would
        // select this engine and post the flag back to the synth as if the user had clicked.
        m_pMuteButton->SetValueAndDontSendNotification(track->IsMuted());
        m_pSoloButton->SetValueAndDontSendNotification(track->IsSoloed());
    }
    UpdateTrackName();
    V_GUARD_END("DoUpdate")
}

void EditorPatternTrackControls::HandleMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr)
        return;
    // The message serves only as a trigger. Its engine and pattern are not looked at, since
    // DoUpdate reads the present state anyway.
    switch (message->GetMessageType()) {
    case MessageType::e_updateAll:
    case MessageType::e_updatePresetLoaded:
    case MessageType::e_updateSelectedEngineChanged:
    case MessageType::e_updateSelectedPatternChanged:
    case MessageType::e_updatePattern:
        DoUpdate();
        break;
    default:
        break;
    }
    V_GUARD_END("HandleMessage")
}

// Sends the row's index as the engine index and -1 for the positions that are not used. Without a
// delegate or a port the message is dropped silently.
void EditorPatternTrackControls::Post(MessageType::EMessageType type, int pattern, int track, const SValue& v0,
                                      const SValue& v1, const SValue& v2)
{
    MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr;
    if (port != nullptr)
        port->PostMessageToSynth(type, static_cast<int>(m_trackIndex), -1, -1, pattern, track, -1, v0, v1, v2);
}

void EditorPatternTrackControls::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->GetSource() == nullptr || m_pDelegate == nullptr)
        return;
    VCtrl::Ctrl* control = event->GetSource();
    // Read once before anything is posted, so that both messages of a double click name the same
    // slot.
    const int current = m_pDelegate->GetCurrentPatternOfCurrentEngineIndex();
    const SValue zero(0);
    switch (event->GetEventID()) {
    case VCtrl::CtrlEvent::kMouseLBD:
        // The undo step is taken on the press because the model still holds the old flag then; by
        // kCtrlValCh the button already has its new value. StartUndo ignores controls other than
        // the two buttons.
        if (control == m_pSelectArea)
            Post(MessageType::e_selectEngine, -1, -1, zero, zero, zero);
        else
            StartUndo(control);
        break;
    case VCtrl::CtrlEvent::kMouseLDC:
        if (control != m_pSelectArea)
            break;
        // The clear has to be posted first; in the other order it would remove the selection just
        // made.
        Post(MessageType::e_clearPatternSelections, current, -1, zero, zero, zero);
        Post(MessageType::e_selectTrackSteps, current, 0);
        break;
    case VCtrl::CtrlEvent::kCtrlValCh:
        if (control != m_pMuteButton && control != m_pSoloButton)
            break;
        Post(MessageType::e_selectEngine, -1, -1, zero, zero, zero);
        // The new flag comes from the button, as the model changes only once the synth handles
        // this message.
        Post(control == m_pMuteButton ? MessageType::e_setTrackMuteStatus : MessageType::e_setTrackSoloStatus, current,
             -1, SValue(control->BoolValue()), zero, zero);
        break;
    default:
        break;
    }
    V_GUARD_END("ControlEvent")
}

void EditorPatternTrackControls::StartUndo(VCtrl::Ctrl* control)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr || control == nullptr || (control != m_pMuteButton && control != m_pSoloButton))
        return;
    const StepPattern* pattern = RowPattern();
    const Track* track = pattern != nullptr ? pattern->GetTrack(0) : nullptr;
    IUndoManager* manager = m_pDelegate->GetUndoManager();
    if (track == nullptr || manager == nullptr)
        return;
    char description[64];
    // Mute changes share the solo text.
    std::snprintf(description, sizeof description, "Synth %u pattern solo", m_trackIndex + 1);
    const bool mute = control == m_pMuteButton;
    // Stores the message that puts the old state back. Pressing mute on an unmuted row records
    // e_setTrackMuteStatus with false, for the slot selected at that moment.
    manager->AddUndoObject(this, VString(description),
                           mute ? MessageType::e_setTrackMuteStatus : MessageType::e_setTrackSoloStatus,
                           static_cast<int>(m_trackIndex), -1, -1, m_pDelegate->GetCurrentPatternOfCurrentEngineIndex(),
                           -1, -1, SValue(mute ? track->IsMuted() : track->IsSoloed()), SValue(), SValue());
    V_GUARD_END("StartUndo")
}

VObjectRef<UndoObject> EditorPatternTrackControls::GetRedoObject(const UndoObject& step)
{
    VObjectRef<UndoObject> redo;
    V_GUARD_BEGIN
    const Message* message = step.m_message.Get();
    IUndoManager* manager = m_pDelegate != nullptr ? m_pDelegate->GetUndoManager() : nullptr;
    if (message == nullptr || manager == nullptr)
        return redo;
    // Looks up the pattern named in the recorded message instead of using RowPattern, as the
    // selection may have moved since. A step recorded in slot 2 still reads slot 2 while slot 5 is
    // shown.
    const StepPattern* pattern = m_pDelegate->GetPatternOfEngine(message->GetPatternIndex(), message->GetEngineIndex());
    const Track* track = pattern != nullptr ? pattern->GetTrack(0) : nullptr;
    if (track == nullptr)
        return redo;
    const MessageType::EMessageType type = message->GetMessageType();
    SValue value;
    if (type == MessageType::e_setTrackMuteStatus)
        value = SValue(track->IsMuted());
    else if (type == MessageType::e_setTrackSoloStatus)
        value = SValue(track->IsSoloed());
    // The current flag becomes the value to return to, under the same description and for the same
    // engine and pattern as the given step. On the early returns above, the caller gets an empty
    // reference.
    manager->GetUndoObject(redo, this, step.m_description, type, message->GetEngineIndex(), -1, -1,
                           message->GetPatternIndex(), 0, -1, value, SValue(), SValue());
    V_GUARD_END("GetRedoObject")
    return redo;
}
