// Sound files (WAV, AIFF and what else libsndfile recognises) through
// VSound, as 32-bit float samples. Each run first holds a small valid sound.
//
// Properties beyond "no crash": a refused file leaves the sound exactly as
// it was; an accepted one saves as a float WAV file that reads back to the
// same samples.

#include "FuzzSupport.h"

#include "VAudio/VAudioBuffer.h"
#include "VAudio/VSound.h"
#include "VAudio/VSoundIODefault.h"

#include "VFoundation/VObjectRef.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace brontel::fuzz;

namespace {

std::string Describe(VAudio::VSound& sound)
{
    char line[160];
    std::snprintf(line, sizeof line, "channels %u rate %.9g format %d depth %u frames %llu\n",
                  sound.GetChannelCount(), sound.GetSampleRate(), sound.GetFormat(), sound.GetBitDepth(),
                  static_cast<unsigned long long>(sound.GetLengthInSampleFrames()));
    std::string text = line;
    if (VAudio::VAudioBuffer* buffer = sound.GetAudioBuffer()) {
        const uint8_t* bytes = buffer->GetBytes();
        if (bytes != nullptr)
            text.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(buffer->GetDataLength()));
    }
    return text;
}

std::string ValidPath()
{
    return Sandbox() + "/valid.wav";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartLibrary();
    // A stereo float sound of 64 frames: a ramp.
    VObjectRef<VAudio::VSound> sound(VAudio::VSound::New(), true);
    sound->Init(VAudio::eAudioFormatFloat, 32, 64, 2, 44100.0f);
    float* samples = sound->GetAudioBuffer()->MutableChanDataAsFloat32s(0);
    for (int i = 0; i < 128; ++i)
        samples[i] = static_cast<float>(i) / 128.0f - 0.5f;
    Check(sound->SaveToFile(ValidPath().c_str(), VAudio::eAudioFormatFloat, 32), "cannot write the valid sound");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VObjectRef<VAudio::VSound> sound(VAudio::VSound::New(), true);
    Check(sound->LoadFromFile(ValidPath().c_str(), VAudio::eAudioFormatFloat, 32, 0), "the valid sound is refused");
    const std::string before = Describe(*sound);

    const std::string path = WriteSandboxFile("input.snd", data, size);
    if (!sound->LoadFromFile(path.c_str(), VAudio::eAudioFormatFloat, 32, 0)) {
        const std::string after = Describe(*sound);
        Check(after == before, "a refused sound file changed the sound");
        return 0;
    }
    const std::string loaded = Describe(*sound);
    const std::string copy = Sandbox() + "/copy.wav";
    Check(sound->SaveToFile(copy.c_str(), VAudio::eAudioFormatFloat, 32), "an accepted sound cannot be saved");
    VObjectRef<VAudio::VSound> again(VAudio::VSound::New(), true);
    Check(again->LoadFromFile(copy.c_str(), VAudio::eAudioFormatFloat, 32, 0), "a saved sound is refused");
    Check(Describe(*again) == loaded, "a saved sound reads back differently");
    return 0;
}
