// What LeakSanitizer must not report in any test program.
//
// fontconfig keeps the values of its patterns behind offsets from the
// pattern instead of plain pointers, so the leak checker cannot follow them
// from the caches that Pango and fontconfig hold for the life of the
// process, and takes those caches for leaks.

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
