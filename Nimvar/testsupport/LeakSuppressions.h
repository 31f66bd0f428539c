#pragma once
// The sanitizer settings of every program of the project built with
// AddressSanitizer: the test programs (cmake/BrontelTesting.cmake links
// LeakSuppressions.cpp into each), the fuzz targets and the tools the tests
// run. Include it from one source file of a program only.
//
// The one list of what LeakSanitizer must not report: each entry is memory a
// system library keeps for the life of the process, which the project has no
// call to free.
extern "C" const char* __lsan_default_suppressions()
{
    return
        // fontconfig keeps the values of its patterns behind offsets instead of
        // pointers, so the checker cannot follow them from the caches Pango and
        // fontconfig hold until exit.
        "leak:libfontconfig.so\n"
        // cairo's record of an Xlib display, made with the display's first
        // surface, outlives the connection.
        "leak:cairo_xlib_surface_create\n"
        // cairo's Xlib compositor keeps glyph, fill and stroke caches per
        // display, and loses a block when it blends an image onto an Xlib
        // surface.
        "leak:cairo_stroke\n"
        "leak:cairo_fill\n"
        "leak:cairo_show_glyphs\n"
        "leak:cairo_paint_with_alpha\n"
        // The Objective-C runtime's class, selector and method tables, and
        // GNUstep Foundation's per-class and per-thread records, made as
        // classes load and first receive messages. Matched by frames inside
        // the two libraries only: the C++ objects our Objective-C code makes
        // stay checked (Objective-C objects are allocated inside GNUstep
        // Foundation, so the view tests count their deallocations instead).
        "leak:libobjc.so\n"
        "leak:libgnustep-base.so\n";
}

// A leak ends the program with a status of its own, which no failed test case
// gives (GoogleTest exits 1): cmake/gtest-shard fails the run on it.
extern "C" const char* __lsan_default_options()
{
    return "exitcode=23";
}

#if defined(BRONTEL_FULL_UNWIND_ON_MALLOC)
// For a program that draws through cairo onto X windows: the libraries are
// built without frame pointers, so only full unwinding records the cairo
// entry points the list above names. It costs up to twice the time of a
// program that allocates much, so only these programs pay it, and only for
// the 16 innermost frames, which hold those entry points (10 do not).
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0:malloc_context_size=16";
}
#endif
