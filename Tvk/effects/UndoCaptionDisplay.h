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
    // Each caption is also handed on there (not owned; null: nowhere).
    void SetNext(IUndoCaptionDisplay* next) { m_pNext = next; }

    struct Caption
    {
        VString text;
        bool undo;
    };

    void Display(Kriel* instrument, const VString& description, bool undo) override
    {
        m_captions.push_back({description, undo});
        if (m_pNext != nullptr)
            m_pNext->Display(instrument, description, undo);
    }
    const std::vector<Caption>& GetCaptions() const { return m_captions; }
    void Clear() { m_captions.clear(); }

private:
    std::vector<Caption> m_captions;
    IUndoCaptionDisplay* m_pNext = nullptr;
};
