#pragma once
// The metronome's one voice, kept by the voice manager beside the drum
// voices: plays the bar ("hard") or beat ("soft") click, loaded once from the
// user's metronome folder, into the metronome's output.

#include "VAudio/VAudioBuffer.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

class IVoiceDelegate;
class VoiceManager;

class MetronomeVoice
{
public:
    enum EState : int32_t
    {
        e_idle = 0,
        e_scheduled = 1,
        e_playing = 2
    };

    // Loads the two clicks (see LoadSamples).
    MetronomeVoice();
    virtual ~MetronomeVoice();

    MetronomeVoice(const MetronomeVoice&) = delete;
    MetronomeVoice& operator=(const MetronomeVoice&) = delete;

    void SetVoiceManager(VoiceManager* owner) { m_pVoiceManager = owner; }
    void SetSampleRate(float rate) { m_fSampleRate = rate; }
    void SetVoiceDelegate(IVoiceDelegate* delegate) { m_pVoiceDelegate = delegate; }

    // Schedules a click offset frames into the current sub-block.
    void Initialize(double offset, bool hard);
    // One sub-block [start, end) into the host output channels.
    void Process(int start, int end, float** outputs);

    void UpdateAndPlayLayer();
    void ProcessInnner(int start, int end, float** outputs);
    void ProcessAudio(int frames);
    void ProcessOutputs(int first, int frames, float** outputs);

    // The metronome folder's path under the metronomes root, falling back to
    // "Default"; loads "Bar.wav" and "Beat.wav" from it.
    void LoadSamples(const VString& soundName);

    int GetState() const { return m_liState; }
    double GetStartOffset() const { return m_dStartOffset; }
    double GetReadPosition() const { return m_dReadPosition; }
    double GetIncrement() const { return m_dIncrement; }
    VAudio::VAudioBuffer* GetHardSample() const { return m_hardSample.Get(); }
    VAudio::VAudioBuffer* GetSoftSample() const { return m_softSample.Get(); }
    VAudio::VAudioBuffer* GetCurrentSample() const { return m_currentSample.Get(); }
    // Tests hand in their own clicks.
    void SetSamples(VAudio::VAudioBuffer* hard, VAudio::VAudioBuffer* soft);

private:
    VoiceManager* m_pVoiceManager = nullptr;
    IVoiceDelegate* m_pVoiceDelegate = nullptr;
    float m_fSampleRate = 44100.0f;
    float m_fPreviousLeft = 0.0f;
    float m_fPreviousRight = 0.0f;
    const float* m_pLeft = nullptr;
    const float* m_pLeftEnd = nullptr;
    const float* m_pRight = nullptr;
    const float* m_pRightEnd = nullptr;
    float m_fGain = 1.0f;
    int32_t m_liState = e_idle;
    double m_dStartOffset = 0.0;
    double m_dReadPosition = 0.0;
    double m_dReadOffset = 0.0;
    double m_dLastReadablePosition = 0.0;
    double m_dLastFrame = 0.0;
    double m_dIncrement = 1.0;
    bool m_bMono = false;
    double m_dRateRatio = 1.0;
    int32_t m_liLeftOutput = 0;
    int32_t m_liRightOutput = 1;
    VObjectRef<VAudio::VAudioBuffer> m_hardSample;
    VObjectRef<VAudio::VAudioBuffer> m_softSample;
    VObjectRef<VAudio::VAudioBuffer> m_currentSample;
};
