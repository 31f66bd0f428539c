/*
 * Walks an object container by index, asking Container() afresh on each call; a missing container
 * counts as done, and Next returns true when the walk is over.
 */
#include "VFoundation/IIterator.h"

#include "VFoundation/IObjectContainer.h"

void IIterator::Reset()
{
    m_liPosition = 0;
}

bool IIterator::Next()
{
    ++m_liPosition;
    return IsDone();
}

bool IIterator::IsDone() const
{
    const IObjectContainer* container = Container();
    return container == nullptr || m_liPosition >= container->Count();
}

VObject* IIterator::Current() const
{
    const IObjectContainer* container = Container();
    return container != nullptr ? container->ObjectAtIndex(m_liPosition) : nullptr;
}

VObject* IIterator::operator*() const
{
    return Current();
}
