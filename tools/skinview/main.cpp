#include "SkinView.h"

// LeakSanitizer's suppressions for this program: fontconfig keeps blocks of
// its configuration parse unreachable, and cairo's Xlib compositor loses a
// block when it strokes onto an Xlib surface. Neither is ours to free. The
// libraries have no frame pointers: only full unwinding shows their callers.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:cairo_stroke\n";
}
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

int main(int argc, char** argv)
{
    return skinview::Main(argc, argv);
}
