#pragma once
// Plays the eight factory drums through the instrument's own sequencer,
// voice manager and master channel, block by block, the way the audio block
// does: work buffers, song context, sub-blocks under the audio thread's
// floating-point settings, the master bus into outputs 0/1. Used by the
// kitrender tool, its tests and the whole-kit benchmark.

#include "model/Engine.h"
#include "model/IStepSequencerDelegate.h"
#include "model/StepSequencer.h"
#include "model/TimeInfo.h"
#include "model/VoiceManager.h"

#include "core/MasterChannel.h"

#include "VDSP/SongInfo.h"

#include <memory>
#include <string>
#include <vector>

class KitPlayer : public IStepSequencerDelegate
{
public:
    static constexpr unsigned kNumberOfEngines = 8;
    static constexpr unsigned kNumberOfOutputs = 18;
    static constexpr unsigned kNumberOfWorkBuffers = 27;
    // The work buffers are this much longer than a block.
    static constexpr unsigned kWorkBufferSlack = 128;

    // Once per process, before the first player: the XML back end, the
    // class records the documents name, the signal-processing library.
    static void RegisterClasses();
    // <system presets>/Factory/Drums, found through the application folders.
    static std::string DefaultFactoryDrumsFolder();
    // A four-on-the-floor beat, one sixteenth per character.
    static const char* DemoPattern(unsigned engine);

    KitPlayer(float sampleRate, unsigned maximumBlockSize, double tempo);
    ~KitPlayer() override;

    KitPlayer(const KitPlayer&) = delete;
    KitPlayer& operator=(const KitPlayer&) = delete;

    // ---- set-up
    // Reads "Defaults.ini" in the folder and loads each drum it names into
    // the engine of its line. False with a reason on any failure.
    bool LoadFactoryDrums(const std::string& drumsFolder, std::string& error);
    // 'x' a hit, '.' a rest, one sixteenth each, on pattern 0 of the engine;
    // the pattern's length becomes the string's. An empty string leaves the
    // engine without hits. False for other characters or lengths over 64.
    bool SetPattern(unsigned engine, const std::string& pattern);
    // Transport start: song position 0 and every pattern from its first step.
    void Start();

    // ---- audio
    // One host block of frames (at most the maximum block size) into the 18
    // outputs, each at least frames long.
    void RenderBlock(float** outputs, unsigned frames);

    Engine& GetEngineAt(unsigned engine) { return *m_engines[engine]; }
    MasterChannel& GetMasterChannel() { return m_master; }
    VoiceManager& GetVoices() { return m_voices; }
    TimeInfo& GetTime() { return m_timeInfo; }
    double SamplesPerSixteenth() const { return 15.0 * m_fSampleRate / m_dTempo; }
    float GetSampleRate() const { return m_fSampleRate; }
    unsigned GetMaximumBlockSize() const { return m_uiMaximumBlockSize; }

    // ---- IStepSequencerDelegate
    EngineState* GetEngineState(int engine) override;
    IVoiceStarter* GetVoiceManager() override { return &m_voices; }
    int GetCurrentEngineIndex() const override { return 0; }

    // ---- IVoiceDelegate
    Metronome* GetMetronome() override { return nullptr; }
    ModulationSequencer* GetModulationSequencer() override { return nullptr; }
    Engine* GetEngine(int engine) override;
    Step* GetStep(unsigned step, unsigned pattern, unsigned engine) override;
    Track* GetTrack(unsigned engine, unsigned pattern) override;
    StepPattern* GetPattern(int pattern, int engine) override;
    float* GetTemporaryAudioBuffer(unsigned index) override;
    float GetTempo() override { return static_cast<float>(m_dTempo); }
    float GetMasterPitch() override { return 0.5f; }
    bool IsEngineEffectivelyMuted(int) override { return false; }
    void SendVoiceMIDINote(double, unsigned, unsigned, unsigned, unsigned, bool) override {}
    void SendVoiceMIDICC(double, unsigned, unsigned, unsigned) override {}
    TimeInfo* GetTimeInfo() override { return &m_timeInfo; }
    VDSP::SongInfo* GetSongInfo() override { return &m_songInfo; }
    bool IsEngineTheCurrentEngine(unsigned engine) override { return engine == 0; }
    bool IsPatternTheCurrentPattern(unsigned engine, unsigned pattern) override;
    void SuppressStep(unsigned, unsigned) override {}
    unsigned GetCurrentStep(unsigned engine) override;
    MessagePort* GetMessagePort() override { return nullptr; }
    BindingMap* GetBindingMap() override { return nullptr; }
    void SetEngineOutputLevel(float, float, float, float, unsigned) override {}
    void VoiceDidStart(Voice* voice) override { m_voices.VoiceDidStart(voice); }
    bool IsEngineGateEnabled(int engine) override;

private:
    void ProcessMasterChannel(float** outputs, unsigned frames);

    float m_fSampleRate;
    unsigned m_uiMaximumBlockSize;
    double m_dTempo;
    std::unique_ptr<Engine> m_engines[kNumberOfEngines];
    MasterChannel m_master;
    TimeInfo m_timeInfo;
    VDSP::SongInfo m_songInfo;
    VDSP::SongInfoSetter m_songInfoSetter;
    VoiceManager m_voices;
    StepSequencer m_sequencer;
    std::vector<float> m_workBuffers[kNumberOfWorkBuffers];
};
