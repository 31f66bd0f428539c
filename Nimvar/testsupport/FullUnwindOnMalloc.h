#pragma once
// For a program that draws through cairo onto X windows: AddressSanitizer
// records full stacks through the libraries (built without frame pointers),
// so that the leak suppressions match cairo's entry points and nothing
// more. Include it from one source file of the program only.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
