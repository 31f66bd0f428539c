#pragma once
// A control that can start an internal drag of an object (the list box is
// one): the drag mapper asks it for the cursor to show while no control
// accepts, and tells it how the drag ended.

namespace VApplication {
class VMouseCursor;
}
class VObject;

namespace VCtrl {

class Ctrl;

class ICtrlDragSource
{
public:
    virtual ~ICtrlDragSource() = default;
    virtual Ctrl* GetCtrl() = 0;
    virtual VApplication::VMouseCursor* GetDragCursor(const ICtrlDragSource* source, const VObject* object) = 0;
    // The drop was made, whether or not a control took the object.
    virtual void DragEnded(const VObject* object) = 0;
    // The drag ended as a click or was cancelled.
    virtual void DragAborted(const VObject* object) = 0;
};

} // namespace VCtrl
