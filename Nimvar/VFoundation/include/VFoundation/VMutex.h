#pragma once
// A mutex class kept for its class record; it offers no locking of its own.

#include "VFoundation/VObject.h"

class VMutex : public VObject
{
    V_DECLARE_CLASS(VMutex)
public:
    VMutex();
    ~VMutex() override;
    static VMutex* New() { return new VMutex(); }
};
