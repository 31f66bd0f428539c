// Our interface's side of the comparison.

#include "LayoutTable.h"

#include "vst2/Vst2.h"

namespace vst2layout {

const Layout& OwnLayout()
{
    // Each list macro is expanded with an entry macro, so a table's order is the list's order; the
    // tests compare fields and values by index and depend on that.
    static const FieldEntry kFields[] = {VST2_SHARED_FIELDS(VST2_FIELD_ENTRY)};
    static const StructEntry kStructs[] = {VST2_SHARED_STRUCTS(VST2_STRUCT_ENTRY)};
    static const ValueEntry kValues[] = {VST2_SHARED_VALUES(VST2_VALUE_ENTRY)};
    static const Layout kLayout = {kFields,
                                   sizeof kFields / sizeof kFields[0],
                                   kStructs,
                                   sizeof kStructs / sizeof kStructs[0],
                                   kValues,
                                   sizeof kValues / sizeof kValues[0],
                                   offsetof(AEffect, ioRatio),
                                   offsetof(VstEvents, reserved),
                                   static_cast<long long>(effGetMidiKeyName)};
    // The tables are static, so the returned reference and the pointers inside it stay valid after
    // the return.
    return kLayout;
}

} // namespace vst2layout
