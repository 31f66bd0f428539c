/*
 * Holds the library's start count and flags with their read-only getters; the start and stop code
 * changes the first two directly.
 */
#include "VCtrlLibraryState.h"

#include "VCtrl/VCtrlLibrary.h"

namespace VCtrl {

namespace LibraryState {

int initCount = 0;
bool started = false;
bool autoInitForTesting = false;

} // namespace LibraryState

bool GetAutoInitForTesting()
{
    return LibraryState::autoInitForTesting;
}

int GetInitCount()
{
    return LibraryState::initCount;
}

bool IsLibraryInitialized()
{
    return LibraryState::started;
}

} // namespace VCtrl
