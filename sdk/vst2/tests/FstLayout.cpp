// The reference side of the comparison: Debian's independent fst header.
// Nothing else in the project includes it.

#include "LayoutTable.h"

#include <fst/fst.h>

namespace vst2layout {

const Layout& ReferenceLayout()
{
    static const FieldEntry kFields[] = {VST2_SHARED_FIELDS(VST2_FIELD_ENTRY)};
    static const StructEntry kStructs[] = {VST2_SHARED_STRUCTS(VST2_STRUCT_ENTRY)};
    static const ValueEntry kValues[] = {VST2_SHARED_VALUES(VST2_VALUE_ENTRY)};
    static const Layout kLayout = {kFields,
                                   sizeof kFields / sizeof kFields[0],
                                   kStructs,
                                   sizeof kStructs / sizeof kStructs[0],
                                   kValues,
                                   sizeof kValues / sizeof kValues[0],
                                   offsetof(AEffect, float1),
                                   offsetof(VstEvents, _pad),
                                   static_cast<long long>(fst_effGetMidiNoteName)};
    return kLayout;
}

} // namespace vst2layout
