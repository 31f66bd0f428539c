/*
 * Runs one effect, chosen by index from a list of classes, on a stereo signal. SetEffect makes
 * either one node that takes both channels or a pair of nodes of the same class with one channel
 * each. The process calls then bind the caller's buffers to the first voice of each node and run
 * the voices. Parameter changes, resets, seeds and song info go to both nodes, while readings come
 * from the main node alone. Without a main node, processing returns and leaves the output buffers
 * as they were.
 */
#include "VDSP/VDSPNodeAdaptor.h"

#include "VDSP/VDSPStrncpy.h"

#include <cstring>
#include <utility>

namespace VDSP {

namespace {

using Voice = VDSPNode::VDSPVoice;

// A new node of the class, or null when the record makes none (or makes
// something that is not a node).
VDSPNode* NewNode(VClass* pClass)
{
    VObject* made = pClass->NewInstance();
    if (made == nullptr)
        return nullptr;
    // The cast below holds only for a VDSPNode, so another kind of object is released here, giving
    // up the reference NewInstance handed over.
    if (!made->IsKindOfClass(VDSPNode::TheClass())) {
        made->Release();
        return nullptr;
    }
    return static_cast<VDSPNode*>(made);
}

// Null covers both a missing node and a node without voices, so callers need a single test.
Voice* FirstVoice(VDSPNode* node)
{
    return node != nullptr && node->GetVoiceCount() > 0 ? node->GetVoice(0) : nullptr;
}

void BindIn(Voice* voice, int index, const float* buffer, const SongInfo* songInfo)
{
    // Slots the voice lacks are skipped, so callers may offer more buffers than it has inputs. A
    // null buffer becomes the shared zero buffer, which means songInfo must not be null here.
    if (index < voice->GetAudioInCount())
        voice->SetAudioIn(index, buffer != nullptr ? buffer : songInfo->m_zeroBuffer);
}

void BindOut(Voice* voice, int index, float* buffer)
{
    if (index >= voice->GetAudioOutCount())
        return;
    // Without a buffer of the slot's the voice writes its own.
    voice->SetAudioOut(index, buffer != nullptr ? buffer : voice->m_audioOutBuffers[index].Data());
}

// Inputs the routing leaves alone keep their buffers; one never bound reads silence.
void BindSilenceToUnboundInputs(Voice* voice, const SongInfo* songInfo)
{
    for (int i = 0; i < voice->GetAudioInCount(); ++i)
        if (voice->m_audioIn[i] == nullptr)
            voice->SetAudioIn(i, songInfo->m_zeroBuffer);
}

void Run(Voice* voice, const SongInfo* songInfo)
{
    BindSilenceToUnboundInputs(voice, songInfo);
    voice->ProcessBuffer(songInfo);
}

// Treats both buffers as half-open ranges of frames samples. With 64 frames, buffers starting at 0
// and 63 overlap, those starting at 0 and 64 do not. A null buffer overlaps nothing.
bool Overlaps(const float* a, const float* b, int frames)
{
    return a != nullptr && b != nullptr && a < b + frames && b < a + frames;
}

// Whether the first voice writes a buffer the second reads: run one after
// the other, the second must see what the first wrote.
bool FeedsInto(const Voice* first, const Voice* second, int frames)
{
    // Every output is held against every input, because the caller may process in place or pass
    // the same memory for different channels.
    for (int o = 0; o < first->GetAudioOutCount(); ++o)
        for (int i = 0; i < second->GetAudioInCount(); ++i)
            if (Overlaps(first->m_audioOut[o], second->m_audioIn[i], frames))
                return true;
    return false;
}

// The two channels' voices of a mono module: in one kernel where the module
// has one and the second does not read what the first writes, otherwise one
// after the other.
void RunTwo(Voice* first, Voice* second, const SongInfo* songInfo)
{
    // Silence has to be bound before either path below: FeedsInto and the paired kernel both look
    // at the input pointers of both voices.
    BindSilenceToUnboundInputs(first, songInfo);
    BindSilenceToUnboundInputs(second, songInfo);
    // The overlap test comes first, so the paired call is not even tried when the second voice
    // depends on the first. When that call returns false, both voices are run in order below.
    if (!FeedsInto(first, second, songInfo->m_oversampledBlockLength) &&
        first->ProcessBufferPaired(*second, songInfo))
        return;
    first->ProcessBuffer(songInfo);
    second->ProcessBuffer(songInfo);
}

} // namespace

V_DEFINE_CLASS(VDSPNodeAdaptor, VObject)

VArray1<VDSPNodeAdaptor::VNodeAndName>* VDSPNodeAdaptor::ms_node_list = nullptr;

void VDSPNodeAdaptor::InitializeClass()
{
    // AddStaticEffectType calls this as well, so the null test keeps the list and its entries on a
    // later call.
    if (ms_node_list == nullptr) {
        VObject__CheckIsNotForbiddenThreadID_Release();
        ms_node_list = new VArray1<VNodeAndName>();
    }
}

void VDSPNodeAdaptor::UninitializeClass()
{
    if (ms_node_list != nullptr) {
        ms_node_list->Release();
        ms_node_list = nullptr;
    }
}

// An index of -1 means no effect has been chosen yet, so a first SetEffect(0) is not mistaken for
// an unchanged choice.
VDSPNodeAdaptor::VDSPNodeAdaptor(VClass* pClass)
    : VObject(pClass != nullptr ? pClass : TheClass()), m_effectIndex(-1)
{
}

VDSPNodeAdaptor::~VDSPNodeAdaptor() = default;

void VDSPNodeAdaptor::AddStaticEffectType(const char* name, VClass* pClass)
{
    if (ms_node_list == nullptr)
        InitializeClass();
    VNodeAndName entry;
    entry.m_name = name;
    entry.m_class = pClass;
    ms_node_list->Append(entry);
}

int VDSPNodeAdaptor::GetStaticEffectTypeCount()
{
    return ms_node_list != nullptr ? ms_node_list->Count() : 0;
}

const VDSPNodeAdaptor::VNodeAndName* VDSPNodeAdaptor::GetStaticEffectType(int index)
{
    if (ms_node_list == nullptr || index < 0 || index >= ms_node_list->Count())
        return nullptr;
    // Points at the list's own entry rather than a copy, so the pointer must not outlive the list.
    return &(*ms_node_list)[index];
}

void VDSPNodeAdaptor::SetEffect(int index, const SongInfo* songInfo, bool useRegistry)
{
    // m_nodeList serves as the fallback when useRegistry is false, and also when the static list
    // is missing or empty.
    const VArray1<VNodeAndName>* registry = &m_nodeList;
    if (useRegistry && ms_node_list != nullptr && ms_node_list->Count() > 0)
        registry = ms_node_list;
    // An index out of range leaves the present effect in place. So does the present index, and the
    // nodes then keep their state and parameters instead of being made anew.
    if (index < 0 || index >= registry->Count() || index == m_effectIndex)
        return;
    m_effectIndex = index;

    VClass* pClass = (*registry)[index].m_class;
    VDSPNode* mainNode = nullptr;
    VDSPNode* secondNode = nullptr;
    if (pClass != nullptr) {
        mainNode = NewNode(pClass);
        if (mainNode != nullptr) {
            mainNode->InitializeSongInfo(songInfo, VDSPNode::kNodeTypeMono);
            // The port counts are read after the set-up as mono and decide between one node and
            // two. One in and one out, or two in and one out, gives a pair; two in and two out, or
            // four in and two out, stays a single node.
            const int ins = mainNode->GetAudioInCount();
            const int outs = mainNode->GetAudioOutCount();
            // One input per channel: a pair of mono instances.
            if (ins == 1 || (ins > outs && outs == 1)) {
                secondNode = NewNode(pClass);
                if (secondNode != nullptr)
                    secondNode->InitializeSongInfo(songInfo, VDSPNode::kNodeTypeMono);
            }
        }
    }
    // Both holders are exchanged even when the new pointer is null, so the second node of the
    // previous effect cannot stay beside a new single node.
    m_mainNode.Exchange(mainNode);
    m_secondNode.Exchange(secondNode);
    // The holders now keep the only references.
    if (mainNode != nullptr)
        mainNode->Release();
    if (secondNode != nullptr)
        secondNode->Release();
}

void VDSPNodeAdaptor::ProcessStereo(const float* const inputs[2], float* const outputs[2], const SongInfo* songInfo)
{
    VDSPNode* mainNode = m_mainNode.Get();
    VDSPNode* secondNode = m_secondNode.Get();
    int total = 0;
    if (mainNode != nullptr)
        total = mainNode->GetAudioInCount() + (secondNode != nullptr ? secondNode->GetAudioInCount() : 0);
    if (total == 4) {
        // Four inputs in all means one node with four or a pair with two each. The stereo signal
        // is passed twice, so the second pair of inputs hears the same as the first.
        const float* const four[4] = {inputs[0], inputs[1], inputs[0], inputs[1]};
        Process42(four, outputs, songInfo);
    } else {
        Process22(inputs, outputs, songInfo);
    }
}

void VDSPNodeAdaptor::Process22(const float* const inputs[2], float* const outputs[2], const SongInfo* songInfo)
{
    Voice* mainVoice = FirstVoice(m_mainNode.Get());
    if (mainVoice == nullptr || songInfo == nullptr)
        return;
    Voice* secondVoice = FirstVoice(m_secondNode.Get());
    if (secondVoice == nullptr) {
        // A single node takes both channels. If its voice has just one input or output, the
        // binding of slot 1 is skipped.
        BindIn(mainVoice, 0, inputs[0], songInfo);
        BindIn(mainVoice, 1, inputs[1], songInfo);
        BindOut(mainVoice, 0, outputs[0]);
        BindOut(mainVoice, 1, outputs[1]);
        Run(mainVoice, songInfo);
        return;
    }
    // Slot 0 of each voice carries one channel. Further inputs of a voice keep an earlier binding
    // or read silence.
    BindIn(mainVoice, 0, inputs[0], songInfo);
    BindOut(mainVoice, 0, outputs[0]);
    BindIn(secondVoice, 0, inputs[1], songInfo);
    BindOut(secondVoice, 0, outputs[1]);
    RunTwo(mainVoice, secondVoice, songInfo);
}

void VDSPNodeAdaptor::Process42(const float* const inputs[4], float* const outputs[2], const SongInfo* songInfo)
{
    Voice* mainVoice = FirstVoice(m_mainNode.Get());
    if (mainVoice == nullptr || songInfo == nullptr)
        return;
    Voice* secondVoice = FirstVoice(m_secondNode.Get());
    if (secondVoice == nullptr) {
        for (int i = 0; i < 4; ++i)
            BindIn(mainVoice, i, inputs[i], songInfo);
        BindOut(mainVoice, 0, outputs[0]);
        BindOut(mainVoice, 1, outputs[1]);
        Run(mainVoice, songInfo);
        return;
    }
    // The inputs arrive as two stereo pairs, 0 with 1 and 2 with 3. Each voice takes its own
    // channel from both pairs: the main voice 0 and 2, the second voice 1 and 3.
    BindIn(mainVoice, 0, inputs[0], songInfo);
    BindIn(mainVoice, 1, inputs[2], songInfo);
    BindOut(mainVoice, 0, outputs[0]);
    BindIn(secondVoice, 0, inputs[1], songInfo);
    BindIn(secondVoice, 1, inputs[3], songInfo);
    BindOut(secondVoice, 0, outputs[1]);
    RunTwo(mainVoice, secondVoice, songInfo);
}

void VDSPNodeAdaptor::SetParameter(int index, float value01)
{
    // Both nodes get the same position, so the two channels of a pair stay alike. A node without a
    // port at this index is passed over.
    VDSPNode* nodes[2] = {m_mainNode.Get(), m_secondNode.Get()};
    for (VDSPNode* node : nodes) {
        if (node == nullptr)
            continue;
        if (VDSPPortControlIn* port = node->GetControlIn(index))
            port->SetValue01(value01);
    }
}

float VDSPNodeAdaptor::GetParameter(int index) const
{
    VDSPNode* node = m_mainNode.Get();
    if (node == nullptr)
        return 0.0f;
    // The main node can answer for the pair because SetParameter writes to both. A missing node or
    // port reads as 0.
    const VDSPPortControlIn* port = node->GetControlIn(index);
    return port != nullptr ? port->GetValue01() : 0.0f;
}

// A value set directly on this port reaches the main node alone; SetParameter is the way to change
// both channels.
VDSPPortControlIn* VDSPNodeAdaptor::GetParameterPort(int index) const
{
    VDSPNode* node = m_mainNode.Get();
    return node != nullptr ? node->GetControlIn(index) : nullptr;
}

float VDSPNodeAdaptor::GetOutParameter(int index) const
{
    VDSPNode* node = m_mainNode.Get();
    Voice* voice = FirstVoice(node);
    // The index is checked against the node's count and the voice's count, since m_controlOut is
    // indexed directly below.
    if (voice == nullptr || index < 0 || index >= node->GetControlOutCount() || index >= voice->GetControlOutCount())
        return 0.0f;
    return voice->m_controlOut[index]->load(std::memory_order_relaxed);
}

void VDSPNodeAdaptor::Reset()
{
    VDSPNode* nodes[2] = {m_mainNode.Get(), m_secondNode.Get()};
    for (VDSPNode* node : nodes) {
        if (node == nullptr)
            continue;
        // The node is reset first, then its first voice, which is the one voice the process calls
        // run.
        node->Reset();
        if (Voice* voice = FirstVoice(node))
            voice->Reset();
    }
}

void VDSPNodeAdaptor::SetRandomSeed(uint32_t seed)
{
    // The channels of a dual-mono pair keep streams of their own.
    if (VDSPNode* node = m_mainNode.Get())
        node->SetRandomSeed(seed);
    // The complement differs from the seed for every value: seed 0 gives 0xFFFFFFFF here.
    if (VDSPNode* node = m_secondNode.Get())
        node->SetRandomSeed(~seed);
}

void VDSPNodeAdaptor::InitializeSongInfo(const SongInfo* songInfo)
{
    if (VDSPNode* node = m_mainNode.Get())
        node->InitializeSongInfo(songInfo);
    if (VDSPNode* node = m_secondNode.Get())
        node->InitializeSongInfo(songInfo);
}

void VDSPNodeAdaptor::SwapNodes(VDSPNodeAdaptor& other)
{
    if (this == &other)
        return;
    // The index moves with the nodes it describes, and the nodes keep their state and parameters.
    // m_nodeList stays behind, so an index keeps its meaning only where both adaptors choose from
    // matching lists.
    std::swap(m_effectIndex, other.m_effectIndex);
    std::swap(m_mainNode, other.m_mainNode);
    std::swap(m_secondNode, other.m_secondNode);
}

void VDSPNodeAdaptor::GetParameterInformationForSpecifiedValue(int index, SParameterInfo& info, float value01) const
{
    // Cleared before the lookups, so a missing node or port leaves empty texts and index -1.
    // m_value is not written in that case.
    std::memset(info.m_name, 0, sizeof info.m_name);
    std::memset(info.m_text, 0, sizeof info.m_text);
    info.m_index = -1;
    const VObjectRef<VDSPNode> node(m_mainNode.Get());
    if (node.Get() == nullptr)
        return;
    const VObjectRef<VDSPPortControlIn> port(node->GetControlIn(index));
    if (port.Get() == nullptr)
        return;
    info.m_index = index;
    info.m_value = value01;
    port->ConvertToText01(value01, info.m_text, 63);
    VDSP::strncpy(info.m_name, port->Name(), 64);
    // The last of the 64 characters is forced to zero, so a longer name is cut to 63 and still
    // ends.
    info.m_name[63] = 0;
}

} // namespace VDSP
