#pragma once
// The base of device classes (MIDI inputs and outputs derive from it); only
// derived classes are ever made.

#include "VFoundation/VObject.h"

class VDev : public VObject
{
    V_DECLARE_CLASS(VDev)
public:
    ~VDev() override;
    // Nothing to make: the class is only a base.
    static VDev* New() { return nullptr; }

protected:
    explicit VDev(VClass* pClass = nullptr);
};
