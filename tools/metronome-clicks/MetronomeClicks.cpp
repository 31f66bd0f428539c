/*
 * Renders click shapes as decaying sine samples and saves a set's two clicks as WAV files.
 * WriteClicks first selects the sound file class, then WriteClick runs Synthesize for one shape
 * and copies the samples into a VSound that saves them. The plain click is attempted only once the
 * accent has been written.
 */
#include "MetronomeClicks.h"

#include "VAudio/VSound.h"
#include "VAudio/VSoundIODefault.h"

#include <cmath>
#include <cstring>

namespace metronomeclicks {

std::vector<float> Synthesize(const ClickShape& shape, int sampleRate)
{
    const int frames = static_cast<int>(shape.length * sampleRate);
    std::vector<float> samples(static_cast<size_t>(frames));
    const double attack = 0.001 * sampleRate;
    const double fade = 0.005 * sampleRate;
    // -60 dB after the decay time.
    const double perFrame = std::pow(10.0, -3.0 / (shape.decay * sampleRate));
    // For kAccent the decay spans 1984.5 frames, so each frame multiplies the envelope by about
    // 0.9965.
    double envelope = shape.level;
    for (int i = 0; i < frames; ++i) {
        double gain = envelope;
        if (i < attack)
            gain *= i / attack;
        // The last frame has frames - i equal to 1, so its gain is scaled by 1/220.5 at 44100 Hz.
        if (frames - i < fade)
            gain *= (frames - i) / fade;
        samples[static_cast<size_t>(i)] =
            static_cast<float>(gain * std::sin(2.0 * M_PI * shape.frequency * i / sampleRate));
        envelope *= perFrame;
    }
    return samples;
}

namespace {

bool WriteClick(const ClickShape& shape, const std::string& path)
{
    const std::vector<float> samples = Synthesize(shape);
    VAudio::VSound* sound = VAudio::VSound::New();
    sound->Init(VAudio::eAudioFormatFloat, 32, static_cast<uint32_t>(samples.size()), 1,
                static_cast<float>(kSampleRate));
    // The copy fits because Init was given this same sample count, one channel and 32-bit floats.
    std::memcpy(sound->GetAudioBuffer()->MutableChanDataAsFloat32s(0), samples.data(),
                samples.size() * sizeof(float));
    const bool written = sound->SaveToFile(path.c_str(), VAudio::eAudioFormatInteger, 16);
    sound->Release();
    return written;
}

} // namespace

bool WriteClicks(const std::string& folder, const ClickSet& set)
{
    VAudio::VSound::SetSoundIOClass(VAudio::VSoundIODefault::TheClass());
    return WriteClick(set.accent, folder + "/Beat.wav") && WriteClick(set.plain, folder + "/Bar.wav");
}

} // namespace metronomeclicks
