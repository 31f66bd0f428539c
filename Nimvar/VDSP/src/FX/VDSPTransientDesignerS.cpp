/*
 * Wraps a TransientDesigner engine as a stereo effect node with six control inputs and a meter
 * output. No audio is processed here: the code supplies the engine, the ports and the voices, and
 * the voices take their behaviour from EngineVoice. Nodes should come from New, since the
 * constructors add no ports themselves. Song info, reset and XML calls pass straight to VDSPNode.
 */
#include "VDSP/FX/VDSPTransientDesignerS.h"

namespace VDSP {

V_DEFINE_CLASS(VDSPTransientDesignerS, VDSPNode)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VDSPTransientDesignerS)

VDSPTransientDesignerS::VDSPTransientDesignerS(VClass* pClass)
    : VDSPTransientDesignerS(CreateNewTransientDesigner(), pClass)
{
}

// A null pClass makes the node register as this class; a derived class passes its own.
VDSPTransientDesignerS::VDSPTransientDesignerS(TransientDesigner* engine, VClass* pClass)
    : TransientDesignerNode(engine, pClass != nullptr ? pClass : TheClass())
{
}

VDSPTransientDesignerS::~VDSPTransientDesignerS() = default;

VDSPTransientDesignerS* VDSPTransientDesignerS::New()
{
    VDSPTransientDesignerS* node = new VDSPTransientDesignerS();
    node->InitializePorts();
    return node;
}

VDSPTransientDesignerS* VDSPTransientDesignerS::Copy() const
{
    return nullptr;
}

VDSPTransientDesignerS& VDSPTransientDesignerS::operator=(const VDSPTransientDesignerS& other)
{
    if (this != &other)
        VDSPNode::operator=(other);
    return *this;
}

void VDSPTransientDesignerS::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

// Port numbers restart at 0 for each kind: control in, control out, audio in, audio out. The
// scales in m_converts[1] to m_converts[3] are read as the ports are built, so they must be set
// before this runs.
void VDSPTransientDesignerS::InitializePorts()
{
    VDSPNode::InitializePorts();
    AddPort(0, new VDSPPortControlIn("WetMix", 1.0f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(1, new VDSPPortControlIn("Attack", 0.5f, 0.0f, 1.0f, m_converts[1]), true);
    AddPort(2, new VDSPPortControlIn("Sustain", 0.5f, 0.0f, 1.0f, m_converts[2]), true);
    AddPort(3, new VDSPPortControlIn("Gain", 0.5f, 0.0f, 1.0f, m_converts[3]), true);
    AddPort(4, new VDSPPortControlIn("Sensitivity", 0.5f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(5, new VDSPPortControlIn("Linked", 1.0f, 0.0f, 1.0f, sc_switch), true);
    AddPort(0, new VDSPPortControlOut("Meter"), true);
    AddPort(0, new VDSPPortAudioIn("In1"), true);
    AddPort(1, new VDSPPortAudioIn("In2"), true);
    AddPort(0, new VDSPPortAudioOut("Out1"), true);
    AddPort(1, new VDSPPortAudioOut("Out2"), true);
}

void VDSPTransientDesignerS::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VDSPTransientDesignerS::Reset()
{
    VDSPNode::Reset();
}

VDSPNode::VDSPVoice* VDSPTransientDesignerS::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VDSPTransientDesignerS::GetDescriptorString()
{
    return kDescriptor;
}

VDSPTransientDesignerS::Voice::Voice(VDSPNode* node, int index) : EngineVoice(node, index, 2, 0.5f) {}

} // namespace VDSP
