/*
 * Runs one typed edit of a control's value from opening the field to putting it away. Start
 * records the control in the caller's target reference, Stop reads and sends the text for that
 * target, and both Stop and Abandon end by clearing it. The target is the only state between the
 * calls, and an empty one means no edit is open.
 */
#include "editor/FieldEditor.h"

#include "editor/EditorUtility.h"
#include "editor/SmartControl.h"

#include "VCtrl/CtrlTextBox.h"

#include <algorithm>
#include <cmath>

namespace FieldEditor {

void Start(VCtrl::Ctrl& panel, VCtrl::CtrlTextBox* field, VObjectRef<VCtrl::Ctrl>& target, VCtrl::Ctrl* control,
           const VString& text)
{
    if (field == nullptr || control == nullptr)
        return;
    target = VObjectRef<VCtrl::Ctrl>(control);
    EditorUtility::OpenFieldEditor(panel, *field, *control, text);
}

void Abandon(VCtrl::Ctrl& panel, VCtrl::CtrlTextBox* field, VObjectRef<VCtrl::Ctrl>& target, Closing closing)
{
    // Cleared before the field is touched, so a Stop triggered by hiding or disabling the field
    // finds no target and returns.
    target = VObjectRef<VCtrl::Ctrl>();
    if (closing == Closing::kHide) {
        EditorUtility::CloseFieldEditor(panel, field);
        return;
    }
    if (field != nullptr)
        field->SetUserEnableState(false);
    panel.Invalidate();
}

void Stop(VCtrl::Ctrl& panel, VCtrl::CtrlTextBox* field, VObjectRef<VCtrl::Ctrl>& target,
          const std::function<float(const VString& text, const VCtrl::Ctrl* control)>& read,
          const std::function<void(VCtrl::Ctrl* control, const VCtrl::CtrlEvent* change)>& undo,
          const std::function<void(VCtrl::Ctrl* control, float value)>& send, Reading reading, Closing closing)
{
    // A reference of its own keeps the control alive through the callbacks, even if one of them
    // clears the target.
    VObjectRef<VCtrl::Ctrl> edited = target;
    if (edited.Get() == nullptr || field == nullptr)
        return;
    const float value = read(field->GetText(), edited.Get());
    // The converters do not clamp; a limited reading sends nothing for text
    // they cannot read.
    if (reading == Reading::kAsRead || !std::isnan(value)) {
        VCtrl::CtrlEvent change(VCtrl::CtrlEvent::kCtrlValCh, 0, ISmartControl::ePrimary, 0, 0, edited.Get());
        // Comes before send, so the step can be recorded while the control still has its earlier
        // value.
        undo(edited.Get(), &change);
        // The limited reading turns 1.2 into 1 and -0.1 into 0.
        send(edited.Get(), reading == Reading::kLimited ? std::min(1.0f, std::max(0.0f, value)) : value);
    }
    Abandon(panel, field, target, closing);
}

} // namespace FieldEditor
