#pragma once
// A control that carries an associated object: the base of panels, option
// menus and tree views, and the port of the scroll view (whose scrolled
// control is its associated object).

#include "VCtrl/Ctrl.h"

namespace VCtrl {

class CtrlView : public Ctrl
{
    V_DECLARE_CLASS(CtrlView)
public:
    explicit CtrlView(VClass* pClass = nullptr, CtrlStyle* style = nullptr);
    ~CtrlView() override;
    static CtrlView* New() { return new CtrlView(); }

    // Retains the new object and releases the old one; the object already
    // held changes nothing.
    virtual void SetAssociatedObject(VObject* object);
    // Not retained for the caller.
    virtual VObject* AssociatedObject() const { return m_pAssociatedObject; }
    // The same rule as Ctrl's; view subclasses may report another origin
    // for their children.
    SPoint& AbsoluteOffset() override;

private:
    VObject* m_pAssociatedObject = nullptr;
};

} // namespace VCtrl
