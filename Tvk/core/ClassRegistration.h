#pragma once
// The product's part of the library start-up and shut-down: the shared DSP
// tables and the class records of every product class that documents and
// skins create by name, and the few class-wide resources released before the
// libraries go down. Called once per process by the counted start-up and
// shut-down (SynthInfo).

void Start();
void Stop();
// Called by the editor when its window opens for the first time: nothing
// the product needs then.
void StartEditor();
