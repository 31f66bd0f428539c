#pragma once
// Start-up and shut-down of the GUI control library. Skins create controls,
// styles and events by class name, so every class must be registered before
// the first skin is read. Both calls are counted: only the first start and
// the matching last stop do work.

class VClass;

namespace VCtrl {

// Registers the library's classes (in the library's registration order).
void InitializeLibrary();
// A class's record maker (its TheClass).
typedef VClass* (*ClassRecordFunction)();
// The registration loop of the start over the given makers: sets up every
// class whose maker gives a record, counts those that give none, traces the
// count when it is not zero and answers it. The start runs it on the
// library's own list.
int InitializeClasses(const ClassRecordFunction* classes, int count);
// Runs the class tear-downs of every control and style class, then the
// control base's, the style registry's and the shared event's. A stop
// before any start does nothing. Passes exceptions on as VException.
void UninitializeLibrary();
// Test mode: nothing sets it.
bool GetAutoInitForTesting();

// The number of starts not yet matched by stops, and whether the classes
// are registered (for tests).
int GetInitCount();
bool IsLibraryInitialized();

} // namespace VCtrl
