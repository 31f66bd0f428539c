#pragma once
// The base of every control. So far only the library's default font lives
// here: the font an off-screen rendering and the native view's painting
// start with, shared by the whole process.

#include "application/VFont.h"

namespace VCtrl {

using VApplication::VFont;

class Ctrl
{
public:
    // The shared default font, made on first use as "Arial" at 12. No
    // reference passes to the caller.
    static VFont* GetDefaultFont();
    // Retains the new font and releases the old one; the font already held
    // changes nothing. Null drops it (the next GetDefaultFont makes a new one).
    static void SetDefaultFont(VFont* font);

    // Releases the default font (library shut-down).
    static void UninitializeClass();

private:
    static VFont* ms_defaultFont;
};

} // namespace VCtrl
