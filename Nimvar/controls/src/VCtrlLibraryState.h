#pragma once
// The GUI library's start count and started flag, apart from the start-up
// itself: code that only asks whether the library runs (the Windows timer's
// stray messages) links without every class the start-up registers.

namespace VCtrl {
namespace LibraryState {

extern int initCount;
extern bool started;
extern bool autoInitForTesting;

} // namespace LibraryState
} // namespace VCtrl
