#pragma once
// The product description: one object per process, reached through
// ISynthInfo::Get. It answers the product's names, extensions, identifiers,
// versions and channel layout, starts the libraries with the first user and
// shuts them down after the last (counted), and makes instruments.
//
// Load, unload and instrument creation come from one thread at a time (the
// host's user-interface thread); nothing here is locked.

#include "vst2/AudioEffect.h"

#include <cstdint>

class ISynthInfo
{
public:
    virtual ~ISynthInfo() {}

    virtual const char* GetPresetExtension() = 0;
    virtual const char* GetBankExtension() = 0;
    virtual const char* GetManufacturerName() = 0;
    virtual const char* GetModuleName() = 0;
    virtual const char* GetRegistryKeyRoot() = 0;
    virtual int32_t GetUniqueID() = 0;
    virtual int32_t GetVstVersion() = 0;
    virtual int32_t GetSynthVersion() = 0;
    virtual int32_t GetSynthType() = 0;
    virtual bool GetWantsMidi() = 0;
    virtual void InitializeSynth(int32_t vstVersion) = 0;
    virtual void UninitializeSynth() = 0;
    virtual void InitializeSynthCustom() = 0;
    virtual void UninitializeSynthCustom() = 0;
    virtual int32_t GetNumInputs() = 0;
    virtual int32_t GetNumOutputs() = 0;
    // Zero-terminated channel counts per bus; null for none.
    virtual const int32_t* GetInputChannelLayout() = 0;
    virtual const int32_t* GetOutputChannelLayout() = 0;
    // A new instrument, owned by the host from then on.
    virtual AudioEffect* NewSynth(audioMasterCallback host) = 0;

    // Neither locks nor takes ownership.
    static void Set(ISynthInfo* info) { s_synthInfo = info; }
    static ISynthInfo* Get() { return s_synthInfo; }

private:
    static ISynthInfo* s_synthInfo;
};

class SynthInfoBase : public ISynthInfo
{
public:
    SynthInfoBase() {}
    ~SynthInfoBase() override {}

    const char* GetPresetExtension() override { return "preset"; }
    const char* GetBankExtension() override { return "bank"; }
    const char* GetManufacturerName() override { return "Orvandel"; }
    // The module's file name without its extension, cached at the first call.
    const char* GetModuleName() override;
    // "com.Orvandel." ("Software\Orvandel\" on Windows) and the module name,
    // cached.
    const char* GetRegistryKeyRoot() override;
    // Four letters derived from the module name (not the VST unique id).
    int32_t GetUniqueID() override;
    int32_t GetVstVersion() override { return m_liVstVersion; }
    int32_t GetSynthVersion() override;
    int32_t GetSynthType() override { return 0; }
    bool GetWantsMidi() override { return true; }
    // Counted: the first call starts the libraries, later ones only count.
    void InitializeSynth(int32_t vstVersion) override;
    // Counted: the last call shuts the libraries down and deletes the
    // singleton (this object).
    void UninitializeSynth() override;

    // 31 bits of the text's hash (bytes read as signed characters).
    static uint32_t RSHash(const char* text);
    // Four letters A-Z, a-z, one per byte (most significant first), packed
    // with the first letter in the most significant byte.
    static int32_t LongToVstID(uint32_t value);

    static int32_t GetInitializeSynthCount() { return s_initializeSynthCount; }

private:
    int32_t m_liVstVersion = 0;

    static int32_t s_initializeSynthCount;
    static char* s_module_name;
    static char* s_registry_key_root;
};

class SynthInfo : public SynthInfoBase
{
public:
    // Nine stereo output buses: 18 channels.
    static const int32_t s_outputChannelLayout[10];

    // The preference store with the product's root, then the class registration.
    void InitializeSynthCustom() override;
    void UninitializeSynthCustom() override;
    int32_t GetNumInputs() override { return 0; }
    int32_t GetNumOutputs() override { return 18; }
    const int32_t* GetInputChannelLayout() override { return nullptr; }
    const int32_t* GetOutputChannelLayout() override { return s_outputChannelLayout; }
    AudioEffect* NewSynth(audioMasterCallback host) override;
};

// The singleton's life: made when there is none; cleared, then deleted.
// Both are safe to call repeatedly.
void InitializeSynthInfo();
void UninitializeSynthInfo();
