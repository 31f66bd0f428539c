#pragma once
// Walks a container. The default operations step through it by index;
// iterators over other shapes (trees) replace them.

#include <cstdint>

class IObjectContainer;
class VObject;

class IIterator
{
public:
    // The container walked; null when there is none.
    virtual IObjectContainer* Container() const = 0;
    virtual ~IIterator() {}
    // Back to the first position.
    virtual void Reset();
    // One step on; the result is IsDone after the step.
    virtual bool Next();
    // True without a container or once the position is at or past its count.
    virtual bool IsDone() const;
    // The object at the position; null without a container.
    virtual VObject* Current() const;
    virtual VObject* operator*() const;

    // By index: 0 after Reset. Tree iterators count their steps here.
    int32_t Position() const { return m_liPosition; }

protected:
    int32_t m_liPosition = 0;
};
