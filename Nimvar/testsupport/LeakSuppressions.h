#pragma once
// What LeakSanitizer must not report in any of the project's programs: one
// list for the test programs, the fuzz targets and the tools run under the
// sanitizers. Include it from one source file of a program only.
//
// fontconfig keeps the values of its patterns behind offsets from the
// pattern instead of plain pointers, so the leak checker cannot follow them
// from the caches that Pango and fontconfig hold for the life of the
// process, and takes those caches for leaks. cairo keeps a record per Xlib
// display (made with the display's first surface) that outlives the
// connection, with the glyph, fill and stroke caches of its compositor, and
// loses a block when it blends an image onto an Xlib surface. None is ours
// to free; the cairo entries match only where cairo's own entry points are
// on the stack, which takes full unwinding (FullUnwindOnMalloc.h).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:cairo_xlib_surface_create\n"
           "leak:cairo_stroke\n"
           "leak:cairo_fill\n"
           "leak:cairo_show_glyphs\n"
           "leak:cairo_paint_with_alpha\n";
}
