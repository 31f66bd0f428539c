#pragma once
// MIDI learn as panels see it: the root keeps the controls that can be
// learned, each with the panel that knows its target; the host parameter
// panel hands a picked parameter to the root.

#include "VFoundation/VObjectRef.h"

class Binding;
namespace VCtrl {
class Ctrl;
}

// A panel that owns learnable controls.
class ILearnDelegate
{
public:
    virtual ~ILearnDelegate() {}
    // Fills the reference with a new binding of the control's target, or
    // leaves it empty when the control has none.
    virtual void GetBindingForControl(const VCtrl::Ctrl* control, VObjectRef<Binding>& binding) = 0;
};

class ILearningController
{
public:
    virtual ~ILearningController() {}
    // resolveNow asks the delegate at once and reuses an entry of the same
    // target; otherwise the binding is asked for when first needed.
    virtual void AddLearnableControl(VCtrl::Ctrl* control, ILearnDelegate* delegate, bool resolveNow) = 0;
    // The control's target changed: its binding is asked for again.
    virtual void RebindLearnableControl(VCtrl::Ctrl* control) = 0;
    // removeBinding also removes the control's binding from the instrument.
    virtual void RemoveLearnableControl(VCtrl::Ctrl* control, bool removeBinding) = 0;
    virtual void UpdateCurrentBindings(bool force) = 0;
};

class IHostParamDelegate
{
public:
    virtual ~IHostParamDelegate() {}
    // Host parameter 0..31 picked as the destination of the learn target.
    virtual void SetHostParamTarget(int parameter) = 0;
};
