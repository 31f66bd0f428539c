/*
 * Defines VArrayBase as a class under VObject through the class macros.
 */
#include "VFoundation/VArray.h"

V_DEFINE_CLASS(VArrayBase, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VArrayBase)
