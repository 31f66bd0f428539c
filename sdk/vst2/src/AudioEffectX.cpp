/*
 * Adds the 2.4 operations to AudioEffect in both directions. The dispatcher answers the opcodes it
 * knows, mostly through virtual methods, and hands the rest, such as open, close and program
 * changes, to the base class. Most defaults refuse or answer 0, so a derived class overrides just
 * what it supports. Calls to the host go through callHost, which answers 0 when there is no host,
 * so they then report false, 0 or null.
 */
#include "vst2/AudioEffectX.h"

#include <cstddef>
#include <cstring>

AudioEffectX::AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : AudioEffect(audioMaster, numPrograms, numParams)
{
}

AudioEffectX::~AudioEffectX() {}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    char scratch[kTextScratchSize];
    switch (opcode) {
    case effProcessEvents:
        return ptr != nullptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter:
        return ptr != nullptr && string2parameter(index, static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProgramNameIndexed:
        if (ptr == nullptr)
            return 0;
        {
            std::memset(scratch, 0, sizeof(scratch));
            // The host passes the program in index and the category in value, so the two swap
            // places in this call. The copy below is made even after a refusal, which gives the
            // host an empty name if nothing was written.
            const bool answered = getProgramNameIndexed(static_cast<VstInt32>(value), index, scratch);
            copyString(static_cast<char*>(ptr), scratch, kVstMaxProgNameLen - 1);
            return answered ? 1 : 0;
        }
    case effGetInputProperties:
    case effGetOutputProperties:
        if (ptr == nullptr)
            return 0;
        {
            // Filled here and handed over up to the reserved bytes only: some
            // hosts pass the older 80-byte record, and a refused index leaves
            // the host's record untouched.
            VstPinProperties properties;
            std::memset(&properties, 0, sizeof(properties));
            const bool answered = opcode == effGetInputProperties ? getInputProperties(index, &properties)
                                                                  : getOutputProperties(index, &properties);
            if (!answered)
                return 0;
            // The override wrote these labels directly, without copyString, so the last byte of
            // each is forced to zero: label[63] and shortLabel[7].
            properties.label[kVstMaxLabelLen - 1] = 0;
            properties.shortLabel[kVstMaxShortLabelLen - 1] = 0;
            // The copy ends where future begins: 64 + 4 + 4 + 8 = 80 of the record's 128 bytes.
            std::memcpy(ptr, &properties, offsetof(VstPinProperties, future));
            return 1;
        }
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetBypass:
        return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName:
    case effGetVendorString:
    case effGetProductString:
        if (ptr == nullptr)
            return 0;
        {
            std::memset(scratch, 0, sizeof(scratch));
            bool answered = false;
            VstInt32 size = kVstMaxEffectNameLen;
            if (opcode == effGetEffectName) {
                answered = getEffectName(scratch);
            } else if (opcode == effGetVendorString) {
                answered = getVendorString(scratch);
                size = kVstMaxVendorStrLen;
            } else {
                answered = getProductString(scratch);
                size = kVstMaxProductStrLen;
            }
            // Copied even on a refusal, so the host finds an empty text if nothing was written.
            // size counts the terminating zero: an effect name keeps 31 characters, the other two
            // texts 63.
            copyString(static_cast<char*>(ptr), scratch, size - 1);
            return answered ? 1 : 0;
        }
    case effGetVendorVersion:
        return getVendorVersion();
    case effVendorSpecific:
        return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
        return ptr != nullptr ? canDo(static_cast<char*>(ptr)) : 0;
    case effGetTailSize:
        return getTailSize();
    case effGetParameterProperties:
        return ptr != nullptr && getParameterProperties(index, static_cast<VstParameterProperties*>(ptr)) ? 1 : 0;
    case effGetVstVersion:
        return getVstVersion();
    case effGetMidiKeyName:
        if (ptr == nullptr)
            return 0;
        {
            // The host's record is used in place because it carries input too: the program and key
            // number to be named. index goes in as the channel.
            MidiKeyName* keyName = static_cast<MidiKeyName*>(ptr);
            const bool answered = getMidiKeyName(index, keyName);
            keyName->keyName[kVstMaxNameLen - 1] = 0;
            return answered ? 1 : 0;
        }
    case effBeginSetProgram:
        return beginSetProgram() ? 1 : 0;
    case effEndSetProgram:
        return endSetProgram() ? 1 : 0;
    case effStartProcess:
        return startProcess();
    case effStopProcess:
        return stopProcess();
    case effSetProcessPrecision:
        return setProcessPrecision(static_cast<VstInt32>(value)) ? 1 : 0;
    case effGetNumMidiInputChannels:
        return getNumMidiInputChannels();
    case effGetNumMidiOutputChannels:
        return getNumMidiOutputChannels();
    case effEditKeyDown:
    case effEditKeyUp:
    case effSetEditKnobMode:
        // The host keeps its keys; the editor reads the keyboard itself.
        return 0;
    default:
        // effClose also arrives here and deletes this object inside the base call, so no member
        // may be touched once it returns.
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

VstInt32 AudioEffectX::processEvents(VstEvents*)
{
    return 0;
}

bool AudioEffectX::canParameterBeAutomated(VstInt32 index)
{
    // With 10 parameters, 0 to 9 pass and 10 does not; with none, every index is refused.
    return index >= 0 && index < numParams;
}

bool AudioEffectX::string2parameter(VstInt32, char*)
{
    return false;
}

bool AudioEffectX::getProgramNameIndexed(VstInt32, VstInt32, char*)
{
    return false;
}

bool AudioEffectX::getInputProperties(VstInt32, VstPinProperties*)
{
    return false;
}

bool AudioEffectX::getOutputProperties(VstInt32, VstPinProperties*)
{
    return false;
}

bool AudioEffectX::setBypass(bool)
{
    return false;
}

bool AudioEffectX::getEffectName(char*)
{
    return false;
}

bool AudioEffectX::getVendorString(char*)
{
    return false;
}

bool AudioEffectX::getProductString(char*)
{
    return false;
}

VstInt32 AudioEffectX::getVendorVersion()
{
    return 0;
}

VstIntPtr AudioEffectX::vendorSpecific(VstInt32, VstIntPtr, void*, float)
{
    return 0;
}

VstInt32 AudioEffectX::canDo(char*)
{
    return 0;
}

VstInt32 AudioEffectX::getTailSize()
{
    return 0;
}

bool AudioEffectX::getParameterProperties(VstInt32, VstParameterProperties*)
{
    return false;
}

VstInt32 AudioEffectX::getVstVersion()
{
    return kVstVersion;
}

bool AudioEffectX::getMidiKeyName(VstInt32, MidiKeyName*)
{
    return false;
}

VstPlugCategory AudioEffectX::getPlugCategory()
{
    // Read from the record's flags, so calling isSynth is enough to change the category as well.
    return (cEffect.flags & effFlagsIsSynth) != 0 ? kPlugCategSynth : kPlugCategEffect;
}

VstInt32 AudioEffectX::startProcess()
{
    return 0;
}

VstInt32 AudioEffectX::stopProcess()
{
    return 0;
}

bool AudioEffectX::setProcessPrecision(VstInt32 precision)
{
    // Accepts 32-bit samples only; a class that renders through processDoubleReplacing has to
    // override this to accept kVstProcessPrecision64.
    return precision == kVstProcessPrecision32;
}

VstInt32 AudioEffectX::getNumMidiInputChannels()
{
    return 0;
}

VstInt32 AudioEffectX::getNumMidiOutputChannels()
{
    return 0;
}

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter)
{
    // The host's pointer comes back in the pointer-sized result, and filter travels in value.
    // Asking for tempo and quarter-note position together is 1024 + 512 = 1536.
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

VstInt32 AudioEffectX::getCurrentProcessLevel()
{
    return static_cast<VstInt32>(callHost(audioMasterGetCurrentProcessLevel));
}

VstInt32 AudioEffectX::getAutomationState()
{
    return static_cast<VstInt32>(callHost(audioMasterGetAutomationState));
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events)
{
    // Only an answer of exactly 1 counts as accepted, while the bool calls below take any nonzero
    // answer.
    return events != nullptr && callHost(audioMasterProcessEvents, 0, 0, events) == 1;
}

bool AudioEffectX::getHostVendorString(char* text)
{
    // The host writes straight into text, so the caller provides the full kVstMaxVendorStrLen
    // bytes; without a host the buffer stays untouched.
    return text != nullptr && callHost(audioMasterGetVendorString, 0, 0, text) != 0;
}

bool AudioEffectX::getHostProductString(char* text)
{
    return text != nullptr && callHost(audioMasterGetProductString, 0, 0, text) != 0;
}

VstInt32 AudioEffectX::getHostVendorVersion()
{
    return static_cast<VstInt32>(callHost(audioMasterGetVendorVersion));
}

VstIntPtr AudioEffectX::hostVendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return callHost(audioMasterVendorSpecific, index, value, ptr, opt);
}

VstInt32 AudioEffectX::canHostDo(char* text)
{
    return text != nullptr ? static_cast<VstInt32>(callHost(audioMasterCanDo, 0, 0, text)) : 0;
}

bool AudioEffectX::beginEdit(VstInt32 index)
{
    // Goes before the setParameterAutomated calls of one gesture, with endEdit after the last, so
    // the host can treat them as one edit.
    return callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffectX::endEdit(VstInt32 index)
{
    return callHost(audioMasterEndEdit, index) != 0;
}

bool AudioEffectX::ioChanged()
{
    return callHost(audioMasterIOChanged) != 0;
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height)
{
    // False covers both a host that refuses the new size and no host at all.
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

bool AudioEffectX::updateDisplay()
{
    return callHost(audioMasterUpdateDisplay) != 0;
}
