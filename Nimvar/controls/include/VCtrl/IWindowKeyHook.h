#pragma once
// Sees a top-level window's key presses before its controls do.

namespace VCtrl {

class IWindowKeyHook
{
public:
    virtual ~IWindowKeyHook() = default;
    // The platform's key code; true consumes the key.
    virtual bool HandleWindowKey(int virtualKey) = 0;
};

} // namespace VCtrl
