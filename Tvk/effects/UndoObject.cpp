/*
 * Brings recorded state back by handing it to whoever owns it now. Messages go out through the
 * message port, alone or as an ordered list; a saved engine is pushed into a clipboard ring and
 * then announced by a message; a saved document is written to a temporary file and loaded from
 * there. The port, clipboard, delegate and allocation manager are plain pointers set from outside,
 * so each is tested before use and a step ends early when one it depends on is absent.
 */
#include "effects/UndoObject.h"

#include "effects/AllocationManager.h"
#include "effects/Clipboard.h"

#include "core/IEditorDelegate.h"
#include "core/Kriel.h"
#include "core/MessagePort.h"
#include "core/Paths.h"
#include "core/ProductDefines.h"

#include "model/GraphEngine.h"

#include "VFoundation/VMethodGuard.h"

V_DEFINE_CLASS(UndoObject, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(UndoObject)
V_DEFINE_CLASS(MultiMessageUndoObject, UndoObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(MultiMessageUndoObject)
V_DEFINE_CLASS(AllocationUndoObject, UndoObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(AllocationUndoObject)
V_DEFINE_CLASS(PresetUndoObject, UndoObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(PresetUndoObject)

UndoObject::UndoObject(VClass* pClass) : VObject(pClass != nullptr ? pClass : TheClass()) {}

UndoObject::~UndoObject() {}

void UndoObject::ClearMessage()
{
    if (m_message.Get() != nullptr && m_pMessagePort != nullptr)
        m_pMessagePort->DisposeOfMessage(m_message.Get());
}

void UndoObject::Process()
{
    if (m_message.Get() != nullptr && m_pMessagePort != nullptr)
        m_pMessagePort->PostMessageToSynth(m_message.Get());
}

bool UndoObject::SendCheckpoint()
{
    V_GUARD_BEGIN
    if (m_pMessagePort == nullptr)
        return false;
    Message* checkpoint = m_pMessagePort->GetAllocatableMessage(Message::TheClass());
    if (checkpoint == nullptr)
        return false;
    checkpoint->SetMessageType(MessageType::e_undoRedoCheckpoint);
    // The type, six indices and three values are all written, because a pooled message may still
    // carry what an earlier use left in it.
    checkpoint->SetIndicies(-1, -1, -1, -1, -1, -1);
    checkpoint->GetValue0() = SValue();
    checkpoint->GetValue1() = SValue();
    checkpoint->GetValue2() = SValue();
    // Only this thread posts to the synth, so a lost post shows in the count.
    const unsigned lostBefore = m_pMessagePort->GetNumberOfSynthPostsLost();
    m_pMessagePort->PostMessageToSynth(checkpoint);
    // This method's own reference is dropped only after the post, so the message stays alive while
    // it is being queued.
    checkpoint->Release();
    // The post's outcome is read from the counter: if it went from 3 to 4, the queue took nothing
    // and the result is false.
    return m_pMessagePort->GetNumberOfSynthPostsLost() == lostBefore;
    V_GUARD_END("SendCheckpoint")
}

MultiMessageUndoObject::MultiMessageUndoObject(VClass* pClass) : UndoObject(pClass != nullptr ? pClass : TheClass()) {}

MultiMessageUndoObject::~MultiMessageUndoObject() {}

void MultiMessageUndoObject::ClearMessage()
{
    UndoObject::ClearMessage();
    if (m_pMessagePort != nullptr)
        for (VObjectRef<Message>& message : m_messages)
            if (message.Get() != nullptr)
                m_pMessagePort->DisposeOfMessage(message.Get());
    // The list is emptied after the disposal loop, which still needs the references to reach the
    // messages.
    m_messages.clear();
}

void MultiMessageUndoObject::Process()
{
    UndoObject::Process();
    if (m_pMessagePort == nullptr)
        return;
    for (VObjectRef<Message>& message : m_messages)
        if (message.Get() != nullptr)
            m_pMessagePort->PostMessageToSynth(message.Get());
}

void MultiMessageUndoObject::AddMessage(Message* message)
{
    m_messages.emplace_back(message);
}

Message* MultiMessageUndoObject::GetMessage(int index) const
{
    // The sign is tested before the cast to size_t, which would turn -1 into a huge index.
    if (index < 0 || index >= static_cast<int>(m_messages.size()))
        return nullptr;
    return m_messages[static_cast<size_t>(index)].Get();
}

AllocationUndoObject::AllocationUndoObject(VClass* pClass) : UndoObject(pClass != nullptr ? pClass : TheClass()) {}

AllocationUndoObject::~AllocationUndoObject() {}

void AllocationUndoObject::Process()
{
    V_GUARD_BEGIN
    if (m_pClipboard == nullptr || m_savedEngine.Get() == nullptr)
        return;
    // A graph engine travels in the graph rings, so that a drum load never
    // takes it for a drum slot.
    const bool graph = m_savedEngine->IsKindOfClass(GraphEngine::TheClass());
    const bool pushed = graph ? m_pClipboard->PushLoadingGraphEngine(static_cast<GraphEngine*>(m_savedEngine.Get()),
                                                                     m_liEngineIndex)
                              : m_pClipboard->PushLoadingEngine(m_savedEngine.Get(), m_liEngineIndex);
    // When the push fails the saved engine is kept and no message is sent, so the synth is not
    // told to load something that was not queued.
    if (!pushed)
        return;
    // Letting go of the engine also makes a second call return at the null check above.
    m_savedEngine.Exchange(nullptr);
    if (!graph && m_pDelegate != nullptr)
        m_pDelegate->SetLastLoadPathForEngine(m_lastLoadPath, m_liEngineIndex);
    // Posted last, so that the engine is already in its ring when the synth reads the message.
    if (m_pMessagePort != nullptr)
        m_pMessagePort->PostMessageToSynth(graph ? MessageType::e_loadGraphEngine : MessageType::e_loadEngine,
                                           m_liEngineIndex, -1, -1, -1, -1, -1);
    V_GUARD_END("AllocationUndoObject::Process")
}

PresetUndoObject::PresetUndoObject(VClass* pClass) : UndoObject(pClass != nullptr ? pClass : TheClass()) {}

PresetUndoObject::~PresetUndoObject() {}

VString PresetUndoObject::TemporaryPath(bool kit)
{
    VString path = Paths::GetTempPath();
    path.AppendPathComponent(kTemporaryName);
    path.AddPathExtension(kit ? Defines::kFileExtensionKit : Defines::kFileExtensionPreset);
    return path;
}

void PresetUndoObject::Process()
{
    V_GUARD_BEGIN
    if (m_savedDocument.Get() == nullptr)
        return;
    const VString path = TemporaryPath(m_bKit);
    // A failed write ends the step here; otherwise a file left by an earlier step could be loaded
    // in its place.
    if (!m_savedDocument->WriteToFileAtPath(path.Buffer()))
        return;
    if (m_pAllocationManager == nullptr)
        return;
    // The document names are restored only after a successful load, so they keep matching the
    // state that is in use.
    if (m_bKit ? m_pAllocationManager->LoadKitOnPath(path) : m_pAllocationManager->LoadPresetLocked(path))
        m_pAllocationManager->SetLoadedDocuments(m_documents);
    V_GUARD_END("PresetUndoObject::Process")
}
