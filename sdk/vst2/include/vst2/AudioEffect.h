#pragma once
// The plug-in side of the VST 2.4 interface: a C++ object behind the AEffect
// record that hosts hold. The record's function pointers lead to the
// object's virtual operations; the dispatcher turns each opcode into one of
// them. AudioEffect carries the 2.0 operations, AudioEffectX (AudioEffectX.h)
// the 2.4 ones and the calls back to the host.
//
// Texts the plug-in writes for the host go through a scratch buffer first and
// are then copied bounded by the size the interface gives the host's buffer,
// so an operation that writes too much never overruns what the host passed.

#include "vst2/Vst2.h"

class AudioEffect;

// The plug-in's editor as the dispatcher sees it. A plug-in without an editor
// leaves the effect's editor empty, and the editor opcodes answer 0. Keys are
// never taken from the host: the key opcodes answer 0 with or without one.
class AEffEditor
{
public:
    explicit AEffEditor(AudioEffect* effect = nullptr) : effect(effect) {}
    virtual ~AEffEditor() {}

    // The editor's rectangle, kept by the editor; 0 when it has none.
    virtual bool getRect(ERect** rect)
    {
        *rect = nullptr;
        return false;
    }
    // The host's window (an X11 window id on Linux).
    virtual bool open(void* window)
    {
        systemWindow = window;
        return false;
    }
    virtual void close() { systemWindow = nullptr; }
    virtual bool isOpen() { return systemWindow != nullptr; }
    virtual void idle() {}

    AudioEffect* getEffect() { return effect; }

protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;
};

class AudioEffect
{
public:
    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    // Deletes the editor.
    virtual ~AudioEffect();

    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // Every host opcode; 0 for the ones the plug-in does not answer. effClose
    // deletes the object after close().
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    // ---- state and processing
    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(VstInt32 frames) { blockSize = frames; }
    // Writes silence into the declared outputs.
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames);
    virtual void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames);

    // ---- parameters and programs
    virtual void setParameter(VstInt32 index, float value);
    virtual float getParameter(VstInt32 index);
    // setParameter, then the host is told (audioMasterAutomate).
    virtual void setParameterAutomated(VstInt32 index, float value);
    virtual VstInt32 getProgram() { return curProgram; }
    virtual void setProgram(VstInt32 program) { curProgram = program; }
    virtual void setProgramName(char* name);
    // Texts into buffers of kVstMaxProgNameLen / kVstMaxParamStrLen.
    virtual void getProgramName(char* name) { name[0] = 0; }
    virtual void getParameterLabel(VstInt32 index, char* label);
    virtual void getParameterDisplay(VstInt32 index, char* text);
    virtual void getParameterName(VstInt32 index, char* text);
    // The size of the state; *data stays valid until the next call.
    virtual VstInt32 getChunk(void** data, bool isPreset = false);
    virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset = false);

    // ---- set-up of the record
    virtual void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    virtual void setNumInputs(VstInt32 inputs) { cEffect.numInputs = inputs; }
    virtual void setNumOutputs(VstInt32 outputs) { cEffect.numOutputs = outputs; }
    virtual void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
    virtual void canDoubleReplacing(bool state = true) { setFlag(effFlagsCanDoubleReplacing, state); }
    virtual void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }
    virtual void setInitialDelay(VstInt32 delay) { cEffect.initialDelay = delay; }
    void setVersion(VstInt32 version) { cEffect.version = version; }

    // ---- editor (owned once set; the has-editor flag follows it)
    virtual AEffEditor* getEditor() { return editor; }
    virtual void setEditor(AEffEditor* newEditor);

    // ---- host
    AEffect* getAeffect() { return &cEffect; }
    audioMasterCallback getAudioMaster() const { return audioMaster; }
    float getSampleRate() const { return sampleRate; }
    VstInt32 getBlockSize() const { return blockSize; }
    VstInt32 getNumParams() const { return numParams; }
    VstInt32 getNumPrograms() const { return numPrograms; }
    // The host's VST version (audioMasterVersion); 1 without a host.
    virtual VstInt32 getMasterVersion();

    // Copies at most maxChars characters and always terminates (the
    // destination has maxChars + 1 bytes). A null source copies nothing.
    static void copyString(char* destination, const char* source, VstInt32 maxChars);

protected:
    // Room for any text an operation writes before it is cut to the host's size.
    static constexpr int kTextScratchSize = 256;

    void setFlag(VstInt32 flag, bool state);
    // The host callback, or 0 when there is none.
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);

    audioMasterCallback audioMaster;
    AEffEditor* editor = nullptr;
    float sampleRate = 44100.0f;
    // 0 until the host sets it.
    VstInt32 blockSize = 0;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 curProgram = 0;
    AEffect cEffect;
};
