#pragma once
// A trivial object class for tests: its own class record, so its live count
// shows exactly the instances a test made.

#include "VFoundation/VObject.h"

#define V_TEST_PROBE_CLASS(Name)                                                 \
    class Name : public VObject                                                  \
    {                                                                            \
        V_DECLARE_CLASS(Name)                                                    \
    public:                                                                      \
        Name() : VObject(TheClass()) {}                                          \
        static Name* New() { return new Name(); }                                \
    };                                                                           \
    V_DEFINE_CLASS(Name, VObject)                                                \
    V_DEFINE_EMPTY_CLASS_FUNCTIONS(Name)
