/*
 * Pairs a node index with a port ID, so that one object can name a port on a particular node, and
 * reads and writes that pair as XML. A default object has index -1.
 */
#include "VDSP/VDSPNodePortID.h"

#include "VFoundation/VXMLFile.h"

namespace VDSP {

V_DEFINE_CLASS(VDSPNodePortID, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VDSPNodePortID)

VDSPNodePortID::VDSPNodePortID() : VObject(TheClass()), m_nodeIndex(-1) {}

VDSPNodePortID::VDSPNodePortID(int32_t nodeIndex, const VDSPPortID& portID)
    : VObject(TheClass()), m_nodeIndex(nodeIndex), m_portID(portID.m_type, portID.m_index)
{}

VDSPNodePortID::VDSPNodePortID(const VDSPNodePortID& other)
    : VObject(other), m_nodeIndex(other.m_nodeIndex), m_portID(other.m_portID)
{}

VDSPNodePortID::~VDSPNodePortID() = default;

VDSPNodePortID& VDSPNodePortID::operator=(const VDSPNodePortID& other)
{
    if (this == &other)
        return *this;
    VObject::operator=(other);
    m_nodeIndex = other.m_nodeIndex;
    m_portID = other.m_portID;
    return *this;
}

VDSPNodePortID* VDSPNodePortID::Copy() const
{
    VDSPNodePortID* copy = new VDSPNodePortID();
    *copy = *this;
    return copy;
}

void VDSPNodePortID::SerializeAsXML(VXMLFile& file)
{
    VObject::SerializeAsXML(file);
    if (file.IsSaving()) {
        file.WriteAttribute("node_index", static_cast<int>(m_nodeIndex));
    } else if (file.IsLoading()) {
        int value = 0;
        // Read into a local first, so a missing attribute leaves the index as it was.
        if (file.ReadAttribute("node_index", value))
            m_nodeIndex = value;
    }
    // Runs in both directions: the port ID asks the file itself whether it is being saved or
    // loaded.
    file.SerializeObject("port_id", m_portID);
}

} // namespace VDSP
