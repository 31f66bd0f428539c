/*
 * Keeps voices it does not own in a fixed array indexed by identifier, so adding, removing and
 * looking up need no search. A voice's identifier must not change while it is listed, or removal
 * would look in the wrong slot.
 */
#include "model/VoiceList.h"

#include "model/Voice.h"

VoiceList::VoiceList(unsigned capacity) : m_uiCapacity(capacity), m_slots(nullptr)
{
    if (capacity > 0)
        m_slots = new Voice*[capacity]();
}

VoiceList::~VoiceList()
{
    delete[] m_slots;
}

bool VoiceList::PushVoiceToIdentifierSlot(Voice* voice)
{
    if (voice == nullptr)
        return false;
    // A negative identifier turns into a huge unsigned value, -1 into 4294967295, and so fails the
    // range check as well.
    const unsigned slot = static_cast<unsigned>(voice->GetIdentifier());
    // A foreign identifier would write past the slots.
    if (slot >= m_uiCapacity)
        return false;
    if (m_slots[slot] != voice) {
        // A different voice with the same identifier is replaced, not counted twice.
        if (m_slots[slot] == nullptr)
            ++m_liCount;
        m_slots[slot] = voice;
    }
    return true;
}

void VoiceList::RemoveVoice(Voice* voice)
{
    if (voice == nullptr)
        return;
    const unsigned slot = static_cast<unsigned>(voice->GetIdentifier());
    if (slot >= m_uiCapacity)
        return;
    // Comparing the pointer keeps the count right when a voice is removed twice or another voice
    // holds its slot.
    if (m_slots[slot] == voice) {
        m_slots[slot] = nullptr;
        --m_liCount;
    }
}

Voice* VoiceList::PopVoice()
{
    for (unsigned i = 0; i < m_uiCapacity; ++i) {
        Voice* voice = m_slots[i];
        if (voice != nullptr) {
            m_slots[i] = nullptr;
            --m_liCount;
            return voice;
        }
    }
    return nullptr;
}

bool VoiceList::Contains(const Voice* voice) const
{
    if (voice == nullptr)
        return false;
    const unsigned slot = static_cast<unsigned>(voice->GetIdentifier());
    return slot < m_uiCapacity && m_slots[slot] == voice;
}
