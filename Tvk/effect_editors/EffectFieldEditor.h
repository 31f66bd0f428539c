#pragma once
// The typed-value field of the effect slot and of the effect editors: opened
// centred over a control with the control's value as text; closed, the text
// read back as a 0..1 value which, when it reads as one, is sent after the
// control's undo step. The panels differ only in how they read and send.

#include "VCtrl/Ctrl.h"
#include "VCtrl/CtrlEvent.h"

#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <functional>

namespace VCtrl {
class CtrlTextBox;
}

namespace EffectFieldEditor {

// Opens the field of the panel over the control, which becomes the target.
void Start(VCtrl::Ctrl& panel, VCtrl::CtrlTextBox* field, VObjectRef<VCtrl::Ctrl>& target, VCtrl::Ctrl* control,
           const VString& text);

// Closes the field. Text that reads as a value (not NaN) is recorded with
// undo and sent, limited to 0..1, for the target; other text sends nothing.
void Stop(VCtrl::Ctrl& panel, VCtrl::CtrlTextBox* field, VObjectRef<VCtrl::Ctrl>& target,
          const std::function<float(const VString& text, const VCtrl::Ctrl* control)>& read,
          const std::function<void(VCtrl::Ctrl* control, const VCtrl::CtrlEvent* change)>& undo,
          const std::function<void(VCtrl::Ctrl* control, float value)>& send);

} // namespace EffectFieldEditor
