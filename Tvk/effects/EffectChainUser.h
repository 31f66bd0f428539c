#pragma once
// The holder of one effect chain: drum engines and the global mix channels.
// The chain is built and destroyed with its holder.

#include "effects/EffectChain.h"

class EffectChainUser
{
public:
    EffectChainUser() = default;
    virtual ~EffectChainUser() = default;

    EffectChainUser(const EffectChainUser&) = delete;
    EffectChainUser& operator=(const EffectChainUser&) = delete;

    EffectChain& GetEffectChain() { return m_effectChain; }
    const EffectChain& GetEffectChain() const { return m_effectChain; }

protected:
    EffectChain m_effectChain;
};
