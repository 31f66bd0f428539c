#include "VCtrl/CtrlView.h"

namespace VCtrl {

V_DEFINE_CLASS(CtrlView, Ctrl)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlView)

CtrlView::CtrlView(VClass* pClass, CtrlStyle* style) : Ctrl(pClass != nullptr ? pClass : TheClass(), style) {}

CtrlView::~CtrlView()
{
    if (m_pAssociatedObject != nullptr)
        m_pAssociatedObject->Release();
}

void CtrlView::SetAssociatedObject(VObject* object)
{
    if (object == m_pAssociatedObject)
        return;
    if (object != nullptr)
        object->Retain();
    if (m_pAssociatedObject != nullptr)
        m_pAssociatedObject->Release();
    m_pAssociatedObject = object;
}

SPoint& CtrlView::AbsoluteOffset()
{
    return Ctrl::AbsoluteOffset();
}

} // namespace VCtrl
