#include "editor/KeyboardAccelerator.h"

void KeyboardAccelerator::Initialize(void*, Kriel* instrument)
{
    m_pInstrument = instrument;
}

void KeyboardAccelerator::AcceleratorTriggered(int) {}
