#pragma once
// What the binding tests share: the classes documents name, bindings made
// as the panels make them, the owner's delegates as test doubles, and the
// two ends of a real message port with a real memory manager.

#include "core/FixedString.h"
#include "core/HandOverMessages.h"
#include "core/IMemoryManagerDelegate.h"
#include "core/MemoryManager.h"
#include "core/Message.h"
#include "core/MessagePort.h"
#include "editor/Binding.h"
#include "editor/BindingMap.h"
#include "editor/IBindingMapDelegate.h"

#include "VFoundation/VObjectArray.h"
#include "VFoundation/VString.h"
#include "VFoundation/VValue.h"
#include "VFoundation/VXMLFile.h"
#include "VFoundation/VXMLFileIOTinyXml.h"

#include <atomic>
#include <string>
#include <vector>

namespace bindingtest {

// The classes a binding document names, and the XML back end.
inline void RegisterDocumentClasses()
{
    if (VXMLFile::GetIXMLFileIOFactory() == nullptr)
        VXMLFile::SetIXMLFileIOFactory(new VXMLFileIOTinyXmlFactory());
    VString::TheClass();
    VValue::TheClass();
    VObjectArray::TheClass();
    FixedString::TheClass();
    Message::TheClass();
    Binding::TheClass();
    BindingMap::TheClass();
}

// A binding as a panel makes one: a prototype of the type and indices, value
// 0 holding a parameter number when one is given, and a stuffer with the
// popper of the same value slot.
inline Binding MakeBinding(MessageType::EMessageType type, int engine, const char* path, const char* name,
                           int slot = 0, int parameter = -1)
{
    Binding binding;
    Message* prototype = Message::New();
    prototype->SetMessageType(type);
    prototype->SetIndicies(engine, -1, -1, -1, -1, -1);
    if (parameter >= 0)
        prototype->GetValue0().SetValueToInt(parameter);
    binding.SetMessagePrototype(prototype);
    prototype->Release();
    binding.SetPath(path);
    binding.SetName(name);
    static const Binding::MessageStuffer kStuffers[] = {&Binding::StuffToValue0, &Binding::StuffToValue1,
                                                        &Binding::StuffToValue2, &Binding::StuffToValue0AsBool};
    static const Binding::MessagePopper kPoppers[] = {&Binding::GetValueFromValue0, &Binding::GetValueFromValue1,
                                                      &Binding::GetValueFromValue2,
                                                      &Binding::GetValueFromValue0AsBool};
    binding.SetMessageStuffer(kStuffers[slot]);
    binding.SetMessagePopper(kPoppers[slot]);
    return binding;
}

// The owner's answer for bindings in target mode.
class CurrentSelection : public IBindingMapDelegate
{
public:
    int GetCurrentEngineIndex() const override { return engine.load(std::memory_order_relaxed); }
    int GetCurrentPatternOfCurrentEngineIndex() const override { return pattern.load(std::memory_order_relaxed); }

    std::atomic<int> engine{6};
    std::atomic<int> pattern{17};
};

// What a handler saw of one message.
struct Seen
{
    int type;
    int indices[6];
    SValue values[3];
    bool fromBinding;
};

class Recorder : public IMessageHandler
{
public:
    void HandleMessage(Message* message) override
    {
        Seen seen{static_cast<int>(message->GetMessageType()),
                  {message->GetEngineIndex(), message->GetPadIndex(), message->GetLayerIndex(),
                   message->GetPatternIndex(), message->GetTrackIndex(), message->GetStepIndex()},
                  {message->GetValue0(), message->GetValue1(), message->GetValue2()},
                  message->IsFromBinding()};
        messages.push_back(seen);
    }

    std::vector<Seen> messages;
};

// The instrument's hand-over, as its memory-manager delegate does it: the
// object goes to the editor thread in a pooled DeallocationMessage.
class HandBack : public IMemoryManagerDelegate
{
public:
    HandBack(MessagePort& port, MemoryManager& manager) : m_port(port), m_manager(manager) {}

    MemoryManager* GetMemoryManager() override { return &m_manager; }
    bool ReturnVObjectToPool(VObjectRef<VObject>& object) override
    {
        if (refuse.load(std::memory_order_relaxed))
            return false;
        DeallocationMessage* message = m_port.GetMessageOfClass<DeallocationMessage>();
        if (message == nullptr)
            return false;
        message->SetObject(object.Get());
        // The message holds it now: letting go of ours frees nothing.
        object.Exchange(nullptr);
        m_port.PostMessageToEditor(message);
        message->Release();
        returned.fetch_add(1, std::memory_order_relaxed);
        return true;
    }

    std::atomic<bool> refuse{false};
    std::atomic<int> returned{0};

private:
    MessagePort& m_port;
    MemoryManager& m_manager;
};

// A port wired as the instrument wires it: recorders on both sides, the
// memory manager taking DeallocationMessages, editor messaging on.
class Wiring
{
public:
    explicit Wiring(unsigned capacity = 64) : port(capacity), manager(&port), handBack(port, manager)
    {
        port.RegisterMessageOfType(DeallocationMessage::TheClass(), 4);
        port.RegisterSynthHandler(Message::TheClass(), &synth);
        port.RegisterEditorHandler(Message::TheClass(), &editor);
        port.RegisterEditorHandler(DeallocationMessage::TheClass(), &manager);
        port.SetEditorMessagingEnabled(true);
    }

    // The editor's tick: messages delivered, handed-back objects destroyed.
    void EditorTick()
    {
        port.ProcessEditorMessages();
        manager.CleanMemory();
        port.DeallocateDisposableMessages();
    }

    // What the synth side received since the last call.
    std::vector<Seen> TakeSynthMessages()
    {
        port.ProcessSynthMessages();
        std::vector<Seen> taken;
        taken.swap(synth.messages);
        return taken;
    }

    MessagePort port;
    MemoryManager manager;
    HandBack handBack;
    Recorder synth;
    Recorder editor;
};

// A document with the object as the child of "root" under that key.
inline std::string SaveObject(VObject& object, const char* key)
{
    VString text;
    VXMLFile file;
    if (!file.WriteFileToString(text, "root") || !file.WriteObject(key, object) || !file.CloseFile())
        return "";
    return text.Buffer();
}

// False when the text is no document or holds no such object.
inline bool LoadObject(VObject& object, const char* key, const std::string& document)
{
    VXMLFile file;
    if (!file.ReadFileFromString(VString(document.c_str()), "root"))
        return false;
    const bool read = file.ReadObject(key, object);
    file.CloseFile();
    return read;
}

inline std::string SaveDocument(BindingMap& map)
{
    return SaveObject(map, "BindingMap");
}

inline bool LoadDocument(BindingMap& map, const std::string& document)
{
    return LoadObject(map, "BindingMap", document);
}

} // namespace bindingtest
