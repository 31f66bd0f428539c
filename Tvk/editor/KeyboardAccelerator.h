#pragma once
// The instrument's menus and shortcuts as the standalone host shows them.
// Here: the instrument's member that the vendor-specific call reaches; the
// menu requests and commands need the control library's menu requests and
// join with it (until then the host's "Menu" and "MCmd" get no menus and run
// no command).

class Kriel;

class KeyboardAccelerator
{
public:
    KeyboardAccelerator() {}

    // Remembers the instrument; the host's menu request list is left as it is.
    void Initialize(void* menuRequests, Kriel* instrument);
    // No command is known yet: nothing is carried out.
    void AcceleratorTriggered(int command);

    Kriel* GetInstrument() const { return m_pInstrument; }

private:
    Kriel* m_pInstrument = nullptr;
};
