#pragma once
// The receiving side of command events: menu items and panels hand their
// CmdEvent to the listener it names.

namespace VFoundation {

class CmdEvent;

class ICmdListener
{
public:
    virtual ~ICmdListener() {}
    virtual void CommandEvent(CmdEvent* event) = 0;
};

} // namespace VFoundation

using VFoundation::ICmdListener;
