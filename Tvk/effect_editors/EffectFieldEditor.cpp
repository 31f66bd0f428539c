/*
 * Lends one text box of a panel to whichever control is being edited. Start stores the control in
 * the caller's target reference and opens the box; Stop reads the text, sends the value and clears
 * that reference, which is the record of an open edit.
 */
#include "effect_editors/EffectFieldEditor.h"

#include "editor/EditorUtility.h"
#include "editor/SmartControl.h"

#include "VCtrl/CtrlTextBox.h"

#include <algorithm>
#include <cmath>

namespace EffectFieldEditor {

void Start(VCtrl::Ctrl& panel, VCtrl::CtrlTextBox* field, VObjectRef<VCtrl::Ctrl>& target, VCtrl::Ctrl* control,
           const VString& text)
{
    if (field == nullptr || control == nullptr)
        return;
    target = VObjectRef<VCtrl::Ctrl>(control);
    EditorUtility::CentreFieldEditorOn(panel, *field, *control);
    field->SetText(text.Buffer());
    field->SetUserEnableState(true);
    field->StartEdit();
    panel.Invalidate();
}

void Stop(VCtrl::Ctrl& panel, VCtrl::CtrlTextBox* field, VObjectRef<VCtrl::Ctrl>& target,
          const std::function<float(const VString& text, const VCtrl::Ctrl* control)>& read,
          const std::function<void(VCtrl::Ctrl* control, const VCtrl::CtrlEvent* change)>& undo,
          const std::function<void(VCtrl::Ctrl* control, float value)>& send)
{
    // An empty target means that no edit is open, so a second Stop returns here and sends nothing.
    VObjectRef<VCtrl::Ctrl> edited = target;
    if (edited.Get() == nullptr || field == nullptr)
        return;
    const float value = read(field->GetText(), edited.Get());
    // The converters do not clamp; text they cannot read sends nothing.
    if (!std::isnan(value)) {
        // The undo step has to come before the new value is sent. Text that reads as 1.3 is sent
        // as 1.
        VCtrl::CtrlEvent change(VCtrl::CtrlEvent::kCtrlValCh, 0, ISmartControl::ePrimary, 0, 0, edited.Get());
        undo(edited.Get(), &change);
        send(edited.Get(), std::min(1.0f, std::max(0.0f, value)));
    }
    target = VObjectRef<VCtrl::Ctrl>();
    field->SetUserEnableState(false);
    panel.Invalidate();
}

} // namespace EffectFieldEditor
