#pragma once
// The preset and kit documents that the loaded state comes from, as the
// pickers show them: the allocation manager keeps it up to date on every
// load and save, and a document undo step brings back the one of its state.

#include "VFoundation/VString.h"

struct LoadedDocuments
{
    VString preset; // empty: none
    VString kit;    // empty: none
};
