#pragma once
// The build tree's factory root ships no pattern templates: a test lays its
// own into the process-wide list, which the library's stop releases.

#include "pattern_editor/InsertablePatterns.h"

#include <initializer_list>

namespace brontel::test {

// Appends a template of these elements to the list (built when missing);
// its index.
inline int AppendTemplate(std::initializer_list<bool> elements)
{
    InsertablePattern rhythm;
    for (bool on : elements)
        rhythm.GetElements().Append(on);
    const int index = InsertablePatterns::GetNumberOfInsertablePatterns();
    InsertablePatterns::ms_insertablePatterns->Append(rhythm);
    return index;
}

} // namespace brontel::test
