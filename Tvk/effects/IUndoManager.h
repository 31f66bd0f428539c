#pragma once
// The undo history's interfaces: the owner that resolves relative message
// indices, the builder of a step's opposite, and the manager as the editor's
// panels see it.

#include "core/Message.h"

#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"
#include "VFoundation/VValue.h"

class UndoObject;

class IUndoManagerDelegate
{
public:
    virtual ~IUndoManagerDelegate() {}
    // Engine and pattern indices -2 or 32767 become the current ones.
    virtual void ConvertIndicies(int& engine, int& pad, int& layer, int& pattern, int& track, int& step) = 0;
};

class IRedoProvider
{
public:
    virtual ~IRedoProvider() {}
    // A new step capturing the present state of what the given step is about
    // to restore; null when none can be made.
    virtual VObjectRef<UndoObject> GetRedoObject(const UndoObject& step) = 0;
};

class IUndoManager
{
public:
    virtual ~IUndoManager() {}
    // Out becomes the top undo step; unchanged when there is none.
    virtual void Peek(VObjectRef<UndoObject>& out) = 0;
    // True when no replay waits for the synth's checkpoint answer.
    virtual bool IsReady() = 0;
    // True when one has waited for more than 15 seconds.
    virtual bool IsUnresponsive() = 0;
    virtual void DoClearToKindOfClass(const VClass* kind) = 0;
    virtual void DoClear() = 0;
    virtual void DoForceClear() = 0;
    virtual void DoUndo() = 0;
    virtual void DoRedo() = 0;
    virtual bool CanUndo() = 0;
    virtual bool CanRedo() = 0;
    virtual int GetNumUndoSteps() = 0;
    virtual int GetNumRedoSteps() = 0;
    // 0 names the next step to replay; empty at or beyond the count.
    virtual const VString& GetUndoDescription(unsigned int index) = 0;
    virtual const VString& GetRedoDescription(unsigned int index) = 0;
    virtual bool AddUndoObject(UndoObject* step) = 0;
    virtual bool AddUndoObject(IRedoProvider* provider, const VString& description, MessageType::EMessageType type,
                               int engine, int pad, int layer, const SValue& value0, const SValue& value1,
                               const SValue& value2) = 0;
    virtual bool AddUndoObject(IRedoProvider* provider, const VString& description, MessageType::EMessageType type,
                               int engine, int pad, int layer, int pattern, int track, int step,
                               const SValue& value0, const SValue& value1, const SValue& value2) = 0;
    virtual void GetUndoObject(VObjectRef<UndoObject>& out, IRedoProvider* provider, const VString& description,
                               MessageType::EMessageType type, int engine, int pad, int layer, const SValue& value0,
                               const SValue& value1, const SValue& value2) = 0;
    virtual void GetUndoObject(VObjectRef<UndoObject>& out, IRedoProvider* provider, const VString& description,
                               MessageType::EMessageType type, int engine, int pad, int layer, int pattern,
                               int track, int step, const SValue& value0, const SValue& value1,
                               const SValue& value2) = 0;
    // The message type, indices and description of like (which carries a
    // message) with three new values.
    virtual void GetUndoObject(VObjectRef<UndoObject>& out, IRedoProvider* provider, const UndoObject& like,
                               const SValue& value0, const SValue& value1, const SValue& value2) = 0;
    virtual void ConvertIndicies(int& engine, int& pad, int& layer, int& pattern, int& track, int& step) = 0;
};
