#pragma once
// Where the undo manager shows the caption of a step it replays. The editor's
// caption control goes behind this interface; without an editor the headless
// form keeps the texts, for tests and for a host without a window.

#include "VFoundation/VString.h"

#include <vector>

class Kriel;

class IUndoCaptionDisplay
{
public:
    virtual ~IUndoCaptionDisplay() {}
    // undo: true when replaying from the undo stack, false from the redo stack.
    virtual void Display(Kriel* instrument, const VString& description, bool undo) = 0;
};

class HeadlessUndoCaptionDisplay : public IUndoCaptionDisplay
{
public:
    struct Caption
    {
        VString text;
        bool undo;
    };

    void Display(Kriel*, const VString& description, bool undo) override { m_captions.push_back({description, undo}); }
    const std::vector<Caption>& GetCaptions() const { return m_captions; }
    void Clear() { m_captions.clear(); }

private:
    std::vector<Caption> m_captions;
};
