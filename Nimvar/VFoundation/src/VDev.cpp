#include "VFoundation/VDev.h"

V_DEFINE_CLASS(VDev, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VDev)

VDev::VDev(VClass* pClass) : VObject(pClass != nullptr ? pClass : TheClass()) {}

VDev::~VDev() = default;
