/*
 * Supplies VMutex, a VObject subclass, with class support, constructor and destructor.
 */
#include "VFoundation/VMutex.h"

V_DEFINE_CLASS(VMutex, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VMutex)

VMutex::VMutex() : VObject(TheClass()) {}

VMutex::~VMutex() = default;
