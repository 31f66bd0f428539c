#pragma once
// The window-function class: registered so documents may name it, but it
// offers no window computation in this program.

#include "VFoundation/VObject.h"

class VObjectArray;

class VWindowFunction : public VObject
{
    V_DECLARE_CLASS(VWindowFunction)
public:
    VWindowFunction();
    ~VWindowFunction() override;
    static VWindowFunction* New() { return new VWindowFunction(); }

    // The list of mode names; empty (null) in this program.
    static VObjectArray* m_modes;
};
