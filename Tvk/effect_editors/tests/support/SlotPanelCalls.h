#pragma once
// What the slot panel does for a slot, shared by the instrument and window
// tests: hand the synth a new effect of a type in an EffectAllocationMessage,
// and make the type's editor with the panel's calls (identity, delegate,
// Init, first update). The caller settles the blocks and holds the lock.

#include "core/HandOverMessages.h"
#include "core/Kriel.h"
#include "core/MessagePort.h"
#include "effect_editors/EditorEffectEditorPanel.h"
#include "effects/Effect.h"

#include "VFoundation/VObjectRef.h"

namespace brontel::test {

// False when the port had no message to give.
inline bool PostEffectAllocation(Kriel& kriel, Effect::EEffectType type, int engine, unsigned slot)
{
    VObjectRef<Effect> effect(Effect::New(), true);
    effect->UpdateSongInfo(kriel.GetSongInfo());
    effect->SetEffectType(type, kriel.GetSongInfo(), true);
    effect->SetActive(true);
    MessagePort* port = kriel.GetMessagePort();
    EffectAllocationMessage* message = port->GetAllocatableMessageOfClass<EffectAllocationMessage>();
    if (message == nullptr)
        return false;
    message->SetIndicies(engine, -1, -1, -1, -1, -1);
    message->SetEffect(effect.Get());
    message->SetSlotIndex(slot);
    message->SetPushFlag(true);
    port->PostMessageToSynth(message);
    message->Release();
    return true;
}

// Null for a type without an editor.
inline VObjectRef<EditorEffectEditorPanel> MakeSlotEditor(Kriel& kriel, Effect::EEffectType type,
                                                          EditorEffectEditorPanel::EGUIEffectType gui, int engine,
                                                          unsigned slot, const SRect& rect, VCtrl::Ctrl* parent)
{
    VObjectRef<EditorEffectEditorPanel> editor(EditorEffectEditorPanel::MakeEditorForType(type), true);
    if (editor.Get() == nullptr)
        return editor;
    editor->SetIdentity(gui, engine, slot);
    editor->SetDelegate(&kriel);
    editor->Init(static_cast<int>(slot), rect, parent, nullptr);
    editor->UpdateToMatchEffect(editor->GetEffect(), true);
    return editor;
}

} // namespace brontel::test
