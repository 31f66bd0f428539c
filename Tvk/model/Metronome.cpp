#include "model/Metronome.h"

#include "model/IVoiceStarter.h"

#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VXMLFile.h"

V_DEFINE_CLASS(Metronome, SelfSerializableObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(Metronome)

Metronome::Metronome() : SelfSerializableObject(TheClass())
{
    // The metronome starts switched off, on the master bus.
    SetMuteStatus(true);
    SetOutputLocation(AudioOutputs::e_master);
}

Metronome::~Metronome() {}

void Metronome::ProgressClick(unsigned sixteenth, int offset, double, unsigned)
{
    if (IsMuted() || m_liClickState != e_idle)
        return;
    // The first sixteenth of every 16 takes the beat click, every other
    // quarter the bar click.
    if (sixteenth % 16 == 0) {
        m_liClickState = e_barClick;
        m_liClickCountdown = offset;
        if (m_pVoiceManager != nullptr)
            m_pVoiceManager->StartMetronomeVoice(false, offset);
    } else if (sixteenth % 4 == 0) {
        m_liClickState = e_beatClick;
        m_liClickCountdown = offset;
        if (m_pVoiceManager != nullptr)
            m_pVoiceManager->StartMetronomeVoice(true, offset);
    }
}

void Metronome::Process(unsigned frames)
{
    if (m_liClickState != e_beatClick && m_liClickState != e_barClick)
        return;
    // A running click blocks new ones until 100 frames past its start (50
    // for state 2).
    const int limit = -100 / m_liClickState;
    for (unsigned i = 0; i < frames; ++i) {
        --m_liClickCountdown;
        if (m_liClickCountdown <= limit) {
            m_liClickState = e_idle;
            m_liClickCountdown = -1;
            return;
        }
    }
}

void Metronome::SerializeAsXML(VXMLFile& file)
{
    V_GUARD_BEGIN
    if (file.IsSaving())
        file.WriteAttribute("Ver", 2.0f);
    // "Ver" is not read back.
    SerializeMixState(file);
    SerializeOutputState(file);
    V_GUARD_END("Metronome::SerializeAsXML")
}
