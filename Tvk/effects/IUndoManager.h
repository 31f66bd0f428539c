#pragma once
// The undo history's interfaces: the owner that resolves relative message
// indices, and the manager as the editor's panels see it.

class IUndoManagerDelegate
{
public:
    virtual ~IUndoManagerDelegate() {}
    // Engine and pattern indices -2 or 32767 become the current ones.
    virtual void ConvertIndicies(int& engine, int& pad, int& layer, int& pattern, int& track, int& step) = 0;
};

class IUndoManager
{
public:
    virtual ~IUndoManager() {}
    // True when no replay waits for the synth's checkpoint answer.
    virtual bool IsReady() = 0;
    // True when one has waited for more than 15 seconds.
    virtual bool IsUnresponsive() = 0;
    virtual void ConvertIndicies(int& engine, int& pad, int& layer, int& pattern, int& track, int& step) = 0;
};
