#pragma once
// The least a holder of objects offers; code that only reads and appends
// may keep one of these instead of a concrete container.

class VObject;

class IObjectContainer
{
public:
    virtual ~IObjectContainer() {}
    virtual int Count() const = 0;
    virtual VObject* ObjectAtIndex(int index) const = 0;
    virtual bool AddObject(VObject* object) = 0;
};
