// The synth-side handlers that arrive with the model-edit messages. Until
// then the messages of these families change nothing.

#include "core/Kriel.h"

void Kriel::HandleMasterMessage(Message*) {}

void Kriel::HandleBindingMessage(Message*) {}

void Kriel::HandleEffectChangeMessage(Message*) {}

void Kriel::HandleEngineMessage(Message*) {}

void Kriel::HandlePatternAllocationMessage(Message*) {}

void Kriel::HandleEffectAllocationMessage(Message*) {}
