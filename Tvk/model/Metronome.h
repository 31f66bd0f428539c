#pragma once
// The metronome: clicks on every quarter note of the current engine's time
// while the transport runs and it is switched on (not muted). It decides when
// a click starts and asks the voice manager to play it; it carries the
// click's mix state and output location.

#include "core/SelfSerializableObject.h"
#include "model/AudioOutputObject.h"
#include "model/MixableObject.h"

class IVoiceStarter;
class VXMLFile;

class Metronome : public MixableObject, public AudioOutputObject, public SelfSerializableObject
{
    V_DECLARE_CLASS(Metronome)
public:
    enum EClickState : int32_t
    {
        e_idle = -1,
        e_beatClick = 1,
        e_barClick = 2
    };

    Metronome();
    ~Metronome() override;
    // Lives only inside the instrument.
    static Metronome* New() { return nullptr; }

    Metronome(const Metronome&) = delete;
    Metronome& operator=(const Metronome&) = delete;

    void SetVoiceManager(IVoiceStarter* voiceManager) { m_pVoiceManager = voiceManager; }

    // The current engine reached a new sixteenth; offset is the frame of it
    // relative to the sub-block. The last two arguments are not used.
    void ProgressClick(unsigned sixteenth, int offset, double resolution, unsigned steps);
    // Runs down the running click's hold time by the host block's length.
    void Process(unsigned frames);

    void SerializeAsXML(VXMLFile& file) override;

    int GetClickState() const { return m_liClickState; }
    int GetClickCountdown() const { return m_liClickCountdown; }

private:
    IVoiceStarter* m_pVoiceManager = nullptr;
    int32_t m_liClickState = e_idle;
    int32_t m_liClickCountdown = -1;
};
