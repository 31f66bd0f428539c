#include "VFoundation/VEmail.h"

namespace VFoundation {

bool VEmail::SendEmail(const SEmailDescription&)
{
    // No mail service on this platform.
    return false;
}

} // namespace VFoundation
