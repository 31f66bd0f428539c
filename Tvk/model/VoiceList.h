#pragma once
// A fixed set of voices with one slot per voice identifier and a count. The
// voice handler keeps its free, active and termination lists in these; the
// slot array is allocated once, so pushing, removing and popping never
// allocate.

class Voice;

class VoiceList
{
public:
    explicit VoiceList(unsigned capacity);
    virtual ~VoiceList();

    VoiceList(const VoiceList&) = delete;
    VoiceList& operator=(const VoiceList&) = delete;

    // No bound check: callers stay below the capacity.
    Voice* GetVoiceAtIndex(unsigned index) const { return m_slots[index]; }
    // Stores the voice in its identifier's slot, counting it once. False for
    // null (or an identifier outside the list).
    bool PushVoiceToIdentifierSlot(Voice* voice);
    // Empties the voice's slot; the count drops only when it held that voice.
    void RemoveVoice(Voice* voice);
    // The voice of the lowest occupied slot, taken out; null when empty.
    Voice* PopVoice();
    bool Contains(const Voice* voice) const;

    unsigned GetCapacity() const { return m_uiCapacity; }
    int GetCount() const { return m_liCount; }

private:
    unsigned m_uiCapacity;
    int m_liCount = 0;
    Voice** m_slots;
};
