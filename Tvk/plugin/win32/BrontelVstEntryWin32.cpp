/*
 * Swaps the two audio entries of an effect record for functions that run each block under a crash
 * guard. Both pack their arguments into an SBlockCall on their own stack and pass it through a
 * guard to RunBlock, which casts the record's object back to AudioEffect and renders.
 */
#include "BrontelVstEntryWin32.h"

#include "application/VExceptionHandler.h"
#include "vst2/AudioEffect.h"

#include <cstdint>

namespace {

struct SBlockCall
{
    AEffect* effect;
    float** inputs;
    float** outputs;
    VstInt32 frames;
};

intptr_t RunBlock(void* argument)
{
    const SBlockCall& call = *static_cast<const SBlockCall*>(argument);
    // With a null object nothing is rendered and the output buffers are not written here.
    if (AudioEffect* object = static_cast<AudioEffect*>(call.effect->object))
        object->processReplacing(call.inputs, call.outputs, call.frames);
    return 0;
}

V_CRASH_GUARD(GuardProcess, L"_process : ::process")
V_CRASH_GUARD(GuardProcessReplacing, L"_process : ::processReplacing")

// Hosts that still call the accumulating entry get the replacing one, as the
// record gives it.
void VSTCALLBACK GuardedProcess(AEffect* effect, float** inputs, float** outputs, VstInt32 frames)
{
    SBlockCall call = {effect, inputs, outputs, frames};
    if (effect != nullptr)
        GuardProcess(&RunBlock, &call);
}

void VSTCALLBACK GuardedProcessReplacing(AEffect* effect, float** inputs, float** outputs, VstInt32 frames)
{
    SBlockCall call = {effect, inputs, outputs, frames};
    if (effect != nullptr)
        GuardProcessReplacing(&RunBlock, &call);
}

} // namespace

void GuardInstrumentAudioEntries(AEffect* effect)
{
    if (effect == nullptr)
        return;
    // Overwrites what the record held, so this must follow its creation, as in RunMain.
    effect->process = &GuardedProcess;
    effect->processReplacing = &GuardedProcessReplacing;
}
