#pragma once
// The VST 2.4 operations on top of AudioEffect: events, pins, category,
// names and versions, capabilities, parameter properties, MIDI key names,
// process start and stop, and the plug-in's calls back to the host.

#include "vst2/AudioEffect.h"

class AudioEffectX : public AudioEffect
{
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    ~AudioEffectX() override;

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // ---- host to plug-in
    // The block's events, valid until the next process call.
    virtual VstInt32 processEvents(VstEvents* events);
    virtual bool canParameterBeAutomated(VstInt32 index);
    virtual bool string2parameter(VstInt32 index, char* text);
    // Into a buffer of kVstMaxProgNameLen.
    virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text);
    virtual bool getInputProperties(VstInt32 index, VstPinProperties* properties);
    virtual bool getOutputProperties(VstInt32 index, VstPinProperties* properties);
    virtual bool setBypass(bool onOff);
    // Into buffers of kVstMaxEffectNameLen, kVstMaxVendorStrLen, kVstMaxProductStrLen.
    virtual bool getEffectName(char* name);
    virtual bool getVendorString(char* text);
    virtual bool getProductString(char* text);
    virtual VstInt32 getVendorVersion();
    virtual VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt);
    // 1 yes, -1 no, 0 unknown.
    virtual VstInt32 canDo(char* text);
    virtual VstInt32 getTailSize();
    virtual bool getParameterProperties(VstInt32 index, VstParameterProperties* properties);
    virtual VstInt32 getVstVersion();
    virtual bool getMidiKeyName(VstInt32 channel, MidiKeyName* keyName);
    virtual VstPlugCategory getPlugCategory();
    virtual VstInt32 startProcess();
    virtual VstInt32 stopProcess();
    virtual bool setProcessPrecision(VstInt32 precision);
    virtual VstInt32 getNumMidiInputChannels();
    virtual VstInt32 getNumMidiOutputChannels();
    virtual bool beginSetProgram() { return false; }
    virtual bool endSetProgram() { return false; }

    // ---- set-up of the record
    virtual void isSynth(bool state = true) { setFlag(effFlagsIsSynth, state); }
    virtual void noTail(bool state = true) { setFlag(effFlagsNoSoundInStop, state); }

    // ---- plug-in to host
    // The host's time info for the flags wanted (VstTimeInfoFlags); null
    // when the host gives none.
    virtual VstTimeInfo* getTimeInfo(VstInt32 filter);
    virtual VstInt32 getCurrentProcessLevel();
    virtual VstInt32 getAutomationState();
    virtual bool sendVstEventsToHost(VstEvents* events);
    // Into buffers of kVstMaxVendorStrLen / kVstMaxProductStrLen.
    virtual bool getHostVendorString(char* text);
    virtual bool getHostProductString(char* text);
    virtual VstInt32 getHostVendorVersion();
    virtual VstIntPtr hostVendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt);
    virtual VstInt32 canHostDo(char* text);
    virtual bool beginEdit(VstInt32 index);
    virtual bool endEdit(VstInt32 index);
    virtual bool ioChanged();
    virtual bool sizeWindow(VstInt32 width, VstInt32 height);
    virtual bool updateDisplay();
};
