/*
 * Defaults the SEmailDescription constructor, so members start from their own initialisers.
 */
#include "VFoundation/VEmail.h"

namespace VFoundation {

SEmailDescription::SEmailDescription() = default;

} // namespace VFoundation
