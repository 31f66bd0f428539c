/*
 * A control that holds a reference to one associated object, exchanges it on request and releases
 * it when the view is destroyed.
 */
#include "VCtrl/CtrlView.h"

#include "RetainedMember.h"

namespace VCtrl {

V_DEFINE_CLASS(CtrlView, Ctrl)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlView)

CtrlView::CtrlView(VClass* pClass, CtrlStyle* style) : Ctrl(pClass != nullptr ? pClass : TheClass(), style) {}

CtrlView::~CtrlView()
{
    ReleaseRetained(m_pAssociatedObject);
}

void CtrlView::SetAssociatedObject(VObject* object)
{
    ExchangeRetained(m_pAssociatedObject, object);
}

SPoint& CtrlView::AbsoluteOffset()
{
    return Ctrl::AbsoluteOffset();
}

} // namespace VCtrl
