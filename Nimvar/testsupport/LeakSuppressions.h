#pragma once
#include "SanitizerBuild.h"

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

#if defined(BRONTEL_CAIRO_LEAK_SCOPES) && defined(BRONTEL_ADDRESS_SANITIZER)
// For a program that draws through cairo onto X windows. cairo is built
// without frame pointers, so the fast unwinder records no cairo entry point
// for the list above to match, and full unwinding on every allocation costs
// such a program three to four times its run. Instead the entry points whose
// allocations cairo keeps are wrapped here, in the program itself, and what
// they allocate is left out of the leak check as the list's entries did; the
// program's own calls and those of pangocairo and librsvg reach these.
#include <dlfcn.h>
#include <sanitizer/lsan_interface.h>

namespace brontel::test::leak_scopes {

// The library's own definition, found once.
template <typename Function>
Function* Next(const char* name)
{
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

// Runs the library's function with the leak check off on this thread.
template <typename Function, typename... Arguments>
auto Unchecked(Function* function, Arguments... arguments)
{
    struct Scope
    {
        Scope() { __lsan_disable(); }
        ~Scope() { __lsan_enable(); }
    } scope;
    return function(arguments...);
}

} // namespace brontel::test::leak_scopes

// The types as the linker sees them: only the names and argument layout
// matter here, so no cairo or Xlib header is needed.
extern "C" {
struct _cairo;
struct _cairo_surface;
struct _XDisplay;
struct BrontelCairoGlyph
{
    unsigned long index;
    double x;
    double y;
};

_cairo_surface* cairo_xlib_surface_create(_XDisplay* display, unsigned long drawable, void* visual, int width,
                                          int height)
{
    static auto* next = brontel::test::leak_scopes::Next<decltype(cairo_xlib_surface_create)>(__func__);
    return brontel::test::leak_scopes::Unchecked(next, display, drawable, visual, width, height);
}
void cairo_stroke(_cairo* cr)
{
    static auto* next = brontel::test::leak_scopes::Next<decltype(cairo_stroke)>(__func__);
    brontel::test::leak_scopes::Unchecked(next, cr);
}
void cairo_fill(_cairo* cr)
{
    static auto* next = brontel::test::leak_scopes::Next<decltype(cairo_fill)>(__func__);
    brontel::test::leak_scopes::Unchecked(next, cr);
}
void cairo_show_glyphs(_cairo* cr, const BrontelCairoGlyph* glyphs, int count)
{
    static auto* next = brontel::test::leak_scopes::Next<decltype(cairo_show_glyphs)>(__func__);
    brontel::test::leak_scopes::Unchecked(next, cr, glyphs, count);
}
void cairo_paint_with_alpha(_cairo* cr, double alpha)
{
    static auto* next = brontel::test::leak_scopes::Next<decltype(cairo_paint_with_alpha)>(__func__);
    brontel::test::leak_scopes::Unchecked(next, cr, alpha);
}
}
#endif
