#pragma once
// Number attributes of style skin forms: written only when they differ from
// the default, and left as they are when a skin lacks them.

#include "VFoundation/VXMLFile.h"

namespace VCtrl {

template <class T>
void SerializeDefaultedNumber(VXMLFile& file, const char* name, T& value, T defaultValue)
{
    if (file.IsSaving()) {
        if (value != defaultValue)
            file.WriteAttribute(name, value);
    } else if (file.IsLoading()) {
        T read = value;
        if (file.ReadAttribute(name, read))
            value = read;
    }
}

} // namespace VCtrl
