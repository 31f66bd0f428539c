#pragma once
// Plays sounds through the process-wide stream manager: each performance is
// a sound and a play position, mixed block by block until its sound ends.

#include "VAudio/VSound.h"
#include "VAudio/VStreamClient.h"

#include "VFoundation/VObject.h"
#include "VFoundation/VObjectRef.h"

class VObjectArray;

namespace VAudio {

class VSoundPerformance : public VObject
{
    V_DECLARE_CLASS(VSoundPerformance)
public:
    explicit VSoundPerformance(VClass* pClass = nullptr);
    ~VSoundPerformance() override;
    static VSoundPerformance* New() { return new VSoundPerformance(); }

    // Holds the sound (retained); null for none.
    void SetSound(VSound* sound);
    VSound* GetSound() const { return m_sound.Get(); }
    // Seconds into the sound.
    double GetPosition() const { return m_position; }

private:
    VSoundPerformance(const VSoundPerformance&) = delete;
    VSoundPerformance& operator=(const VSoundPerformance&) = delete;

    friend class VSoundPlayer;

    VObjectRef<VSound> m_sound;
    double m_position = 0.0;
};

class VSoundPlayer : public VStreamClient
{
    V_DECLARE_CLASS(VSoundPlayer)
public:
    explicit VSoundPlayer(VClass* pClass = nullptr);
    ~VSoundPlayer() override;
    static VSoundPlayer* New() { return new VSoundPlayer(); }

    // The process-wide player, made on first use and kept for the process.
    static VSoundPlayer* DefaultPlayer();

    // Starts the performance (retained) and connects the player when it is
    // not connected.
    bool AddPerformance(VSoundPerformance* performance);
    // Mixes every performance into the stream buffer, drops the ended ones
    // and disconnects when none is left.
    void ProcessBuffer(double streamTime) override;

private:
    // Mixes one block; false when the performance has ended.
    bool MixPerformance(VSoundPerformance* performance, VAudioBuffer& output);

    // Changed under the default stream manager's lock, which the stream
    // callback holds while it mixes.
    VObjectArray* m_pPerformances = nullptr;
};

} // namespace VAudio
