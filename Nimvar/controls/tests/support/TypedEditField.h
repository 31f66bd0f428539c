#pragma once
// An edit field for tests without a window system: it holds the text a test
// says was typed, and gives it to the box when the edit is committed.

#include "VCtrl/CtrlPopupEditBox.h"

#include <string>

namespace ctrltest {

class TypedEditField : public VCtrl::IPopupEditField
{
public:
    // What the next committed edit returns.
    static std::string& Typed()
    {
        static std::string typed;
        return typed;
    }
    static VCtrl::IPopupEditField* Make(VCtrl::ICtrlRoot*, const SRect&, VCtrl::CtrlTextBox*)
    {
        return new TypedEditField();
    }
    bool GetText(VString& out) override
    {
        out = Typed().c_str();
        return true;
    }
    void Remove() override {}
};

} // namespace ctrltest
