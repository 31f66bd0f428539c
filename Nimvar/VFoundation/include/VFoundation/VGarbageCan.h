#pragma once
// A can that keeps objects alive until the can itself is destroyed.

#include "VFoundation/TRingBuffer.h"
#include "VFoundation/VObject.h"
#include "VFoundation/VObjectRef.h"

class VGarbageCan : public VObject
{
    V_DECLARE_CLASS(VGarbageCan)
public:
    explicit VGarbageCan(int capacity);
    ~VGarbageCan() override;
    static VGarbageCan* New() { return new VGarbageCan(4096); }

    // Adds one to the open count; true when the new count is above 0.
    bool OpenGarbageCan();
    // False with no change when the can is not open; otherwise subtracts one.
    bool CloseGarbageCan();
    // Keeps the object (one reference) until the can is destroyed. False when
    // the object is null or the can is full; the object is then not retained.
    bool AddGarbageToCan(VObject* object);

    int OpenCount() const;
    int GarbageCount() const { return m_contents.UsedCount(); }

    // Holds a reference to a can and keeps it open for the scope's life.
    class Context
    {
    public:
        explicit Context(VGarbageCan* can);
        ~Context();
        Context(const Context&) = delete;
        Context& operator=(const Context&) = delete;

        VGarbageCan* Can() const { return m_can.Get(); }

    private:
        VObjectRef<VGarbageCan> m_can;
    };

private:
    volatile int m_liOpenCount = 0;
    VObjectRingBufferTmpl<VObject> m_contents;
};
