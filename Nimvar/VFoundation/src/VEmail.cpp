#include "VFoundation/VEmail.h"

namespace VFoundation {

SEmailDescription::SEmailDescription() = default;

bool VEmail::SendEmail(const SEmailDescription&)
{
    // No mail service on this platform.
    return false;
}

} // namespace VFoundation
