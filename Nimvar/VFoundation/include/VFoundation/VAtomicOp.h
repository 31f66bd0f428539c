#pragma once
// Atomic counters and pointer exchange. Every operation is a full barrier and
// never blocks, so the audio thread may use them.

class VAtomicOp
{
public:
    // Adds 1 and returns the new value.
    static int AtomicIncrement32(volatile int* value);
    // Subtracts 1 and returns the new value.
    static int AtomicDecrement32(volatile int* value);
    // Adds amount and returns the new value.
    static int AtomicAdd32(int amount, volatile int* value);
    // Stores newValue when *target equals expected; true when it did.
    // The new value comes before the expected one.
    static bool AtomicCompareAndSwapPtr(void* volatile* target, void* newValue, void* expected);

    VAtomicOp() = delete;
};
