/*
 * Wraps the compiler's atomic builtins with sequentially consistent ordering. The arithmetic calls
 * return the new value.
 */
#include "VFoundation/VAtomicOp.h"

int VAtomicOp::AtomicIncrement32(volatile int* value)
{
    return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}

int VAtomicOp::AtomicDecrement32(volatile int* value)
{
    return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}

int VAtomicOp::AtomicAdd32(int amount, volatile int* value)
{
    return __atomic_add_fetch(value, amount, __ATOMIC_SEQ_CST);
}

bool VAtomicOp::AtomicCompareAndSwapPtr(void* volatile* target, void* newValue, void* expected)
{
    // The builtin writes the value found into the local expected, so callers learn only success or
    // failure.
    return __atomic_compare_exchange_n(target, &expected, newValue, false, __ATOMIC_SEQ_CST,
                                       __ATOMIC_SEQ_CST);
}
