/*
 * Base for signal-processing modules: a node owns the ports, and its voices do the per-block work
 * on them. InitializeSongInfo stores the song context, matches the number of voices to the mono or
 * poly setting, binds each voice to the ports, then resets it and updates its sample rate;
 * ProcessBuffer afterwards runs the voices the caller lists. Voices hold raw pointers to port
 * values, so whatever replaces the ports, such as assignment or loading, has to go through
 * InitializeSongInfo again. Until a context is set, that binding is put off.
 */
#include "VDSP/VDSPNode.h"

#include "VFoundation/VLog.h"
#include "VFoundation/VRandom.h"
#include "VFoundation/VStringTokenizer.h"
#include "VFoundation/VXMLFile.h"

#include <ostream>

namespace VDSP {

// ---------------------------------------------------------------------------
// VDSPNode

V_DEFINE_CLASS(VDSPNode, VDSPPortArray)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VDSPNode)

VDSPNode::VDSPNode(VClass* pClass)
    : VDSPPortArray(pClass != nullptr ? pClass : TheClass()), m_nodeID(0), m_midiInRoot(nullptr), m_songInfo(nullptr)
{
    // The class name is the first display name, until SetDisplayName, an assignment or loading
    // replaces it.
    const char* name = ClassName();
    if (name != nullptr)
        m_displayName = name;
    else
        VLog::Trace("error: no name for vdspnode\n");
}

VDSPNode::~VDSPNode()
{
    DeleteVoices();
}

void VDSPNode::DeleteVoices()
{
    // The array holds plain pointers, so each voice must be deleted before the storage is given
    // back.
    for (int i = 0; i < m_voices.Count(); ++i) {
        delete m_voices[i];
        m_voices[i] = nullptr;
    }
    m_voices.deallocate();
}

VDSPNode& VDSPNode::operator=(const VDSPNode& other)
{
    if (this == &other)
        return *this;
    // The base copies the ports first, since the loop below repairs pointers inside the copied
    // ports.
    VDSPPortArray::operator=(other);
    m_displayName = other.m_displayName;
    m_displayIdentifier = other.m_displayIdentifier;
    m_songInfo = other.m_songInfo;
    m_nodeID = other.m_nodeID;

    // The copied ports still point at the source's own converters and at
    // its port values for their modes: point them at this node's instead, so
    // that a copy never depends on its source staying alive.
    for (int i = 0; i < GetControlInCount(); ++i) {
        VDSPPortControlIn* port = GetControlIn(i);
        // Proxy ports are left as the base assignment made them.
        if (port == nullptr || port->IsKindOfClass(VDSPPortControlInProxy::TheClass()))
            continue;
        VDSPPortConvert* convert = port->GetConvert();
        // Converters are paired by position: the source's k-th registered one is replaced by this
        // node's k-th. Both nodes must therefore register theirs in the same order.
        for (int k = 0; k < other.m_ownedConverts.Count() && k < m_ownedConverts.Count(); ++k)
            if (convert == other.m_ownedConverts[k])
                port->SetConvert(m_ownedConverts[k]);
        // A mode may be the value of another port. If the source's port 3 took its mode from port
        // 1, the copy still points at the source's port 1 and is moved here to this node's own
        // port 1.
        const PortValue* mode = port->GetModePtr();
        for (int j = 0; j < other.GetControlInCount() && j < GetControlInCount(); ++j) {
            const VDSPPortControlIn* source = other.GetControlIn(j);
            if (source != nullptr && mode == source->GetValuePtr() && GetControlIn(j) != nullptr)
                port->SetModePtr(GetControlIn(j)->GetValuePtr());
        }
        // Mode values that belong to no port are paired by registration order, like the
        // converters.
        for (int k = 0; k < other.m_ownedModeValues.Count() && k < m_ownedModeValues.Count(); ++k)
            if (mode == other.m_ownedModeValues[k])
                port->SetModePtr(m_ownedModeValues[k]);
    }

    // The context came over from the source. Running the full set-up binds this node's voices to
    // the ports just copied.
    if (m_songInfo != nullptr)
        InitializeSongInfo(m_songInfo);
    return *this;
}

void VDSPNode::SerializeAsXML(VXMLFile& file)
{
    // The base part comes first in both directions, followed by the node's own attributes. A file
    // that is neither saving nor loading is left alone.
    if (file.IsSaving()) {
        VDSPPortArray::SerializeAsXML(file);
        file.WriteAttribute("display_name", m_displayName);
        file.WriteAttribute("display_identifier", m_displayIdentifier);
        file.WriteAttribute("ID", static_cast<int>(m_nodeID));
        return;
    }
    if (!file.IsLoading())
        return;
    VDSPPortArray::SerializeAsXML(file);
    file.ReadAttribute("display_name", m_displayName);
    file.ReadAttribute("display_identifier", m_displayIdentifier);
    // Reading replaced the ports the voices point at: bind them to the new ones.
    if (m_songInfo != nullptr)
        InitializeSongInfo(m_songInfo);
}

void VDSPNode::InitializePorts()
{
    VDSPPortArray::InitializePorts();
}

void VDSPNode::SetPoly(bool poly)
{
    // Bit 2 of Flags permits poly and bit 1 permits mono. A request the module does not permit is
    // turned round: with flags of 2 alone, SetPoly(false) still gives poly, and with 1 alone,
    // SetPoly(true) gives mono.
    const int flags = Flags();
    bool wanted;
    if (poly)
        wanted = (flags & 2) != 0;
    else
        wanted = (flags & 1) == 0;
    // Leaving early when nothing changes keeps the existing voices and their running state.
    if (wanted == IsPoly())
        return;
    // The base setting must change before InitializeVoices, which reads IsPoly to choose the
    // number of voices.
    VDSPPortArray::SetPoly(wanted);
    // Without a context the voices follow at the next InitializeSongInfo.
    if (m_songInfo == nullptr)
        return;
    // This call makes the new voices. The one inside InitializeSongInfo then finds the count
    // already right and only resets them before they are bound.
    InitializeVoices(0);
    InitializeSongInfo(m_songInfo);
}

void VDSPNode::InitializeSongInfo(const SongInfo* songInfo)
{
    // Stored before InitializeVoices, which takes the poly voice count from m_songInfo. A null
    // context is stored too, but the voices are then left as they are.
    m_songInfo = songInfo;
    if (songInfo == nullptr)
        return;
    InitializeVoices(0);
    for (int i = 0; i < m_voices.Count(); ++i)
        m_voices[i]->InitializeSongInfo(songInfo);
    Reset();
    UpdateSampleRate(songInfo);
}

void VDSPNode::InitializeSongInfo(const SongInfo* songInfo, eNodeType nodeType)
{
    // Calls the base directly, so Flags is not consulted and the voices are not rebuilt here; the
    // InitializeSongInfo call below does that once with the new setting.
    VDSPPortArray::SetPoly(nodeType == kNodeTypePoly);
    // Through the module's own override, which may add work after the base.
    InitializeSongInfo(songInfo);
}

void VDSPNode::UpdateSampleRate(const SongInfo* songInfo)
{
    for (int i = 0; i < m_voices.Count(); ++i)
        m_voices[i]->UpdateSampleRate(songInfo);
}

void VDSPNode::Reset()
{
    for (int i = 0; i < m_voices.Count(); ++i)
        m_voices[i]->Reset();
}

VDSPNode::VDSPVoice* VDSPNode::GetVoice(int index) const
{
    // The index goes straight to the array, so callers keep it between 0 and the voice count minus
    // 1.
    return m_voices[index];
}

void VDSPNode::ProcessBuffer(const SongInfo* songInfo, const VoiceInfo* voices)
{
    if (voices == nullptr || voices->m_voiceIndices == nullptr)
        return;
    // In mono only the first listed voice runs. Capping by m_count afterwards covers an empty
    // list: count drops from 1 to 0 and no index is read.
    int count = IsPoly() ? voices->m_count : 1;
    if (count > voices->m_count)
        count = voices->m_count;
    for (int k = 0; k < count; ++k) {
        // The entries are voice numbers, not positions in the loop. A number outside the current
        // voices is skipped, which can happen when a list was made for a larger voice count.
        const int index = voices->m_voiceIndices[k];
        if (index >= 0 && index < m_voices.Count())
            m_voices[index]->ProcessBuffer(songInfo);
    }
}

int VDSPNode::Flags() const
{
    // Both bits are set, so a module allows mono and poly unless it overrides this.
    return 3;
}

const VString& VDSPNode::GetDisplayName() const
{
    return m_displayName;
}

void VDSPNode::SetDisplayName(const VString& name)
{
    m_displayName = name;
}

void VDSPNode::SetDisplayNameFromDescriptorString()
{
    const char* descriptor = GetDescriptorString();
    // Keeps the last part between slashes: "A/B/C" gives "C". If there are no parts, the display
    // name becomes empty.
    VStringTokenizer tokens(VString(descriptor), VString("/"));
    VString token;
    VString last;
    while (tokens.GetNextToken(token))
        last = token;
    SetDisplayName(last);
}

const VString& VDSPNode::GetDisplayIdentifier() const
{
    return m_displayIdentifier;
}

void VDSPNode::SetDisplayIdentifier(const VString& identifier)
{
    m_displayIdentifier = identifier;
}

const SongInfo* VDSPNode::GetSongInfo() const
{
    return m_songInfo;
}

bool VDSPNode::ImportFile(VString* path)
{
    (void)path;
    return false;
}

int VDSPNode::InitializeVoices(int unused)
{
    (void)unused;
    // Mono has exactly one voice. Poly has m_maxVoices, or none while there is no context or the
    // maximum is not positive.
    int wanted = 1;
    if (IsPoly())
        wanted = m_songInfo != nullptr && m_songInfo->m_maxVoices > 0 ? m_songInfo->m_maxVoices : 0;
    // Voices are rebuilt only when their number changes; otherwise the same objects stay and are
    // just reset below. Pointers obtained from GetVoice do not survive a rebuild.
    if (wanted != m_voices.Count()) {
        DeleteVoices();
        VObject__CheckIsNotForbiddenThreadID_Release();
        m_voices.internal_init(wanted, false);
        for (int j = 0; j < m_voices.Count(); ++j)
            m_voices[j] = CreateVoice(j);
        // New voices know nothing of a seed set earlier, so a fixed one is handed out again.
        if (m_bRandomSeedFixed)
            SetRandomSeed(m_uRandomSeed);
    }
    Reset();
    return 1;
}

void VDSPNode::SetRandomSeed(uint32_t seed)
{
    // The seed is remembered so that InitializeVoices can repeat it for voices made later. Each
    // voice gets its own seed derived from its index: with seed 100, voice 2 gets Spread(102). The
    // unsigned sum simply wraps at the top.
    m_bRandomSeedFixed = true;
    m_uRandomSeed = seed;
    for (int j = 0; j < m_voices.Count(); ++j)
        if (m_voices[j] != nullptr)
            m_voices[j]->SetRandomSeed(VRand::Spread(seed + static_cast<uint32_t>(j)));
}

void VDSPNode::SetMidiInRoot(VMidiInRoot* root)
{
    m_midiInRoot = root;
}

VMidiInRoot* VDSPNode::GetMidiInRoot() const
{
    return m_midiInRoot;
}

bool VDSPNode::HasDisplayVisualisation()
{
    return false;
}

int VDSPNode::GetDisplayVisualisation(VArray2<float>& curve, int unused)
{
    (void)curve;
    (void)unused;
    // The base has no curve to offer: it leaves the array untouched and reports 0, in line with
    // HasDisplayVisualisation returning false.
    return 0;
}

void VDSPNode::SetNodeID(int32_t id)
{
    m_nodeID = id;
}

int32_t VDSPNode::GetNodeID() const
{
    return m_nodeID;
}

void VDSPNode::RegisterOwnedConvert(VDSPPortConvert* convert)
{
    // The order of registration matters, because operator= pairs the converters of two nodes by
    // position.
    m_ownedConverts.Append(convert);
}

void VDSPNode::RegisterOwnedModeValue(const PortValue* value)
{
    m_ownedModeValues.Append(value);
}

// ---------------------------------------------------------------------------
// VDSPNode::VDSPVoice

VDSPNode::VDSPVoice::VDSPVoice(VDSPNode* node, int index) : m_index(index), m_node(node) {}

VDSPNode::VDSPVoice::~VDSPVoice() = default;

void VDSPNode::VDSPVoice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode* node = m_node;

    // Every table of the voice is sized from the node's current ports, so this must run again
    // whenever ports are added or replaced.
    const int controlIns = node->GetControlInCount();
    m_controlIn.internal_init(controlIns, false);
    for (int i = 0; i < controlIns; ++i)
        m_controlIn[i] = nullptr;
    for (int i = 0; i < controlIns; ++i) {
        const VDSPPortControlIn* port = node->GetControlIn(i);
        // The voice keeps the address of the port's value, so later changes of the value reach it
        // without another binding. A missing port is bound to a shared zero, which spares the
        // processing code a null test.
        SetControlIn(i, port != nullptr ? port->GetValuePtr() : &VDSPPortControlIn::s_zero);
    }

    const int audioIns = node->GetAudioInCount();
    m_audioIn.internal_init(audioIns, false);
    // Audio inputs start unconnected, and running this again disconnects them. They have to be set
    // through SetAudioIn after the set-up and before processing that reads them.
    for (int i = 0; i < audioIns; ++i)
        m_audioIn[i] = nullptr;

    const int controlOuts = node->GetControlOutCount();
    m_controlOut.internal_init(controlOuts, false);
    // The value array gets its final size before the loop takes addresses of its elements;
    // resizing it later would leave m_controlOut pointing at freed storage.
    m_controlOutValues.internal_init(controlOuts, false);
    for (int i = 0; i < controlOuts; ++i) {
        m_controlOutValues[i].store(0.0f, std::memory_order_relaxed);
        SetControlOut(i, &m_controlOutValues[i]);
    }

    const int audioOuts = node->GetAudioOutCount();
    // Buffers hold the longest block the context announces, so processing must not write more
    // frames than that. Without a context they have no frames.
    const int frames = songInfo != nullptr && songInfo->m_blockLengthMax > 0 ? songInfo->m_blockLengthMax : 0;
    m_audioOut.internal_init(audioOuts, false);
    m_audioOutBuffers.internal_init(audioOuts, false);
    for (int i = 0; i < audioOuts; ++i) {
        VArray1<float>& buffer = m_audioOutBuffers[i];
        buffer.internal_init(frames, true);
        // The buffers are cleared so that an output read before the first block is silent.
        for (int j = 0; j < buffer.Count(); ++j)
            buffer[j] = 0.0f;
        m_audioOut[i] = nullptr;
        SetAudioOut(i, buffer.Data());
    }

    // Comes last, so a voice's own Reset can already use the bound ports and buffers.
    Reset();
}

void VDSPNode::VDSPVoice::UpdateSampleRate(const SongInfo* songInfo)
{
    (void)songInfo;
}

void VDSPNode::VDSPVoice::Reset() {}

// The base ignores the seed; a voice that uses random numbers has to override this to make a fixed
// seed take effect.
void VDSPNode::VDSPVoice::SetRandomSeed(uint32_t) {}

bool VDSPNode::VDSPVoice::ProcessBufferPaired(VDSPVoice&, const SongInfo*)
{
    return false;
}

void VDSPNode::VDSPVoice::SetControlIn(int index, const PortValue* value)
{
    // Only the pointer is stored, so the value has to outlive this binding. The same holds for the
    // three setters below.
    m_controlIn[index] = value;
}

void VDSPNode::VDSPVoice::SetAudioIn(int index, const float* buffer)
{
    m_audioIn[index] = buffer;
}

void VDSPNode::VDSPVoice::SetControlOut(int index, PortValue* value)
{
    m_controlOut[index] = value;
}

void VDSPNode::VDSPVoice::SetAudioOut(int index, float* buffer)
{
    m_audioOut[index] = buffer;
}

void VDSPNode::VDSPVoice::DumpStatus(std::ostream& out, const char* prefix)
{
    const char* p = prefix != nullptr ? prefix : "";
    VDSPNode* node = m_node;
    for (int i = 0; i < m_controlIn.Count(); ++i) {
        const VDSPPortControlIn* port = node->GetControlIn(i);
        // Prints the address the voice is bound to, then the port's present value address. The two
        // differ when the port was replaced after the last binding, and also for a missing port,
        // where the voice holds the shared zero and the second is null.
        out << p << (port != nullptr ? port->Name() : "") << " control_in (" << static_cast<const void*>(m_controlIn[i])
            << ") (" << static_cast<const void*>(port != nullptr ? port->GetValuePtr() : nullptr) << ")\n";
    }
    for (int i = 0; i < m_audioIn.Count(); ++i) {
        const VDSPPort* port = node->GetAudioIn(i);
        out << p << (port != nullptr ? port->Name() : "") << " audio_in (" << static_cast<const void*>(m_audioIn[i])
            << ")\n";
    }
    for (int i = 0; i < m_controlOut.Count(); ++i) {
        const VDSPPort* port = node->GetControlOut(i);
        out << p << (port != nullptr ? port->Name() : "") << " control_out ("
            << static_cast<const void*>(m_controlOut[i]) << ")\n";
    }
    for (int i = 0; i < m_audioOut.Count(); ++i) {
        const VDSPPort* port = node->GetAudioOut(i);
        out << p << (port != nullptr ? port->Name() : "") << " audio_out (" << static_cast<const void*>(m_audioOut[i])
            << ")\n";
    }
}

} // namespace VDSP
