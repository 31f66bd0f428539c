#pragma once
// LeakSanitizer's suppressions and options for a program that opens skins
// in skinview's viewer: include it from one file of the program only.
//
// fontconfig's font caches (filled through pango's font map) and cairo's
// per-display data behind the root view's surface live as long as the
// process and nobody frees them; cairo's Xlib compositor loses a block when
// it strokes or blends an image onto an Xlib surface. None of these are the
// program's leaks; everything else is still checked.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:NativeRootViewX11::Build\nleak:cairo_stroke\nleak:cairo_paint_with_alpha\n";
}

// Full stacks through the libraries (built without frame pointers), so that
// the suppressions above match by the caller and nothing more.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
