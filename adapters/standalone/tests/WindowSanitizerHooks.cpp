// LeakSanitizer's suppressions for the program that paints the options
// windows: fontconfig keeps blocks of its caches where the checker cannot
// follow them, cairo's Xlib compositor loses a block when it strokes onto an
// Xlib surface, and text and strokes on an Xlib surface keep cairo's record
// of the display (made with the first surface) from being freed when the
// connection closes. None is ours to free. The libraries have no frame
// pointers: only full unwinding shows their callers.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:cairo_stroke\nleak:cairo_xlib_surface_create\n";
}

extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
