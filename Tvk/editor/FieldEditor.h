#pragma once
// The typed-value field of the editor's panels: opened centred over a control
// with the control's value as text; closed, the text read back as a 0..1 value
// and sent after the control's undo step. The panels differ in how they read,
// record and send, in whether unreadable text still sends, and in how the
// field is put away.

#include "VCtrl/Ctrl.h"
#include "VCtrl/CtrlEvent.h"

#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <functional>

namespace VCtrl {
class CtrlTextBox;
}

namespace FieldEditor {

// kDisable leaves the field shown but inactive; kHide hides it.
enum class Closing { kDisable, kHide };

// kLimited: text that does not read as a value (NaN) sends nothing, other
// values are limited to 0..1. kAsRead: the value is recorded and sent as read.
enum class Reading { kLimited, kAsRead };

// Opens the field of the panel over the control, which becomes the target.
void Start(VCtrl::Ctrl& panel, VCtrl::CtrlTextBox* field, VObjectRef<VCtrl::Ctrl>& target, VCtrl::Ctrl* control,
           const VString& text);

// Puts the field away without sending anything.
void Abandon(VCtrl::Ctrl& panel, VCtrl::CtrlTextBox* field, VObjectRef<VCtrl::Ctrl>& target, Closing closing);

// Reads the field's text for the target, records its undo step then sends it
// (as the reading allows), and puts the field away. Without a target or field
// nothing happens.
void Stop(VCtrl::Ctrl& panel, VCtrl::CtrlTextBox* field, VObjectRef<VCtrl::Ctrl>& target,
          const std::function<float(const VString& text, const VCtrl::Ctrl* control)>& read,
          const std::function<void(VCtrl::Ctrl* control, const VCtrl::CtrlEvent* change)>& undo,
          const std::function<void(VCtrl::Ctrl* control, float value)>& send, Reading reading, Closing closing);

} // namespace FieldEditor
