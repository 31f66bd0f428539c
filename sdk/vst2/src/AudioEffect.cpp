/*
 * Connects the plain C record a host holds to a C++ object and gives that object neutral defaults.
 * The constructor fills cEffect with free functions and stores this in it; those functions find
 * the object again through EffectOf and call the matching virtual method. Opcodes go through
 * dispatcher, which turns them into calls of virtuals a derived class can override, while callHost
 * carries calls the other way. The object owns its editor and deletes itself on effClose, so the
 * record must not be used after that.
 */
#include "vst2/AudioEffect.h"

#include <cstring>

namespace {

// The record's entries lead to the object behind it.
AudioEffect* EffectOf(AEffect* effect)
{
    // The constructor stored an AudioEffect pointer as void*, so the cast back has to name that
    // same type. Null gives null, which the callers turn into no action or a zero answer.
    return effect != nullptr ? static_cast<AudioEffect*>(effect->object) : nullptr;
}

VstIntPtr DispatchEffect(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    AudioEffect* object = EffectOf(effect);
    return object != nullptr ? object->dispatcher(opcode, index, value, ptr, opt) : 0;
}

void ProcessReplacingEffect(AEffect* effect, float** inputs, float** outputs, VstInt32 frames)
{
    if (AudioEffect* object = EffectOf(effect))
        object->processReplacing(inputs, outputs, frames);
}

void ProcessDoubleReplacingEffect(AEffect* effect, double** inputs, double** outputs, VstInt32 frames)
{
    if (AudioEffect* object = EffectOf(effect))
        object->processDoubleReplacing(inputs, outputs, frames);
}

void SetParameterEffect(AEffect* effect, VstInt32 index, float value)
{
    if (AudioEffect* object = EffectOf(effect))
        object->setParameter(index, value);
}

float GetParameterEffect(AEffect* effect, VstInt32 index)
{
    AudioEffect* object = EffectOf(effect);
    return object != nullptr ? object->getParameter(index) : 0.0f;
}

} // namespace

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(audioMaster), numPrograms(numPrograms), numParams(numParams)
{
    // Zeroing gives flags, initialDelay, resvd1, resvd2 and future their starting values. No
    // capability flag is set here; setFlag adds them later.
    std::memset(&cEffect, 0, sizeof(cEffect));
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = DispatchEffect;
    // Hosts that still call the accumulating entry get the replacing one.
    cEffect.process = ProcessReplacingEffect;
    cEffect.setParameter = SetParameterEffect;
    cEffect.getParameter = GetParameterEffect;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.uniqueID = VstFourCharCode('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = ProcessReplacingEffect;
    cEffect.processDoubleReplacing = ProcessDoubleReplacingEffect;
}

AudioEffect::~AudioEffect()
{
    // The editor no longer finds itself here while it goes.
    AEffEditor* gone = editor;
    editor = nullptr;
    delete gone;
}

void AudioEffect::processReplacing(float**, float** outputs, VstInt32 sampleFrames)
{
    // Zero and negative lengths stop here; a negative count cast to size_t would become a huge
    // length for memset.
    if (outputs == nullptr || sampleFrames <= 0)
        return;
    // Silence has to be written, because the buffers may hold old samples. With 512 frames, 2048
    // bytes are cleared per output.
    for (VstInt32 c = 0; c < cEffect.numOutputs; ++c)
        if (outputs[c] != nullptr)
            std::memset(outputs[c], 0, sizeof(float) * static_cast<size_t>(sampleFrames));
}

void AudioEffect::processDoubleReplacing(double**, double** outputs, VstInt32 sampleFrames)
{
    if (outputs == nullptr || sampleFrames <= 0)
        return;
    for (VstInt32 c = 0; c < cEffect.numOutputs; ++c)
        if (outputs[c] != nullptr)
            std::memset(outputs[c], 0, sizeof(double) * static_cast<size_t>(sampleFrames));
}

void AudioEffect::setParameter(VstInt32, float) {}

float AudioEffect::getParameter(VstInt32)
{
    return 0.0f;
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value)
{
    // Applied first and reported second, so the plug-in already holds the value when the host
    // hears of it.
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::setProgramName(char*) {}

void AudioEffect::getParameterLabel(VstInt32, char* label)
{
    label[0] = 0;
}

void AudioEffect::getParameterDisplay(VstInt32, char* text)
{
    text[0] = 0;
}

void AudioEffect::getParameterName(VstInt32, char* text)
{
    text[0] = 0;
}

VstInt32 AudioEffect::getChunk(void**, bool)
{
    return 0;
}

VstInt32 AudioEffect::setChunk(void*, VstInt32, bool)
{
    return 0;
}

void AudioEffect::setEditor(AEffEditor* newEditor)
{
    // The object takes ownership, so a replaced editor is deleted. The comparison keeps a second
    // call with the same pointer from deleting the editor it is about to keep.
    if (newEditor != editor)
        delete editor;
    editor = newEditor;
    setFlag(effFlagsHasEditor, editor != nullptr);
}

VstInt32 AudioEffect::getMasterVersion()
{
    if (audioMaster == nullptr)
        return 1;
    const VstIntPtr version = callHost(audioMasterVersion);
    // A host that answers 0 is treated like no host at all: version 1.
    return version != 0 ? static_cast<VstInt32>(version) : 1;
}

// maxChars leaves out the terminating zero, so the destination needs maxChars + 1 bytes. With 7,
// "Frequency" becomes "Frequen" plus a zero in the eighth byte; a null source gives an empty text.
void AudioEffect::copyString(char* destination, const char* source, VstInt32 maxChars)
{
    if (destination == nullptr || maxChars < 0)
        return;
    VstInt32 n = 0;
    if (source != nullptr)
        while (n < maxChars && source[n] != 0) {
            destination[n] = source[n];
            ++n;
        }
    destination[n] = 0;
}

void AudioEffect::setFlag(VstInt32 flag, bool state)
{
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return audioMaster != nullptr ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Texts go through this buffer and reach the host bounded by the
    // interface's size of the host's buffer.
    char scratch[kTextScratchSize];
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        // The record lives inside the object, so both are gone after this line. Nothing here may
        // touch a member any more, and the answer is a constant.
        delete this;
        return 1;
    case effSetProgram:
        // The range is tested on the pointer-sized value before it is narrowed; 4294967296 would
        // otherwise become program 0.
        if (value >= 0 && value < numPrograms)
            setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (ptr != nullptr) {
            copyString(scratch, static_cast<const char*>(ptr), kVstMaxProgNameLen - 1);
            setProgramName(scratch);
        }
        return 0;
    case effGetProgramName:
        if (ptr != nullptr) {
            // Cleared first, so that a method that writes nothing gives an empty name instead of
            // leftover stack contents.
            std::memset(scratch, 0, sizeof(scratch));
            getProgramName(scratch);
            copyString(static_cast<char*>(ptr), scratch, kVstMaxProgNameLen - 1);
        }
        return 0;
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
        if (ptr != nullptr) {
            std::memset(scratch, 0, sizeof(scratch));
            if (opcode == effGetParamLabel)
                getParameterLabel(index, scratch);
            else if (opcode == effGetParamDisplay)
                getParameterDisplay(index, scratch);
            else
                getParameterName(index, scratch);
            copyString(static_cast<char*>(ptr), scratch, kVstMaxParamStrLen - 1);
        }
        return 0;
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(static_cast<VstInt32>(value));
        return 0;
    case effMainsChanged:
        if (value == 0)
            suspend();
        else
            resume();
        return 0;
    case effEditGetRect:
        if (editor != nullptr && ptr != nullptr)
            return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
        return 0;
    case effEditOpen:
        return editor != nullptr && editor->open(ptr) ? 1 : 0;
    case effEditClose:
        if (editor != nullptr)
            editor->close();
        return 0;
    case effEditIdle:
        if (editor != nullptr)
            editor->idle();
        return 0;
    case effGetChunk:
        // Index 0 asks for the bank and reaches getChunk as false; any other index asks for the
        // program.
        return ptr != nullptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk:
        return ptr != nullptr && value > 0 ? setChunk(ptr, static_cast<VstInt32>(value), index != 0) : 0;
    default:
        return 0;
    }
}
