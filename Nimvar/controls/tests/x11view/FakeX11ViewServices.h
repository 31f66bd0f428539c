#pragma once
// The window's side of the root view logic, without a server: it records
// the calls the logic makes (focus, sent events, conversions, property
// reads) and answers from what a test sets (pointer state, keys, property
// data). Atoms are numbered in the order they are first asked for.

#include "VCtrl/linux/X11ViewServices.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace x11viewtest {

struct SentEvent
{
    Window destination;
    long mask;
    XEvent event;
};

struct Conversion
{
    Atom selection;
    Atom target;
    Atom property;
    Time time;
};

struct FakeKey
{
    KeySym keysym;
    std::string text;
};

class FakeX11ViewServices : public VCtrl::X11ViewServices
{
public:
    static constexpr Window kView = 0x400001;
    static constexpr Window kParent = 0x200007;
    // The view's window sits here on the screen.
    static constexpr int kScreenX = 100;
    static constexpr int kScreenY = 50;

    Window ViewWindow() override { return kView; }
    Window ParentWindow() override { return kParent; }
    unsigned int QueryPointerState() override { return pointerState; }
    int LookupString(const XKeyEvent& event, char* buffer, int size, KeySym* keysym) override
    {
        lookedUpStates.push_back(event.state);
        const auto found = keys.find(event.keycode);
        if (found == keys.end()) {
            *keysym = NoSymbol;
            return 0;
        }
        *keysym = found->second.keysym;
        const int length = std::min(size, static_cast<int>(found->second.text.size()));
        found->second.text.copy(buffer, static_cast<size_t>(length));
        return length;
    }
    void TakeFocus(Time) override { ++focusTaken; }
    void SendEvent(Window destination, long mask, const XEvent& event) override
    {
        sent.push_back({destination, mask, event});
    }
    Atom InternAtom(const char* name) override
    {
        const auto found = atoms.find(name);
        if (found != atoms.end())
            return found->second;
        const Atom atom = 1000 + atoms.size();
        atoms[name] = atom;
        return atom;
    }
    void ConvertSelection(Atom selection, Atom target, Atom property, Time time) override
    {
        conversions.push_back({selection, target, property, time});
    }
    bool ReadProperty(Atom property, std::size_t maxBytes, Atom* type, std::string* data) override
    {
        readProperties.push_back(property);
        std::optional<std::string> value;
        value.swap(propertyData);
        if (!value || value->size() > maxBytes)
            return false;
        *type = propertyType;
        *data = *value;
        return true;
    }
    bool TranslateFromRoot(int rootX, int rootY, int* x, int* y) override
    {
        *x = rootX - kScreenX;
        *y = rootY - kScreenY;
        return true;
    }
    void NotePointerEvent() override { ++pointerNotes; }

    unsigned int pointerState = 0;
    std::map<unsigned int, FakeKey> keys;
    std::vector<unsigned int> lookedUpStates;
    int focusTaken = 0;
    int pointerNotes = 0;
    std::vector<SentEvent> sent;
    std::map<std::string, Atom> atoms;
    std::vector<Conversion> conversions;
    // What the next property read finds (none: the property is missing).
    std::optional<std::string> propertyData;
    Atom propertyType = 0;
    std::vector<Atom> readProperties;
};

} // namespace x11viewtest
